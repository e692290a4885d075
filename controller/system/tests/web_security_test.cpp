// The web server's HTTPS-only mode in "/etc/lighttpd.conf" and its stored
// certificate written back by the configuration applier, under the
// platform root.
#include <sys/stat.h>

#include <filesystem>

#include "controller/system/security_config.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;
using Security = cAmbSecurityRuntimeConfig;

constexpr const char* kLighttpd = "/etc/lighttpd.conf";
constexpr const char* kHostPem = "/etc/cert/host.pem";

class WebSecurity : public ServiceTest {
 protected:
  bool Enforced() {
    bool enforced = true;
    EXPECT_TRUE(Security::GetEnforceHttps(enforced));
    return enforced;
  }
  void StoreCertificate(const std::string& path, const std::string& content) {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    g_AmbConfig.SSLCertificate.SSLCertificatePath = path;
    g_AmbConfig.SSLCertificate.SSLCertificateContent = content;
  }
  mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(amb::SysPath(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(WebSecurity, RedirectLineOfTheSecondSocketBlockDecides) {
  const std::string board = ReadFile(kLighttpd);
  EXPECT_TRUE(Enforced());
  // The redirect commented by hand: not enforced; enforcing uncomments it.
  std::string byHand = board;
  byHand.insert(byHand.find("url.redirect"), "#");
  WriteFile(kLighttpd, byHand);
  EXPECT_FALSE(Enforced());
  ClearRecorded();
  ASSERT_TRUE(Security::SetEnforceHttps(true, true));
  EXPECT_EQ(ReadFile(kLighttpd), board);
  EXPECT_EQ(Recorded(), "/etc/init.d/lighttpd restart\n");

  // The state already in force: the file stays, nothing restarts.
  ClearRecorded();
  const ino_t inode = Inode(kLighttpd);
  ASSERT_TRUE(Security::SetEnforceHttps(true, true));
  EXPECT_EQ(Inode(kLighttpd), inode);
  EXPECT_EQ(Recorded(), "");

  // Without a second socket block there is nothing to switch.
  WriteFile(kLighttpd, board.substr(0, board.rfind("$SERVER")));
  EXPECT_FALSE(Enforced());
  EXPECT_FALSE(Security::SetEnforceHttps(true, true));
  EXPECT_EQ(Recorded(), "");
}

TEST_F(WebSecurity, StoredCertificateGoesToTheWebServersFileOnly) {
  WriteFile("/etc/hostname", "ambrel-pdu\n");
  WriteFile(kHostPem, "old");
  // Nothing installed: nothing to do.
  StoreCertificate("", "");
  EXPECT_TRUE(Security::UpdateSSLCertificateFromConfig());
  EXPECT_EQ(ReadFile(kHostPem), "old");

  // Whatever path an archive names, only the certificate file is written
  // or removed.
  StoreCertificate("/etc/hostname", "-----BEGIN CERTIFICATE-----\nMIIB\n");
  ASSERT_TRUE(Security::UpdateSSLCertificateFromConfig());
  EXPECT_EQ(ReadFile(kHostPem), "-----BEGIN CERTIFICATE-----\nMIIB\n");
  EXPECT_EQ(Mode(kHostPem), 0600u);
  EXPECT_FALSE(fs::exists(amb::SysPath("/etc/cert/host.pem.new")));
  StoreCertificate("/etc/hostname", "");
  ASSERT_TRUE(Security::UpdateSSLCertificateFromConfig());
  EXPECT_FALSE(fs::exists(amb::SysPath(kHostPem)));
  EXPECT_EQ(ReadFile("/etc/hostname"), "ambrel-pdu\n");
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
}  // namespace systemtest
