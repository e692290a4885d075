// The inventory command against a controller whose system inventory is
// built from a prepared FRU image, and the OEM record decoder on records
// the simulated board does not carry (continuations, wrong sizes, records
// shorter than their fixed part).
#include <cstdio>
#include <fstream>

#include "cli/cli_inventory_oem.h"
#include "cli/tests/cli_fixture.h"
#include "sim/sim_fru_image.h"

namespace ambcli::test {
namespace {

using amb::sim::FruMultiRecord;
using amb::sim::FruOemRecordData;

// Tests the inventory command as a whole and its OEM record decoder alone. The Inventory fixture
// writes a FRU image before the controller starts and compares the listing that ambcli prints; the
// Decoder fixture hands made-up fields straight to OemRecordDecoder and reads what it prints into
// a memory stream. The decoder remembers across areas whether a record goes on, so the calls of
// Area within a test form a sequence whose order matters.
constexpr uint32_t kOtherMaker = 343;

class Inventory : public BoardFixture {
 protected:
  // Resource 0's system inventory: the maker's 1-Wire identification
  // record (version 2), then another maker's record holding 01 AB.
  void BeforeStart() override {
    amb::sim::FruImageContent content;
    // After ID 0x44 and version 2 comes the count 3 and three pairs of expander and value: 00 11,
    // 00 22 and 01 33, printed with expanders counted from 1. Then follows an eight-byte device
    // ID: family 28, six serial bytes printed in reverse, and C3, which is not printed.
    content.multirecords.push_back(FruMultiRecord{
        0xC0, 2,
        FruOemRecordData(AMB_MANUFACTURER_ID, {0x44, 0x02, 0x03, 0x00, 0x11, 0x00, 0x22, 0x01, 0x33, 0x28, 0x01, 0x02,
                                               0x03, 0x04, 0x05, 0x06, 0xC3})});
    // Same ID and version as the first record, so the maker alone decides that it is not decoded.
    content.multirecords.push_back(FruMultiRecord{0xC0, 2, FruOemRecordData(kOtherMaker, {0x44, 0x02, 0x01, 0xAB})});
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(amb::sim::BuildFruImage(content, &image, &error)) << error;
    // The temporary stream is closed at the end of this statement, so the image is complete on
    // disk before SetUp starts the controller.
    std::ofstream(root_ + "/var/nvdata/system_fru_info", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
};

TEST_F(Inventory, DecodesTheMakersRecordsOnly) {
  int status = -1;
  const std::string out = Run({"inventory", "0"}, &status);
  EXPECT_EQ(status, 0);
  // Field 0 is the maker, lowest byte first: 343 is 0x000157 and shows as 570100. ID and version
  // take one field each, and field 3 holds the remaining 15 of the first record's 17 bytes. The
  // decoded text follows the last field of its area; area 1 has none.
  EXPECT_EQ(out,
            "Inventory: 0; Update Count: 0; READ_ONLY; 2 areas\n"
            "    Area: 0; Type: OEM; READ_ONLY; 4 fields\n"
            "        Field: 0; Type: CUSTOM; READ_ONLY; BINARY: 3: B1A500\n"
            "        Field: 1; Type: CUSTOM; READ_ONLY; BINARY: 1: 44\n"
            "        Field: 2; Type: CUSTOM; READ_ONLY; BINARY: 1: 02\n"
            "        Field: 3; Type: CUSTOM; READ_ONLY; BINARY: 15: 030011002201332801020304050" "6C3\n"
            "Quenda 1-wire Device Identification Record (ID=0x44)\n"
            "    Version = 2\n"
            "I/O Expander 1 = 0x11, 0x22\n"
            "I/O Expander 2 = 0x33\n"
            "1 = 28 - 060504030201\n"
            "    Area: 1; Type: OEM; READ_ONLY; 4 fields\n"
            "        Field: 0; Type: CUSTOM; READ_ONLY; BINARY: 3: 570100\n"
            "        Field: 1; Type: CUSTOM; READ_ONLY; BINARY: 1: 44\n"
            "        Field: 2; Type: CUSTOM; READ_ONLY; BINARY: 1: 02\n"
            "        Field: 3; Type: CUSTOM; READ_ONLY; BINARY: 2: 01AB\n");

  EXPECT_NE(Run({"inventory"}).find("Inventory (0/0): \"System Inventory\"; READ_ONLY; 2 areas\n"), std::string::npos);
  RunCases({
      {{"inventory", "list", "4002"}, "", 0},  // no inventory capability
      {{"inventory", "show", "0", "abc"}, "client -- inventory ID expected: \"abc\"\n", 255},
      {{"inventory", "show"}, "client -- missing resource ID\n", 255},
      {{"inventory", "field", "0", "0xC0"}, "client -- missing field type\n", 255},
      {{"inventory", "0", "7"}, "client -- DoRpc on saHpiIdrInfoGet returned NOT_PRESENT (-1011)\n", 255},
  });
}

// The decoder on fields built here, its output caught in a memory stream.
class Decoder : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = open_memstream(&text_, &size_);
    decoder_ = std::make_unique<OemRecordDecoder>(out_);
    // Called once per test and not in Area, so that a record begun in one area can go on in the
    // next.
    decoder_->StartInventory();
  }
  void TearDown() override {
    // The stream may still write to the buffer until it is closed, so the free comes second.
    fclose(out_);
    free(text_);
  }
  static SaHpiIdrFieldT Field(uint32_t id, const std::vector<uint8_t>& bytes) {
    SaHpiIdrFieldT f{};
    f.FieldId = id;
    f.Field.DataType = SAHPI_TL_TYPE_BINARY;
    // The length has eight bits: a field holds at most 255 bytes, and longer input would be cut to
    // a wrong length here.
    f.Field.DataLength = static_cast<SaHpiUint8T>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.Field.Data);
    return f;
  }
  // One area holding a record of `maker`; what the decoder printed for it.
  std::string Area(uint8_t id, uint8_t version, const std::vector<uint8_t>& data, uint32_t maker = AMB_MANUFACTURER_ID) {
    // size_ is current only after a flush; from then marks the end of what earlier areas printed.
    fflush(out_);
    const size_t from = size_;
    decoder_->StartArea();
    const SaHpiIdrFieldT fields[] = {
        Field(0, {static_cast<uint8_t>(maker), static_cast<uint8_t>(maker >> 8), static_cast<uint8_t>(maker >> 16)}),
        Field(1, {id}), Field(2, {version}), Field(3, data)};
    // The fields go in by ascending number, so maker, ID and version are known when the data in
    // field 3 arrives.
    for (const SaHpiIdrFieldT& f : fields) {
      decoder_->NoteField(f);
      decoder_->AfterField(f);
    }
    fflush(out_);
    return std::string(text_ + from, size_ - from);
  }
  // Six doubles as 48 bytes, each lowest byte first whatever the host's order. The tests see the
  // first as VRMS, the second as IRMS and the last as XTAL Frequency.
  static std::vector<uint8_t> Doubles() {
    std::vector<uint8_t> d;
    for (double v : {230.5, 1.25, 0.0, 0.0, 0.0, 4.0}) {
      uint64_t bits;
      memcpy(&bits, &v, sizeof bits);
      for (int i = 0; i < 8; ++i) d.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return d;
  }
  // Here count is what the record claims and entries is what it really holds; entrySize is
  // likewise only a claim, as each entry built has 40 bytes. Six entries would need 48 + 2 + 240 =
  // 290 bytes, more than a field can carry, which is why a record goes on in another area.
  static std::vector<uint8_t> OutletCalibration(uint8_t entrySize, uint8_t count, int entries) {
    std::vector<uint8_t> d = Doubles();
    d.push_back(entrySize);
    d.push_back(count);
    for (int e = 0; e < entries; ++e) {
      std::vector<uint8_t> entry(40, 0);
      entry[0] = static_cast<uint8_t>(e + 1);  // VGAIN
      d.insert(d.end(), entry.begin(), entry.end());
    }
    return d;
  }

  FILE* out_ = nullptr;
  char* text_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<OemRecordDecoder> decoder_;
};

TEST_F(Decoder, OutletCalibrationGoesOnInTheNextArea) {
  // The record claims six entries and carries four, 210 bytes in all, so the decoder must announce
  // a continuation.
  const std::string first = Area(0x41, 1, OutletCalibration(40, 6, 4));
  EXPECT_EQ(first.find("Quenda Outlet Power Metering Calibration Parameters Record (ID=0x41)\n    Version = 1\n"
                       "VRMS = 230.5000000000000000\nIRMS = 1.2500000000000000\n"),
            0u)
      << first;
  EXPECT_NE(first.find("Meter Calibration Entry = 4\nVGAIN = 4\n"), std::string::npos);
  // 27 is the length of the expected text with its newline, so this checks the very end of the
  // output.
  EXPECT_EQ(first.substr(first.size() - 27), "Continued in the next Area\n");
  // The continuation is just the two missing entries of 40 bytes, with no doubles or counts in
  // front; bytes 0 and 40 are their VGAIN values.
  std::vector<uint8_t> rest(80, 0);
  rest[0] = 5;
  rest[40] = 6;
  const std::string second = Area(0x41, 1, rest);
  EXPECT_NE(second.find("Meter Calibration Entry = 5\nVGAIN = 5\n"), std::string::npos) << second;
  EXPECT_NE(second.find("Meter Calibration Entry = 6\nVGAIN = 6\n"), std::string::npos) << second;
  // No VRMS here means that the fixed part was not read a second time.
  EXPECT_EQ(second.find("VRMS"), std::string::npos);
  // A wrong entry size still switches to the continuation and back.
  const std::string wrong = Area(0x41, 1, OutletCalibration(41, 1, 0));
  EXPECT_NE(wrong.find("XTAL Frequency  = 4.0000000000000000\nError: Meter Calibration Entry Size = 41, expected 40\n"),
            std::string::npos)
      << wrong;
  // This record is complete in itself, yet it is taken as the continuation of the one before, so
  // its doubles are not printed.
  EXPECT_EQ(Area(0x41, 1, OutletCalibration(40, 1, 1)).find("VRMS"), std::string::npos);
}

TEST_F(Decoder, ConfigurationRecordAndItsContinuation) {
  // Phase code 3, one branch, 3 outlets of which the field holds 2.
  std::vector<uint8_t> d = {0xC3, 0x00, 0x00, 16, 230, 0, 0x34, 0x12, 50, 0, 0, 1, 7, 0x85, 0xA3, 0xC0, 20, 3};
  // Four bytes per outlet: number, location, branch and flags. 0x91 is bus 2, module 1, slot 1;
  // 0xE1 sets the three top bits for metering, relay and LED, with type 1, C13.
  for (uint8_t o : {1, 2}) d.insert(d.end(), {o, 0x91, 7, 0xE1});
  const std::string first = Area(0x40, 1, d);
  EXPECT_NE(first.find("Phases: 0\nPower on: RED\nPlug: A, Mux Channel: 0\nPhase translation: BCA\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("LCD Capabilities: 0x1234\nBranches: 1\nBranch: 7\n  Bus: 2, Module index: 0\n"
                       "  Slot number: 5, Plug designator: B\n  Phase: 2, GPIO channel: 3\n"
                       "  Metering: Yes, Circuit breaker: Yes\n  Maximum current: 20\nOutlets: 3\nOutlet: 1\n"
                       "  Bus: 2, Module index: 1\n  Slot number: 1, Branch circuit number: 7\n"
                       "  Metering: Yes, Relay: Yes, LED indication control: Yes\n  Physical type: C13\n"),
            std::string::npos)
      << first;
  EXPECT_EQ(first.substr(first.size() - 27), "Continued in the next Area\n");
  // Only outlet 3 remains. Its last byte 0x02 has no flag set and type 2, C19.
  const std::string next = Area(0x40, 1, {3, 0x91, 7, 0x02});
  EXPECT_EQ(next.substr(next.find("Outlet: 3")), "Outlet: 3\n  Bus: 2, Module index: 1\n"
                                                 "  Slot number: 1, Branch circuit number: 7\n"
                                                 "  Metering: No, Relay: No, LED indication control: No\n"
                                                 "  Physical type: C19\n");
}

TEST_F(Decoder, WhatIsNotDecoded) {
  struct Case {
    uint8_t id, version;
    std::vector<uint8_t> data;
    uint32_t maker;
    std::string output;
  };
  const std::string inlet = "Quenda Inlet Power Metering Calibration Parameters Record (ID=0x42)\n    Version = 1\n";
  std::vector<uint8_t> inletCount = Doubles();
  // 0x10 is the watt threshold of 16, lowest byte first. The last two bytes are the entry size 74,
  // which draws no error, and the count 3, which does.
  inletCount.insert(inletCount.end(), {0x10, 0, 0, 0, 0, 0, 74, 3});
  // The first three cases print nothing at all: another maker, version 2 of record 0x40, and ID
  // 0x45. In the 0x43 case four bytes give 0x04030201 and the two left over are too few for a
  // second parameter. The 0x44 case promises nine pairs, but the second breaks off after one byte,
  // so the output stops without a newline.
  const Case cases[] = {
      {0x44, 1, {0x28, 1, 2, 3, 4, 5, 6, 0xC3}, kOtherMaker, ""},
      {0x40, 2, std::vector<uint8_t>(20, 0), AMB_MANUFACTURER_ID, ""},
      {0x45, 1, {1}, AMB_MANUFACTURER_ID, ""},
      // Shorter than the fixed part, or pairs that run past the field:
      // nothing is read beyond the field.
      {0x42, 1, {1, 2, 3}, AMB_MANUFACTURER_ID, inlet},
      {0x43, 1, {1, 2, 3, 4, 5, 6}, AMB_MANUFACTURER_ID,
       "Quenda LCD Calibration Parameters Record (ID=0x43)\n    Version = 1\nLCD Parameter 1 = 0x04030201\n"},
      {0x44, 2, {9, 0, 0x11, 1}, AMB_MANUFACTURER_ID,
       "Quenda 1-wire Device Identification Record (ID=0x44)\n    Version = 2\nI/O Expander 1 = 0x11"},
  };
  // All cases pass through the same decoder, so none may leave it waiting for a continuation. The
  // cast makes the ID print as a number instead of a character.
  for (const Case& c : cases) EXPECT_EQ(Area(c.id, c.version, c.data, c.maker), c.output) << int(c.id);
  const std::string count = Area(0x42, 1, inletCount);
  EXPECT_NE(count.find("Watt Threshold  = 16\nError: Meter Calibration Entry Count = 3, expected 1 or 2\n"),
            std::string::npos)
      << count;
}

}  // namespace
}  // namespace ambcli::test
