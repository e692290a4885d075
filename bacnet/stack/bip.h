// The BACnet/IP socket: one UDP socket on the configured interface and
// port, the interface's own and broadcast IPv4 addresses (from the kernel),
// and bounded sends and receives of whole datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/stack/bacdef.h"

// A B/IP address: IPv4 address and UDP port, both in host order.
struct BIP_ADDRESS {
  uint32_t ip = 0;
  uint16_t port = 0;
};

constexpr uint16_t BIP_PORT_DEFAULT = 47808;
constexpr unsigned BIP_ADDRESS_LEN = 6;

inline bool bip_address_same(const BIP_ADDRESS& a, const BIP_ADDRESS& b) { return a.ip == b.ip && a.port == b.port; }
// The six MAC octets of a B/IP node (address and port, network order).
void bip_address_to_mac(const BIP_ADDRESS& address, BACNET_ADDRESS* mac);
bool bip_address_from_mac(const BACNET_ADDRESS& mac, BIP_ADDRESS* address);
void bip_address_encode(const BIP_ADDRESS& address, uint8_t out[BIP_ADDRESS_LEN]);
BIP_ADDRESS bip_address_decode(const uint8_t in[BIP_ADDRESS_LEN]);
// Dotted-quad IPv4 text ("192.0.2.1") only: no names, no other forms.
bool bip_parse_ipv4(const char* text, uint32_t* ip);
// A host address: not 0.0.0.0, not the broadcast address, not multicast.
inline bool bip_host_address(uint32_t ip) { return ip != 0 && ip != 0xFFFFFFFF && (ip >> 28) != 0xE; }
// A decimal number from `low` to `high`, nothing else (the texts of the
// data-link set-up and of the static address bindings).
bool bip_parse_number(const char* text, unsigned long low, unsigned long high, unsigned long* value);
std::string bip_address_text(const BIP_ADDRESS& address);

// Opens the socket on `ifname` and `port`, closing one opened before.
// Fails (with a reason) when the interface has no IPv4 or broadcast
// address or the port cannot be bound.
bool bip_init(const char* ifname, uint16_t port, std::string* error);
void bip_cleanup();
bool bip_valid();
BIP_ADDRESS bip_my_address();
BIP_ADDRESS bip_broadcast_address();

// Sends one datagram without waiting for room in the socket's buffer.
// Returns the octets sent, or -1.
int bip_send_mpdu(const BIP_ADDRESS& dest, const uint8_t* mpdu, size_t len);
// Waits at most `timeout_ms` for one datagram. Returns its length, or 0
// when none came or it did not fit `capacity` (it is then dropped).
size_t bip_receive_mpdu(BIP_ADDRESS* src, uint8_t* buffer, size_t capacity, unsigned timeout_ms);
