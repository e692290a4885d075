// Session, "/redfish/v1/SessionService/Sessions/<Id>": one login, found by
// its token ("X-Auth-Token"). Ended by DELETE, by idling for the service's
// time-out, or when its account stops being allowed in.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "redfish/manager_account.h"
#include "redfish/redfish_object.h"

class Session : public RedfishResourceImpl<false, true, false> {
 public:
  using Clock = std::chrono::steady_clock;

  Session(std::string id, std::string token, std::shared_ptr<ManagerAccount> account, Clock::time_point now);

  std::string GetOdataType() const override { return "Session.v1_0_2.Session"; }
  std::string GetOdataId() const override { return "/redfish/v1/SessionService/Sessions/" + Id; }
  // "UserName" and "Password" (null: never shown).
  Json Serialize(const HttpContextPtr& context) override;
  // Logout: the token is refused from now on; the member goes at the
  // collection's next sweep.
  Json Delete(const HttpContextPtr& context, const Json& body) override;

  const std::string& GetToken() const { return token_; }
  const std::shared_ptr<ManagerAccount>& GetAccount() const { return account_; }
  void Close() { closed_ = true; }
  bool IsClosed() const { return closed_.load(); }
  void Touch(Clock::time_point now) { lastAccess_ = now.time_since_epoch().count(); }
  Clock::time_point LastAccess() const { return Clock::time_point(Clock::duration(lastAccess_.load())); }

 private:
  const std::string token_;
  const std::shared_ptr<ManagerAccount> account_;
  // Written by request threads, read by the sweeper.
  std::atomic<Clock::rep> lastAccess_;
  std::atomic<bool> closed_{false};
};
