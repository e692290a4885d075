// Date-times and time stamps on the wire.
#include "bacnet/stack/timestamp.h"

// Writes and reads date-times and the time stamp choice, bare or between an opening and a closing
// context tag. The wrapped forms call the bare ones, and a time stamp's date-time alternative in
// turn uses the wrapped date-time. Encoding trouble shows in the writer's state, while decoders
// return false.
void bacapp_encode_datetime(BacnetWriter& w, const BACNET_DATE_TIME& value) {
  encode_application_date(w, value.date);
  encode_application_time(w, value.time);
}

// A failed time can leave the date already stored, so the result counts only on true.
bool bacapp_decode_datetime(BacnetReader& r, BACNET_DATE_TIME* value) {
  return decode_application_date(r, &value->date) && decode_application_time(r, &value->time);
}

void bacapp_encode_context_datetime(BacnetWriter& w, uint8_t tag, const BACNET_DATE_TIME& value) {
  encode_opening_tag(w, tag);
  bacapp_encode_datetime(w, value);
  encode_closing_tag(w, tag);
}

bool bacapp_decode_context_datetime(BacnetReader& r, uint8_t tag, BACNET_DATE_TIME* value) {
  return decode_opening_tag(r, tag) && bacapp_decode_datetime(r, value) && decode_closing_tag(r, tag);
}

void bacapp_encode_timestamp(BacnetWriter& w, const BACNET_TIMESTAMP& value) {
  switch (value.tag) {
    case TIME_STAMP_TIME: return encode_context_time(w, TIME_STAMP_TIME, value.value.time);
    case TIME_STAMP_SEQUENCE: return encode_context_unsigned(w, TIME_STAMP_SEQUENCE, value.value.sequenceNum);
    case TIME_STAMP_DATETIME: return bacapp_encode_context_datetime(w, TIME_STAMP_DATETIME, value.value.dateTime);
    default: return w.Fail();
  }
}

bool bacapp_decode_timestamp(BacnetReader& r, BACNET_TIMESTAMP* value) {
  BACNET_TAG tag;
  // The tag is only peeked at, because the decoder chosen below reads it again itself.
  if (!bacnet_tag_peek(r, &tag) || !tag.context) {
    r.Fail();
    return false;
  }
  // Decoding into a local leaves the caller's value untouched when the choice fails halfway.
  BACNET_TIMESTAMP ts;
  ts.tag = tag.number;
  switch (tag.number) {
    case TIME_STAMP_TIME:
      if (!decode_context_time(r, TIME_STAMP_TIME, &ts.value.time)) return false;
      break;
    case TIME_STAMP_SEQUENCE: {
      uint32_t sequence;
      if (!decode_context_unsigned(r, TIME_STAMP_SEQUENCE, &sequence)) return false;
      // The field holds 16 bits: 65535 is kept, while 65536 fails here instead of being cut to 0.
      if (sequence > 0xFFFF) {
        r.Fail();
        return false;
      }
      ts.value.sequenceNum = static_cast<uint16_t>(sequence);
      break;
    }
    case TIME_STAMP_DATETIME:
      if (!bacapp_decode_context_datetime(r, TIME_STAMP_DATETIME, &ts.value.dateTime)) return false;
      break;
    default: r.Fail(); return false;
  }
  *value = ts;
  return true;
}

void bacapp_encode_context_timestamp(BacnetWriter& w, uint8_t tag, const BACNET_TIMESTAMP& value) {
  encode_opening_tag(w, tag);
  bacapp_encode_timestamp(w, value);
  encode_closing_tag(w, tag);
}

bool bacapp_decode_context_timestamp(BacnetReader& r, uint8_t tag, BACNET_TIMESTAMP* value) {
  return decode_opening_tag(r, tag) && bacapp_decode_timestamp(r, value) && decode_closing_tag(r, tag);
}
