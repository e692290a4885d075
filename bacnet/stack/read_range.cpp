// ReadRange.
#include "bacnet/stack/read_range.h"

#include <algorithm>
#include <vector>
#include <limits>

#include "bacnet/stack/object_table.h"
#include "bacnet/stack/tsm.h"

// Serves reads of part of a list. The handler decodes a request, checks it against the object's
// range information and gives it a size limit before the object's encoder writes the items; the
// range helpers turn a position, sequence number or time into 1-based positions. The items go out
// at once through Answer, or the request waits in g_later until rr_answer_later brings them under
// its ticket. That list has no lock, so everything touching it belongs on one thread.
bool rr_decode_service_request(RequestReader& in, BACNET_READ_RANGE_DATA* data) {
  BACNET_READ_RANGE_DATA d;
  if (!in.ContextObjectId(0, &d.object_type, &d.object_instance) || !in.ContextEnumerated(1, &d.object_property)) {
    return false;
  }
  if (in.NextIsContext(2) && !in.ContextUnsigned(2, &d.array_index)) return false;
  if (in.NextIsOpening(3)) {
    d.request_type = RR_BY_POSITION;
    if (!in.Opening(3) || !in.ApplicationUnsigned(&d.ref_index) || !in.ApplicationSigned(&d.count) ||
        !in.Closing(3)) {
      return false;
    }
  } else if (in.NextIsOpening(6)) {
    d.request_type = RR_BY_SEQUENCE;
    if (!in.Opening(6) || !in.ApplicationUnsigned(&d.ref_sequence) || !in.ApplicationSigned(&d.count) ||
        !in.Closing(6)) {
      return false;
    }
  } else if (in.NextIsOpening(7)) {
    d.request_type = RR_BY_TIME;
    if (!in.Opening(7) || !in.ApplicationDate(&d.ref_time.date) || !in.ApplicationTime(&d.ref_time.time) ||
        !in.ApplicationSigned(&d.count) || !in.Closing(7)) {
      return false;
    }
  } else if (!in.AtEnd()) {
    return in.Refuse(REJECT_REASON_INVALID_TAG);
  }
  if (!in.Finish()) return false;
  *data = d;
  return true;
}

void rr_ack_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_READ_RANGE_DATA& data, const uint8_t* items,
                        size_t items_len) {
  complex_ack_encode_header(w, invoke_id, SERVICE_CONFIRMED_READ_RANGE);
  encode_context_object_id(w, 0, data.object_type, data.object_instance);
  encode_context_enumerated(w, 1, data.object_property);
  if (data.array_index != BACNET_ARRAY_ALL) encode_context_unsigned(w, 2, data.array_index);
  BACNET_BIT_STRING flags;
  bitstring_init(&flags);
  for (unsigned bit = RESULT_FLAG_FIRST_ITEM; bit <= RESULT_FLAG_MORE_ITEMS; ++bit) {
    bitstring_set_bit(&flags, bit, bitstring_bit(data.result_flags, bit));
  }
  encode_context_bitstring(w, 3, flags);
  encode_context_unsigned(w, 4, data.item_count);
  encode_opening_tag(w, 5);
  w.Put(items, items_len);
  encode_closing_tag(w, 5);
  // Left out when no item was encoded, as there is then no first item to number.
  if (data.item_count > 0 && (data.request_type == RR_BY_SEQUENCE || data.request_type == RR_BY_TIME)) {
    encode_context_unsigned(w, 6, data.first_sequence);
  }
}

// Reference 10 with count -3 becomes 8 with count 3 (items 8, 9, 10). Reference 2 with count -5
// would start at -2, so it becomes 1 with count 2. The 64-bit values keep the negation of
// -2147483648 from overflowing.
void rr_fold_count(int64_t* reference, int64_t* count) {
  if (*count >= 0) return;
  if (*reference + *count + 1 < 1) {
    *count = *reference;
    *reference = 1;
  } else {
    *reference = *reference + *count + 1;
    *count = -*count;
  }
}

bool rr_position_range(const BACNET_READ_RANGE_DATA& request, uint32_t total, uint32_t* first, uint32_t* last) {
  int64_t reference = 1, count = total;
  if (request.request_type != RR_READ_ALL) {
    reference = request.ref_index;
    count = request.count;
  }
  rr_fold_count(&reference, &count);
  // Checked after folding: reference 0 with a negative count has become count 0, and in an empty
  // list even read-all's reference 1 lies beyond `total`.
  if (count == 0 || reference < 1 || reference > total) return false;
  *first = static_cast<uint32_t>(reference);
  *last = static_cast<uint32_t>(std::min<int64_t>(reference + count - 1, total));
  return true;
}

// Intersects the requested range with the stored one, either of which may run past 4294967295 to
// 0; begin above end marks such a range. The unsigned differences at the end stay right across the
// wrap: oldest 4294967290 and begin 2 give position 9.
bool rr_sequence_range(const BACNET_READ_RANGE_DATA& request, uint32_t oldest, uint32_t total, uint32_t* first,
                       uint64_t* count, uint32_t* first_sequence) {
  if (request.count == 0 || total == 0) return false;
  const uint32_t newest = oldest + (total - 1);
  uint32_t begin, end;
  if (request.count < 0) {
    begin = request.ref_sequence + static_cast<uint32_t>(request.count) + 1;
    end = request.ref_sequence;
  } else {
    begin = request.ref_sequence;
    end = request.ref_sequence + static_cast<uint32_t>(request.count) - 1;
  }
  const bool wrap_request = begin > end;
  const bool wrap_stored = oldest > newest;
  if (!wrap_request && !wrap_stored) {
    if (end < oldest || begin > newest) return false;
    begin = std::max(begin, oldest);
    end = std::min(end, newest);
  } else {
    // Both ranges holding 4294967295 and 0 always overlap; otherwise a
    // range between the newest and the oldest holds none.
    if (!(wrap_request && wrap_stored) && begin > newest && end < oldest) return false;
    // Only the request wraps. If 4294967290 to 4294967295 are stored, a request for 4294967293 to
    // 2 meets them with its high part and ends at the newest. If 1 to 50 are stored, 4294967290 to
    // 5 meets them with its low part and becomes 1 to 5.
    if (!wrap_stored) {
      if (end < oldest) {
        end = newest;
        if (begin < oldest) begin = oldest;
      } else {
        begin = oldest;
        if (end > newest) end = newest;
      }
    } else if (!wrap_request) {
      // Stored: oldest..4294967295 and 0..newest. A begin between the two
      // (below the oldest) starts at the oldest.
      if (begin > newest) {
        if (begin < oldest) begin = oldest;
      } else if (end > newest) {
        end = newest;
      }
    } else {
      // Both wrap, so each end is clipped on its own: 4294967280 to 5 against a stored 4294967290
      // to 10 leaves 4294967290 to 5, twelve items.
      if (begin < oldest) begin = oldest;
      if (end > newest) end = newest;
    }
  }
  *first = begin - oldest + 1;
  // Sequence numbers begin..end (modulo 2^32), never past the newest item.
  *count = static_cast<uint64_t>(static_cast<uint32_t>(end - begin)) + 1;
  *first_sequence = begin;
  return true;
}

// Stops at the first match, scanning from the last position down for an older item or from
// position 1 up for a newer one; an item of the same time matches neither. A positive count comes
// back as asked, even past `total`, so the caller has to bound it.
bool rr_time_range(const BACNET_READ_RANGE_DATA& request, uint32_t total, const rr_item_age& age, uint32_t* first,
                   uint64_t* count) {
  if (request.count == 0) return false;
  if (request.count < 0) {
    for (uint32_t position = total; position >= 1; --position) {
      const std::optional<int> a = age(position);
      if (!a || *a >= 0) continue;
      // Widened before negating, as 2147483648 does not fit the 32-bit count. A match at position
      // 10 with count -3 gives positions 8 to 10; one at position 2 with count -5 starts at 1 and
      // counts 2.
      const uint64_t back = -static_cast<int64_t>(request.count);
      *first = back >= position ? 1 : static_cast<uint32_t>(position - back + 1);
      *count = position - *first + 1;
      return true;
    }
    return false;
  }
  for (uint32_t position = 1; position <= total; ++position) {
    const std::optional<int> a = age(position);
    if (!a || *a <= 0) continue;
    *first = position;
    *count = static_cast<uint64_t>(request.count);
    return true;
  }
  return false;
}

void rr_set_position_flags(BACNET_READ_RANGE_DATA* request, uint32_t first, uint32_t last_encoded, uint32_t last,
                           uint32_t total) {
  // A last_encoded below `first` means no item was encoded, and then only more-items is set. With
  // 1 to 50 of 50 selected and 20 encoded, first-item and more-items are set.
  const bool any = last_encoded >= first;
  bitstring_init(&request->result_flags);
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_FIRST_ITEM, any && first == 1);
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_LAST_ITEM, any && last_encoded == total);
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_MORE_ITEMS, !any || last_encoded < last);
}

namespace {

// The ACK's octets around its items, at their longest.
size_t Overhead(const BACNET_READ_RANGE_DATA& request) {
  // Measured on a copy with the largest numbers and a request type that adds the first sequence
  // number, so the real ACK needs no more than this around its items.
  BACNET_READ_RANGE_DATA longest = request;
  longest.item_count = std::numeric_limits<uint32_t>::max();
  longest.first_sequence = std::numeric_limits<uint32_t>::max();
  longest.request_type = RR_BY_SEQUENCE;
  BacnetWriter counter;
  rr_ack_encode_apdu(counter, 0, longest, nullptr, 0);
  return counter.length();
}

}  // namespace

namespace {

// A request whose items come later.
struct Later {
  uint32_t ticket = 0;
  BACNET_ADDRESS src;
  BACNET_CONFIRMED_SERVICE_DATA data;
  BACNET_READ_RANGE_DATA request;
};
std::vector<Later> g_later;
uint32_t g_last_ticket = 0;

// The ACK of `request` around `len` octets of items, or the Abort of an
// encoder past its room.
void Answer(BACNET_ADDRESS* src, const BACNET_CONFIRMED_SERVICE_DATA* data, const BACNET_READ_RANGE_DATA& request,
            const uint8_t* items, int len) {
  if (len < 0) {
    apdu_send_error(src, data, SERVICE_CONFIRMED_READ_RANGE, request.error_class, request.error_code);
    return;
  }
  uint8_t* apdu = apdu_reply_buffer();
  BacnetWriter w(apdu, MAX_SEGMENTED_REPLY);
  // The limit is the one taken when the request arrived, also for items that come later. With
  // limit 480 and overhead 30, 450 octets pass and 451 end in the Abort.
  if (static_cast<size_t>(len) + request.overhead <= request.limit) {
    rr_ack_encode_apdu(w, data->invoke_id, request, items, static_cast<size_t>(len));
  } else {
    w.Fail();  // an encoder past its room
  }
  if (!w.ok()) {
    apdu_send_abort(src, data, ABORT_REASON_SEGMENTATION_NOT_SUPPORTED);
    return;
  }
  apdu_send_reply(src, data, apdu, w.length());
}

}  // namespace

int rr_defer(BACNET_READ_RANGE_DATA* request) {
  // Without a ticket the request is not deferred, and the handler answers it at once.
  request->deferred = request->ticket != 0;
  return 0;
}

void rr_answer_later(uint32_t ticket, const uint8_t* items, int len, const BACNET_READ_RANGE_DATA& result) {
  const auto found = std::find_if(g_later.begin(), g_later.end(), [&](const Later& l) { return l.ticket == ticket; });
  if (found == g_later.end()) return;
  // Copied and erased before answering, so the ticket is spent and a second delivery finds
  // nothing.
  Later later = *found;
  g_later.erase(found);
  BACNET_READ_RANGE_DATA& request = later.request;
  request.result_flags = result.result_flags;
  request.item_count = result.item_count;
  request.first_sequence = result.first_sequence;
  request.error_class = result.error_class;
  request.error_code = result.error_code;
  Answer(&later.src, &later.data, request, items, len);
}

// The ticket counter runs on, so items still on their way for a forgotten request do not match the
// next ones.
void rr_later_reset() { g_later.clear(); }

void handler_read_range(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                        const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_READ_RANGE_DATA rr;
  if (!rr_decode_service_request(in, &rr)) {
    apdu_send_reject(src, service_data, in.reject_reason());
    return;
  }
  const auto fail = [&](BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_READ_RANGE, error_class, error_code);
  };
  if (!Device_Valid_Object_Id(rr.object_type, rr.object_instance)) {
    return fail(ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  }
  const rr_info_function info_of = Device_Objects_RR_Info(rr.object_type);
  if (info_of == nullptr) return fail(ERROR_CLASS_SERVICES, ERROR_CODE_PROPERTY_IS_NOT_A_LIST);
  RR_PROP_INFO info;
  if (!info_of(&rr, &info)) return fail(rr.error_class, rr.error_code);
  if (info.handler == nullptr) return fail(ERROR_CLASS_SERVICES, ERROR_CODE_PROPERTY_IS_NOT_A_LIST);
  if (rr.request_type != RR_READ_ALL && (info.request_types & rr.request_type) == 0) {
    return fail(ERROR_CLASS_SERVICES, ERROR_CODE_OPTIONAL_FUNCTIONALITY_NOT_SUPPORTED);
  }
  if (info.items_later) {
    unsigned of_host = 0;
    for (const Later& l : g_later) {
      // Asked again while its items are on their way: answered once.
      if (l.data.invoke_id == service_data->invoke_id && bacnet_address_same(l.src, *src)) return;
      of_host += bacnet_address_same_host(l.src, *src);
    }
    if (g_later.size() >= RR_LATER || of_host >= RR_LATER_PER_HOST) {
      apdu_send_abort(src, service_data, ABORT_REASON_OUT_OF_RESOURCES);
      return;
    }
    // Ticket 0 means none, so after 4294967295 the counter steps past 0 to 1.
    rr.ticket = ++g_last_ticket ? g_last_ticket : ++g_last_ticket;
  }
  // Items fill what the requester takes, in segments when it accepts them
  // and the device can hold them for its host; the answer goes out like a
  // ReadProperty's.
  rr.limit = tsm_reply_limit_now(*src, *service_data);
  rr.overhead = Overhead(rr);
  bitstring_init(&rr.result_flags);
  rr.item_count = rr.first_sequence = 0;
  static uint8_t items[MAX_SEGMENTED_REPLY];
  const int len = info.handler(items, &rr);
  // Stored only after the encoder has returned: items handed to rr_answer_later before that would
  // find no ticket and be dropped. Address and service data are kept as copies, since the answer
  // outlives this call.
  if (rr.deferred) {
    g_later.push_back(Later{rr.ticket, *src, *service_data, rr});
    return;
  }
  Answer(src, service_data, rr, items, len);
}
