// ReadPropertyMultiple.
#include "bacnet/stack/read_property_multiple.h"

#include <algorithm>

#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/object_table.h"
#include "bacnet/stack/request_reader.h"
#include "bacnet/stack/tsm.h"

namespace {

// A read that ends the whole answer (an abort or a reject it asked for).
struct Refusal {
  int status = BACNET_STATUS_OK;
  BACNET_ERROR_CODE code = ERROR_CODE_OTHER;
  // The answer outgrew what the requester takes.
  bool too_long = false;
};

// One readResult: the property, its index, and its value or its error.
Refusal EncodeResult(BacnetWriter& w, uint16_t type, uint32_t instance, uint32_t property, uint32_t index) {
  BACNET_READ_PROPERTY_DATA rp;
  rp.object_type = type;
  rp.object_instance = instance;
  rp.object_property = property;
  rp.array_index = index;
  rp.application_data = rp_reply_buffer();
  rp.application_data_len = BACNET_REPLY_BUFFER_SIZE;
  const int len = Device_Read_Property(&rp);
  if (len == BACNET_STATUS_ABORT || len == BACNET_STATUS_REJECT) return {len, rp.error_code};
  if (len > 0 && static_cast<size_t>(len) > rp.application_data_len) {
    return {BACNET_STATUS_ABORT, ERROR_CODE_ABORT_OTHER};
  }
  encode_context_enumerated(w, 2, property);
  if (index != BACNET_ARRAY_ALL) encode_context_unsigned(w, 3, index);
  if (len >= 0) {
    encode_opening_tag(w, 4);
    w.Put(rp.application_data, static_cast<size_t>(len));
    encode_closing_tag(w, 4);
  } else {
    encode_opening_tag(w, 5);
    encode_application_enumerated(w, rp.error_class);
    encode_application_enumerated(w, rp.error_code);
    encode_closing_tag(w, 5);
  }
  // Past the requester's room: the rest need not be read.
  if (!w.ok()) return {BACNET_STATUS_ABORT, ERROR_CODE_ABORT_OTHER, true};
  return {};
}

// The results of one property reference; ALL, REQUIRED and OPTIONAL expand
// through the type's lists.
Refusal EncodeReference(BacnetWriter& w, uint16_t type, uint32_t instance, uint32_t property, uint32_t index) {
  if (property != PROP_ALL && property != PROP_REQUIRED && property != PROP_OPTIONAL) {
    return EncodeResult(w, type, instance, property, index);
  }
  if (!Device_Valid_Object_Id(type, instance)) {
    encode_context_enumerated(w, 2, property);
    encode_opening_tag(w, 5);
    encode_application_enumerated(w, ERROR_CLASS_OBJECT);
    encode_application_enumerated(w, ERROR_CODE_UNKNOWN_OBJECT);
    encode_closing_tag(w, 5);
    return {};
  }
  BACNET_PROPERTY_LISTS lists;
  Device_Objects_Property_List(type, &lists);
  const BACNET_PROPERTY_LIST* chosen[3] = {};
  if (property != PROP_OPTIONAL) chosen[0] = &lists.required;
  if (property != PROP_REQUIRED) chosen[1] = &lists.optional;
  if (property == PROP_ALL) chosen[2] = &lists.proprietary;
  for (const BACNET_PROPERTY_LIST* list : chosen) {
    if (list == nullptr) continue;
    for (unsigned i = 0; i < list->count; ++i) {
      const Refusal refusal = EncodeResult(w, type, instance, static_cast<uint32_t>(list->list[i]), BACNET_ARRAY_ALL);
      if (refusal.status != BACNET_STATUS_OK) return refusal;
    }
  }
  return {};
}

// The ACK's readAccessResults for the request in `in`.
Refusal EncodeResults(RequestReader& in, BacnetWriter& w) {
  do {
    uint16_t type;
    uint32_t instance;
    if (!in.ContextObjectId(0, &type, &instance) || !in.Opening(1)) return {};
    if (type == OBJECT_DEVICE && instance == BACNET_MAX_INSTANCE) instance = Device_Object_Instance_Number();
    encode_context_object_id(w, 0, type, instance);
    encode_opening_tag(w, 1);
    do {
      uint32_t property, index = BACNET_ARRAY_ALL;
      if (!in.ContextEnumerated(0, &property)) return {};
      if (in.NextIsContext(1) && !in.ContextUnsigned(1, &index)) return {};
      const Refusal refusal = EncodeReference(w, type, instance, property, index);
      if (refusal.status != BACNET_STATUS_OK) return refusal;
    } while (in.ok() && !in.NextIsClosing(1));
    if (!in.Closing(1)) return {};
    encode_closing_tag(w, 1);
  } while (!in.AtEnd() && in.ok());
  in.Finish();
  return {};
}

}  // namespace

void handler_read_property_multiple(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                    const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  // The answer is encoded up to what the requester takes, in segments when
  // it accepts them and the device can hold them for its host, and goes
  // out like a ReadProperty's.
  uint8_t* apdu = apdu_reply_buffer();
  const size_t limit = tsm_reply_limit_now(*src, *service_data);
  BacnetWriter w(apdu, limit);
  complex_ack_encode_header(w, service_data->invoke_id, SERVICE_CONFIRMED_READ_PROP_MULTIPLE);
  const Refusal refusal = EncodeResults(in, w);
  const uint8_t too_long = limit < tsm_reply_limit(*service_data)      ? ABORT_REASON_OUT_OF_RESOURCES
                           : service_data->segmented_response_accepted ? ABORT_REASON_APDU_TOO_LONG
                                                                       : ABORT_REASON_SEGMENTATION_NOT_SUPPORTED;
  if (!in.ok()) {
    apdu_send_reject(src, service_data, in.reject_reason());
  } else if (refusal.too_long || !w.ok()) {
    apdu_send_abort(src, service_data, too_long);
  } else if (refusal.status != BACNET_STATUS_OK) {
    apdu_send_failure(src, service_data, SERVICE_CONFIRMED_READ_PROP_MULTIPLE, refusal.status, ERROR_CLASS_SERVICES,
                      refusal.code);
  } else {
    apdu_send_reply(src, service_data, apdu, w.length());
  }
}
