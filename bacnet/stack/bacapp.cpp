// Application data values: encoding in either form and bounded decoding.
#include "bacnet/stack/bacapp.h"

#include <cstring>

// Picks the encoder by value.tag, which must name the member of value.type that was filled in. A
// tag without a case fails the writer, so callers find out through w.ok().
void bacapp_encode_application_data(BacnetWriter& w, const BACNET_APPLICATION_DATA_VALUE& value) {
  const auto& v = value.type;
  switch (value.tag) {
    case BACNET_APPLICATION_TAG_NULL: return encode_application_null(w);
    case BACNET_APPLICATION_TAG_BOOLEAN: return encode_application_boolean(w, v.Boolean);
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: return encode_application_unsigned(w, v.Unsigned_Int);
    case BACNET_APPLICATION_TAG_SIGNED_INT: return encode_application_signed(w, v.Signed_Int);
    case BACNET_APPLICATION_TAG_REAL: return encode_application_real(w, v.Real);
    case BACNET_APPLICATION_TAG_DOUBLE: return encode_application_double(w, v.Double);
    case BACNET_APPLICATION_TAG_OCTET_STRING: return encode_application_octet_string(w, v.Octet_String);
    case BACNET_APPLICATION_TAG_CHARACTER_STRING: return encode_application_character_string(w, v.Character_String);
    case BACNET_APPLICATION_TAG_BIT_STRING: return encode_application_bitstring(w, v.Bit_String);
    case BACNET_APPLICATION_TAG_ENUMERATED: return encode_application_enumerated(w, v.Enumerated);
    case BACNET_APPLICATION_TAG_DATE: return encode_application_date(w, v.Date);
    case BACNET_APPLICATION_TAG_TIME: return encode_application_time(w, v.Time);
    case BACNET_APPLICATION_TAG_OBJECT_ID:
      return encode_application_object_id(w, v.Object_Id.type, v.Object_Id.instance);
    default: return w.Fail();
  }
}

// The context tag takes the place of the application tag, so the value's type is not on the wire;
// a reader has to know it, as bacapp_decode_context_data does through app_tag.
void bacapp_encode_context_data(BacnetWriter& w, uint8_t tag_number, const BACNET_APPLICATION_DATA_VALUE& value) {
  const auto& v = value.type;
  const uint8_t n = tag_number;
  switch (value.tag) {
    case BACNET_APPLICATION_TAG_NULL: return encode_context_null(w, n);
    case BACNET_APPLICATION_TAG_BOOLEAN: return encode_context_boolean(w, n, v.Boolean);
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: return encode_context_unsigned(w, n, v.Unsigned_Int);
    case BACNET_APPLICATION_TAG_SIGNED_INT: return encode_context_signed(w, n, v.Signed_Int);
    case BACNET_APPLICATION_TAG_REAL: return encode_context_real(w, n, v.Real);
    case BACNET_APPLICATION_TAG_DOUBLE: return encode_context_double(w, n, v.Double);
    case BACNET_APPLICATION_TAG_OCTET_STRING: return encode_context_octet_string(w, n, v.Octet_String);
    case BACNET_APPLICATION_TAG_CHARACTER_STRING: return encode_context_character_string(w, n, v.Character_String);
    case BACNET_APPLICATION_TAG_BIT_STRING: return encode_context_bitstring(w, n, v.Bit_String);
    case BACNET_APPLICATION_TAG_ENUMERATED: return encode_context_enumerated(w, n, v.Enumerated);
    case BACNET_APPLICATION_TAG_DATE: return encode_context_date(w, n, v.Date);
    case BACNET_APPLICATION_TAG_TIME: return encode_context_time(w, n, v.Time);
    case BACNET_APPLICATION_TAG_OBJECT_ID: return encode_context_object_id(w, n, v.Object_Id.type, v.Object_Id.instance);
    default: return w.Fail();
  }
}

// The value itself records which form it takes, so one decoded by either function below is written
// back in the form it was read.
void bacapp_encode_data(BacnetWriter& w, const BACNET_APPLICATION_DATA_VALUE& value) {
  if (value.context_specific) {
    bacapp_encode_context_data(w, value.context_tag, value);
  } else {
    bacapp_encode_application_data(w, value);
  }
}

namespace {

// The content of a value of type `app_tag` after its header `tag`.
bool DecodeContent(BacnetReader& r, uint8_t app_tag, const BACNET_TAG& tag, BACNET_APPLICATION_DATA_VALUE* value) {
  auto& v = value->type;
  // For most types this is the number of content octets, and the content decoders get it to check
  // and bound their reads.
  const uint32_t len = tag.len_value;
  switch (app_tag) {
    case BACNET_APPLICATION_TAG_NULL:
      // A Null has no content, so a length other than 0 is malformed.
      if (len != 0) r.Fail();
      return r.ok();
    case BACNET_APPLICATION_TAG_BOOLEAN:
      if (!tag.context) {
        // An application-tagged Boolean has no content octet: its value sits in the length field
        // of the tag, 1 for true. A context-tagged one carries a content octet, which the call
        // below reads.
        v.Boolean = len == 1;
        return true;
      }
      return decode_boolean_content(r, len, &v.Boolean);
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: return decode_unsigned_content(r, len, &v.Unsigned_Int);
    case BACNET_APPLICATION_TAG_SIGNED_INT: return decode_signed_content(r, len, &v.Signed_Int);
    case BACNET_APPLICATION_TAG_REAL: return decode_real_content(r, len, &v.Real);
    case BACNET_APPLICATION_TAG_DOUBLE: return decode_double_content(r, len, &v.Double);
    case BACNET_APPLICATION_TAG_OCTET_STRING: return decode_octet_string_content(r, len, &v.Octet_String);
    case BACNET_APPLICATION_TAG_CHARACTER_STRING: return decode_character_string_content(r, len, &v.Character_String);
    case BACNET_APPLICATION_TAG_BIT_STRING: return decode_bitstring_content(r, len, &v.Bit_String);
    // An Enumerated has the same content as an Unsigned; only the tag differs.
    case BACNET_APPLICATION_TAG_ENUMERATED: return decode_unsigned_content(r, len, &v.Enumerated);
    case BACNET_APPLICATION_TAG_DATE: return decode_date_content(r, len, &v.Date);
    case BACNET_APPLICATION_TAG_TIME: return decode_time_content(r, len, &v.Time);
    case BACNET_APPLICATION_TAG_OBJECT_ID:
      return decode_object_id_content(r, len, &v.Object_Id.type, &v.Object_Id.instance);
    // Reached for a tag number without a case, whether from the wire or from a caller's app_tag.
    // Failing the reader matters because the length of such content cannot be interpreted here.
    default: r.Fail(); return false;
  }
}

}  // namespace

// A bad tag leaves *value untouched, but it is reset before the content is decoded, so after a
// failure there it may hold the tag without a usable value.
bool bacapp_decode_application_data(BacnetReader& r, BACNET_APPLICATION_DATA_VALUE* value) {
  BACNET_TAG tag;
  if (!bacnet_tag_decode(r, &tag)) return false;
  if (tag.context) {
    // A context tag does not tell the type, so the value cannot be decoded here. The reader is
    // failed as well, so that later reads do not carry on behind the consumed tag.
    r.Fail();
    return false;
  }
  *value = BACNET_APPLICATION_DATA_VALUE{};
  value->tag = tag.number;
  return DecodeContent(r, tag.number, tag, value);
}

// Tells three outcomes apart: 0 when the data starts with a context tag, -1 when it is malformed,
// otherwise the octets consumed. An Unsigned 5, encoded as 0x21 0x05, returns 2; further octets
// behind it are left for the caller.
int bacapp_decode_application_data(const uint8_t* apdu, size_t len, BACNET_APPLICATION_DATA_VALUE* value) {
  BacnetReader r(apdu, len);
  BACNET_TAG tag;
  // Peeks, so that the tag is still there for the decoder below, which reads it again from the
  // start.
  if (bacnet_tag_peek(r, &tag) && tag.context) return 0;
  return bacapp_decode_application_data(r, value) ? static_cast<int>(r.offset()) : -1;
}

// The caller supplies app_tag because the wire gives only the context number. A wrong app_tag may
// still decode, since an Unsigned and an Enumerated look the same here.
bool bacapp_decode_context_data(BacnetReader& r, uint8_t tag_number, uint8_t app_tag,
                                BACNET_APPLICATION_DATA_VALUE* value) {
  BACNET_TAG tag;
  if (!bacnet_tag_decode(r, &tag)) return false;
  // Opening and closing tags have a context number too, but they enclose other data and have no
  // content of their own, so a matching number is not enough.
  if (!tag.context || tag.opening || tag.closing || tag.number != tag_number) {
    r.Fail();
    return false;
  }
  *value = BACNET_APPLICATION_DATA_VALUE{};
  // These three fields let bacapp_encode_data write the value again under the same context number,
  // and bacapp_same_value compare it.
  value->context_specific = true;
  value->context_tag = tag_number;
  value->tag = app_tag;
  return DecodeContent(r, app_tag, tag, value);
}

// Equality covers type and form: an Unsigned 5 and an Enumerated 5 differ, and so do an
// application-tagged and a context-tagged 5.
bool bacapp_same_value(const BACNET_APPLICATION_DATA_VALUE& a, const BACNET_APPLICATION_DATA_VALUE& b) {
  if (a.tag != b.tag || a.context_specific != b.context_specific) return false;
  // For application-tagged values context_tag has no meaning, so a difference in it is ignored.
  if (a.context_specific && a.context_tag != b.context_tag) return false;
  const auto &x = a.type, &y = b.type;
  switch (a.tag) {
    case BACNET_APPLICATION_TAG_NULL: return true;
    case BACNET_APPLICATION_TAG_BOOLEAN: return x.Boolean == y.Boolean;
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: return x.Unsigned_Int == y.Unsigned_Int;
    case BACNET_APPLICATION_TAG_SIGNED_INT: return x.Signed_Int == y.Signed_Int;
    // Bit patterns: a NaN read back equals the NaN written.
    case BACNET_APPLICATION_TAG_REAL: return memcmp(&x.Real, &y.Real, sizeof x.Real) == 0;
    // As for Real, the bits decide, so 0.0 and -0.0 count as different.
    case BACNET_APPLICATION_TAG_DOUBLE: return memcmp(&x.Double, &y.Double, sizeof x.Double) == 0;
    case BACNET_APPLICATION_TAG_OCTET_STRING:
      // The lengths are compared first, then one of them is checked against the array size, which
      // bounds memcmp for both.
      return x.Octet_String.length == y.Octet_String.length && x.Octet_String.length <= MAX_OCTET_STRING_BYTES &&
             memcmp(x.Octet_String.value, y.Octet_String.value, x.Octet_String.length) == 0;
    case BACNET_APPLICATION_TAG_CHARACTER_STRING: return characterstring_same(x.Character_String, y.Character_String);
    case BACNET_APPLICATION_TAG_BIT_STRING: return bitstring_same(x.Bit_String, y.Bit_String);
    case BACNET_APPLICATION_TAG_ENUMERATED: return x.Enumerated == y.Enumerated;
    case BACNET_APPLICATION_TAG_DATE:
      // The weekday is a field of its own on the wire, so it is compared separately: dates that
      // differ only in wday are not the same value.
      return datetime_compare_date(x.Date, y.Date) == 0 && x.Date.wday == y.Date.wday;
    case BACNET_APPLICATION_TAG_TIME: return datetime_compare_time(x.Time, y.Time) == 0;
    case BACNET_APPLICATION_TAG_OBJECT_ID:
      return x.Object_Id.type == y.Object_Id.type && x.Object_Id.instance == y.Object_Id.instance;
    // A value with an unknown tag equals nothing, not even itself.
    default: return false;
  }
}
