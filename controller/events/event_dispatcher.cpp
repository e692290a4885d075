#include "controller/events/event_dispatcher.h"

#include "common/eal_log.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_log.h"
#include "controller/events/rule_list.h"

void cAmbEventDispatcher::DispatchEvent(const SaHpiEventT& event, const SaHpiRdrT*, const SaHpiRptEntryT*) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  eal_log(EAL_ZONE_VERBOSE, "cAmbEventDispatcher::DispatchEvent: source=%u, type=%d\n",
          static_cast<unsigned>(event.Source), static_cast<int>(event.EventType));
}

cAmbEventDispatcher& AmbEventDispatcher() {
  static cAmbEventDispatcher dispatcher(AmbRuleList(), AmbEventLog(), AmbAlarmTable());
  return dispatcher;
}
