// AcknowledgeAlarm: the request's codec. The server's handler decides
// through its own callback.
#pragma once

#include <cstdint>

#include "bacnet/stack/request_reader.h"
#include "bacnet/stack/timestamp.h"

struct BACNET_ALARM_ACK_DATA {
  uint32_t ackProcessIdentifier = 0;
  BACNET_OBJECT_ID eventObjectIdentifier;
  // Taken as sent: the handler checks it against the object's states.
  uint32_t eventStateAcked = 0;
  BACNET_TIMESTAMP eventTimeStamp;
  BACNET_CHARACTER_STRING ackSource;
  BACNET_TIMESTAMP ackTimeStamp;
};

// The request after the service choice: acknowledgingProcessIdentifier
// [0], eventObjectIdentifier [1], eventStateAcknowledged [2], timeStamp
// [3], acknowledgmentSource [4], timeOfAcknowledgment [5].
bool alarm_ack_decode_service_request(RequestReader& in, BACNET_ALARM_ACK_DATA* data);
// The same request, for peers in tests and the fuzzer's corpus.
void alarm_ack_encode_service_request(BacnetWriter& w, const BACNET_ALARM_ACK_DATA& data);
