// LDAP login on the board's files: ldap.conf written from the templates and
// read back, the name-service switch and PAM switched, the "ldap" section,
// the CA certificate, and the name-list splitter of the users and roles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/api_server.h"
#include "controller/system/ldap_config.h"
#include "controller/system/tests/service_fixture.h"
#include "controller/system/user_role_list.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLdapConf = "/etc/ldap.conf";
constexpr const char* kNsswitch = "/etc/nsswitch.conf";
constexpr const char* kPamAuth = "/etc/pam.d/common-auth";
constexpr const char* kCertificate = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

cAmbLDAPConfig Settings(const std::string& server, int type, bool ssl, int port, bool anonymous,
                        const std::string& objectClass, const std::string& subfilter, const std::string& extra) {
  cAmbLDAPConfig s;
  s.Server = server;
  s.ServerType = type;
  s.UseSSL = ssl;
  s.SSLPort = port;
  s.ServerCertificate = ssl ? "/etc/ssl/ca.pem" : "";
  s.UseAnonymous = anonymous;
  s.BindDN = anonymous ? "" : "cn=bind,dc=example,dc=org";
  s.BindPassword = anonymous ? "" : "s3cret";
  s.SearchBaseDN = "dc=example,dc=org";
  s.LoginAttribute = "uid";
  s.UserEntryObjectClass = objectClass;
  s.UserSearchSubfilter = subfilter;
  s.ExtraConfigOptions = extra;
  return s;
}

class Ldap : public ServiceTest {
 protected:
  SaErrorT Enable(SaHpiSessionIdT session, const std::string& server, SaHpiUint32T type, SaHpiUint8T ssl,
                  SaHpiUint32T port, const std::string& cert, SaHpiUint8T anonymous, const std::string& bindDn,
                  const std::string& extra = "") {
    const SaHpiTextBufferT t[] = {apitest::Text(server), apitest::Text(cert),   apitest::Text(bindDn),
                                  apitest::Text("s3cret"), apitest::Text("dc=example,dc=org"), apitest::Text("uid"),
                                  apitest::Text("posixAccount"), apitest::Text(""), apitest::Text(extra)};
    return services_.ambHpiLDAPConfigurationEnable(session, &t[0], type, ssl, port, &t[1], anonymous, &t[2], &t[3],
                                                   &t[4], &t[5], &t[6], &t[7], &t[8]);
  }
  AmbJson Stored() {
    std::ifstream in(dir_ + "/ldap.cfg");
    return AmbJson::parse(in, nullptr, false);
  }
  // A session of a user of `role` (peer user id `uid`).
  SaHpiSessionIdT SessionOf(const char* user, const char* role, uid_t uid) {
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      cAmbUserConfig u;
      u.Name = user;
      u.Roles = {role};
      g_AmbConfig.Users.push_back(u);
    }
    users_.LoadFromFiles();
    services_.SetUserRoleList(&users_);
    SaHpiSessionIdT sid = 0;
    EXPECT_EQ(Open(services_, apitest::Peer(uid, uid), user, &sid), SA_OK);
    return sid;
  }

  cAmbUserRoleListFile users_;
};

TEST_F(Ldap, SettingsAreWrittenAfterTheTemplateAndReadBack) {
  struct Case {
    cAmbLDAPConfig settings;
    const char* generated;
    const char* readServer;  // the URI as it reads back
  } cases[] = {
      {Settings("ldap.example.org", 0, false, 636, false, "posixAccount", "uid=*", ""),
       "\n# OpenLDAP Configuration\n\nbase dc=example,dc=org\nuri ldap://ldap.example.org\n"
       "binddn cn=bind,dc=example,dc=org\nbindpw s3cret\npam_login_attribute uid\n"
       "pam_filter &(objectclass=posixAccount)(uid=*)\n",
       "ldap.example.org"},
      {Settings("ldaps://ad.example.org", 1, true, 636, true, "", "(memberOf=cn=pdu)", "a = 1\n#b = 2\nc = 3"),
       "\n# Active Directory Configuration\n\nbase dc=example,dc=org\nuri ldaps://ad.example.org\nport 636\n"
       "pam_login_attribute uid\npam_filter (memberOf=cn=pdu)\nssl start_tls\ntls_cacertfile /etc/ssl/ca.pem\n"
       "\n# Extra Configuration Options\n\na = 1\n#b = 2\nc = 3\n",
       "ldaps://ad.example.org"},
      {Settings("ldap://10.0.0.9", 7, true, 0, false, "User", "", ""),
       "\n# OpenLDAP Configuration\n\nbase dc=example,dc=org\nuri ldap://10.0.0.9\n"
       "binddn cn=bind,dc=example,dc=org\nbindpw s3cret\npam_login_attribute uid\npam_filter objectclass=User\n"
       "ssl start_tls\ntls_cacertfile /etc/ssl/ca.pem\n",
       "10.0.0.9"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cAmbLDAPConfigurator::SetLDAPConfig(c.settings));
    const std::string templateFile = c.settings.ServerType == 1 ? "/etc/ldapsettings.win" : "/etc/ldapsettings.openldap";
    EXPECT_EQ(ReadFile(kLdapConf), ReadFile(templateFile) + c.generated);
    cAmbLDAPConfig back;
    ASSERT_TRUE(cAmbLDAPConfigurator::GetLDAPConfig(back));
    EXPECT_EQ(back.Server, c.readServer);
    EXPECT_EQ(back.ServerType, c.settings.ServerType == 1 ? 1 : 0);
    EXPECT_EQ(back.UseSSL, c.settings.UseSSL);
    EXPECT_EQ(back.SSLPort, c.settings.UseSSL ? c.settings.SSLPort : 0);
    EXPECT_EQ(back.ServerCertificate, c.settings.ServerCertificate);
    EXPECT_EQ(back.UseAnonymous, c.settings.UseAnonymous);
    EXPECT_EQ(back.BindDN, c.settings.BindDN);
    EXPECT_EQ(back.BindPassword, c.settings.BindPassword);
    EXPECT_EQ(back.SearchBaseDN, c.settings.SearchBaseDN);
    EXPECT_EQ(back.UserEntryObjectClass, c.settings.UserEntryObjectClass);
    EXPECT_EQ(back.UserSearchSubfilter, c.settings.UserSearchSubfilter);
    EXPECT_EQ(back.ExtraConfigOptions, c.settings.ServerType == 1 ? "a = 1\nc = 3" : "");  // comments not read
  }
  EXPECT_EQ(apitest::LogCount("cAmbLDAPConfigurator::SetLDAPConfig: incorrect server type: 7, defaulting to OpenLDAP",
                              EAL_ZONE_WARNING),
            1);
  // A new ldap.conf holds the bind password: private to root; a hand-set
  // mode stays.
  EXPECT_EQ(fs::status(amb::SysPath(kLdapConf)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  chmod(amb::SysPath(kLdapConf).c_str(), 0640);
  ASSERT_TRUE(cAmbLDAPConfigurator::SetLDAPConfig(cases[0].settings));
  EXPECT_EQ(fs::status(amb::SysPath(kLdapConf)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A one-line setting with a control character would add directives (a
// line feed above all); the extra options may hold line feeds only.
TEST_F(Ldap, SettingsThatWouldAddDirectivesAreRefused) {
  ASSERT_EQ(Enable(0, "ldap.example.org", 0, 0, 0, "", 0, "cn=bind"), SA_OK);
  const std::string conf = ReadFile(kLdapConf);
  const AmbJson stored = Stored();
  for (const char* bad : {"cn=bind\nbindpw other", "cn=bind\r", "cn=\x01"}) {
    EXPECT_EQ(Enable(0, "ldap.example.org", 0, 0, 0, "", 0, bad), SA_ERR_HPI_INVALID_PARAMS) << bad;
  }
  EXPECT_EQ(Enable(0, "h\nuri ldap://evil", 0, 0, 0, "", 0, "cn=bind"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Enable(0, "ldap.example.org", 0, 0, 0, "/etc/ca\nssl off", 0, "cn=bind"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Enable(0, "ldap.example.org", 0, 0, 0, "", 0, "cn=bind", "a = 1\r\nb = 2"), SA_ERR_HPI_INVALID_PARAMS);
  // Argument checks come before the caller's rights; then the bind DN's form.
  EXPECT_EQ(Enable(0, "ldap.example.org", 2, 0, 0, "", 0, "cn=bind"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Enable(0, "ad.example.org", 1, 0, 0, "", 0, "cn=bind"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ReadFile(kLdapConf), conf);
  EXPECT_EQ(Stored(), stored);
  // The applier's path checks the same.
  cAmbLDAPConfig s = Settings("ldap.example.org", 0, false, 0, false, "", "", "");
  s.SearchBaseDN = "dc=x\nbindpw y";
  EXPECT_FALSE(cAmbLDAPConfigurator::SetLDAPConfig(s));
  EXPECT_EQ(ReadFile(kLdapConf), conf);
  // Line feeds in the extra options are their lines.
  EXPECT_EQ(Enable(0, "ldap.example.org", 0, 0, 0, "", 0, "cn=bind", "a = 1\nb = 2"), SA_OK);
}

TEST_F(Ldap, TheSwitchEditsNsswitchAndPam) {
  bool enabled = true;
  ASSERT_TRUE(cAmbLDAPConfigurator::GetLDAPEnabled(enabled));
  EXPECT_FALSE(enabled);
  const std::string others = Lines(kNsswitch, "hosts:");
  ASSERT_TRUE(cAmbLDAPConfigurator::SetLDAPEnabled(true));
  EXPECT_EQ(Lines(kNsswitch, "ldap"), "passwd:         files ldap\ngroup:          files ldap\n"
                                      "shadow:         files ldap\nnetgroup:       files ldap\n");
  EXPECT_EQ(Lines(kNsswitch, "hosts:"), others);
  EXPECT_EQ(Lines(kPamAuth, "pam_ldap"), "auth\tsufficient\tpam_ldap.so use_first_pass\n");
  EXPECT_EQ(Lines("/etc/pam.d/common-session", "pam_ldap"), "session\toptional\tpam_ldap.so\n");
  ASSERT_TRUE(cAmbLDAPConfigurator::GetLDAPEnabled(enabled));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(Stored()["Enable"], true);
  // On again: nothing to change, no rewrite.
  const ino_t inode = Inode(kNsswitch);
  ASSERT_TRUE(cAmbLDAPConfigurator::SetLDAPEnabled(true));
  EXPECT_EQ(Inode(kNsswitch), inode);

  ASSERT_TRUE(cAmbLDAPConfigurator::SetLDAPEnabled(false));
  EXPECT_EQ(Lines(kNsswitch, "ldap"), "");
  EXPECT_EQ(Lines(kNsswitch, "passwd:"), "passwd:         files\n");
  EXPECT_EQ(Lines(kPamAuth, "pam_ldap"), "#auth\tsufficient\tpam_ldap.so use_first_pass\n");
  EXPECT_EQ(Stored()["Enable"], false);

  // Three of the four databases: off (mask 13). Every "#" before the word
  // goes when switching on.
  WriteFile(kNsswitch, "passwd: files ldap\ngroup: files ldap\nshadow: files ldap\nnetgroup: files\n");
  WriteFile(kPamAuth, "  # #auth sufficient pam_ldap.so\n");
  ASSERT_TRUE(cAmbLDAPConfigurator::GetLDAPEnabled(enabled));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(apitest::LogCount("cAmbLDAPConfigurator::GetLDAPEnabled: mask=d, enabled=0", EAL_ZONE_ERROR), 1);
  ASSERT_TRUE(cAmbLDAPConfigurator::SetLDAPEnabled(true));
  EXPECT_EQ(ReadFile(kPamAuth), "   auth sufficient pam_ldap.so\n");
}

// The switch fails when the name-service switch cannot be read or
// rewritten; then "Enable" is not stored and the calls answer -1001.
TEST_F(Ldap, ASwitchThatCannotBeWrittenIsAFailure) {
  ASSERT_EQ(Enable(0, "ldap.example.org", 0, 0, 0, "", 0, "cn=bind"), SA_OK);
  EXPECT_EQ(Stored()["Enable"], true);
  fs::remove(amb::SysPath(kNsswitch));
  EXPECT_EQ(services_.ambHpiLDAPConfigurationDisable(0), SA_ERR_HPI_ERROR);
  EXPECT_EQ(Stored()["Enable"], true);
  SaHpiUint8T enabled = 0;
  EXPECT_EQ(services_.ambHpiLDAPConfigurationGet(0, &enabled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            SA_ERR_HPI_INVALID_DATA);
  // A folder where the file would be renamed to: the rewrite fails.
  WriteFile(kNsswitch, "passwd: files ldap\n");
  fs::create_directories(amb::SysPath("/etc/nsswitch.conf~/x"));
  EXPECT_EQ(services_.ambHpiLDAPConfigurationDisable(0), SA_ERR_HPI_ERROR);
  EXPECT_EQ(Stored()["Enable"], true);
  // The same for a PAM file: nsswitch alone switched is no success.
  fs::remove_all(amb::SysPath("/etc/nsswitch.conf~"));
  WriteFile(kPamAuth, "auth\tsufficient\tpam_ldap.so use_first_pass\n");
  fs::create_directories(amb::SysPath("/etc/pam.d/common-auth~/x"));
  EXPECT_EQ(services_.ambHpiLDAPConfigurationDisable(0), SA_ERR_HPI_ERROR);
  EXPECT_EQ(Stored()["Enable"], true);
}

// Whoever may only look at the settings does not read the bind password.
TEST_F(Ldap, TheBindPasswordIsReadOnlyByThoseWhoMayChangeIt) {
  fs::create_directories(amb::SysPath("/etc/ssl"));
  WriteFile("/etc/ssl/ca.pem", kCertificate);
  ASSERT_EQ(Enable(0, "ldaps://ad.example.org", 1, 1, 636, "/etc/ssl/ca.pem", 0, "bind@example.org"), SA_OK);
  EXPECT_EQ(Stored()["ServerCertificateContent"], kCertificate);
  const SaHpiSessionIdT guest = SessionOf("ro", "ReadOnlyUserRole", 1001);
  const SaHpiSessionIdT admin = SessionOf("adm", "AdministratorRole", 1002);
  for (SaHpiSessionIdT session : {SaHpiSessionIdT{0}, admin, guest}) {
    SaHpiUint8T enabled = 0, ssl = 0, anonymous = 1;
    SaHpiUint32T type = 0, port = 0;
    SaHpiTextBufferT t[8];
    ASSERT_EQ(services_.ambHpiLDAPConfigurationGet(session, &enabled, &t[0], &type, &ssl, &port, &t[1], &anonymous,
                                                   &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], nullptr),
              SA_OK);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(cAmbHpiGlobal::TextOf(t[0]), "ldaps://ad.example.org");
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(port, 636u);
    EXPECT_EQ(cAmbHpiGlobal::TextOf(t[2]), "bind@example.org");
    EXPECT_EQ(cAmbHpiGlobal::TextOf(t[3]), session == guest ? "" : "s3cret") << session;
  }
  // Without a client configuration and with LDAP off: what there is.
  ASSERT_EQ(services_.ambHpiLDAPConfigurationDisable(0), SA_OK);
  fs::remove(amb::SysPath(kLdapConf));
  SaHpiUint8T enabled = 1;
  SaHpiUint32T port = 0;
  ASSERT_EQ(services_.ambHpiLDAPConfigurationGet(0, &enabled, nullptr, nullptr, nullptr, &port, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            SA_OK);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(port, 22u);
}

// The CA certificate is read as the caller could read it, and written back
// by the applier only where a certificate may be.
TEST_F(Ldap, TheCertificateIsReadAndWrittenOnlyWhereTheCallerCould) {
  const SaHpiSessionIdT admin = SessionOf("adm", "AdministratorRole", 1002);
  WriteFile("/etc/secret.pem", "root's own");
  chmod(amb::SysPath("/etc/secret.pem").c_str(), 0600);
  ASSERT_EQ(Enable(admin, "h", 0, 1, 0, "/etc/secret.pem", 0, "cn=b"), SA_OK);
  EXPECT_EQ(Stored()["ServerCertificateContent"], "");
  WriteFile("/etc/public.pem", kCertificate);
  chmod(amb::SysPath("/etc/public.pem").c_str(), 0644);
  ASSERT_EQ(Enable(admin, "h", 0, 1, 0, "/etc/public.pem", 0, "cn=b"), SA_OK);
  EXPECT_EQ(Stored()["ServerCertificateContent"], kCertificate);
  fs::create_symlink(amb::SysPath("/etc/public.pem"), amb::SysPath("/etc/link.pem"));
  ASSERT_EQ(Enable(0, "h", 0, 1, 0, "/etc/link.pem", 0, "cn=b"), SA_OK);
  EXPECT_EQ(Stored()["ServerCertificateContent"], "");
  ASSERT_EQ(Enable(0, "h", 0, 1, 0, "/etc/secret.pem", 0, "cn=b"), SA_OK);  // the controller reads any
  EXPECT_EQ(Stored()["ServerCertificateContent"], "root's own");

  // The applier writes certificate text, to a file that is absent or holds
  // a certificate; nothing else.
  struct Case {
    const char* path;
    const char* content;
    bool written;
  } cases[] = {
      {"/etc/ssl/new.pem", kCertificate, true},
      {"/etc/public.pem", kCertificate, true},
      {"/etc/passwd", kCertificate, false},
      {"/etc/link.pem", kCertificate, false},
      {"/etc/ssl/../shadow", kCertificate, false},
      {"etc/relative.pem", kCertificate, false},
      {"/etc/ssl/other.pem", "root::0:0:::\n", false},
  };
  fs::create_directories(amb::SysPath("/etc/ssl"));
  for (const Case& c : cases) {
    const std::string before = ReadFile(c.path);
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      g_AmbConfig.LDAP = cAmbLDAPConfig();
      g_AmbConfig.LDAP.Enable = true;
      g_AmbConfig.LDAP.Server = "h";
      g_AmbConfig.LDAP.ServerCertificate = c.path;
      g_AmbConfig.LDAP.ServerCertificateContent = std::string(c.content) + "# " + c.path;
    }
    EXPECT_TRUE(cAmbLDAPConfigurator::UpdateFromConfig()) << c.path;
    EXPECT_EQ(ReadFile(c.path), c.written ? std::string(c.content) + "# " + c.path : before) << c.path;
  }
  EXPECT_FALSE(fs::exists(amb::SysPath("/etc/ssl/other.pem")));
  EXPECT_EQ(fs::read_symlink(amb::SysPath("/etc/link.pem")), amb::SysPath("/etc/public.pem"));
}

TEST_F(Ldap, TheApplierSwitchesAndWritesFromTheSection) {
  // Off and stored off: nothing is touched.
  const ino_t nsswitch = Inode(kNsswitch);
  EXPECT_TRUE(cAmbLDAPConfigurator::UpdateFromConfig());
  EXPECT_FALSE(fs::exists(amb::SysPath(kLdapConf)));
  EXPECT_EQ(Inode(kNsswitch), nsswitch);
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    g_AmbConfig.LDAP = Settings("ldap.example.org", 0, false, 0, true, "", "", "");
    g_AmbConfig.LDAP.Enable = true;
  }
  EXPECT_TRUE(cAmbLDAPConfigurator::UpdateFromConfig());
  EXPECT_NE(ReadFile(kLdapConf).find("uri ldap://ldap.example.org\n"), std::string::npos);
  bool enabled = false;
  ASSERT_TRUE(cAmbLDAPConfigurator::GetLDAPEnabled(enabled));
  EXPECT_TRUE(enabled);
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    g_AmbConfig.LDAP.Enable = false;
  }
  EXPECT_TRUE(cAmbLDAPConfigurator::UpdateFromConfig());
  ASSERT_TRUE(cAmbLDAPConfigurator::GetLDAPEnabled(enabled));
  EXPECT_FALSE(enabled);
}

// With LDAP on, a peer's name may come from the directory: it can change
// while the password file stays the same, so it is never kept in memory.
TEST(LdapPeerNames, NamesOnlyANameServiceKnowsAreAskedEveryTime) {
  const char* root = getenv("AMB_ROOT");
  if (getenv("AMB_SANDBOX") == nullptr || root == nullptr) GTEST_SKIP() << "needs the sandbox: uses its /etc as the real root's";
  const std::string board = root;
  // The real root's lookups: /etc here is the board's.
  unsetenv("AMB_ROOT");
  std::ofstream("/etc/passwd") << "root:x:0:0:root:/root:/bin/sh\n";  // only the name service knows 65534
  const timespec old_time[2] = {{time(nullptr) - 10, 0}, {time(nullptr) - 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "/etc/passwd", old_time, 0), 0);
  std::ofstream("/etc/nsswitch.conf") << "passwd: files systemd\n";
  usleep(300 * 1000);  // the file has settled: its names may be kept
  EXPECT_EQ(AmbPeerUserName(0), "root");
  EXPECT_EQ(AmbPeerUserName(65534), "nobody");
  std::ofstream("/etc/nsswitch.conf.new") << "passwd: files\n";
  ASSERT_EQ(rename("/etc/nsswitch.conf.new", "/etc/nsswitch.conf"), 0);
  EXPECT_EQ(AmbPeerUserName(65534), "");
  EXPECT_EQ(AmbPeerUserName(0), "root");
  setenv("AMB_ROOT", board.c_str(), 1);
}

// The users' and roles' name lists: a run of separators ends one name, so
// no empty name (never a role or a user) is made.
TEST(SplitNameList, ARunOfSeparatorsEndsOneName) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"a;b\tc", {"a", "b", "c"}},
      {"  a", {"a"}},
      {"a  \n", {"a"}},
      {"", {}},
      {"a,,b", {"a", "b"}},
      {"a ,b", {"a", "b"}},
      {",;", {}},
      {"UserRole, ReadOnlyUserRole", {"UserRole", "ReadOnlyUserRole"}},
      {"a,", {"a"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = {"kept"};
    SplitNameList(names, c.text);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(names, expected) << c.text;
  }
}

}  // namespace
}  // namespace systemtest
