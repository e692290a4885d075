// The agent's workers: a small pool of threads that make the controller
// calls a request does not wait for (control reads and sets, bounded sensor
// reads, the outlets a SET switches). Each worker keeps its controller
// session from one job to the next; a walk that starts hundreds of reads
// therefore costs the controller no more connections and threads than the
// pool has workers.
//
// Jobs wait in one queue, bounded in all. Jobs given the same key run one
// after another in the order they were queued (the switches of outlets,
// for instance, never two relays at once); jobs of other keys run beside
// them on the other workers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/SaHpi.h"

inline constexpr size_t kAgxWorkers = 4;
inline constexpr size_t kAgxWorkQueue = 1024;

// A job: runs with the worker's session (0 when none could be opened: the
// job ends as a failed call would). It answers the result of its controller
// call: SA_ERR_HPI_INVALID_SESSION (the controller restarted; the call
// changed nothing) when it left everything as it was, and the worker then
// runs it once more in a new session, or without one.
using AgxWork = std::function<SaErrorT(SaHpiSessionIdT session)>;

// Jobs without an order among them share this key.
inline constexpr uint64_t kAgxAnyOrder = 0;
// The switching of outlets; then one key per control (AgxResmap...).
inline constexpr uint64_t kAgxSwitchingKey = 1;
inline constexpr uint64_t kAgxFirstControlKey = 2;

// Queues `work`; false when the queue is full (the job is not run). A job
// `reserved` earlier (AgxWorkReserve) is queued whatever the queue holds.
bool AgxWorkSubmit(uint64_t key, AgxWork work, bool reserved = false);
// Holds `n` places of the queue for jobs to be submitted later as
// reserved; false when they are not free. AgxWorkRelease gives back places
// that will not be used.
bool AgxWorkReserve(size_t n);
void AgxWorkRelease(size_t n);
// True once no job is queued or running, or false at `deadline`.
bool AgxWorkersIdle(std::chrono::steady_clock::time_point deadline);
// The number of worker threads started so far (at most kAgxWorkers).
size_t AgxWorkerThreads();
// How long the agent's shutdown waits for the jobs queued: outlets a SET
// was answered for are switched (half a second each, at most) before the
// agent ends.
inline constexpr std::chrono::seconds kAgxStopTime{15};
// The agent's shutdown: waits for the jobs until `deadline`, then ends the
// workers and closes their sessions.
void AgxStopWorkers(std::chrono::steady_clock::time_point deadline);
