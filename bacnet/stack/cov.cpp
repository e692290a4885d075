// COV notifications, SubscribeCOV and BACnetCOVSubscription.
#include "bacnet/stack/cov.h"

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/tsm.h"

namespace {

// Builds COV notifications around one shared body encoder. The confirmed and unconfirmed APDU
// encoders each put their header in front of that body, and the send functions wrap them in
// callbacks for the transaction or unconfirmed sender, which supplies the writer and, when
// confirmed, the invoke id. The SubscribeCOV decoder and the subscription encoder work
// independently of that path. Nothing is stored here between calls.
void EncodePropertyValue(BacnetWriter& w, const BACNET_PROPERTY_VALUE& value) {
  encode_context_enumerated(w, 0, value.property_identifier);
  // Index and priority are optional on the wire: BACNET_ARRAY_ALL and priority 0 mean that the
  // field is left out.
  if (value.property_array_index != BACNET_ARRAY_ALL) encode_context_unsigned(w, 1, value.property_array_index);
  encode_opening_tag(w, 2);
  bacapp_encode_application_data(w, value.value);
  encode_closing_tag(w, 2);
  if (value.priority != 0) encode_context_unsigned(w, 3, value.priority);
}

}  // namespace

void cov_notify_encode_service_request(BacnetWriter& w, const BACNET_COV_DATA& data) {
  encode_context_unsigned(w, 0, data.subscriberProcessIdentifier);
  encode_context_object_id(w, 1, OBJECT_DEVICE, data.initiatingDeviceIdentifier);
  encode_context_object_id(w, 2, data.monitoredObjectIdentifier.type, data.monitoredObjectIdentifier.instance);
  encode_context_unsigned(w, 3, data.timeRemaining);
  encode_opening_tag(w, 4);
  // A null list still produces the opening and closing tag 4, with nothing between them.
  for (const BACNET_PROPERTY_VALUE* value = data.listOfValues; value; value = value->next) {
    EncodePropertyValue(w, *value);
  }
  encode_closing_tag(w, 4);
}

void ccov_notify_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_COV_DATA& data) {
  confirmed_request_encode_header(w, invoke_id, SERVICE_CONFIRMED_COV_NOTIFICATION);
  cov_notify_encode_service_request(w, data);
}

void ucov_notify_encode_apdu(BacnetWriter& w, const BACNET_COV_DATA& data) {
  unconfirmed_request_encode_header(w, SERVICE_UNCONFIRMED_COV_NOTIFICATION);
  cov_notify_encode_service_request(w, data);
}

int Send_UCOV_Notify(const BACNET_ADDRESS& dest, const BACNET_COV_DATA& data) {
  return apdu_send_unconfirmed(dest, [&](BacnetWriter& w) { ucov_notify_encode_apdu(w, data); });
}

uint8_t Send_CCOV_Notify(const BACNET_ADDRESS& dest, const BACNET_COV_DATA& data) {
  return tsm_request_to_address(
      dest, [&](BacnetWriter& w, uint8_t invoke_id) { ccov_notify_encode_apdu(w, invoke_id, data); }, true);
}

uint8_t Send_CCOV_Notify_Device(uint32_t device_id, const BACNET_COV_DATA& data) {
  return tsm_request_to_device(
      device_id, [&](BacnetWriter& w, uint8_t invoke_id) { ccov_notify_encode_apdu(w, invoke_id, data); }, true);
}

bool cov_subscribe_decode_service_request(RequestReader& in, BACNET_SUBSCRIBE_COV_DATA* data) {
  // Filled locally, so a refused request leaves the caller's record as it was.
  BACNET_SUBSCRIBE_COV_DATA d;
  if (!in.ContextUnsigned(0, &d.subscriberProcessIdentifier) ||
      !in.ContextObjectId(1, &d.monitoredObjectIdentifier.type, &d.monitoredObjectIdentifier.instance)) {
    return false;
  }
  // The absence of [2] alone makes a cancellation. Tags 0, 1 cancel; tags 0, 1, 2 subscribe with
  // lifetime 0, which is indefinite; tags 0, 1, 3 are refused, because a lifetime needs [2].
  d.cancellationRequest = !in.NextIsContext(2);
  if (!d.cancellationRequest) {
    if (!in.ContextBoolean(2, &d.issueConfirmedNotifications)) return false;
    if (in.NextIsContext(3) && !in.ContextUnsigned(3, &d.lifetime)) return false;
  } else if (in.NextIsContext(3)) {
    return in.Refuse(REJECT_REASON_MISSING_REQUIRED_PARAMETER);
  }
  if (!in.Finish()) return false;
  *data = d;
  return true;
}

void cov_subscription_encode(BacnetWriter& w, const BACNET_COV_SUBSCRIPTION& subscription) {
  encode_opening_tag(w, 0);
  // The repeated tag 0 is two nesting levels: the outer one holds recipient and process
  // identifier, the inner one only the recipient, whose address form is [1]. The inner level must
  // close before the process identifier is written.
  encode_opening_tag(w, 0);
  encode_opening_tag(w, 1);
  encode_bacnet_address(w, subscription.recipient);
  encode_closing_tag(w, 1);
  encode_closing_tag(w, 0);
  encode_context_unsigned(w, 1, subscription.processIdentifier);
  encode_closing_tag(w, 0);
  encode_opening_tag(w, 1);
  encode_context_object_id(w, 0, subscription.monitoredObject.type, subscription.monitoredObject.instance);
  // The subscription record has no property field, so the reference is fixed to Present_Value.
  encode_context_enumerated(w, 1, PROP_PRESENT_VALUE);
  encode_closing_tag(w, 1);
  encode_context_boolean(w, 2, subscription.issueConfirmedNotifications);
  encode_context_unsigned(w, 3, subscription.timeRemaining);
}
