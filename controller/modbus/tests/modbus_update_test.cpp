// The probe and update threads against the simulated line (amb_modbus_peer
// serving a Tolvane at interface 2, address 5 from its register image): the
// full pass, a device that stops answering and comes back, and the cycle's
// rest across a step of the wall clock.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/eal_condvar.h"
#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/modbus/drivers/modbus_device_krn30.h"
#include "controller/modbus/drivers/modbus_device_omron.h"
#include "controller/modbus/drivers/modbus_device_tolvane.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using amb::testsupport::LogCapture;

SaHpiTextBufferT Text(const std::string& text) {
  SaHpiTextBufferT t{};
  t.DataLength = static_cast<SaHpiUint8T>(text.size());
  memcpy(t.Data, text.data(), text.size());
  return t;
}

// Waits up to `seconds` for `done`.
template <typename F>
bool WaitUntil(F done, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

class ModbusUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // A configuration folder of its own: a sensor setting is saved before
    // the device takes it.
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    g_AmbConfig.Load(root_("/var/nvdata/config"));
    g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
    const nlohmann::json board = {
        {"gpiochips", {{{"base", 96}, {"ngpio", 32}, {"label", "gpio3"}}}},
        {"modbus",
         {{"slaves",
           {{{"interface", 2},
             {"address", 5},
             {"input", {{"0", {256, 2, 5, 1, 2019, 7, 14, 1, 2, 0, 0}}, {"62", {1234, 300}}}},
             {"exceptions", {{"holding", {"0x2000"}}}}}}}}}};
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    peer_ = modbustest::BoardPeer(root_.path());
    ASSERT_TRUE(peer_->WaitFor("listening")) << peer_->Output();
    modbus_.RegisterDriver("QHV30", &cAmbModbusDeviceKRN30::Probe, 0);
    modbus_.RegisterDriver("Omron", &cAmbModbusDeviceOmron::Probe, 0);
    modbus_.RegisterDriver("Tolvane", &cAmbModbusDeviceTolvane::Probe, 0);
    modbus_.SetCyclePeriodMs(300);
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1", "19200:E:8:1", nullptr, nullptr, g_AmbConfig.ModbusDeviceMap, true));
    // A silent address costs 50 ms here instead of the usual half second.
    modbus_set_response_timeout(modbus_.SerialContext(), 0, 50000);
  }
  void TearDown() override {
    if (peer_) kill(peer_->pid(), SIGCONT);
    modbus_.Terminate();
    g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
  }
  std::string StoredMap() {
    std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
    AmbJson j;
    to_json(j, g_AmbConfig.ModbusDeviceMap);
    return j.dump();
  }
  std::string Tag(uint32_t id) {
    SaHpiRptEntryT rpt{};
    if (modbus_.saHpiRptEntryGetByResourceId(0, id, &rpt) != SA_OK) return "<none>";
    return HpiTextBufferString(rpt.ResourceTag);
  }

  amb::testsupport::TempRoot root_{"modbusupdate"};
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE};
  std::unique_ptr<modbustest::Child> peer_;
  cAmbModbusSubsystem modbus_;
};

TEST_F(ModbusUpdate, FullPassAddsTheDeviceThatOnlyItsDriverClaims) {
  // Few update cycles in between: each would cost the scan a slave-change pause.
  modbus_.SetCyclePeriodMs(10000);
  ASSERT_EQ(modbus_.Discover(), SA_OK);
  ASSERT_TRUE(WaitUntil([] { return LogCapture::Contains("ProbeAllAddresses: completed\n"); }, 20))
      << LogCapture::Text();
  EXPECT_EQ(Tag(0), "Tolvane WRD-20/2:5");
  const std::string stored = StoredMap();
  EXPECT_NE(stored.find("\"517-Tolvane WRD-20/2:5\":0"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"Interface3\""), std::string::npos) << stored;
  SaHpiTextBufferT name{};
  SaHpiUint8T remembered = 9;
  ASSERT_EQ(modbus_.ambHpiPersistentResourceDriverNameGet(0, 0, &name, &remembered), SA_OK);
  EXPECT_EQ(HpiTextBufferString(name), "Tolvane");
  EXPECT_EQ(remembered, 0);
  // Omron asked 0x2000 there and was refused; the scan ended after one pass.
  EXPECT_NE(peer_->Output().find("function=3 address=8192 quantity=1 slave=5"), std::string::npos);
  // Only the slave of interface 2 answers at address 5.
  EXPECT_EQ(LogCapture::Count("found a device at iface="), 1) << LogCapture::Text();
}

TEST_F(ModbusUpdate, DeviceThatStopsAnsweringIsRemovedRememberedAndReconnectedWithItsSettings) {
  const SaHpiTextBufferT request = Text("2:5:Tolvane");
  ASSERT_EQ(modbus_.DiscoverAt(&request), SA_OK);
  ASSERT_EQ(Tag(0), "Tolvane WRD-20/2:5");
  SaHpiSensorThresholdsT thresholds{};
  thresholds.UpMajor.IsSupported = SAHPI_TRUE;
  thresholds.UpMajor.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  thresholds.UpMajor.Value.SensorFloat64 = 42.5;
  ASSERT_EQ(modbus_.saHpiSensorThresholdsSet(0, 0, 6, &thresholds), SA_OK);

  kill(peer_->pid(), SIGSTOP);
  ASSERT_TRUE(WaitUntil([] { return LogCapture::Contains("resource 0 (2:5) does not respond, deleting it"); }, 20))
      << LogCapture::Text();
  EXPECT_EQ(Tag(0), "<none>");
  EXPECT_EQ(modbus_.RememberedIds(), (std::map<uint32_t, uint32_t>{{517, 0}}));
  EXPECT_TRUE(modbus_.HasDisconnectedDevices());
  ASSERT_TRUE(WaitUntil([] { return LogCapture::Contains("probe thread started for reconnect"); }, 10));
  EXPECT_TRUE(LogCapture::Contains("there are disconnected devices, try to reconnect"));

  LogCapture::Clear();
  kill(peer_->pid(), SIGCONT);
  ASSERT_TRUE(WaitUntil([this] { return Tag(0) == "Tolvane WRD-20/2:5"; }, 20)) << LogCapture::Text();
  EXPECT_TRUE(LogCapture::Contains("cAmbModbusSubsystem::AddDevice: using resource ID=0"));
  EXPECT_TRUE(LogCapture::Contains("ProbeAllAddresses: completed, probed addresses from occupied_map only"));
  SaHpiSensorThresholdsT back{};
  ASSERT_EQ(modbus_.saHpiSensorThresholdsGet(0, 0, 6, &back), SA_OK);
  EXPECT_DOUBLE_EQ(back.UpMajor.Value.SensorFloat64, 42.5);
}

// A device that falls silent costs its pass one read's attempts, and a stop
// ends even those after the attempt under way.
TEST_F(ModbusUpdate, StopDuringTheTimeOutsOfASilentDeviceWaitsForOneAttemptAtMost) {
  // Attempts of 2 s: the stop comes in the second, so waiting out the
  // read's other three would take at least 6 s more.
  modbus_set_response_timeout(modbus_.SerialContext(), 2, 0);
  const SaHpiTextBufferT request = Text("2:5:Tolvane");
  ASSERT_EQ(modbus_.DiscoverAt(&request), SA_OK);
  LogCapture::Clear();
  kill(peer_->pid(), SIGSTOP);
  ASSERT_TRUE(WaitUntil([] { return LogCapture::Contains("failed, status=-1 errno=110"); }, 20)) << LogCapture::Text();
  const auto start = std::chrono::steady_clock::now();
  modbus_.Terminate();
  // The attempt under way, with a loaded machine's slack.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000)) << LogCapture::Text();
}

int64_t DayBehind() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() - 86'400'000'000'000LL;
}

TEST_F(ModbusUpdate, WallClockSteppedBackNeitherStallsNorHurriesTheCycle) {
  ASSERT_TRUE(WaitUntil([] { return LogCapture::Contains("SignalUpdateThread: started signal update"); }, 5));
  CvWaitForHandler::SetWallClockSource(&DayBehind);
  LogCapture::Clear();
  const auto start = std::chrono::steady_clock::now();
  // Cycles go on (a stalled one would wait a day)...
  const bool going = WaitUntil([] { return LogCapture::Count("SignalUpdateThread: started signal update") >= 5; }, 30);
  const int cycles = LogCapture::Count("SignalUpdateThread: started signal update");
  CvWaitForHandler::SetWallClockSource(nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(going) << cycles;
  // ... at their pace: a cycle with no device is all rest, one start every
  // 300 ms (one more for the cycle under way when the clock stepped).
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  EXPECT_LE(cycles, ms / 300 + 2) << ms;
}

}  // namespace
