// Addresses of the network tests from their texts, and back.
#pragma once

#include <arpa/inet.h>

#include <string>

#include "controller/system/net_config.h"

namespace systemtest {

inline in_addr V4(const char* text) {
  in_addr a {};
  inet_pton(AF_INET, text, &a);
  return a;
}
inline in6_addr V6(const char* text) {
  in6_addr a {};
  inet_pton(AF_INET6, text, &a);
  return a;
}
inline std::string Text(in_addr a) { return cAmbNetConfig::AddressText(a); }
inline std::string Text(const in6_addr& a) { return cAmbNetConfig::AddressText(a); }

}  // namespace systemtest
