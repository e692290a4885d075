// Network calls: interface names and indexes, MAC address, link mode and
// speed, IPv4 and IPv6 addressing, name servers, domain and search path,
// the DNS preference, the host name, the fully qualified name and the UTC
// offset. The readers report the live state of the system (cAmbNetConfig);
// the setters change it with the store flag set, so the "network" record is
// saved once the system took the change, and the host name is stored here.
//
// Order of checks: the privilege (`net` for every setter), then the
// arguments. After a change of addressing, name servers, the preference or
// the IPv6 method the cloud connector is asked to publish the general
// information again, when there is one.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/mqtt_connection_state.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/net_config.h"
#include "controller/system/system_files.h"

namespace {

constexpr uint64_t kPrivNetwork = 0x100;  // net

// The limit counts one family at a time, because ParseServerList sees a single list: two calls can
// set three IPv4 and three IPv6 servers.
constexpr size_t kMaxDnsServers = 3;
// Bounds the items ambHpiIPv6AddressesPrefixesGatewaySet accepts; it is tested before the address
// and prefix vectors are sized.
constexpr size_t kMaxAddresses6 = 16;
// The longest list of IPv6 addresses one text result carries.
constexpr size_t kMaxAddressList = 253;
constexpr const char* kHostnameFile = "/etc/hostname";

// A null pointer also fails here, so an argument that may be left out, such as the gateway of
// ambHpiIPv4AddressSet, needs its own null test first.
bool IsText(const SaHpiTextBufferT* text) { return text != nullptr && text->DataType == SAHPI_TL_TYPE_TEXT; }

// A text from outside, or empty when it holds a zero byte (a C parser
// would see only its front).
std::string PlainText(const SaHpiTextBufferT& buffer) {
  const std::string text = cAmbHpiGlobal::TextOf(buffer);
  return text.find('\0') == std::string::npos ? text : std::string();
}

// inet_pton wants all four decimal parts, so "10.1" fails. It returns 0 for a malformed text and
// -1 for an unknown family, hence the comparison with 1. The type of `address` selects the
// overload, which lets ParseServerList serve both families.
bool ParseAddress(const std::string& text, in_addr& address) {
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}
bool ParseAddress(const std::string& text, in6_addr& address) {
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}
// Zero is the same value in network and host order, so the field is compared without ntohl.
bool IsZero(const in_addr& address) { return address.s_addr == 0; }
bool IsZero(const in6_addr& address) { return IN6_IS_ADDR_UNSPECIFIED(&address); }

// Cuts a list into items: blanks, tabs and line feeds before an item are
// dropped; an item ends at the first ",", ";", blank, tab or line feed,
// which is consumed. False for an empty item (two separators in a row
// other than blanks before an item).
bool SplitAddressList(const std::string& text, std::vector<std::string>& items) {
  items.clear();
  size_t pos = 0;
  while (true) {
    pos = text.find_first_not_of(" \t\n", pos);
    // Reached for an empty text, which yields no items, and after a trailing separator: "a," gives
    // the single item "a" and is accepted.
    if (pos == std::string::npos) return true;
    const size_t end = text.find_first_of(",; \t\n", pos);
    items.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    // In "a,,b" the second search starts on the second comma and finds it at once, so the item has
    // no characters. "a ,b" fails the same way, because the blank has already ended the first
    // item.
    if (items.back().empty()) return false;
    if (end == std::string::npos) return true;
    pos = end + 1;
  }
}

// A list of at most three name servers of one family, none all zero.
template <class Address>
bool ParseServerList(const SaHpiTextBufferT* text, std::vector<Address>& servers) {
  // Items are appended to `servers`, so the caller passes an empty vector. After a false return it
  // may hold the servers parsed before the bad item and must not be used.
  std::vector<std::string> items;
  if (!IsText(text) || !SplitAddressList(PlainText(*text), items) || items.size() > kMaxDnsServers) return false;
  for (const std::string& item : items) {
    Address address {};
    if (!ParseAddress(item, address) || IsZero(address)) return false;
    servers.push_back(address);
  }
  return true;
}

// The separator is added only once the text has content, so there is no leading comma, and an
// empty vector gives an empty text.
template <class Address>
std::string JoinAddresses(const std::vector<Address>& addresses) {
  std::string text;
  for (const Address& a : addresses) text += (text.empty() ? "" : ",") + cAmbNetConfig::AddressText(a);
  return text;
}

// Returns nothing, so the answer of a setter depends on the system change alone and not on the
// cloud side.
void RequestCloudUpdate() { AmbMQTTConnectionState().RequestGeneralInformationUpdate(); }

// The name servers of one family, joined by ",".
template <class Address>
SaErrorT GetServers(bool (*get)(std::vector<Address>&), SaHpiTextBufferT* out) {
  // The parameter type of `get` fixes Address and so the family. A reader that succeeds with no
  // servers gives SA_OK and an empty text; only its failure becomes SA_ERR_HPI_NOT_PRESENT.
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::vector<Address> servers;
  if (!get(servers)) return SA_ERR_HPI_NOT_PRESENT;
  cAmbHpiGlobal::SetText(out, JoinAddresses(servers));
  return SA_OK;
}

// Shared by the IPv4 and IPv6 setters. The whole list is parsed before `set` runs, so one bad
// server leaves the present list alone, and a refused change asks for no cloud update.
template <class Address>
SaErrorT SetServers(cAmbHpiGlobal& api, SaHpiSessionIdT session, const SaHpiTextBufferT* in,
                    bool (*set)(const std::vector<Address>&, bool)) {
  if (!api.HasPrivilege(session, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::vector<Address> servers;
  if (!ParseServerList(in, servers)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!set(servers, true)) return SA_ERR_HPI_NOT_PRESENT;
  RequestCloudUpdate();
  return SA_OK;
}

// "a.b.c.d" with an optional "/" and one or two digits (at most 32); without
// the prefix the netmask follows from the address's class.
bool ParseAddressAndNetmask(const std::string& text, in_addr& address, in_addr& netmask) {
  // Without a slash find gives npos, and substr(0, npos) is then the whole text.
  const size_t slash = text.find('/');
  if (!ParseAddress(text.substr(0, slash), address)) return false;
  uint32_t mask;
  if (slash != std::string::npos) {
    const std::string bits = text.substr(slash + 1);
    // The digit and length tests come before std::stoi, which would throw on an empty or
    // non-numeric text; two digits cannot overflow an int.
    if (bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos) return false;
    const int n = std::stoi(bits);
    if (n > 32) return false;
    // "/24" shifts 32 one-bits left by 8 and gives 0xFFFFFF00. "/0" is handled apart, because
    // shifting a 32-bit value by 32 is undefined.
    mask = n == 0 ? 0 : ~uint32_t{0} << (32 - n);
  } else {
    const uint8_t first = static_cast<uint8_t>(ntohl(address.s_addr) >> 24);
    mask = first == 0 ? 0 : first < 128 ? 0xFF000000 : first < 192 ? 0xFFFF0000 : first < 224 ? 0xFFFFFF00 : 0xFFFFFFFF;
  }
  // The mask was computed in host order, whereas in_addr holds network order.
  netmask.s_addr = htonl(mask);
  return true;
}

// "address/prefix": an IPv6 address other than :: and a prefix length of
// decimal digits (none: 0) up to 128.
bool ParseAddressAndPrefix(const std::string& item, in6_addr& address, uint8_t& prefix) {
  // Unlike the IPv4 form, the slash is required: "2001:db8::1" fails, while "2001:db8::1/" passes
  // with prefix 0.
  const size_t slash = item.find('/');
  if (slash == std::string::npos || !ParseAddress(item.substr(0, slash), address) || IsZero(address)) return false;
  const std::string bits = item.substr(slash + 1);
  // Three digits reach 999 at most, so std::stoi neither throws nor overflows, and the limit of
  // 128 then makes the cast to uint8_t exact.
  if (bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = bits.empty() ? 0 : std::stoi(bits);
  if (n > 128) return false;
  prefix = static_cast<uint8_t>(n);
  return true;
}

// The prefix length of a netmask whose one-bits run from the top; -1 for
// another netmask.
int PrefixLength(in_addr netmask) {
  const uint32_t mask = ntohl(netmask.s_addr);
  int n = 0;
  while (n < 32 && (mask & (0x80000000u >> n)) != 0) ++n;
  // The test n < 32 comes first, since a mask of 32 one-bits would otherwise be shifted by its
  // full width.
  return n < 32 && (mask << n) != 0 ? -1 : n;
}

// The first line a program prints; empty when it cannot be run.
std::string FirstOutputLine(const std::vector<std::string>& command) {
  // An empty result covers both a non-zero status of the command and an empty first line; callers
  // treat the two alike. When there is no line feed, the whole output is the line.
  std::string output;
  if (amb::RunCommand(command, &output) != 0) return std::string();
  output = output.substr(0, output.find('\n'));
  if (!output.empty() && output.back() == '\r') output.pop_back();
  return output;
}

// The program runs on each call and nothing is cached, so the result is the name in force now,
// whatever /etc/hostname or the configuration holds.
std::string RunningHostName() { return FirstOutputLine({"hostname"}); }

// The longest host name the kernel takes.
constexpr size_t kMaxHostName = 64;

// Plain ASCII ranges do not depend on the locale and have no trouble with negative char values,
// which isalnum does not accept.
bool LetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A host name the system's `hostname` takes, checked as it checks it:
// letters, digits, "-" and ".", a letter or digit first and last (so never
// an option of the program), no empty label ("..") and no "-" next to a
// ".", at most 64 characters.
bool ValidHostName(const std::string& name) {
  // Besides its own purpose, the test of the first and last character keeps name[i - 1] and name[i
  // + 1] in the loop below inside the text, since a "." can then be at neither end.
  if (name.empty() || name.size() > kMaxHostName || !LetterOrDigit(name.front()) || !LetterOrDigit(name.back())) {
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!LetterOrDigit(c) && c != '-' && c != '.') return false;
    // "a..b" fails at its second dot, "a-.b" at the dot after the hyphen and "a.-b" at the dot
    // before it. Two hyphens in a row, as in "a--b", pass.
    if (c == '.' && (name[i - 1] == '.' || name[i - 1] == '-' || name[i + 1] == '-')) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiAdapterNameGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1) {
  if (In1 == 0 || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string name;
  int highest = 0;
  const bool found = cAmbNetConfig::GetInterfaceName(static_cast<int>(In1), name, highest);
  // Only an index above the highest one ends the numbering. A gap below it answers SA_OK with an
  // empty name, so a caller can count up from 1 until SA_ERR_HPI_NOT_PRESENT.
  if (In1 > static_cast<SaHpiUint32T>(highest)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, found ? name : std::string());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiAdapterIndexGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1) {
  if (!IsText(In1) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // GetInterfaceIndex reports an unknown name as a negative number. The output is then set to 0
  // along with the error, so it is written on both paths.
  const int index = cAmbNetConfig::GetInterfaceIndex(PlainText(*In1));
  *Out1 = index < 0 ? 0 : static_cast<SaHpiUint32T>(index);
  return index < 0 ? SA_ERR_HPI_NOT_PRESENT : SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiMACAddressGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbNetConfig::Mac mac {};
  if (!cAmbNetConfig::GetMACAddress(static_cast<int>(In1), mac)) return SA_ERR_HPI_NOT_PRESENT;
  // Six bytes in their stored order, each as two upper-case hex digits, for example
  // "00:1A:2B:3C:4D:5E".
  SetText(Out1, StringFormat("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint8T* Out1,
                                                       SaHpiUint8T* Out2, SaHpiInt16T* Out3) {
  // Each output may be null by itself, and only a call that asks for nothing is refused.
  if (Out1 == nullptr && Out2 == nullptr && Out3 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool autoNegotiation = false;
  uint8_t duplex = 0;
  uint16_t speed = 0;
  if (!cAmbNetConfig::GetInterfaceModeAndSpeed(static_cast<int>(In1), autoNegotiation, duplex, speed))
    return SA_ERR_HPI_NOT_PRESENT;
  if (Out1 != nullptr) *Out1 = autoNegotiation ? 1 : 0;
  if (Out2 != nullptr) *Out2 = duplex;
  // The cast keeps the 16 bits, so a speed above 32767 reaches the caller as a negative number:
  // 40000 becomes -25536. ambHpiInterfaceModeAndSpeedSet makes the reverse cast.
  if (Out3 != nullptr) *Out3 = static_cast<SaHpiInt16T>(speed);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiInterfaceModeAndSpeedSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2,
                                                       SaHpiUint8T In3, SaHpiInt16T In4) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  const uint16_t speed = static_cast<uint16_t>(In4);
  // Each value follows a flag. Auto-negotiation and duplex are passed with true, while a speed of
  // 0 is passed with false. The last argument is the store flag. No cloud update is asked for
  // here.
  return cAmbNetConfig::SetInterfaceModeAndSpeed(static_cast<int>(In1), true, In2 != 0, true, In3, speed != 0, speed,
                                                 true)
             ? SA_OK
             : SA_ERR_HPI_NOT_PRESENT;
}

// ---------------------------------------------------------------------------
// IPv4
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiIPv4DHCPGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint8T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool dhcp = false;
  if (!cAmbNetConfig::GetInterfaceIPv4DHCP(static_cast<int>(In1), dhcp)) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = dhcp ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4AddressGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  in_addr address {}, netmask {};
  if (!cAmbNetConfig::GetInterfaceIPv4AddressNetmask(static_cast<int>(In1), address, netmask))
    return SA_ERR_HPI_NOT_PRESENT;
  // The answer is written as address and prefix length, which cannot express a netmask with holes;
  // such a mask is logged and answered with SA_ERR_HPI_INVALID_STATE.
  const int prefix = PrefixLength(netmask);
  // s_addr is in network order, so its bytes in memory are already the dotted parts from left to
  // right.
  const auto* m = reinterpret_cast<const uint8_t*>(&netmask.s_addr);
  if (prefix < 0) {
    eal_log(EAL_ZONE_ERROR, "ambHpiIPv4AddressGet: bad netmask for interface %d: %d.%d.%d.%d\n",
            static_cast<int>(In1), m[0], m[1], m[2], m[3]);
    return SA_ERR_HPI_INVALID_STATE;
  }
  SetText(Out1, cAmbNetConfig::AddressText(address) + "/" + std::to_string(prefix));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4AddressSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2,
                                             const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  const int index = static_cast<int>(In1);
  // With DHCP switched on, the address and gateway arguments are not looked at, so they may be
  // null.
  if (In2 != 0) {
    if (!cAmbNetConfig::SetInterfaceIPv4DHCP(index, true)) return SA_ERR_HPI_NOT_PRESENT;
    RequestCloudUpdate();
    return SA_OK;
  }
  // The address must be a text, while the gateway may be null; if it is given, it has to be a text
  // as well.
  if (!IsText(In3) || (In4 != nullptr && !IsText(In4))) return SA_ERR_HPI_INVALID_PARAMS;
  in_addr address {}, netmask {}, gateway {};
  if (!ParseAddressAndNetmask(PlainText(*In3), address, netmask)) return SA_ERR_HPI_INVALID_PARAMS;
  // TextOf is used here and not PlainText: a gateway with a zero byte stays non-empty, goes to the
  // parser and is refused. PlainText would make it look like no gateway at all.
  const std::string gatewayText = In4 != nullptr ? TextOf(*In4) : std::string();
  bool set;
  if (!gatewayText.empty()) {
    if (!ParseAddress(PlainText(*In4), gateway)) return SA_ERR_HPI_INVALID_PARAMS;
    // Both texts have been parsed by now, so a bad gateway cannot leave the address half changed.
    set = cAmbNetConfig::SetInterfaceIPv4AddressNetmaskGateway(index, address, netmask, gateway, true);
  } else {
    set = cAmbNetConfig::SetInterfaceIPv4AddressNetmask(index, address, netmask, true);
  }
  // A refused static address is answered with SA_ERR_HPI_INVALID_PARAMS, whereas a refused switch
  // to DHCP above gives SA_ERR_HPI_NOT_PRESENT.
  if (!set) return SA_ERR_HPI_INVALID_PARAMS;
  RequestCloudUpdate();
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4GatewayGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  in_addr gateway {};
  if (!cAmbNetConfig::GetInterfaceIPv4Gateway(static_cast<int>(In1), gateway)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, cAmbNetConfig::AddressText(gateway));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DNSServersGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetServers(&cAmbNetConfig::GetIPv4DNSServers, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  return SetServers(*this, SessionId, In1, &cAmbNetConfig::SetIPv4DNSServers);
}

// ---------------------------------------------------------------------------
// IPv6
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint8T* Out1,
                                              SaHpiUint8T* Out2) {
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool autoconf = false, dhcp6 = false;
  if (!cAmbNetConfig::GetInterfaceIPv6AutoDHCP(static_cast<int>(In1), autoconf, dhcp6)) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = autoconf ? 1 : 0;
  *Out2 = dhcp6 ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AutoDHCPSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // One switch goes in, although ambHpiIPv6AutoDHCPGet reports two separate flags; any non-zero
  // value counts as on.
  if (!cAmbNetConfig::SetInterfaceIPv6AutoDHCP(static_cast<int>(In1), In2 != 0, true)) return SA_ERR_HPI_NOT_PRESENT;
  RequestCloudUpdate();
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T In2,
                                                   SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  in6_addr address {};
  uint8_t prefix = 0;
  // Addresses of an interface are numbered from 1, and 0 is refused before the system is asked. A
  // caller lists them by raising In2 until SA_ERR_HPI_NOT_PRESENT.
  if (In2 == 0 || !cAmbNetConfig::GetInterfaceIPv6AddressesPrefixes(static_cast<int>(In1), static_cast<int>(In2),
                                                                    address, prefix))
    return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, cAmbNetConfig::AddressText(address) + "/" + std::to_string(prefix));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AddressesPrefixesGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string name;
  int highest = 0;
  // Called only for the highest index; the name and the result are not used. An interface without
  // IPv6 addresses can thus answer SA_OK with an empty list, while an index past the end is an
  // error.
  cAmbNetConfig::GetInterfaceName(static_cast<int>(In1), name, highest);
  if (In1 > static_cast<SaHpiUint32T>(highest)) return SA_ERR_HPI_NOT_PRESENT;
  std::string list;
  in6_addr address {};
  uint8_t prefix = 0;
  // The reader's first failure ends the list, so the addresses have to be numbered without gaps.
  for (int n = 1; cAmbNetConfig::GetInterfaceIPv6AddressesPrefixes(static_cast<int>(In1), n, address, prefix); ++n) {
    list += (list.empty() ? "" : ",") + cAmbNetConfig::AddressText(address) + "/" + std::to_string(prefix);
    // Texts of 14 characters such as "2001:db8::1/64" take 15 each with the comma: 16 of them make
    // 239 characters, and a 17th makes 254 and fails. Out1 is not written then, so a caller never
    // gets a shortened list.
    if (list.size() > kMaxAddressList) return SA_ERR_HPI_OUT_OF_SPACE;
  }
  SetText(Out1, list);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AddressesPrefixesGatewaySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                              const SaHpiTextBufferT* In2,
                                                              const SaHpiTextBufferT* In3) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The gateway argument is mandatory here, unlike in ambHpiIPv4AddressSet; an empty text says
  // that there is none.
  if (!IsText(In2) || !IsText(In3)) return SA_ERR_HPI_INVALID_PARAMS;
  std::vector<std::string> items;
  if (!SplitAddressList(PlainText(*In2), items) || items.size() > kMaxAddresses6) return SA_ERR_HPI_INVALID_PARAMS;
  // Both vectors have the length of `items`, and entry i of each belongs to the same item.
  std::vector<in6_addr> addresses(items.size());
  std::vector<uint8_t> prefixes(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!ParseAddressAndPrefix(items[i], addresses[i], prefixes[i])) return SA_ERR_HPI_INVALID_PARAMS;
  }
  // The unspecified address stands for "no gateway", so a gateway given as "::" has the same
  // effect as an empty text.
  in6_addr gateway = in6addr_any;
  // Read with TextOf so that a text with a zero byte is not mistaken for an empty one; PlainText
  // then makes the parser refuse it.
  const std::string gatewayText = TextOf(*In3);
  if (!gatewayText.empty() && !ParseAddress(PlainText(*In3), gateway)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!cAmbNetConfig::SetInterfaceIPv6AddressesPrefixesGateway(static_cast<int>(In1), addresses, prefixes, gateway,
                                                               true))
    return SA_ERR_HPI_NOT_PRESENT;
  RequestCloudUpdate();
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6RoutesGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T In2,
                                            SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2) {
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  in6_addr destination {}, nextHop {};
  uint8_t prefix = 0;
  // Routes are numbered from 1, like the addresses. Neither output is written unless the route was
  // read.
  if (In2 == 0 ||
      !cAmbNetConfig::GetIPv6Routes(static_cast<int>(In1), static_cast<int>(In2), destination, prefix, nextHop))
    return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, cAmbNetConfig::AddressText(destination) + "/" + std::to_string(prefix));
  SetText(Out2, cAmbNetConfig::AddressText(nextHop));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DNSServersGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetServers(&cAmbNetConfig::GetIPv6DNSServers, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  return SetServers(*this, SessionId, In1, &cAmbNetConfig::SetIPv6DNSServers);
}

// ---------------------------------------------------------------------------
// Name resolution
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiDNSPreferenceGet(SaHpiSessionIdT, SaHpiUint8T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  uint8_t preference = 0;
  if (!cAmbNetConfig::GetDNSPreference(preference)) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = preference;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiDNSPreferenceSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Any non-zero value is reduced to 1, so only 0 and 1 reach the system and the stored record.
  if (!cAmbNetConfig::SetDNSPreference(In1 != 0 ? 1 : 0, true)) return SA_ERR_HPI_NOT_PRESENT;
  RequestCloudUpdate();
  return SA_OK;
}

namespace {

// The domain (one word) or the search path of the resolver: a text that
// stays on its own line of the file and that the configuration can store.
SaErrorT SetResolverText(cAmbHpiGlobal& api, SaHpiSessionIdT session, const SaHpiTextBufferT* in, bool domain) {
  if (!api.HasPrivilege(session, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (in == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string text = cAmbHpiGlobal::TextOf(*in);
  // Both tests come before the change, so a text that could be applied but not stored is refused
  // while nothing has happened yet. `domain` selects the rule for a single word.
  if (!cAmbNetConfig::ResolverText(text, domain) || !amb::CfgStorableText(text)) return SA_ERR_HPI_INVALID_PARAMS;
  const bool set = domain ? cAmbNetConfig::SetDefaultDomain(text, true) : cAmbNetConfig::SetDomainSearchPath(text, true);
  // By now the arguments have passed, so a failure is reported as an internal error. No cloud
  // update follows, unlike after a change of the name servers.
  return set ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiDefaultDomainGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string domain;
  if (!cAmbNetConfig::GetDefaultDomain(domain)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, domain);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiDefaultDomainSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  return SetResolverText(*this, SessionId, In1, true);
}

SaErrorT cAmbHpiGlobal::ambHpiDomainSearchPathGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string path;
  if (!cAmbNetConfig::GetDomainSearchPath(path)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, path);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiDomainSearchPathSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  return SetResolverText(*this, SessionId, In1, false);
}

// ---------------------------------------------------------------------------
// Host name, fully qualified name, UTC offset
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiHostNameGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string name = RunningHostName();
  if (name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, name);
  return SA_OK;
}

// Three places take the name in turn: the running system, /etc/hostname and the configuration.
// When a later step fails, the earlier ones are put back, so the order of the steps and the calls
// of `undo` belong together.
SaErrorT cAmbHpiGlobal::ambHpiHostNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  constexpr const char* kWho = "cAmbHpiGlobal::ambHpiHostNameSet";
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string name = TextOf(*In1);
  // Also protects the steps below: a valid name cannot start with "-" and be read as an option,
  // and it has no line feed that would add a line to the file.
  if (!ValidHostName(name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!amb::KernelChangeAllowed(kWho)) return SA_ERR_HPI_INTERNAL_ERROR;
  // What a failed step puts back: the running name and the file.
  const std::string oldName = RunningHostName();
  const std::string file = amb::SysPath(kHostnameFile);
  std::string oldFile;
  // Separates an absent file from an empty one: `undo` writes an empty one back but removes one
  // that was not there before.
  const bool hadFile = amb::ReadWholeFile(file, oldFile) == 0;
  // The name is one argument of the program, never a shell's text.
  const int status = amb::RunBoardTool({"hostname", name});
  // Nothing but the running name was attempted so far, so this path returns without `undo`.
  if (status != 0) {
    eal_log(EAL_ZONE_ERROR, "%s: hostname %s failed, status=%d\n", kWho, name.c_str(), status);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  // `fileWritten` tells how far the change got: false after a failed write, when only the running
  // name is put back, and true after a failed save, when the file is restored too. Trouble in
  // setting the old name is only logged, and the caller still gets the first error.
  const auto undo = [&](bool fileWritten) {
    if (!oldName.empty() && amb::RunBoardTool({"hostname", oldName}) != 0) {
      eal_log(EAL_ZONE_ERROR, "%s: the host name %s could not be set again\n", kWho, oldName.c_str());
    }
    if (fileWritten && hadFile) amb::ReplaceFileContent(file, oldFile, 0644);
    if (fileWritten && !hadFile) unlink(file.c_str());
  };
  // `undo(false)` leaves the file alone, so it relies on a failed ReplaceFileContent having kept
  // the old content.
  if (!amb::ReplaceFileContent(file, name + "\n", 0644).ok()) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to write hostname %s to /etc/hostname\n", kWho, name.c_str());
    undo(false);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (!amb::CfgChangeSaved(&cAmbConfig::HostName, &cAmbConfig::SaveHostName,
                           [&name](cAmbHostNameConfig& h) { h.HostName = name; })) {
    eal_log(EAL_ZONE_ERROR, "%s: the host name %s could not be saved\n", kWho, name.c_str());
    undo(true);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiFQDNGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  // The running name is handed to the system's resolver, so the answer depends on the hosts file
  // and the name servers, and the call can block while they are asked.
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string name = RunningHostName();
  if (name.empty()) return SA_ERR_HPI_NOT_PRESENT;
  addrinfo hints {};
  // Makes getaddrinfo fill ai_canonname, and it does so in the first entry of the list only.
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // The text is copied before freeaddrinfo releases the list that owns it. Without a canonical
  // name the plain host name is the answer.
  const std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : name;
  freeaddrinfo(found);
  SetText(Out1, canonical);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiGetUTCOffset(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // `date +%z` prints a sign, two digits of hours and two of minutes, for example "+0530". An
  // empty line means the command failed and gives SA_ERR_HPI_INVALID_DATA.
  const std::string offset = FirstOutputLine({"date", "+%z"});
  if (offset.empty()) return SA_ERR_HPI_INVALID_DATA;
  SetText(Out1, offset);
  return SA_OK;
}
