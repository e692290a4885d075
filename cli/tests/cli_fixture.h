// Test support for the interpreter: a simulated board with the recording
// board-tool stubs and a running controller, ambcli runs with their output
// and exit status, and logins driven through a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/amb_client.h"
#include "common/hpi_text.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace ambcli::test {

using amb::testsupport::kAmbBinaryDir;

inline const std::string kAmbcli = kAmbBinaryDir + "/ambcli";
// How long a test waits for a condition the controller brings about: long
// enough for a loaded machine, reached only when the condition never holds.
inline constexpr std::chrono::seconds kWait{60};
// The first line of every ambcli run.
inline const std::string kBanner = "KTR Command Line Interpreter\n";

struct RunResult {
  int status = -1;  // exit status, or -1 when the child did not exit
  std::string output;  // standard output and error
};

// Runs `argv` with AMB_ROOT=`root` (when not empty) in `cwd`, standard input
// from /dev/null, output captured; killed after `limitSeconds`.
inline RunResult RunProgram(const std::vector<std::string>& argv, const std::string& root,
                            const std::string& cwd = "", int limitSeconds = 20) {
  int out[2];
  RunResult result;
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (!root.empty()) setenv("AMB_ROOT", root.c_str(), 1);
    unsetenv("SSH_CLIENT");
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  char buffer[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// ambcli with the words `args`, as RunProgram runs it.
inline RunResult RunAmbcli(const std::vector<std::string>& args, const std::string& root,
                           const std::string& cwd = "", int limitSeconds = 20) {
  std::vector<std::string> argv = {kAmbcli};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, root, cwd, limitSeconds);
}

// ambcli's output after the banner (which must come first); the exit status
// in `status`.
inline std::string AmbcliOutput(const std::vector<std::string>& args, const std::string& root, int* status = nullptr,
                                int limitSeconds = 20) {
  const RunResult r = RunAmbcli(args, root, "", limitSeconds);
  if (status != nullptr) *status = r.status;
  EXPECT_EQ(r.output.compare(0, kBanner.size(), kBanner), 0) << r.output;
  return r.output.size() >= kBanner.size() ? r.output.substr(kBanner.size()) : r.output;
}

// A command line with the output after the banner and the exit status.
struct AmbcliCase {
  std::vector<std::string> args;
  std::string output;
  int status = 0;
};

// Runs the cases in order (later ones see what earlier ones changed).
inline void RunAmbcliCases(const std::vector<AmbcliCase>& cases, const std::string& root, int limitSeconds = 20) {
  for (const AmbcliCase& c : cases) {
    int status = -1;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(AmbcliOutput(c.args, root, &status, limitSeconds), c.output) << line;
    EXPECT_EQ(status, c.status) << line;
  }
}

// ambcli (or another program) in a pseudo-terminal, as a login uses it.
class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, const std::string& root) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("AMB_ROOT", root.c_str(), 1);
      setenv("TERM", "dumb", 1);
      unsetenv("SSH_CLIENT");
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until `text` appeared in the output after the last Expect (true),
  // or kWait passed.
  bool Expect(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (output_.find(text, mark_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
    }
    mark_ = output_.find(text, mark_) + text.size();
    return true;
  }
  void Send(const std::string& line) {
    const std::string data = line + "\r";
    ASSERT_EQ(write(master_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  // The exit status once the program ended (reading the rest), -1 after kWait.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
      ReadSome();
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (ReadSome()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  const std::string& output() const { return output_; }

 private:
  bool ReadSome() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  size_t mark_ = 0;
};

// A simulated board with the interpreter's board-tool stubs and a running
// controller whose log shows the events it dispatches.
class BoardFixture : public ::testing::Test {
 protected:
  // A start on a busy machine takes its time: only a controller that never
  // serves fails the test.
  static constexpr int kStartSeconds = 120;
  void SetUp() override {
    root_ = tempRoot_.path();
    ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root_));
    for (const char* tool : {"usb", "scp", "vi", "rupgrade"}) {
      std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh",
                                 root_ + "/sim-bin/" + tool, std::filesystem::copy_options::overwrite_existing);
      chmod((root_ + "/sim-bin/" + tool).c_str(), 0755);
    }
    BeforeStart();
    pid_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log", {"-v", "15"});
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", kStartSeconds))
        << Read("/ambc.log");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  virtual void BeforeStart() {}

  RunResult Ambcli(const std::vector<std::string>& args, const std::string& cwd = "") {
    return RunAmbcli(args, root_, cwd);
  }
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    return AmbcliOutput(args, root_, status);
  }
  void RunCases(const std::vector<AmbcliCase>& cases) { RunAmbcliCases(cases, root_); }
  std::string Read(const std::string& absolute) const { return tempRoot_.Read(absolute); }
  std::string ToolLog() const { return Read("/sim-bin.log"); }
  // The tool log's records of `tool`, in order.
  std::vector<std::string> ToolCalls(const std::string& tool) const {
    std::vector<std::string> calls;
    std::istringstream log(ToolLog());
    for (std::string line; std::getline(log, line);) {
      if (line.rfind(tool + " ", 0) == 0) calls.push_back(line);
    }
    return calls;
  }

  // The kinds of the events the controller dispatched so far, in order:
  // "user" for a user event, "fumi" for a firmware-upgrade progress report
  // (the event log that records their codes and texts comes later; the
  // dispatcher's log lines show their types). Waits up to kWait for `expected`.
  std::vector<std::string> Events(const std::vector<std::string>& expected) {
    std::vector<std::string> events;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
      events.clear();
      const std::string log = Read("/ambc.log");
      const std::string key = "cAmbEventDispatcher::DispatchEvent: source=0, type=";
      for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const int type = atoi(log.c_str() + at + key.size());
        // The board device and the 1-Wire sensor module (local resource 0 of
        // their subsystems) post sensor and resource events too.
        if (type == SAHPI_ET_SENSOR || type == SAHPI_ET_RESOURCE) continue;
        events.push_back(type == SAHPI_ET_HPI_SW ? "user" : type == SAHPI_ET_FUMI ? "fumi" : std::to_string(type));
      }
      if (events == expected) break;
      usleep(100000);
    }
    return events;
  }

  amb::testsupport::TempRoot tempRoot_{"amb_cli"};
  std::string root_;
  pid_t pid_ = -1;
};

}  // namespace ambcli::test
