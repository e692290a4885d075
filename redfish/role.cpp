/*
 * Gives a role its identity and writes its privileges to JSON.
 */
#include "redfish/role.h"

#include "redfish/redfish_authorization.h"

Role::Role(const std::string& id) {
  Id = id;
  Name = id;
}

void Role::SetPrivileges(uint32_t privileges) {
  // exchange returns the previous set atomically, so storing an equal set marks nothing.
  if (privileges_.exchange(privileges) != privileges) SetModifyFlag(false, false);
}

Json Role::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["IsPredefined"] = IsPredefined;
  body["AssignedPrivileges"] = PrivilegesToJson(GetPrivileges());
  return body;
}
