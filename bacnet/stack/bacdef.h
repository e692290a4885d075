// BACnet constants and the small records every layer of the protocol stack
// shares: sizes, the address record, the object identifier and the protocol
// enumerations the stack itself uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacenum.h"

// The device accepts APDUs of up to 1476 octets (the largest that fits an
// Ethernet frame under B/IP); every value record's capacity follows from it.
constexpr unsigned MAX_APDU = 1476;
// Longest NPDU header: version, control, DNET, DLEN, 7 DADR octets, SNET,
// SLEN, 7 SADR octets, hop count.
constexpr unsigned MAX_NPDU = 1 + 1 + 2 + 1 + 7 + 2 + 1 + 7 + 1;
constexpr unsigned MAX_PDU = MAX_APDU + MAX_NPDU;
// The receive buffer the server hands to the data link.
constexpr unsigned MAX_MPDU = 1506;

constexpr unsigned MAX_MAC_LEN = 7;
constexpr uint16_t BACNET_BROADCAST_NETWORK = 0xFFFF;
constexpr uint32_t BACNET_MAX_INSTANCE = 0x3FFFFF;
constexpr uint16_t BACNET_MAX_OBJECT = 0x3FF;
constexpr uint32_t BACNET_ARRAY_ALL = 0xFFFFFFFF;
// Object type of an object identifier that names nothing (an absent
// device in a device object property reference).
constexpr uint16_t BACNET_NO_OBJECT_TYPE = 0xFFFF;

constexpr uint8_t BACNET_PROTOCOL_VERSION = 1;
constexpr uint8_t BACNET_PROTOCOL_REVISION = 19;

// A BACnet address: the data-link MAC (for B/IP four IPv4 octets and the
// port, network order) of the node or of the router that reaches it, and
// for a node on a remote network that network's number and the node's
// address there. net 0 is the local network, len 0 a broadcast.
struct BACNET_ADDRESS {
  uint8_t mac_len = 0;
  uint8_t mac[MAX_MAC_LEN] = {};
  uint16_t net = 0;
  uint8_t len = 0;
  uint8_t adr[MAX_MAC_LEN] = {};
};

bool bacnet_address_same(const BACNET_ADDRESS& a, const BACNET_ADDRESS& b);
// Whether both addresses name the same host: a remote station by its
// network and address, a B/IP node by its IP address whatever its port
// (one host may send from any number of ports).
bool bacnet_address_same_host(const BACNET_ADDRESS& a, const BACNET_ADDRESS& b);

struct BACNET_OBJECT_ID {
  uint16_t type = 0;
  uint32_t instance = 0;
};

enum BACNET_APPLICATION_TAG : uint8_t {
  BACNET_APPLICATION_TAG_NULL = 0,
  BACNET_APPLICATION_TAG_BOOLEAN = 1,
  BACNET_APPLICATION_TAG_UNSIGNED_INT = 2,
  BACNET_APPLICATION_TAG_SIGNED_INT = 3,
  BACNET_APPLICATION_TAG_REAL = 4,
  BACNET_APPLICATION_TAG_DOUBLE = 5,
  BACNET_APPLICATION_TAG_OCTET_STRING = 6,
  BACNET_APPLICATION_TAG_CHARACTER_STRING = 7,
  BACNET_APPLICATION_TAG_BIT_STRING = 8,
  BACNET_APPLICATION_TAG_ENUMERATED = 9,
  BACNET_APPLICATION_TAG_DATE = 10,
  BACNET_APPLICATION_TAG_TIME = 11,
  BACNET_APPLICATION_TAG_OBJECT_ID = 12,
};

enum BACNET_PDU_TYPE : uint8_t {
  PDU_TYPE_CONFIRMED_SERVICE_REQUEST = 0x00,
  PDU_TYPE_UNCONFIRMED_SERVICE_REQUEST = 0x10,
  PDU_TYPE_SIMPLE_ACK = 0x20,
  PDU_TYPE_COMPLEX_ACK = 0x30,
  PDU_TYPE_SEGMENT_ACK = 0x40,
  PDU_TYPE_ERROR = 0x50,
  PDU_TYPE_REJECT = 0x60,
  PDU_TYPE_ABORT = 0x70,
};

enum BACNET_UNCONFIRMED_SERVICE : uint8_t {
  SERVICE_UNCONFIRMED_I_AM = 0,
  SERVICE_UNCONFIRMED_I_HAVE = 1,
  SERVICE_UNCONFIRMED_COV_NOTIFICATION = 2,
  SERVICE_UNCONFIRMED_EVENT_NOTIFICATION = 3,
  SERVICE_UNCONFIRMED_PRIVATE_TRANSFER = 4,
  SERVICE_UNCONFIRMED_TEXT_MESSAGE = 5,
  SERVICE_UNCONFIRMED_TIME_SYNCHRONIZATION = 6,
  SERVICE_UNCONFIRMED_WHO_HAS = 7,
  SERVICE_UNCONFIRMED_WHO_IS = 8,
  SERVICE_UNCONFIRMED_UTC_TIME_SYNCHRONIZATION = 9,
  SERVICE_UNCONFIRMED_WRITE_GROUP = 10,
  MAX_BACNET_UNCONFIRMED_SERVICE = 11,
};

enum BACNET_SEGMENTATION : uint8_t {
  SEGMENTATION_BOTH = 0,
  SEGMENTATION_TRANSMIT = 1,
  SEGMENTATION_RECEIVE = 2,
  SEGMENTATION_NONE = 3,
};

enum BACNET_ABORT_REASON : uint8_t {
  ABORT_REASON_OTHER = 0,
  ABORT_REASON_BUFFER_OVERFLOW = 1,
  ABORT_REASON_INVALID_APDU_IN_THIS_STATE = 2,
  ABORT_REASON_PREEMPTED_BY_HIGHER_PRIORITY_TASK = 3,
  ABORT_REASON_SEGMENTATION_NOT_SUPPORTED = 4,
  ABORT_REASON_WINDOW_SIZE_OUT_OF_RANGE = 7,
  ABORT_REASON_OUT_OF_RESOURCES = 9,
  ABORT_REASON_TSM_TIMEOUT = 10,
  ABORT_REASON_APDU_TOO_LONG = 11,
};

enum BACNET_REJECT_REASON : uint8_t {
  REJECT_REASON_OTHER = 0,
  REJECT_REASON_BUFFER_OVERFLOW = 1,
  REJECT_REASON_INCONSISTENT_PARAMETERS = 2,
  REJECT_REASON_INVALID_PARAMETER_DATA_TYPE = 3,
  REJECT_REASON_INVALID_TAG = 4,
  REJECT_REASON_MISSING_REQUIRED_PARAMETER = 5,
  REJECT_REASON_PARAMETER_OUT_OF_RANGE = 6,
  REJECT_REASON_TOO_MANY_ARGUMENTS = 7,
  REJECT_REASON_UNDEFINED_ENUMERATION = 8,
  REJECT_REASON_UNRECOGNIZED_SERVICE = 9,
};

