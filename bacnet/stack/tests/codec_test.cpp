// The value codec: tag headers, primitives in both forms, application data
// values, and bounded decoding of what a datagram may hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/tests/bacnet_test.h"

namespace {

using bacnet_test::Bytes;
using bacnet_test::Hex;

// Gives the octets as hexadecimal text, or "failed" once the writer has refused anything, so a
// test checks success and refusal with the same string comparison.
std::string Encode(const std::function<void(BacnetWriter&)>& encode) {
  uint8_t buffer[2048];
  BacnetWriter w(buffer, sizeof buffer);
  encode(w);
  return w.ok() ? Hex(buffer, w.length()) : "failed";
}

// The caller's `set` must fill the member that belongs to `tag`; nothing here checks that the two
// agree.
BACNET_APPLICATION_DATA_VALUE Value(uint8_t tag, const std::function<void(BACNET_APPLICATION_DATA_VALUE::Type&)>& set) {
  BACNET_APPLICATION_DATA_VALUE v;
  v.tag = tag;
  set(v.type);
  return v;
}

// Callers pass the octet with its trailing space. Bytes ignores spaces, but text compared with Hex
// output must not end in one, hence the last octet written apart in the long string case below.
std::string Repeat(const std::string& octet, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += octet;
  return out;
}

TEST(BacnetCodec, TagHeadersRoundTripEveryLengthAndNumberForm) {
  // The first octet holds the tag number in its high four bits, 8 for context, and the length in
  // its low three bits. Lengths up to 4 fit there; 5 announces a length octet, in which FE means
  // two more octets follow and FF four. So tag 3 with length 254 is 3D FE 00 FE. Numbers from 15
  // put F in the high bits and follow in an octet of their own: 15 with length 1 is F9 0F.
  struct Case {
    uint8_t number;
    uint32_t length;
    const char* header;
  } cases[] = {
      {3, 0, "38"},          {3, 4, "3C"},
      {3, 5, "3D 05"},       {3, 253, "3D FD"},
      {3, 254, "3D FE 00 FE"}, {3, 65535, "3D FE FF FF"},
      {3, 65536, "3D FF 00 01 00 00"},
      {14, 1, "E9"},         {15, 1, "F9 0F"},
      {254, 2, "FA FE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    uint8_t header[8];
    BacnetWriter w(header, sizeof header);
    bacnet_tag_encode(w, c.number, true, c.length);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(Hex(header, w.length()), c.header);
    std::vector<uint8_t> element(header, header + w.length());
    // The content is filled with zeros up to the claimed length, because the decoder also checks
    // that the content lies within the input.
    element.resize(element.size() + c.length);
    BacnetReader r(element.data(), element.size());
    BACNET_TAG tag;
    ASSERT_TRUE(bacnet_tag_decode(r, &tag));
    EXPECT_EQ(tag.number, c.number);
    EXPECT_TRUE(tag.context);
    EXPECT_EQ(tag.len_value, c.length);
    // Decoding a tag takes only its header; the content is still to be read.
    EXPECT_EQ(r.remaining(), c.length);
  }
  // Opening and closing tags put 6 and 7 in the length bits, so 2E opens tag 2. Number 20 needs
  // the extra octet, 14.
  EXPECT_EQ(Encode([](BacnetWriter& w) { encode_opening_tag(w, 2); }), "2E");
  EXPECT_EQ(Encode([](BacnetWriter& w) { encode_closing_tag(w, 20); }), "FF 14");
  // 255 is the reserved tag number, which the encoder refuses as the decoder does.
  EXPECT_EQ(Encode([](BacnetWriter& w) { bacnet_tag_encode(w, 255, true, 0); }), "failed");
}

TEST(BacnetCodec, ApplicationValuesHaveTheirEncodingAndReadBackEqual) {
  struct Case {
    BACNET_APPLICATION_DATA_VALUE value;
    std::string hex;
  };
  BACNET_OCTET_STRING three;
  const uint8_t octets[] = {1, 2, 3};
  octetstring_init(&three, octets, 3);
  // With the character set octet the content is 301 octets, 01 2D, which forces the two-octet
  // length form.
  std::string long_text(300, 'x');
  BACNET_BIT_STRING nine;
  // Setting bits 0 and 8 makes the string nine bits long: two octets with 7 unused bits. Bit 0 is
  // the highest bit of the first octet, hence 07 80 80.
  bitstring_set_bit(&nine, 0, true);
  bitstring_set_bit(&nine, 8, true);
  BACNET_DATE may1;
  // No weekday is given, yet the encoding ends in 03, Wednesday. The year is sent as an offset
  // from 1900: 124, or 7C.
  datetime_set_date(&may1, 2024, 5, 1);
  // Integers take the fewest octets that keep their value and sign: -129 needs FF 7F, and 8388608
  // needs a leading 00 because 80 00 00 would read as negative. An object id packs the type above
  // a 22-bit instance, so device 1234 is 8 shifted left by 22 plus 4D2.
  const Case cases[] = {
      {Value(0, [](auto&) {}), "00"},
      {Value(1, [](auto& t) { t.Boolean = true; }), "11"},
      {Value(1, [](auto& t) { t.Boolean = false; }), "10"},
      {Value(2, [](auto& t) { t.Unsigned_Int = 0; }), "21 00"},
      {Value(2, [](auto& t) { t.Unsigned_Int = 256; }), "22 01 00"},
      {Value(2, [](auto& t) { t.Unsigned_Int = 1476; }), "22 05 C4"},
      {Value(2, [](auto& t) { t.Unsigned_Int = 0xFFFFFFFF; }), "24 FF FF FF FF"},
      {Value(3, [](auto& t) { t.Signed_Int = -1; }), "31 FF"},
      {Value(3, [](auto& t) { t.Signed_Int = -129; }), "32 FF 7F"},
      {Value(3, [](auto& t) { t.Signed_Int = 8388608; }), "34 00 80 00 00"},
      {Value(3, [](auto& t) { t.Signed_Int = INT32_MIN; }), "34 80 00 00 00"},
      {Value(4, [](auto& t) { t.Real = 1.0f; }), "44 3F 80 00 00"},
      {Value(5, [](auto& t) { t.Double = 1.0; }), "55 08 3F F0 00 00 00 00 00 00"},
      {Value(6, [&](auto& t) { t.Octet_String = three; }), "63 01 02 03"},
      {Value(6, [](auto& t) { t.Octet_String = BACNET_OCTET_STRING{}; }), "60"},
      {Value(7, [](auto& t) { characterstring_init_ansi(&t.Character_String, "AB"); }), "73 00 41 42"},
      {Value(7, [](auto& t) { characterstring_init_ansi(&t.Character_String, ""); }), "71 00"},
      {Value(7, [&](auto& t) { characterstring_init_ansi(&t.Character_String, long_text); }),
       "75 FE 01 2D 00 " + Repeat("78 ", 299) + "78"},
      {Value(8, [&](auto& t) { t.Bit_String = nine; }), "83 07 80 80"},
      {Value(8, [](auto& t) { t.Bit_String = BACNET_BIT_STRING{}; }), "81 00"},
      {Value(9, [](auto& t) { t.Enumerated = 3; }), "91 03"},
      {Value(10, [&](auto& t) { t.Date = may1; }), "A4 7C 05 01 03"},
      {Value(10, [](auto& t) { t.Date = BACNET_DATE{}; }), "A4 FF FF FF FF"},
      {Value(11, [](auto& t) { t.Time = BACNET_TIME{17, 35, 45, 17}; }), "B4 11 23 2D 11"},
      {Value(12, [](auto& t) { t.Object_Id = BACNET_OBJECT_ID{OBJECT_DEVICE, 1234}; }), "C4 02 00 04 D2"},
  };
  for (const Case& c : cases) {
    // Trimmed because the long string's text runs to some 900 characters.
    SCOPED_TRACE(c.hex.substr(0, 40));
    EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_application_data(w, c.value); }), c.hex);
    const std::vector<uint8_t> wire = Bytes(c.hex);
    BACNET_APPLICATION_DATA_VALUE back;
    // The result is the number of octets taken, so this also proves that nothing of the value is
    // left over.
    ASSERT_EQ(bacapp_decode_application_data(wire.data(), wire.size(), &back), static_cast<int>(wire.size()));
    EXPECT_TRUE(bacapp_same_value(back, c.value));
  }
}

TEST(BacnetCodec, ContextFormCarriesTheTagNumberAndReadsBackAsTheGivenType) {
  BACNET_APPLICATION_DATA_VALUE seven = Value(2, [](auto& t) { t.Unsigned_Int = 7; });
  seven.context_specific = true;
  seven.context_tag = 3;
  // bacapp_encode_data takes the tag from the value itself, here 3; bacapp_encode_context_data
  // below uses its argument, 20, instead.
  EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_data(w, seven); }), "39 07");
  EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_context_data(w, 20, seven); }), "F9 14 07");
  // In context form a boolean has a content octet, whereas application true is the single octet
  // 11.
  EXPECT_EQ(Encode([](BacnetWriter& w) { encode_context_boolean(w, 2, true); }), "29 01");
  EXPECT_EQ(Encode([](BacnetWriter& w) { encode_context_null(w, 0); }), "08");

  const std::vector<uint8_t> wire = Bytes("39 07");
  BacnetReader r(wire.data(), wire.size());
  BACNET_APPLICATION_DATA_VALUE back;
  // A context tag does not say what type it holds, so the caller has to name it.
  ASSERT_TRUE(bacapp_decode_context_data(r, 3, BACNET_APPLICATION_TAG_UNSIGNED_INT, &back));
  EXPECT_TRUE(bacapp_same_value(back, seven));
  // A fresh reader, since `r` has already moved past the value; only the expected tag number
  // differs from the call that succeeded.
  BacnetReader wrong_tag(wire.data(), wire.size());
  EXPECT_FALSE(bacapp_decode_context_data(wrong_tag, 2, BACNET_APPLICATION_TAG_UNSIGNED_INT, &back));
  // The plain decoder leaves a context-tagged value to its caller.
  EXPECT_EQ(bacapp_decode_application_data(wire.data(), wire.size(), &back), 0);
  // The overload that takes a reader reports the same value as a plain failure, while the one
  // above returns 0, distinct from the -1 of malformed input.
  BacnetReader strict(wire.data(), wire.size());
  EXPECT_FALSE(bacapp_decode_application_data(strict, &back));

  const std::vector<uint8_t> boolean = Bytes("29 01");
  BacnetReader b(boolean.data(), boolean.size());
  bool flag = false;
  EXPECT_TRUE(decode_context_boolean(b, 2, &flag) && flag);
}

// Every one of these is a decoding failure: never a read past the input
// nor a write past the record.
TEST(BacnetCodec, MalformedValuesFailToDecode) {
  // The size cases sit just past each limit: 05 BF is 1471 octets, 05 C0 is one character set
  // octet and 1471 of text, and 11 is the unused-bits octet and 16 octets of bits.
  const std::string cases[] = {
      "",                                         // nothing
      "21",                                       // unsigned cut short
      "25 05 01 02 03 04 05",                     // unsigned of 5 octets
      "43 00 00 00",                              // real of 3 octets
      "55 07 00 00 00 00 00 00 00",               // double of 7 octets
      "12",                                       // boolean 2
      "15 01",                                    // boolean with a length
      "65 FF FF FF FF FF 00",                     // 2^32-1 octets claimed
      "65 FE FF FF 00 00",                        // 65535 octets claimed
      "65 FE 00",                                 // extended length cut short
      "70",                                       // character string without its set
      "81 03",                                    // no bits, 3 unused
      "82 08 FF",                                 // 8 unused bits
      "65 FE 05 BF " + Repeat("00 ", 1471),       // octet string past 1470
      "75 FE 05 C0 00 " + Repeat("41 ", 1471),    // character string past 1470
      "85 11 00 " + Repeat("FF ", 16),            // bit string past 15 octets
      "A3 7C 05 01",                              // date of 3 octets
      "C5 05 02 00 04 D2 00",                     // object id of 5 octets
      "06",                                       // application tag marked opening
      "F1 FF 00",                                 // reserved tag number 255
      "D1 00",                                    // application tag 13
      "0D FF FF FF FF FF",                        // a context tag past the input
  };
  for (const std::string& hex : cases) {
    SCOPED_TRACE(hex.substr(0, 40));
    const std::vector<uint8_t> wire = Bytes(hex);
    // A copy on the heap of exactly the datagram's size: a read past it is
    // an error the address sanitizer reports.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[wire.size()]);
    std::copy(wire.begin(), wire.end(), exact.get());
    BACNET_APPLICATION_DATA_VALUE value;
    // Even the context tag case must give -1 and not 0, since its claimed length runs past the
    // input.
    EXPECT_EQ(bacapp_decode_application_data(exact.get(), wire.size(), &value), -1);
  }
}

TEST(BacnetCodec, ConstructedElementsAreSkippedUpToTheNestingLimit) {
  auto skip = [](const std::string& hex) {
    const std::vector<uint8_t> wire = Bytes(hex);
    BacnetReader r(wire.data(), wire.size());
    // AtEnd makes the skip count only when it takes the whole input, so stopping early fails as
    // well.
    return bacnet_skip_element(r) && r.AtEnd();
  };
  EXPECT_TRUE(skip("21 05"));
  // Tag 3 encloses an unsigned and a nested tag 1 that holds the boolean 11. Taking a content
  // octet for that boolean would swallow the closing 1F.
  EXPECT_TRUE(skip("3E 21 05 1E 11 1F 3F"));
  // The limit itself is allowed; one level more is refused, although its tags are balanced.
  EXPECT_TRUE(skip(Repeat("0E ", BACNET_MAX_NESTING) + Repeat("0F ", BACNET_MAX_NESTING)));
  EXPECT_FALSE(skip(Repeat("0E ", BACNET_MAX_NESTING + 1) + Repeat("0F ", BACNET_MAX_NESTING + 1)));
  EXPECT_FALSE(skip("0E 1F"));     // closed by another tag number
  EXPECT_FALSE(skip("0F"));        // closing without opening
  EXPECT_FALSE(skip("0E 21 05"));  // never closed

  // The final 11 lies outside the enclosed value and must stay unread, which is the one octet
  // remaining at the end.
  const std::vector<uint8_t> wire = Bytes("3E 21 05 3F 11");
  BacnetReader r(wire.data(), wire.size());
  BacnetReader inner(nullptr, 0);
  ASSERT_TRUE(bacnet_decode_enclosed(r, 3, &inner));
  EXPECT_EQ(Hex(inner.current(), inner.remaining()), "21 05");
  EXPECT_EQ(r.remaining(), 1u);
}

TEST(BacnetCodec, EncodersStayWithinTheirBufferAndRefuseValuesWithoutEncoding) {
  uint8_t buffer[8];
  // Fills the buffer with a marker, so that a write past the two octets given to the writer shows
  // up.
  memset(buffer, 0xEE, sizeof buffer);
  BacnetWriter w(buffer, 2);
  encode_application_unsigned(w, 0x10000);  // needs 4 octets
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(Hex(buffer + 2, 6), "EE EE EE EE EE EE");
  encode_application_null(w);  // nothing after a failure
  EXPECT_EQ(w.result(), -1);

  // The year is one octet counted from 1900, so 1899 has no encoding.
  BACNET_DATE before_1900{1899, 1, 1, 7};
  EXPECT_EQ(Encode([&](BacnetWriter& w) { encode_application_date(w, before_1900); }), "failed");
  // An object type has 10 bits, so 1023 is the largest; the next line goes one past the largest
  // instance.
  EXPECT_EQ(Encode([](BacnetWriter& w) { encode_application_object_id(w, 1024, 1); }), "failed");
  EXPECT_EQ(Encode([](BacnetWriter& w) { encode_application_object_id(w, 8, BACNET_MAX_INSTANCE + 1); }), "failed");
  BACNET_APPLICATION_DATA_VALUE unknown;
  unknown.tag = 13;
  EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_application_data(w, unknown); }), "failed");

  BACNET_CHARACTER_STRING text;
  // Tries one octet over the limit and then the limit itself, on the same record.
  EXPECT_FALSE(characterstring_init_ansi(&text, std::string(MAX_CHARACTER_STRING_BYTES + 1, 'x')));
  EXPECT_TRUE(characterstring_init_ansi(&text, std::string(MAX_CHARACTER_STRING_BYTES, 'x')));
  BACNET_BIT_STRING bits;
  bitstring_set_bit(&bits, MAX_BITSTRING_BITS, true);  // beyond the record: ignored
  // A length still at zero shows that the bit beyond the record did not extend the string.
  EXPECT_EQ(bits.bits_used, 0);
}

}  // namespace
