/*
 * Presents a rear-door cooler with a Modbus-TCP controller as an HPI resource. Probe reads three
 * version registers and compares the application code; an explicit request waives the comparison
 * but not the read. The constructor reads the setpoint limits and the version, walks three sensor
 * tables, tries to add one sensor computed from two registers, and then adds the controls one by
 * one. Its failed register reads are logged and replaced by defaults, so they cost neither sensors
 * nor controls. Signal numbers follow the order of creation, except where a control is given its
 * number.
 */
#include "controller/modbus/drivers/modbus_device_carel.h"

#include <cerrno>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/entity_path.h"
#include "controller/modbus/json/modbus_json_sensor_expression.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

// Three consecutive input registers: two form the application code and the third is the build
// number. Both readers fetch them in one request and insist on all three.
constexpr uint32_t kVersionRegisters = AMB_MODBUS_INPUT_REGISTER + 34;
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
constexpr const char* kProductName = "Valtrop Glacivex Rear Door";
// Inputs 8 and 9 are the registers behind "Water Flow" and "Water Pressure" in kValues. Both count
// tenths, so the scale cancels in the quotient: raw 250 over 500 equals 25.0 over 50.0, and the
// expression gives 2.8 * 0.5 = 1.4.
constexpr const char* kFlowExpression = "2.8*SignedInput_8/SignedInput_9";
// Control output-type words.
constexpr SaHpiCtrlOutputTypeT kOemDegreesC = SAHPI_CTRL_OEM | (SAHPI_SU_DEGREES_C << 8);
// The exponent fills the top five bits in two's complement: 0x1D is 29, and 29 - 32 = -3. The u
// suffix matters, because the shifted value does not fit a signed 32-bit int.
constexpr SaHpiCtrlOutputTypeT kOemKpaMilli = SAHPI_CTRL_OEM | (SAHPI_SU_KPA << 8) | (0x1Du << 27);  // 10^-3
constexpr SaHpiCtrlOutputTypeT kOemPercent = SAHPI_CTRL_OEM | (1u << 26);

// The application code: register 34 (signed) above register 35.
uint32_t ApplicationCode(const uint16_t* version) {
  // Multiplying by 65536 leaves the low 16 bits zero, so the OR acts as an addition: registers 2
  // and 4660 give 131072 + 4660 = 135732. Even the lowest signed value, -32768, gives a product
  // that fits int32_t.
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(version[0])) * 65536) | version[1];
}

std::string VersionText(uint32_t code, uint16_t build) {
  // The code is split at its last three decimal digits, so 135732 with build 7 reads "135-732-7".
  // The middle part is not padded: 135004 gives "135-4-7".
  return eal_string_format("%d-%d-%d", static_cast<int>(code / 1000), static_cast<int>(code % 1000),
                           static_cast<int>(build));
}

// The entity element that Place puts in front of a signal's path. Type 0, as in kNone, means that
// the signal keeps its path unchanged.
struct Entity {
  SaHpiEntityTypeT type = 0;
  SaHpiEntityLocationT location = 0;
};
constexpr Entity kNone{};
// Signals that share one of these constants appear under the same entity. kAirSide joins the four
// air temperatures to "Temperature Setpoint", and kPressure joins the differential pressure to its
// setpoint, so a changed location moves sensor and control together.
constexpr Entity kAirSide{SAHPI_ENT_COOLING_DEVICE, 1};
constexpr Entity kPressure{SAHPI_ENT_COOLING_DEVICE, 2};
constexpr Entity kValve{SAHPI_ENT_COOLING_DEVICE, 3};
constexpr Entity kFan{SAHPI_ENT_FAN, 1};
constexpr Entity kUnit{SAHPI_ENT_POWER_DISTRIBUTION_UNIT, 1};

// Single-register sensors (input registers, group 1).
struct ValueRow {
  const char* name;
  uint32_t input;
  double minimum, maximum, scale;
  SaHpiSensorTypeT type;
  uint8_t range;
  SaHpiEventCategoryT category;
  SaHpiSensorReadingTypeT reading;
  SaHpiSensorUnitsT units, modifier;
  SaHpiSensorModUnitUseT use;
  bool percentage;
  Entity entity;
};
constexpr SaHpiSensorReadingTypeT kFloat = SAHPI_SENSOR_READING_TYPE_FLOAT64;
constexpr SaHpiSensorReadingTypeT kUint = SAHPI_SENSOR_READING_TYPE_UINT64;
// Row order fixes the sensor numbers, as these rows are added first, so a new row in the middle
// shifts all later sensors. "Air Differential Pressure" is in kPa with a scale of 0.0001: raw 250
// is 0.025 kPa, or 25 Pa.
const ValueRow kValues[] = {
    {"Air Temp Out Top", 0, -128, 128, 0.1, SAHPI_TEMPERATURE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_DEGREES_C, 0, 0, false, kAirSide},
    {"Air Temp Out Bottom", 1, -128, 128, 0.1, SAHPI_TEMPERATURE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_DEGREES_C, 0, 0, false, kAirSide},
    {"Air Temp In Top", 2, -128, 128, 0.1, SAHPI_TEMPERATURE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_DEGREES_C, 0, 0, false, kAirSide},
    {"Air Temp In Bottom", 3, -128, 128, 0.1, SAHPI_TEMPERATURE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_DEGREES_C, 0, 0, false, kAirSide},
    {"Air Differential Pressure", 4, -0.5, 0.5, 0.0001, SAHPI_COOLING_DEVICE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_KPA, 0, 0, false, kPressure},
    {"Water Temp In", 6, -128, 128, 0.1, SAHPI_TEMPERATURE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_DEGREES_C, 0, 0, false, kNone},
    {"Water Temp Out", 7, -128, 128, 0.1, SAHPI_TEMPERATURE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_DEGREES_C, 0, 0, false, kNone},
    {"Water Flow", 8, 0, 1000, 0.1, SAHPI_COOLING_DEVICE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_LITERS, SAHPI_SU_MINUTE, SAHPI_SMUU_BASIC_OVER_MODIFIER, false, kNone},
    {"Water Pressure", 9, -500, 500, 0.1, SAHPI_COOLING_DEVICE, kMinMax, SAHPI_EC_THRESHOLD, kFloat, SAHPI_SU_KPA, 0, 0, false, kNone},
    {"Requested Valve Opening", 10, 0, 100, 0.1, SAHPI_COOLING_DEVICE, kMinMax, SAHPI_EC_GENERIC, kUint, 0, 0, 0, true, kValve},
    {"Requested Fan Speed", 11, 0, 100, 0.1, SAHPI_FAN, kMinMax, SAHPI_EC_THRESHOLD, kFloat, 0, 0, 0, true, kFan},
    {"Speed Fan 1", 12, 0, 0, 0.1, SAHPI_FAN, SAHPI_SRF_MIN, SAHPI_EC_THRESHOLD, kUint, SAHPI_SU_REVOLUTIONS, SAHPI_SU_MINUTE, SAHPI_SMUU_BASIC_OVER_MODIFIER, false, kFan},
    {"Speed Fan 2", 13, 0, 0, 0.1, SAHPI_FAN, SAHPI_SRF_MIN, SAHPI_EC_THRESHOLD, kUint, SAHPI_SU_REVOLUTIONS, SAHPI_SU_MINUTE, SAHPI_SMUU_BASIC_OVER_MODIFIER, false, kFan},
    {"Speed Fan 3", 14, 0, 0, 0.1, SAHPI_FAN, SAHPI_SRF_MIN, SAHPI_EC_THRESHOLD, kUint, SAHPI_SU_REVOLUTIONS, SAHPI_SU_MINUTE, SAHPI_SMUU_BASIC_OVER_MODIFIER, false, kFan},
    {"Speed Fan 4", 15, 0, 0, 0.1, SAHPI_FAN, SAHPI_SRF_MIN, SAHPI_EC_THRESHOLD, kUint, SAHPI_SU_REVOLUTIONS, SAHPI_SU_MINUTE, SAHPI_SMUU_BASIC_OVER_MODIFIER, false, kFan},
};

// Two-register sensors (group 2): single floats, or 32-bit integers.
struct WideRow {
  const char* name;
  uint32_t input;
  // Chooses the decoder in the constructor: true for a floating-point value, false for a 32-bit
  // integer. A wrong flag still yields a number, but a meaningless one.
  bool single;
  double minimum, maximum, scale;
  SaHpiSensorTypeT type;
  uint8_t range;
  SaHpiSensorUnitsT units, modifier;
  SaHpiSensorModUnitUseT use;
  bool percentage;
  Entity entity;
};
const WideRow kWide[] = {
    {"Current Cooling Performance", 16, true, 0, 0, 0.001, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_WATTS, 0, 0, false, kNone},
    {"Total Heat Removed", 18, true, 0, 0, 0.001, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_WATTS, SAHPI_SU_HOUR, SAHPI_SMUU_BASIC_TIMES_MODIFIER, false, kNone},
    {"Fan Power Consumption", 20, false, 0, 0, 1, SAHPI_FAN, SAHPI_SRF_MIN, SAHPI_SU_WATTS, 0, 0, false, kNone},
    {"Operating Hours System", 22, false, 0, 0, 1, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_HOUR, 0, 0, false, kNone},
    {"Operating Hours Fan 1", 24, false, 0, 0, 1, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_HOUR, 0, 0, false, kNone},
    {"Operating Hours Fan 2", 26, false, 0, 0, 1, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_HOUR, 0, 0, false, kNone},
    {"Operating Hours Fan 3", 28, false, 0, 0, 1, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_HOUR, 0, 0, false, kNone},
    {"Operating Hours Fan 4", 30, false, 0, 0, 1, SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SRF_MIN, SAHPI_SU_HOUR, 0, 0, false, kNone},
    {"Valve Opening Feedback", 32, true, 0, 100, 0.1, SAHPI_OTHER_UNITS_BASED_SENSOR, kMinMax, 0, 0, 0, true, kValve},
};

// State inputs (discrete inputs, group 3).
struct StateRow {
  const char* name;
  uint32_t input;
  SaHpiSeverityT severity;
  Entity entity;
};
const StateRow kStates[] = {
    {"Cooler ON/OFF State", 0, SAHPI_INFORMATIONAL, kUnit},
    {"Cooler Alarm State", 1, SAHPI_MAJOR, kNone},
    {"Door Switch", 2, SAHPI_MAJOR, kNone},
    {"Condensate Level Switch", 3, SAHPI_MAJOR, kNone},
};

void Place(cAmbLocalSignal& signal, const Entity& entity) {
  // Called before the signal is added, so the device receives it with its final path.
  if (entity.type != 0) PrependEntityPathElement(&signal.Rdr.Entity, entity.type, entity.location);
}

}  // namespace

std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceCarel::Probe(cAmbModbusSubsystem* subsystem,
                                                               uint32_t interfaceIndex, int32_t address,
                                                               bool explicitRequest, bool& timedOut) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceCarel::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  // Accepts the TCP interfaces, numbered from kFirstTcpInterface, and the Modbus unit addresses 1
  // to 247. The upper limit also keeps the cast to uint8_t below lossless.
  if (subsystem == nullptr || interfaceIndex < cAmbModbusSubsystem::kFirstTcpInterface || address < 1 ||
      address > 247) {
    return nullptr;
  }
  timedOut = false;
  uint16_t version[3] = {};
  int32_t got = 0, error = 0;
  // Asks once, without retries, whereas the constructor's reads do not pass kNoRetry. Only
  // ETIMEDOUT is reported as a timeout; other errors mean that something answered or the request
  // failed.
  if (!subsystem->ReadRegisters(interfaceIndex, address, kVersionRegisters, 3, version, &got,
                                cAmbModbusSubsystem::kNoRetry, &error)) {
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  // A short answer still is an answer, so the address is turned down with timedOut left false.
  if (got != 3) return nullptr;
  const uint32_t code = ApplicationCode(version);
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceCarel::Probe: Version: %d-%d-%d\n", static_cast<int>(code / 1000),
          static_cast<int>(code % 1000), static_cast<int>(version[2]));
  // An explicit request accepts any application code, so the constructor must not assume that it
  // equals kApplicationCode.
  if (!explicitRequest && code != kApplicationCode) return nullptr;
  return std::make_shared<cAmbModbusDeviceCarel>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
}

cAmbModbusDeviceCarel::cAmbModbusDeviceCarel(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                             uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  // Fixed numbers, not taken from the version registers; the version read from the unit goes into
  // the inventory's product-version text.
  RptEntry.ResourceInfo.FirmwareMajorRev = 1;
  RptEntry.ResourceInfo.FirmwareMinorRev = 0;
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // The unit address is below 256, so each pair of interface and address gets a location of its
  // own: interface 20, address 5 gives 5 + 256 * 20 = 5125.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT, address + 256 * interfaceIndex};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  AmbSetTextBuffer(RptEntry.ResourceTag,
                   eal_string_format("%s/%d:%d", kProductName, static_cast<int>(interfaceIndex), address));

  // Set-point limits in tenths of a degree: register 10 the highest, 11 the lowest.
  int setpointMin = 5, setpointMax = 40;
  uint16_t limits[2] = {};
  int32_t got = 0;
  if (ReadWords(10, 2, limits, &got, 0) && got == 2) {
    // Two zeros count as "no limits set". A single zero is taken as a real limit, so a range of 0
    // to 35 degrees remains possible.
    if (limits[0] != 0 || limits[1] != 0) {
      // The cast restores the sign before the division: 0xFFCE is -50 tenths and gives -5, where
      // the unsigned value would give 6548. Integer division drops the tenths, so 355 becomes 35.
      setpointMax = static_cast<int16_t>(limits[0]) / 10;
      setpointMin = static_cast<int16_t>(limits[1]) / 10;
    }
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusDeviceCarel::cAmbModbusDeviceCarel: Failed to read max and min registers\n");
  }
  uint16_t version[3] = {};
  if (!ReadWords(kVersionRegisters, 3, version, &got, 0) || got != 3) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusDeviceCarel::cAmbModbusDeviceCarel: Failed to read version registers\n");
    // Clears whatever a failed or short read left behind, so the inventory shows "0-0-0" instead
    // of a mixture.
    version[0] = version[1] = version[2] = 0;
  }
  const uint32_t code = ApplicationCode(version);

  bool first = true;
  // Used for the three tables and the computed sensor, so they form one number series: 1 is given
  // explicitly and AddSignal continues from there.
  auto addSensor = [&](const std::shared_ptr<cAmbModbusSignal>& s, const Entity& entity) {
    Place(*s, entity);
    if (first) {
      AddSignalWithNumber(s, 1);
    } else {
      AddSignal(s);
    }
    first = false;
  };
  for (const ValueRow& r : kValues) {
    addSensor(std::make_shared<cAmbModbusSensorSignal>(*this, r.name, AMB_MODBUS_INPUT_REGISTER + r.input, 1, r.type,
                                                       r.range, r.minimum, r.maximum, r.scale, r.category, r.reading,
                                                       r.units, r.modifier, r.use, r.percentage, 0, true),
              r.entity);
  }
  for (const WideRow& r : kWide) {
    const uint32_t reg = AMB_MODBUS_INPUT_REGISTER + r.input;
    // Both classes read the same two registers and differ in how they interpret the 32 bits.
    if (r.single) {
      addSensor(std::make_shared<cAmbModbusSingleFloatSensorSignal>(*this, r.name, reg, 2, r.type, r.range, r.minimum,
                                                                    r.maximum, r.scale, SAHPI_EC_GENERIC, r.units,
                                                                    r.modifier, r.use, r.percentage, 0, true),
                r.entity);
    } else {
      addSensor(std::make_shared<cAmbModbusLongWordSensorSignal>(*this, r.name, reg, 2, r.type, r.range, r.minimum,
                                                                 r.maximum, r.scale, SAHPI_EC_GENERIC, kUint, r.units,
                                                                 r.modifier, r.use, r.percentage, 0, true),
                r.entity);
    }
  }
  for (const StateRow& r : kStates) {
    addSensor(std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, r.name, AMB_MODBUS_INPUT_BIT + r.input, 3, true,
                                                              1, 1, SAHPI_PLATFORM_ALERT, SAHPI_EC_STATE, r.severity,
                                                              0, true),
              r.entity);
  }

  // The computed sensor: water flow over water pressure.
  cAmbModbusJsonExpression expression("");
  std::string buildErrors, buildWarnings, unresolved;
  int errorCount = 0, warningCount = 0;
  // The builder parses the formula text into expression, and Resolve then binds its symbols, such
  // as SignedInput_8, so Build has to succeed first. If either step fails, the reason is logged
  // and only this sensor is left out.
  cHpdlExpressionBuilder builder(&expression, kFlowExpression, false);
  if (!builder.Build(&errorCount, &warningCount, &buildErrors, &buildWarnings)) {
    eal_log(EAL_ZONE_ERROR, "create Derived sensor: Incorrect expression \"%s\": %s\n", kFlowExpression,
            buildErrors.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "Before resolve\n");
    if (!expression.Resolve(unresolved)) {
      eal_log(EAL_ZONE_ERROR, "create Derived sensor: In expression \"%s\": cannot resolve symbols: %s\n",
              kFlowExpression, unresolved.c_str());
    } else {
      // Added after the table sensors, so their numbers are the same whether or not this one
      // exists. It belongs to group 2, as the two-register sensors do.
      addSensor(std::make_shared<cAmbModbusExpressionSensorSignal>(
                    *this, "Water Flow/Pressure", cAmbModbusJsonSensorExpression(expression), 2,
                    SAHPI_OTHER_UNITS_BASED_SENSOR, kMinMax, 0, 100, 0.01, SAHPI_EC_GENERIC, kFloat, 0, 0, 0, true,
                    0, true),
                kValve);
    }
  }

  // Controls: 1 to 5, then 11 to 13.
  auto addControl = [&](const std::shared_ptr<cAmbModbusControlSignal>& c, const Entity& entity, uint32_t number) {
    Place(*c, entity);
    if (number != 0) {
      AddSignalWithNumber(c, number);
    } else {
      AddSignal(c);
    }
  };
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Cooler ON/OFF", 0, SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1,
                                                       SAHPI_CTRL_POWER_STATE, 0),
             kUnit, 1);
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Max Cooling ON/OFF", 1, SAHPI_CTRL_TYPE_DIGITAL, 0, 0,
                                                       1, SAHPI_CTRL_FAN_SPEED, 0),
             kNone, 0);
  // The default 3 is an index into the list below, counted from 0: "Average Outlet Air Temp". Six
  // names cover the limits 0 to 5, and their order must match the values of the register.
  auto variable = std::make_shared<cAmbModbusControlSignal>(*this, "Temperature Control Variable", 7,
                                                            SAHPI_CTRL_TYPE_DISCRETE, 0, 5, 1, SAHPI_CTRL_GENERIC, 3);
  variable->SetDiscreteStates({"Manual", "Outlet Temp air Top", "Outlet Temp Air Bottom", "Average Outlet Air Temp",
                               "Temp Water Outlet", "dT Water Inlet"});
  // The default mode is separate from the default state: in HPI, auto mode leaves the control to
  // the resource itself, whatever state is named as default.
  variable->SetDefaultMode(SAHPI_CTRL_MODE_AUTO);
  addControl(variable, kNone, 0);
  // The limits come from the unit when it supplied them, or else are 5 and 40 degrees. They must
  // be whole degrees here, not the tenths that the registers hold.
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Temperature Setpoint", 9, SAHPI_CTRL_TYPE_ANALOG,
                                                       setpointMin, setpointMax, 0.1, kOemDegreesC, 24),
             kAirSide, 0);
  // State 0 is "Manual" here as well, and it is the default; the limits 0 and 1 match the two
  // names.
  auto fanMode = std::make_shared<cAmbModbusControlSignal>(*this, "Fan Speed Control Mode", 17,
                                                           SAHPI_CTRL_TYPE_DISCRETE, 0, 1, 1, SAHPI_CTRL_GENERIC, 0);
  fanMode->SetDiscreteStates({"Manual", "Pressure Differential"});
  fanMode->SetDefaultMode(SAHPI_CTRL_MODE_AUTO);
  addControl(fanMode, kNone, 0);
  // The unit is thousandths of a kPa, that is pascals, while the matching sensor reports kPa: a
  // setpoint of 25 compares with a reading of 0.025. Number 11 leaves 6 to 10 unused.
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Pressure Differential Setpoint", 19,
                                                       SAHPI_CTRL_TYPE_ANALOG, -150, 150, 0.1, kOemKpaMilli, 0),
             kPressure, 11);
  // The scale is 1, unlike the 0.1 of the "Requested Valve Opening" sensor: 50 percent is 50 in
  // this register and 500 in that one.
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Manual Water Valve Position", 8,
                                                       SAHPI_CTRL_TYPE_ANALOG, 0, 100, 1, kOemPercent, 0),
             kValve, 0);
  addControl(std::make_shared<cAmbModbusControlSignal>(*this, "Manual Fan Level", 18, SAHPI_CTRL_TYPE_ANALOG, 20, 100,
                                                       1, kOemPercent, 50),
             kFan, 0);

  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Quenda/Valtrop");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, kProductName);
  // Uses the registers read in this constructor, not those seen by Probe, so the text is right for
  // an explicitly requested unit with another application code too.
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, VersionText(code, version[2]));
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                                     eal_string_format("%d:%d", static_cast<int>(interfaceIndex), address));
  inventory->AddArea(area);
  Inventory = inventory;
}
