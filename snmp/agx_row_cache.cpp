#include "snmp/agx_row_cache.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <iterator>
#include <set>
#include <vector>

#include "client/client_call.h"
#include "snmp/agx_request.h"
#include "snmp/agx_resmap.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bumped by any thread that knows the controller changed.
std::atomic<uint64_t> g_generation{0};

// Reads of slow rows queued from the main thread, made one after another
// (the rows behind one field bus wait for each other anyway) by a thread
// started with the first.
constexpr size_t kMaxQueued = 4096;

struct Done {
  AgxRowKey key;
  uint64_t epoch = 0;
  uint64_t generation = 0;
  Clock::time_point taken;
  SaErrorT rv = SA_OK;
  std::any value;
  Clock::duration took{};
  uint64_t walk = 0;
};

struct Job {
  AgxRowKey key;
  uint64_t epoch = 0;
  std::function<std::pair<SaErrorT, std::any>()> read;
  bool first = false;  // a request waits for it
  uint64_t walk = 0;   // the walk that asked for it
};

struct Background {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<Job> queue;
  std::set<AgxRowKey> queued;  // queued or being read
  std::vector<Done> done;
  std::atomic<bool> has_done{false};
  // A SET empties the cache: what was read before it is not kept.
  std::atomic<uint64_t> epoch{0};
  bool started = false;
};

Background& Bg() {
  static Background* background = new Background;  // outlives the thread, which never ends
  return *background;
}

void BackgroundThread() {
  Background& bg = Bg();
  std::unique_lock<std::mutex> lock(bg.mutex);
  for (;;) {
    bg.wake.wait(lock, [&] { return !bg.queue.empty(); });
    Job job = std::move(bg.queue.front());
    bg.queue.pop_front();
    lock.unlock();
    Done done;
    done.key = job.key;
    done.epoch = job.epoch;
    done.walk = job.walk;
    done.generation = g_generation.load(std::memory_order_acquire);
    const Clock::time_point start = Clock::now();
    {
      amb::ClientCallDeadline bound(start + kAgxRowBackgroundReadTime);
      auto [rv, value] = job.read();
      done.rv = rv;
      if (AgxRowCache::Kept(rv)) done.value = std::move(value);
    }
    // What the controller answered last: a variable that waited for it
    // takes it as a fresh read.
    done.taken = Clock::now();
    done.took = done.taken - start;
    job.read = nullptr;
    lock.lock();
    bg.queued.erase(job.key);
    bg.done.push_back(std::move(done));
    bg.has_done.store(true, std::memory_order_release);
    if (bg.queued.empty()) bg.idle.notify_all();
    lock.unlock();
    AgxRequestWake();
    lock.lock();
  }
}

}  // namespace

bool AgxRowCache::Kept(SaErrorT rv) {
  switch (rv) {
    case SA_OK:
    case SA_ERR_HPI_NOT_PRESENT:
    case SA_ERR_HPI_ENTITY_NOT_PRESENT:
    case SA_ERR_HPI_INVALID_CMD:
    case SA_ERR_HPI_CAPABILITY:
    case SA_ERR_HPI_INVALID_PARAMS:
    case SA_ERR_HPI_INVALID_DATA:
    case SA_ERR_HPI_INVALID_REQUEST:
    case SA_ERR_HPI_INVALID_RESOURCE:
    case SA_ERR_HPI_UNSUPPORTED_API:
    case SA_ERR_HPI_UNSUPPORTED_PARAMS:
      return true;
    default:
      return false;
  }
}

uint64_t AgxRowCache::Generation() { return g_generation.load(std::memory_order_acquire); }

void AgxRowCache::Collect(Clock::time_point now) {
  Background& bg = Bg();
  if (bg.has_done.load(std::memory_order_acquire)) {
    std::vector<Done> done;
    {
      std::lock_guard<std::mutex> lock(bg.mutex);
      done.swap(bg.done);
      bg.has_done.store(false, std::memory_order_release);
    }
    const uint64_t epoch = bg.epoch.load(std::memory_order_acquire);
    for (Done& d : done) {
      if (!Kept(d.rv)) {
        m_failed[d.key] = {d.taken, d.rv};
        continue;
      }
      m_failed.erase(d.key);
      // A row read in good time is no longer slow.
      if (d.took < kAgxRowReadTime / 2) m_slow.erase({d.key.a, d.key.read});
      if (d.epoch != epoch) continue;
      auto it = m_entries.find(d.key);
      if (it != m_entries.end() && it->second.taken > d.taken) continue;
      m_entries[d.key] = Entry{d.taken, d.generation, d.rv, std::move(d.value), d.walk};
    }
  }
  // Reads too old to answer even for a slow row are dropped now and then.
  if (now - m_pruned >= kAgxRowCacheAge) {
    m_pruned = now;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      it = now - it->second.taken >= kAgxRowStaleLimit ? m_entries.erase(it) : std::next(it);
    }
    for (auto it = m_slow.begin(); it != m_slow.end();) {
      it = now - it->second >= kAgxRowSlowTime ? m_slow.erase(it) : std::next(it);
    }
    for (auto it = m_failed.begin(); it != m_failed.end();) {
      it = now - it->second.first >= kAgxRowCacheAge ? m_failed.erase(it) : std::next(it);
    }
  }
}

void AgxRowCache::Refresh(const AgxRowKey& key, BackgroundRead read, bool first) {
  Background& bg = Bg();
  std::lock_guard<std::mutex> lock(bg.mutex);
  const auto ahead = std::find_if(bg.queue.begin(), bg.queue.end(), [](const Job& job) { return !job.first; });
  if (!bg.queued.insert(key).second) {
    // Queued to be current only: moved ahead.
    const auto it = std::find_if(ahead, bg.queue.end(), [&](const Job& job) { return !(job.key < key) && !(key < job.key); });
    if (first && it != bg.queue.end()) {
      Job job = std::move(*it);
      job.first = true;
      bg.queue.erase(it);
      bg.queue.insert(std::find_if(bg.queue.begin(), bg.queue.end(), [](const Job& j) { return !j.first; }),
                      std::move(job));
    }
    return;
  }
  if (bg.queued.size() > kMaxQueued) {
    bg.queued.erase(key);
    return;
  }
  Job job{key, bg.epoch.load(std::memory_order_acquire), std::move(read), first, Walk()};
  if (first) {
    bg.queue.insert(ahead, std::move(job));
  } else {
    bg.queue.push_back(std::move(job));
  }
  if (!bg.started) {
    bg.started = true;
    AgxStartThread(BackgroundThread).detach();
  }
  bg.wake.notify_one();
}

bool AgxRowCache::Pending(const AgxRowKey& key) {
  Background& bg = Bg();
  std::lock_guard<std::mutex> lock(bg.mutex);
  return bg.queued.count(key) != 0;
}

void AgxRowCache::Clear() {
  m_entries.clear();
  m_failed.clear();
  Background& bg = Bg();
  bg.epoch.fetch_add(1, std::memory_order_acq_rel);
}

void AgxRowCache::WalkStep(const oid* name, size_t length) {
  const bool back = std::lexicographical_compare(name, name + length, m_walk_at.begin(), m_walk_at.end());
  if (back || m_walk == 0) ++m_walk;
  m_walk_at.assign(name, name + length);
}

bool AgxRowCache::WaitBackground(Clock::time_point deadline) {
  Background& bg = Bg();
  std::unique_lock<std::mutex> lock(bg.mutex);
  return bg.idle.wait_until(lock, deadline, [&] { return bg.queued.empty(); });
}

bool AgxRowCache::Slow(const AgxRowKey& key, Clock::time_point now) const {
  const auto it = m_slow.find({key.a, key.read});
  return it != m_slow.end() && now - it->second < kAgxRowSlowTime;
}

bool AgxRowCache::AnySlow(uint32_t row, Clock::time_point now) const {
  for (auto it = m_slow.lower_bound({row, nullptr}); it != m_slow.end() && it->first.first == row; ++it) {
    if (now - it->second < kAgxRowSlowTime) return true;
  }
  return false;
}

SaErrorT AgxRowCache::BoundedCall(const AgxRowKey& key, const std::function<SaErrorT()>& call) {
  // A read outside a request (none has begun) has no time to keep to.
  const Clock::time_point request = AgxRequestDeadline();
  if (request == Clock::time_point{}) return call();
  const Clock::time_point start = Clock::now();
  // Too little left: the row is passed over this time, not marked.
  if (start + kAgxRowReadReserve > request) return SA_ERR_HPI_BUSY;
  const auto time = m_cut_request == request || AnySlow(key.a, start) ? kAgxRowReadTimeAfterCut : kAgxRowReadTime;
  amb::ClientCallDeadline bound(start + time);
  const SaErrorT rv = call();
  const Clock::time_point end = Clock::now();
  if (rv == SA_ERR_HPI_NO_RESPONSE && end >= start + time) {
    m_slow[{key.a, key.read}] = end;
    m_cut_request = request;
  }
  return rv;
}

SaErrorT AgxRowCache::UnreadCall(const std::function<SaErrorT()>& call) {
  const Clock::time_point request = AgxRequestDeadline();
  if (request == Clock::time_point{}) return call();
  if (Clock::now() + kAgxRowReadReserve > request) return SA_ERR_HPI_BUSY;
  amb::ClientCallDeadline bound(request - kAgxRowReadReserve);
  return call();
}

AgxRowCache& AgxRows() {
  static AgxRowCache cache;
  return cache;
}

void AgxRowCacheInvalidate() { g_generation.fetch_add(1, std::memory_order_acq_rel); }
