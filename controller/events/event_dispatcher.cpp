/*
 * Puts events from all threads through one path: both entry points take m_Mutex and share
 * Dispatch, which builds a single record for the consumers. They differ only in how they queue,
 * with m_Waiting and m_Gate letting DispatchEvent callers go ahead of user events.
 */
#include "controller/events/event_dispatcher.h"

#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"
#include "controller/config/config_rules.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_actions.h"
#include "controller/events/event_log.h"
#include "controller/events/rule_list.h"

void cAmbEventDispatcher::DispatchEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt,
                                        bool logged) {
  {
    std::lock_guard<std::mutex> gate(m_GateMutex);
    ++m_Waiting;
  }
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  {
    std::lock_guard<std::mutex> gate(m_GateMutex);
    // Counted down once m_Mutex is held, not when the dispatch ends. With two events waiting, the
    // first takes the count from 2 to 1 and wakes nobody; the second reaches 0 and wakes the user
    // callers.
    if (--m_Waiting == 0) m_Gate.notify_all();
  }
  Dispatch(event, rdr, rpt, logged);
}

void cAmbEventDispatcher::DispatchUserEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt) {
  {
    // The gate must be released before m_Mutex is taken: a DispatchEvent that holds m_Mutex still
    // needs the gate to count itself down, and both would block forever.
    std::unique_lock<std::mutex> gate(m_GateMutex);
    m_Gate.wait(gate, [this] { return m_Waiting == 0; });
  }
  // An event that comes now waits for this one dispatch at most.
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  Dispatch(event, rdr, rpt, false);
}

void cAmbEventDispatcher::Dispatch(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt,
                                   bool logged) {
  AmbHpiEventRecord record{};
  record.Event = event;
  if (rdr != nullptr) record.Rdr = *rdr;
  if (rpt != nullptr) record.RptEntry = *rpt;
  eal_log(EAL_ZONE_VERBOSE, "cAmbEventDispatcher::DispatchEvent: source=%u, type=%d\n",
          static_cast<unsigned>(event.Source), static_cast<int>(event.EventType));

  if (cAmbHpiEventSink* services = m_Services.load()) services->DistributeEvent(record);

  m_Alarms.HandleEvent(record, m_Instruments.load(), 0);

  const bool matched = m_Rules.ProcessEvent(record);
  eal_log(EAL_ZONE_INFO, "Event %p: %srules found\n", static_cast<const void*>(&record), matched ? "" : "no ");

  // Every event goes out over the cloud connection.
  cAmbEventMQTTAction(AMB_DISPOSITION_RUN_ALWAYS).Run(record);

  if (logged) return;
  eal_log(EAL_ZONE_INFO, "Event %p: before adding to event log\n", static_cast<const void*>(&record));
  // A failed add is only logged, as the other consumers have already handled the event.
  const SaErrorT rv = m_EventLog.AddEntry(record.Event, record.Rdr, record.RptEntry);
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_INFO, "Event %p: failed to add to event log, err=%d\n", static_cast<const void*>(&record),
            static_cast<int>(rv));
  }
}

cAmbEventDispatcher& AmbEventDispatcher() {
  static cAmbEventDispatcher dispatcher(AmbRuleList(), AmbEventLog(), AmbAlarmTable());
  return dispatcher;
}
