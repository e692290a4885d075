// The read side of the network settings: interface names, link, addresses
// and routes from the kernel, the resolver's state, and the methods written
// in the interfaces file.
#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <resolv.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/system/net_config.h"
#include "controller/system/net_files.h"
#include "controller/system/net_interfaces.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

// The kernel's own tables: those of the caller's network namespace, never
// under the platform root.
constexpr const char* kProcRoute = "/proc/net/route";
constexpr const char* kProcIfInet6 = "/proc/net/if_inet6";
constexpr const char* kProcIPv6Route = "/proc/net/ipv6_route";

// The interface requests return a generic sockaddr. Copying its bytes into a sockaddr_in avoids
// reading one type through a pointer to another. The address stays in network byte order.
in_addr SocketAddress(const sockaddr& address) {
  sockaddr_in in {};
  std::memcpy(&in, &address, sizeof in);
  return in.sin_addr;
}

// Gives -1 for a character that is no digit, so DecodeAddress6 can tell a bad digit from a zero by
// the sign alone.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hexadecimal digits into 16 bytes.
bool DecodeAddress6(const std::string& hex, in6_addr& address) {
  // The length test has to come first, because the loop reads up to index 31 without checking
  // again.
  if (hex.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The text "fe" gives high 15 and low 14, so 15 << 4 | 14 is 254, or 0xfe. When a later digit
    // is bad, the bytes decoded so far remain in `address`, so callers use it only after true.
    address.s6_addr[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// A hexadecimal field; 0 when it does not parse.
unsigned long HexField(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // strtoul leaves `end` at the start of the text when it found no digit, which is how an
  // unparsable field is told from a real number.
  return end == text.c_str() ? 0 : value;
}

// The n-th line (from 1) of `path` whose device word (`deviceField`)
// is `name`, split into its words.
bool NthLineOf(const char* path, size_t deviceField, const std::string& name, int n,
               std::vector<std::string>& words) {
  // The file is opened and read from its start on each call, so a caller stepping n through 1, 2,
  // 3 rereads it each time. The kernel's table may change between two such calls.
  std::ifstream in(path);
  if (!in) return false;
  int seen = 0;
  for (std::string line; std::getline(in, line);) {
    words = amb::servicelines::SplitWords(line, " \t");
    // The order of the tests matters: the size guards the index, and `seen` advances only on lines
    // of the wanted device. The count starts at 1, so an n of 0 or less matches nothing. After
    // false, `words` holds whatever line was read last.
    if (words.size() > deviceField && words[deviceField] == name && ++seen == n) return true;
  }
  return false;
}

// The resolver's configuration as the C library holds it.
struct ResolverState {
  std::vector<in_addr> servers4;
  std::vector<in6_addr> servers6;
  std::vector<std::string> search;  // the default domain first
};

// From the C library (res_ninit), which reads the machine's
// "/etc/resolv.conf".
ResolverState LibraryResolverState() {
  ResolverState state;
  struct __res_state res;
  // A zeroed private state keeps this read apart from the process-wide resolver state, and slots
  // the library leaves alone read as null or zero in the loops below.
  std::memset(&res, 0, sizeof res);
  // A failure is not reported as such: the caller gets empty lists, the same as for a
  // configuration without entries.
  if (res_ninit(&res) != 0) return state;
  for (int i = 0; i < res.nscount && i < MAXNS; ++i) {
    const sockaddr_in& server = res.nsaddr_list[i];
    // The family test drops slots that do not hold an IPv4 server; the IPv6 ones are collected in
    // the next loop.
    if (server.sin_family == AF_INET && server.sin_addr.s_addr != 0) state.servers4.push_back(server.sin_addr);
  }
  // The library keeps IPv6 servers behind pointers, with null in the slots that hold none. A null
  // can therefore sit between two servers, and the loop tests each slot instead of stopping at the
  // first null.
  for (int i = 0; i < MAXNS; ++i) {
    if (res._u._ext.nsaddrs[i] != nullptr) state.servers6.push_back(res._u._ext.nsaddrs[i]->sin6_addr);
  }
  for (int i = 0; i <= MAXDNSRCH && res.dnsrch[i] != nullptr; ++i) state.search.emplace_back(res.dnsrch[i]);
  // Must stay after the loops: closing releases the memory behind the IPv6 server pointers, and by
  // now `state` holds copies.
  res_nclose(&res);
  return state;
}

// `line` begins with the keyword followed by a blank or a tab.
bool Keyword(const std::string& line, const char* keyword) {
  const size_t n = std::strlen(keyword);
  // The keyword has to start in the first column and end at a separator, so "domainname x" does
  // not count as "domain". The size test keeps line[n] within the text when the line is only the
  // keyword.
  return line.compare(0, n, keyword) == 0 && line.size() > n && (line[n] == ' ' || line[n] == '\t');
}

// The same values read from the root's "/etc/resolv.conf" as the C library
// reads its file: the first three name servers of both families (none: the
// local host), the search list of the last "domain" or "search" line, else
// the host name's domain.
ResolverState ParsedResolverState() {
  ResolverState state;
  std::string text;
  amb::ReadWholeFile(amb::SysPath(amb::netfiles::kResolvConf), text);
  size_t servers = 0;
  for (const std::string& line : amb::servicelines::SplitLines(text)) {
    // The carriage return is a separator too, so a line ending in "\r\n" does not leave one stuck
    // to the last word, where inet_pton would reject it.
    const std::vector<std::string> words = amb::servicelines::SplitWords(line, " \t\r");
    if (words.size() < 2) continue;
    // Only addresses that parse use up one of the MAXNS places; a malformed one is passed over and
    // the next line can still take its place.
    if (Keyword(line, "nameserver") && servers < MAXNS) {
      in_addr v4 {};
      in6_addr v6 {};
      if (inet_pton(AF_INET, words[1].c_str(), &v4) == 1) {
        state.servers4.push_back(v4);
        ++servers;
      } else if (inet_pton(AF_INET6, words[1].c_str(), &v6) == 1) {
        state.servers6.push_back(v6);
        ++servers;
      }
    } else if (Keyword(line, "domain")) {
      // Assigning instead of appending makes a later "domain" or "search" line replace an earlier
      // one.
      state.search = {words[1]};
    } else if (Keyword(line, "search")) {
      // The first word is the keyword itself, hence the + 1 at both ends. With a MAXDNSRCH of 6, a
      // line of 8 domains has 9 words; the end becomes min(9, 7) = 7, and words 1 to 6 are kept.
      state.search.assign(words.begin() + 1, words.begin() + std::min<size_t>(words.size(), MAXDNSRCH + 1));
    }
  }
  // Without any name server the library asks the local host.
  if (servers == 0) state.servers4.push_back(in_addr{htonl(INADDR_LOOPBACK)});
  if (state.search.empty()) {
    char host[256] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and a cut-off name is
    // still terminated for strchr.
    const char* dot = gethostname(host, sizeof host - 1) == 0 ? std::strchr(host, '.') : nullptr;
    // A host name "box.lab.example" gives "lab.example". A name without a dot, or with nothing
    // after its first one, leaves the search list empty.
    if (dot != nullptr && dot[1] != '\0') state.search.emplace_back(dot + 1);
  }
  return state;
}

// The C library's view on the real root; under another platform root, the
// same values from the root's own file (the library reads the machine's).
ResolverState CurrentResolverState() {
  return amb::IsDefaultRoot() ? LibraryResolverState() : ParsedResolverState();
}

// The stanza of the interface `index` in the interfaces file.
bool ReadStanza(int index, TInterfaceStanza& stanza) {
  // An unknown index, an unreadable file and an interface without a stanza all end in false, and
  // `stanza` is then left as the caller passed it.
  std::string name;
  if (!cAmbNetConfig::InterfaceNameByIndex(index, name)) return false;
  TInterfacesParser parser;
  if (!parser.ReadFromFile(amb::SysPath(amb::netfiles::kInterfaces))) return false;
  const auto it = parser.stanzas.find(name);
  if (it == parser.stanzas.end()) return false;
  stanza = it->second;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface names
// ---------------------------------------------------------------------------
bool cAmbNetConfig::InterfaceNameByIndex(int index, std::string& name) {
  int highest = 0;
  return GetInterfaceName(index, name, highest);
}

// The walk continues past the match because `highestIndex` has to cover the whole list, and it is
// set even when the index is not found. With interfaces 1, 2 and 5, asking for 3 returns false
// with a highest index of 5.
bool cAmbNetConfig::GetInterfaceName(int index, std::string& name, int& highestIndex) {
  highestIndex = 0;
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return false;
  bool found = false;
  // The list has no length; it ends with an entry whose index is 0 and whose name is null.
  for (const struct if_nameindex* entry = list; entry->if_index != 0 || entry->if_name != nullptr; ++entry) {
    const int entryIndex = static_cast<int>(entry->if_index);
    if (entryIndex > highestIndex) highestIndex = entryIndex;
    if (!found && entryIndex == index) {
      name = entry->if_name;
      found = true;
    }
  }
  if_freenameindex(list);
  return found;
}

// Returns -1 both when the list cannot be read and when no interface has the name. The kernel
// numbers interfaces from 1, so a negative result cannot be mistaken for an index.
int cAmbNetConfig::GetInterfaceIndex(const std::string& name) {
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return -1;
  int index = -1;
  for (const struct if_nameindex* entry = list; entry->if_index != 0 || entry->if_name != nullptr; ++entry) {
    if (name == entry->if_name) {
      index = static_cast<int>(entry->if_index);
      break;
    }
  }
  if_freenameindex(list);
  return index;
}

// ---------------------------------------------------------------------------
// Link and addresses
// ---------------------------------------------------------------------------
bool cAmbNetConfig::GetInterfaceModeAndSpeed(int index, bool& autoNegotiation, uint8_t& duplex, uint16_t& speed) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  amb::netfiles::RequestSocket sock;
  if (!sock.ok()) return false;
  ethtool_cmd settings {};
  // The command travels inside the structure that `ifr_data` points to, and the kernel writes its
  // answer into that same structure. `settings` therefore has to stay in scope until the request
  // has returned.
  settings.cmd = ETHTOOL_GSET;
  ifreq ifr {};
  ifr.ifr_data = reinterpret_cast<char*>(&settings);
  if (!sock.Issue(SIOCETHTOOL, ifr, name, "SIOCETHTOOL(ETHTOOL_GSET)")) return false;
  autoNegotiation = settings.autoneg != 0;
  // This is the raw ethtool value: 0 for half duplex, 1 for full, 0xff when the driver does not
  // know it. The start-up update compares it directly with the record's number.
  duplex = settings.duplex;
  speed = settings.speed;  // the low 16 bits; speed_hi is not read
  return true;
}

bool cAmbNetConfig::GetMACAddress(int index, Mac& mac) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  amb::netfiles::RequestSocket sock;
  ifreq ifr {};
  if (!sock.ok() || !sock.Issue(SIOCGIFHWADDR, ifr, name, "SIOCGIFHWADDR")) return false;
  std::memcpy(mac.data(), ifr.ifr_hwaddr.sa_data, mac.size());
  return true;
}

bool cAmbNetConfig::GetInterfaceIPv4AddressNetmask(int index, in_addr& address, in_addr& netmask) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  amb::netfiles::RequestSocket sock;
  if (!sock.ok()) return false;
  ifreq ifr {};
  address.s_addr = sock.Issue(SIOCGIFADDR, ifr, name, "SIOCGIFADDR") ? SocketAddress(ifr.ifr_addr).s_addr : 0;
  netmask.s_addr =
      sock.Issue(SIOCGIFNETMASK, ifr, name, "SIOCGIFNETMASK") ? SocketAddress(ifr.ifr_netmask).s_addr : 0;
  return true;
}

bool cAmbNetConfig::GetInterfaceIPv4Gateway(int index, in_addr& gateway) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  std::ifstream in(kProcRoute);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = amb::servicelines::SplitWords(line, "\t");
    // The default route is the line whose destination is all zeros, and the first such line of the
    // device wins. The table's heading line drops out here because its first word is not the
    // device name.
    if (fields.size() < 3 || fields[0] != name || fields[1] != "00000000") continue;
    // The kernel prints the address as a number in host order: its least
    // significant byte is the first octet.
    const unsigned long value = HexField(fields[2]);
    uint8_t bytes[4];
    // For "0100A8C0" the shifts by 0, 8, 16 and 24 give C0, A8, 00 and 01, which is 192.168.0.1.
    // Copying the bytes in this order yields network byte order whatever the host's own order is.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    std::memcpy(&gateway.s_addr, bytes, sizeof bytes);
    eal_log(EAL_ZONE_INFO, "cAmbNetConfig::GetInterfaceIPv4Gateway: devname=%s, gw=%d.%d.%d.%d\n", name.c_str(),
            bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
  }
  // Having no default route is a valid answer: true with 0.0.0.0. UpdateIPv4Address relies on
  // this, because a record without a gateway also compares as 0.0.0.0.
  gateway.s_addr = 0;
  eal_log(EAL_ZONE_INFO, "cAmbNetConfig::GetInterfaceIPv4Gateway: devname=%s, no gateway found\n", name.c_str());
  return true;
}

bool cAmbNetConfig::GetInterfaceIPv6AddressesPrefixes(int index, int n, in6_addr& address, uint8_t& prefix) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  // address, index, prefix length, scope, flags, device
  std::vector<std::string> words;
  // `n` counts from 1 among this device's lines. Callers raise it until they get false, which
  // marks the end of the list.
  if (!NthLineOf(kProcIfInet6, 5, name, n, words) || !DecodeAddress6(words[0], address)) return false;
  // The prefix length is hexadecimal in this table: "40" means 64 and "80" means 128.
  prefix = static_cast<uint8_t>(HexField(words[2]));
  return true;
}

bool cAmbNetConfig::ReadIPv6Route(int index, int n, in6_addr& destination, uint8_t& prefix, in6_addr& nextHop,
                                  uint8_t& metric) {
  std::string name;
  if (!InterfaceNameByIndex(index, name)) return false;
  // destination, its prefix length, source, its prefix length, next hop,
  // metric, reference count, use count, flags, device
  std::vector<std::string> words;
  if (!NthLineOf(kProcIPv6Route, 9, name, n, words)) return false;
  // Either address failing to decode gives false, which callers stepping through the routes take
  // as the end of the list.
  if (!DecodeAddress6(words[0], destination) || !DecodeAddress6(words[4], nextHop)) return false;
  prefix = static_cast<uint8_t>(HexField(words[1]));
  metric = static_cast<uint8_t>(HexField(words[5]));
  return true;
}

bool cAmbNetConfig::GetIPv6Routes(int index, int n, in6_addr& destination, uint8_t& prefix, in6_addr& nextHop) {
  uint8_t metric = 0;
  return ReadIPv6Route(index, n, destination, prefix, nextHop, metric);
}

bool cAmbNetConfig::GetInterfaceIPv6Gateway(int index, in6_addr& gateway) {
  in6_addr destination {}, nextHop {};
  uint8_t prefix = 0;
  // Looks for the first route to ::/0. Both tests are needed, since a destination of :: with a
  // longer prefix is not a default route.
  for (int n = 1; GetIPv6Routes(index, n, destination, prefix, nextHop); ++n) {
    if (prefix == 0 && IN6_IS_ADDR_UNSPECIFIED(&destination)) {
      gateway = nextHop;
      return true;
    }
  }
  // Unlike the IPv4 method, finding no gateway is reported as false, with :: stored. IPv6Changed
  // treats the two results differently.
  gateway = in6addr_any;
  return false;
}

// ---------------------------------------------------------------------------
// The resolver
// ---------------------------------------------------------------------------
bool cAmbNetConfig::GetIPv4DNSServers(std::vector<in_addr>& servers) {
  servers = CurrentResolverState().servers4;
  return true;
}

bool cAmbNetConfig::GetIPv6DNSServers(std::vector<in6_addr>& servers) {
  const ResolverState state = CurrentResolverState();
  servers = state.servers6;
  // The log prints where the elements lie, not the addresses themselves; null stands for a server
  // that is not there. The pointers refer to the caller's vector and are used only for this
  // message.
  const auto slot = [&servers](size_t i) -> const void* { return i < servers.size() ? &servers[i] : nullptr; };
  eal_log(EAL_ZONE_INFO, "cAmbNetConfig::GetIPv6DNSServers: nscount=%d, nscount6=%d, addr[0]=%p, addr[1]=%p, addr[2]=%p\n",
          static_cast<int>(state.servers4.size() + servers.size()), static_cast<int>(servers.size()), slot(0), slot(1),
          slot(2));
  return true;
}

bool cAmbNetConfig::GetDefaultDomain(std::string& domain) {
  const ResolverState state = CurrentResolverState();
  // Both ways of building the state put the default domain first in the search list, so no
  // separate value is kept for it.
  domain = state.search.empty() ? std::string() : state.search.front();
  return true;
}

bool cAmbNetConfig::GetDomainSearchPath(std::string& path) {
  path.clear();
  for (const std::string& domain : CurrentResolverState().search) {
    if (domain.empty()) continue;
    // The domains are joined in resolver order by commas without blanks, such as
    // "a.example,b.example". UpdateDomains compares this text as a whole with the record, so a
    // change of order or separator would count as a difference.
    if (!path.empty()) path += ",";
    path += domain;
  }
  return true;
}

bool cAmbNetConfig::ReadResolverState(bool library, std::vector<in_addr>& servers4,
                                      std::vector<in6_addr>& servers6, std::string& searchPath) {
  // The caller picks the source here, without the platform root deciding as it does in
  // CurrentResolverState.
  const ResolverState state = library ? LibraryResolverState() : ParsedResolverState();
  servers4 = state.servers4;
  servers6 = state.servers6;
  searchPath.clear();
  for (const std::string& domain : state.search) searchPath += (searchPath.empty() ? "" : ",") + domain;
  return true;
}

// ---------------------------------------------------------------------------
// The interfaces file's methods
// ---------------------------------------------------------------------------
bool cAmbNetConfig::GetInterfaceIPv4DHCP(int index, bool& dhcp) {
  TInterfaceStanza stanza;
  // On false `dhcp` keeps the caller's value, so a caller has to choose what an unknown method
  // should mean.
  if (!ReadStanza(index, stanza)) return false;
  dhcp = stanza.dhcp;
  return true;
}

bool cAmbNetConfig::GetInterfaceIPv6AutoDHCP(int index, bool& autoconf, bool& dhcp6) {
  TInterfaceStanza stanza;
  if (!ReadStanza(index, stanza)) return false;
  // The two flags count only when the stanza also has `inet6` set; otherwise both are reported as
  // false.
  autoconf = stanza.inet6 && stanza.autoconf;
  dhcp6 = stanza.inet6 && stanza.dhcp6;
  return true;
}

cAmbNetConfig::Mask6 cAmbNetConfig::PrefixLengthToMask(unsigned length) {
  Mask6 mask {};
  if (length > 128) length = 128;
  for (unsigned i = 0; i < length / 8; ++i) mask[i] = 0xFF;
  // Shifting 0xFF00 right brings ones into the top of the low byte, which the cast keeps. A length
  // of 67 fills 8 bytes, then 0xFF00 >> 3 = 0x1FE0 leaves 0xE0. At 128 the remainder is 0, so the
  // index 16, past the end, is not touched.
  if (length % 8 != 0) mask[length / 8] = static_cast<uint8_t>(0xFF00 >> (length % 8));
  return mask;
}

std::string cAmbNetConfig::AddressText(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::string cAmbNetConfig::AddressText(const in6_addr& address) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &address, text, sizeof text);
  return text;
}
