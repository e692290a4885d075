// Event services: the threads that carry events to the event dispatcher.
//
// cAmbEventServiceLocal takes the controller's own events (posted by the API
// services, reachability, wireless LAN, ...) and the user events that API
// callers ask for. One cAmbEventServiceLowLevel per device subsystem waits
// for that subsystem's events as session 1. Stop() wakes the waiting thread
// at once and joins it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "common/refusal_log.h"

class cAmbEventDispatcher;
class cAmbLocalSubsystem;
class cAmbSensorList;

class cAmbEventServiceLocal {
 public:
  // Callers can post user events much faster than they are dispatched (each
  // one goes to the log file): the callers' events wait in a queue of their
  // own, which holds at most kUserEventLimit, at most kUserEventShare of them
  // from one user id. The controller's own events are never refused and go
  // before every waiting user event.
  static constexpr size_t kUserEventLimit = 1000;
  static constexpr size_t kUserEventShare = 100;

  explicit cAmbEventServiceLocal(cAmbEventDispatcher& dispatcher) : m_Dispatcher(dispatcher) {}
  ~cAmbEventServiceLocal();
  cAmbEventServiceLocal(const cAmbEventServiceLocal&) = delete;
  cAmbEventServiceLocal& operator=(const cAmbEventServiceLocal&) = delete;

  // Starts the thread (false when it runs); events queued while it was
  // stopped are kept and dispatched.
  bool Start();
  // Dispatches what was queued before the stop, then joins the thread;
  // false when no thread ran.
  bool Stop();
  // Queues a copy of the event and wakes the service thread. Never fails.
  // `logged`: the event is in the event log already.
  void PostEvent(const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt, bool logged = false);
  // Queues a copy of a user event that a caller with user id `uid` asked
  // for: SA_OK once it is queued; SA_ERR_HPI_OUT_OF_SPACE, with nothing
  // queued, while that user id holds its share or the queue is full.
  SaErrorT PostUserEvent(uint32_t uid, const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt);
  // The same in two steps, for a call that changes something and then posts
  // the event that tells of it: the place is taken before the change (a
  // refusal leaves everything as it was), and the event fills it once the
  // change is made, or the place is given back.
  SaErrorT ReserveUserEvent(uint32_t uid);
  void PostReservedUserEvent(uint32_t uid, const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt);
  void CancelUserEvent(uint32_t uid);

 private:
  struct Record {
    SaHpiEventT Event;
    SaHpiRdrT Rdr;
    SaHpiRptEntryT Rpt;
    bool Logged;
  };
  struct UserRecord {
    Record Event;
    uint32_t Uid;
  };
  void ThreadProc();

  cAmbEventDispatcher& m_Dispatcher;
  std::recursive_mutex m_Mutex;
  condition_variable_with_handler m_WakeUp;
  std::deque<Record> m_Queue;
  std::deque<UserRecord> m_UserQueue;
  // Waiting and reserved user events by user id; a user id without any has
  // no entry.
  std::map<uint32_t, size_t> m_UserPending;
  size_t m_UserReserved = 0;
  // Refusals are logged once per user id and minute: a flood must not
  // flood the log.
  cAmbRefusalLog m_Refusals;
  bool m_Stop = false;
  std::thread m_Thread;
};

class cAmbEventServiceLowLevel {
 public:
  // The session under which the service subscribes to its subsystem.
  static constexpr SaHpiSessionIdT kSession = 1;
  static constexpr SaHpiTimeoutT kWaitNs = 5000000000LL;

  cAmbEventServiceLowLevel(cAmbEventDispatcher& dispatcher, cAmbLocalSubsystem& subsystem, cAmbSensorList& sensors)
      : m_Dispatcher(dispatcher), m_Subsystem(subsystem), m_Sensors(sensors) {}
  ~cAmbEventServiceLowLevel();
  cAmbEventServiceLowLevel(const cAmbEventServiceLowLevel&) = delete;
  cAmbEventServiceLowLevel& operator=(const cAmbEventServiceLowLevel&) = delete;

  // Subscribes to the subsystem and starts the thread; false when it runs
  // or the subscription fails.
  bool Start();
  // Sets the stop flag, ends the subscription (which wakes the waiting
  // thread) and joins the thread; false when nothing ran.
  bool Stop();
  bool Running() const { return m_Thread.joinable(); }

 private:
  void ThreadProc();

  cAmbEventDispatcher& m_Dispatcher;
  cAmbLocalSubsystem& m_Subsystem;
  cAmbSensorList& m_Sensors;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

// The controller's one local event service.
cAmbEventServiceLocal& AmbEventServiceLocal();
