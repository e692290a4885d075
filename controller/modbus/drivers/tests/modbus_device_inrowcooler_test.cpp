// The in-row cooler over the in-memory bus: probe by model number,
// identification with its fallbacks, numbering, inventory and the power
// control on coil 34.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/modbus/drivers/modbus_device_inrowcooler.h"
#include "controller/modbus/json/tests/modbus_inventory_text.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::FakeBus;
using modbustest::InventoryAreas;
using modbustest::Request;

// The fixture presets the registers that give the unit its identity, so a test that changes
// nothing sees a model 1 cooler. Tests alter single registers or inject a fault into the bus
// before they probe.
class InRowCooler : public ::testing::Test {
 protected:
  // Register 148 holds the model. The two input registers hold the software version and date:
  // 21345 splits by decimal digits into major 2, minor 1 and build 345, and 4660 is 0x1234, which
  // the inventory shows in both forms.
  void SetUp() override {
    bus_.Registers[148] = 1;
    bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 129] = 21345;
    bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 130] = 4660;
  }
  // Probes interface 8, address 1. The flag starts as true, so the expectation holds only if the
  // driver itself clears it.
  std::shared_ptr<cAmbModbusDevice> Probe(bool named = false) {
    bool timedOut = true;
    auto device = cAmbModbusDeviceInRowCooler::Probe(&bus_, 8, 1, named, timedOut);
    EXPECT_FALSE(timedOut);
    return device;
  }
  // Collects names by ascending number rather than by list position, so a comparison with the
  // result also pins the numbering. Sensors and controls are numbered separately, which is why the
  // type is checked as well.
  static std::vector<std::string> Names(cAmbModbusDevice& d, SaHpiRdrTypeT type) {
    std::vector<std::string> out;
    for (uint32_t n = 1; n <= d.Signals.size(); ++n) {
      for (const auto& s : d.Signals) {
        if (s->Rdr.RdrType == type && s->Number == n) out.push_back(s->Name());
      }
    }
    return out;
  }

  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
};

// Interface 1 is turned down before any bus traffic, even for a named device, and the caller's
// flag stays untouched.
TEST_F(InRowCooler, ProbeAcceptsModelsOneToFiveEvenWhenNamed) {
  bool timedOut = true;
  EXPECT_EQ(cAmbModbusDeviceInRowCooler::Probe(&bus_, 1, 1, true, timedOut), nullptr);
  EXPECT_TRUE(timedOut) << "left as it was";
  EXPECT_TRUE(bus_.Take().empty());
  struct Case {
    uint16_t model;
    bool named, accepted;
  };
  // Naming the device does not bypass the model check: model 6 is refused both ways. Models 1 and
  // 5 are the two ends of the accepted range.
  for (const Case& c : {Case{0, false, false}, Case{6, false, false}, Case{6, true, false}, Case{5, false, true},
                        Case{1, true, true}}) {
    bus_.Registers[148] = c.model;
    // Cleared for each case, because the count below is per probe.
    log_.Clear();
    EXPECT_EQ(Probe(c.named) != nullptr, c.accepted) << c.model;
    EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusDeviceInRowCooler::Probe: not an IRC device"),
              c.accepted ? 0 : 1);
    const auto requests = bus_.Take();
    // An assertion, since the two lines below index into the list. Both reads go out for refused
    // models too.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Request{3, 148, 1, {}}));
    EXPECT_EQ(requests[1], (Request{4, 129, 2, {}}));
  }
  // A short answer fails the probe but is no timeout, as the fixture's helper also expects the
  // flag to be false.
  bus_.ShortReply = 1;
  EXPECT_EQ(Probe(), nullptr) << "short version answer";
  bus_.ShortReply = -1;
  bus_.AlwaysFail = ETIMEDOUT;
  // Called directly, because the fixture's helper would fail on a flag that reports a timeout.
  EXPECT_EQ(cAmbModbusDeviceInRowCooler::Probe(&bus_, 8, 1, false, timedOut), nullptr);
  EXPECT_TRUE(timedOut);
}

TEST_F(InRowCooler, IdentificationSignalsAndInventory) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Valtrop Glacivex In-Row/8:1 (FanControl-1Z)");
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 2);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, 1);
  EXPECT_EQ(device->RptEntry.ResourceCapabilities, 0x4000020Bu);
  // The location packs interface and address: 8 * 256 + 1 = 2049.
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityLocation, 2049u);
  EXPECT_EQ(Names(*device, SAHPI_SENSOR_RDR),
            (std::vector<std::string>{"Air Temp Out", "Air Temp IN", "Air Temp External Sensor",
                                      "Requested Fan Speed %", "Requested Valve Opening", "Valve Opening Feedback",
                                      "Fan Speed 1 %", "Fan Speed 2 %", "Fan Speed 3 %", "Fan Speed 4 %",
                                      "Fan Speed 5 %", "Fan Speed 6 %", "Cooler ON/OFF State",
                                      "Cooler Alarm State"}));
  // Control numbers start at 1 again, independent of the 14 sensors.
  EXPECT_EQ(Names(*device, SAHPI_CTRL_RDR),
            (std::vector<std::string>{"Cooler ON/OFF", "Hot Aisle Temperature Setpoint",
                                      "Hot Aisle Temperature Differential", "Cold Aisle Temperature Differential"}));
  EXPECT_EQ(modbustest::InventoryText(device->Inventory),
            (InventoryAreas{{SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                             {{SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Valtrop"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Valtrop Glacivex In-Row"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "SW Version: 2.1B345; SW Date: 4660 (1234)"},
                              {SAHPI_IDR_FIELDTYPE_PART_NUMBER, "FanControl-1Z"},
                              {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "8:1"}}}}));

  // One update: four blocks and the valve feedback alone.
  bus_.Take();
  ASSERT_TRUE(device->UpdateSignals(bus_.Lock()));
  auto requests = bus_.Take();
  // Sorted by function and start register, so the test does not depend on the order in which the
  // driver reads its blocks.
  std::sort(requests.begin(), requests.end(),
            [](const Request& a, const Request& b) { return std::tie(a.function, a.start) < std::tie(b.function, b.start); });
  // The block sizes add up to the sensor count: 2 + 3 + 6 + 2 + 1 = 14.
  EXPECT_EQ(requests, (std::vector<Request>{{2, 3, 2, {}}, {4, 1, 3, {}}, {4, 10, 6, {}}, {4, 22, 2, {}}, {4, 58, 1, {}}}));
}

// Constructs the device directly, since Probe would refuse model 7 before its tag could be
// checked. A model without a name appears as its number.
TEST_F(InRowCooler, ConstructorFallbacksAndModelsWithoutName) {
  bus_.Registers[148] = 7;
  cAmbModbusDeviceInRowCooler seven(&bus_, 8, 1);
  EXPECT_EQ(HpiTextBufferString(seven.RptEntry.ResourceTag), "Valtrop Glacivex In-Row/8:1 (7)");

  // One error for each of the constructor's two reads, model and version. Construction still
  // completes, with an empty model and zeros for the version.
  bus_.ReadErrors = {EMBXILADD, EMBXILADD};
  cAmbModbusDeviceInRowCooler unknown(&bus_, 8, 1);
  EXPECT_EQ(HpiTextBufferString(unknown.RptEntry.ResourceTag), "Valtrop Glacivex In-Row/8:1 ()");
  EXPECT_EQ(unknown.RptEntry.ResourceInfo.FirmwareMajorRev, 0);
  // The first area's fields in inventory order: index 2 is the product version, index 3 the part
  // number.
  const auto fields = modbustest::InventoryText(unknown.Inventory)[0].second;
  EXPECT_EQ(fields[2].second, "SW Version: 0.0B000; SW Date: 0 (0)");
  EXPECT_EQ(fields[3].second, "");
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "cAmbModbusDeviceInRowCooler::cAmbModbusDeviceInRowCooler: Failed to read version registers"),
            1);
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "cAmbModbusDeviceInRowCooler::cAmbModbusDeviceInRowCooler: failed to read model!"),
            1);
}

// A power cycle is two writes, off and then on, so the three calls give four writes.
TEST_F(InRowCooler, PowerStateDrivesCoil34) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  bus_.Take();
  ASSERT_EQ(device->PowerStateSet(SAHPI_POWER_OFF), SA_OK);
  ASSERT_EQ(device->PowerStateSet(SAHPI_POWER_ON), SA_OK);
  ASSERT_EQ(device->PowerStateSet(SAHPI_POWER_CYCLE), SA_OK);
  const auto writes = bus_.Take();
  ASSERT_EQ(writes.size(), 4u);
  const uint16_t expected[] = {0, 1, 0, 1};
  for (size_t i = 0; i < writes.size(); ++i) {
    // The expected request has no values, yet it matches a write that carries one; the written
    // value therefore needs its own check on the next line.
    EXPECT_EQ(writes[i], (Request{5, 34, 1, {}})) << i;
    EXPECT_EQ(writes[i].values, std::vector<uint16_t>{expected[i]}) << i;
  }
  // Starts as off, so the expected on must come from the coil, which the power cycle left at 1.
  SaHpiPowerStateT state = SAHPI_POWER_OFF;
  ASSERT_EQ(device->PowerStateGet(&state), SA_OK);
  EXPECT_EQ(state, SAHPI_POWER_ON);
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{1, 34, 1, {}}}));
}

}  // namespace
