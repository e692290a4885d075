#include "common/eal_log.h"

#include "common/amb_platform.h"

#include <paths.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

const char* dbg_prog_name = "ambc";
std::atomic<int> dbg_print_mask_console{-1};
std::atomic<int> dbg_print_mask{7};

namespace {
// Guards the hand-over from the stdio buffer of standard output to the
// logger's own writes of whole lines.
std::mutex g_console_mutex;
std::once_flag g_syslog_once;
// Whether the system log falls back to the console (the device's own root).
std::atomic<bool> g_syslog_console{false};
std::atomic<EalSyslogSink> g_sink{nullptr};

constexpr size_t kConsoleTextMax = 229;  // message characters on a console line
constexpr size_t kRecordMax = 255;       // characters of a system-log record

char ZoneLetter(int zone) {
  switch (zone) {
    case 0: return '*';
    case 1: return 'E';
    case 2: return 'W';
    case 4: return 'I';
    case 8: return 'V';
    case 16: return 'T';
    case 64: return 'D';
    case 128: return 'L';
    case 512: return 'R';
    default: return '+';
  }
}

int ZonePriority(int zone) {
  if (zone == 0) return LOG_INFO;
  if (zone & 1) return LOG_ERR;
  if (zone & 2) return LOG_WARNING;
  if (zone & (4 | 64)) return LOG_INFO;
  return LOG_DEBUG;
}

// The formatted message: in `small` when it fits, else in `big`.
std::string_view FormatMessage(const char* format, va_list args, char (&small)[512], std::string& big) {
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string_view();
  if (static_cast<size_t>(n) < sizeof small) return std::string_view(small, static_cast<size_t>(n));
  big.assign(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  big.resize(static_cast<size_t>(n));
  return big;
}

// A thread's id is asked of the kernel once; a child process made by fork
// asks again (its thread has an id of its own).
std::atomic<unsigned> g_fork_generation{0};
const int g_fork_hook = pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1); });
thread_local int t_tid = 0;
thread_local unsigned t_tid_generation = 0;

// The time of day ("%H:%M:%S.") of the last second this thread logged in.
thread_local time_t t_clock_second = -1;
thread_local char t_clock_text[16];

const char* TimeOfDayText(time_t second) {
  if (second != t_clock_second) {
    struct tm tm_local;
    localtime_r(&second, &tm_local);
    if (strftime(t_clock_text, sizeof t_clock_text, "%H:%M:%S.", &tm_local) == 0) t_clock_text[0] = '\0';
    t_clock_second = second;
  }
  return t_clock_text;
}

// Writes `text` to standard output whole. Text that the program left in
// the stdio buffer goes first; the line itself is one write(2), so that the
// lines of threads that log at once never mix (the kernel writes the lines
// to a file, a pipe or a terminal one at a time) and no thread waits for
// another's write.
int WriteConsole(const char* text, size_t size) {
  {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    if (__fpending(stdout) > 0) fflush(stdout);
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fileno(stdout), text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}
}  // namespace

int eal_gettid() {
  const unsigned generation = g_fork_generation.load(std::memory_order_relaxed);
  if (t_tid == 0 || t_tid_generation != generation) {
    t_tid = static_cast<int>(syscall(SYS_gettid));
    t_tid_generation = generation;
  }
  (void)g_fork_hook;
  return t_tid;
}

// On the board, records that the system logger cannot take go to the
// console. Under a platform root (the simulated board) the console is the
// host's: a missing logger there would send every record to /dev/console,
// each write a blocking one.
void eal_log_init() {
  const bool console = amb::IsDefaultRoot();
  g_syslog_console.store(console);
  openlog(dbg_prog_name, console ? LOG_CONS : 0, LOG_DAEMON);
}

namespace {
// Without a system logger listening, syslog() connects anew for every
// record and drops it: unless it falls back to the console, the logger's
// socket is looked for at most once a second.
bool SyslogListening() {
  static std::atomic<long long> next_look{0};
  static std::atomic<bool> present{true};
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long long now_ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  if (now_ms >= next_look.load(std::memory_order_relaxed)) {
    next_look.store(now_ms + 1000, std::memory_order_relaxed);
    present.store(access(_PATH_LOG, F_OK) == 0, std::memory_order_relaxed);
  }
  return present.load(std::memory_order_relaxed);
}
}  // namespace

void eal_log_set_syslog_sink(EalSyslogSink sink) { g_sink.store(sink); }

bool eal_zone_enabled(int zone) {
  if (zone == 0) return true;
  int console = dbg_print_mask_console.load();
  const int mask = dbg_print_mask.load();
  if (console == -1) console = mask;
  return (zone & (console | mask)) != 0;
}

int eal_vlog(int zone, const char* format, va_list args) {
  if (format == nullptr) return 14;
  int console = dbg_print_mask_console.load();
  const int mask = dbg_print_mask.load();
  // The first message fixes the console mask, unless another thread just
  // did (then `console` receives that thread's value).
  if (console == -1 && dbg_print_mask_console.compare_exchange_strong(console, mask)) console = mask;

  const bool to_console = zone == 0 || (zone & console) != 0;
  const bool to_syslog = zone == 0 || (zone & mask) != 0;
  if (!to_console && !to_syslog) return 0;

  // The message is formatted once, then cut; a cut never splits a conversion.
  char small[512];
  std::string big;
  const std::string_view message = FormatMessage(format, args, small, big);
  const int tid = eal_gettid();
  int written = 0;

  if (to_console) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    char tid_text[16];
    snprintf(tid_text, sizeof tid_text, "[%d]", tid);
    char line[64 + kConsoleTextMax + 2];
    const int prefix = snprintf(line, 64, "<%c> %s%03ld %7s ", ZoneLetter(zone), TimeOfDayText(tv.tv_sec),
                                static_cast<long>(tv.tv_usec / 1000), tid_text);
    size_t size = prefix < 0 ? 0 : std::min(static_cast<size_t>(prefix), size_t{63});
    const std::string_view text = message.substr(0, kConsoleTextMax);
    memcpy(line + size, text.data(), text.size());
    size += text.size();
    if (!text.empty() && text.back() == '\n') {
      line[size - 1] = '\r';
      line[size++] = '\n';
    }
    written = WriteConsole(line, size);
  }

  if (to_syslog) {
    const int priority = ZonePriority(zone);
    EalSyslogSink sink = g_sink.load();
    if (sink == nullptr) std::call_once(g_syslog_once, eal_log_init);
    // Without a logger to take it, the record is not made.
    if (sink != nullptr || g_syslog_console.load() || SyslogListening()) {
      char record[kRecordMax + 1];
      int head = snprintf(record, sizeof record, "[%d]: ", tid);
      if (head < 0) head = 0;
      const size_t size = std::min(message.size(), kRecordMax - static_cast<size_t>(head));
      memcpy(record + head, message.data(), size);
      record[static_cast<size_t>(head) + size] = '\0';
      if (sink != nullptr)
        sink(priority, record);
      else
        syslog(LOG_DAEMON | priority, "%s", record);
    }
  }
  return written;
}

int eal_log(int zone, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = eal_vlog(zone, format, args);
  va_end(args);
  return n;
}
