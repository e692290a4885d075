// Interactive logins in a pseudo-terminal: the agreement, the login and
// logout events, the command loop and the hand-off to the setuid build.
#include <filesystem>
#include <fstream>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

namespace fs = std::filesystem;

// Two files steer the agreement: the text is what the login shows, and the mere presence of the
// enforced file, empty here, makes it ask for an answer. Tests remove one or the other before they
// open their session: without the enforced file the text is shown but not asked about, and without
// the text the prompt comes without a question.
class Login : public BoardFixture {
 protected:
  void BeforeStart() override {
    tempRoot_.Write("/var/nvdata/config/service_agreement_text", "Be nice.\n");
    tempRoot_.Write("/var/nvdata/config/service_agreement_enforced", "");
  }
};

TEST_F(Login, DecliningTheAgreementRefusesTheLogin) {
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("KTR Command Line Interpreter\r\n"
                         "Defaulting to Administrator privileges for the root login\r\n"
                         "RESTRICTED SERVICE AGREEMENT\r\n---------- ------- ---------\r\nBe nice.\r\n\r\n"
                         "Do you accept the restricted service agreement (y/n)? "))
      << cli.output();
  cli.Send("n");
  ASSERT_TRUE(cli.Expect("You must accept the restricted service agreement to log in!\r\n")) << cli.output();
  EXPECT_EQ(cli.Wait(), 255);
  // Searched after the process has ended, so a prompt printed late would be found as well.
  EXPECT_EQ(cli.output().find("CLI{"), std::string::npos);
  EXPECT_EQ(Events({"user"}), std::vector<std::string>{"user"});  // 113, login failed
}

TEST_F(Login, AcceptedLoginRunsLinesWithoutAShell) {
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("(y/n)? ")) << cli.output();
  cli.Send("y");
  ASSERT_TRUE(cli.Expect("locale=25, en_US\r\nCurrent language: English\r\nCLI{root}> ")) << cli.output();
  EXPECT_EQ(Events({"user"}), std::vector<std::string>{"user"});  // 104, logged in

  // The open quote makes the shell refuse the line, but the loop goes on with a new prompt.
  cli.Send("echo \"a b");
  ASSERT_TRUE(cli.Expect("client -- missing quote somewhere in \"a b\"\r\nCLI{root}> ")) << cli.output();
  // A line of blanks runs nothing and gives no message, just the next prompt.
  cli.Send("   ");
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();

  const std::string marker = root_ + "/p-t26";
  // A shell would split this at the semicolon and create the marker. Here "x;touch" must arrive as
  // one word, which is then refused as an option mask.
  const std::string line = "config save x;touch " + marker;
  cli.Send(line);
  // The hand-off is announced with the line unchanged; its name is the path of the running binary
  // with ".setuid" added.
  ASSERT_TRUE(cli.Expect("Running: " + kAmbcli + ".setuid " + line + "\r\nuid=0, euid=0, rc=0, errno=")) << cli.output();
  ASSERT_TRUE(cli.Expect("client -- Option Mask expected: \"x;touch\"\r\nCLI{root}> ")) << cli.output();
  // Checked only after the prompt is back, when the handed-off command is over.
  EXPECT_FALSE(fs::exists(marker));

  cli.Send("session close");
  ASSERT_TRUE(cli.Expect("client -- not implemented: \"close\"\r\nCLI{root}> ")) << cli.output();
  cli.Send("QUIT");
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
  EXPECT_EQ(Events({"user", "user"}), (std::vector<std::string>{"user", "user"}));  // 105, logged out
}

TEST_F(Login, EndOfInputLogsOutAndExpressionKeepsItsText) {
  fs::remove(root_ + "/var/nvdata/config/service_agreement_enforced");
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("Be nice.\r\n\r\nlocale=25")) << cli.output();  // shown, not asked
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  // The blanks before the text are dropped, while the two inside and the one at the end stay: '  a
  // b ' becomes "a  b ".
  cli.Send("expression '  a  b '");
  ASSERT_TRUE(cli.Expect("Calling expression with \"a  b \"\r\n")) << cli.output();
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  // Ctrl-D on an empty line ends the terminal's input. The shell must treat it like "quit": exit
  // status 0 and a second event for the logout.
  cli.Send("\x04");  // end of input
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
  EXPECT_EQ(Events({"user", "user"}), (std::vector<std::string>{"user", "user"}));
}

}  // namespace
}  // namespace ambcli::test

namespace ambcli::test {
namespace {

TEST_F(Login, MissingSetuidBuildIsReportedAndTheLoopGoesOn) {
  // An ambcli without its setuid build beside it.
  const std::string alone = root_ + "/alone/ambcli";
  fs::create_directories(root_ + "/alone");
  // Only the plain binary is copied, so the name with ".setuid" leads to no file in this
  // directory.
  fs::copy_file(kAmbcli, alone);
  chmod(alone.c_str(), 0755);
  fs::remove(root_ + "/var/nvdata/config/service_agreement_enforced");
  PtySession cli({alone}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("lua list");
  // Both paths are built from `alone`, which shows that the setuid build is looked for beside the
  // binary that runs. The failed start is reported and the prompt returns.
  ASSERT_TRUE(cli.Expect("Running: " + alone + ".setuid lua list\r\n" + alone +
                         ".setuid: No such file or directory\r\nCLI{root}> "))
      << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
}

}  // namespace
}  // namespace ambcli::test

namespace ambcli::test {
namespace {

TEST_F(Login, RefusedTerminateKeepsTheLoopGoing) {
  // Changing to another user and group with setpriv takes root's rights.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to log in as another user";
  // With no text to show there is no question, although the enforced file is still there.
  fs::remove(root_ + "/var/nvdata/config/service_agreement_text");
  // The other user must be able to enter this directory to reach the controller's files below it.
  chmod(root_.c_str(), 0755);
  // Only root may stop the controller; an ordinary login gets the refusal.
  PtySession cli({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{nobody}> ")) << cli.output();
  cli.Send("terminate");
  ASSERT_TRUE(cli.Expect("client -- DoRpc on ambApiExit returned INVALID_SESSION (-1014)\r\nCLI{nobody}> "))
      << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
  // Signal 0 is not delivered; the call only tells whether the process exists.
  EXPECT_EQ(kill(pid_, 0), 0);  // the controller still runs
}

}  // namespace
}  // namespace ambcli::test
