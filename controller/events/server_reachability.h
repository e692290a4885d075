// Server reachability monitoring: pings the configured servers on their own
// schedules and posts events when monitoring starts or stops and when a
// server is found reachable or unreachable.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "controller/config/config_alarms.h"

class cAmbEventServiceLocal;

class cAmbServerReachabilityTable {
 public:
  enum State { kPending = 0, kReachable = 1, kUnreachable = 2 };
  struct Entry {
    cAmbReachabilityConfig Config;  // destination, counts, intervals, enabled
    State EntryState = kPending;
    int64_t NextPing = 0;  // steady-clock ns
    uint32_t Successes = 0;
    uint32_t Failures = 0;
    // Changes with every add, set and enable change: a ping's result goes
    // to the entry that was pinged, and is dropped when it changed meanwhile.
    uint64_t Serial = 0;
  };

  ~cAmbServerReachabilityTable();
  // Loads the entries, posts the monitoring-start events, starts pinging;
  // false when it already runs.
  bool Init(cAmbEventServiceLocal& events);
  // Stops the ping thread (the destructor does so too).
  void Stop();

  // Indexes count from 0. The changing calls save the section; they answer
  // false for a bad index. `saved` (may be null) tells whether the section
  // was written.
  size_t GetCount();
  bool GetEntry(size_t index, Entry& entry);
  size_t AddEntry(const cAmbReachabilityConfig& item, bool save, bool* saved = nullptr);
  bool SetEntry(size_t index, const cAmbReachabilityConfig& item, bool* saved = nullptr);
  bool DeleteEntry(size_t index, bool* saved = nullptr);
  bool SetEntryEnabled(size_t index, bool enabled, bool* saved = nullptr);

  // One echo request to `destination` by the ping program; a destination
  // that is neither a host name nor an address fails without running it.
  static bool Ping(const std::string& destination);

 private:
  void ThreadProc();
  bool SaveConfig();
  // Copies the table into the configuration (not saved).
  void PutInConfig();
  // Saves the table; when that fails, puts `before` back in memory and in
  // the configuration, so nothing that could not be stored stays behind.
  bool SaveOrRestore(std::vector<Entry>& before);
  void Post(int code, const std::string& destination);
  void Restart(Entry& entry);
  // Moves the entry on after a ping; true when its state changed.
  static bool UpdateState(Entry& entry, bool success);

  std::recursive_mutex m_Mutex;
  condition_variable_with_handler m_Cv;
  std::vector<Entry> m_Entries;
  cAmbEventServiceLocal* m_Events = nullptr;
  std::thread m_Thread;
  bool m_Stop = false;
  uint64_t m_NextSerial = 1;
};

// The controller's one reachability table.
cAmbServerReachabilityTable& AmbServerReachabilityTable();
