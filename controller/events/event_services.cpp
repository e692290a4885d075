/*
 * Two kinds of threads feed the event dispatcher here. The local service takes posted events into
 * two queues under one mutex, and its thread empties the controller's queue before it takes each
 * user event. A user event first takes a place, counted per user id and in total, and then fills
 * it or gives it back. Each low-level service loops on its subsystem's event call, has the event
 * translated, adds the managed sensor number and dispatches it. Both must be stopped before they
 * are destroyed.
 */
#include "controller/events/event_services.h"

#include <chrono>

#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/events/event_dispatcher.h"

// Stop() must have joined the thread by now, since ThreadProc works on the members that are about
// to go away.
cAmbEventServiceLocal::~cAmbEventServiceLocal() {
  if (m_Thread.joinable()) std::terminate();
}

bool cAmbEventServiceLocal::Start() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // The thread stays joinable until Stop() has joined it, even when ThreadProc has already
  // returned, so a restart needs a completed Stop().
  if (m_Thread.joinable()) return false;
  m_Stop = false;
  m_Thread = std::thread(&cAmbEventServiceLocal::ThreadProc, this);
  return true;
}

bool cAmbEventServiceLocal::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Stop = true;
    if (!m_Thread.joinable()) return false;
    m_WakeUp.notify_all();
  }
  // The join happens outside the lock because ThreadProc needs the mutex to drain the queues and
  // to leave.
  m_Thread.join();
  return true;
}

void cAmbEventServiceLocal::PostEvent(const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt,
                                      bool logged) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  eal_log(EAL_ZONE_INFO, "cAmbEventServiceLocal::PostEvent: event pushed\n");
  m_Queue.push_back({event, rdr, rpt, logged});
  m_WakeUp.notify_all();
}

// Reserving and posting under one hold of the mutex makes the two steps atomic. Both helpers lock
// it again, which is why the mutex is recursive.
SaErrorT cAmbEventServiceLocal::PostUserEvent(uint32_t uid, const SaHpiEventT& event, const SaHpiRdrT& rdr,
                                             const SaHpiRptEntryT& rpt) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (const SaErrorT rv = ReserveUserEvent(uid); rv != SA_OK) return rv;
  PostReservedUserEvent(uid, event, rdr, rpt);
  return SA_OK;
}

SaErrorT cAmbEventServiceLocal::ReserveUserEvent(uint32_t uid) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  auto pending = m_UserPending.find(uid);
  const size_t held = pending == m_UserPending.end() ? 0 : pending->second;
  // Reserved places count like queued events, so a later PostReservedUserEvent cannot exceed the
  // limit: with 600 queued and 400 reserved, the next request is refused.
  const size_t all = m_UserQueue.size() + m_UserReserved;
  if (held >= kUserEventShare || all >= kUserEventLimit) {
    m_Refusals.Log(uid, EAL_ZONE_WARNING,
                 "cAmbEventServiceLocal::PostUserEvent: user event of uid %u refused, %zu of its events and %zu in "
                 "all pending\n",
                 uid, held, all);
    return SA_ERR_HPI_OUT_OF_SPACE;
  }
  ++m_UserPending[uid];
  ++m_UserReserved;
  return SA_OK;
}

void cAmbEventServiceLocal::PostReservedUserEvent(uint32_t uid, const SaHpiEventT& event, const SaHpiRdrT& rdr,
                                                  const SaHpiRptEntryT& rpt) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // The place moves from reserved to queued, so the total stays the same. The count of the user id
  // was raised by ReserveUserEvent and drops only when ThreadProc takes the event out.
  --m_UserReserved;
  m_UserQueue.push_back({{event, rdr, rpt, false}, uid});
  eal_log(EAL_ZONE_INFO, "cAmbEventServiceLocal::PostEvent: event pushed\n");
  m_WakeUp.notify_all();
}

// Undoes one successful ReserveUserEvent. It must not follow a PostReservedUserEvent for the same
// place, which would lower the counts twice.
void cAmbEventServiceLocal::CancelUserEvent(uint32_t uid) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  --m_UserReserved;
  const auto pending = m_UserPending.find(uid);
  if (pending != m_UserPending.end() && --pending->second == 0) m_UserPending.erase(pending);
}

void cAmbEventServiceLocal::ThreadProc() {
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  for (;;) {
    m_WakeUp.wait(lock, [this] { return m_Stop || !m_Queue.empty() || !m_UserQueue.empty(); });
    // Events queued before the stop are still dispatched: they were accepted.
    if (!m_Queue.empty()) {
      // The record is copied before the pop, and the lock is released for the dispatch, so posting
      // goes on while the dispatcher works.
      Record record = m_Queue.front();
      m_Queue.pop_front();
      lock.unlock();
      m_Dispatcher.DispatchEvent(record.Event, &record.Rdr, &record.Rpt, record.Logged);
      lock.lock();
      continue;
    }
    // With both queues empty, only the stop flag can have ended the wait. A place that is reserved
    // but not yet filled does not hold the thread back.
    if (m_UserQueue.empty()) return;
    Record record = m_UserQueue.front().Event;
    const auto pending = m_UserPending.find(m_UserQueue.front().Uid);
    if (pending != m_UserPending.end() && --pending->second == 0) m_UserPending.erase(pending);
    m_UserQueue.pop_front();
    lock.unlock();
    m_Dispatcher.DispatchUserEvent(record.Event, &record.Rdr, &record.Rpt);
    lock.lock();
  }
}

cAmbEventServiceLocal& AmbEventServiceLocal() {
  static cAmbEventServiceLocal service(AmbEventDispatcher());
  return service;
}

cAmbEventServiceLowLevel::~cAmbEventServiceLowLevel() {
  if (m_Thread.joinable()) std::terminate();
}

bool cAmbEventServiceLowLevel::Start() {
  if (m_Thread.joinable()) return false;
  m_Stop = false;
  // The subscription comes before the thread, so that the first saHpiEventGet already finds its
  // session subscribed.
  if (m_Subsystem.saHpiSubscribe(kSession) != SA_OK) return false;
  m_Thread = std::thread(&cAmbEventServiceLowLevel::ThreadProc, this);
  return true;
}

bool cAmbEventServiceLowLevel::Stop() {
  // The flag is set before the unsubscribe, so that ThreadProc takes the resulting error as the
  // end and not as a failure to log and retry.
  m_Stop = true;
  // A waiting saHpiEventGet returns as soon as its subscription is gone.
  const SaErrorT rv = m_Subsystem.saHpiUnsubscribe(kSession);
  if (!m_Thread.joinable()) return false;
  if (rv != SA_OK) eal_log(EAL_ZONE_WARNING, "Event service on %s: unsubscribe returned %d\n", m_Subsystem.GetName(), rv);
  m_Thread.join();
  return true;
}

void cAmbEventServiceLowLevel::ThreadProc() {
  eal_log(EAL_ZONE_INFO, "Low level event service thread on %p (%s): started\n", static_cast<void*>(&m_Subsystem),
          m_Subsystem.GetName());
  while (!m_Stop) {
    // An event without a signal or device (a resource removed) leaves the
    // RDR and RPT entry as given: empty records whose entity paths end at
    // the root, so the subsystem's root path can be appended to them.
    AmbHpiEventRecord record{};
    record.Rdr.Entity.Entry[0].EntityType = SAHPI_ENT_ROOT;
    record.RptEntry.ResourceEntity.Entry[0].EntityType = SAHPI_ENT_ROOT;
    const SaErrorT rv =
        m_Subsystem.saHpiEventGet(kSession, kWaitNs, &record.Event, &record.Rdr, &record.RptEntry, nullptr);
    // Nothing arrived within the 5 seconds of kWaitNs, so the loop just checks the stop flag
    // again.
    if (rv == SA_ERR_HPI_TIMEOUT) continue;
    if (rv != SA_OK) {
      if (m_Stop) break;
      eal_log(EAL_ZONE_ERROR, "Event service thread on %s: error %d\n", m_Subsystem.GetName(), static_cast<int>(rv));
      // A subsystem that keeps failing must not make this thread spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Taken before TranslateEvent gets the record to work on, because the sensor lookup below goes
    // by the subsystem's own resource id.
    const SaHpiResourceIdT lowResource = record.Event.Source;
    cAmbHpiEventSink* services = m_Dispatcher.Services();
    if (services == nullptr || !services->TranslateEvent(&m_Subsystem, record)) continue;
    if (record.Event.EventType == SAHPI_ET_SENSOR) {
      SaHpiSensorEventT& sensor = record.Event.EventDataUnion.SensorEvent;
      std::shared_ptr<cAmbSensor> managed = m_Sensors.FindByLowSensor(&m_Subsystem, lowResource, sensor.SensorNum);
      if (managed) {
        // The managed sensor's number travels in the sensor-specific field, and the flag tells
        // receivers that the field is filled.
        sensor.SensorSpecific = managed->Number;
        sensor.OptionalDataPresent |= SAHPI_SOD_SENSOR_SPECIFIC;
      }
    }
    m_Dispatcher.DispatchEvent(record.Event, &record.Rdr, &record.RptEntry);
  }
}
