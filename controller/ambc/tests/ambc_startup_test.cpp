// The controller's start-up, shutdown and endings: option parsing in
// process, and the real ambc program under a private root with recording
// stand-ins for the board's tools in its sim-bin.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/test_env.h"
#include "controller/config/config_archiver.h"
#include "controller/core/hw/board_tools.h"
#include "controller/ambc/ambc_startup.h"
#include "common/testsupport/ambc_process.h"
#include "sim/sim_board.h"
#include "sim/sim_fru_image.h"

namespace {

const std::string& kBin = amb::testsupport::kAmbBinaryDir;
using amb::testsupport::ReadFile;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

TEST(AmbcOptions, SerialAttributesLogMasksAndUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string s1, s2, s3;
  };
  const Case cases[] = {
      {{"ambc"}, "async:19200:E:8:1", "", ""},
      {{"ambc", "-s", "2:9600:N:8:1"}, "async:19200:E:8:1", "9600:N:8:1", ""},
      {{"ambc", "-s", "9600:N:8:1"}, "9600:N:8:1", "", ""},
      {{"ambc", "-s", "1:9600:N:8:1"}, "9600:N:8:1", "", ""},
      {{"ambc", "-s", "4:9600:N:8:1"}, "4:9600:N:8:1", "", ""},
      {{"ambc", "-s", "3:4800:O:7:2", "-s", "2:9600:N:8:1"}, "async:19200:E:8:1", "9600:N:8:1", "4800:O:7:2"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::vector<char*> argv = Argv(args);
    AmbcOptions options;
    char bad = 0;
    ASSERT_TRUE(AmbcParseOptions(static_cast<int>(args.size()), argv.data(), options, bad));
    EXPECT_EQ(options.SerialAttributes[0], c.s1) << c.args.back();
    EXPECT_EQ(options.SerialAttributes[1], c.s2) << c.args.back();
    EXPECT_EQ(options.SerialAttributes[2], c.s3) << c.args.back();
  }

  std::vector<std::string> args{"ambc", "-b", "-q", "-w", "-v", "0x1f", "-a", "7", "-c", "/x", "-l", "/dev/ttyS1:2"};
  std::vector<char*> argv = Argv(args);
  AmbcOptions options;
  char bad = 0;
  ASSERT_TRUE(AmbcParseOptions(static_cast<int>(args.size()), argv.data(), options, bad));
  EXPECT_TRUE(options.MaskGiven);
  EXPECT_EQ(options.Mask, 0x1f);
  EXPECT_TRUE(options.Quiet);
  EXPECT_TRUE(options.Watchdog);
  EXPECT_EQ(options.ConfigDirectory, "/x");
  EXPECT_EQ(options.ModbusDevice, "/dev/ttyS1:2");

  std::vector<std::string> unknown{"ambc", "-x"};
  argv = Argv(unknown);
  AmbcOptions other;
  EXPECT_FALSE(AmbcParseOptions(2, argv.data(), other, bad));
  EXPECT_EQ(bad, 'x');
}

TEST(AmbcBoard, MakeDirectoryPathCreatesParentsAndIgnoresATrailingSlash) {
  char dir[] = "/tmp/amb_mkdir_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  EXPECT_TRUE(MakeDirectoryPath(base + "/a/b/c/"));
  struct stat st{};
  ASSERT_EQ(stat((base + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(MakeDirectoryPath(base + "/a/b"));  // exists already
  std::ofstream(base + "/file") << "x";
  EXPECT_FALSE(MakeDirectoryPath(base + "/file/sub"));
  std::filesystem::remove_all(base);
}

TEST(AmbcStartup, MissingSectionFilesAreCreatedOwnerOnlyAndExistingOnesKept) {
  char dir[] = "/tmp/amb_cfgfiles_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  std::ofstream(base + "/users.cfg") << "[1]";
  chmod((base + "/users.cfg").c_str(), 0640);
  CreateFilesFromList(base);
  const std::vector<std::string> files = cAmbConfigArchiver::GetFileListForMask(cAmbConfigArchiver::kFullMask);
  EXPECT_EQ(files.size(), 33u);
  for (const std::string& name : files) {
    struct stat st{};
    ASSERT_EQ(stat((base + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, name == "users.cfg" ? 0640u : 0600u) << name;
  }
  EXPECT_EQ(ReadFile(base + "/users.cfg"), "[1]");
  EXPECT_FALSE(Exists(base + "/accumulated_energies.cfg"));
  EXPECT_FALSE(Exists(base + "/alarm_table.cfg"));
  std::filesystem::remove_all(base);
}

// One controller process under a private root.
class AmbcRun : public ::testing::Test {
 protected:
  // Deadlines a loaded machine meets: a controller that never serves or
  // never ends fails, a slow one does not (its stop takes up to 3 + 12 s on
  // an idle machine).
  static constexpr int kStartSeconds = 120;
  static constexpr int kStopSeconds = 60;
  void SetUp() override {
    char dir[] = "/tmp/amb_start_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    for (const char* d : {"/tmp", "/sim-bin", "/var", "/var/run", "/var/nvdata", "/var/nvdata/config", "/etc",
                          "/dev"}) {
      ASSERT_EQ(mkdir((root_ + d).c_str(), 0755), 0);
    }
    config_ = root_ + "/var/nvdata/config";
    sock_ = root_ + "/tmp/AmbrelController";
    // Recording stand-ins: one line per call into tools.log.
    for (const char* tool : {"svc", "reboot", "reset_cause", "fw_setenv", "kestrun"}) {
      const std::string path = root_ + "/sim-bin/" + tool;
      std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> " << root_ << "/tools.log\n";
      chmod(path.c_str(), 0755);
    }
  }
  void TearDown() override {
    for (pid_t* p : {&pid_, &second_}) {
      if (*p > 0) {
        kill(*p, SIGKILL);
        waitpid(*p, nullptr, 0);
      }
    }
    std::filesystem::remove_all(root_);
  }

  pid_t Spawn(const std::vector<std::string>& extra, const std::string& log) {
    return amb::testsupport::SpawnAmbc(root_, log, extra);
  }
  // Starts the controller and waits until it serves (its socket exists).
  void Start(const std::vector<std::string>& extra = {}) {
    log_ = root_ + "/ambc.log";
    pid_ = Spawn(extra, log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitServing()) << ReadFile(log_);
  }
  bool WaitServing(int seconds = kStartSeconds) {
    return amb::testsupport::WaitServing(sock_, log_, "Starting API service thread", seconds);
  }
  // Exit status of `pid` within `seconds`, else -1.
  static int WaitExit(pid_t& pid, int seconds) { return amb::testsupport::WaitChildExit(pid, seconds); }
  std::string ApiCall(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }
  // Positions of `lines` in the log, each searched after the one before.
  static bool InOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
      at = log.find(l, at);
      if (at == std::string::npos) {
        ADD_FAILURE() << "missing or out of order: " << l;
        return false;
      }
    }
    return true;
  }

  std::string root_, config_, sock_, log_;
  pid_t pid_ = -1;
  pid_t second_ = -1;
};

TEST_F(AmbcRun, UnknownOptionPrintsItAndExits1) {
  log_ = root_ + "/ambc.log";
  pid_ = Spawn({"-x"}, log_);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 1);
  EXPECT_NE(ReadFile(log_).find("Unknown option: 'x'\n"), std::string::npos) << ReadFile(log_);
}

TEST_F(AmbcRun, FirstStartCreatesSectionFilesAndMarkerThenSigtermShutsDownInOrder) {
  Start();
  // Pid file: the pid and a newline.
  EXPECT_EQ(ReadFile(root_ + "/var/run/AmbrelController.pid"), std::to_string(pid_) + "\n");

  // Every component's section file exists; the two that no component
  // selects are not created.
  const std::vector<std::string> files = cAmbConfigArchiver::GetFileListForMask(cAmbConfigArchiver::kFullMask);
  EXPECT_EQ(files.size(), 33u);
  for (const std::string& name : files) {
    struct stat st{};
    ASSERT_EQ(stat((config_ + "/" + name).c_str(), &st), 0) << name;
  }
  EXPECT_FALSE(Exists(config_ + "/accumulated_energies.cfg"));
  EXPECT_FALSE(Exists(config_ + "/alarm_table.cfg"));

  // No "serial_number.cfg" at start: first load, marker created, no reboot.
  std::string log = ReadFile(log_);
  EXPECT_NE(log.find("main(): factory reset or the first system load occured"), std::string::npos) << log;
  EXPECT_TRUE(Exists(root_ + "/etc/.up-to-date"));
  const std::string tools = ReadFile(root_ + "/tools.log");
  EXPECT_EQ(tools.find("reboot"), std::string::npos) << tools;
  EXPECT_EQ(tools.find("kestrun"), std::string::npos) << tools;
  EXPECT_NE(tools.find("reset_cause -a"), std::string::npos) << tools;
  // Missing serial attribute entries take the default.
  EXPECT_NE(log.find("Modbus: serial attributes for if=1 parsed to 19200 baud, parity=E, 8 data bits, 1 stop bits, "
                     "ascii=0, async=1"),
            std::string::npos);
  for (const char* n : {"2", "3"}) {
    EXPECT_NE(log.find(std::string("Modbus: serial attributes for if=") + n +
                       " parsed to 19200 baud, parity=E, 8 data bits, 1 stop bits, ascii=0"),
              std::string::npos)
        << n;
  }

  // A second controller on the same root refuses to run.
  const std::string second_log = root_ + "/second.log";
  second_ = Spawn({}, second_log);
  EXPECT_EQ(WaitExit(second_, kStopSeconds), 1);
  EXPECT_NE(ReadFile(second_log).find("Another Ambrel Controller with pid=" + std::to_string(pid_) +
                                      " is running, exiting"),
            std::string::npos)
      << ReadFile(second_log);
  EXPECT_EQ(ReadFile(root_ + "/var/run/AmbrelController.pid"), std::to_string(pid_) + "\n");

  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0);
  log = ReadFile(log_);
  InOrder(log, {"Starting API service thread", "Caught Terminated signal, exiting normally",
                "Completed API service thread", "Before GPIO", "Before InletOutlet", "Before W1", "Before Modbus",
                "After Modbus", "After alarm table"});
}

TEST_F(AmbcRun, ConfigurationPackageIsAppliedDeletedAndRebootFollowsTheSerialCheck) {
  std::ofstream(config_ + "/config_update.tgz") << "package";
  Start();
  EXPECT_FALSE(Exists(config_ + "/config_update.tgz"));
  const std::string tools = ReadFile(root_ + "/tools.log");
  InOrder(tools, {"kestrun " + config_ + "/config_update.tgz\n", "svc -d /service/snmpd\n", "reset_cause \n",
                  "reset_cause -s\n", "reboot \n", "reset_cause -a\n"});
  EXPECT_TRUE(Exists(config_ + "/reboot1"));
  const std::string log = ReadFile(log_);
  InOrder(log, {"Applying new AMBC configuration", "main(): new AMBC configuration has been applied",
                "Reboot requested from configuration update scenario 1", "AMBC configuration successfully loaded",
                "main(): cfg_product_serial_number", "calling reboot to apply new AMBC configuration"});
  // The stand-in reboot returned: the controller went on and serves.
  EXPECT_EQ(WaitExit(pid_, 0), -1);
}

TEST_F(AmbcRun, UnreadableInventoryKeepsTheStoredSerialNumber) {
  std::ofstream(config_ + "/serial_number.cfg") << "{\"SerialNumber\": \"PDU-1234\"}";
  std::ofstream(root_ + "/etc/.up-to-date") << "";
  Start();
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("failed to load Serial Number from FRU Information"), std::string::npos) << log;
  EXPECT_EQ(log.find("S/N has been changed"), std::string::npos) << log;
  EXPECT_NE(ReadFile(config_ + "/serial_number.cfg").find("PDU-1234"), std::string::npos);
  const std::string tools = ReadFile(root_ + "/tools.log");
  EXPECT_EQ(tools.find("kestrun"), std::string::npos) << tools;
  EXPECT_EQ(tools.find("reboot"), std::string::npos) << tools;
}

TEST_F(AmbcRun, RestartFromARootSessionReExecutesWithTheSamePid) {
  if (geteuid() != 0) GTEST_SKIP() << "root sessions only";
  Start({"-v", "7"});
  const pid_t pid = pid_;
  // The controller goes before the session is closed again.
  const std::string answer = ApiCall("ambHpiRestart");
  EXPECT_EQ(answer.rfind("session=1\nresult=0\n", 0), 0u) << answer;
  // The new image logs its start again into the same output (a loaded
  // machine may take a while to start it).
  bool restarted = false;
  for (int i = 0; i < 6000 && !restarted; ++i) {
    const std::string log = ReadFile(log_);
    const size_t first = log.find("Starting API service thread");
    restarted = first != std::string::npos && log.find("Starting API service thread", first + 1) != std::string::npos;
    usleep(10000);
  }
  ASSERT_TRUE(restarted) << ReadFile(log_);
  EXPECT_EQ(WaitExit(pid_, 0), -1);  // still the same child process
  EXPECT_NE(ReadFile(log_ + ".err").find("Restarting " + kBin + "/controller/ambc"), std::string::npos);
  EXPECT_EQ(ReadFile(root_ + "/var/run/AmbrelController.pid"), std::to_string(pid) + "\n");
  const std::string log = ReadFile(log_);
  EXPECT_EQ(log.find("First start after reboot", log.find("Completed API service thread")), std::string::npos);
  // Serves again once the new image has made its socket.
  std::string again;
  for (int i = 0; i < 6000 && again.find("session=") != 0; ++i) {
    again = ApiCall("saHpiDomainInfoGet");
    if (again.find("session=") != 0) usleep(10000);
  }
  EXPECT_EQ(again.find("session="), 0u) << again;
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0);
}

TEST_F(AmbcRun, RebootAndFactoryResetEndWithTheBoardReboot) {
  if (geteuid() != 0) GTEST_SKIP() << "root sessions only";
  Start();
  // Saves cut short by a kill leave their temporary files; one of a users
  // save holds password hashes. The factory reset takes them too.
  std::ofstream(config_ + "/users.cfg~Zq81xP") << "{\"users\": [{\"hash\": \"$6$secret\"}]}";
  const std::string answer = ApiCall("ambHpiReset");
  EXPECT_EQ(answer.rfind("session=1\nresult=0\n", 0), 0u) << answer;
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0);
  const std::string tools = ReadFile(root_ + "/tools.log");
  InOrder(tools, {"fw_setenv erase_config 1\n", "reset_cause -s\n", "reboot \n"});
  EXPECT_TRUE(Exists(config_ + "/reboot2"));
  EXPECT_FALSE(Exists(config_ + "/global.cfg"));  // every section file erased
  EXPECT_FALSE(Exists(config_ + "/users.cfg~Zq81xP"));
}

// Leftovers of saves that a kill cut short are gone once the controller has
// started; a file that only looks alike stays.
TEST_F(AmbcRun, StartUpRemovesTheTemporaryFilesOfSaves) {
  std::ofstream(config_ + "/global.cfg~a1B2c3") << "{\"Loca";
  std::ofstream(config_ + "/users.cfg~Zq81xP") << "{\"hash\": \"$6$x\"}";
  std::ofstream(config_ + "/notes.cfg~keep") << "mine";
  Start();
  for (const auto& entry : std::filesystem::directory_iterator(config_)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name.find(".cfg~") == std::string::npos || name == "notes.cfg~keep") << name;
  }
  EXPECT_TRUE(Exists(config_ + "/notes.cfg~keep"));
}

// The system FRU file with the given product serial number; `cut` ends the
// product area before its serial field.
void WriteSystemFru(const std::string& path, const std::string& serial, bool cut) {
  std::vector<uint8_t> image;
  if (!cut) {
    amb::sim::FruImageContent c;
    c.product = amb::sim::FruProductArea{"Quenda", "iPDU", "QP-1", "A1", serial, "", ""};
    std::string error;
    ASSERT_TRUE(amb::sim::BuildFruImage(c, &image, &error)) << error;
  } else {
    // Header (product area at 8), then version, length 3 x 8, English,
    // manufacturer, name, part number, version, end: no serial field.
    image = {1, 0, 0, 0, 1, 0, 0, 0xFE, 1, 3, 25, 0xC2, 'Q', 'u', 0xC1, 'i', 0xC1, 'P', 0xC1, 'A', 0xC1, 0, 0, 0};
    unsigned sum = 0;
    for (size_t i = 8; i + 1 < image.size(); ++i) sum += image[i];
    image.back() = static_cast<uint8_t>(-sum);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
}

TEST_F(AmbcRun, SerialThatDiffersFromTheStoredOneRunsTheSwapProcedure) {
  WriteSystemFru(root_ + "/var/nvdata/system_fru_info", "QP-NEW-0002", false);
  std::ofstream(config_ + "/serial_number.cfg") << "{\"SerialNumber\": \"QP-OLD-0001\"}";
  std::ofstream(root_ + "/etc/.up-to-date") << "";
  Start();
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("S/N has been changed FRU:\"QP-NEW-0002\",Config:\"QP-OLD-0001\""), std::string::npos) << log;
  InOrder(log, {"configuration update due hotswap initiated", "Reboot requested from configuration update scenario 2",
                "calling reboot to apply new AMBC configuration"});
  InOrder(ReadFile(root_ + "/tools.log"), {"kestrun -f -e\n", "svc -d /service/snmpd\n", "reboot \n"});
  EXPECT_NE(ReadFile(config_ + "/serial_number.cfg").find("QP-NEW-0002"), std::string::npos);
}

TEST_F(AmbcRun, EmptySerialCountsAsUnreadable) {
  WriteSystemFru(root_ + "/var/nvdata/system_fru_info", "", true);
  const std::string stored = "{\"SerialNumber\": \"QP-OLD-0001\"}";
  std::ofstream(config_ + "/serial_number.cfg") << stored;
  std::ofstream(root_ + "/etc/.up-to-date") << "";
  Start();
  const std::string log = ReadFile(log_);
  EXPECT_EQ(log.find("S/N has been changed"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(config_ + "/serial_number.cfg"), stored);
  const std::string tools = ReadFile(root_ + "/tools.log");
  EXPECT_EQ(tools.find("kestrun"), std::string::npos) << tools;
  EXPECT_EQ(tools.find("reboot"), std::string::npos) << tools;
}

// A text the store cannot write is refused before anything changes, so the
// global section stays saveable: the next change is answered, stored and
// kept across a restart.
TEST_F(AmbcRun, UnstorableTextIsRefusedAndLaterChangesAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "root sessions only";
  Start();
  for (const char* call : {"ambHpiAssetTagSet", "ambHpiLocationSet", "ambHpiDeviceDescriptionSet",
                           "ambHpiResourceDescriptionSet 0", "ambHpiGroupCreate", "ambHpiInstrumentNameSet 0 2 1",
                           "ambHpiInstrumentDescriptionSet 0 2 1"}) {
    EXPECT_EQ(ApiCall(std::string(call) + " t:$(printf 'A\\377\\376')"), "session=1\nresult=-1009\n") << call;
  }
  EXPECT_EQ(ApiCall("ambHpiLocationSet t:Rack-7"), "session=1\nresult=0\n");
  EXPECT_NE(ReadFile(config_ + "/global.cfg").find("Rack-7"), std::string::npos) << ReadFile(config_ + "/global.cfg");
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  ASSERT_EQ(WaitExit(pid_, kStopSeconds), 0);
  unlink(sock_.c_str());  // the new controller's socket, not the old one
  Start();
  std::string location;
  for (int i = 0; i < 500 && location.find("session=") != 0; ++i) {
    location = ApiCall("ambHpiLocationGet");
    if (location.find("session=") != 0) usleep(10000);
  }
  EXPECT_NE(location.find("Data=\"Rack-7\""), std::string::npos) << location;
  EXPECT_NE(ApiCall("ambHpiAssetTagGet").find("DataLength=0"), std::string::npos);
}

// The standard simulated board carries the product's FRU image: resource
// 0's inventory shows it, and "-w" strobes the board's watchdog stand-in.
TEST_F(AmbcRun, StandardBoardShowsTheProductInventory) {
  std::string error;
  const std::string pdu = std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json";
  ASSERT_TRUE(amb::sim::BuildBoardFromFile(root_, pdu, &error)) << error;
  Start({"-w"});
  EXPECT_NE(ApiCall("ambHpiGetManufacturer").find("Data=\"Quenda\""), std::string::npos);
  EXPECT_NE(ApiCall("ambHpiGetSerialNumber").find("Data=\"QP24060042\""), std::string::npos);
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0);
  const std::string strobes = ReadFile(root_ + "/dev/watchdog");
  ASSERT_GE(strobes.size(), 2u);
  EXPECT_EQ(strobes.back(), 'V');
}

// A board description with a wrongly typed entry is refused with a message
// naming the entry; the controller runs on without the simulated buses.
TEST_F(AmbcRun, BrokenBoardDescriptionIsReportedNotFatal) {
  ASSERT_EQ(mkdir((root_ + "/sim").c_str(), 0755), 0);
  std::ofstream(root_ + "/sim/board.json") << R"({"i2c": [{"bus": 6, "address": 80, "type": 5}]})";
  for (const char* bus : {"/dev/i2c-0", "/dev/i2c-6"}) std::ofstream(root_ + bus) << "";
  Start();
  EXPECT_NE(ReadFile(log_).find("i2c entry 0: \"type\" is not a text"), std::string::npos) << ReadFile(log_);
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0);
}

// Handlers are in from the first step: a stop 0.2 s after start ends the
// controller in order, the watchdog disarmed.
TEST_F(AmbcRun, SigtermDuringStartUpEndsInOrder) {
  std::ofstream(root_ + "/dev/watchdog") << "";
  log_ = root_ + "/ambc.log";
  pid_ = Spawn({"-w"}, log_);
  ASSERT_GT(pid_, 0);
  usleep(200000);
  // A sanitizer's run-time can take longer than that before main: the stop
  // is sent once the controller catches SIGTERM (its first step).
  for (int i = 0; i < 500; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    unsigned long long caught = 0;
    while (std::getline(status, line))
      if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
    if (caught & (1ull << (SIGTERM - 1))) break;
    usleep(10000);
  }
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0) << ReadFile(log_);
  const std::string strobes = ReadFile(root_ + "/dev/watchdog");
  if (!strobes.empty()) {
    EXPECT_EQ(strobes.back(), 'V') << strobes;
  }
  EXPECT_NE(ReadFile(log_).find("Completed API service thread"), std::string::npos) << ReadFile(log_);
}

TEST_F(AmbcRun, WatchdogIsStrobedAndDisarmedAtShutdown) {
  std::ofstream(root_ + "/dev/watchdog") << "";
  Start({"-w"});
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid_, kStopSeconds), 0);
  const std::string strobes = ReadFile(root_ + "/dev/watchdog");
  ASSERT_GE(strobes.size(), 2u);
  EXPECT_EQ(strobes.front(), '0');
  EXPECT_EQ(strobes.back(), 'V');
}

}  // namespace
