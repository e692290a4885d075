// Login restrictions, a user's failed-login lock, the HTTPS-only mode and
// the web server's certificate through amb_apicall to ambc on the simulated
// board in its sandbox: Debian's sshd and lighttpd check the files written,
// the real openssl checks certificates (a wrapper in sim-bin records each
// call), and the PAM tally is the board's stand-in.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kGuest = 1002, kAdm = 1005;
constexpr const char* kSshd = "/etc/ssh/sshd_config";
constexpr const char* kLimits = "/etc/security/limits.conf";
constexpr const char* kLighttpd = "/etc/lighttpd.conf";
constexpr const char* kHostPem = "/etc/cert/host.pem";
constexpr const char* kLoginFiles[] = {kLimits, "/etc/login.defs", kSshd, "/etc/pam.d/common-auth",
                                       "/etc/pam.d/common-password"};

// AmbHpiLoginRestrictionsT on the wire, for amb_apicall's "x:" argument.
struct Restrictions {
  unsigned multiple = 1, aging = 0, interval = 0, idle = 0, lockAfter = 3, lockTime = 60, strong = 0, minLength = 0,
           maxLength = 0, lc = 0, uc = 0, num = 0, spec = 0, history = 0;
  std::string Hex() const {
    std::string hex = "x:";
    auto u8 = [&](unsigned v) { hex += Bytes(v, 1); };
    auto u32 = [&](unsigned v) { hex += Bytes(v, 4); };
    u8(multiple), u8(aging), u32(interval), u32(idle), u32(lockAfter), u32(lockTime), u8(strong), u32(minLength);
    u32(maxLength), u8(lc), u8(uc), u8(num), u8(spec), u32(history);
    return hex;
  }
  static std::string Bytes(unsigned v, int n) {
    std::string out;
    char pair[3];
    for (int i = 0; i < n; ++i, v >>= 8) {
      snprintf(pair, sizeof pair, "%02x", v & 0xFF);
      out += pair;
    }
    return out;
  }
};

class SandboxSecurity : public SandboxedBoard {
 protected:
  void PrepareBoard() override {
    AddDeviceUser("guest", kGuest, "ReadOnlyUserRole");
    AddDeviceUser("adm", kAdm, "AdministratorRole");
    // The PAM tally of the board, and openssl recorded before it runs.
    fs::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh", root_ + "/sim-bin/pam_tally2");
    fs::permissions(root_ + "/sim-bin/pam_tally2", fs::perms::owner_all);
    RecordTool("openssl", "/usr/bin/openssl");
  }
  std::string Stored(const std::string& section) { return File(root_ + "/var/nvdata/config/" + section + ".cfg"); }
  // The failures of `user` in the tally, the last one `ago` seconds ago.
  void Tally(const std::string& user, int count, int ago) {
    std::ofstream(root_ + "/sim-bin/pam_tally2.tally") << user << " " << count << " " << time(nullptr) - ago << "\n";
  }
  std::string Locked(const std::string& user) { return Call("ambHpiIsUserLocked t:" + user); }
  // A PEM file (certificate and RSA key) at `path` of the root, owned by
  // `uid`; with a pass phrase the key is encrypted.
  void MakePem(const std::string& path, unsigned uid, bool passPhrase = false) {
    const std::string file = root_ + path;
    fs::create_directories(fs::path(file).parent_path());
    const std::string key = root_ + "/tmp/key.pem", cert = root_ + "/tmp/cert.pem";
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -subj /CN=pdu -days 2 -keyout " + key + " -out " + cert +
                    (passPhrase ? " -passout pass:secret" : " -nodes") + " 2>/dev/null && cat " + cert + " " + key +
                    " > '" + file + "'"),
              0);
    ASSERT_EQ(chown(file.c_str(), uid, uid), 0);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(SandboxSecurity, LoginRestrictionsReachTheFiles) {
  ASSERT_EQ(Shell("ssh-keygen -q -t ed25519 -N '' -f /etc/ssh/ssh_host_ed25519_key && mkdir -p /run/sshd"), 0);
  const std::string read = Call("ambHpiLoginRestrictionsGet");
  ASSERT_NE(read.find("result=0\nreply[1]={1 (0x1), 0 (0x0), 0 (0x0), 0 (0x0), 3 (0x3), 60 (0x3c), 0 (0x0)"),
            std::string::npos)
      << read;
  TakeRecorded();

  Restrictions r;
  r.idle = 600;
  r.multiple = 0;
  ASSERT_TRUE(Answers("ambHpiLoginRestrictionsSet " + r.Hex(), SA_OK)) << Log();
  EXPECT_EQ(Lines(kSshd, "ClientAlive"), "ClientAliveInterval 600\nClientAliveCountMax 0\n");
  const std::string limits = File(kLimits);
  const std::string appended = "\n*\t-\tmaxlogins\t1\n";
  EXPECT_EQ(limits.substr(limits.size() - appended.size()), appended);
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/sshd restart\n");
  EXPECT_NE(Stored("security").find("\"IdleTimeout\": 600"), std::string::npos) << Stored("security");
  EXPECT_NE(Stored("security").find("\"AllowMultipleLogons\": false"), std::string::npos);
  EXPECT_EQ(Shell("/usr/sbin/sshd -t -f /etc/ssh/sshd_config"), 0);
  EXPECT_NE(Call("ambHpiLoginRestrictionsGet").find("reply[1]={0 (0x0), 0 (0x0), 0 (0x0), 600 (0x258), 3 (0x3)"),
            std::string::npos);

  // The same again: no file is written, nothing restarted.
  std::vector<ino_t> inodes;
  for (const char* file : kLoginFiles) inodes.push_back(Inode(file));
  ASSERT_TRUE(Answers("ambHpiLoginRestrictionsSet " + r.Hex(), SA_OK));
  for (size_t i = 0; i < inodes.size(); ++i) EXPECT_EQ(Inode(kLoginFiles[i]), inodes[i]) << kLoginFiles[i];
  EXPECT_EQ(TakeRecorded(), "");
}

TEST_F(SandboxSecurity, LockFollowsTheTally) {
  Tally("bob", 3, 10);
  EXPECT_NE(Locked("bob").find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos) << Locked("bob") << Log();
  // Read-only users may ask.
  EXPECT_TRUE(Answers("ambHpiIsUserLocked t:bob", SA_OK, As(kGuest)));
  Tally("bob", 3, 120);
  EXPECT_NE(Locked("bob").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos) << Locked("bob");
  Tally("bob", 2, 10);
  EXPECT_NE(Locked("bob").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos) << Locked("bob");
  EXPECT_TRUE(Answers("ambHpiIsUserLocked t:carol", SA_ERR_HPI_NOT_PRESENT));

  // A limit of 0 locks nobody, whatever the tally says.
  Restrictions r;
  r.lockAfter = 0;
  ASSERT_TRUE(Answers("ambHpiLoginRestrictionsSet " + r.Hex(), SA_OK));
  EXPECT_EQ(Lines("/etc/pam.d/common-auth", "pam_tally2.so"), "auth\trequired\tpam_tally2.so unlock_time=60\n");
  Tally("bob", 3, 10);
  EXPECT_NE(Locked("bob").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos) << Locked("bob");

  ASSERT_TRUE(Answers("ambHpiUnlockUser t:bob", SA_OK));
  EXPECT_NE(File(root_ + "/sim-bin.log").find("pam_tally2 uid=0 [-u] [bob] [-r]\n"), std::string::npos);
  EXPECT_NE(Locked("bob").find("result=-1011"), std::string::npos) << Locked("bob");
  // A name the tally would take as an option runs nothing.
  const size_t calls = File(root_ + "/sim-bin.log").size();
  EXPECT_TRUE(Answers("ambHpiIsUserLocked t:-r", SA_ERR_HPI_NOT_PRESENT));
  EXPECT_TRUE(Answers("ambHpiUnlockUser t:-r", SA_ERR_HPI_INTERNAL_ERROR));
  EXPECT_EQ(File(root_ + "/sim-bin.log").size(), calls);
}

TEST_F(SandboxSecurity, HttpsOnlyModeCommentsTheRedirectBlock) {
  const std::string original = File(kLighttpd);
  EXPECT_NE(Call("ambHpiEnforceHTTPSGet", As(kGuest)).find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos);
  EXPECT_TRUE(Answers("ambHpiEnforceHTTPSSet 0", SA_ERR_HPI_INSUFFICIENT_PRIVILEGES, As(kGuest)));
  TakeRecorded();

  ASSERT_TRUE(Answers("ambHpiEnforceHTTPSSet 0", SA_OK));
  // The second socket block, its host block, the redirect and both closing
  // braces; the first block and every other line as they were.
  const size_t block = original.rfind("$SERVER[\"socket\"]");
  EXPECT_EQ(File(kLighttpd), original.substr(0, block) +
                                 "#$SERVER[\"socket\"] == \":80\" {\n"
                                 "\t#$HTTP[\"host\"] =~ \"^([^:]*)(:[0-9]+)?$\" {\n"
                                 "\t\t#url.redirect = ( \"^/(.*)\" => \"https://%1/$1\" )\n"
                                 "\t#}\n"
                                 "#}\n");
  EXPECT_NE(Call("ambHpiEnforceHTTPSGet").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/lighttpd restart\n");
  EXPECT_EQ(Shell("lighttpd -t -f /etc/lighttpd.conf >/dev/null 2>&1"), 0);

  ASSERT_TRUE(Answers("ambHpiEnforceHTTPSSet 1", SA_OK));
  EXPECT_EQ(File(kLighttpd), original);
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/lighttpd restart\n");
}

TEST_F(SandboxSecurity, CertificateIsCheckedAndInstalled) {
  MakePem("/srv/certs/good.pem", kAdm);
  TakeRecorded();
  ASSERT_TRUE(Answers("ambHpiInstallSSLCertificate t:/srv/certs/good.pem", SA_OK, As(kAdm))) << Log();
  EXPECT_EQ(File(kHostPem), File(root_ + "/srv/certs/good.pem"));
  EXPECT_EQ(Mode(kHostPem), 0600u);
  EXPECT_FALSE(fs::exists("/etc/cert/host.pem.new"));
  const std::string recorded = TakeRecorded();
  EXPECT_NE(recorded.find("openssl x509 -text -noout -in "), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("openssl rsa -noout -check -passin pass: -in "), std::string::npos) << recorded;
  EXPECT_EQ(LinesWith(recorded, "lighttpd"), "/etc/init.d/lighttpd restart\n") << recorded;
  EXPECT_NE(Stored("ssl_certificate").find("\"SSLCertificatePath\": \"/etc/cert/host.pem\""), std::string::npos);
  EXPECT_NE(Stored("ssl_certificate").find("-----BEGIN CERTIFICATE-----"), std::string::npos);

  // Files refused before openssl runs: too large, empty, missing, someone
  // else's, a link.
  std::ofstream(root_ + "/srv/certs/big.pem") << std::string(16385, 'A');
  std::ofstream(root_ + "/srv/certs/empty.pem");
  fs::create_symlink(root_ + "/srv/certs/good.pem", root_ + "/srv/certs/link.pem");
  for (const char* path : {"/srv/certs/big.pem", "/srv/certs/empty.pem", "/srv/certs/none.pem",
                           "/srv/certs/link.pem"}) {
    const std::string file = root_ + path;
    if (fs::exists(file)) {
      EXPECT_EQ(lchown(file.c_str(), kAdm, kAdm), 0);
    }
    EXPECT_TRUE(Answers(std::string("ambHpiInstallSSLCertificate t:") + path, SA_ERR_HPI_INVALID_PARAMS, As(kAdm)))
        << path;
  }
  MakePem("/srv/certs/roots.pem", 0);
  EXPECT_TRUE(Answers("ambHpiInstallSSLCertificate t:/srv/certs/roots.pem", SA_ERR_HPI_INVALID_PARAMS, As(kAdm)));
  EXPECT_TRUE(Answers("ambHpiInstallSSLCertificate t:/srv/certs/big.pem", SA_ERR_HPI_INSUFFICIENT_PRIVILEGES,
                      As(kGuest)));
  EXPECT_TRUE(Answers("ambHpiInstallSSLCertificate t:", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(TakeRecorded(), "");

  // A key behind a pass phrase fails the second check.
  MakePem("/srv/certs/locked.pem", kAdm, true);
  EXPECT_TRUE(Answers("ambHpiInstallSSLCertificate t:/srv/certs/locked.pem", SA_ERR_HPI_INVALID_PARAMS, As(kAdm)));
  EXPECT_NE(TakeRecorded().find("openssl rsa -noout -check"), std::string::npos);
  EXPECT_EQ(File(kHostPem), File(root_ + "/srv/certs/good.pem"));

  // The certificate with another certificate's key: the web server could
  // not start with it.
  MakePem("/srv/certs/other.pem", kAdm);
  const std::string good = root_ + "/srv/certs/good.pem", other = root_ + "/srv/certs/other.pem";
  const std::string mixed = root_ + "/srv/certs/mixed.pem";
  ASSERT_EQ(Shell("sed -n '/BEGIN CERTIFICATE/,/END CERTIFICATE/p' " + good + " > " + mixed +
                  " && sed -n '/BEGIN PRIVATE KEY/,/END PRIVATE KEY/p' " + other + " >> " + mixed),
            0);
  ASSERT_EQ(chown(mixed.c_str(), kAdm, kAdm), 0);
  EXPECT_TRUE(Answers("ambHpiInstallSSLCertificate t:/srv/certs/mixed.pem", SA_ERR_HPI_INVALID_PARAMS, As(kAdm)));
  EXPECT_EQ(File(kHostPem), File(good));
  EXPECT_EQ(LinesWith(TakeRecorded(), "lighttpd"), "");

  // A certificate that cannot be saved is not put in place.
  {
    Unwritable section(root_ + "/var/nvdata/config/ssl_certificate.cfg");
    EXPECT_TRUE(Answers("ambHpiInstallSSLCertificate t:/srv/certs/other.pem", SA_ERR_HPI_INTERNAL_ERROR, As(kAdm)));
  }
  EXPECT_EQ(File(kHostPem), File(good));
  EXPECT_EQ(Mode(kHostPem), 0600u);
  EXPECT_EQ(LinesWith(TakeRecorded(), "lighttpd"), "");

  // A path with blanks is one argument: nothing is written over the
  // system file it seems to name.
  std::ofstream("/etc/hostname") << "ambrel-pdu\n";
  MakePem("/srv/certs/c -out /etc/hostname", 0);
  ASSERT_TRUE(Answers("ambHpiInstallSSLCertificate 't:/srv/certs/c -out /etc/hostname'", SA_OK));
  EXPECT_EQ(File("/etc/hostname"), "ambrel-pdu\n");
  EXPECT_EQ(File(kHostPem), File(root_ + "/srv/certs/c -out /etc/hostname"));

  // The configuration applier writes the stored certificate back.
  fs::remove(kHostPem);
  EXPECT_EQ(amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/amb_apply ssl_certificate | tail -1"),
            "true\n");
  EXPECT_EQ(File(kHostPem), File(root_ + "/srv/certs/c -out /etc/hostname"));
  EXPECT_EQ(Mode(kHostPem), 0600u);
}

}  // namespace
}  // namespace systemtest
