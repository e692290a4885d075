// RoleCollection, "/redfish/v1/AccountService/Roles": the controller's
// roles, replaced as a whole by the account service provider.
#pragma once

#include <memory>
#include <vector>

#include "redfish/resource_collection.h"
#include "redfish/role.h"

class RoleCollection : public ResourceCollection<RoleCollection, Role, false> {
 public:
  RoleCollection() {
    Id = "Roles";
    Name = "Roles Collection";
  }
  std::string GetOdataType() const override { return "RoleCollection.RoleCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/AccountService/Roles"; }
  // Makes the members the roles of `roles` (by object): members that stay
  // keep their order, new ones follow in list order.
  void SetRoles(const std::vector<std::shared_ptr<Role>>& roles) { ReplaceMembers(roles); }
};
