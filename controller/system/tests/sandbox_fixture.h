// The controller on the simulated board inside sim/sandbox: the test runs
// in the sandbox, where the board's files are the system's (/etc is the
// root's etc), starts ambc on the sandbox's root and calls it through
// amb_apicall. Skipped outside the sandbox (it needs root).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {

// The board's root inside sim/sandbox; empty elsewhere.
inline std::string SandboxRoot() {
  const char* sandbox = getenv("AMB_SANDBOX");
  const char* root = getenv("AMB_ROOT");
  return sandbox != nullptr && root != nullptr ? root : "";
}

// Exit status of a shell command line (test constants only).
inline int Shell(const std::string& command) {
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits up to `seconds` for `condition`.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 15) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A file replaced by a non-empty directory while the object lives, so that
// nothing can be renamed over it; put back afterwards.
class Unwritable {
 public:
  explicit Unwritable(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    had_ = std::filesystem::exists(path_, ec);
    if (had_) std::filesystem::rename(path_, path_ + ".held");
    std::filesystem::create_directories(path_ + "/in-the-way");
  }
  ~Unwritable() {
    std::filesystem::remove_all(path_);
    if (had_) std::filesystem::rename(path_ + ".held", path_);
  }

 private:
  std::string path_;
  bool had_ = false;
};

class SandboxedBoard : public ::testing::Test {
 protected:
  static constexpr int kStartSeconds = 120;
  void SetUp() override {
    root_ = SandboxRoot();
    if (root_.empty()) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    log_ = root_ + "/ambc.log";
    sock_ = root_ + "/tmp/AmbrelController";
    PrepareBoard();
    StartAmbc();
  }
  void TearDown() override { StopAmbc(); }
  // What a test adds to the board before the controller starts.
  virtual void PrepareBoard() {}

  // The names of the lines of an account file whose first field is in
  // `names`, or (passwd, group) whose id field is `id`, are added to
  // `names`; with `drop` those lines are removed.
  static void AccountLines(const std::string& file, const std::string& id, std::vector<std::string>& names, bool drop) {
    std::istringstream in(File(file));
    std::string kept, line;
    while (std::getline(in, line)) {
      const size_t c1 = line.find(':'), c2 = line.find(':', c1 + 1), c3 = line.find(':', c2 + 1);
      const std::string first = line.substr(0, c1);
      const bool sameId = c3 != std::string::npos && line.substr(c2 + 1, c3 - c2 - 1) == id &&
                          (file == "/etc/passwd" || file == "/etc/group");
      const bool named = std::find(names.begin(), names.end(), first) != names.end();
      if (sameId && !named) names.push_back(first);
      if (!(sameId || named)) kept += line + "\n";
    }
    if (drop) std::ofstream(file) << kept;
  }
  // A device user: an ordinary account `name` (user and group id `uid`)
  // with its home, in the "users" section with `role` (before the
  // controller starts); it replaces a board account of that name or id.
  // Device users reach the socket.
  void AddDeviceUser(const std::string& name, unsigned uid, const std::string& role) {
    const std::string id = std::to_string(uid);
    std::vector<std::string> names = {name};
    for (const char* file : {"/etc/passwd", "/etc/group"}) AccountLines(file, id, names, false);
    for (const char* file : {"/etc/passwd", "/etc/shadow", "/etc/group", "/etc/gshadow"}) {
      AccountLines(file, id, names, true);
    }
    std::ofstream("/etc/passwd", std::ios::app) << name << ":x:" << id << ":" << id << "::/home/" << name << ":/bin/sh\n";
    std::ofstream("/etc/group", std::ios::app) << name << ":x:" << id << ":\n";
    std::filesystem::create_directories("/home/" + name);
    ASSERT_EQ(chown(("/home/" + name).c_str(), uid, uid), 0);
    const std::string usersFile = root_ + "/var/nvdata/config/users.cfg";
    AmbJson users = AmbJson::parse(File(usersFile), nullptr, false);
    if (!users.is_array()) users = AmbJson::array();
    users.push_back({{"Name", name}, {"Roles", {role}}});
    std::filesystem::create_directories(root_ + "/var/nvdata/config");
    std::ofstream(usersFile) << users.dump(4);
    chmod(root_.c_str(), 0755);
    chmod((root_ + "/tmp").c_str(), 01777);
  }
  // Puts a wrapper named `tool` into the root's sim-bin that records each
  // call in sim-bin.log ("<date> <time> TOOL ARG...") and then runs the
  // real program `program` (before the controller starts).
  void RecordTool(const std::string& tool, const std::string& program) {
    const std::string wrapper = root_ + "/sim-bin/" + tool;
    std::filesystem::remove(wrapper);
    std::ofstream(wrapper) << "#!/bin/sh\nprintf '%s %s\\n' \"$(date '+%F %T')\" \"" << tool << " $*\" >> " << root_
                           << "/sim-bin.log\nexec " << program << " \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  }
  // The command prefix that runs a client as the account `uid`.
  static std::string As(unsigned uid) {
    return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) + " --clear-groups ";
  }

  void StartAmbc() {
    pid_ = amb::testsupport::SpawnAmbc(root_, log_, {"-v", "7"});
    ASSERT_GT(pid_, 0);
    // A start on a busy machine takes its time: only a controller that
    // never serves fails the test.
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "AMB API: server socket created", kStartSeconds)) << Log();
  }
  void StopAmbc() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (amb::testsupport::WaitChildExit(pid_, 20) < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // amb_apicall's output for `args` (quoted for the shell by the caller).
  std::string Call(const std::string& args, const std::string& as = "") {
    return amb::testsupport::ApiCallOutput(sock_, args, as);
  }
  static std::string Result(SaErrorT code) { return "result=" + std::to_string(code) + "\n"; }
  // True when the call answered `code`.
  bool Answers(const std::string& args, SaErrorT code, const std::string& as = "") {
    const std::string out = Call(args, as);
    const bool ok = out.find(Result(code)) != std::string::npos;
    if (!ok) ADD_FAILURE() << args << ": " << out;
    return ok;
  }
  // A system file as the sandbox sees it.
  static std::string File(const std::string& path) { return amb::testsupport::ReadFile(path); }
  // The lines of a file that contain `key`.
  static std::string Lines(const std::string& path, const std::string& key) { return LinesWith(File(path), key); }
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // What the stand-ins and start scripts recorded since the last call,
  // without time stamps.
  std::string TakeRecorded() { return TakeRecords(File(root_ + "/sim-bin.log"), recordedLines_); }
  std::string Log() { return File(log_); }
  // True when a process of that name runs in this sandbox (its network).
  static bool SandboxRuns(const std::string& name) {
    std::error_code ec;
    const auto own = std::filesystem::read_symlink("/proc/self/ns/net", ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string pid = entry.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string comm;
      std::ifstream(entry.path() / "comm") >> comm;
      std::error_code nsError;
      if (comm == name && std::filesystem::read_symlink(entry.path() / "ns/net", nsError) == own) return true;
    }
    return false;
  }

  std::string root_, log_, sock_;
  pid_t pid_ = -1;
  size_t recordedLines_ = 0;
};

}  // namespace systemtest
