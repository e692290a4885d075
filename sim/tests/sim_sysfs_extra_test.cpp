// The board-description keys of the plain sysfs files: PWM chips, IIO and
// hwmon attributes, network carriers and initial GPIO values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_testroot.h"

namespace {

using nlohmann::json;

// Numbers and strings are mixed on purpose, since values of both kinds must end up as the same
// sort of text file.
json Board() {
  return json::parse(R"({
    "gpiochips": [{"base": 96, "ngpio": 32, "label": "gpio3"}],
    "gpio_values": {"117": 1},
    "pwmchips": [1],
    "iio": [{"device": "soc0/adc/iio:device0", "values": {"in_voltage0_raw": 3277}}],
    "hwmon": [{"name": "lm75", "values": {"temp1_input": "-2500"}}],
    "net": {"eth0": 1, "eth1": "0"},
    "backlight": 15
  })");
}

}  // namespace

TEST(SimSysfsExtra, LaysOutTheFiles) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), Board(), &error)) << error;
  EXPECT_EQ(root.Read("/sys/class/gpio/gpio117/value"), "1\n");
  EXPECT_EQ(root.Read("/sys/class/gpio/gpio118/value"), "0\n");
  EXPECT_TRUE(std::filesystem::exists(root("/sys/class/pwm/pwmchip1/export")));
  // The description gives only the chip number; the channel directory and its disabled state come
  // from the builder.
  EXPECT_EQ(root.Read("/sys/class/pwm/pwmchip1/pwm0/enable"), "0\n");
  EXPECT_EQ(root.Read("/sys/devices/soc0/adc/iio:device0/in_voltage0_raw"), "3277\n");
  // The entry has no number of its own; the first one in the list becomes hwmon0.
  EXPECT_EQ(root.Read("/sys/class/hwmon/hwmon0/name"), "lm75\n");
  EXPECT_EQ(root.Read("/sys/class/hwmon/hwmon0/temp1_input"), "-2500\n");
  EXPECT_EQ(root.Read("/sys/class/net/eth0/carrier"), "1\n");
  EXPECT_EQ(root.Read("/sys/class/net/eth1/carrier"), "0\n");
  EXPECT_EQ(root.Read("/sys/class/backlight/backlight/brightness"), "15\n");
}

TEST(SimSysfsExtra, RefusesBadEntries) {
  const char* const bad[] = {
      R"({"pwmchips": "1"})",
      R"({"pwmchips": [-1]})",
      R"({"iio": [{"values": {}}]})",
      R"({"iio": [{"device": "../../etc"}]})",
      R"({"iio": [{"device": "adc", "values": {"../x": 1}}]})",
      R"({"hwmon": [{"values": {"temp1_input": 1.5}}]})",
      R"({"net": {"../eth0": 1}})",
      R"({"net": {"eth0": 2}})",
      R"({"gpio_values": {"x": 1}})",
      R"({"gpio_values": {"5": 1}})",  // on no chip
      R"({"backlight": 256})",
      R"({"backlight": -1})",
  };
  // These go through BuildBoard with a new root each, so no case sees files of another. GPIO 5 is
  // well formed and fails only because no chip covers it; names with ".." would leave their
  // directory; backlight is tried on both sides, at -1 and 256.
  for (const char* text : bad) {
    amb::sim::TempRoot root;
    std::string error;
    EXPECT_FALSE(amb::sim::BuildBoard(root.path(), json::parse(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}
