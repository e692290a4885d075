// The bounded sensor read: a sensor is read by one of the agent's workers
// (agx_workers.h), and the request waits for it at most 0.7 s (less when
// its own deadline comes first).
//
// The worker is never cancelled (a thread stopped inside a client call
// would leave its locks held and its socket open): it reads in its own
// controller session into a place of the result that the request shares
// instead of lending its own storage, and it runs to its end. A result that comes after
// the request gave up is dropped. While a worker of a sensor is outstanding,
// a read of that sensor answers "not read" at once, so that a controller
// that hangs collects at most one queued read per sensor.
#pragma once

#include <chrono>

#include "snmp/agx_kinds.h"

inline constexpr std::chrono::milliseconds kAgxSensorReadTime{700};

// Reads the row's sensor with `get` (called in the worker with the worker's
// session; it answers an AgxReadingRecord) and waits until `deadline` at
// the latest. True when the read finished in time; `rv` is then its result
// and `out` its value on success.
bool AgxReadSensorBounded(AgxGetter get, const AgxRow& row, std::chrono::steady_clock::time_point deadline,
                          SaErrorT& rv, AgxValue& out);
