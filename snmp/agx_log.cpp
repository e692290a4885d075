/*
 * Stands in front of the agent library's log handlers by swapping each handler's function pointer
 * for one that filters and then calls the saved original. A per-thread flag, set and cleared
 * around request handling, decides whether a line is filtered at all. The saved functions and the
 * per-handler line counts share one mutex.
 */
#include "snmp/agx_log.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool t_in_request = false;

// What one handler has let through of the current window.
struct Window {
  Clock::time_point start{};
  unsigned lines = 0;
  unsigned left_out = 0;
};

struct Filter {
  std::mutex mutex;
  // The library's own function of each handler the filter stands in front of.
  std::unordered_map<netsnmp_log_handler*, NetsnmpLogHandler*> originals;
  std::unordered_map<netsnmp_log_handler*, Window> windows;
};

Filter& TheFilter() {
  // Never deleted, so lines logged during static destruction still find it.
  static auto* filter = new Filter;
  return *filter;
}

int FilteredLog(netsnmp_log_handler* logh, int priority, const char* text) {
  Filter& f = TheFilter();
  NetsnmpLogHandler* original = nullptr;
  unsigned left_out = 0;
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    const auto it = f.originals.find(logh);
    if (it == f.originals.end()) return 1;
    original = it->second;
    if (t_in_request) {
      if (priority >= LOG_INFO) {
        if (snmp_get_do_debugging() == 0) return 1;
        priority = LOG_DEBUG;
      } else {
        Window& w = f.windows[logh];
        const Clock::time_point now = Clock::now();
        // A window opens at its first counted line, not on a fixed grid: of 25 errors within 10
        // seconds, 20 pass and 5 are counted, and the next one after that writes the note first.
        if (w.lines == 0 || now - w.start >= kAgxLogBurstTime) {
          left_out = w.left_out;
          w = Window{now, 0, 0};
        }
        if (w.lines >= kAgxLogBurstLines) {
          ++w.left_out;
          return 1;
        }
        ++w.lines;
      }
    }
  }
  // The lock is released by now, so a slow log write does not hold up other threads.
  if (left_out != 0) {
    char note[96];
    std::snprintf(note, sizeof note, "AGX : %u log lines of requests left out\n", left_out);
    original(logh, LOG_NOTICE, note);
  }
  return original(logh, priority, text);
}

}  // namespace

void AgxFilterLogs() {
  Filter& f = TheFilter();
  std::lock_guard<std::mutex> lock(f.mutex);
  for (netsnmp_log_handler* logh = get_logh_head(); logh != nullptr; logh = logh->next) {
    // Saving FilteredLog as its own original would make it call itself without end.
    if (logh->handler == FilteredLog || logh->handler == nullptr) continue;
    f.originals[logh] = logh->handler;
    logh->handler = FilteredLog;
  }
}

bool AgxLogDropped(int priority) {
  return t_in_request && priority >= LOG_INFO && snmp_get_do_debugging() == 0;
}

void AgxTrace(const char* format, ...) {
  if (AgxLogDropped(LOG_INFO)) return;
  va_list args;
  va_start(args, format);
  snmp_vlog(LOG_INFO, format, args);
  va_end(args);
}

void AgxLogRequestBegin() { t_in_request = true; }

void AgxLogRequestEnd() { t_in_request = false; }
