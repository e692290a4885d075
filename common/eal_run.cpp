#include "common/eal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "common/amb_platform.h"
#include "common/eal_log.h"

extern char** environ;

namespace {

// Programs given by bare name are looked up here only, never in the caller's
// PATH (the setuid build must not be steered by its caller's environment).
constexpr const char* kSystemDirs[] = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                       "/usr/bin",        "/sbin",          "/bin"};
constexpr const char* kSystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Captured output beyond this is read and dropped.
constexpr size_t kMaxCapture = 4u << 20;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Moves `fd` to a descriptor of 3 or above (close-on-exec), so that it
// survives the child's set-up of descriptors 0 to 2.
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// Closes every descriptor in [from, to]; async-signal-safe.
void CloseRange(unsigned from, unsigned to, long max_fd) {
  if (from > to) return;
#ifdef SYS_close_range
  if (syscall(SYS_close_range, from, to, 0) == 0) return;
#endif
  const unsigned last = std::min<unsigned long>(to, static_cast<unsigned long>(max_fd));
  for (unsigned fd = from; fd <= last; ++fd) close(static_cast<int>(fd));
}

// The highest descriptor number a child may have to close.
long MaxFd() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    return static_cast<long>(std::min<rlim_t>(rl.rlim_cur, 1u << 20));
  }
  return 1024;
}

// The report pipe closes on a successful exec; otherwise it carries errno.
// Closes `fd`; 0 after a successful exec.
int ExecReport(int& fd) {
  int err = 0;
  ssize_t got;
  do {
    got = read(fd, &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  CloseFd(fd);
  return got == static_cast<ssize_t>(sizeof err) ? (err != 0 ? err : EINVAL) : 0;
}

struct ChildSpec {
  std::string path;                // program file to execute
  std::vector<std::string> argv;   // argv[0] and the arguments
  std::vector<std::string> env;    // environment; empty: inherit the caller's
  bool set_env = false;
  int stdin_fd = -1;               // child side; -1: /dev/null
  int stdout_fd = -1;              // child side; -1: /dev/null
  int stdin_file_fd = -1;          // parent's descriptor of a file for standard input
  long long deadline_ms = 0;       // steady-clock deadline (0: none)
  bool as_given = false;           // argv[0] is the program file itself
};

long long SteadyMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds left until `deadline_ms` for poll (-1: no deadline).
int PollTimeout(long long deadline_ms) {
  if (deadline_ms == 0) return -1;
  const long long left = deadline_ms - SteadyMs();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

struct ChildResult {
  pid_t pid = -1;         // -1: fork failed
  int exec_errno = 0;     // non-zero: the program could not be executed
  int wait_rtn = -1;      // result of waitpid
  int wait_status = 0;    // raw wait status
  bool timed_out = false; // killed at its deadline
};

// Child side between fork and exec: async-signal-safe calls only (another
// thread may have held any lock, the logger's included, at the fork).
[[noreturn]] void RunChild(const char* path, char* const* argv, char* const* envp, int stdin_src,
                           int stdout_src, int report_fd, long max_fd) {
  // Own process group: signals to the caller's group do not reach the
  // program and what it starts.
  setpgid(0, 0);

  // Close every descriptor except the ones still needed (all of them are 3
  // or above); the report pipe closes itself on exec.
  int keep[3] = {stdin_src, stdout_src, report_fd};
  std::sort(keep, keep + 3);
  unsigned next = 0;
  for (int k : keep) {
    if (k < 0) continue;
    if (static_cast<unsigned>(k) > next) CloseRange(next, static_cast<unsigned>(k) - 1, max_fd);
    next = static_cast<unsigned>(k) + 1;
  }
  CloseRange(next, ~0u, max_fd);

  // 0, 1 and 2 are free now: /dev/null for reading, then for writing twice.
  open("/dev/null", O_RDONLY);
  open("/dev/null", O_WRONLY);
  dup2(1, 2);
  if (stdin_src >= 0) {
    dup2(stdin_src, 0);
    close(stdin_src);
  }
  if (stdout_src >= 0) {
    dup2(stdout_src, 1);
    close(stdout_src);
  }

  // The program starts with no blocked signals and SIGPIPE at its default,
  // whatever the daemon's threads use.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);

  if (envp != nullptr) {
    execve(path, argv, envp);
  } else {
    execv(path, argv);
  }
  const int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(1);
}

// Pumps `input` into `in_fd` and `out_fd` into `output` until both are done.
// Gives up (false) at `deadline_ms` (0: none).
bool PumpIo(int& in_fd, const std::string* input, int& out_fd, std::string* output, long long deadline_ms) {
  size_t written = 0;
  if (in_fd >= 0 && (input == nullptr || input->empty())) CloseFd(in_fd);
  char buffer[4096];
  while (in_fd >= 0 || out_fd >= 0) {
    pollfd fds[2];
    int n = 0;
    int in_slot = -1, out_slot = -1;
    if (in_fd >= 0) {
      in_slot = n;
      fds[n++] = {in_fd, POLLOUT, 0};
    }
    if (out_fd >= 0) {
      out_slot = n;
      fds[n++] = {out_fd, POLLIN, 0};
    }
    const int ready = poll(fds, n, PollTimeout(deadline_ms));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      if (deadline_ms != 0 && SteadyMs() >= deadline_ms) {
        CloseFd(in_fd);
        CloseFd(out_fd);
        return false;
      }
      continue;
    }
    if (in_slot >= 0 && fds[in_slot].revents != 0) {
      ssize_t w = send(in_fd, input->data() + written, input->size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EINTR && errno != EAGAIN) || written >= input->size()) CloseFd(in_fd);
    }
    if (out_slot >= 0 && fds[out_slot].revents != 0) {
      ssize_t r = read(out_fd, buffer, sizeof buffer);
      if (r > 0) {
        if (output->size() < kMaxCapture) {
          output->append(buffer, std::min(static_cast<size_t>(r), kMaxCapture - output->size()));
        }
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(out_fd);
      }
    }
  }
  CloseFd(in_fd);
  CloseFd(out_fd);
  return true;
}

// Waits for the child; at the deadline kills its process group (the
// program runs in a group of its own) and reaps it.
void WaitChild(ChildResult& result, long long deadline_ms) {
  if (deadline_ms != 0) {
    for (;;) {
      result.wait_rtn = waitpid(result.pid, &result.wait_status, WNOHANG);
      if (result.wait_rtn == result.pid || (result.wait_rtn < 0 && errno != EINTR)) return;
      if (SteadyMs() >= deadline_ms) break;
      usleep(5000);
    }
    result.timed_out = true;
    kill(-result.pid, SIGKILL);
    kill(result.pid, SIGKILL);
  }
  do {
    result.wait_rtn = waitpid(result.pid, &result.wait_status, 0);
  } while (result.wait_rtn < 0 && errno == EINTR);
}

// Starts the program, feeds and drains its standard streams when asked, and
// waits for it (blocking, no time limit).
ChildResult Spawn(const ChildSpec& spec, const std::string* input, std::string* output,
                  bool log_wait = false) {
  ChildResult result;

  // Everything the child needs is built before the fork.
  std::vector<char*> argv;
  for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (spec.set_env) {
    for (const std::string& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  const long max_fd = MaxFd();

  int report[2] = {-1, -1};
  int in_pair[2] = {-1, -1};  // [0] parent, [1] child
  int out_pipe[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) return result;
  bool ok = true;
  if (input != nullptr) ok = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) == 0;
  if (ok && output != nullptr) ok = pipe2(out_pipe, O_CLOEXEC) == 0;
  if (ok && input == nullptr && spec.stdin_file_fd >= 0) {
    in_pair[1] = fcntl(spec.stdin_file_fd, F_DUPFD_CLOEXEC, 3);
    ok = in_pair[1] >= 0;
  }
  report[1] = AboveStdio(report[1]);
  in_pair[1] = AboveStdio(in_pair[1]);
  out_pipe[1] = AboveStdio(out_pipe[1]);
  if (!ok || report[1] < 0 || ((input != nullptr || spec.stdin_file_fd >= 0) && in_pair[1] < 0) ||
      (output != nullptr && out_pipe[1] < 0)) {
    for (int* fd : {&report[0], &report[1], &in_pair[0], &in_pair[1], &out_pipe[0], &out_pipe[1]})
      CloseFd(*fd);
    return result;
  }

  result.pid = fork();
  if (result.pid == 0) {
    RunChild(spec.path.c_str(), argv.data(), spec.set_env ? envp.data() : nullptr, in_pair[1],
             out_pipe[1], report[1], max_fd);
  }
  CloseFd(report[1]);
  CloseFd(in_pair[1]);
  CloseFd(out_pipe[1]);
  if (result.pid < 0) {
    CloseFd(report[0]);
    CloseFd(in_pair[0]);
    CloseFd(out_pipe[0]);
    return result;
  }

  result.exec_errno = ExecReport(report[0]);

  long long deadline = spec.deadline_ms;
  if (result.exec_errno == 0) {
    if (!PumpIo(in_pair[0], input, out_pipe[0], output, deadline)) deadline = 1;  // already past
  } else {
    CloseFd(in_pair[0]);
    CloseFd(out_pipe[0]);
  }

  if (log_wait) eal_log(EAL_ZONE_VERBOSE, "eal_run_external: parent, wait..\n");
  WaitChild(result, deadline);
  return result;
}

int StatusOf(const ChildResult& r) {
  if (r.timed_out) return amb::kRunTimedOut;
  if (r.pid < 0 || r.exec_errno != 0 || r.wait_rtn < 0) return amb::kRunNotStarted;
  if (WIFEXITED(r.wait_status)) return WEXITSTATUS(r.wait_status);
  if (WIFSIGNALED(r.wait_status)) return amb::kRunSignalBase + WTERMSIG(r.wait_status);
  return amb::kRunNotStarted;
}

int RunResolved(const char* who, ChildSpec& spec, const std::string* input, std::string* output) {
  if (spec.argv.empty() || spec.argv[0].empty()) {
    eal_log(EAL_ZONE_ERROR, "%s: no program given\n", who);
    return amb::kRunNotStarted;
  }
  spec.path = spec.as_given ? spec.argv[0] : amb::ResolveProgram(spec.argv[0]);
  if (spec.path.empty()) {
    eal_log(EAL_ZONE_ERROR, "%s: program %s not found\n", who, spec.argv[0].c_str());
    return amb::kRunNotStarted;
  }
  ChildResult r = Spawn(spec, input, output);
  if (r.pid < 0) {
    eal_log(EAL_ZONE_ERROR, "%s: cannot start %s, errno=%d\n", who, spec.path.c_str(), errno);
  } else if (r.exec_errno != 0) {
    eal_log(EAL_ZONE_ERROR, "%s: cannot execute %s, errno=%d(%s)\n", who, spec.path.c_str(),
            r.exec_errno, strerror(r.exec_errno));
  }
  // The arguments are not logged: they may carry secrets.
  const int status = StatusOf(r);
  eal_log(EAL_ZONE_VERBOSE, "%s: %s finished with %d\n", who, spec.path.c_str(), status);
  return status;
}

}  // namespace

namespace amb {

std::string ResolveProgram(const std::string& program) {
  if (program.empty()) return std::string();
  if (!IsDefaultRoot()) {
    const std::string base = BaseName(program);
    if (!base.empty()) {
      std::string stub = SysPath("/sim-bin/") + base;
      if (IsExecutableFile(stub)) return stub;
    }
  }
  if (program.find('/') != std::string::npos) return program;
  for (const char* dir : kSystemDirs) {
    std::string candidate = std::string(dir) + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

int RunCommand(const std::vector<std::string>& argv, std::string* output, const std::string* input) {
  return RunCommand(argv, RunOptions{}, output, input);
}

int RunCommand(const std::vector<std::string>& argv, const RunOptions& options, std::string* output,
               const std::string* input) {
  if (output != nullptr) output->clear();
  ChildSpec spec;
  spec.argv = argv;
  if (!options.environment.empty()) {
    spec.set_env = true;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const char* eq = strchr(*e, '=');
      const size_t nameLength = eq != nullptr ? static_cast<size_t>(eq - *e) : strlen(*e);
      bool replaced = false;
      for (const std::string& added : options.environment) {
        if (added.size() > nameLength && added[nameLength] == '=' && added.compare(0, nameLength, *e, nameLength) == 0) {
          replaced = true;
          break;
        }
      }
      if (!replaced) spec.env.emplace_back(*e);
    }
    spec.env.insert(spec.env.end(), options.environment.begin(), options.environment.end());
  }
  if (!options.stdin_file.empty() && input == nullptr) {
    spec.stdin_file_fd = open(options.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (spec.stdin_file_fd < 0) {
      eal_log(EAL_ZONE_ERROR, "amb::RunCommand: cannot open the input file, errno=%d\n", errno);
      return kRunNotStarted;
    }
  }
  if (options.time_limit_s != 0) spec.deadline_ms = SteadyMs() + 1000LL * options.time_limit_s;
  spec.as_given = options.program_as_given && argv.size() > 0 && argv[0].find('/') != std::string::npos;
  const int status = RunResolved("amb::RunCommand", spec, input, output);
  if (spec.stdin_file_fd >= 0) close(spec.stdin_file_fd);
  if (status == kRunTimedOut) eal_log(EAL_ZONE_WARNING, "amb::RunCommand: %s killed at its time limit\n", spec.path.c_str());
  return status;
}

pid_t StartInteractive(const std::vector<std::string>& argv, int& fd) {
  fd = -1;
  const std::string path = argv.empty() ? std::string() : ResolveProgram(argv[0]);
  if (path.empty()) {
    eal_log(EAL_ZONE_ERROR, "amb::StartInteractive: program %s not found\n", argv.empty() ? "" : argv[0].c_str());
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const long max_fd = MaxFd();

  int report[2] = {-1, -1};
  int pair[2] = {-1, -1};  // [0] the caller's end, [1] the child's input
  int child_out = -1;      // the child's output: the same socket
  bool ok = pipe2(report, O_CLOEXEC) == 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0;
  if (ok) {
    report[1] = AboveStdio(report[1]);
    pair[1] = AboveStdio(pair[1]);
    child_out = pair[1] >= 0 ? fcntl(pair[1], F_DUPFD_CLOEXEC, 3) : -1;
    ok = report[1] >= 0 && pair[1] >= 0 && child_out >= 0;
  }
  pid_t pid = -1;
  if (ok) {
    pid = fork();
    if (pid == 0) RunChild(path.c_str(), args.data(), nullptr, pair[1], child_out, report[1], max_fd);
  }
  const int fork_errno = errno;
  CloseFd(report[1]);
  CloseFd(pair[1]);
  CloseFd(child_out);
  if (pid < 0) {
    eal_log(EAL_ZONE_ERROR, "amb::StartInteractive: cannot start %s, errno=%d\n", path.c_str(), fork_errno);
    CloseFd(report[0]);
    CloseFd(pair[0]);
    return -1;
  }
  const int exec_errno = ExecReport(report[0]);
  if (exec_errno != 0) {
    eal_log(EAL_ZONE_ERROR, "amb::StartInteractive: cannot execute %s, errno=%d(%s)\n", path.c_str(), exec_errno,
            strerror(exec_errno));
    CloseFd(pair[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  fd = pair[0];
  return pid;
}

int EndInteractive(pid_t pid, int grace_ms) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  int status = 0;
  const long long deadline = SteadyMs() + grace_ms;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (SteadyMs() >= deadline) break;
    usleep(5000);
  }
  // Past its grace: the child and what it started.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int RunShell(const std::string& pipeline) {
  ChildSpec spec;
  spec.argv = {"/bin/sh", "-c", pipeline};
  // Programs named in the pipeline are found in the fixed system directories,
  // after the simulated board's stand-ins under a non-default root.
  std::string path = "PATH=";
  if (!IsDefaultRoot()) path += SysPath("/sim-bin") + ":";
  path += kSystemPath;
  spec.set_env = true;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (strncmp(*e, "PATH=", 5) != 0) spec.env.emplace_back(*e);
  }
  spec.env.push_back(path);
  return RunResolved("amb::RunShell", spec, nullptr, nullptr);
}

namespace {

// The folders of the board's own scripts: start scripts, and the network
// set-up's scripts.
constexpr std::string_view kBoardScriptFolders[] = {"/etc/init.d/", "/etc/network/"};
// Shells a board script may be handed to ("/bin/bash SCRIPT ARG...").
constexpr std::string_view kScriptShells[] = {"/bin/sh", "/bin/bash"};

// "/etc/init.d/NAME" or "/etc/network/NAME" with a plain NAME.
bool IsBoardScript(const std::string& name) {
  for (std::string_view folder : kBoardScriptFolders) {
    if (name.compare(0, folder.size(), folder) != 0) continue;
    const std::string script = name.substr(folder.size());
    return !script.empty() && script != "." && script != ".." && script.find('/') == std::string::npos;
  }
  return false;
}

bool IsScriptShell(const std::string& name) {
  for (std::string_view shell : kScriptShells) {
    if (name == shell) return true;
  }
  return false;
}

}  // namespace

std::string ResolveBoardTool(const std::string& name) {
  if (name.empty()) return std::string();
  if (IsBoardScript(name)) {
    // The board's scripts live in the root's own /etc.
    const std::string script = SysPath(name);
    if (access(script.c_str(), X_OK) == 0) return script;
    eal_log(EAL_ZONE_WARNING, "RunBoardTool: no start script %s\n", script.c_str());
    return std::string();
  }
  if (IsDefaultRoot()) return ResolveProgram(name);
  const std::string stub = SysPath("/sim-bin/") + name;
  if (name.find('/') != std::string::npos || access(stub.c_str(), X_OK) != 0) {
    eal_log(EAL_ZONE_WARNING, "RunBoardTool: no stand-in for %s under the platform root\n", name.c_str());
    return std::string();
  }
  return stub;
}

int RunBoardTool(const std::vector<std::string>& argv, std::string* output) {
  return RunBoardTool(argv, RunOptions{}, output);
}

int RunBoardTool(const std::vector<std::string>& argv, const RunOptions& given, std::string* output,
                 const std::string* input) {
  if (argv.empty() || argv[0].empty()) return kRunNotStarted;
  std::vector<std::string> args = argv;
  RunOptions options = given;
  if (argv.size() > 1 && IsScriptShell(argv[0]) && IsBoardScript(argv[1])) {
    // A board script handed to the shell: the shell reads the root's copy.
    args[1] = SysPath(argv[1]);
    if (access(args[1].c_str(), R_OK) != 0) {
      eal_log(EAL_ZONE_WARNING, "RunBoardTool: no script %s\n", args[1].c_str());
      args[0].clear();
    }
    options.program_as_given = true;
  } else if (!IsDefaultRoot() || IsBoardScript(argv[0])) {
    args[0] = ResolveBoardTool(argv[0]);
    // Resolved already: a stand-in named like the script must not replace it.
    options.program_as_given = true;
  }
  if (args[0].empty()) {
    if (output != nullptr) output->clear();
    return kRunNotStarted;
  }
  return RunCommand(args, options, output, input);
}

}  // namespace amb

bool eal_run_external(const char* command) {
  if (command == nullptr) return false;
  eal_log(EAL_ZONE_INFO, "eal_run_external: cmd=\"%s\"\n", command);

  // Words are separated by blanks only; quotes mean nothing.
  std::vector<std::string> words;
  const std::string line(command);
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(pos, end - pos));
    pos = end;
    if (words.size() > 8) return false;
  }
  if (words.empty() || words[0].find('/') == std::string::npos) return false;

  ChildSpec spec;
  spec.path = amb::ResolveProgram(words[0]);
  spec.argv = words;
  spec.argv[0] = BaseName(words[0]);

  ChildResult r = Spawn(spec, nullptr, nullptr, true);
  if (r.pid < 0) {
    eal_log(EAL_ZONE_ERROR, "eal_run_external: failed to fork() process, err=%d\n", -1);
    return false;
  }
  if (r.exec_errno != 0) {
    // Reported by the child through a pipe and logged here, so the child
    // never touches the logger.
    eal_log(EAL_ZONE_ERROR, "eal_run_external: child, finished execv() with err=%d, errno=%d(%s)\n",
            -1, r.exec_errno, strerror(r.exec_errno));
  }
  const int code = (r.wait_status >> 8) & 0xFF;
  eal_log(EAL_ZONE_INFO, "eal_run_external: finished with status=%d, rtn=%d, err=%d\n",
          r.wait_status, r.wait_rtn, code);
  // Success only for a normal exit with status 0; a child ended by a signal
  // has 0 in the exit-code bits but failed.
  return r.wait_rtn == r.pid && WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == 0;
}

const char* eal_hex_string(const void* bytes, int count) {
  thread_local char text[256];
  text[0] = '\0';
  if (bytes == nullptr || count <= 0) return text;
  const int n = count < 86 ? count : 85;  // three characters per byte stay below 256
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  char* p = text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) *p++ = ' ';
    *p++ = kDigits[b[i] >> 4];
    *p++ = kDigits[b[i] & 0x0F];
  }
  *p = '\0';
  return text;
}

void eal_dump_packet(int kind, int number, uint32_t address, int port, const void* bytes, int count) {
  if ((dbg_print_mask & EAL_ZONE_DEMO) == 0 || bytes == nullptr || count <= 0) return;
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  const char* direction = (kind == 0 || kind == 2) ? "<<" : ">>";
  if (kind == 0 || kind == 1) {
    // An IPMB header is five bytes; a shorter packet is not dumped rather
    // than read past its end.
    if (count < 5) return;
    char channel[16];
    if (number == 0 || number == 1) {
      snprintf(channel, sizeof channel, "-%c", number == 0 ? 'A' : 'B');
    } else {
      snprintf(channel, sizeof channel, "%02d", number);
    }
    const unsigned addr = (address << 1) & 0xFF;
    eal_log(EAL_ZONE_DEMO, "IPMB%s%s %02X->%02X Seq%02X Cmd%02X:%02X [%02X %s]\n", channel, direction,
            b[2], addr, b[3] >> 2, b[0] >> 2, b[4], addr, eal_hex_string(b, count));
  } else if (kind == 2 || kind == 3) {
    eal_log(EAL_ZONE_DEMO, "RMCP%02d%s %03d.%03d.%03d.%03d:%05d [%s%s]\n", number, direction,
            static_cast<int>((address >> 24) & 0xFF), static_cast<int>((address >> 16) & 0xFF),
            static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF), port,
            kind == 3 ? "06 00 FF 07 " : "", eal_hex_string(b, count));
  }
}

unsigned int eal_sleep(unsigned int seconds) { return sleep(seconds); }

void* eal_malloc(size_t size) { return malloc(size); }

void eal_free(void* pointer) { free(pointer); }
