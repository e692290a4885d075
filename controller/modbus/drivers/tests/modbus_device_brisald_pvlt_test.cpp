// The Brisald PVLT Value air conditioner over the in-memory bus: the probe's
// device-type and revision tests, the resource, signals and inventory, the
// fallbacks of failed identification reads, and the pulse-on controls.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "controller/modbus/drivers/modbus_device_brisald_pvlt.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using modbustest::FakeBus;
using modbustest::Find;
using modbustest::LogCount;
using modbustest::Request;

// Checks the PVLT Value driver end to end against a fake bus: registers loaded beforehand are the
// unit's answers, and the recorded requests show what the driver asked. Each test starts from a
// unit the probe accepts, spoils registers or queues errors, then probes, which also constructs
// the device and so runs its identification reads. Holding registers are stored at their plain
// address and input registers at kInput plus the address. Take() empties the record, so a test
// calls it before the step whose requests it wants to compare.
constexpr uint32_t kInput = AMB_MODBUS_INPUT_REGISTER;

// Writes `text` into registers from `first` on, two characters each, the
// high byte first.
void PutText(FakeBus& bus, uint32_t first, const std::string& text, int registers) {
  // Writes every one of the `registers` registers, padding with NUL, so a shorter text leaves
  // nothing behind of a longer one. "PVLTVALUE AC" in 8 registers fills six and zeroes two; the
  // first one becomes 0x5056.
  for (int i = 0; i < registers; ++i) {
    const size_t a = static_cast<size_t>(2 * i), b = a + 1;
    const uint8_t hi = a < text.size() ? static_cast<uint8_t>(text[a]) : 0;
    const uint8_t lo = b < text.size() ? static_cast<uint8_t>(text[b]) : 0;
    bus.Registers[first + static_cast<uint32_t>(i)] = static_cast<uint16_t>((hi << 8) | lo);
  }
}

// Holds a bus that describes a complete, acceptable unit. Members are built in declaration order,
// so root_ exists before bus_ and outlives it.
class Pvlt : public ::testing::Test {
 protected:
  void SetUp() override {
    PutText(bus_, kInput, "PVLTVALUE AC", 8);
    // Revision 51 passes the probe; the probe test shows 50 being refused with the same type text.
    bus_.Registers[kInput + 14] = 51;
    // The three holding texts lie end to end without overlapping: 100-113, 114-127 and 128-135. A
    // longer count here would overwrite the neighbour.
    PutText(bus_, 114, "UNIT-0042", 14);
    PutText(bus_, 128, "PVLT-1500", 8);
    PutText(bus_, 100, "BOARD-7", 14);
  }
  // Probes unnamed at address 7. The flag handed to the driver starts as true, so a caller that
  // passes `timedOut` can tell whether the probe cleared it.
  std::shared_ptr<cAmbModbusDevice> Probe(uint32_t interfaceIndex = 1, bool* timedOut = nullptr) {
    bool t = true;
    auto device = cAmbModbusDeviceBrisaldPVLTValue::Probe(&bus_, interfaceIndex, 7, false, t);
    if (timedOut != nullptr) *timedOut = t;
    return device;
  }
  // Walks from inventory to area to field and returns a distinct marker for whichever is missing.
  // An empty string therefore means that the field exists but has no text, which the fallback test
  // relies on.
  static std::string FieldText(cAmbModbusDevice& d, SaHpiIdrAreaTypeT areaType, SaHpiIdrFieldTypeT type) {
    auto fru = std::dynamic_pointer_cast<cHpiIdrFruInfo>(d.Inventory);
    if (!fru) return "<no inventory>";
    uint32_t areaId = 0, nextArea = 0;
    auto area = fru->FindArea(areaType, &areaId, &nextArea);
    if (!area) return "<no area>";
    uint32_t fieldId = 0;
    auto field = area->FindField(type, &fieldId);
    return field ? HpiTextBufferString(field->m_text) : "<no field>";
  }

  modbustest::ModbusRoot root_;
  FakeBus bus_;
};

TEST_F(Pvlt, ProbeChecksTheDeviceTypeAndTheRevision) {
  bool timedOut = true;
  // Interface 8 is refused although the device is named, so naming it does not get round the
  // interface check.
  EXPECT_EQ(cAmbModbusDeviceBrisaldPVLTValue::Probe(&bus_, 8, 7, true, timedOut), nullptr);
  EXPECT_TRUE(timedOut) << "left as it was";
  EXPECT_TRUE(bus_.Take().empty()) << "no exchange on Modbus-TCP";

  struct Case {
    std::string type;
    uint16_t revision;
    bool accepted;
  };
  // The first twelve characters decide: "1234" after them is tolerated, while a different twelfth
  // character is not. The last text needs its explicit length, because a literal starting with NUL
  // would otherwise become an empty string.
  const Case cases[] = {
      {"PVLTVALUE AC", 51, true},
      {"PVLTVALUE AC", 50, false},
      {"PVLTVALUE AC1234", 51, true},
      {"PVLTVALUE AD", 51, false},
      {"PVLTVALUE AC\x80", 51, false},  // a byte of 0x80 or above before the first NUL
      {std::string("\0VLTVALUE AC", 12), 51, false},
  };
  for (const Case& c : cases) {
    PutText(bus_, kInput, c.type, 8);
    bus_.Registers[kInput + 14] = c.revision;
    // Counts accumulate over the cases, so the count from before the probe is the baseline: a
    // refusal must add exactly one line, an acceptance none.
    const int rejected = LogCount("cAmbModbusDeviceBrisaldPVLTValue::Probe: not a Brisald device");
    EXPECT_EQ(Probe() != nullptr, c.accepted) << c.type << " " << c.revision;
    EXPECT_EQ(LogCount("cAmbModbusDeviceBrisaldPVLTValue::Probe: not a Brisald device"), rejected + (c.accepted ? 0 : 1));
    const auto requests = bus_.Take();
    // At least two, not exactly two, because an accepted probe goes on to the constructor's reads.
    // Both reads are expected even when the type text alone already rules the device out.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Request{4, 0, 8, {}}));
    EXPECT_EQ(requests[1], (Request{4, 14, 1, {}}));
  }
  // The log shows each register low byte first: "PV" is stored as 0x5056 and printed as 5650. The
  // two closing zero groups are the NUL padding.
  EXPECT_GE(LogCount("cAmbModbusDeviceBrisaldPVLTValue::Probe: Signature: 5650 544C 4156 554C 2045 4341 0000 0000"), 1)
      << "the bytes of each register exchanged";

  modbustest::ExpectProbeFailures(bus_, [&](bool& failTimedOut) { return Probe(1, &failTimedOut); });
}

TEST_F(Pvlt, ResourceSignalsAndInventory) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Brisald PVLT Value AC/1:7");
  EXPECT_EQ(device->RptEntry.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 51);
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityType, SAHPI_ENT_COOLING_UNIT);
  // The location combines interface and address as 256 * interface + address, here 256 * 1 + 7 =
  // 263.
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityLocation, 256u + 7);
  for (uint32_t n = 1; n <= 22; ++n) EXPECT_NE(Find(*device, SAHPI_SENSOR_RDR, n), nullptr) << n;
  for (uint32_t n = 1; n <= 29; ++n) EXPECT_NE(Find(*device, SAHPI_CTRL_RDR, n), nullptr) << n;
  // With numbers 1-22 and 1-29 all found above, a total of 51 leaves no room for extra or
  // duplicate signals.
  EXPECT_EQ(device->Signals.size(), 22u + 29u);
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 11)->Name(), "Inlet High Temp Alarm");
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 11)->Rdr.Entity.Entry[0].EntityLocation, 3u);
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 22)->Name(), "Heating DeHumidification Mode");
  EXPECT_EQ(Find(*device, SAHPI_CTRL_RDR, 13)->CtrlRec().OutputType, 0x400000Au);
  EXPECT_EQ(Find(*device, SAHPI_CTRL_RDR, 22)->StateNames.size(), 3u);
  EXPECT_EQ(Find(*device, SAHPI_CTRL_RDR, 25)->StateNames,
            (std::vector<std::string>{"Inlet RH Sensor 1", "Inlet RH Sensor 2"}));
  EXPECT_EQ(Find(*device, SAHPI_CTRL_RDR, 28)->Name(), "Restore To Factory Default");
  EXPECT_TRUE(Find(*device, SAHPI_CTRL_RDR, 29)->CtrlRec().WriteOnly);

  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION),
            "Software Revision: 51");
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER), "UNIT-0042");
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PART_NUMBER), "PVLT-1500");
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_ASSET_TAG), "1:7");
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER), "BOARD-7");

  // One update: input 8-10, input 12-13, input bits 0-11 and 14-18.
  bus_.Take();
  // Registers hold signed tenths: 0xFFF6 is -10 as a 16-bit value.
  bus_.Registers[kInput + 8] = 0xFFF6;  // -1.0 degrees
  bus_.Registers[AMB_MODBUS_INPUT_BIT + 5] = 1;
  ASSERT_TRUE(device->UpdateSignals(bus_.Lock()));
  // The whole list is compared, so the order and the grouping into blocks matter too. Input
  // register 11 and input bits 12-13 belong to no block.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{4, 8, 3, {}}, {4, 12, 2, {}}, {2, 0, 12, {}}, {2, 14, 5, {}}}));
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 1)->GetSensorReading(&reading, nullptr), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, -1.0);
  // Five input registers come before the bits in the numbering, so sensor 6 is bit 0 and sensor 11
  // is bit 5, the one set above. The blocks add up to 5 + 17 = 22 sensors.
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 11)->GetSensorReading(&reading, &state), SA_OK);
  EXPECT_EQ(state, 0x2);
}

TEST_F(Pvlt, FailedIdentificationReadsLeaveFallbacks) {
  // The probe's two reads answer, the constructor's five fail.
  bus_.ReadErrors = {0, 0, EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD};
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  // The probe did read 51, but the constructor reads the revision again and its own failed read
  // decides, hence 0.
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 0);
  EXPECT_EQ(LogCount("cAmbModbusDeviceBrisaldPVLTValue::cAmbModbusDeviceBrisaldPVLTValue: Failed to read software "
                     "revision registers"),
            1);
  EXPECT_EQ(LogCount("failed to read controller board serial number!"), 1);
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION),
            "Software Revision: 0");
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER), "");
  EXPECT_EQ(FieldText(*device, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_PART_NUMBER), "");
  // Failed identification reads cost only texts and the revision; the signals are still all
  // created.
  EXPECT_EQ(device->Signals.size(), 22u + 29u);
}

TEST_F(Pvlt, PulseOnControlsWriteTheirCoilOnceAndReadAsBuilt) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  auto restore = Find(*device, SAHPI_CTRL_RDR, 28);
  auto reboot = Find(*device, SAHPI_CTRL_RDR, 29);
  struct Case {
    SaHpiCtrlStateDigitalT state;
    SaErrorT want;
  };
  // Both "on" states lead to the same write of 1. Both "off" states are refused before anything
  // reaches the bus.
  const Case cases[] = {{SAHPI_CTRL_STATE_ON, SA_OK},
                        {SAHPI_CTRL_STATE_PULSE_ON, SA_OK},
                        {SAHPI_CTRL_STATE_OFF, SA_ERR_HPI_INVALID_DATA},
                        {SAHPI_CTRL_STATE_PULSE_OFF, SA_ERR_HPI_INVALID_DATA}};
  for (const Case& c : cases) {
    SaHpiCtrlStateT s{};
    s.Type = SAHPI_CTRL_TYPE_DIGITAL;
    s.StateUnion.Digital = c.state;
    bus_.Take();
    EXPECT_EQ(restore->SetControlValue(SAHPI_CTRL_MODE_MANUAL, s), c.want) << c.state;
    const std::vector<Request> writes = bus_.Take();
    if (c.want == SA_OK) {
      ASSERT_EQ(writes.size(), 1u) << c.state;
      EXPECT_EQ(writes[0], (Request{5, 0, 1, {}}));
      // The comparison above succeeds with an empty value list, so equality of requests does not
      // cover the values and they need this check of their own.
      EXPECT_EQ(writes[0].values, std::vector<uint16_t>{1});
    } else {
      EXPECT_TRUE(writes.empty()) << c.state;
    }
    // Reading reports the state as built, whatever was written.
    SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_AUTO;
    SaHpiCtrlStateT read{};
    ASSERT_EQ(restore->GetControlValue(&mode, &read), SA_OK);
    // `mode` was preset to automatic, so manual here proves that the call filled it in.
    EXPECT_EQ(mode, SAHPI_CTRL_MODE_MANUAL);
    EXPECT_EQ(read.StateUnion.Digital, SAHPI_CTRL_STATE_OFF);
  }
  EXPECT_TRUE(bus_.Take().empty()) << "reading a pulse control asks nothing";
  SaHpiCtrlStateT on{};
  on.Type = SAHPI_CTRL_TYPE_DIGITAL;
  on.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  ASSERT_EQ(reboot->SetControlValue(SAHPI_CTRL_MODE_MANUAL, on), SA_OK);
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{5, 1, 1, {}}}));
  EXPECT_EQ(reboot->SetControlValue(SAHPI_CTRL_MODE_AUTO, on), SA_ERR_HPI_INVALID_DATA);
  SaHpiCtrlStateT analog{};
  analog.Type = SAHPI_CTRL_TYPE_ANALOG;
  // A state of the wrong type gives a different error from a digital state or mode the control
  // does not accept.
  EXPECT_EQ(reboot->SetControlValue(SAHPI_CTRL_MODE_MANUAL, analog), SA_ERR_HPI_INTERNAL_ERROR);
  // Only one error is queued, so a second attempt would succeed and show up as a second request.
  bus_.WriteErrors = {ETIMEDOUT};
  EXPECT_EQ(reboot->SetControlValue(SAHPI_CTRL_MODE_MANUAL, on), SA_ERR_HPI_INTERNAL_ERROR);
  // The record was last emptied before the automatic-mode call, so this single request also proves
  // that the two refused calls sent nothing.
  EXPECT_EQ(bus_.Take().size(), 1u) << "no retry";
  EXPECT_EQ(LogCount("cAmbModbusPulseOnControl::SetControlValue: failed to WriteSingleBit bit=1, val=1"), 1);
}

}  // namespace
