// The event dispatcher: every event of the controller passes through it, in
// order, to the API sessions' queues, the alarm table, the rules, the cloud
// connection and the event log.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/SaHpi.h"

class cAmbRuleList;
class cAmbEventLog;
class cAmbAlarmTable;
class cAmbHpiEventSink;
class cAmbHpiInstrumentCalls;

class cAmbEventDispatcher {
 public:
  cAmbEventDispatcher(cAmbRuleList& rules, cAmbEventLog& eventLog, cAmbAlarmTable& alarms)
      : m_Rules(rules), m_EventLog(eventLog), m_Alarms(alarms) {}

  // The API services the consumers ask (set once at start-up): the event
  // sink of the sessions' queues and the instrument calls of the alarm table.
  void SetServices(cAmbHpiEventSink* events, cAmbHpiInstrumentCalls* instruments) {
    m_Instruments.store(instruments);
    m_Services.store(events);
  }
  cAmbHpiEventSink* Services() const { return m_Services.load(); }

  // Hands one event on; `rdr` and `rpt` may be null (they travel zeroed).
  // `logged`: the event is in the event log already and is not added again.
  void DispatchEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt, bool logged = false);
  // The same for a user event that an API caller asked for: it waits until
  // no event of DispatchEvent waits for the dispatcher, so that the
  // controller's own events never wait behind callers' events.
  void DispatchUserEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt);

 private:
  // The dispatch itself, with m_Mutex held.
  void Dispatch(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt, bool logged);

  // Held for the whole dispatch of an event; recursive so that a consumer
  // may dispatch again on the same thread.
  std::recursive_mutex m_Mutex;
  // The number of DispatchEvent calls waiting for m_Mutex; user events
  // wait on m_Gate while it is not 0.
  std::mutex m_GateMutex;
  std::condition_variable m_Gate;
  int m_Waiting = 0;
  cAmbRuleList& m_Rules;
  cAmbEventLog& m_EventLog;
  cAmbAlarmTable& m_Alarms;
  std::atomic<cAmbHpiEventSink*> m_Services{nullptr};
  std::atomic<cAmbHpiInstrumentCalls*> m_Instruments{nullptr};
};

// The controller's one event dispatcher.
cAmbEventDispatcher& AmbEventDispatcher();
