#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json Board() {
  return json::parse(R"({
    "buses": [0],
    "i2c": [
      {"bus": 6, "address": "0x50", "type": "eeprom", "size": 32768, "image": "eeprom/unit.bin"},
      {"bus": 0, "address": "0x1e", "type": "registers", "registers": {"0x1f": 1, "0x20": "0xAB"}},
      {"bus": 2, "address": 56, "type": "registers", "fault": 110},
      {"bus": 1, "address": "0x72", "type": "mux", "driver": "pca9548", "channels": [10, 11, 12]},
      {"bus": 1, "address": "0x22", "type": "gpio_expander", "driver": "pca9557", "gpio_base": 504, "ngpio": 8}
    ],
    "gpiochips": [{"base": 0, "ngpio": 4}],
    "leds": ["pdu:green:status"]
  })");
}

TEST(SimBoard, BuildsTheFakeTree) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), Board(), &error)) << error;
  EXPECT_TRUE(amb::sim::BoardActive());
  for (int bus : {0, 1, 2, 6, 10, 11, 12}) {
    EXPECT_TRUE(fs::exists(root("/dev/i2c-" + std::to_string(bus)))) << bus;
    EXPECT_TRUE(fs::exists(root("/sys/bus/i2c/devices/i2c-" + std::to_string(bus) + "/new_device"))) << bus;
  }
  EXPECT_EQ(fs::file_size(root("/sim/eeprom/unit.bin")), 32768u);
  EXPECT_EQ(root.Read("/sys/bus/i2c/devices/i2c-1/1-0072/name"), "pca9548\n");
  EXPECT_EQ(fs::read_symlink(root("/sys/bus/i2c/devices/i2c-1/1-0072/channel-2")).filename(), "i2c-12");
  EXPECT_EQ(root.Read("/sys/class/gpio/gpiochip504/base"), "504\n");
  EXPECT_EQ(fs::read_symlink(root("/sys/class/gpio/gpiochip504/device")).filename(), "1-0022");
  EXPECT_TRUE(fs::exists(root("/sys/class/gpio/gpio511/value")));
  EXPECT_TRUE(fs::exists(root("/sys/class/gpio/gpio3/direction")));
  EXPECT_FALSE(fs::exists(root("/sys/class/gpio/gpio4")));
  EXPECT_TRUE(fs::exists(root("/sys/class/leds/pdu:green:status/delay_off")));
  EXPECT_TRUE(fs::exists(root("/sys/class/gpio/export")));
}

TEST(SimBoard, StandardBoardBuilds) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoardFromFile(root.path(), AMB_SOURCE_DIR "/sim/boards/pdu.json", &error)) << error;
  uint16_t v = 0xFF;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(fs::exists(root("/sim/eeprom/unit.bin")));
  EXPECT_FALSE(amb::sim::BuildBoardFromFile(root.path(), root("/nonexistent.json"), &error));
}

TEST(SimBoard, RefusesBadDescriptions) {
  const char* const kBad[] = {
      R"([])",
      R"({"buses": [300]})",
      R"({"i2c": [{"address": "0x50"}]})",
      R"({"i2c": [{"bus": 1, "address": "0x80"}]})",
      R"({"i2c": [{"bus": 1, "address": "zz"}]})",
      R"({"i2c": [{"bus": 1, "address": 80, "type": "eeprom", "image": "../../etc/passwd"}]})",
      R"({"i2c": [{"bus": 1, "address": 80, "type": "eeprom", "image": "/etc/passwd"}]})",
      R"({"i2c": [{"bus": 1, "address": 80, "driver": "../x"}]})",
      R"({"i2c": [{"bus": 1, "address": 32, "type": "gpio_expander", "driver": "pca9557"}]})",
      R"({"i2c": [{"bus": 1, "address": 32, "registers": {"1": 300}}]})",
      R"({"leds": ["../../etc"]})",
      R"({"gpiochips": [{"ngpio": 4}]})",
  };
  for (const char* text : kBad) {
    amb::sim::BoardDescription d;
    std::string error;
    EXPECT_FALSE(amb::sim::ParseBoardDescription(json::parse(text), &d, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SimBus, TransfersReachDevices) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), Board(), &error)) << error;

  uint16_t v = 0;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 3, &v), 0);
  EXPECT_EQ(v, 0xAB01);
  v = 0x5A;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, false, 0x10, 2, &v), 0);
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x10, 2, &v), 0);
  EXPECT_EQ(v, 0x5A);

  EXPECT_EQ(amb::sim::SmbusTransfer(2, 0x38, true, 0, 2, &v), -110);
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x33, true, 0, 2, &v), -ENXIO);
  EXPECT_EQ(amb::sim::SmbusTransfer(9, 0x1e, true, 0, 2, &v), -ENODEV);
  EXPECT_TRUE(amb::sim::SetDeviceFault(0, 0x1e, 110));
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), -110);
  EXPECT_TRUE(amb::sim::SetDeviceFault(0, 0x1e, 0));
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);

  // EEPROM: 2-byte pointer, writes reach the image file.
  uint8_t wr[] = {0x40, 0x00, 'a', 'b', 'c'};
  i2c_msg w{0x50, 0, sizeof wr, wr};
  EXPECT_EQ(amb::sim::I2cTransfer(6, &w, 1), 0);
  EXPECT_EQ(root.Read("/sim/eeprom/unit.bin").substr(0x4000, 4), std::string("abc\xFF"));
  uint8_t ptr[] = {0x40, 0x01};
  uint8_t rd[3] = {};
  i2c_msg msgs[2] = {{0x50, 0, 2, ptr}, {0x50, I2C_M_RD, 3, rd}};
  EXPECT_EQ(amb::sim::I2cTransfer(6, msgs, 2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rd), 3), std::string("bc\xFF"));
}

}  // namespace
