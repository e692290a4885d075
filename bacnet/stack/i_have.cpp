// I-Have encoding, decoding and broadcast.
#include "bacnet/stack/i_have.h"

#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/apdu.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/npdu.h"

// Encodes, decodes and broadcasts I-Have. The encoder and decoder must keep the same order of
// device, object and name; the sender combines the device's own number with the caller's object.
void ihave_encode_apdu(BacnetWriter& w, const BACNET_I_HAVE_DATA& data) {
  unconfirmed_request_encode_header(w, SERVICE_UNCONFIRMED_I_HAVE);
  encode_application_object_id(w, data.device_id.type, data.device_id.instance);
  encode_application_object_id(w, data.object_id.type, data.object_id.instance);
  encode_application_character_string(w, data.object_name);
}

// Decodes straight into *data, so a failed call can leave it partly overwritten; use it only when
// the result is true.
bool ihave_decode_service_request(const uint8_t* request, size_t len, BACNET_I_HAVE_DATA* data) {
  BacnetReader r(request, len);
  return decode_application_object_id(r, &data->device_id.type, &data->device_id.instance) &&
         decode_application_object_id(r, &data->object_id.type, &data->object_id.instance) &&
         decode_application_character_string(r, &data->object_name) && r.AtEnd();
}

int Send_I_Have(uint16_t object_type, uint32_t object_instance, const BACNET_CHARACTER_STRING& object_name) {
  if (!dcc_communication_enabled()) return -1;
  BACNET_I_HAVE_DATA data;
  data.device_id = BACNET_OBJECT_ID{OBJECT_DEVICE, Device_Object_Instance_Number()};
  data.object_id = BACNET_OBJECT_ID{object_type, object_instance};
  data.object_name = object_name;
  // Room for a whole APDU, because the name's length varies. A name that does not fit fails the
  // writer, and nothing is sent.
  uint8_t apdu[MAX_APDU];
  BacnetWriter w(apdu, sizeof apdu);
  ihave_encode_apdu(w, data);
  return w.ok() ? npdu_send_broadcast(apdu, w.length()) : -1;
}
