// The controller on the simulated board: the board resource as the API
// shows it, the reboot reason at start-up, and a prompt shutdown of the GPIO
// subsystem while an I2C status line cannot be read.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "common/testsupport/ambc_process.h"
#include "controller/io/gpio/tests/gpio_test_env.h"

using gpiotest::GpioTest;
using amb::testsupport::ReadFile;

namespace {

// Milliseconds since midnight of the console line holding `text` ("<I>
// 15:24:02.097 ..."), or -1.
long LineTime(const std::string& log, const std::string& text) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(text) == std::string::npos || line.size() < 16) continue;
    int h = 0, m = 0, s = 0, ms = 0;
    if (sscanf(line.c_str() + 4, "%d:%d:%d.%d", &h, &m, &s, &ms) == 4) return ((h * 60L + m) * 60 + s) * 1000 + ms;
  }
  return -1;
}

int Count(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(GpioTest, ControllerShowsTheBoardResourceAndStopsTheGpioSubsystemPromptly) {
  ResetCausePrints("CRASH\n");
  std::filesystem::remove(root_(Gpio(43)));
  const std::string log = root_("/ambc.log");
  const std::string sock = root_("/tmp/AmbrelController");
  pid_t pid = amb::testsupport::SpawnAmbc(root_.path(), log);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(amb::testsupport::WaitServing(sock, log, "Starting API service thread")) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("main: after PollRebootReasonSensor, state=20"), std::string::npos);

  const std::string rpt = amb::testsupport::ApiCallOutput(sock, "saHpiRptEntryGetByResourceId 3000");
  EXPECT_NE(rpt.find("1073742347 (0x4000020b)"), std::string::npos) << rpt;
  EXPECT_NE(rpt.find("Data=\"MCB\""), std::string::npos) << rpt;
  const std::string supply = amb::testsupport::ApiCallOutput(sock, "saHpiSensorReadingGet 3000 2");
  EXPECT_NE(supply.find("result=0"), std::string::npos) << supply;
  EXPECT_NE(supply.find("reply[1]={1 (0x1), 2 (0x2), 12}\nreply[2]=0 (0x0)"), std::string::npos) << supply;

  sleep(1);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(amb::testsupport::WaitChildExit(pid, 15), 0);
  if (pid > 0) kill(pid, SIGKILL);
  const std::string text = ReadFile(log);
  const long before = LineTime(text, "Before GPIO");
  const long after = LineTime(text, "Before InletOutlet");
  ASSERT_GE(before, 0) << text;
  ASSERT_GE(after, before);
  EXPECT_LE(after - before, 1300);
  // About one warning a second while the line stays unreadable.
  const int warnings = Count(text, "cAmbMcbI2CFaultManager::Update: cannot update state");
  EXPECT_GE(warnings, 1);
  EXPECT_LE(warnings, 10);
}
