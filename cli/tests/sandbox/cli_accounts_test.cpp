// user, role, ldap and global in the sandbox: accounts made through the
// interpreter become the system's accounts, a device user adds its own SSH
// key, an SNMPv3 user reaches the real agent, and the LDAP settings land in
// the system's client configuration.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

class AccountCommands : public CliSandbox {
 protected:
  // The account id of `name` in the system's passwd file, 0 when none.
  static unsigned Uid(const std::string& name) {
    // The file is read again on each call, so the answer reflects accounts made or refused just
    // before.
    std::istringstream in(File("/etc/passwd"));
    for (std::string line; std::getline(in, line);) {
      // The colon is part of the match, so "bob" does not match an account called "bobby".
      if (line.rfind(name + ":", 0) == 0) {
        // The search starts behind the name's own colon and so finds the one that ends the
        // password field. In "bob:x:1003:..." it starts at the x (4), finds the colon at 5, and
        // the number is read from 6; stoul stops at the next colon.
        const size_t c2 = line.find(':', name.size() + 1);
        return static_cast<unsigned>(std::stoul(line.substr(c2 + 1)));
      }
    }
    // Zero is also root's id, so the result means "no such account" only for names other than
    // root.
    return 0;
  }
  // ambcli as the account `uid`: the output after the banner.
  std::string RunAs(unsigned uid, const std::vector<std::string>& args, int* status = nullptr) {
    // setpriv changes user and group id and drops the extra groups before it starts ambcli, so no
    // right of the test's own account carries over. The group id is taken to be the same number as
    // the user id.
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                     "--regid=" + std::to_string(uid), "--clear-groups", kAmbcli};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = RunProgram(argv, root_);
    if (status != nullptr) *status = r.status;
    // A missing banner is recorded as a failure but does not stop the run. The min below keeps
    // substr within range when the output is shorter than the banner, where it would otherwise
    // throw.
    EXPECT_EQ(r.output.compare(0, kBanner.size(), kBanner), 0) << r.output;
    return r.output.substr(std::min(r.output.size(), kBanner.size()));
  }
  // Makes the user the other tests build on and returns the system account id, not the board's
  // user number. The expected text fixes that number at 3, so it must be the first user a test
  // creates. No roles are given here: the first line shows an empty list, the second the eight
  // characters of UserRole that bob gets instead.
  unsigned CreateBob() {
    EXPECT_EQ(Run({"user", "create", "bob", "Secr3t!x"}),
              "len1=0, len2=0, roles1=, roles2=\nlen1=8, len2=0, roles1=UserRole, roles2=\n"
              "User (3) bob has been successfully created\n")
        << Log();
    // Needed before RunAs: bob's process must be able to enter the sandbox root and to create
    // files in its tmp. The sticky bit keeps accounts from removing each other's files there, as
    // in a usual /tmp.
    chmod(root_.c_str(), 0755);
    chmod((root_ + "/tmp").c_str(), 01777);
    return Uid("bob");
  }
  // Reads sysName.0 and returns only its value. One second without retries keeps a failed try
  // short, since the caller repeats it, and with the error text dropped a failure cannot look like
  // the expected name.
  static std::string SnmpV3Get(const std::string& options) {
    return amb::testsupport::CommandOutput("snmpget -v3 -t 1 -r 0 -Oqv " + options +
                                           " 127.0.0.1 .1.3.6.1.2.1.1.5.0 2>/dev/null");
  }
};

TEST_F(AccountCommands, Roles) {
  // The refusals show the order of the checks. Privilege words are read before the subcommand is
  // judged: "foo" with a bad name complains about the name, and only with the valid "admin" does
  // "foo" itself become the error. Two words after the role are read as names, a single one as a
  // name or a hexadecimal mask.
  RunCases({
      {{"role", "create", "ops", "Operators", "0", "3"}, "Role (4) ops has been successfully created\n"},
      {{"role", "show", "ops"},
       "Role (4): ops\nDescription:\nOperators\nPrivileges: (0x0000000000000001 0x0000000000000003)\n  Common user\n\n"},
      {{"role", "create", "ops2", "x", "admin", "0x10"}, "client -- Incorrect privilege name: \"0x10\"\n", 255},
      {{"role", "create", "ops2", "x", "ffq"}, "client -- Expecting hexadecimal privilege mask: \"ffq\"\n", 255},
      {{"role", "privileges", "set", "ops", "0", "0xFF"},
       "client -- no privileges to set in the command 'role': \"privileges set\"\n", 255},
      {{"role", "privileges", "foo", "ops", "admin", "nosuch"}, "client -- Incorrect privilege name: \"nosuch\"\n", 255},
      {{"role", "privileges", "foo", "ops", "nosuch"}, "client -- Expecting hexadecimal privilege mask: \"nosuch\"\n", 255},
      {{"role", "privileges", "foo", "ops", "admin"}, "ambcli -- unknown command \"foo\"\n", 255},
      {{"role", "privileges"},
       "client -- 'add', 'remove' or 'set' command is expected in the command 'role': \"privileges\"\n", 255},
      {{"role", "list", "x"}, "client -- too many options in the 'role list' command: \"x\"\n", 255},
  });
  // The refused words changed nothing.
  const std::string ops =
      "Role (4): ops\nDescription:\nOperators\nPrivileges: (0x0000000000000001 0x0000000000000003)\n  Common user\n\n";
  // The role is looked up by the number that its creation printed, and must read the same as by
  // name.
  EXPECT_EQ(Run({"role", "show", "4"}), ops);
  // The listing holds other roles too, so the test searches for the block instead of comparing the
  // whole text.
  EXPECT_NE(Run({"role"}).find(ops), std::string::npos);
  EXPECT_EQ(Run({"role"}), Run({"role", "list"}));
  // The sum can be followed in the first mask: it starts at 1 (Common user), adding admin sets bit
  // 2 and gives 3, and removing mask 1 leaves 2, which is shown as Administrator. The second mask
  // stays 3 throughout. The row after the delete proves that the name is gone.
  RunCases({
      {{"role", "privileges", "add", "ops", "admin"}, "Operation completed successfully\n"},
      {{"role", "privileges", "remove", "ops", "1"}, "Operation completed successfully\n"},
      {{"role", "description", "ops", "Night shift"}, "Operation completed successfully\n"},
      {{"role", "description", "ops"}, "ops\nDescription:\nNight shift\nOperation completed successfully\n"},
      {{"role", "show", "ops"},
       "Role (4): ops\nDescription:\nNight shift\nPrivileges: (0x0000000000000002 0x0000000000000003)\n"
       "  Administrator\n\n"},
      {{"role", "delete", "ops"}, "Operation completed successfully\n"},
      {{"role", "show", "ops"}, "client -- DoRpc on ambHpiRoleInfoGetByName returned NOT_PRESENT (-1011)\n", 255},
  });
}

TEST_F(AccountCommands, Users) {
  CreateBob();
  // With no full name given, the login name stands in for it, while phone and e-mail stay empty.
  const std::string bob = "User (3): bob - Enabled\n  Full name: bob\n  Phone:     \n  e-mail:    \n\n";
  // Option words come in pairs, and "user set" works through them from left to right. In the row
  // with "fullname Bob enabled maybe" the name is therefore stored before "maybe" is refused,
  // which the check after this table relies on.
  RunCases({
      {{"user", "show", "bob"}, bob},
      {{"user", "show", "3"}, bob},
      {{"user", "create", "carol", "pw1", "phone"}, "client -- missing user phone number\n", 255},
      {{"user", "create", "carol", "pw1", "enabled", "maybe"},
       "client -- expected 'yes' or 'no' parameter: \"maybe\"\n", 255},
      {{"user", "create", "carol", "pw1", "shoe", "x"},
       "client -- unknow option for 'user create' command: \"shoe\"\n", 255},
      {{"user", "set", "bob", "fullname", "Bob", "enabled", "maybe"},
       "client -- expected 'yes' or 'no' parameter: \"maybe\"\n", 255},
      {{"user", "list", "x"}, "client -- too many options in the 'user list' command: \"x\"\n", 255},
      {{"user", "password", "bob", "N3w!pass", "force"}, "client -- missing force password change\n", 255},
      {{"user", "delete", "bob", "keep"}, "client -- unknown option for 'user delete' command: \"keep\"\n", 255},
  });
  // Refused creates made nothing; the pair before the bad one was applied.
  EXPECT_EQ(Uid("carol"), 0u);
  // Only the name of the failed call is looked for; it shows that the board's own user list has no
  // carol either, not just the passwd file.
  EXPECT_NE(Run({"user", "show", "carol"}).find("ambHpiUserInfoGetByName"), std::string::npos);
  // Of the refused password, delete and set commands only the full name left a trace: it is now
  // Bob, and the user is still enabled.
  EXPECT_EQ(Run({"user", "show", "bob"}),
            "User (3): bob - Enabled\n  Full name: Bob\n  Phone:     \n  e-mail:    \n\n");
  EXPECT_EQ(Run({"user"}), Run({"user", "list"}));
  EXPECT_NE(Run({"user"}).find("User (0): admin - "), std::string::npos);

  // The number 4 for dave shows that carol's refused creations used up no user number. His roles
  // are given in the command, so both lines of lengths already read 5 for "admin", unlike bob's,
  // where the default is filled in between them.
  RunCases({
      {{"user", "set", "bob", "phone", "555-1234", "email", "bob@example.org", "enabled", "no"},
       "Operation completed successfully\n"},
      {{"user", "show", "bob"},
       "User (3): bob - Disabled\n  Full name: Bob\n  Phone:     555-1234\n  e-mail:    bob@example.org\n\n"},
      {{"user", "roles", "bob", "UserRole,ReadOnlyUserRole"}, "Operation completed successfully\n"},
      {{"user", "roles", "bob"}, "User roles:\n  UserRole\n  ReadOnlyUserRole\n"},
      {{"user", "password", "bob", "N3w!pass", "force", "yes"}, "Operation completed successfully\n"},
      {{"user", "create", "dave", "Secr3t!x", "external", "yes", "roles", "admin"},
       "len1=5, len2=0, roles1=admin, roles2=\nlen1=5, len2=0, roles1=admin, roles2=\n"
       "User (4) dave has been successfully created\n"},
      {{"user", "delete", "dave", "REMOVE_HOME"}, "Operation completed successfully\n"},
  });
  const std::string privileges = Run({"user", "privileges", "bob"});
  // rfind with position 0 can match only at the start, so this is a prefix test; the privileges
  // that follow depend on the roles set above.
  EXPECT_EQ(privileges.rfind("\nList of privileges for user 'bob':\n", 0), 0u) << privileges;
  EXPECT_NE(privileges.find("  Common user\n"), std::string::npos) << privileges;
}

// A role list too long for one text goes over two, split at a comma, and
// no name is cut; a list that two texts cannot carry is refused whole.
TEST_F(AccountCommands, LongRoleLists) {
  CreateBob();
  // The expected listing grows along with the list, so the order of the roles is checked as well
  // as their names.
  std::string list, expected = "User roles:\n";
  for (char c : std::string("abcde")) {
    // Each name has 60 characters, 5 for the prefix and 55 for the letter. Five of them with four
    // commas make 304, and ",UserRole" brings the list to 313.
    const std::string role = "role_" + std::string(55, c);
    // Each role must exist before it is given to bob; stopping here shows the real cause instead
    // of a failed assignment later.
    ASSERT_NE(Run({"role", "create", role, "d"}).find("has been successfully created"), std::string::npos) << Log();
    list += (list.empty() ? "" : ",") + role;
    expected += "  " + role + "\n";
  }
  // The last comma has more than 255 characters before it: the split
  // takes an earlier one.
  list += ",UserRole";
  expected += "  UserRole\n";
  // Guards the premise: a shorter list could fit in one text and the split would go untested. The
  // commas stand at 60, 121, 182, 243 and 304, so 243 is the last one within 255 characters;
  // cutting there leaves 69 for the second text.
  ASSERT_GT(list.size(), 300u);
  RunCases({{{"user", "roles", "bob", list}, "Operation completed successfully\n"},
            {{"user", "roles", "bob"}, expected}});
  // Two ways to be too long: 300 characters without a comma offer no place to split, and the
  // doubled list has 627, more than twice 255. The last row below shows that bob keeps the roles
  // he had.
  const std::string unbroken(300, 'r'), twice = list + "," + list;
  RunCases({
      {{"user", "roles", "bob", unbroken}, "client -- role list too long: \"" + unbroken + "\"\n", 255},
      {{"user", "roles", "bob", twice}, "client -- role list too long: \"" + twice + "\"\n", 255},
      {{"user", "roles", "bob"}, expected},
  });
}

TEST_F(AccountCommands, SshKeyOfTheUsersOwnSession) {
  const unsigned bob = CreateBob();
  // With id 0 the commands below would run as root and prove nothing about a user's own session,
  // so the test stops here.
  ASSERT_NE(bob, 0u);
  // Starts at a value other than the expected 0, so that success has to be reported by the run
  // itself.
  int status = -1;
  EXPECT_EQ(RunAs(bob, {"user", "sshkey", "bob"}, &status), "No keys found\n");
  EXPECT_EQ(status, 0);
  // Type, key and comment are passed as separate words. The comment is what the listing later
  // shows behind "from", and the three are joined by single spaces in the key file.
  EXPECT_EQ(RunAs(bob, {"user", "sshkey", "bob", "ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIA", "bob@laptop"}, &status),
            "Operation completed successfully\n")
      << Log();
  EXPECT_EQ(RunAs(bob, {"user", "sshkey", "bob"}), "Keys found: 1\nKey 1: from bob@laptop\n");
  EXPECT_EQ(File("/home/bob/.ssh/authorized_keys"), "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA bob@laptop\n");
  // The key file is gone on every path, refused keys included.
  RunAs(bob, {"user", "sshkey", "bob", "not-a-key"});
  // The refused key's own output does not matter here; the loop looks for a leftover in tmp from
  // any of the runs above, by the prefix of the temporary file's name.
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/tmp")) {
    EXPECT_EQ(entry.path().filename().string().rfind("ambc_sshkey_", 0), std::string::npos) << entry.path();
  }
  EXPECT_EQ(RunAs(bob, {"user", "sshkey", "bob", "DELETE"}), "Operation completed successfully\n");
  // The same answer as before the first key was added, so the deletion left no entry behind.
  EXPECT_EQ(RunAs(bob, {"user", "sshkey", "bob"}, &status), "No keys found\n");
}

TEST_F(AccountCommands, Snmpv3User) {
  CreateBob();
  // The agent has to run before the settings are sent: the last part of this test shows that they
  // are not applied when the service is disabled.
  ASSERT_EQ(systemtest::Shell("/etc/init.d/snmpd start"), 0);
  // After "enable" come the write permission, the hash, the cipher, a yes or no, and the
  // passphrases. With "no" as in these rows a privacy passphrase has to follow the first one, and
  // leaving it out is an error of its own. The refused rows come after the good one and must not
  // disturb it, as the SNMP query below still uses its passphrases.
  RunCases({
      {{"user", "snmp", "set", "bob", "enable", "yes", "md5", "aes", "no", "authpass1", "privpass1"},
       "Operation completed successfully\n"},
      {{"user", "snmp", "get", "bob"},
       "User bob SNMPv3 attributes:\n"
       "  SNMP                              : Enabled\n"
       "  ReadWrite                         : Yes\n"
       "  AuthProtocol                      : MD5\n"
       "  PrivacyProtocol                   : AES-128\n\n"},
      {{"user", "snmp", "set", "bob", "enable", "yes", "md4"},
       "client -- expected 'md5' or 'sha1' parameter: \"md4\"\n", 255},
      {{"user", "snmp", "set", "bob", "enable", "yes", "sha256", "aes", "no", "authpass1"},
       "client -- missing privacy passphrase\n", 255},
      {{"user", "snmp"},
       "client -- Subcommand expected (get, set, enable, disable or pass) in command  \"snmp\"\n", 255},
      {{"user", "snmp", "foo"}, "ambcli -- unknown command \"foo\"\n", 255},
  });
  // The query is repeated because the agent need not know the new user the moment the command
  // returns. The reply is the host name in quotes, and it comes only if both passphrases and both
  // protocols match what was set.
  EXPECT_TRUE(systemtest::WaitFor([&] {
    return SnmpV3Get("-l authPriv -u bob -a MD5 -A authpass1 -x AES -X privpass1") == "\"ambrel-pdu\"\n";
  })) << File(root_ + "/snmpd.log");

  std::string init = File("/etc/init.d/snmpd");
  // The 12 is the length of "SNMPDRUN=yes". If the script lacks that text, find gives npos and
  // replace throws, so the test cannot go on with an unchanged script.
  init.replace(init.find("SNMPDRUN=yes"), 12, "SNMPDRUN=no");
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the next command reads it.
  std::ofstream("/etc/init.d/snmpd") << init;
  RunCases({{{"user", "snmp", "set", "bob", "disable", "no", "sha1", "none", "yes", "otherpass"},
             "SNMPv3 parameters are not set, because the SNMP service is disabled.\n"}});
  // The refused change asked for "disable"; bob still being enabled shows that none of it was
  // stored.
  EXPECT_NE(Run({"user", "snmp", "get", "bob"}).find("SNMP                              : Enabled\n"),
            std::string::npos);
}

TEST_F(AccountCommands, Preferences) {
  const unsigned bob = CreateBob();
  // Units can be shortened: "c" and "F" choose the temperature, "p" means pascals and "PS" is
  // enough for PSI. A length word that starts with a star leaves meters in the listing. The web
  // session times accept any base, so 0x3c is shown as 60 seconds. Incomplete sets are refused
  // with the name of the first missing value.
  RunCases({
      {{"user", "measure", "bob", "c", "*", "p"}, ""},
      {{"user", "measure", "bob", "F", "*x", "PS"}, ""},
      {{"user", "measure", "bob"}, "Measurement Units for bob:\nTemperature: Fahrenheit\nLength: Meters\nPressure: PSI\n"},
      {{"user", "measure", "bob", "c"}, "client -- missing Length unit\n", 255},
      {{"user", "measure", "bob", "c", "yards", "p"}, "client -- 'Feet' or 'Meters' expected: \"yards\"\n", 255},
      {{"user", "websession", "bob", "enable", "600", "0x3c", "10"}, ""},
      {{"user", "websession", "bob"}, "Web session preferences for bob\nIdle Detection: Enabled\nIdle Timeout: 600 sec\n"
                                      "Delay Before Disconnect: 60 sec\nEvent Log Poll Period: 10 sec\n"},
      {{"user", "websession", "bob", "on", "1", "2", "3"},
       "client -- expected 'enable' or 'disable' parameter: \"on\"\n", 255},
      {{"user", "websession", "bob", "enable", "1", "2"}, "client -- missing Log Query Polling Period\n", 255},
      {{"user", "language", "bob", "spanish"}, "ambcli - unsupported language: spanish\n", 255},
      {{"user", "language", "bob", "deutsch"}, "Language for user bob: Deutsch\n"},
      {{"user", "language", "bob"}, "Language for user bob: Deutsch\n"},
      {{"user", "snmp", "pass", "bob", "maybe"}, "client -- expected 'yes' or 'no' parameter: \"maybe\"\n", 255},
      {{"user", "snmp", "pass", "bob", "no", "old"}, "client -- missing new passphrase\n", 255},
  });

  // The session's own units: three words alone name no user.
  EXPECT_EQ(RunAs(bob, {"user", "measure", "Celsius", "Feet", "Pascals"}), "");
  EXPECT_EQ(RunAs(bob, {"user", "measure"}),
            "Measurement Units for the current user:\nTemperature: Celsius\nLength: Feet\nPressure: Pascals\n");

  // At bob's prompt: the session's own language, then help for a family.
  PtySession cli({"/usr/bin/setpriv", "--reuid=" + std::to_string(bob), "--regid=" + std::to_string(bob),
                  "--clear-groups", kAmbcli},
                 root_);
  // Nothing is typed before the prompt is there, and the name in it confirms that the session
  // belongs to bob.
  ASSERT_TRUE(cli.Expect("CLI{bob}> ")) << cli.output();
  // The star stands in the place of the user name and means the session's own user. The terminal
  // turns each newline into "\r\n", which is why the expected texts from here on differ from those
  // of Run.
  cli.Send("user language * english");
  EXPECT_TRUE(cli.Expect("Current language: English\r\nCLI{bob}> ")) << cli.output();
  cli.Send("help ldap");
  EXPECT_TRUE(cli.Expect("Manages the LDAP service\r\nSubcommands include\r\n  [info] - shows the LDAP service "
                         "configuration\r\n")) << cli.output();
  // Role numbers are accepted in hexadecimal too, and 0 is a valid role, not a sign of a missing
  // one.
  cli.Send("role show 0x0");
  EXPECT_TRUE(cli.Expect("Role (0): ")) << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
}

TEST_F(AccountCommands, Ldap) {
  // The words are taken by position, so each short row fails at the first one missing. After
  // "true" for SSL a port number is expected next; after "false" the anonymous bind flag follows
  // at once. The listing shows eight stars for a password of six characters, so it does not give
  // away the length either.
  RunCases({
      {{"ldap", "ldap.example.org", "openldap", "false", "false", "cn=admin,dc=example,dc=org", "s3cret",
        "dc=example,dc=org"},
       "KTR device reboot is needed to activate new LDAP configuration.\nOperation completed successfully\n"},
      {{"ldap"},
       "LDAP: enabled\n   Server URI: ldap.example.org\n   Server type: OpenLDAP\n   Use SSL: false\n"
       "   Use anonymous bind: false\n   Bind DN: cn=admin,dc=example,dc=org\n   Bind password: ********\n"
       "   Search base DN: dc=example,dc=org\n   Login name attribute: \n   User entry object class: \n"
       "   User search subfilter: \n"},
      {{"ldap", "status"}, "client -- expecting 'disable' or 'info' command \"ldap\"\n", 255},
      {{"ldap", "x", "openldap"}, "client -- missing Use SSL\n", 255},
      {{"ldap", "x", "ldap3", "false"},
       "client -- expecting LDAP server type 'openldap' or 'activedirectory' \"ldap\"\n", 255},
      {{"ldap", "x", "OpenLDAP", "true", "port"}, "client -- SSL port (number) expected: \"port\"\n", 255},
      {{"ldap", "x", "openldap", "false", "false", "cn=x"}, "client -- missing Bind password\n", 255},
  });
  const std::string conf = File("/etc/ldap.conf");
  // Each text ends in a newline, so a value with anything after it does not match.
  for (const char* line : {"uri ldap://ldap.example.org\n", "binddn cn=admin,dc=example,dc=org\n", "bindpw s3cret\n"}) {
    EXPECT_NE(conf.find(line), std::string::npos) << line << conf;
  }
  EXPECT_EQ(Run({"ldap", "INFO"}), Run({"ldap"}));
  RunCases({
      {{"ldap", "disable"},
       "KTR device reboot is needed to activate new LDAP configuration.\nOperation completed successfully\n"},
  });
  // Only the first line is compared; whether the old settings are still listed below it is left
  // open.
  EXPECT_EQ(Run({"ldap"}).rfind("LDAP: disabled\n", 0), 0u);
}

TEST_F(AccountCommands, GlobalSettings) {
  // Each setting is written and then read back, with refused words in between. Numbers may be
  // hexadecimal, so 0x1388 is shown as 5000 ms, and "INFO" is stored under its full name
  // INFORMATIONAL. The length word is stricter than in "user measure": a plain star means meters,
  // but "*x" is refused.
  RunCases({
      {{"global", "measure", "f", "*", "p"}, ""},
      {{"global", "measure"}, "   Measurement Units:\n      Temperature: Fahrenheit\n      Length: Meters\n"
                              "      Pressure: Pascals\n"},
      {{"global", "measure", "Celsius"}, "client -- missing Length units\n", 255},
      {{"global", "measure", "c", "*x", "p"}, "client -- 'Feet' or 'Meters' expected: \"*x\"\n", 255},
      {{"global", "lua", "timeout", "0x1388"}, ""},
      {{"global", "lua"}, "   Lua interpreter: enabled\n   Lua script execution timeout: 5000 ms\n"},
      {{"global", "lua", "restart"}, "ambcli -- unknown command \"restart\"\n", 255},
      {{"global", "transient_severity", "warning"}, "client -- illegal severity: \"warning\"\n", 255},
      {{"global", "transient_severity", "INFO"}, ""},
      {{"global", "transient_severity"}, "   Transient Alarm Severity: INFORMATIONAL\n"},
      {{"global", "websockets", "1"}, "client -- illegal value of \"websockets\" flag: \"1\"\n", 255},
      {{"global", "websockets", "T"}, ""},
      {{"global", "websockets"}, "   IoT Use WebSockets: true\n"},
      {{"global", "lcd_ui", "16k"}, "client -- LCD UI Flags expected: \"16k\"\n", 255},
      {{"global", "web", "disable", "0", "0", "5"}, ""},
      {{"global", "web"}, "   Web Parameters:\n      Idle Detection: Disabled\n      Idle Timeout: 0 sec\n"
                          "      Delay Before Disconnect: 0 sec\n      Event Log Poll Period: 5 sec\n"},
  });
  // Without a further word all groups are shown under one heading, each indented by three more
  // spaces than when it is asked for alone. The Lua timeout is the one set above.
  const std::string info = Run({"global"});
  EXPECT_EQ(info.rfind("Global parameters:\n   Measurement Units:\n", 0), 0u) << info;
  EXPECT_NE(info.find("   Lua parameters:\n      Lua interpreter: enabled\n"
                      "      Lua script execution timeout: 5000 ms\n"),
            std::string::npos)
      << info;
  EXPECT_EQ(Run({"global", "info"}), info);
}

}  // namespace
}  // namespace ambcli::test
