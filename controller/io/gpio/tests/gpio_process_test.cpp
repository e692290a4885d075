// The controller on the simulated board: the board resource as the API
// shows it, the reboot reason at start-up, and a prompt shutdown of the GPIO
// subsystem while an I2C status line cannot be read.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/ambc_process.h"
#include "controller/io/gpio/tests/gpio_test_env.h"

using gpiotest::GpioTest;
using amb::testsupport::ReadFile;

namespace {

// Milliseconds since midnight of each console line holding `text` ("<I>
// 15:24:02.097 ..."), oldest first.
std::vector<long> LineTimes(const std::string& log, const std::string& text) {
  std::vector<long> times;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(text) == std::string::npos || line.size() < 16) continue;
    int h = 0, m = 0, s = 0, ms = 0;
    if (sscanf(line.c_str() + 4, "%d:%d:%d.%d", &h, &m, &s, &ms) == 4) times.push_back(((h * 60L + m) * 60 + s) * 1000 + ms);
  }
  return times;
}

long LineTime(const std::string& log, const std::string& text) {
  const std::vector<long> times = LineTimes(log, text);
  return times.empty() ? -1 : times.front();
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

  // The stop is asked for once the unreadable line has been warned about.
  const std::string kWarning = "cAmbMcbI2CFaultManager::Update: cannot update state";
  const size_t seen = LineTimes(ReadFile(log), kWarning).size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LineTimes(ReadFile(log), kWarning).size() == seen && std::chrono::steady_clock::now() < deadline)
    usleep(5000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(amb::testsupport::WaitChildExit(pid, 60), 0);
  if (pid > 0) kill(pid, SIGKILL);
  const std::string text = ReadFile(log);
  const long before = LineTime(text, "Before GPIO");
  const long after = LineTime(text, "Before InletOutlet");
  ASSERT_GE(before, 0) << text;
  ASSERT_GE(after, before);
  // About one warning a second while the line stays unreadable, by the
  // controller's own time stamps: each warning is followed by a pause of a
  // second (less 100 ms for the stamps' rounding), however long the
  // controller ran.
  const std::vector<long> warnings = LineTimes(text, kWarning);
  ASSERT_GE(warnings.size(), 1u) << text;
  for (size_t i = 1; i < warnings.size(); ++i) EXPECT_GE(warnings[i] - warnings[i - 1], 900) << "warning " << i;
  // Promptly, by the controller's own stamps: within the one-second wait of
  // the readable line's watch, with 2 s more for a loaded machine.
  EXPECT_LE(after - before, 1000 + 2000);
}
