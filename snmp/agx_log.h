// What the agent's log receives while it answers requests. A walk of the
// whole MIB is tens of thousands of requests, each of which the handlers
// trace at LOG_INFO: left alone that fills the board's log partition.
//
// Lines logged while a request is handled (by the main thread from the
// request's first handler until the main loop's pass ends, or by a worker
// a request started) are request tracing when their priority is LOG_INFO
// or LOG_DEBUG: they reach the log, as LOG_DEBUG, only while the agent
// library's debugging is on ("doDebugging 1" in snmp.conf). The more severe
// lines of requests are kept to kAgxLogBurstLines in each kAgxLogBurstTime;
// the next window first says how many were left out. Lines logged outside
// requests (start-up, registration, the event thread) are not touched.
#pragma once

#include <chrono>

inline constexpr unsigned kAgxLogBurstLines = 20;
inline constexpr std::chrono::seconds kAgxLogBurstTime{10};

// Puts the rules above in front of every log handler the agent library has
// now (call it after the handlers are enabled; again after a change).
void AgxFilterLogs();

// True when a line of `priority` logged now by this thread is request
// tracing that the rules above drop: the caller need not build it.
bool AgxLogDropped(int priority);
// snmp_log at LOG_INFO of a line that is built only when it would reach a
// log (request tracing is most of what the handlers log).
void AgxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The calling thread handles a request from now on; AgxLogRequestEnd ends
// that for the main thread.
void AgxLogRequestBegin();
void AgxLogRequestEnd();
