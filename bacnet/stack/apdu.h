// The application layer: the header of the PDU types, the dispatch tables
// of confirmed and unconfirmed services, the answers the device sends to a
// confirmed request (Simple-ACK, Complex-ACK, Error, Reject, Abort), the
// services that Protocol_Services_Supported announces, and the APDU
// settings (time-out and retries) that the data-link set-up reads from the
// environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bacnet/stack/bacdcode.h"

// Where a service encodes an answer that may go out in segments (one
// request at a time), MAX_SEGMENTED_REPLY octets.
uint8_t* apdu_reply_buffer();

// What the stack builds: answers and the device's own requests go out in
// segments, received segmented requests are refused (nothing from the
// network is reassembled), so the device announces segmented-transmit.
constexpr BACNET_SEGMENTATION BACNET_SEGMENTATION_BUILT = SEGMENTATION_TRANSMIT;

// The header of a confirmed request.
struct BACNET_CONFIRMED_SERVICE_DATA {
  bool segmented_message = false;
  bool more_follows = false;
  bool segmented_response_accepted = false;
  uint8_t max_segs = 0;
  // The longest answer the requester takes, in octets.
  uint16_t max_resp = 0;
  uint8_t invoke_id = 0;
  uint8_t sequence_number = 0;
  uint8_t proposed_window_number = 0;
};

// A handler of an unconfirmed service: the request after the service
// choice, and the requester's address.
using unconfirmed_function = void (*)(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);
// A handler of a confirmed service: the request after the service choice,
// the requester's address and the request's header. Handlers never see a
// segmented request.
using confirmed_function = void (*)(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                    const BACNET_CONFIRMED_SERVICE_DATA* service_data);

// Install the handler of one service (nullptr removes it). An unconfirmed
// request without a handler is dropped; a confirmed one goes to the
// unrecognised-service handler, by default handler_unrecognized_service
// (nullptr: no answer at all).
void apdu_set_unconfirmed_handler(BACNET_UNCONFIRMED_SERVICE service, unconfirmed_function handler);
void apdu_set_confirmed_handler(BACNET_CONFIRMED_SERVICE service, confirmed_function handler);
void apdu_set_unrecognized_service_handler_handler(confirmed_function handler);
// Removes every handler (the unrecognised-service handler back to its
// default).
void apdu_reset_handlers();

// Reject unrecognized-service with the request's invoke id.
void handler_unrecognized_service(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                  const BACNET_CONFIRMED_SERVICE_DATA* service_data);
// UnconfirmedCOVNotification and UnconfirmedPrivateTransfer: accepted and
// ignored (the device subscribes to nothing and has no private services).
void handler_ucov_notification(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);
void handler_unconfirmed_private_transfer(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);

// Whether the service at bit `bit` of Protocol_Services_Supported has a
// handler; and the whole bit string (MAX_BACNET_SERVICES_SUPPORTED bits).
bool apdu_service_supported(unsigned bit);
void apdu_services_supported(BACNET_BIT_STRING* services);

// Runs the handler that the APDU's type and service select; answers,
// Segment-ACKs and Aborts go to the transaction state machines (tsm.h). A
// segmented confirmed request is answered with Abort
// segmentation-not-supported, a repeated request whose segmented answer is
// still going out is not answered again; while communication is disabled
// only DeviceCommunicationControl and ReinitializeDevice are processed.
void apdu_handler(BACNET_ADDRESS* src, const uint8_t* apdu, uint16_t apdu_len);

// Decodes a confirmed request's header; the offset of its service choice,
// or -1 when the header is cut short.
int apdu_decode_confirmed_header(const uint8_t* apdu, size_t apdu_len, BACNET_CONFIRMED_SERVICE_DATA* data);
// Octets of the max-APDU field (low four bits of the header's second
// octet); a reserved value counts as the smallest, 50.
uint16_t apdu_decode_max_apdu(uint8_t field);

// Time-out of a confirmed request in milliseconds, and its retries.
uint16_t apdu_timeout();
void apdu_timeout_set(uint16_t milliseconds);
uint8_t apdu_retries();
void apdu_retries_set(uint8_t retries);

// The header of the device's own confirmed request: it takes no segmented
// answer (max-segments unspecified, max-APDU 1476).
void confirmed_request_encode_header(BacnetWriter& w, uint8_t invoke_id, uint8_t service);
// The header of an unconfirmed request.
void unconfirmed_request_encode_header(BacnetWriter& w, uint8_t service);

// Sends the unconfirmed request `encode` writes (one APDU) while
// communication is enabled: the device initiates it. The octets sent, or
// -1.
int apdu_send_unconfirmed(const BACNET_ADDRESS& dest, const std::function<void(BacnetWriter&)>& encode);

// The answers' headers.
void simple_ack_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t service);
// The Complex-ACK's header; the service's answer follows it.
void complex_ack_encode_header(BacnetWriter& w, uint8_t invoke_id, uint8_t service);
void bacerror_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t service, BACNET_ERROR_CLASS error_class,
                          BACNET_ERROR_CODE error_code);
void abort_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t reason, bool server);
void reject_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t reason);
// The reason an ERROR_CODE_ABORT_* or ERROR_CODE_REJECT_* code stands for
// (other for any other code).
uint8_t abort_reason_from_error_code(BACNET_ERROR_CODE code);
uint8_t reject_reason_from_error_code(BACNET_ERROR_CODE code);

// Sends the answer to a confirmed request to its requester. An answer
// longer than the requester takes (its max-APDU field) goes out in
// segments (tsm_send_segmented_reply), or as the Abort that says why it
// cannot. Return the octets sent, or -1.
int apdu_send_reply(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, const uint8_t* apdu,
                    size_t apdu_len);
int apdu_send_simple_ack(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t service);
int apdu_send_error(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t service,
                    BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code);
int apdu_send_reject(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t reason);
int apdu_send_abort(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t reason);
// The answer to an operation that failed with `status` (BACNET_STATUS_ERROR,
// _ABORT or _REJECT) and the class and code it set.
int apdu_send_failure(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t service, int status,
                      BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code);
