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
// kAgxRowStaleLimit old) while a background thread reads it again. A row
// with nothing to answer (never read, or too long ago) is read by that
// thread, first, and a request that may wait (agx_request.h) waits for it;
// one that may not leaves it out (a walk) or reads it while its request
// allows (a GET).
//
// A walk that takes longer than that (a whole subtree takes seconds)
// still answers each row from one read: while the walk's steps go forward
// through the subtree, what it read of a row stays good for the rest of it,
// up to kAgxRowWalkAge. A step that goes back (a new walk, another
// manager's) starts a new walk, and a GET keeps to kAgxRowCacheAge, so a
// manager polling a value sees it at most that old.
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
#include <vector>

#include "common/SaHpi.h"
#include "snmp/agx_request.h"

inline constexpr std::chrono::milliseconds kAgxRowCacheAge{1000};
// The oldest read of a row that the walk which read it still answers.
inline constexpr std::chrono::seconds kAgxRowWalkAge{10};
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
        m_entries[key] = Entry{start, generation, rv, value, Walk()};
      } else if (rv == SA_ERR_HPI_NO_RESPONSE || rv == SA_ERR_HPI_BUSY) {
        Refresh(key, background);
      }
      return rv;
    };
    if (AgxRequestMayWait()) return ReadOrWait(key, out, read, background, kept, stale, now);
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
      m_entries[key] = Entry{now, generation, rv, value, Walk()};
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

  // Read for a variable that may wait (agx_request.h): a row not read in
  // good time (never read, or too long ago for a walk) is read by the
  // background thread, and the variable waits for it instead of going
  // without it. A row whose background read got no answer lately is not
  // waited for again.
  template <typename T>
  SaErrorT ReadOrWait(const AgxRowKey& key, T& out, const std::function<SaErrorT(T&)>& read,
                      const std::function<std::pair<SaErrorT, std::any>()>& background, const T* kept, bool stale,
                      Clock::time_point now) {
    auto last = [&]() -> SaErrorT {
      out = *kept;
      return m_entries.find(key)->second.rv;
    };
    if (m_walking && stale && Slow(key, now)) {
      Refresh(key, background);
      return last();
    }
    if (const auto failed = m_failed.find(key); failed != m_failed.end() && now - failed->second.first < kAgxRowCacheAge)
      return m_walking && stale ? last() : failed->second.second;
    if (!Pending(key) && !Slow(key, now)) {
      const uint64_t generation = Generation();
      T value{};
      const SaErrorT rv = BoundedCall(key, [&] { return read(value); });
      if (Kept(rv)) {
        m_entries[key] = Entry{now, generation, rv, value, Walk()};
        out = value;
        return rv;
      }
      // No answer (cut off, busy, or a failure of the controller's, which a
      // loaded controller gives at times): read again behind and waited
      // for, not left out; a read that fails there too is not waited for
      // again for a while (m_failed).
    }
    if (m_walking && stale) {
      Refresh(key, background);
      return last();
    }
    // Read before the rows read again only to be current.
    Refresh(key, background, true);
    AgxRequestWait();
    return SA_ERR_HPI_BUSY;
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
  // A walk's step from `name` (the first variable of a GETNEXT): one that
  // does not go back from the last step continues its walk, any other
  // starts a new one.
  void WalkStep(const oid* name, size_t length);
  // Waits until the background thread has nothing left to read, or false
  // at `deadline` (tests).
  bool WaitBackground(Clock::time_point deadline);

 private:
  struct Entry {
    Clock::time_point taken;
    uint64_t generation = 0;  // of the controller's changes, when read
    SaErrorT rv = SA_OK;
    std::any value;
    uint64_t walk = 0;  // the walk that read it; 0: none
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
    if (entry.generation != Generation()) return false;
    const Clock::duration age = now - entry.taken;
    return age < kAgxRowCacheAge || (m_walking && entry.walk == m_walk && entry.walk != 0 && age < kAgxRowWalkAge);
  }
  // The walk a read made now belongs to.
  uint64_t Walk() const { return m_walking ? m_walk : 0; }
  // Takes what the background thread read; drops reads too old to answer.
  void Collect(Clock::time_point now);
  // Has the background thread read `key` (once, however often asked);
  // `first`: before every read queued that is not.
  void Refresh(const AgxRowKey& key, BackgroundRead read, bool first = false);
  // Whether the background thread has `key` to read, or reads it now.
  static bool Pending(const AgxRowKey& key);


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
  // Background reads that got no answer, when they ended and what they got.
  std::map<AgxRowKey, std::pair<Clock::time_point, SaErrorT>> m_failed;
  // Reads cut off, by row and kind of read, and when: the kinds of read of
  // one device differ (its RDR is read at once, its thresholds over the bus).
  std::map<std::pair<uint32_t, const void*>, Clock::time_point> m_slow;
  Clock::time_point m_pruned{};
  // The request (by its deadline) one of whose reads was cut off.
  Clock::time_point m_cut_request{};
  bool m_bypass = false;
  bool m_walking = false;
  // The walk under way (counted from 1) and its last step.
  uint64_t m_walk = 0;
  std::vector<oid> m_walk_at;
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
