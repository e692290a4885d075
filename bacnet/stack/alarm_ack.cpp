// AcknowledgeAlarm.
#include "bacnet/stack/alarm_ack.h"

// Decodes into a local copy and assigns *data only after the last field and Finish succeed, so a
// failed decode leaves the caller's record as it was. The chain stops at the first field that
// fails; its calls must stay in tag order, 0 to 5.
bool alarm_ack_decode_service_request(RequestReader& in, BACNET_ALARM_ACK_DATA* data) {
  BACNET_ALARM_ACK_DATA d;
  if (!in.ContextUnsigned(0, &d.ackProcessIdentifier) ||
      !in.ContextObjectId(1, &d.eventObjectIdentifier.type, &d.eventObjectIdentifier.instance) ||
      !in.ContextEnumerated(2, &d.eventStateAcked) || !in.ContextTimeStamp(3, &d.eventTimeStamp) ||
      !in.ContextCharacterString(4, &d.ackSource) || !in.ContextTimeStamp(5, &d.ackTimeStamp) || !in.Finish()) {
    return false;
  }
  *data = d;
  return true;
}

// Writes the six tags that the decoder above reads, so the two must change together.
void alarm_ack_encode_service_request(BacnetWriter& w, const BACNET_ALARM_ACK_DATA& data) {
  encode_context_unsigned(w, 0, data.ackProcessIdentifier);
  encode_context_object_id(w, 1, data.eventObjectIdentifier.type, data.eventObjectIdentifier.instance);
  encode_context_enumerated(w, 2, data.eventStateAcked);
  bacapp_encode_context_timestamp(w, 3, data.eventTimeStamp);
  encode_context_character_string(w, 4, data.ackSource);
  bacapp_encode_context_timestamp(w, 5, data.ackTimeStamp);
}
