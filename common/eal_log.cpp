#include "common/eal_log.h"

#include "common/amb_platform.h"

#include <paths.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

const char* dbg_prog_name = "ambc";
std::atomic<int> dbg_print_mask_console{-1};
std::atomic<int> dbg_print_mask{7};

namespace {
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

std::string FormatMessage(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  big.resize(static_cast<size_t>(n));
  return big;
}
}  // namespace

int eal_gettid() { return static_cast<int>(syscall(SYS_gettid)); }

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
  const std::string message = FormatMessage(format, args);
  const int tid = eal_gettid();
  int written = 0;

  if (to_console) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm_local;
    localtime_r(&tv.tv_sec, &tm_local);
    char time_text[16];
    strftime(time_text, sizeof time_text, "%H:%M:%S.", &tm_local);
    char tid_text[16];
    snprintf(tid_text, sizeof tid_text, "[%d]", tid);

    std::string text = message.substr(0, kConsoleTextMax);
    if (!text.empty() && text.back() == '\n') {
      text.back() = '\r';
      text.push_back('\n');
    }
    char prefix[64];
    snprintf(prefix, sizeof prefix, "<%c> %s%03ld %7s ", ZoneLetter(zone), time_text,
             static_cast<long>(tv.tv_usec / 1000), tid_text);
    std::string line = std::string(prefix) + text;

    std::lock_guard<std::mutex> lock(g_console_mutex);
    written = static_cast<int>(fwrite(line.data(), 1, line.size(), stdout));
    fflush(stdout);
  }

  if (to_syslog) {
    const int priority = ZonePriority(zone);
    char head[24];
    snprintf(head, sizeof head, "[%d]: ", tid);
    std::string record = std::string(head) + message;
    if (record.size() > kRecordMax) record.resize(kRecordMax);
    if (EalSyslogSink sink = g_sink.load()) {
      sink(priority, record.c_str());
    } else {
      std::call_once(g_syslog_once, eal_log_init);
      if (g_syslog_console.load() || SyslogListening()) syslog(LOG_DAEMON | priority, "%s", record.c_str());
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
