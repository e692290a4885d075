/*
 * Turns the IP addresses of a network interface into JSON objects, and converts between binary
 * addresses, text and net masks. The records keep addresses as text, so binary input is converted
 * in the constructors, and serializing copies the fields and turns the origin and state numbers
 * into names. For IPv6 the empty text stands for the all-zero address in both directions.
 */
#include "redfish/ip_addresses.h"

#include <arpa/inet.h>

#include <cstdio>

#include "redfish/http_error.h"

// Each table goes with an enum of its class, so an entry's place must equal its enumerator: DHCP
// is 1 and so is the index of "DHCP".
const char* const IPv4Address::m_address_origin_strings[4] = {"Static", "DHCP", "BOOTP", "IPv4LinkLocal"};
const char* const IPv6Address::m_address_origin_strings[4] = {"Static", "DHCPv6", "LinkLocal", "SLAAC"};
const char* const IPv6Address::m_address_state_strings[4] = {"Preferred", "Deprecated", "Tentative", "Failed"};

IPv4Address::IPv4Address(uint32_t address, uint32_t subnetMask, uint32_t gateway, int32_t origin)
    : Address(IPv4ToString(address)),
      SubnetMask(IPv4ToString(subnetMask)),
      Gateway(IPv4ToString(gateway)),
      AddressOrigin(origin) {}

Json IPv4Address::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Address"] = Address;
  body["SubnetMask"] = SubnetMask;
  body["AddressOrigin"] = EnumToJson(m_address_origin_strings, AddressOrigin);
  body["Gateway"] = Gateway;
  return body;
}

// The assignment sets all four fields, so both ways of taking over a static address give the same
// record.
IPv6Address::IPv6Address(const IPv6AddressStatic& address) { *this = address; }

IPv6Address& IPv6Address::operator=(const IPv6AddressStatic& address) {
  Address = address.Address;
  PrefixLength = address.PrefixLength;
  AddressOrigin = Static;
  AddressState = Preferred;
  return *this;
}

IPv6Address::IPv6Address(const std::array<uint8_t, 16>& address, int32_t prefixLength, int32_t origin, int32_t state)
    : Address(IPv6ToString(address)), PrefixLength(prefixLength), AddressOrigin(origin), AddressState(state) {}

Json IPv6Address::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Address"] = Address;
  body["PrefixLength"] = PrefixLength;
  body["AddressOrigin"] = EnumToJson(m_address_origin_strings, AddressOrigin);
  body["AddressState"] = EnumToJson(m_address_state_strings, AddressState);
  return body;
}

Json IPv6AddressStatic::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Address"] = Address;
  body["PrefixLength"] = PrefixLength;
  return body;
}

std::string IPv6ToString(const std::array<uint8_t, 16>& address) {
  // inet_ntop would write "::" for this address.
  if (address == std::array<uint8_t, 16>{}) return "";
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(AF_INET6, address.data(), text, sizeof text) ? text : "";
}

bool StringToIPv6(const std::string& text, std::array<uint8_t, 16>& address) {
  address.fill(0);
  if (text.empty()) return true;
  if (inet_pton(AF_INET6, text.c_str(), address.data()) == 1) return true;
  // Clears the array again, so that a failed parse leaves the all-zero address whatever inet_pton
  // wrote.
  address.fill(0);
  return false;
}

std::string PrefixLengthToSubnetMask(const std::string& prefixLength) {
  // Signs and blanks must be refused here, since std::stoul would accept them; the limit of two
  // digits also keeps it from overflowing.
  if (prefixLength.empty() || prefixLength.size() > 2 ||
      prefixLength.find_first_not_of("0123456789") != std::string::npos)
    return "";
  const unsigned bits = static_cast<unsigned>(std::stoul(prefixLength));
  if (bits > 32) return "";
  // A shift by the full width of the word is undefined: 0 has no bits set.
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  char text[16];
  snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(mask >> 24),
           static_cast<unsigned long>(mask >> 16 & 0xFF), static_cast<unsigned long>(mask >> 8 & 0xFF),
           static_cast<unsigned long>(mask & 0xFF));
  return text;
}
