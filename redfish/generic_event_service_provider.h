// The delivery of the event service: one queue per subscription, the
// subscription's filters applied to every record, and each record wrapped
// in an event of its own for every subscriber that wants it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "redfish/event_service.h"

class EventQueue;
class RedfishService;

class GenericEventServiceProvider : public EventServiceProvider {
 public:
  // `service` resolves origins for the "ResourceTypes" filter; `events`
  // gives the retry settings and removes exhausted subscriptions.
  explicit GenericEventServiceProvider(RedfishService* service,
                                       std::weak_ptr<EventService> events = EventService::Instance());

  // A subscription already served keeps its queue and waiting events,
  // unless the queue is stuck under "SuspendRetries": that one is renewed,
  // empty, so that enabling the service again brings delivery back.
  void AddSubscription(const std::shared_ptr<EventDestination>& subscription) override;
  void RemoveSubscription(const std::shared_ptr<EventDestination>& subscription) override;
  void SendEvent(const std::shared_ptr<EventRecord>& record) override;
  void Start() override;

  // The queue of a subscription, or empty.
  std::shared_ptr<EventQueue> QueueOf(const std::shared_ptr<EventDestination>& subscription) const;

 private:
  // True when the subscription's filters let the record through.
  bool Wants(const EventDestination& subscription, const EventRecord& record) const;

  RedfishService* service_;
  std::weak_ptr<EventService> events_;
  mutable std::mutex mutex_;  // guards queues_
  std::map<std::shared_ptr<EventDestination>, std::shared_ptr<EventQueue>> queues_;
  std::atomic<bool> started_{false};
};
