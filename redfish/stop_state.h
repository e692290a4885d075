// The process-wide stop request: the exit-reason word (0 while running; 4
// after a stop signal, 5 after an abort signal, 32 after a lost connection)
// and the wake-up of whoever waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class StopState {
 public:
  enum Reason : int { kRunning = 0, kStopSignal = 4, kAbort = 5, kConnectionLost = 32 };

  // Stores `reason` and wakes every waiter.
  void Request(int reason) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reason_ = reason;
    }
    wake_.notify_all();
  }
  // Stores `reason` without waking anyone (the backend's event thread).
  void Store(int reason) { reason_ = reason; }
  int Reason() const { return reason_; }
  bool Requested() const { return reason_ != kRunning; }

  // Waits until a stop is requested; at most `timeout`. True when requested.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return Requested(); });
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return Requested(); });
  }

 private:
  std::atomic<int> reason_{kRunning};
  std::mutex mutex_;
  std::condition_variable wake_;
};
