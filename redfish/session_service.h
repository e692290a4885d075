// SessionService, "/redfish/v1/SessionService": the session time-out and
// the collection of sessions. Read-only.
#pragma once

#include <memory>

#include "redfish/redfish_object.h"
#include "redfish/session_collection.h"
#include "redfish/status.h"

class SessionService : public RedfishResourceImpl<false, false, false> {
 public:
  // Also creates the collection and with it the sweeper thread. Code that needs the live sessions
  // goes through Instance, because a second object would have a collection of its own.
  SessionService();
  static std::shared_ptr<SessionService> Instance();

  std::string GetOdataType() const override { return "SessionService.v1_1_0.SessionService"; }
  std::string GetOdataId() const override { return "/redfish/v1/SessionService"; }
  // Any segment but "Sessions" gives nullptr.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  const std::shared_ptr<SessionCollection>& GetSessions() const { return sessions_; }

  // In seconds: the idle limit given to the collection and the value shown to clients.
  static constexpr uint64_t kSessionTimeout = 300;

 private:
  std::shared_ptr<SessionCollection> sessions_;
  Status status_;
};
