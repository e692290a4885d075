// The IP address records of a network interface ("IPAddresses.v1_0_0"):
// embedded objects that an Ethernet interface writes into its address
// arrays, and the conversions between binary IPv6 addresses and their text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "redfish/redfish_object.h"

class IPv6AddressStatic;

class IPv4Address : public RedfishComplex {
 public:
  enum AddressOriginValue : int32_t { Static, DHCP, BOOTP, IPv4LinkLocal };
  static const char* const m_address_origin_strings[4];

  IPv4Address() = default;
  // From words in network byte order (0 gives the empty text).
  IPv4Address(uint32_t address, uint32_t subnetMask, uint32_t gateway, int32_t origin);

  std::string GetOdataType() const override { return "IPAddresses.v1_0_0.IPv4Address"; }
  Json Serialize(const HttpContextPtr& context) override;

  std::string Address, SubnetMask, Gateway;
  int32_t AddressOrigin = Static;
};

class IPv6Address : public RedfishComplex {
 public:
  enum AddressOriginValue : int32_t { Static, DHCPv6, LinkLocal, SLAAC };
  enum AddressStateValue : int32_t { Preferred, Deprecated, Tentative, Failed };
  static const char* const m_address_origin_strings[4];
  static const char* const m_address_state_strings[4];

  IPv6Address() = default;
  // A static address: origin "Static", state "Preferred".
  explicit IPv6Address(const IPv6AddressStatic& address);
  IPv6Address& operator=(const IPv6AddressStatic& address);
  IPv6Address(const std::array<uint8_t, 16>& address, int32_t prefixLength, int32_t origin, int32_t state);

  std::string GetOdataType() const override { return "IPAddresses.v1_0_0.IPv6Address"; }
  Json Serialize(const HttpContextPtr& context) override;

  std::string Address;
  int32_t PrefixLength = 0;
  int32_t AddressOrigin = Static;
  int32_t AddressState = Preferred;
};

class IPv6AddressStatic : public RedfishComplex {
 public:
  std::string GetOdataType() const override { return "IPAddresses.v1_0_0.IPv6StaticAddress"; }
  Json Serialize(const HttpContextPtr& context) override;

  std::string Address;
  int32_t PrefixLength = 0;
};

// The standard text of a binary IPv6 address; "" for the all-zero address.
std::string IPv6ToString(const std::array<uint8_t, 16>& address);
// The binary form of `text` ("" gives the all-zero address); false, with the
// all-zero address, when the text is no IPv6 address.
bool StringToIPv6(const std::string& text, std::array<uint8_t, 16>& address);
// The dotted net mask of a prefix length (24: "255.255.255.0", 0:
// "0.0.0.0"); "" for a text that is not a decimal length from 0 to 32.
std::string PrefixLengthToSubnetMask(const std::string& prefixLength);
