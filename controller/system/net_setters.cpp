// The interfaces-file cycle (read, change one stanza, install, apply, store)
// and the setters of addresses, methods, the link and IPv4 routes.
#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/system/net_config.h"
#include "controller/system/net_files.h"
#include "controller/system/net_interfaces.h"
#include "controller/system/service_config.h"
#include "controller/system/system_files.h"

namespace {

using amb::netfiles::kInterfaces;

// Reads the interfaces file, changes the stanza of the interface `index`,
// installs and applies the new file and, with `store`, stores the stanza in
// the interface's record. Stored only when the system took the change.
bool InterfacesCycle(int index, bool store, const char* who, const std::function<void(TInterfaceStanza&)>& change) {
  std::string name;
  if (!cAmbNetConfig::InterfaceNameByIndex(index, name)) return false;
  if (!amb::KernelChangeAllowed(who)) return false;
  // Held from the read to the store, so two cycles cannot start from the same text and lose one
  // change. The configuration mutex is taken inside it; taking the two in the opposite order
  // elsewhere could deadlock.
  auto lock = amb::netfiles::LockNetworkFiles();
  TInterfacesParser parser;
  const std::string path = amb::SysPath(kInterfaces);
  if (!parser.ReadFromFile(path)) {
    eal_log(EAL_ZONE_ERROR, "%s: cannot read %s\n", who, path.c_str());
    return false;
  }
  // An interface the file does not mention gets a new, empty stanza here, which is then written
  // like the others.
  change(parser.stanzas[name]);
  // Must precede the store: Text() also settles a stanza with both IPv6 methods, and the record
  // should match the file.
  const std::string text = parser.Text();
  if (!cAmbNetConfig::ApplyChangesForInterfaces(name, text)) return false;
  return !store || cAmbNetConfig::StoreInterfaceInConfig(parser, name);
}

// IPv4 values as numbers with the first byte most significant.
uint32_t HostOrder(in_addr address) { return ntohl(address.s_addr); }

// `address` lies in the network of `other` with `prefix` bits.
bool SameNetwork6(const in6_addr& address, const in6_addr& other, unsigned prefix) {
  const cAmbNetConfig::Mask6 mask = cAmbNetConfig::PrefixLengthToMask(prefix);
  // XOR leaves the bits that differ and the mask drops those behind the prefix. Bytes 0x12 and
  // 0x1F differ by 0x0D: under a mask byte of 0xF0 they count as equal, under 0xFF they do not.
  for (size_t i = 0; i < mask.size(); ++i) {
    if (((address.s6_addr[i] ^ other.s6_addr[i]) & mask[i]) != 0) return false;
  }
  return true;
}

void SetSocketAddress(sockaddr& out, in_addr address) {
  sockaddr_in in {};
  in.sin_family = AF_INET;
  in.sin_addr = address;
  // Copied rather than cast, since the route request holds plain sockaddr fields; on Linux both
  // structures have the same size.
  std::memcpy(&out, &in, sizeof in);
}

}  // namespace

// ---------------------------------------------------------------------------
// Installing, applying and storing
// ---------------------------------------------------------------------------
bool cAmbNetConfig::ApplyChangesForInterfaces(const std::string& name, const std::string& text) {
  // Expects the caller to hold the network files lock, as InterfacesCycle does. Taking it here
  // would lock the same mutex twice.
  constexpr const char* kWho = "cAmbNetConfig::ApplyChangesForInterfaces";
  const std::string live = amb::SysPath(kInterfaces);
  std::string old;
  int mode = -1;
  // Reads the raw bytes again instead of using the parser's model, which has lost comments and
  // unknown options: this is what gets backed up and restored.
  if (amb::ReadWholeFile(live, old, &mode) != 0) {
    eal_log(EAL_ZONE_ERROR, "%s: cannot read %s\n", kWho, live.c_str());
    return false;
  }
  if (mode < 0) mode = 0644;
  if (!amb::netfiles::InstallWithBackup(live, old, text, mode, kWho)) return false;
  eal_log(EAL_ZONE_INFO, "cAmbNetConfig::ApplyChangesForInterfaces: Performing networking restart\n");
  // Zero from ApplyNetworkConfig means success, while the log line below prints 1 for it.
  const bool applied = cAmbServiceConfig::ApplyNetworkConfig(name) == 0;
  eal_log(EAL_ZONE_INFO, "cAmbNetConfig::ApplyChangesForInterfaces: eal_run_external(), res=%d\n", applied ? 1 : 0);
  if (applied) return true;

  eal_log(EAL_ZONE_WARNING, "cAmbNetConfig::ApplyChangesForInterfaces: Failed to apply, restoring\n");
  // The bytes of the backup go back the way the new file came in, and the
  // interface follows the restored file again.
  const amb::FileReplaceResult restored = amb::ReplaceFileContent(live, old, mode, live + ".new");
  if (!restored.ok()) {
    eal_log(EAL_ZONE_ERROR, "%s: cannot restore %s, errno=%d\n", kWho, live.c_str(), restored.error);
  }
  // Runs even if the restore failed. Its result is just logged: the requested change did not take,
  // so the caller gets false and stores nothing.
  const bool reapplied = cAmbServiceConfig::ApplyNetworkConfig(name) == 0;
  eal_log(EAL_ZONE_INFO, "cAmbNetConfig::ApplyChangesForInterfaces: restoring, eal_run_external(), res=%d\n",
          reapplied ? 1 : 0);
  return false;
}

bool cAmbNetConfig::StoreInterfaceInConfig(const TInterfacesParser& parser, const std::string& name) {
  constexpr const char* kWho = "cAmbNetConfig::StoreInterfaceInConfig";
  const auto it = parser.stanzas.find(name);
  // Nothing to store counts as success, as it does for a missing record in StoreNetworkRecord.
  if (it == parser.stanzas.end()) {
    eal_log(EAL_ZONE_INFO, "%s: no stanza for %s, nothing stored\n", kWho, name.c_str());
    return true;
  }
  const TInterfaceStanza& s = it->second;
  return amb::netfiles::StoreNetworkRecord(name, kWho, [&s](cAmbNetworkConfig& n) {
    n.UseDHCPv4 = s.dhcp;
    // Under DHCP the stanza can still hold the former static values, because SetInterfaceIPv4DHCP
    // changes just the flag. They are blanked so that the record does not show them as current.
    n.IPv4Address = s.dhcp ? std::string() : s.address;
    n.IPv4Netmask = s.dhcp ? std::string() : s.netmask;
    n.IPv4Gateway = s.dhcp ? std::string() : s.gateway;
    n.UseDHCPv6DHCP = s.dhcp6;
    n.UseDHCPv6Auto = s.autoconf;
    // Cleared before the early return, so an interface without an inet6 stanza loses its old IPv6
    // entries.
    n.IPv6AddressList.clear();
    n.IPv6GatewayAddress.clear();
    if (!s.inet6) return;
    // The same pairing rule as in WriteStanza, so surplus addresses or prefixes are not stored
    // either. Each entry has the form "address/prefix".
    const size_t pairs = std::min(s.addresses6.size(), s.prefixes6.size());
    for (size_t i = 0; i < pairs; ++i) {
      if (!s.addresses6[i].empty() && !s.prefixes6[i].empty()) {
        n.IPv6AddressList.push_back(s.addresses6[i] + "/" + s.prefixes6[i]);
      }
    }
    // The writer puts a gateway under an address, so without addresses none is stored.
    if (!n.IPv6AddressList.empty()) n.IPv6GatewayAddress = s.gateway6;
  });
}

// ---------------------------------------------------------------------------
// Methods and addresses
// ---------------------------------------------------------------------------
bool cAmbNetConfig::SetInterfaceIPv4DHCP(int index, bool store) {
  // The old address may stay in the stanza: WriteStanza leaves static lines out for DHCP, so they
  // vanish from the file.
  return InterfacesCycle(index, store, "cAmbNetConfig::SetInterfaceIPv4DHCP", [](TInterfaceStanza& s) { s.dhcp = true; });
}

bool cAmbNetConfig::SetInterfaceIPv6AutoDHCP(int index, bool useDHCPv6, bool store) {
  return InterfacesCycle(index, store, "cAmbNetConfig::SetInterfaceIPv6AutoDHCP", [useDHCPv6](TInterfaceStanza& s) {
    // Sets exactly one of the two methods. The inet6 flag is needed as well, or the writer would
    // emit no inet6 stanza.
    s.dhcp6 = useDHCPv6;
    s.autoconf = !useDHCPv6;
    s.inet6 = true;
  });
}

bool cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway(int index, in_addr address, in_addr netmask,
                                                          in_addr gateway, bool store) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  const uint32_t ip = HostOrder(address), mask = HostOrder(netmask), gw = HostOrder(gateway);
  const uint32_t net = ip & mask;
  const uint32_t bcast = ~mask | ip;
  // A zero gateway means none, so this check and the next do not apply to it.
  if (gw != 0 && gw == ip) {
    eal_log(EAL_ZONE_WARNING, "SetInterfaceIPv4AddressNetmaskGateway: can't set equal IP and Gateway address 0x%04X\n",
            ip);
    return false;
  }
  if (gw != 0 && (gw & mask) != net) {
    eal_log(EAL_ZONE_WARNING,
            "SetInterfaceIPv4AddressNetmaskGateway: IP and Gateway shall be in the same network 0x%04X\n", net);
    return false;
  }
  // With a mask of all ones the address equals its own network, so a 32-bit prefix is refused
  // here.
  if (gw == net || ip == net) {
    eal_log(EAL_ZONE_WARNING, "SetInterfaceIPv4AddressNetmaskGateway: IP and Gateway can't be network address 0x%04X\n",
            net);
    return false;
  }
  if (gw == bcast || ip == bcast) {
    eal_log(EAL_ZONE_WARNING,
            "SetInterfaceIPv4AddressNetmaskGateway: IP and Gateway can't be broadcast address 0x%04X\n", bcast);
    return false;
  }
  // The checks above come first, so a refused combination touches neither the file nor the
  // interface.
  return InterfacesCycle(index, store, "cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway",
                         [&](TInterfaceStanza& s) {
                           s.address = AddressText(address);
                           s.netmask = AddressText(netmask);
                           // An empty text makes the writer leave out the gateway line.
                           s.gateway = gw != 0 ? AddressText(gateway) : std::string();
                           s.dhcp = false;
                         });
}

bool cAmbNetConfig::SetInterfaceIPv4AddressNetmask(int index, in_addr address, in_addr netmask, bool store) {
  in_addr gateway {};
  // Keeps the current gateway if it lies in the new network. All three values are in network byte
  // order, so they can be combined without conversion. Moving from a 24-bit network to its
  // neighbour drops the gateway, which the full setter would otherwise refuse.
  if (!GetInterfaceIPv4Gateway(index, gateway) || ((gateway.s_addr ^ address.s_addr) & netmask.s_addr) != 0) {
    gateway.s_addr = 0;
  }
  return SetInterfaceIPv4AddressNetmaskGateway(index, address, netmask, gateway, store);
}

bool cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway(int index, const std::vector<in6_addr>& addresses,
                                                             const std::vector<uint8_t>& prefixes,
                                                             const in6_addr& gateway, bool store) {
  constexpr const char* kWho = "cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway";
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  std::vector<in6_addr> kept;
  std::vector<uint8_t> keptPrefixes;
  // Addresses and prefixes belong together by index; a surplus in either list is ignored.
  const size_t given = std::min(addresses.size(), prefixes.size());
  for (size_t i = 0; i < given; ++i) {
    // Skipping the prefix along with the address keeps `kept` and `keptPrefixes` aligned.
    if (amb::netfiles::LinkLocal(addresses[i])) {
      eal_log(EAL_ZONE_VERBOSE, "%s: link local address has been removed\n", kWho);
      eal_log(EAL_ZONE_VERBOSE, "link local: %s\n", eal_hex_string(&addresses[i], sizeof addresses[i]));
      continue;
    }
    eal_log(EAL_ZONE_VERBOSE, "added: %s\n", eal_hex_string(&addresses[i], sizeof addresses[i]));
    kept.push_back(addresses[i]);
    keptPrefixes.push_back(prefixes[i]);
  }
  eal_log(EAL_ZONE_VERBOSE, "%s: before:%d, after:%d\n", kWho, static_cast<int>(given), static_cast<int>(kept.size()));
  // The all-zero address stands for "no gateway".
  const bool noGateway = IN6_IS_ADDR_UNSPECIFIED(&gateway);
  if (kept.empty() || noGateway) {
    eal_log(EAL_ZONE_VERBOSE, "%s: no gw or ip6 address specified\n", kWho);
  } else {
    size_t at = 0;
    while (at < kept.size() && !SameNetwork6(gateway, kept[at], keptPrefixes[at])) ++at;
    // No kept address shares a network with the gateway: refused before the file is read.
    if (at == kept.size()) {
      eal_log(EAL_ZONE_ERROR, "%s: wrong gateway address, no IP with same subnet\n", kWho);
      return false;
    }
    eal_log(EAL_ZONE_VERBOSE, "%s: found at pos %d\n", kWho, static_cast<int>(at));
    // The writer puts the gateway line under the first address.
    std::swap(kept[0], kept[at]);
    // The prefix has to move with its address. A match at position 2 of three turns the order 0,
    // 1, 2 into 2, 1, 0.
    std::swap(keptPrefixes[0], keptPrefixes[at]);
  }
  return InterfacesCycle(index, store, kWho, [&](TInterfaceStanza& s) {
    // With no address left the inet6 stanza is not written at all, which is how an empty list
    // removes the static IPv6 setup.
    s.inet6 = !kept.empty();
    s.dhcp6 = false;
    s.autoconf = false;
    s.addresses6.clear();
    s.prefixes6.clear();
    s.gateway6 = noGateway ? std::string() : AddressText(gateway);
    for (size_t i = 0; i < kept.size(); ++i) {
      s.addresses6.push_back(AddressText(kept[i]));
      s.prefixes6.push_back(std::to_string(keptPrefixes[i]));
    }
  });
}

// ---------------------------------------------------------------------------
// Link and routes
// ---------------------------------------------------------------------------
bool cAmbNetConfig::SetInterfaceModeAndSpeed(int index, bool setAutoNegotiation, bool autoNegotiation, bool setDuplex,
                                             uint8_t duplex, bool setSpeed, uint16_t speed, bool store) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  amb::netfiles::RequestSocket sock;
  if (!sock.ok()) return false;
  ethtool_cmd settings {};
  ifreq ifr {};
  // The kernel reads and fills `settings` through this pointer. Issue rewrites just the name in
  // `ifr`, so the pointer holds for both requests.
  ifr.ifr_data = reinterpret_cast<char*>(&settings);
  const auto issue = [&](uint32_t command, const char* what) {
    settings.cmd = command;
    return sock.Issue(SIOCETHTOOL, ifr, name, what);
  };
  // The set request takes the whole structure, so the current values are read first; fields the
  // caller did not select go back as they were.
  if (!issue(ETHTOOL_GSET, "SIOCETHTOOL(ETHTOOL_GSET)")) return false;
  if (setAutoNegotiation) settings.autoneg = autoNegotiation ? AUTONEG_ENABLE : AUTONEG_DISABLE;
  if (setDuplex) settings.duplex = duplex;
  if (setSpeed) settings.speed = speed;
  // Placed between the two requests: reading needs no permission, changing the link does.
  if (!amb::KernelChangeAllowed("cAmbNetConfig::SetInterfaceModeAndSpeed")) return false;
  if (!issue(ETHTOOL_SSET, "SIOCETHTOOL(ETHTOOL_SSET)")) return false;
  if (!store) return true;
  return amb::netfiles::StoreNetworkRecord(name, "cAmbNetConfig::SetInterfaceModeAndSpeed",
                                           [&settings](cAmbNetworkConfig& n) {
                                             // Stores all three values from `settings`, including
                                             // those that were read and not changed by this call.
                                             n.InterfaceModeAndSpeed.AutoNegotiation = settings.autoneg != 0;
                                             n.InterfaceModeAndSpeed.FullDuplex = settings.duplex != 0;
                                             n.InterfaceModeAndSpeed.Speed = settings.speed;
                                           });
}

bool cAmbNetConfig::ChangeRoute(unsigned long request, in_addr destination, in_addr gateway, in_addr netmask,
                                uint16_t flags, int16_t metric, const std::string& device) {
  const char* what = request == SIOCADDRT ? "ADD" : "DEL";
  if (!amb::KernelChangeAllowed("cAmbNetConfig::ChangeRoute")) return false;
  amb::netfiles::RequestSocket sock;
  if (!sock.ok()) return false;
  // `rt_dev` points into this buffer, so it must live until the ioctl returns. A longer device
  // name is cut to IFNAMSIZ - 1 characters.
  char dev[IFNAMSIZ] = {};
  std::strncpy(dev, device.c_str(), sizeof dev - 1);
  rtentry route {};
  SetSocketAddress(route.rt_dst, destination);
  SetSocketAddress(route.rt_gateway, gateway);
  SetSocketAddress(route.rt_genmask, netmask);
  route.rt_flags = flags;
  // The kernel takes one off the metric of this request, so a metric of 0 is passed as 1.
  route.rt_metric = static_cast<short>(metric + 1);
  route.rt_dev = dev;
  if (ioctl(sock.fd(), request, &route) == 0) {
    eal_log(EAL_ZONE_INFO, "LAN route: ioctl %d (%s) succeeded on %s\n", static_cast<int>(request), what, dev);
    return true;
  }
  const int err = errno;
  // ESRCH means there was no such route, which is ordinary when deleting, so it is logged at info
  // instead of as a warning.
  eal_log(err == ESRCH ? EAL_ZONE_INFO : EAL_ZONE_WARNING, "LAN route: ioctl %d (%s) failed (%d) on %s\n",
          static_cast<int>(request), what, -err, dev);
  return false;
}

bool cAmbNetConfig::AddRoute(in_addr destination, in_addr gateway, in_addr netmask, uint16_t flags, int16_t metric,
                             const std::string& device) {
  // The flags go to the kernel unchanged: the caller supplies RTF_UP, and RTF_GATEWAY for a route
  // through a gateway.
  return ChangeRoute(SIOCADDRT, destination, gateway, netmask, flags, metric, device);
}

bool cAmbNetConfig::DeleteRoute(in_addr destination, in_addr gateway, in_addr netmask, uint16_t flags,
                                int16_t metric, const std::string& device) {
  // Deleting a route that does not exist also returns false, so a caller cannot tell it from other
  // failures by the result.
  return ChangeRoute(SIOCDELRT, destination, gateway, netmask, flags, metric, device);
}
