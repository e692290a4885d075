/*
 * Detects an in-row cooler over Modbus-TCP and describes it as an HPI resource with sensors,
 * controls and inventory. Probe runs first, without a device object: it reads the model and
 * version registers through the subsystem and, for an accepted model, constructs the device. The
 * constructor reads the same registers again through its own ReadWords, because Probe hands over
 * just the interface and address. It then fills the resource record, builds the signals from the
 * table and the short lists below, and ends with the inventory, which reuses the version, date and
 * model text read at the start.
 */
#include "controller/modbus/drivers/modbus_device_inrowcooler.h"

#include <cerrno>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

constexpr uint32_t kModelRegister = 148;                                  // holding
// Version and date are adjacent, so one two-register read fetches both, version first.
constexpr uint32_t kVersionRegisters = AMB_MODBUS_INPUT_REGISTER + 129;  // version, date
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
// The output type sits in the low byte and the unit in the next one, the layout
// AmbModbusJsonOutputTypeWord builds for controls that come from JSON.
constexpr SaHpiCtrlOutputTypeT kOemDegreesC = SAHPI_CTRL_OEM | (SAHPI_SU_DEGREES_C << 8);
constexpr const char* kProductName = "Valtrop Glacivex In-Row";
// The model number is the index here, so the order is fixed. Entry 0 has a name, although Probe
// turns model 0 away.
constexpr const char* kModels[] = {"Unspecified", "FanControl-1Z", "FanControl-2Z", "FanControl-3Z", "Systems Control",
                                   "AV Control"};

// One table row per analogue reading. The input field is an offset that the constructor adds to
// AMB_MODBUS_INPUT_REGISTER, while the factor 0.1 and the min/max range flags are the same for
// each row and so have no column.
struct Sensor {
  const char* name;
  uint32_t input;
  uint32_t group;
  SaHpiSensorTypeT type;
  SaHpiEventCategoryT category;
  SaHpiSensorReadingTypeT reading;
  double minimum, maximum;
  SaHpiSensorUnitsT units;
  bool percentage;
  SaHpiEntityTypeT entity;  // 0: none; location 1
};
constexpr SaHpiSensorReadingTypeT kFloat = SAHPI_SENSOR_READING_TYPE_FLOAT64;
constexpr SaHpiSensorReadingTypeT kUint = SAHPI_SENSOR_READING_TYPE_UINT64;
// Row order matters: signals are added in this order, and the constructor picks out the first
// three rows by index.
const Sensor kSensors[] = {
    {"Air Temp Out", 1, 1, SAHPI_TEMPERATURE, SAHPI_EC_THRESHOLD, kFloat, -128, 128, SAHPI_SU_DEGREES_C, false, SAHPI_ENT_COOLING_DEVICE},
    {"Air Temp IN", 2, 1, SAHPI_TEMPERATURE, SAHPI_EC_THRESHOLD, kFloat, -128, 128, SAHPI_SU_DEGREES_C, false, SAHPI_ENT_COOLING_DEVICE},
    {"Air Temp External Sensor", 3, 1, SAHPI_TEMPERATURE, SAHPI_EC_THRESHOLD, kFloat, -128, 128, SAHPI_SU_DEGREES_C, false, 0},
    {"Requested Fan Speed %", 23, 3, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
    {"Requested Valve Opening", 22, 3, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kUint, 0, 100, 0, true, 0},
    {"Valve Opening Feedback", 58, 0, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kUint, 0, 100, 0, true, 0},
    {"Fan Speed 1 %", 10, 2, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
    {"Fan Speed 2 %", 11, 2, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
    {"Fan Speed 3 %", 12, 2, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
    {"Fan Speed 4 %", 13, 2, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
    {"Fan Speed 5 %", 14, 2, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
    {"Fan Speed 6 %", 15, 2, SAHPI_COOLING_DEVICE, SAHPI_EC_GENERIC, kFloat, 0, 100, 0, true, 0},
};

}  // namespace

std::string cAmbModbusDeviceInRowCooler::ModelName(int model) {
  // The lower bound is tested before the array is indexed, as the parameter is signed. With six
  // entries, 5 gives "AV Control" and 6 gives the text "6".
  if (model >= 0 && model < static_cast<int>(std::size(kModels))) return kModels[model];
  return eal_string_format("%d", model);
}

// The unnamed bool is the explicit request flag; it is ignored, so naming the driver does not
// relax the model check. A null result means no such cooler was found, and timedOut tells a silent
// address from one that answered with something else.
std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceInRowCooler::Probe(cAmbModbusSubsystem* subsystem,
                                                                     uint32_t interfaceIndex, int32_t address, bool,
                                                                     bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceInRowCooler::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  // Modbus unit addresses run from 1 to 247. Checking that here also keeps the later narrowing to
  // uint8_t lossless. On this early return timedOut keeps the value the caller gave it.
  if (subsystem == nullptr || interfaceIndex < cAmbModbusSubsystem::kFirstTcpInterface || address < 1 ||
      address > 247) {
    return nullptr;
  }
  timedOut = false;
  uint16_t model = 0;
  uint16_t versions[2] = {};
  int32_t got = 0, error = 0;
  // The reads are chained, so the second is not sent when the first fails or comes back short.
  // Both must succeed: a device that has a model register but no version registers is refused.
  if (!subsystem->ReadRegisters(interfaceIndex, address, kModelRegister, 1, &model, &got,
                                cAmbModbusSubsystem::kNoRetry, &error) ||
      got < 1 ||
      !subsystem->ReadRegisters(interfaceIndex, address, kVersionRegisters, 2, versions, &got,
                                cAmbModbusSubsystem::kNoRetry, &error) ||
      got < 2) {
    // The error belongs to whichever read ended the chain. A short answer without an error leaves
    // it at 0 and is not reported as a timeout.
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceInRowCooler::Probe: Model: %d, Versions: %d (%x) %d (%x)\n", model,
          versions[0], versions[0], versions[1], versions[1]);
  if (model < 1 || model > 5) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceInRowCooler::Probe: not an IRC device\n");
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceInRowCooler::Probe: calling constructor\n");
  return std::make_shared<cAmbModbusDeviceInRowCooler>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
}

cAmbModbusDeviceInRowCooler::cAmbModbusDeviceInRowCooler(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                         uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  static const char* const kPrefix = "cAmbModbusDeviceInRowCooler::cAmbModbusDeviceInRowCooler:";
  // These defaults stand when a read below fails. Construction goes on regardless, with version
  // 0.0, date 0 or an empty model text in the tag and inventory.
  int version = 0, date = 0;
  uint16_t versions[2] = {};
  int32_t got = 0;
  if (ReadWords(kVersionRegisters, 2, versions, &got, 0) && got >= 2) {
    version = versions[0];
    date = versions[1];
    eal_log(EAL_ZONE_INFO, "%s sw ver=%d (%x), sw date= %d (%x)\n", kPrefix, version, version, date, date);
  } else {
    eal_log(EAL_ZONE_ERROR, "%s Failed to read version registers\n", kPrefix);
  }
  std::string model;
  uint16_t number = 0;
  if (ReadWords(kModelRegister, 1, &number, &got, 0) && got >= 1) {
    model = ModelName(number);
    eal_log(EAL_ZONE_INFO, "%s device model=\"%s\" (%d)\n", kPrefix, model.c_str(), number);
  } else {
    eal_log(EAL_ZONE_INFO, "%s failed to read model!\n", kPrefix);
  }

  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // Addresses stay below 256, so interface * 256 + address is different for each pair: interface
  // 17, address 3 gives 4355. The JSON driver numbers its resources by the same formula.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT, interfaceIndex * 256 + address};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  // The version is one decimal number: ten-thousands are the major part, thousands the minor, and
  // the rest a build number. 12345 gives major 1, minor 2 and, in the inventory text, "1.2B345". A
  // 16-bit register yields at most major 6, so the cast loses nothing.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(version / 10000);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>((version / 1000) % 10);
  AmbSetTextBuffer(RptEntry.ResourceTag, eal_string_format("%s/%d:%d (%s)", kProductName,
                                                           static_cast<int>(interfaceIndex), address, model.c_str()));

  // The three air temperatures each ask for number 1 and get 1, 2 and 3.
  for (size_t i = 0; i < std::size(kSensors); ++i) {
    const Sensor& s = kSensors[i];
    auto signal = std::make_shared<cAmbModbusSensorSignal>(*this, s.name, AMB_MODBUS_INPUT_REGISTER + s.input, s.group,
                                                           s.type, kMinMax, s.minimum, s.maximum, 0.1, s.category,
                                                           s.reading, s.units, 0, 0, s.percentage, 0, true);
    // The extra element goes in before the signal is added, so the signal is registered with its
    // full path.
    if (s.entity != 0) PrependEntityPathElement(&signal->Rdr.Entity, s.entity, 1);
    // The test goes by row index, not by type; a row inserted among the first three in the table
    // would change which sensors ask for number 1.
    if (i < 3) {
      AddSignalWithNumber(signal, 1);
    } else {
      AddSignal(signal);
    }
  }
  // The first element spells out the tuple type because a bare brace list gives the compiler
  // nothing to deduce it from; later entries may then be plain braces.
  for (const auto& [name, bit, severity] :
       {std::tuple<const char*, uint32_t, SaHpiSeverityT>{"Cooler ON/OFF State", 3, SAHPI_INFORMATIONAL},
        {"Cooler Alarm State", 4, SAHPI_MAJOR}}) {
    // These are single discrete inputs, not registers, hence the AMB_MODBUS_INPUT_BIT base. The
    // first true selects the binary form, as for kBinary in the JSON driver, and the two ones are
    // the start and end bit.
    auto signal = std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, name, AMB_MODBUS_INPUT_BIT + bit, 4, true, 1,
                                                                  1, SAHPI_PLATFORM_ALERT, SAHPI_EC_STATE, severity,
                                                                  0, true);
    if (bit == 3) PrependEntityPathElement(&signal->Rdr.Entity, SAHPI_ENT_POWER_DISTRIBUTION_UNIT, 1);
    AddSignal(signal);
  }

  auto power = std::make_shared<cAmbModbusControlSignal>(*this, "Cooler ON/OFF", AMB_MODBUS_BIT + 34,
                                                         SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1, SAHPI_CTRL_POWER_STATE, 0);
  // PowerControl and the signal list share this one object, so a power request and a write to the
  // control act on the same coil.
  PowerControl = power;
  PrependEntityPathElement(&power->Rdr.Entity, SAHPI_ENT_POWER_DISTRIBUTION_UNIT, 1);
  AddSignalWithNumber(power, 1);
  // Register numbers without a base are holding registers, like kModelRegister.
  for (const auto& [name, reg] : {std::pair<const char*, uint32_t>{"Hot Aisle Temperature Setpoint", 25},
                                  {"Hot Aisle Temperature Differential", 26},
                                  {"Cold Aisle Temperature Differential", 29}}) {
    auto control = std::make_shared<cAmbModbusControlSignal>(*this, name, reg, SAHPI_CTRL_TYPE_ANALOG, 0, 100, 0.1,
                                                             kOemDegreesC, 0);
    if (reg == 25) PrependEntityPathElement(&control->Rdr.Entity, SAHPI_ENT_COOLING_DEVICE, 1);
    AddSignal(control);
  }

  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Valtrop");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, kProductName);
  // The build part is padded to three digits, so 10007 reads "1.0B007". The date register is shown
  // undecoded, in decimal and in hex.
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
                                     eal_string_format("SW Version: %d.%dB%03d; SW Date: %d (%x)", version / 10000,
                                                       (version / 1000) % 10, version % 1000, date, date));
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PART_NUMBER, model);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                                     eal_string_format("%d:%d", static_cast<int>(interfaceIndex), address));
  inventory->AddArea(area);
  // Inventory is set last, once the area holds all its fields.
  Inventory = inventory;
}
