// The transaction state machines of the application layer (BACnet clause
// 5.4): the device's own confirmed requests, sent whole or in segments,
// resent on time-out and completed by the peer's answer; and the device's
// answers longer than a requester takes, sent as a segmented Complex-ACK
// under the requester's Segment-ACKs.
//
// Time-outs (milliseconds) and retries: the APDU time-out (default 3000,
// BACNET_APDU_TIMEOUT) waits for the answer to a request; the segment
// time-out (default 2000) waits for a Segment-ACK; a request is resent,
// and an unacknowledged window of segments sent again, Number_Of_APDU_Retries
// times (default 3, BACNET_APDU_RETRIES). A segmented answer whose
// requester stops acknowledging ends silently after its retries.
//
// Bounds against what peers send: one transaction per own invoke id
// (1-255) and at most MAX_TSM_TRANSACTIONS segmented answers, each
// identified by its requester's address and invoke id; an answer,
// Segment-ACK or Abort that names no transaction of its sender changes
// nothing, nor does a Segment-ACK outside the window just sent. What a
// transaction holds is the device's own APDU, at most MAX_SEGMENTED_REPLY
// or MAX_CONFIRMED_REQUEST octets, whatever the peer's fields say. The
// segmented answers in progress hold at most TSM_REPLY_OCTETS in all, and
// those of one host (an IP address, any port) at most a quarter of the
// transactions and of the octets, so that a requester that never
// acknowledges keeps neither from the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bacnet/stack/apdu.h"

// The longest Complex-ACK the device sends (in segments) and the longest
// confirmed request it sends.
constexpr size_t MAX_SEGMENTED_REPLY = 377881;
constexpr size_t MAX_CONFIRMED_REQUEST = 377882;
// Segmented answers in progress at once, and those of one host.
constexpr unsigned MAX_TSM_TRANSACTIONS = 255;
constexpr unsigned TSM_HOST_TRANSACTIONS = MAX_TSM_TRANSACTIONS / 4;
// The octets the segmented answers in progress hold, in all and of one
// host: a host can have about two of the longest answers on their way.
constexpr size_t TSM_REPLY_OCTETS = 4 * 1024 * 1024;
constexpr size_t TSM_HOST_REPLY_OCTETS = TSM_REPLY_OCTETS / 4;
// The window the device proposes when it sends segments (1-127).
constexpr uint8_t TSM_PROPOSED_WINDOW_SIZE = 16;

// The segment time-out in milliseconds.
uint16_t apdu_segment_timeout();
void apdu_segment_timeout_set(uint16_t milliseconds);

// Ends every transaction; invoke ids count from 1 again.
void tsm_reset();
// The invoke id tsm_next_free_invokeID tries first (BACNET_INVOKE_ID; 0
// counts as 1).
void tsm_invoke_id_set(uint8_t invoke_id);
// Reserves the next free invoke id, counting upwards from the last one
// given; 0 when all 255 are in use.
uint8_t tsm_next_free_invokeID();
// No transaction holds the id (never given, completed, or freed).
bool tsm_invoke_id_free(uint8_t invoke_id);
// The transaction of the id ended without success (time-out after its
// retries, Error, Reject or Abort); the id stays taken until freed.
bool tsm_invoke_id_failed(uint8_t invoke_id);
// Frees the id, ending its transaction.
void tsm_free_invoke_id(uint8_t invoke_id);

// Sends a whole confirmed-request APDU (its invoke id reserved by
// tsm_next_free_invokeID) to `dest`, which takes APDUs of `peer_max_apdu`
// octets and, when `peer_accepts_segments`, segmented requests. A longer
// request goes out in segments. With `keep_outcome` false the id is freed
// when the transaction ends, whatever its result; otherwise a failure is
// kept for tsm_invoke_id_failed. False (the id freed) when the request
// cannot be sent.
bool tsm_send_confirmed(uint8_t invoke_id, const BACNET_ADDRESS& dest, uint16_t peer_max_apdu,
                        bool peer_accepts_segments, const uint8_t* apdu, size_t apdu_len, bool keep_outcome);

// Writes a whole confirmed request with the invoke id it is given.
using tsm_request_encoder = std::function<void(BacnetWriter& w, uint8_t invoke_id)>;
// The confirmed request `encode` writes, to a device bound in the address
// cache (segmented beyond its max-APDU when its I-Am said it receives
// segments), or to an address (segmented beyond MAX_APDU octets). Nothing is sent unless
// communication is enabled; for an unbound device a bind request is made
// and the request dropped. The invoke id, or 0 when nothing was sent.
uint8_t tsm_request_to_device(uint32_t device_id, const tsm_request_encoder& encode, bool keep_outcome);
uint8_t tsm_request_to_address(const BACNET_ADDRESS& dest, const tsm_request_encoder& encode, bool keep_outcome);

// The longest Complex-ACK the requester of `data` takes: its max-APDU
// field, or, when it accepts segmented answers, what its max-segments
// field allows within MAX_SEGMENTED_REPLY.
size_t tsm_reply_limit(const BACNET_CONFIRMED_SERVICE_DATA& data);
// What the device can send the requester now: tsm_reply_limit, or less when
// it cannot hold so long an answer for the requester's host
// (tsm_reply_room); an answer within its max-APDU field always.
size_t tsm_reply_limit_now(const BACNET_ADDRESS& requester, const BACNET_CONFIRMED_SERVICE_DATA& data);
// The longest segmented answer the device can hold for `requester` now:
// what is left of its host's share and of all the answers' octets, 0 when
// its host holds its share of the transactions or none is free. An
// answer that fits the requester's max-APDU needs none.
size_t tsm_reply_room(const BACNET_ADDRESS& requester);
// Whether a segmented answer to the requester's invoke id is in progress
// (a repeated request is then not answered again).
bool tsm_reply_in_progress(const BACNET_ADDRESS& requester, uint8_t invoke_id);
// Sends a Complex-ACK longer than the requester's max-APDU field in
// segments, when the request allowed segmented answers and the answer fits
// its max-segments field; otherwise an Abort (segmentation-not-supported,
// apdu-too-long for too many segments, out-of-resources when it does not
// fit tsm_reply_room). The octets sent, or -1.
int tsm_send_segmented_reply(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, const uint8_t* apdu,
                             size_t apdu_len);

// Simple-ACK, Complex-ACK, Segment-ACK, Error, Reject and Abort from `src`.
void tsm_handler(const BACNET_ADDRESS* src, const uint8_t* apdu, uint16_t apdu_len);
// Runs the time-outs that have passed: resends and ends transactions. The
// server calls it once a second with the milliseconds elapsed; the
// transactions keep their deadlines on the monotonic clock, so a time-out
// never runs short for a transaction started between two calls.
void tsm_timer_milliseconds(uint16_t milliseconds);
