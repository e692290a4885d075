// Test support for tests that run the controller daemon as a child process
// under a private platform root and call it with the amb_apicall aid.
// AMB_BINARY_DIR must be defined (it is for every test program).
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/api_sock.h"
#include "common/api_table.h"
#include "common/marshal.h"

namespace amb::testsupport {

inline const std::string kAmbBinaryDir = AMB_BINARY_DIR;

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Standard output of a shell command line (built from test constants only).
inline std::string CommandOutput(const std::string& command) {
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return "";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Output (standard output and error) of the amb_apicall aid called on
// `socket` with `args`, run after the command prefix `as` (e.g. a setpriv line).
inline std::string ApiCallOutput(const std::string& socket, const std::string& args, const std::string& as = "") {
  return CommandOutput(as + kAmbBinaryDir + "/amb_apicall -S " + socket + " " + args + " 2>&1");
}

// A record as amb_apicall takes it: "x:" and its wire bytes in hex.
inline std::string RecordArg(const MarshalType* type, const void* record) {
  std::vector<uint8_t> wire(kAmbApiMaxPayload);
  const int n = Marshal(type, record, wire.data(), wire.size());
  std::string hex = "x:";
  char pair[3];
  for (int i = 0; i < n; ++i) {
    snprintf(pair, sizeof pair, "%02x", wire[i]);
    hex += pair;
  }
  return hex;
}

// Builds the standard simulated board (amb_simboard's default description)
// under `root`; true on success.
inline bool BuildStandardBoard(const std::string& root) {
  return CommandOutput(kAmbBinaryDir + "/amb_simboard " + root + " >/dev/null 2>&1; echo $?") == "0\n";
}

// Rebuilds the board under `root` from a variant of the standard board's
// description (`from` replaced by `to`, sim/README.md), written to
// `root`/variant.json; the unit's record is laid into a blank image only, so
// the unit image and the system FRU file go first. True on success.
inline bool BuildStandardBoardVariant(const std::string& root, const std::string& from, const std::string& to) {
  std::string text = ReadFile(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json");
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  std::ofstream(root + "/variant.json") << text;
  std::filesystem::remove(root + "/sim/eeprom/unit.bin");
  std::filesystem::remove(root + "/var/nvdata/system_fru_info");
  return CommandOutput(kAmbBinaryDir + "/amb_simboard " + root + " " + root + "/variant.json >/dev/null 2>&1; echo $?") ==
         "0\n";
}

// Starts `argv` with the environment variables `env` added, standard output
// and error into `log`; the child's process id.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                   const std::string& log) {
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) _exit(126);
    execv(raw[0], raw.data());
    _exit(127);
  }
  return pid;
}

// Starts the controller with `args` under `root`: standard output into
// `log`, standard error into `log` + ".err" when `error_log` is set.
// The child's process id, or -1.
inline pid_t SpawnAmbc(const std::string& root, const std::string& log, std::vector<std::string> args = {},
                       bool error_log = true) {
  const std::string bin = kAmbBinaryDir + "/controller/ambc";
  args.insert(args.begin(), bin);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("AMB_ROOT", root.c_str(), 1);
    if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(126);
    if (error_log && freopen((log + ".err").c_str(), "w", stderr) == nullptr) _exit(126);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` until `log` holds `line`.
inline bool WaitLogLine(const std::string& log, const std::string& line, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (ReadFile(log).find(line) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(10000);
  }
  return true;
}

// Waits up to `seconds` until `socket` exists as a socket and, when
// `log_line` is not empty, `log` holds that line. A controller's start in a
// sandbox runs the real firewall tools, slow on a loaded machine: the
// default leaves room for that.
inline bool WaitServing(const std::string& socket, const std::string& log = "", const std::string& log_line = "",
                        int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Serving once a connect succeeds: the file exists from the bind on.
    if (log_line.empty() || ReadFile(log).find(log_line) != std::string::npos) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const bool fits = socket.size() < sizeof address.sun_path;
      if (fits) std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
      const bool connected =
          fd >= 0 && fits && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      if (connected) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(10000);
  }
}

}  // namespace amb::testsupport
