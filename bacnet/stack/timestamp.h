// BACnetDateTime (an application Date followed by an application Time) and
// the BACnetTimeStamp choice of a time [0], a sequence number [1] or a
// date-time [2].
#pragma once

#include <cstdint>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/datetime.h"

enum BACNET_TIMESTAMP_TAG : uint8_t {
  TIME_STAMP_TIME = 0,
  TIME_STAMP_SEQUENCE = 1,
  TIME_STAMP_DATETIME = 2,
};

struct BACNET_TIMESTAMP {
  uint8_t tag = TIME_STAMP_DATETIME;
  // The member that `tag` selects.
  union Value {
    Value() : dateTime{} {}
    BACNET_DATE_TIME dateTime;
    BACNET_TIME time;
    uint16_t sequenceNum;
  } value;
};

void bacapp_encode_datetime(BacnetWriter& w, const BACNET_DATE_TIME& value);
bool bacapp_decode_datetime(BacnetReader& r, BACNET_DATE_TIME* value);
// The date-time between opening and closing tag `tag`.
void bacapp_encode_context_datetime(BacnetWriter& w, uint8_t tag, const BACNET_DATE_TIME& value);
bool bacapp_decode_context_datetime(BacnetReader& r, uint8_t tag, BACNET_DATE_TIME* value);

void bacapp_encode_timestamp(BacnetWriter& w, const BACNET_TIMESTAMP& value);
bool bacapp_decode_timestamp(BacnetReader& r, BACNET_TIMESTAMP* value);
// The time stamp between opening and closing tag `tag`.
void bacapp_encode_context_timestamp(BacnetWriter& w, uint8_t tag, const BACNET_TIMESTAMP& value);
bool bacapp_decode_context_timestamp(BacnetReader& r, uint8_t tag, BACNET_TIMESTAMP* value);
