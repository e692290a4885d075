// The event service, "/redfish/v1/EventService": the delivery settings
// that clients read and change, the subscriptions, the test event action,
// and the one place every event record passes. Two exchangeable parts plug
// in: the persistence (EventServiceConfig), which stores the settings and
// subscriptions and gives subscriptions their Ids, and the delivery
// (EventServiceProvider).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "redfish/event_record.h"
#include "redfish/redfish_action.h"
#include "redfish/status.h"

class EventDestination;
class EventDestinationCollection;
class EventService;

// The delivery: a queue per subscription that posts its events.
class EventServiceProvider {
 public:
  virtual ~EventServiceProvider() = default;
  // Starts serving a subscription; throws when no sender can be made for
  // its destination.
  virtual void AddSubscription(const std::shared_ptr<EventDestination>& subscription) = 0;
  virtual void RemoveSubscription(const std::shared_ptr<EventDestination>& subscription) = 0;
  // Delivers a record to every subscription that wants it.
  virtual void SendEvent(const std::shared_ptr<EventRecord>& record) = 0;
  // Begins posting (queued records wait until then).
  virtual void Start() = 0;
};

// The store of the settings and the subscriptions.
class EventServiceConfig {
 public:
  virtual ~EventServiceConfig() = default;
  // Re-applies the stored settings through the service's PATCH and
  // re-creates the stored subscriptions through its collection's POST.
  virtual void Load(RedfishObject& service) = 0;
  // Each store throws Http::InternalGenericError when it cannot be saved.
  virtual void SaveSettings(const Json& body) = 0;
  // Chooses the new subscription's Id, writes it into `body` as "Id" and
  // stores the body.
  virtual void AddSubscription(Json& body) = 0;
  // Stores the body under its "Id".
  virtual void UpdateSubscription(const Json& body) = 0;
  virtual void DeleteSubscription(const std::string& id) = 0;
};

class EventService_SubmitTestEvent : public RedfishAction {
 public:
  explicit EventService_SubmitTestEvent(EventService* service)
      : RedfishAction("EventService.SubmitTestEvent"), service_(service) {}
  // A record from the body's members, handed to SendEvent; 400 for a
  // "Severity" outside "Unknown", "OK", "Warning", "Critical".
  void Invoke(const Json& body) override;

 private:
  EventService* service_;  // owns the actions object, so outlives this
};

class EventServiceActions : public RedfishActions {
 public:
  explicit EventServiceActions(RedfishEntity* owner) : RedfishActions(owner, "EventService.v1_0_0.Actions") {}
};

class EventService : public RedfishResourceImpl<true, false, false> {
 public:
  EventService();
  static std::shared_ptr<EventService> Instance();

  std::string GetOdataType() const override { return "EventService.v1_0_2.EventService"; }
  std::string GetOdataId() const override { return "/redfish/v1/EventService"; }
  Json Serialize(const HttpContextPtr& context) override;
  // "DeliveryRetryAttempts" (0 or more), "DeliveryRetryIntervalSeconds" (1
  // or more), both truncated toward zero, and "ServiceEnabled": all are
  // checked before any is applied, and a change is answered only once it
  // is saved.
  Json Patch(const HttpContextPtr& context, const Json& body) override;
  // "Subscriptions", "Actions".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;

  // Loads the stored configuration and then attaches it; a failed load is
  // logged and leaves the service without persistence.
  void SetConfig(std::shared_ptr<EventServiceConfig> config);
  // Attaches the delivery and, while enabled, hands it every subscription.
  void SetProvider(std::shared_ptr<EventServiceProvider> provider);
  void SetServiceEnabled(bool enabled);
  bool GetServiceEnabled() const;
  int64_t GetDeliveryRetryAttempts() const;
  int64_t GetDeliveryRetryIntervalSeconds() const;

  // Drops the record unless enabled with a provider.
  void SendEvent(const std::shared_ptr<EventRecord>& record);

  // Gives the subscription its Id (the persistence's choice, or while
  // restoring the stored one), stores it and adds it to the collection;
  // throws, with nothing kept, when it cannot be served or stored.
  void AddSubscription(const std::shared_ptr<EventDestination>& subscription);
  // Stores the subscription with that Id again.
  void UpdateSubscription(const std::string& id);
  // Forgets the subscription with that Id (nothing when there is none).
  void RemoveSubscription(const std::string& id);

  const std::shared_ptr<EventDestinationCollection>& GetSubscriptions() const { return subscriptions_; }

 private:
  // The persistence, or empty (none attached, or while it loads).
  std::shared_ptr<EventServiceConfig> Config() const;
  std::shared_ptr<EventServiceProvider> Provider() const;
  // Empty (a fresh context of its own): the stored bodies need one.
  static HttpContextPtr OwnContext();

  // Guards the settings, the attached parts and the choice and store of a
  // new subscription's Id.
  mutable std::mutex mutex_;
  bool serviceEnabled_ = true;
  int64_t deliveryRetryAttempts_ = 5;
  int64_t deliveryRetryIntervalSeconds_ = 1;
  bool restoring_ = false;
  uint32_t unstoredIds_ = 0;
  Status status_{Status::Enabled, Status::OK};
  std::shared_ptr<EventServiceActions> actions_;
  std::shared_ptr<EventDestinationCollection> subscriptions_;
  std::shared_ptr<EventServiceProvider> provider_;
  std::shared_ptr<EventServiceConfig> config_;
};
