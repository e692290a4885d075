// ReadRange: the request record, the range information an object gives
// for a list property (the request types it serves and its item encoder),
// the request's codec, the ACK and the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/request_reader.h"

// Request types, also the bits of RR_PROP_INFO.request_types.
enum BACNET_READ_RANGE_TYPE : uint8_t {
  RR_BY_POSITION = 1,
  RR_BY_SEQUENCE = 2,
  RR_BY_TIME = 4,
  // No range in the request: every item.
  RR_READ_ALL = 8,
};

// Bits of the ACK's resultFlags.
enum BACNET_RESULT_FLAGS : uint8_t {
  RESULT_FLAG_FIRST_ITEM = 0,
  RESULT_FLAG_LAST_ITEM = 1,
  RESULT_FLAG_MORE_ITEMS = 2,
};

struct BACNET_READ_RANGE_DATA {
  uint16_t object_type = 0;
  uint32_t object_instance = 0;
  uint32_t object_property = 0;
  uint32_t array_index = BACNET_ARRAY_ALL;
  uint8_t request_type = RR_READ_ALL;
  // The reference the request type names (position, sequence number or
  // date-time) and the signed count of items from it.
  uint32_t ref_index = 0;
  uint32_t ref_sequence = 0;
  BACNET_DATE_TIME ref_time;
  int32_t count = 0;
  // Set by the encoder: result flags (3 bits), the items it encoded and,
  // by sequence number and by time, the sequence number of the first.
  BACNET_BIT_STRING result_flags;
  uint32_t item_count = 0;
  uint32_t first_sequence = 0;
  // The longest ACK the requester takes (its max-APDU field, or what its
  // segments hold when it accepts a segmented answer) and the octets of
  // the ACK around the items: an encoder has rr_item_room octets for them,
  // so the items always fit the answer.
  size_t limit = MAX_APDU;
  size_t overhead = 0;
  // Set by a range information or encoder that fails.
  BACNET_ERROR_CLASS error_class = ERROR_CLASS_OBJECT;
  BACNET_ERROR_CODE error_code = ERROR_CODE_UNKNOWN_OBJECT;
  // For an encoder whose items come later (RR_PROP_INFO.items_later): the
  // request's ticket for rr_answer_later; set by rr_defer.
  uint32_t ticket = 0;
  bool deferred = false;
};

// The octets an item encoder may write for the request.
inline size_t rr_item_room(const BACNET_READ_RANGE_DATA& request) {
  return request.overhead < request.limit ? request.limit - request.overhead : 0;
}

// An object's item encoder: writes the items the request selects to `apdu`
// (of which rr_item_room octets may be used), sets the result flags, the item count and the first sequence
// number, and returns the octets written (negative: the request's error).
using rr_handler_function = int (*)(uint8_t* apdu, BACNET_READ_RANGE_DATA* request);

struct RR_PROP_INFO {
  // RR_BY_POSITION | RR_BY_SEQUENCE | RR_BY_TIME as the property serves
  // them; read-all is always served.
  uint8_t request_types = 0;
  rr_handler_function handler = nullptr;
  // The encoder may fetch its items on another thread: it gets a ticket.
  bool items_later = false;
};

// Requests whose items come later: an encoder that has its items fetched
// by another thread marks the request with rr_defer (its answer, 0, is not
// looked at), and once they have come the thread that runs the handlers
// hands them to rr_answer_later with the request's ticket, which answers
// the request as the handler would have. At most RR_LATER such requests
// wait in all and RR_LATER_PER_HOST of one host (an IP address, any port);
// one more gets Abort out-of-resources, and a request repeated while it
// waits is taken once.
constexpr unsigned RR_LATER = 8;
constexpr unsigned RR_LATER_PER_HOST = RR_LATER / 4;
int rr_defer(BACNET_READ_RANGE_DATA* request);
// The items (`len` octets, or negative: the request's error in `result`)
// and the result flags, item count and first sequence number of `result`.
// A ticket no request waits with any more changes nothing.
void rr_answer_later(uint32_t ticket, const uint8_t* items, int len, const BACNET_READ_RANGE_DATA& result);
// Forgets the requests that wait, unanswered (a new start of the device).
void rr_later_reset();

// The request after the service choice: objectIdentifier [0],
// propertyIdentifier [1], propertyArrayIndex [2] (optional), and the range
// (optional): byPosition [3] (Unsigned, INTEGER), bySequenceNumber [6]
// (Unsigned, INTEGER) or byTime [7] (Date, Time, INTEGER).
bool rr_decode_service_request(RequestReader& in, BACNET_READ_RANGE_DATA* data);
// The whole ACK around the `items_len` octets of items.
void rr_ack_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_READ_RANGE_DATA& data, const uint8_t* items,
                        size_t items_len);

// A negative count reaches back from the reference: the same items as a
// positive count from the first of them (a reference moved below 1 stops
// at 1).
void rr_fold_count(int64_t* reference, int64_t* count);

// The positions (1-based, first to last) that a read-all or by-position
// request selects from `total` items: a negative count reaches back from
// the reference. False when it selects none.
bool rr_position_range(const BACNET_READ_RANGE_DATA& request, uint32_t total, uint32_t* first, uint32_t* last);
// The positions (1-based) a by-sequence-number request selects from `total`
// items whose sequence numbers run from `oldest` on (modulo 2^32): the
// items whose numbers lie in the request's range (from the reference on,
// or up to it for a negative count), clipped to the stored ones. The first
// position, how many, and the first one's sequence number; false when it
// selects none.
bool rr_sequence_range(const BACNET_READ_RANGE_DATA& request, uint32_t oldest, uint32_t total, uint32_t* first,
                       uint64_t* count, uint32_t* first_sequence);
// The positions (1-based) a by-time request selects from `total` items:
// with a positive count, count items from the first one newer than the
// reference time; with a negative count, up to -count items ending with the
// newest one older than it. `age` tells an item's time against the
// reference (< 0 older, 0 the same, > 0 newer), nothing for an item that
// cannot be read (passed over). The first position and how many; false when
// it selects none.
using rr_item_age = std::function<std::optional<int>(uint32_t position)>;
bool rr_time_range(const BACNET_READ_RANGE_DATA& request, uint32_t total, const rr_item_age& age, uint32_t* first,
                   uint64_t* count);
// Sets the result flags of positions first..last_encoded out of `total`
// (more-items when last_encoded stops short of `last`).
void rr_set_position_flags(BACNET_READ_RANGE_DATA* request, uint32_t first, uint32_t last_encoded, uint32_t last,
                           uint32_t total);

// Serves the request through the object's range information
// (Device_Objects_RR_Info): an unknown object answers object /
// unknown-object, a type without range information services /
// property-is-not-a-list, a request type the property does not serve
// services / optional-functionality-not-supported.
void handler_read_range(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                        const BACNET_CONFIRMED_SERVICE_DATA* service_data);
