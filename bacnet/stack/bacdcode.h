// The BACnet value codec: a bounded writer and reader, tag headers
// (application and context tags, extended tag numbers and lengths, opening
// and closing tags), and the primitive types 0-12 in application and
// context form.
//
// Everything received is untrusted. A reader knows how many octets remain;
// a header whose content would run past them, a content length the type
// does not allow, a value beyond a record's capacity or a nesting deeper
// than BACNET_MAX_NESTING fails the decode and leaves the reader failed.
// A writer knows its capacity; an append past it writes nothing and leaves
// the writer failed. No decoder or encoder touches memory past its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "bacnet/stack/bacdef.h"
#include "bacnet/stack/bacstr.h"
#include "bacnet/stack/datetime.h"

// Deepest nesting of opening tags a decoder follows.
constexpr unsigned BACNET_MAX_NESTING = 32;

class BacnetWriter {
 public:
  // Counts the octets of an encoding without storing them.
  BacnetWriter() = default;
  BacnetWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

  void Put(uint8_t octet) { Put(&octet, 1); }
  void Put(const uint8_t* data, size_t length);
  void PutU16(uint16_t value);
  void PutU32(uint32_t value);
  // Marks the encoding as failed (a value that has no encoding).
  void Fail() { failed_ = true; }

  bool ok() const { return !failed_; }
  size_t length() const { return length_; }
  // The encoded length, or -1 when the encoding failed.
  int result() const { return failed_ ? -1 : static_cast<int>(length_); }

 private:
  uint8_t* buffer_ = nullptr;
  size_t capacity_ = std::numeric_limits<size_t>::max();
  size_t length_ = 0;
  bool failed_ = false;
};

class BacnetReader {
 public:
  BacnetReader(const uint8_t* data, size_t length) : data_(data), length_(data ? length : 0) {}

  bool Get(uint8_t* octet) { return Get(octet, 1); }
  bool Get(uint8_t* out, size_t n);
  bool GetU16(uint16_t* value);
  bool GetU32(uint32_t* value);
  bool Skip(size_t n);
  // The next octet, without taking it.
  bool Peek(uint8_t* octet) const;
  void Fail() { failed_ = true; }

  bool ok() const { return !failed_; }
  bool AtEnd() const { return !failed_ && offset_ == length_; }
  size_t offset() const { return offset_; }
  size_t remaining() const { return failed_ ? 0 : length_ - offset_; }
  const uint8_t* current() const { return data_ + offset_; }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t offset_ = 0;
  bool failed_ = false;
};

struct BACNET_TAG {
  uint8_t number = 0;
  bool context = false;
  bool opening = false;
  bool closing = false;
  // Content length; for an application Boolean its value (0 or 1).
  uint32_t len_value = 0;
};

// Reads one tag header. Fails on a truncated header, the reserved tag
// number 255, an application tag marked opening or closing, an application
// Boolean other than 0 or 1, and content longer than the octets left.
bool bacnet_tag_decode(BacnetReader& r, BACNET_TAG* tag);
// The same; on a failure `cut` tells whether the octets ran out (a header
// or content cut short) rather than the tag being malformed.
bool bacnet_tag_decode(BacnetReader& r, BACNET_TAG* tag, bool* cut);
// The next tag header, without taking it.
bool bacnet_tag_peek(const BacnetReader& r, BACNET_TAG* tag);
bool bacnet_is_opening_tag_number(const BacnetReader& r, uint8_t number);
bool bacnet_is_closing_tag_number(const BacnetReader& r, uint8_t number);
// A primitive context tag with that number is next.
bool bacnet_is_context_tag_number(const BacnetReader& r, uint8_t number);

// Takes the opening (closing) tag `number`, which must come next.
bool decode_opening_tag(BacnetReader& r, uint8_t number);
bool decode_closing_tag(BacnetReader& r, uint8_t number);

void bacnet_tag_encode(BacnetWriter& w, uint8_t number, bool context, uint32_t len_value);
void encode_opening_tag(BacnetWriter& w, uint8_t number);
void encode_closing_tag(BacnetWriter& w, uint8_t number);

// Skips one complete element: a primitive value or a constructed one from
// its opening tag to the matching closing tag.
bool bacnet_skip_element(BacnetReader& r);
// Takes the opening tag `number`, and then elements up to and including
// the matching closing tag; `inner` gets the octets between the two tags.
bool bacnet_decode_enclosed(BacnetReader& r, uint8_t number, BacnetReader* inner);

// Application-tagged primitives.
void encode_application_null(BacnetWriter& w);
void encode_application_boolean(BacnetWriter& w, bool value);
void encode_application_unsigned(BacnetWriter& w, uint32_t value);
void encode_application_signed(BacnetWriter& w, int32_t value);
void encode_application_real(BacnetWriter& w, float value);
void encode_application_double(BacnetWriter& w, double value);
void encode_application_octet_string(BacnetWriter& w, const BACNET_OCTET_STRING& value);
void encode_application_character_string(BacnetWriter& w, const BACNET_CHARACTER_STRING& value);
void encode_application_bitstring(BacnetWriter& w, const BACNET_BIT_STRING& value);
void encode_application_enumerated(BacnetWriter& w, uint32_t value);
void encode_application_date(BacnetWriter& w, const BACNET_DATE& value);
void encode_application_time(BacnetWriter& w, const BACNET_TIME& value);
void encode_application_object_id(BacnetWriter& w, uint16_t type, uint32_t instance);

bool decode_application_null(BacnetReader& r);
bool decode_application_boolean(BacnetReader& r, bool* value);
bool decode_application_unsigned(BacnetReader& r, uint32_t* value);
bool decode_application_signed(BacnetReader& r, int32_t* value);
bool decode_application_real(BacnetReader& r, float* value);
bool decode_application_double(BacnetReader& r, double* value);
bool decode_application_octet_string(BacnetReader& r, BACNET_OCTET_STRING* value);
bool decode_application_character_string(BacnetReader& r, BACNET_CHARACTER_STRING* value);
bool decode_application_bitstring(BacnetReader& r, BACNET_BIT_STRING* value);
bool decode_application_enumerated(BacnetReader& r, uint32_t* value);
bool decode_application_date(BacnetReader& r, BACNET_DATE* value);
bool decode_application_time(BacnetReader& r, BACNET_TIME* value);
bool decode_application_object_id(BacnetReader& r, uint16_t* type, uint32_t* instance);

// Context-tagged primitives: the same contents under context tag `tag`.
void encode_context_null(BacnetWriter& w, uint8_t tag);
void encode_context_boolean(BacnetWriter& w, uint8_t tag, bool value);
void encode_context_unsigned(BacnetWriter& w, uint8_t tag, uint32_t value);
void encode_context_signed(BacnetWriter& w, uint8_t tag, int32_t value);
void encode_context_real(BacnetWriter& w, uint8_t tag, float value);
void encode_context_double(BacnetWriter& w, uint8_t tag, double value);
void encode_context_octet_string(BacnetWriter& w, uint8_t tag, const BACNET_OCTET_STRING& value);
void encode_context_character_string(BacnetWriter& w, uint8_t tag, const BACNET_CHARACTER_STRING& value);
void encode_context_bitstring(BacnetWriter& w, uint8_t tag, const BACNET_BIT_STRING& value);
void encode_context_enumerated(BacnetWriter& w, uint8_t tag, uint32_t value);
void encode_context_date(BacnetWriter& w, uint8_t tag, const BACNET_DATE& value);
void encode_context_time(BacnetWriter& w, uint8_t tag, const BACNET_TIME& value);
void encode_context_object_id(BacnetWriter& w, uint8_t tag, uint16_t type, uint32_t instance);

bool decode_context_null(BacnetReader& r, uint8_t tag);
bool decode_context_boolean(BacnetReader& r, uint8_t tag, bool* value);
bool decode_context_unsigned(BacnetReader& r, uint8_t tag, uint32_t* value);
bool decode_context_signed(BacnetReader& r, uint8_t tag, int32_t* value);
bool decode_context_real(BacnetReader& r, uint8_t tag, float* value);
bool decode_context_double(BacnetReader& r, uint8_t tag, double* value);
bool decode_context_octet_string(BacnetReader& r, uint8_t tag, BACNET_OCTET_STRING* value);
bool decode_context_character_string(BacnetReader& r, uint8_t tag, BACNET_CHARACTER_STRING* value);
bool decode_context_bitstring(BacnetReader& r, uint8_t tag, BACNET_BIT_STRING* value);
bool decode_context_enumerated(BacnetReader& r, uint8_t tag, uint32_t* value);
bool decode_context_date(BacnetReader& r, uint8_t tag, BACNET_DATE* value);
bool decode_context_time(BacnetReader& r, uint8_t tag, BACNET_TIME* value);
bool decode_context_object_id(BacnetReader& r, uint8_t tag, uint16_t* type, uint32_t* instance);

// Contents alone (after a tag header that gave `length`), for decoders of
// values whose type a tag does not name.
bool decode_unsigned_content(BacnetReader& r, uint32_t length, uint32_t* value);
bool decode_signed_content(BacnetReader& r, uint32_t length, int32_t* value);
bool decode_real_content(BacnetReader& r, uint32_t length, float* value);
bool decode_double_content(BacnetReader& r, uint32_t length, double* value);
bool decode_boolean_content(BacnetReader& r, uint32_t length, bool* value);
bool decode_octet_string_content(BacnetReader& r, uint32_t length, BACNET_OCTET_STRING* value);
bool decode_character_string_content(BacnetReader& r, uint32_t length, BACNET_CHARACTER_STRING* value);
bool decode_bitstring_content(BacnetReader& r, uint32_t length, BACNET_BIT_STRING* value);
bool decode_date_content(BacnetReader& r, uint32_t length, BACNET_DATE* value);
bool decode_time_content(BacnetReader& r, uint32_t length, BACNET_TIME* value);
bool decode_object_id_content(BacnetReader& r, uint32_t length, uint16_t* type, uint32_t* instance);

// BACnetAddress: the network number (application Unsigned) and the MAC, or
// for a remote network the node's address there (application Octet
// String).
void encode_bacnet_address(BacnetWriter& w, const BACNET_ADDRESS& address);
