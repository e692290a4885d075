// Event notifications.
#include "bacnet/stack/event.h"

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/tsm.h"

namespace {

// Encodes event notifications and sends them confirmed or unconfirmed. Both APDU encoders write
// their own header and then share one service-request encoder, which adds the event values last.
// The Send functions pass these encoders as callbacks, and for confirmed requests the transaction
// layer supplies the invoke id. An unsupported choice only marks the writer as failed, so whoever
// owns the writer must check it before using the octets.
void EncodePropertyState(BacnetWriter& w, const BACNET_PROPERTY_STATE& state) {
  if (state.tag != PROP_STATE_BINARY_VALUE && state.tag != PROP_STATE_EVENT_STATE) return w.Fail();
  encode_context_enumerated(w, state.tag, state.state);
}

// The event type doubles as the inner context tag: a change of state (1) is written as opening 12,
// opening 1, the values, closing 1, closing 12.
void EncodeEventValues(BacnetWriter& w, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  encode_opening_tag(w, 12);
  encode_opening_tag(w, data.eventType);
  switch (data.eventType) {
    case EVENT_CHANGE_OF_BITSTRING:
      encode_context_bitstring(w, 0, data.changeOfBitstring.referencedBitString);
      encode_context_bitstring(w, 1, data.changeOfBitstring.statusFlags);
      break;
    case EVENT_CHANGE_OF_STATE:
      // The property state is itself a tagged choice, so it needs a wrapper: an event state goes
      // out as opening 0, the value under tag 8, closing 0.
      encode_opening_tag(w, 0);
      EncodePropertyState(w, data.changeOfState.newState);
      encode_closing_tag(w, 0);
      encode_context_bitstring(w, 1, data.changeOfState.statusFlags);
      break;
    case EVENT_OUT_OF_RANGE:
      encode_context_real(w, 0, data.outOfRange.exceedingValue);
      encode_context_bitstring(w, 1, data.outOfRange.statusFlags);
      encode_context_real(w, 2, data.outOfRange.deadband);
      encode_context_real(w, 3, data.outOfRange.exceededLimit);
      break;
    // Tags 12 and eventType stay open here, so the output is unusable and the failed writer has to
    // say so.
    default: return w.Fail();
  }
  encode_closing_tag(w, data.eventType);
  encode_closing_tag(w, 12);
}

}  // namespace

void event_status_flags(BACNET_BIT_STRING* flags, bool in_alarm, bool fault, bool overridden, bool out_of_service) {
  bitstring_init(flags);
  // Each bit is set even when false, so that the string covers all four flags instead of ending at
  // the last true one.
  bitstring_set_bit(flags, STATUS_FLAG_IN_ALARM, in_alarm);
  bitstring_set_bit(flags, STATUS_FLAG_FAULT, fault);
  bitstring_set_bit(flags, STATUS_FLAG_OVERRIDDEN, overridden);
  bitstring_set_bit(flags, STATUS_FLAG_OUT_OF_SERVICE, out_of_service);
}

void event_notify_encode_service_request(BacnetWriter& w, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  encode_context_unsigned(w, 0, data.processIdentifier);
  encode_context_object_id(w, 1, data.initiatingObjectIdentifier.type, data.initiatingObjectIdentifier.instance);
  encode_context_object_id(w, 2, data.eventObjectIdentifier.type, data.eventObjectIdentifier.instance);
  bacapp_encode_context_timestamp(w, 3, data.timeStamp);
  encode_context_unsigned(w, 4, data.notificationClass);
  encode_context_unsigned(w, 5, data.priority);
  encode_context_enumerated(w, 6, data.eventType);
  if (data.hasMessageText) encode_context_character_string(w, 7, data.messageText);
  encode_context_enumerated(w, 8, data.notifyType);
  // Every notify type but the acknowledgement counts as alarm or event. An acknowledgement goes
  // from tag 8 straight to tag 11 and ends there.
  const bool alarm_or_event = data.notifyType != NOTIFY_ACK_NOTIFICATION;
  if (alarm_or_event) {
    encode_context_boolean(w, 9, data.ackRequired);
    encode_context_enumerated(w, 10, data.fromState);
  }
  encode_context_enumerated(w, 11, data.toState);
  if (alarm_or_event) EncodeEventValues(w, data);
}

void cevent_notify_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  confirmed_request_encode_header(w, invoke_id, SERVICE_CONFIRMED_EVENT_NOTIFICATION);
  event_notify_encode_service_request(w, data);
}

void uevent_notify_encode_apdu(BacnetWriter& w, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  unconfirmed_request_encode_header(w, SERVICE_UNCONFIRMED_EVENT_NOTIFICATION);
  event_notify_encode_service_request(w, data);
}

int Send_UEvent_Notify(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  return apdu_send_unconfirmed(dest, [&](BacnetWriter& w) { uevent_notify_encode_apdu(w, data); });
}

// The encoder captures data by reference, so it can be run only while the caller's record is
// alive.
uint8_t Send_CEvent_Notify(uint32_t device_id, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  return tsm_request_to_device(
      device_id, [&](BacnetWriter& w, uint8_t invoke_id) { cevent_notify_encode_apdu(w, invoke_id, data); }, false);
}

uint8_t Send_CEvent_Notify_Address(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data) {
  return tsm_request_to_address(
      dest, [&](BacnetWriter& w, uint8_t invoke_id) { cevent_notify_encode_apdu(w, invoke_id, data); }, false);
}
