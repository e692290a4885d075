/*
 * Pings a table of servers from one background thread, feeds each result into a pending, reachable
 * or unreachable state per entry, and posts an event when an entry becomes reachable or
 * unreachable. One recursive mutex guards the table. The thread gives it up while a ping runs, so
 * callers can change entries meanwhile, and a serial noted before the ping tells whether the
 * result still applies. Changing calls copy the table, edit it, wake the thread and save; a failed
 * save puts the copy back. Init supplies the event service, without which no event is posted.
 */
#include "controller/events/server_reachability.h"

#include <libintl.h>

#include <chrono>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/hpi_text.h"
#include "controller/config/config_store.h"
#include "controller/events/event_actions.h"
#include "controller/events/event_services.h"

namespace {

// Seconds one ping may take before it counts as failed.
constexpr unsigned kPingTimeLimitSeconds = 10;

// The steady clock keeps ping schedules unaffected when the device's wall-clock time is set.
int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Widens before multiplying, because 5 s is already 5,000,000,000 ns and would not fit in 32 bits.
int64_t Seconds(uint32_t s) { return static_cast<int64_t>(s) * 1000000000LL; }

struct EventKind {
  int code;
  const char* suffix;
  SaHpiSeverityT severity;
};
// Each suffix is also the lookup key for its translation, so changing a text here detaches it from
// the catalog; untranslated, dgettext returns the suffix itself.
constexpr EventKind kEvents[] = {
    {106, ": server monitoring starts", SAHPI_INFORMATIONAL},
    {107, ": server monitoring stops", SAHPI_INFORMATIONAL},
    {108, ": server reachable", SAHPI_OK},
    {109, ": server unreachable", SAHPI_MINOR},
};

}  // namespace

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
cAmbServerReachabilityTable::~cAmbServerReachabilityTable() { Stop(); }

// Callers hold m_Mutex. A code that is not in kEvents posts nothing.
void cAmbServerReachabilityTable::Post(int code, const std::string& destination) {
  if (m_Events == nullptr) return;
  for (const EventKind& kind : kEvents) {
    if (kind.code != code) continue;
    static const SaHpiRdrT kNoRdr{};
    static const SaHpiRptEntryT kNoRpt{};
    SaHpiEventT event{};
    MakeHpiSwEvent(event, SAHPI_HPIE_AUDIT, kind.severity, code,
                   destination + dgettext("ambrel_controller", kind.suffix));
    m_Events->PostEvent(event, kNoRdr, kNoRpt);
  }
}

// Makes the entry due at once and gives it a serial not used before, so the result of a ping
// already under way for it is dropped. The configuration in the entry is left alone.
void cAmbServerReachabilityTable::Restart(Entry& entry) {
  entry.EntryState = kPending;
  entry.Successes = 0;
  entry.Failures = 0;
  entry.NextPing = SteadyNowNs();
  entry.Serial = m_NextSerial++;
}

bool cAmbServerReachabilityTable::Init(cAmbEventServiceLocal& events) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (m_Thread.joinable()) return false;
  m_Events = &events;
  std::vector<cAmbReachabilityConfig> stored;
  {
    // Taken while m_Mutex is held; saving uses the same order, table lock before configuration
    // lock. Reversing it anywhere could deadlock.
    std::lock_guard<std::recursive_mutex> configLock(cAmbConfig::Mutex());
    stored = g_AmbConfig.ServerReachability;
  }
  m_Entries.clear();
  for (const cAmbReachabilityConfig& item : stored) {
    Entry entry;
    entry.Config = item;
    Restart(entry);
    m_Entries.push_back(entry);
    if (item.Enabled) Post(106, item.Destination);
  }
  m_Stop = false;
  // The new thread first waits for m_Mutex, so it sees the table only after Init has returned.
  m_Thread = std::thread(&cAmbServerReachabilityTable::ThreadProc, this);
  return true;
}

void cAmbServerReachabilityTable::Stop() {
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  eal_log(EAL_ZONE_INFO, "cAmbServerReachabilityTable::Terminate: entry\n");
  if (m_Thread.joinable() && !m_Stop) {
    m_Stop = true;
    m_Cv.notify_all();
    // The thread needs m_Mutex to notice m_Stop, so joining with the lock held would deadlock.
    // Moving the handle out first leaves m_Thread not joinable, and a second caller does not join
    // again. The join can last as long as a running ping.
    std::thread thread = std::move(m_Thread);
    lock.unlock();
    thread.join();
    lock.lock();
    m_Stop = false;
    m_Events = nullptr;
  }
  eal_log(EAL_ZONE_INFO, "cAmbServerReachabilityTable::Terminate: exit\n");
}

size_t cAmbServerReachabilityTable::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Entries.size();
}

bool cAmbServerReachabilityTable::GetEntry(size_t index, Entry& entry) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (index >= m_Entries.size()) return false;
  entry = m_Entries[index];
  return true;
}

// Returns the new entry's index even when saving fails; `saved` is then false and the entry has
// been taken out again. With `save` false the configuration is not touched and `saved` reports
// true.
size_t cAmbServerReachabilityTable::AddEntry(const cAmbReachabilityConfig& item, bool save, bool* saved) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  std::vector<Entry> before = m_Entries;
  Entry entry;
  entry.Config = item;
  Restart(entry);
  m_Entries.push_back(entry);
  const size_t index = m_Entries.size() - 1;
  if (item.Enabled) Post(106, item.Destination);
  m_Cv.notify_all();
  const bool ok = save ? SaveOrRestore(before) : true;
  if (saved != nullptr) *saved = ok;
  return index;
}

bool cAmbServerReachabilityTable::SetEntry(size_t index, const cAmbReachabilityConfig& item, bool* saved) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (index >= m_Entries.size()) return false;
  std::vector<Entry> before = m_Entries;
  Entry& entry = m_Entries[index];
  // The stop event names the old destination, so it must be posted before the configuration is
  // replaced. Editing an enabled entry that stays enabled gives a stop event followed by a start
  // event.
  if (entry.Config.Enabled) Post(107, entry.Config.Destination);
  entry.Config = item;
  Restart(entry);
  if (item.Enabled) Post(106, item.Destination);
  m_Cv.notify_all();
  // `entry` must not be used after this call, since a failed save replaces the whole vector it
  // refers into.
  const bool ok = SaveOrRestore(before);
  if (saved != nullptr) *saved = ok;
  return true;
}

bool cAmbServerReachabilityTable::DeleteEntry(size_t index, bool* saved) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (index >= m_Entries.size()) return false;
  std::vector<Entry> before = m_Entries;
  if (m_Entries[index].Config.Enabled) Post(107, m_Entries[index].Config.Destination);
  // Later entries move down by one index, which is why ThreadProc finds its entry again by serial
  // rather than by index.
  m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(index));
  m_Cv.notify_all();
  const bool ok = SaveOrRestore(before);
  if (saved != nullptr) *saved = ok;
  return true;
}

bool cAmbServerReachabilityTable::SetEntryEnabled(size_t index, bool enabled, bool* saved) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (index >= m_Entries.size()) return false;
  std::vector<Entry> before = m_Entries;
  Entry& entry = m_Entries[index];
  const bool changed = entry.Config.Enabled != enabled;
  // Counters, state and due time restart even when the flag keeps its value; the event, the
  // wake-up and the save need a real change.
  Restart(entry);
  entry.Config.Enabled = enabled;
  bool ok = true;
  if (changed) {
    Post(enabled ? 106 : 107, entry.Config.Destination);
    m_Cv.notify_all();
    ok = SaveOrRestore(before);
  }
  if (saved != nullptr) *saved = ok;
  return true;
}

// The caller holds m_Mutex from before its edit until this returns, so the thread does not see a
// table that is later undone. The restored entries have their old serials, and a ping under way
// for them still counts.
bool cAmbServerReachabilityTable::SaveOrRestore(std::vector<Entry>& before) {
  if (SaveConfig()) return true;
  m_Entries = std::move(before);
  // SaveConfig has already copied the rejected table into the configuration, so the restored one
  // must be copied over it.
  PutInConfig();
  m_Cv.notify_all();
  return false;
}

void cAmbServerReachabilityTable::PutInConfig() {
  std::vector<cAmbReachabilityConfig> list;
  for (const Entry& entry : m_Entries) list.push_back(entry.Config);
  std::lock_guard<std::recursive_mutex> configLock(cAmbConfig::Mutex());
  g_AmbConfig.ServerReachability = std::move(list);
}

bool cAmbServerReachabilityTable::SaveConfig() {
  // Held over both the copy and the write so that the two belong together; the mutex is recursive,
  // so PutInConfig can take it again.
  std::lock_guard<std::recursive_mutex> configLock(cAmbConfig::Mutex());
  PutInConfig();
  return amb::CfgListSaved(g_AmbConfig.SaveServerReachability(), g_AmbConfig.ServerReachability.empty(),
                           g_AmbConfig.Directory(), "server_reachability");
}

// Uses no table state, which lets ThreadProc call it without the lock.
bool cAmbServerReachabilityTable::Ping(const std::string& destination) {
  eal_log(EAL_ZONE_VERBOSE, "cAmbServerReachabilityTable::Ping: ping -c 1 %s\n", destination.c_str());
  // The destination becomes one argument of ping, and only when it cannot
  // be taken for an option.
  int result = amb::kRunNotStarted;
  if (AmbIsHostOrAddress(destination)) {
    amb::RunOptions options;
    options.time_limit_s = kPingTimeLimitSeconds;
    std::string output;
    result = amb::RunCommand({"ping", "-c", "1", destination}, options, &output);
  }
  eal_log(EAL_ZONE_VERBOSE, "cAmbServerReachabilityTable::Ping: retc=%d\n", result);
  return result == 0;
}

// Counts consecutive results, as each outcome clears the opposite counter. With
// SuccessfulPingsCount 3, an unreachable entry goes to pending on its first success (count 1),
// stays there on the second and becomes reachable on the third. With a count of 0 or 1 the first
// success is enough.
bool cAmbServerReachabilityTable::UpdateState(Entry& entry, bool success) {
  const cAmbReachabilityConfig& c = entry.Config;
  bool changed = false;
  if (success) {
    entry.Failures = 0;
    if (entry.EntryState == kPending) {
      if (++entry.Successes >= c.SuccessfulPingsCount) {
        entry.EntryState = kReachable;
        changed = true;
      }
    } else if (entry.EntryState == kUnreachable) {
      entry.Successes = 1;
      entry.EntryState = c.SuccessfulPingsCount < 2 ? kReachable : kPending;
      changed = true;
    }
    // Added to the previous due time, not to the present, so ping duration does not stretch the
    // interval: due at 100 s with a wait of 30 s gives 130 s, even if the ping ended at 105 s.
    entry.NextPing += Seconds(c.SecondsWaitAfterSuccessful);
    return changed;
  }
  entry.Successes = 0;
  if (entry.EntryState == kPending) {
    if (++entry.Failures >= c.UnsuccessfulPingsCount) {
      entry.EntryState = kUnreachable;
      changed = true;
    }
  } else if (entry.EntryState == kReachable) {
    entry.Failures = 1;
    entry.EntryState = c.UnsuccessfulPingsCount < 2 ? kUnreachable : kPending;
    changed = true;
  }
  // Tests the new state, so the failure that makes the entry unreachable already uses the resuming
  // interval.
  entry.NextPing += Seconds(entry.EntryState == kUnreachable ? c.SecondsBeforeResuming
                                                             : c.SecondsWaitAfterUnsuccessful);
  return changed;
}

void cAmbServerReachabilityTable::ThreadProc() {
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  while (!m_Stop) {
    for (size_t index = 0; index < m_Entries.size();) {
      Entry& entry = m_Entries[index];
      eal_log(EAL_ZONE_VERBOSE, "Reachability: index: %d, enabled: %d\n", static_cast<int>(index),
              entry.Config.Enabled ? 1 : 0);
      if (!entry.Config.Enabled) {
        ++index;
        continue;
      }
      const int64_t now = SteadyNowNs();
      eal_log(EAL_ZONE_VERBOSE, "Reachability: index: %d, current: %lld, next-ping: %lld\n", static_cast<int>(index),
              static_cast<long long>(now), static_cast<long long>(entry.NextPing));
      if (now < entry.NextPing) {
        ++index;
        continue;
      }
      // Copied because `entry` may dangle once the lock is released and the vector changes.
      const std::string destination = entry.Config.Destination;
      const uint64_t serial = entry.Serial;
      lock.unlock();
      const bool success = Ping(destination);
      lock.lock();
      if (m_Stop) return;
      // The result belongs to the entry that was pinged, wherever additions
      // and deletions have moved it; replaced, toggled or deleted, it is
      // dropped.
      size_t found = m_Entries.size();
      for (size_t k = 0; k < m_Entries.size(); ++k) {
        if (m_Entries[k].Serial == serial) found = k;
      }
      if (found == m_Entries.size()) {
        eal_log(EAL_ZONE_INFO, "Entry #%zd affected, restarting its processing\n", index);
        // The index stays put: whatever entry now sits there is examined next, and the loop
        // condition covers a table that has shrunk.
        continue;
      }
      Entry& pinged = m_Entries[found];
      const State before = pinged.EntryState;
      const bool changed = UpdateState(pinged, success);
      eal_log(EAL_ZONE_VERBOSE, "Reachability: after ping, index: %d, next-ping: %lld, changed: %d\n",
              static_cast<int>(found), static_cast<long long>(pinged.NextPing), changed ? 1 : 0);
      // A move to pending is a change too, but posts no event.
      if (changed && pinged.EntryState != before) {
        if (pinged.EntryState == kReachable) Post(108, pinged.Config.Destination);
        if (pinged.EntryState == kUnreachable) Post(109, pinged.Config.Destination);
      }
      index = found + 1;
    }
    // 0 stands for no enabled entry; the thread then sleeps until a change or Stop notifies it.
    int64_t next = 0;
    for (const Entry& entry : m_Entries) {
      if (entry.Config.Enabled && (next == 0 || entry.NextPing < next)) next = entry.NextPing;
    }
    if (m_Stop) return;
    if (next == 0) {
      m_Cv.wait(lock);
      continue;
    }
    const int64_t now = SteadyNowNs();
    eal_log(EAL_ZONE_VERBOSE, "Reachabiility service thread: current=%lld, next=%lld, %d entries\n",
            static_cast<long long>(now / 1000000), static_cast<long long>(next / 1000000),
            static_cast<int>(m_Entries.size()));
    if (next > now) {
      const long long w = (next - now) / 1000000;
      eal_log(EAL_ZONE_VERBOSE, "Reachabiility service thread: waiting for %lld ms\n", w);
      // The division rounds down, so one millisecond is added: 2.7 ms left gives w = 2 and a wait
      // of 3 ms, instead of waking too early and looping.
      m_Cv.wait_for(lock, std::chrono::milliseconds(w + 1));
    } else {
      // An entry is due again already; releasing the lock briefly gives waiting callers a chance
      // at the table.
      lock.unlock();
      lock.lock();
    }
  }
}

cAmbServerReachabilityTable& AmbServerReachabilityTable() {
  static cAmbServerReachabilityTable table;
  return table;
}
