/*
 * Turns a POST into a registered subscription: Create and the duplicate check may throw, so both
 * run before AddSubscription hands the object to the service.
 */
#include "redfish/event_destination_collection.h"

#include "redfish/event_service.h"

Json EventDestinationCollection::Post(const HttpContextPtr& context, const Json& body) {
  auto subscription = std::make_shared<EventDestination>(service_);
  subscription->Create(body);
  for (const std::shared_ptr<EventDestination>& member : Members())
    if (member->GetDestination() == subscription->Destination) throw Http::BadRequest();
  service_->AddSubscription(subscription);
  return subscription->Get(context);
}
