// The subscriptions, "/redfish/v1/EventService/Subscriptions": a POST
// creates one (clients, and the restore at start-up).
#pragma once

#include <memory>
#include <string>

#include "redfish/event_destination.h"
#include "redfish/resource_collection.h"

class EventService;

class EventDestinationCollection : public ResourceCollection<EventDestinationCollection, EventDestination, true> {
 public:
  // `service` owns the collection.
  explicit EventDestinationCollection(EventService* service) : service_(service) { Name = "Subscriptions"; }

  std::string GetOdataType() const override { return "EventDestinationCollection.EventDestinationCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/EventService/Subscriptions"; }
  // A new subscription to a "Destination" no member has, with "Protocol"
  // "Redfish" and "SubscriptionType" "RedfishEvent" (the default); 400
  // "Bad request" otherwise, with nothing kept. Answers its body.
  Json Post(const HttpContextPtr& context, const Json& body) override;

 private:
  EventService* service_;
};
