// APDU dispatch and the answers to confirmed requests.
#include "bacnet/stack/apdu.h"

#include <algorithm>

#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/tsm.h"

namespace {

// Both tables are indexed by service choice. A null entry means no handler, and
// apdu_service_supported then reports the service as not supported, so installing a handler also
// changes what the device announces.
unconfirmed_function g_unconfirmed[MAX_BACNET_UNCONFIRMED_SERVICE] = {};
confirmed_function g_confirmed[MAX_BACNET_CONFIRMED_SERVICE] = {};
confirmed_function g_unrecognized = handler_unrecognized_service;
uint16_t g_timeout_ms = 3000;
uint8_t g_retries = 3;

// The first octet of an APDU holds the PDU type in its high four bits; the flags below share the
// low four, and their meaning depends on the type.
constexpr uint8_t kPduTypeMask = 0xF0;
constexpr uint8_t kSegmentedMessage = 0x08;
constexpr uint8_t kMoreFollows = 0x04;
constexpr uint8_t kSegmentedResponseAccepted = 0x02;
constexpr uint8_t kAbortServer = 0x01;
// Room for the longest short answer: an Error with a class and a 16-bit code.
constexpr size_t kShortAnswer = 16;

// apdu_service_supported indexes this table by service choice, so it needs one entry per
// unconfirmed service. sizeof counts octets, so the check also relies on entries of one octet.
static_assert(sizeof BACNET_UNCONFIRMED_SERVICE_BIT == MAX_BACNET_UNCONFIRMED_SERVICE);

// While communication is disabled only these are processed.
bool AllowedWhileDisabled(uint8_t service) {
  return service == SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL ||
         service == SERVICE_CONFIRMED_REINITIALIZE_DEVICE;
}

// Filters a confirmed request in a fixed order (header, service choice, communication state,
// segmentation, repetition) and then runs one handler. The early returns send nothing, except the
// Abort for a segmented request.
void HandleConfirmed(BACNET_ADDRESS* src, const uint8_t* apdu, uint16_t apdu_len) {
  BACNET_CONFIRMED_SERVICE_DATA data;
  const int offset = apdu_decode_confirmed_header(apdu, apdu_len, &data);
  if (offset < 0) return;
  // A request without its service choice has nothing to answer to.
  if (static_cast<size_t>(offset) >= apdu_len) return;
  const uint8_t service = apdu[offset];
  // Tested before segmentation, so that while communication is disabled a segmented request for
  // another service gets no Abort either.
  if (dcc_communication_disabled() && !AllowedWhileDisabled(service)) return;
  if (data.segmented_message) {
    apdu_send_abort(src, &data, ABORT_REASON_SEGMENTATION_NOT_SUPPORTED);
    return;
  }
  // A requester that timed out may repeat a request whose segmented answer is still going out;
  // running the handler again would carry out the service twice.
  if (tsm_reply_in_progress(*src, data.invoke_id)) return;
  // A service choice beyond the table counts as one without a handler. The range test must come
  // before the lookup, since the octet comes from the network.
  const confirmed_function handler = service < MAX_BACNET_CONFIRMED_SERVICE ? g_confirmed[service] : nullptr;
  const confirmed_function chosen = handler ? handler : g_unrecognized;
  // The extra 1 skips the service choice. An unsegmented header has 3 octets, so for a 10-octet
  // APDU the handler gets apdu + 4 and a length of 6; a request without parameters gives length 0.
  if (chosen) chosen(apdu + offset + 1, static_cast<uint16_t>(apdu_len - offset - 1), src, &data);
}

}  // namespace

// A service outside the table is ignored without any sign to the caller.
void apdu_set_unconfirmed_handler(BACNET_UNCONFIRMED_SERVICE service, unconfirmed_function handler) {
  if (service < MAX_BACNET_UNCONFIRMED_SERVICE) g_unconfirmed[service] = handler;
}

void apdu_set_confirmed_handler(BACNET_CONFIRMED_SERVICE service, confirmed_function handler) {
  if (service < MAX_BACNET_CONFIRMED_SERVICE) g_confirmed[service] = handler;
}

void apdu_set_unrecognized_service_handler_handler(confirmed_function handler) { g_unrecognized = handler; }

// Leaves the time-out and the retries as they are.
void apdu_reset_handlers() {
  std::fill(std::begin(g_unconfirmed), std::end(g_unconfirmed), nullptr);
  std::fill(std::begin(g_confirmed), std::end(g_confirmed), nullptr);
  g_unrecognized = handler_unrecognized_service;
}

void handler_unrecognized_service(const uint8_t*, uint16_t, BACNET_ADDRESS* src,
                                  const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  apdu_send_reject(src, service_data, REJECT_REASON_UNRECOGNIZED_SERVICE);
}

void handler_ucov_notification(const uint8_t*, uint16_t, BACNET_ADDRESS*) {}
void handler_unconfirmed_private_transfer(const uint8_t*, uint16_t, BACNET_ADDRESS*) {}

// The tables are indexed by service choice, not by bit, so this searches both for the entry that
// maps to the bit. A bit found in neither is reported as not supported.
bool apdu_service_supported(unsigned bit) {
  for (unsigned s = 0; s < MAX_BACNET_CONFIRMED_SERVICE; ++s) {
    if (BACNET_CONFIRMED_SERVICE_BIT[s] == bit) return g_confirmed[s] != nullptr;
  }
  for (unsigned s = 0; s < MAX_BACNET_UNCONFIRMED_SERVICE; ++s) {
    if (BACNET_UNCONFIRMED_SERVICE_BIT[s] == bit) return g_unconfirmed[s] != nullptr;
  }
  return false;
}

void apdu_services_supported(BACNET_BIT_STRING* services) {
  bitstring_init(services);
  for (unsigned bit = 0; bit < MAX_BACNET_SERVICES_SUPPORTED; ++bit) {
    // Clear bits are written as well, so the string covers the full range of bits and not just up
    // to the last supported service.
    bitstring_set_bit(services, bit, apdu_service_supported(bit));
  }
}

void apdu_handler(BACNET_ADDRESS* src, const uint8_t* apdu, uint16_t apdu_len) {
  if (apdu_len < 1) return;
  switch (apdu[0] & kPduTypeMask) {
    case PDU_TYPE_UNCONFIRMED_SERVICE_REQUEST: {
      // Two octets are the least that hold the type and the service choice; the read of apdu[1]
      // below depends on this test.
      if (apdu_len < 2 || dcc_communication_disabled()) return;
      const uint8_t service = apdu[1];
      if (service < MAX_BACNET_UNCONFIRMED_SERVICE && g_unconfirmed[service]) {
        g_unconfirmed[service](apdu + 2, static_cast<uint16_t>(apdu_len - 2), src);
      }
      return;
    }
    // Goes on without a test of the communication state, because HandleConfirmed must still let
    // two services through while communication is disabled.
    case PDU_TYPE_CONFIRMED_SERVICE_REQUEST: return HandleConfirmed(src, apdu, apdu_len);
    default:
      if (!dcc_communication_disabled()) tsm_handler(src, apdu, apdu_len);
      return;
  }
}

// Only the low four bits count, so the whole octet may be passed: 0x75 gives index 5 and 1476
// octets, while 0x06 lies past the table and gives 50.
uint16_t apdu_decode_max_apdu(uint8_t field) {
  static constexpr uint16_t kOctets[] = {50, 128, 206, 480, 1024, 1476};
  field &= 0x0F;
  return field < std::size(kOctets) ? kOctets[field] : kOctets[0];
}

// Returns 3 for an unsegmented header and 5 for a segmented one, which has two more octets. The
// result is built in a local record, so *data is unchanged when -1 is returned. An offset equal to
// apdu_len is possible, so the caller must check it before reading the service choice.
int apdu_decode_confirmed_header(const uint8_t* apdu, size_t apdu_len, BACNET_CONFIRMED_SERVICE_DATA* data) {
  BacnetReader r(apdu, apdu_len);
  uint8_t type, sizes;
  BACNET_CONFIRMED_SERVICE_DATA d;
  if (!r.Get(&type) || !r.Get(&sizes) || !r.Get(&d.invoke_id)) return -1;
  d.segmented_message = type & kSegmentedMessage;
  d.more_follows = type & kMoreFollows;
  d.segmented_response_accepted = type & kSegmentedResponseAccepted;
  // The raw three-bit code, not a number of segments: 0x75 gives 7.
  d.max_segs = (sizes >> 4) & 0x07;
  d.max_resp = apdu_decode_max_apdu(sizes);
  // The sequence number and window are on the wire only when the segmented flag is set; reading
  // them otherwise would swallow the service choice.
  if (d.segmented_message && (!r.Get(&d.sequence_number) || !r.Get(&d.proposed_window_number))) return -1;
  *data = d;
  return static_cast<int>(r.offset());
}

uint16_t apdu_timeout() { return g_timeout_ms; }
void apdu_timeout_set(uint16_t milliseconds) { g_timeout_ms = milliseconds; }
uint8_t apdu_retries() { return g_retries; }
void apdu_retries_set(uint8_t retries) { g_retries = retries; }

// One static buffer is shared by all callers, so an answer must be sent or copied before the next
// one is encoded here.
uint8_t* apdu_reply_buffer() {
  static uint8_t buffer[MAX_SEGMENTED_REPLY];
  return buffer;
}

void confirmed_request_encode_header(BacnetWriter& w, uint8_t invoke_id, uint8_t service) {
  w.Put(PDU_TYPE_CONFIRMED_SERVICE_REQUEST);
  w.Put(static_cast<uint8_t>(0x05));  // max-segments unspecified, max-APDU 1476
  w.Put(invoke_id);
  w.Put(service);
}

void unconfirmed_request_encode_header(BacnetWriter& w, uint8_t service) {
  w.Put(PDU_TYPE_UNCONFIRMED_SERVICE_REQUEST);
  w.Put(service);
}

// Does not call encode at all unless communication is enabled. The buffer is static, so encode
// must not itself send an unconfirmed request through this function: that would overwrite the
// octets written so far. A request longer than MAX_APDU makes the writer fail and nothing is sent.
int apdu_send_unconfirmed(const BACNET_ADDRESS& dest, const std::function<void(BacnetWriter&)>& encode) {
  static uint8_t apdu[MAX_APDU];
  if (!dcc_communication_enabled()) return -1;
  BacnetWriter w(apdu, sizeof apdu);
  encode(w);
  return w.ok() ? npdu_send_apdu(&dest, false, apdu, w.length()) : -1;
}

void simple_ack_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t service) {
  w.Put(PDU_TYPE_SIMPLE_ACK);
  w.Put(invoke_id);
  w.Put(service);
}

void complex_ack_encode_header(BacnetWriter& w, uint8_t invoke_id, uint8_t service) {
  w.Put(PDU_TYPE_COMPLEX_ACK);
  w.Put(invoke_id);
  w.Put(service);
}

void bacerror_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t service, BACNET_ERROR_CLASS error_class,
                          BACNET_ERROR_CODE error_code) {
  w.Put(PDU_TYPE_ERROR);
  w.Put(invoke_id);
  w.Put(service);
  encode_application_enumerated(w, error_class);
  encode_application_enumerated(w, error_code);
}

void abort_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t reason, bool server) {
  // The low bit tells the requester which side aborted: set when the abort comes from the server
  // of the transaction.
  w.Put(static_cast<uint8_t>(PDU_TYPE_ABORT | (server ? kAbortServer : 0)));
  w.Put(invoke_id);
  w.Put(reason);
}

void reject_encode_apdu(BacnetWriter& w, uint8_t invoke_id, uint8_t reason) {
  w.Put(PDU_TYPE_REJECT);
  w.Put(invoke_id);
  w.Put(reason);
}

uint8_t abort_reason_from_error_code(BACNET_ERROR_CODE code) {
  switch (code) {
    case ERROR_CODE_ABORT_BUFFER_OVERFLOW: return ABORT_REASON_BUFFER_OVERFLOW;
    case ERROR_CODE_ABORT_INVALID_APDU_IN_THIS_STATE: return ABORT_REASON_INVALID_APDU_IN_THIS_STATE;
    case ERROR_CODE_ABORT_PREEMPTED_BY_HIGHER_PRIORITY_TASK: return ABORT_REASON_PREEMPTED_BY_HIGHER_PRIORITY_TASK;
    case ERROR_CODE_ABORT_SEGMENTATION_NOT_SUPPORTED: return ABORT_REASON_SEGMENTATION_NOT_SUPPORTED;
    // Covers the abort codes without a case here as well as codes that are no abort code.
    default: return ABORT_REASON_OTHER;
  }
}

uint8_t reject_reason_from_error_code(BACNET_ERROR_CODE code) {
  // ERROR_CODE_REJECT_BUFFER_OVERFLOW ... _UNRECOGNIZED_SERVICE run in the
  // order of the reject reasons 1-9.
  if (code >= ERROR_CODE_REJECT_BUFFER_OVERFLOW && code <= ERROR_CODE_REJECT_UNRECOGNIZED_SERVICE) {
    // Keeps the distance from the first code of the run: the code two after
    // ERROR_CODE_REJECT_BUFFER_OVERFLOW gives reason 1 + 2 = 3. This breaks if either enumeration
    // is reordered.
    return static_cast<uint8_t>(REJECT_REASON_BUFFER_OVERFLOW + (code - ERROR_CODE_REJECT_BUFFER_OVERFLOW));
  }
  return REJECT_REASON_OTHER;
}

int apdu_send_reply(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, const uint8_t* apdu,
                    size_t apdu_len) {
  // The smaller of what the requester takes and what one APDU holds here. With max_resp 480, an
  // answer of 480 octets goes out whole and one of 481 in segments.
  const size_t limit = std::min<size_t>(data->max_resp, MAX_APDU);
  if (apdu_len > limit) return tsm_send_segmented_reply(dest, data, apdu, apdu_len);
  return npdu_send_apdu(dest, false, apdu, apdu_len);
}

namespace {

// Sends an answer short enough for any requester.
template <typename Encode>
int SendShort(BACNET_ADDRESS* dest, Encode encode) {
  // The longest user is the Error: 3 header octets, 2 for a class below 256 and 3 for a 16-bit
  // code make 8, well within the buffer. The smallest max-APDU is 50, so max_resp need not be
  // consulted.
  uint8_t apdu[kShortAnswer];
  BacnetWriter w(apdu, sizeof apdu);
  encode(w);
  return w.ok() ? npdu_send_apdu(dest, false, apdu, w.length()) : -1;
}

}  // namespace

int apdu_send_simple_ack(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t service) {
  return SendShort(dest, [&](BacnetWriter& w) { simple_ack_encode_apdu(w, data->invoke_id, service); });
}

int apdu_send_error(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t service,
                    BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  return SendShort(dest, [&](BacnetWriter& w) {
    bacerror_encode_apdu(w, data->invoke_id, service, error_class, error_code);
  });
}

int apdu_send_reject(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t reason) {
  return SendShort(dest, [&](BacnetWriter& w) { reject_encode_apdu(w, data->invoke_id, reason); });
}

// The device answers a confirmed request here, so it is the server and the server bit is set.
int apdu_send_abort(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t reason) {
  return SendShort(dest, [&](BacnetWriter& w) { abort_encode_apdu(w, data->invoke_id, reason, true); });
}

// Turns the status of a failed operation into the matching PDU. Abort and Reject carry only a
// reason, so the service and the error class are dropped for them.
int apdu_send_failure(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, uint8_t service, int status,
                      BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  switch (status) {
    case BACNET_STATUS_ABORT: return apdu_send_abort(dest, data, abort_reason_from_error_code(error_code));
    case BACNET_STATUS_REJECT: return apdu_send_reject(dest, data, reject_reason_from_error_code(error_code));
    // Any status other than abort or reject ends up here, so a success status must not be passed
    // in: it would be sent as an Error.
    default: return apdu_send_error(dest, data, service, error_class, error_code);
  }
}
