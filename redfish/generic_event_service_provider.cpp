/*
 * Keeps one event queue per subscription and fans each event record out to the queues whose
 * subscription filters accept it. AddSubscription and RemoveSubscription change the map, SendEvent
 * tests its entries with Wants and pushes the record, and Start sets the started flag and then
 * starts the queues present at that moment. The mutex covers the map alone: SendEvent and Start
 * copy the queue pointers under it and call the queues after releasing it.
 */
#include "redfish/generic_event_service_provider.h"

#include <utility>
#include <vector>

#include "redfish/event_destination.h"
#include "redfish/event_queue.h"
#include "redfish/event_record.h"
#include "redfish/event_sender.h"
#include "redfish/redfish_service.h"

namespace {

bool Lists(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& entry : list)
    if (entry == text) return true;
  return false;
}

}  // namespace

GenericEventServiceProvider::GenericEventServiceProvider(RedfishService* service, std::weak_ptr<EventService> events)
    : service_(service), events_(std::move(events)) {}

// Keys compare by pointer, so an equal copy of a subscription object finds nothing. The returned
// pointer keeps the queue alive even if the subscription is removed meanwhile.
std::shared_ptr<EventQueue> GenericEventServiceProvider::QueueOf(
    const std::shared_ptr<EventDestination>& subscription) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = queues_.find(subscription);
  return it != queues_.end() ? it->second : nullptr;
}

void GenericEventServiceProvider::AddSubscription(const std::shared_ptr<EventDestination>& subscription) {
  // Enabling an enabled service must not drop the events that wait.
  if (const std::shared_ptr<EventQueue> queue = QueueOf(subscription); queue && !queue->Suspended()) return;
  auto queue = std::make_shared<EventQueue>(subscription, MakeEventSender(subscription), events_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // For a new subscription operator[] first creates a null entry, so the swap leaves `queue`
    // null.
    std::swap(queues_[subscription], queue);
  }
  // `queue` now holds the replaced one: released here, outside the lock.
}

void GenericEventServiceProvider::RemoveSubscription(const std::shared_ptr<EventDestination>& subscription) {
  std::shared_ptr<EventQueue> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = queues_.find(subscription);
  if (it == queues_.end()) return;
  removed = std::move(it->second);
  queues_.erase(it);
  // The lock is released before `removed`, declared first, goes.
}

void GenericEventServiceProvider::Start() {
  started_ = true;
  std::vector<std::shared_ptr<EventQueue>> queues;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [subscription, queue] : queues_) queues.push_back(queue);
  }
  for (const std::shared_ptr<EventQueue>& queue : queues) queue->Startoff();
}

void GenericEventServiceProvider::SendEvent(const std::shared_ptr<EventRecord>& record) {
  std::vector<std::pair<std::shared_ptr<EventDestination>, std::shared_ptr<EventQueue>>> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The mutex is not recursive: pushing under it would deadlock if a push led back to
    // RemoveSubscription on this thread. A subscription removed after this copy can still be
    // handed the record.
    entries.assign(queues_.begin(), queues_.end());
  }
  const bool started = started_;
  for (const auto& [subscription, queue] : entries)
    if (Wants(*subscription, *record)) queue->Push(record, started);
}

// The filters are combined with AND, the entries within one list with OR; an empty list restricts
// nothing.
bool GenericEventServiceProvider::Wants(const EventDestination& s, const EventRecord& record) const {
  if (s.Status_.State != Status::Enabled) return false;
  if (s.EventFormatType != 0) return false;
  const std::string& origin = record.OriginOfCondition;
  if (!s.OriginResources.empty()) {
    bool found = false;
    for (const std::string& entry : s.OriginResources)
      // A subordinate lies below the entry: "/Chassis/1/..." but not "/Chassis/10".
      found = found || entry == origin ||
              (s.SubordinateResources && origin.size() > entry.size() && origin.compare(0, entry.size(), entry) == 0 &&
               (origin[entry.size()] == '/' || entry.back() == '/'));
    if (!found) return false;
  }
  if (!s.ResourceTypes.empty()) {
    // The type comes from the live object, so an origin that no longer resolves fails this filter.
    const std::shared_ptr<RedfishObject> object = service_ ? service_->FindObject(origin) : nullptr;
    if (!object) return false;
    const std::string type = object->GetOdataType();
    const size_t dot = type.rfind('.');
    // A type matches in full or by its last segment: "#Chassis.v1_0_0.Chassis" is also accepted by
    // an entry "Chassis".
    if (!Lists(s.ResourceTypes, type) && !Lists(s.ResourceTypes, dot == std::string::npos ? type : type.substr(dot + 1)))
      return false;
  }
  if (!s.MessageIds.empty() && !Lists(s.MessageIds, record.MessageId)) return false;
  // The prefix ends at the first dot, "Base" for "Base.1.13.0.GeneralError"; an id without a dot
  // is compared whole.
  if (!s.RegistryPrefixes.empty() && !Lists(s.RegistryPrefixes, record.MessageId.substr(0, record.MessageId.find('.'))))
    return false;
  return true;
}
