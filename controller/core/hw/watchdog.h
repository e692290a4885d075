// Hardware watchdog keeper: a thread strobes the Linux watchdog device at a
// fixed period; a clean shutdown disarms it with the magic close.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/eal_condvar.h"

class cAmbWatchdog {
 public:
  cAmbWatchdog() = default;
  cAmbWatchdog(const cAmbWatchdog&) = delete;
  cAmbWatchdog& operator=(const cAmbWatchdog&) = delete;

  // Opens the watchdog device (which arms it) and starts strobing every
  // `strobe_period` seconds. False for a period of 0, a second call, or a
  // device that cannot be opened.
  bool Init(uint32_t strobe_period);
  // Stops the strobe thread and disarms the watchdog. False when it was not
  // running.
  bool Terminate();
  // Makes the strobe thread strobe at once and start a new period (called
  // after the system time has been set).
  void NotifyTimeChange();

 private:
  void StrobeThreadProc();

  int fd_ = -1;
  std::atomic<uint32_t> strobe_period_{0};  // read by NotifyTimeChange without the lock
  bool stop_ = false;
  std::thread strobe_thread_;
  std::recursive_mutex state_mutex_;
  condition_variable_with_handler wakeup_;
};
