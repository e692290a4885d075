/*
 * Turns signals into either an orderly stop or a crash report. For SIGINT, SIGQUIT and SIGTERM the
 * handler only records the number and sets the stop flag, and the log line is written later from
 * normal context. For a crash signal it writes one line to standard output, runs reset_cause if
 * its path is known, and raises the signal again with its default action. The texts and the path
 * are prepared before the handlers are installed.
 */
#include "controller/ambc/control_state.h"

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
#include "controller/core/hw/board_tools.h"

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

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS};
// Descriptions of the crash signals, copied while installing the handlers:
// the crash path only reads them.
char g_crash_text[sizeof kCrashSignals / sizeof kCrashSignals[0]][64];

const char* SignalText(int sig) {
  const char* text = sigdescr_np(sig);
  return text != nullptr ? text : "unknown";
}

// Crash-path helpers: plain code and write(2) only.
struct LineBuf {
  char text[320];
  size_t n = 0;
  // Text beyond the 320 bytes is cut off, and no terminator is added: n alone gives the length.
  void Add(const char* s) {
    while (*s != '\0' && n < sizeof text) text[n++] = *s++;
  }
  void AddInt(long v) {
    char digits[24];
    size_t k = 0;
    const bool negative = v < 0;
    // Negated as unsigned, because negating the smallest long would overflow. Digits are collected
    // lowest first and copied out backwards: 139 is stored as 9, 3, 1.
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      digits[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0 && k < sizeof digits);
    if (negative && n < sizeof text) text[n++] = '-';
    while (k > 0 && n < sizeof text) text[n++] = digits[--k];
  }
};

void WriteAll(int fd, const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    // An interrupted write is repeated and a partial one continued; any other failure drops the
    // rest.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void CrashSignal(int sig) {
  // Only async-signal-safe calls: the process state is unknown here.
  const char* text = "unknown signal";
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == sig && g_crash_text[i][0] != '\0') text = g_crash_text[i];
  }
  const long pid = static_cast<long>(getpid());
  LineBuf line;
  line.Add("<W> Caught ");
  line.Add(text);
  line.Add(" signal in process ");
  line.AddInt(pid);
  line.Add(" (signal ");
  line.AddInt(sig);
  line.Add("), core file /var/nvdata/crash/core.ambc.");
  line.AddInt(pid);
  line.Add(".sig");
  line.AddInt(sig);
  line.Add(".gz\r\n");
  WriteAll(STDOUT_FILENO, line.text, line.n);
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
      // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited
      // from the crashed parent.
      _exit(127);
    }
    if (child > 0) {
      int status;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Default action again, then the same signal: the kernel ends the process
  // and dumps its core.
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

void AmbControlSignalHandler(int sig) {
  const int saved_errno = errno;
  if (sig == SIGINT || sig == SIGQUIT || sig == SIGTERM) {
    int expected = 0;
    // Only the first signal is kept until it is logged: SIGTERM followed by SIGINT leaves SIGTERM
    // recorded.
    g_pending_signal.compare_exchange_strong(expected, sig);
    g_AmbStopFlag.store(true);
    errno = saved_errno;
    return;
  }
  CrashSignal(sig);
  errno = saved_errno;
}

bool AmbControlLogPendingSignal() {
  // Reads and clears in one step, so two callers cannot log the same signal.
  const int sig = g_pending_signal.exchange(0);
  if (sig == 0) return false;
  eal_log(4, "Caught %s signal, exiting normally\n", SignalText(sig));
  return true;
}

void AmbControlRecordPid() { g_AmbControllerPid.store(getpid()); }

void AmbControlInstallSignalHandlers() {
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    snprintf(g_crash_text[i], sizeof g_crash_text[i], "%s", SignalText(kCrashSignals[i]));
  }
  const std::string reset_cause = amb::ResolveBoardTool("reset_cause");
  // A path of 511 characters still fits with its terminator; a longer one leaves the buffer empty,
  // and CrashSignal then skips the tool.
  if (!reset_cause.empty() && reset_cause.size() < sizeof g_reset_cause_path) {
    memcpy(g_reset_cause_path, reset_cause.c_str(), reset_cause.size() + 1);
  }
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS}) {
    signal(sig, AmbControlSignalHandler);
  }
  // Writing to a connection closed by its peer then fails with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
}

int AmbControlSignalController() {
  const pid_t pid = g_AmbControllerPid.load();
  // With pid 0, kill() would signal the whole process group, so nothing is sent until
  // AmbControlRecordPid has run.
  if (pid <= 0) return -1;
  return kill(pid, SIGTERM);
}
