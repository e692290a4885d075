// The simulated meter chips, counted faults and the transfer log file.
#include <gtest/gtest.h>
#include <linux/i2c.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

// Each test gets a fresh root and board, so registers cleared, locks set or faults used up in one
// test do not reach the next. The helpers address 0x38 on either bus; the faulty device at 0x1e is
// reached through SmbusTransfer.
class SimMeterChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Register numbers and values may be hex strings or plain numbers. The fault is an errno
    // value, returned negated by the transfer.
    auto board = nlohmann::json::parse(R"({
      "transfer_log": true,
      "i2c": [
        {"bus": 20, "address": "0x38", "type": "ade7953", "registers": {"0x31C": "0x5A7800", "0x31E": 4096}},
        {"bus": 10, "address": "0x38", "type": "ade7868"},
        {"bus": 0, "address": "0x1e", "type": "registers", "fault": 110, "fault_count": 2}
      ]})");
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
  }
  // Writes `bytes` (address first) to bus:0x38.
  int Write(int bus, std::vector<uint8_t> bytes) {
    // `bytes` is taken by value, so the buffer the message points to lives until the transfer
    // returns.
    i2c_msg m{0x38, 0, static_cast<uint16_t>(bytes.size()), bytes.data()};
    return amb::sim::I2cTransfer(bus, &m, 1);
  }
  // Reads `len` bytes of register `reg` of bus:0x38, as one number.
  long long Read(int bus, uint16_t reg, int len) {
    // The register address goes out high byte first: 0x31C is sent as 03 1C.
    uint8_t a[2] = {static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg)};
    uint8_t d[4] = {};
    // Both messages go in one transfer, the address write and then the read. `d` holds four bytes,
    // so `len` must not exceed 4.
    i2c_msg m[2] = {{0x38, 0, 2, a}, {0x38, I2C_M_RD, static_cast<uint16_t>(len), d}};
    // A four-byte value is never negative in a long long, so -1 can only mean a failed transfer.
    if (amb::sim::I2cTransfer(bus, m, 2) != 0) return -1;
    long long v = 0;
    for (int i = 0; i < len; ++i) v = v << 8 | d[i];
    return v;
  }
  amb::sim::TempRoot root_;
};

TEST_F(SimMeterChipTest, Ade7953RegistersClearOnRead) {
  EXPECT_EQ(Read(20, 0x31C, 4), 0x5A7800);  // from the board description
  // The second read shows that an ordinary register keeps its value, in contrast to the one below.
  EXPECT_EQ(Read(20, 0x31C, 4), 0x5A7800);
  EXPECT_EQ(Read(20, 0x31E, 4), 4096);  // AENERGYA clears on read
  EXPECT_EQ(Read(20, 0x31E, 4), 0);
  // The first two bytes select register 0x108, and the other two are its new value, 0x0205.
  ASSERT_EQ(Write(20, {0x01, 0x08, 0x02, 0x05}), 0);
  EXPECT_EQ(Read(20, 0x108, 2), 0x205);
  const uint8_t peak[] = {0, 0, 0x12, 0x34};
  // Sets the register without a bus transfer, most significant byte first, as a measurement in the
  // chip would.
  ASSERT_TRUE(amb::sim::PokeDevice(20, 0x38, 0x32A, peak, 4));
  EXPECT_EQ(Read(20, 0x32A, 4), 0x1234);  // IBPEAK keeps its value
  EXPECT_EQ(Read(20, 0x32B, 4), 0x1234);  // RSTIBPEAK answers and clears it
  EXPECT_EQ(Read(20, 0x32A, 4), 0);
}

TEST_F(SimMeterChipTest, Ade7868WriteProtection) {
  ASSERT_EQ(Write(10, {0x43, 0x81, 0x0F, 0xFF, 0xFF, 0x9C}), 0);
  EXPECT_EQ(Read(10, 0x4381, 4), 0x0FFFFF9C);
  // 0x80 without the key does not lock.
  ASSERT_EQ(Write(10, {0xE7, 0xE3, 0x80}), 0);
  // This write must land; the value 1 read back proves that the attempt above did not lock the
  // chip.
  ASSERT_EQ(Write(10, {0x43, 0x81, 0x00, 0x00, 0x00, 0x01}), 0);
  EXPECT_EQ(Read(10, 0x4381, 4), 1);
  // Locked: writes are ignored until the unlock sequence.
  ASSERT_EQ(Write(10, {0xE7, 0xFE, 0xAD}), 0);
  // The lock takes both steps in this order: the key 0xAD to 0xE7FE, then 0x80 to 0xE7E3.
  ASSERT_EQ(Write(10, {0xE7, 0xE3, 0x80}), 0);
  // An ignored write still returns 0, so only the read below shows that it was dropped.
  ASSERT_EQ(Write(10, {0x43, 0x81, 0x00, 0x00, 0x00, 0x02}), 0);
  EXPECT_EQ(Read(10, 0x4381, 4), 1);
  ASSERT_EQ(Write(10, {0xE7, 0xE3, 0x00}), 0);  // no key: stays locked
  ASSERT_EQ(Write(10, {0x43, 0x81, 0x00, 0x00, 0x00, 0x02}), 0);
  EXPECT_EQ(Read(10, 0x4381, 4), 1);
  // The key sent before locking does not serve for unlocking; it has to be sent again right before
  // the 0x00.
  ASSERT_EQ(Write(10, {0xE7, 0xFE, 0xAD}), 0);
  ASSERT_EQ(Write(10, {0xE7, 0xE3, 0x00}), 0);
  ASSERT_EQ(Write(10, {0x43, 0x81, 0x00, 0x00, 0x00, 0x02}), 0);
  EXPECT_EQ(Read(10, 0x4381, 4), 2);
  const uint8_t energy[] = {0, 0, 0, 9};
  ASSERT_TRUE(amb::sim::PokeDevice(10, 0x38, 0xE402, energy, 4));
  EXPECT_EQ(Read(10, 0xE402, 4), 9);
  EXPECT_EQ(Read(10, 0xE402, 4), 0);
}

TEST_F(SimMeterChipTest, CountedFaultsAndTheTransferLogFile) {
  uint16_t v = 0;
  // From the board key: the first two transfers time out, then it heals.
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x05, 2, &v), -110);
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x05, 2, &v), -110);
  // The count of 2 is used up, so the same call now succeeds.
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x05, 2, &v), 0);
  // From a test: one EAGAIN, and a combined transfer counts once.
  ASSERT_TRUE(amb::sim::SetDeviceFault(20, 0x38, 11, 1));
  // The helper turns the -EAGAIN into -1; the errno itself is checked in the log below.
  EXPECT_EQ(Read(20, 0x31C, 4), -1);
  EXPECT_EQ(Read(20, 0x31C, 4), 0x5A7800);
  ASSERT_EQ(Write(20, {0x01, 0x20, 0x00, 0x30}), 0);

  std::vector<std::vector<std::string>> lines;
  std::istringstream in(root_.Read("/sim/transfer.log"));
  // Splits each line at tabs. The first field is only checked to be a positive number and then
  // dropped, so that the other six can be compared exactly.
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    ASSERT_EQ(f.size(), 7u) << line;
    EXPECT_GT(std::stoll(f[0]), 0);
    lines.push_back(std::vector<std::string>(f.begin() + 1, f.end()));
  }
  using L = std::vector<std::string>;
  // Three SMBus calls, two combined reads and one write: failed transfers are logged too, and a
  // combined one takes a single line.
  ASSERT_EQ(lines.size(), 6u);
  // The fields are bus, address, direction, bytes sent, length read and result. The size argument
  // 2 of the call appears here as a length of 1, so it is not a byte count.
  EXPECT_EQ(lines[0], (L{"0", "0x1E", "R", "05", "1", "-110"}));
  EXPECT_EQ(lines[2], (L{"0", "0x1E", "R", "05", "1", "0"}));
  EXPECT_EQ(lines[3], (L{"20", "0x38", "R", "03 1C", "4", "-11"}));
  EXPECT_EQ(lines[4], (L{"20", "0x38", "R", "03 1C", "4", "0"}));
  // A plain write logs its register address together with the data, and a read length of 0.
  EXPECT_EQ(lines[5], (L{"20", "0x38", "W", "01 20 00 30", "0", "0"}));
}

TEST_F(SimMeterChipTest, BadChipAndOemRecordDescriptions) {
  std::string error;
  amb::sim::BoardDescription d;
  // Among the refused values, 0x10000 is one past a 16-bit register number and 4294967296 one past
  // a 32-bit value. "A0 A" ends in half a byte, and "XY" is not hex.
  for (const char* text : {R"({"i2c": [{"bus": 1, "address": 56, "type": "ade7953", "registers": {"0x10000": 1}}]})",
                           R"({"i2c": [{"bus": 1, "address": 56, "type": "ade7953", "registers": {"1": 4294967296}}]})",
                           R"({"transfer_log": "yes"})",
                           R"({"i2c": [{"bus": 1, "address": 56, "fault": 110, "fault_count": -1}]})",
                           R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom",
                                "fru": {"oem_records": [{"id": "0x40", "version": 1, "data": "A0 A"}]}}]})",
                           R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom",
                                "fru": {"oem_records": [{"id": "0x40", "version": 1, "data": "A0 XY"}]}}]})",
                           R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom",
                                "fru": {"oem_records": [{"version": 1, "data": "A0"}]}}]})",
                           R"({"i2c": [{"bus": 6, "address": 80, "type": "eeprom",
                                "fru": {"oem_records": [{"id": 256, "version": 1, "data": ["A0", 7]}]}}]})"}) {
    EXPECT_FALSE(amb::sim::ParseBoardDescription(nlohmann::json::parse(text), &d, &error)) << text;
  }
}

}  // namespace
