/*
 * Checks FRU images byte by byte: one built from the standard board file, one assembled in memory,
 * and descriptions whose bad values must come back as errors. The checksum and field helpers read
 * the image directly, without help from the builder. The board test builds twice over one
 * temporary root, so its second half depends on the files that the first build left there.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_fru_image.h"
#include "sim/sim_testroot.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Adds modulo 256, so an area summed together with its own checksum gives 0. A range past the end
// throws from at().
uint8_t Sum(const Bytes& b, size_t from, size_t count) {
  unsigned s = 0;
  for (size_t i = from; i < from + count; ++i) s += b.at(i);
  return static_cast<uint8_t>(s);
}

// The text of the n-th field (0-based) of the info area at `area`; `skip`
// bytes of fixed prefix come before the fields.
std::string Field(const Bytes& b, size_t area, size_t skip, int n) {
  size_t p = area + skip;
  // The low six bits of a field's first byte are its text length, so 0xC6 skips 1 + 6 = 7 bytes.
  // The walk does not look for the end marker: field n must exist.
  for (int i = 0; i < n; ++i) p += 1 + (b.at(p) & 0x3F);
  return std::string(b.begin() + static_cast<long>(p) + 1, b.begin() + static_cast<long>(p) + 1 + (b.at(p) & 0x3F));
}

TEST(SimFruImage, StandardBoardCarriesTheUnitImage) {
  amb::sim::TempRoot root;
  std::string error;
  const std::string pdu = std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json";
  ASSERT_TRUE(amb::sim::BuildBoardFromFile(root.path(), pdu, &error)) << error;
  const std::string file = root.Read("/var/nvdata/system_fru_info");
  const std::string eeprom = root.Read("/sim/eeprom/unit.bin");
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(eeprom.substr(0x4000, file.size()), file);
  const Bytes b(file.begin(), file.end());
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(Sum(b, 0, 8), 0);
  // Header offsets count units of 8 bytes, and 0 means that the area is absent.
  const size_t board = b[3] * 8u, product = b[4] * 8u;
  ASSERT_NE(board, 0u);
  ASSERT_NE(product, 0u);
  // The second byte of an area is its length, again in units of 8 bytes, so the sum covers the
  // whole area with its checksum.
  EXPECT_EQ(Sum(b, board, b[board + 1] * 8u), 0);
  EXPECT_EQ(Sum(b, product, b[product + 1] * 8u), 0);
  // The multirecord area (the maker's OEM records) follows the product area.
  ASSERT_NE(b[5], 0);
  EXPECT_EQ(product + b[product + 1] * 8u, b[5] * 8u);
  // Version, length, language and a three-byte date precede the board fields; the product area has
  // no date, hence 3. Product field 4 is the serial number.
  EXPECT_EQ(Field(b, board, 6, 0), "Quenda");
  EXPECT_EQ(Field(b, product, 3, 0), "Quenda");
  EXPECT_EQ(Field(b, product, 3, 4), "QP24060042");

  // A rebuild keeps what the controller wrote back, in the file and the EEPROM.
  root.Write("/var/nvdata/system_fru_info", "changed");
  // The EEPROM gets a different change from the file, so a rebuild that copied one over the other
  // would show.
  std::string changed = eeprom;
  changed[0x4010] = 'X';
  root.Write("/sim/eeprom/unit.bin", changed);
  ASSERT_TRUE(amb::sim::BuildBoardFromFile(root.path(), pdu, &error)) << error;
  EXPECT_EQ(root.Read("/var/nvdata/system_fru_info"), "changed");
  EXPECT_EQ(root.Read("/sim/eeprom/unit.bin"), changed);
}

TEST(SimFruImage, MultirecordsCloseTheImage) {
  amb::sim::FruImageContent c;
  c.product = amb::sim::FruProductArea{};
  c.product->serial_number = "S1";
  c.multirecords.push_back({0xC0, 2, amb::sim::FruOemRecordData(42417, {0x80, 1, 2})});
  c.multirecords.push_back({0xC1, 2, amb::sim::FruOemRecordData(0x123456, {})});
  Bytes b;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildFruImage(c, &b, &error)) << error;
  EXPECT_EQ(b[3], 0);  // no board area
  const size_t multi = b[5] * 8u;
  ASSERT_GT(multi, b[4] * 8u);
  // First record: not last, 3-byte id 42417 = 0x00A5B1 least significant first.
  EXPECT_EQ(b[multi + 1], 0x02);
  EXPECT_EQ(b[multi + 2], 6);
  EXPECT_EQ(Sum(b, multi, 5), 0);
  // The data sums to 0xD9, so the checksum is 0x27. Together they make 256, which is 0 only after
  // the cast back to one byte.
  EXPECT_EQ(static_cast<uint8_t>(Sum(b, multi + 5, 6) + b[multi + 3]), 0);
  EXPECT_EQ(Bytes(b.begin() + static_cast<long>(multi) + 5, b.begin() + static_cast<long>(multi) + 8),
            (Bytes{0xB1, 0xA5, 0x00}));
  const size_t second = multi + 5 + 6;
  EXPECT_EQ(b[second + 1], 0x82);  // end of list
  EXPECT_EQ(b.size(), second + 5 + 3);

  // A six-bit length ends at 63, so 64 characters must be refused rather than cut.
  c.product->serial_number = std::string(64, 'x');
  EXPECT_FALSE(amb::sim::BuildFruImage(c, &b, &error));
  EXPECT_NE(error.find("serial_number"), std::string::npos);
}

// A value of the wrong type is a clear error naming the entry, never an
// exception out of the JSON library.
TEST(SimFruImage, WrongTypesAreErrorsNamingTheEntry) {
  // Each text is valid JSON, and `names` is a part of the expected message; entries count from 0.
  // In the "does not fit" case, offset 60 of 64 leaves 4 bytes, less than the 8-byte header alone.
  const struct {
    const char* text;
    const char* names;
  } kCases[] = {
      {R"({"i2c": [{"bus": 1, "address": 2}, {"bus": 1, "address": 3, "type": 5}]})", "i2c entry 1: \"type\""},
      {R"({"i2c": [{"bus": 1, "address": 3, "driver": ["x"]}]})", "i2c entry 0: \"driver\""},
      {R"({"i2c": [{"bus": 1, "address": 3, "type": "eeprom", "image": {}}]})", "i2c entry 0: \"image\""},
      {R"({"gpiochips": [{"base": 0, "label": 7}]})", "gpiochips entry 0: \"label\""},
      {R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom", "fru": {"product": {"serial_number": 1}}}]})",
       "i2c entry 0: \"fru\" product \"serial_number\""},
      {R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom", "fru": {"board": []}}]})", "\"fru\" \"board\""},
      {R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom", "size": 64, "fru": {"offset": 60, "board": {}}}]})",
       "does not fit"},
      {R"({"i2c": [{"bus": 6, "address": 80, "type": "registers", "fru": {}}]})", "no eeprom"},
  };
  for (const auto& c : kCases) {
    amb::sim::BoardDescription d;
    std::string error;
    EXPECT_FALSE(amb::sim::ParseBoardDescription(json::parse(c.text), &d, &error)) << c.text;
    EXPECT_NE(error.find(c.names), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
