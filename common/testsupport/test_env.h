// Test support shared by every test program: a private platform root that
// lives as long as the object, and a capture of the logger's system-log
// records.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"

namespace amb::testsupport {

// A fresh directory under $TMPDIR (or /tmp) made with mkdtemp, set as the
// platform root while the object lives and removed afterwards. Throws when
// no directory can be made, so that a test never runs on the real root.
class TempRoot {
 public:
  explicit TempRoot(const std::string& prefix = "ambroot") {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary root from " + pattern);
    path_ = pattern;
    amb::SetPlatformRoot(path_);
  }
  ~TempRoot() {
    amb::SetPlatformRoot("");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  // Path of an absolute system path inside this root.
  std::string operator()(const std::string& absolute) const { return path_ + absolute; }

  std::string Read(const std::string& absolute) const {
    std::ifstream in(path_ + absolute, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& absolute, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path_ + absolute).parent_path());
    std::ofstream(path_ + absolute, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  std::string path_;
};

// Limits the size of the files this process writes (RLIMIT_FSIZE) while the
// object lives: a write past the limit fails with EFBIG, as one on a full
// partition fails, instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

// Captures the logger's system-log records from Start() until Stop() (or
// the object's end): the system-log mask is set to the given zones, the
// console is silenced, and both masks are restored afterwards. The records
// are process-wide, as the logger's sink is; one capture runs at a time.
class LogCapture {
 public:
  LogCapture() = default;
  explicit LogCapture(int mask) { Start(mask); }
  ~LogCapture() { Stop(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Start(int mask) {
    Stop();
    Clear();
    savedMask_ = dbg_print_mask;
    savedConsole_ = dbg_print_mask_console;
    dbg_print_mask = mask;
    dbg_print_mask_console = 0;
    eal_log_set_syslog_sink(Sink);
    active_ = true;
  }
  void Stop() {
    if (!active_) return;
    eal_log_set_syslog_sink(nullptr);
    dbg_print_mask = savedMask_;
    dbg_print_mask_console = savedConsole_;
    active_ = false;
  }

  static void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Records().clear();
  }
  // Number of records that contain `text` (and have the syslog `priority`,
  // when >= 0).
  static int Count(const std::string& text, int priority = -1) {
    std::lock_guard<std::mutex> lock(Mutex());
    int n = 0;
    for (const auto& [p, record] : Records())
      if (record.find(text) != std::string::npos && (priority < 0 || p == priority)) ++n;
    return n;
  }
  static bool Contains(const std::string& text) { return Count(text) > 0; }
  // All records, one after the other.
  static std::string Text() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::string all;
    for (const auto& r : Records()) all += r.second;
    return all;
  }

 private:
  // Never destroyed: detached server threads of a test may still log while
  // the program exits.
  static std::mutex& Mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  static std::vector<std::pair<int, std::string>>& Records() {
    static auto* records = new std::vector<std::pair<int, std::string>>;
    return *records;
  }
  static void Sink(int priority, const char* record) {
    std::lock_guard<std::mutex> lock(Mutex());
    Records().emplace_back(priority, record);
  }

  bool active_ = false;
  int savedMask_ = 0;
  int savedConsole_ = 0;
};

// Exit status of the child `pid` within `seconds` (128 + signal for a child
// ended by a signal), else -1; `pid` becomes -1 once the child is reaped.
inline int WaitChildExit(pid_t& pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(10000);
  }
  return -1;
}

// A program run as a child: `bin` with `args`, in `dir` (empty: this
// directory), with AMB_ROOT set to `root` (empty: inherited), standard output
// into `out` and standard error into `err` (the same path: one file, in the
// order written).
struct ChildRun {
  std::string bin;
  std::vector<std::string> args = {};
  std::string dir = {};
  std::string root = {};
  std::string out;
  std::string err;
  int seconds = 20;
};

// Runs it and waits at most `seconds`: the exit status as WaitChildExit
// gives it, or -1 (the child is killed then).
inline int RunChild(const ChildRun& run) {
  std::vector<std::string> args = run.args;
  args.insert(args.begin(), run.bin);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!run.root.empty()) setenv("AMB_ROOT", run.root.c_str(), 1);
    if ((!run.dir.empty() && chdir(run.dir.c_str()) != 0) || freopen(run.out.c_str(), "w", stdout) == nullptr ||
        freopen(run.err.c_str(), run.err == run.out ? "a" : "w", stderr) == nullptr) {
      _exit(126);
    }
    execv(run.bin.c_str(), argv.data());
    _exit(127);
  }
  const int status = WaitChildExit(pid, run.seconds);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return status;
}

// The platform root of the board's sandbox (sim/sandbox) the test runs in;
// empty outside one.
inline std::string SandboxRoot() {
  const char* sandbox = getenv("AMB_SANDBOX");
  const char* root = getenv("AMB_ROOT");
  return sandbox != nullptr && root != nullptr ? root : "";
}

// Waits at most `time` until `condition` holds, checking every 10 ms; false
// when it never did.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace amb::testsupport
