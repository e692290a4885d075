// The client library against the real controller daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <filesystem>
#include <string>
#include <thread>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "common/amb_platform.h"
#include "common/testsupport/test_env.h"

namespace {

class ClientAmbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root("/tmp"));
    std::filesystem::create_directories(m_root("/var/run"));
    // Other users must reach the socket, as device users do.
    chmod(m_root.path().c_str(), 0755);
    chmod(m_root("/tmp").c_str(), 0777);
    m_pid = fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
      setenv("AMB_ROOT", m_root.path().c_str(), 1);
      std::string ambc = std::string(AMB_BINARY_DIR) + "/ambc";
      if (access(ambc.c_str(), X_OK) != 0) ambc = std::string(AMB_BINARY_DIR) + "/controller/ambc";
      execl(ambc.c_str(), ambc.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the controller answers.
    SaErrorT last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(amb::ClientSocketPath())) {
        SaHpiSessionIdT sid = 0;
        last = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr);
        if (last == SA_OK) saHpiSessionClose(sid);
        if (last != SA_ERR_HPI_NO_RESPONSE) return;  // the controller answers
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "ambc did not come up, last result " << last;
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      if (amb::testsupport::WaitChildExit(m_pid, 5) < 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      }
    }
  }

  amb::testsupport::TempRoot m_root{"amb_client_ambc"};
  pid_t m_pid = -1;
};

#define OPEN_SESSION(sid) \
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr), SA_OK)

TEST_F(ClientAmbcTest, SessionOpenCallAndClose) {
  SaHpiSessionIdT sid = 0;
  OPEN_SESSION(sid);
  EXPECT_GE(sid, 1u);
  EXPECT_LE(sid, 128u);
  // A call the controller answers; calls it does not serve yet come back
  // as -1002 through the same path.
  SaHpiUint32T level = 0;
  const SaErrorT rv = saHpiEventLogCapabilitiesGet(sid, SAHPI_UNSPECIFIED_RESOURCE_ID, &level);
  EXPECT_TRUE(rv == SA_OK || rv == SA_ERR_HPI_UNSUPPORTED_API) << rv;
  EXPECT_EQ(saHpiSessionClose(sid), SA_OK);
  // A closed session is no longer accepted.
  EXPECT_EQ(saHpiSessionClose(sid), SA_ERR_HPI_INVALID_SESSION);
}

TEST_F(ClientAmbcTest, AnotherUserCannotUseTheSession) {
  SaHpiSessionIdT sid = 0;
  OPEN_SESSION(sid);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const SaErrorT rv = saHpiSessionClose(sid);
    _exit(rv == SA_ERR_HPI_INVALID_SESSION ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The owner still holds the session.
  EXPECT_EQ(saHpiSessionClose(sid), SA_OK);
}

TEST_F(ClientAmbcTest, StoppedControllerAnswersNoResponseWithinTheBound) {
  SaHpiSessionIdT sid = 0;
  OPEN_SESSION(sid);
  const auto bound = std::chrono::milliseconds(1500);
  amb::SetClientReplyTimeout(bound);
  // A pause between the attempts far longer than the bound: the bound
  // covers both attempts together, so the call never waits it out.
  const auto pause = amb::GetClientRetryPause();
  amb::SetClientRetryPause(std::chrono::milliseconds(30000));
  ASSERT_EQ(kill(m_pid, SIGSTOP), 0);
  // Waiting for the reply, then waiting to be taken in with the controller's
  // queue of connections full.
  std::vector<int> queued;
  for (bool queue_full : {false, true}) {
    while (queue_full) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      strncpy(addr.sun_path, amb::ClientSocketPath().c_str(), sizeof addr.sun_path - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        break;
      }
      queued.push_back(fd);
    }
    SaHpiEntryIdT next = 77;
    SaHpiRptEntryT entry;
    std::memset(&entry, 0xA5, sizeof entry);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(saHpiRptEntryGet(sid, SAHPI_FIRST_ENTRY, &next, &entry), SA_ERR_HPI_NO_RESPONSE) << queue_full;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, bound - std::chrono::milliseconds(100)) << queue_full;
    EXPECT_LT(took, bound + std::chrono::milliseconds(10000)) << queue_full;
    EXPECT_EQ(next, 77u);  // the caller's outputs are untouched
    EXPECT_EQ(entry.ResourceId, 0xA5A5A5A5u);
  }
  for (int fd : queued) close(fd);
  kill(m_pid, SIGCONT);
  amb::SetClientReplyTimeout(std::chrono::milliseconds(35000));
  amb::SetClientRetryPause(pause);
}

}  // namespace
