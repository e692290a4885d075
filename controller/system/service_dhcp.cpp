// The DHCP client's lists of rejected DHCP servers: the "reject" line of
// "/etc/dhcp/dhclient.conf" (IPv4) or "/etc/dhcp/dhclient6.conf" (IPv6),
// and the network apply that makes the client read it again.
//
// The list becomes the text of a client directive: a line feed or ";" in it
// would add directives of the caller's choice, so only addresses of the
// family (with an optional prefix length) are written, joined by ",".
#include <arpa/inet.h>
#include <netinet/in.h>

#include <stdexcept>
#include <string>

#include "common/eal_log.h"
#include "controller/system/service_config.h"

namespace {

constexpr const char* kDhclientConf = "/etc/dhcp/dhclient.conf";
constexpr const char* kDhclient6Conf = "/etc/dhcp/dhclient6.conf";
constexpr const char* kSeparators = ",; \t\n";
constexpr const char* kBlanks = " \t\n";

const char* ClientFile(bool ipv6) { return ipv6 ? kDhclient6Conf : kDhclientConf; }

// The position of "reject" in an active line (no "#" before it); npos for
// a commented line or another one.
size_t ActiveReject(const std::string& line) {
  const size_t at = line.find("reject");
  if (at == std::string::npos || line.find('#') < at) return std::string::npos;
  return at;
}

bool ValidAddress(const std::string& address, bool ipv6) {
  if (ipv6) {
    in6_addr a6{};
    return inet_pton(AF_INET6, address.c_str(), &a6) == 1;
  }
  in_addr a4{};
  return !address.empty() && inet_aton(address.c_str(), &a4) != 0;
}

// One item: an address with an optional "/" and prefix length, in its
// stored form; false (logged) when it is not one.
bool ParseItem(const std::string& item, bool ipv6, std::string& stored, const char* caller) {
  const size_t slash = item.find('/');
  const std::string address = item.substr(0, slash);
  if (slash != std::string::npos) {
    const std::string bitsText = item.substr(slash + 1);
    int bits = 0;
    try {
      bits = std::stoi(bitsText);  // leading digits; the rest is not looked at
    } catch (const std::exception&) {
      eal_log(EAL_ZONE_ERROR, "%s: Exception reading netmask: %s\n", caller, bitsText.c_str());
      return false;
    }
    if (bits < 1 || bits > (ipv6 ? 128 : 32)) {
      eal_log(EAL_ZONE_ERROR, "%s: Incorrect netmask: %d\n", caller, bits);
      return false;
    }
    stored = address + "/" + std::to_string(bits);
  } else {
    stored = address;
  }
  return ValidAddress(address, ipv6);
}

}  // namespace

bool cAmbServiceConfig::ParseDHCPRejectList(const std::string& text, bool ipv6, std::string& list, const char* caller) {
  list.clear();
  // Leading blanks go when something else follows; separators after an
  // item go when something else follows them, so a run of separators at
  // the end leaves an empty item.
  std::string rest = text;
  if (const size_t first = rest.find_first_not_of(kBlanks); first != std::string::npos) rest.erase(0, first);
  while (!rest.empty()) {
    const size_t separator = rest.find_first_of(kSeparators);
    const std::string item = rest.substr(0, separator);
    if (separator == std::string::npos) {
      rest.clear();
    } else {
      rest.erase(0, separator + 1);
      if (const size_t next = rest.find_first_not_of(kSeparators); next != std::string::npos) rest.erase(0, next);
    }
    std::string stored;
    if (!ParseItem(item, ipv6, stored, caller)) return false;
    list += (list.empty() ? "" : ",") + stored;
  }
  return true;
}

bool cAmbServiceConfig::GetDHCPRejectedServers(std::string& list, bool ipv6) {
  list.clear();
  ParseConfigFileLines(ClientFile(ipv6), {"reject"}, [&list](const std::string& line) {
    const size_t at = ActiveReject(line);
    if (at == std::string::npos) return false;
    const size_t begin = line.find_first_not_of(" \t", at + 6);
    if (begin == std::string::npos) return false;
    const size_t semicolon = line.find(';', begin);
    if (semicolon == std::string::npos || semicolon == begin) return false;
    list = line.substr(begin, semicolon - begin);
    return true;
  });
  return true;
}

bool cAmbServiceConfig::SetDHCPRejectedServers(const std::string& given, bool ipv6, bool apply) {
  std::string list;
  if (!ParseDHCPRejectList(given, ipv6, list, "cAmbServiceConfig::SetDHCPRejectedServers")) return false;
  const char* file = ClientFile(ipv6);
  const std::string directive = "reject " + list + ";";
  // The first "reject" line (commented or not) takes the list; the active
  // ones after it are commented out. An empty list comments out them all.
  bool placed = false;
  const EditResult result = EditConfigFileLines(
      file, {"reject"},
      [&](std::string& line) {
        const bool active = ActiveReject(line) != std::string::npos;
        if (!placed) {
          placed = true;
          if (!list.empty()) {
            line = directive;
            return true;
          }
        }
        if (!active) return false;
        line.insert(0, 1, '#');
        return true;
      },
      list.empty() ? std::vector<std::string>{} : std::vector<std::string>{directive});
  if (result == EditResult::kNoLineChanged) return true;  // an empty list and nothing to comment out
  if (result != EditResult::kChanged && result != EditResult::kAppended) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetDHCPRejectedServers: failed to append lines to %s\n", file);
    return false;
  }
  if (apply) {
    const int status = ApplyNetworkConfig();
    eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetDHCPRejectedServers: eal_run_external(), res=%d\n",
            status == 0 ? 1 : 0);
  }
  return true;
}
