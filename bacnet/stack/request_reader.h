// Reads the parameters of one service request within its APDU and keeps
// the first reason to refuse it, a reject reason of clause 18.8: a required
// parameter missing or cut short (missing-required-parameter), a tag other
// than the one due or a content its type does not allow (invalid-tag), a
// value out of its range (parameter-out-of-range) and octets after the
// last parameter (too-many-arguments). Nothing is read past the request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/timestamp.h"

class RequestReader {
 public:
  RequestReader(const uint8_t* data, size_t len) : r_(data, len) {}

  bool ok() const { return reason_ < 0; }
  // The reason to refuse the request; meaningful when !ok().
  uint8_t reject_reason() const { return static_cast<uint8_t>(reason_ < 0 ? REJECT_REASON_OTHER : reason_); }
  // Refuses the request for `reason` (the first reason stays); false.
  bool Refuse(uint8_t reason);
  // Refuses the request unless `in_range` holds.
  bool InRange(bool in_range) { return in_range || Refuse(REJECT_REASON_PARAMETER_OUT_OF_RANGE); }
  // Every octet taken: refuses octets after the last parameter.
  bool Finish();
  bool AtEnd() const { return ok() && r_.remaining() == 0; }

  // What comes next, without taking it.
  bool NextIsContext(uint8_t tag) const { return ok() && bacnet_is_context_tag_number(r_, tag); }
  bool NextIsOpening(uint8_t tag) const { return ok() && bacnet_is_opening_tag_number(r_, tag); }
  bool NextIsClosing(uint8_t tag) const { return ok() && bacnet_is_closing_tag_number(r_, tag); }

  // Required parameters: each refuses the request when it is not next.
  bool ContextUnsigned(uint8_t tag, uint32_t* value);
  bool ContextSigned(uint8_t tag, int32_t* value);
  bool ContextEnumerated(uint8_t tag, uint32_t* value);
  bool ContextObjectId(uint8_t tag, uint16_t* type, uint32_t* instance);
  bool ContextCharacterString(uint8_t tag, BACNET_CHARACTER_STRING* value);
  bool ContextBoolean(uint8_t tag, bool* value);
  // A BACnetTimeStamp between opening and closing tag `tag`.
  bool ContextTimeStamp(uint8_t tag, BACNET_TIMESTAMP* value);
  bool ApplicationUnsigned(uint32_t* value);
  bool ApplicationSigned(int32_t* value);
  bool ApplicationDate(BACNET_DATE* value);
  bool ApplicationTime(BACNET_TIME* value);
  bool Opening(uint8_t tag);
  bool Closing(uint8_t tag);
  // A value enclosed in opening and closing tag `tag`: `inner` gets the
  // octets between them (any elements, nested at most BACNET_MAX_NESTING).
  bool Enclosed(uint8_t tag, BacnetReader* inner);

 private:
  template <typename Decode>
  bool Take(Decode decode);

  BacnetReader r_;
  int reason_ = -1;
};
