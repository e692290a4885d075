// The users' own settings through amb_apicall to ambc on the simulated
// board in its sandbox: SNMPv3 users of the real snmpd (made and checked
// with snmpusm and snmpget), SSH keys from a device user's own session, and
// LDAP login switching the system's files.
#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kBob = 1000, kCarol = 1001, kGuest = 1002;
constexpr const char* kAccess = "/etc/snmp/sharedir/snmp/snmpd.conf";
constexpr const char* kSysName = ".1.3.6.1.2.1.1.5.0";

class SandboxAccounts : public SandboxedBoard {
 protected:
  void PrepareBoard() override {
    AddDeviceUser("bob", kBob, "UserRole");
    AddDeviceUser("carol", kCarol, "UserRole");
    AddDeviceUser("guest", kGuest, "ReadOnlyUserRole");
  }
  std::string Stored(const std::string& section) { return File(root_ + "/var/nvdata/config/" + section + ".cfg"); }
  static std::string BasePassphrase() {
    const std::string random = File("/etc/snmp/random.conf");
    return random.substr(0, random.find('\n'));
  }

  // The sysName the agent answers a v3 user with `options`; empty without
  // an answer.
  static std::string SnmpV3Get(const std::string& options) {
    return amb::testsupport::CommandOutput("snmpget -v3 -t 1 -r 0 -Oqv " + options + " 127.0.0.1 " + kSysName +
                                           " 2>/dev/null");
  }
  void StartAgent() {
    ASSERT_EQ(Shell("/etc/init.d/snmpd start"), 0);
    const std::string base = "-l authNoPriv -u baseusermd5 -a MD5 -A " + BasePassphrase();
    ASSERT_TRUE(WaitFor([&] { return !SnmpV3Get(base).empty(); })) << File(root_ + "/snmpd.log");
    TakeRecorded();
  }
};

constexpr const char* kBobPriv = "-l authPriv -u bob -a MD5 -A authpass1 -x AES -X privpass1";

TEST_F(SandboxAccounts, Snmpv3UsersReachTheRealAgent) {
  StartAgent();
  ASSERT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 4 0 t:authpass1 t:privpass1", SA_OK)) << Log();
  EXPECT_EQ(Lines(kAccess, "bob"), "rwuser bob\n");
  EXPECT_TRUE(WaitFor([&] { return SnmpV3Get(kBobPriv) == "\"ambrel-pdu\"\n"; })) << SnmpV3Get(kBobPriv);
  EXPECT_NE(Call("ambHpiUserSNMPv3AttributesGet t:bob")
                .find("result=0\nreply[1]=1 (0x1)\nreply[2]=1 (0x1)\nreply[3]=2 (0x2)\nreply[4]=4 (0x4)\n"),
            std::string::npos)
      << Call("ambHpiUserSNMPv3AttributesGet t:bob");
  EXPECT_NE(Stored("snmpv3_users").find("\"AuthProtocol\": \"MD5\""), std::string::npos) << Stored("snmpv3_users");
  EXPECT_NE(Stored("snmpv3_users").find("\"PrivacyProtocol\": \"AES128\""), std::string::npos);
  // The commands are logged without a pass phrase.
  EXPECT_NE(Log().find("snmpusm -v 3 -u baseusermd5aes -a MD5 -A *** -x AES -X *** -l authPriv 127.0.0.1 create bob "
                       "baseusermd5aes"),
            std::string::npos);
  for (const std::string& secret : {std::string("authpass1"), std::string("privpass1"), BasePassphrase()}) {
    EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
  }

  // Switched off, the agent no longer knows the user; on again, it does.
  ASSERT_TRUE(Answers("ambHpiUserSNMPv3EnableChange t:bob 0", SA_OK));
  EXPECT_NE(Call("ambHpiUserSNMPv3AttributesGet t:bob").find("reply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_EQ(SnmpV3Get(kBobPriv), "");
  ASSERT_TRUE(Answers("ambHpiUserSNMPv3EnableChange t:bob 1", SA_OK));
  EXPECT_TRUE(WaitFor([&] { return !SnmpV3Get(kBobPriv).empty(); }));

  // SHA without privacy, read-only; a pass phrase that looks like an
  // option is taken as it is.
  ASSERT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:carol 1 0 3 1 0 t:-Ca-pass2 t:", SA_OK)) << Log();
  EXPECT_EQ(Lines(kAccess, "carol"), "rouser carol\n");
  EXPECT_TRUE(WaitFor([&] { return !SnmpV3Get("-l authNoPriv -u carol -a SHA -A -Ca-pass2").empty(); }));
  EXPECT_NE(Call("ambHpiUserSNMPv3AttributesGet t:carol")
                .find("reply[1]=1 (0x1)\nreply[2]=0 (0x0)\nreply[3]=3 (0x3)\nreply[4]=1 (0x1)\n"),
            std::string::npos);

  // Without the agent's service the calls are not there.
  fs::remove_all(root_ + "/service/snmpd");
  EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 4 0 t:authpass1 t:privpass1",
                      SA_ERR_HPI_UNSUPPORTED_API));
  EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesGet t:bob", SA_ERR_HPI_UNSUPPORTED_API));
}

// A user name becomes an argument of the agent's tools and a word of its
// files: only names of a plain alphabet are taken, and nothing is run for
// another.
TEST_F(SandboxAccounts, Snmpv3NamesThatAreNoPlainWordRunNothing) {
  StartAgent();
  const std::string access = File(kAccess);
  for (const char* name : {"-x", "-Cx", "a b", "x;id", "$(id)", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    const std::string quoted = "'t:" + std::string(name) + "'";
    EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet " + quoted + " 1 1 2 1 0 t:authpass1 t:", SA_ERR_HPI_INVALID_PARAMS));
    EXPECT_TRUE(Answers("ambHpiUserSNMPv3EnableChange " + quoted + " 0", SA_ERR_HPI_INVALID_PARAMS));
  }
  EXPECT_EQ(Log().find("snmpusm"), std::string::npos);
  EXPECT_EQ(File(kAccess), access);

  // No base pass phrase: nothing is run, no built-in one is tried.
  const std::string random = File("/etc/snmp/random.conf");
  std::ofstream("/etc/snmp/random.conf") << "";
  EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 1 0 t:authpass1 t:", SA_ERR_HPI_INTERNAL_ERROR));
  EXPECT_NE(Log().find("cAmbServiceConfig::GetSnmpv3Basepassword: no base pass phrase in /etc/snmp/random.conf"),
            std::string::npos);
  EXPECT_EQ(Log().find("snmpusm"), std::string::npos);
  std::ofstream("/etc/snmp/random.conf") << random;

  // The agent off: -1022.
  ASSERT_TRUE(Answers("ambHpiSNMPEnablesSet 0 0", SA_OK));
  EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 1 0 t:authpass1 t:", SA_ERR_HPI_INVALID_STATE));
}

// The applier makes the agent's users those of the section: others go (the
// image's base users stay), the section's are made.
TEST_F(SandboxAccounts, TheApplierMakesTheSectionsUsers) {
  StartAgent();
  ASSERT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 4 0 t:authpass1 t:privpass1", SA_OK));
  StopAmbc();
  std::ofstream(root_ + "/var/nvdata/config/snmpv3_users.cfg")
      << R"({"carol": {"Enabled": true, "WriteAccess": false, "AuthProtocol": "SHA1", "PrivacyProtocol": "AES128",
                       "AuthPassphrase": "authpass3", "PrivacyPassphrase": "privpass3"}})";
  EXPECT_EQ(amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/amb_apply snmpv3_users 2>&1 | tail -1"),
            "true\n");
  EXPECT_EQ(Lines(kAccess, "user "), "rwuser baseusermd5\nrwuser baseusersha\nrwuser baseusermd5des\n"
                                     "rwuser baseusermd5aes\nrwuser baseusershades\nrwuser baseusershaaes\n"
                                     "rouser carol\n");
  EXPECT_TRUE(WaitFor([&] {
    return !SnmpV3Get("-l authPriv -u carol -a SHA -A authpass3 -x AES -X privpass3").empty();
  }));
  EXPECT_EQ(SnmpV3Get(kBobPriv), "");
  EXPECT_FALSE(SnmpV3Get("-l authNoPriv -u baseusermd5 -a MD5 -A " + BasePassphrase()).empty());
}

TEST_F(SandboxAccounts, SshKeysFromTheUsersOwnSession) {
  std::ofstream("/home/bob/key.pub") << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA bob@laptop\n";
  std::ofstream("/home/bob/second.pub") << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB a\n";
  ASSERT_EQ(Shell("chown bob /home/bob/key.pub /home/bob/second.pub"), 0);
  const std::string bob = As(kBob);
  ASSERT_TRUE(Answers("ambHpiUserSSHPublicKeySet t: t:/home/bob/key.pub", SA_OK, bob)) << Log();
  struct stat st {};
  ASSERT_EQ(stat("/home/bob/.ssh", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, kBob);
  ASSERT_EQ(stat("/home/bob/.ssh/authorized_keys", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, kBob);
  EXPECT_EQ(File("/home/bob/.ssh/authorized_keys"), "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA bob@laptop\n");
  EXPECT_NE(Stored("users").find("\"SSHPublicKeys\": [\n            \"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA bob@laptop\""),
            std::string::npos)
      << Stored("users");
  EXPECT_NE(Call("ambHpiUserSSHPublicKeyCountGet t:", bob).find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos);
  EXPECT_NE(Call("ambHpiUserSSHPublicKeySourceGet t: 0", bob).find("Data=\"bob@laptop\""), std::string::npos);
  ASSERT_TRUE(Answers("ambHpiUserSSHPublicKeySet t: t:/home/bob/second.pub", SA_OK, bob));
  EXPECT_NE(Call("ambHpiUserSSHPublicKeyCountGet t:", bob).find("reply[1]=2 (0x2)\n"), std::string::npos);

  // Root's files are not the user's to read, nor to have written through a link.
  const std::string shadow = File("/etc/shadow");
  EXPECT_TRUE(Answers("ambHpiUserSSHPublicKeySet t: t:/etc/shadow", SA_ERR_HPI_NOT_PRESENT, bob));
  EXPECT_NE(Log().find("cAmbHpiGlobal::ambHpiUserSSHPublicKeySet: failed to read the key from the file: \"/etc/shadow\""),
            std::string::npos);
  // A file name's line feed never starts a log line of its own.
  EXPECT_TRUE(Answers("ambHpiUserSSHPublicKeySet t: \"t:/home/bob/x$(printf '\\nforged line')\"", SA_ERR_HPI_NOT_PRESENT,
                      bob));
  EXPECT_EQ(Log().find("\nforged line"), std::string::npos);
  ASSERT_EQ(Shell(bob + "sh -c 'rm /home/bob/.ssh/authorized_keys && ln -s /etc/shadow /home/bob/.ssh/authorized_keys'"),
            0);
  EXPECT_TRUE(Answers("ambHpiUserSSHPublicKeySet t: t:/home/bob/key.pub", SA_ERR_HPI_INTERNAL_ERROR, bob));
  EXPECT_EQ(File("/etc/shadow"), shadow);
  ASSERT_EQ(stat("/etc/shadow", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SandboxAccounts, LdapLoginSwitchesTheSystemFiles) {
  fs::create_directories("/etc/ssl/certs");
  const std::string ca = "-----BEGIN CERTIFICATE-----\nMIIBlab\n-----END CERTIFICATE-----\n";
  std::ofstream("/etc/ssl/certs/lab-ca.pem") << ca;
  const std::string enable =
      "ambHpiLDAPConfigurationEnable t:ldaps://ad.example.org 1 1 636 t:/etc/ssl/certs/lab-ca.pem 0 "
      "t:bind@example.org t:s3cret t:dc=example,dc=org t:sAMAccountName t:User t: t:";
  ASSERT_TRUE(Answers(enable, SA_OK)) << Log();
  EXPECT_EQ(File("/etc/ldap.conf"),
            File("/etc/ldapsettings.win") +
                "\n# Active Directory Configuration\n\nbase dc=example,dc=org\nuri ldaps://ad.example.org\nport 636\n"
                "binddn bind@example.org\nbindpw s3cret\npam_login_attribute sAMAccountName\npam_filter "
                "objectclass=User\nssl start_tls\ntls_cacertfile /etc/ssl/certs/lab-ca.pem\n");
  EXPECT_EQ(Lines("/etc/nsswitch.conf", " ldap"), "passwd:         files ldap\ngroup:          files ldap\n"
                                                  "shadow:         files ldap\nnetgroup:       files ldap\n");
  EXPECT_EQ(Shell("grep -h pam_ldap.so /etc/pam.d/common-* | grep -q '#'"), 1);
  const AmbJson stored = AmbJson::parse(Stored("ldap"), nullptr, false);
  EXPECT_EQ(stored["Enable"], true);
  EXPECT_EQ(stored["ServerCertificateContent"], ca);
  // The accounts are still found (the directory's module is not there).
  EXPECT_EQ(amb::testsupport::CommandOutput("getent passwd bob"), "bob:x:1000:1000::/home/bob:/bin/sh\n");

  const std::string get = Call("ambHpiLDAPConfigurationGet");
  EXPECT_NE(get.find("result=0\nreply[1]=1 (0x1)\nreply[2]={DataType=3, Language=25, DataLength=22, "
                     "Data=\"ldaps://ad.example.org\"}\nreply[3]=1 (0x1)\nreply[4]=1 (0x1)\nreply[5]=636 (0x27c)\n"),
            std::string::npos)
      << get;
  EXPECT_NE(get.find("Data=\"s3cret\""), std::string::npos) << get;
  const std::string guest = Call("ambHpiLDAPConfigurationGet", As(kGuest));
  EXPECT_NE(guest.find("reply[8]={DataType=3, Language=25, DataLength=16, Data=\"bind@example.org\"}\n"
                       "reply[9]={DataType=3, Language=25, DataLength=0, Data=\"\"}\n"),
            std::string::npos)
      << guest;
  EXPECT_TRUE(Answers(enable, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES, As(kGuest)));

  // A line feed in the bind DN would add a directive: refused, nothing written.
  const std::string conf = File("/etc/ldap.conf");
  EXPECT_TRUE(Answers("ambHpiLDAPConfigurationEnable t:ad.example.org 1 0 0 t: 0 \"t:$(printf 'b@x\\nbindpw y')\" "
                      "t:s3cret t:dc=x t: t: t: t:",
                      SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(File("/etc/ldap.conf"), conf);

  // The diagnostics of the debug request: the configuration read back
  // without its bind password, and the sample written.
  EXPECT_TRUE(Answers("ambApiDebug 1003", SA_OK));
  EXPECT_NE(Log().find("Get LDAP Config: binddn=\"bind@example.org\", bindpw=\"***\""), std::string::npos);
  EXPECT_EQ(Log().find("s3cret"), std::string::npos);

  ASSERT_TRUE(Answers("ambHpiLDAPConfigurationDisable", SA_OK));
  EXPECT_EQ(Lines("/etc/nsswitch.conf", "ldap"), "");
  EXPECT_EQ(Shell("grep -h pam_ldap.so /etc/pam.d/common-* | grep -qv '^#'"), 1);
  EXPECT_NE(Call("ambHpiLDAPConfigurationGet").find("reply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_EQ(AmbJson::parse(Stored("ldap"), nullptr, false)["Enable"], false);

  EXPECT_TRUE(Answers("ambApiDebug 1004", SA_OK));
  EXPECT_NE(Log().find("Set LDAP Config: ret=1"), std::string::npos);
  EXPECT_NE(File("/etc/ldap.conf").find("binddn bind-user\nbindpw tulip-crane\n"), std::string::npos);
  // The sample is a setting of the board.
  std::ofstream("/etc/ambc_ldap_sample.cfg")
      << R"({"Server": "lab.example.net", "ServerType": "OpenLDAP", "UseAnonymous": true})";
  EXPECT_TRUE(Answers("ambApiDebug 1004", SA_OK));
  EXPECT_NE(File("/etc/ldap.conf").find("uri ldap://lab.example.net\n"), std::string::npos);
  EXPECT_EQ(File("/etc/ldap.conf").find("tulip-crane"), std::string::npos);
}

}  // namespace
}  // namespace systemtest
