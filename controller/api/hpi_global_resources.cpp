// The resource map (device subsystems joined into one domain under global
// resource ids), event translation and the per-session event queues, the RPT
// and domain calls, discovery and the resource settings.
#include <chrono>
#include <cstring>
#include <strings.h>

#include "common/entity_path.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/mqtt_sensor_table.h"
#include "controller/config/config_store.h"
#include "controller/core/device/local_subsystem.h"

namespace {

// Splits the global ids in two: ids computed from subsystem and local id stay below 65536, and ids
// given out after a clash start there, so the two kinds cannot meet.
constexpr SaHpiResourceIdT kRelocationBase = 0x10000;
// Ends a walk over an entry table: it is returned as the next entry after the last one and is
// refused as an entry to read. A walk starts with 0.
constexpr SaHpiEntryIdT kLastEntry = 0xFFFFFFFFu;

// Wall-clock time in nanoseconds, but only microsecond steps: the last three digits are always 0.
// It can jump when the system clock is set, so the event waits below use the steady clock instead.
SaHpiTimeT NowMicrosAsNanos() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 1000;
}

std::string PathText(const SaHpiEntityPathT& path) {
  char buf[257];
  FormatEntityPath(buf, sizeof buf, &path);
  return buf;
}

// Accepts 0 to 4 and 240; 5 or 255, for example, is refused.
bool IsValidSeverity(SaHpiUint32T s) { return s <= 4 || s == 240; }

}  // namespace

// ---------------------------------------------------------------------------
// Registration and mapping
// ---------------------------------------------------------------------------
void cAmbHpiGlobal::SetSensorList(cAmbHpiSensorListLink* list) {
  {
    // m_Mutex covers only the pointer. The list has a lock of its own, so its tag is set below
    // after m_Mutex has been released.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_SensorList = list;
  }
  if (list == nullptr) return;
  cAmbResourceConfig cfg;
  // The list stands for resource 0, so its stored name is found under id 0. With no stored name
  // the list keeps the tag it has.
  if (g_AmbConfig.GetResourceConfig(0, cfg) && !cfg.ResourceName.empty()) {
    SaHpiTextBufferT tag{};
    SetText(&tag, cfg.ResourceName);
    list->SetRptTag(tag);
  }
}

// Picks the id but does not reserve it: the caller must hold m_Mutex from here until the record is
// in m_Resources, or two resources could get the same id. Settings are stored under the global id,
// and the number comes from the order of registration, so registering subsystems in another order
// would attach stored names and severities to other resources.
SaHpiResourceIdT cAmbHpiGlobal::AllocateGlobalId(SaHpiResourceIdT localId, uint32_t number) {
  // Subsystem 2 with local id 7 gives 2007. Local ids of 1000 and more reach into the next range:
  // local 1500 of subsystem 1 gives 2500, the same as local 500 of subsystem 2, and whichever
  // comes second is relocated. The 64-bit sum keeps a large local id from wrapping round to a
  // small, seemingly free number.
  const uint64_t natural = static_cast<uint64_t>(number) * 1000 + localId;
  if (natural < kRelocationBase && m_Resources.count(static_cast<SaHpiResourceIdT>(natural)) == 0) {
    return static_cast<SaHpiResourceIdT>(natural);
  }
  SaHpiResourceIdT id;
  // The counter moves on with each try, so the id of a relocated resource that has gone is not
  // handed to the next one at once.
  do {
    id = kRelocationBase + m_RelocationCounter++;
  } while (m_Resources.count(id) != 0);
  eal_log(1, "Resource %d from subsystem %d is already mapped, relocated as %d\n", static_cast<int>(localId),
          static_cast<int>(number), static_cast<int>(id));
  return id;
}

// Lays the stored name and severity over what the subsystem reported. It has to run on the entry
// before it is copied into m_Resources, since the read calls return the stored copy as it is.
void cAmbHpiGlobal::ApplyResourceConfig(SaHpiResourceIdT id, SaHpiRptEntryT* rpt) {
  cAmbResourceConfig cfg;
  if (!g_AmbConfig.GetResourceConfig(id, cfg)) return;
  if (!cfg.ResourceName.empty()) SetText(&rpt->ResourceTag, cfg.ResourceName);
  if (!cfg.ResourceSeverity.empty()) {
    const uint32_t severity = cfg.GetSeverity();
    // 255 is taken as no usable severity, and the subsystem's own value stays.
    if (severity != 255) rpt->ResourceSeverity = severity;
  }
}

// Called with m_Mutex held, because saHpiDomainInfoGet reads the count and its time as a pair
// under that lock.
void cAmbHpiGlobal::RaiseRptUpdateCount() {
  ++m_RptUpdateCount;
  m_RptUpdateTimestamp = NowMicrosAsNanos();
}

// Gives the subsystem a number, asks for its root path, then discovers and maps its resources. The
// number is used up even when a later step fails, so the numbers of registered subsystems can have
// gaps.
void cAmbHpiGlobal::RegisterLowInterface(cAmbLowInterface* Interface, SaHpiSessionIdT LowSession) {
  if (Interface == nullptr) return;
  uint32_t number;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    number = ++m_RegisteredInterfaces;
  }
  LowInterfaceRecord record;
  record.LowSession = LowSession;
  record.SubsystemNumber = number;
  // Asked before m_Mutex is taken. Without a root path no global entity path could be built, so a
  // failure here leaves the interface unregistered.
  const SaErrorT err = Interface->GetRootEntityPath(LowSession, &record.RootPath);
  if (err != SA_OK) {
    eal_log(1, "Failed to obtain global entity path from low interface %p, err=%d\n",
            static_cast<void*>(Interface), static_cast<int>(err));
    return;
  }
  eal_log(4, "Root entity path for %p (%s,%d): \"%s\"\n", static_cast<void*>(Interface), Interface->GetName(),
          static_cast<int>(number), PathText(record.RootPath).c_str());

  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // Tested under the same lock that covers the insertion below, so two registrations of one
  // interface cannot both pass.
  if (m_LowInterfaces.count(Interface) != 0) {
    eal_log(1, "cAmbHpiGlobal::RegisterLowInterface: interface %p is already registered!\n",
            static_cast<void*>(Interface));
    return;
  }
  m_LowInterfaces[Interface] = record;
  m_LowInterfaceOrder.push_back(Interface);
  cAmbLocalSubsystem::SetLowInterfaceOwner(this);

  // Discovery has to come before the walk, which maps only what the subsystem's table holds by
  // then. m_Mutex stays held until the end, so other threads see either none or all of the new
  // resources.
  Interface->Discover();
  int added = 0;
  SaHpiEntryIdT entry = 0;
  while (entry != kLastEntry) {
    SaHpiEntryIdT next = kLastEntry;
    SaHpiRptEntryT rpt{};
    // An empty table ends the walk here at its first entry, just as a read error does; resources
    // mapped up to that point stay.
    if (Interface->saHpiRptEntryGet(LowSession, entry, &next, &rpt) != SA_OK) break;
    const SaHpiResourceIdT id = AllocateGlobalId(rpt.ResourceId, number);
    // The subsystem reports paths relative to itself; from here on the entry holds the full path.
    MergeEntityPath(&rpt.ResourceEntity, &record.RootPath);
    ApplyResourceConfig(id, &rpt);
    ResourceRecord& r = m_Resources[id];
    r.Interface = Interface;
    r.Low = record;
    // The stored entry keeps the subsystem's local id in ResourceId; only the map key is the
    // global id. The calls into a subsystem take the local id from here, and the read calls
    // overwrite it with the key in the copy they return. Storing the global id here would break
    // both FindGlobalResourceId and those calls.
    r.RptEntry = rpt;
    NotePolledId(Interface, rpt.ResourceId, id, true);
    const InstrumentCounts counts = CountLowInstruments(Interface, LowSession, rpt.ResourceId);
    NoteInstrumentCounts(id, &counts);
    ++added;
    eal_log(4, "RegisterLowInterface: created resource %d for iface %p (%s, %d) resource %d\n",
            static_cast<int>(id), static_cast<void*>(Interface), Interface->GetName(), static_cast<int>(number),
            static_cast<int>(rpt.ResourceId));
    if (next == entry) break;  // a table that does not advance ends the walk
    entry = next;
  }
  // One step for the whole batch, and none when nothing was mapped.
  if (added > 0) RaiseRptUpdateCount();
  eal_log(4, "RegisterLowInterface: Interface %p (%s,%d): %d RPTs, %ld total resources\n",
          static_cast<void*>(Interface), Interface->GetName(), static_cast<int>(number), added,
          static_cast<long>(m_Resources.size()));
}

// Hands out a copy, so that the caller can talk to the subsystem without holding m_Mutex. The
// resource may be removed meanwhile: a caller that then wants to change the map must look the id
// up again, as saHpiResourceTagSet does.
SaErrorT cAmbHpiGlobal::LowInterfaceOf(SaHpiResourceIdT id, ResourceRecord* out) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  auto it = m_Resources.find(id);
  if (it == m_Resources.end()) return SA_ERR_HPI_NOT_PRESENT;
  *out = it->second;
  return SA_OK;
}

// Each output may be null when the caller does not need it, and on an unknown id none of them is
// written.
SaErrorT cAmbHpiGlobal::MapResourceId(SaHpiResourceIdT GlobalId, cAmbLowInterface** Interface,
                                      SaHpiSessionIdT* LowSession, SaHpiEntityPathT* RootPath,
                                      SaHpiResourceIdT* LocalId) {
  ResourceRecord r;
  const SaErrorT err = LowInterfaceOf(GlobalId, &r);
  if (err != SA_OK) return err;
  if (Interface != nullptr) *Interface = r.Interface;
  if (LowSession != nullptr) *LowSession = r.Low.LowSession;
  if (RootPath != nullptr) *RootPath = r.Low.RootPath;
  if (LocalId != nullptr) *LocalId = r.RptEntry.ResourceId;
  return SA_OK;
}

// Searches the whole map, because the key is the global id. The interface must match as well,
// since two subsystems may use the same local id. The mutex is recursive, so TranslateEvent and
// ReverseMapResourceId can call this while they hold it.
SaErrorT cAmbHpiGlobal::FindGlobalResourceId(SaHpiResourceIdT LocalId, cAmbLowInterface* Interface,
                                             SaHpiResourceIdT* GlobalId) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  for (const auto& [id, r] : m_Resources) {
    if (r.Interface == Interface && r.RptEntry.ResourceId == LocalId) {
      if (GlobalId != nullptr) *GlobalId = id;
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

// Keeps a second index, from interface and local id to global id, for OnSensorPolled, which must
// not take m_Mutex. Each place that adds to or erases from m_Resources has to call this too, or
// readings would be dropped or reported under a stale id. m_PolledIdsMutex may be taken while
// m_Mutex is held, so never take m_Mutex while holding it.
void cAmbHpiGlobal::NotePolledId(cAmbLowInterface* Interface, SaHpiResourceIdT LocalId, SaHpiResourceIdT GlobalId,
                                 bool add) {
  std::lock_guard<std::mutex> lock(m_PolledIdsMutex);
  if (add) {
    m_PolledIds[{Interface, LocalId}] = GlobalId;
  } else {
    m_PolledIds.erase({Interface, LocalId});
  }
}

bool cAmbHpiGlobal::ReverseMapResourceId(cAmbLowInterface* Interface, SaHpiResourceIdT LocalId,
                                         SaHpiResourceIdT* GlobalId) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // An unregistered interface would not be found by the search either; the test is there to log
  // that case, while an unmapped resource just gives false.
  if (m_LowInterfaces.count(Interface) == 0) {
    eal_log(1, "ReverseMapResourceId: unknown low interface %p, ignoring the request\n",
            static_cast<void*>(Interface));
    return false;
  }
  return FindGlobalResourceId(LocalId, Interface, GlobalId) == SA_OK;
}

bool cAmbHpiGlobal::FindLowInterfaceByName(const std::string& Name, cAmbLowInterface** Interface,
                                           SaHpiSessionIdT* LowSession) {
  cAmbLocalSubsystem* subsystem = cAmbLocalSubsystem::FindByName(Name);
  if (subsystem == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  auto it = m_LowInterfaces.find(subsystem);
  // A subsystem can exist under this name without being registered here, for instance when its
  // root path could not be read; it then counts as not found.
  if (it == m_LowInterfaces.end()) return false;
  if (Interface != nullptr) *Interface = subsystem;
  if (LowSession != nullptr) *LowSession = it->second.LowSession;
  return true;
}

void cAmbHpiGlobal::OnSensorPolled(cAmbLowInterface* lowInterface, SaHpiResourceIdT localResourceId,
                                   SaHpiSensorNumT sensorNum, const SaHpiSensorReadingT& reading,
                                   SaHpiEventStateT eventState, SaErrorT readResult) {
  // Polled readings only matter to the cloud's sensor table, which only
  // queues the due ones: the polling thread goes on at once.
  cAmbMQTTSensorTable* table = GetMQTTSensorTable();
  if (table == nullptr) return;
  // The polling thread holds its subsystem's lock: no m_Mutex here.
  SaHpiResourceIdT globalId = 0;
  {
    std::lock_guard<std::mutex> lock(m_PolledIdsMutex);
    const auto it = m_PolledIds.find({lowInterface, localResourceId});
    // No mapping means that the resource is not registered yet or is already removed; its reading
    // is dropped. The block ends before the table is called, so this lock is never held during
    // that call.
    if (it == m_PolledIds.end()) return;
    globalId = it->second;
  }
  table->HandleSensorReading(globalId, sensorNum, reading, eventState, readResult);
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------
bool cAmbHpiGlobal::TranslateEvent(cAmbLowInterface* Interface, AmbHpiEventRecord& Record) {
  // A reference, so the edits below reach the caller's record: local ids become global ones and
  // relative paths become full ones. A false result tells the caller to drop the event.
  SaHpiEventT& event = Record.Event;
  const SaHpiResourceIdT localId = event.Source;
  const bool added = event.EventType == SAHPI_ET_RESOURCE &&
                     event.EventDataUnion.ResourceEvent.ResourceEventType == SAHPI_RESE_RESOURCE_ADDED;
  const bool removed = event.EventType == SAHPI_ET_RESOURCE &&
                       event.EventDataUnion.ResourceEvent.ResourceEventType == SAHPI_RESE_RESOURCE_REMOVED;
  const bool updated = event.EventType == SAHPI_ET_RESOURCE &&
                       event.EventDataUnion.ResourceEvent.ResourceEventType == SAHPI_RESE_RESOURCE_UPDATED;
  SaHpiRptEntryT fetched{};
  // The instrument counts are taken here, without m_Mutex: the walk takes
  // the subsystem's lock.
  InstrumentCounts counts{};
  // Only these two kinds need to ask the subsystem. m_Mutex is taken just long enough to fetch the
  // low session and is released before those calls.
  if (added || updated) {
    SaHpiSessionIdT lowSession;
    {
      std::lock_guard<std::recursive_mutex> lock(m_Mutex);
      auto it = m_LowInterfaces.find(Interface);
      if (it == m_LowInterfaces.end()) {
        eal_log(1, "TranslateEvent: unknown low interface %p, ignoring the event\n", static_cast<void*>(Interface));
        return false;
      }
      lowSession = it->second.LowSession;
    }
    if (added) {
      // The entry read now is what goes into the map, rather than the one carried by the event,
      // which may be older; the log line below tells whether the two differ.
      const SaErrorT err = Interface->saHpiRptEntryGetByResourceId(lowSession, localId, &fetched);
      if (err != SA_OK) {
        eal_log(1, "Failed to obtain RPT from low interface %p for the new resource %d, err=%d\n",
                static_cast<void*>(Interface), static_cast<int>(localId), static_cast<int>(err));
        return false;
      }
      eal_log(4, "cAmbHpiGlobal::TranslateEvent: Add Resource, subsystem=%p, res=%d (%s), compare RPTs=%d\n",
              static_cast<void*>(Interface), static_cast<int>(localId), TextOf(fetched.ResourceTag).c_str(),
              std::memcmp(&fetched, &Record.RptEntry, sizeof fetched) != 0 ? 1 : 0);
    }
    counts = CountLowInstruments(Interface, lowSession, localId);
  }

  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  // Looked up again, because m_Mutex was free during the calls above and the earlier result may no
  // longer hold.
  auto reg = m_LowInterfaces.find(Interface);
  if (reg == m_LowInterfaces.end()) {
    eal_log(1, "TranslateEvent: unknown low interface %p, ignoring the event\n", static_cast<void*>(Interface));
    return false;
  }
  // A copy, since the list callbacks below use it after the lock has been released.
  const LowInterfaceRecord low = reg->second;

  if (added) {
    SaHpiResourceIdT existing;
    // Happens when the walk in RegisterLowInterface has already mapped the resource before its
    // event arrives. Dropping the event keeps the resource from getting a second global id.
    if (FindGlobalResourceId(localId, Interface, &existing) == SA_OK) {
      eal_log(4, "Resource %d from low interface %p is already mapped as resource %d -- ignore 'Resource Added' event\n",
              static_cast<int>(localId), static_cast<void*>(Interface), static_cast<int>(existing));
      return false;
    }
    // Saved before the merge below turns the path into a full one, because the sensor list is
    // given the relative path.
    const SaHpiEntityPathT relativePath = fetched.ResourceEntity;
    const SaHpiResourceIdT id = AllocateGlobalId(localId, low.SubsystemNumber);
    MergeEntityPath(&fetched.ResourceEntity, &low.RootPath);
    MergeEntityPath(&Record.RptEntry.ResourceEntity, &low.RootPath);
    ApplyResourceConfig(id, &fetched);
    ResourceRecord& r = m_Resources[id];
    r.Interface = Interface;
    r.Low = low;
    r.RptEntry = fetched;
    NotePolledId(Interface, localId, id, true);
    NoteInstrumentCounts(id, &counts);
    // The event and its entry now carry the global id, while `fetched`, as stored in the map,
    // keeps the local one.
    event.Source = id;
    Record.RptEntry.ResourceId = id;
    RaiseRptUpdateCount();
    eal_log(4, "Added resource %d from low interface %p as resource %d\n", static_cast<int>(localId),
            static_cast<void*>(Interface), static_cast<int>(id));
    // The list has a lock of its own, so it is called without m_Mutex and gets only local copies.
    // The map is already complete at this point, so a lookup made from the callback finds the new
    // resource.
    if (cAmbHpiSensorListLink* list = m_SensorList) {
      SaHpiRptEntryT global = fetched;
      global.ResourceId = id;
      global.EntryId = id;
      lock.unlock();
      list->OnResourceAdded(low.LowSession, Interface, localId, relativePath, global);
      lock.lock();
    }
    return true;
  }

  // Such an event belongs to no single resource, so there is nothing to map and it goes out
  // unchanged.
  if (event.Source == SAHPI_UNSPECIFIED_RESOURCE_ID) return true;

  SaHpiResourceIdT id;
  // Covers updates, removals and sensor events alike: an event for a resource that was never
  // mapped, or is already gone, is dropped.
  if (FindGlobalResourceId(localId, Interface, &id) != SA_OK) {
    eal_log(1, "Failed to map resource %d from low interface %p, ignoring the event\n", static_cast<int>(localId),
            static_cast<void*>(Interface));
    return false;
  }
  event.Source = id;
  Record.RptEntry.ResourceId = id;
  // Both paths in the record, that of the resource and that of the RDR, are relative to the
  // subsystem until here.
  MergeEntityPath(&Record.RptEntry.ResourceEntity, &low.RootPath);
  MergeEntityPath(&Record.Rdr.Entity, &low.RootPath);
  eal_log(4, "Translated resource %d from low interface %p to resource %d\n", static_cast<int>(localId),
          static_cast<void*>(Interface), static_cast<int>(id));

  if (updated) NoteInstrumentCounts(id, &counts);

  if (removed) {
    eal_log(4, "Deleted resource %d from low interface %p as resource %d\n", static_cast<int>(localId),
            static_cast<void*>(Interface), static_cast<int>(id));
    // Must be read before the erase below. It is the severity in the map, so a value set through
    // saHpiResourceSeveritySet also marks the removal event.
    event.Severity = m_Resources[id].RptEntry.ResourceSeverity;
    m_Resources.erase(id);
    NotePolledId(Interface, localId, id, false);
    NoteInstrumentCounts(id, nullptr);
    RaiseRptUpdateCount();
    if (cAmbHpiSensorListLink* list = m_SensorList) {
      lock.unlock();
      // The mapping is already gone, so the list is told the low session and the local id, not the
      // global one.
      list->OnResourceDeleted(low.LowSession, Interface, localId);
      lock.lock();
    }
    return true;
  }

  if (event.EventType == SAHPI_ET_SENSOR) {
    // The map is not needed any more, so the conversion runs without m_Mutex. Only the values that
    // the event marks as present are converted, using the RDR that came with the record.
    lock.unlock();
    SaHpiSensorEventT& se = event.EventDataUnion.SensorEvent;
    if (se.OptionalDataPresent & SAHPI_SOD_TRIGGER_READING) ConvertReading(0, &se.TriggerReading, Record.Rdr, false, false);
    if (se.OptionalDataPresent & SAHPI_SOD_TRIGGER_THRESHOLD) {
      ConvertReading(0, &se.TriggerThreshold, Record.Rdr, false, false);
    }
  }
  return true;
}

void cAmbHpiGlobal::DistributeEvent(const AmbHpiEventRecord& Record) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (m_EventQueues.empty()) return;
  // One copy serves all queues. It is const because several sessions share it, and it is freed
  // when the last queue has dropped it.
  const auto shared = std::make_shared<const AmbHpiEventRecord>(Record);
  for (auto& [session, queue] : m_EventQueues) {
    // A session that does not read keeps the newest events: when it reads
    // again it learns of the overflow and of what is going on now.
    while (!queue.Events.empty() && queue.Events.size() >= queue.Limit) {
      // With a limit of 3 and 3 events waiting, the oldest goes and the new one makes it 3 again.
      // The test for an empty queue ends the loop even with a limit of 0, in which case the newest
      // event is still kept.
      queue.Events.pop_front();
      queue.Overflow = true;
    }
    queue.Events.push_back(shared);
  }
  // All sessions wait on one condition, so each waiter has to wake and look at its own queue;
  // waking only one could pick a session that has nothing to read.
  m_EventCondition.notify_all();
}

SaErrorT cAmbHpiGlobal::saHpiSubscribe(SaHpiSessionIdT SessionId) {
  if (SessionId < 1 || SessionId > kAmbHpiMaxSessions) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // A second subscription is refused rather than replacing the queue, which would lose the events
  // waiting in it.
  if (m_EventQueues.count(SessionId) != 0) return SA_ERR_HPI_DUPLICATE;
  m_EventQueues[SessionId] = EventQueue{};
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiUnsubscribe(SaHpiSessionIdT SessionId) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (m_EventQueues.erase(SessionId) == 0) return SA_ERR_HPI_INVALID_REQUEST;
  // Wakes a thread that waits for this session in saHpiEventGet, so that it finds the queue gone
  // and returns INVALID_REQUEST instead of waiting on.
  m_EventCondition.notify_all();
  return SA_OK;
}

namespace {
// `now` plus a caller's time-out in nanoseconds. Time-outs up to INT64_MAX
// are valid: beyond a century the wait is a century, so that the sum cannot
// overflow the clock (which would end the wait at once).
std::chrono::steady_clock::time_point WaitDeadline(std::chrono::steady_clock::time_point now, SaHpiInt64T timeoutNs) {
  // About 3.15e18 ns, roughly a third of what a signed 64-bit count can hold, which leaves ample
  // room for the clock's present value in the sum.
  constexpr SaHpiInt64T kCenturyNs = 100LL * 365 * 24 * 3600 * 1000000000LL;
  return now + std::chrono::nanoseconds(timeoutNs < kCenturyNs ? timeoutNs : kCenturyNs);
}
}  // namespace

SaErrorT cAmbHpiGlobal::saHpiEventGet(SaHpiSessionIdT SessionId, SaHpiInt64T Timeout, SaHpiEventT* Event,
                                      SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry, SaHpiUint32T* EventQueueStatus) {
  eal_log(8, "cAmbHpiGlobal::saHpiEventGet: Session=%d, Event=%p, timeout=%lld\n", static_cast<int>(SessionId),
          static_cast<void*>(Event), static_cast<long long>(Timeout));
  // A time-out of -1 waits without end, 0 only looks, and a positive value is a wait in
  // nanoseconds; anything below -1 is refused.
  if (Timeout < -1 || Event == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline{};
  bool deadlineSet = false;
  // Waiting gives up only one level of this recursive mutex. A caller that already held m_Mutex
  // would keep it locked during the wait, and no event could be queued.
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  while (true) {
    // Session and queue are looked up afresh in each round: while the thread waits the lock is
    // free, and the session may be closed or unsubscribed, which would leave an old iterator
    // dangling.
    if (m_Sessions.Get(SessionId) == nullptr) return SA_ERR_HPI_INVALID_SESSION;
    auto it = m_EventQueues.find(SessionId);
    if (it == m_EventQueues.end()) return SA_ERR_HPI_INVALID_REQUEST;
    EventQueue& queue = it->second;
    if (!queue.Events.empty()) {
      // Refers to the record owned by the queue, so everything must be copied out before the
      // pop_front below, which may free it.
      const AmbHpiEventRecord& r = *queue.Events.front();
      *Event = r.Event;
      if (Rdr != nullptr) *Rdr = r.Rdr;
      if (RptEntry != nullptr) *RptEntry = r.RptEntry;
      if (EventQueueStatus != nullptr) *EventQueueStatus = queue.Overflow ? 1 : 0;
      // The overflow is reported once, with the first event read after the loss, and the flag is
      // cleared even if the caller passed no place for the status.
      queue.Overflow = false;
      queue.Events.pop_front();
      return SA_OK;
    }
    if (Timeout == 0) return SA_ERR_HPI_TIMEOUT;
    if (Timeout == -1) {
      m_EventCondition.wait(lock);
      continue;
    }
    // The deadline is fixed once. Setting it anew in each round would let events for other
    // sessions, which wake this thread too, stretch the wait.
    if (!deadlineSet) {
      deadline = WaitDeadline(Clock::now(), Timeout);
      deadlineSet = true;
    }
    // Reached only after the queue was found empty in this round, so an event that arrives right
    // at the deadline is still delivered.
    if (Clock::now() >= deadline) return SA_ERR_HPI_TIMEOUT;
    m_EventCondition.wait_until(lock, deadline);
  }
}

SaErrorT cAmbHpiGlobal::PostEventRecord(const AmbHpiEventRecord& record) {
  if (m_LocalEventService == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  m_LocalEventService->PostEvent(record);
  return SA_OK;
}

// Takes a global id, since this record does not go through the mapping in TranslateEvent. The
// result of the post is ignored: with no event service attached the change simply goes
// unannounced.
void cAmbHpiGlobal::PostResourceUpdatedEvent(SaHpiResourceIdT id) {
  AmbHpiEventRecord record{};
  record.Event.Source = id;
  record.Event.EventType = SAHPI_ET_RESOURCE;
  record.Event.Timestamp = NowMicrosAsNanos();
  record.Event.Severity = SAHPI_INFORMATIONAL;
  record.Event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_UPDATED;
  PostEventRecord(record);
}

SaErrorT cAmbHpiGlobal::ambHpiGenerateUserEvent(SaHpiSessionIdT SessionId, SaHpiUint32T Code, SaHpiUint32T Severity,
                                                const SaHpiTextBufferT* Text) {
  // Tested before BeginCallerChange, so a call that could not post anyway does not use up the
  // caller's rate.
  if (m_LocalEventService == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  AmbHpiEventRecord record{};
  MakeHpiSwEvent(record.Event, SAHPI_HPIE_OTHER, Severity, static_cast<int32_t>(Code),
                 Text != nullptr ? TextOf(*Text) : std::string());
  // Session 0's are the controller's own events; a caller's take a token of
  // its user id's rate and a place of its share in the queue of user events.
  cAmbCallerChange change;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, change); rv != SA_OK) return rv;
  change.Post(record);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUpgradeReportProgress(SaHpiSessionIdT SessionId, SaHpiUint32T Severity,
                                                    SaHpiUint32T UpgradeStatus, SaHpiUint8T SetInProgress,
                                                    SaHpiUint8T ClearInProgress) {
  // Only a caller that runs an upgrade reports its progress: root, or a
  // session with the right the upgrade tools run under.
  if (!HasPrivilege(SessionId, kAmbPrivUpdate)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_LocalEventService == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  cAmbCallerChange change;
  // Comes before the flag is touched: a report refused for its rate neither posts an event nor
  // changes the upgrade state.
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, change); rv != SA_OK) return rv;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // With both arguments set, the clear wins and the flag ends false; with neither, it keeps its
    // value and only the event is posted.
    if (SetInProgress != 0) m_UpgradeInProgress = true;
    if (ClearInProgress != 0) m_UpgradeInProgress = false;
  }
  AmbHpiEventRecord record{};
  record.Event.Source = 0;
  record.Event.EventType = SAHPI_ET_FUMI;
  record.Event.Timestamp = NowMicrosAsNanos();
  record.Event.Severity = Severity;
  record.Event.EventDataUnion.FumiEvent.FumiNum = 0;
  record.Event.EventDataUnion.FumiEvent.BankNum = 0;
  record.Event.EventDataUnion.FumiEvent.UpgradeStatus = UpgradeStatus;
  change.Post(record);
  return SA_OK;
}

// Sets the in-progress flag along with its event. The same right and rate apply as for a direct
// call, so the result has to be checked: on an error the flag has not been set.
SaErrorT cAmbHpiGlobal::PostFumiStartEvent(SaHpiSessionIdT SessionId) {
  return ambHpiUpgradeReportProgress(SessionId, SAHPI_INFORMATIONAL, 5, 1, 0);
}

// Clears the in-progress flag whatever the status is, so it suits the closing report of an
// upgrade. Progress in between has to go through ambHpiUpgradeReportProgress with both flag
// arguments 0.
SaErrorT cAmbHpiGlobal::PostFumiEvent(SaHpiSessionIdT SessionId, SaHpiSeverityT Severity,
                                      SaHpiUint32T UpgradeStatus) {
  return ambHpiUpgradeReportProgress(SessionId, Severity, UpgradeStatus, 0, 1);
}

bool cAmbHpiGlobal::UpgradeInProgress() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_UpgradeInProgress;
}

// ---------------------------------------------------------------------------
// RPT and domain
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiRptEntryGet(SaHpiSessionIdT, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                         SaHpiRptEntryT* Rpt) {
  // To walk the table, start with 0 and pass each returned next id until it is kLastEntry. Apart
  // from 0, an entry id is the global resource id.
  if (EntryId == kLastEntry || NextEntryId == nullptr || Rpt == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  auto it = m_Resources.end();
  if (EntryId == 0) {
    if (cAmbHpiSensorListLink* list = m_SensorList) {
      // The list has a lock of its own: ask it without ours.
      lock.unlock();
      list->GetRptEntry(Rpt);
      Rpt->EntryId = 0;
      Rpt->ResourceId = 0;
      // The lock is taken again to read the first resource, which therefore follows entry 0 as the
      // map stands now.
      lock.lock();
      *NextEntryId = m_Resources.empty() ? kLastEntry : m_Resources.begin()->first;
      return SA_OK;
    }
    // Without a sensor list there is no entry of the controller's own, so entry 0 gives the first
    // resource itself.
    it = m_Resources.begin();
  } else {
    it = m_Resources.find(EntryId);
  }
  // Also the answer when the resource was removed between two steps of a walk; the caller then has
  // to start again from 0.
  if (it == m_Resources.end()) return SA_ERR_HPI_NOT_PRESENT;
  *Rpt = it->second.RptEntry;
  // Replaces the subsystem's local id, which the stored entry still carries, with the global one.
  Rpt->EntryId = it->first;
  Rpt->ResourceId = it->first;
  auto next = std::next(it);
  *NextEntryId = next == m_Resources.end() ? kLastEntry : next->first;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiRptEntryGetByResourceId(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                     SaHpiRptEntryT* Rpt) {
  if (Rpt == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  // Resource 0 is the controller itself, and only the sensor list can describe it. The pointer is
  // copied and the lock released first, since the list has its own lock.
  if (ResourceId == 0) {
    cAmbHpiSensorListLink* list = m_SensorList;
    lock.unlock();
    if (list == nullptr) return SA_ERR_HPI_NOT_PRESENT;
    list->GetRptEntry(Rpt);
    Rpt->EntryId = 0;
    Rpt->ResourceId = 0;
    return SA_OK;
  }
  auto it = m_Resources.find(ResourceId);
  if (it == m_Resources.end()) return SA_ERR_HPI_NOT_PRESENT;
  *Rpt = it->second.RptEntry;
  Rpt->EntryId = ResourceId;
  Rpt->ResourceId = ResourceId;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiDomainInfoGet(SaHpiSessionIdT, SaHpiDomainInfoT* Info) {
  if (Info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::memset(Info, 0, sizeof *Info);
  Info->DomainId = 1;
  SetText(&Info->DomainTag, "Ambrel Controller");
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  Info->RptUpdateCount = m_RptUpdateCount;
  Info->RptUpdateTimestamp = m_RptUpdateTimestamp;
  // The alarm counts stay 0 until an alarm table is attached.
  return SA_OK;
}

// Compares the whole tag, case included, and takes the first match, as tags need not be unique.
// The controller's own entry takes part too, so the id found may be 0. False can also mean that a
// resource vanished in the middle of the walk.
bool cAmbHpiGlobal::FindResourceByTag(SaHpiResourceIdT* Id, const std::string& Name) {
  SaHpiEntryIdT entry = 0;
  while (entry != kLastEntry) {
    SaHpiEntryIdT next = kLastEntry;
    SaHpiRptEntryT rpt{};
    if (saHpiRptEntryGet(0, entry, &next, &rpt) != SA_OK) return false;
    if (TextOf(rpt.ResourceTag) == Name) {
      if (Id != nullptr) *Id = rpt.ResourceId;
      return true;
    }
    entry = next;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Discovery and lookups through the subsystems
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiDiscover(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::vector<cAmbLowInterface*> order;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // A copy of the order, so that the subsystems are searched without m_Mutex and other calls can
    // go on meanwhile.
    order = m_LowInterfaceOrder;
  }
  SaErrorT result = SA_OK;
  for (cAmbLowInterface* iface : order) {
    const SaErrorT err = iface->Discover();
    // Keeps the first error but still lets the remaining subsystems run, so one failing subsystem
    // does not stop discovery for the others.
    if (result == SA_OK) result = err;
  }
  return result;
}

SaErrorT cAmbHpiGlobal::ambHpiDiscoverAt(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Subsystem,
                                         const SaHpiTextBufferT* Address) {
  if (Subsystem == nullptr || Address == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  const std::string name = TextOf(*Subsystem);
  cAmbLowInterface* found = nullptr;
  SaHpiSessionIdT lowSession = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (cAmbLowInterface* iface : m_LowInterfaceOrder) {
      // Letter case is ignored, and the first registered subsystem of that name is taken. Its low
      // session is copied under the lock, and the discovery itself runs without it.
      if (strcasecmp(iface->GetName(), name.c_str()) == 0) {
        found = iface;
        lowSession = m_LowInterfaces[iface].LowSession;
        break;
      }
    }
  }
  if (found == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return found->DiscoverAt(lowSession, Subsystem, Address);
}

SaErrorT cAmbHpiGlobal::saHpiGetIdByEntityPath(SaHpiSessionIdT, const SaHpiEntityPathT* EntityPath,
                                               SaHpiUint32T InstrumentType, SaHpiUint32T* InstanceId,
                                               SaHpiUint32T* ResourceId, SaHpiUint32T* InstrumentId,
                                               SaHpiUint32T* RptUpdateCount) {
  // InstrumentId may be left out only when InstrumentType is 0. InstanceId is also an input, and
  // the end marker is no valid place to start from.
  if (EntityPath == nullptr || InstanceId == nullptr || ResourceId == nullptr || RptUpdateCount == nullptr ||
      (InstrumentId == nullptr && InstrumentType != 0) || *InstanceId == kLastEntry) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  cAmbLowInterface* iface = nullptr;
  LowInterfaceRecord low;
  int depth = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (cAmbLowInterface* candidate : m_LowInterfaceOrder) {
      int d = 0;
      // Finds the subsystem whose root path the given path lies under; the first in order of
      // registration wins. `d` is used below as the number of leading entries that belong to the
      // subsystem itself.
      if (IsAncestorEntityPath(EntityPath, &m_LowInterfaces[candidate].RootPath, &d)) {
        iface = candidate;
        low = m_LowInterfaces[candidate];
        depth = d;
        break;
      }
    }
  }
  if (iface == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  SaHpiEntityPathT relative{};
  // Cuts the root off again, the reverse of the merge done at registration. With a depth of 1,
  // entry 0 is copied and entry 1 becomes the terminator; a path that fills the whole array gets
  // none, as there is no place left.
  for (int i = 0; i < depth && i < SAHPI_MAX_ENTITY_PATH; ++i) relative.Entry[i] = EntityPath->Entry[i];
  if (depth < SAHPI_MAX_ENTITY_PATH) relative.Entry[depth] = {SAHPI_ENT_ROOT, 0};
  SaHpiInstrumentIdT instrument = 0;
  SaHpiResourceIdT localId = 0;
  SaHpiUint32T lowCount = 0;
  const SaErrorT err = iface->saHpiGetIdByEntityPath(low.LowSession, relative, InstrumentType, InstanceId, &localId,
                                                     &instrument, &lowCount);
  if (err != SA_OK) return err;
  SaHpiResourceIdT global = 0;
  // The subsystem may know a resource that is not mapped here, or not any more. The caller then
  // gets NOT_PRESENT, never a local id.
  if (FindGlobalResourceId(localId, iface, &global) != SA_OK) return SA_ERR_HPI_NOT_PRESENT;
  *ResourceId = global;
  if (InstrumentId != nullptr) *InstrumentId = instrument;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  *RptUpdateCount = m_RptUpdateCount;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Resource settings
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiResourceTagSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                            const SaHpiTextBufferT* Tag) {
  if (Tag == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (!StorableText(Tag)) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string text = TextOf(*Tag);
  cAmbCallerChange caller;
  // Taken after the argument checks and before the first change, so a refused caller leaves both
  // the tag and the stored settings as they were.
  if (const SaErrorT rv = BeginCallerChange(SessionId, false, caller); rv != SA_OK) return rv;
  if (ResourceId == 0) {
    cAmbHpiSensorListLink* list;
    {
      std::lock_guard<std::recursive_mutex> lock(m_Mutex);
      list = m_SensorList;
    }
    if (list == nullptr) return SA_ERR_HPI_NOT_PRESENT;
    list->SetRptTag(*Tag);
  } else {
    ResourceRecord r;
    if (LowInterfaceOf(ResourceId, &r) != SA_OK) return SA_ERR_HPI_NOT_PRESENT;
    SaHpiTextBufferT newTag = *Tag;
    // An empty tag means going back to the subsystem's own name, which is asked for without
    // m_Mutex. The empty text is stored as well, and ApplyResourceConfig skips an empty name, so
    // the own name also holds after the next registration.
    if (text.empty()) {
      SaHpiRptEntryT own{};
      const SaErrorT err = r.Interface->saHpiRptEntryGetByResourceId(r.Low.LowSession, r.RptEntry.ResourceId, &own);
      if (err != SA_OK) return err;
      newTag = own.ResourceTag;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // Looked up again because the resource may have been removed since LowInterfaceOf copied its
    // record.
    auto it = m_Resources.find(ResourceId);
    if (it == m_Resources.end()) return SA_ERR_HPI_NOT_PRESENT;
    it->second.RptEntry.ResourceTag = newTag;
  }
  PostResourceUpdatedEvent(ResourceId);
  // By now the new tag is visible and announced; an error here means only that it was not stored
  // and will not outlast the process.
  return g_AmbConfig.SetResourceTag(ResourceId, text) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::saHpiResourceSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                 SaHpiUint32T Severity) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (!IsValidSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  if (ResourceId == 0) {
    cAmbHpiSensorListLink* list = m_SensorList;
    lock.unlock();
    if (list == nullptr) return SA_ERR_HPI_NOT_PRESENT;
    list->SetRptSeverity(Severity);
    return SA_OK;
  }
  auto it = m_Resources.find(ResourceId);
  if (it == m_Resources.end()) return SA_ERR_HPI_NOT_PRESENT;
  it->second.RptEntry.ResourceSeverity = Severity;
  // Released before the setting is stored, so that other calls need not wait for the
  // configuration.
  lock.unlock();
  g_AmbConfig.SetResourceSeverity(ResourceId, Severity);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiResourceDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                     const SaHpiTextBufferT* Description) {
  if (Description == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (!StorableText(Description)) return SA_ERR_HPI_INVALID_PARAMS;
  // Keeps descriptions from being stored for ids that do not exist. Id 0, the controller itself,
  // has no map record and is let through.
  if (ResourceId != 0) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Resources.count(ResourceId) == 0) return SA_ERR_HPI_NOT_PRESENT;
  }
  // The description lives only in the configuration, not in the resource's entry, so there is no
  // copy in memory to update.
  return g_AmbConfig.SetResourceDescription(ResourceId, TextOf(*Description)) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiResourceDescriptionGet(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                     SaHpiTextBufferT* Description) {
  if (Description == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (ResourceId != 0) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Resources.count(ResourceId) == 0) return SA_ERR_HPI_NOT_PRESENT;
  }
  cAmbResourceConfig cfg;
  // A resource with no stored settings gives an empty text and still SA_OK.
  SetText(Description, g_AmbConfig.GetResourceConfig(ResourceId, cfg) ? cfg.Description : std::string());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiResourceRemove(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Resource 0 is the controller itself and belongs to no subsystem that could remove it.
  if (ResourceId == 0) return SA_ERR_HPI_INVALID_STATE;
  ResourceRecord r;
  if (LowInterfaceOf(ResourceId, &r) != SA_OK) return SA_ERR_HPI_NOT_PRESENT;
  // The map record goes when the subsystem's resource-removed event comes.
  return r.Interface->ambHpiResourceRemove(r.Low.LowSession, r.RptEntry.ResourceId);
}

SaErrorT cAmbHpiGlobal::saHpiResourcePowerStateGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T* State) {
  if (State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The controller is answering, so it is reported as on without asking any subsystem.
  if (ResourceId == 0) {
    *State = SAHPI_POWER_ON;
    return SA_OK;
  }
  ResourceRecord r;
  if (LowInterfaceOf(ResourceId, &r) != SA_OK) return SA_ERR_HPI_NOT_PRESENT;
  // A local value, so that the caller's variable changes only on success.
  SaHpiPowerStateT state = 0;
  const SaErrorT err = r.Interface->saHpiResourcePowerStateGet(r.Low.LowSession, r.RptEntry.ResourceId, &state);
  if (err == SA_OK) *State = state;
  return err;
}

SaErrorT cAmbHpiGlobal::saHpiResourcePowerStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                   SaHpiUint32T State) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (ResourceId == 0) return SA_ERR_HPI_UNSUPPORTED_API;
  ResourceRecord r;
  if (LowInterfaceOf(ResourceId, &r) != SA_OK) return SA_ERR_HPI_NOT_PRESENT;
  // The state is not kept in the map: the subsystem's answer goes straight back, and a later read
  // asks it again.
  return r.Interface->saHpiResourcePowerStateSet(r.Low.LowSession, r.RptEntry.ResourceId, State);
}
