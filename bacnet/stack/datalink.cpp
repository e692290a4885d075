// The B/IP data link behind the stack's data-link entry points.
#include "bacnet/stack/datalink.h"

#include "bacnet/stack/bip.h"
#include "bacnet/stack/bvlc.h"

int datalink_send_pdu(const BACNET_ADDRESS* dest, const BACNET_NPDU_DATA*, const uint8_t* pdu, unsigned pdu_len) {
  return bvlc_send_pdu(dest, pdu, pdu_len);
}

uint16_t datalink_receive(BACNET_ADDRESS* src, uint8_t* pdu, uint16_t max_pdu, unsigned timeout_ms) {
  // Room for the longest BVLL header in front of a full NPDU.
  uint8_t mpdu[BVLC_HEADER_LEN + BIP_ADDRESS_LEN + MAX_PDU];
  BIP_ADDRESS sender;
  const size_t len = bip_receive_mpdu(&sender, mpdu, sizeof mpdu, timeout_ms);
  if (len == 0) return 0;
  return static_cast<uint16_t>(bvlc_handler(sender, mpdu, len, src, pdu, max_pdu));
}

void datalink_cleanup() {
  bip_cleanup();
  bvlc_reset();
}

void datalink_get_broadcast_address(BACNET_ADDRESS* dest) {
  *dest = BACNET_ADDRESS{};
  dest->net = BACNET_BROADCAST_NETWORK;
}

void datalink_get_my_address(BACNET_ADDRESS* my_address) { bip_address_to_mac(bip_my_address(), my_address); }
