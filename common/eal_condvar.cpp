/*
 * Keeps a process-wide list of condition variables and a thread that measures how far two clocks
 * have moved from a pair of reference samples. Constructors and destructors add and remove their
 * own address under lock_, which the thread also holds while it notifies, so a destructor waits
 * until the loop is done with its pointer. Stop sets the flag, passes through pause_mutex_, and
 * then wakes and joins the thread.
 */
#include "common/eal_condvar.h"

#include <time.h>

#include <algorithm>
#include <chrono>

#include "common/eal_log.h"

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kMaxDriftSeconds = 3;

std::atomic<CvWaitForHandler::WallClockSource> g_wall_source{nullptr};

int64_t ReadClock(clockid_t id) {
  struct timespec ts;
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

int64_t WallNanos() {
  // The pointer is loaded once, so a reset to null between the test and the call does no harm.
  if (CvWaitForHandler::WallClockSource source = g_wall_source.load()) return source();
  return ReadClock(CLOCK_REALTIME);
}

int64_t MonotonicNanos() { return ReadClock(CLOCK_MONOTONIC); }

}  // namespace

condition_variable_with_handler::condition_variable_with_handler() {
  CvWaitForHandler::Instance().Register(this);
}

condition_variable_with_handler::~condition_variable_with_handler() {
  CvWaitForHandler::Instance().Unregister(this);
}

CvWaitForHandler& CvWaitForHandler::Instance() {
  // A static condition variable calls this from its constructor, so the instance is complete
  // before it and is destroyed after it.
  static CvWaitForHandler instance;
  return instance;
}

// The thread starts in the body, not the initializer list: thread_ is declared first, and
// ThreadProc uses members that are initialized after it.
CvWaitForHandler::CvWaitForHandler() { thread_ = std::thread(&CvWaitForHandler::ThreadProc, this); }

CvWaitForHandler::~CvWaitForHandler() { Stop(); }

void CvWaitForHandler::SetWallClockSource(WallClockSource source) { g_wall_source.store(source); }

void CvWaitForHandler::Register(std::condition_variable_any* cv) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  registrations_.push_back(cv);
}

void CvWaitForHandler::Unregister(std::condition_variable_any* cv) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  registrations_.erase(std::remove(registrations_.begin(), registrations_.end(), cv),
                       registrations_.end());
}

void CvWaitForHandler::Stop() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    stop_ = true;
    registrations_.clear();
  }
  {
    // Taken so that the flag cannot slip in between the thread's check and
    // its wait.
    std::lock_guard<std::mutex> pause(pause_mutex_);
  }
  pause_cv_.notify_all();
  // A second Stop, such as the destructor's, finds nothing to join; a thread joining itself would
  // fail.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CvWaitForHandler::ThreadProc() {
  int64_t ref_mono = MonotonicNanos();
  int64_t ref_wall = WallNanos();
  while (!stop_) {
    {
      std::unique_lock<std::mutex> pause(pause_mutex_);
      pause_cv_.wait_for(pause, std::chrono::seconds(1), [this] { return stop_.load(); });
    }
    if (stop_) break;

    const int64_t mono = MonotonicNanos();
    const int64_t wall = WallNanos();
    // Both differences count whole-second boundaries crossed. With mono_diff 10, a wall_diff of 7
    // to 13 passes, while 14 or 6 triggers the wake-up.
    const int64_t mono_diff = mono / kNanosPerSecond - ref_mono / kNanosPerSecond;
    const int64_t wall_diff = wall / kNanosPerSecond - ref_wall / kNanosPerSecond;
    // The reference stays put while the clocks agree, so a slow drift that
    // adds up to more than the limit counts as well.
    if (wall_diff >= mono_diff - kMaxDriftSeconds && wall_diff <= mono_diff + kMaxDriftSeconds) {
      continue;
    }

    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Stop may have taken the lock first, in which case the list is already empty.
    if (stop_) break;
    eal_log(EAL_ZONE_INFO,
            "CvWaitForHandler::ThreadProc, time shift detected! system diff=%ld sec, monotonic "
            "diff=%ld sec\n",
            static_cast<long>(wall_diff), static_cast<long>(mono_diff));
    for (std::condition_variable_any* cv : registrations_) cv->notify_all();
    // Without fresh references the same step would be detected again on each later pass.
    ref_mono = MonotonicNanos();
    ref_wall = WallNanos();
  }
}
