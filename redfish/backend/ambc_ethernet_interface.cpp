/*
 * Answers the interface's properties from the controller's adapter calls. FindEth0 turns the
 * adapter name into the index those calls take: Identify does it once and keeps the index for the
 * link settings, while the address getters look it up again on each read. ReadLink and ReadText
 * carry the shared calls, and their failure makes a getter return false; the address getters
 * return true with an empty list instead. DeviceHost uses the same lookup for the name under which
 * clients reach the unit. Identify is to run first, because until then the link getters ask for
 * adapter 1.
 */
#include "redfish/backend/ambc_ethernet_interface.h"

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_backend.h"

namespace {

constexpr const char* kAdapterName = "eth0";
// Bounds of the walks, which end at the controller's first refusal: a
// controller that never refuses must not hold a request forever.
constexpr SaHpiUint32T kMaxAdapters = 256;
constexpr SaHpiUint32T kMaxIPv6Addresses = 64;

// "address/prefix length": the address, and the length text ("" when the
// text has no "/").
std::pair<std::string, std::string> SplitAddress(const std::string& text) {
  // Only the first slash splits: "X/24" gives "X" and "24", and a text without a slash is all
  // address.
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return {text, ""};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

// An IPv6 prefix length, 0 when it is not a decimal number from 0 to 128.
int32_t IPv6PrefixLength(const std::string& text) {
  // The checks come before std::stoi, which throws on a text without digits and on a number too
  // large for int. Three digits cannot overflow, and a sign or a blank gives 0. So "64" gives 64,
  // while "129" passes here and becomes 0 below.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int32_t length = std::stoi(text);
  return length <= 128 ? length : 0;
}

}  // namespace

// The walk goes on after a match, so that with `logEach` the later adapters are logged too and
// `ended` holds the refusal that stopped it. When all 256 indexes answer, `ended` is SA_OK.
AdapterWalk FindEth0(HpiRedfishBackend& backend, bool logEach) {
  AdapterWalk walk;
  for (SaHpiUint32T index = 1; index <= kMaxAdapters; ++index) {
    SaHpiTextBufferT name{};
    walk.ended = backend.Checked(ambHpiAdapterNameGet(backend.SessionId(), index, &name));
    if (walk.ended != SA_OK) return walk;
    const std::string text = UpToNul(HpiTextBufferString(name));
    if (logEach) eal_log(EAL_ZONE_INFO, "Ethernet Interface %d, name=%s\n", static_cast<int>(index), text.c_str());
    // The first match stays when a name repeats. Index 0 can mean "none" because the walk starts
    // at 1.
    if (text == kAdapterName && walk.eth0 == 0) walk.eth0 = index;
  }
  return walk;
}

std::string DeviceHost(HpiRedfishBackend& backend) {
  const SaHpiUint32T adapter = FindEth0(backend, false).eth0;
  SaHpiTextBufferT text{};
  if (adapter != 0 && backend.Checked(ambHpiIPv4AddressGet(backend.SessionId(), adapter, &text)) == SA_OK) {
    const std::string address = SplitAddress(UpToNul(HpiTextBufferString(text))).first;
    if (!address.empty() && address != "0.0.0.0") return address;
  }
  SaHpiTextBufferT name{};
  if (backend.Checked(ambHpiHostNameGet(backend.SessionId(), &name)) != SA_OK) return "";
  const std::string host = UpToNul(HpiTextBufferString(name));
  // Only a name a URI can carry as it is.
  if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                          std::string::npos)
    return "";
  return host;
}

// Without "eth0" the interface keeps the Id "1" too: a member without an Id
// could not be reached from its collection.
void AmbcEthernetInterface::Identify() {
  Id = "1";
  eal_log(EAL_ZONE_INFO, "Before going for Ethernet Interfaces\n");
  const AdapterWalk walk = FindEth0(backend_, true);
  if (walk.eth0 != 0) {
    Name = kAdapterName;
    // Kept for ReadLink. Without a match it stays at its initial 1.
    adapterIndex_ = walk.eth0;
    SaHpiTextBufferT mac{};
    if (backend_.Checked(ambHpiMACAddressGet(backend_.SessionId(), adapterIndex_, &mac)) == SA_OK)
      MACAddress = UpToNul(HpiTextBufferString(mac));
    LinkSettings link;
    // Only the success of the call counts here; the values are dropped, and the getters read them
    // again.
    if (ReadLink(link)) LinkStatus = LinkUp;
  }
  // An error number here is the ordinary end of the walk, since the refusal after the last adapter
  // is what stops it.
  eal_log(EAL_ZONE_INFO, "Ethernet Interfaces ended: err=%d\n", static_cast<int>(walk.ended));
}

// One call brings all three settings, and each link getter makes its own call and takes one value
// from it.
bool AmbcEthernetInterface::ReadLink(LinkSettings& link) {
  return backend_.Checked(ambHpiInterfaceModeAndSpeedGet(backend_.SessionId(), adapterIndex_, &link.autoNeg,
                                                         &link.duplex, &link.speed)) == SA_OK;
}

// Takes the client function as a pointer, so the host name and the FQDN share the call, the check
// and the cut at the first NUL. `text` is left as it was on failure.
bool AmbcEthernetInterface::ReadText(SaErrorT (*call)(SaHpiSessionIdT, SaHpiTextBufferT*), std::string& text) {
  SaHpiTextBufferT buffer{};
  if (backend_.Checked(call(backend_.SessionId(), &buffer)) != SA_OK) return false;
  text = UpToNul(HpiTextBufferString(buffer));
  return true;
}

// The stored address lists stay empty: the addresses are the controller's,
// read live.
bool AmbcEthernetInterface::GetInterfaceEnabled(bool& enabled) {
  RedfishArray<IPv4Address> ipv4("IPAddresses.v1_0_0.IPv4Address");
  RedfishArray<IPv6Address> ipv6("IPAddresses.v1_0_0.IPv6Address");
  // An IPv4 address settles the answer, and the IPv6 walk is then skipped. The result is true even
  // without an address, so the property reads false and is not left out.
  enabled = (GetIPv4AddressArray(ipv4) && !ipv4.Elements().empty()) ||
            (GetIPv6AddressArray(ipv6) && !ipv6.Elements().empty());
  return true;
}

bool AmbcEthernetInterface::GetAutoNegotiated(bool& autoNeg) {
  LinkSettings link;
  if (!ReadLink(link)) return false;
  autoNeg = link.autoNeg != 0;
  return true;
}

bool AmbcEthernetInterface::GetFullDuplex(bool& fullDuplex) {
  LinkSettings link;
  if (!ReadLink(link)) return false;
  fullDuplex = link.duplex != 0;
  return true;
}

bool AmbcEthernetInterface::GetSpeedMbps(int64_t& speed) {
  LinkSettings link;
  if (!ReadLink(link)) return false;
  // The controller's 16-bit number is passed on as it is, without scaling.
  speed = link.speed;
  return true;
}

bool AmbcEthernetInterface::GetHostName(std::string& hostName) { return ReadText(ambHpiHostNameGet, hostName); }

bool AmbcEthernetInterface::GetFQDN(std::string& fqdn) { return ReadText(ambHpiFQDNGet, fqdn); }

bool AmbcEthernetInterface::GetIPv4AddressArray(RedfishArray<IPv4Address>& addresses) {
  addresses.Elements().clear();
  eal_log(EAL_ZONE_INFO, "Before going for Ethernet Interfaces\n");
  const SaHpiUint32T adapter = FindEth0(backend_, false).eth0;
  SaHpiTextBufferT text{};
  // Every way of having no address returns true with the list just cleared, so the client sees an
  // empty array. The adapter test comes first to keep index 0 from reaching the controller.
  if (adapter == 0 || backend_.Checked(ambHpiIPv4AddressGet(backend_.SessionId(), adapter, &text)) != SA_OK)
    return true;
  const auto [address, length] = SplitAddress(UpToNul(HpiTextBufferString(text)));
  if (address.empty() || address == "0.0.0.0") return true;
  auto record = std::make_shared<IPv4Address>();
  record->Address = address;
  // The length goes on as text, "" included when the controller gave no slash.
  record->SubnetMask = PrefixLengthToSubnetMask(length);
  SaHpiTextBufferT gateway{};
  // A failed gateway call leaves out only the gateway; the address is still listed.
  if (backend_.Checked(ambHpiIPv4GatewayGet(backend_.SessionId(), adapter, &gateway)) == SA_OK)
    record->Gateway = UpToNul(HpiTextBufferString(gateway));
  SaHpiUint8T dhcp = 0;
  const bool dhcpRead = backend_.Checked(ambHpiIPv4DHCPGet(backend_.SessionId(), adapter, &dhcp)) == SA_OK;
  // The origin is DHCP only on a successful read of a non-zero flag, so a failed read counts as
  // Static.
  record->AddressOrigin = dhcpRead && dhcp != 0 ? IPv4Address::DHCP : IPv4Address::Static;
  addresses.Elements().push_back(std::move(record));
  return true;
}

bool AmbcEthernetInterface::GetIPv6AddressArray(RedfishArray<IPv6Address>& addresses) {
  addresses.Elements().clear();
  eal_log(EAL_ZONE_INFO, "Before going for Ethernet Interfaces\n");
  const SaHpiUint32T adapter = FindEth0(backend_, true).eth0;
  if (adapter == 0) return true;
  // Addresses are numbered from 1, and the first failed call ends the list.
  for (SaHpiUint32T number = 1; number <= kMaxIPv6Addresses; ++number) {
    SaHpiTextBufferT text{};
    if (backend_.Checked(ambHpiIPv6AddressPrefixGet(backend_.SessionId(), adapter, number, &text)) != SA_OK) break;
    const auto [address, length] = SplitAddress(UpToNul(HpiTextBufferString(text)));
    // An empty text skips just this number; the ones after it are still asked for.
    if (address.empty()) continue;
    auto record = std::make_shared<IPv6Address>();
    record->Address = address;
    record->PrefixLength = IPv6PrefixLength(length);
    // A search from position 0 can match only at the start, which makes this a starts-with test on
    // the lower-case prefix.
    record->AddressOrigin = address.rfind("fe80", 0) == 0 ? IPv6Address::LinkLocal : IPv6Address::Static;
    record->AddressState = IPv6Address::Preferred;
    addresses.Elements().push_back(std::move(record));
  }
  return true;
}
