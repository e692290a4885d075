// GetAlarmSummary: the Complex-ACK's header and its entries. The server's
// handler asks its callback for the entries.
#pragma once

#include <cstdint>

#include "bacnet/stack/bacdcode.h"

struct BACNET_GET_ALARM_SUMMARY_DATA {
  BACNET_OBJECT_ID objectIdentifier;
  uint8_t alarmState = EVENT_STATE_NORMAL;
  // Bits TRANSITION_TO_OFFNORMAL, _TO_FAULT and _TO_NORMAL; always sent as
  // three bits.
  BACNET_BIT_STRING acknowledgedTransitions;
};

// The Complex-ACK's header.
void get_alarm_summary_ack_encode_apdu_init(BacnetWriter& w, uint8_t invoke_id);
// One entry: object identifier, alarm state (enumerated) and the
// acknowledged transitions, each application-tagged.
void get_alarm_summary_ack_encode_apdu_data(BacnetWriter& w, const BACNET_GET_ALARM_SUMMARY_DATA& entry);
