// The controller side of the account service: the controller's roles and
// users as Role and ManagerAccount resources, the password rules, and the
// password change. Every call goes over the backend's controller session.
#pragma once

#include <cstdint>
#include <memory>

#include "redfish/account_service.h"

class AmbcRedfishBackend;

class AmbcAccountServiceProvider : public AccountServiceProvider {
 public:
  explicit AmbcAccountServiceProvider(AmbcRedfishBackend& backend) : backend_(backend) {}

  // Empties both collections, then reads the roles and the users anew.
  void Load(const std::shared_ptr<AccountService>& service);
  // Re-reads the roles; roles that stay keep their objects.
  void LoadRoles(const std::shared_ptr<AccountService>& service);
  // Re-reads the users; accounts that stay keep their objects.
  void LoadAccounts(const std::shared_ptr<AccountService>& service);

  int GetLoginRestrictions(AccountService& service) override;
  int ChangePassword(const std::string& user, const std::string& password) override;

 private:
  AmbcRedfishBackend& backend_;
};

// The Redfish privileges of a controller role's first privilege mask.
uint32_t RolePrivileges(uint64_t mask);
