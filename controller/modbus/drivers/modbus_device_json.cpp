/*
 * Builds a Modbus device from an already parsed JSON description instead of from fixed tables. The
 * constructor fills the resource record, then registers the sensor types, and creates sensors,
 * controls and inventory in that order, each step reading its own part of the model. Sensor and
 * control records are turned into signal objects whose class depends on the record's kind or
 * flags, get their entity path, and are then handed to the base class. Records of an unknown kind
 * are skipped, so the rest of the description still takes effect.
 */
#include "controller/modbus/drivers/modbus_device_json.h"

#include <string>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/modbus/json/modbus_json_sensor_expression.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

// Sensor kinds of the parsed model.
enum : int32_t { kRegular = 0, kBinary = 1, kBitMask = 2, kRange = 3, kLongWord = 4, kSingleFloat = 5, kDiscrete = 6 };
// Control types the device builds.
enum : int32_t { kDigital = 0, kDiscreteControl = 1, kAnalog = 2 };

// The record's entity elements, in the order of the file, ahead of the
// signal's path (the model keeps them innermost first).
void PrependEntities(cAmbLocalSignal& signal, const SaHpiEntityPathT& path) {
  // Each element goes in front of the ones before it, so the stored order is reversed: a stored
  // path A, B ends up as B, A, then the signal's own path. The root element or a zero type ends
  // the walk, and an empty path adds nothing.
  for (const SaHpiEntityT& element : path.Entry) {
    if (element.EntityType == SAHPI_ENT_ROOT || element.EntityType == 0) break;
    PrependEntityPathElement(&signal.Rdr.Entity, element.EntityType, element.EntityLocation);
  }
}

}  // namespace

// Packs a control's unit description into the single output type word: type in bits 0-7, the two
// units in 8-15 and 16-23, their modifier in 24-25, the percentage flag in 26 and the base unit's
// modifier in 27-31. The masks stop an oversized value from spilling into its neighbour. Type 10
// with first unit 1 and the rest zero gives 0x010A. The last field keeps five two's-complement
// bits, so -3 is stored as 29 and just -16 to 15 stay distinct.
uint32_t AmbModbusJsonOutputTypeWord(const cAmbModbusJsonControl& c) {
  return (static_cast<uint32_t>(c.OutputType) & 0xFF) | ((static_cast<uint32_t>(c.Units1) & 0xFF) << 8) |
         ((static_cast<uint32_t>(c.Units2) & 0xFF) << 16) | ((static_cast<uint32_t>(c.UnitModifier) & 0x3) << 24) |
         (c.Percentage ? 1u << 26 : 0u) | ((static_cast<uint32_t>(c.BaseUnitsModifier) & 0x1F) << 27);
}

cAmbModbusDeviceJson::cAmbModbusDeviceJson(cAmbModbusSubsystem* subsystem, const cAmbModbusJsonParser& model,
                                           uint32_t interfaceIndex, uint8_t address, bool ascii)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, ascii) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceJson::cAmbModbusDeviceJson: entering\n");
  const cAmbModbusJsonResource& resource = model.Resource();
  // Inventory is claimed unconditionally because CreateInventory makes a product area for any
  // model. The sensor and control flags depend on whether the model lists such records.
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_INVENTORY_DATA;
  if (!model.Sensors().empty()) RptEntry.ResourceCapabilities |= SAHPI_CAPABILITY_SENSOR | SAHPI_CAPABILITY_RDR;
  if (!model.Controls().empty()) RptEntry.ResourceCapabilities |= SAHPI_CAPABILITY_CONTROL | SAHPI_CAPABILITY_RDR;
  // Only the low byte is kept: 300 would show as 44.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(resource.FirmwareMajor & 0xFF);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>(resource.FirmwareMinor & 0xFF);
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // The address fills the low byte and the interface the bits above it, so interface 2, address 17
  // gives 529.
  RptEntry.ResourceEntity.Entry[0] = {static_cast<SaHpiEntityTypeT>(resource.EntityType), address + 256 * interfaceIndex};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = static_cast<SaHpiSeverityT>(resource.Severity);
  AmbSetTextBuffer(RptEntry.ResourceTag, resource.Name + eal_string_format("/%d:%d", static_cast<int>(interfaceIndex),
                                                                           static_cast<int>(address)));

  // Types come before the sensors that carry their ids.
  RegisterSensorTypes(model);
  CreateSensors(model);
  CreateControls(model);
  CreateInventory(model);
}

// Passes the model's own sensor types to the shared type list, which is reached through a global
// accessor and so is not private to this device. A refused or reserved type does not stop the
// others.
void cAmbModbusDeviceJson::RegisterSensorTypes(const cAmbModbusJsonParser& model) {
  for (const cAmbModbusJsonSensorType& type : model.SensorTypes()) {
    // The start-up's own types stay as they are; sensors naming the id
    // still carry it.
    if (type.Id >= kFirstReservedType && type.Id <= kLastReservedType) {
      eal_log(EAL_ZONE_WARNING,
              "cAmbModbusDeviceJson::cAmbModbusDeviceJson: sensor type %d (%s) is the controller's own, not "
              "registered\n",
              static_cast<int>(type.Id), type.Name.c_str());
      continue;
    }
    // The two vectors run in parallel: entry i of each describes the same state, so both must be
    // filled in the same pass.
    std::vector<std::string> states;
    std::vector<SaHpiSeverityT> severities;
    for (const auto& state : type.States) {
      states.push_back(state.Name);
      severities.push_back(static_cast<SaHpiSeverityT>(state.Severity));
    }
    // Ids outside the predefined range are refused by the list.
    (void)AmbSensorUserTypeList().AddPredefinedSensorType(type.Name, static_cast<uint32_t>(type.Id), states,
                                                          severities);
  }
}

// Turns each sensor record into the signal class for its kind. All kinds end on the common tail
// below the switch, which applies bias and unit modifier, adds the entity path and registers the
// signal.
void cAmbModbusDeviceJson::CreateSensors(const cAmbModbusJsonParser& model) {
  bool first = true;
  for (const cAmbModbusJsonSensor& s : model.Sensors()) {
    std::shared_ptr<cAmbModbusSignal> signal;
    const auto type = static_cast<SaHpiSensorTypeT>(s.SensorType);
    const auto category = static_cast<SaHpiEventCategoryT>(s.EventCategory);
    const auto readingType = static_cast<SaHpiSensorReadingTypeT>(s.ReadingType);
    const auto units1 = static_cast<SaHpiSensorUnitsT>(s.Units1);
    const auto units2 = static_cast<SaHpiSensorUnitsT>(s.Units2);
    const auto use = static_cast<SaHpiSensorModUnitUseT>(s.UnitModifier);
    const auto reg = static_cast<uint32_t>(s.Register);
    const auto group = static_cast<uint32_t>(s.Group);
    const auto severity = static_cast<SaHpiSeverityT>(s.Severity);
    // Set by the kinds that take a factor and range; the common tail uses it to decide whether
    // bias and base unit modifier apply.
    bool scaled = false;
    switch (s.Kind) {
      case kRegular:
        // Register -1 marks a sensor computed from an expression. It must also have items and be
        // resolved before the expression class is chosen. The signal is given a copy of the
        // expression, not a reference into the model.
        if (s.Register == -1 && !s.Expression.Items().empty() && s.Expression.IsResolved()) {
          signal = std::make_shared<cAmbModbusExpressionSensorSignal>(
              *this, s.Name, cAmbModbusJsonSensorExpression(s.Expression), group, type, s.RangeFlags, s.Min, s.Max,
              s.Factor, category, readingType, units1, units2, use, s.Percentage, 0, true);
        } else {
          signal = std::make_shared<cAmbModbusSensorSignal>(*this, s.Name, reg, group, type, s.RangeFlags, s.Min,
                                                            s.Max, s.Factor, category, readingType, units1, units2,
                                                            use, s.Percentage, 0, true);
        }
        scaled = true;
        break;
      case kBinary:
      // Both kinds share one class; the bool passed after the group tells it which of the two it
      // is.
      case kBitMask:
        signal = std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, s.Name, reg, group, s.Kind == kBinary,
                                                                 static_cast<uint32_t>(s.StartBit), s.EndBit, type,
                                                                 category, severity, 0, true);
        break;
      case kRange:
        // For this kind EndBit is passed straight after the register, StartBit is not used, and
        // neither is the record's severity.
        signal = std::make_shared<cAmbModbusRangeSensorSignal>(*this, s.Name, reg, s.EndBit, group, type, category, 0,
                                                               true);
        break;
      case kLongWord: {
        auto longWord = std::make_shared<cAmbModbusLongWordSensorSignal>(
            *this, s.Name, reg, group, type, s.RangeFlags, s.Min, s.Max, s.Factor, category, readingType, units1,
            units2, use, s.Percentage, 0, true);
        // The word order is set through the concrete pointer, before the signal is held by its
        // base type. The same pattern serves the float sensor and the long-word control.
        longWord->LowWordFirst = s.ReverseHalfwords;
        signal = longWord;
        scaled = true;
        break;
      }
      case kSingleFloat: {
        // No reading type is passed here, so the record's ReadingType has no effect for this kind.
        auto single = std::make_shared<cAmbModbusSingleFloatSensorSignal>(*this, s.Name, reg, group, type,
                                                                          s.RangeFlags, s.Min, s.Max, s.Factor,
                                                                          category, units1, units2, use, s.Percentage,
                                                                          0, true);
        single->LowWordFirst = s.ReverseHalfwords;
        signal = single;
        scaled = true;
        break;
      }
      case kDiscrete:
        signal = std::make_shared<cAmbModbusDiscreteSensorSignal>(*this, s.Name, reg, group,
                                                                  static_cast<uint32_t>(s.StartBit), s.EndBit,
                                                                  s.StateValues, type, category, severity, 0, true);
        break;
      default:
        // This continues the record loop, not just the switch, so no null signal reaches the code
        // below and the first-sensor flag is not used up.
        continue;
    }
    if (scaled) {
      // Zero means not given, and the signal then keeps its own default. For binary, bit mask,
      // range and discrete kinds both values are ignored.
      if (s.Bias != 0) signal->SetBias(s.Bias);
      if (s.BaseUnitsModifier != 0) signal->SetBaseUnitModifier(static_cast<int8_t>(s.BaseUnitsModifier));
    }
    PrependEntities(*signal, s.EntityPath);
    // The first sensor actually built asks for number 1; the later ones leave the number to
    // AddSignal.
    if (first) {
      AddSignalWithNumber(signal, 1);
      first = false;
    } else {
      AddSignal(signal);
    }
  }
}

// Works like CreateSensors, but picks the class by flags rather than by kind. It has its own first
// flag, so the first control asks for number 1 as well, whatever the sensors took.
void cAmbModbusDeviceJson::CreateControls(const cAmbModbusJsonParser& model) {
  bool first = true;
  for (const cAmbModbusJsonControl& c : model.Controls()) {
    if (c.ControlType != kDigital && c.ControlType != kDiscreteControl && c.ControlType != kAnalog) continue;
    // A digital control keeps these defaults; limits and multiplier in its record are ignored.
    double minimum = 0, maximum = 0, scale = 1.0;
    bool scaleAnalog = false;
    if (c.ControlType == kDiscreteControl) {
      const double states = static_cast<double>(c.States.size());
      // Discrete limits are state indexes, so they are held within the state list. With four
      // states, Max 2 stays 2, while 0, 4 or 9 all become 3, the last index. Without states the
      // maximum is 0.
      minimum = c.Min < 0 ? 0 : c.Min;
      maximum = c.States.empty() ? 0 : (c.Max > 0 && c.Max < states ? c.Max : states - 1);
    } else if (c.ControlType == kAnalog) {
      minimum = c.Min;
      maximum = c.Max;
      scale = c.Multiplier;
      scaleAnalog = c.UseScaling;
    }
    const auto reg = static_cast<uint32_t>(c.Register);
    // The plain cast works because the three accepted numbers equal the HPI values for digital,
    // discrete and analogue controls.
    const auto controlType = static_cast<SaHpiCtrlTypeT>(c.ControlType);
    const auto word = static_cast<SaHpiCtrlOutputTypeT>(AmbModbusJsonOutputTypeWord(c));
    std::shared_ptr<cAmbModbusControlSignal> control;
    // The order of these tests sets the precedence: a nonzero start bit selects the bit field
    // class even when LongWord is set. A field that starts at bit 0 does not take this branch.
    if (c.StartBit != 0) {
      control = std::make_shared<cAmbModbusBitmaskControlSignal>(
          *this, c.Name, reg, static_cast<uint32_t>(c.StartBit), static_cast<uint32_t>(c.BitCount), controlType,
          minimum, maximum, scale, word, c.Default, scaleAnalog);
    } else if (c.LongWord) {
      auto longWord = std::make_shared<cAmbModbusLongWordControlSignal>(*this, c.Name, reg, controlType, minimum,
                                                                        maximum, scale, word, c.Default, scaleAnalog);
      longWord->LowWordFirst = c.ReverseHalfwords;
      control = longWord;
    } else {
      control = std::make_shared<cAmbModbusControlSignal>(*this, c.Name, reg, controlType, minimum, maximum, scale,
                                                          word, c.Default, scaleAnalog);
    }
    // States, mode and write-only are applied before the control is added, so it is registered
    // fully configured.
    if (c.ControlType == kDiscreteControl && !c.States.empty()) control->SetDiscreteStates(c.States);
    if (c.AutomaticMode) control->SetDefaultMode(SAHPI_CTRL_MODE_AUTO);
    if (c.WriteOnly) control->SetWriteOnly(true);
    PrependEntities(*control, c.EntityPath);
    if (first) {
      AddSignalWithNumber(control, 1);
      first = false;
    } else {
      AddSignal(control);
    }
  }
}

void cAmbModbusDeviceJson::CreateInventory(const cAmbModbusJsonParser& model) {
  const cAmbModbusJsonInventory& texts = model.Inventory();
  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  // Takes pointers so that the texts are not copied into the list; they belong to the model, which
  // outlives the call. Empty texts produce no field.
  auto addFields = [](cHpiIdrArea& area, std::initializer_list<std::pair<SaHpiIdrFieldTypeT, const std::string*>> fields) {
    for (const auto& [type, text] : fields) {
      if (!text->empty()) cAmbSyntheticFruInfo::AddTextField(area, type, *text);
    }
  };
  // The board area exists only if it would hold something. This condition has to name the same
  // texts as the field list below; a field added just there would be lost when it is the only one
  // given.
  if (!texts.BoardManufacturingDateTime.empty() || !texts.BoardManufacturer.empty() || !texts.BoardName.empty() ||
      !texts.BoardPartNumber.empty() || !texts.BoardSerialNumber.empty()) {
    auto board = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_BOARD_INFO, true);
    addFields(*board, {{SAHPI_IDR_FIELDTYPE_MFG_DATETIME, &texts.BoardManufacturingDateTime},
                       {SAHPI_IDR_FIELDTYPE_MANUFACTURER, &texts.BoardManufacturer},
                       {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &texts.BoardName},
                       {SAHPI_IDR_FIELDTYPE_PART_NUMBER, &texts.BoardPartNumber},
                       {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &texts.BoardSerialNumber}});
    inventory->AddArea(board);
  }
  // The product area needs no such test, since the asset tag below gives it at least one field,
  // for example "2:17" for interface 2, address 17.
  auto product = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  addFields(*product, {{SAHPI_IDR_FIELDTYPE_MANUFACTURER, &texts.ProductManufacturer},
                       {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &texts.ProductName},
                       {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, &texts.ProductVersion},
                       {SAHPI_IDR_FIELDTYPE_PART_NUMBER, &texts.ProductPartNumber},
                       {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &texts.ProductSerialNumber},
                       {SAHPI_IDR_FIELDTYPE_FILE_ID, &model.FileName()}});
  cAmbSyntheticFruInfo::AddTextField(
      *product, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
      eal_string_format("%d:%d", static_cast<int>(Interface), static_cast<int>(Address)));
  inventory->AddArea(product);
  Inventory = inventory;
}
