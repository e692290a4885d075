// AccountService, "/redfish/v1/AccountService": the password and lock-out
// rules of the device and its two collections, the accounts and the roles.
// Read-only; the rules come from the controller through the provider at
// every read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "redfish/manager_account_collection.h"
#include "redfish/redfish_object.h"
#include "redfish/role_collection.h"
#include "redfish/status.h"

class AccountService;

// The controller side of the account service (the backend implements it).
class AccountServiceProvider {
 public:
  enum Result { kChanged = 0, kInvalid = 1, kForbidden = 2, kNotImplemented = 3, kFailed = 4 };
  virtual ~AccountServiceProvider() = default;
  // Reads the password and lock-out rules into `service`; 0 or the
  // controller's error.
  virtual int GetLoginRestrictions(AccountService& service) = 0;
  // Sets the password of `user`; one of Result.
  virtual int ChangePassword(const std::string&, const std::string&) { return kNotImplemented; }
};

class AccountService : public RedfishResourceImpl<false, false, false> {
 public:
  AccountService();
  static std::shared_ptr<AccountService> Instance();

  std::string GetOdataType() const override { return "AccountService.v1_0_2.AccountService"; }
  std::string GetOdataId() const override { return "/redfish/v1/AccountService"; }
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  const std::shared_ptr<ManagerAccountCollection>& GetAccounts() const { return accounts_; }
  const std::shared_ptr<RoleCollection>& GetRoles() const { return roles_; }
  void SetProvider(std::shared_ptr<AccountServiceProvider> provider);
  std::shared_ptr<AccountServiceProvider> GetProvider() const;

  // The rules, written by the provider under RulesMutex.
  std::mutex& RulesMutex() { return rulesMutex_; }
  bool ServiceEnabled = true;
  int64_t AuthFailureLoggingThreshold = 0;
  int16_t MinPasswordLength = 0;
  int16_t MaxPasswordLength = 0;
  int16_t AccountLockoutThreshold = 0;
  int32_t AccountLockoutDuration = 0;
  int32_t AccountLockoutCounterResetAfter = 0;

 private:
  mutable std::mutex providerMutex_;
  std::mutex rulesMutex_;
  std::shared_ptr<ManagerAccountCollection> accounts_;
  std::shared_ptr<RoleCollection> roles_;
  std::shared_ptr<AccountServiceProvider> provider_;
  Status status_;
};
