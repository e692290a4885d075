// ManagerAccountCollection, "/redfish/v1/AccountService/Accounts": the
// controller's users, replaced as a whole by the account service provider.
#pragma once

#include <memory>
#include <vector>

#include "redfish/manager_account.h"
#include "redfish/resource_collection.h"

class ManagerAccountCollection : public ResourceCollection<ManagerAccountCollection, ManagerAccount, false> {
 public:
  ManagerAccountCollection() {
    Id = "Accounts";
    Name = "Accounts Collection";
  }
  std::string GetOdataType() const override { return "ManagerAccountCollection.ManagerAccountCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/AccountService/Accounts"; }
  // Makes the members the accounts of `accounts` (by object); each account
  // added or removed is announced with a ResourceCreated or ResourceRemoved
  // event.
  void SetAccounts(const std::vector<std::shared_ptr<ManagerAccount>>& accounts);
};
