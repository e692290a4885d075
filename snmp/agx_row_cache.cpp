#include "snmp/agx_row_cache.h"

#include <algorithm>
#include <atomic>

#include "client/client_call.h"
#include "snmp/agx_request.h"

namespace {

// Bumped by any thread that knows the controller changed.
std::atomic<uint64_t> g_generation{0};

}  // namespace

void AgxRowCache::DropIfStale(Clock::time_point now) {
  const uint64_t generation = g_generation.load(std::memory_order_acquire);
  if (generation != m_generation || now - m_newest >= kAgxRowCacheAge) {
    m_entries.clear();
    m_generation = generation;
  }
}

bool AgxRowCache::Busy(uint32_t row, Clock::time_point now) const {
  const auto it = m_busy.find(row);
  return it != m_busy.end() && now - it->second < kAgxRowCacheAge;
}

SaErrorT AgxRowCache::BoundedCall(uint32_t row, const std::function<SaErrorT()>& call) {
  // A read outside a request (none has begun) has no time to keep to.
  const Clock::time_point request = AgxRequestDeadline();
  if (request == Clock::time_point{}) return call();
  const Clock::time_point start = Clock::now();
  amb::ClientCallDeadline bound(std::min(request, start + kAgxRowReadTime));
  const SaErrorT rv = call();
  // Cut off by the bound, not by the request's own deadline.
  if (rv == SA_ERR_HPI_NO_RESPONSE && start + kAgxRowReadTime <= request) {
    m_busy[row] = Clock::now();
  } else {
    m_busy.erase(row);
  }
  return rv;
}

AgxRowCache& AgxRows() {
  static AgxRowCache cache;
  return cache;
}

void AgxRowCacheInvalidate() { g_generation.fetch_add(1, std::memory_order_acq_rel); }
