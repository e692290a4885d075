/*
 * Presents a log source as a Redfish log service with an entries collection and a clear action.
 * Initialize must run before the service is navigated, updated or serialized, because it sets the
 * source and builds the children. Most of what is reported is read from the source at each
 * request.
 */
#include "redfish/log_service.h"

#include "redfish/date_time.h"
#include "redfish/log_entry.h"

namespace {

const char* const kOverWritePolicies[] = {"Unknown", "WrapsWhenFull", "NeverOverWrites"};

}  // namespace

void LogService_ClearLog::Invoke(const Json&) {
  // A log that stays as it was is no success.
  if (!service_->Source()->ClearLog()) throw Http::InternalGenericError();
}

LogService::LogService() : status(Status::Enabled, Status::OK) {}

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// service. The service owns the collection, which points back weakly, so they do not keep each
// other alive.
void LogService::Initialize(const std::shared_ptr<RedfishEntity>& parent, std::shared_ptr<LogSource> source) {
  parent_ = parent;
  source_ = std::move(source);
  Id = "Log";
  Name = "System Log Service";
  actions_ = std::make_shared<LogServiceActions>(this);
  actions_->AddAction(std::make_shared<LogService_ClearLog>(this));
  entries_ = std::make_shared<LogEntryCollection>(std::static_pointer_cast<LogService>(shared_from_this()), source_);
}

std::string LogService::GetOdataId() const { return OdataIdBelow(parent_, "/LogServices/", Id); }

std::shared_ptr<RedfishObject> LogService::Navigate(const std::string& segment) {
  if (segment == "Entries") return entries_;
  if (segment == "Actions" && actions_) return EmbeddedObject(*this, *actions_);
  return nullptr;
}

void LogService::Update(bool) {
  const uint64_t counter = source_->Update(true);
  // exchange stores the new counter and returns the old one: going from 5 to 6 calls
  // SetModifyFlag, and a second 6 does not.
  if (counter_.exchange(counter) != counter) SetModifyFlag(false, false);
}

Json LogService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["ServiceEnabled"] = source_->IsServiceEnabled();
  body["MaxNumberOfRecords"] = source_->GetMaxNumberOfRecords();
  body["OverWritePolicy"] = EnumToJson(kOverWritePolicies, source_->GetOverWritePolicy());
  body["DateTime"] = FormatUtcTicks(source_->GetDateTime());
  body["Status"] = status.Get(context);
  body["Actions"] = actions_->Get(context);
  body["Entries"] = GetOdataReference(entries_);
  return body;
}
