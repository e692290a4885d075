// A local user without rights who holds every controller session it can
// get: root's tools and services still open theirs (amb_apicall, the shell,
// a new subscriber, redfish started meanwhile), and redfish goes on serving
// once the user lets go, without a restart.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "client/amb_client.h"
#include "controller/api/hpi_sessions.h"
#include "redfish/tests/redfish_fixture.h"

namespace {

using amb::testsupport::BecomeUser;

constexpr uid_t kNobody = 65534;

class SessionShare : public redfishtest::RedfishProcess {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to call as another user";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the holder is a child forked from a threaded program";
#endif
    RedfishProcess::SetUp();
  }
  void TearDown() override {
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
    for (int fd : {held_[0], release_[1]}) {
      if (fd >= 0) close(fd);
    }
    RedfishProcess::TearDown();
  }
  void BeforeController() override { chmod(root_.c_str(), 0755); }  // other users connect too

  // Starts a child that becomes `nobody` and opens sessions until the
  // controller refuses one; it tells how many it holds, and closes them
  // when told to.
  int HoldEverySession() {
    if (pipe(held_) != 0 || pipe(release_) != 0) return -1;
    holder_ = fork();
    if (holder_ == 0) {
      if (!BecomeUser(kNobody)) _exit(100);
      std::vector<SaHpiSessionIdT> sessions;
      SaHpiSessionIdT sid = 0;
      SaErrorT rv = SA_OK;
      while (sessions.size() < static_cast<size_t>(kAmbHpiMaxSessions) &&
             (rv = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr)) == SA_OK) {
        sessions.push_back(sid);
      }
      const int count = rv == SA_ERR_HPI_OUT_OF_SPACE ? static_cast<int>(sessions.size()) : -rv;
      (void)!write(held_[1], &count, sizeof count);
      char byte = 0;
      (void)!read(release_[0], &byte, 1);
      for (SaHpiSessionIdT s : sessions) saHpiSessionClose(s);
      _exit(0);
    }
    close(held_[1]);
    close(release_[0]);
    int count = -1;
    if (read(held_[0], &count, sizeof count) != sizeof count) return -1;
    return count;
  }
  // Tells the holder to close its sessions and waits for its end.
  int LetGo() {
    (void)!write(release_[1], "x", 1);
    int status = -1;
    waitpid(holder_, &status, 0);
    holder_ = -1;
    return status;
  }

  pid_t holder_ = -1;
  int held_[2] = {-1, -1};
  int release_[2] = {-1, -1};
};

TEST_F(SessionShare, AUserHoldingEverySessionItCanLeavesRootItsOwn) {
  EXPECT_EQ(HoldEverySession(), kAmbHpiUserSessionShare);
  // Root's tools.
  EXPECT_NE(Api("saHpiDomainInfoGet").find("result=0"), std::string::npos) << Api("saHpiDomainInfoGet");
  const std::string shell = amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " +
                                                            amb::testsupport::kAmbBinaryDir + "/ambcli resource 2>&1");
  EXPECT_NE(shell.find("InletModule"), std::string::npos) << shell;
  // A new subscriber.
  SaHpiSessionIdT subscriber = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &subscriber, nullptr), SA_OK);
  EXPECT_EQ(saHpiSubscribe(subscriber), SA_OK);
  // Redfish, started meanwhile, serves the controller's resources.
  StartRedfish();
  EXPECT_EQ(Get("/redfish/v1/Chassis").status, 200) << Log();
  EXPECT_EQ(Log().find("Failed to open a session"), std::string::npos) << Log();

  const int status = LetGo();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Serving on, the same process.
  EXPECT_EQ(Get("/redfish/v1/Chassis").status, 200) << Log();
  EXPECT_EQ(waitpid(redfish_, nullptr, WNOHANG), 0);
  saHpiSessionClose(subscriber);
}

}  // namespace
