// The address record.
#include <cstring>

#include "bacnet/stack/bacdcode.h"

bool bacnet_address_same(const BACNET_ADDRESS& a, const BACNET_ADDRESS& b) {
  if (a.mac_len != b.mac_len || a.net != b.net || a.len != b.len) return false;
  if (a.mac_len > MAX_MAC_LEN || a.len > MAX_MAC_LEN) return false;
  return memcmp(a.mac, b.mac, a.mac_len) == 0 && memcmp(a.adr, b.adr, a.len) == 0;
}

void encode_bacnet_address(BacnetWriter& w, const BACNET_ADDRESS& address) {
  encode_application_unsigned(w, address.net);
  BACNET_OCTET_STRING mac;
  const bool remote = address.net != 0;
  if (!octetstring_init(&mac, remote ? address.adr : address.mac, remote ? address.len : address.mac_len)) {
    return w.Fail();
  }
  encode_application_octet_string(w, mac);
}
