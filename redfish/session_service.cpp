/*
 * Provides the session service as one shared instance, which owns the session collection and
 * resolves the segment "Sessions" to it.
 */
#include "redfish/session_service.h"

SessionService::SessionService() : sessions_(std::make_shared<SessionCollection>()) {
  Id = "SessionService";
  Name = "Session Service";
  Description = "Session Service";
  // Serialize shows the same constant, so a time-out changed only in the collection would no
  // longer match the body.
  sessions_->SetTimeout(std::chrono::seconds(kSessionTimeout));
}

std::shared_ptr<SessionService> SessionService::Instance() {
  // Built at the first call; the language makes this initialization thread-safe.
  static const std::shared_ptr<SessionService> instance = std::make_shared<SessionService>();
  return instance;
}

std::shared_ptr<RedfishObject> SessionService::Navigate(const std::string& segment) {
  return segment == "Sessions" ? sessions_ : nullptr;
}

Json SessionService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["ServiceEnabled"] = true;
  body["SessionTimeout"] = kSessionTimeout;
  if (sessions_) body["Sessions"] = GetOdataReference(sessions_);
  body["Status"] = status_.Get(context);
  return body;
}
