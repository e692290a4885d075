// The 1-Wire device subsystem ("1Wire"): the sensor modules on the board's
// 1-Wire buses. The kernel's w1 drivers enumerate the buses under
// "/sys/bus/w1/devices/"; a polling thread scans that tree once per pass,
// creates a module device for every sensor-module EEPROM (family 0x2D) that
// appears and removes it when it goes, gives every module a resource id that
// stays the same across restarts ("w1_resource_map"), then refreshes the
// reading cache of every 1-Wire signal. Sensor polling, thresholds and
// events are the base subsystem's work on those caches.
//
// Locks: the subsystem lock is held for the whole bus scan (module creation
// reads the EEPROM under it) and released around each signal's hardware
// read. Every chip-file access takes the file-access lock, after a device's
// own lock when it has one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "controller/config/config_resources.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/io/w1/w1_rom_id.h"

class cAmbW1Subsystem : public cAmbLocalSubsystem {
 public:
  // A slave as a master's "w1_master_slaves" lists it. Ordered and equal by
  // (family, serial) alone: one chip seen on two masters is one slave.
  struct SlaveEntry {
    uint32_t Family = 0;
    uint64_t Serial = 0;  // 48 bits
    int Master = 0;
    bool operator<(const SlaveEntry& o) const {
      return Family != o.Family ? Family < o.Family : Serial < o.Serial;
    }
  };

  static constexpr uint32_t kMaxPollDelay = 10000;

  cAmbW1Subsystem();
  ~cAmbW1Subsystem() override;

  // Loads the remembered resource ids, starts sensor polling. False when
  // already initialised.
  bool Init(const cAmbW1ResourceMapConfig& resourceMap);
  // The first call scans the bus once and starts the 1-Wire polling
  // thread. Always 0.
  SaErrorT Discover() override;
  // Stops both polling threads and releases every device.
  void Terminate();

  // One scan of the bus tree; false when it cannot be listed.
  bool UpdateW1BusStructure();
  bool AddSlave(const AmbW1RomId& romId, int master);
  bool DeleteSlave(const AmbW1RomId& romId);
  bool DeleteMasterSlaves(int master);

  SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT sid, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                        SaHpiUint32T* ResourceId, SaHpiTextBufferT* Description) override;
  SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT sid, SaHpiUint32T ResourceId) override;

  std::recursive_mutex& FileAccessMutex() { return m_FileAccessMutex; }
  uint32_t PollDelay() const { return m_PollDelay.load(); }
  void SetPollDelay(uint32_t ms) { m_PollDelay.store(ms); }

  // Milliseconds between two passes over the bus.
  std::atomic<uint32_t> m_PollDelay{1000};
  uint8_t m_Initialized = 0;

 private:
  void W1PollingThread();
  // One pass: the scan, then every 1-Wire signal's UpdateReading. The
  // number of signals updated.
  int PollPass();
  void StopW1Thread();

  std::atomic<bool> m_Stop{false};
  std::thread m_W1Thread;
  bool m_W1ThreadStarted = false;
  std::mutex m_SleepMutex;
  std::condition_variable m_SleepCondition;
  std::set<int> m_Masters;
  std::set<SlaveEntry> m_Slaves;
  std::map<std::string, int> m_ResourceMap;
  std::set<int> m_UsedIds;
  std::recursive_mutex m_FileAccessMutex;
};

// The controller's one 1-Wire subsystem.
cAmbW1Subsystem& AmbW1Subsystem();
