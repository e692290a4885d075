// Polling thread, event evaluation and posting, subscriber queues.
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <limits>

#include "common/eal_log.h"
#include "controller/core/device/local_subsystem.h"

namespace {

constexpr int64_t kNsPerMs = 1000000;
// Longest single wait; a longer one is split (the loop re-checks its state).
constexpr int64_t kMaxWaitMs = 3600LL * 1000;

// Due times and deadlines use this clock, so setting the system time does not shift them.
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Event timestamps need calendar time, unlike the polling schedule; the value is in nanoseconds
// but has microsecond resolution.
SaHpiTimeT WallClockNs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<SaHpiTimeT>(tv.tv_sec) * 1000000000LL + static_cast<SaHpiTimeT>(tv.tv_usec) * 1000LL;
}

// start + intervalMs in ns, saturated.
int64_t AddInterval(int64_t start, uint64_t intervalMs) {
  // Comparing against the room left, rather than multiplying first, keeps the test itself from
  // overflowing. With 5,000,000 ns left below the maximum, 5 ms still fits and 6 ms yields the
  // maximum. The start must not be negative.
  const uint64_t room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - start);
  if (intervalMs > room / kNsPerMs) return std::numeric_limits<int64_t>::max();
  return start + static_cast<int64_t>(intervalMs) * kNsPerMs;
}

// The sensor's name for a "%.*s" log argument: the trace lines of every
// polling pass print it without building a string each time.
int NameLength(const cAmbLocalSignal& s) { return static_cast<int>(s.Rdr.IdString.DataLength); }
// Print this together with NameLength, since the length comes from DataLength and not from a
// terminator.
const char* NameData(const cAmbLocalSignal& s) { return reinterpret_cast<const char*>(s.Rdr.IdString.Data); }

// Ties a threshold state bit to its severity and, through a member pointer, to the threshold value
// that HandleSensorReading attaches to the event.
struct ThresholdEventRow {
  SaHpiEventStateT bit;
  SaHpiSeverityT severity;
  SaHpiSensorReadingT SaHpiSensorThresholdsT::*threshold;
};

// Order in which the events of one threshold evaluation are posted.
constexpr ThresholdEventRow kThresholdEvents[] = {
    {SAHPI_ES_UPPER_MINOR, SAHPI_MINOR, &SaHpiSensorThresholdsT::UpMinor},
    {SAHPI_ES_LOWER_MINOR, SAHPI_MINOR, &SaHpiSensorThresholdsT::LowMinor},
    {SAHPI_ES_UPPER_MAJOR, SAHPI_MAJOR, &SaHpiSensorThresholdsT::UpMajor},
    {SAHPI_ES_LOWER_MAJOR, SAHPI_MAJOR, &SaHpiSensorThresholdsT::LowMajor},
    {SAHPI_ES_UPPER_CRIT, SAHPI_CRITICAL, &SaHpiSensorThresholdsT::UpCritical},
    {SAHPI_ES_LOWER_CRIT, SAHPI_CRITICAL, &SaHpiSensorThresholdsT::LowCritical},
};

}  // namespace

// ---------------------------------------------------------------------------
// Polling thread
// ---------------------------------------------------------------------------
void cAmbLocalSubsystem::SensorPollingThread(cAmbLocalSubsystem* self) {
  eal_log(EAL_ZONE_INFO, "Started SensorPollingThread for subsystem %s\n", self->m_name.c_str());
  // The lock is held through the whole pass and given up in the waits or the explicit unlock
  // below, so other callers get their turn between passes.
  std::unique_lock<amb::cAmbRecursiveLock> lk(self->m_lock);
  int64_t next = 0;
  while (!self->m_terminating) {
    next = self->PollSensors(next);
    // PollSensors returns 0 when it stops for termination; without this test the thread would go
    // on to the wait that has no time limit.
    if (self->m_terminating) break;
    const int64_t now = MonotonicNs();
    if (next != 0 && now < next) {
      int64_t ms = (next - now) / kNsPerMs;
      if (ms > kMaxWaitMs) ms = kMaxWaitMs;
      // The division rounds down, so 1 ms is added to avoid waking before the due time: with 2.4
      // ms left, ms is 2 and the wait lasts 3 ms. Waking early would just cost a pass that finds
      // nothing due.
      self->m_wakeUp.wait_until(lk, std::chrono::system_clock::now() + std::chrono::milliseconds(ms + 1));
    } else if (next != 0) {
      // A pass hit the read limit or a sensor is overdue: let other callers
      // in before the next pass.
      lk.unlock();
      lk.lock();
    } else {
      // With no due time to aim for, the thread sleeps until m_wakeUp is notified.
      self->m_wakeUp.wait(lk);
    }
  }
}

// Makes one pass over the sensors, reading those that are due, and returns the monotonic time in
// nanoseconds at which the next pass should start, or 0 if there is none or termination has begun.
// The hint is the result of the previous pass.
int64_t cAmbLocalSubsystem::PollSensors(int64_t hint) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  const int64_t start = MonotonicNs();
  eal_log(EAL_ZONE_TRACE, "%lld: Poll started at %p\n", static_cast<long long>(start / kNsPerMs),
          static_cast<void*>(this));
  // A hint still in the future stays the upper bound for the result; one already reached is
  // dropped and the time is rebuilt from the sensors. With start at 3000 ms a hint of 5000 ms is
  // kept, but with start at 5000 ms it becomes 0.
  int64_t earliest = start < hint ? hint : 0;
  int32_t read = 0;
  for (size_t d = 0; d < m_devices.size(); ++d) {
    // The shared pointers are copied and the loops go by index because the lock is recursive: a
    // callback on this thread can re-enter the subsystem, and the device and signal must outlive
    // that.
    const std::shared_ptr<cAmbLocalDevice> device = m_devices[d];
    if (!device) continue;
    for (size_t k = 0; k < device->Signals.size(); ++k) {
      const std::shared_ptr<cAmbLocalSignal> signal = device->Signals[k];
      if (!signal || !signal->IsSensor() || signal->PollingInterval == 0 || !signal->Enabled) continue;
      cAmbLocalSignal& s = *signal;
      if (m_terminating) return 0;
      // Counted from the start of the pass, not from the previous due time, so a late pass causes
      // no burst of catch-up reads, and sensors with equal intervals read in one pass fall due
      // together.
      const int64_t due = AddInterval(start, s.PollingInterval);
      // A sensor without a schedule joins a pass already planned if its own interval would not end
      // sooner. With start 1000 ms and earliest 2500 ms, an interval of 2000 ms gives 3000, so its
      // first read moves to 2500; an interval of 1000 ms gives 2000, so it counts as due now.
      if (s.NextPollTime == 0 && earliest != 0 && due >= earliest) s.NextPollTime = earliest;
      if (start < s.NextPollTime) {
        eal_log(EAL_ZONE_TRACE, "Sensor %d: (%.*s): next: %lld\n", static_cast<int>(s.Number), NameLength(s),
                NameData(s), static_cast<long long>(s.NextPollTime / kNsPerMs));
      } else if (read < ReadLimit) {
        // Sensors that are due but beyond ReadLimit do not get here; they keep their old time and
        // so are still due in the next pass.
        s.NextPollTime = due;
        eal_log(EAL_ZONE_TRACE, "Poll sensor %d: (%.*s) current: %lld, next: %lld\n", static_cast<int>(s.Number),
                NameLength(s), NameData(s), static_cast<long long>(MonotonicNs() / kNsPerMs),
                static_cast<long long>(s.NextPollTime / kNsPerMs));
        SaHpiSensorReadingT reading{};
        SaHpiEventStateT state = 0;
        const SaErrorT err = s.ReadValue(&reading, &state);
        if (err == SA_OK) {
          // Runs before the notifications below because, for a threshold sensor, it replaces state
          // with the delay-filtered state, which is what the owner and the callbacks should see.
          HandleSensorReading(device, signal, &reading, &state);
        } else {
          // Whatever a failed driver left in the reading is not a value.
          std::memset(&reading, 0, sizeof(reading));
          reading.IsSupported = SAHPI_FALSE;
        }
        ++read;
        // A sensor that is not present is kept from the owner, but the reading callbacks below
        // still run and get an unsupported reading.
        if (err != SA_ERR_HPI_NOT_PRESENT) {
          if (cAmbLowInterfaceOwner* owner = LowInterfaceOwner()) {
            owner->OnSensorPolled(this, device->ResourceId, s.SensorRec().Num, reading, state, err);
          }
        }
        // Copy: a callback may unregister itself.
        const std::vector<cAmbSensorCallbackInterface*> callbacks(s.ReadingCallbacks.begin(),
                                                                  s.ReadingCallbacks.end());
        for (cAmbSensorCallbackInterface* cb : callbacks) {
          // Looks in the live set again, since an earlier callback in this loop may have
          // unregistered this one, and its object may be gone.
          if (s.ReadingCallbacks.count(cb) != 0) cb->OnReading(reading, state);
        }
      }
      // Termination may have begun during the read or the callbacks; the remaining sensors are
      // then left alone.
      if (m_terminating) return 0;
      if (earliest == 0 || s.NextPollTime < earliest) earliest = s.NextPollTime;
    }
  }
  eal_log(EAL_ZONE_TRACE, "%lld: :Poll complete at %p, next poll at %lld\n",
          static_cast<long long>(MonotonicNs() / kNsPerMs), static_cast<void*>(this),
          static_cast<long long>(earliest / kNsPerMs));
  return earliest;
}

// ---------------------------------------------------------------------------
// Event states to events
// ---------------------------------------------------------------------------
SaHpiEventStateT cAmbLocalSubsystem::ApplyStateDelays(cAmbLocalSignal& s, SaHpiEventStateT n) {
  // Returns the bits that differ from the last reported state and may be posted now, and leaves
  // the matching state in FilteredEventState. Without delays the new state goes through unchanged.
  if (!s.DelaysActive) {
    s.FilteredEventState = n;
    return static_cast<SaHpiEventStateT>(n ^ s.ReportedEventState);
  }
  SaHpiEventStateT changed = static_cast<SaHpiEventStateT>(n ^ s.ReportedEventState);
  const uint32_t step = static_cast<uint32_t>(s.PollingInterval);
  for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
    const SaHpiEventStateT bit = static_cast<SaHpiEventStateT>(1u << i);
    if (!(changed & bit)) {
      // A bit that is back at its reported value loses the time it had gathered, so a flickering
      // state has to start its delay afresh.
      s.DelayTimers[i] = 0;
      continue;
    }
    const uint32_t delay = (n & bit) ? s.AssertionDelays[i] : s.DeassertionDelays[i];
    // Time is counted in polling intervals, not measured. With a delay of 2500 and an interval of
    // 1000 the timer goes 0, 1000, 2000, 3000 over three readings, and the fourth lets the change
    // through. A delay of 0 passes at once. The addition saturates so that a long delay cannot
    // wrap the timer back to a small value.
    if (s.DelayTimers[i] < delay) {
      const uint32_t t = s.DelayTimers[i];
      s.DelayTimers[i] = (t > std::numeric_limits<uint32_t>::max() - step) ? std::numeric_limits<uint32_t>::max()
                                                                           : t + step;
      changed &= static_cast<SaHpiEventStateT>(~bit);
    } else {
      s.DelayTimers[i] = 0;
    }
  }
  // Bits still held back were removed from changed, so they keep their reported value here. With
  // 0x0 reported and 0x3 read, if just 0x1 has served its delay, the filtered state is 0x1.
  s.FilteredEventState = static_cast<SaHpiEventStateT>(s.ReportedEventState ^ changed);
  return changed;
}

void cAmbLocalSubsystem::PostSensorEvent(const std::shared_ptr<cAmbLocalDevice>& device,
                                         const std::shared_ptr<cAmbLocalSignal>& signal, SaHpiEventStateT bit,
                                         SaHpiSeverityT severity, SaHpiEventStateT previous,
                                         SaHpiEventStateT current, const SaHpiSensorReadingT* reading,
                                         const SaHpiSensorReadingT* threshold) {
  const cAmbLocalSignal& s = *signal;
  SaHpiEventT e{};
  // The device passed in takes precedence, then the signal's owner; 0 is used when neither is
  // known.
  e.Source = device ? device->ResourceId : s.Owner != nullptr ? s.Owner->ResourceId : 0;
  e.EventType = SAHPI_ET_SENSOR;
  e.Timestamp = WallClockNs();
  e.Severity = severity;
  SaHpiSensorEventT& se = e.EventDataUnion.SensorEvent;
  se.SensorNum = s.SensorRec().Num;
  se.SensorType = s.SensorRec().Type;
  se.EventCategory = s.SensorRec().Category;
  // Taken from the filtered state, so ApplyStateDelays must have run for this reading before the
  // call.
  se.Assertion = (s.FilteredEventState & bit) ? SAHPI_TRUE : SAHPI_FALSE;
  se.EventState = bit;
  se.OptionalDataPresent = SAHPI_SOD_PREVIOUS_STATE | SAHPI_SOD_CURRENT_STATE;
  se.PreviousState = previous;
  se.CurrentState = current;
  // The flag and the value are set together, and just for supported values, so a receiver can rely
  // on OptionalDataPresent. Discrete sensors pass null for both.
  if (reading != nullptr && reading->IsSupported) {
    se.TriggerReading = *reading;
    se.OptionalDataPresent |= SAHPI_SOD_TRIGGER_READING;
  }
  if (threshold != nullptr && threshold->IsSupported) {
    se.TriggerThreshold = *threshold;
    se.OptionalDataPresent |= SAHPI_SOD_TRIGGER_THRESHOLD;
  }
  eal_log(EAL_ZONE_INFO, "Source=%d, sensor=%d, PostEvent %4.4X, assert=%d, severity=%d\n",
          static_cast<int>(e.Source), static_cast<int>(se.SensorNum), bit, se.Assertion,
          static_cast<int>(severity));
  PostEvent(e, device, signal);
}

// Compares a reading with the last reported state and posts one event per state bit that changed.
// For a threshold sensor eventState is purely an output and may be null; for other sensors it is
// the input, and null means nothing is done.
void cAmbLocalSubsystem::HandleSensorReading(const std::shared_ptr<cAmbLocalDevice>& device,
                                             const std::shared_ptr<cAmbLocalSignal>& signal,
                                             const SaHpiSensorReadingT* reading, SaHpiEventStateT* eventState) {
  if (reading == nullptr || !signal || !signal->IsSensor()) return;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  cAmbLocalSignal& s = *signal;
  if (s.IsThresholdSensor()) {
    // With delays off, or with an unsupported reading, CurrentEventState is used as it stands.
    if (s.DelaysActive && reading->IsSupported) s.EvaluateThresholds(*reading);
    const SaHpiEventStateT changed = ApplyStateDelays(s, s.CurrentEventState);
    if (eventState != nullptr) *eventState = s.FilteredEventState;
    if (changed != 0) {
      const SaHpiEventStateT previous = s.ReportedEventState;
      for (const ThresholdEventRow& row : kThresholdEvents) {
        if (!(changed & row.bit)) continue;
        PostSensorEvent(device, signal, row.bit, row.severity, previous, s.FilteredEventState, reading,
                        &(s.Thresholds.*row.threshold));
      }
      // Updated after the loop whatever became of the posts: a change that PostEvent dropped
      // through a mask or for lack of subscribers still counts as reported and is not posted
      // later.
      s.ReportedEventState = s.FilteredEventState;
    }
    return;
  }
  if (eventState == nullptr) return;
  const SaHpiEventStateT changed = ApplyStateDelays(s, *eventState);
  // A changed severity must get past this test even if the state is the same.
  if (changed == 0 && s.SeverityChangedMask == 0) return;
  const SaHpiEventStateT previous = s.ReportedEventState;
  for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
    const SaHpiEventStateT bit = static_cast<SaHpiEventStateT>(1u << i);
    // An active state whose severity changed is posted again as an assertion with the new
    // severity. With 0x2 reported and still active, and 0x2 in SeverityChangedMask, changed is 0
    // yet bit 1 is posted. For an inactive state the mark is merely cleared.
    const bool post = (changed & bit) || ((s.SeverityChangedMask & bit) && (s.FilteredEventState & bit));
    s.SeverityChangedMask &= static_cast<SaHpiEventStateT>(~bit);
    if (post) {
      PostSensorEvent(device, signal, bit, s.Severities[i], previous, s.CurrentEventState, nullptr, nullptr);
    }
  }
  s.ReportedEventState = s.FilteredEventState;
}

// ---------------------------------------------------------------------------
// Posting and queues
// ---------------------------------------------------------------------------
bool cAmbLocalSubsystem::PostEvent(const SaHpiEventT& event, const std::shared_ptr<cAmbLocalDevice>& device,
                                   const std::shared_ptr<cAmbLocalSignal>& signal) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  eal_log(EAL_ZONE_INFO, "PostEvent called\n");
  // The enable switches and masks apply to sensor events alone; resource and enable-change events
  // go straight to the queues.
  if (event.EventType == SAHPI_ET_SENSOR) {
    if (!signal) return false;
    if (!signal->Enabled || !signal->EventsEnabled) {
      eal_log(EAL_ZONE_INFO, "Event generation for this sensor is disabled, enabled=%d, events_enabled=%d\n",
              signal->Enabled ? 1 : 0, signal->EventsEnabled ? 1 : 0);
      return false;
    }
    const SaHpiSensorEventT& se = event.EventDataUnion.SensorEvent;
    const SaHpiEventStateT mask = se.Assertion ? signal->AssertEventMask : signal->DeassertEventMask;
    // Assertions and deassertions have separate masks. With AssertEventMask 0x000C an assertion of
    // 0x0004 passes, while one of 0x0001 is dropped.
    if (!(se.EventState & mask)) {
      eal_log(EAL_ZONE_INFO,
              "Event generation is masked, assertion_mask:%4.4X, deassertion_mask:%4.4X, assertion:%d, event:%4.4X\n",
              signal->AssertEventMask, signal->DeassertEventMask, se.Assertion, se.EventState);
      return false;
    }
  }
  if (m_subscribers.empty()) return false;
  for (auto& [sid, queue] : m_subscribers) {
    (void)sid;
    // Every session gets its own copy, so one reader does not take events from another. The shared
    // pointers keep device and signal alive until the entry is fetched, even if they have been
    // removed meanwhile.
    queue.push_back(QueueEntry{event, device, signal});
  }
  NotifyWakeUp();
  return true;
}

bool cAmbLocalSubsystem::PostResourceAddedEvent(const std::shared_ptr<cAmbLocalDevice>& device) {
  if (!device) return false;
  SaHpiEventT e{};
  e.Source = device->ResourceId;
  e.EventType = SAHPI_ET_RESOURCE;
  e.Timestamp = WallClockNs();
  e.Severity = SAHPI_INFORMATIONAL;
  e.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_ADDED;
  const bool ok = PostEvent(e, device, nullptr);
  eal_log(EAL_ZONE_INFO, "PostResourceAddedEvent called on %d, return %d\n", static_cast<int>(device->ResourceId),
          ok ? 1 : 0);
  return ok;
}

// Takes an id and severity instead of the device, and queues a null device, so saHpiEventGet
// leaves the caller's RptEntry untouched for this event.
bool cAmbLocalSubsystem::PostResourceRemovedEvent(uint32_t resourceId, SaHpiSeverityT severity) {
  SaHpiEventT e{};
  e.Source = resourceId;
  e.EventType = SAHPI_ET_RESOURCE;
  e.Timestamp = WallClockNs();
  e.Severity = severity;
  e.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_REMOVED;
  return PostEvent(e, nullptr, nullptr);
}

bool cAmbLocalSubsystem::PostSensorEnableChangeEvent(const std::shared_ptr<cAmbLocalSignal>& signal) {
  if (!signal || signal->Owner == nullptr) return false;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  // The signal has just a plain pointer to its owner; the lookup by resource id yields the shared
  // pointer the queue needs, and fails if the device is not registered.
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(signal->Owner->ResourceId);
  if (!device) return false;
  SaHpiEventT e{};
  e.Source = device->ResourceId;
  e.EventType = SAHPI_ET_SENSOR_ENABLE_CHANGE;
  e.Timestamp = WallClockNs();
  e.Severity = SAHPI_INFORMATIONAL;
  SaHpiSensorEnableChangeEventT& ec = e.EventDataUnion.SensorEnableChangeEvent;
  ec.SensorNum = signal->Number;
  ec.SensorType = signal->SensorRec().Type;
  ec.EventCategory = signal->SensorRec().Category;
  ec.SensorEnable = signal->Enabled ? SAHPI_TRUE : SAHPI_FALSE;
  ec.SensorEventEnable = signal->EventsEnabled ? SAHPI_TRUE : SAHPI_FALSE;
  ec.AssertEventMask = signal->AssertEventMask;
  ec.DeassertEventMask = signal->DeassertEventMask;
  ec.OptionalDataPresent = 0;
  eal_log(EAL_ZONE_INFO, "PostSensorEnableChangeEvent: post event\n");
  // The signal is not passed on, so a reader of this event gets the RPT entry but no RDR.
  return PostEvent(e, device, nullptr);
}

SaErrorT cAmbLocalSubsystem::saHpiSubscribe(SaHpiSessionIdT sid) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (m_subscribers.count(sid) != 0) return SA_ERR_HPI_DUPLICATE;
  m_subscribers.emplace(sid, std::list<QueueEntry>{});
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiUnsubscribe(SaHpiSessionIdT sid) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  auto it = m_subscribers.find(sid);
  if (it == m_subscribers.end()) return SA_ERR_HPI_INVALID_REQUEST;
  m_subscribers.erase(it);
  // Lets a saHpiEventGet call blocked on this session look again, find the session gone and return
  // an invalid request.
  NotifyWakeUp();
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiEventGet(SaHpiSessionIdT sid, SaHpiTimeoutT Timeout, SaHpiEventT* Event,
                                           SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry,
                                           SaHpiEvtQueueStatusT* EventQueueStatus) {
  // SAHPI_TIMEOUT_BLOCK is -1, so lower values are rejected, while 0 means immediate and positive
  // values are nanoseconds.
  if (Timeout < SAHPI_TIMEOUT_BLOCK || Event == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_lock<amb::cAmbRecursiveLock> lk(m_lock);
  bool deadlineSet = false;
  int64_t deadline = 0;
  for (;;) {
    if (m_terminating) return SA_ERR_HPI_TIMEOUT;
    // Looked up anew on every round, because the wait releases the lock and the session may have
    // been unsubscribed meanwhile, which would leave an old iterator dangling.
    auto it = m_subscribers.find(sid);
    if (it == m_subscribers.end()) return SA_ERR_HPI_INVALID_REQUEST;
    std::list<QueueEntry>& queue = it->second;
    if (!queue.empty()) {
      QueueEntry& entry = queue.front();
      *Event = entry.Event;
      // The RDR and RPT entry are built at fetch time, so they show the present state of signal
      // and device, not that at posting. Where the entry has none, the caller's buffer is not
      // written.
      if (Rdr != nullptr && entry.Signal) *Rdr = entry.Signal->Rdr;
      if (RptEntry != nullptr && entry.Device) *RptEntry = entry.Device->CompletedRptEntry();
      if (EventQueueStatus != nullptr) *EventQueueStatus = 0;
      queue.pop_front();
      return SA_OK;
    }
    if (Timeout == SAHPI_TIMEOUT_IMMEDIATE) return SA_ERR_HPI_TIMEOUT;
    if (Timeout == SAHPI_TIMEOUT_BLOCK) {
      m_wakeUp.wait(lk);
      continue;
    }
    const int64_t now = MonotonicNs();
    // Fixed once, at the first look that finds the queue empty, so wake-ups meant for other
    // waiters do not extend the timeout. A sum beyond the int64 range saturates.
    if (!deadlineSet) {
      deadline = (Timeout > std::numeric_limits<int64_t>::max() - now) ? std::numeric_limits<int64_t>::max()
                                                                       : now + Timeout;
      deadlineSet = true;
    }
    if (now >= deadline) return SA_ERR_HPI_TIMEOUT;
    int64_t left = deadline - now;
    // Besides splitting long waits, the cap keeps the addition to the system clock's time below
    // from overflowing when the deadline is saturated.
    if (left > kMaxWaitMs * kNsPerMs) left = kMaxWaitMs * kNsPerMs;
    m_wakeUp.wait_until(lk, std::chrono::system_clock::now() + std::chrono::nanoseconds(left));
  }
}

SaErrorT cAmbLocalSubsystem::RegisterSensorCallback(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                    SaHpiSensorNumT SensorNum, cAmbSensorCallbackInterface* Callback) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (!m_pollingRunning) return SA_ERR_HPI_INVALID_CMD;
  std::shared_ptr<cAmbLocalSignal> signal = FindSensorSignal(ResourceId, SensorNum);
  if (!signal) return SA_ERR_HPI_NOT_PRESENT;
  // The plain pointer is stored without ownership, so the object must live until it is
  // unregistered. A null Callback registers nothing but still returns SA_OK if the sensor exists.
  if (Callback != nullptr) signal->ReadingCallbacks.insert(Callback);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::UnregisterSensorCallback(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum,
                                                      cAmbSensorCallbackInterface* Callback) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (!m_pollingRunning) return SA_ERR_HPI_INVALID_CMD;
  std::shared_ptr<cAmbLocalSignal> signal = FindSensorSignal(ResourceId, SensorNum);
  if (!signal) return SA_ERR_HPI_NOT_PRESENT;
  // PollSensors makes its calls under the same lock, so once this returns to another thread, no
  // call from this sensor to Callback is still running. Erasing a pointer that was not registered
  // also returns SA_OK.
  signal->ReadingCallbacks.erase(Callback);
  return SA_OK;
}

void cAmbLocalSubsystem::DumpNextPollTimes() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (const auto& d : m_devices) {
    if (!d) continue;
    for (const auto& s : d->Signals) {
      if (!s || !s->IsSensor() || !s->Enabled) continue;
      // The times are monotonic milliseconds, comparable with the polling trace lines but not with
      // event timestamps.
      eal_log(EAL_ZONE_INFO, "Resource %d, signal %d: %lld\n", static_cast<int>(d->ResourceId),
              static_cast<int>(s->Number), static_cast<long long>(s->NextPollTime / kNsPerMs));
    }
  }
}
