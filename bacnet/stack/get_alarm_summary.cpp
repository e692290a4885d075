// GetAlarmSummary.
#include "bacnet/stack/get_alarm_summary.h"

#include "bacnet/stack/apdu.h"

// Writes a GetAlarmSummary answer in steps: the header once, then one call per entry on the same
// writer, with no count or closing tag around the entries.
void get_alarm_summary_ack_encode_apdu_init(BacnetWriter& w, uint8_t invoke_id) {
  complex_ack_encode_header(w, invoke_id, SERVICE_CONFIRMED_GET_ALARM_SUMMARY);
}

void get_alarm_summary_ack_encode_apdu_data(BacnetWriter& w, const BACNET_GET_ALARM_SUMMARY_DATA& entry) {
  encode_application_object_id(w, entry.objectIdentifier.type, entry.objectIdentifier.instance);
  encode_application_enumerated(w, entry.alarmState);
  BACNET_BIT_STRING transitions;
  bitstring_init(&transitions);
  // Copies just these three bits, so others in the stored string are not sent.
  for (unsigned bit : {TRANSITION_TO_OFFNORMAL, TRANSITION_TO_FAULT, TRANSITION_TO_NORMAL}) {
    bitstring_set_bit(&transitions, bit, bitstring_bit(entry.acknowledgedTransitions, bit));
  }
  encode_application_bitstring(w, transitions);
}
