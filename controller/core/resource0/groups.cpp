// Control and sensor groups.
#include "controller/core/resource0/groups.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/eal_log.h"
#include "controller/config/config_store.h"

namespace {

// Applies one value or state to the controls of a named group in list order, computes one
// aggregate from a group's sensors, and loads and saves the list of groups through the
// configuration. Value and state assignments both end in RunMembers, on the caller's thread or on
// a worker started by StartWorker. m_lock guards the run state and is released during a worker's
// pause, so that cancel and progress calls get in. m_membersLock guards the member lists and the
// description; it may be taken while m_lock is held and is not kept across HPI calls.
bool IsUnspecified(uint32_t resourceId) { return resourceId == SAHPI_UNSPECIFIED_RESOURCE_ID; }

// Member lists of a group: a member is its resource id and its instrument
// number (`number`); the same instrument is in a list at most once.
template <class Member>
bool InsertMember(std::vector<Member>& members, uint32_t position, const Member& member, uint32_t Member::*number) {
  // A position equal to the size appends: with three members, 0 to 3 are accepted and 4 is
  // refused.
  if (position > members.size()) return false;
  for (const auto& m : members) {
    // A delay plays no part here, so a control already in the list is refused even when it comes
    // with another delay.
    if (m.ResourceId == member.ResourceId && m.*number == member.*number) return false;
  }
  members.insert(members.begin() + position, member);
  return true;
}

// Returns right after the erase: InsertMember keeps duplicates out, so there is no second match,
// and the iterator is no longer valid for the loop.
template <class Member>
bool RemoveMember(std::vector<Member>& members, uint32_t resourceId, uint32_t instrument, uint32_t Member::*number) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->ResourceId == resourceId && (*it).*number == instrument) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

// Later members move down by one: removing index 1 of A, B, C leaves C at index 1. To remove
// several by index, go from the highest down.
template <class Member>
bool RemoveMemberByIndex(std::vector<Member>& members, uint32_t index) {
  if (index >= members.size()) return false;
  members.erase(members.begin() + index);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// cAmbGroup: members

cAmbGroup::cAmbGroup(std::string name, cAmbGroupServices* services) : m_name(std::move(name)), m_services(services) {}

// The worker's function uses `this`, so the object has to outlive it. The destructor waits for a
// run in progress and does not cancel it.
cAmbGroup::~cAmbGroup() { JoinWorker(); }

// Takes the thread out of m_worker under the lock but joins it with the lock free. The worker
// needs m_lock to start and to come back from a pause, so joining under the lock could wait
// forever.
void cAmbGroup::JoinWorker() {
  std::thread worker;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    worker = std::move(m_worker);
  }
  // A thread cannot join itself, so a call from the worker detaches it instead. A std::thread that
  // is still joinable when destroyed ends the program.
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
  if (worker.joinable()) worker.detach();
}

std::string cAmbGroup::Description() {
  std::lock_guard<std::mutex> g(m_membersLock);
  return m_description;
}

void cAmbGroup::SetDescription(const std::string& description) {
  std::lock_guard<std::mutex> g(m_membersLock);
  m_description = description;
}

bool cAmbGroup::InsertSensor(uint32_t position, uint32_t resourceId, uint32_t sensorNumber) {
  std::lock_guard<std::mutex> g(m_membersLock);
  return InsertMember(m_sensors, position, SensorMember{resourceId, sensorNumber}, &SensorMember::SensorNumber);
}

bool cAmbGroup::InsertControl(uint32_t position, uint32_t resourceId, uint32_t controlNumber, uint32_t delayMs) {
  std::lock_guard<std::mutex> g(m_membersLock);
  return InsertMember(m_controls, position, ControlMember{resourceId, controlNumber, delayMs},
                      &ControlMember::ControlNumber);
}

bool cAmbGroup::RemoveSensor(uint32_t resourceId, uint32_t sensorNumber) {
  std::lock_guard<std::mutex> g(m_membersLock);
  return RemoveMember(m_sensors, resourceId, sensorNumber, &SensorMember::SensorNumber);
}

bool cAmbGroup::RemoveSensorByIndex(uint32_t index) {
  std::lock_guard<std::mutex> g(m_membersLock);
  return RemoveMemberByIndex(m_sensors, index);
}

bool cAmbGroup::RemoveControl(uint32_t resourceId, uint32_t controlNumber) {
  std::lock_guard<std::mutex> g(m_membersLock);
  return RemoveMember(m_controls, resourceId, controlNumber, &ControlMember::ControlNumber);
}

bool cAmbGroup::RemoveControlByIndex(uint32_t index) {
  std::lock_guard<std::mutex> g(m_membersLock);
  return RemoveMemberByIndex(m_controls, index);
}

std::vector<cAmbGroup::ControlMember> cAmbGroup::Controls() {
  std::lock_guard<std::mutex> g(m_membersLock);
  return m_controls;
}

std::vector<cAmbGroup::SensorMember> cAmbGroup::SensorMembers() {
  std::lock_guard<std::mutex> g(m_membersLock);
  return m_sensors;
}

// ---------------------------------------------------------------------------
// cAmbGroup: control assignment

void cAmbGroup::Pause(std::unique_lock<std::recursive_mutex>& lock, uint32_t delayMs) {
  // A zero delay keeps the lock, so in a group without delays no cancel or progress call gets in
  // between two members.
  if (delayMs == 0) return;
  if (m_running) {
    // One wait; a cancel (also one that came while the lock was free before
    // the pause) or a clock jump ends the pause early.
    if (m_cancelRequested) return;
    const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(delayMs);
    // Frees m_lock during the wait, which lets CancelAsynchronous and GetAsynchronousProgress in,
    // and holds it again on return. The CancelTest that follows in RunMembers tells a cancel from
    // a passed deadline.
    m_wakeUp.wait_until(lock, deadline);
  } else {
    // Without an asynchronous run the caller's thread sleeps with m_lock held. 2500 ms becomes 2 s
    // and 500000000 ns.
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(delayMs / 1000);
    ts.tv_nsec = static_cast<long>(delayMs % 1000) * 1000000L;
    // A signal can end nanosleep early; it then stores the time left in ts, and the loop sleeps
    // only for that rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
}

// Both flags must be set, so a cancel request left from an earlier run does not stop a synchronous
// assignment, which does not set m_running itself.
bool cAmbGroup::CancelTest(SaErrorT* error) {
  if (m_running && m_cancelRequested) {
    m_running = false;
    if (error != nullptr) *error = SA_ERR_HPI_TIMEOUT;
    return true;
  }
  return false;
}

// Common loop of RunValue and RunState, entered with m_lock held. A failing member does not stop
// the others: the call then returns false and *error holds the code of the last failure, even if
// later members succeed. An empty list, a closed session or a cancel ends the run early. Each way
// out clears m_running, which progress calls read as the end of the run.
bool cAmbGroup::RunMembers(std::unique_lock<std::recursive_mutex>& lock, SaHpiSessionIdT session, SaErrorT* error,
                           const std::function<SaErrorT(const ControlMember&)>& apply) {
  SaErrorT err = SA_OK;
  // A copy, so members inserted or removed during a pause do not disturb the loop; such changes
  // take effect in the next run.
  const std::vector<ControlMember> members = Controls();
  if (members.empty()) {
    m_running = false;
    if (error != nullptr) *error = SA_ERR_HPI_INVALID_STATE;
    return false;
  }
  m_progress = 0;
  bool result = true;
  for (const ControlMember& m : members) {
    // Asked again before each member, because the session may close during a pause.
    if (!m_services->SessionOpen(session)) {
      eal_log(EAL_ZONE_WARNING, "cAmbGroup: the session of the assignment to group %s has closed, stopped\n",
              m_name.c_str());
      m_running = false;
      if (error != nullptr) *error = SA_ERR_HPI_INVALID_SESSION;
      return false;
    }
    // Counts as a failure without any HPI call. Failed members are followed by no pause and do not
    // add to m_progress.
    if (IsUnspecified(m.ResourceId)) {
      result = false;
      err = SA_ERR_HPI_INVALID_STATE;
      continue;
    }
    const SaErrorT rv = apply(m);
    if (rv != SA_OK) {
      result = false;
      err = rv;
      continue;
    }
    // The delay spaces the members: the run ends as soon as its last
    // member has switched.
    if (&m != &members.back()) Pause(lock, m.DelayMs);
    ++m_progress;
    if (CancelTest(error)) return false;
  }
  m_running = false;
  if (error != nullptr) *error = err;
  return result;
}

// Converts the value once into two forms, d for analog controls and the 32-bit n for the others.
// The function given to RunMembers then picks one by the type of each control.
bool cAmbGroup::RunValue(std::unique_lock<std::recursive_mutex>& lock, SaHpiSessionIdT session,
                         const cAmbHpiSensorReadingT& value, SaErrorT* error) {
  if (!value.IsSupported()) {
    eal_log(EAL_ZONE_ERROR, "cAmbGroup::AssignToControlGroup: !IsSupported() in the value\n");
    m_running = false;
    if (error != nullptr) *error = SA_ERR_HPI_INVALID_PARAMS;
    return false;
  }
  double d = 0;
  uint32_t n = 0;
  switch (value.Type) {
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      d = static_cast<double>(value.Value.SensorUint64);
      n = static_cast<uint32_t>(value.Value.SensorUint64);
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: {
      d = value.Value.SensorFloat64;
      // Truncation toward zero, kept inside the 64-bit range.
      double t = d;
      int64_t i = 0;
      // Only NaN differs from itself. It and out-of-range values are sorted out first, because
      // converting them to int64_t is undefined. The upper bound is 2^63 once rounded to a double,
      // hence the >=.
      if (t != t) {
        i = 0;
      } else if (t >= 9223372036854775807.0) {
        i = INT64_MAX;
      } else if (t <= -9223372036854775808.0) {
        i = INT64_MIN;
      } else {
        i = static_cast<int64_t>(t);
      }
      // Keeps the low 32 bits: 3.9 gives 3, -2.7 gives -2 and so 0xFFFFFFFE, and 1e10 gives
      // 10000000000 - 2 * 4294967296 = 1410065408.
      n = static_cast<uint32_t>(static_cast<uint64_t>(i));
      break;
    }
    default:
      d = static_cast<double>(value.Value.SensorInt64);
      n = static_cast<uint32_t>(static_cast<uint64_t>(value.Value.SensorInt64));
      break;
  }
  return RunMembers(lock, session, error, [&](const ControlMember& m) {
    SaHpiCtrlStateT state{};
    SaErrorT rv = m_services->saHpiControlTypeGet(session, m.ResourceId, m.ControlNumber, &state.Type);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbGroup::AssignToControlGroup (val): saHpiControlTypeGet(%d,%d) returned %d\n",
              static_cast<int>(m.ResourceId), static_cast<int>(m.ControlNumber), rv);
      return rv;
    }
    if (state.Type == SAHPI_CTRL_TYPE_ANALOG) {
      // The caller's session: a group never lends its caller more rights.
      rv = m_services->ambHpiControlAnalogFloatSet(session, m.ResourceId, m.ControlNumber, SAHPI_CTRL_MODE_MANUAL, d);
      // If the floating-point call fails, the control is still tried with n through
      // saHpiControlSet below, and the result of that second call is the one that counts.
      if (rv == SA_OK) return SA_OK;
      eal_log(EAL_ZONE_ERROR, "cHpdlExpression::AssignToControl: ambHpiControlAnalogFloatSet(%d,%d) returned %d\n",
              static_cast<int>(m.ResourceId), static_cast<int>(m.ControlNumber), rv);
    }
    std::memcpy(&state.StateUnion, &n, sizeof(n));
    rv = m_services->saHpiControlSet(session, m.ResourceId, m.ControlNumber, SAHPI_CTRL_MODE_MANUAL, &state);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbGroup::AssignToControlGroup (val): saHpiControlSet(%d, %d) returned %d\n",
              static_cast<int>(m.ResourceId), static_cast<int>(m.ControlNumber), rv);
    }
    return rv;
  });
}

bool cAmbGroup::RunState(std::unique_lock<std::recursive_mutex>& lock, SaHpiSessionIdT session, SaHpiCtrlModeT mode,
                         const SaHpiCtrlStateT* state, SaErrorT* error) {
  // A copy, because its Type is overwritten for each member. A null `state` is handed on as null
  // and needs no type lookup.
  SaHpiCtrlStateT local{};
  if (state != nullptr) local = *state;
  return RunMembers(lock, session, error, [&](const ControlMember& m) {
    SaErrorT rv;
    if (state != nullptr) {
      // The type comes from the control itself, so the Type set by the caller is not used. The
      // union keeps the caller's contents for each member.
      rv = m_services->saHpiControlTypeGet(session, m.ResourceId, m.ControlNumber, &local.Type);
      if (rv != SA_OK) {
        eal_log(EAL_ZONE_ERROR, "cAmbGroup::AssignToControlGroup (state): saHpiControlTypeGet(%d,%d) returned %d\n",
                static_cast<int>(m.ResourceId), static_cast<int>(m.ControlNumber), rv);
        return rv;
      }
    }
    rv = m_services->saHpiControlSet(session, m.ResourceId, m.ControlNumber, mode, state != nullptr ? &local : nullptr);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbGroup::AssignToControlGroup (state): saHpiControlSet(%d, %d) returned %d\n",
              static_cast<int>(m.ResourceId), static_cast<int>(m.ControlNumber), rv);
    }
    return rv;
  });
}

// Runs on the caller's thread and returns when the members are done. With no worker run in
// progress the pauses keep m_lock, so other calls that need it wait until the end.
bool cAmbGroup::AssignToControlGroup(SaHpiSessionIdT session, const cAmbHpiSensorReadingT& value, SaErrorT* error) {
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  SaErrorT err = SA_OK;
  bool ok = RunValue(lock, session, value, &err);
  if (error != nullptr) *error = err;
  return ok;
}

bool cAmbGroup::AssignToControlGroup(SaHpiSessionIdT session, SaHpiCtrlModeT mode, const SaHpiCtrlStateT* state,
                                     SaErrorT* error) {
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  SaErrorT err = SA_OK;
  bool ok = RunState(lock, session, mode, state, &err);
  if (error != nullptr) *error = err;
  return ok;
}

// Starts `run` on a new worker; the caller must hold m_lock. A group without controls or with an
// unfinished run is refused. m_workerBusy stays set until `run` has returned, and the old worker
// needs the lock no more after clearing it, so the join below cannot deadlock.
bool cAmbGroup::StartWorker(SaErrorT* error, std::function<void(std::unique_lock<std::recursive_mutex>&)> run) {
  if (Controls().empty() || m_running || m_workerBusy) {
    if (error != nullptr) *error = SA_ERR_HPI_INVALID_STATE;
    return false;
  }
  // Cleared here so that a cancel of an earlier run does not end the new one.
  m_cancelRequested = false;
  m_running = true;
  m_workerBusy = true;
  // The previous worker has finished its run (m_workerBusy was false).
  if (m_worker.joinable()) m_worker.join();
  m_progress = 0;
  // The thread waits at m_lock until the caller releases it, so it finds the flags and m_progress
  // set. `run` receives the lock object because Pause has to release it.
  m_worker = std::thread([this, run = std::move(run)]() {
    std::unique_lock<std::recursive_mutex> l(m_lock);
    run(l);
    m_workerBusy = false;
  });
  return true;
}

bool cAmbGroup::AssignToControlGroupAsynchronous(SaHpiSessionIdT session, const cAmbHpiSensorReadingT& value,
                                                 SaErrorT* error) {
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  // RunValue makes the same check, but its error would only reach m_lastResult. Here the caller
  // gets it at once and no thread starts.
  if (!value.IsSupported()) {
    eal_log(EAL_ZONE_ERROR, "cAmbGroup::AssignToControlGroup: !IsSupported() in the value\n");
    if (error != nullptr) *error = SA_ERR_HPI_INVALID_PARAMS;
    return false;
  }
  return StartWorker(error, [this, session, value](std::unique_lock<std::recursive_mutex>& l) {
    RunValue(l, session, value, &m_lastResult);
  });
}

bool cAmbGroup::AssignStateToControlGroupAsynchronous(SaHpiSessionIdT session, SaHpiCtrlModeT mode,
                                                      const SaHpiCtrlStateT* state, SaErrorT* error) {
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  const bool hasState = state != nullptr;
  // Copied because the caller's state may be gone by the time the worker reads it. hasState keeps
  // a null pointer apart from a zeroed state.
  SaHpiCtrlStateT request{};
  if (hasState) request = *state;
  return StartWorker(error, [this, session, mode, hasState, request](std::unique_lock<std::recursive_mutex>& l) {
    RunState(l, session, mode, hasState ? &request : nullptr, &m_lastResult);
  });
}

// Only requests the end: it wakes a pausing worker and returns without waiting for it. With no run
// in progress it returns false and leaves the flag alone.
bool cAmbGroup::CancelAsynchronous() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const bool running = m_running;
  if (running) {
    m_cancelRequested = true;
    m_wakeUp.notify_all();
  }
  return running;
}

// While a run is in progress *result is left untouched. Afterwards *done equals *total whatever
// the outcome, so *result has to be checked for success; a cancelled run leaves SA_ERR_HPI_TIMEOUT
// there. The total is the present size of the list, not the size when the run began.
bool cAmbGroup::GetAsynchronousProgress(uint32_t* done, uint32_t* total, SaErrorT* result) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  const uint32_t count = static_cast<uint32_t>(Controls().size());
  if (m_running) {
    if (done != nullptr) *done = m_progress;
    if (total != nullptr) *total = count;
  } else {
    if (done != nullptr) *done = count;
    if (total != nullptr) *total = count;
    if (result != nullptr) *result = m_lastResult;
  }
  return true;
}

// ---------------------------------------------------------------------------
// cAmbGroup: sensor aggregate

bool cAmbGroup::EvaluateSensorGroup(cAmbHpiSensorReadingT* result, uint32_t operation, SaHpiSessionIdT session) {
  cAmbHpiSensorReadingT out;
  cAmbHpiSensorReadingT acc;
  cAmbHpiSensorReadingT sum;
  uint64_t readCount = 0;
  uint64_t supportedCount = 0;
  uint16_t stateAcc = 0;
  bool firstState = true;
  bool first = true;
  // Goes through a copy of the list, so it can be edited during slow reads. A sensor that cannot
  // be read is logged and left out; it does not fail the aggregate.
  for (const SensorMember& m : SensorMembers()) {
    SaHpiSensorReadingT raw{};
    SaHpiEventStateT state = 0;
    SaErrorT rv = m_services->saHpiSensorReadingGet(session, m.ResourceId, m.SensorNumber, &raw, &state);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cHpdlExpression::EvaluateSensor: saHpiSensorReadingGet(%d,%d) returned %d\n",
              static_cast<int>(m.ResourceId), static_cast<int>(m.SensorNumber), rv);
      continue;
    }
    ++readCount;
    // State operations use only the event state, so a sensor with an unsupported reading still
    // takes part. The first state is taken as it is, since an AND starting from 0 would stay 0.
    // States 0x03 and 0x06 give 0x02 for AND, 0x07 for OR and 0x05 for XOR.
    if (operation == kAmbGroupOpStateAnd || operation == kAmbGroupOpStateOr || operation == kAmbGroupOpStateXor) {
      if (firstState) {
        stateAcc = state;
      } else if (operation == kAmbGroupOpStateAnd) {
        stateAcc &= state;
      } else if (operation == kAmbGroupOpStateOr) {
        stateAcc |= state;
      } else {
        stateAcc ^= state;
      }
      firstState = false;
      continue;
    }
    const cAmbHpiSensorReadingT reading(raw);
    if (!reading.IsSupported()) continue;
    ++supportedCount;
    switch (operation) {
      case kAmbGroupOpTotal:
      case kAmbGroupOpAverage:
        // The first supported reading replaces acc, so the default-constructed value never enters
        // the sum.
        acc = first ? reading : acc + reading;
        break;
      case kAmbGroupOpMinimum:
        if (first) {
          acc = reading;
        } else {
          // The comparison yields a reading too, with 1 for true. If that result is unsupported,
          // acc stays as it is.
          cAmbHpiSensorReadingT less = reading < acc;
          if (less.IsSupported() && less.Value.SensorInt64 == 1) acc = reading;
        }
        break;
      case kAmbGroupOpMaximum:
        if (first) {
          acc = reading;
        } else {
          cAmbHpiSensorReadingT greater = reading > acc;
          if (greater.IsSupported() && greater.Value.SensorInt64 == 1) acc = reading;
        }
        break;
      case kAmbGroupOpSquareTotal:
        acc = first ? reading * reading : acc + reading * reading;
        break;
      case kAmbGroupOpDispersion:
        acc = first ? reading * reading : acc + reading * reading;
        sum = first ? reading : sum + reading;
        break;
      default:
        break;
    }
    first = false;
  }
  switch (operation) {
    case kAmbGroupOpCount:
      // Counts supported readings, while the state count takes each successful read. Of three
      // sensors, one failing and one unsupported, this gives 1 and the state count 2.
      out = cAmbHpiSensorReadingT::FromUint64(supportedCount);
      break;
    case kAmbGroupOpStateCount:
      out = cAmbHpiSensorReadingT::FromUint64(readCount);
      break;
    case kAmbGroupOpStateAnd:
    case kAmbGroupOpStateOr:
    case kAmbGroupOpStateXor:
      out = cAmbHpiSensorReadingT::FromInt64(stateAcc);
      break;
    case kAmbGroupOpTotal:
    case kAmbGroupOpMinimum:
    case kAmbGroupOpMaximum:
    case kAmbGroupOpSquareTotal:
      out = acc;
      break;
    case kAmbGroupOpAverage:
      // Without a supported reading there is no division and `out` keeps its default. Readings 10
      // and 20 give 30 / 2 = 15.
      if (supportedCount != 0) out = acc / cAmbHpiSensorReadingT::FromUint64(supportedCount);
      break;
    case kAmbGroupOpDispersion:
      if (supportedCount != 0) {
        const cAmbHpiSensorReadingT count = cAmbHpiSensorReadingT::FromUint64(supportedCount);
        const cAmbHpiSensorReadingT mean = sum / count;
        // Mean of the squares less the square of the mean: readings 2 and 4 give 20 / 2 - 3 * 3 =
        // 1.
        out = acc / count - mean * mean;
      }
      break;
    default:
      break;
  }
  if (result != nullptr) *result = out;
  return out.IsSupported();
}

// ---------------------------------------------------------------------------
// cAmbGroupList

cAmbGroupList::cAmbGroupList(cAmbGroupServices* services, cAmbConfig* config)
    : m_services(services), m_config(config) {}

// Callers here hold cAmbConfig::Mutex() for as long as they use the returned reference.
cAmbConfig& cAmbGroupList::Config() { return m_config != nullptr ? *m_config : g_AmbConfig; }

// Builds the new groups from a copy of the records and only then swaps the whole list, so other
// calls see the old list or the new one, never a part. A group that a caller still holds lives on
// outside the list.
bool cAmbGroupList::LoadFromConfig() {
  std::vector<cAmbGroupConfig> records;
  {
    std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
    records = Config().Groups;
  }
  std::vector<std::shared_ptr<cAmbGroup>> groups;
  for (const auto& r : records) {
    auto g = std::make_shared<cAmbGroup>(r.Name, m_services);
    g->SetDescription(r.Description);
    for (const auto& c : r.Controls) {
      // Inserting at the current size appends, which keeps the configured order. Of duplicate
      // entries the first one stays.
      g->InsertControl(static_cast<uint32_t>(g->Controls().size()), c.ResourceId, c.Number,
                       static_cast<uint32_t>(c.DelayInMs));
    }
    for (const auto& s : r.Sensors) {
      g->InsertSensor(static_cast<uint32_t>(g->SensorMembers().size()), s.ResourceId, s.Number);
    }
    groups.push_back(std::move(g));
  }
  std::vector<std::shared_ptr<cAmbGroup>> old;
  {
    std::lock_guard<std::mutex> l(m_listLock);
    // Dropping the last reference runs the group's destructor, which may wait for a worker; under
    // m_listLock that would block the other list calls.
    old.swap(m_groups);
    m_groups = std::move(groups);
  }
  return true;  // `old` is released outside the list lock
}

// Returns the existing group, members included, if the name is taken. Search and append share one
// lock, so two callers cannot both add the same name.
std::shared_ptr<cAmbGroup> cAmbGroupList::Create(const std::string& name) {
  std::lock_guard<std::mutex> l(m_listLock);
  for (const auto& g : m_groups) {
    if (g->Name() == name) return g;
  }
  auto g = std::make_shared<cAmbGroup>(name, m_services);
  m_groups.push_back(g);
  return g;
}

std::shared_ptr<cAmbGroup> cAmbGroupList::FindByName(const std::string& name) {
  std::lock_guard<std::mutex> l(m_listLock);
  for (const auto& g : m_groups) {
    if (g->Name() == name) return g;
  }
  return nullptr;
}

// With three groups, index 2 sets *last to true; index 3 returns null and leaves *last untouched.
std::shared_ptr<cAmbGroup> cAmbGroupList::GetByIndex(uint32_t index, bool* last) {
  std::lock_guard<std::mutex> l(m_listLock);
  if (index >= m_groups.size()) return nullptr;
  if (last != nullptr) *last = index + 1 == m_groups.size();
  return m_groups[index];
}

// Takes the group off the list under the lock and joins its worker after releasing it. The join is
// explicit because another shared_ptr may keep the group alive, and then its destructor would not
// run here.
bool cAmbGroupList::Delete(const std::string& name) {
  std::shared_ptr<cAmbGroup> removed;
  {
    std::lock_guard<std::mutex> l(m_listLock);
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
      if ((*it)->Name() == name) {
        removed = *it;
        m_groups.erase(it);
        break;
      }
    }
  }
  if (!removed) return false;
  removed->JoinWorker();  // a running assignment is not cancelled
  return true;
}

size_t cAmbGroupList::Count() {
  std::lock_guard<std::mutex> l(m_listLock);
  return m_groups.size();
}

// Reads the groups from a copy of the list and takes the configuration mutex last. As in
// LoadFromConfig, m_listLock and that mutex are never held together, so the two cannot deadlock.
bool cAmbGroupList::SaveToConfig() {
  std::vector<std::shared_ptr<cAmbGroup>> groups;
  {
    std::lock_guard<std::mutex> l(m_listLock);
    groups = m_groups;
  }
  std::vector<cAmbGroupConfig> records;
  for (const auto& g : groups) {
    cAmbGroupConfig r;
    r.Name = g->Name();
    r.Description = g->Description();
    for (const auto& c : g->Controls()) {
      cAmbGroupConfig::ControlGroup cg;
      cg.ResourceId = c.ResourceId;
      cg.Number = c.ControlNumber;
      cg.DelayInMs = static_cast<int32_t>(c.DelayMs);
      r.Controls.push_back(cg);
    }
    for (const auto& s : g->SensorMembers()) {
      cAmbGroupConfig::SensorGroup sg;
      sg.ResourceId = s.ResourceId;
      sg.Number = s.SensorNumber;
      r.Sensors.push_back(sg);
    }
    records.push_back(std::move(r));
  }
  std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
  Config().Groups = std::move(records);
  Config().SaveGroups();
  return true;
}
