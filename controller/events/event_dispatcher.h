// The event dispatcher: every event of the controller passes through it, in
// order, to the API sessions' queues, the alarm table, the rules, the cloud
// connection and the event log.
#pragma once

#include <mutex>

#include "common/SaHpi.h"

class cAmbRuleList;
class cAmbEventLog;
class cAmbAlarmTable;

class cAmbEventDispatcher {
 public:
  cAmbEventDispatcher(cAmbRuleList& rules, cAmbEventLog& eventLog, cAmbAlarmTable& alarms)
      : m_Rules(rules), m_EventLog(eventLog), m_Alarms(alarms) {}

  // Hands one event on; `rdr` and `rpt` may be null.
  void DispatchEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt);

 private:
  std::mutex m_Mutex;  // held for the whole dispatch of an event
  cAmbRuleList& m_Rules;
  cAmbEventLog& m_EventLog;
  cAmbAlarmTable& m_Alarms;
};

// The controller's one event dispatcher.
cAmbEventDispatcher& AmbEventDispatcher();
