// What the request log must not show: the values of credential headers and
// of secret properties in request bodies.
#pragma once

#include <string_view>

#include "redfish/json.h"

inline constexpr const char* kRedacted = "<redacted>";

// "Authorization", "X-Auth-Token" and "Cookie" (any case).
bool IsSecretHeader(std::string_view name);

// "Password", "AuthenticationKey", "EncryptionKey", "TrapCommunity" and
// "HttpHeaders" (any case).
bool IsSecretProperty(std::string_view name);

// A copy of `body` in which every member whose name is a secret property
// (at any depth) holds "<redacted>".
Json RedactSecrets(const Json& body);
