// BACnet Virtual Link Control (Annex J): the BVLL header and messages, the
// broadcast distribution table (BDT) and foreign-device table (FDT) of a
// BBMD, and registration as a foreign device with a remote BBMD.
//
// The device is a BBMD when a BDT is configured: a broadcast it receives or
// sends goes to every BDT peer as a Forwarded-NPDU (to the peer's directed
// broadcast address when its mask is not all ones) and to every registered
// foreign device. The BDT comes from the environment only: a
// Write-Broadcast-Distribution-Table is always refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/bacdef.h"
#include "bacnet/stack/bip.h"

constexpr uint8_t BVLL_TYPE_BACNET_IP = 0x81;
constexpr unsigned BVLC_HEADER_LEN = 4;

enum BACNET_BVLC_FUNCTION : uint8_t {
  BVLC_RESULT = 0x00,
  BVLC_WRITE_BROADCAST_DISTRIBUTION_TABLE = 0x01,
  BVLC_READ_BROADCAST_DIST_TABLE = 0x02,
  BVLC_READ_BROADCAST_DIST_TABLE_ACK = 0x03,
  BVLC_FORWARDED_NPDU = 0x04,
  BVLC_REGISTER_FOREIGN_DEVICE = 0x05,
  BVLC_READ_FOREIGN_DEVICE_TABLE = 0x06,
  BVLC_READ_FOREIGN_DEVICE_TABLE_ACK = 0x07,
  BVLC_DELETE_FOREIGN_DEVICE_TABLE_ENTRY = 0x08,
  BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK = 0x09,
  BVLC_ORIGINAL_UNICAST_NPDU = 0x0A,
  BVLC_ORIGINAL_BROADCAST_NPDU = 0x0B,
};

enum BACNET_BVLC_RESULT : uint16_t {
  BVLC_RESULT_SUCCESSFUL_COMPLETION = 0x0000,
  BVLC_RESULT_WRITE_BROADCAST_DISTRIBUTION_TABLE_NAK = 0x0010,
  BVLC_RESULT_READ_BROADCAST_DISTRIBUTION_TABLE_NAK = 0x0020,
  BVLC_RESULT_REGISTER_FOREIGN_DEVICE_NAK = 0x0030,
  BVLC_RESULT_READ_FOREIGN_DEVICE_TABLE_NAK = 0x0040,
  BVLC_RESULT_DELETE_FOREIGN_DEVICE_TABLE_ENTRY_NAK = 0x0050,
  BVLC_RESULT_DISTRIBUTE_BROADCAST_TO_NETWORK_NAK = 0x0060,
};

struct BVLC_BDT_ENTRY {
  BIP_ADDRESS address;
  uint32_t mask = 0xFFFFFFFF;
};

struct BVLC_FDT_ENTRY {
  BIP_ADDRESS address;
  uint16_t ttl = 0;
  // Seconds left: the time to live and 30 s of grace.
  uint32_t remaining = 0;
};

constexpr size_t BVLC_BDT_MAX = 128;
constexpr size_t BVLC_FDT_MAX = 128;
constexpr uint32_t BVLC_FDT_GRACE_SECONDS = 30;

// Message encoders: the whole BVLL message into `w`.
void bvlc_encode_result(BacnetWriter& w, uint16_t result_code);
void bvlc_encode_register_foreign_device(BacnetWriter& w, uint16_t ttl_seconds);
// Original-Unicast-NPDU, Original-Broadcast-NPDU or
// Distribute-Broadcast-To-Network around an NPDU.
void bvlc_encode_npdu(BacnetWriter& w, uint8_t function, const uint8_t* npdu, size_t npdu_len);
void bvlc_encode_forwarded_npdu(BacnetWriter& w, const BIP_ADDRESS& origin, const uint8_t* npdu, size_t npdu_len);
// Checks the BVLL header of a datagram: type 0x81 and a length field equal
// to the datagram's length. Returns the function, or -1.
int bvlc_decode_header(const uint8_t* mpdu, size_t len);

// Configuration, from the data-link set-up.
void bvlc_reset();
void bvlc_set_bdt(const std::vector<BVLC_BDT_ENTRY>& bdt);
const std::vector<BVLC_BDT_ENTRY>& bvlc_bdt();
const std::vector<BVLC_FDT_ENTRY>& bvlc_fdt();
// The address under which the world reaches the device (behind NAT), put
// into the Forwarded-NPDUs it originates; by default its own.
void bvlc_set_global_address(const BIP_ADDRESS& address);
// Registers with that BBMD as a foreign device: broadcasts then go to it as
// Distribute-Broadcast-To-Network.
void bvlc_set_foreign_bbmd(const BIP_ADDRESS& bbmd, uint16_t ttl_seconds);
// Sends the Register-Foreign-Device message; false when no BBMD is set.
bool bvlc_register_with_bbmd();

// Handles one received datagram from `sender`. BVLL messages are answered
// here; an NPDU to pass up is copied to `npdu` and its source (the
// originating node of a forwarded message) to `src`'s MAC. Returns the NPDU
// length, or 0 when nothing is for the network layer.
size_t bvlc_handler(const BIP_ADDRESS& sender, const uint8_t* mpdu, size_t len, BACNET_ADDRESS* src, uint8_t* npdu,
                    size_t npdu_capacity);
// Sends an NPDU: to `dest`'s MAC, or as a broadcast when the MAC is empty
// or the network is the global broadcast. Returns the NPDU octets sent, or
// -1.
int bvlc_send_pdu(const BACNET_ADDRESS* dest, const uint8_t* npdu, size_t len);

// Ages the foreign-device table by `seconds`; expired entries are removed.
void bvlc_maintenance_timer(uint16_t seconds);
