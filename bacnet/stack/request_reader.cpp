// Service-request parameters with the reject reason of their failure.
#include "bacnet/stack/request_reader.h"

// Reasons are unsigned and reason_ starts at -1, so a negative value means nothing has been
// refused yet. Returning false lets callers write `return Refuse(...)`.
bool RequestReader::Refuse(uint8_t reason) {
  if (reason_ < 0) reason_ = reason;
  return false;
}

// After an earlier failure ok() ends the test, so leftover octets do not replace the reason
// already kept.
bool RequestReader::Finish() { return ok() && (r_.remaining() == 0 || Refuse(REJECT_REASON_TOO_MANY_ARGUMENTS)); }

// Runs `decode` on the next element. A tag that cannot be read is a cut
// (the parameter is missing) or a malformed tag; a tag that can be read
// but is not what `decode` wants is the wrong tag.
template <typename Decode>
bool RequestReader::Take(Decode decode) {
  // Once a request is refused, later reads do nothing, so callers may chain them and look at the
  // reason at the end.
  if (!ok()) return false;
  if (r_.remaining() == 0) return Refuse(REJECT_REASON_MISSING_REQUIRED_PARAMETER);
  // The header is read from a copy, only to tell a cut from a bad tag; r_ stays at the start of
  // the element.
  BacnetReader peek = r_;
  BACNET_TAG tag;
  bool cut = false;
  if (!bacnet_tag_decode(peek, &tag, &cut)) {
    return Refuse(cut ? REJECT_REASON_MISSING_REQUIRED_PARAMETER : REJECT_REASON_INVALID_TAG);
  }
  // Decoding works on a second copy, and r_ moves only on success, so a failed element is never
  // half taken.
  BacnetReader attempt = r_;
  if (!decode(attempt)) return Refuse(REJECT_REASON_INVALID_TAG);
  r_ = attempt;
  return true;
}

bool RequestReader::ContextUnsigned(uint8_t tag, uint32_t* value) {
  return Take([&](BacnetReader& r) { return decode_context_unsigned(r, tag, value); });
}
bool RequestReader::ContextSigned(uint8_t tag, int32_t* value) {
  return Take([&](BacnetReader& r) { return decode_context_signed(r, tag, value); });
}
bool RequestReader::ContextEnumerated(uint8_t tag, uint32_t* value) {
  return Take([&](BacnetReader& r) { return decode_context_enumerated(r, tag, value); });
}
bool RequestReader::ContextObjectId(uint8_t tag, uint16_t* type, uint32_t* instance) {
  return Take([&](BacnetReader& r) { return decode_context_object_id(r, tag, type, instance); });
}
bool RequestReader::ContextCharacterString(uint8_t tag, BACNET_CHARACTER_STRING* value) {
  return Take([&](BacnetReader& r) { return decode_context_character_string(r, tag, value); });
}
bool RequestReader::ContextBoolean(uint8_t tag, bool* value) {
  return Take([&](BacnetReader& r) { return decode_context_boolean(r, tag, value); });
}
bool RequestReader::ContextTimeStamp(uint8_t tag, BACNET_TIMESTAMP* value) {
  BacnetReader inner(nullptr, 0);
  if (!Enclosed(tag, &inner)) return false;
  // The timestamp must fill the enclosed octets completely. By now r_ already stands after the
  // closing tag.
  return (bacapp_decode_timestamp(inner, value) && inner.AtEnd()) || Refuse(REJECT_REASON_INVALID_TAG);
}
bool RequestReader::ApplicationUnsigned(uint32_t* value) {
  return Take([&](BacnetReader& r) { return decode_application_unsigned(r, value); });
}
bool RequestReader::ApplicationSigned(int32_t* value) {
  return Take([&](BacnetReader& r) { return decode_application_signed(r, value); });
}
bool RequestReader::ApplicationDate(BACNET_DATE* value) {
  return Take([&](BacnetReader& r) { return decode_application_date(r, value); });
}
bool RequestReader::ApplicationTime(BACNET_TIME* value) {
  return Take([&](BacnetReader& r) { return decode_application_time(r, value); });
}
bool RequestReader::Opening(uint8_t tag) {
  return Take([&](BacnetReader& r) { return decode_opening_tag(r, tag); });
}
bool RequestReader::Closing(uint8_t tag) {
  return Take([&](BacnetReader& r) { return decode_closing_tag(r, tag); });
}

// Walks the elements after the opening tag until the closing tag at depth 0, keeping the open tag
// numbers on a stack. With tag 3 and 3E 21 05 3F, begin is 1 and the closing tag starts at 3, so
// `inner` gets the two octets 21 05. Unlike Take it advances r_ itself, so a refusal leaves r_
// partway through.
bool RequestReader::Enclosed(uint8_t tag, BacnetReader* inner) {
  if (!Opening(tag)) return false;
  const uint8_t* start = r_.current();
  const size_t begin = r_.offset();
  uint8_t open[BACNET_MAX_NESTING];
  unsigned depth = 0;
  for (;;) {
    // Taken before the tag is read, so that `end` excludes the closing tag from `inner`.
    const size_t end = r_.offset();
    if (r_.remaining() == 0) return Refuse(REJECT_REASON_MISSING_REQUIRED_PARAMETER);
    BACNET_TAG t;
    bool cut = false;
    if (!bacnet_tag_decode(r_, &t, &cut)) {
      return Refuse(cut ? REJECT_REASON_MISSING_REQUIRED_PARAMETER : REJECT_REASON_INVALID_TAG);
    }
    if (t.opening) {
      // Checked before the push, which keeps the write inside open[].
      if (depth == BACNET_MAX_NESTING) return Refuse(REJECT_REASON_INVALID_TAG);
      open[depth++] = t.number;
    } else if (t.closing) {
      if (depth == 0) {
        if (t.number != tag) return Refuse(REJECT_REASON_INVALID_TAG);
        *inner = BacnetReader(start, end - begin);
        return true;
      }
      // Inner pairs must close in reverse order of opening: 0E 1F is refused.
      if (open[--depth] != t.number) return Refuse(REJECT_REASON_INVALID_TAG);
    } else if (t.context || t.number != BACNET_APPLICATION_TAG_BOOLEAN) {
      r_.Skip(t.len_value);  // within the request: the tag's decoder checked it
    }
  }
}
