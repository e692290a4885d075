/*
 * Decides which header and property names are secret, and builds a copy of a JSON body with the
 * secret values masked, leaving the body itself untouched.
 */
#include "redfish/log_redact.h"

#include "redfish/http_message.h"

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (EqualsIgnoreCase(name, n)) return true;
  return false;
}

}  // namespace

bool IsSecretHeader(std::string_view name) { return IsOneOf(name, {"Authorization", "X-Auth-Token", "Cookie"}); }

bool IsSecretProperty(std::string_view name) {
  return IsOneOf(name, {"Password", "AuthenticationKey", "EncryptionKey", "TrapCommunity", "HttpHeaders"});
}

Json RedactSecrets(const Json& body) {
  if (body.is_array()) {
    Json copy = Json::Array();
    for (const Json& e : body.elements()) copy.push_back(RedactSecrets(e));
    return copy;
  }
  if (!body.is_object()) return body;
  // Keeps the source's kind of object, so an insertion-ordered body stays in its order.
  Json copy = body.is_ordered() ? Json::OrderedObject() : Json::Object();
  for (const auto& [name, value] : body.members())
    copy[name] = IsSecretProperty(name) ? Json(kRedacted) : RedactSecrets(value);
  return copy;
}
