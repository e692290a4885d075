// The Modbus-TCP coolers found by discovery requests: over the in-memory bus
// with the controller's whole driver table (the order decides which driver
// finds a unit), and over loopback against a libmodbus TCP server on port
// 502 of the test's own 127.0.0.N (root only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/modbus/drivers/modbus_json_driver.h"
#include "controller/modbus/json/tests/modbus_inventory_text.h"
#include "controller/modbus/modbus_drivers.h"
#include "controller/modbus/drivers/tests/modbus_cooler_peer.h"
#include "controller/modbus/tests/modbus_fake_bus.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using modbustest::FakeBus;

// The controller's driver table, in its order.
void RegisterTable(cAmbModbusSubsystem& modbus) {
  AmbRegisterModbusDrivers(modbus);
  modbus.SetJsonDriver(std::make_shared<cAmbModbusJsonDriver>(&modbus));
}

SaErrorT DiscoverAt(cAmbModbusSubsystem& modbus, const std::string& text) {
  SaHpiTextBufferT request{};
  AmbSetTextBuffer(request, text);
  return modbus.DiscoverAt(&request);
}

std::string Tag(cAmbModbusSubsystem& modbus, SaHpiResourceIdT id) {
  SaHpiRptEntryT rpt{};
  if (modbus.saHpiRptEntryGetByResourceId(0, id, &rpt) != SA_OK) return "<none>";
  return HpiTextBufferString(rpt.ResourceTag);
}

class CoolerDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
    RegisterTable(bus_);
  }
  void TearDown() override { g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig(); }

  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
};

TEST_F(CoolerDiscovery, EachCoolerIsFoundByItsOwnDriverInTableOrder) {
  // Rear-door cooler: found by the generic probe, its code tried by no earlier driver.
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 34] = 976;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 35] = 35086;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 36] = 5;
  ASSERT_EQ(DiscoverAt(bus_, "8:1"), SA_OK);
  EXPECT_EQ(Tag(bus_, 0), "Valtrop Glacivex Rear Door/8:1");
  EXPECT_EQ(modbustest::InventoryText(bus_.FindDevice(0)->Inventory)[0].second[2].second, "63998-222-5");

  // Another code: only when named, and never on a serial interface.
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 35] = 35087;
  EXPECT_EQ(DiscoverAt(bus_, "9:1"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(DiscoverAt(bus_, "3:1:Carel"), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(DiscoverAt(bus_, "9:1:Carel"), SA_OK);
  EXPECT_EQ(Tag(bus_, 1), "Valtrop Glacivex Rear Door/9:1");

  // In-row cooler, model 1; model 6 is none, also when named.
  bus_.Registers[148] = 6;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 129] = 21345;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 130] = 4660;
  EXPECT_EQ(DiscoverAt(bus_, "10:1:InRowCooler"), SA_ERR_HPI_NOT_PRESENT);
  bus_.Registers[148] = 1;
  ASSERT_EQ(DiscoverAt(bus_, "10:1"), SA_OK);
  EXPECT_EQ(Tag(bus_, 2), "Valtrop Glacivex In-Row/10:1 (FanControl-1Z)");

  // Air conditioner, named.
  bus_.Registers[36] = 0x3141;
  bus_.Registers[37] = 12;
  ASSERT_EQ(DiscoverAt(bus_, "11:1:Brisald"), SA_OK);
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(bus_.saHpiRptEntryGetByResourceId(0, 3, &rpt), SA_OK);
  EXPECT_EQ(rpt.ResourceInfo.FirmwareMinorRev, 26);

  AmbJson stored;
  to_json(stored, g_AmbConfig.ModbusDeviceMap);
  EXPECT_EQ(stored.value("2049-Valtrop Glacivex Rear Door/8:1", -1), 0) << stored.dump();
  EXPECT_EQ(stored.value("2305:Carel-Valtrop Glacivex Rear Door/9:1", -1), 1) << stored.dump();
}

// ---- over loopback ----

class CoolerOnTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a server on port 502 needs root";
    g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
    peer_ = std::make_unique<modbustest::CoolerPeer>(60 + getpid() % 150);
    ASSERT_TRUE(peer_->ok()) << "no free 127.0.0.N:502";
    address_ = peer_->Address();
  }
  void TearDown() override { g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig(); }
  void Start(bool asynchronous = false) {
    root_.Link("/dev/ttymxc1", serial_.Device());
    map_.Interfaces.resize(8);
    map_.Interfaces[7] = address_;
    RegisterTable(modbus_);
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1", "", nullptr, nullptr, map_, asynchronous));
  }
  // The peer gone, then back at its address.
  void PeerAway() { peer_.reset(); }
  void PeerBack() {
    peer_ = std::make_unique<modbustest::CoolerPeer>(std::stoi(address_.substr(address_.rfind('.') + 1)));
    ASSERT_EQ(peer_->Address(), address_);
  }
  // A description with one sensor of group 1 on holding register 5.
  void WriteDescription() {
    std::ofstream(root_.path() + "/var/nvdata/config/dev.json") << (
        R"({"ResourceName":"Dev","Sensors":[{"Name":"T","Type":"Regular","SensorType":"Temperature","Register":5,
                                             "Group":1}]})");
  }
  bool Seen(const std::string& request) {
    for (const std::string& r : peer_->Requests()) {
      if (r == request) return true;
    }
    return false;
  }

  modbustest::ModbusRoot root_;
  modbustest::TablePeer serial_;
  std::unique_ptr<modbustest::CoolerPeer> peer_;
  std::string address_;
  cAmbModbusDeviceMapConfig map_;
  cAmbModbusSubsystem modbus_;
};

TEST_F(CoolerOnTcp, InRowCoolerIsDiscoveredReadAndSwitched) {
  peer_->Holding(148, {1});
  peer_->Input(129, {21345, 4660});
  peer_->Input(1, {215, 198, 0xFFF6});
  Start();
  ASSERT_EQ(DiscoverAt(modbus_, "8:1"), SA_OK);
  EXPECT_EQ(Tag(modbus_, 0), "Valtrop Glacivex In-Row/8:1 (FanControl-1Z)");

  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(modbus_.saHpiSensorReadingGet(0, 0, 3, &reading, &state), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, -1.0) << "signed tenths";
  EXPECT_TRUE(Seen("fc4 1 3"));

  peer_->TakeRequests();
  ASSERT_EQ(modbus_.saHpiResourcePowerStateSet(0, 0, SAHPI_POWER_OFF), SA_OK);
  EXPECT_EQ(peer_->Coil(34), 0);
  ASSERT_EQ(modbus_.saHpiResourcePowerStateSet(0, 0, SAHPI_POWER_ON), SA_OK);
  EXPECT_EQ(peer_->Coil(34), 1);
  ASSERT_EQ(modbus_.saHpiResourcePowerStateSet(0, 0, SAHPI_POWER_CYCLE), SA_OK);
  EXPECT_EQ(peer_->TakeRequests(), (std::vector<std::string>{"fc5 34 =0", "fc5 34 =1", "fc5 34 =0", "fc5 34 =1"}));
}

TEST_F(CoolerOnTcp, DescribedDeviceIsDiscoveredAndReadOverTheWire) {
  std::ofstream(root_.path() + "/var/nvdata/config/dev.json") << (
              R"({"ResourceName":"Dev","Sensors":[{"Name":"T","Type":"Regular","SensorType":"Temperature","Register":5}],
                  "Controls":[{"Name":"P","ControlType":"DigitalPulseOn","Register":{"Type":"Coil","Value":3}}]})");
  peer_->Holding(5, {23});
  Start();
  ASSERT_EQ(DiscoverAt(modbus_, "8:1:dev.json"), SA_OK);
  EXPECT_TRUE(Seen("fc3 0 1")) << "probe register";
  EXPECT_EQ(Tag(modbus_, 0), "Dev/8:1");
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(modbus_.saHpiSensorReadingGet(0, 0, 1, &reading, &state), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 23);
  SaHpiCtrlStateT on{};
  on.Type = SAHPI_CTRL_TYPE_DIGITAL;
  on.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  ASSERT_EQ(modbus_.saHpiControlSet(0, 0, 1, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  EXPECT_TRUE(Seen("fc5 3 =1"));
  EXPECT_EQ(modbus_.saHpiControlGet(0, 0, 1, nullptr, &on), SA_ERR_HPI_INVALID_CMD) << "write-only";
}

// A TCP peer that was away at start is connected by the first discovery
// request that finds nothing on its interface.
TEST_F(CoolerOnTcp, DiscoveryConnectsAnInterfaceWhosePeerWasAwayAtStart) {
  PeerAway();
  Start();
  PeerBack();
  peer_->Holding(148, {1});
  peer_->Input(129, {21345, 4660});
  ASSERT_EQ(DiscoverAt(modbus_, "8:1"), SA_OK);
  EXPECT_EQ(Tag(modbus_, 0), "Valtrop Glacivex In-Row/8:1 (FanControl-1Z)");
}

// Every third cycle the update thread connects a lost interface again and
// probes its remembered devices with their drivers.
TEST_F(CoolerOnTcp, UpdateThreadConnectsALostInterfaceAndFindsItsRememberedDevice) {
  WriteDescription();
  map_.Devices[(8 << 8) + 1] = 0;
  map_.Types[(8 << 8) + 1] = "dev.json";
  PeerAway();
  modbus_.SetCyclePeriodMs(100);
  Start(true);
  PeerBack();
  peer_->Holding(5, {23});
  for (int i = 0; i < 200 && Tag(modbus_, 0) != "Dev/8:1"; ++i) usleep(100000);
  EXPECT_EQ(Tag(modbus_, 0), "Dev/8:1");
  EXPECT_GE(modbustest::LogCount("cAmbModbusSubsystem::SignalUpdateThread: reestablished connection to 8:1"), 1);
}

// An update read that brings bad data over TCP gets one reconnection and one
// more read: the device stays and shows the value of that read.
TEST_F(CoolerOnTcp, BadDataInAnUpdateReadIsReadAgainOnANewConnection) {
  WriteDescription();
  peer_->Holding(5, {23});
  modbus_.SetCyclePeriodMs(100);
  Start(true);
  ASSERT_EQ(DiscoverAt(modbus_, "8:1:dev.json"), SA_OK);
  peer_->Holding(5, {42});
  peer_->GarbleNextReply();  // the update thread is the only one to read now
  auto reading = [this] {
    SaHpiSensorReadingT r{};
    SaHpiEventStateT state = 0;
    return modbus_.saHpiSensorReadingGet(0, 0, 1, &r, &state) == SA_OK ? r.Value.SensorFloat64 : -1.0;
  };
  for (int i = 0; i < 100 && reading() != 42; ++i) usleep(100000);
  EXPECT_EQ(reading(), 42);
  EXPECT_EQ(modbustest::LogCount("regstart=5: TCP connection reset"), 1);
  EXPECT_EQ(modbustest::LogCount("resource 0 (8:1) does not respond"), 0) << "never removed";
}

}  // namespace
