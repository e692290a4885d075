// loginrestrictions in the sandbox: the thirteen parameters reach the login
// stack's files, refused words send nothing, and a user's lock comes from
// the board's PAM tally.
#include <ctime>
#include <fstream>

#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

// The number of words decides what the command does: none shows the settings, one asks about a
// user, two unlock a user, and thirteen set everything at once. The first test follows the
// settings into the SSH server's configuration, the second replaces pam_tally2 by a stub whose
// tally file it writes itself.
class LoginRestrictions : public CliSandbox {
 protected:
  // The tally tool has to be replaced while the board is being prepared, so that the controller
  // finds the stub from the start.
  void PrepareBoard() override { InstallStub("pam_tally2"); }
  // `user`'s failed logins in the tally, the last one `ago` seconds ago.
  void Tally(const std::string& user, int count, int ago) {
    // Each call replaces the file, so the tally holds one user at a time. The line has the name,
    // the count and the time of the last failure in seconds since the epoch.
    std::ofstream(root_ + "/sim-bin/pam_tally2.tally") << user << " " << count << " " << time(nullptr) - ago << "\n";
  }
};

TEST_F(LoginRestrictions, SetShowAndRefusedWords) {
  RunCases({
      {{"loginrestrictions", "true", "false", "0", "600", "3", "60", "false", "0", "false", "false", "false", "false",
        "0"},
       ""},
      {{"loginrestrictions"},
       "Login restrictions:\n"
       "   AllowMultipleLogons: true\n"
       "   PasswordAging: false\n"
       "   PasswordAgingInterval (days): 0\n"
       "   IdleTimeout (seconds): 600\n"
       "   LockAfterFailedAttempts: 3\n"
       "   LockTime (seconds): 60\n"
       "   StrongPasswords: false\n"
       "   MinStrongPasswordLength: 0\n"
       "   AtLeastOneLcCharacter: false\n"
       "   AtLeastOneUcCharacter: false\n"
       "   AtLeastOneNumCharacter: false\n"
       "   AtLeastOneSpecCharacter: false\n"
       "   PasswordHistoryDepth: 0\n"},
  });
  // The idle timeout of 600 seconds becomes the interval of the SSH server's alive check, with a
  // count of 0 beside it.
  EXPECT_EQ(Lines("/etc/ssh/sshd_config", "ClientAlive"), "ClientAliveInterval 600\nClientAliveCountMax 0\n");
  // Keywords in any case, numbers in any base.
  RunCases({{{"loginrestrictions", "TRUE", "False", "0", "0x384", "3", "60", "FALSE", "0", "false", "false", "false",
              "false", "0"},
             ""}});
  // 0x384 is 900, and the file gets it in decimal.
  EXPECT_EQ(Lines("/etc/ssh/sshd_config", "ClientAliveInterval"), "ClientAliveInterval 900\n");

  // Both views are saved here, the command's and the file's, because a refused set must change
  // neither.
  const std::string shown = Run({"loginrestrictions"});
  const std::string sshd = File("/etc/ssh/sshd_config");
  RunCases({
      {{"loginrestrictions", "a", "b", "c"},
       "client -- incorrect number of parameters: 0, 1, 2 or 13 parameters can be specified \"loginrestrictions\"\n",
       255},
      {{"loginrestrictions", "1", "false", "0", "900", "3", "60", "false", "0", "false", "false", "false", "false",
        "0"},
       "client -- expected 'true' or 'false' for Allow Multiple Logons parameter of the command "
       "\"loginrestrictions\"\n",
       255},
      // Only the first bad word is reported.
      {{"loginrestrictions", "true", "false", "0", "900", "3s", "60", "no", "0", "false", "false", "false", "false",
        "0"},
       "client -- Lock After Failed Attempts (number) expected: \"3s\"\n", 255},
      {{"loginrestrictions", "true", "false", "0", "900", "3", "60", "false", "0", "false", "false", "false", "yes",
        "0"},
       "client -- expected 'true' or 'false' for At least One Special Character parameter of the command "
       "\"loginrestrictions\"\n",
       255},
      {{"loginrestrictions", "lock", "bob"}, "client -- expected 'unlock' subcommand \"loginrestrictions\"\n", 255},
  });
  EXPECT_EQ(Run({"loginrestrictions"}), shown);
  EXPECT_EQ(File("/etc/ssh/sshd_config"), sshd);
}

TEST_F(LoginRestrictions, LockFromTheTally) {
  // A recorded user without failures is not locked, however recent the entry is.
  Tally("bob", 0, 10);
  RunCases({{{"loginrestrictions", "bob"}, "User bob is not locked\n"}});
  // Three failures ten seconds ago, within the board's lock of 60 s.
  Tally("bob", 3, 10);
  // "unlock" alone is one word and is therefore taken as a user name, which does not exist.
  RunCases({
      {{"loginrestrictions", "bob"}, "User bob is locked\n"},
      {{"loginrestrictions", "UNLOCK", "bob"}, ""},
      {{"loginrestrictions", "unlock"}, "client -- DoRpc on ambHpiIsUserLocked returned NOT_PRESENT (-1011)\n", 255},
  });
  // The stub's log proves that unlocking ran the tool as root, with the user's name and the reset
  // option.
  const std::string calls = File(root_ + "/sim-bin.log");
  EXPECT_NE(calls.find("pam_tally2 uid=0 [-u] [bob] [-r]\n"), std::string::npos) << calls;
}

}  // namespace
}  // namespace ambcli::test
