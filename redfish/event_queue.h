// The delivery queue of one subscription: its events, oldest first, posted
// strictly one after the other by the subscription's sender. The oldest
// event is posted, retried on a timer while it fails, and leaves the queue
// when it was delivered or given up by the subscription's
// "DeliveryRetryPolicy". Everything runs on the HTTP library's thread pool.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "redfish/event_sender.h"

class Event;
class EventDestination;
class EventRecord;
class EventService;

class EventQueue : public std::enable_shared_from_this<EventQueue> {
 public:
  // A subscriber that does not take its events keeps at most this many;
  // beyond, the oldest waiting one is dropped.
  static constexpr size_t kMaxEvents = 1000;

  // `service` gives the retry settings and removes a subscription whose
  // attempts are exhausted.
  EventQueue(std::shared_ptr<EventDestination> subscription, std::shared_ptr<EventSender> sender,
             std::weak_ptr<EventService> service);
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Wraps the record in a new event for this subscriber and appends it;
  // with `start`, an idle queue begins posting.
  void Push(const std::shared_ptr<EventRecord>& record, bool start);
  // Begins posting the oldest event on the thread pool.
  void Startoff();
  // The last attempt of the head failed under "SuspendRetries": nothing is
  // posted any more.
  bool Suspended() const;
  size_t Size() const;

 private:
  void SendNext(bool pop);
  void SendRetry();
  void OnSendResult(EventSender::SendResult result);

  struct Timer;
  const std::shared_ptr<EventDestination> subscription_;
  const std::shared_ptr<EventSender> sender_;
  const std::weak_ptr<EventService> service_;
  std::unique_ptr<Timer> timer_;
  mutable std::mutex mutex_;  // guards the members below
  std::deque<std::shared_ptr<Event>> events_;
  // The head is being posted or waits for its next attempt; a full queue
  // then keeps it and drops the next oldest.
  bool headActive_ = false;
  bool suspended_ = false;
  bool overflowLogged_ = false;
  int64_t attemptsLeft_ = 0;
};
