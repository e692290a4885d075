// What the requests read of a table row's configuration, kept for a short
// time. A walk asks a table column by column, so without it a row of N
// columns is read from the controller N times (one round trip per
// variable, and for the maker's devices one over the field bus). Here the
// columns that answer from the same controller read share it: the first
// variable of a row reads, the others of the walk answer from what that
// read gave, while it is younger than kAgxRowCacheAge.
//
// A row whose reads wait on a busy field bus is never waited for by a walk
// once it is known to be slow: a walk answers what it read last (up to
// kAgxRowStaleLimit old) while a background thread reads it again, and
// leaves the row out while nothing was read yet. A GET still reads it
// while its request allows.
//
// Only configuration and control states go through here; sensor readings
// keep their own caches and ages. Every SET through the agent empties it
// (so a GET after a SET reads the controller again), and every controller
// event the event thread sees makes what it holds old. Only the main
// thread reads and fills it; the event thread only marks it stale, and the
// background thread hands over what it read.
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
// Once a read of a request was cut off, its other reads get this much: a
// request that meets several busy rows still answers in time.
inline constexpr std::chrono::milliseconds kAgxRowReadTimeAfterCut{30};
// A walk starts no read with less than this left of its request.
inline constexpr std::chrono::milliseconds kAgxRowReadReserve{200};
// A kind of read of a row that was cut off counts as slow this long, or
// until it takes less than half kAgxRowReadTime in the background. While one
// kind of read of a row is slow, its other kinds get kAgxRowReadTimeAfterCut.
inline constexpr std::chrono::seconds kAgxRowSlowTime{60};
// The oldest read of a slow row that a walk still answers.
inline constexpr std::chrono::seconds kAgxRowStaleLimit{30};
// How long a background read may wait for the controller.
inline constexpr std::chrono::seconds kAgxRowBackgroundReadTime{5};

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
  // controller answered that the thing is not there or has no such value
  // (an answer, not a failure to get one: see Kept). `read` may run later
  // on the background thread:
  // it holds copies of what it needs, never references.
  //
  // A read waits in the controller while what it reads is busy (a device
  // on a field bus): in a walk it is given kAgxRowReadTime (less after a
  // cut-off in the same request or of the same row, none with less than
  // kAgxRowReadReserve left), and when it runs out of that, this kind of
  // read of the row (`key.read`, `key.a`) counts as slow: see above.
  template <typename T>
  SaErrorT Read(const AgxRowKey& key, T& out, std::function<SaErrorT(T&)> read) {
    if (m_bypass) return read(out);
    const Clock::time_point now = Clock::now();
    Collect(now);
    auto it = m_entries.find(key);
    const T* kept = it != m_entries.end() ? std::any_cast<T>(&it->second.value) : nullptr;
    if (kept != nullptr && Fresh(it->second, now)) {
      out = *kept;
      return it->second.rv;
    }
    const BackgroundRead background = [read]() -> std::pair<SaErrorT, std::any> {
      T value{};
      const SaErrorT rv = read(value);
      return {rv, std::any(value)};
    };
    const bool stale = kept != nullptr && now - it->second.taken < kAgxRowStaleLimit;
    // A row that exists is answered: one never read (or read too long ago)
    // is read with what is left of the request's time (BoundedCall's cut
    // does not apply to it), and read again behind when that was too little.
    auto unread = [&]() -> SaErrorT {
      const uint64_t generation = Generation();
      const Clock::time_point start = Clock::now();
      T value{};
      const SaErrorT rv = UnreadCall([&] { return read(value); });
      out = value;
      if (Kept(rv)) {
        m_entries[key] = Entry{start, generation, rv, value};
      } else if (rv == SA_ERR_HPI_NO_RESPONSE || rv == SA_ERR_HPI_BUSY) {
        Refresh(key, background);
      }
      return rv;
    };
    if (m_walking && Slow(key, now)) {
      if (!stale) return unread();
      Refresh(key, background);
      out = *kept;
      return it->second.rv;
    }
    const uint64_t generation = Generation();
    T value{};
    const SaErrorT rv = m_walking ? BoundedCall(key, [&] { return read(value); }) : read(value);
    if (Kept(rv)) {
      m_entries[key] = Entry{now, generation, rv, value};
    } else if (m_walking && Slow(key, now)) {
      // Cut off: read again behind the bus's queue; a walk meanwhile
      // answers what was read before.
      if (stale) {
        Refresh(key, background);
        out = *kept;
        return it->second.rv;
      }
      // Never read: read with the rest of the request's time.
      if (rv == SA_ERR_HPI_NO_RESPONSE) return unread();
      m_entries.erase(key);
    } else {
      m_entries.erase(key);
    }
    out = value;
    return rv;
  }

  // Forgets every read, and what background reads still bring (a SET).
  void Clear();
  // While bypassed (the phases of a SET), every read goes to the
  // controller and nothing is kept: a SET checks and undoes against what
  // the controller holds now.
  void Bypass(bool on) { m_bypass = on; }
  bool Bypassed() const { return m_bypass; }
  // While walking (a GETNEXT, which may pass over a row it cannot read),
  // reads are bounded as said above; a GET waits as long as its request.
  void Walking(bool on) { m_walking = on; }
  // Waits until the background thread has nothing left to read, or false
  // at `deadline` (tests).
  bool WaitBackground(Clock::time_point deadline);

 private:
  struct Entry {
    Clock::time_point taken;
    uint64_t generation = 0;  // of the controller's changes, when read
    SaErrorT rv = SA_OK;
    std::any value;
  };
  using BackgroundRead = std::function<std::pair<SaErrorT, std::any>()>;

 public:
  // True for the controller's answers about the thing read, which stay
  // until it changes: success, and that it is not there, has no such value
  // or takes no such request. Failures to get an answer (no reply, busy,
  // a general or internal error, an invalid session) are asked again.
  static bool Kept(SaErrorT rv);

 private:

  static uint64_t Generation();
  bool Fresh(const Entry& entry, Clock::time_point now) const {
    return now - entry.taken < kAgxRowCacheAge && entry.generation == Generation();
  }
  // Takes what the background thread read; drops reads too old to answer.
  void Collect(Clock::time_point now);
  // Has the background thread read `key` (once, however often asked).
  void Refresh(const AgxRowKey& key, BackgroundRead read);


  // Whether this kind of read of the row (`key.read`, `key.a`) is slow;
  // whether any kind of read of the row is.
  bool Slow(const AgxRowKey& key, Clock::time_point now) const;
  bool AnySlow(uint32_t row, Clock::time_point now) const;
  // Runs `call` bounded as said above; a call cut off marks the row slow.
  SaErrorT BoundedCall(const AgxRowKey& key, const std::function<SaErrorT()>& call);
  // Runs the read of a row never read: until kAgxRowReadReserve before the
  // request's deadline, so that the walk can still answer the next row.
  static SaErrorT UnreadCall(const std::function<SaErrorT()>& call);

  std::map<AgxRowKey, Entry> m_entries;
  // Reads cut off, by row and kind of read, and when: the kinds of read of
  // one device differ (its RDR is read at once, its thresholds over the bus).
  std::map<std::pair<uint32_t, const void*>, Clock::time_point> m_slow;
  Clock::time_point m_pruned{};
  // The request (by its deadline) one of whose reads was cut off.
  Clock::time_point m_cut_request{};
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
