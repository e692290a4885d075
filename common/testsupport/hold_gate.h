// A point where a thread under test stops until the test lets it go: the
// held thread calls Hold, the test waits for it (WaitHeld), checks what must
// go on meanwhile, then calls Release. Only the first Hold stops; a held
// thread waits at most a minute, so a test that fails early still ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace amb::testsupport {

class HoldGate {
 public:
  // False at once when a thread was already held here.
  bool Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_) return false;
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    return true;
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

}  // namespace amb::testsupport
