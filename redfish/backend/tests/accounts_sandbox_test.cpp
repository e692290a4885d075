// Logins through the board's own PAM stack in its sandbox: pam_unix over
// the board's /etc/shadow, the account tools of the board, the HTTPS front,
// and redfishtool as a user would run it.
#include <regex>

#include <gtest/gtest.h>

#include "redfish/tests/pam_stack.h"
#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;
using redfishtest::Curl;

class AccountsSandbox : public redfishtest::RedfishProcess {
 protected:
  AccountsSandbox() { sandboxed_ = true; }
  void BeforeController() override {
    redfishtest::SetBoardPasswords(root_, {{"admin", "adminpw"}, {"guest", "guestpw"}});
    Write("/etc/pam.d/webambc", "auth required pam_unix.so\naccount required pam_unix.so\n");
  }
  void TearDown() override {
    StopByPid(front_);
    RedfishProcess::TearDown();
  }
  // Starts the service and its HTTPS front; the front's base URL.
  std::string StartBehindFront() {
    StartRedfish({});
    const int https = redfishtest::FreeLoopbackPort();
    const std::string out = amb::testsupport::CommandOutput(std::string(AMB_SOURCE_DIR) + "/sim/redfish_front.sh " +
                                                            redfishtest::ShellQuote(root_) + " " + std::to_string(https) +
                                                            " " + std::to_string(port_) + " 2>&1");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(pid=(\d+))"))) {
      ADD_FAILURE() << out;
      return "";
    }
    front_ = std::stoi(m[1]);
    base_ = "https://127.0.0.1:" + std::to_string(https);
    EXPECT_TRUE(redfishtest::WaitFor([&] { return Login("admin", "adminpw").status == 201; }, 60)) << Log();
    return base_;
  }
  Answer Login(const std::string& user, const std::string& password) {
    return Curl(base_ + "/redfish/v1/SessionService/Sessions",
                {"-k", "-H", "Content-Type: application/json", "-d",
                 R"({"UserName":")" + user + R"(","Password":")" + password + R"("})"});
  }

  pid_t front_ = -1;
  std::string base_;
};

TEST_F(AccountsSandbox, PamUnixChecksPasswordsAndExpiry) {
  const std::string f = StartBehindFront();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(Login("guest", "guestpw").status, 201);
  EXPECT_EQ(Login("guest", "wrong").status, 401);
  EXPECT_EQ(Login("guest", "").status, 401);
  // An expired account does not log in although its password is right.
  ASSERT_EQ(system("chage -E 0 admin"), 0);
  EXPECT_EQ(Login("admin", "adminpw").status, 401);
  EXPECT_EQ(Curl(f + "/redfish/v1/Chassis", {"-k", "-u", "admin:adminpw"}).status, 401);
}

TEST_F(AccountsSandbox, AUserChangesItsOwnPasswordWithRedfishtool) {
  const std::string f = StartBehindFront();
  ASSERT_FALSE(f.empty());
  const std::string tool = "redfishtool -r " + f.substr(8) + " -S Always -A Session ";
  const std::string out =
      amb::testsupport::CommandOutput(tool + "-u guest -p guestpw AccountService setpassword guest 'N3w-pass!' 2>&1");
  EXPECT_TRUE(redfishtest::WaitFor([&] { return Login("guest", "N3w-pass!").status == 201; }, 10)) << out << Log();
  EXPECT_EQ(Login("guest", "guestpw").status, 401);
  // Another user's password stays out of a read-only user's reach.
  const std::string other =
      amb::testsupport::CommandOutput(tool + "-u guest -p 'N3w-pass!' AccountService setpassword admin 'X9y-pass!' 2>&1");
  EXPECT_EQ(Login("admin", "adminpw").status, 201) << other;
}

}  // namespace
