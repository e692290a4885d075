/*
 * Runs cAmb24LC256 against simulated EEPROMs and checks both its results and the bus traffic it
 * causes. Each test gets a fresh root with a board built in it; the transfer log then shows how a
 * write was split, or that a refused request sent no data. Counts are preset to a wrong value
 * before many calls, so a count left unset is noticed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controller/core/hw/eeprom_24lc256.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

class EepromTest : public ::testing::Test {
 protected:
  // Bus 6 holds a working chip backed by an image file, the chip on bus 3 answers with error 110,
  // and bus 4 exists without any device.
  void SetUp() override {
    auto board = nlohmann::json::parse(R"({"buses": [4], "i2c": [
        {"bus": 6, "address": "0x50", "type": "eeprom", "image": "unit.bin"},
        {"bus": 3, "address": "0x57", "type": "eeprom", "fault": 110}]})");
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    amb::sim::ClearTransferLog();
  }
  // Offsets (from the two address bytes) and data lengths of the writes seen.
  std::vector<std::pair<int, int>> Writes() {
    std::vector<std::pair<int, int>> w;
    for (const auto& r : amb::sim::TransferLog())
      if (!r.read && r.data.size() > 2) w.emplace_back(r.data[0] << 8 | r.data[1], static_cast<int>(r.data.size()) - 2);
    return w;
  }
  amb::sim::TempRoot root_;
};

// The simulated EEPROM wraps a page write within its 64-byte page as the
// chip does, so the read-back below fails for any chunk that crosses a page.
TEST_F(EepromTest, WriteChunksNeverCrossA64BytePage) {
  cAmb24LC256 e(0x8000, 6, 0x50);
  std::vector<uint8_t> data(300);
  // The step of 7 repeats only after 256 bytes, so bytes within one page all differ and a wrapped
  // write shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  struct {
    uint32_t offset, count;
    std::vector<std::pair<int, int>> chunks;
  } const kCases[] = {
      {0x3F, 2, {{0x3F, 1}, {0x40, 1}}},
      {0x7F, 3, {{0x7F, 1}, {0x80, 2}}},
      {0, 300, {{0, 64}, {64, 64}, {128, 64}, {192, 64}, {256, 44}}},
      {0x110, 128, {{0x110, 48}, {0x140, 64}, {0x180, 16}}},
      {0x7FF0, 16, {{0x7FF0, 16}}},
      {0x1000, 1, {{0x1000, 1}}},
  };
  for (const auto& c : kCases) {
    amb::sim::ClearTransferLog();
    uint32_t written = 99;
    EXPECT_TRUE(e.WriteDeviceBuffer(data.data(), c.offset, c.count, &written)) << c.offset;
    EXPECT_EQ(written, c.count);
    EXPECT_EQ(Writes(), c.chunks) << c.offset;
    std::vector<uint8_t> back(c.count);
    uint32_t got = 0;
    EXPECT_TRUE(e.ReadDeviceBuffer(back.data(), c.offset, c.count, &got));
    EXPECT_EQ(got, c.count);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin())) << c.offset;
  }
  // The image file holds what was written.
  EXPECT_EQ(static_cast<uint8_t>(root_.Read("/sim/unit.bin")[0x7F]), data[0x7F]);
}

TEST_F(EepromTest, RefusedRequests) {
  cAmb24LC256 e(0x8000, 6, 0x50);
  uint8_t buf[32] = {};
  uint32_t n = 5;
  // 0x7FF0 + 17 is 0x8001, one byte past the end of the 0x8000-byte device.
  EXPECT_FALSE(e.WriteDeviceBuffer(buf, 0x7FF0, 17, &n));
  EXPECT_EQ(n, 0u);
  n = 5;
  EXPECT_FALSE(e.WriteDeviceBuffer(buf, 0, 0, &n));
  EXPECT_EQ(n, 0u);
  n = 5;
  EXPECT_FALSE(e.ReadDeviceBuffer(buf, 0x7FF0, 17, &n));
  EXPECT_EQ(n, 0u);
  // In 32 bits the sum of offset and count would wrap to 0x10 and look like a valid range.
  EXPECT_FALSE(e.ReadDeviceBuffer(buf, 0xFFFFFFF0u, 32, &n));  // no wrap-around
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(e.ReadDeviceBuffer(buf, 0, 1, &n));  // the presence probe
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(buf[0], 0xFF);  // erased
}

TEST_F(EepromTest, FailingDeviceAndMissingBus) {
  uint8_t buf[4] = {1, 2, 3, 4};
  uint32_t n = 5;
  cAmb24LC256 timeout(0x8000, 3, 0x57);
  EXPECT_FALSE(timeout.ReadDeviceBuffer(buf, 0, 1, &n));
  EXPECT_EQ(n, 0u);
  n = 5;
  EXPECT_FALSE(timeout.WriteDeviceBuffer(buf, 0, 4, &n));
  EXPECT_EQ(n, 0u);
  cAmb24LC256 absent(0x8000, 4, 0x50);  // bus present, nothing answers
  EXPECT_FALSE(absent.ReadDeviceBuffer(buf, 0, 1, &n));
  cAmb24LC256 nobus(0x8000, 9, 0x50);
  EXPECT_FALSE(nobus.ReadDeviceBuffer(buf, 0, 1, &n));
  EXPECT_FALSE(nobus.WriteDeviceBuffer(buf, 0, 1, &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(EepromTest, FailedChunkStopsTheWrite) {
  cAmb24LC256 e(0x8000, 6, 0x50);
  std::vector<uint8_t> data(200, 0x11);
  ASSERT_TRUE(amb::sim::SetDeviceFault(6, 0x50, 110));
  uint32_t n = 5;
  EXPECT_FALSE(e.WriteDeviceBuffer(data.data(), 0, 200, &n));
  EXPECT_EQ(n, 0u);
  // All 200 bytes would take four chunks: 64, 64, 64 and 8.
  EXPECT_EQ(amb::sim::TransferLog().size(), 1u);  // stopped at the first chunk
}

}  // namespace
