// The transaction state machines.
#include "bacnet/stack/tsm.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/npdu.h"

namespace {

// Tracks the confirmed requests this device sends and the segmented answers it gives, resending on
// time-out and matching incoming PDUs to them. A request's slot is reserved, sent whole or in
// segments, then waits for its answer; a reply's slot is held only while its segments go out. Both
// kinds share one transaction type and the same window code, and a slot's place in its array tells
// which kind it is. After the first send, the handler and the timer move things on. State and
// buffers are plain globals, so calls must come one at a time.
constexpr uint8_t kPduTypeMask = 0xF0;
constexpr uint8_t kSegmentedMessage = 0x08;
constexpr uint8_t kMoreFollows = 0x04;
constexpr uint8_t kSegmentedResponseAccepted = 0x02;
// The server bit of a Segment-ACK and an Abort.
constexpr uint8_t kFromServer = 0x01;
constexpr uint8_t kMaxWindowSize = 127;
// Header octets of an unsegmented Complex-ACK and confirmed request; a
// segment adds its sequence number and window size.
constexpr size_t kComplexAckHeader = 3;
constexpr size_t kRequestHeader = 4;
constexpr size_t kSegmentFields = 2;

enum class State : uint8_t {
  kFree,
  kReserved,             // an invoke id given out, nothing sent yet
  kAwaitConfirmation,    // a request sent whole, waiting for its answer
  kSegmentedRequest,     // a request's segments going out
  kSegmentedResponse,    // an answer's segments going out
  kFailed,               // ended without success, id kept until freed
};

// A default-constructed value is a free slot, so assigning Transaction{} both ends a transaction
// and drops its stored APDU.
struct Transaction {
  State state = State::kFree;
  // Makes a failed request stay in kFailed so the caller can ask for the outcome; otherwise its id
  // becomes free at once.
  bool keep_outcome = false;
  // The own invoke id of a request; the requester's of an answer.
  uint8_t invoke_id = 0;
  BACNET_ADDRESS peer;
  // The whole unsegmented APDU and the octets of its header.
  std::vector<uint8_t> apdu;
  // The last header octet is the service choice, which SendSegment repeats in each segment.
  size_t header = 0;
  // Body octets per segment; 0: sent whole.
  size_t payload = 0;
  uint32_t segments = 1;
  // The window sent last: its first segment and how many it held, and
  // the window size the peer asked for.
  uint32_t first = 0;
  uint32_t sent = 0;
  uint32_t window = 1;
  // Counts repeats of the whole request; segment_retries counts repeats of the current window and
  // restarts when the window moves.
  uint8_t retries = 0;
  uint8_t segment_retries = 0;
  // When the running time-out (request or segment) passes.
  std::chrono::steady_clock::time_point deadline;
};

uint16_t g_segment_timeout_ms = 2000;
// Where the next search for an id begins; that id may itself be in use.
uint8_t g_next_invoke_id = 1;
// Requests by own invoke id (index 0 unused), answers in progress.
Transaction g_requests[256];
Transaction g_replies[MAX_TSM_TRANSACTIONS];
// One segment, and the request being encoded.
uint8_t g_segment[MAX_APDU];
uint8_t g_request[MAX_CONFIRMED_REQUEST];

// The steady clock keeps a change of the device's date and time from stretching or cutting a
// running time-out.
void Arm(Transaction& t, uint16_t milliseconds) {
  t.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Decides by address, so it holds only for a reference to a slot in the arrays; a copied request
// would pass for an answer.
bool IsRequest(const Transaction& t) { return &t >= g_requests && &t < g_requests + std::size(g_requests); }

// Requests are initiated by the device: none go out unless communication
// is enabled; answers stop only while it is disabled.
bool Silent(const Transaction& t) {
  return IsRequest(t) ? !dcc_communication_enabled() : dcc_communication_disabled();
}

// Sends nothing while silent, yet Timeout still counts the retry and arms the next time-out.
void SendWhole(const Transaction& t) {
  if (!Silent(t)) npdu_send_apdu(&t.peer, IsRequest(t), t.apdu.data(), t.apdu.size());
}

// Builds one segment from the stored APDU, with a fresh header and a slice of the body. With a
// payload of 100 and a body of 250, index 2 starts at 200, carries the remaining 50 and has no
// more-follows flag. Gives 0 when silent and -1 when the segment doesn't fit the buffer.
int SendSegment(const Transaction& t, uint32_t index) {
  if (Silent(t)) return 0;
  const bool more = index + 1 < t.segments;
  BacnetWriter w(g_segment, sizeof g_segment);
  const uint8_t flags = kSegmentedMessage | (more ? kMoreFollows : 0);
  if (IsRequest(t)) {
    w.Put(static_cast<uint8_t>(PDU_TYPE_CONFIRMED_SERVICE_REQUEST | flags | (t.apdu[0] & kSegmentedResponseAccepted)));
    w.Put(t.apdu[1]);
  } else {
    w.Put(static_cast<uint8_t>(PDU_TYPE_COMPLEX_ACK | flags));
  }
  w.Put(t.invoke_id);
  // Sequence numbers are one octet, so segment 256 goes out as 0; SegmentAck undoes the wrap.
  w.Put(static_cast<uint8_t>(index & 0xFF));
  w.Put(TSM_PROPOSED_WINDOW_SIZE);
  w.Put(t.apdu[t.header - 1]);  // the service choice
  const size_t body = t.apdu.size() - t.header;
  const size_t offset = static_cast<size_t>(index) * t.payload;
  w.Put(t.apdu.data() + t.header + offset, std::min(t.payload, body - offset));
  return w.ok() ? npdu_send_apdu(&t.peer, IsRequest(t), g_segment, w.length()) : -1;
}

// Sends the window that starts at t.first; the octets of its first segment.
int SendWindow(Transaction& t) {
  // Stops at the last segment: with 10 segments, first 8 and window 4, two are sent.
  t.sent = std::min(t.window, t.segments - t.first);
  int result = -1;
  for (uint32_t i = 0; i < t.sent; ++i) {
    const int n = SendSegment(t, t.first + i);
    if (i == 0) result = n;
  }
  // One time-out covers the whole window and starts after its last segment.
  Arm(t, g_segment_timeout_ms);
  return result;
}

// Starts sending segments from the first, which goes alone until the
// peer's Segment-ACK gives its window size.
int StartSegments(Transaction& t) {
  t.first = 0;
  t.window = 1;
  t.segment_retries = 0;
  return SendWindow(t);
}

// Frees the slot, except that a failed request with keep_outcome holds its id until
// tsm_free_invoke_id. For an answer the success flag makes no difference.
void End(Transaction& t, bool success) {
  if (!success && IsRequest(t) && t.keep_outcome) {
    // Saved first, because the reset wipes it.
    const uint8_t id = t.invoke_id;
    t = Transaction{};
    t.state = State::kFailed;
    t.invoke_id = id;
  } else {
    t = Transaction{};
  }
}

// The id is the index, but the peer must match too, so an answer from another address is ignored.
// Reserved and failed slots don't match, as they wait for no answer.
Transaction* RequestOf(const BACNET_ADDRESS& src, uint8_t invoke_id) {
  Transaction& t = g_requests[invoke_id];
  const bool active = t.state == State::kAwaitConfirmation || t.state == State::kSegmentedRequest;
  return invoke_id != 0 && active && bacnet_address_same(t.peer, src) ? &t : nullptr;
}

// Requesters choose these ids, so two peers may use the same one; only id and address together
// identify an answer.
Transaction* ReplyOf(const BACNET_ADDRESS& src, uint8_t invoke_id) {
  for (Transaction& t : g_replies) {
    if (t.state == State::kSegmentedResponse && t.invoke_id == invoke_id && bacnet_address_same(t.peer, src)) {
      return &t;
    }
  }
  return nullptr;
}

// A Segment-ACK of a segment in the window just sent moves the window on,
// or, for the last segment, ends the sending; any other changes nothing.
void SegmentAck(Transaction& t, uint8_t sequence, uint8_t window) {
  // The distance from the window's first segment, modulo 256. With first 254, sequence 1 gives
  // position 3, which is segment 257. A late acknowledgement of 253 gives 255, beyond any window,
  // and is dropped.
  const uint32_t position = static_cast<uint8_t>(sequence - static_cast<uint8_t>(t.first));
  if (position >= t.sent) return;
  const uint32_t acknowledged = t.first + position;
  // Once the last segment is acknowledged an answer is finished, but a request still needs its
  // confirmation and changes to the longer-lived waiting state.
  if (acknowledged + 1 >= t.segments) {
    if (!IsRequest(t)) return End(t, true);
    t.state = State::kAwaitConfirmation;
    Arm(t, apdu_timeout());
    return;
  }
  // An acknowledgement inside the window covers what came before it: with first 10 and four sent,
  // sequence 11 makes the next window start at 12.
  t.first = acknowledged + 1;
  // A window of 0 would send nothing and stall, so it counts as 1. The upper bound keeps old
  // sequence numbers distinguishable from those in the window.
  t.window = std::clamp<uint32_t>(window, 1, kMaxWindowSize);
  t.segment_retries = 0;
  SendWindow(t);
}

// Segments the maximum-segments field allows; 0: no limit stated.
uint32_t MaxSegments(uint8_t field) { return field >= 1 && field <= 6 ? 1u << field : 0; }

// Rounds up, so a body of 101 with a payload of 50 takes 3 segments. The payload must not be 0
// unless the body is empty.
uint32_t SegmentCount(size_t body, size_t payload) {
  return body == 0 ? 1 : static_cast<uint32_t>((body + payload - 1) / payload);
}

void Timeout(Transaction& t) {
  switch (t.state) {
    case State::kSegmentedResponse:
    case State::kSegmentedRequest:
      // Resends the window from its first segment. With 3 retries allowed, a window goes out at
      // most 4 times before the transaction ends.
      if (t.segment_retries < apdu_retries()) {
        ++t.segment_retries;
        SendWindow(t);
      } else {
        End(t, false);  // the requester gets no Abort: it stopped answering
      }
      return;
    case State::kAwaitConfirmation:
      if (t.retries >= apdu_retries()) return End(t, false);
      ++t.retries;
      // A nonzero payload marks a segmented request. Its segments were all acknowledged but no
      // answer came, so it starts over from segment 0.
      if (t.payload) {
        t.state = State::kSegmentedRequest;
        StartSegments(t);
      } else {
        SendWhole(t);
        Arm(t, apdu_timeout());
      }
      return;
    default: return;
  }
}

}  // namespace

uint16_t apdu_segment_timeout() { return g_segment_timeout_ms; }
// Applies from the next window sent; deadlines already running stay as they are.
void apdu_segment_timeout_set(uint16_t milliseconds) { g_segment_timeout_ms = milliseconds; }

// Drops running transactions without telling their peers; later answers to them find no active
// slot.
void tsm_reset() {
  for (Transaction& t : g_requests) t = Transaction{};
  for (Transaction& t : g_replies) t = Transaction{};
  g_next_invoke_id = 1;
}

// Id 0 means "none" throughout, so it is replaced by 1.
void tsm_invoke_id_set(uint8_t invoke_id) { g_next_invoke_id = invoke_id ? invoke_id : 1; }

uint8_t tsm_next_free_invokeID() {
  uint8_t id = g_next_invoke_id;
  // The octet wraps from 255 to 0, and 0 uses up one try, so 256 tries visit all 255 usable ids.
  // If none is free the result is 0.
  for (unsigned tries = 0; tries < 256; ++tries, ++id) {
    if (id == 0) continue;
    if (g_requests[id].state == State::kFree) {
      g_requests[id].state = State::kReserved;
      g_requests[id].invoke_id = id;
      // Searching on from the last id given out puts off its reuse. After 255 this stores 0, which
      // the next search skips.
      g_next_invoke_id = static_cast<uint8_t>(id + 1);
      return id;
    }
  }
  return 0;
}

bool tsm_invoke_id_free(uint8_t invoke_id) { return g_requests[invoke_id].state == State::kFree; }
// True only for a request that failed with keep_outcome set; a success or an unkept failure shows
// as free.
bool tsm_invoke_id_failed(uint8_t invoke_id) { return g_requests[invoke_id].state == State::kFailed; }
// Works in any state, so freeing a running request abandons it and its late answer is ignored.
void tsm_free_invoke_id(uint8_t invoke_id) { g_requests[invoke_id] = Transaction{}; }

// Needs an id from tsm_next_free_invokeID, with that same id in octet 2 of the APDU. True means
// the request was taken on, not that it was answered.
bool tsm_send_confirmed(uint8_t invoke_id, const BACNET_ADDRESS& dest, uint16_t peer_max_apdu,
                        bool peer_accepts_segments, const uint8_t* apdu, size_t apdu_len, bool keep_outcome) {
  Transaction& t = g_requests[invoke_id];
  // The slot is left alone here because it may belong to a request already running; later refusals
  // do release the id.
  if (invoke_id == 0 || t.state != State::kReserved) return false;
  // The smallest APDU size BACnet allows is 50, and this floor keeps the segment payload positive:
  // 50 - 4 - 2 = 44 octets.
  const size_t limit = std::clamp<size_t>(peer_max_apdu, 50, MAX_APDU);
  const bool segmented = apdu_len > limit;
  // The APDU must come unsegmented, with at least one octet after its header; SendSegment adds the
  // segment fields itself.
  if (apdu_len <= kRequestHeader || apdu_len > MAX_CONFIRMED_REQUEST ||
      (apdu[0] & (kPduTypeMask | kSegmentedMessage)) != PDU_TYPE_CONFIRMED_SERVICE_REQUEST || apdu[2] != invoke_id ||
      (segmented && !peer_accepts_segments) || !dcc_communication_enabled()) {
    t = Transaction{};
    return false;
  }
  t.keep_outcome = keep_outcome;
  t.peer = dest;
  t.apdu.assign(apdu, apdu + apdu_len);
  t.header = kRequestHeader;
  t.retries = 0;
  if (!segmented) {
    t.state = State::kAwaitConfirmation;
    Arm(t, apdu_timeout());
    SendWhole(t);
    return true;
  }
  t.payload = limit - kRequestHeader - kSegmentFields;
  t.segments = SegmentCount(apdu_len - kRequestHeader, t.payload);
  t.state = State::kSegmentedRequest;
  StartSegments(t);
  return true;
}

namespace {

uint8_t SendRequest(const BACNET_ADDRESS& dest, uint16_t max_apdu, bool accepts_segments,
                    const tsm_request_encoder& encode, bool keep_outcome) {
  if (!dcc_communication_enabled()) return 0;
  const uint8_t id = tsm_next_free_invokeID();
  if (id == 0) return 0;
  BacnetWriter w(g_request, sizeof g_request);
  // The id is reserved before encoding because the APDU has to carry it, so an encoding failure
  // must give it back.
  encode(w, id);
  if (!w.ok()) {
    tsm_free_invoke_id(id);
    return 0;
  }
  // A refusal has already released the id, so nothing is left to free here.
  return tsm_send_confirmed(id, dest, max_apdu, accepts_segments, g_request, w.length(), keep_outcome) ? id : 0;
}

}  // namespace

uint8_t tsm_request_to_device(uint32_t device_id, const tsm_request_encoder& encode, bool keep_outcome) {
  if (!dcc_communication_enabled()) return 0;
  uint16_t max_apdu;
  BACNET_ADDRESS dest;
  // Without a known binding there is no address to send to, and the caller gets 0 before any id is
  // reserved.
  if (!address_bind_request(device_id, &max_apdu, &dest)) return 0;
  return SendRequest(dest, max_apdu, address_device_receives_segments(device_id), encode, keep_outcome);
}

uint8_t tsm_request_to_address(const BACNET_ADDRESS& dest, const tsm_request_encoder& encode, bool keep_outcome) {
  // No device id is given to look up limits with, so the peer is taken to accept MAX_APDU and
  // segments.
  return SendRequest(dest, MAX_APDU, true, encode, keep_outcome);
}

namespace {

// The answers in progress and their octets, in all and of one host;
// `besides` (one being replaced) is not counted.
struct ReplyLoad {
  unsigned transactions = 0, host_transactions = 0;
  size_t octets = 0, host_octets = 0;
};
ReplyLoad LoadOf(const BACNET_ADDRESS& host, const Transaction* besides = nullptr) {
  ReplyLoad load;
  for (const Transaction& t : g_replies) {
    if (t.state != State::kSegmentedResponse || &t == besides) continue;
    const bool same_host = bacnet_address_same_host(t.peer, host);
    ++load.transactions;
    load.octets += t.apdu.size();
    load.host_transactions += same_host;
    if (same_host) load.host_octets += t.apdu.size();
  }
  return load;
}

size_t RoomBesides(const BACNET_ADDRESS& requester, const Transaction* besides) {
  const ReplyLoad load = LoadOf(requester, besides);
  if (load.transactions >= MAX_TSM_TRANSACTIONS || load.host_transactions >= TSM_HOST_TRANSACTIONS) return 0;
  // The inner minimums cap each load at its limit, so the unsigned subtractions end at 0 instead
  // of wrapping. The tighter of the overall and per-host room counts.
  return std::min(TSM_REPLY_OCTETS - std::min(load.octets, TSM_REPLY_OCTETS),
                  TSM_HOST_REPLY_OCTETS - std::min(load.host_octets, TSM_HOST_REPLY_OCTETS));
}

}  // namespace

size_t tsm_reply_room(const BACNET_ADDRESS& requester) { return RoomBesides(requester, nullptr); }

size_t tsm_reply_limit_now(const BACNET_ADDRESS& requester, const BACNET_CONFIRMED_SERVICE_DATA& data) {
  const size_t whole = std::min<size_t>(data.max_resp, MAX_APDU);
  // An answer that fits one APDU needs no slot, so that size stays allowed even when the reply
  // room is 0.
  return std::min(tsm_reply_limit(data), std::max(whole, tsm_reply_room(requester)));
}

bool tsm_reply_in_progress(const BACNET_ADDRESS& requester, uint8_t invoke_id) {
  return ReplyOf(requester, invoke_id) != nullptr;
}

size_t tsm_reply_limit(const BACNET_CONFIRMED_SERVICE_DATA& data) {
  const size_t limit = std::min<size_t>(data.max_resp, MAX_APDU);
  if (!data.segmented_response_accepted) return limit;
  const uint32_t max_segments = MaxSegments(data.max_segs);
  // No stated limit leaves only the device's own cap.
  if (max_segments == 0) return MAX_SEGMENTED_REPLY;
  // The header counts once in the unsegmented size. For a limit of 480 and field 2, 4 segments of
  // 475 octets allow 3 + 1900 = 1903, unless MAX_SEGMENTED_REPLY is lower. The limit must exceed
  // the 5 header octets.
  const size_t payload = limit - kComplexAckHeader - kSegmentFields;
  return std::min(MAX_SEGMENTED_REPLY, kComplexAckHeader + payload * max_segments);
}

int tsm_send_segmented_reply(BACNET_ADDRESS* dest, const BACNET_CONFIRMED_SERVICE_DATA* data, const uint8_t* apdu,
                             size_t apdu_len) {
  // Refusals below go out as an Abort whose send result is returned; otherwise the result is that
  // of the first segment.
  if (!data->segmented_response_accepted) {
    return apdu_send_abort(dest, data, ABORT_REASON_SEGMENTATION_NOT_SUPPORTED);
  }
  const size_t limit = std::min<size_t>(data->max_resp, MAX_APDU);
  const size_t payload = limit - kComplexAckHeader - kSegmentFields;
  const uint32_t max_segments = MaxSegments(data->max_segs);
  if (apdu_len <= kComplexAckHeader || apdu_len > MAX_SEGMENTED_REPLY ||
      (max_segments && SegmentCount(apdu_len - kComplexAckHeader, payload) > max_segments)) {
    return apdu_send_abort(dest, data, ABORT_REASON_APDU_TOO_LONG);
  }
  // A new answer to the same peer and id replaces the one in progress, so the old one's octets and
  // slot don't count against the room.
  Transaction* t = ReplyOf(*dest, data->invoke_id);
  if (apdu_len > RoomBesides(*dest, t)) return apdu_send_abort(dest, data, ABORT_REASON_OUT_OF_RESOURCES);
  // Takes the first free slot, unless an answer is being replaced.
  for (Transaction& slot : g_replies) {
    if (t == nullptr && slot.state == State::kFree) t = &slot;
  }
  if (t == nullptr) return apdu_send_abort(dest, data, ABORT_REASON_OUT_OF_RESOURCES);
  *t = Transaction{};
  t->state = State::kSegmentedResponse;
  t->invoke_id = data->invoke_id;
  t->peer = *dest;
  t->apdu.assign(apdu, apdu + apdu_len);
  t->header = kComplexAckHeader;
  t->payload = payload;
  t->segments = SegmentCount(apdu_len - kComplexAckHeader, payload);
  return StartSegments(*t);
}

void tsm_handler(const BACNET_ADDRESS* src, const uint8_t* apdu, uint16_t apdu_len) {
  if (apdu_len < 2) return;
  const uint8_t type = apdu[0] & kPduTypeMask;
  const uint8_t invoke_id = apdu[1];
  switch (type) {
    case PDU_TYPE_SEGMENT_ACK: {
      if (apdu_len < 4) return;
      // The server bit names the sender's role: set, the peer acknowledges a request of this
      // device; clear, it acknowledges an answer.
      Transaction* t = (apdu[0] & kFromServer) ? RequestOf(*src, invoke_id) : ReplyOf(*src, invoke_id);
      // A request awaiting confirmation has no segments left to send, so a repeated
      // acknowledgement must not start the window again.
      if (t && t->state != State::kAwaitConfirmation) SegmentAck(*t, apdu[2], apdu[3]);
      return;
    }
    case PDU_TYPE_ABORT:
      if (!(apdu[0] & kFromServer)) {
        // The requester has given up, so the remaining segments are dropped.
        if (Transaction* t = ReplyOf(*src, invoke_id)) End(*t, true);
        return;
      }
      [[fallthrough]];
    case PDU_TYPE_SIMPLE_ACK:
    case PDU_TYPE_COMPLEX_ACK:
    case PDU_TYPE_ERROR:
    case PDU_TYPE_REJECT: {
      // This also matches a request whose segments are still going out, so an early Error or
      // Reject stops the sending.
      Transaction* t = RequestOf(*src, invoke_id);
      if (t == nullptr) return;
      // The device takes no segmented answer: it aborts one.
      if (type == PDU_TYPE_COMPLEX_ACK && (apdu[0] & kSegmentedMessage)) {
        uint8_t abort[3];
        BacnetWriter w(abort, sizeof abort);
        abort_encode_apdu(w, invoke_id, ABORT_REASON_SEGMENTATION_NOT_SUPPORTED, false);
        npdu_send_apdu(src, false, abort, w.length());
        return End(*t, false);
      }
      // Only the outcome is recorded here; the contents of an acknowledgement are not read.
      End(*t, type == PDU_TYPE_SIMPLE_ACK || type == PDU_TYPE_COMPLEX_ACK);
      return;
    }
    default: return;
  }
}

// The elapsed time passed in is unused: deadlines are compared with the clock, so late or uneven
// calls only delay a time-out.
void tsm_timer_milliseconds(uint16_t) {
  const auto now = std::chrono::steady_clock::now();
  const auto run = [&](Transaction& t) {
    // Reserved and failed slots have no deadline and stay until the caller sends or frees them.
    const bool running = t.state == State::kAwaitConfirmation || t.state == State::kSegmentedRequest ||
                         t.state == State::kSegmentedResponse;
    if (running && now >= t.deadline) Timeout(t);
  };
  for (Transaction& t : g_requests) run(t);
  for (Transaction& t : g_replies) run(t);
}
