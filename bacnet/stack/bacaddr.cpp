// The address record.
#include <cstring>

#include "bacnet/stack/bacdcode.h"

// Compares only the octets in use, so leftovers behind mac_len or len do not matter. A length
// above MAX_MAC_LEN makes the result false, even for an address compared with itself, which keeps
// memcmp inside the arrays.
bool bacnet_address_same(const BACNET_ADDRESS& a, const BACNET_ADDRESS& b) {
  if (a.mac_len != b.mac_len || a.net != b.net || a.len != b.len) return false;
  if (a.mac_len > MAX_MAC_LEN || a.len > MAX_MAC_LEN) return false;
  return memcmp(a.mac, b.mac, a.mac_len) == 0 && memcmp(a.adr, b.adr, a.len) == 0;
}

bool bacnet_address_same_host(const BACNET_ADDRESS& a, const BACNET_ADDRESS& b) {
  if (a.net != b.net) return false;
  // Behind a router the MAC is the router's, so only the node's own address on that network is
  // compared.
  if (a.net != 0) return a.len == b.len && a.len <= MAX_MAC_LEN && memcmp(a.adr, b.adr, a.len) == 0;
  if (a.mac_len != b.mac_len || a.mac_len > MAX_MAC_LEN) return false;
  // A B/IP MAC is the IP address and then the port.
  const size_t host = a.mac_len == 6 ? 4 : a.mac_len;
  return memcmp(a.mac, b.mac, host) == 0;
}

void encode_bacnet_address(BacnetWriter& w, const BACNET_ADDRESS& address) {
  encode_application_unsigned(w, address.net);
  BACNET_OCTET_STRING mac;
  // Network 0 is the local network, where the MAC identifies the node; otherwise adr does.
  const bool remote = address.net != 0;
  if (!octetstring_init(&mac, remote ? address.adr : address.mac, remote ? address.len : address.mac_len)) {
    return w.Fail();
  }
  encode_application_octet_string(w, mac);
}
