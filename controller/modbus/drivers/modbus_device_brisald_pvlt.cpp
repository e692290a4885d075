/*
 * Recognises a rack air conditioner on a serial Modbus line and presents it as an HPI resource
 * with sensors, controls and inventory. Probe reads the device-type text and the revision and
 * creates the device when both fit; the constructor then reads the revision again, so it takes
 * nothing but the subsystem, interface and address from Probe. Constant tables describe the
 * signals, and the constructor turns them into objects in table order, which also settles their
 * numbers. The two one-shot actions use cAmbModbusPulseOnControl, which writes a coil and never
 * reads it back.
 */
#include "controller/modbus/drivers/modbus_device_brisald_pvlt.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

// The AMB_MODBUS_INPUT_REGISTER offset places a number in the input-register range; bare numbers,
// such as 100 below and those in kControls, lie outside it. Input register 8 and control register
// 8 are therefore different things, and a dropped offset would address the wrong one.
constexpr uint32_t kDeviceType = AMB_MODBUS_INPUT_REGISTER + 0;  // 8 registers
constexpr int32_t kDeviceTypeCount = 8;
constexpr uint32_t kRevision = AMB_MODBUS_INPUT_REGISTER + 14;
constexpr uint32_t kBoardSerial = 100;  // 14 registers
constexpr uint32_t kUnitSerial = 114;   // 14 registers
constexpr uint32_t kModel = 128;        // 8 registers
// Twelve characters, while the device-type field holds sixteen (8 registers of two). Probe
// compares just these twelve, so other 7-bit text may follow them.
constexpr const char kSignature[] = "PVLTVALUE AC";
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
// Control output-type words: OEM in degrees C, OEM in percent.
constexpr SaHpiCtrlOutputTypeT kDegrees = SAHPI_CTRL_OEM | (SAHPI_SU_DEGREES_C << 8);
constexpr SaHpiCtrlOutputTypeT kPercent = SAHPI_CTRL_OEM | (1u << 26);

// Used for the log line in Probe alone; the signature test works on unswapped registers. For
// 0x5056 the two shifts give 0x505650, and the cast cuts that to 0x5650.
uint16_t Swapped(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Text registers, two characters each with the high byte first.
std::vector<char> TextBytes(const uint16_t* registers, int32_t count) {
  // Register 0x5056 becomes 'P' (0x50) and then 'V' (0x56). NULs are kept, so the length is
  // exactly twice the register count; Probe needs that when it compares a fixed number of bytes.
  std::vector<char> bytes;
  for (int32_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>(registers[i] >> 8));
    bytes.push_back(static_cast<char>(registers[i] & 0xFF));
  }
  return bytes;
}

// The text up to its first NUL.
std::string Text(const uint16_t* registers, int32_t count) {
  const std::vector<char> bytes = TextBytes(registers, count);
  // A field filled to its last byte has no NUL. strnlen then stops at the vector's size, 28 bytes
  // for a 14-register serial number, where strlen would read past the end.
  return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
}

// A device type of plain characters: a first byte that is not NUL, and only
// 7-bit bytes before the first NUL.
bool PlainText(const std::vector<char>& bytes) {
  if (bytes.empty() || bytes[0] == 0) return false;
  for (char c : bytes) {
    if (c == 0) break;
    // Where char is signed, a byte such as 0xE9 is negative and would never compare as 0x80 or
    // more, hence the cast. Bytes after the first NUL are not examined.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// One sensor per row. The constructor adds the range offset to reg: input registers for
// kTemperatures and kHumidities, input bits for kAlarms and kModes. That is why register 8 and
// alarm bit 8 can both appear.
struct SensorRow {
  const char* name;
  uint32_t reg;
  uint32_t entityLocation;  // 0: no entity element
};

constexpr SensorRow kTemperatures[] = {
    {"Inlet temperature 1", 8, 1}, {"Inlet temperature 2", 9, 1}, {"Enclosure temperature", 10, 1}};
constexpr SensorRow kHumidities[] = {{"Inlet RH 1", 12, 2}, {"Inlet RH 2", 13, 2}};
// Entity locations tie a row to its controls: the high and low temperature alarms sit at 3 and 4,
// as do their setpoints in kControls. Change a location in both tables or the pair separates.
constexpr SensorRow kAlarms[] = {
    {"Inlet Temperature Sensor 1 Alarm", 0, 0}, {"Inlet Temperature Sensor 2 Alarm", 1, 0},
    {"Enclosure Temperature Sensor Alarm", 2, 0}, {"Inlet Humidity Sensor 1 Alarm", 3, 0},
    {"Inlet Humidity Sensor 2 Alarm", 4, 0},      {"Inlet High Temp Alarm", 5, 3},
    {"Inlet Low Temp Alarm", 6, 4},               {"High Pressure Alarm", 7, 0},
    {"Door Alarm", 8, 0},                         {"Smoke Alarm", 9, 0},
    {"Water Alarm", 10, 0},                       {"Alarm Relay State", 11, 0}};
constexpr SensorRow kModes[] = {{"Cooling Mode", 14, 0},
                                {"Heating Mode", 15, 0},
                                {"AntiCondensation Mode", 16, 0},
                                {"Cooling DeHumidification Mode", 17, 0},
                                {"Heating DeHumidification Mode", 18, 0}};

// Limits and default of an analog row are in the control's own units, so 20, 50 and 30 for "Cool
// Setpoint" are degrees. Digital rows leave both limits at 0 and use the default as off or on.
// Discrete rows use the limits as the lowest and highest state index.
struct ControlRow {
  const char* name;
  uint32_t reg;
  SaHpiCtrlTypeT type;
  double minimum, maximum, defaultValue;
  SaHpiCtrlOutputTypeT outputType;
  uint32_t entityLocation;  // 0: no entity element
};

constexpr SaHpiCtrlTypeT kAnalog = SAHPI_CTRL_TYPE_ANALOG;
constexpr SaHpiCtrlTypeT kDigital = SAHPI_CTRL_TYPE_DIGITAL;
constexpr SaHpiCtrlTypeT kDiscrete = SAHPI_CTRL_TYPE_DISCRETE;
// Row order decides the control numbers, which start at 1: the 27 rows come first and the two
// pulse controls follow. A row inserted in the middle would renumber all controls after it, so
// users that refer to a control by number would reach another one.
constexpr ControlRow kControls[] = {
    {"High Temp Alarm Setpoint", 3, kAnalog, -40, 85, 55, kDegrees, 3},
    {"Low Temp Alarm Setpoint", 4, kAnalog, -40, 85, 0, kDegrees, 4},
    {"Cool Setpoint", 5, kAnalog, 20, 50, 30, kDegrees, 1},
    {"Cool Differential", 6, kAnalog, 2, 7, 5, kDegrees, 1},
    {"Heating Mode ON/OFF", 7, kDigital, 0, 0, 1, 0, 0},
    {"Heating Setpoint", 8, kAnalog, 0, 18, 13, kDegrees, 1},
    {"Heating Differential", 9, kAnalog, 2, 10, 5, kDegrees, 1},
    {"AntiCondensation Mode ON/OFF", 10, kDigital, 0, 0, 0, 0, 0},
    {"Upper Temp AntiCondensation Run", 11, kAnalog, 20, 50, 35, kDegrees, 0},
    {"Lower Temp AntiCondensation Run", 12, kAnalog, 20, 50, 20, kDegrees, 0},
    {"AntiCondensation Setpoint", 13, kAnalog, 2, 10, 5, kDegrees, 1},
    {"Cooling Dehumidification Mode ON/OFF", 14, kDigital, 0, 0, 0, 0, 0},
    {"Cooling Dehumidification RH Setpoint", 15, kAnalog, 30, 100, 70, kPercent, 2},
    {"Cooling Dehumidification RH Diff", 16, kAnalog, 10, 20, 10, kPercent, 2},
    {"Cooling Dehumidification Exit Tempr Setpoint", 17, kAnalog, 20, 50, 20, kDegrees, 0},
    {"Cooling Dehumidification Exit Tempr Diff", 18, kAnalog, 2, 5, 4, kDegrees, 0},
    {"Heating Dehumidification Mode ON/OFF", 19, kDigital, 0, 0, 0, 0, 0},
    {"Heating Dehumidification RH Setpoint", 20, kAnalog, 30, 100, 70, kPercent, 2},
    {"Heating Dehumidification RH Diff", 21, kAnalog, 10, 20, 10, kPercent, 2},
    {"Heating Dehumidification Exit Tempr Setpoint", 22, kAnalog, 20, 50, 20, kDegrees, 0},
    {"Heating Dehumidification Exit Tempr Diff", 23, kAnalog, 2, 5, 4, kDegrees, 0},
    {"Temperature 4-20 Output Source", 24, kDiscrete, 0, 2, 0, 0, 0},
    {"Temperature 4-20 Output Max", 25, kAnalog, -40, 85, 60, kDegrees, 0},
    {"Temperature 4-20 Output Min", 26, kAnalog, -40, 85, -10, kDegrees, 0},
    {"Humidity 4-20 Output Source", 27, kDiscrete, 0, 1, 0, 0, 0},
    {"Humidity 4-20 Output Max", 28, kAnalog, 0, 100, 100, kPercent, 0},
    {"Humidity 4-20 Output Min", 29, kAnalog, 0, 100, 0, kPercent, 0},
};

}  // namespace

std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceBrisaldPVLTValue::Probe(cAmbModbusSubsystem* subsystem,
                                                                          uint32_t interfaceIndex, int32_t address,
                                                                          bool, bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisaldPVLTValue::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  // Serial interfaces are numbered below kFirstTcpInterface; for the others the probe ends before
  // any bus traffic.
  if (interfaceIndex >= cAmbModbusSubsystem::kFirstTcpInterface) return nullptr;
  timedOut = false;
  // Modbus unit addresses run from 1 to 247, with 0 reserved for broadcast. The limit also makes
  // the later cast to uint8_t lossless.
  if (subsystem == nullptr || address < 1 || address > 247) return nullptr;
  uint16_t type[kDeviceTypeCount] = {};
  uint16_t revision = 0;
  int32_t got = 0, error = 0;
  // The tests run left to right and stop at the first failure, so a unit that does not answer for
  // its device type is not asked for its revision. Only ETIMEDOUT sets timedOut, which lets the
  // caller tell a silent address from one that answered unsuitably.
  if (!subsystem->ReadRegisters(interfaceIndex, address, kDeviceType, kDeviceTypeCount, type, &got, 0, &error) ||
      got < kDeviceTypeCount ||
      !subsystem->ReadRegisters(interfaceIndex, address, kRevision, 1, &revision, &got, 0, &error) || got < 1) {
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisaldPVLTValue::Probe: Versions: %04X\n", revision);
  eal_log(EAL_ZONE_INFO,
          "cAmbModbusDeviceBrisaldPVLTValue::Probe: Signature: %04X %04X %04X %04X %04X %04X %04X %04X\n",
          Swapped(type[0]), Swapped(type[1]), Swapped(type[2]), Swapped(type[3]), Swapped(type[4]), Swapped(type[5]),
          Swapped(type[6]), Swapped(type[7]));
  const std::vector<char> bytes = TextBytes(type, kDeviceTypeCount);
  // TextBytes returned 16 bytes, so comparing 12 stays inside the vector. The revision is a lower
  // bound: 51 passes and 50 does not.
  if (!PlainText(bytes) || memcmp(bytes.data(), kSignature, strlen(kSignature)) != 0 || revision < kMinimumRevision) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisaldPVLTValue::Probe: not a Brisald device\n");
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisaldPVLTValue::Probe: calling constructor\n");
  return std::make_shared<cAmbModbusDeviceBrisaldPVLTValue>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
}

cAmbModbusDeviceBrisaldPVLTValue::cAmbModbusDeviceBrisaldPVLTValue(cAmbModbusSubsystem* subsystem,
                                                                   uint32_t interfaceIndex, uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  static const char* const kPrefix = "cAmbModbusDeviceBrisaldPVLTValue::cAmbModbusDeviceBrisaldPVLTValue: ";
  const int ifc = static_cast<int>(interfaceIndex), addr = address;
  int32_t got = 0;
  uint16_t revision = 0;
  if (ReadWords(kRevision, 1, &revision, &got, 0) && got >= 1) {
    eal_log(EAL_ZONE_INFO, "%ssoftware rev=%d\n", kPrefix, revision);
  } else {
    // Construction goes on without a revision. The explicit 0 replaces whatever the failed read
    // left in the variable, because the firmware field and the product-version text both use it
    // later.
    revision = 0;
    eal_log(EAL_ZONE_ERROR, "%sFailed to read software revision registers\n", kPrefix);
  }
  // Reads `count` text registers; "" (logged) when they cannot be read.
  auto readText = [&](uint32_t reg, int32_t count, const char* what) {
    // The lambda shares got with the revision read above and overwrites it on each call. Demanding
    // the full count means that a partly read text is dropped rather than shown cut short.
    std::vector<uint16_t> words(static_cast<size_t>(count));
    if (ReadWords(reg, count, words.data(), &got, 0) && got >= count) {
      const std::string text = Text(words.data(), count);
      eal_log(EAL_ZONE_INFO, "%s%s=\"%s\"\n", kPrefix, what, text.c_str());
      return text;
    }
    eal_log(EAL_ZONE_INFO, "%sfailed to read %s!\n", kPrefix, what);
    return std::string();
  };
  // Read for the log alone: the returned text is discarded, and a failure here changes nothing in
  // the device.
  readText(kDeviceType, kDeviceTypeCount, "device type");

  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // Addresses stay below 256, so multiplying the interface by 256 gives each pair its own
  // location: interface 2, address 17 becomes 2 * 256 + 17 = 529. The root element closes the
  // path.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT, interfaceIndex * 256 + address};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  // The HPI field has eight bits, so a revision of 300 would appear here as 44. The
  // product-version text below carries the full number.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(revision & 0xFF);
  AmbSetTextBuffer(RptEntry.ResourceTag, eal_string_format("Brisald PVLT Value AC/%d:%d", ifc, addr));

  bool first = true;
  // Adds sensors and controls alike. The entity element is prepended before the signal is handed
  // over, so the device receives it with its final path. The first signal of a series gets number
  // 1 explicitly and the rest follow from AddSignal.
  auto add = [&](const std::shared_ptr<cAmbModbusSignal>& s, uint32_t entityLocation) {
    if (entityLocation != 0) PrependEntityPathElement(&s->Rdr.Entity, SAHPI_ENT_COOLING_DEVICE, entityLocation);
    if (first) {
      AddSignalWithNumber(s, 1);
    } else {
      AddSignal(s);
    }
    first = false;
  };
  // The number after the register id is the signal's group: 1 for temperatures, 2 for humidities,
  // 3 for alarms and 4 for modes.
  for (const SensorRow& r : kTemperatures) {
    add(std::make_shared<cAmbModbusSensorSignal>(*this, r.name, AMB_MODBUS_INPUT_REGISTER + r.reg, 1,
                                                 SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1, SAHPI_EC_THRESHOLD,
                                                 SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_DEGREES_C),
        r.entityLocation);
  }
  for (const SensorRow& r : kHumidities) {
    add(std::make_shared<cAmbModbusSensorSignal>(*this, r.name, AMB_MODBUS_INPUT_REGISTER + r.reg, 2, 256, kMinMax, 0,
                                                 100, 0.1, SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_FLOAT64, 0, 0,
                                                 0, true),
        r.entityLocation);
  }
  for (const SensorRow& r : kAlarms) {
    add(std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, r.name, AMB_MODBUS_INPUT_BIT + r.reg, 3, true, 1, 1,
                                                        SAHPI_PLATFORM_ALERT, SAHPI_EC_STATE, SAHPI_MAJOR),
        r.entityLocation);
  }
  for (const SensorRow& r : kModes) {
    add(std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, r.name, AMB_MODBUS_INPUT_BIT + r.reg, 4, true, 1, 1,
                                                        SAHPI_COOLING_DEVICE, SAHPI_EC_STATE, SAHPI_INFORMATIONAL),
        r.entityLocation);
  }

  // Controls are numbered apart from sensors, so their series starts at 1 again. Without this
  // reset the first control would go through plain AddSignal.
  first = true;
  for (const ControlRow& r : kControls) {
    // Analog registers count tenths, so a setpoint of 30 degrees corresponds to 300. On/off values
    // and state indexes are used as they are.
    const double scale = r.type == kAnalog ? 0.1 : 1;
    auto control = std::make_shared<cAmbModbusControlSignal>(*this, r.name, r.reg, r.type, r.minimum, r.maximum,
                                                             scale, r.outputType, r.defaultValue, false);
    // The two discrete rows are found by register number, not by position, so a changed register
    // in kControls must be changed here too. The names follow the state index: limits 0 to 2 need
    // three names, 0 to 1 need two.
    if (r.reg == 24) {
      control->SetDiscreteStates(
          {"Inlet Temperature Sensor 1", "Inlet Temperature Sensor 2", "Enclosure Surface Temperature Sensor"});
    } else if (r.reg == 27) {
      control->SetDiscreteStates({"Inlet RH Sensor 1", "Inlet RH Sensor 2"});
    }
    add(control, r.entityLocation);
  }
  add(std::make_shared<cAmbModbusPulseOnControl>(*this, "Restore To Factory Default", 0), 0);
  add(std::make_shared<cAmbModbusPulseOnControl>(*this, "Reboot AC Controller", 1), 0);

  // A text that cannot be read comes back as an empty string and is passed on to the inventory
  // calls below; construction continues.
  const std::string unitSerial = readText(kUnitSerial, 14, "unit serial number");
  const std::string model = readText(kModel, 8, "model number");
  const std::string boardSerial = readText(kBoardSerial, 14, "controller board serial number");

  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto product = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*product, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Brisald");
  cAmbSyntheticFruInfo::AddTextField(*product, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Brisald PVLT Value Air Conditioner");
  cAmbSyntheticFruInfo::AddTextField(*product, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
                                     eal_string_format("Software Revision: %d", revision));
  cAmbSyntheticFruInfo::AddTextField(*product, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, unitSerial);
  cAmbSyntheticFruInfo::AddTextField(*product, SAHPI_IDR_FIELDTYPE_PART_NUMBER, model);
  cAmbSyntheticFruInfo::AddTextField(*product, SAHPI_IDR_FIELDTYPE_ASSET_TAG, eal_string_format("%d:%d", ifc, addr));
  inventory->AddArea(product);
  auto board = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_BOARD_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*board, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Brisald");
  cAmbSyntheticFruInfo::AddTextField(*board, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, boardSerial);
  inventory->AddArea(board);
  Inventory = inventory;
}

// ---------------------------------------------------------------------------
// cAmbModbusPulseOnControl
// ---------------------------------------------------------------------------
cAmbModbusPulseOnControl::cAmbModbusPulseOnControl(cAmbModbusDevice& device, const std::string& name, uint32_t coil)
    : cAmbModbusControlSignal(device, name, coil, SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1, SAHPI_CTRL_GENERIC, 0, false) {
  SetWriteOnly(true);
}

SaErrorT cAmbModbusPulseOnControl::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  // The state comes from the constructor's default, so a caller sees "off" even straight after a
  // successful pulse.
  return DefaultValue(SAHPI_CTRL_TYPE_DIGITAL, mode, state);
}

SaErrorT cAmbModbusPulseOnControl::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  // A refused mode or state returns its own error code before anything reaches the bus.
  const SaErrorT checked = CheckPulseOn(mode, state);
  if (checked != SA_OK) return checked;
  // The low 16 bits are the coil address as Modbus carries it; higher bits of a register id belong
  // to the range offset.
  const uint32_t coil = RegisterId & 0xFFFF;
  int32_t error = 0;
  // Device is tested before Subsystem is reached through it. A missing object and a failed write
  // end in the same log line and return code. The value written is a fixed 1, whichever accepted
  // state was requested.
  if (Device == nullptr || Device->Subsystem == nullptr ||
      !Device->Subsystem->WriteSingleRBit(Device->Interface, Device->BusAddress(), static_cast<int32_t>(coil), 1,
                                          &error)) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusPulseOnControl::SetControlValue: failed to WriteSingleBit bit=%d, val=1\n",
            static_cast<int>(coil));
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}
