// The controller daemon as a process under a test root: its API socket
// seen through raw frames (socat), the amb_apicall aid as a real client of
// another user (setpriv), and its endings by exit request and SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/testsupport/test_env.h"
#include "common/testsupport/ambc_process.h"

namespace {

using amb::testsupport::ReadFile;
using amb::testsupport::CommandOutput;
const std::string kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

class Ambc : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/amb_ambc_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    chmod(root_.c_str(), 0755);  // processes of other users connect too
    for (const char* d : {"/tmp", "/sim-bin", "/var", "/var/nvdata"}) {
      ASSERT_EQ(mkdir((root_ + d).c_str(), 0755), 0);
    }
    sock_ = root_ + "/tmp/AmbrelController";
    // A stale file where the socket goes.
    std::ofstream(sock_) << "stale";
    // Recording stand-in of the service manager.
    std::ofstream(root_ + "/sim-bin/svc") << "#!/bin/sh\necho \"$@\" >> " << root_ << "/svc.log\n";
    chmod((root_ + "/sim-bin/svc").c_str(), 0755);

    log_ = root_ + "/ambc.log";
    pid_ = amb::testsupport::SpawnAmbc(root_, log_, {}, false);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_)) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }

  // Writes the bytes given in hex ("05 11 ...") to the socket; the reply
  // as hex.
  std::string Frames(const std::string& hex, const std::string& as = "") {
    std::string escaped;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) {
      char octal[8];
      snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(std::stoul(pair, nullptr, 16)));
      escaped += octal;
    }
    return CommandOutput("printf '" + escaped + "' | " + as + "socat -t1 - UNIX-CONNECT:" + sock_ +
                        " | xxd -p | tr -d '\\n'");
  }
  std::string ApiCall(const std::string& args, const std::string& as = "") {
    return amb::testsupport::ApiCallOutput(sock_, args, as);
  }
  // Waits for the controller to end; its exit status, or -1 when it still
  // runs after `seconds`.
  int WaitExit(int seconds) { return amb::testsupport::WaitChildExit(pid_, seconds); }
  bool Root() const { return geteuid() == 0; }

  std::string root_, sock_, log_;
  pid_t pid_ = -1;
};

TEST_F(Ambc, SocketReplacesStaleFileWithMode777AndAnswersRawFrames) {
  struct stat st{};
  ASSERT_EQ(stat(sock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);

  // Unknown message type: type-2 answer with the same id.
  EXPECT_EQ(Frames("05 11 00 00 24 00 00 00 00 00 00 00"),
            "021100002400000000000000");
  // Id outside the table: -1002.
  EXPECT_EQ(Frames("01 11 00 00 f0 01 00 00 00 00 00 00"),
            "01110000f00100000400000016fcffff");
  // Session 0 is never valid over the socket: -1014.
  EXPECT_EQ(Frames("01 11 00 00 24 00 00 00 0c 00 00 00 "
                   "00 00 00 00 00 00 00 00 00 00 00 00"),
            "0111000024000000040000000afcffff");
  // An announced payload above the limit: no reply, the connection ends.
  EXPECT_EQ(Frames("01 11 00 00 24 00 00 00 f4 ff 00 00"), "");
  EXPECT_EQ(WaitExit(0), -1);  // still serving
}

TEST_F(Ambc, DebugFlagsSetOnlyByRootAndReadByAnyone) {
  if (!Root()) GTEST_SKIP() << "needs root to act as another user";
  const std::string set12 = "01 11 00 00 a5 01 00 00 04 00 00 00 12 00 00 00";
  const std::string set34 = "01 11 00 00 a5 01 00 00 04 00 00 00 34 00 00 00";
  const std::string get = "01 11 00 00 a4 01 00 00 00 00 00 00";
  EXPECT_EQ(Frames(set12), "01110000a50100000400000000000000");
  EXPECT_EQ(Frames(get), "01110000a4010000080000000000000012000000");
  EXPECT_EQ(Frames(set34, kNobody), "01110000a5010000040000000afcffff");
  EXPECT_EQ(Frames(get, kNobody), "01110000a4010000080000000000000012000000");
}

TEST_F(Ambc, ExitRequestFromRootStopsTheController) {
  if (Root()) {
    // Refused for another user; the controller keeps running.
    EXPECT_EQ(ApiCall("ambApiExit", kNobody), "result=-1014\n");
    EXPECT_EQ(WaitExit(0), -1);
  }
  EXPECT_EQ(ApiCall("ambApiExit"), "result=0\n");
  EXPECT_EQ(WaitExit(3 + 12), 0);  // one accept wait of 3 s at most, plus a margin for a loaded machine
  EXPECT_EQ(ReadFile(root_ + "/svc.log"), "-d /service/ambc\n");
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("AMB API: exit requested"), std::string::npos);
  EXPECT_NE(log.find("Completed API service thread"), std::string::npos) << log;
}

TEST_F(Ambc, ExitWithoutServiceManagerStandInRunsNothingOfTheMachine) {
  // Under a test root a board tool runs only as its stand-in: none, nothing runs.
  ASSERT_EQ(unlink((root_ + "/sim-bin/svc").c_str()), 0);
  EXPECT_EQ(ApiCall("ambApiExit"), "result=0\n");
  EXPECT_EQ(WaitExit(3 + 12), 0);
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("RunBoardTool: no stand-in for svc under the platform root"), std::string::npos) << log;
  EXPECT_EQ(log.find("amb::RunCommand"), std::string::npos) << log;  // no lookup among the machine's programs
}

TEST_F(Ambc, SigtermEndsTheServiceNormally) {
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(3 + 12), 0);
  const std::string log = ReadFile(log_);
  const size_t caught = log.find("Caught Terminated signal, exiting normally");
  ASSERT_NE(caught, std::string::npos) << log;
  EXPECT_NE(log.find("Completed API service thread", caught), std::string::npos);
}

TEST_F(Ambc, SessionsBelongToTheirOpener) {
  // Open, a session-checked call that gets past validation, close.
  EXPECT_EQ(ApiCall("ambHpiTestTextBufferSet t:a"), "session=1\nresult=0\n");
  // Kept open, then used by its user and by another user.
  EXPECT_EQ(ApiCall("-k ambHpiTestTextBufferSet t:b"), "session=1\nresult=0\n");
  EXPECT_EQ(ApiCall("-s 1 ambHpiTestTextBufferSet t:c"), "result=0\n");
  if (Root()) {
    EXPECT_EQ(ApiCall("-s 1 ambHpiTestTextBufferSet t:d", kNobody), "result=-1014\n");
  }
  EXPECT_EQ(ApiCall("-s 1 saHpiSessionClose"), "result=0\n");
  EXPECT_EQ(ApiCall("-s 1 ambHpiTestTextBufferSet t:e"), "result=-1014\n");
  // The dispatcher's own cells work through a session too.
  EXPECT_EQ(ApiCall("ambHpiTestTextBufferSet t:hello"), "session=1\nresult=0\n");
  EXPECT_EQ(ApiCall("ambHpiTestTextBufferGet"),
            "session=1\nresult=0\nreply[1]={DataType=3, Language=25, DataLength=5, "
            "Data=\"hello\"}\n");
  // A call that closes the session it was given: the tool's own close is
  // refused after, and its lines come in the order they were written.
  EXPECT_EQ(ApiCall("saHpiSessionClose"), "session=1\nresult=0\namb_apicall: session close: result=-1014\n");
}

}  // namespace
