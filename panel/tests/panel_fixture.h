// Test support of the front panel: the simulated board with the real
// controller (every front-panel test's fixture), the panel's debug messages
// captured in this process, and panelprobe run as a child that answers
// command lines.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "panel/data/hpi_session.h"
#include "sim/sim_testroot.h"

namespace panel_test {

using Clock = std::chrono::steady_clock;
using amb::testsupport::kAmbBinaryDir;

// The Qt application object that timers and sockets of the data layer need;
// made once, on first use, in the test program's main thread.
inline void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "panel_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

// Waits up to `seconds` for `done`, handling the Qt events of this thread
// meanwhile (a thread's end reaches its QThread through them).
inline bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The panel's debug messages in this process, one line each, while the
// object lives.
class DebugLog {
 public:
  DebugLog() {
    {
      // An earlier log's handler may still be recording from another thread.
      std::lock_guard<std::mutex> lock(Mutex());
      Lines().clear();
    }
    previous_ = qInstallMessageHandler(Record);
  }
  ~DebugLog() { qInstallMessageHandler(previous_); }
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // Lines that end with `text` (the source position comes first).
  int CountEnding(const std::string& text) const {
    std::lock_guard<std::mutex> lock(Mutex());
    int n = 0;
    for (const std::string& line : Lines())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++n;
    return n;
  }
  // Lines that contain `text`.
  int Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(Mutex());
    int n = 0;
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(Mutex());
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  // Never destroyed: a worker thread that the test did not join may still
  // be recording while the process exits.
  static std::vector<std::string>& Lines() {
    static auto* lines = new std::vector<std::string>;
    return *lines;
  }
  static void Record(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(message.toStdString());
  }
  QtMessageHandler previous_ = nullptr;
};

// The calling thread's panel session back to its first state, with `name`.
inline void ResetThreadSession(const char* name) {
  HpiSession* session = hpiSession();
  session->sid = 1;
  session->name = QString::fromLatin1(name);
  session->connected = false;
  session->requestCount = 0;
}

// The board tools the panel runs, as recording stand-ins in <root>/sim-bin
// (their calls go to <root>/sim-bin.log).
inline const char* const kPanelBoardTools[] = {"usb", "rupgrade", "st7775", "brightness", "killall"};

// A private root with the standard simulated board (inlet 4000 with one
// three-phase plug, 24 switched outlets on modules 4002 to 4004, 3 branches,
// residual-current monitor 4010), the board tools' stand-ins, the build's
// ambcli in sim-bin and root in its /etc/passwd. The controller starts with StartAmbc and is killed by its pid
// at the end.
class PanelRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tempRoot_.path();
    ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root_));
    for (const char* tool : kPanelBoardTools) {
      const std::string path = root_ + "/sim-bin/" + tool;
      std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh", path,
                                 std::filesystem::copy_options::overwrite_existing);
      chmod(path.c_str(), 0755);
    }
    // The panel runs the command-line interpreter by name: the build's.
    std::filesystem::create_symlink(kAmbBinaryDir + "/ambcli", root_ + "/sim-bin/ambcli");
    // Without it the controller's events name the user "(none)".
    ASSERT_EQ(Read("/etc/passwd").rfind("root:x:0:0:", 0), 0u) << Read("/etc/passwd");
  }
  void TearDown() override { KillAmbc(); }

  void StartAmbc() {
    ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log", {"-v", "15"});
    ASSERT_GT(ambc_, 0);
    // A deadline for a busy machine; a controller that serves ends the wait at once.
    ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", 120)) << Read("/ambc.log");
  }
  void KillAmbc() {
    if (ambc_ <= 0) return;
    kill(ambc_, SIGKILL);
    waitpid(ambc_, nullptr, 0);
    ambc_ = -1;
  }

  std::string Read(const std::string& absolute) const { return tempRoot_.Read(absolute); }
  void Write(const std::string& absolute, const std::string& text) const { tempRoot_.Write(absolute, text); }

  amb::sim::TempRoot tempRoot_{"amb_panel"};
  std::string root_;
  pid_t ambc_ = -1;
};

// The same with the controller running from the start, and this thread's
// panel session ("test") closed before and after each test.
class PanelBoard : public PanelRoot {
 protected:
  void SetUp() override {
    PanelRoot::SetUp();
    if (HasFatalFailure()) return;
    StartAmbc();
    ResetThreadSession("test");
  }
  void TearDown() override {
    hpiDisconnect();
    ResetThreadSession("test");
    PanelRoot::TearDown();
  }
};

// panelprobe as a child with AMB_ROOT=`root`: command lines in, one answer
// line each out; its standard error is read as it comes, each line with the
// time it arrived. Killed by its pid at the end.
class Probe {
 public:
  struct Line {
    Clock::time_point at;
    std::string text;
  };

  Probe(const std::string& root, const std::vector<std::string>& options = {}) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {kAmbBinaryDir + "/panelprobe"};
    args.insert(args.end(), options.begin(), options.end());
    // Everything the child needs is made before the fork: other threads of
    // this program may hold the allocator's lock at that moment.
    std::vector<std::string> env = {"AMB_ROOT=" + root};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "AMB_ROOT=", 9) != 0) env.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    errFd_ = err[0];
    errReader_ = std::thread([this] { ReadErrors(); });
  }
  ~Probe() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (errReader_.joinable()) errReader_.join();
    for (int fd : {in_, out_, errFd_})
      if (fd >= 0) close(fd);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  pid_t pid() const { return pid_; }

  // Ends the probe's input, as a regular end of the program; its exit
  // status, or -1 when it has not ended within `seconds`.
  int CloseInputAndWait(int seconds = 20) {
    close(in_);
    in_ = -1;
    return amb::testsupport::WaitChildExit(pid_, seconds);
  }

  // The answer to `command`, or "(no answer)" after `seconds`.
  std::string Ask(const std::string& command, int seconds = 30) {
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "(no answer)";
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return answer;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return "(no answer)";
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return "(no answer)";
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

  // The standard-error lines so far.
  std::vector<Line> Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  // Standard-error lines that contain `text`.
  std::vector<Line> ErrorsWith(const std::string& text) {
    std::vector<Line> found;
    for (const Line& l : Errors())
      if (l.text.find(text) != std::string::npos) found.push_back(l);
    return found;
  }
  // Waits up to `seconds` until `count` standard-error lines contain `text`.
  bool WaitErrors(const std::string& text, size_t count = 1, int seconds = 20) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      size_t n = 0;
      for (const Line& l : errors_)
        if (l.text.find(text) != std::string::npos) ++n;
      return n >= count;
    });
  }
  // Waits until standard error has caught up with standard output: every
  // line written before the last answer has been read.
  bool Flush() {
    const std::string mark = "--- mark " + std::to_string(++marks_) + " ---";
    return Ask("mark " + mark) == "ok" && WaitErrors(mark);
  }
  std::string ErrorText() {
    std::string all;
    for (const Line& l : Errors()) all += l.text + "\n";
    return all;
  }

 private:
  void ReadErrors() {
    std::string partial;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(errFd_, buffer, sizeof buffer);
      if (n <= 0) return;
      const Clock::time_point now = Clock::now();
      partial.append(buffer, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
        errors_.push_back({now, partial.substr(0, end)});
        partial.erase(0, end + 1);
      }
      arrived_.notify_all();
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int errFd_ = -1;
  std::string pending_;
  int marks_ = 0;
  std::thread errReader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Line> errors_;
};

}  // namespace panel_test
