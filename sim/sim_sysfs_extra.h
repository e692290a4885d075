// Board-description keys for the plain sysfs files of the controller board:
// PWM chips, IIO ADC channels, hwmon sensors, network carriers, initial
// GPIO line values and the LCD backlight. Parsed beside the rest of the description and laid out
// by BuildBoard (sim/README.md lists the keys).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace amb::sim {

struct SysfsExtraDescription {
  struct Iio {
    std::string device;                         // below /sys/devices
    std::map<std::string, std::string> values;  // attribute file -> text
  };
  struct Hwmon {
    std::string name;
    std::map<std::string, std::string> values;
  };
  std::vector<int> pwmchips;            // /sys/class/pwm/pwmchipN
  std::vector<Iio> iio;
  std::vector<Hwmon> hwmon;             // hwmon0, hwmon1, ... in order
  std::map<std::string, int> carriers;  // interface -> carrier (0 or 1)
  std::map<int, int> gpio_values;       // GPIO number -> value at build
  int backlight = -1;                   // LCD backlight level; -1: no backlight
};

bool ParseSysfsExtra(const nlohmann::json& doc, SysfsExtraDescription* out, std::string* error);
bool BuildSysfsExtra(const std::string& root, const SysfsExtraDescription& d, std::string* error);

}  // namespace amb::sim
