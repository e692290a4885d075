// WritePropertyMultiple.
#include "bacnet/stack/write_property_multiple.h"

#include "bacnet/stack/object_table.h"
#include "bacnet/stack/write_order.h"

namespace {

// Decodes the request's writes one by one into `wp` and hands each to
// `each`, until it answers false or the request ends. False when the
// request is malformed (the reason is in `in`) or `each` stopped.
template <typename Each>
bool ForEachWrite(RequestReader& in, BACNET_WRITE_PROPERTY_DATA* wp, Each each) {
  // Both loops test at the bottom, so the request is made to hold at least one object, and each
  // object at least one property.
  do {
    uint16_t type;
    uint32_t instance;
    if (!in.ContextObjectId(0, &type, &instance) || !in.Opening(1)) return false;
    do {
      *wp = BACNET_WRITE_PROPERTY_DATA{};
      // The reset above clears the whole write, so no array index or error is carried over from
      // the previous property; the object has to be set again for each one.
      wp->object_type = type;
      wp->object_instance = instance;
      if (!in.ContextEnumerated(0, &wp->object_property)) return false;
      if (in.NextIsContext(1) && !in.ContextUnsigned(1, &wp->array_index)) return false;
      // The order matters: `each` sees a write once its value and priority are decoded. When it
      // answers false, `wp` still holds that write and whatever `each` stored in it, which is how
      // the caller learns the failed object, property and error.
      if (!wp_decode_value(in, 2, wp) || !wp_decode_priority(in, 3, wp) || !each(wp)) return false;
    } while (in.ok() && !in.NextIsClosing(1));
    if (!in.Closing(1)) return false;
  } while (!in.AtEnd() && in.ok());
  return in.Finish();
}

}  // namespace

void wpm_error_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_WRITE_PROPERTY_DATA& failed) {
  w.Put(PDU_TYPE_ERROR);
  w.Put(invoke_id);
  w.Put(SERVICE_CONFIRMED_WRITE_PROP_MULTIPLE);
  encode_opening_tag(w, 0);
  encode_application_enumerated(w, failed.error_class);
  encode_application_enumerated(w, failed.error_code);
  encode_closing_tag(w, 0);
  encode_opening_tag(w, 1);
  encode_context_object_id(w, 0, failed.object_type, failed.object_instance);
  encode_context_enumerated(w, 1, failed.object_property);
  if (failed.array_index != BACNET_ARRAY_ALL) encode_context_unsigned(w, 2, failed.array_index);
  encode_closing_tag(w, 1);
}

namespace {

void RefuseWritePropertyMultiple(BACNET_ADDRESS* src, const BACNET_CONFIRMED_SERVICE_DATA* data,
                                 const BACNET_WRITE_PROPERTY_DATA& failed) {
  uint8_t apdu[MAX_APDU];
  BacnetWriter w(apdu, sizeof apdu);
  wpm_error_encode_apdu(w, data->invoke_id, failed);
  if (w.ok()) apdu_send_reply(src, data, apdu, w.length());
}

// The request's writes from the `resume`-th on (those before it are done).
void RunWritePropertyMultiple(const uint8_t* request, uint16_t request_len, BACNET_ADDRESS* src,
                              const BACNET_CONFIRMED_SERVICE_DATA* data, unsigned resume) {
  RequestReader in(request, request_len);
  BACNET_WRITE_PROPERTY_DATA wp;
  unsigned index = 0;
  bool deferred = false;
  // `index` counts the writes skipped or finished. With `resume` 2, writes 0 and 1 are decoded but
  // not run again, and write 2 is the first to reach the object table. A deferred write is not
  // counted, so `index` then names it as the place to resume.
  const bool ok = ForEachWrite(in, &wp, [&](BACNET_WRITE_PROPERTY_DATA* write) {
    if (index < resume) {
      ++index;
      return true;
    }
    const bool written = Device_Write_Property(write);
    deferred = write->deferred;
    if (!deferred) ++index;
    return written && !deferred;
  });
  // Tested before the error branch, because `ok` is false for a deferred write as well.
  if (deferred) {
    wp_request_deferred(request, request_len, *src, *data, RunWritePropertyMultiple, RefuseWritePropertyMultiple, wp,
                        index);
  } else if (ok) {
    apdu_send_simple_ack(src, data, SERVICE_CONFIRMED_WRITE_PROP_MULTIPLE);
  } else {
    RefuseWritePropertyMultiple(src, data, wp);
  }
}

}  // namespace

void handler_write_property_multiple(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                     const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  BACNET_WRITE_PROPERTY_DATA wp;
  RequestReader check(service_request, service_len);
  // A dry run through the same decoder, with a callback that accepts each write, so a malformed
  // last property is found before the first one is written.
  if (!ForEachWrite(check, &wp, [](BACNET_WRITE_PROPERTY_DATA*) { return true; })) {
    apdu_send_reject(src, service_data, check.reject_reason());
    return;
  }
  if (wp_request_waits(service_request, service_len, src, service_data, RunWritePropertyMultiple,
                       RefuseWritePropertyMultiple)) {
    return;
  }
  RunWritePropertyMultiple(service_request, service_len, src, service_data, 0);
}
