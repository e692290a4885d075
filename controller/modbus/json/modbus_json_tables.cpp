// The name tables of Modbus JSON descriptions.
#include "controller/modbus/json/modbus_json_tables.h"

#include <strings.h>

#include <cctype>
#include <string>

namespace {

// Rows numbered from `first` on, in the order given.
void AppendNumbered(cAmbModbusJsonNameTable& table, int64_t first, std::initializer_list<const char*> names) {
  // A name's value is its position in the list plus `first`, so inserting or removing a name in
  // the middle shifts every value after it.
  for (const char* name : names) table.push_back({name, first++});
}

}  // namespace

// As in the other table functions, the static local is built on the first call, safely even with
// several threads, and the returned reference stays valid until the program ends.
const cAmbModbusJsonNameTable& AmbJsonSeverityTable() {
  static const cAmbModbusJsonNameTable t = {
      {"Critical", 0}, {"Major", 1}, {"Minor", 2}, {"Informational", 3}, {"OK", 4}, {"Debug", 0xF0}};
  return t;
}

// The values are the table part of a register id, in the bits from 16 up, with the register number
// below. Coil 3 becomes 0x20003. Holding is 0, so the id of a holding register equals its plain
// number.
const cAmbModbusJsonNameTable& AmbJsonRegisterTable() {
  static const cAmbModbusJsonNameTable t = {{"Coil", 0x20000}, {"Input", 0x10000}, {"InputBit", 0x30000}, {"Holding", 0}};
  return t;
}

const cAmbModbusJsonNameTable& AmbJsonEntityTypeTable() {
  static const cAmbModbusJsonNameTable t = [] {
    cAmbModbusJsonNameTable r;
    // The Reserved names hold places 41 to 45, so that MCFirmware lands on 46. They cannot be
    // dropped without moving the names behind them.
    AppendNumbered(r, 0,
                   {"Unspecified", "Other", "Unknown", "Processor", "DiskBay", "PeripheralBay",
                    "SystemManagementModule", "SystemBoard", "MemoryModule", "ProcessorModule", "PowerSupply",
                    "AddInCard", "FrontPanelBoard", "BackPanelBoard", "PowerSystemBoard", "DriveBackplane",
                    "SystemExpansionBoard", "OtherSystemBoard", "ProcessorBoard", "PowerUnit", "PowerModule",
                    "PowerManagementBoard", "ChassisBackPanelBoard", "SystemChassis", "SubChassis",
                    "OtherChassisBoard", "DiskDriveBay", "PeripheralBay2", "DeviceBay", "CoolingDevice",
                    "CoolingUnit", "Interconnect", "MemoryDevice", "SystemManagementSoftware", "BIOS",
                    "OperatingSystem", "SystemBus", "Group", "Remote", "ExternalEnvironment", "Battery", "Reserved1",
                    "Reserved2", "Reserved3", "Reserved4", "Reserved5", "MCFirmware", "IPMIChannel", "PCIBus",
                    "PCIExpressBus", "SCSIBus", "SATABus", "ProcFSB", "Clock", "SystemFirmware"});
    // Values that stand apart from the numbered runs get rows of their own.
    r.push_back({"ChassisSpecific", 0x90});
    r.push_back({"BoardSetSpecific", 0xB0});
    r.push_back({"OEMSysintSpecific", 0xD0});
    r.push_back({"Root", 0xFFFF});
    // This run goes from Rack, 0x10000, to AMC, 0x10019. The next starts at 0x10030, which leaves
    // 22 free values before the two would overlap.
    AppendNumbered(r, 0x10000,
                   {"Rack", "SubRack", "CompactPCIChassis", "AdvancedTCAChassis", "RackMountedServer", "SystemBlade",
                    "Switch", "SwitchBlade", "SBCBlade", "IOBlade", "DiskBlade", "DiskDrive", "Fan",
                    "PowerDistributionUnit", "SpecProcBlade", "IOSubBoard", "SBCSubBoard", "AlarmManager",
                    "ShelfManager", "DisplayPanel", "SubBoardcarrierBlade", "PhysicalSlot", "PICMGFrontBlade",
                    "SystemInventoryDevice", "FiltrationUnit", "AMC"});
    AppendNumbered(r, 0x10030,
                   {"BMC", "IPMC", "MMC", "ShMC", "CPLD", "EPLD", "FPGA", "DASD", "NIC", "DSP", "UCode", "NPU", "OEM",
                    "Interface", "MicroTCAChassis", "Carrier", "carrierManager", "ConfigData", "Indicator"});
    return r;
  }();
  return t;
}

const cAmbModbusJsonNameTable& AmbJsonUnitsTable() {
  static const cAmbModbusJsonNameTable t = [] {
    cAmbModbusJsonNameTable r;
    AppendNumbered(r, 0, {"Unspecified", "DegreesC", "DegreesF", "DegreesK", "Volts", "Amps"});
    // A second spelling for the value Amps already has. It is added as a single row and the next
    // run restarts at 6, so the units after it keep their numbers: Watts 6, Joules 7, up to kPa at
    // 14.
    r.push_back({"Ampers", 5});
    AppendNumbered(
        r, 6,
        {"Watts", "Joules", "Coulombs", "VA", "Nits", "Lumen", "Lux", "Candela", "kPa", "PSI", "Newton", "CFM", "RPM",
         "Hz", "Microseconds", "Milliseconds", "Seconds", "Minutes", "Hours", "Days", "Weeks", "MIL", "Inches", "Feet",
         "CubicInches", "CubicFeet", "Millimeters", "Centimeters", "Meters", "CubicCentimeters", "CubicMeters",
         "Liters", "FluidOunces", "Radians", "Steradians", "Revolutions", "Cycles", "Gravities", "Ounces", "Pounds",
         "FeetPounds", "OuncesInches", "Gauss", "Gilberts", "Henry", "Millihenry", "Farad", "Microfarad", "Ohms",
         "Siemens", "Moles", "Becquerels", "PPM", "Reserved", "Decibels", "DBA", "DBC", "Grays", "Sieverts",
         "ColorTempDegreesK", "Bits", "Kilobits", "Megabits", "Gigabits", "Bytes", "Kilobytes", "Megabytes",
         "Gigabytes", "Words", "Dwords", "Qwords", "Lines", "Hits", "Misses", "Retries", "Resets", "Overruns",
         "Underruns", "Collisions", "Packets", "Messages", "Characters", "Errors", "CorrectableErrors",
         "UncorrectableErrors"});
    return r;
  }();
  return t;
}

const cAmbModbusJsonNameTable& AmbJsonUnitModifierTable() {
  static const cAmbModbusJsonNameTable t = {{"None", 0}, {"DividedBy", 1}, {"MultipliedBy", 2}};
  return t;
}

// Range and RangeState are two names for kind 3. The values must agree with the kind enumeration
// in modbus_json_sensor.cpp, where they also select bits in the key masks.
const cAmbModbusJsonNameTable& AmbJsonSensorKindTable() {
  static const cAmbModbusJsonNameTable t = {{"Regular", 0},    {"Binary", 1},   {"BitMask", 2},
                                            {"Range", 3},      {"RangeState", 3}, {"LongWord", 4},
                                            {"SingleFloat", 5}, {"Discrete", 6}};
  return t;
}

const cAmbModbusJsonNameTable& AmbJsonSensorTypeTable() {
  static const cAmbModbusJsonNameTable t = [] {
    cAmbModbusJsonNameTable r;
    // Counting starts at 1, so no name in this table gives 0; OtherUnitsBased ends the run at
    // 0x0B.
    AppendNumbered(r, 1,
                   {"Temperature", "Voltage", "Current", "Fan", "PhysicalSecurity", "PlatformViolation", "Processor",
                    "PowerSupply", "PowerUnit", "CoolingDevice", "OtherUnitsBased"});
    // The lookup drops white space but not hyphens, so the hyphenated spelling needs its own row.
    r.push_back({"OtherUnits-Based", 0x0B});
    // This run ends with LAN at 0x27 and the next starts at 0x29. 0x28 has no name here, though a
    // description can still give it as an integer.
    AppendNumbered(r, 0x0C,
                   {"Memory", "DriveSlot", "PostMemoryResize", "SystemFwProgress", "EventLoggingDisabled", "Reserved1",
                    "SystemEvent", "CriticalInterrupt", "Button", "ModuleBoard", "MicrocontrollerCoprocessor",
                    "AddInCard", "Chassis", "Chipset", "OtherFRU", "CableInterconnect", "Terminator",
                    "SystemBootInitiated", "BootError", "OSBoot", "OSCriticalStop", "SlotConnector",
                    "SystemACPIPowerState", "Reserved2", "PlatformAlert", "EntityPresence", "MonitorAsicIc", "LAN"});
    AppendNumbered(r, 0x29, {"Battery", "SessionAudit", "VersionChange"});
    r.push_back({"Operational", 0xA0});
    r.push_back({"OEMSensor", 0xC0});
    AppendNumbered(r, 0x10001,
                   {"CommChannelLinkState", "ManagementBusState", "CommChannelBusState", "ConfigData", "PowerBudget"});
    // IPDU and Humidity both give 0x100. That works because the lookup goes from name to value;
    // going back from value to name would not be unique.
    r.push_back({"IPDU", 0x100});
    AppendNumbered(r, 0x100, {"Humidity", "RebootReason", "OperationalState"});
    // The run gives QHVErrors1 the value 0x142, which is 322.
    AppendNumbered(r, 0x140, {"NormallyClosed", "NormallyOpen", "QHVErrors1", "QHVErrors2"});
    return r;
  }();
  return t;
}

// BuildSensor uses the 2 of Float64 directly, both as its default and for SingleFloat, so that
// value cannot change here alone.
const cAmbModbusJsonNameTable& AmbJsonReadingTypeTable() {
  static const cAmbModbusJsonNameTable t = {{"Int64", 0}, {"Uint64", 1}, {"Float64", 2}};
  return t;
}

// State and GenericState are two names for 3. BuildSensor's default of 1 for scaled sensors is the
// Threshold row.
const cAmbModbusJsonNameTable& AmbJsonEventCategoryTable() {
  static const cAmbModbusJsonNameTable t = {
      {"Unspecified", 0}, {"Threshold", 1},  {"Usage", 2},     {"State", 3},         {"GenericState", 3},
      {"PredictiveFail", 4}, {"Limit", 5},   {"Performance", 6}, {"Severity", 7},     {"Presence", 8},
      {"Enable", 9},      {"Availability", 10}, {"Redundancy", 11}, {"SensorSpecific", 0x7E}, {"Generic", 0x7F}};
  return t;
}

// DigitalPulseOn has a number of its own next to Digital, so that the two can be told apart after
// the lookup.
const cAmbModbusJsonNameTable& AmbJsonControlTypeTable() {
  static const cAmbModbusJsonNameTable t = {{"Digital", 0}, {"Discrete", 1}, {"Analog", 2},        {"Stream", 3},
                                            {"Text", 4},    {"Oem", 0xC0},   {"DigitalPulseOn", 5}};
  return t;
}

const cAmbModbusJsonNameTable& AmbJsonOutputTypeTable() {
  static const cAmbModbusJsonNameTable t = [] {
    cAmbModbusJsonNameTable r;
    // Position is the value again: Oem is the eleventh name and so gives 10.
    AppendNumbered(r, 0,
                   {"Generic", "LED", "FanSpeed", "DryContactClosure", "PowerSupplyInhibit", "Audible",
                    "FrontPanelLockout", "PowerInterlock", "PowerState", "LCDDisplay", "Oem", "GenericAddress",
                    "IPAddress", "ResourceId", "PowerBudget", "Activate", "Reset"});
    return r;
  }();
  return t;
}

// On failure *out is left untouched, so a value the caller put there beforehand survives.
bool AmbJsonLookup(const nlohmann::json& value, const cAmbModbusJsonNameTable& table, int32_t* out) {
  // Unsigned is tested first because is_number_integer is also true for unsigned numbers. An
  // integer is not compared with the table, and its low 32 bits are kept: 4294967295 comes out as
  // -1.
  if (value.is_number_unsigned()) {
    *out = static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
    return true;
  }
  // Negative numbers arrive here; going through the unsigned types cuts to 32 bits without
  // changing small values, so -1 stays -1.
  if (value.is_number_integer()) {
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.get<int64_t>())));
    return true;
  }
  // Fractions, booleans, null, arrays and objects end here.
  if (!value.is_string()) return false;
  // White space is removed inside the name as well as around it, so "Degrees C" finds DegreesC.
  // The cast to unsigned char is needed because isspace is undefined for negative values other
  // than EOF.
  std::string name;
  for (char c : value.get_ref<const std::string&>()) {
    if (!isspace(static_cast<unsigned char>(c))) name += c;
  }
  // The first matching row wins, so order would matter for two rows whose names differ just in
  // case.
  for (const cAmbModbusJsonName& row : table) {
    if (strcasecmp(row.Name, name.c_str()) == 0) {
      *out = static_cast<int32_t>(row.Value);
      return true;
    }
  }
  return false;
}
