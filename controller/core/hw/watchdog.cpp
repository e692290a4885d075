/*
 * Keeps a hardware watchdog device fed from a background thread. Init opens the device and starts
 * the thread, which writes to it and then waits out one period or an earlier wake-up. Terminate
 * stops and joins the thread before it disarms and closes the device. The mutex guards the
 * descriptor, the stop flag and the thread handle, while the period is atomic so that
 * NotifyTimeChange can read it without locking.
 */
#include "controller/core/hw/watchdog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/amb_platform.h"
#include "common/eal_log.h"

bool cAmbWatchdog::Init(uint32_t strobe_period) {
  if (strobe_period == 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbWatchdog::Init: strobe_period == 0\n");
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(state_mutex_);
  if (fd_ >= 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbWatchdog::Init: already initialized\n");
    return false;
  }
  strobe_period_ = strobe_period;
  // Cleared before the thread starts, because the strobe loop tests it first. The new thread also
  // blocks on the mutex until Init returns.
  stop_ = false;
  const std::string device = amb::SysPath("/dev/watchdog");
  fd_ = open(device.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbWatchdog::Init: cannot open /dev/watchdog, errno=%d\n", errno);
    fd_ = -1;
    return false;
  }
  strobe_thread_ = std::thread(&cAmbWatchdog::StrobeThreadProc, this);
  return true;
}

void cAmbWatchdog::StrobeThreadProc() {
  std::unique_lock<std::recursive_mutex> lock(state_mutex_);
  while (!stop_) {
    errno = 0;
    const ssize_t written = write(fd_, "0", 1);
    eal_log(EAL_ZONE_VERBOSE,
            "cAmbWatchdog::StrobeThreadProc: strobing the watchdog, write returns %d (fd=%d, "
            "errno=%d)\n",
            static_cast<int>(written), fd_, errno);
    // A wall-clock deadline; the clock-jump watcher wakes this wait when the
    // clock steps, and any wake-up strobes again and starts a new period.
    const auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(strobe_period_.load());
    wakeup_.wait_until(lock, deadline);
  }
}

void cAmbWatchdog::NotifyTimeChange() {
  if (strobe_period_ == 0) return;
  wakeup_.notify_all();
}

bool cAmbWatchdog::Terminate() {
  std::unique_lock<std::recursive_mutex> lock(state_mutex_);
  if (!strobe_thread_.joinable()) {
    eal_log(EAL_ZONE_ERROR, "cAmbWatchdog::Terminate: not initialized!\n");
    return false;
  }
  stop_ = true;
  wakeup_.notify_all();
  // The thread must retake the mutex to leave its wait and see stop_, so joining with the lock
  // held would deadlock.
  lock.unlock();
  strobe_thread_.join();
  lock.lock();
  // Magic close: the driver stops the timer when the device is closed.
  ssize_t ignored = write(fd_, "V", 1);
  (void)ignored;
  close(fd_);
  // A negative descriptor is what lets a later Init succeed.
  fd_ = -1;
  stop_ = false;
  eal_log(EAL_ZONE_INFO, "cAmbWatchdog::Terminate: terminated\n");
  return true;
}
