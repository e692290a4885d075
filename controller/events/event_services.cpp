#include "controller/events/event_services.h"

#include "common/eal_log.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/events/event_dispatcher.h"

cAmbEventServiceLocal::~cAmbEventServiceLocal() {
  if (m_Thread.joinable()) std::terminate();
}

void cAmbEventServiceLocal::Start() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (m_Thread.joinable()) return;
  m_Stop = false;
  m_Thread = std::thread(&cAmbEventServiceLocal::ThreadProc, this);
}

void cAmbEventServiceLocal::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Stop = true;
  }
  m_WakeUp.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
}

void cAmbEventServiceLocal::PostEvent(const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Queue.push_back({event, rdr, rpt});
    eal_log(EAL_ZONE_INFO, "cAmbEventServiceLocal::PostEvent: event pushed\n");
  }
  m_WakeUp.notify_all();
}

void cAmbEventServiceLocal::ThreadProc() {
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  for (;;) {
    m_WakeUp.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
    if (m_Stop) return;
    Record record = m_Queue.front();
    m_Queue.pop_front();
    lock.unlock();
    m_Dispatcher.DispatchEvent(record.Event, &record.Rdr, &record.Rpt);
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

void cAmbEventServiceLowLevel::Start() {
  if (m_Thread.joinable()) return;
  m_Stop = false;
  m_Subsystem.saHpiSubscribe(kSession);
  m_Thread = std::thread(&cAmbEventServiceLowLevel::ThreadProc, this);
}

void cAmbEventServiceLowLevel::Stop() {
  m_Stop = true;
  // A waiting saHpiEventGet returns as soon as its subscription is gone.
  m_Subsystem.saHpiUnsubscribe(kSession);
  if (m_Thread.joinable()) m_Thread.join();
}

void cAmbEventServiceLowLevel::ThreadProc() {
  while (!m_Stop) {
    SaHpiEventT event{};
    SaHpiRdrT rdr{};
    SaHpiRptEntryT rpt{};
    const SaErrorT rv = m_Subsystem.saHpiEventGet(kSession, kWaitNs, &event, &rdr, &rpt, nullptr);
    if (rv == SA_OK) {
      m_Dispatcher.DispatchEvent(event, &rdr, &rpt);
    } else if (rv != SA_ERR_HPI_TIMEOUT) {
      // Not subscribed (stopping) or the subsystem is terminating.
      if (m_Stop) break;
      eal_log(EAL_ZONE_WARNING, "cAmbEventServiceLowLevel::ThreadProc: %s: saHpiEventGet returned %d\n",
              m_Subsystem.GetName(), static_cast<int>(rv));
      break;
    }
  }
}
