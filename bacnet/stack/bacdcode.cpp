// The value codec: bounded writer and reader, tag headers and primitives.
#include "bacnet/stack/bacdcode.h"

#include <bit>
#include <cstring>

// ---------------------------------------------------------------------------
// Writer and reader

void BacnetWriter::Put(const uint8_t* data, size_t length) {
  // A failed writer stays failed and takes nothing more, so a chain of appends needs just one
  // check of ok() or result() at its end.
  if (failed_) return;
  // Comparing with the room left avoids the overflow that length_ + length could suffer. The
  // subtraction cannot wrap, because length_ grows only after this check and so stays within
  // capacity_. An append that does not fit is dropped whole, with no partial copy.
  if (length > capacity_ - length_) {
    failed_ = true;
    return;
  }
  // Without a buffer the octets are only counted. Such a writer measures an encoding through the
  // same code that later produces it. The length test also keeps an empty append from handing
  // memcpy a possibly null source.
  if (buffer_ && length > 0) memcpy(buffer_ + length_, data, length);
  length_ += length;
}

// Multi-octet numbers go out with the high octet first whatever the host's byte order, so 300
// becomes 01 2C. One Put for the whole number means it is stored completely or not at all.
void BacnetWriter::PutU16(uint16_t value) {
  const uint8_t octets[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Put(octets, sizeof octets);
}

void BacnetWriter::PutU32(uint32_t value) {
  const uint8_t octets[] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Put(octets, sizeof octets);
}

// Takes n octets or none. On a shortage `out` is untouched, the offset stays where it was and the
// reader remains failed, so later reads fail too and a caller may test just the last of several.
bool BacnetReader::Get(uint8_t* out, size_t n) {
  if (failed_ || n > length_ - offset_) {
    failed_ = true;
    return false;
  }
  if (n > 0) memcpy(out, data_ + offset_, n);
  offset_ += n;
  return true;
}

bool BacnetReader::GetU16(uint16_t* value) {
  uint8_t octets[2];
  if (!Get(octets, sizeof octets)) return false;
  *value = static_cast<uint16_t>(octets[0] << 8 | octets[1]);
  return true;
}

// The octets are widened to 32 bits before shifting, because shifting a promoted int by 24 could
// reach its sign bit.
bool BacnetReader::GetU32(uint32_t* value) {
  uint8_t octets[4];
  if (!Get(octets, sizeof octets)) return false;
  *value = static_cast<uint32_t>(octets[0]) << 24 | static_cast<uint32_t>(octets[1]) << 16 |
           static_cast<uint32_t>(octets[2]) << 8 | octets[3];
  return true;
}

// Moves on without copying, under the same bound and the same lasting failure as Get.
bool BacnetReader::Skip(size_t n) {
  if (failed_ || n > length_ - offset_) {
    failed_ = true;
    return false;
  }
  offset_ += n;
  return true;
}

// Unlike Get, running out here does not mark the reader failed, so a caller can probe for optional
// data and carry on.
bool BacnetReader::Peek(uint8_t* octet) const {
  if (failed_ || offset_ >= length_) return false;
  *octet = data_[offset_];
  return true;
}

// ---------------------------------------------------------------------------
// Tag headers

namespace {

// The first octet of a tag holds the number in its high four bits, the class in bit 3 and a
// length, value or type code in its low three bits. For example, 0x3E is number 3, context class,
// code 6: opening tag 3.
constexpr uint8_t kContextBit = 0x08;
constexpr uint8_t kLvtExtended = 5;
constexpr uint8_t kLvtOpening = 6;
constexpr uint8_t kLvtClosing = 7;
// This number in the high four bits says that the real tag number is in the next octet.
constexpr uint8_t kTagNumberExtended = 15;
constexpr uint8_t kTagNumberReserved = 255;

}  // namespace

bool bacnet_tag_decode(BacnetReader& r, BACNET_TAG* tag) { return bacnet_tag_decode(r, tag, nullptr); }

// Parses into a local tag and copies it out only on success, so `tag` keeps its old contents after
// a failure. The reader is not rewound on failure, but it is marked failed. On success it stands
// at the first content octet, or at the next element when there is no content.
bool bacnet_tag_decode(BacnetReader& r, BACNET_TAG* tag, bool* cut) {
  // Every failure to take octets is a cut; the others are malformed tags.
  const auto ran_out = [cut] {
    if (cut) *cut = true;
    return false;
  };
  // Cleared first, so a malformed tag or a success leaves false and just the ran_out paths set
  // true.
  if (cut) *cut = false;
  uint8_t first;
  if (!r.Get(&first)) return ran_out();
  BACNET_TAG t;
  t.number = first >> 4;
  t.context = first & kContextBit;
  const uint8_t lvt = first & 0x07;
  if (t.number == kTagNumberExtended) {
    // The extended number must be taken before any extended length, since it directly follows the
    // first octet.
    if (!r.Get(&t.number)) return ran_out();
    if (t.number == kTagNumberReserved) {
      r.Fail();
      return false;
    }
  }
  // Opening and closing tags carry no content. They return before the length handling with
  // len_value still 0, which keeps codes 6 and 7 from being read as lengths.
  if (lvt == kLvtOpening || lvt == kLvtClosing) {
    if (!t.context) {
      r.Fail();
      return false;
    }
    t.opening = lvt == kLvtOpening;
    t.closing = lvt == kLvtClosing;
    *tag = t;
    return true;
  }
  // An application Boolean has its value where other tags have a length: 0x11 is true and 0x10 is
  // false, with no content octets after it. In context form it is an ordinary one-octet primitive.
  const bool boolean = !t.context && t.number == BACNET_APPLICATION_TAG_BOOLEAN;
  if (lvt == kLvtExtended) {
    uint8_t ext;
    if (boolean) {
      r.Fail();
      return false;
    }
    if (!r.Get(&ext)) return ran_out();
    // An extended length up to 253 is the octet itself. 254 announces a 16-bit length and 255 a
    // 32-bit one, so 05 FE 01 2C in those positions would mean code 5 and then length 300.
    if (ext == 254) {
      uint16_t length;
      if (!r.GetU16(&length)) return ran_out();
      t.len_value = length;
    } else if (ext == 255) {
      if (!r.GetU32(&t.len_value)) return ran_out();
    } else {
      t.len_value = ext;
    }
  } else {
    t.len_value = lvt;
  }
  // The length is checked against the octets left as soon as the header is read, so callers can
  // skip or read len_value octets knowing that they exist. A Boolean is checked against its two
  // values instead, because its len_value measures nothing.
  if (boolean ? t.len_value > 1 : t.len_value > r.remaining()) {
    // The octets of the header itself were read successfully, so the reader has not failed on its
    // own and must be marked here.
    r.Fail();
    return boolean ? false : ran_out();
  }
  *tag = t;
  return true;
}

// Decodes on a copy of the reader, so neither the position nor a failure reaches the original. A
// false result may therefore mean either the end of the data or a malformed tag.
bool bacnet_tag_peek(const BacnetReader& r, BACNET_TAG* tag) {
  BacnetReader copy = r;
  return bacnet_tag_decode(copy, tag);
}

bool bacnet_is_opening_tag_number(const BacnetReader& r, uint8_t number) {
  BACNET_TAG tag;
  return bacnet_tag_peek(r, &tag) && tag.opening && tag.number == number;
}

bool bacnet_is_closing_tag_number(const BacnetReader& r, uint8_t number) {
  BACNET_TAG tag;
  return bacnet_tag_peek(r, &tag) && tag.closing && tag.number == number;
}

// Opening and closing tags also have the context bit set and must be ruled out, or a constructed
// value would pass for a primitive with the same number.
bool bacnet_is_context_tag_number(const BacnetReader& r, uint8_t number) {
  BACNET_TAG tag;
  return bacnet_tag_peek(r, &tag) && tag.context && !tag.opening && !tag.closing && tag.number == number;
}

namespace {

// A tag of the wrong kind or number has already been taken by the time it is rejected, so the
// reader is failed rather than left usable past it. Callers that want to test for an optional tag
// should peek first.
bool DecodeBoundaryTag(BacnetReader& r, uint8_t number, bool opening) {
  BACNET_TAG tag;
  if (!bacnet_tag_decode(r, &tag)) return false;
  if (!(opening ? tag.opening : tag.closing) || tag.number != number) r.Fail();
  return r.ok();
}

}  // namespace

bool decode_opening_tag(BacnetReader& r, uint8_t number) { return DecodeBoundaryTag(r, number, true); }
bool decode_closing_tag(BacnetReader& r, uint8_t number) { return DecodeBoundaryTag(r, number, false); }

namespace {

// Writes the first octet and, for numbers from 15 up, the number octet after it. Context tag 20
// with length 4 gives FC 14: 15 in the high bits, the context bit, then 4.
void PutTagFirst(BacnetWriter& w, uint8_t number, bool context, uint8_t lvt) {
  const uint8_t cls = context ? kContextBit : 0;
  if (number < kTagNumberExtended) {
    w.Put(static_cast<uint8_t>(number << 4 | cls | lvt));
  } else {
    // After this the two appends below do nothing, so the reserved number is not written.
    if (number == kTagNumberReserved) w.Fail();
    w.Put(static_cast<uint8_t>(kTagNumberExtended << 4 | cls | lvt));
    w.Put(number);
  }
}

}  // namespace

// Picks the shortest length form that holds the value. Context tag 1 with length 10 gives 1D 0A;
// lengths below 5 fit in the first octet. For an application Boolean the caller passes the value
// itself as len_value.
void bacnet_tag_encode(BacnetWriter& w, uint8_t number, bool context, uint32_t len_value) {
  if (len_value < kLvtExtended) {
    PutTagFirst(w, number, context, static_cast<uint8_t>(len_value));
    return;
  }
  PutTagFirst(w, number, context, kLvtExtended);
  // 254 and 255 are markers in this octet, so a length of 254 already needs the 16-bit form.
  if (len_value < 254) {
    w.Put(static_cast<uint8_t>(len_value));
  } else if (len_value <= 0xFFFF) {
    w.Put(254);
    w.PutU16(static_cast<uint16_t>(len_value));
  } else {
    w.Put(255);
    w.PutU32(len_value);
  }
}

void encode_opening_tag(BacnetWriter& w, uint8_t number) { PutTagFirst(w, number, true, kLvtOpening); }
void encode_closing_tag(BacnetWriter& w, uint8_t number) { PutTagFirst(w, number, true, kLvtClosing); }

// Walks nested tags with an explicit stack instead of recursion, so input cannot deepen the call
// stack. For 3E 21 05 3F, opening tag 3 raises the depth to 1, the value 5 is skipped, and closing
// tag 3 brings the depth back to 0 and ends the loop.
bool bacnet_skip_element(BacnetReader& r) {
  // Numbers of the opening tags still waiting for their closing tag, innermost last.
  uint8_t open[BACNET_MAX_NESTING];
  unsigned depth = 0;
  do {
    BACNET_TAG tag;
    if (!bacnet_tag_decode(r, &tag)) return false;
    if (tag.opening) {
      // The check comes before the push, so the deepest accepted nesting fills the array exactly.
      if (depth == BACNET_MAX_NESTING) {
        r.Fail();
        return false;
      }
      open[depth++] = tag.number;
    } else if (tag.closing) {
      // A closing tag must match the innermost open one. One that comes first, with nothing open,
      // is an error and not an empty element.
      if (depth == 0 || open[depth - 1] != tag.number) {
        r.Fail();
        return false;
      }
      --depth;
    } else if (tag.context || tag.number != BACNET_APPLICATION_TAG_BOOLEAN) {
      if (!r.Skip(tag.len_value)) return false;
    }
  } while (depth > 0);
  return true;
}

// Steps over whole elements, so a closing tag with the same number inside a nested value does not
// end the search early. An empty pair of tags gives an `inner` of length 0.
bool bacnet_decode_enclosed(BacnetReader& r, uint8_t number, BacnetReader* inner) {
  if (!decode_opening_tag(r, number)) return false;
  // Taken after the opening tag, so the range starts at the first enclosed octet. `inner` points
  // into the same buffer and copies nothing, so that buffer must outlive it.
  const uint8_t* start = r.current();
  const size_t begin = r.offset();
  // At the end of the data or on a malformed tag the peek is false, and bacnet_skip_element then
  // fails and ends the loop. A closing tag with another number fails there too, as nothing is open
  // at that level.
  while (!bacnet_is_closing_tag_number(r, number)) {
    if (!bacnet_skip_element(r)) return false;
  }
  *inner = BacnetReader(start, r.offset() - begin);
  return decode_closing_tag(r, number);
}

// ---------------------------------------------------------------------------
// Contents

namespace {

// The fewest octets that hold the value, and at least one, so 0 still gets a content octet.
uint32_t UnsignedLength(uint32_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFF) return 3;
  return 4;
}

// The fewest octets whose top bit still shows the sign: 127 takes one octet, but 128 needs two (00
// 80), because 80 alone would read back as -128.
uint32_t SignedLength(int32_t value) {
  if (value >= -128 && value <= 127) return 1;
  if (value >= -32768 && value <= 32767) return 2;
  if (value >= -8388608 && value <= 8388607) return 3;
  return 4;
}

// Writes the lowest `length` octets, high one first: 0x012345 with length 3 goes out as 01 23 45.
void PutLowOctets(BacnetWriter& w, uint32_t value, uint32_t length) {
  for (uint32_t i = length; i > 0; --i) w.Put(static_cast<uint8_t>(value >> (8 * (i - 1))));
}

// Records keep the first bit of a bit string in the lowest bit of an octet, while the encoding
// puts it in the highest. So 0x03, the first two bits set, becomes 0xC0. Applying it twice
// restores the octet, so both directions share it.
uint8_t ReverseBits(uint8_t octet) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out | ((octet >> i) & 1) << (7 - i));
  return out;
}

// Year 1900-2154 is the octet year - 1900; the wildcard year 2155 is 255.
bool DateYearOctet(uint16_t year, uint8_t* octet) {
  if (year < BACNET_DATE_YEAR_EPOCH || year > BACNET_DATE_YEAR_ANY) return false;
  *octet = static_cast<uint8_t>(year - BACNET_DATE_YEAR_EPOCH);
  return true;
}

// Packs the type above a 22-bit instance: type 8, instance 1 gives 0x02000001. The range check
// keeps an oversized instance from spilling into the type bits.
bool ObjectIdValue(uint16_t type, uint32_t instance, uint32_t* value) {
  if (type > BACNET_MAX_OBJECT || instance > BACNET_MAX_INSTANCE) return false;
  *value = static_cast<uint32_t>(type) << 22 | instance;
  return true;
}

// Each writes one primitive with its tag header: the application tag of
// its type, or the context tag `number`.
void EncodeUnsigned(BacnetWriter& w, uint8_t number, bool context, uint32_t value) {
  // The length is settled first because the header that carries it precedes the content. The value
  // 300 under the application Unsigned tag becomes 22 01 2C.
  const uint32_t length = UnsignedLength(value);
  bacnet_tag_encode(w, number, context, length);
  PutLowOctets(w, value, length);
}

void EncodeSigned(BacnetWriter& w, uint8_t number, bool context, int32_t value) {
  const uint32_t length = SignedLength(value);
  bacnet_tag_encode(w, number, context, length);
  // The conversion to unsigned keeps the two's complement pattern, so the low octets are right for
  // negative values: -129 goes out as FF 7F.
  PutLowOctets(w, static_cast<uint32_t>(value), length);
}

void EncodeReal(BacnetWriter& w, uint8_t number, bool context, float value) {
  bacnet_tag_encode(w, number, context, 4);
  w.PutU32(std::bit_cast<uint32_t>(value));
}

void EncodeDouble(BacnetWriter& w, uint8_t number, bool context, double value) {
  // A double is sent as its 64-bit pattern, high half first, through two 32-bit appends.
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  bacnet_tag_encode(w, number, context, 8);
  w.PutU32(static_cast<uint32_t>(bits >> 32));
  w.PutU32(static_cast<uint32_t>(bits));
}

void EncodeOctetString(BacnetWriter& w, uint8_t number, bool context, const BACNET_OCTET_STRING& value) {
  // Checked before the header goes out, since the length comes from the record and must not lead
  // the append beyond the record's array.
  if (value.length > MAX_OCTET_STRING_BYTES) return w.Fail();
  bacnet_tag_encode(w, number, context, static_cast<uint32_t>(value.length));
  w.Put(value.value, value.length);
}

void EncodeCharacterString(BacnetWriter& w, uint8_t number, bool context, const BACNET_CHARACTER_STRING& value) {
  if (value.length > MAX_CHARACTER_STRING_BYTES) return w.Fail();
  // The content is one octet for the encoding followed by the text, hence the extra one. The
  // terminating null is not sent.
  bacnet_tag_encode(w, number, context, static_cast<uint32_t>(value.length + 1));
  w.Put(value.encoding);
  w.Put(reinterpret_cast<const uint8_t*>(value.value), value.length);
}

void EncodeBitString(BacnetWriter& w, uint8_t number, bool context, const BACNET_BIT_STRING& value) {
  if (value.bits_used > MAX_BITSTRING_BITS) return w.Fail();
  const size_t bytes = bitstring_bytes_used(value);
  bacnet_tag_encode(w, number, context, static_cast<uint32_t>(bytes + 1));
  // The first content octet counts the unused bits at the end of the last octet. Ten bits in two
  // octets leave 6 unused, and the mask below is then 3, keeping two bits.
  w.Put(static_cast<uint8_t>(bytes * 8 - value.bits_used));
  for (size_t i = 0; i < bytes; ++i) {
    uint8_t octet = value.value[i];
    // Bits past the used ones go out as zeros.
    if (i + 1 == bytes && value.bits_used % 8) octet &= static_cast<uint8_t>((1u << (value.bits_used % 8)) - 1);
    w.Put(ReverseBits(octet));
  }
}

void EncodeDate(BacnetWriter& w, uint8_t number, bool context, const BACNET_DATE& value) {
  uint8_t year;
  if (!DateYearOctet(value.year, &year)) return w.Fail();
  bacnet_tag_encode(w, number, context, 4);
  const uint8_t octets[] = {year, value.month, value.day, value.wday};
  w.Put(octets, sizeof octets);
}

void EncodeTime(BacnetWriter& w, uint8_t number, bool context, const BACNET_TIME& value) {
  bacnet_tag_encode(w, number, context, 4);
  const uint8_t octets[] = {value.hour, value.min, value.sec, value.hundredths};
  w.Put(octets, sizeof octets);
}

void EncodeObjectId(BacnetWriter& w, uint8_t number, bool context, uint16_t type, uint32_t instance) {
  uint32_t packed;
  if (!ObjectIdValue(type, instance, &packed)) return w.Fail();
  bacnet_tag_encode(w, number, context, 4);
  w.PutU32(packed);
}

// Reads a tag and checks it is the primitive wanted: the application tag
// `app_tag`, or the context tag `context_tag` when that is not negative.
bool DecodeHeader(BacnetReader& r, int context_tag, uint8_t app_tag, BACNET_TAG* tag) {
  // The tag is consumed even when it turns out to be the wrong one, and the reader is then failed,
  // so this cannot be used to try one type after another on the same reader.
  if (!bacnet_tag_decode(r, tag)) return false;
  const bool wanted = context_tag >= 0 ? (tag->context && !tag->opening && !tag->closing && tag->number == context_tag)
                                       : (!tag->context && tag->number == app_tag);
  if (!wanted) r.Fail();
  return wanted;
}

}  // namespace

bool decode_unsigned_content(BacnetReader& r, uint32_t length, uint32_t* value) {
  // Bounds the local array and the 32-bit result. Leading zero octets are accepted, so 00 05 reads
  // as 5 although the encoder would write just 05.
  if (length < 1 || length > 4) {
    r.Fail();
    return false;
  }
  uint8_t octets[4];
  if (!r.Get(octets, length)) return false;
  uint32_t v = 0;
  for (uint32_t i = 0; i < length; ++i) v = v << 8 | octets[i];
  *value = v;
  return true;
}

bool decode_signed_content(BacnetReader& r, uint32_t length, int32_t* value) {
  if (length < 1 || length > 4) {
    r.Fail();
    return false;
  }
  uint8_t octets[4];
  if (!r.Get(octets, length)) return false;
  // Starting from all ones for a negative number extends the sign as octets are shifted in: FF 7F
  // gives FFFFFFFF and then FFFFFF7F, which is -129. With four octets the starting value is
  // shifted out completely.
  uint32_t v = (octets[0] & 0x80) ? 0xFFFFFFFFu : 0;
  for (uint32_t i = 0; i < length; ++i) v = v << 8 | octets[i];
  *value = static_cast<int32_t>(v);
  return true;
}

bool decode_real_content(BacnetReader& r, uint32_t length, float* value) {
  uint32_t bits;
  // Failing the reader is enough here, because the read that follows refuses a failed reader. The
  // other fixed-length decoders below rely on this too.
  if (length != 4) r.Fail();
  if (!r.GetU32(&bits)) return false;
  *value = std::bit_cast<float>(bits);
  return true;
}

bool decode_double_content(BacnetReader& r, uint32_t length, double* value) {
  uint32_t high, low;
  if (length != 8) r.Fail();
  if (!r.GetU32(&high) || !r.GetU32(&low)) return false;
  *value = std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low);
  return true;
}

bool decode_boolean_content(BacnetReader& r, uint32_t length, bool* value) {
  uint8_t octet;
  if (length != 1) r.Fail();
  if (!r.Get(&octet)) return false;
  // In context form a Boolean is an octet of its own, and values other than 0 and 1 are rejected
  // rather than taken as true.
  if (octet > 1) {
    r.Fail();
    return false;
  }
  *value = octet == 1;
  return true;
}

bool decode_octet_string_content(BacnetReader& r, uint32_t length, BACNET_OCTET_STRING* value) {
  // Must come before the read, which copies directly into the record's array. An empty string is
  // valid and gives length 0.
  if (length > MAX_OCTET_STRING_BYTES) r.Fail();
  if (!r.Get(value->value, length)) return false;
  value->length = length;
  return true;
}

bool decode_character_string_content(BacnetReader& r, uint32_t length, BACNET_CHARACTER_STRING* value) {
  // With length 0, length - 1 wraps to a huge number, but the reader is failed by then and the
  // first Get stops before that number is used.
  if (length < 1 || length - 1 > MAX_CHARACTER_STRING_BYTES) r.Fail();
  uint8_t encoding;
  if (!r.Get(&encoding) || !r.Get(reinterpret_cast<uint8_t*>(value->value), length - 1)) return false;
  // Terminates the text for use as a C string. The terminator is not counted in `length`, and the
  // text may itself contain null octets.
  value->value[length - 1] = '\0';
  value->length = length - 1;
  value->encoding = encoding;
  return true;
}

bool decode_bitstring_content(BacnetReader& r, uint32_t length, BACNET_BIT_STRING* value) {
  if (length < 1 || length - 1 > MAX_BITSTRING_BYTES) r.Fail();
  uint8_t unused;
  if (!r.Get(&unused)) return false;
  const uint32_t bytes = length - 1;
  // At most 7 bits of the last octet can be unused, and with no data octets there are none to
  // leave unused. Without the second test, the subtraction for bits_used would go below zero.
  if (unused > 7 || (bytes == 0 && unused != 0)) {
    r.Fail();
    return false;
  }
  uint8_t octets[MAX_BITSTRING_BYTES];
  if (!r.Get(octets, bytes)) return false;
  *value = BACNET_BIT_STRING{};
  // The record was cleared just above, so octets beyond those received are zero and no old bits
  // remain.
  for (uint32_t i = 0; i < bytes; ++i) value->value[i] = ReverseBits(octets[i]);
  value->bits_used = static_cast<uint8_t>(bytes * 8 - unused);
  return true;
}

bool decode_date_content(BacnetReader& r, uint32_t length, BACNET_DATE* value) {
  uint8_t octets[4];
  if (length != 4) r.Fail();
  if (!r.Get(octets, sizeof octets)) return false;
  // Octet 124 gives 2024, and 255 gives 2155, the wildcard year. Month, day and weekday are stored
  // as received; just the length is checked here.
  value->year = static_cast<uint16_t>(BACNET_DATE_YEAR_EPOCH + octets[0]);
  value->month = octets[1];
  value->day = octets[2];
  value->wday = octets[3];
  return true;
}

bool decode_time_content(BacnetReader& r, uint32_t length, BACNET_TIME* value) {
  uint8_t octets[4];
  if (length != 4) r.Fail();
  if (!r.Get(octets, sizeof octets)) return false;
  *value = BACNET_TIME{octets[0], octets[1], octets[2], octets[3]};
  return true;
}

// Reverses the packing done by ObjectIdValue: 0x02000001 gives type 8 and instance 1. The shift
// leaves ten bits, so the type fits its 16-bit result.
bool decode_object_id_content(BacnetReader& r, uint32_t length, uint16_t* type, uint32_t* instance) {
  uint32_t packed;
  if (length != 4) r.Fail();
  if (!r.GetU32(&packed)) return false;
  *type = static_cast<uint16_t>(packed >> 22);
  *instance = packed & BACNET_MAX_INSTANCE;
  return true;
}

// ---------------------------------------------------------------------------
// Tagged primitives

void encode_application_null(BacnetWriter& w) { bacnet_tag_encode(w, BACNET_APPLICATION_TAG_NULL, false, 0); }
// The value travels in the header's length field and no content octet follows, unlike
// encode_context_boolean.
void encode_application_boolean(BacnetWriter& w, bool value) {
  bacnet_tag_encode(w, BACNET_APPLICATION_TAG_BOOLEAN, false, value ? 1 : 0);
}
void encode_application_unsigned(BacnetWriter& w, uint32_t value) {
  EncodeUnsigned(w, BACNET_APPLICATION_TAG_UNSIGNED_INT, false, value);
}
void encode_application_signed(BacnetWriter& w, int32_t value) {
  EncodeSigned(w, BACNET_APPLICATION_TAG_SIGNED_INT, false, value);
}
void encode_application_real(BacnetWriter& w, float value) { EncodeReal(w, BACNET_APPLICATION_TAG_REAL, false, value); }
void encode_application_double(BacnetWriter& w, double value) {
  EncodeDouble(w, BACNET_APPLICATION_TAG_DOUBLE, false, value);
}
void encode_application_octet_string(BacnetWriter& w, const BACNET_OCTET_STRING& value) {
  EncodeOctetString(w, BACNET_APPLICATION_TAG_OCTET_STRING, false, value);
}
void encode_application_character_string(BacnetWriter& w, const BACNET_CHARACTER_STRING& value) {
  EncodeCharacterString(w, BACNET_APPLICATION_TAG_CHARACTER_STRING, false, value);
}
void encode_application_bitstring(BacnetWriter& w, const BACNET_BIT_STRING& value) {
  EncodeBitString(w, BACNET_APPLICATION_TAG_BIT_STRING, false, value);
}
// Enumerated values have the same content as Unsigned ones and differ only in the application tag.
// In context form the two encodings are identical, so the reader must know from the context which
// one it is.
void encode_application_enumerated(BacnetWriter& w, uint32_t value) {
  EncodeUnsigned(w, BACNET_APPLICATION_TAG_ENUMERATED, false, value);
}
void encode_application_date(BacnetWriter& w, const BACNET_DATE& value) {
  EncodeDate(w, BACNET_APPLICATION_TAG_DATE, false, value);
}
void encode_application_time(BacnetWriter& w, const BACNET_TIME& value) {
  EncodeTime(w, BACNET_APPLICATION_TAG_TIME, false, value);
}
void encode_application_object_id(BacnetWriter& w, uint16_t type, uint32_t instance) {
  EncodeObjectId(w, BACNET_APPLICATION_TAG_OBJECT_ID, false, type, instance);
}

void encode_context_null(BacnetWriter& w, uint8_t tag) { bacnet_tag_encode(w, tag, true, 0); }
// A context tag does not reveal that the type is Boolean, so the value needs a content octet: true
// under tag 2 is 29 01.
void encode_context_boolean(BacnetWriter& w, uint8_t tag, bool value) {
  bacnet_tag_encode(w, tag, true, 1);
  w.Put(value ? 1 : 0);
}
void encode_context_unsigned(BacnetWriter& w, uint8_t tag, uint32_t value) { EncodeUnsigned(w, tag, true, value); }
void encode_context_signed(BacnetWriter& w, uint8_t tag, int32_t value) { EncodeSigned(w, tag, true, value); }
void encode_context_real(BacnetWriter& w, uint8_t tag, float value) { EncodeReal(w, tag, true, value); }
void encode_context_double(BacnetWriter& w, uint8_t tag, double value) { EncodeDouble(w, tag, true, value); }
void encode_context_octet_string(BacnetWriter& w, uint8_t tag, const BACNET_OCTET_STRING& value) {
  EncodeOctetString(w, tag, true, value);
}
void encode_context_character_string(BacnetWriter& w, uint8_t tag, const BACNET_CHARACTER_STRING& value) {
  EncodeCharacterString(w, tag, true, value);
}
void encode_context_bitstring(BacnetWriter& w, uint8_t tag, const BACNET_BIT_STRING& value) {
  EncodeBitString(w, tag, true, value);
}
void encode_context_enumerated(BacnetWriter& w, uint8_t tag, uint32_t value) { EncodeUnsigned(w, tag, true, value); }
void encode_context_date(BacnetWriter& w, uint8_t tag, const BACNET_DATE& value) { EncodeDate(w, tag, true, value); }
void encode_context_time(BacnetWriter& w, uint8_t tag, const BACNET_TIME& value) { EncodeTime(w, tag, true, value); }
void encode_context_object_id(BacnetWriter& w, uint8_t tag, uint16_t type, uint32_t instance) {
  EncodeObjectId(w, tag, true, type, instance);
}

namespace {

// Negative, so it cannot clash with a context tag number, which comes from a uint8_t and is
// widened to int.
constexpr int kApplication = -1;

// Joins the header check to the decoder for the content, which runs only if the tag matched and
// receives the length from the header. T ties the value's type to that decoder's, so a mismatched
// pair does not compile.
template <typename T>
bool DecodeTagged(BacnetReader& r, int context_tag, uint8_t app_tag, T* value,
                  bool (*content)(BacnetReader&, uint32_t, T*)) {
  BACNET_TAG tag;
  return DecodeHeader(r, context_tag, app_tag, &tag) && content(r, tag.len_value, value);
}

bool DecodeNull(BacnetReader& r, int context_tag) {
  BACNET_TAG tag;
  if (!DecodeHeader(r, context_tag, BACNET_APPLICATION_TAG_NULL, &tag)) return false;
  // A Null has no content, so a matching tag with a nonzero length is malformed.
  if (tag.len_value != 0) r.Fail();
  return r.ok();
}

// Separate from DecodeTagged because the result goes to two outputs, which its single-value
// content signature cannot carry.
bool DecodeObjectId(BacnetReader& r, int context_tag, uint16_t* type, uint32_t* instance) {
  BACNET_TAG tag;
  return DecodeHeader(r, context_tag, BACNET_APPLICATION_TAG_OBJECT_ID, &tag) &&
         decode_object_id_content(r, tag.len_value, type, instance);
}

}  // namespace

bool decode_application_null(BacnetReader& r) { return DecodeNull(r, kApplication); }
// The header is the whole value, and bacnet_tag_decode has already limited it to 0 or 1, so there
// is no content step.
bool decode_application_boolean(BacnetReader& r, bool* value) {
  BACNET_TAG tag;
  if (!DecodeHeader(r, kApplication, BACNET_APPLICATION_TAG_BOOLEAN, &tag)) return false;
  *value = tag.len_value == 1;
  return true;
}
bool decode_application_unsigned(BacnetReader& r, uint32_t* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_UNSIGNED_INT, value, decode_unsigned_content);
}
bool decode_application_signed(BacnetReader& r, int32_t* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_SIGNED_INT, value, decode_signed_content);
}
bool decode_application_real(BacnetReader& r, float* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_REAL, value, decode_real_content);
}
bool decode_application_double(BacnetReader& r, double* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_DOUBLE, value, decode_double_content);
}
bool decode_application_octet_string(BacnetReader& r, BACNET_OCTET_STRING* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_OCTET_STRING, value, decode_octet_string_content);
}
bool decode_application_character_string(BacnetReader& r, BACNET_CHARACTER_STRING* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_CHARACTER_STRING, value,
                      decode_character_string_content);
}
bool decode_application_bitstring(BacnetReader& r, BACNET_BIT_STRING* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_BIT_STRING, value, decode_bitstring_content);
}
bool decode_application_enumerated(BacnetReader& r, uint32_t* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_ENUMERATED, value, decode_unsigned_content);
}
bool decode_application_date(BacnetReader& r, BACNET_DATE* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_DATE, value, decode_date_content);
}
bool decode_application_time(BacnetReader& r, BACNET_TIME* value) {
  return DecodeTagged(r, kApplication, BACNET_APPLICATION_TAG_TIME, value, decode_time_content);
}
bool decode_application_object_id(BacnetReader& r, uint16_t* type, uint32_t* instance) {
  return DecodeObjectId(r, kApplication, type, instance);
}

bool decode_context_null(BacnetReader& r, uint8_t tag) { return DecodeNull(r, tag); }
// The 0 passed as application tag here and in the decoders below is ignored, because DecodeHeader
// compares just the context number when one is given.
bool decode_context_boolean(BacnetReader& r, uint8_t tag, bool* value) {
  return DecodeTagged(r, tag, 0, value, decode_boolean_content);
}
bool decode_context_unsigned(BacnetReader& r, uint8_t tag, uint32_t* value) {
  return DecodeTagged(r, tag, 0, value, decode_unsigned_content);
}
bool decode_context_signed(BacnetReader& r, uint8_t tag, int32_t* value) {
  return DecodeTagged(r, tag, 0, value, decode_signed_content);
}
bool decode_context_real(BacnetReader& r, uint8_t tag, float* value) {
  return DecodeTagged(r, tag, 0, value, decode_real_content);
}
bool decode_context_double(BacnetReader& r, uint8_t tag, double* value) {
  return DecodeTagged(r, tag, 0, value, decode_double_content);
}
bool decode_context_octet_string(BacnetReader& r, uint8_t tag, BACNET_OCTET_STRING* value) {
  return DecodeTagged(r, tag, 0, value, decode_octet_string_content);
}
bool decode_context_character_string(BacnetReader& r, uint8_t tag, BACNET_CHARACTER_STRING* value) {
  return DecodeTagged(r, tag, 0, value, decode_character_string_content);
}
bool decode_context_bitstring(BacnetReader& r, uint8_t tag, BACNET_BIT_STRING* value) {
  return DecodeTagged(r, tag, 0, value, decode_bitstring_content);
}
bool decode_context_enumerated(BacnetReader& r, uint8_t tag, uint32_t* value) {
  return DecodeTagged(r, tag, 0, value, decode_unsigned_content);
}
bool decode_context_date(BacnetReader& r, uint8_t tag, BACNET_DATE* value) {
  return DecodeTagged(r, tag, 0, value, decode_date_content);
}
bool decode_context_time(BacnetReader& r, uint8_t tag, BACNET_TIME* value) {
  return DecodeTagged(r, tag, 0, value, decode_time_content);
}
bool decode_context_object_id(BacnetReader& r, uint8_t tag, uint16_t* type, uint32_t* instance) {
  return DecodeObjectId(r, tag, type, instance);
}
