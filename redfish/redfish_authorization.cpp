/*
 * Decides whether the caller may use the request's method on its target, by a privilege registry
 * read from a JSON file. Load parses the file, and the constructor turns each mapping into lists
 * of privilege bit sets per entity and method, with the overrides beside them. CheckPrivileges
 * gathers the caller's bits, picks the list that applies and compares. AuthorizeBeforeBody and
 * Authorize turn a refusal into an HTTP error; both need the context's account and resources set
 * beforehand.
 */
#include "redfish/redfish_authorization.h"

#include <fstream>
#include <sstream>

#include "common/eal_log.h"
#include "redfish/http_context.h"
#include "redfish/manager_account.h"
#include "redfish/role.h"
#include "redfish/session.h"

namespace {

// A name's position is its bit, so "ConfigureSelf" at index 3 is 8. The order must agree with the
// kPrivilege constants, which are combined with these bits below.
constexpr const char* kPrivilegeNames[] = {"Login", "ConfigureManager", "ConfigureUsers",
                                           "ConfigureSelf", "ConfigureComponents", "NoAuth"};

const Json& Member(const Json& object, const char* key, Json::Kind kind) {
  const Json& value = object.at(key);
  if (value.kind() != kind) throw JsonError(std::string("wrong type of \"") + key + "\"");
  return value;
}

// The outer list holds alternatives, each inner list the privileges needed together: ["Login"] and
// ["ConfigureManager", "ConfigureUsers"] become the sets 1 and 6.
RedfishAuthorization::OperationMap ReadOperationMap(const Json& map) {
  if (!map.is_object()) throw JsonError("\"OperationMap\" is not an object");
  RedfishAuthorization::OperationMap operations;
  for (const auto& [method, alternatives] : map.members()) {
    if (!alternatives.is_array()) throw JsonError("wrong type of \"" + method + "\"");
    // Makes the entry even when the list of alternatives is empty; Satisfies then lets everybody
    // pass, unlike a method that has no entry.
    std::vector<uint32_t>& sets = operations[method];
    for (const Json& alternative : alternatives.elements()) {
      uint32_t set = 0;
      for (const Json& name : Member(alternative, "Privilege", Json::Kind::Array).elements()) {
        const uint32_t bit = name.is_string() ? PrivilegeFromName(name.as_string()) : 0;
        // Skipping an unknown name would leave a set that is easier to meet, so it fails the whole
        // load instead.
        if (bit == 0) throw JsonError("unknown privilege " + name.Serialize());
        set |= bit;
      }
      sets.push_back(set);
    }
  }
  return operations;
}

// Appends and does not replace: when two mappings of one entity each list sets for a method,
// meeting one set of either is enough.
void Merge(RedfishAuthorization::OperationMap& into, RedfishAuthorization::OperationMap from) {
  for (auto& [method, sets] : from) {
    std::vector<uint32_t>& target = into[method];
    target.insert(target.end(), sets.begin(), sets.end());
  }
}

void ReadOverrides(const Json& mapping, const char* key, std::vector<RedfishAuthorization::PrivilegeOverride>& into) {
  const Json* list = mapping.find(key);
  if (list == nullptr) return;
  if (!list->is_array()) throw JsonError(std::string("wrong type of \"") + key + "\"");
  for (const Json& entry : list->elements()) {
    RedfishAuthorization::PrivilegeOverride o;
    for (const Json& target : Member(entry, "Targets", Json::Kind::Array).elements()) {
      if (!target.is_string()) throw JsonError("a target is not a text");
      o.targets.push_back(target.as_string());
    }
    o.operations = ReadOperationMap(entry.at("OperationMap"));
    into.push_back(std::move(o));
  }
}

// An empty list is met by everybody; otherwise any set that is empty or
// whose bits the caller all holds meets it.
bool Satisfies(const std::vector<uint32_t>& sets, uint32_t held) {
  if (sets.empty()) return true;
  for (uint32_t set : sets)
    if ((set & held) == set) return true;
  return false;
}

const std::vector<uint32_t>* Find(const RedfishAuthorization::OperationMap& map, const std::string& method) {
  auto it = map.find(method);
  return it == map.end() ? nullptr : &it->second;
}

bool Targets(const RedfishAuthorization::PrivilegeOverride& o, const std::string& name) {
  for (const std::string& t : o.targets)
    if (t == name) return true;
  return false;
}

// Whether the target of the request is the caller's own account, or a
// session of it.
bool TargetIsSelf(const HttpContext& context) {
  // Needs a chain that is not empty; CheckPrivileges tests that before it calls.
  const std::shared_ptr<RedfishResource>& target = context.resources.back();
  if (!context.account) return false;
  if (target == context.account) return true;
  auto session = std::dynamic_pointer_cast<Session>(target);
  return session && session->GetAccount() == context.account;
}

}  // namespace

Json PrivilegesToJson(uint32_t privileges) {
  Json names = Json::Array();
  for (size_t i = 0; i < std::size(kPrivilegeNames); ++i)
    if (privileges & (1u << i)) names.push_back(kPrivilegeNames[i]);
  return names;
}

uint32_t PrivilegeFromName(const std::string& name) {
  for (size_t i = 0; i < std::size(kPrivilegeNames); ++i)
    if (name == kPrivilegeNames[i]) return 1u << i;
  return 0;
}

std::string EntityNameOf(const std::string& odataType) {
  const size_t dot = odataType.rfind('.');
  return dot == std::string::npos ? odataType : odataType.substr(dot + 1);
}

uint32_t CallerPrivileges(const HttpContext& context) {
  auto account = std::dynamic_pointer_cast<ManagerAccount>(context.account);
  std::shared_ptr<Role> role = account ? account->GetRole() : nullptr;
  // A caller with a role never holds NoAuth, and one without an account or role holds nothing
  // else, so a set of NoAuth alone fits only the latter.
  return role ? role->GetPrivileges() & ~static_cast<uint32_t>(kPrivilegeNoAuth) : kPrivilegeNoAuth;
}

std::shared_ptr<RedfishAuthorization> RedfishAuthorization::Load(const std::string& path) {
  eal_log(EAL_ZONE_INFO, "Load privilege registry %s\n", path.c_str());
  // Parsing and the constructor both report bad content as JsonError, so one faulty entry yields
  // null and not a partly filled registry.
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JsonError("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return std::make_shared<RedfishAuthorization>(Json::Parse(text.str()));
  } catch (const JsonError& e) {
    eal_log(EAL_ZONE_ERROR, "Invalid JSON file: %s\n", e.what());
    return nullptr;
  }
}

RedfishAuthorization::RedfishAuthorization(const Json& registry) {
  for (const Json& mapping : Member(registry, "Mappings", Json::Kind::Array).elements()) {
    EntityPrivileges& entity = entities_[Member(mapping, "Entity", Json::Kind::String).as_string()];
    Merge(entity.operations, ReadOperationMap(mapping.at("OperationMap")));
    ReadOverrides(mapping, "PropertyOverrides", entity.properties);
    ReadOverrides(mapping, "SubordinateOverrides", entity.subordinates);
    ReadOverrides(mapping, "ResourceUriOverrides", entity.uris);
  }
  // For entity types the registry does not name. HEAD needs no entry because CheckPrivileges looks
  // it up as GET; other methods are refused.
  defaults_["GET"] = {kPrivilegeLogin};
  for (const char* m : {"PATCH", "PUT", "POST", "DELETE"}) defaults_[m] = {kPrivilegeConfigureComponents};
}

bool RedfishAuthorization::CheckPrivileges(const HttpContextPtr& context) const {
  const auto& chain = context->resources;
  // HEAD reads what GET reads.
  const std::string method = context->request.method == "HEAD" ? "GET" : context->request.method;
  if (chain.empty() || method.empty()) return false;
  uint32_t held = CallerPrivileges(*context);
  // ConfigureSelf counts only on the caller's own account and sessions; kept elsewhere, it would
  // open other users' accounts to sets that accept it.
  if (!TargetIsSelf(*context)) held &= ~static_cast<uint32_t>(kPrivilegeConfigureSelf);
  const RedfishResource& target = *chain.back();
  auto entity = entities_.find(EntityNameOf(target.GetOdataType()));
  if (entity == entities_.end()) {
    const std::vector<uint32_t>* sets = Find(defaults_, method);
    return sets != nullptr && Satisfies(*sets, held);
  }
  const EntityPrivileges& e = entity->second;
  const std::vector<uint32_t>* sets = nullptr;
  const std::string uri = target.GetOdataId();
  // The first override naming the URI ends this search. If it has no entry for the method, sets
  // stays null and the next level is asked: the subordinate overrides, then the entity's own map.
  for (const PrivilegeOverride& o : e.uris) {
    if (!Targets(o, uri)) continue;
    sets = Find(o.operations, method);
    break;
  }
  if (sets == nullptr) {
    for (const PrivilegeOverride& o : e.subordinates) {
      // The targets name the n resources directly above the requested one, outermost first. With a
      // chain of 4 and two targets, chain[1] and chain[2] are compared; a chain shorter than n + 1
      // cannot match.
      const size_t n = o.targets.size();
      if (chain.size() <= n) continue;
      bool match = true;
      for (size_t i = 0; i < n && match; ++i)
        match = o.targets[i] == EntityNameOf(chain[chain.size() - 1 - n + i]->GetOdataType());
      if (!match) continue;
      sets = Find(o.operations, method);
      break;
    }
  }
  if (sets == nullptr) sets = Find(e.operations, method);
  // An entity in the registry does not fall back to the defaults: a method it does not list is
  // refused to everybody.
  if (sets == nullptr) return false;
  const bool allowed = Satisfies(*sets, held);
  if (context->body.is_null()) return allowed;
  for (const auto& [name, value] : context->body.members()) {
    const std::vector<uint32_t>* property = nullptr;
    for (const PrivilegeOverride& o : e.properties) {
      if (!Targets(o, name)) continue;
      property = Find(o.operations, method);
      break;
    }
    if (property != nullptr ? !Satisfies(*property, held) : !allowed) return false;
  }
  return allowed;
}

namespace {

// The refusal of a request that is not allowed.
[[noreturn]] void Refuse(const HttpContext& context) {
  // A caller with an account gets 403, one without gets 401. When the context is not secure, both
  // get 404.
  if (context.secure && context.account) throw Http::Forbidden();
  if (context.secure) throw Http::Unauthorized();
  throw Http::NotFound();
}

}  // namespace

void RedfishAuthorization::AuthorizeBeforeBody(const HttpContextPtr& context) {
  // A body that is already present is left to Authorize, which sees its members too. The redirect
  // of a request that is not secure is also left to Authorize.
  if (context->resources.empty() || !context->body.is_null()) return;
  if (!CheckPrivileges(context)) Refuse(*context);
}

void RedfishAuthorization::Authorize(const HttpContextPtr& context) {
  if (context->resources.empty()) return;
  const bool allowed = CheckPrivileges(context);
  if (!allowed) Refuse(*context);
  // Comes after the check, so only a request that would be allowed is redirected; a refused one
  // has already got its 404.
  if (!context->secure) throw Http::MovedPermanently();
}
