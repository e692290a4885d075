/*
 * Keeps one process-wide copy of the controller's resources, sensors, controls, event-log bounds
 * and power-unit counts, so that requests can be answered from memory. Controller calls are made
 * without the lock, and their results are stored under it afterwards. A fill rebuilds both
 * resource lists, while the update and remove calls change a single resource. Each control is
 * idle, read pending or set pending; queued work finds its entry again by number once its
 * controller call ends, because the lists may have been replaced meanwhile. Refreshing the event
 * log also replaces the rows of its table.
 */
#include "snmp/agx_resmap.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "client/amb_client.h"
#include "snmp/agx_devices.h"
#include "snmp/agx_log.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_workers.h"

namespace {

// The map's state. Never destroyed: a detached control worker may still
// finish while the program exits.
struct MapState {
  // Guards `complete` too. It is not recursive: code holding it must not call the functions here
  // that lock it themselves, such as AgxResmapComplete.
  std::mutex mutex;
  std::vector<AgxResourceEntry> resources;
  // Full copies of those entries of `resources` that are the maker's devices. Control reads and
  // sets change `resources` only, so the control states held here stay as they were when the
  // device was read.
  std::vector<AgxResourceEntry> devices;
  AgxSelState sel;
  bool complete = false;  // read whole once

  // The power unit's counts have a lock of their own, so reading them does not wait for a holder
  // of the map's mutex.
  std::mutex ipdu_mutex;
  AgxIpduMap ipdu;
};

MapState& State() {
  static auto* state = new MapState;
  return *state;
}

void LogNoSession(const char* fn) { snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session\n", fn); }

// A resource read from the controller, and whether it is one of the maker's
// devices.
AgxResourceEntry ReadResource(SaHpiSessionIdT session, uint32_t id, bool& device) {
  AgxResourceEntry entry;
  AgxResmapGetSensorList(session, id, entry);
  device = AgxIsMakerDevice(session, id);
  if (!device) {
    // Other resources keep just their sensor numbers. The full RDRs are looked up through the
    // device list alone, so holding them here would only cost memory.
    entry.sensor_rdrs.clear();
  } else {
    // Set even when the field reads below fail: each field carries its own result code, so a
    // failure is held as that failure and not as a field nobody read.
    entry.inventory_held = true;
    for (auto [type, field] : {std::pair{SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &entry.product_name},
                               std::pair{SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, &entry.product_version},
                               std::pair{SAHPI_IDR_FIELDTYPE_ASSET_TAG, &entry.asset_tag}})
      field->rv = AgxDevProductFieldRead(session, id, type, &field->text);
  }
  return entry;
}

void EraseId(std::vector<AgxResourceEntry>& list, uint32_t id) {
  std::erase_if(list, [id](const AgxResourceEntry& e) { return e.id == id; });
}

// Runs `work` with a session of its own; none: `failed` runs instead.
template <typename Work, typename Failed>
void WithOwnSession(const char* fn, Work work, Failed failed) {
  SaHpiSessionIdT session = 0;
  if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr) != SA_OK) {
    failed();
    LogNoSession(fn);
    return;
  }
  work(session);
  saHpiSessionClose(session);
}

// The key that keeps the reads and sets of one control in the order asked.
uint64_t ControlKey(uint32_t resource, uint32_t control) {
  // The resource takes the upper 32 bits and the control the lower, so no two controls share a
  // key: resource 2, control 5 gives 0x200000005 above kAgxFirstControlKey. The resource is
  // widened first because shifting a 32-bit value by 32 is undefined.
  return kAgxFirstControlKey + (uint64_t{resource} << 32 | control);
}

// The worker's half of AgxResmapGetControlStateHeld. It asks the controller without the lock, then
// settles the entry according to what became of its status during the call.
SaErrorT ReadControl(SaHpiSessionIdT session, uint32_t resource, uint32_t control) {
  const char* fn = "AgxResmapGetControlState";
  MapState& s = State();
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  // Session 0 means the worker has none. No call is made then, but the code below still has to run
  // so that the entry does not stay read pending.
  const SaErrorT rv =
      session != 0 ? saHpiControlGet(session, resource, control, &mode, &state) : SA_ERR_HPI_NO_RESPONSE;
  // Leaving before the entry is touched keeps it read pending, so requests arriving before the
  // repeated read queue no second one.
  if (rv == SA_ERR_HPI_INVALID_SESSION) return rv;  // read again in a new session
  std::lock_guard<std::mutex> lock(s.mutex);
  if (AgxControlEntry* e = AgxResmapFindControl(resource, control)) {
    // Stamped after a failed read as well, so a control that does not answer is not asked again
    // within the caller's `fresh` time.
    e->read_at = std::chrono::steady_clock::now();
    if (e->status == kAgxControlReadPending) {
      e->status = kAgxControlIdle;
      if (rv == SA_OK) {
        e->mode = mode;
        e->requested = state;
        e->current = state;
      }
    } else if (rv == SA_OK) {
      // A set came in meanwhile: its state stays the requested one.
      e->current = state;
    }
  }
  if (rv != SA_OK && session != 0) snmp_log(LOG_ERR, "AGX : %s : saHpiControlGetFailed %d\n", fn, rv);
  return rv;
}

// Undoes a set that never reached the controller.
void DropSet(uint32_t resource, uint32_t control) {
  // The caller holds the map's mutex. An entry that is no longer set pending has been settled by
  // someone else and is left alone.
  AgxControlEntry* e = AgxResmapFindControl(resource, control);
  if (e != nullptr && e->status == kAgxControlSetPending) {
    e->requested = e->current;
    e->status = kAgxControlIdle;
  }
}

}  // namespace

// A new thread inherits the signal mask of the thread that creates it. The signals are therefore
// blocked before the thread is made and the caller's mask is put back afterwards; blocking them
// inside the new thread would leave a moment in which it could receive one.
std::thread AgxStartThread(std::function<void()> work) {
  sigset_t block, saved;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGHUP}) sigaddset(&block, s);
  pthread_sigmask(SIG_BLOCK, &block, &saved);
  // Restoring in a destructor also covers the case where std::thread throws because no thread can
  // be created; the caller would otherwise go on with the termination signals blocked.
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&saved};
  return std::thread(std::move(work));
}

std::mutex& AgxResmapMutex() { return State().mutex; }

// Walks the resource's RDRs by following each entry's `next` id. The product fields of `entry` are
// not touched, only its id and the three lists.
void AgxResmapGetSensorList(SaHpiSessionIdT session, uint32_t id, AgxResourceEntry& entry) {
  entry.id = id;
  entry.sensors.clear();
  entry.controls.clear();
  entry.sensor_rdrs.clear();
  SaHpiEntryIdT rdrEntry = SAHPI_FIRST_ENTRY;
  while (rdrEntry != SAHPI_LAST_ENTRY) {
    // Starts as the last entry, so the walk ends if a call succeeds without giving a next id.
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (saHpiRdrGet(session, id, rdrEntry, &next, &rdr) != SA_OK) {
      snmp_log(LOG_INFO, "AGX : %s : Cannot get any RDR for resource %Xh\n", "AgxResmapGetSensorList", id);
      return;
    }
    if (rdr.RdrType == SAHPI_CTRL_RDR) {
      AgxControlEntry control;
      control.number = rdr.RdrTypeUnion.CtrlRec.Num;
      SaHpiCtrlModeT mode = 0;
      SaHpiCtrlStateT state{};
      // A control whose state cannot be read is still listed, with mode 0 and a zeroed state, so
      // that later reads and sets can find it.
      if (saHpiControlGet(session, id, control.number, &mode, &state) == SA_OK) {
        control.mode = mode;
        control.requested = state;
      }
      control.read_at = std::chrono::steady_clock::now();
      entry.controls.push_back(control);
    } else if (rdr.RdrType == SAHPI_SENSOR_RDR) {
      entry.sensors.push_back(rdr.RdrTypeUnion.SensorRec.Num);
      entry.sensor_rdrs.push_back(rdr);
    }
    // An entry that names itself as the next one would keep this loop running forever.
    if (next == rdrEntry) break;
    rdrEntry = next;
  }
}

namespace {

// The field bus's devices (the maker's among them) answer slowly: the map
// reads them after the others.
bool OnFieldBus(uint32_t id) { return id >= 2000 && id <= 2999; }

// Copies of the entries of `ids` in `list`, in the order of `ids`.
std::vector<AgxResourceEntry> InOrder(const std::vector<uint32_t>& ids, const std::vector<AgxResourceEntry>& list) {
  // An id without an entry in `list` is passed over; this is how a resource not read yet stays out
  // of a published list.
  std::vector<AgxResourceEntry> out;
  for (uint32_t id : ids) {
    const auto it = std::find_if(list.begin(), list.end(), [id](const AgxResourceEntry& e) { return e.id == id; });
    if (it != list.end()) out.push_back(*it);
  }
  return out;
}

}  // namespace

// Blocks for as long as the controller takes to answer for every resource, so it belongs on a
// thread that serves no requests.
void AgxResmapFill() {
  const char* fn = "AgxResmapFill";
  SaHpiSessionIdT session = 0;
  if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr) != SA_OK) {
    LogNoSession(fn);
    return;
  }
  // The resources first (one quick call each), then what each holds.
  std::vector<uint32_t> ids;
  // Goes false when the listing stops on an error. The ids found so far are still read, but this
  // fill then does not mark the map complete.
  bool whole = true;
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY) {
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRptEntryT rpt{};
    if (saHpiRptEntryGet(session, entry, &next, &rpt) != SA_OK) {
      snmp_log(LOG_INFO, "AGX : %s : Cannot get RPT entry for SaHpiEntryId=%Xh\n", fn, entry);
      whole = false;
      break;
    }
    // A resource that reports no capabilities is left out of the map.
    if (rpt.ResourceCapabilities != 0) ids.push_back(rpt.ResourceId);
    if (next == entry) break;
    entry = next;
  }
  // `ids` keeps the controller's order for publishing and `order` is the order of reading. Ids
  // 2001, 5, 2002, 7 are read as 5, 7, 2001, 2002 but published as 2001, 5, 2002, 7.
  std::vector<uint32_t> order = ids;
  std::stable_partition(order.begin(), order.end(), [](uint32_t id) { return !OnFieldBus(id); });
  // Read without the lock, so that no request waits for the controller
  // behind it. What is read is published as it comes (a resource not read
  // again yet keeps what the map held of it), so that the tables of the
  // quick resources serve at once while the field bus is still read.
  std::vector<AgxResourceEntry> resources, devices;
  auto publish = [&] {
    MapState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Works on copies, because `resources` and `devices` go on growing after this publication.
    std::vector<AgxResourceEntry> all = resources, makers = devices;
    for (const AgxResourceEntry& old : st.resources) {
      const bool read = std::any_of(resources.begin(), resources.end(), [&](const auto& e) { return e.id == old.id; });
      // An old entry is carried over only while the controller still lists it and this fill has
      // not read it. One read again is already in `all`, and one no longer listed drops out here.
      if (read || std::find(ids.begin(), ids.end(), old.id) == ids.end()) continue;
      all.push_back(old);
      const auto device = std::find_if(st.devices.begin(), st.devices.end(), [&](const auto& d) { return d.id == old.id; });
      if (device != st.devices.end()) makers.push_back(*device);
    }
    // Replacing the lists ends the life of every pointer AgxResmapFindControl gave out, which is
    // why such pointers must not be kept after the mutex is released.
    st.resources = InOrder(ids, all);
    st.devices = InOrder(ids, makers);
  };
  auto published = std::chrono::steady_clock::now();
  for (uint32_t id : order) {
    // The agent is stopping: the lists stay as they are.
    if (AgxEventThreadStopping()) {
      saHpiSessionClose(session);
      return;
    }
    bool device = false;
    AgxResourceEntry resource = ReadResource(session, id, device);
    if (device) devices.push_back(resource);
    resources.push_back(std::move(resource));
    // Checked only after a resource has been read, so a slow one can stretch the interval: with
    // reads of 300 ms each, publication comes after the second, at 600 ms.
    if (std::chrono::steady_clock::now() - published >= kAgxMapPublishTime) {
      publish();
      AgxBuildTableIndexes();
      // Taken after the index build, so the time spent building does not count towards the next
      // interval.
      published = std::chrono::steady_clock::now();
    }
  }
  saHpiSessionClose(session);
  {
    // Every listed resource has been read by now, so nothing old is carried over. No table index
    // is rebuilt after this last replacement; a caller that needs the indexes current has to build
    // them.
    std::lock_guard<std::mutex> lock(State().mutex);
    State().resources = InOrder(ids, resources);
    State().devices = InOrder(ids, devices);
    if (whole) State().complete = true;
  }
  // Locks the mutex itself, so it has to come after the block above.
  AgxShowResourceMap();
}

bool AgxResmapComplete() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().complete;
}

// The controller is read before the lock is taken. Erasing and adding then happen under one lock,
// so no reader finds the resource missing in between. It moves to the end of the lists until the
// next fill restores the controller's order.
void AgxResmapUpdateResource(SaHpiSessionIdT session, uint32_t id) {
  bool device = false;
  AgxResourceEntry resource = ReadResource(session, id, device);
  std::lock_guard<std::mutex> lock(State().mutex);
  EraseId(State().resources, id);
  // Erased even when the resource is no device now, since it may have been one at the last read.
  EraseId(State().devices, id);
  if (device) State().devices.push_back(resource);
  State().resources.push_back(std::move(resource));
}

void AgxResmapRemoveResource(uint32_t id) {
  std::lock_guard<std::mutex> lock(State().mutex);
  EraseId(State().resources, id);
  EraseId(State().devices, id);
}

size_t AgxResmapResourceCount() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().resources.size();
}

size_t AgxResmapDeviceCount() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().devices.size();
}

// Returns a snapshot, so the caller can go through it, or call the controller, without holding the
// mutex.
std::vector<AgxResourceEntry> AgxResmapCopyResources() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().resources;
}

std::vector<AgxResourceEntry> AgxResmapCopyDevices() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().devices;
}

namespace {

// One of the maker's devices as the map holds it; the caller holds the
// map's mutex.
const AgxResourceEntry* FindDevice(uint32_t id) {
  // The pointer returned leads into the list itself and is good only until the mutex is released.
  for (const AgxResourceEntry& device : State().devices)
    if (device.id == id) return &device;
  return nullptr;
}

}  // namespace

bool AgxResmapDeviceSensorRdr(uint32_t id, uint32_t sensor, SaHpiRdrT& rdr) {
  std::lock_guard<std::mutex> lock(State().mutex);
  const AgxResourceEntry* device = FindDevice(id);
  if (device == nullptr) return false;
  for (const SaHpiRdrT& r : device->sensor_rdrs) {
    // The list was filled from sensor RDRs alone, so SensorRec is the union member in use and
    // needs no type check. `rdr` is left unchanged when no sensor matches.
    if (r.RdrTypeUnion.SensorRec.Num != sensor) continue;
    rdr = r;
    return true;
  }
  return false;
}

bool AgxResmapHoldsDevice(uint32_t id) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return FindDevice(id) != nullptr;
}

// True means that the map holds a result, not that the text was read: the caller still has to look
// at `field.rv`.
bool AgxResmapDeviceField(uint32_t id, SaHpiIdrFieldTypeT type, AgxHeldField& field) {
  std::lock_guard<std::mutex> lock(State().mutex);
  const AgxResourceEntry* device = FindDevice(id);
  if (device == nullptr || !device->inventory_held) return false;
  switch (type) {
    case SAHPI_IDR_FIELDTYPE_PRODUCT_NAME: field = device->product_name; return true;
    case SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION: field = device->product_version; return true;
    case SAHPI_IDR_FIELDTYPE_ASSET_TAG: field = device->asset_tag; return true;
  }
  // Other field types are not held and have to be read from the controller.
  return false;
}

bool AgxResmapDeviceSensorCount(uint32_t id, uint32_t& count) {
  std::lock_guard<std::mutex> lock(State().mutex);
  const AgxResourceEntry* device = FindDevice(id);
  if (device == nullptr) return false;
  count = static_cast<uint32_t>(device->sensors.size());
  return true;
}

// Searches `resources`, the list whose control states are kept current. Null means that either the
// resource or the control is unknown.
AgxControlEntry* AgxResmapFindControl(uint32_t resource, uint32_t control) {
  for (AgxResourceEntry& r : State().resources) {
    if (r.id != resource) continue;
    for (AgxControlEntry& c : r.controls)
      if (c.number == control) return &c;
  }
  return nullptr;
}

void AgxShowResourceMap() {
  const char* fn = "AgxShowResourceMap";
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const AgxResourceEntry& r : State().resources) {
    snmp_log(LOG_INFO, "AGX : %s : Resource %u stored\n", fn, r.id);
    std::string sensors, controls;
    for (uint32_t n : r.sensors) sensors += std::to_string(n) + ", ";
    for (const AgxControlEntry& c : r.controls) controls += std::to_string(c.number) + ", ";
    snmp_log(LOG_INFO, "AGX : %s : Sensors : %s\n", fn, sensors.c_str());
    snmp_log(LOG_INFO, "AGX : %s : Controls : %s\n", fn, controls.c_str());
  }
}

// The session is not used, since a worker reads with its own. A `fresh` time of 0 turns the age
// check off, so each call on an idle control queues a read.
SaErrorT AgxResmapGetControlState(SaHpiSessionIdT, uint32_t resource, uint32_t control, SaHpiCtrlStateT* out) {
  return AgxResmapGetControlStateHeld(resource, control, out, std::chrono::milliseconds(0));
}

SaErrorT AgxResmapGetControlStateHeld(uint32_t resource, uint32_t control, SaHpiCtrlStateT* out,
                                      std::chrono::milliseconds fresh) {
  MapState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  AgxControlEntry* e = AgxResmapFindControl(resource, control);
  if (e == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Answered before any read is queued: the caller gets the state held now, and what the read
  // brings shows up in a later request.
  if (out != nullptr) *out = e->requested;
  // A pending read needs no second one, and a pending set must keep its status until its worker
  // has settled it.
  if (e->status != kAgxControlIdle) return SA_OK;
  // With `fresh` at 2000 ms, a state read 1500 ms ago is answered as it is, while one read 2500 ms
  // ago is queued for reading.
  if (fresh.count() > 0 && std::chrono::steady_clock::now() - e->read_at < fresh) return SA_OK;
  // Marked before the mutex is released, so that a second request queues no further read and the
  // worker finds the status it expects.
  e->status = kAgxControlReadPending;
  lock.unlock();
  // A full queue: the control is read by a later request.
  if (!AgxWorkSubmit(ControlKey(resource, control),
                     [resource, control](SaHpiSessionIdT session) { return ReadControl(session, resource, control); })) {
    lock.lock();
    // Looked up again because the lists may have changed while the mutex was free. Only a read
    // still pending is taken back; a set that came in meanwhile keeps its status.
    e = AgxResmapFindControl(resource, control);
    if (e != nullptr && e->status == kAgxControlReadPending) e->status = kAgxControlIdle;
  }
  return SA_OK;
}

SaErrorT AgxResmapSetControlState(SaHpiSessionIdT, uint32_t resource, uint32_t control,
                                  const SaHpiCtrlStateT* state) {
  if (state == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  MapState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  AgxControlEntry* e = AgxResmapFindControl(resource, control);
  if (e == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // While a set is pending, `requested` is not yet known to be in the controller and must not
  // become the fallback. From state 1, setting 2 and then 3 before a worker runs leaves `current`
  // at 1, so a set that never gets through goes back to 1 and not to 2.
  if (e->status != kAgxControlSetPending) e->current = e->requested;
  e->requested = *state;
  e->status = kAgxControlSetPending;
  const uint32_t mode = e->mode;
  // Copied because the worker may run after this call has returned, when the caller's state may be
  // gone.
  const SaHpiCtrlStateT wanted = *state;
  lock.unlock();
  auto work = [resource, control, mode, wanted](SaHpiSessionIdT session) -> SaErrorT {
    if (session == 0) {
      std::lock_guard<std::mutex> lock(State().mutex);
      // No session could be had, so the entry goes back to its last known state instead of staying
      // set pending for good.
      DropSet(resource, control);
      return SA_ERR_HPI_NO_RESPONSE;
    }
    // `mark` is false because the entry was marked above, before the work was queued.
    return AgxResmapSetControlStateSync(session, resource, control, mode, wanted, false);
  };
  if (!AgxWorkSubmit(ControlKey(resource, control), work)) {
    snmp_log(LOG_ERR, "AGX : %s : Cannot create control thread\n", "AgxResmapSetControlState");
    // The work was not taken, so the mark is undone here; no worker will do it.
    lock.lock();
    DropSet(resource, control);
    return SA_ERR_HPI_OUT_OF_SPACE;
  }
  return SA_OK;
}

// Waits for the controller. With `mark` it also records the wanted state first, for a direct call;
// without it the entry must already be set pending, as AgxResmapSetControlState leaves it.
SaErrorT AgxResmapSetControlStateSync(SaHpiSessionIdT session, uint32_t resource, uint32_t control, uint32_t mode,
                                      const SaHpiCtrlStateT& state, bool mark) {
  MapState& s = State();
  if (mark) {
    std::lock_guard<std::mutex> lock(s.mutex);
    AgxControlEntry* e = AgxResmapFindControl(resource, control);
    if (e == nullptr) return SA_ERR_HPI_NOT_PRESENT;
    e->requested = state;
    e->status = kAgxControlSetPending;
  }
  const SaErrorT rv = saHpiControlSet(session, resource, control, mode, &state);
  // Refused for its session alone: the caller sets it again in a new one.
  if (rv == SA_ERR_HPI_INVALID_SESSION && !mark) return rv;
  std::lock_guard<std::mutex> lock(s.mutex);
  AgxControlEntry* e = AgxResmapFindControl(resource, control);
  // The resource went away during the call, so there is no entry to settle, and this is answered
  // whatever the controller said.
  if (e == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  if (e->status == kAgxControlSetPending) e->status = kAgxControlIdle;
  if (rv != SA_OK) {
    // SNMP goes back to reading the last state known to be in the controller.
    e->requested = e->current;
    snmp_log(LOG_ERR, "AGX : %s : saHpiControlSetFailed %d\n", "AgxResmapSetControlStateSync", rv);
  } else {
    e->current = state;
  }
  return rv;
}

void AgxResmapNoteControlState(uint32_t resource, uint32_t control, const SaHpiCtrlStateT& state) {
  std::lock_guard<std::mutex> lock(State().mutex);
  AgxControlEntry* e = AgxResmapFindControl(resource, control);
  if (e == nullptr) return;
  // Recorded even under a pending set: if that set fails, this is the state to fall back to.
  e->current = state;
  if (e->status == kAgxControlSetPending) return;  // the pending set decides what is asked for
  e->requested = state;
  // Idle also disarms a pending read: ReadControl then updates `current` alone and leaves
  // `requested` as set here.
  e->status = kAgxControlIdle;
}

AgxSelState AgxSelRefresh(SaHpiSessionIdT session) {
  // Starts at zero and is stored whole, so a value whose call fails reads as 0 and not as the one
  // from the refresh before.
  AgxSelState sel;
  SaHpiEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  if (saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, SAHPI_OLDEST_ENTRY, &prev, &next, &entry, nullptr,
                            nullptr) == SA_OK)
    sel.oldest = entry.EntryId;
  if (saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, SAHPI_NEWEST_ENTRY, &prev, &next, &entry, nullptr,
                            nullptr) == SA_OK)
    sel.newest = entry.EntryId;
  SaHpiEventLogInfoT info{};
  if (saHpiEventLogInfoGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, &info) == SA_OK) sel.entries = info.Entries;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sel = sel;
  }
  std::vector<AgxIndexDescriptor> rows;
  // An empty log, or one whose size could not be read, gives a table without rows.
  if (sel.entries != 0) rows.push_back(AgxIndexDescriptor::Limited(sel.entries));
  g_AgxSelTable.index.ReplaceRows(std::move(rows));
  return sel;
}

AgxSelState AgxSelCurrent() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().sel;
}

uint32_t AgxSelEntryIdOfRow(const AgxSelState& sel, uint32_t row) {
  // The controller numbers its entries 1 up from the oldest until the log
  // overflows; from then on the ids go round the capacity, each entry
  // keeping its own, so the ids follow on from the oldest entry's.
  if (sel.entries == 0 || sel.oldest == 0 || row == 0) return row;
  // With 100 entries and oldest id 41, row 1 gives 41, row 60 gives 100, row 61 goes round to 1
  // and row 100 gives 40. The sum is made in 64 bits because a large id plus a large row could
  // overflow 32.
  return static_cast<uint32_t>((uint64_t{sel.oldest} - 1 + (row - 1)) % sel.entries + 1);
}

SaErrorT AgxSelEventGet(SaHpiSessionIdT session, uint32_t row, SaHpiEventLogEntryT* out) {
  AgxSelState sel = AgxSelCurrent();
  // A row past the entries known: the log may have grown since.
  if (row == 0 || row > sel.entries) sel = AgxSelRefresh(session);
  // Tested again against the refreshed count. Row 0 always ends here, since rows count from 1.
  if (row == 0 || row > sel.entries) return SA_ERR_HPI_NOT_PRESENT;
  SaHpiEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  const SaErrorT rv = saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, AgxSelEntryIdOfRow(sel, row),
                                            &prev, &next, &entry, nullptr, nullptr);
  if (rv == SA_OK && out != nullptr) *out = entry;
  // A failed read can mean that the log has changed, so the bounds are renewed for the next
  // request; this call still answers the failure.
  if (rv != SA_OK || out == nullptr) AgxSelRefresh(session);
  return rv;
}

AgxIpduMap AgxIpduGetMap() {
  AgxIpduMap map;
  WithOwnSession(
      "AgxIpduGetMap",
      [&](SaHpiSessionIdT session) {
        map.valid = ambHpiIpduCountsGet(session, &map.inlets, &map.plugs, &map.phases, &map.branches, &map.outlets,
                                        &map.rcms) == SA_OK;
        // A failed call may have filled some of the counts; the reset makes them all 0 again, the
        // same answer as when no session opens.
        if (!map.valid) map = AgxIpduMap{};
      },
      [] {});
  return map;
}

AgxIpduMap AgxIpduCurrent() {
  std::lock_guard<std::mutex> lock(State().ipdu_mutex);
  return State().ipdu;
}

// Stores the map as given, an invalid one included, so readers of AgxIpduCurrent have to check
// `valid`.
void AgxIpduKeep(const AgxIpduMap& map) {
  std::lock_guard<std::mutex> lock(State().ipdu_mutex);
  State().ipdu = map;
}
