/*
 * Holds the process-wide stop, reboot and restart flags and the controller's pid, and handles
 * signals. A termination signal is merely noted in the handler; AmbControlLogPendingSignal later
 * logs it from normal context. A crash signal prints a line, runs the reset_cause program if its
 * path was resolved at installation, and then ends the process by the signal's default action.
 * AmbControlSignalController needs AmbControlRecordPid to have run first.
 */
#include "controller/core/control_state.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/eal_log.h"
#include "common/eal_run.h"

// An atomic built on a lock could deadlock if the handler interrupted the thread holding that
// lock.
static_assert(std::atomic<bool>::is_always_lock_free, "flags are written from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");

std::atomic<bool> g_AmbStopFlag{false};
std::atomic<bool> g_AmbRebootFlag{false};
std::atomic<bool> g_AmbRestartFlag{false};
std::atomic<pid_t> g_AmbControllerPid{0};

namespace {
// Termination signal caught but not yet logged (0: none).
std::atomic<int> g_pending_signal{0};
// Program path of "reset_cause", resolved while installing the handlers so
// that the crash path needs no allocation.
char g_reset_cause_path[512] = "";

const char* SignalText(int sig) {
  const char* text = sigdescr_np(sig);
  return text != nullptr ? text : "unknown";
}

void WriteAll(int fd, const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void CrashSignal(int sig) {
  // Only async-signal-safe calls: the process state is unknown here.
  char line[256];
  const int pid = static_cast<int>(getpid());
  int n = snprintf(line, sizeof line,
                   "<W> Caught %s signal in process %d (signal %d), core file "
                   "/var/nvdata/crash/core.ambc.%d.sig%d.gz\r\n",
                   SignalText(sig), pid, sig, pid, sig);
  // snprintf returns the length the full text would need, so a result of 300 for this 256-byte
  // buffer must be cut to the 255 characters present.
  if (n > 0) WriteAll(STDOUT_FILENO, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
  if (g_reset_cause_path[0] != '\0') {
    pid_t child = fork();
    if (child == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
      }
      char* const argv[] = {g_reset_cause_path, const_cast<char*>("-c"), nullptr};
      execv(g_reset_cause_path, argv);
      // _exit skips the exit handlers and stdio buffers inherited from the crashing parent.
      _exit(127);
    }
    if (child > 0) {
      int status;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // The default action must be back before raise, or the signal would lead into this handler
  // again.
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

void AmbControlSignalHandler(int sig) {
  const int saved_errno = errno;
  if (sig == SIGINT || sig == SIGQUIT || sig == SIGTERM) {
    int expected = 0;
    // The exchange succeeds only from 0, so the first signal is kept if more arrive before it is
    // logged.
    g_pending_signal.compare_exchange_strong(expected, sig);
    g_AmbStopFlag.store(true);
    errno = saved_errno;
    return;
  }
  CrashSignal(sig);
  errno = saved_errno;
}

bool AmbControlLogPendingSignal() {
  const int sig = g_pending_signal.exchange(0);
  if (sig == 0) return false;
  eal_log(4, "Caught %s signal, exiting normally\n", SignalText(sig));
  return true;
}

void AmbControlRecordPid() { g_AmbControllerPid.store(getpid()); }

void AmbControlInstallSignalHandlers() {
  const std::string reset_cause = amb::ResolveProgram("reset_cause");
  if (!reset_cause.empty() && reset_cause.size() < sizeof g_reset_cause_path) {
    memcpy(g_reset_cause_path, reset_cause.c_str(), reset_cause.size() + 1);
  }
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS}) {
    signal(sig, AmbControlSignalHandler);
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
}

int AmbControlSignalController() {
  const pid_t pid = g_AmbControllerPid.load();
  // A pid of 0 would make kill signal the whole process group.
  if (pid <= 0) return -1;
  return kill(pid, SIGTERM);
}
