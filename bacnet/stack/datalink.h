// The data link the upper layers use: BACnet/IP (Annex J).
#pragma once

#include <cstdint>

#include "bacnet/stack/bacdef.h"
#include "bacnet/stack/npdu.h"

// Sends an NPDU (header and APDU) to `dest`. Returns the octets sent, or -1.
int datalink_send_pdu(const BACNET_ADDRESS* dest, const BACNET_NPDU_DATA* npdu_data, const uint8_t* pdu,
                      unsigned pdu_len);
// Waits at most `timeout_ms` for one datagram and handles its BVLL part.
// Returns the length of the NPDU copied to `pdu` (its sender in `src`), or
// 0 when nothing came for the network layer.
uint16_t datalink_receive(BACNET_ADDRESS* src, uint8_t* pdu, uint16_t max_pdu, unsigned timeout_ms);
// Closes the data link.
void datalink_cleanup();
// Every device of every network.
void datalink_get_broadcast_address(BACNET_ADDRESS* dest);
// The device's own B/IP address.
void datalink_get_my_address(BACNET_ADDRESS* my_address);
