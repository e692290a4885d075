// What the requests read of a table row's configuration, kept for a short
// time. A walk asks a table column by column, so without it a row of N
// columns is read from the controller N times (one round trip per
// variable, and for the maker's devices one over the field bus). Here the
// columns that answer from the same controller read share it: the first
// variable of a row reads, the others of the walk answer from what that
// read gave, while it is younger than kAgxRowCacheAge.
//
// Only configuration and control states go through here; sensor readings
// keep their own caches and ages. Every SET through the agent empties it
// (so a GET after a SET reads the controller again), and so does every
// controller event the event thread sees. Only the main thread reads and
// fills it; the event thread only marks it stale.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "common/SaHpi.h"

inline constexpr std::chrono::milliseconds kAgxRowCacheAge{1000};
inline constexpr std::chrono::milliseconds kAgxRowReadTime{150};

// A controller read of a row, named by an address unique to the kind of
// read (a tag object of the file that makes it) and up to three numbers.
struct AgxRowKey {
  const void* read = nullptr;
  uint32_t a = 0, b = 0, c = 0;
  bool operator<(const AgxRowKey& o) const {
    return std::tie(read, a, b, c) < std::tie(o.read, o.a, o.b, o.c);
  }
};

class AgxRowCache {
 public:
  using Clock = std::chrono::steady_clock;

  // The result of `read` for `key`: from a kept read younger than the age,
  // else read now. A read is kept when it succeeded, or when the
  // controller answered that the thing is not there (an answer, not a
  // failure to get one).
  //
  // A read waits in the controller while what it reads is busy (a device
  // on a field bus): in a walk it is given kAgxRowReadTime, and when it
  // runs out of that, the row (`key.a`) is not read again for a cache age:
  // its values are left out of a walk rather than the walk ending in an
  // error.
  template <typename T>
  SaErrorT Read(const AgxRowKey& key, T& out, const std::function<SaErrorT(T&)>& read) {
    if (m_bypass) return read(out);
    const Clock::time_point now = Clock::now();
    DropIfStale(now);
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && now - it->second.taken < kAgxRowCacheAge) {
      if (const T* kept = std::any_cast<T>(&it->second.value)) {
        ++m_hits;
        out = *kept;
        return it->second.rv;
      }
    }
    if (m_walking && Busy(key.a, now)) return SA_ERR_HPI_BUSY;
    T value{};
    const SaErrorT rv = m_walking ? BoundedCall(key.a, [&] { return read(value); }) : read(value);
    if (rv == SA_OK || rv == SA_ERR_HPI_NOT_PRESENT) {
      m_entries[key] = Entry{now, rv, value};
      m_newest = now;
    } else {
      m_entries.erase(key);
    }
    out = value;
    return rv;
  }

  // A call of a row that is not kept (a reading, read afresh every time),
  // under the same bound and the same busy rows as the reads above.
  SaErrorT Call(uint32_t row, const std::function<SaErrorT()>& call) {
    if (m_bypass || !m_walking) return call();
    if (Busy(row, Clock::now())) return SA_ERR_HPI_BUSY;
    return BoundedCall(row, call);
  }

  // Forgets every read (a SET, or a change in the controller).
  void Clear() { m_entries.clear(); }
  // While bypassed (the phases of a SET), every read goes to the
  // controller and nothing is kept: a SET checks and undoes against what
  // the controller holds now.
  void Bypass(bool on) { m_bypass = on; }
  bool Bypassed() const { return m_bypass; }
  // While walking (a GETNEXT, which may pass over a row it cannot read),
  // reads are bounded as said above; a GET waits as long as its request.
  void Walking(bool on) { m_walking = on; }
  size_t Size() const { return m_entries.size(); }
  uint64_t Hits() const { return m_hits; }

 private:
  struct Entry {
    Clock::time_point taken;
    SaErrorT rv = SA_OK;
    std::any value;
  };
  // A cache left to grow by walks of other rows: dropped as a whole once
  // nothing in it can be answered any more.
  void DropIfStale(Clock::time_point now);

  bool Busy(uint32_t row, Clock::time_point now) const;
  // Runs `call` bounded by kAgxRowReadTime; a call cut off marks the row busy.
  SaErrorT BoundedCall(uint32_t row, const std::function<SaErrorT()>& call);

  std::map<AgxRowKey, Entry> m_entries;
  std::map<uint32_t, Clock::time_point> m_busy;  // rows whose read was cut off, and when
  Clock::time_point m_newest{};
  uint64_t m_hits = 0;
  uint64_t m_generation = 0;
  bool m_bypass = false;
  bool m_walking = false;
};

// The agent's cache.
AgxRowCache& AgxRows();

// Shorthand for a read through the agent's cache.
template <typename T>
SaErrorT AgxRowRead(const AgxRowKey& key, T& out, const std::function<SaErrorT(T&)>& read) {
  return AgxRows().Read(key, out, read);
}

// Marks the cache stale from any thread: the main thread empties it before
// its next read.
void AgxRowCacheInvalidate();
