// The device and maintenance calls through a real controller process under
// a test root, called over its API socket by the amb_apicall aid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "controller/config/config_archive_tgz.h"

namespace {

const std::string kBin = AMB_BINARY_DIR;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class DeviceCallsOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/amb_devcalls_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    for (const char* d : {"/tmp", "/sim-bin", "/var/nvdata", "/etc", "/usr/share/zoneinfo/Europe"})
      std::filesystem::create_directories(root_ + d);
    std::ofstream(root_ + "/usr/share/zoneinfo/UTC") << "TZif2 UTC";
    std::filesystem::create_symlink(root_ + "/usr/share/zoneinfo/UTC", root_ + "/etc/localtime");
    const std::string rupgrade = root_ + "/sim-bin/rupgrade";
    std::ofstream(rupgrade) << "#!/bin/sh\nprintf 'rupgrade\\n--\\nKernel 5.10\\nRootFS 23.4\\nApplic 1.0.17\\n'\n";
    chmod(rupgrade.c_str(), 0755);
    sock_ = root_ + "/tmp/AmbrelController";
    log_ = root_ + "/ambc.log";
    const std::string bin = kBin + "/controller/ambc";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("AMB_ROOT", root_.c_str(), 1);
      if (freopen(log_.c_str(), "w", stdout) == nullptr) _exit(126);
      execl(bin.c_str(), bin.c_str(), nullptr);
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
    struct stat st {};
    for (int i = 0; i < 1000; ++i) {
      if (stat(sock_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) break;
      usleep(10000);
    }
    ASSERT_TRUE(S_ISSOCK(st.st_mode)) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }
  // amb_apicall's output for `args` (test constants only).
  std::string ApiCall(const std::string& args) {
    std::string out;
    FILE* f = popen((kBin + "/amb_apicall -S " + sock_ + " " + args + " 2>&1").c_str(), "r");
    if (f == nullptr) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
  }

  std::string root_, sock_, log_;
  pid_t pid_ = -1;
};

TEST_F(DeviceCallsOverSocket, ForcedArchiveFirmwareImageAndZoneChecks) {
  // A root peer's session holds every privilege.
  EXPECT_EQ(ApiCall("-k ambHpiForcedConfigWriteStart 16777216"), "session=1\nresult=-1009\n");
  EXPECT_EQ(ApiCall("-k ambHpiForcedConfigWriteStart 1024"), "session=2\nresult=0\nreply[1]=1\n");
  bool done = false;
  for (int i = 0; i < 500 && !done; ++i) {
    done = ApiCall("ambHpiForcedConfigWriteCompleted 1").find("reply[1]=1 (0x1)") != std::string::npos;
    if (!done) usleep(20000);
  }
  ASSERT_TRUE(done);
  const std::string archive = root_ + "/tmp/config_saved_1.tgz";
  struct stat st {};
  ASSERT_EQ(lstat(archive.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  std::set<std::string> names;
  const int in = open(archive.c_str(), O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  std::string error;
  EXPECT_TRUE(amb::FilterTarGz(in, out, [&names](const std::string& n) {
    names.insert(n);
    return false;
  }, &error)) << error;
  close(in);
  close(out);
  EXPECT_EQ(names, (std::set<std::string>{"rules.cfg", "action_lists.cfg"}));

  EXPECT_NE(ApiCall("ambHpiGetFirmwareImageVersion").find("Data=\"5.10; 23.4; 1.0.17\""), std::string::npos);

  const std::string before = std::filesystem::read_symlink(root_ + "/etc/localtime").string();
  EXPECT_NE(ApiCall("ambHpiDateTimeSet t: t:Mars/Olympus").find("result=-1011"), std::string::npos);
  EXPECT_NE(ApiCall("ambHpiDateTimeSet t: t:../../../../etc/passwd").find("result=-1009"), std::string::npos);
  EXPECT_EQ(std::filesystem::read_symlink(root_ + "/etc/localtime").string(), before);
}

}  // namespace
