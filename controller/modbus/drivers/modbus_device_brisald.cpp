/*
 * Recognises an air conditioner on a Modbus interface and presents it as a resource with
 * temperature sensors, alarms, set points and an inventory. Probe reads the model and version
 * registers and creates the device; the constructor then reads its own data block by block,
 * because each block may fail alone and has a default. The unit found at that moment, Celsius or
 * Fahrenheit, fixes the sensors' units and ranges. GetSensorReading later compares it with the
 * current unit input and converts readings when the two differ.
 */
#include "controller/modbus/drivers/modbus_device_brisald.h"

#include <cerrno>
#include <string>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/modbus/drivers/modbus_driver_text.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;

// 0x4142 becomes 0x4241. Used for the logged signature and the board serial, while SignatureOk
// reads the registers high byte first.
uint16_t Swapped(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

bool IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One digit of the communication-board revision; a byte that is no digit
// counts as an upper-case letter.
int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 55;
}

// The model number in reading order: a first character, and plain
// characters up to the first NUL.
bool SignatureOk(const uint16_t* model) {
  for (int i = 0; i < 16; ++i) {
    // The high byte is the earlier character: 0x4142 is read as A, then B.
    const unsigned char c = static_cast<unsigned char>(i % 2 == 0 ? model[i / 2] >> 8 : model[i / 2] & 0xFF);
    // A NUL ends the text but may not be its first character; sixteen characters without a NUL are
    // accepted.
    if (c == 0) return i > 0;
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceBrisald::Probe(cAmbModbusSubsystem* subsystem,
                                                                 uint32_t interfaceIndex, int32_t address,
                                                                 bool explicitRequest, bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisald::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  // Modbus unit addresses run from 1 to 247. On this path timedOut keeps the caller's value.
  if (subsystem == nullptr || interfaceIndex < cAmbModbusSubsystem::kFirstTcpInterface || address < 1 ||
      address > 247) {
    return nullptr;
  }
  timedOut = false;
  uint16_t model[8] = {};
  uint16_t versions[2] = {};
  int32_t got = 0, error = 0;
  // Both blocks have to arrive complete, and the second is not requested when the first fails.
  // Neither is retried, which keeps a probe of an empty address short.
  if (!subsystem->ReadRegisters(interfaceIndex, address, 50, 8, model, &got, cAmbModbusSubsystem::kNoRetry, &error) ||
      got < 8 ||
      !subsystem->ReadRegisters(interfaceIndex, address, 36, 2, versions, &got, cAmbModbusSubsystem::kNoRetry,
                                &error) ||
      got < 2) {
    // Only a timeout is reported; another error returns nullptr with timedOut false.
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisald::Probe: Versions: %04X %d\n", versions[0], versions[1]);
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisald::Probe: Signature: %04X %04X %04X %04X %04X %04X %04X %04X\n",
          Swapped(model[0]), Swapped(model[1]), Swapped(model[2]), Swapped(model[3]), Swapped(model[4]),
          Swapped(model[5]), Swapped(model[6]), Swapped(model[7]));
  // An explicit request skips the checks of the contents but not the reads above. Otherwise
  // versions[0] has to hold two hex digits as characters, for example 0x3141 for "1A".
  if (!explicitRequest && (!IsHexDigit(static_cast<unsigned char>(versions[0] >> 8)) ||
                           !IsHexDigit(static_cast<unsigned char>(versions[0] & 0xFF)) || !SignatureOk(model))) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisald::Probe: not a Brisald device\n");
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceBrisald::Probe: calling constructor\n");
  return std::make_shared<cAmbModbusDeviceBrisald>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
}

// No failed read stops the construction: it is logged, and the zero, empty text or default range
// set beforehand stays in use. The signals are created either way.
cAmbModbusDeviceBrisald::cAmbModbusDeviceBrisald(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  static const char* const kPrefix = "cAmbModbusDeviceBrisald::cAmbModbusDeviceBrisald:";
  // A read counts only when every register asked for came.
  auto read = [this](uint32_t first, int32_t count, uint16_t* buffer) {
    int32_t got = 0;
    return ReadWords(first, count, buffer, &got, 0) && got >= count;
  };

  int controllerRev = 0, commboardRev = 0;
  uint16_t revisions[2] = {};
  if (read(36, 2, revisions)) {
    // 0x3141 holds '1' and 'A' and gives 1 * 16 + 10 = 26, logged as 1a.
    commboardRev = DigitValue(static_cast<unsigned char>(revisions[0] >> 8)) * 16 +
                   DigitValue(static_cast<unsigned char>(revisions[0] & 0xFF));
    controllerRev = revisions[1];
    eal_log(EAL_ZONE_INFO, "%s controller rev=%d, commboard rev=%x\n", kPrefix, controllerRev, commboardRev);
  } else {
    eal_log(EAL_ZONE_ERROR, "%s Failed to read revision registers\n", kPrefix);
  }
  std::string deviceName;
  uint16_t name[4] = {};
  if (read(6, 4, name)) {
    deviceName = AmbModbusRegisterText(name, 4);
    eal_log(EAL_ZONE_INFO, "%s device name=\"%s\"\n", kPrefix, deviceName.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "%s failed to read device name!\n", kPrefix);
  }

  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  // Only the low byte is kept here, so 300 would show as 44; the inventory text below carries the
  // full number.
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(controllerRev & 0xFF);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>(commboardRev);
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // An address is below 256, so interface and address cannot run into each other: interface 3,
  // address 17 gives 785.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT, address + 256 * interfaceIndex};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  AmbSetTextBuffer(RptEntry.ResourceTag, eal_string_format("Brisald AC/%d:%d (%s)", static_cast<int>(interfaceIndex),
                                                           address, deviceName.c_str()));

  int coolMin = 0, coolMax = 100, heatMin = 0, heatMax = 100;
  uint16_t limits[2] = {};
  if (read(32, 2, limits)) {
    // The registers hold signed tenths and the division drops the fraction towards zero: 0xFFCE is
    // -50 and gives -5, 255 gives 25.
    coolMin = static_cast<int16_t>(limits[0]) / 10;
    coolMax = static_cast<int16_t>(limits[1]) / 10;
    eal_log(EAL_ZONE_INFO, "%s cool setpoint: min=%d, max=%d\n", kPrefix, coolMin, coolMax);
  } else {
    eal_log(EAL_ZONE_ERROR, "%s Failed to read max and min cool registers\n", kPrefix);
  }
  if (read(34, 2, limits)) {
    heatMin = static_cast<int16_t>(limits[0]) / 10;
    heatMax = static_cast<int16_t>(limits[1]) / 10;
    eal_log(EAL_ZONE_INFO, "%s heat setpoint: min=%d, max=%d\n", kPrefix, heatMin, heatMax);
  } else {
    eal_log(EAL_ZONE_ERROR, "%s Failed to read max and min heat registers\n", kPrefix);
  }
  bool fahrenheit = false;
  uint16_t unit = 0;
  // The same input that the "Degrees Fahrenheit" signal below watches; when it cannot be read,
  // Celsius is assumed.
  if (read(AMB_MODBUS_INPUT_BIT, 1, &unit)) {
    fahrenheit = unit != 0;
    eal_log(EAL_ZONE_INFO, "%s degrees=%s\n", kPrefix, fahrenheit ? "F" : "C");
  } else {
    eal_log(EAL_ZONE_ERROR, "%s Failed to read degreesF register\n", kPrefix);
  }
  // The Fahrenheit limits are the Celsius ones converted: -128 * 1.8 + 32 = -198.4 and 128 * 1.8 +
  // 32 = 262.4.
  const double low = fahrenheit ? -198.4 : -128, high = fahrenheit ? 262.4 : 128;
  const SaHpiSensorUnitsT units = fahrenheit ? SAHPI_SU_DEGREES_F : SAHPI_SU_DEGREES_C;

  auto place = [](cAmbLocalSignal& s, SaHpiEntityLocationT location) {
    if (location != 0) PrependEntityPathElement(&s.Rdr.Entity, SAHPI_ENT_COOLING_DEVICE, location);
  };
  auto state = [this](const char* n, uint32_t bit, SaHpiSeverityT severity) {
    return std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, n, AMB_MODBUS_INPUT_BIT + bit, 2, true, 1, 1,
                                                           SAHPI_PLATFORM_ALERT, SAHPI_EC_STATE, severity, 0, true);
  };
  // Created before the temperature sensors, which hold a pointer to it, but added to the device
  // after them.
  auto unitSignal = state("Degrees Fahrenheit", 0, SAHPI_OK);
  bool first = true;
  for (const auto& [n, reg] : {std::pair<const char*, uint32_t>{"Inlet temperature", 30}, {"Outlet temperature", 31}}) {
    auto t = std::make_shared<cAmbModbusCelsFahrTempSensor>(*this, n, reg, 1, SAHPI_TEMPERATURE, kMinMax, low, high,
                                                            0.1, SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_FLOAT64,
                                                            units, 0, 0, false, 0, true);
    t->m_unitSignal = unitSignal;
    t->m_fahrenheit = fahrenheit ? 1 : 0;
    place(*t, 1);
    if (first) {
      AddSignalWithNumber(t, 1);
      first = false;
    } else {
      AddSignal(t);
    }
  }
  AddSignal(unitSignal);
  struct Alarm {
    const char* name;
    uint32_t bit;
    SaHpiEntityLocationT location;
  };
  // Locations 2 and 3 are those of the high and low alarm set points below, so each of these two
  // alarms shares an entity with its set point.
  for (const Alarm& a : {Alarm{"Frost Alarm", 1, 0}, Alarm{"High Temp Alarm", 2, 2}, Alarm{"Low Temp Alarm", 3, 3},
                         Alarm{"Inlet Sensor Alarm", 4, 0}, Alarm{"Outlet Sensor Alarm", 5, 0},
                         Alarm{"Door/Smoke Alarm", 6, 0}, Alarm{"High Pressure Alarm", 7, 0},
                         Alarm{"Communication Failed", 8, 0}}) {
    auto s = state(a.name, a.bit, SAHPI_MAJOR);
    place(*s, a.location);
    AddSignal(s);
  }

  // Set points in tenths of a degree; ranges in whole degrees.
  const double rangeMin = static_cast<int>(low), rangeMax = static_cast<int>(high);
  struct Setpoint {
    const char* name;
    uint32_t reg;
    double minimum, maximum;
    SaHpiEntityLocationT location;
    uint32_t number;  // 0: the next free one
  };
  // Cool and heat set points use the limits read above, or 0 to 100 after a failed read. The
  // others use the sensor range cut to whole degrees, -198 to 262 in Fahrenheit.
  for (const Setpoint& c : {Setpoint{"Cool Setpoint", 0, double(coolMin), double(coolMax), 1, 1},
                            Setpoint{"Cool Differential", 1, rangeMin, rangeMax, 1, 0},
                            Setpoint{"Heat Setpoint", 2, double(heatMin), double(heatMax), 1, 1},
                            Setpoint{"Heat Differential", 3, rangeMin, rangeMax, 1, 0},
                            Setpoint{"High Temp Alarm Setpoint", 4, rangeMin, rangeMax, 2, 0},
                            Setpoint{"Low Temp Alarm Setpoint", 5, rangeMin, rangeMax, 3, 0}}) {
    auto control = std::make_shared<cAmbModbusControlSignal>(*this, c.name, c.reg, SAHPI_CTRL_TYPE_ANALOG, c.minimum,
                                                             c.maximum, 0.1, SAHPI_CTRL_GENERIC, 0);
    place(*control, c.location);
    if (c.number != 0) {
      AddSignalWithNumber(control, c.number);
    } else {
      AddSignal(control);
    }
  }

  std::string serial, modelNumber;
  uint16_t text[9] = {};
  if (read(41, 9, text)) {
    serial = AmbModbusRegisterText(text, 9);
    eal_log(EAL_ZONE_INFO, "%s unit serial number=\"%s\"\n", kPrefix, serial.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "%s failed to read unit serial number!\n", kPrefix);
  }
  // The buffer is reused; only its first 8 registers are converted, so the ninth one left from the
  // serial number does not reach the model text.
  if (read(50, 8, text)) {
    modelNumber = AmbModbusRegisterText(text, 8);
    eal_log(EAL_ZONE_INFO, "%s model number=\"%s\"\n", kPrefix, modelNumber.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "%s failed to read model number!\n", kPrefix);
  }
  uint16_t board[3] = {};
  if (read(38, 3, board)) {
    // The leading slash joins this number to the unit serial, and the log skips it with + 1.
    // Registers 0x3412, 0x7856 and 0xBC9A give "/123456789ABC". Without a unit serial the field
    // starts with the slash.
    const std::string boardSerial =
        eal_string_format("/%04X%04X%04X", Swapped(board[0]), Swapped(board[1]), Swapped(board[2]));
    eal_log(EAL_ZONE_INFO, "%s commboard serial number=\"%s\"\n", kPrefix, boardSerial.c_str() + 1);
    serial += boardSerial;
  } else {
    eal_log(EAL_ZONE_INFO, "%s failed to read commboard serial number!\n", kPrefix);
  }

  // Built last because its texts collect what the reads above returned; a value whose own read
  // failed adds empty text or 0.
  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Brisald");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Brisald Air Conditioner");
  cAmbSyntheticFruInfo::AddTextField(
      *area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
      eal_string_format("Controller Rev.: %d; Commboard Rev.: 0x%X", controllerRev, static_cast<unsigned>(commboardRev)));
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, serial);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PART_NUMBER, modelNumber);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                                     eal_string_format("%d:%d", static_cast<int>(interfaceIndex), address));
  inventory->AddArea(area);
  Inventory = inventory;
}

SaErrorT cAmbModbusCelsFahrTempSensor::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* eventState) {
  const SaErrorT result = cAmbModbusSensorSignal::GetSensorReading(reading, eventState);
  // Without a number to convert or a unit signal to ask, the base result stands; the same holds
  // below when the unit cannot be read.
  if (result != SA_OK || reading == nullptr || !reading->IsSupported || !m_unitSignal) return result;
  SaHpiEventStateT unit = 0;
  if (m_unitSignal->GetSensorReading(nullptr, &unit) != SA_OK) return result;
  const double old = reading->Value.SensorFloat64;
  // Mask 0x1 is state 0, the unit working in Celsius; 0x2 is state 1, Fahrenheit. A conversion is
  // needed only when this differs from the unit fixed at construction.
  const bool toFahrenheit = m_fahrenheit == 1 && (unit & 0x1) != 0;
  const bool toCelsius = m_fahrenheit == 0 && (unit & 0x2) != 0;
  if (!toFahrenheit && !toCelsius) return result;
  // 20 becomes 68 towards Fahrenheit, and 68 becomes 20 towards Celsius.
  reading->Value.SensorFloat64 = toFahrenheit ? old * 1.8 + 32 : (old - 32) / 1.8;
  // The base call saw the unconverted value, so the state is worked out again from the converted
  // one.
  if (eventState != nullptr) EvaluateReading(reading, eventState);
  eal_log(EAL_ZONE_INFO, "cAmbModbusCelsFahrTempSensor::GetSensorReading: %s conversion, old reading=%lf, new reading=%lf\n",
          toFahrenheit ? "C->F" : "F->C", old, reading->Value.SensorFloat64);
  return result;
}
