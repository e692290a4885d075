// The controller on the standard simulated board, whose 1-Wire master holds
// two sensor modules: the first as resource 1000 through the API, the
// bus-device calls, the module pulled and plugged back while it runs, and
// the 1-Wire poll interval; the second (1001) with its switch chips set and
// read through the API and its bridged pressure sensor read over the
// simulated I2C bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/amb_client.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"

namespace {

using amb::testsupport::ReadFile;

class W1ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The standard board, with each device's transfers counted.
    nlohmann::json board = nlohmann::json::parse(ReadFile(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json"));
    board["transfer_counts"] = true;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread")) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  bool WaitLog(const std::string& line, int count = 1) {
    for (int i = 0; i < 500; ++i) {
      if (Count(line) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int Count(const std::string& line) {
    const std::string text = ReadFile(log_);
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
  void SetSlaves(const std::string& text) {
    ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), "w1_bus_master1/w1_master_slaves", text));
  }

  amb::testsupport::TempRoot root_{"w1proc"};
  const std::string log_ = root_("/ambc.log");
  const std::string sock_ = root_("/tmp/AmbrelController");
  pid_t pid_ = -1;
};

TEST_F(W1ProcessTest, ModuleIsResource1000AndFollowsTheBus) {
  EXPECT_TRUE(Has(ReadFile(log_), "W1 initialized=1"));
  // The last sensor of the first pass: every module has been read.
  ASSERT_TRUE(WaitLog("cAmbBridgedSM9336::ReadValue: returned cached values"));
  const std::string rpt = Call("saHpiRptEntryGetByResourceId 1000");
  EXPECT_TRUE(Has(rpt, "1073742347 (0x4000020b)")) << rpt;
  EXPECT_TRUE(Has(rpt, "Data=\"Sensor Module 123456\"")) << rpt;
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1000 1"), "reply[1]={1 (0x1), 2 (0x2), 23.1}\n"));
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1000 2"), "reply[1]={1 (0x1), 2 (0x2), 50}\n"));

  const std::string listed = Call("ambHpiPersistentResourcesGet 0");
  EXPECT_TRUE(Has(listed, "result=0\n")) << listed;
  EXPECT_TRUE(Has(listed, "reply[2]=1000 (0x3e8)")) << listed;
  EXPECT_TRUE(Has(listed, "Data=\"1-wire Sensor 123456\"")) << listed;
  // The other subsystems remember nothing: the listing ends there.
  EXPECT_TRUE(Has(Call("ambHpiPersistentResourcesGet 65536"), "result=-1011\n"));
  EXPECT_TRUE(Has(Call("ambHpiPersistentResourceDelete 1000"), "result=-1022\n"));
  EXPECT_TRUE(Has(Call("ambHpiPersistentResourceDriverNameGet 1000"), "result=-1002\n"));
  EXPECT_TRUE(Has(Call("ambHpiPersistentResourceDelete 1999"), "result=-1011\n"));

  SetSlaves("28-000005e2fdc3\n26-00000a0b0c0d\n");
  EXPECT_TRUE(WaitLog("Slave 2d-0001a2b3c4d5 deleted from master 1"));
  // The removal reaches the API services as a well-formed event.
  EXPECT_TRUE(WaitLog("Deleted resource 0 from low interface"));
  EXPECT_FALSE(Has(ReadFile(log_), "MergeEntityPath"));
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1000 1"), "result=-1011\n"));
  EXPECT_TRUE(Has(ReadFile(root_("/var/nvdata/config/w1_resource_map.cfg")), "\"S123456\": 0"));
  SetSlaves("2d-0001a2b3c4d5\n28-000005e2fdc3\n26-00000a0b0c0d\n");
  EXPECT_TRUE(WaitLog("w1:AddDevice: found res=0"));
  // The line comes before the module is back in the resource map: its
  // sensors answer soon after.
  std::string reading;
  for (int i = 0; i < 300 && !Has(reading = Call("saHpiSensorReadingGet 1000 2"), "result=0\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(Has(reading, "result=0\n")) << reading;

  EXPECT_TRUE(Has(Call("ambHpiW1PollIntervalSet 10000"), "result=0\n"));
  EXPECT_TRUE(Has(Call("ambHpiW1PollIntervalGet"), "reply[1]=10000 (0x2710)"));
  EXPECT_TRUE(Has(ReadFile(root_("/var/nvdata/config/global.cfg")), "\"W1PollDelay\": 10000"));
  EXPECT_TRUE(Has(Call("ambHpiW1PollIntervalSet 10001"), "result=-1009\n"));
  EXPECT_TRUE(Has(Call("ambHpiW1PollIntervalGet"), "reply[1]=10000 (0x2710)"));

  // The polling thread is in its ten-second pause: the stop does not wait for it.
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(amb::testsupport::WaitChildExit(pid_, 8), 0);
  pid_ = -1;
  EXPECT_TRUE(Has(ReadFile(log_), "1Wire terminated"));
}

TEST_F(W1ProcessTest, SwitchChipsAndBridgedPressureSensorThroughTheApi) {
  constexpr const char* kDS2406 = "12-000000a1b2c3";
  constexpr int kBus = 5, kAddress = 0x6C;
  const std::string rpt = Call("saHpiRptEntryGetByResourceId 1001");
  EXPECT_TRUE(Has(rpt, "Data=\"IO Module 654321\"")) << rpt;
  EXPECT_TRUE(Has(ReadFile(log_), "cAmbW1DS28E17Device::cAmbW1DS28E17Device: associated with I2C bus 5"));
  EXPECT_TRUE(Has(ReadFile(log_), "cAmbW1DS28E17Device::AddKnownDevices: device Bridged SM9336 (5:0x6c) has been added"));

  // A control set by a client lands in the chip's "output" file.
  SaHpiSessionIdT session = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr), SA_OK);
  ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), std::string(kDS2406) + "/state", std::string(1, '\x01')));
  SaHpiCtrlStateT on{};
  on.Type = SAHPI_CTRL_TYPE_DIGITAL;
  on.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  EXPECT_EQ(saHpiControlSet(session, 1001, 4, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  EXPECT_EQ(amb::sim::ReadW1File(root_.path(), std::string(kDS2406) + "/output"), std::string(1, '\x03'));
  on.StateUnion.Digital = SAHPI_CTRL_STATE_PULSE_ON;
  EXPECT_EQ(saHpiControlSet(session, 1001, 4, SAHPI_CTRL_MODE_MANUAL, &on), SA_ERR_HPI_INVALID_PARAMS);
  saHpiSessionClose(session);
  // The DS2413's "state" A5: both pins high.
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1001 6"), "reply[2]=2 (0x2)"));

  // New counts while the controller runs: 0 degrees C and -249.995 Pa.
  const uint8_t counts[] = {0x0F, 0x3E, 0x9A, 0x19, 0x00, 0x00};
  ASSERT_TRUE(amb::sim::PokeDevice(kBus, kAddress, 0x2E, counts, sizeof counts));
  ASSERT_TRUE(WaitLog("I2CReadWrite, buf:0F 3E 9A 19 00 00"));
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1001 9"), "reply[1]={1 (0x1), 2 (0x2), -250}\n"));
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1001 10"), "reply[1]={1 (0x1), 2 (0x2), 0}\n"));

  // Each pass makes one transfer (the probe was the first); the second
  // sensor of the pass and the API reads take none.
  ASSERT_TRUE(WaitLog("cAmbBridgedSM9336::ReadValue: I2CReadWrite, buf:", 3));
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int reads = Count("cAmbBridgedSM9336::ReadValue: I2CReadWrite, buf:");
    const long transfers = amb::sim::DeviceTransferCount(root_.path(), kBus, kAddress);
    const int cached = Count("cAmbBridgedSM9336::ReadValue: returned cached values");
    if (reads != Count("cAmbBridgedSM9336::ReadValue: I2CReadWrite, buf:")) continue;  // a pass ran meanwhile
    EXPECT_EQ(transfers, reads + 1);
    EXPECT_GE(cached, reads - 1);
    break;
  }

  // The sensor stops answering: every attempt is logged, the last values stay.
  nlohmann::json board = nlohmann::json::parse(ReadFile(root_("/sim/board.json")));
  for (auto& d : board["i2c"])
    if (d["bus"] == kBus) d["fault"] = 110;
  const std::string tmp = root_("/sim/board.json.new");
  std::ofstream(tmp) << board.dump(2) << "\n";
  std::filesystem::rename(tmp, root_("/sim/board.json"));
  ASSERT_TRUE(WaitLog("cAmbBridgedI2CDevice::I2CReadWrite: failed at smb_i2c_rdwr_locked, bus=5, device=108, errno=110", 2));
  EXPECT_TRUE(Has(ReadFile(log_), "cAmbBridgedSM9336::ReadValue: I2CReadWrite failed"));
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1001 9"), "reply[1]={1 (0x1), 2 (0x2), -250}\n"));
}

}  // namespace
