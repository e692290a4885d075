// Role, "/redfish/v1/AccountService/Roles/<Id>": one controller role with
// the Redfish privileges it grants. Filled by the account service provider;
// read-only over HTTP.
#pragma once

#include <atomic>
#include <cstdint>

#include "redfish/redfish_object.h"

class Role : public RedfishResourceImpl<false, false, false> {
 public:
  explicit Role(const std::string& id);

  std::string GetOdataType() const override { return "Role.v1_0_2.Role"; }
  std::string GetOdataId() const override { return "/redfish/v1/AccountService/Roles/" + Id; }
  // "IsPredefined" and "AssignedPrivileges".
  Json Serialize(const HttpContextPtr& context) override;

  // Stores the set and marks the role modified when it differs.
  void SetPrivileges(uint32_t privileges);
  // Read by authorization while the provider may replace it.
  uint32_t GetPrivileges() const { return privileges_.load(); }

  bool IsPredefined = false;

 private:
  std::atomic<uint32_t> privileges_{0};
};
