// Test support: the "webambc" PAM stack of a platform root, made of
// pam_matrix (libpam-wrapper) over a password file of the test's own, so
// that no check ever reaches the machine's accounts.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/testsupport/test_env.h"
#include "redfish/tests/redfish_fixture.h"

namespace redfishtest {

// pam_matrix's file, or "" when libpam-wrapper is not installed.
inline std::string PamMatrixModule() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
    const std::string path = std::string(dir) + "/pam_wrapper/pam_matrix.so";
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

// Writes `root`/etc/pam.d/webambc (auth and account through pam_matrix,
// plus `extra` lines) and its password file with `users` (name,
// password).
inline void WritePamMatrixStack(const std::string& root, const std::vector<std::pair<std::string, std::string>>& users,
                                const std::string& extra = "") {
  const std::string module = PamMatrixModule();
  const std::string passdb = root + "/etc/webambc.passdb";
  std::filesystem::create_directories(root + "/etc/pam.d");
  std::ofstream db(passdb, std::ios::trunc);
  for (const auto& [user, password] : users) db << user << ':' << password << ":webambc\n";
  std::ofstream(root + "/etc/pam.d/webambc", std::ios::trunc)
      << extra << "auth required " << module << " passdb=" << passdb << "\n"
      << "account required " << module << " passdb=" << passdb << "\n";
}

// Gives the board's users of `root`/etc/shadow their passwords (the board
// ships them locked, which the controller shows as disabled accounts).
inline void SetBoardPasswords(const std::string& root, const std::vector<std::pair<std::string, std::string>>& users) {
  const std::string path = root + "/etc/shadow";
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) {
    for (const auto& [user, password] : users)
      if (line.rfind(user + ":", 0) == 0) {
        const size_t end = line.find(':', user.size() + 1);
        const std::string hash =
            amb::testsupport::CommandOutput("openssl passwd -6 " + ShellQuote(password) + " | tr -d '\\n'");
        line = user + ":" + hash + line.substr(end);
      }
    text += line + "\n";
  }
  in.close();
  std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace redfishtest
