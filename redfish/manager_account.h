// ManagerAccount, "/redfish/v1/AccountService/Accounts/<user name>": one
// controller user as the account service shows it. The backend keeps it in
// step with the controller; a client may read it and change its password.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "redfish/redfish_object.h"

class Role;

class ManagerAccount : public RedfishResourceImpl<true, false, false> {
 public:
  explicit ManagerAccount(const std::string& userName);

  std::string GetOdataType() const override { return "ManagerAccount.v1_0_2.ManagerAccount"; }
  std::string GetOdataId() const override { return "/redfish/v1/AccountService/Accounts/" + Id; }
  // "UserName", "Password" (null: it is never shown), "RoleId", "Locked",
  // "Enabled", "Links" with the role while it exists.
  Json Serialize(const HttpContextPtr& context) override;
  // Changes the password through the account service's provider; the body
  // must hold a text "Password", every other member is ignored. The
  // account's other sessions end.
  Json Patch(const HttpContextPtr& context, const Json& body) override;

  // Request threads read these while the backend updates them: each is
  // read and replaced as a whole.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_.load(); }
  bool IsLocked() const { return locked_.load(); }
  void SetRoleId(const std::string& roleId);
  std::string GetRoleId() const;
  void SetRole(const std::shared_ptr<Role>& role);
  std::shared_ptr<Role> GetRole() const;
  void SetFullName(const std::string& fullName);

 private:
  mutable std::mutex mutex_;  // the role, its Id and the description
  std::string userName_;
  std::string roleId_;
  std::weak_ptr<Role> role_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> locked_{false};
};

// The longest password the controller stores.
inline constexpr size_t kMaxPasswordLength = 255;
