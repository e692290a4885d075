// The leak module, the air conditioner and the door lock on one simulated
// line (amb_modbus_peer serving the board's register images), reached
// through the API services as a client reaches them: discovery by address
// and by driver name, the remembered map, control privileges, the lock's
// event log and a lock that falls silent.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "controller/api/tests/instrument_fixture.h"
#include "controller/config/config_store.h"
#include "controller/events/event_log.h"
#include "controller/modbus/drivers/modbus_device_yeeka_lock.h"
#include "controller/modbus/modbus_drivers.h"
#include "controller/modbus/tests/modbus_fixture.h"
#include "sim/sim_board.h"

namespace {

using apitest::LogCount;
using apitest::Text;

std::atomic<SaHpiTimeT> g_now{0};
SaHpiTimeT FakeNow() { return g_now.load(); }

// "PVLTVALUE AC" as text registers, then the revision at input 14.
const char* kBoard = R"({
  "gpiochips": [{"base": 96, "ngpio": 32, "label": "gpio3"}],
  "modbus": {"serial": "/dev/ttymxc1", "slaves": [
    {"interface": 1, "address": 7, "input": {"0": [20566, 19540, 22081, 19541, 17696, 16707, 0, 0], "8": [215, 220, 230],
      "14": 51}, "exceptions": {"holding": ["0x2000"]}},
    {"interface": 1, "address": 9, "holding": {"0": [256, 515, 256, 21, 1], "12": [1, 2, 3, 4],
      "0xC000": [1, 4660, 22136, 6151, 3594, 7680]}, "exceptions": {"holding": ["0x2000"]}},
    {"interface": 2, "address": 5, "framing": "ascii", "input": {"0": [0, 61440, 1200, 150, 1280, 0, 0, 0, 0, 3012, 4711]},
      "exceptions": {"holding": ["0x2000"]}}]}
})";

class DriversOnTheLine : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      g_AmbConfig.Roles.push_back(apitest::Role("Cooling", 0x1 | 0x40 | 0x80 | 0x80000, 0));
      g_AmbConfig.Roles.push_back(apitest::Role("Sensors", 0x1 | 0x40, 0));
      for (const auto& [name, role] : {std::pair{"cool", "Cooling"}, std::pair{"sens", "Sensors"}}) {
        cAmbUserConfig u;
        u.Name = name;
        u.Enabled = true;
        u.Roles = {role};
        g_AmbConfig.Users.push_back(u);
      }
    }
    users_.LoadFromFiles();
    services_.SetUserRoleList(&users_);
    ASSERT_EQ(Open(services_, apitest::Peer(1001, 1001), "cool", &cool_), SA_OK);
    ASSERT_EQ(Open(services_, apitest::Peer(1002, 1002), "sens", &sens_), SA_OK);

    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_, nlohmann::json::parse(kBoard), &error)) << error;
    peer_ = modbustest::BoardPeer(root_);
    ASSERT_TRUE(peer_->WaitFor("listening")) << peer_->Output();
    // Registered before the bus opens, so that no full pass starts; the
    // Modbus resources are 2000 + local id, as on the device.
    services_.RegisterLowInterface(&first_, 1);
    services_.RegisterLowInterface(&modbus_, 1);
    // The start-up's driver table.
    AmbRegisterModbusDrivers(modbus_);
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1:3", "19200:E:8:1", "19200:N:8:1:ascii", nullptr, map_, true));
  }
  void TearDown() override { cAmbModbusDeviceYeekaLock15xx::Clock = &GetTimeNs; }
  int Seen(const std::string& request) {
    const std::string out = peer_ ? peer_->Output() : lastOutput_;
    int n = 0;
    for (size_t at = out.find(request); at != std::string::npos; at = out.find(request, at + 1)) ++n;
    return n;
  }
  SaErrorT DiscoverAt(const std::string& address) {
    const SaHpiTextBufferT subsystem = Text("Modbus"), where = Text(address);
    return services_.ambHpiDiscoverAt(cool_, &subsystem, &where);
  }
  // The local id of the device at interface:address, or -1.
  int64_t LocalId(uint32_t interfaceIndex, int32_t address) {
    std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
    auto device = modbus_.FindBusDevice(interfaceIndex, address);
    return device ? static_cast<int64_t>(device->ResourceId) : -1;
  }
  // The global id of a new device, handed to the services as the
  // subsystem's event service does with its resource-added event.
  SaHpiResourceIdT Announce(uint32_t interfaceIndex, int32_t address) {
    const int64_t local = LocalId(interfaceIndex, address);
    if (local < 0) return 0;
    AmbHpiEventRecord record{};
    record.Event.Source = static_cast<SaHpiResourceIdT>(local);
    record.Event.EventType = SAHPI_ET_RESOURCE;
    record.Event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_ADDED;
    if (!services_.TranslateEvent(&modbus_, record)) return 0;
    SaHpiResourceIdT global = 0;
    return services_.FindGlobalResourceId(static_cast<SaHpiResourceIdT>(local), &modbus_, &global) == SA_OK ? global
                                                                                                              : 0;
  }
  std::string Tag(SaHpiResourceIdT id) {
    SaHpiRptEntryT rpt{};
    if (services_.saHpiRptEntryGetByResourceId(cool_, id, &rpt) != SA_OK) return "<none>";
    return HpiTextBufferString(rpt.ResourceTag);
  }
  SaErrorT SetAttributes(uint32_t interfaceIndex, const std::string& value) {
    const SaHpiTextBufferT text = Text(value);
    return modbus_.SetSerialAttributes(0, interfaceIndex, &text);
  }
  // Waits up to 10 s for `done`.
  template <typename F>
  bool WaitUntil(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }

  std::unique_ptr<modbustest::Child> peer_;
  std::string lastOutput_;
  cAmbUserRoleListFile users_;
  SaHpiSessionIdT cool_ = 0, sens_ = 0;
  cAmbModbusDeviceMapConfig map_;
  apitest::InstrumentSubsystem first_{"First", 1};
  cAmbModbusSubsystem modbus_;
  cAmbHpiGlobal services_;
};

TEST_F(DriversOnTheLine, LeakModuleByAddressAirConditionerAndLockByName) {
  // A full pass's probe of 2:5 finds nothing while interface 2 runs at
  // 19200 baud, and the PELIX module once it runs at 9600 with ASCII.
  EXPECT_FALSE(modbus_.ProbeAddress(2, 5));
  ASSERT_EQ(SetAttributes(2, "9600:N:8:1:ascii"), SA_OK);
  ASSERT_TRUE(modbus_.ProbeAddress(2, 5));
  EXPECT_EQ(Tag(Announce(2, 5)), "PELIX-1A(2)/2:5");
  EXPECT_GE(Seen("(answered)"), 3) << "the module's reads went out as ASCII frames";

  // The air conditioner by name; its factory reset is one coil write.
  ASSERT_EQ(DiscoverAt("1:7:BrisaldPVLTValue"), SA_OK);
  const SaHpiResourceIdT pvlt = Announce(1, 7);
  ASSERT_GE(pvlt, 2000u);
  ASSERT_LE(pvlt, 2999u);
  EXPECT_EQ(Tag(pvlt), "Brisald PVLT Value AC/1:7");
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  const std::string coil0 = "function=5 address=0 value=65280 slave=7";
  ASSERT_EQ(services_.saHpiControlSet(cool_, pvlt, 28, SAHPI_CTRL_MODE_MANUAL, &state), SA_OK);
  EXPECT_EQ(Seen(coil0), 1) << peer_->Output();
  EXPECT_EQ(services_.saHpiControlSet(sens_, pvlt, 28, SAHPI_CTRL_MODE_MANUAL, &state),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES)
      << "no qhv";
  state.StateUnion.Digital = SAHPI_CTRL_STATE_OFF;
  EXPECT_EQ(services_.saHpiControlSet(cool_, pvlt, 28, SAHPI_CTRL_MODE_MANUAL, &state), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(Seen(coil0), 1) << "nothing more written";

  // The lock: no probe without its name, then by name.
  EXPECT_FALSE(modbus_.ProbeAddress(1, 9));
  EXPECT_EQ(LocalId(1, 9), -1);
  ASSERT_EQ(DiscoverAt("1:9:Yeeka15xx"), SA_OK);
  const SaHpiResourceIdT lock = Announce(1, 9);
  ASSERT_NE(lock, 0u);
  EXPECT_EQ(Tag(lock), "Yeeka Lock 15xx/1:9");
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(services_.saHpiRptEntryGetByResourceId(cool_, lock, &rpt), SA_OK);
  EXPECT_EQ(rpt.ResourceCapabilities, 0x4000020Fu);
  EXPECT_EQ(Seen("function=16 address=60 quantity=6 slave=9"), 1);
  const int64_t lockLocal = LocalId(1, 9);  // the device lock before the configuration's
  {
    std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
    AmbJson stored;
    to_json(stored, g_AmbConfig.ModbusDeviceMap);
    ASSERT_TRUE(stored.contains("265:Yeeka15xx-Yeeka Lock 15xx/1:9")) << stored.dump();
    EXPECT_EQ(stored["265:Yeeka15xx-Yeeka Lock 15xx/1:9"], lockLocal);
  }

  // Its event log through the API.
  {
    std::lock_guard<amb::cAmbRecursiveLock> hold(modbus_.Lock());
    modbus_.FindBusDevice(1, 9)->UpdateResourceEventLog();
  }
  SaHpiEventLogEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  ASSERT_EQ(services_.saHpiEventLogEntryGet(cool_, lock, SAHPI_OLDEST_ENTRY, &prev, &next, &entry, nullptr, nullptr),
            SA_OK);
  EXPECT_EQ(HpiTextBufferString(entry.Event.EventDataUnion.OemEvent.OemEventData),
            "Unlock method:IC_Card (1), card_id:0x78563412");
  EXPECT_EQ(LogCount("card_id:0x****3412"), 1);
}

TEST_F(DriversOnTheLine, SilentLockGoesFortyFiveSecondsAfterItsLastAnswer) {
  g_now = GetTimeNs();
  cAmbModbusDeviceYeekaLock15xx::Clock = &FakeNow;
  modbus_.SetCyclePeriodMs(50);
  ASSERT_EQ(DiscoverAt("1:9:Yeeka15xx"), SA_OK);
  ASSERT_EQ(LocalId(1, 9), 0);
  lastOutput_ = peer_->Output();
  peer_.reset();  // the line falls silent
  ASSERT_TRUE(WaitUntil([] { return LogCount("no response from device (1:9), deleting postponed, wait.. 45 seconds left") > 0; }))
      << apitest::LogText();
  EXPECT_EQ(LocalId(1, 9), 0) << "kept while 45 s have not passed";
  g_now = g_now.load() + 45LL * 1000000000;
  ASSERT_TRUE(WaitUntil([this] { return LocalId(1, 9) < 0; }));
  EXPECT_EQ(LogCount("cAmbModbusDeviceYeekaLock15xx::UpdateSignals: resource 0 (1:9), no response from device, delete device"),
            1);
}

}  // namespace
