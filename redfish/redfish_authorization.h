// Authorization: the Redfish privileges, the privilege registry read from
// its JSON file, and the decision whether a caller may apply a method to
// the resource that the URL resolved to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "redfish/json.h"
#include "redfish/redfish_service.h"

// The Redfish privileges as bits of a privilege set.
enum RedfishPrivilege : uint32_t {
  kPrivilegeLogin = 1,
  kPrivilegeConfigureManager = 2,
  kPrivilegeConfigureUsers = 4,
  kPrivilegeConfigureSelf = 8,
  kPrivilegeConfigureComponents = 16,
  kPrivilegeNoAuth = 32,
};

// The names of the set bits, lowest first.
Json PrivilegesToJson(uint32_t privileges);
// The bit of a privilege name, 0 for a name that is none.
uint32_t PrivilegeFromName(const std::string& name);

class RedfishAuthorization : public AuthorizationService {
 public:
  // One alternative per set; the list is met when any set is.
  using OperationMap = std::map<std::string, std::vector<uint32_t>>;
  struct PrivilegeOverride {
    std::vector<std::string> targets;
    OperationMap operations;
  };
  struct EntityPrivileges {
    OperationMap operations;
    std::vector<PrivilegeOverride> properties;
    std::vector<PrivilegeOverride> subordinates;
    std::vector<PrivilegeOverride> uris;
  };

  // Reads the registry at `path`; empty (logged "Invalid JSON file: %s")
  // when the file cannot be read, is not the registry's shape, or names a
  // privilege that does not exist: a partial or misspelt table would open
  // methods to callers that should not have them.
  static std::shared_ptr<RedfishAuthorization> Load(const std::string& path);
  // A registry from its JSON document; throws JsonError.
  explicit RedfishAuthorization(const Json& registry);

  void Authorize(const HttpContextPtr& context) override;
  // The body's properties can only narrow what the method allows, so a
  // request the method alone refuses is refused before its body is read.
  void AuthorizeBeforeBody(const HttpContextPtr& context) override;
  bool CheckPrivileges(const HttpContextPtr& context) const;

  const std::map<std::string, EntityPrivileges>& Entities() const { return entities_; }

 private:
  std::map<std::string, EntityPrivileges> entities_;
  OperationMap defaults_;
};

// The privilege set the context's caller holds: its account's role's set,
// {NoAuth} without an account or a valid role.
uint32_t CallerPrivileges(const HttpContext& context);
// The entity name of a schema type: its part after the last '.'.
std::string EntityNameOf(const std::string& odataType);
