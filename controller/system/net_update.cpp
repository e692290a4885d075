// The start-up update: one record of the "network" section brought into the
// interface, the resolver and the address selection. It compares the live
// state with the record where the record leaves room for that, applies what
// differs, always writes the record's name servers, and stores nothing.
#include <arpa/inet.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/eal_log.h"
#include "controller/system/net_config.h"
#include "controller/system/net_files.h"
#include "controller/system/system_files.h"

namespace {

// Applies to each family separately; record entries after the third are neither parsed nor
// written.
constexpr size_t kMaxServers = 3;
constexpr size_t kMaxAddresses6 = 16;
// Live addresses read for the comparison.
constexpr int kMaxLiveAddresses6 = 15;

// A decimal prefix length (0 to 128) after a "/"; false when it is not one.
bool DecimalPrefix(const std::string& text, unsigned& prefix) {
  // At most three digits reach atoi, so the number cannot overflow. "129" passes this line and is
  // stored in `prefix` before the range test turns it down, so the output is meaningful only after
  // true.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  prefix = static_cast<unsigned>(std::atoi(text.c_str()));
  return prefix <= 128;
}

bool SameAddress6(const in6_addr& a, const in6_addr& b) { return IN6_ARE_ADDR_EQUAL(&a, &b); }

// Live addresses and the record's are both brought into this form, so that they can be matched as
// pairs of address and prefix length.
struct Address6 {
  in6_addr address;
  unsigned prefix;
};

void UpdateLink(const cAmbNetworkConfig& n, int index, bool& ok) {
  bool autoNegotiation = false;
  uint8_t duplex = 0;
  uint16_t speed = 0;
  if (!cAmbNetConfig::GetInterfaceModeAndSpeed(index, autoNegotiation, duplex, speed)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform GetInterfaceModeAndSpeed for interface %d\n", index);
    ok = false;
    return;
  }
  const cAmbNetworkConfig::ModeSpeed& want = n.InterfaceModeAndSpeed;
  // Each property gets its own flag, so that the setter is told exactly which ones differ. With a
  // live state of autonegotiation, full duplex and 100 against a record of fixed, full and 100,
  // only `setAuto` is true.
  const bool setAuto = autoNegotiation != (want.AutoNegotiation != 0);
  const bool setDuplex = duplex != want.FullDuplex;
  const bool setSpeed = speed != want.Speed;
  if (!setAuto && !setDuplex && !setSpeed) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: setting interface mode and speed aren't needed\n");
    return;
  }
  if (!cAmbNetConfig::SetInterfaceModeAndSpeed(index, setAuto, want.AutoNegotiation != 0, setDuplex, want.FullDuplex,
                                               setSpeed, static_cast<uint16_t>(want.Speed), false)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform SetInterfaceModeAndSpeed for interface %d\n", index);
  }
}

void UpdateIPv4Address(const cAmbNetworkConfig& n, int index, bool& ok) {
  // With DHCP the address comes from a lease, so there is nothing to compare here; UpdateMethods
  // later switches the file's method if needed.
  if (n.UseDHCPv4) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: skip configuration IP, netmask and gateway because of enabled DHCP\n");
    return;
  }
  bool fileDhcp = true;
  if (!cAmbNetConfig::GetInterfaceIPv4DHCP(index, fileDhcp)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to GetInterfaceIPv4DHCP\n");
    ok = false;
    // An unknown method is treated as DHCP. That keeps the "aren't needed" shortcut below from
    // being taken, so the static settings are written.
    fileDhcp = true;
  }
  // A record without an address or netmask leaves the interface as it is and does not count as an
  // error.
  if (n.IPv4Address.empty() || n.IPv4Netmask.empty()) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: Empty IP address or netmask\n");
    return;
  }
  if (!n.IPv4Gateway.empty()) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: IP address: %s; netmask: %s; gateway: %s;\n", n.IPv4Address.c_str(),
            n.IPv4Netmask.c_str(), n.IPv4Gateway.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: IP address: %s; netmask: %s\n", n.IPv4Address.c_str(),
            n.IPv4Netmask.c_str());
  }
  in_addr address {}, netmask {}, gateway {};
  const bool converted = inet_pton(AF_INET, n.IPv4Address.c_str(), &address) == 1 &&
                         inet_pton(AF_INET, n.IPv4Netmask.c_str(), &netmask) == 1 &&
                         (n.IPv4Gateway.empty() || inet_pton(AF_INET, n.IPv4Gateway.c_str(), &gateway) == 1);
  in_addr liveAddress {}, liveNetmask {}, liveGateway {};
  const bool read = cAmbNetConfig::GetInterfaceIPv4AddressNetmask(index, liveAddress, liveNetmask) &&
                    cAmbNetConfig::GetInterfaceIPv4Gateway(index, liveGateway);
  // Matching live values are not enough while the file still says DHCP, because a lease can hand
  // out the very same address. The shortcut therefore also needs the file to be static already.
  if (read && converted && liveAddress.s_addr == address.s_addr && liveNetmask.s_addr == netmask.s_addr &&
      liveGateway.s_addr == gateway.s_addr && !fileDhcp) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: setting ip address, netmask and gateway aren't needed\n");
    return;
  }
  // Failing to read the live state only rules out the shortcut; the record is still applied. A
  // record that does not convert stops the step, since there is nothing valid to write.
  if (!read) eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to get ip address, netmask or gateway for interface %d\n", index);
  if (!converted) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to convert IP, Netmask or Gateway for interface %d\n", index);
    ok = false;
    return;
  }
  const bool set = n.IPv4Gateway.empty()
                       ? cAmbNetConfig::SetInterfaceIPv4AddressNetmask(index, address, netmask, false)
                       : cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway(index, address, netmask, gateway, false);
  if (!set) eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to SetInterfaceIPv4AddressNetmask for interface %d\n", index);
}

void UpdateIPv4Servers(const cAmbNetworkConfig& n, bool& ok) {
  std::vector<in_addr> servers;
  for (size_t i = 0; i < n.IPv4DNSServers.size() && i < kMaxServers; ++i) {
    in_addr server {};
    // The servers are written all together or not at all: if the second of three does not convert,
    // the return comes before the setter and the first is not written either.
    if (inet_pton(AF_INET, n.IPv4DNSServers[i].c_str(), &server) != 1) {
      eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to convert IP address of IPv4 DNS server %i\n",
              static_cast<int>(i));
      ok = false;
      return;
    }
    servers.push_back(server);
  }
  if (servers.empty()) return;  // the file's IPv4 servers stay
  if (!cAmbNetConfig::SetIPv4DNSServers(servers, false)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform SetIPv4DNSServers\n");
  }
}

// Whether the static IPv6 settings of the record differ from the live ones
// and the file's; the record's gateway and the addresses that converted.
bool IPv6Changed(const cAmbNetworkConfig& n, int index, in6_addr& gateway, std::vector<Address6>& configured,
                 bool& ok) {
  bool autoconf = false, dhcp6 = false;
  // From here on the tests can only turn `changed` on. One difference is enough, and no later
  // match may cancel it.
  bool changed = false;
  if (cAmbNetConfig::GetInterfaceIPv6AutoDHCP(index, autoconf, dhcp6)) {
    // This function runs only for a static record, so a file that still asks for autoconfiguration
    // or DHCPv6 is a difference in itself.
    changed = autoconf || dhcp6;
  } else {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to GetInterfaceIPv6AutoDHCP\n");
    ok = false;
  }

  std::string gatewayText = n.IPv6GatewayAddress;
  bool usable = true;
  const size_t slash = gatewayText.find('/');
  if (slash != std::string::npos) {
    unsigned prefix = 0;
    const std::string after = gatewayText.substr(slash + 1);
    // The prefix is checked but not kept: "fe80::1/64" continues as "fe80::1". A slash with
    // nothing after it is accepted.
    if (!after.empty() && !DecimalPrefix(after, prefix)) {
      eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to convert Gateway prefix: %s\n", after.c_str());
      usable = false;
    }
    gatewayText.resize(slash);
  }
  gateway = in6addr_any;
  // An empty gateway ends up here as well, since inet_pton rejects empty text. It is treated as
  // having no gateway, so `ok` is left alone.
  if (inet_pton(AF_INET6, gatewayText.c_str(), &gateway) != 1) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: There is no default IPv6 gateway\n");
    gateway = in6addr_any;
    usable = false;
  }
  in6_addr liveGateway {};
  // When the interface has a gateway, any other value in the record is a change, including the ::
  // that stands for none. When it has none, only a usable, non-zero gateway in the record is a
  // change.
  if (cAmbNetConfig::GetInterfaceIPv6Gateway(index, liveGateway)) {
    if (!SameAddress6(liveGateway, gateway)) changed = true;
  } else if (usable && !IN6_IS_ADDR_UNSPECIFIED(&gateway)) {
    changed = true;
  }

  std::vector<Address6> live;
  for (int i = 1; i <= kMaxLiveAddresses6; ++i) {
    Address6 a {};
    uint8_t prefix = 0;
    if (!cAmbNetConfig::GetInterfaceIPv6AddressesPrefixes(index, i, a.address, prefix)) break;
    // The kernel gives interfaces link-local addresses by itself. Counted here, they would look
    // like addresses missing from the record and cause a rewrite at each start. They still use up
    // one of the kMaxLiveAddresses6 reads.
    if (amb::netfiles::LinkLocal(a.address)) continue;
    a.prefix = prefix;
    live.push_back(a);
  }

  // Only the entries before one that does not convert are compared and
  // applied.
  for (size_t i = 0; i < n.IPv6AddressList.size() && i < kMaxAddresses6; ++i) {
    const std::string& entry = n.IPv6AddressList[i];
    const size_t at = entry.find('/');
    Address6 a {};
    if (at != std::string::npos && at + 1 < entry.size() && !DecimalPrefix(entry.substr(at + 1), a.prefix)) {
      eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to convert IP addr prefix: %s\n", entry.substr(at + 1).c_str());
      // DecimalPrefix may already have stored an out-of-range number such as 200, so it is put
      // back to 0. A bad prefix does not drop the address, whereas a bad address ends the list.
      a.prefix = 0;
    }
    // Without a slash `at` is npos, and substr(0, npos) takes the whole entry.
    if (inet_pton(AF_INET6, entry.substr(0, at).c_str(), &a.address) != 1) {
      eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to convert IP6 address:\"%s\"\n", entry.c_str());
      ok = false;
      break;
    }
    configured.push_back(a);
  }
  // The kernel lists an address once per interface, so equal counts plus each live entry being
  // found mean equal sets, whatever the order. With A/64 and B/64 live and B/64 and A/48 in the
  // record the counts agree, but A/64 is not found, so the settings differ.
  if (live.size() != configured.size()) changed = true;
  for (const Address6& l : live) {
    bool found = false;
    for (const Address6& c : configured) found = found || (SameAddress6(l.address, c.address) && l.prefix == c.prefix);
    if (!found) changed = true;
  }
  return changed;
}

void UpdateIPv6Addresses(const cAmbNetworkConfig& n, int index, bool& ok) {
  if (n.UseDHCPv6Auto || n.UseDHCPv6DHCP) {
    eal_log(EAL_ZONE_INFO,
            "UpdateFromConfig: skip IPv6 configuration comparision because of DHCPv6 or IPv6 autoconf enabled "
            "(DHCPv6=%d,IPv6_auto=%d)\n",
            n.UseDHCPv6DHCP ? 1 : 0, n.UseDHCPv6Auto ? 1 : 0);
    return;
  }
  in6_addr gateway {};
  std::vector<Address6> configured;
  // Besides the verdict, the call fills in the gateway and the converted addresses that are
  // applied below. It may clear `ok` and still report a change, in which case the entries that did
  // convert are applied.
  const bool changed = IPv6Changed(n, index, gateway, configured, ok);
  eal_log(EAL_ZONE_INFO, "UpdateFromConfig: IPv6 configuration %s changed\n", changed ? "is" : "isn't");
  if (!changed) return;
  std::vector<in6_addr> addresses;
  std::vector<uint8_t> prefixes;
  // The setter takes two parallel lists, so both are filled in the same pass to keep index i of
  // one belonging to index i of the other. The cast loses nothing, as a prefix is at most 128.
  for (const Address6& a : configured) {
    addresses.push_back(a.address);
    prefixes.push_back(static_cast<uint8_t>(a.prefix));
  }
  if (!cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway(index, addresses, prefixes, gateway, false)) {
    eal_log(EAL_ZONE_ERROR,
            "UpdateFromConfig: Failed to perform SetInterfaceIPv6AddressesPrefixesGateway for interface %d\n", index);
  }
}

void UpdateIPv6Servers(const cAmbNetworkConfig& n, bool& ok) {
  std::vector<in6_addr> servers;
  for (size_t i = 0; i < n.IPv6DNSServers.size() && i < kMaxServers; ++i) {
    in6_addr server {};
    if (inet_pton(AF_INET6, n.IPv6DNSServers[i].c_str(), &server) != 1) {
      eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to convert IP6 DNS address\n");
      ok = false;
      // Returning before the write leaves the resolver's file as it was when any entry is
      // malformed.
      return;
    }
    servers.push_back(server);
  }
  // Also without servers: the file's IPv6 servers go.
  if (!cAmbNetConfig::UpdateResolv(true, nullptr, &servers)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform SetIPv6DNSServers\n");
  }
}

void UpdatePreference(const cAmbNetworkConfig& n, bool& ok) {
  uint8_t preference = 0;
  // A preference that cannot be read is written anyway; the write is skipped only when the current
  // value is known to equal the record's.
  if (!cAmbNetConfig::GetDNSPreference(preference)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform GetDNSPreference\n");
    ok = false;
  } else if (preference == n.DNSPreference) {
    return;
  }
  if (!cAmbNetConfig::SetDNSPreference(n.DNSPreference, false)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform SetDNSPreference\n");
  }
}

// Only switches automatic methods on, where the record asks for one that the file lacks. The
// opposite case, a static record against an automatic file, is covered by the address steps, which
// count the file's method as a difference.
void UpdateMethods(const cAmbNetworkConfig& n, int index, bool& ok) {
  bool dhcp = false;
  if (!cAmbNetConfig::GetInterfaceIPv4DHCP(index, dhcp)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform GetInterfaceIPv4DHCP\n");
    ok = false;
  } else if (!dhcp && n.UseDHCPv4 && !cAmbNetConfig::SetInterfaceIPv4DHCP(index, false)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform SetInterfaceIPv4DHCP for interface %d\n", index);
  }

  bool autoconf = false, dhcp6 = false;
  if (!cAmbNetConfig::GetInterfaceIPv6AutoDHCP(index, autoconf, dhcp6)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform GetInterfaceIPv6AutoDHCP\n");
    ok = false;
    return;
  }
  // Starts as true so that needing no change is not logged as a failure.
  bool set = true;
  if (n.UseDHCPv6DHCP && !dhcp6) {
    set = cAmbNetConfig::SetInterfaceIPv6AutoDHCP(index, true, false);
  } else if (n.UseDHCPv6Auto && !autoconf) {
    set = cAmbNetConfig::SetInterfaceIPv6AutoDHCP(index, n.UseDHCPv6DHCP, false);
  }
  if (!set) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform SetInterfaceIPv6AutoDHCP for interface %d\n", index);
  }
}

void UpdateDomains(const cAmbNetworkConfig& n, bool& ok) {
  std::string path;
  if (!cAmbNetConfig::GetDomainSearchPath(path)) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to perform GetDomainSearchPath\n");
    ok = false;
  } else if (!n.DomainSearchPath.empty() && n.DomainSearchPath != path) {
    if (cAmbNetConfig::UpdateResolvDomainSearch(nullptr, &n.DomainSearchPath)) {
      eal_log(EAL_ZONE_INFO, "UpdateFromConfig: domain search path has been updated to:%s\n",
              n.DomainSearchPath.c_str());
    } else {
      eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: failed to update domain search path to:%s\n",
              n.DomainSearchPath.c_str());
      ok = false;
    }
  }
  std::string domain;
  // The default domain is the first entry of the search list that the step above may just have
  // rewritten, so it is read only now. An earlier value could be out of date.
  cAmbNetConfig::GetDefaultDomain(domain);
  if (n.DefaultDomain.empty() || n.DefaultDomain == domain) return;
  if (cAmbNetConfig::UpdateResolvDomainSearch(&n.DefaultDomain, nullptr)) {
    eal_log(EAL_ZONE_INFO, "UpdateFromConfig: default domain has been updated to:%s\n", n.DefaultDomain.c_str());
  } else {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: failed to update default domain to:%s\n", n.DefaultDomain.c_str());
    ok = false;
  }
}

}  // namespace

bool cAmbNetConfig::UpdateFromConfig(cAmbNetworkConfig n) {
  eal_log(EAL_ZONE_INFO, "UpdateFromConfig: Start configuration %s\n", n.Name.c_str());
  // Outside the board's sandbox the interfaces are the machine's.
  if (!amb::KernelChangeAllowed("UpdateFromConfig")) return false;
  // The per-interface steps work with this index, looked up once from the record's name; without
  // it none of the steps is started.
  const int index = GetInterfaceIndex(n.Name);
  if (index < 0) {
    eal_log(EAL_ZONE_ERROR, "UpdateFromConfig: Failed to get interface index for %s\n", n.Name.c_str());
    return false;
  }
  // Each step runs even if an earlier one failed, and can only turn `ok` to false. Settings that
  // cannot be read or converted clear it; a refused write is logged, and clears it only in
  // UpdateDomains.
  bool ok = true;
  UpdateLink(n, index, ok);
  UpdateIPv4Address(n, index, ok);
  UpdateIPv4Servers(n, ok);
  UpdateIPv6Addresses(n, index, ok);
  UpdateIPv6Servers(n, ok);
  UpdatePreference(n, ok);
  // Comes after the address steps, which leave a record with automatic methods alone, so that the
  // file's method is switched here.
  UpdateMethods(n, index, ok);
  UpdateDomains(n, ok);
  return ok;
}
