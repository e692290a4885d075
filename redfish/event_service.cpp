/*
 * Holds the delivery settings and passes subscriptions and event records to two attached parts, a
 * store and a delivery. A record goes through SendEvent to the provider and is dropped while the
 * service is disabled. A new subscription is handed to the provider, then numbered and stored,
 * then listed. mutex_ guards the settings and the attached pointers; it is not recursive, so a
 * pointer is copied out or the lock released before a call that locks it again.
 */
#include "redfish/event_service.h"

#include <cmath>
#include <limits>

#include "common/eal_log.h"
#include "redfish/date_time.h"
#include "redfish/event_destination_collection.h"
#include "redfish/http_context.h"

namespace {

// A JSON number truncated toward zero; values beyond the 64-bit range
// saturate (a cast of those would be undefined).
int64_t TruncatedNumber(const Json& value) {
  // Integers skip the double, which holds no more than 53 bits exactly and would round large
  // values.
  if (value.is_integer()) return value.as_int64();
  const double d = std::trunc(value.as_double());
  // NaN fails both comparisons below and would reach the cast.
  if (std::isnan(d)) return 0;
  // The constant is 2^63, one above the largest int64_t, hence `>=`: 2^63 and 1e19 both give the
  // maximum, while -1.9 has become -1 by now and reaches the cast.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Stored Ids name files: a decimal number without leading zeros.
bool IsDecimalId(const std::string& id) {
  // The length limit keeps std::stoull in range before the value is compared: "4294967295" passes,
  // "4294967296" does not. A plain "0" is refused as well.
  if (id.empty() || id.size() > 10 || id[0] == '0') return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return std::stoull(id) <= UINT32_MAX;
}

}  // namespace

void EventService_SubmitTestEvent::Invoke(const Json& body) {
  // The record is filled completely before it is sent, so nothing goes out when the conversion of
  // a member throws. Unknown names are skipped.
  auto record = std::make_shared<EventRecord>();
  for (const auto& [name, value] : body.members()) {
    if (name == "EventGroupId") record->EventGroupId = TruncatedNumber(value);
    else if (name == "EventId") record->EventId = value.as_string();
    else if (name == "EventTimestamp") record->EventTimestamp = ParseUtcTicks(value.as_string());
    else if (name == "Message") record->Message = value.as_string();
    else if (name == "MessageArgs") {
      std::vector<std::string> args;
      for (const Json& arg : value.elements()) args.push_back(arg.as_string());
      record->MessageArgs = std::move(args);
    } else if (name == "MessageId") record->MessageId = value.as_string();
    else if (name == "OriginOfCondition") record->OriginOfCondition = value.as_string();
    else if (name == "Severity") record->MessageSeverity = static_cast<int16_t>(StringToEnum(value.as_string(), kEventSeverityNames));
  }
  service_->SendEvent(record);
}

EventService::EventService()
    : actions_(std::make_shared<EventServiceActions>(this)),
      subscriptions_(std::make_shared<EventDestinationCollection>(this)) {
  Id = "EventService";
  Name = "Event Service";
  Description = "Event Service";
  actions_->AddAction(std::make_shared<EventService_SubmitTestEvent>(this));
}

std::shared_ptr<EventService> EventService::Instance() {
  static const std::shared_ptr<EventService> instance = std::make_shared<EventService>();
  return instance;
}

HttpContextPtr EventService::OwnContext() { return std::make_shared<HttpContext>(); }

std::shared_ptr<EventServiceConfig> EventService::Config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

// Empty while the service is disabled. The shared_ptr copy lets the caller use the provider
// without mutex_ and keeps it alive if another is attached meanwhile.
std::shared_ptr<EventServiceProvider> EventService::Provider() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serviceEnabled_ ? provider_ : nullptr;
}

bool EventService::GetServiceEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serviceEnabled_;
}

int64_t EventService::GetDeliveryRetryAttempts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deliveryRetryAttempts_;
}

int64_t EventService::GetDeliveryRetryIntervalSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deliveryRetryIntervalSeconds_;
}

std::shared_ptr<RedfishObject> EventService::Navigate(const std::string& segment) {
  if (segment == "Subscriptions") return subscriptions_;
  if (segment == "Actions") return EmbeddedObject(*this, *actions_);
  return nullptr;
}

Json EventService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body["ServiceEnabled"] = serviceEnabled_;
    body["DeliveryRetryAttempts"] = deliveryRetryAttempts_;
    body["DeliveryRetryIntervalSeconds"] = deliveryRetryIntervalSeconds_;
    body["Status"] = status_.Get(context);
  }
  body["Subscriptions"] = GetOdataReference(subscriptions_);
  body["Actions"] = actions_->Get(context);
  return body;
}

Json EventService::Patch(const HttpContextPtr& context, const Json& body) {
  int64_t attempts, interval;
  bool enabled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    attempts = deliveryRetryAttempts_;
    interval = deliveryRetryIntervalSeconds_;
    enabled = serviceEnabled_;
  }
  const bool wasEnabled = enabled;
  bool enabledGiven = false;
  for (const auto& [name, value] : body.members()) {
    if (name == "DeliveryRetryAttempts") {
      PatchNumber(value, name);
      attempts = TruncatedNumber(value);
    } else if (name == "DeliveryRetryIntervalSeconds") {
      PatchNumber(value, name);
      // Truncation comes before the range check: an interval of 0.9 becomes 0 and is refused,
      // while attempts of -0.5 become 0 and pass.
      interval = TruncatedNumber(value);
    } else if (name == "ServiceEnabled") {
      enabled = PatchBool(value, name);
      enabledGiven = true;
    }
  }
  // An interval below a second would retry a failed post at once, over and
  // over.
  if (attempts < 0 || interval < 1) throw Http::BadRequest();
  int64_t oldAttempts, oldInterval;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    oldAttempts = deliveryRetryAttempts_;
    oldInterval = deliveryRetryIntervalSeconds_;
    changed = attempts != oldAttempts || interval != oldInterval || enabled != wasEnabled;
    deliveryRetryAttempts_ = attempts;
    deliveryRetryIntervalSeconds_ = interval;
  }
  if (enabledGiven) SetServiceEnabled(enabled);
  if (changed) SetModifyFlag(false, false);
  Json answer = Get(context);
  // config_ is set after its load has ended, so stored settings replayed through this PATCH at
  // start-up are not written back.
  if (const std::shared_ptr<EventServiceConfig> config = Config()) {
    try {
      config->SaveSettings(answer);
    } catch (...) {
      // What could not be stored is not kept.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        deliveryRetryAttempts_ = oldAttempts;
        deliveryRetryIntervalSeconds_ = oldInterval;
      }
      // Goes through SetServiceEnabled so that the provider's subscriptions are put back along
      // with the flag.
      if (enabled != wasEnabled) SetServiceEnabled(wasEnabled);
      throw;
    }
  }
  return answer;
}

void EventService::SetServiceEnabled(bool enabled) {
  std::shared_ptr<EventServiceProvider> provider;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    serviceEnabled_ = enabled;
    status_.State = enabled ? Status::Enabled : Status::Disabled;
    // Read directly, because Provider() is empty once the flag is false and the removals below
    // would be skipped.
    provider = provider_;
  }
  if (!provider) return;
  for (const std::shared_ptr<EventDestination>& s : subscriptions_->Members()) {
    if (enabled)
      provider->AddSubscription(s);
    else
      provider->RemoveSubscription(s);
  }
}

// While restoring_ is set, AddSubscription keeps stored Ids and writes nothing. The lock is
// released around Load, which calls back into methods that take it. Run before SetProvider, a
// stored subscription whose sender cannot be made still joins the collection; run after it, the
// provider's exception keeps that subscription out.
void EventService::SetConfig(std::shared_ptr<EventServiceConfig> config) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    restoring_ = true;
  }
  std::string failure;
  try {
    config->Load(*this);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (const Http::MessageError& e) {
    failure = e.GetMessage();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  restoring_ = false;
  if (!failure.empty()) {
    eal_log(EAL_ZONE_ERROR, "caught exception during event service config load: %s\n", failure.c_str());
    return;
  }
  // Attached last, so that after a failed load no later PATCH overwrites the stored settings.
  config_ = std::move(config);
}

void EventService::SetProvider(std::shared_ptr<EventServiceProvider> provider) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    provider_ = provider;
  }
  if (!GetServiceEnabled()) return;
  for (const std::shared_ptr<EventDestination>& s : subscriptions_->Members()) {
    // A subscription stored while the service was disabled may have no
    // sender; the service starts all the same.
    try {
      provider->AddSubscription(s);
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", e.what());
    } catch (const Http::MessageError& e) {
      eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", e.GetMessage().c_str());
    }
  }
}

void EventService::SendEvent(const std::shared_ptr<EventRecord>& record) {
  if (const std::shared_ptr<EventServiceProvider> provider = Provider()) provider->SendEvent(record);
}

// The provider comes first because it can refuse the subscription, and at that point nothing has
// been stored or listed. Without a store, numbers in use are passed over: with members 1 and 2
// present and the counter at 0, it tries 1 and 2 and settles on 3.
void EventService::AddSubscription(const std::shared_ptr<EventDestination>& subscription) {
  const std::shared_ptr<EventServiceProvider> provider = Provider();
  if (provider) provider->AddSubscription(subscription);
  try {
    // One lock over the choice of the Id, the store and the append, so that
    // two subscriptions never share a number or a file.
    std::lock_guard<std::mutex> lock(mutex_);
    if (restoring_) {
      // A stored Id names the file of the next store.
      if (!IsDecimalId(subscription->GetId()) || subscriptions_->FindMember(subscription->GetId()))
        throw Http::BadRequest();
    } else if (config_) {
      Json body = subscription->StoredBody(OwnContext());
      // Writes the chosen Id into `body`, where the next line finds it. The store runs with mutex_
      // held, so it must not call back into methods here that lock it.
      config_->AddSubscription(body);
      subscription->SetId(body.at("Id").as_string());
    } else {
      // Without a store the service numbers the subscriptions itself.
      do
        subscription->SetId(std::to_string(++unstoredIds_));
      while (subscriptions_->FindMember(subscription->GetId()));
    }
    subscriptions_->AppendMember(subscription);
  } catch (...) {
    if (provider) provider->RemoveSubscription(subscription);
    throw;
  }
}

void EventService::UpdateSubscription(const std::string& id) {
  const std::shared_ptr<EventDestination> subscription = subscriptions_->FindMember(id);
  if (!subscription) return;
  // StoredBody runs under mutex_ too and is bound by the same rule as the store: no call to a
  // method here that takes the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  if (config_) config_->UpdateSubscription(subscription->StoredBody(OwnContext()));
}

void EventService::RemoveSubscription(const std::string& id) {
  const std::shared_ptr<EventDestination> subscription = subscriptions_->FindMember(id);
  if (!subscription) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The file goes first: if this throws, the subscription is still listed and the removal can be
    // repeated.
    if (config_) config_->DeleteSubscription(id);
  }
  // Empty while disabled; SetServiceEnabled(false) has then already taken the listed subscriptions
  // out of the provider.
  if (const std::shared_ptr<EventServiceProvider> provider = Provider()) provider->RemoveSubscription(subscription);
  subscriptions_->RemoveMemberById(id);
}
