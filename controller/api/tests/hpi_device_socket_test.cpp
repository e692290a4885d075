// The device and maintenance calls through a real controller process under
// a test root, called over its API socket by the amb_apicall aid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <fstream>
#include <set>
#include <string>

#include "common/testsupport/ambc_process.h"
#include "controller/config/config_archive_tgz.h"

namespace {

using amb::testsupport::ReadFile;

// Each test gets its own temporary root and its own controller process, so reservation numbers,
// sessions and files start afresh and the expected outputs can name exact values.
class DeviceCallsOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/amb_devcalls_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    for (const char* d : {"/tmp", "/sim-bin", "/var/nvdata", "/etc", "/usr/share/zoneinfo/Europe"})
      std::filesystem::create_directories(root_ + d);
    // The zone link starts at UTC. The test of refused zones compares its target before and after,
    // so it has to exist before the controller is called.
    std::ofstream(root_ + "/usr/share/zoneinfo/UTC") << "TZif2 UTC";
    std::filesystem::create_symlink(root_ + "/usr/share/zoneinfo/UTC", root_ + "/etc/localtime");
    const std::string rupgrade = root_ + "/sim-bin/rupgrade";
    // Two heading lines come before the three version lines. The image version call takes the
    // second word of each version line, which gives "5.10; 23.4; 1.0.17".
    std::ofstream(rupgrade) << "#!/bin/sh\nprintf 'rupgrade\\n--\\nKernel 5.10\\nRootFS 23.4\\nApplic 1.0.17\\n'\n";
    chmod(rupgrade.c_str(), 0755);
    sock_ = root_ + "/tmp/AmbrelController";
    log_ = root_ + "/ambc.log";
    pid_ = amb::testsupport::SpawnAmbc(root_, log_, {}, false);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_)) << ReadFile(log_);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed. Without this check a pid_ of -1
    // would reach kill(), which then signals every process the caller may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Reaping the child makes sure it has ended before its root directory is deleted.
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }
  std::string ApiCall(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }

  std::string root_, sock_, log_;
  pid_t pid_ = -1;
};

TEST_F(DeviceCallsOverSocket, ForcedArchiveFirmwareImageAndZoneChecks) {
  // A root peer's session holds every privilege.
  EXPECT_EQ(ApiCall("-k ambHpiForcedConfigWriteStart 16777216"), "session=1\nresult=-1009\n");
  // 1024 is 0x400, the component made up of the rules and the action lists. The reply is the
  // reservation number, which comes back in the completion query and in the archive's file name.
  EXPECT_EQ(ApiCall("-k ambHpiForcedConfigWriteStart 1024"), "session=2\nresult=0\nreply[1]=1\n");
  bool done = false;
  // The archive is written by another process, so completion is polled: up to 500 tries with 20 ms
  // between them, about 10 seconds of waiting plus the calls themselves.
  for (int i = 0; i < 500 && !done; ++i) {
    done = ApiCall("ambHpiForcedConfigWriteCompleted 1").find("reply[1]=1 (0x1)") != std::string::npos;
    if (!done) usleep(20000);
  }
  ASSERT_TRUE(done);
  const std::string archive = root_ + "/tmp/config_saved_1.tgz";
  struct stat st {};
  ASSERT_EQ(lstat(archive.c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits, so none of these may be set
  // either.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  std::set<std::string> names;
  const int in = open(archive.c_str(), O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  std::string error;
  // Only the entry names matter here: the callback collects them and the filtered output goes to
  // /dev/null.
  EXPECT_TRUE(amb::FilterTarGz(in, out, [&names](const std::string& n) {
    names.insert(n);
    return false;
  }, &error)) << error;
  close(in);
  close(out);
  EXPECT_EQ(names, (std::set<std::string>{"rules.cfg", "action_lists.cfg"}));

  EXPECT_NE(ApiCall("ambHpiGetFirmwareImageVersion").find("Data=\"5.10; 23.4; 1.0.17\""), std::string::npos);

  // The two refusals differ: a well-formed name with no zone file gives -1011, a path climbing out
  // of the zone directory gives -1009. Neither may move the link.
  const std::string before = std::filesystem::read_symlink(root_ + "/etc/localtime").string();
  EXPECT_NE(ApiCall("ambHpiDateTimeSet t: t:Mars/Olympus").find("result=-1011"), std::string::npos);
  EXPECT_NE(ApiCall("ambHpiDateTimeSet t: t:../../../../etc/passwd").find("result=-1009"), std::string::npos);
  EXPECT_EQ(std::filesystem::read_symlink(root_ + "/etc/localtime").string(), before);
}

TEST_F(DeviceCallsOverSocket, RdrListOfAnotherUserTouchesNoForeignFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The simulated board, so that resource 0 has its inventory RDR.
  kill(pid_, SIGKILL);
  // The old controller must be gone before its socket and log are removed and a second one starts
  // on the same root.
  waitpid(pid_, nullptr, 0);
  // A socket file or log left by the first process could satisfy the wait below before the new
  // process serves.
  unlink(sock_.c_str());
  unlink(log_.c_str());
  ASSERT_EQ(system((amb::testsupport::kAmbBinaryDir + "/amb_simboard " + root_ + " " + std::string(AMB_SOURCE_DIR) +
                    "/sim/boards/pdu.json >/dev/null")
                       .c_str()),
            0);
  pid_ = amb::testsupport::SpawnAmbc(root_, log_, {}, false);
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "AMB API: server socket created")) << ReadFile(log_);
  // mkdtemp creates the root with mode 0700, so without this uid 65534 could not even reach the
  // socket.
  chmod(root_.c_str(), 0755);
  // World-writable with the sticky bit, as /tmp usually is, so directory permissions are not what
  // stops the calls below.
  chmod((root_ + "/tmp").c_str(), 01777);
  // This prefix runs the calling aid under uid and gid 65534 with no supplementary groups, so the
  // controller sees a peer that is not root.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  std::ofstream(root_ + "/etc/passwd") << "root:x:0:0::/root:/bin/sh\nnobody:x:65534:65534::/:/bin/sh\n";
  // Another user's private file, and the API socket itself.
  const std::string victim = root_ + "/tmp/victim";
  std::ofstream(victim) << "private\n";
  // Uid 1000 is neither the controller's user nor the caller's, and mode 0600 shuts the caller
  // out.
  ASSERT_EQ(chown(victim.c_str(), 1000, 1000), 0);
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  // One name is a regular file and the other a socket. Both exist already and both must be refused
  // with the same result.
  for (const char* name : {"t:/tmp/victim", "t:/tmp/AmbrelController"}) {
    EXPECT_EQ(amb::testsupport::ApiCallOutput(sock_, std::string("saHpiRdrListGet 0xFFFFFFFF 0 ") + name, nobody),
              "session=1\nresult=-1009\n")
        << name;
  }
  EXPECT_EQ(ReadFile(victim), "private\n");
  struct stat st {};
  ASSERT_EQ(lstat(sock_.c_str(), &st), 0);
  // The socket path must still be a socket and not a file written over it. The call that follows
  // shows that it also still answers.
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_NE(ApiCall("ambHpiGetFirmwareImageVersion").find("result=0"), std::string::npos);  // still served
  // A fresh name is written for everyone to read.
  EXPECT_EQ(amb::testsupport::ApiCallOutput(sock_, "saHpiRdrListGet 0xFFFFFFFF 0 t:/tmp/fresh.json", nobody),
            "session=1\nresult=0\n");
  ASSERT_EQ(lstat((root_ + "/tmp/fresh.json").c_str(), &st), 0);
  // The listing call leaves the new file readable by all but writable by its owner only.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(nlohmann::json::parse(ReadFile(root_ + "/tmp/fresh.json")).is_array());
}

}  // namespace
