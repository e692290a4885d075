// ReadProperty.
#include "bacnet/stack/read_property.h"

#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/object_table.h"
#include "bacnet/stack/tsm.h"

// Reads one property for a requester and builds its Complex-ACK. The handler decodes the request
// into a record, points it at a static value buffer, has the object table fill that buffer, and
// copies the value into a second buffer between the ACK's tags. The value buffer is shared by
// every caller of rp_reply_buffer, so a value must be copied out before the next read. A request
// that does not decode ends in a Reject, a failed read in the answer its status asks for.
int rp_error(BACNET_READ_PROPERTY_DATA* data, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code) {
  data->error_class = error_class;
  data->error_code = error_code;
  return BACNET_STATUS_ERROR;
}

void rp_encode_text(BacnetWriter& w, std::string_view text) {
  BACNET_CHARACTER_STRING cs;
  if (!characterstring_init_ansi(&cs, text)) return w.Fail();
  encode_application_character_string(w, cs);
}

uint8_t* rp_reply_buffer() {
  static uint8_t buffer[BACNET_REPLY_BUFFER_SIZE];
  return buffer;
}

// Decodes into a local record and copies it out only once Finish has accepted the end of the
// request, so a refused request leaves `data` as it was.
bool rp_decode_service_request(RequestReader& in, BACNET_READ_PROPERTY_DATA* data) {
  BACNET_READ_PROPERTY_DATA d;
  if (!in.ContextObjectId(0, &d.object_type, &d.object_instance) || !in.ContextEnumerated(1, &d.object_property)) {
    return false;
  }
  if (in.NextIsContext(2) && !in.ContextUnsigned(2, &d.array_index)) return false;
  if (!in.Finish()) return false;
  *data = d;
  return true;
}

void rp_ack_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_READ_PROPERTY_DATA& data, size_t value_len) {
  complex_ack_encode_header(w, invoke_id, SERVICE_CONFIRMED_READ_PROPERTY);
  encode_context_object_id(w, 0, data.object_type, data.object_instance);
  encode_context_enumerated(w, 1, data.object_property);
  if (data.array_index != BACNET_ARRAY_ALL) encode_context_unsigned(w, 2, data.array_index);
  encode_opening_tag(w, 3);
  w.Put(data.application_data, value_len);
  encode_closing_tag(w, 3);
}

void handler_read_property(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                           const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_READ_PROPERTY_DATA rp;
  if (!rp_decode_service_request(in, &rp)) {
    apdu_send_reject(src, service_data, in.reject_reason());
    return;
  }
  // Replaced before the read, so the ACK too names the device's real instance instead of the
  // wildcard.
  if (rp.object_type == OBJECT_DEVICE && rp.object_instance == BACNET_MAX_INSTANCE) {
    rp.object_instance = Device_Object_Instance_Number();
  }
  rp.application_data = rp_reply_buffer();
  rp.application_data_len = BACNET_REPLY_BUFFER_SIZE;
  const int len = Device_Read_Property(&rp);
  if (len > 0 && static_cast<size_t>(len) > rp.application_data_len) {
    apdu_send_abort(src, service_data, ABORT_REASON_OTHER);  // an object claiming more than its room
    return;
  }
  // Zero is a success: the ACK then goes out with nothing between its value tags.
  if (len < 0) {
    apdu_send_failure(src, service_data, SERVICE_CONFIRMED_READ_PROPERTY, len, rp.error_class, rp.error_code);
    return;
  }
  uint8_t* apdu = apdu_reply_buffer();
  BacnetWriter w(apdu, MAX_SEGMENTED_REPLY);
  rp_ack_encode_apdu(w, service_data->invoke_id, rp, static_cast<size_t>(len));
  if (!w.ok()) {
    apdu_send_abort(src, service_data, ABORT_REASON_APDU_TOO_LONG);
    return;
  }
  apdu_send_reply(src, service_data, apdu, w.length());
}
