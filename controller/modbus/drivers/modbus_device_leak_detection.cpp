/*
 * Presents a leak-detection cable module as a management resource whose signals read its input
 * registers. Probe looks for an answering module, and the constructor reads the version, adds the
 * fixed sensors, then tries to load a ranges file that divides the cable into named zones.
 * LoadRanges fills the device's table, RegisterRangeSensorType names the states after the zones,
 * and the zone sensor is then built on that table and on the location sensor. That order must
 * hold, since the zone sensor sizes its event mask from the table when constructed. Without a
 * usable ranges file the device simply has no zone sensor.
 */
#include "controller/modbus/drivers/modbus_device_leak_detection.h"

#include <cerrno>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/modbus/modbus_config_file.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

// The offset marks an input register in the single number that signals and ReadWords take; the
// part added to it is the register itself, counted from 0.
constexpr uint32_t kStatus = AMB_MODBUS_INPUT_REGISTER + 0;
constexpr uint32_t kLocation = AMB_MODBUS_INPUT_REGISTER + 1;
constexpr uint32_t kResistance = AMB_MODBUS_INPUT_REGISTER + 2;
constexpr uint32_t kCurrent = AMB_MODBUS_INPUT_REGISTER + 3;
constexpr uint32_t kCircuitLength = AMB_MODBUS_INPUT_REGISTER + 4;
constexpr uint32_t kVersion = AMB_MODBUS_INPUT_REGISTER + 9;
constexpr uint32_t kProductId = AMB_MODBUS_INPUT_REGISTER + 10;
constexpr uint32_t kGroup = 1;
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
// The module reports "no leak" as a location from this many units up.
constexpr double kNoLocationUnits = 61000;
// Sensor types the controller's start-up names itself ("Normally Closed",
// "Normally Open", "QHV Errors 1", "QHV Errors 2"); a ranges file must not
// rename them.
constexpr int32_t kStartupTypesFirst = 320;
constexpr int32_t kStartupTypesLast = 323;
constexpr const char* kRangesDirectory = "/mnt/var/config/";
constexpr const char* kRangesBase = "pelix-ranges";
constexpr size_t kMaxRangesBytes = 1 << 16;

void NoReading(SaHpiSensorReadingT* reading) {
  if (reading != nullptr) *reading = SaHpiSensorReadingT{};
}

// Contamination is reported only while no leak is.
class cAmbModbusLeakContaminationSignal : public cAmbModbusBitmaskSensorSignal {
 public:
  using cAmbModbusBitmaskSensorSignal::cAmbModbusBitmaskSensorSignal;
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    // The low two bits are judged together: 0x2 gives state 0x0002, while 0x0, 0x1 and 0x3 give
    // 0x0001, so a leak hides contamination. If the register value cannot be had, the state is 0
    // and the call still returns SA_OK.
    NoReading(reading);
    if (state == nullptr) return SA_OK;
    *state = 0;
    uint16_t raw = 0;
    if (!GetRawValue(raw)) return SA_OK;
    *state = (raw & 0x3) == 0x2 ? 0x0002 : 0x0001;
    return SA_OK;
  }
};

// A location at or beyond the module's "no leak" value (or negative, as
// every register value from 0x8000 up reads) is no reading.
class cAmbModbusLeakLocationSensor : public cAmbModbusSensorSignal {
 public:
  using cAmbModbusSensorSignal::cAmbModbusSensorSignal;
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    const SaErrorT err = cAmbModbusSensorSignal::GetSensorReading(reading, state);
    if (err != SA_OK || reading == nullptr || !reading->IsSupported) return err;
    const double v = reading->Value.SensorFloat64;
    // The base class has already scaled the value to metres, so multiplying by Divisor brings back
    // the module's units for the comparison with 61000.
    if (v * Divisor >= kNoLocationUnits || v < 0) {
      reading->Value.SensorFloat64 = 0.0;
      // Evaluation runs on 0.0 while the reading is still marked supported. The flag and the state
      // are cleared after it, so a state it writes does not reach the caller.
      EvaluateReading(reading, state);
      reading->IsSupported = SAHPI_FALSE;
      if (state != nullptr) *state = 0;
    }
    return err;
  }

  // Must stay the inverse of the factor this sensor is constructed with, 1 / kUnitsPerMetre;
  // changing one alone would move the no-leak limit.
  double Divisor = cAmbModbusDeviceLeakDetection::kUnitsPerMetre;
};

// The zone of the leak location: state k for the first zone k that holds
// it; the reading is the distance into that zone.
class cAmbModbusLeakLocationRangeSensor : public cAmbModbusBitmaskSensorSignal {
 public:
  // The base class is set up for a bitmask, but this sensor also reports a distance, so mask and
  // data format are filled in here. The table must be loaded beforehand, and both pointers are
  // borrowed and must outlive the sensor.
  cAmbModbusLeakLocationRangeSensor(cAmbModbusDevice& device, SaHpiSensorTypeT sensorType,
                                    cAmbModbusLeakLocationSensor* location, const LeakRangeTable* table)
      : cAmbModbusBitmaskSensorSignal(device, "Location Range", kLocation, kGroup, false, 0, 7, sensorType,
                                      SAHPI_EC_SENSOR_SPECIFIC, SAHPI_MINOR),
        Location(location),
        Table(table) {
    const size_t n = table->Ranges.size();
    // One bit per zone: three zones give 0x0007, none gives 0. The event state has sixteen bits,
    // so from sixteen zones up the mask is full, which also avoids too wide a shift for a long
    // list.
    const SaHpiEventStateT mask = n >= 16 ? 0xFFFF : static_cast<SaHpiEventStateT>((1u << n) - 1);
    BitMask = mask;
    SensorRec().Events = mask;
    AssertEventMask = mask;
    DeassertEventMask = mask;
    SaHpiSensorDataFormatT& format = SensorRec().DataFormat;
    format.IsSupported = SAHPI_TRUE;
    format.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    format.BaseUnits = SAHPI_SU_M;
    format.Range.Flags = kMinMax;
    format.Range.Min.IsSupported = SAHPI_TRUE;
    format.Range.Min.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    format.Range.Min.Value.SensorFloat64 = 0.0;
    format.Range.Max.IsSupported = SAHPI_TRUE;
    format.Range.Max.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    format.Range.Max.Value.SensorFloat64 = 5000.0;
    Extended.Value1 = 0.01;
  }

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    NoReading(reading);
    if (state != nullptr) *state = 0;
    SaHpiSensorReadingT location{};
    SaHpiEventStateT locationState = 0;
    // Asking the location sensor instead of the register keeps the no-leak rule in one place. With
    // no leak or a failed read this ends with state 0, no reading and that sensor's result code.
    const SaErrorT err = Location->GetSensorReading(&location, &locationState);
    if (err != SA_OK || !location.IsSupported) {
      eal_log(EAL_ZONE_INFO, "cAmbModbusLeakLocationRangeSensor::GetSensorReading: state=%04x\n", 0u);
      return err;
    }
    const double v = location.Value.SensorFloat64;
    uint16_t bit = 0x0001;
    for (const LeakRange& zone : Table->Ranges) {
      // Both ends belong to a zone and the first match wins: with zones 0 to 10 and 10 to 20,
      // location 10 gives state 0x0001 and distance 10, while 12.5 gives 0x0002 and distance 2.5.
      if (state != nullptr && zone.Min <= v && v <= zone.Max) {
        eal_log(EAL_ZONE_INFO, "cAmbModbusLeakLocationRangeSensor::GetSensorReading: value=%lf, state=%04x\n", v,
                static_cast<unsigned>(bit));
        *state = bit;
        if (reading != nullptr) {
          reading->IsSupported = SAHPI_TRUE;
          reading->Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
          reading->Value.SensorFloat64 = v - zone.Min;
        }
        break;
      }
      bit = static_cast<uint16_t>(bit << 1);
    }
    eal_log(EAL_ZONE_INFO, "cAmbModbusLeakLocationRangeSensor::GetSensorReading: state=%04x\n",
            state != nullptr ? static_cast<unsigned>(*state) : 0u);
    return SA_OK;
  }

  cAmbModbusLeakLocationSensor* Location;  // the device's "Leak Location"
  const LeakRangeTable* Table;             // the device's zones
};

// A missing key counts as 0, so a zone without Min starts at the beginning of the cable.
double ZoneNumber(const nlohmann::json& zone, const char* key) {
  auto it = zone.find(key);
  return it == zone.end() ? 0.0 : it->get<double>();  // a wrong type throws
}

}  // namespace

// Recognition rests on the line settings and on an answer: one status register must be readable,
// and its value is logged but not compared.
std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceLeakDetection::Probe(cAmbModbusSubsystem* subsystem,
                                                                       uint32_t interfaceIndex, int32_t address,
                                                                       bool explicitRequest, bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceLeakDetection::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  timedOut = false;
  if (subsystem == nullptr || address < 1 || address > 247) return nullptr;
  // A scan considers just ASCII lines at 9600 baud; an explicit request skips this check, so a
  // module on other settings can still be found.
  if (!explicitRequest) {
    cAmbModbusSubsystem::SerialAttributes attributes;
    if (!subsystem->GetSerialAttributes(attributes, interfaceIndex) || attributes.Baud != 9600 || !attributes.Ascii) {
      return nullptr;
    }
  }
  uint16_t status = 0;
  int32_t got = 0, error = 0;
  if (!subsystem->ReadInputRegisters(interfaceIndex, address, 0, 1, &status, &got, &error)) {
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceLeakDetection::Probe: Version: %d\n", status);
  return std::make_shared<cAmbModbusDeviceLeakDetection>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
}

cAmbModbusDeviceLeakDetection::cAmbModbusDeviceLeakDetection(cAmbModbusSubsystem* subsystem,
                                                             uint32_t interfaceIndex, uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  const int ifc = static_cast<int>(interfaceIndex), addr = address;
  int32_t got = 0;
  // An unreadable version leaves 0: a "PELIX-1" resource without signals.
  const bool versionRead = ReadWords(kVersion, 1, &Version, &got, 0) && got >= 1;
  if (!versionRead) {
    Version = 0;
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusDeviceLeakDetection::cAmbModbusDeviceLeakDetection: Failed to read version register\n");
  }
  eal_log(EAL_ZONE_INFO, "PELIX version: %d\n", Version);

  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_EXTERNAL_ENVIRONMENT, interfaceIndex * 256 + address};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  // Thousands and remainder: 3012 is major 3 and minor 12, and reads 3.012 in the inventory.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(Version / 1000);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>(Version % 1000);
  const std::string model = Version >= 3000 ? "PELIX-1A(2)" : "PELIX-1";
  AmbSetTextBuffer(RptEntry.ResourceTag, eal_string_format("%s/%d:%d", model.c_str(), ifc, addr).substr(0, 254));
  if (!versionRead) return;

  // The arguments first and last bound the status bits a sensor covers, counted from 1. Fault
  // spans 3 to 7 and so includes the bit that Cable Break watches alone.
  auto status = [&](const char* name, uint32_t first, uint32_t last, SaHpiSeverityT severity) {
    return std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, name, kStatus, kGroup, true, first, last,
                                                           SAHPI_PLATFORM_ALERT, SAHPI_EC_STATE, severity);
  };
  auto metres = [&](const char* name, uint32_t reg) {
    return std::make_shared<cAmbModbusSensorSignal>(*this, name, reg, kGroup, SAHPI_OTHER_UNITS_BASED_SENSOR, kMinMax,
                                                    0, 5000, 1 / kUnitsPerMetre, SAHPI_EC_THRESHOLD,
                                                    SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_M);
  };
  AddSignalWithNumber(status("Leak", 1, 1, SAHPI_MAJOR), 1);
  AddSignalWithNumber(std::make_shared<cAmbModbusLeakContaminationSignal>(*this, "Contamination", kStatus, kGroup,
                                                                          true, 2, 2, SAHPI_PLATFORM_ALERT,
                                                                          SAHPI_EC_STATE, SAHPI_MINOR),
                      1);
  // Kept in a variable because the zone sensor below needs a pointer to it.
  auto location = std::make_shared<cAmbModbusLeakLocationSensor>(
      *this, "Leak Location", kLocation, kGroup, SAHPI_OTHER_UNITS_BASED_SENSOR, kMinMax, 0, 5000,
      1 / kUnitsPerMetre, SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_M);
  AddSignal(location);
  AddSignalWithNumber(status("Cable Break", 3, 3, SAHPI_MAJOR), 1);
  AddSignalWithNumber(status("Fault", 3, 7, SAHPI_MAJOR), 1);
  AddSignal(metres("Circuit Length", kCircuitLength));
  // The register counts hundredths of a milliampere, so 1234 reads as 12.34 once the modifier is
  // set.
  auto current = std::make_shared<cAmbModbusSensorSignal>(*this, "Detection Current", kCurrent, kGroup, SAHPI_CURRENT,
                                                          kMinMax, -0.5, 1000, 0.01, SAHPI_EC_THRESHOLD,
                                                          SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_AMPS);
  current->SetBaseUnitModifier(-3);  // milliamperes
  AddSignal(current);
  AddSignal(std::make_shared<cAmbModbusSensorSignal>(*this, "Status", kStatus, kGroup,
                                                     SAHPI_MANAGEMENT_SUBSYSTEM_HEALTH, 0, 0, 0, 1,
                                                     SAHPI_EC_UNSPECIFIED, SAHPI_SENSOR_READING_TYPE_UINT64, 0));

  // The module's own ranges file, else the common one; none: no zones.
  std::string path, text;
  bool found = false;
  // For interface 2, address 17 the order is pelix-ranges-2-17.cfg, then pelix-ranges.cfg. The
  // first file that can be read ends the search, even if its content is rejected later, so a
  // malformed own file does not fall back to the common one.
  for (const std::string& name : {eal_string_format("%s-%d-%d.cfg", kRangesBase, ifc, addr),
                                  std::string(kRangesBase) + ".cfg"}) {
    path = amb::SysPath(kRangesDirectory + name);
    std::string reason;
    const int error = AmbModbusReadConfigFile(kRangesDirectory, name, kMaxRangesBytes, text, reason);
    if (error == 0) {
      found = true;
      break;
    }
    if (error != ENOENT) eal_log(EAL_ZONE_ERROR, "Exception reading PELIX data from %s: %s\n", path.c_str(), reason.c_str());
  }
  if (found) {
    // A parse error throws; catching it here lets construction carry on with the signals and
    // inventory below.
    try {
      const nlohmann::json document = nlohmann::json::parse(text);
      // Loading comes first because the zone sensor's constructor counts the zones and then keeps
      // the table by address. The mask is not computed again, so the table must keep its zones
      // afterwards.
      if (LoadRanges(Ranges, document)) {
        RegisterRangeSensorType(Ranges);
        AddSignal(std::make_shared<cAmbModbusLeakLocationRangeSensor>(
            *this, static_cast<SaHpiSensorTypeT>(Ranges.SensorType), location.get(), &Ranges));
      } else {
        eal_log(EAL_ZONE_ERROR, "Failed to load PELIX data from %s\n", path.c_str());
      }
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR, "Exception reading PELIX data from %s: %s\n", path.c_str(), e.what());
    }
  }

  AddSignalWithNumber(std::make_shared<cAmbModbusSensorSignal>(*this, "Detection Resistance", kResistance, kGroup,
                                                               SAHPI_OTHER_UNITS_BASED_SENSOR, kMinMax, 0, 65000, 1,
                                                               SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_UINT64,
                                                               SAHPI_SU_OHMS),
                      10);

  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Lurabel");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, model);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
                                     eal_string_format("%d.%03d", Version / 1000, Version % 1000));
  uint16_t productId = 0;
  // The product ID is optional: a failed read leaves the part number out, and the inventory is
  // still set.
  if (ReadWords(kProductId, 1, &productId, &got, 0) && got >= 1) {
    cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PART_NUMBER, eal_string_format("%d", productId));
  } else {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusDeviceLeakDetection::cAmbModbusDeviceLeakDetection: Failed to read product ID register\n");
  }
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG, eal_string_format("%d:%d", ifc, addr));
  inventory->AddArea(area);
  Inventory = inventory;
}

// Returns true with the table filled, or logs the cause and returns false. Old zones are cleared
// first and new ones appended as they are read, so after false the table may hold part of a list
// and must not be used. An empty Ranges array is accepted.
bool cAmbModbusDeviceLeakDetection::LoadRanges(LeakRangeTable& table, const nlohmann::json& document) {
  try {
    table.Ranges.clear();
    if (!document.is_object()) throw std::invalid_argument("the ranges data is not a JSON object");
    double type = 0;
    // A missing type stays 0 and is refused below. The range is tested while the number is still a
    // double, because converting one that does not fit is undefined in C++: 1e12 becomes 0, while
    // 300.7 is cut to 300.
    if (auto it = document.find("SensorType"); it != document.end()) type = it->get<double>();
    // Beyond 32 bits the type is as wrong as a missing one.
    table.SensorType = type > -2147483648.0 && type < 2147483648.0 ? static_cast<int32_t>(type) : 0;
    if (table.SensorType < 256) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusDeviceLeakDetection::LoadRanges: incorrect sensor type: %d\n",
              static_cast<int>(table.SensorType));
      return false;
    }
    auto ranges = document.find("Ranges");
    if (ranges == document.end() || !ranges->is_array()) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusDeviceLeakDetection::LoadRanges: cannot find Ranges array in the JSON data\n");
      return false;
    }
    for (const nlohmann::json& zone : *ranges) {
      // One wrong entry rejects the whole file; dropping it alone would shift the state bits of
      // the zones behind it.
      if (!zone.is_object()) throw std::invalid_argument("a range is not a JSON object");
      LeakRange range;
      range.Min = ZoneNumber(zone, "Min");
      range.Max = ZoneNumber(zone, "Max");
      if (auto name = zone.find("Name"); name != zone.end()) range.Name = name->get<std::string>();
      table.Ranges.push_back(std::move(range));
    }
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbModbusDeviceLeakDetection::LoadRanges: %s\n", e.what());
    return false;
  }
}

// Gives the range states their zone names in the controller's type list. For types 320 to 323 it
// returns without registering; the caller still creates the sensor with that type.
void cAmbModbusDeviceLeakDetection::RegisterRangeSensorType(const LeakRangeTable& table) {
  if (table.SensorType >= kStartupTypesFirst && table.SensorType <= kStartupTypesLast) {
    eal_log(EAL_ZONE_WARNING,
            "cAmbModbusDeviceLeakDetection::RegisterRangeSensorType: sensor type %d is the controller's own, "
            "not registered\n",
            static_cast<int>(table.SensorType));
    return;
  }
  std::vector<std::string> names;
  // Names go in table order, so each name lines up with the state bit of its zone. The severities
  // list has one entry for each name, so the two must keep the same length.
  for (const LeakRange& zone : table.Ranges) names.push_back(zone.Name);
  const std::vector<SaHpiSeverityT> severities(names.size(), SAHPI_MINOR);
  AmbSensorUserTypeList().AddPredefinedSensorType("Leak Detection Range", static_cast<uint32_t>(table.SensorType),
                                                  names, severities);
}
