// NPDU headers and the network-layer receive path.
#include "bacnet/stack/npdu.h"

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/datalink.h"

namespace {

// Builds and parses the network-layer header in front of an APDU. On receipt, npdu_handler decodes
// the header, drops what the application layer should not see and passes on the rest; on sending,
// npdu_send_apdu puts header and APDU in one buffer for the data link. The control octet made of
// these bits tells which optional parts follow, so encoder and decoder must agree on their order:
// destination, source, hop count, message type.
constexpr uint8_t kNetworkLayerMessage = 0x80;
constexpr uint8_t kDestinationPresent = 0x20;
constexpr uint8_t kSourcePresent = 0x08;
constexpr uint8_t kExpectingReply = 0x04;
constexpr uint8_t kPriorityMask = 0x03;
// Network message types from 0x80 on carry a vendor identifier.
constexpr uint8_t kProprietaryMessageTypes = 0x80;

bool ReadAddress(BacnetReader& r, uint16_t* net, uint8_t* len, uint8_t* adr) {
  if (!r.GetU16(net) || !r.Get(len)) return false;
  // The length comes from the message and adr holds MAX_MAC_LEN octets, so it must be checked
  // before the copy. A length of 0 passes here.
  if (*len > MAX_MAC_LEN) {
    r.Fail();
    return false;
  }
  return r.Get(adr, *len);
}

}  // namespace

void npdu_encode_npdu_data(BACNET_NPDU_DATA* data, bool data_expecting_reply, uint8_t priority) {
  *data = BACNET_NPDU_DATA{};
  data->data_expecting_reply = data_expecting_reply;
  data->priority = priority & kPriorityMask;
  data->hop_count = BACNET_HOP_COUNT_DEFAULT;
}

void npdu_encode_pdu(BacnetWriter& w, const BACNET_ADDRESS* dest, const BACNET_ADDRESS* src,
                     const BACNET_NPDU_DATA& data) {
  const bool has_dest = dest && dest->net != 0;
  const bool has_src = src && src->net != 0 && src->net != BACNET_BROADCAST_NETWORK;
  // A destination may have length 0, which means a broadcast on its network, but a source must
  // name one node.
  if ((has_dest && dest->len > MAX_MAC_LEN) || (has_src && (src->len == 0 || src->len > MAX_MAC_LEN))) {
    return w.Fail();
  }
  // Masked here too, as the record may have been filled elsewhere: a priority of 5 would otherwise
  // set the expecting-reply bit, 0x04.
  uint8_t control = data.priority & kPriorityMask;
  if (data.network_layer_message) control |= kNetworkLayerMessage;
  if (has_dest) control |= kDestinationPresent;
  if (has_src) control |= kSourcePresent;
  if (data.data_expecting_reply) control |= kExpectingReply;
  w.Put(BACNET_PROTOCOL_VERSION);
  w.Put(control);
  if (has_dest) {
    w.PutU16(dest->net);
    w.Put(dest->len);
    w.Put(dest->adr, dest->len);
  }
  if (has_src) {
    w.PutU16(src->net);
    w.Put(src->len);
    w.Put(src->adr, src->len);
  }
  // The hop count belongs to the destination but comes after the source. A request expecting a
  // reply, to net 5, address 0x0A, gives 01 24 00 05 01 0A FF with the default hop count.
  if (has_dest) w.Put(data.hop_count);
  if (data.network_layer_message) {
    w.Put(data.network_message_type);
    if (data.network_message_type >= kProprietaryMessageTypes) w.PutU16(data.vendor_id);
  }
}

int npdu_decode(const uint8_t* npdu, size_t len, BACNET_ADDRESS* dest, BACNET_ADDRESS* src, BACNET_NPDU_DATA* data) {
  BacnetReader r(npdu, len);
  BACNET_NPDU_DATA d;
  BACNET_ADDRESS to;
  uint8_t control;
  if (!r.Get(&d.protocol_version) || d.protocol_version != BACNET_PROTOCOL_VERSION || !r.Get(&control)) return -1;
  d.network_layer_message = control & kNetworkLayerMessage;
  d.data_expecting_reply = control & kExpectingReply;
  d.priority = control & kPriorityMask;
  if ((control & kDestinationPresent) && !ReadAddress(r, &to.net, &to.len, to.adr)) return -1;
  // Kept in locals until the whole header is accepted, so a failed decode changes none of the
  // outputs.
  uint16_t snet = 0;
  uint8_t slen = 0;
  uint8_t sadr[MAX_MAC_LEN] = {};
  if (control & kSourcePresent) {
    // A source names one node of one network.
    if (!ReadAddress(r, &snet, &slen, sadr) || snet == 0 || snet == BACNET_BROADCAST_NETWORK || slen == 0) return -1;
  }
  if ((control & kDestinationPresent) && !r.Get(&d.hop_count)) return -1;
  if (d.network_layer_message) {
    if (!r.Get(&d.network_message_type)) return -1;
    if (d.network_message_type >= kProprietaryMessageTypes && !r.GetU16(&d.vendor_id)) return -1;
  }
  if (dest) *dest = to;
  // Also written when there is no source part, which clears an earlier network address; net 0
  // marks a sender on the local network.
  if (src) {
    src->net = snet;
    src->len = slen;
    for (unsigned i = 0; i < MAX_MAC_LEN; ++i) src->adr[i] = sadr[i];
  }
  if (data) *data = d;
  return static_cast<int>(r.offset());
}

void npdu_handler(BACNET_ADDRESS* src, const uint8_t* pdu, uint16_t pdu_len) {
  BACNET_ADDRESS dest;
  BACNET_NPDU_DATA data;
  const int header = npdu_decode(pdu, pdu_len, &dest, src, &data);
  if (header < 0 || data.network_layer_message) return;
  if (dest.net != 0 && dest.net != BACNET_BROADCAST_NETWORK) return;
  // A header with nothing behind it carries no APDU; past this check at least one octet remains.
  if (static_cast<size_t>(header) >= pdu_len) return;
  apdu_handler(src, pdu + header, static_cast<uint16_t>(pdu_len - header));
}

int npdu_send_apdu(const BACNET_ADDRESS* dest, bool data_expecting_reply, const uint8_t* apdu, size_t apdu_len) {
  uint8_t pdu[MAX_PDU];
  BacnetWriter w(pdu, sizeof pdu);
  BACNET_NPDU_DATA data;
  npdu_encode_npdu_data(&data, data_expecting_reply, MESSAGE_PRIORITY_NORMAL);
  npdu_encode_pdu(w, dest, nullptr, data);
  w.Put(apdu, apdu_len);
  // Fails when header and APDU together exceed MAX_PDU, so no shortened message goes out.
  if (!w.ok()) return -1;
  return datalink_send_pdu(dest, &data, pdu, static_cast<unsigned>(w.length()));
}

int npdu_send_broadcast(const uint8_t* apdu, size_t apdu_len) {
  BACNET_ADDRESS dest;
  datalink_get_broadcast_address(&dest);
  return npdu_send_apdu(&dest, false, apdu, apdu_len);
}
