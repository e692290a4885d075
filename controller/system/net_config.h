// The operating system's network settings: what the kernel, the resolver
// and the system files say about one interface and about name resolution,
// the setters that change them through the interfaces file and its apply
// script, the resolver files, and the start-up update from the "network"
// section of the configuration.
//
// cAmbNetConfig holds no state: every operation opens what it needs (a
// socket, a file, the resolver state), works and closes it. Interfaces are
// addressed by the kernel's index; the name is looked up on every call.
// Every operation answers true on success.
//
// Paths: the system files live under the platform root ("/etc/network/
// interfaces", "/etc/resolv.conf", "/etc/gai.conf"); the kernel's own files
// ("/proc/net/...") and the ioctls are those of the caller's network
// namespace. A change of the kernel's state (address, route, link) passes
// the guard amb::KernelChangeAllowed first.
//
// Locking: the interfaces-file cycles (read, change, install, apply, store)
// and the rewrites of "/etc/resolv.conf" and "/etc/gai.conf" run under one
// lock, so two connection threads never interleave them; the configuration
// record is changed and saved under the configuration mutex, only after the
// system took the change.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/config/config_network.h"

class TInterfacesParser;

class cAmbNetConfig {
 public:
  using Mac = std::array<uint8_t, 6>;
  using Mask6 = std::array<uint8_t, 16>;

  // ---- interface names ----
  static bool InterfaceNameByIndex(int index, std::string& name);
  // The name of `index` (true when found) and, in every case, the highest
  // index in use (0 when there are none).
  static bool GetInterfaceName(int index, std::string& name, int& highestIndex);
  // The index of `name`, or -1.
  static int GetInterfaceIndex(const std::string& name);

  // ---- link and addresses (the kernel) ----
  static bool GetInterfaceModeAndSpeed(int index, bool& autoNegotiation, uint8_t& duplex, uint16_t& speed);
  static bool GetMACAddress(int index, Mac& mac);
  // An address or netmask the kernel does not give reads as 0.0.0.0.
  static bool GetInterfaceIPv4AddressNetmask(int index, in_addr& address, in_addr& netmask);
  // 0.0.0.0 (and true) when the interface has no default route.
  static bool GetInterfaceIPv4Gateway(int index, in_addr& gateway);
  // The n-th (from 1) IPv6 address of the interface, link-local ones too.
  static bool GetInterfaceIPv6AddressesPrefixes(int index, int n, in6_addr& address, uint8_t& prefix);
  // The n-th (from 1) IPv6 route of the interface.
  static bool ReadIPv6Route(int index, int n, in6_addr& destination, uint8_t& prefix, in6_addr& nextHop,
                            uint8_t& metric);
  static bool GetIPv6Routes(int index, int n, in6_addr& destination, uint8_t& prefix, in6_addr& nextHop);
  // The next hop of the default route; false (and ::) without one.
  static bool GetInterfaceIPv6Gateway(int index, in6_addr& gateway);

  // ---- the resolver (always true) ----
  static bool GetIPv4DNSServers(std::vector<in_addr>& servers);
  static bool GetIPv6DNSServers(std::vector<in6_addr>& servers);
  static bool GetDefaultDomain(std::string& domain);
  // The search domains joined by ",".
  static bool GetDomainSearchPath(std::string& path);

  // The resolver's name servers and search list (joined by ","): from the
  // C library (`library`: res_ninit on the machine's "/etc/resolv.conf"),
  // else parsed from the root's file as the library reads it. The getters
  // above ask the library on the real root only.
  static bool ReadResolverState(bool library, std::vector<in_addr>& servers4, std::vector<in6_addr>& servers6,
                                std::string& searchPath);

  // ---- the methods written in the interfaces file ----
  static bool GetInterfaceIPv4DHCP(int index, bool& dhcp);
  static bool GetInterfaceIPv6AutoDHCP(int index, bool& autoconf, bool& dhcp6);

  // `length` top bits set (all 16 bytes for a length above 128).
  static Mask6 PrefixLengthToMask(unsigned length);

  // ---- the interfaces file ----
  // Installs `text` as "/etc/network/interfaces" (the old file kept as
  // ".bak", the new one written to ".new", fsynced and renamed into place)
  // and runs the apply script for `name`. When the script fails the old
  // bytes go back the same way, the script runs again, and the result is
  // false.
  static bool ApplyChangesForInterfaces(const std::string& name, const std::string& text);
  // Copies the stanza of `name` into its record of the "network" section and
  // saves the section. False only when the save failed; without a record or
  // a stanza there is nothing to store (logged).
  static bool StoreInterfaceInConfig(const TInterfacesParser& parser, const std::string& name);

  // ---- setters (with `store`, the change is also saved in the section) ----
  static bool SetInterfaceIPv4DHCP(int index, bool store);
  static bool SetInterfaceIPv6AutoDHCP(int index, bool useDHCPv6, bool store);
  // Refuses (false, logged, nothing changed) a gateway equal to the
  // address or outside its network, and network or broadcast addresses.
  // A gateway of 0.0.0.0 means none.
  static bool SetInterfaceIPv4AddressNetmaskGateway(int index, in_addr address, in_addr netmask, in_addr gateway,
                                                    bool store);
  // Keeps the current default gateway when it lies in the new network.
  static bool SetInterfaceIPv4AddressNetmask(int index, in_addr address, in_addr netmask, bool store);
  // Link-local addresses are dropped; the address whose network holds the
  // gateway comes first. A gateway of :: means none.
  static bool SetInterfaceIPv6AddressesPrefixesGateway(int index, const std::vector<in6_addr>& addresses,
                                                       const std::vector<uint8_t>& prefixes, const in6_addr& gateway,
                                                       bool store);
  static bool SetInterfaceModeAndSpeed(int index, bool setAutoNegotiation, bool autoNegotiation, bool setDuplex,
                                       uint8_t duplex, bool setSpeed, uint16_t speed, bool store);
  // An IPv4 route of the kernel's table (SIOCADDRT, SIOCDELRT).
  static bool ChangeRoute(unsigned long request, in_addr destination, in_addr gateway, in_addr netmask,
                          uint16_t flags, int16_t metric, const std::string& device);
  static bool AddRoute(in_addr destination, in_addr gateway, in_addr netmask, uint16_t flags, int16_t metric,
                       const std::string& device);
  static bool DeleteRoute(in_addr destination, in_addr gateway, in_addr netmask, uint16_t flags, int16_t metric,
                          const std::string& device);

  // ---- name resolution: "/etc/resolv.conf" and "/etc/gai.conf" ----
  // Replaces the "nameserver" lines of one family with `servers4` (IPv4
  // mode) or `servers6` (IPv6 mode); the other family's lines stay. A
  // missing list of the mode: false, nothing touched.
  static bool UpdateResolv(bool ipv6, const std::vector<in_addr>* servers4, const std::vector<in6_addr>* servers6);
  // Replaces or adds the "domain" line (with `domain`) and the "search"
  // line (with `search`, its commas turned into blanks). A text that is
  // not a resolver word list (ResolverText) is refused.
  static bool UpdateResolvDomainSearch(const std::string* domain, const std::string* search);
  static bool SetIPv4DNSServers(const std::vector<in_addr>& servers, bool store);
  static bool SetIPv6DNSServers(const std::vector<in6_addr>& servers, bool store);
  static bool SetDefaultDomain(const std::string& domain, bool store);
  static bool SetDomainSearchPath(const std::string& path, bool store);
  // 0 IPv4 first, 1 IPv6 first (also without "/etc/gai.conf").
  static bool GetDNSPreference(uint8_t& preference);
  static bool SetDNSPreference(uint8_t preference, bool store);
  // True when `text` may stand on a line of "/etc/resolv.conf": no control
  // character; a domain (`oneWord`) also no blank or tab.
  static bool ResolverText(const std::string& text, bool oneWord);
  // True for a host name: labels of 1 to 63 letters, digits and '-',
  // neither beginning nor ending with '-', joined by '.', 253 characters
  // at most.
  static bool HostNameText(const std::string& name);

  // ---- start-up ----
  // Brings the interface of `interfaceConfig`, the resolver and the address
  // selection in line with the record; stores nothing.
  static bool UpdateFromConfig(cAmbNetworkConfig interfaceConfig);

  // Dotted text of an IPv4 address; standard text of an IPv6 address.
  static std::string AddressText(in_addr address);
  static std::string AddressText(const in6_addr& address);
};
