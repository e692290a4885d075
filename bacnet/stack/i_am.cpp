// I-Am encoding, decoding and broadcast.
#include "bacnet/stack/i_am.h"

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/device_iface.h"

// Encodes, decodes and broadcasts the I-Am announcement. Send_I_Am adds only the communication
// check and then goes through iam_answer_who_is, which fills the record, encodes it on the stack
// and broadcasts it.
void iam_encode_apdu(BacnetWriter& w, const BACNET_I_AM_DATA& data) {
  unconfirmed_request_encode_header(w, SERVICE_UNCONFIRMED_I_AM);
  encode_application_object_id(w, OBJECT_DEVICE, data.device_id);
  encode_application_unsigned(w, data.max_apdu);
  encode_application_enumerated(w, data.segmentation);
  encode_application_unsigned(w, data.vendor_id);
}

bool iam_decode_service_request(const uint8_t* request, size_t len, BACNET_I_AM_DATA* data) {
  BacnetReader r(request, len);
  uint16_t type;
  // Decoded into a local record, so *data stays unchanged when a value is wrong or octets are left
  // over.
  BACNET_I_AM_DATA d;
  if (!decode_application_object_id(r, &type, &d.device_id) || type != OBJECT_DEVICE ||
      !decode_application_unsigned(r, &d.max_apdu) || !decode_application_enumerated(r, &d.segmentation) ||
      !decode_application_unsigned(r, &d.vendor_id) || !r.AtEnd()) {
    return false;
  }
  *data = d;
  return true;
}

int Send_I_Am() { return dcc_communication_enabled() ? iam_answer_who_is() : -1; }

int iam_answer_who_is() {
  // At most 22 octets are needed: 2 of header, 5 of object identifier and up to 5 for each of the
  // three 32-bit values.
  uint8_t apdu[32];
  BacnetWriter w(apdu, sizeof apdu);
  BACNET_I_AM_DATA data;
  data.device_id = Device_Object_Instance_Number();
  data.max_apdu = MAX_APDU;
  data.segmentation = BACNET_SEGMENTATION_BUILT;
  data.vendor_id = Device_Vendor_Identifier();
  iam_encode_apdu(w, data);
  return w.ok() ? npdu_send_broadcast(apdu, w.length()) : -1;
}
