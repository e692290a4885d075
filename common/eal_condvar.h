// A condition variable that survives steps of the wall clock.
//
// Worker threads wait with wall-clock deadlines; a step of the system time
// would stretch such a wait or end it at once. Every
// condition_variable_with_handler registers with the process-wide watcher
// CvWaitForHandler, whose thread compares the wall clock with the monotonic
// clock once a second and, when they drift apart by more than 3 seconds,
// wakes every registered condition variable (a spurious wake-up), so that
// each waiter re-checks its condition and computes its time-out afresh.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class condition_variable_with_handler : public std::condition_variable_any {
 public:
  condition_variable_with_handler();
  virtual ~condition_variable_with_handler();

  condition_variable_with_handler(const condition_variable_with_handler&) = delete;
  condition_variable_with_handler& operator=(const condition_variable_with_handler&) = delete;
};

class CvWaitForHandler {
 public:
  // The single instance, created on first use; its thread starts then.
  static CvWaitForHandler& Instance();

  void Register(std::condition_variable_any* cv);
  // Removes every registration of `cv`. After it returns, the watcher never
  // notifies `cv` again.
  void Unregister(std::condition_variable_any* cv);
  // Ends the watcher: forgets every registration and joins the thread.
  void Stop();

  // Test hook: the wall-clock source the watcher samples, in nanoseconds
  // since the epoch. Null returns to the system clock.
  using WallClockSource = int64_t (*)();
  static void SetWallClockSource(WallClockSource source);

  ~CvWaitForHandler();
  CvWaitForHandler(const CvWaitForHandler&) = delete;
  CvWaitForHandler& operator=(const CvWaitForHandler&) = delete;

 private:
  CvWaitForHandler();
  void ThreadProc();

  std::thread thread_;
  std::recursive_mutex lock_;  // guards registrations_ and stop_
  std::vector<std::condition_variable_any*> registrations_;
  std::atomic<bool> stop_{false};
  // The one-second pause between samples, cut short by Stop.
  std::mutex pause_mutex_;
  std::condition_variable pause_cv_;
};
