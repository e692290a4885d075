// Process-wide logger: one printf-style function with a zone bit mask, one
// console line on standard output and one system-log record per message.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>

// Zones (single bits of a mask). Zone 0 is always written.
enum : int {
  EAL_ZONE_ALWAYS = 0,
  EAL_ZONE_ERROR = 1,
  EAL_ZONE_WARNING = 2,
  EAL_ZONE_INFO = 4,
  EAL_ZONE_VERBOSE = 8,
  EAL_ZONE_TRACE = 16,
  EAL_ZONE_VERBOSE_TRACE = 32,
  EAL_ZONE_DEMO = 64,
  EAL_ZONE_LOCKS = 128,
  EAL_ZONE_HPDL = 256,
  EAL_ZONE_R = 512,
};

// Syslog ident; programs other than the controller set it to their base name.
extern const char* dbg_prog_name;
// Console mask; -1 means "not set": the first eal_log copies dbg_print_mask.
// Both masks change while other threads log (start-up, the debug-level call).
extern std::atomic<int> dbg_print_mask_console;
// System-log mask.
extern std::atomic<int> dbg_print_mask;

int eal_log(int zone, const char* format, ...) __attribute__((format(printf, 2, 3)));
int eal_vlog(int zone, const char* format, va_list args);
// True when a message of `zone` would be written (to the console or the
// system log): lets a caller skip the work of arguments nobody sees.
bool eal_zone_enabled(int zone);
void eal_log_init();

// Test hook: when set, system-log records go to this function instead of
// syslog(3). `priority` is the syslog priority, `record` the formatted record.
using EalSyslogSink = void (*)(int priority, const char* record);
void eal_log_set_syslog_sink(EalSyslogSink sink);

// Kernel thread id of the caller.
int eal_gettid();
