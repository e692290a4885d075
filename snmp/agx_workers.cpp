#include "snmp/agx_workers.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "snmp/agx_log.h"
#include "snmp/agx_resmap.h"

namespace {

using Clock = std::chrono::steady_clock;

// After a session could not be opened, a worker tries again only after this
// pause, doubled up to the longest with every further failure: a controller
// that is away costs a job no wait, and its log one line.
constexpr std::chrono::milliseconds kFirstRetry{250};
constexpr std::chrono::milliseconds kLongestRetry{5000};
// What a worker's closing of its session may wait at the shutdown.
constexpr std::chrono::seconds kCloseTime{1};

struct Job {
  uint64_t key = kAgxAnyOrder;
  AgxWork work;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<Job> queue;
  // The keys of the jobs running now: a job whose key is here waits.
  std::multiset<uint64_t> running;
  size_t reserved = 0;
  std::vector<std::thread> threads;
  bool stop = false;

  // The first job that may run now; queue.end() when none.
  std::deque<Job>::iterator Next() {
    return std::find_if(queue.begin(), queue.end(), [&](const Job& job) {
      return job.key == kAgxAnyOrder || running.count(job.key) == 0;
    });
  }
  bool Idle() const { return queue.empty() && running.empty(); }
};

Pool& ThePool() {
  static auto* pool = new Pool;  // never destroyed: the workers may outlive main
  return *pool;
}

// A worker's controller session, opened on first use and kept.
class WorkerSession {
 public:
  SaHpiSessionIdT Get() {
    if (m_session != 0) return m_session;
    const Clock::time_point now = Clock::now();
    if (now < m_retry_at) return 0;
    if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &m_session, nullptr) == SA_OK) {
      m_pause = kFirstRetry;
      m_logged = false;
      return m_session;
    }
    m_session = 0;
    if (!m_logged) snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session\n", "AgxWorker");
    m_logged = true;
    m_retry_at = now + m_pause;
    m_pause = std::min(m_pause * 2, kLongestRetry);
    return 0;
  }
  void Drop() { m_session = 0; }
  void Close() {
    if (m_session == 0) return;
    amb::ClientCallDeadline bound(Clock::now() + kCloseTime);
    saHpiSessionClose(m_session);
    m_session = 0;
  }

 private:
  SaHpiSessionIdT m_session = 0;
  Clock::time_point m_retry_at{};
  std::chrono::milliseconds m_pause = kFirstRetry;
  bool m_logged = false;
};

// A job that found its session no longer valid runs once more in a new
// one, and at last without any, so that it ends as a failed call.
void Run(WorkerSession& session, const AgxWork& work) {
  // Started by a request: its lines are the request's.
  AgxLogRequestBegin();
  SaHpiSessionIdT id = session.Get();
  for (int attempt = 0;; ++attempt) {
    if (work(id) != SA_ERR_HPI_INVALID_SESSION || id == 0) return;
    session.Drop();
    id = attempt == 0 ? session.Get() : 0;
  }
}

void Worker() {
  Pool& pool = ThePool();
  WorkerSession session;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    auto next = pool.queue.end();
    pool.wake.wait(lock, [&] { return pool.stop || (next = pool.Next()) != pool.queue.end(); });
    if (pool.stop) break;
    Job job = std::move(*next);
    pool.queue.erase(next);
    const auto mine = pool.running.insert(job.key);
    lock.unlock();
    Run(session, job.work);
    job.work = nullptr;  // what it holds goes before the next job
    lock.lock();
    pool.running.erase(mine);
    // A job of the same key may wait for this one.
    if (job.key != kAgxAnyOrder) pool.wake.notify_all();
    if (pool.Idle()) pool.idle.notify_all();
  }
  lock.unlock();
  session.Close();
}

}  // namespace

bool AgxWorkSubmit(uint64_t key, AgxWork work, bool reserved) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.stop) return false;
  if (reserved) {
    pool.reserved -= std::min<size_t>(pool.reserved, 1);
  } else if (pool.queue.size() + pool.reserved >= kAgxWorkQueue) {
    return false;
  }
  pool.queue.push_back(Job{key, std::move(work)});
  // One more worker while the pool is short of them and none is free.
  if (pool.threads.size() < kAgxWorkers && pool.queue.size() + pool.running.size() > pool.threads.size()) {
    try {
      pool.threads.push_back(AgxStartThread(Worker));
    } catch (const std::system_error&) {
      // The workers started so far take the job.
      if (pool.threads.empty()) {
        pool.queue.pop_back();
        return false;
      }
    }
  }
  pool.wake.notify_all();
  return true;
}

bool AgxWorkReserve(size_t n) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.queue.size() + pool.reserved + n > kAgxWorkQueue) return false;
  pool.reserved += n;
  return true;
}

void AgxWorkRelease(size_t n) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.reserved -= std::min(pool.reserved, n);
}

bool AgxWorkersIdle(std::chrono::steady_clock::time_point deadline) {
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  return pool.idle.wait_until(lock, deadline, [&] { return pool.Idle(); });
}

size_t AgxWorkerThreads() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.threads.size();
}

void AgxStopWorkers(std::chrono::steady_clock::time_point deadline) {
  AgxWorkersIdle(deadline);
  Pool& pool = ThePool();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.stop = true;
    pool.queue.clear();
    threads.swap(pool.threads);
  }
  pool.wake.notify_all();
  // A worker still inside a call at the deadline is left to it.
  for (std::thread& t : threads) {
    if (AgxWorkersIdle(Clock::now())) {
      t.join();
    } else {
      t.detach();
    }
  }
}
