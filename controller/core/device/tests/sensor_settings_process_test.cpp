// Sensor settings through the controller on the standard simulated board
// whose non-volatile partition is a small tmpfs that the test fills: a
// setting that cannot be saved is refused, through amb_apicall and the
// shell, and what the controller shows, before and after a restart, is what
// it had.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/readings.h"
#include "common/testsupport/small_partition.h"
#include "common/testsupport/test_env.h"

namespace {

using amb::testsupport::FloatReading;

class SensorSettingsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root_));
    partition_.emplace(root_ + "/var/nvdata", 1 << 20);
    if (!partition_->Failure().empty()) GTEST_SKIP() << partition_->Failure();
  }
  void TearDown() override { Stop(); }

  void Start() {
    pid_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log");
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(socket_, root_ + "/ambc.log", "AMB API: server socket created", 120))
        << amb::testsupport::ReadFile(root_ + "/ambc.log");
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (amb::testsupport::WaitChildExit(pid_, 60) < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(socket_, args); }
  // The shell's output and exit status.
  std::string Shell(const std::string& args) {
    return amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + amb::testsupport::kAmbBinaryDir +
                                           "/ambcli " + args + " 2>&1; echo \"exit $?\"");
  }
  // What the controller shows of the sensor: its thresholds and its RDR.
  std::string Shown() { return Call(kThresholdsGet) + Call(kRdrGet); }

  // The outlet current sensor the shell's threshold example names.
  static constexpr const char* kThresholdsGet = "saHpiSensorThresholdsGet 4002 313";
  static constexpr const char* kRdrGet = "saHpiRdrGetByInstrumentId 4002 2 313";

  amb::testsupport::TempRoot tempRoot_{"amb_fullnv"};
  const std::string root_ = tempRoot_.path();
  const std::string socket_ = root_ + "/tmp/AmbrelController";
  std::optional<amb::testsupport::SmallPartition> partition_;
  pid_t pid_ = -1;
};

TEST_F(SensorSettingsProcess, ASettingTheFullPartitionCannotTakeIsRefusedAndKept) {
  // The sensor's upper thresholds with another minor one and a hysteresis.
  SaHpiSensorThresholdsT thresholds{};
  thresholds.UpCritical = FloatReading(16);
  thresholds.UpMajor = FloatReading(14.4);
  thresholds.UpMinor = FloatReading(6.6);
  thresholds.PosThdHysteresis = FloatReading(0.5);
  const std::string setThresholds =
      "saHpiSensorThresholdsSet 4002 313 " + amb::testsupport::RecordArg(&kMarshal_SaHpiSensorThresholdsT, &thresholds);
  const std::string setName = "ambHpiInstrumentNameSet 4002 2 313 't:Feed A'";

  Start();
  const std::string before = Shown();
  ASSERT_NE(before.find("result=0"), std::string::npos) << before;
  ASSERT_TRUE(partition_->Fill());
  EXPECT_NE(Call(setThresholds).find("result=-1004"), std::string::npos);
  EXPECT_NE(Call(setName).find("result=-1004"), std::string::npos);
  const std::string shell = Shell("sensor threshold set 4002 313 umn 6.6 phy 0.5");
  EXPECT_NE(shell.find("saHpiSensorThresholdsSet returned INTERNAL_ERROR (-1004)"), std::string::npos)
      << shell;
  EXPECT_EQ(shell.find("exit 0"), std::string::npos) << shell;
  EXPECT_EQ(Shown(), before);
  Stop();
  Start();
  EXPECT_EQ(Shown(), before);

  // With room again the same calls are saved and kept.
  partition_->Empty();
  EXPECT_NE(Call(setThresholds).find("result=0"), std::string::npos);
  EXPECT_NE(Call(setName).find("result=0"), std::string::npos);
  const std::string changed = Shown();
  EXPECT_NE(changed, before);
  Stop();
  Start();
  EXPECT_EQ(Shown(), changed);
}

}  // namespace
