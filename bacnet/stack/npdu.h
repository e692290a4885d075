// The network layer: NPDU header encoding and decoding, and the handler that
// takes a received NPDU to the application layer. The device is no router:
// network-layer messages and messages for another network are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"

enum BACNET_MESSAGE_PRIORITY : uint8_t {
  MESSAGE_PRIORITY_NORMAL = 0,
  MESSAGE_PRIORITY_URGENT = 1,
  MESSAGE_PRIORITY_CRITICAL_EQUIPMENT = 2,
  MESSAGE_PRIORITY_LIFE_SAFETY = 3,
};

struct BACNET_NPDU_DATA {
  uint8_t protocol_version = BACNET_PROTOCOL_VERSION;
  bool data_expecting_reply = false;
  bool network_layer_message = false;
  uint8_t network_message_type = 0;
  uint16_t vendor_id = 0;
  uint8_t priority = MESSAGE_PRIORITY_NORMAL;
  uint8_t hop_count = 0;
};

// Hop count of a message the device originates for a remote network.
constexpr uint8_t BACNET_HOP_COUNT_DEFAULT = 255;

void npdu_encode_npdu_data(BACNET_NPDU_DATA* data, bool data_expecting_reply, uint8_t priority);
// The NPDU header for a message to `dest` (DNET, DLEN and DADR when it is on
// another network or everywhere) from `src` (SNET, SLEN and SADR when it
// names a remote network; null or net 0 for the device itself).
void npdu_encode_pdu(BacnetWriter& w, const BACNET_ADDRESS* dest, const BACNET_ADDRESS* src,
                     const BACNET_NPDU_DATA& data);
// Decodes an NPDU header: fills dest from DNET/DADR and src's network part
// from SNET/SADR (src's MAC, from the data link, is kept). Returns the
// header length, or -1 for a header that is not version 1, is cut short, or
// names an address longer than the address record holds.
int npdu_decode(const uint8_t* npdu, size_t len, BACNET_ADDRESS* dest, BACNET_ADDRESS* src, BACNET_NPDU_DATA* data);

// Hands a received NPDU from `src` (its data-link MAC filled in) to the
// application layer, which runs the installed service handlers.
void npdu_handler(BACNET_ADDRESS* src, const uint8_t* pdu, uint16_t pdu_len);

// Sends an APDU to `dest` (a remote address goes out with its DNET/DADR)
// behind the device's NPDU header. Returns the octets sent, or -1.
int npdu_send_apdu(const BACNET_ADDRESS* dest, bool data_expecting_reply, const uint8_t* apdu, size_t apdu_len);
// Sends an APDU to every device of every network. Returns the octets sent,
// or -1.
int npdu_send_broadcast(const uint8_t* apdu, size_t apdu_len);
