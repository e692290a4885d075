/*
 * Serves the account service resource as JSON and leads on to its account and role collections.
 * One shared instance holds the rules, and a replaceable provider refreshes them at the start of
 * each serialization. Two mutexes keep apart the provider pointer and the rule values.
 */
#include "redfish/account_service.h"

AccountService::AccountService()
    : accounts_(std::make_shared<ManagerAccountCollection>()), roles_(std::make_shared<RoleCollection>()) {
  Id = "AccountService";
  Name = "Account Service";
  Description = "Account Service";
}

std::shared_ptr<AccountService> AccountService::Instance() {
  static const std::shared_ptr<AccountService> instance = std::make_shared<AccountService>();
  return instance;
}

void AccountService::SetProvider(std::shared_ptr<AccountServiceProvider> provider) {
  std::lock_guard<std::mutex> lock(providerMutex_);
  provider_ = std::move(provider);
}

std::shared_ptr<AccountServiceProvider> AccountService::GetProvider() const {
  // The caller gets its own shared pointer, so the provider outlives a SetProvider that runs
  // during the call.
  std::lock_guard<std::mutex> lock(providerMutex_);
  return provider_;
}

std::shared_ptr<RedfishObject> AccountService::Navigate(const std::string& segment) {
  if (segment == "Accounts") return accounts_;
  if (segment == "Roles") return roles_;
  return nullptr;
}

Json AccountService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  // This runs before rulesMutex_ is taken, because the provider locks that mutex itself and a
  // std::mutex cannot be locked twice by one thread.
  if (std::shared_ptr<AccountServiceProvider> provider = GetProvider()) provider->GetLoginRestrictions(*this);
  {
    std::lock_guard<std::mutex> lock(rulesMutex_);
    body["ServiceEnabled"] = ServiceEnabled;
    body["AuthFailureLoggingThreshold"] = AuthFailureLoggingThreshold;
    body["MinPasswordLength"] = MinPasswordLength;
    body["MaxPasswordLength"] = MaxPasswordLength;
    body["AccountLockoutThreshold"] = AccountLockoutThreshold;
    body["AccountLockoutDuration"] = AccountLockoutDuration;
    body["AccountLockoutCounterResetAfter"] = AccountLockoutCounterResetAfter;
  }
  if (accounts_) body["Accounts"] = GetOdataReference(accounts_);
  if (roles_) body["Roles"] = GetOdataReference(roles_);
  body["Status"] = status_.Get(context);
  return body;
}
