/*
 * Identifies a heat-tracing controller by a signature register and exposes its measurements as
 * threshold sensors. Probe checks the signature and calls the constructor, which reads the whole
 * identification block, fills the resource entry from it, creates one sensor per table row and
 * composes an inventory. If the block cannot be read the device is still created, with revision
 * 0.0 and an inventory reduced to the fields that need no identification. The table holds plain
 * register offsets; the input-register marker is added when the sensors are built.
 */
#include "controller/modbus/drivers/modbus_device_tolvane.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

constexpr uint16_t kWrd20Signature = 256;
// Registers read in one go from the signature onwards. The constructor takes the version from
// words 1 to 3, the date from 4 to 6 and the serial number from 7 and 8, so a shorter answer is of
// no use to it.
constexpr int kIdentificationCount = 11;
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
constexpr SaHpiSensorUnitsT kOhms = 54;

// One measurement. Single-register and two-register values share the table, and `longWord` selects
// the signal class.
struct SensorRow {
  const char* name;
  uint32_t reg;  // input register
  uint32_t group;
  SaHpiSensorTypeT type;
  // Tells which of the two limits are meaningful. With SAHPI_SRF_MIN alone, as for power and
  // resistance, the 0 in `maximum` is a filler and not an upper limit.
  uint8_t rangeFlags;
  double minimum, maximum, scale;
  SaHpiSensorUnitsT units;
  bool longWord;
};

// Rows become sensors in this order and the first one receives sensor number 1. Scales differ
// between neighbouring rows: the load current counts in hundredths, the ground-fault current in
// tenths.
constexpr SensorRow kSensors[] = {
    {"Control Temperature", 50, 1, SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1, SAHPI_SU_DEGREES_C, false},
    {"Temperature Sensor 1", 51, 1, SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1, SAHPI_SU_DEGREES_C, false},
    {"Temperature Sensor 2", 52, 1, SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1, SAHPI_SU_DEGREES_C, false},
    {"Temperature Source 1", 53, 1, SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1, SAHPI_SU_DEGREES_C, false},
    {"Temperature Source 2", 54, 1, SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1, SAHPI_SU_DEGREES_C, false},
    {"Load Current", 62, 2, SAHPI_CURRENT, kMinMax, 0, 100, 0.01, SAHPI_SU_AMPS, false},
    {"Instantaneous Ground Fault Current", 63, 2, SAHPI_CURRENT, kMinMax, 0, 100, 0.1, SAHPI_SU_AMPS, false},
    {"Voltage", 64, 2, SAHPI_VOLTAGE, kMinMax, 0, 1000, 0.1, SAHPI_SU_VOLTS, false},
    {"Power Consumption", 66, 2, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, 0, 0, 1, SAHPI_SU_WATTS, true},
    {"Tracing Resistance", 68, 2, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, 0, 0, 0.01, kOhms, true},
};
// The ground-fault current is in milliamperes.
constexpr const char* kMilliampSensor = "Instantaneous Ground Fault Current";

}  // namespace

// Accepts a device on the content of one register, read without retries. Null with `timedOut` set
// means that nobody answered; a device that answers with another signature gives null with the
// flag clear.
std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceTolvane::Probe(cAmbModbusSubsystem* subsystem,
                                                                  uint32_t interfaceIndex, int32_t address, bool,
                                                                  bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceTolvane::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  if (subsystem == nullptr || interfaceIndex >= cAmbModbusSubsystem::kFirstTcpInterface) return nullptr;
  // Cleared before the read, so that a wrong signature further down is not reported as silence.
  timedOut = false;
  uint16_t signature = 0;
  int32_t got = 0, error = 0;
  if (!subsystem->ReadRegisters(interfaceIndex, address, AMB_MODBUS_INPUT_REGISTER, 1, &signature, &got,
                                cAmbModbusSubsystem::kNoRetry, &error) ||
      got < 1) {
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceTolvane::Probe: signature=%d\n", signature);
  if (signature != kWrd20Signature) return nullptr;
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceTolvane::Probe: WRD-20 detected, caling constructor\n");
  return std::make_shared<cAmbModbusDeviceTolvane>(subsystem, static_cast<int>(interfaceIndex), address);
}

// Reads the identification again in full, as Probe passes on nothing but the bus position. A
// failed read is logged and does not stop the construction.
cAmbModbusDeviceTolvane::cAmbModbusDeviceTolvane(cAmbModbusSubsystem* subsystem, int interfaceIndex, int address)
    : cAmbModbusDevice(subsystem, static_cast<uint32_t>(interfaceIndex), static_cast<uint8_t>(address), false) {
  uint16_t id[kIdentificationCount] = {};
  int32_t got = 0;
  // `got` is tested after the call has filled it, and a short answer counts as a failure, so the
  // words are used either all together or not at all.
  const bool identified =
      ReadWords(AMB_MODBUS_INPUT_REGISTER, kIdentificationCount, id, &got, 0) && got >= kIdentificationCount;
  if (identified) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceTolvane::cAmbModbusDeviceTolvane: version=%d.%d.%d\n", id[1], id[2],
            id[3]);
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusDeviceTolvane::cAmbModbusDeviceTolvane: Failed to read revision registers\n");
    // A short answer may have filled some words. Clearing them keeps the revision below at 0.0
    // instead of a mixture.
    for (uint16_t& v : id) v = 0;
  }

  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  // HPI has 8 bits for each revision number, so just the low byte fits: 258 would appear as 2. The
  // inventory text below carries the full numbers.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(id[1] & 0xFF);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>(id[2] & 0xFF);
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // Interface 1, address 5 gives location 261, which differs from address 5 on any other
  // interface.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT,
                                      static_cast<SaHpiEntityLocationT>(interfaceIndex * 256 + address)};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  AmbSetTextBuffer(RptEntry.ResourceTag,
                   eal_string_format("Tolvane WRD-20/%d:%d", static_cast<int>(interfaceIndex), address));

  bool first = true;
  for (const SensorRow& row : kSensors) {
    // Held through the base class, so that the unit modifier and the numbering below apply to both
    // sensor kinds.
    std::shared_ptr<cAmbModbusSignal> sensor;
    if (row.longWord) {
      // The table's offset is marked as an input register by the OR, the same marker that Probe
      // uses by itself to address register 0.
      sensor = std::make_shared<cAmbModbusLongWordSensorSignal>(
          *this, row.name, AMB_MODBUS_INPUT_REGISTER | row.reg, row.group, row.type, row.rangeFlags, row.minimum,
          row.maximum, row.scale, SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_FLOAT64, row.units);
    } else {
      sensor = std::make_shared<cAmbModbusSensorSignal>(*this, row.name, AMB_MODBUS_INPUT_REGISTER | row.reg,
                                                        row.group, row.type, row.rangeFlags, row.minimum,
                                                        row.maximum, row.scale, SAHPI_EC_THRESHOLD,
                                                        SAHPI_SENSOR_READING_TYPE_FLOAT64, row.units);
    }
    // Matched by the text of the name, so renaming the table row without the constant would
    // silently drop the modifier. The -3 is a power of ten on the base unit: a count of 25 at
    // scale 0.1 is 2.5 mA, not 2.5 A. It is set before the signal is added.
    if (std::string(row.name) == kMilliampSensor) sensor->SetBaseUnitModifier(-3);
    if (first) {
      AddSignalWithNumber(sensor, 1);
    } else {
      AddSignal(sensor);
    }
    first = false;
  }

  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Tolvane");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Tolvane WRD-20");
  // Date, version and serial number are left out altogether when the block was not read, rather
  // than shown as zeros.
  if (identified) {
    char text[64];
    // Words 2019, 3 and 7 give "2019-03-07". Each word has at most five digits, so the texts stay
    // well within the buffer.
    snprintf(text, sizeof text, "%04d-%02d-%02d", id[4], id[5], id[6]);
    cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MFG_DATETIME, text);
    snprintf(text, sizeof text, "Firmware version: %d.%d.%d", id[1], id[2], id[3]);
    cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, text);
    // The high word comes first: 2 and 10 give 2 * 65536 + 10 = 131082. The unsigned arithmetic
    // matters, because a high word from 32768 up would overflow a signed 32-bit product.
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(id[7]) * 65536u + id[8]);
    cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, text);
  }
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                                     eal_string_format("%d:%d", static_cast<int>(interfaceIndex), address));
  inventory->AddArea(area);
  Inventory = inventory;
}
