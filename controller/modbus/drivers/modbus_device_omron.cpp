/*
 * Recognises a temperature controller by one register answer and turns it into a managed resource
 * whose signals come from two constant tables. Probe asks for a single register and, when
 * something answers, hands over to the constructor, which fills in the resource entry, adds the
 * temperature sensor, walks the bit table and then the control table, and finally attaches a
 * synthetic inventory. Reading and writing the registers afterwards is left to the signal classes,
 * so a change to what is supervised is normally a change to a table row. The numbers in a row go
 * to the signal constructors as they stand.
 */
#include "controller/modbus/drivers/modbus_device_omron.h"

#include <cerrno>
#include <string>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

// Used twice: as the register Probe asks for and as the source of the "Temperature" sensor, so
// that sensor reads a register that has already answered once.
constexpr uint32_t kProcessValue = 0x2000;
constexpr uint8_t kMinMax = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
constexpr SaHpiSensorUnitsT kDegreesF = SAHPI_SU_DEGREES_F;
// Output-type words: SAHPI_CTRL_OEM with the base units in bits 8 to 15.
constexpr SaHpiCtrlOutputTypeT kOemDegreesF = 0x020A;
// Same layout as above: 0x16 is 22, the HPI code for seconds, and the low byte 0x0A is
// SAHPI_CTRL_OEM.
constexpr SaHpiCtrlOutputTypeT kOemSeconds = 0x160A;

// One status sensor cut out of a 16-bit status register. Several rows may name the same register,
// each with its own bits.
struct BitRow {
  const char* name;
  uint32_t reg;
  uint32_t group;
  // Bits count from 1 at the least significant end, both ends included: 1 to 8 is the low byte,
  // and bit 7 alone is mask 0x40. Equal values make the constructor build a two-state sensor,
  // different values a multi-bit one.
  uint32_t firstBit, lastBit;
  SaHpiSeverityT severity;
};

constexpr SaHpiSeverityT kMajor = SAHPI_MAJOR;
constexpr SaHpiSeverityT kInfo = SAHPI_INFORMATIONAL;

// Rows become sensors in this order, after "Temperature". Bits without a row, such as bit 6 of
// 0x2001, are simply not reported. A new row needs no other change, as the constructor derives the
// sensor kind from the bit range.
constexpr BitRow kBits[] = {
    {"Heater overcurrent (CT1)", 0x2001, 1, 1, 1, kMajor},
    {"Heater current hold (CT1)", 0x2001, 1, 2, 2, kMajor},
    {"A/D converted error (CT1)", 0x2001, 1, 3, 3, kMajor},
    {"HS Alarm (CT1)", 0x2001, 1, 4, 4, kMajor},
    {"RSP input error", 0x2001, 1, 5, 5, kMajor},
    {"Input error", 0x2001, 1, 7, 7, kMajor},
    {"Potentiometer input error", 0x2001, 1, 8, 8, kMajor},
    {"Event input 1", 0x2407, 3, 1, 1, kInfo},
    {"Event input 2", 0x2407, 3, 2, 2, kInfo},
    {"Event input 3", 0x2407, 3, 3, 3, kInfo},
    {"Event input 4", 0x2407, 3, 4, 4, kInfo},
    {"RAM Write mode", 0x2407, 3, 5, 5, kInfo},
    {"Non-volatile memory", 0x2407, 3, 6, 6, kInfo},
    {"Setup area 1", 0x2407, 3, 7, 7, kInfo},
    {"AT execute/cancel", 0x2407, 3, 8, 8, kInfo},
    {"STOP/RUN", 0x2407, 3, 9, 9, kInfo},
    {"Communications writing", 0x2407, 3, 10, 10, kInfo},
    {"Manual/Auto", 0x2407, 3, 11, 11, kInfo},
    {"Program start", 0x2407, 3, 12, 12, kInfo},
    {"Heater overcurrent (CT2)", 0x2407, 3, 13, 13, kMajor},
    {"Heater current hold (CT2)", 0x2407, 3, 14, 14, kMajor},
    {"HS alarm (CT2)", 0x2407, 3, 16, 16, kMajor},
    {"Work bits 1-8", 0x2408, 3, 1, 8, kMajor},  // not binary: the low byte is the event state
    {"Event input 5", 0x2409, 3, 1, 1, kInfo},
    {"Event input 6", 0x2409, 3, 2, 2, kInfo},
    {"Invert direct/reverse operation", 0x2409, 3, 5, 5, kInfo},
    {"SP ramp", 0x2409, 3, 6, 6, kInfo},
    {"Remote SP mode", 0x2409, 3, 12, 12, kInfo},
};

// One writable setting. The constructor passes the members on by name, since the signal's
// parameter order differs from the member order here.
struct ControlRow {
  const char* name;
  uint32_t reg;
  SaHpiCtrlTypeT type;
  // The limits are in the unit shown to the user, not in register counts: a hysteresis of 0.1 to
  // 999.9 with scale 0.1 spans the counts 1 to 9999.
  double minimum, maximum, scale, defaultValue;
  SaHpiCtrlOutputTypeT outputType;
};

constexpr SaHpiCtrlTypeT kAnalog = SAHPI_CTRL_TYPE_ANALOG;
constexpr SaHpiCtrlTypeT kDiscrete = SAHPI_CTRL_TYPE_DISCRETE;

// Analog rows carry a unit in the last column; discrete rows have 0 there, which is
// SAHPI_CTRL_GENERIC, because their values are selection codes or plain numbers. The first row is
// special: the constructor gives it control number 1, so inserting a row above it moves that
// number to another setting.
constexpr ControlRow kControls[] = {
    {"Alarm Value 1", 0x2902, kAnalog, -1999, 9999, 1, 0, kOemDegreesF},
    {"Alarm Value Upper Limit 1", 0x2903, kAnalog, -1999, 9999, 1, 0, kOemDegreesF},
    {"Alarm Value Lower Limit 1", 0x2904, kAnalog, -1999, 9999, 1, 0, kOemDegreesF},
    {"Alarm 1 Hysteresis", 0x2F02, kAnalog, 0.1, 999.9, 0.1, 0, kOemDegreesF},
    {"Alarm 1 ON Delay", 0x2F11, kAnalog, 0, 999, 1, 0, kOemSeconds},
    {"Alarm 1 OFF Delay", 0x2F15, kAnalog, 0, 999, 1, 0, kOemSeconds},
    {"Alarm 1 Type", 0x2F00, kDiscrete, 0, 19, 1, 8, 0},
    {"Alarm 1 Latch", 0x2F01, kDiscrete, 0, 1, 1, 0, 0},
    {"Alarm Value 2", 0x2905, kAnalog, -1999, 9999, 1, 0, kOemDegreesF},
    {"Alarm Value Upper Limit 2", 0x2906, kAnalog, -1999, 9999, 1, 0, kOemDegreesF},
    {"Alarm Value Lower Limit 2", 0x2907, kAnalog, -1999, 9999, 1, 0, kOemDegreesF},
    {"Alarm 2 Hysteresis", 0x2F05, kAnalog, 0.1, 999.9, 0.1, 0, kOemDegreesF},
    {"Alarm 2 ON Delay", 0x2F12, kAnalog, 0, 999, 1, 0, kOemSeconds},
    {"Alarm 2 OFF Delay", 0x2F16, kAnalog, 0, 999, 1, 0, kOemSeconds},
    {"Alarm 2 Type", 0x2F03, kDiscrete, 0, 19, 1, 8, 0},
    {"Alarm 2 Latch", 0x2F04, kDiscrete, 0, 1, 1, 0, 0},
    {"Automatic Display Return Time", 0x3003, kAnalog, 0, 99, 1, 0, kOemSeconds},
    {"Send Data Wait Time", 0x3106, kAnalog, 0, 99, 1, 0, kOemSeconds},
    {"Operation/Adjustment Protect", 0x2500, kDiscrete, 0, 3, 1, 0, 0},
    {"Initial Setting/Communications Protect", 0x2501, kDiscrete, 0, 2, 1, 0, 0},
    {"Setting Change Protect", 0x2502, kDiscrete, 0, 1, 1, 0, 0},
    {"Input Type", 0x2C00, kDiscrete, 0, 30, 1, 1, 0},
    {"Temperature Unit", 0x2C01, kDiscrete, 0, 1, 1, 0, 0},
    {"Decimal Point", 0x2C0C, kDiscrete, 0, 3, 1, 0, 0},
    {"Decimal Point Display", 0x2C0F, kDiscrete, 0, 1, 1, 0, 0},
    {"Standard or Heating/Cooling", 0x2D11, kDiscrete, 0, 1, 1, 0, 0},
    {"PID ON/OFF", 0x2D14, kDiscrete, 0, 1, 1, 0, 0},
    {"ST", 0x2D15, kDiscrete, 0, 1, 1, 0, 0},
    {"Program Pattern", 0x2D16, kDiscrete, 0, 2, 1, 0, 0},
    {"Auxiliary Output 1 Assignment", 0x2E10, kDiscrete, 0, 22, 1, 3, 0},
    {"Auxiliary Output 1 Open In Alarm", 0x2F0D, kDiscrete, 0, 1, 1, 0, 0},
    {"Auxiliary Output 2 Assignment", 0x2E11, kDiscrete, 0, 22, 1, 3, 0},
    {"Auxiliary Output 2 Open In Alarm", 0x2F0E, kDiscrete, 0, 1, 1, 0, 0},
    {"PV/SP No.1 Display Selection", 0x3000, kDiscrete, 0, 8, 1, 2, 0},
    {"PV/SP No.2 Display Selection", 0x3008, kDiscrete, 0, 8, 1, 2, 0},
    {"Display Refresh Period", 0x3004, kDiscrete, 0, 3, 1, 1, 0},
    {"Display Brightness", 0x300A, kDiscrete, 1, 3, 1, 2, 0},
    {"PV Status Display Function", 0x3011, kDiscrete, 0, 9, 1, 0, 0},
    {"SV Status Display Function", 0x3012, kDiscrete, 0, 9, 1, 0, 0},
    {"Protocol Setting", 0x3100, kDiscrete, 0, 1, 1, 1, 0},
    {"Communication Unit No.", 0x3101, kDiscrete, 0, 99, 1, 1, 0},
    {"Communication Baud Rate", 0x3102, kDiscrete, 3, 6, 1, 3, 0},
    {"Communication Data Length", 0x3103, kDiscrete, 7, 8, 1, 8, 0},
    {"Communication Stop Bits", 0x3104, kDiscrete, 1, 2, 1, 1, 0},
    {"Communication Parity", 0x3105, kDiscrete, 0, 2, 1, 0, 0},
    {"PF Setting", 0x3200, kDiscrete, 0, 9, 1, 0, 0},
    {"Monitor/Setting Item 1", 0x3202, kDiscrete, 0, 23, 1, 0, 0},
    {"Monitor/Setting Item 2", 0x3203, kDiscrete, 0, 23, 1, 0, 0},
};

}  // namespace

// Asks for one register without retries and builds the device object on success. The value itself
// is not compared with anything, so on a bus with mixed devices the order in which drivers are
// tried matters. A null result with `timedOut` set means silence, and without it a refusal for
// another reason.
std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceOmron::Probe(cAmbModbusSubsystem* subsystem,
                                                                uint32_t interfaceIndex, int32_t address, bool,
                                                                bool& timedOut) {
  // Cleared before the early return below, so that an unsuitable interface is not mistaken for a
  // silent device.
  timedOut = false;
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceOmron::Probe: Probing interface %d, address %d\n", static_cast<int>(interfaceIndex),
          address);
  cAmbModbusSubsystem::SerialAttributes attributes;
  // The null test comes first because the last condition calls through the pointer. Only the
  // success of fetching the serial attributes counts here; baud rate and framing are not examined.
  if (subsystem == nullptr || interfaceIndex >= cAmbModbusSubsystem::kFirstTcpInterface ||
      !subsystem->GetSerialAttributes(attributes, interfaceIndex)) {
    return nullptr;
  }
  uint16_t value = 0;
  int32_t got = 0, error = 0;
  if (!subsystem->ReadRegisters(interfaceIndex, address, kProcessValue, 1, &value, &got, cAmbModbusSubsystem::kNoRetry,
                                &error) ||
      got < 1) {
    // Only ETIMEDOUT counts as silence. A Modbus exception or an answer without a register leaves
    // the flag false, since something on the bus did react.
    timedOut = error == ETIMEDOUT;
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceOmron::Probe: base register= %d\n", value);
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceOmron::Probe: E5CC/EC detected, caling constructor\n");
  return std::make_shared<cAmbModbusDeviceOmron>(subsystem, static_cast<int>(interfaceIndex), address);
}

// Describes the instrument without reading a register itself: identity and revision are constants,
// and only the interface and address vary. The base class takes the address as 8 bits, so a larger
// value would be cut there while the texts below would still show it in full.
cAmbModbusDeviceOmron::cAmbModbusDeviceOmron(cAmbModbusSubsystem* subsystem, int interfaceIndex, int address)
    : cAmbModbusDevice(subsystem, static_cast<uint32_t>(interfaceIndex), static_cast<uint8_t>(address), false) {
  // The flags have to match what is attached below: sensors and controls with their RDRs, and an
  // inventory.
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  // A fixed 1.0, not a revision read from the instrument.
  RptEntry.ResourceInfo.FirmwareMajorRev = 1;
  RptEntry.ResourceInfo.FirmwareMinorRev = 0;
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  // The location packs interface and address into one number, so that equal addresses on two
  // interfaces stay distinct: interface 2, address 17 gives 2 * 256 + 17 = 529.
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_COOLING_UNIT,
                                      static_cast<SaHpiEntityLocationT>(interfaceIndex * 256 + address)};
  // The root entry ends the entity path, as HPI requires.
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  AmbSetTextBuffer(RptEntry.ResourceTag,
                   eal_string_format("Omron E5CC-E5EC/%d:%d", static_cast<int>(interfaceIndex), address));

  // Takes sensor number 1 explicitly. With scale 0.1 a register count stands for a tenth of a
  // degree, so 253 is read as 25.3.
  AddSignalWithNumber(std::make_shared<cAmbModbusSensorSignal>(*this, "Temperature", kProcessValue, 1,
                                                               SAHPI_TEMPERATURE, kMinMax, -128, 128, 0.1,
                                                               SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_FLOAT64,
                                                               kDegreesF),
                      1);
  for (const BitRow& row : kBits) {
    // Decides type and event category together. A single bit becomes a platform alert with state
    // events; "Work bits 1-8" spans several bits and gets the generic category, whose event states
    // can carry the whole byte as a mask.
    const bool binary = row.firstBit == row.lastBit;
    AddSignal(std::make_shared<cAmbModbusBitmaskSensorSignal>(
        *this, row.name, row.reg, row.group, binary, row.firstBit, row.lastBit,
        binary ? SAHPI_PLATFORM_ALERT : SAHPI_OTHER_FRU, binary ? SAHPI_EC_STATE : SAHPI_EC_GENERIC, row.severity));
  }
  // HPI numbers sensors and controls separately, so control 1 does not collide with the
  // temperature sensor's number 1.
  bool first = true;
  for (const ControlRow& row : kControls) {
    // The output type comes before the default value here, the reverse of their order in
    // ControlRow. Both convert to numbers, so a swap could go unnoticed by the compiler.
    auto control = std::make_shared<cAmbModbusControlSignal>(*this, row.name, row.reg, row.type, row.minimum,
                                                             row.maximum, row.scale, row.outputType, row.defaultValue);
    if (first) {
      AddSignalWithNumber(control, 1);
    } else {
      AddSignal(control);
    }
    first = false;
  }

  // No FRU data is read from the instrument; the inventory is composed from constants and the bus
  // position.
  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Omron");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Omron E5CC/E5EC");
  // Interface and address again, in the same form as at the end of the resource tag, for example
  // "2:17".
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                                     eal_string_format("%d:%d", static_cast<int>(interfaceIndex), address));
  inventory->AddArea(area);
  // Assigned last, once the area holds its fields.
  Inventory = inventory;
}
