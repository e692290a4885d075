// Supervision of the controller board's supplies and I2C buses through GPIO
// lines. Each manager is a small state machine over its status line; the
// state is one bit of sensor type 258 ("Operational State"): ok, fault, off.
//
// The supply managers advance one check per read of their status sensor and
// have no lock of their own (the subsystem's lock serialises their callers).
// The I2C managers check in a thread of their own that waits for edges.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/SaHpi.h"
#include "controller/core/hw/hw_gpio.h"

class cAmbMcbFaultManager {
 public:
  static constexpr SaHpiEventStateT kNone = 0;
  static constexpr SaHpiEventStateT kOk = 0x01;
  static constexpr SaHpiEventStateT kFault = 0x02;
  static constexpr SaHpiEventStateT kOff = 0x04;

  virtual ~cAmbMcbFaultManager() = default;
  // One supervision check.
  virtual void Update() = 0;
  // Clears the fault and re-arms.
  virtual void Reset() = 0;
  virtual void GetState(SaHpiEventStateT* state) = 0;

 protected:
  SaHpiEventStateT m_state = kNone;
};

// An I2C bus: the line goes low while the bus hangs.
class cAmbMcbI2CFaultManager : public cAmbMcbFaultManager {
 public:
  // Longest wait for an edge, and the pause after a line that cannot be read.
  static constexpr int kWaitMs = 1000;
  // Quiet checks of a high line before a recovering bus is ok again.
  static constexpr int kRecoveryChecks = 5;

  explicit cAmbMcbI2CFaultManager(int gpio);
  ~cAmbMcbI2CFaultManager() override;

  void Update() override;
  void Reset() override;
  void GetState(SaHpiEventStateT* state) override;
  // Sets the stop flag and wakes a pause: the thread ends after its current wait.
  void RequestStop();
  // RequestStop, then joins the thread.
  void Stop();
  bool Running() const { return m_running; }

 private:
  void ThreadProc();

  std::shared_ptr<GpioHwAccessor> m_line;
  std::atomic<bool> m_stop{false};
  bool m_running = false;
  std::thread m_thread;
  std::recursive_mutex m_mutex;
  int m_counter = 0;
  bool m_recovering = false;
  std::mutex m_pauseMutex;
  std::condition_variable m_pauseWake;
};

// A USB port's power: status line 1 = power good, enable line 1 = on.
class cAmbMcbUsbPowerFaultManager : public cAmbMcbFaultManager {
 public:
  static constexpr int kCount = 30;    // reads that settle a change
  static constexpr int kChanges = 3;   // line changes tolerated while not ok

  cAmbMcbUsbPowerFaultManager(int statusGpio, int enableGpio);

  void Update() override;
  void Reset() override;
  void GetState(SaHpiEventStateT* state) override;

 private:
  std::shared_ptr<GpioHwAccessor> m_status;
  std::shared_ptr<GpioHwAccessor> m_enable;
  int m_goodCount = 0;
  int m_badCount = 0;
  int m_changeCount = 0;
  int m_lastValue = -1;
};

// The external +12 V management supply: status 1 = good, switch-off line
// 1 = supply off.
class cAmbMcbExt12VPowerFaultManager : public cAmbMcbFaultManager {
 public:
  static constexpr int kCount = 3;    // one more read in a row decides
  static constexpr int kRetries = 3;  // power cycles before the supply stays off

  cAmbMcbExt12VPowerFaultManager(int statusGpio, int switchOffGpio);

  void Update() override;
  void Reset() override;
  void GetState(SaHpiEventStateT* state) override;
  // Switches the supply off for 1 s.
  void ResetFault();
  void SwitchPowerOff();

 private:
  std::shared_ptr<GpioHwAccessor> m_status;
  std::shared_ptr<GpioHwAccessor> m_switchOff;
  bool m_armed = true;
  int m_retryCount = 0;
  int m_badCount = 0;
  int m_goodCount = 0;
};
