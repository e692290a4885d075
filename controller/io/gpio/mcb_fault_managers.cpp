/*
 * Turns GPIO status lines into a state of ok, fault or off for I2C buses and supplies. The I2C
 * manager checks from its own thread, so its state is guarded by m_mutex and GetState only copies
 * it. The supply managers have no thread: their GetState runs Update first, so their counters
 * measure reads and not time. Once a supply has been switched off, it takes a Reset to bring it
 * back.
 */
#include "controller/io/gpio/mcb_fault_managers.h"

#include <unistd.h>

#include <chrono>

#include "common/eal_log.h"

// ---------------------------------------------------------------------------
// I2C bus
// ---------------------------------------------------------------------------
cAmbMcbI2CFaultManager::cAmbMcbI2CFaultManager(int gpio) : m_line(std::make_shared<GpioHwAccessor>(gpio)) {
  m_line->GpioConfig(true);
  m_line->GpioEdgeDetectionConfig(2);  // falling
  // Started in the body, when the mutexes and the condition variable declared after m_thread
  // already exist; ThreadProc uses them at once.
  m_thread = std::thread(&cAmbMcbI2CFaultManager::ThreadProc, this);
  m_running = true;
}

cAmbMcbI2CFaultManager::~cAmbMcbI2CFaultManager() { Stop(); }

void cAmbMcbI2CFaultManager::RequestStop() {
  {
    // m_stop is set under the pause mutex so that it cannot slip in between the predicate check
    // and the sleep in Update; the notify would be lost and the pause would run its full second.
    std::lock_guard<std::mutex> g(m_pauseMutex);
    m_stop = true;
  }
  m_pauseWake.notify_all();
}

void cAmbMcbI2CFaultManager::Stop() {
  RequestStop();
  if (m_thread.joinable()) m_thread.join();
  m_running = false;
}

void cAmbMcbI2CFaultManager::ThreadProc() {
  while (!m_stop) Update();
}

void cAmbMcbI2CFaultManager::Update() {
  bool changed = false;
  int value = 0;
  const bool read = m_line->GpioWaitOnChange(&changed, &value, kWaitMs);
  if (!read) {
    {
      std::lock_guard<std::recursive_mutex> g(m_mutex);
      eal_log(EAL_ZONE_WARNING, "cAmbMcbI2CFaultManager::Update: cannot update state\n");
    }
    // An unreadable line fails at once: pause as a wait would, but let a
    // stop end the pause.
    std::unique_lock<std::mutex> lk(m_pauseMutex);
    m_pauseWake.wait_for(lk, std::chrono::milliseconds(kWaitMs), [this] { return m_stop.load(); });
    return;
  }
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  // A low line is off, edge or not; an edge with the line already high again counts as a fault.
  // Either one restarts the recovery count.
  if (changed || value == 0) {
    m_state = (changed && value != 0) ? kFault : kOff;
    m_recovering = true;
    m_counter = 0;
  } else if (!m_recovering) {
    m_state = kOk;
  } else if (m_counter < kRecoveryChecks) {
    m_state = kFault;
    ++m_counter;
  } else {
    m_recovering = false;
    m_state = kOk;
  }
}

void cAmbMcbI2CFaultManager::Reset() {
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  m_state = kOk;
  m_counter = 0;
}

void cAmbMcbI2CFaultManager::GetState(SaHpiEventStateT* state) {
  std::lock_guard<std::recursive_mutex> g(m_mutex);
  if (state != nullptr) *state = m_state;
}

// ---------------------------------------------------------------------------
// USB power
// ---------------------------------------------------------------------------
cAmbMcbUsbPowerFaultManager::cAmbMcbUsbPowerFaultManager(int statusGpio, int enableGpio)
    : m_status(std::make_shared<GpioHwAccessor>(statusGpio)), m_enable(std::make_shared<GpioHwAccessor>(enableGpio)) {
  m_status->GpioConfig(true);
  m_enable->GpioConfig(false);
  m_enable->GpioSet(1);
  m_state = kOk;
}

void cAmbMcbUsbPowerFaultManager::Update() {
  if (m_state == kOff) return;  // held until a reset
  int v = 0;
  // No power is switched on a value that was not read.
  if (!m_status->GpioGet(&v)) return;
  if (v == 1) {
    m_badCount = 0;
    // Good reads 1 to 30 only count; the 31st restores ok and forgets earlier changes. Bad reads
    // in between clear this count only when they leave ok.
    if (m_goodCount < kCount) {
      ++m_goodCount;
    } else {
      m_changeCount = 0;
      m_state = kOk;
    }
  } else {
    // The first 30 bad reads in a row are tolerated, the 31st cuts the power.
    if (m_badCount >= kCount) {
      m_state = kOff;
      m_enable->GpioSet(0);
    } else {
      ++m_badCount;
    }
    if (m_state == kOk) {
      m_state = kFault;
      m_goodCount = 0;
    }
  }
  // -1 means no earlier read, so the first value is no change. From a fresh ok, 1-0-1-0-1 makes
  // four changes: three are counted, the fourth switches the port off.
  if (m_lastValue != -1 && v != m_lastValue) {
    if (m_changeCount >= kChanges) {
      m_state = kOff;
      m_enable->GpioSet(0);
    } else {
      ++m_changeCount;
    }
  }
  m_lastValue = v;
}

void cAmbMcbUsbPowerFaultManager::Reset() {
  m_lastValue = -1;
  m_goodCount = 0;
  m_badCount = 0;
  m_changeCount = 0;
  m_state = kOk;
  m_enable->GpioSet(1);
}

void cAmbMcbUsbPowerFaultManager::GetState(SaHpiEventStateT* state) {
  Update();
  if (state != nullptr) *state = m_state;
}

// ---------------------------------------------------------------------------
// External +12 V
// ---------------------------------------------------------------------------
cAmbMcbExt12VPowerFaultManager::cAmbMcbExt12VPowerFaultManager(int statusGpio, int switchOffGpio)
    : m_status(std::make_shared<GpioHwAccessor>(statusGpio)),
      m_switchOff(std::make_shared<GpioHwAccessor>(switchOffGpio)) {
  m_status->GpioConfig(true);
  m_switchOff->GpioConfig(false);
  m_switchOff->GpioSet(0);
}

void cAmbMcbExt12VPowerFaultManager::Update() {
  int v = 0;
  if (!m_status->GpioGet(&v)) return;
  if (v == 0) {
    m_goodCount = 0;
    m_state = kFault;
    if (m_badCount < kCount) {
      ++m_badCount;
      return;
    }
    // Reached on the fourth bad read in a row. If the supply stays bad, reads 4, 8 and 12
    // power-cycle it and read 16 switches it off. Good reads do not give retries back; Reset does.
    m_badCount = 0;
    if (!m_armed) return;
    if (m_retryCount < kRetries) {
      ResetFault();
      ++m_retryCount;
    } else {
      m_armed = false;
      SwitchPowerOff();
      m_state = kOff;
    }
    return;
  }
  m_badCount = 0;
  if (m_goodCount < kCount) {
    ++m_goodCount;
    return;
  }
  m_goodCount = 0;
  // After a switch-off, a good status line alone does not bring back ok.
  if (m_armed) m_state = kOk;
}

void cAmbMcbExt12VPowerFaultManager::ResetFault() {
  m_switchOff->GpioSet(1);
  sleep(1);
  eal_log(EAL_ZONE_INFO, "cAmbMcbExt12VPowerFaultManager::ResetFault: power cycle external +12V\n");
  m_switchOff->GpioSet(0);
}

void cAmbMcbExt12VPowerFaultManager::SwitchPowerOff() {
  m_switchOff->GpioSet(1);
  eal_log(EAL_ZONE_WARNING, "cAmbMcbExt12VPowerFaultManager::SwitchPowerOff: external +12V was switched off\n");
}

void cAmbMcbExt12VPowerFaultManager::Reset() {
  m_state = kOk;
  ResetFault();
  m_armed = true;
  m_retryCount = 0;
  m_badCount = 0;
  m_goodCount = 0;
}

void cAmbMcbExt12VPowerFaultManager::GetState(SaHpiEventStateT* state) {
  Update();
  if (state != nullptr) *state = m_state;
}
