// The line scanner and editor, the command-output scanner, service control,
// the SNMP daemon reload and the kernel-change guard.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/testsupport/ambc_process.h"
#include "controller/system/service_config.h"
#include "controller/system/system_files.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

using Edit = cAmbServiceConfig::EditResult;

class ServiceFiles : public ServiceTest {
 protected:
  struct stat Stat(const std::string& path) {
    struct stat st {};
    stat(amb::SysPath(path).c_str(), &st);
    return st;
  }
};

TEST_F(ServiceFiles, EditorRewritesOnlyWhenALineChanged) {
  // The last line has no line feed; "b" holds both keys.
  WriteFile("/etc/x.conf", "a=1\nb=2 a\n# c=3\nc=4");
  chmod(amb::SysPath("/etc/x.conf").c_str(), 0600);
  const ino_t before = Inode("/etc/x.conf");
  std::vector<std::string> seen;
  const auto look = [&](std::string& line) {
    seen.push_back(line);
    return false;
  };
  EXPECT_EQ(cAmbServiceConfig::EditConfigFileLines("/etc/x.conf", {"b=", "a", "c="}, look), Edit::kNoLineChanged);
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2 a", "# c=3", "c=4"}));
  EXPECT_EQ(Inode("/etc/x.conf"), before);
  EXPECT_EQ(ReadFile("/etc/x.conf"), "a=1\nb=2 a\n# c=3\nc=4");

  // An editor that answers true without a change still rewrites: a new
  // inode, the same lines (each ending in a line feed), the same mode.
  EXPECT_TRUE(cAmbServiceConfig::UpdateConfigFileLines("/etc/x.conf", {"c=4"}, [](std::string&) { return true; }));
  EXPECT_NE(Inode("/etc/x.conf"), before);
  EXPECT_EQ(ReadFile("/etc/x.conf"), "a=1\nb=2 a\n# c=3\nc=4\n");
  EXPECT_EQ(Stat("/etc/x.conf").st_mode & 07777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(amb::SysPath("/etc/x.conf~")));

  // Set-user-id and sticky bits are not carried over.
  chmod(amb::SysPath("/etc/x.conf").c_str(), 04755 | 01000);
  EXPECT_TRUE(cAmbServiceConfig::UpdateConfigFileLines("/etc/x.conf", {"a=1"}, [](std::string& line) {
    line.clear();  // an emptied line stays as an empty line
    return true;
  }));
  EXPECT_EQ(ReadFile("/etc/x.conf"), "\nb=2 a\n# c=3\nc=4\n");
  EXPECT_EQ(Stat("/etc/x.conf").st_mode & 07777, 0755u);
}

TEST_F(ServiceFiles, AppendingTellsAMissingLineFromAFailedRewrite) {
  const auto never = [](std::string&) { return false; };
  // A missing file: nothing is created without lines to append.
  EXPECT_FALSE(cAmbServiceConfig::UpdateConfigFileLines("/etc/none.conf", {"a"}, never));
  EXPECT_FALSE(std::filesystem::exists(amb::SysPath("/etc/none.conf")));
  EXPECT_FALSE(std::filesystem::exists(amb::SysPath("/etc/none.conf~")));
  EXPECT_EQ(apitest::LogCount("Cannot open configuration file: " + amb::SysPath("/etc/none.conf")), 1);
  EXPECT_EQ(cAmbServiceConfig::EditConfigFileLines("/etc/none.conf", {"a"}, never, {"a 1"}), Edit::kAppended);
  EXPECT_EQ(ReadFile("/etc/none.conf"), "a 1\n");
  EXPECT_EQ(Stat("/etc/none.conf").st_mode & 0777, 0644u);
  EXPECT_EQ(cAmbServiceConfig::EditConfigFileLines("/etc/none.conf", {"a"}, never, {"a 2", "b 3"}), Edit::kAppended);
  EXPECT_EQ(ReadFile("/etc/none.conf"), "a 1\na 2\nb 3\n");

  // The temporary file cannot be made: a failure, never an append.
  std::filesystem::create_directory(amb::SysPath("/etc/none.conf~"));
  const auto change = [](std::string& line) { return line == "a 1" && (line = "a 9", true); };
  EXPECT_EQ(cAmbServiceConfig::EditConfigFileLines("/etc/none.conf", {"a"}, change, {"a 9"}), Edit::kFailed);
  EXPECT_EQ(cAmbServiceConfig::EditConfigFileLines("/etc/none.conf", {"x"}, never, {"x 1"}), Edit::kAppendFailed);
  EXPECT_EQ(ReadFile("/etc/none.conf"), "a 1\na 2\nb 3\n");
  EXPECT_GE(apitest::LogCount("failed to open output file: " + amb::SysPath("/etc/none.conf~")), 2);
}

TEST_F(ServiceFiles, CommandOutputArrivesInPiecesOf255Bytes) {
  const std::string line(600, 'a');
  std::vector<size_t> sizes;
  EXPECT_FALSE(cAmbServiceConfig::ParseCommandOutputLines({"/usr/bin/printf", "%s\nb\n", line}, {"a"},
                                                          [&](const std::string& piece) {
                                                            sizes.push_back(piece.size());
                                                            return false;
                                                          }));
  EXPECT_EQ(sizes, (std::vector<size_t>{255, 255, 91}));
  std::string found;
  EXPECT_TRUE(cAmbServiceConfig::ParseCommandOutputLines({"/usr/bin/printf", "x\nb\n"}, {"b"},
                                                         [&](const std::string& piece) { return found = piece, true; }));
  EXPECT_EQ(found, "b\n");
  EXPECT_FALSE(cAmbServiceConfig::ParseCommandOutputLines({"/no/such/program"}, {""}, [](const std::string&) {
    return true;
  }));
}

TEST_F(ServiceFiles, ServiceControlChoosesTheSupervisorOrTheStartScript) {
  const std::string ntpd = root_ + "/service/ntpd";
  struct Case {
    const char* supervised;
    bool stop, start;
    bool result;
    std::string recorded;
  } cases[] = {
      {"ntpd\n", true, true, true, "svc -d " + ntpd + "\nsvc -u " + ntpd + "\n"},
      {"ntpd\n", true, false, true, "svc -d " + ntpd + "\n"},
      {"ntpd\n", false, true, true, "svc -u " + ntpd + "\n"},
      {"ntpd\n", false, false, false, ""},
      // Another service whose name begins the same: the start script, whatever the flags.
      {"ntpdate\n", false, false, true, "/etc/init.d/ntpd restart\n"},
      {"", true, false, true, "/etc/init.d/ntpd restart\n"},
  };
  for (const Case& c : cases) {
    Supervise(c.supervised);
    ClearRecorded();
    EXPECT_EQ(cAmbServiceConfig::ControlService("ntpd", c.stop, c.start), c.result) << c.supervised << c.stop << c.start;
    EXPECT_EQ(Recorded(), c.recorded) << c.supervised << c.stop << c.start;
  }
  // A restart through the supervisor counts as done when "svc -u" is.
  Supervise("ntpd\n");
  WriteFile("/sim-bin/svc.status", "1\n");
  EXPECT_FALSE(cAmbServiceConfig::ControlService("ntpd", true, true));
  // No start script for the product's own services: nothing to do.
  Supervise("");
  ClearRecorded();
  EXPECT_TRUE(cAmbServiceConfig::ControlService("redfish", false, true));
  EXPECT_EQ(Recorded(), "");
  std::filesystem::remove(amb::SysPath("/etc/init.d/ntpd"));
  EXPECT_FALSE(cAmbServiceConfig::ControlService("ntpd", true, true));
}

// A child that would end on SIGHUP, standing in for another program.
pid_t OtherProgram() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
}

bool StillRuns(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void End(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST_F(ServiceFiles, SnmpdReloadOutsideTheSandboxSignalsNothing) {
  // Without a pid file the supervisor is asked.
  EXPECT_TRUE(cAmbServiceConfig::ReloadSnmpd());
  EXPECT_EQ(Recorded(), "svc -h " + root_ + "/service/snmpd\n");
  ClearRecorded();
  const pid_t other = OtherProgram();
  for (const std::string& text : {std::string(), std::string("0\n"), std::string("x\n"), std::to_string(other)}) {
    WriteFile("/var/run/snmpd.pid", text);
    EXPECT_FALSE(cAmbServiceConfig::ReloadSnmpd()) << text;
  }
  EXPECT_EQ(Recorded(), "");
  EXPECT_TRUE(StillRuns(other));
  End(other);
}

// Inside the sandbox the daemon of the pid file gets its SIGHUP; a pid file
// that names another program, or a process group, gets none.
TEST_F(ServiceFiles, SnmpdReloadSignalsOnlyTheDaemon) {
  const char* sandboxRoot = getenv("AMB_ROOT");
  if (getenv("AMB_SANDBOX") == nullptr || sandboxRoot == nullptr) GTEST_SKIP() << "needs root: not run in sim/sandbox";
  amb::SetPlatformRoot(sandboxRoot);
  ASSERT_EQ(system("/etc/init.d/snmpd start"), 0);
  const std::string pidFile = std::string(sandboxRoot) + "/var/run/snmpd.pid";
  const std::string daemon = amb::testsupport::ReadFile(pidFile);
  EXPECT_TRUE(cAmbServiceConfig::ReloadSnmpd());
  const pid_t other = OtherProgram();
  for (const std::string& text : {std::string("0\n"), std::string("-1\n"), std::to_string(other) + "\n"}) {
    std::ofstream(pidFile) << text;
    EXPECT_FALSE(cAmbServiceConfig::ReloadSnmpd()) << text;
  }
  EXPECT_TRUE(StillRuns(other));
  End(other);
  std::ofstream(pidFile) << daemon;
  amb::SetPlatformRoot(root_);
  // The daemon's pid in a root that is no sandbox: refused, logged.
  WriteFile("/var/run/snmpd.pid", daemon);
  EXPECT_FALSE(cAmbServiceConfig::ReloadSnmpd());
  EXPECT_EQ(apitest::LogCount("cAmbServiceConfig::ReloadSnmpd: refused"), 1);
}

TEST_F(ServiceFiles, KernelChangesOnlyInsideTheSandbox) {
  // This root is a private folder: its etc is not the system's.
  EXPECT_FALSE(amb::KernelChangeAllowed("test"));
  EXPECT_EQ(apitest::LogCount("test: refused: the platform root " + root_), 1);
  const char* sandbox = getenv("AMB_SANDBOX");
  const char* sandboxRoot = getenv("AMB_ROOT");
  if (sandbox == nullptr || sandboxRoot == nullptr) GTEST_SKIP() << "needs root: not run in sim/sandbox";
  amb::SetPlatformRoot(sandboxRoot);
  EXPECT_TRUE(amb::KernelChangeAllowed("test"));
  amb::SetPlatformRoot(root_);
}

TEST(StringStartsWith, ComparesThePrefixOnly) {
  EXPECT_TRUE(StringStartsWith("INTEGER: 5", "INTEGER:"));
  EXPECT_FALSE(StringStartsWith("INT", "INTEGER:"));
  EXPECT_TRUE(StringStartsWith("", ""));
  EXPECT_FALSE(StringStartsWith("integer:", "INTEGER:"));
}

}  // namespace
}  // namespace systemtest
