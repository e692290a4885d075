// The controller on the standard simulated board, whose 1-Wire master holds
// one sensor module: the module as resource 1000 through the API, the
// bus-device calls, the module pulled and plugged back while it runs, and
// the 1-Wire poll interval.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "sim/sim_board.h"

namespace {

using amb::testsupport::ReadFile;

class W1ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoardFromFile(root_.path(), std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json", &error))
        << error;
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread")) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  bool WaitLog(const std::string& line) {
    for (int i = 0; i < 500; ++i) {
      if (Has(ReadFile(log_), line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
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
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1000 1"), "result=-1011\n"));
  EXPECT_TRUE(Has(ReadFile(root_("/var/nvdata/config/w1_resource_map.cfg")), "\"S123456\": 0"));
  SetSlaves("2d-0001a2b3c4d5\n28-000005e2fdc3\n26-00000a0b0c0d\n");
  EXPECT_TRUE(WaitLog("w1:AddDevice: found res=0"));
  EXPECT_TRUE(Has(Call("saHpiSensorReadingGet 1000 2"), "result=0\n"));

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

}  // namespace
