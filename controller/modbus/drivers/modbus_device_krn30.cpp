/*
 * Recognises a QHV30 cooler on a serial line and turns its registers into a management resource
 * with sensors, controls and inventory. Probe checks the line settings, reads the signature and,
 * on a match, constructs the device. The constructor reads identification and configuration once,
 * fills in the resource entry, then creates signals on fixed registers, with the fan count and
 * temperature limits taken from the configuration. An incomplete read leaves the resource entry
 * without the signals and inventory made here.
 */
#include "controller/modbus/drivers/modbus_device_krn30.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

constexpr uint32_t kMinimumBaud = 19200;
constexpr SaHpiSensorTypeT kErrors1Type = 322;  // "QHV Errors 1", registered at start-up
constexpr SaHpiSensorTypeT kErrors2Type = 323;  // "QHV Errors 2"
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
// Control output-type words: OEM with degrees C; fan speed in percent.
constexpr SaHpiCtrlOutputTypeT kOemDegreesC = SAHPI_CTRL_OEM | (SAHPI_SU_DEGREES_C << 8);
constexpr SaHpiCtrlOutputTypeT kFanSpeedPercent = SAHPI_CTRL_FAN_SPEED | (1u << 26);

// A model-code character as shown in tags and inventory: the register's low
// byte when printable.
char ModelChar(uint16_t value) {
  // The high byte is ignored, so 0x0148 gives 'H'. Zero becomes '?', which keeps it from ending
  // the model string early when that is passed on as a C string.
  const unsigned char c = static_cast<unsigned char>(value & 0xFF);
  return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
}

struct TemperatureRow {
  const char* name;
  uint32_t reg;
};
// The constructor makes one sensor per row, in this order, and numbers follow creation, so
// inserting or moving a row renumbers the sensors behind it.
constexpr TemperatureRow kTemperatures[] = {
    {"Actual temp cooler", 33},
    {"Temp. water inlet (R1)", 34},
    {"Temp. air inlet TOP (R2)", 35},
    {"Temp. air inlet average R2/R3", 36},
    {"Temp. air inlet BOTTOM (R3)", 37},
    {"Temp. air outlet TOP (R4)", 38},
    {"Temp. air outlet average R4/R5", 39},
    {"Temp. air outlet BOTTOM (R5)", 40},
    {"External actual temp", 41},
};

}  // namespace

// The cheap checks come first, so no request is sent for a null subsystem, an address outside 1 to
// 247, a slow line or an ASCII one. Null means no such unit was recognised here.
std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceKRN30::Probe(cAmbModbusSubsystem* subsystem,
                                                               uint32_t interfaceIndex, int32_t address, bool,
                                                               bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceKRN30::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  timedOut = false;
  cAmbModbusSubsystem::SerialAttributes attributes;
  if (subsystem == nullptr || address < 1 || address > 247 ||
      !subsystem->GetSerialAttributes(attributes, interfaceIndex) || attributes.Baud < static_cast<int32_t>(kMinimumBaud) ||
      attributes.Ascii) {
    return nullptr;
  }
  uint16_t id[6] = {};
  int32_t got = 0, error = 0;
  // Only ETIMEDOUT sets timedOut, so the caller can tell a silent address from a read that failed
  // in another way.
  if (!subsystem->ReadRegisters(interfaceIndex, address, 1, 6, id, &got, cAmbModbusSubsystem::kNoRetry, &error)) {
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceKRN30::Probe: Signature: %02X %02X %02X %02X %02X %02X ('%c' '%c' '%c' '%c' '%c'\n",
          id[0], id[1], id[2], id[3], id[4], id[5], ModelChar(id[0]), ModelChar(id[1]), ModelChar(id[2]),
          ModelChar(id[3]), ModelChar(id[4]));
  // Five words are needed because id[4] is the last one compared; the sixth is just logged. Low
  // bytes count, so id[1] passes as 'H' with 0x0048 and 0x4148 alike.
  if (got < 5 || (id[1] & 0xFF) != 'H' || (id[2] & 0xFF) != 'V' || (id[3] & 0xFF) != '3' || (id[4] & 0xFF) != '0') {
    return nullptr;
  }
  return std::make_shared<cAmbModbusDeviceKRN30>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
}

cAmbModbusDeviceKRN30::cAmbModbusDeviceKRN30(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                             uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  // Identification: model code, firmware version, configuration block.
  uint16_t id[6] = {};
  uint16_t version = 0;
  int32_t got = 0;
  bool complete = true;
  if (!ReadWords(1, 6, id, &got, 0)) {
    printf("Failed to read signature registers\n");
    complete = false;
  }
  if (!ReadWords(7, 1, &version, &got, 0)) {
    printf("Failed to read version register\n");
    complete = false;
  }
  printf("QHV version: %d\n", version);
  if (!ReadWords(11, 10, Configuration, &got, 0) || got < 10) {
    printf("Failed to read configuration registers\n");
    complete = false;
  }
  printf("Configuration: ");
  for (int i = 0; i < 10; ++i) printf(i == 0 ? "%d" : ", %d", Configuration[i]);
  printf("\n");
  fflush(stdout);

  const std::string model = eal_string_format("%c%c%c%c%c", ModelChar(id[0]), ModelChar(id[1]), ModelChar(id[2]),
                                              ModelChar(id[3]), ModelChar(id[4]));
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  // The version is held in hundredths: 215 gives major 2 and minor 15.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(version / 100);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>(version % 100);
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // An address fits in eight bits, so each pair of interface and address has its own instance:
  // interface 2, address 5 gives 2 * 256 + 5 = 517.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT, interfaceIndex * 256 + address};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  AmbSetTextBuffer(RptEntry.ResourceTag,
                   eal_string_format("%s/%d:%d", model.c_str(), static_cast<int>(interfaceIndex), address));
  // The fan count and temperature limits below come from the configuration block, so signals are
  // not built on a failed read.
  if (!complete) return;

  // Sensors; all cyclic and holding registers, numbered in creation order.
  bool first = true;
  // Puts the part's entity in front of the signal's path before adding the signal; entity 0 leaves
  // the path alone. The first signal asks for number 1 and the rest follow through AddSignal.
  auto addSensor = [&](const std::shared_ptr<cAmbModbusSignal>& s, SaHpiEntityTypeT entity = 0) {
    if (entity != 0) PrependEntityPathElement(&s->Rdr.Entity, entity, 1);
    if (first) {
      AddSignalWithNumber(s, 1);
    } else {
      AddSignal(s);
    }
    first = false;
  };
  addSensor(std::make_shared<cAmbModbusSensorSignal>(*this, "Valve Position", 31, 0, SAHPI_COOLING_DEVICE, kMinMax, 0,
                                                     100, 1, SAHPI_EC_GENERIC, SAHPI_SENSOR_READING_TYPE_UINT64, 0, 0,
                                                     0, true));
  // The factor of 0.1 turns a register value of 235 into 23.5 degrees. Only the cooler's own
  // temperature, register 33, is placed under the cooling device.
  for (const TemperatureRow& row : kTemperatures) {
    addSensor(std::make_shared<cAmbModbusSensorSignal>(*this, row.name, row.reg, 1, SAHPI_TEMPERATURE, kMinMax, -128,
                                                       128, 0.1, SAHPI_EC_THRESHOLD,
                                                       SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_DEGREES_C),
              row.reg == 33 ? SAHPI_ENT_COOLING_DEVICE : 0);
  }
  // Six is the floor: a count of 0 or 4 still gives six sensors, and 7 or more gives seven.
  const int fans = Configuration[1] > 6 ? 7 : 6;
  for (int fan = 1; fan <= fans; ++fan) {
    // Fan 1 reads register 43 and Fan 7 register 49. The factor of 60 makes a per-minute speed of
    // the raw value: 25 becomes 1500.
    addSensor(std::make_shared<cAmbModbusSensorSignal>(*this, eal_string_format("Fan %d", fan), 42 + fan, 2, SAHPI_FAN,
                                                       SAHPI_SRF_MIN, 0, 0, 60, SAHPI_EC_THRESHOLD,
                                                       SAHPI_SENSOR_READING_TYPE_UINT64, SAHPI_SU_REVOLUTIONS,
                                                       SAHPI_SU_MINUTE, SAHPI_SMUU_BASIC_OVER_MODIFIER),
              SAHPI_ENT_FAN);
  }
  addSensor(std::make_shared<cAmbModbusRangeSensorSignal>(*this, "Errors 1", 81, 95, 4, kErrors1Type, SAHPI_EC_GENERIC));
  addSensor(std::make_shared<cAmbModbusRangeSensorSignal>(*this, "Errors 2", 96, 106, 4, kErrors2Type, SAHPI_EC_GENERIC));

  // Controls.
  first = true;
  // Works like addSensor; first has been set back to true, so the controls start again from number
  // 1.
  auto addControl = [&](const std::shared_ptr<cAmbModbusControlSignal>& c, SaHpiEntityTypeT entity = 0) {
    if (entity != 0) PrependEntityPathElement(&c->Rdr.Entity, entity, 1);
    if (first) {
      AddSignalWithNumber(c, 1);
    } else {
      AddSignal(c);
    }
    first = false;
  };
  auto cooler = std::make_shared<cAmbModbusControlSignal>(*this, "Cooler ON/OFF", 21, SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1,
                                                          SAHPI_CTRL_POWER_STATE, 0);
  addControl(cooler, SAHPI_ENT_POWER_DISTRIBUTION_UNIT);
  PowerControl = cooler;
  // The unit's own limits bound the set temperature; the integer division gives whole degrees, so
  // 180 becomes 18.
  const double lowest = Configuration[7] / 10, highest = Configuration[8] / 10;
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Set Temperature", 22, SAHPI_CTRL_TYPE_ANALOG, lowest,
                                                       highest, 0.1, kOemDegreesC, lowest),
             SAHPI_ENT_COOLING_DEVICE);
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Fan Speed", 24, SAHPI_CTRL_TYPE_ANALOG, 30, 100, 1,
                                                       kFanSpeedPercent, 30),
             SAHPI_ENT_FAN);
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Max Cooling ON/OFF", 30, SAHPI_CTRL_TYPE_DIGITAL, 0, 0,
                                                       1, SAHPI_CTRL_FAN_SPEED, 0));
  auto probe = std::make_shared<cAmbModbusControlSignal>(*this, "Probe Selection", 23, SAHPI_CTRL_TYPE_DISCRETE, 0, 0,
                                                         1, SAHPI_CTRL_GENERIC, 5);
  // Mode and state names are set before the control is added. The names carry no numbers, so their
  // order in the list is what ties them to the states.
  probe->SetDefaultMode(SAHPI_CTRL_MODE_AUTO);
  probe->SetDiscreteStates({"None", "Inlet Air temp. Top", "Average Inlet Air temp.", "Inlet Air temp. Bottom",
                            "Outlet Air temp. Top", "Average Outlet Air temp.", "Outlet Air temp. Bottom",
                            "Room temp."});
  addControl(probe);

  // Inventory: one product area.
  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Quenda/Valtrop");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, model);
  // Two digits after the point keep 203 and 230 apart, as V2.03 and V2.30.
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
                                     eal_string_format("V%d.%02d", version / 100, version % 100));
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                                     eal_string_format("%d:%d", static_cast<int>(interfaceIndex), address));
  inventory->AddArea(area);
  Inventory = inventory;
}
