// WriteProperty and the validators of written values.
#include "bacnet/stack/write_property.h"

#include <algorithm>
#include <cstring>

#include "bacnet/stack/object_table.h"
#include "bacnet/stack/write_order.h"

// Turns a WriteProperty request into a write on the object table and answers it with Simple-ACK,
// Error or Reject, at once or after a deferred outcome. The handler checks the request, lets the
// write order queue it if another write is pending, and otherwise passes it to the runner, which
// the write order may also call later with the stored octets. The validators let an object's write
// check a decoded value and leave the error to report in the same record the refusal reads.
bool wp_decode_service_request(RequestReader& in, BACNET_WRITE_PROPERTY_DATA* data) {
  BACNET_WRITE_PROPERTY_DATA& d = *data;
  d = BACNET_WRITE_PROPERTY_DATA{};
  if (!in.ContextObjectId(0, &d.object_type, &d.object_instance) || !in.ContextEnumerated(1, &d.object_property)) {
    return false;
  }
  if (in.NextIsContext(2) && !in.ContextUnsigned(2, &d.array_index)) return false;
  return wp_decode_value(in, 3, data) && wp_decode_priority(in, 4, data) && in.Finish();
}

bool wp_decode_value(RequestReader& in, uint8_t tag, BACNET_WRITE_PROPERTY_DATA* data) {
  BacnetReader value(nullptr, 0);
  if (!in.Enclosed(tag, &value)) return false;
  // An APDU of the data link's largest datagram can hold a little more.
  if (value.remaining() > sizeof data->application_data) return in.Refuse(REJECT_REASON_BUFFER_OVERFLOW);
  data->application_data_len = value.remaining();
  // An empty value is accepted with length 0, and the copy is skipped because its source pointer
  // need not be valid then.
  if (data->application_data_len > 0) memcpy(data->application_data, value.current(), data->application_data_len);
  return true;
}

bool wp_decode_priority(RequestReader& in, uint8_t tag, BACNET_WRITE_PROPERTY_DATA* data) {
  // An absent priority leaves the record's default in place.
  if (!in.NextIsContext(tag)) return true;
  uint32_t priority;
  // Checked before narrowing to an octet: 256 would otherwise be stored as 0.
  if (!in.ContextUnsigned(tag, &priority) || !in.InRange(priority <= 0xFF)) return false;
  data->priority = static_cast<uint8_t>(priority);
  return true;
}

namespace {

// Also called by wp_complete, when a deferred write fails later.
void RefuseWriteProperty(BACNET_ADDRESS* src, const BACNET_CONFIRMED_SERVICE_DATA* data,
                         const BACNET_WRITE_PROPERTY_DATA& failed) {
  apdu_send_error(src, data, SERVICE_CONFIRMED_WRITE_PROPERTY, failed.error_class, failed.error_code);
}

// The request's one write (resume 0), or its answer once the write is done.
void RunWriteProperty(const uint8_t* request, uint16_t request_len, BACNET_ADDRESS* src,
                      const BACNET_CONFIRMED_SERVICE_DATA* data, unsigned resume) {
  // A write deferred at index 0 is resumed with 1, which is past the only write, so all that
  // remains is the answer.
  if (resume > 0) {
    apdu_send_simple_ack(src, data, SERVICE_CONFIRMED_WRITE_PROPERTY);
    return;
  }
  // Decoded again here because a queued request comes back only as its octets.
  RequestReader in(request, request_len);
  BACNET_WRITE_PROPERTY_DATA wp;
  if (!wp_decode_service_request(in, &wp)) {
    apdu_send_reject(src, data, in.reject_reason());
    return;
  }
  const bool ok = Device_Write_Property(&wp);
  // Tested before the result, since wp_defer returns false and the write would otherwise be
  // answered as an error.
  if (wp.deferred) {
    wp_request_deferred(request, request_len, *src, *data, RunWriteProperty, RefuseWriteProperty, wp, 0);
  } else if (ok) {
    apdu_send_simple_ack(src, data, SERVICE_CONFIRMED_WRITE_PROPERTY);
  } else {
    RefuseWriteProperty(src, data, wp);
  }
}

}  // namespace

void handler_write_property(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                            const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_WRITE_PROPERTY_DATA wp;
  // Decoding first rejects a malformed request at once instead of queueing it.
  if (!wp_decode_service_request(in, &wp)) {
    apdu_send_reject(src, service_data, in.reject_reason());
    return;
  }
  if (wp_request_waits(service_request, service_len, src, service_data, RunWriteProperty, RefuseWriteProperty)) {
    return;
  }
  RunWriteProperty(service_request, service_len, src, service_data, 0);
}

namespace {

bool Refuse(BACNET_WRITE_PROPERTY_DATA* data, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  data->error_class = error_class;
  data->error_code = error_code;
  return false;
}

}  // namespace

bool write_property_type_valid(BACNET_WRITE_PROPERTY_DATA* data, const BACNET_APPLICATION_DATA_VALUE& value,
                               uint8_t expected_tag) {
  // Refuse returns false, so a mismatch sets the error and yields the result in one expression.
  return value.tag == expected_tag || Refuse(data, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE);
}

bool write_property_string_valid(BACNET_WRITE_PROPERTY_DATA* data, const BACNET_APPLICATION_DATA_VALUE& value,
                                 size_t max_len, bool empty_allowed) {
  // The type must match before the character string member is read.
  if (!write_property_type_valid(data, value, BACNET_APPLICATION_TAG_CHARACTER_STRING)) return false;
  const BACNET_CHARACTER_STRING& text = value.type.Character_String;
  if (text.encoding != CHARACTER_ANSI_X34) {
    return Refuse(data, ERROR_CLASS_PROPERTY, ERROR_CODE_CHARACTER_SET_NOT_SUPPORTED);
  }
  const std::string_view view = characterstring_view(text);
  // With max_len 8, 8 octets pass and 9 are refused; 0 skips this check.
  if (max_len > 0 && view.size() > max_len) {
    return Refuse(data, ERROR_CLASS_RESOURCES, ERROR_CODE_NO_SPACE_TO_WRITE_PROPERTY);
  }
  const bool control = std::any_of(view.begin(), view.end(), [](char c) {
    // Where char is signed, octets from 0x80 up would be negative and count as control characters
    // without this cast.
    const auto octet = static_cast<unsigned char>(c);
    return octet < 0x20 || octet == 0x7F;
  });
  if ((view.empty() && !empty_allowed) || control) {
    return Refuse(data, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  return true;
}

bool wp_error(BACNET_WRITE_PROPERTY_DATA* data, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  data->error_class = error_class;
  data->error_code = error_code;
  return false;
}
