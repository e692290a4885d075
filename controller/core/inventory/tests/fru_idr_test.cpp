/*
 * Tests the FRU text codec, the area and record parsers, the inventory object and its file and
 * EEPROM stores. Most cases build a byte image with the frutest helpers, put it in a temporary
 * root or a simulated EEPROM, and open an inventory over it. Parsing happens on first use, so the
 * first call on a new inventory reports a bad store. Tests that change a field compare the stored
 * bytes or open a second inventory over the store, because the first one could answer from memory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controller/core/inventory/fru_parsers.h"
#include "controller/core/inventory/fru_text.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/core/inventory/tests/fru_image.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

using namespace frutest;

// Lays out the data of an OEM record: three manufacturer bytes with the lowest first, the record
// id, version 1, then the payload. For example 0x123456 becomes 56 34 12. The prefix is 5 bytes,
// so an empty payload gives the shortest record the parser accepts.
Bytes OemData(uint32_t mfg, uint8_t id, const Bytes& payload) {
  Bytes d{static_cast<uint8_t>(mfg), static_cast<uint8_t>(mfg >> 8), static_cast<uint8_t>(mfg >> 16), id, 1};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// Common header + areas placed one after the other.
struct Image {
  Bytes internal, chassis, board, product, multi;
  // Starts with an 8-byte header whose bytes 1 to 5 hold the area offsets in units of 8 bytes, in
  // the order of the parts array. An area that is left empty keeps offset 0, which means absent.
  Bytes Build() const {
    Bytes out(8, 0);
    out[0] = 1;
    const Bytes* parts[] = {&internal, &chassis, &board, &product, &multi};
    for (int i = 0; i < 5; ++i) {
      if (parts[i]->empty()) continue;
      while (out.size() % 8) out.push_back(0);
      // Offsets can only express multiples of 8, hence the padding before each area. The first
      // area present lands at byte 8 and is stored as 1.
      out[1 + i] = static_cast<uint8_t>(out.size() / 8);
      out.insert(out.end(), parts[i]->begin(), parts[i]->end());
    }
    out[7] = 0;
    // The checksum makes the eight header bytes add up to 0 modulo 256, so its own byte has to be
    // zero while it is computed.
    out[7] = Checksum(Bytes(out.begin(), out.begin() + 8));
    return out;
  }
};

// The image most tests start from, with all five areas filled. Text values differ from field to
// field so that a mix-up shows in the comparison. Tests depend on details here, such as the
// six-letter manufacturer and the four-byte payload of the last record, so a change to these
// values has to be followed through the expectations below.
Image StandardImage() {
  Image im;
  im.internal = {1, 'i', 'n', 't', 'e', 'r', 'n', 'l'};
  // The third byte is the chassis type: 0x17 is 23, which reads as "Rack Mount Chassis".
  im.chassis = InfoArea({1, 0, 0x17}, {T("CPN-1"), T("CSN-2"), T("cx")});
  // Byte 25 is the language code for English, and the next three are the manufacturing time in
  // minutes, lowest byte first. A0 02 00 is 0x2A0 = 672 minutes, or 11 hours 12 minutes after the
  // start of 1996. The two texts after the five fixed ones become custom fields.
  im.board = InfoArea({1, 0, 25, 0xA0, 0x02, 0x00}, {T("Quenda"), T("Controller"), T("BSN0001"), T("BPN"), T("F1"), T("b1"), T("b2")});
  im.product = InfoArea({1, 0, 25}, {T("Quenda"), T("iPDU"), T("PPN"), T("V1"), T("PSN0042"), T("Asset"), T("F2")});
  Bytes m = Record(0xC0, false, OemData(0x123456, 0x01, {0xAA, 0xBB}));
  // The flag marks the last record of the chain, so it is false on the first and true here. This
  // manufacturer and record id select a dedicated parser, while the first record falls to the
  // default one.
  Bytes cal = Record(0xC1, true, OemData(AMB_MANUFACTURER_ID, 0x80, {1, 2, 3, 4}));
  m.insert(m.end(), cal.begin(), cal.end());
  im.multi = m;
  return im;
}

std::string Text(const SaHpiTextBufferT& t) { return TextBufferToString(&t); }

// Adds bytes modulo 256; a region with a valid checksum gives 0. The loop also stops at the end of
// the data, so a count that is too large does not read past it.
uint8_t Sum(const Bytes& b, size_t from, size_t count) {
  unsigned s = 0;
  for (size_t i = from; i < from + count && i < b.size(); ++i) s += b[i];
  return static_cast<uint8_t>(s);
}

// 6-bit packed field of four codes (three bytes).
Bytes Six(const unsigned (&codes)[4]) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= codes[i] << (6 * i);
  // The first code takes the lowest six bits. Codes 21, 20, 22, 10 (hex) combine to 0x422821 and
  // are stored as 21 28 42. The leading 0x83 is type 2 in the top two bits and a length of 3 bytes
  // in the lower six.
  return {0x83, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16)};
}

// Gives each test its own temporary root, with helpers to store an image, read it back and look up
// a field. GoogleTest creates a new fixture object per test, so files from one test are not seen
// by the next.
class FruTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the time zone, so that the date texts expected below don't depend on the machine's
    // setting. The C library picks up the new TZ value with tzset.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Writes the image to a file and returns a provider over it.
  std::unique_ptr<cHpiIdrFileProvider> FileProvider(const Bytes& image, bool writable = true) {
    const std::string path = root_("/var/nvdata/system_fru_info");
    root_.Write("/var/nvdata/system_fru_info", std::string(image.begin(), image.end()));
    // The provider takes over the descriptor and closes it when destroyed. With writable false the
    // image can be parsed but a write to it fails.
    int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    return std::make_unique<cHpiIdrFileProvider>(path, fd);
  }
  // Reads the file itself instead of asking an inventory, so it shows what really reached the
  // store.
  Bytes Stored() {
    std::string s = root_.Read("/var/nvdata/system_fru_info");
    return Bytes(s.begin(), s.end());
  }
  // Finds the first area of the given type, then a field in it; id 0 takes the first field of that
  // type. The checks are EXPECT and not ASSERT because ASSERT needs a function returning void, so
  // after a failure the caller gets whatever was filled in so far.
  SaHpiIdrFieldT Get(cHpiIdrFruInfo& inv, SaHpiIdrAreaTypeT area_type, SaHpiIdrFieldTypeT type, uint32_t id = 0) {
    SaHpiEntryIdT next = 0;
    SaHpiIdrAreaHeaderT h{};
    SaHpiIdrFieldT f{};
    EXPECT_EQ(inv.HpiIdrAreaHeaderGet(area_type, 0, &next, &h), SA_OK);
    EXPECT_EQ(inv.HpiIdrFieldGet(h.AreaId, type, id, &next, &f), SA_OK);
    return f;
  }
  amb::sim::TempRoot root_;
};

TEST(FruText, FieldDecoding) {
  SaHpiTextBufferT t{};
  // Type 1 holds two digits per byte, low half first: 21 43 reads as 1234. The type/length byte
  // 0x42 means type 1 with 2 bytes.
  const uint8_t bcd[] = {0x21, 0x43};
  FruFieldDecode(&t, 0x42, bcd, 0);
  EXPECT_EQ(t.DataType, SAHPI_TL_TYPE_BCDPLUS);
  EXPECT_EQ(t.Language, SAHPI_LANG_ENGLISH);
  EXPECT_EQ(Text(t), "1234");
  // Half-byte values above 9 stand for punctuation: A is a space, B a hyphen, C a dot and F an
  // underscore.
  const uint8_t bcd2[] = {0xBA, 0xFC};
  FruFieldDecode(&t, 0x42, bcd2, 0);
  EXPECT_EQ(Text(t), " -._");

  // "A&B" plus one more: codes 0x21, 0x20, 0x22, 0x10 packed 6 bits each.
  const unsigned codes[] = {0x21, 0x20, 0x22, 0x10};
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= codes[i] << (6 * i);
  const uint8_t six[] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16)};
  FruFieldDecode(&t, 0x83, six, 25);
  EXPECT_EQ(t.DataType, SAHPI_TL_TYPE_ASCII6);
  // Characters are code + 0x20, so 0x21 is A and 0x10 is 0. Code 0x20 would give @ by that rule,
  // but the decoder delivers & for it.
  EXPECT_EQ(Text(t), "A&B0");

  // The same three bytes decode differently by language. For English (25) they are text and the
  // trailing zeros are dropped, leaving length 1; for language 0 they are Unicode and all three
  // are kept.
  const uint8_t text[] = {'A', 0, 0};
  FruFieldDecode(&t, 0xC3, text, 25);
  EXPECT_EQ(t.DataType, SAHPI_TL_TYPE_TEXT);
  EXPECT_EQ(t.DataLength, 1);
  FruFieldDecode(&t, 0xC3, text, 0);
  EXPECT_EQ(t.DataType, SAHPI_TL_TYPE_UNICODE);
  EXPECT_EQ(t.Language, 0u);
  EXPECT_EQ(t.DataLength, 3);
  FruFieldDecode(&t, 0x02, text, 25);
  EXPECT_EQ(t.DataType, SAHPI_TL_TYPE_BINARY);
  EXPECT_EQ(t.Language, 0u);
  EXPECT_EQ(t.DataLength, 2);
  SaHpiTextBufferT before = t;
  // 0xC1 would read as type 3 with length 1, but that value is reserved to end the field list.
  FruFieldDecode(&t, 0xC1, text, 25);  // the end marker changes nothing
  EXPECT_EQ(t.DataLength, before.DataLength);
  EXPECT_EQ(t.DataType, before.DataType);
}

// Encodes each text with a given type, decodes the result and compares. Lengths that don't fill
// whole bytes matter most: "123" needs one and a half bytes in type 1, and "ABC" needs 18 of 24
// bits in type 2, yet neither may come back with an extra character.
TEST(FruText, EncodeRoundTripAndHelpers) {
  struct {
    int type;
    const char* in;
    const char* out;
  } const kCases[] = {{1, "12-3", "12-3"}, {1, "123", "123"},       {1, "6829270", "6829270"},
                      {2, "AB&C", "AB&C"}, {2, "ABC", "ABC"},       {2, "6829270", "6829270"},
                      {2, "A@B", "A  "},   {3, "xyz", "xyz"}};
  for (const auto& c : kCases) {
    SaHpiTextBufferT in{};
    TextBufferSetString(&in, c.in);
    uint8_t dest[16];
    uint8_t tl = 0;
    // ASSERT stops the test here, since dest and tl would hold nothing useful to decode after a
    // failed encode.
    ASSERT_EQ(FruFieldEncode(&in, c.type, dest, sizeof dest, &tl), 1) << c.in;
    SaHpiTextBufferT back{};
    FruFieldDecode(&back, tl, dest, SAHPI_LANG_ENGLISH);
    EXPECT_EQ(Text(back), c.out) << c.in;
  }
  SaHpiTextBufferT empty{};
  uint8_t dest[4];
  // The encoder returns 0 for an empty text, for one longer than the destination (7 characters
  // into 4 bytes), and for type 5, which doesn't fit the two type bits. The output pointer may be
  // null in these calls.
  EXPECT_EQ(FruFieldEncode(&empty, 3, dest, sizeof dest, nullptr), 0);
  SaHpiTextBufferT big{};
  TextBufferSetString(&big, "toolong");
  EXPECT_EQ(FruFieldEncode(&big, 3, dest, sizeof dest, nullptr), 0);
  EXPECT_EQ(FruFieldEncode(&big, 5, dest, sizeof dest, nullptr), 0);

  EXPECT_STREQ(ChassisTypeName(9), "LapTop");
  EXPECT_STREQ(ChassisTypeName(23), "Rack Mount Chassis");
  EXPECT_EQ(ChassisTypeName(0x1A), nullptr);
  // Four 6-bit characters are 24 bits, so 3 bytes; three half-byte digits round up to 2 bytes.
  // Going the other way, 0x83 holds 3 bytes and so 4 characters.
  EXPECT_EQ(FruTypeLengthByteCount(2, 4), 3);
  EXPECT_EQ(FruTypeLengthByteCount(1, 3), 2);
  EXPECT_EQ(FruTypeLengthCharCount(0x83), 4);

  SaHpiTextBufferT full{};
  TextBufferSet(&full, SAHPI_TL_TYPE_TEXT, SAHPI_LANG_ENGLISH, 254, std::string(254, 'x').data());
  TextBufferAppendHex(&full, 0xAB);  // no room for two digits: unchanged
  EXPECT_EQ(full.DataLength, 254);
  // A text buffer holds at most 255 bytes, so y takes the last place and z is dropped without an
  // error.
  TextBufferAppendByte(&full, 'y');
  TextBufferAppendByte(&full, 'z');
  EXPECT_EQ(full.DataLength, 255);
  EXPECT_EQ(full.Data[254], 'y');
}

// Areas get ids from 0 in the order of the header, with the OEM records last. The resource id 7
// passed here does not show up in the inventory id, which stays 0.
TEST_F(FruTest, ParsesEveryAreaInOrder) {
  auto provider = FileProvider(StandardImage().Build());
  cHpiIdrFruInfo inv(provider.get(), 7);
  SaHpiIdrInfoT info{};
  ASSERT_EQ(inv.HpiIdrInfoGet(&info), SA_OK);
  EXPECT_EQ(info.IdrId, 0u);
  EXPECT_EQ(info.ReadOnly, 1);
  ASSERT_EQ(info.NumAreas, 6u);

  // Both records appear as area type 0xC0, although the second one has record type 0xC1.
  const SaHpiIdrAreaTypeT kTypes[] = {0xB0, 0xB1, 0xB2, 0xB3, 0xC0, 0xC0};
  for (uint32_t i = 0; i < 6; ++i) {
    SaHpiEntryIdT next = 0;
    SaHpiIdrAreaHeaderT h{};
    // Type 0xFF matches any area, so this walk visits all six by id: next is the following id, and
    // SAHPI_LAST_ENTRY after id 5.
    ASSERT_EQ(inv.HpiIdrAreaHeaderGet(0xFF, i, &next, &h), SA_OK);
    EXPECT_EQ(h.Type, kTypes[i]);
    EXPECT_EQ(h.AreaId, i);
    EXPECT_EQ(next, i < 5 ? i + 1 : SAHPI_LAST_ENTRY);
  }
  SaHpiEntryIdT next = 0;
  SaHpiIdrAreaHeaderT h{};
  // With a concrete type and id 0 the first match is returned, here area 3. No other product area
  // follows, so next is SAHPI_LAST_ENTRY.
  ASSERT_EQ(inv.HpiIdrAreaHeaderGet(SAHPI_IDR_AREATYPE_PRODUCT_INFO, 0, &next, &h), SA_OK);
  EXPECT_EQ(h.AreaId, 3u);
  EXPECT_EQ(next, SAHPI_LAST_ENTRY);
  EXPECT_EQ(h.NumFields, 7u);
  SaHpiIdrFieldT f{};
  ASSERT_EQ(inv.HpiIdrFieldGet(3, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, 0, &next, &f), SA_OK);
  EXPECT_EQ(Text(f.Field), "PSN0042");
  // Product fields are numbered in stored order: manufacturer 0, name 1, part number 2, version 3,
  // serial number 4.
  EXPECT_EQ(f.FieldId, 4u);
  EXPECT_EQ(next, SAHPI_LAST_ENTRY);
  EXPECT_EQ(f.ReadOnly, 1);

  // Internal use: version byte, then the rest.
  EXPECT_EQ(inv.HpiIdrFieldGet(0, 0xFF, 1, &next, &f), SA_OK);
  EXPECT_EQ(f.Field.DataType, SAHPI_TL_TYPE_BINARY);
  EXPECT_EQ(Text(f.Field), "internl");
  // Chassis: type name, part, serial, custom.
  EXPECT_EQ(Text(Get(inv, 0xB1, SAHPI_IDR_FIELDTYPE_CHASSIS_TYPE).Field), "Rack Mount Chassis");
  EXPECT_EQ(Text(Get(inv, 0xB1, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER).Field), "CSN-2");
  EXPECT_EQ(Text(Get(inv, 0xB1, SAHPI_IDR_FIELDTYPE_CUSTOM).Field), "cx");
  // Board: date from 0x2A0 minutes, fields in order, two custom fields.
  EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MFG_DATETIME).Field), "1996.01.01 11:12:00");
  EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME).Field), "Controller");
  // Field 0 is the date and 1 to 5 are the fixed texts, so the custom fields get ids 6 and 7.
  // Asking with id 7 skips b1.
  EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_CUSTOM, 7).Field), "b2");
  // OEM areas: manufacturer, record id, version, payload.
  ASSERT_EQ(inv.HpiIdrFieldGet(4, 0xFF, 0, &next, &f), SA_OK);
  EXPECT_EQ(f.Field.DataLength, 3);
  EXPECT_EQ(f.Field.Data[0], 0x56);
  ASSERT_EQ(inv.HpiIdrFieldGet(4, 0xFF, 3, &next, &f), SA_OK);
  EXPECT_EQ(f.Field.DataLength, 2);
  EXPECT_EQ(f.Field.Data[1], 0xBB);
  // FindArea writes the id it finds back through the pointer, so each lookup uses a variable of
  // its own.
  uint32_t id = 4, id5 = 5;
  EXPECT_EQ(inv.FindArea(0xFF, &id)->m_parser, FindDataParser(kIdrDefaultOemParserKey));
  EXPECT_EQ(inv.FindArea(0xFF, &id5)->m_parser, FindOemRecordParser(0xC0, AMB_MANUFACTURER_ID, 0x80));
  // Without this check the two lines above would also pass if the dedicated lookup just returned
  // the default parser.
  EXPECT_NE(FindOemRecordParser(0xC0, AMB_MANUFACTURER_ID, 0x80), FindDataParser(kIdrDefaultOemParserKey));
}

// Each block builds its own image and inventory, going from an empty header to areas whose fields
// run out early. The rule throughout is that a broken area costs only itself or its bad part,
// while a broken header costs the whole inventory.
TEST_F(FruTest, HeaderAndAreaEdgeCases) {
  {  // All offsets 0: no areas, success.
    auto p = FileProvider(Image{}.Build());
    cHpiIdrFruInfo inv(p.get(), 1);
    SaHpiIdrInfoT info{};
    EXPECT_EQ(inv.HpiIdrInfoGet(&info), SA_OK);
    EXPECT_EQ(info.NumAreas, 0u);
  }
  {  // Bad checksum: -1010 once, then an empty inventory.
    Bytes img = StandardImage().Build();
    img[7] ^= 1;
    auto p = FileProvider(img);
    cHpiIdrFruInfo inv(p.get(), 1);
    SaHpiIdrInfoT info{};
    EXPECT_EQ(inv.HpiIdrInfoGet(&info), SA_ERR_HPI_INVALID_DATA);
    // The failed parse is not repeated on the next call, which reports success with no areas.
    EXPECT_EQ(inv.HpiIdrInfoGet(&info), SA_OK);
    EXPECT_EQ(info.NumAreas, 0u);
  }
  {  // Chassis type 0x1A, board language 0, a fixed field running past the
     // product area, a custom field running past the board area.
    Image im;
    im.chassis = InfoArea({1, 0, 0x1A}, {T("PP"), T("SS")});
    im.board = InfoArea({1, 0, 0, 0, 0, 0}, {T("MM"), T("Name"), T("SN"), T("PN"), T("FF")}, 4);
    // The index adds up the 6 header bytes and the five stored fields, 23 in all. 0xC9 announces 9
    // bytes from index 24, which would end at 32, while the area of 4 units ends at 31.
    im.board[6 + 3 + 5 + 3 + 3 + 3] = 0xC9;  // in place of the end marker: a custom field too long
    im.product = InfoArea({1, 0, 25}, {T("Quenda")});
    // Index 10 follows the 3 header bytes and the 7 of the manufacturer. 0xCF announces 15 bytes,
    // more than the area has left.
    im.product[3 + 7] = 0xCF;  // product name runs past the end
    auto p = FileProvider(im.Build());
    cHpiIdrFruInfo inv(p.get(), 1);
    SaHpiIdrInfoT info{};
    ASSERT_EQ(inv.HpiIdrInfoGet(&info), SA_OK);
    EXPECT_EQ(info.NumAreas, 2u);  // product skipped
    // A chassis type without a name is shown as its hex value with an h.
    EXPECT_EQ(Text(Get(inv, 0xB1, SAHPI_IDR_FIELDTYPE_CHASSIS_TYPE).Field), "1Ah");
    EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MFG_DATETIME).Field), "1996.01.01 00:00:00");
    // The serial number is read as English text even though the area's language is 0, while the
    // product name follows the area language and becomes Unicode.
    SaHpiIdrFieldT sn = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER);
    EXPECT_EQ(sn.Field.DataType, SAHPI_TL_TYPE_TEXT);
    EXPECT_EQ(sn.Field.Language, SAHPI_LANG_ENGLISH);
    SaHpiIdrFieldT name = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME);
    EXPECT_EQ(name.Field.DataType, SAHPI_TL_TYPE_UNICODE);
    EXPECT_EQ(name.Field.Language, 0u);
    SaHpiEntryIdT next = 0;
    SaHpiIdrAreaHeaderT h{};
    ASSERT_EQ(inv.HpiIdrAreaHeaderGet(0xB2, 0, &next, &h), SA_OK);
    // Six is the date plus the five fixed texts.
    EXPECT_EQ(h.NumFields, 6u);  // the fixed fields are kept, the bad custom field is not
    EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_FILE_ID).Field), "FF");
  }
  {  // A board that ends its fields early: the missing fields are empty.
    Image im;
    im.board = InfoArea({1, 0, 25, 0, 0, 0}, {T("MM"), T("N2")});
    auto p = FileProvider(im.Build());
    cHpiIdrFruInfo inv(p.get(), 1);
    EXPECT_EQ(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_FILE_ID).Field.DataLength, 0);
    EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME).Field), "N2");
  }
}

// Each case has two records of which exactly one yields an area, so the count shows whether the
// parser skipped the bad one or stopped at it.
TEST_F(FruTest, MultirecordChain) {
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    uint32_t areas;
  };
  Bytes bad_header = Record(0xC0, true, OemData(1, 1, {9}));
  // Byte 4 is the last of the 5-byte record header, so this breaks the header checksum. The header
  // also leads to the next record, so the chain can't go on past it.
  bad_header[4] ^= 0xFF;
  Bytes bad_body = Record(0xC0, false, OemData(1, 1, {9}));
  bad_body[9] ^= 0x01;  // a data byte: the record checksum fails, the header stays valid
  const std::vector<Case> kCases = {
      {"short record skipped", {Record(0xC0, false, {1, 2, 3, 4}), Record(0xC0, true, OemData(1, 2, {}))}, 1},
      {"bad second header keeps the first", {Record(0xC0, false, OemData(1, 1, {7})), bad_header}, 1},
      {"bad record checksum skipped", {bad_body, Record(0xC2, true, OemData(1, 1, {}))}, 1},
      {"non-OEM record skipped", {Record(0x01, false, {1, 2, 3}), Record(0xC0, true, OemData(9, 9, {}))}, 1},
  };
  for (const auto& c : kCases) {
    Image im;
    for (const auto& r : c.records) im.multi.insert(im.multi.end(), r.begin(), r.end());
    auto p = FileProvider(im.Build());
    cHpiIdrFruInfo inv(p.get(), 1);
    SaHpiIdrInfoT info{};
    EXPECT_EQ(inv.HpiIdrInfoGet(&info), SA_OK) << c.name;
    EXPECT_EQ(info.NumAreas, c.areas) << c.name;
  }
  // A record of data length 5 gives an empty payload.
  Image im;
  im.multi = Record(0xC0, true, OemData(1, 2, {}));
  auto p = FileProvider(im.Build());
  cHpiIdrFruInfo inv(p.get(), 1);
  SaHpiEntryIdT next = 0;
  SaHpiIdrFieldT f{};
  // Field 3 exists even when there is no payload; it has length 0 and is not reported as missing.
  ASSERT_EQ(inv.HpiIdrFieldGet(0, 0xFF, 3, &next, &f), SA_OK);
  EXPECT_EQ(f.Field.DataLength, 0);
}

// Changes fields through one inventory and checks the result in memory, in the raw bytes and
// through a fresh parse, then goes through changes that must be refused.
TEST_F(FruTest, FieldSetRewritesTheStore) {
  auto provider = FileProvider(StandardImage().Build());
  cHpiIdrFruInfo inv(provider.get(), 1);
  SaHpiIdrFieldT f = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER);
  TextBufferSetString(&f.Field, "Valtro");
  ASSERT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
  EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER).Field), "Valtro");
  {
    // Same length: the area is rewritten in place, the common header and
    // the area checksums stay valid.
    const Bytes img = Stored();
    ASSERT_EQ(img.size(), StandardImage().Build().size());
    EXPECT_EQ(Sum(img, 0, 8), 0);
    // Header byte 3 is the board offset and the second byte of an area is its length, both in
    // units of 8 bytes.
    const size_t board = img[3] * 8u;
    EXPECT_EQ(Sum(img, board, img[board + 1] * 8u), 0);
    cHpiIdrFruInfo again(provider.get(), 1);
    EXPECT_EQ(Text(Get(again, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER).Field), "Valtro");
    EXPECT_EQ(Text(Get(again, 0xB2, SAHPI_IDR_FIELDTYPE_CUSTOM, 7).Field), "b2");
    EXPECT_EQ(Text(Get(again, 0xB2, SAHPI_IDR_FIELDTYPE_MFG_DATETIME).Field), "1996.01.01 11:12:00");
  }
  // A one-character text is stored as 0xC2, the character and a zero byte.
  f = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_FILE_ID);
  TextBufferSetString(&f.Field, "A");
  ASSERT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
  const Bytes stored = Stored();
  const std::string s(stored.begin(), stored.end());
  // The explicit length 3 keeps the zero byte in the search string. The padding is needed because
  // type 3 with length 1 would be 0xC1, the end marker.
  EXPECT_NE(s.find(std::string("\xC2" "A\0", 3)), std::string::npos);
  cHpiIdrFruInfo again(provider.get(), 1);
  SaHpiIdrFieldT a = Get(again, 0xB2, SAHPI_IDR_FIELDTYPE_FILE_ID);
  EXPECT_EQ(Text(a.Field), "A");
  EXPECT_EQ(a.Field.DataLength, 1);

  // Refused changes leave memory and store alone.
  const Bytes before = Stored();
  f = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MFG_DATETIME);
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_INVALID_DATA);
  f = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER);
  // The length has six bits, so 63 bytes is the most a field can store.
  TextBufferSetString(&f.Field, std::string(64, 'x').c_str());
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_INVALID_DATA);
  f.FieldId = 42;
  // The text is still the 64-character one, so this also shows that a missing field is reported
  // before the length is checked.
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_NOT_PRESENT);
  f = Get(inv, 0xB1, SAHPI_IDR_FIELDTYPE_PART_NUMBER);
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_INVALID_DATA);  // chassis is not writable
  EXPECT_EQ(Stored(), before);
}

// An area whose length byte claims more than the store holds, or reaches
// into the next area, is never written back at that length: the call fails
// and the store stays byte for byte as it was.
TEST_F(FruTest, FieldSetRefusesAnAreaLongerThanItsBytes) {
  Image plain = StandardImage();
  // Without the record chain the product area is the last one in the file, which the first case
  // needs.
  plain.multi.clear();
  for (int overstated : {0, 1}) {
    Bytes img = plain.Build();
    const size_t board = img[3] * 8u, product = img[4] * 8u;
    // 0: the last area claims 10 more blocks than the file has;
    // 1: the board area claims the product area's blocks too.
    const size_t area = overstated == 0 ? product : board;
    img[area + 1] = static_cast<uint8_t>(img[area + 1] + (overstated == 0 ? 10 : img[product + 1]));
    auto provider = FileProvider(img);
    cHpiIdrFruInfo inv(provider.get(), 1);
    const SaHpiIdrAreaTypeT type = overstated == 0 ? 0xB3 : 0xB2;
    SaHpiIdrFieldT f = Get(inv, type, SAHPI_IDR_FIELDTYPE_MANUFACTURER);
    TextBufferSetString(&f.Field, "Valtro");
    // Only failure is required here, not a particular error code; what counts is the unchanged
    // store on the next line.
    EXPECT_NE(inv.HpiIdrFieldSet(&f), SA_OK) << overstated;
    EXPECT_EQ(Stored(), img) << overstated;
  }
}

// Editing one field re-encodes only that field: the others keep their
// stored bytes (BCD plus, 6-bit ASCII with code 0x20, 8-bit text in a
// non-English area, padded one-character text, binary).
TEST_F(FruTest, FieldSetKeepsTheEncodingOfEveryOtherField) {
  const Bytes six = Six({0x21, 0x20, 0x22, 0x10});  // "A&B0", "&" from code 0x20
  const Bytes bcd = {0x42, 0x21, 0x43};              // "1234"
  const Bytes one = {0xC2, 'A', 0x00};
  const Bytes bin = {0x02, 0x01, 0xFE};
  // Builds the same board image with only language, manufacturer and serial number varying. The
  // expected store after an edit can then be built with the new value and compared whole, which
  // covers the other fields, the padding and the checksums at once.
  auto board = [&](SaHpiLanguageT lang, const Bytes& mfr, const Bytes& serial) {
    Image im;
    im.board = InfoArea({1, 0, static_cast<uint8_t>(lang), 0xA0, 0x02, 0x00},
                        {mfr, six, serial, T("PN-77"), one, bin, T("c2")}, 8);
    return im;
  };
  {
    auto provider = FileProvider(board(25, T("Quenda"), bcd).Build());
    cHpiIdrFruInfo inv(provider.get(), 1);
    SaHpiIdrFieldT sn = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER);
    EXPECT_EQ(sn.Field.DataType, SAHPI_TL_TYPE_BCDPLUS);
    EXPECT_EQ(Text(sn.Field), "1234");
    EXPECT_EQ(Text(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME).Field), "A&B0");

    SaHpiIdrFieldT f = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER);
    TextBufferSetString(&f.Field, "Valtro");
    ASSERT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
    EXPECT_EQ(Stored(), board(25, T("Valtro"), bcd).Build());

    // The edited field keeps its own encoding too.
    TextBufferSet(&sn.Field, SAHPI_TL_TYPE_BCDPLUS, SAHPI_LANG_ENGLISH, 4, "56-7");
    ASSERT_EQ(inv.HpiIdrFieldSet(&sn), SA_OK);
    // The low half is stored first, so 5 6 gives 0x65, and the hyphen (B) followed by 7 gives
    // 0x7B.
    EXPECT_EQ(Stored(), board(25, T("Valtro"), Bytes{0x42, 0x65, 0x7B}).Build());
    cHpiIdrFruInfo again(provider.get(), 1);
    SaHpiIdrFieldT back = Get(again, 0xB2, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER);
    EXPECT_EQ(back.Field.DataType, SAHPI_TL_TYPE_BCDPLUS);
    EXPECT_EQ(Text(back.Field), "56-7");
  }
  {
    // Language 0: the 8-bit manufacturer reads as Unicode and must stay an
    // 8-bit field when the (English) serial number is edited.
    auto provider = FileProvider(board(0, T("Quenda"), T("S1")).Build());
    cHpiIdrFruInfo inv(provider.get(), 1);
    EXPECT_EQ(Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER).Field.DataType, SAHPI_TL_TYPE_UNICODE);
    SaHpiIdrFieldT f = Get(inv, 0xB2, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER);
    TextBufferSetString(&f.Field, "S2");
    ASSERT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
    EXPECT_EQ(Stored(), board(0, T("Quenda"), T("S2")).Build());
    cHpiIdrFruInfo again(provider.get(), 1);
    SaHpiIdrFieldT m = Get(again, 0xB2, SAHPI_IDR_FIELDTYPE_MANUFACTURER);
    EXPECT_EQ(m.Field.DataType, SAHPI_TL_TYPE_UNICODE);
    EXPECT_EQ(m.Field.Language, 0u);
    EXPECT_EQ(Text(m.Field), "Quenda");
  }
}

// The new text has the same length as the old one, so space is no issue and the error comes from
// writing to a descriptor opened read-only. The inventory must then show the old text again, or
// memory and store would disagree.
TEST_F(FruTest, FailedWriteRestoresTheText) {
  auto provider = FileProvider(StandardImage().Build(), /*writable=*/false);
  cHpiIdrFruInfo inv(provider.get(), 1);
  SaHpiIdrFieldT f = Get(inv, 0xB3, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME);
  TextBufferSetString(&f.Field, "IPDU");
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Text(Get(inv, 0xB3, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME).Field), "iPDU");
}

TEST_F(FruTest, FullProductAreaKeepsLengths) {
  Image im;
  // 8 units: 3 header bytes, 59 bytes of fields, the end marker and the checksum.
  im.product = InfoArea({1, 0, 25}, {T(std::string(40, 'm')), T("NN"), T("PP"), T("VV"), T("SS"), T("AA"), T("FF")}, 8);
  ASSERT_EQ(im.product[62], 0xC1);
  auto provider = FileProvider(im.Build());
  cHpiIdrFruInfo inv(provider.get(), 1);
  SaHpiIdrFieldT f = Get(inv, 0xB3, SAHPI_IDR_FIELDTYPE_MANUFACTURER);
  TextBufferSetString(&f.Field, std::string(40, 'q').c_str());
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
  const Bytes before = Stored();
  // One more character would need 65 bytes. 41 is well below the field limit of 63, so the error
  // is about the area's space and not about the text.
  TextBufferSetString(&f.Field, std::string(41, 'q').c_str());
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Text(Get(inv, 0xB3, SAHPI_IDR_FIELDTYPE_MANUFACTURER).Field), std::string(40, 'q'));
}

// An OEM payload can be replaced only by one of the same length: five bytes for the stored four
// are refused before anything is written, and four others are accepted.
TEST_F(FruTest, OemPayloadChange) {
  auto provider = FileProvider(StandardImage().Build());
  cHpiIdrFruInfo inv(provider.get(), 1);
  const Bytes before = Stored();
  SaHpiEntryIdT next = 0;
  SaHpiIdrFieldT f{};
  ASSERT_EQ(inv.HpiIdrFieldGet(5, 0xFF, 3, &next, &f), SA_OK);
  const uint8_t longer[] = {9, 9, 9, 9, 9};
  TextBufferSet(&f.Field, SAHPI_TL_TYPE_BINARY, 0, sizeof longer, longer);
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(Stored(), before);
  const uint8_t same[] = {5, 6, 7, 8};
  TextBufferSet(&f.Field, SAHPI_TL_TYPE_BINARY, 0, sizeof same, same);
  ASSERT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
  cHpiIdrFruInfo again(provider.get(), 1);  // both checksums must be valid for this to parse
  SaHpiIdrInfoT info{};
  ASSERT_EQ(again.HpiIdrInfoGet(&info), SA_OK);
  ASSERT_EQ(info.NumAreas, 6u);
  ASSERT_EQ(again.HpiIdrFieldGet(5, 0xFF, 3, &next, &f), SA_OK);
  EXPECT_EQ(Bytes(f.Field.Data, f.Field.Data + f.Field.DataLength), Bytes(same, same + 4));
}

// Works on areas added by hand, over a provider that stores nothing, to test id handling and the
// refusals.
TEST_F(FruTest, InventoryOperations) {
  cHpiIdrFruInfo inv(AmbDummyIdrProvider(), 3);
  SaHpiTextBufferT t{};
  TextBufferSetString(&t, "x");
  for (uint32_t id : {0u, 1u, 5u}) {
    auto a = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
    a->AddField(std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, true, t));
    EXPECT_EQ(inv.AddArea(a, id), id);
  }
  auto extra = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_OEM, true);
  // The next free id is one past the highest in use: after 0, 1 and 5 it is 6, and the gap at 2 is
  // not filled.
  EXPECT_EQ(inv.AddArea(extra), 6u);
  auto repl = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_BOARD_INFO, true);
  // Adding under an id already in use replaces that area.
  EXPECT_EQ(inv.AddArea(repl, 1), 1u);
  uint32_t id = 1;
  EXPECT_EQ(inv.FindArea(0xFF, &id), repl);
  inv.RemoveArea(extra);
  EXPECT_EQ(inv.NextFreeAreaId(), 6u);

  // The dummy provider parses nothing: the in-memory areas stay.
  SaHpiIdrInfoT info{};
  EXPECT_EQ(inv.HpiIdrInfoGet(&info), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(inv.HpiIdrInfoGet(&info), SA_OK);
  EXPECT_EQ(info.NumAreas, 3u);

  SaHpiEntryIdT next = 0;
  SaHpiIdrAreaHeaderT h{};
  SaHpiIdrFieldT f{};
  EXPECT_EQ(inv.HpiIdrAreaHeaderGet(0xFF, SAHPI_LAST_ENTRY, &next, &h), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(inv.HpiIdrFieldGet(0, 0xFF, SAHPI_LAST_ENTRY, &next, &f), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(inv.HpiIdrAreaHeaderGet(0xFF, 3, &next, &h), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(inv.HpiIdrAreaHeaderGet(SAHPI_IDR_AREATYPE_PRODUCT_INFO, 0, &next, &h), SA_OK);
  // Area 1 was a product area until the board area replaced it, so the next product area after 0
  // is 5.
  EXPECT_EQ(next, 5u);
  EXPECT_EQ(inv.HpiIdrAreaAddById(SAHPI_IDR_AREATYPE_PRODUCT_INFO, 0), SA_ERR_HPI_READ_ONLY);
  EXPECT_EQ(inv.HpiIdrAreaDelete(0), SA_ERR_HPI_READ_ONLY);
  EXPECT_EQ(inv.HpiIdrFieldDelete(0, 0), SA_ERR_HPI_READ_ONLY);
  // A missing field or area is reported as not present, although the inventory is read-only;
  // existence is checked first.
  EXPECT_EQ(inv.HpiIdrFieldDelete(0, 9), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(inv.HpiIdrFieldDelete(9, 0), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(inv.HpiIdrFieldGet(0, 0xFF, 0, &next, &f), SA_OK);
  EXPECT_EQ(inv.HpiIdrFieldSet(&f), SA_ERR_HPI_INVALID_DATA);  // no parser for in-memory areas
}

TEST_F(FruTest, EepromProviderOverTheSimulatedBus) {
  auto board = nlohmann::json::parse(R"({"i2c": [
      {"bus": 6, "address": "0x50", "type": "eeprom", "image": "unit.bin"},
      {"bus": 3, "address": "0x57", "type": "eeprom", "fault": 110}]})");
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
  const Bytes img = StandardImage().Build();
  // The image goes to 0x4000, the base offset of the provider built below, and has to be there
  // before an inventory parses it.
  ASSERT_TRUE(amb::sim::PokeDevice(6, 0x50, 0x4000, img.data(), img.size()));

  cHpiIdrEepromProvider absent(3, 0x57, 0x1000, 0x8000);
  EXPECT_EQ(absent.GetSize(), -1);
  cHpiIdrFruInfo none(&absent, 1);
  SaHpiIdrInfoT info{};
  // These start with wrong values to show that a failed first call still fills in the header of
  // the answer.
  info.ReadOnly = 0;
  info.IdrId = 9;
  EXPECT_EQ(none.HpiIdrInfoGet(&info), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(info.IdrId, 0u);
  EXPECT_EQ(info.UpdateCount, 0u);
  EXPECT_EQ(info.ReadOnly, 1);
  EXPECT_EQ(none.HpiIdrInfoGet(&info), SA_OK);
  EXPECT_EQ(info.NumAreas, 0u);

  cHpiIdrEepromProvider eeprom(6, 0x50, 0x4000, 0x8000);
  EXPECT_EQ(eeprom.GetSize(), 0x8000);
  uint8_t buf[16];
  // Offsets count from the base: 0x4000 + 0x3FF8 + 16 is 0x8008, past the size 0x8000, and the
  // whole read is refused instead of shortened. The next read ends exactly at 0x8000 and succeeds.
  EXPECT_EQ(eeprom.Read(buf, 0x3FF8, 16), -1);
  EXPECT_EQ(eeprom.Read(buf, 0x3FF0, 16), 16);

  cHpiIdrFruInfo inv(&eeprom, 2, /*parse_now=*/true);
  SaHpiIdrFieldT f = Get(inv, 0xB3, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER);
  EXPECT_EQ(Text(f.Field), "PSN0042");
  TextBufferSetString(&f.Field, "PSN9999");
  ASSERT_EQ(inv.HpiIdrFieldSet(&f), SA_OK);
  // A second provider and inventory read the device afresh, which proves that the new serial
  // number was written to it.
  cHpiIdrEepromProvider eeprom2(6, 0x50, 0x4000, 0x8000);
  cHpiIdrFruInfo again(&eeprom2, 2);
  EXPECT_EQ(Text(Get(again, 0xB3, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER).Field), "PSN9999");
}

}  // namespace
