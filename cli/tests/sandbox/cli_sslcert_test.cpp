// sslcert in the sandbox: files made by the real openssl in a home below
// the sandbox's /home, the web server's certificate installed through the
// controller, and names that no shell and no scp option ever sees (scp is
// the board's recording stand-in).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

namespace fs = std::filesystem;

const std::string kHome = "/home/certs";

class Sslcert : public CliSandbox {
 protected:
  void PrepareBoard() override {
    InstallStub("scp");
    // openssl, recording its umask and arguments (one a line) before it runs.
    const std::string wrapper = root_ + "/sim-bin/openssl";
    std::ofstream(wrapper) << "#!/bin/sh\n{ umask; printf '[%s]\\n' \"$@\"; } >> " << root_
                           << "/openssl.log\nexec /usr/bin/openssl \"$@\"\n";
    chmod(wrapper.c_str(), 0755);
    fs::create_directories(kHome);
    const char* home = getenv("HOME");
    savedHome_ = home != nullptr ? home : "";
    setenv("HOME", kHome.c_str(), 1);
  }
  void TearDown() override {
    CliSandbox::TearDown();
    if (savedHome_.has_value()) setenv("HOME", savedHome_->c_str(), 1);
  }
  static std::set<std::string> HomeFiles() {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(kHome)) names.insert(fs::relative(e.path(), kHome));
    return names;
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The stand-in's records of scp runs.
  std::string ScpCalls() {
    std::string calls;
    std::istringstream log(File(root_ + "/sim-bin.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("scp ", 0) == 0) calls += line + "\n";
    }
    return calls;
  }
  std::optional<std::string> savedHome_;
};

TEST_F(Sslcert, GenerateInstallAndShow) {
  int status = -1;
  Run({"sslcert", "generate", "CSR", "x", "/CN=t"}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(HomeFiles(), std::set<std::string>{"x.csr"});
  EXPECT_EQ(Mode(kHome + "/x.csr"), 0600u);
  const std::string request = File(kHome + "/x.csr");
  EXPECT_EQ(request.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << request;
  EXPECT_NE(request.find("-----END PRIVATE KEY-----\n-----BEGIN CERTIFICATE REQUEST-----\n"), std::string::npos)
      << request;
  // The key is private from its first byte on.
  EXPECT_EQ(File(root_ + "/openssl.log"), "0077\n[req]\n[-new]\n[-sha256]\n[-nodes]\n[-keyout]\n[" + kHome +
                                              "/x.csr.key]\n[-out]\n[" + kHome + "/x.csr.csr]\n[-subj]\n[/CN=t]\n");

  Run({"sslcert", "generate", "cert", "y", "/CN=t"}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(HomeFiles(), (std::set<std::string>{"x.csr", "y.pem"}));
  EXPECT_EQ(Mode(kHome + "/y.pem"), 0600u);
  RunCases({{{"sslcert", "install", "y"}, "Operation completed successfully\n"}});
  EXPECT_EQ(File("/etc/cert/host.pem"), File(kHome + "/y.pem"));
  EXPECT_NE(Run({"sslcert", "active"}).find("Subject: CN = t\n"), std::string::npos);
  EXPECT_EQ(Run({"sslcert"}), Run({"sslcert", "active"}));

  // Without an extension both kinds are shown, the certificate first.
  fs::copy_file(kHome + "/x.csr", kHome + "/y.csr");
  const std::string both = Run({"sslcert", "show", "y"});
  const size_t certificate = both.find("Certificate:\n"), csr = both.find("Certificate Request:\n");
  EXPECT_NE(certificate, std::string::npos) << both;
  EXPECT_NE(csr, std::string::npos) << both;
  EXPECT_LT(certificate, csr) << both;
  EXPECT_EQ(Run({"sslcert", "show", "y.pem"}).find("Certificate Request:"), std::string::npos);

  fs::create_directories(kHome + "/sub");
  RunCases({
      {{"sslcert", "copy", "y", "sub/z"}, "Operation completed successfully\n"},
      {{"sslcert", "show", "nosuch"}, "Certificate or CSR file " + kHome + "/nosuch not found\n", 255},
      {{"sslcert", "show", "nosuch.csr"}, "Certificate or CSR file " + kHome + "/nosuch.csr not found\n", 255},
      {{"sslcert", "generate", "key", "k"}, "client -- expected 'csr' or 'cert': \"key\"\n", 255},
      {{"sslcert", "generate", "cert"}, "client -- missing certificate name\n", 255},
      {{"sslcert", "copy", "y"}, "client -- missing destination name\n", 255},
      {{"sslcert", "delete", "y"}, ""},
      {{"sslcert", "delete", "y"}, "Certificate or CSR file " + kHome + "/y not found\n", 255},
  });
  EXPECT_EQ(File(kHome + "/sub/z.pem"), File("/etc/cert/host.pem"));
  EXPECT_EQ(HomeFiles(), (std::set<std::string>{"x.csr", "sub", "sub/z.pem"}));
  // The listing's order is the directory's: compare as a set of lines.
  std::set<std::string> listed;
  std::istringstream lines(Run({"sslcert", "list"}));
  for (std::string line; std::getline(lines, line);) listed.insert(line);
  EXPECT_EQ(listed, (std::set<std::string>{"\tx.csr", "\tsub/z.pem"}));
}

TEST_F(Sslcert, NamesReachNoShellAndNoScpOption) {
  std::ofstream(kHome + "/y.pem") << "not checked by a copy\n";
  RunCases({{{"sslcert", "copy", "y.pem", "z;touch pwned.pem"}, "Operation completed successfully\n"}});
  EXPECT_EQ(File(kHome + "/z;touch pwned.pem"), "not checked by a copy\n");
  for (const std::string& dir : {kHome, root_, fs::current_path().string(), std::string("/")}) {
    EXPECT_FALSE(fs::exists(dir + "/pwned.pem")) << dir;
  }

  // The subject's words are one argument; the quotes a shell would have
  // taken off are taken off.
  int status = -1;
  Run({"sslcert", "generate", "csr", "q", "\"/O=a", "b;c/CN=d\""}, &status);
  EXPECT_EQ(status, 0);
  const std::string calls = File(root_ + "/openssl.log");
  EXPECT_TRUE(calls.ends_with("[-subj]\n[/O=a b;c/CN=d]\n")) << calls;
  EXPECT_NE(Run({"sslcert", "show", "q.csr"}).find("Subject: O = \"a b;c\", CN = d\n"), std::string::npos);

  // A remote name that scp would read as an option runs nothing.
  const std::string refusal = "client -- Option is not allowed: \"-oProxyCommand=x:f\"\n";
  RunCases({
      {{"sslcert", "install", "scp://-oProxyCommand=x:f"}, refusal, 255},
      {{"sslcert", "generate", "csr", "scp://-oProxyCommand=x:f", "/CN=t"}, refusal, 255},
      {{"sslcert", "copy", "y.pem", "scp://-oProxyCommand=x:f"}, refusal, 255},
      {{"sslcert", "copy", "scp://-oProxyCommand=x:f", "w.pem"}, refusal, 255},
  });
  EXPECT_EQ(ScpCalls(), "");
  EXPECT_FALSE(fs::exists(kHome + "/temp.csr"));

  // Remote operands come after "--".
  RunCases({
      {{"sslcert", "copy", "y.pem", "scp://host:/d.pem"}, ""},
      {{"sslcert", "install", "scp://host:/c.pem"},
       "client -- DoRpc on ambHpiInstallSSLCertificate returned INVALID_PARAMS (-1009)\n", 255},
  });
  EXPECT_EQ(ScpCalls(), "scp uid=0 [--] [" + kHome + "/y.pem] [host:/d.pem]\n" +
                            "scp uid=0 [--] [host:/c.pem] [" + kHome + "/temp.pem]\n");
}

}  // namespace
}  // namespace ambcli::test
