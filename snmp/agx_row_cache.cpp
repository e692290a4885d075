#include "snmp/agx_row_cache.h"

#include <atomic>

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

AgxRowCache& AgxRows() {
  static AgxRowCache cache;
  return cache;
}

void AgxRowCacheInvalidate() { g_generation.fetch_add(1, std::memory_order_acq_rel); }
