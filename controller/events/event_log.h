// The persistent event log ("/var/nvdata/sel.log" with its counters
// "/var/nvdata/sel_cntr"). So far: what the controller's start-up uses.
#pragma once

#include <cstdint>
#include <mutex>

class cAmbEventLog {
 public:
  static constexpr uint32_t kDefaultCapacity = 500;

  // Raises the capacity to the configured size.
  void UpdateCapacityFromConfig();
  // Loads the persistent log and its counters; false when that fails.
  bool RestoreFromPersistent();

  uint32_t Capacity() const { return m_Capacity; }

 private:
  std::recursive_mutex m_Mutex;
  uint32_t m_Capacity = kDefaultCapacity;
};

// The controller's one event log.
cAmbEventLog& AmbEventLog();
