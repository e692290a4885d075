// The simulated board: builds a platform-root tree that stands in for the
// real hardware (fake sysfs, device files, simulated buses).
//
// One description file drives it, kept as "<root>/sim/board.json":
//
// {
//   "buses": [0, 1, 3, 6],                        // I2C buses (/dev/i2c-N)
//   "i2c": [                                      // devices on the buses
//     {"bus": 6, "address": "0x50", "type": "eeprom", "size": 32768,
//      "image": "eeprom/unit.bin"},               // image under <root>/sim/
//     {"bus": 0, "address": "0x1e", "type": "registers",
//      "registers": {"0x1f": 1}},                 // initial register values
//     {"bus": 2, "address": "0x38", "type": "registers", "fault": 110},
//     {"bus": 1, "address": "0x70", "type": "mux", "driver": "pca9548",
//      "channels": [10, 11, 12, 13, 14, 15, 16, 17]},
//     {"bus": 1, "address": "0x20", "type": "gpio_expander",
//      "driver": "pca9557", "gpio_base": 504, "ngpio": 8},
//     {"bus": 3, "address": "0x1b", "driver": "ds2482"}   // a bound chip
//   ],
//   "gpiochips": [{"base": 0, "ngpio": 32, "label": "gpio0"}],
//   "leds": ["pdu:green:status"]
// }
//
// Numbers may be JSON numbers or texts ("0x50", "80"). Optional device keys:
// "pointer_bytes" (1 or 2), "page_size" (write page of an EEPROM, default
// 64: a write that runs past the end of its page wraps to the page's start,
// as on the real part; 0 = no wrap), "fault" (errno answered by every
// transfer), "delay_ms" (time a transfer takes). A device with a "driver"
// appears in sysfs as bound to that kernel driver. sim/README.md describes
// the format.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/sim_fru_image.h"
#include "sim/sim_modbus_peer.h"
#include "sim/sim_sysfs_extra.h"
#include "sim/sim_w1.h"

namespace amb::sim {

// Creates the directories every program expects under `root`
// (var/nvdata/config, var/run, etc, tmp, sys, dev, sim-bin).
// Returns false and fills `error` when a directory cannot be made.
bool CreateBaseTree(const std::string& root, std::string* error);

struct I2cDeviceDescription {
  int bus = 0;
  int address = 0;
  std::string type;           // "eeprom", "registers", "mux", "gpio_expander", "" (bound chip)
  std::string driver;         // kernel driver bound to it ("" = none)
  uint32_t size = 256;
  int pointer_bytes = 1;
  uint32_t page_size = 0;     // write page: a write wraps within it (0 = none)
  std::string image;          // relative to <root>/sim/
  std::map<uint32_t, uint8_t> registers;
  std::vector<int> channels;  // multiplexer channel buses
  int gpio_base = -1;
  int ngpio = 8;
  int fault = 0;
  int fault_count = 0;        // transfers that answer -fault before it heals (0 = all)
  int delay_ms = 0;
  std::map<uint32_t, uint32_t> chip_registers;  // meter chips: register -> value
  std::optional<FruImagePlacement> fru;  // eeprom: FRU image laid into a new or blank image
};

struct GpioChipDescription {
  int base = 0;
  int ngpio = 32;
  std::string label;
};

struct BoardDescription {
  std::set<int> buses;  // declared buses, plus every bus a device or channel names
  std::vector<I2cDeviceDescription> i2c;
  std::vector<GpioChipDescription> gpiochips;
  std::vector<std::string> leds;
  bool watchdog = false;  // /dev/watchdog stand-in: a file that records the strobes
  bool transfer_log = false;  // append every transfer to <root>/sim/transfer.log
  bool transfer_counts = false;  // count each device's transfers under <root>/sim/transfers/
  ModbusPeerDescription modbus;  // served by amb_modbus_peer
  SysfsExtraDescription extra;  // pwmchips, iio, hwmon, net, gpio_values
  W1Description w1;  // the 1-Wire tree (sim_w1.h)
};

// A number of a description: a JSON integer or a text ("0x50", "80").
bool DescriptionNumber(const nlohmann::json& v, long long* out);

// Checks and reads a description. False with `error` on a bad one.
bool ParseBoardDescription(const nlohmann::json& doc, BoardDescription* out, std::string* error);

// Builds the simulated board under `root`: the base tree, the description
// as "<root>/sim/board.json", the I2C device files "/dev/i2c-N", EEPROM
// images (0xFF filled, kept when present), and the fake sysfs tree:
//   /sys/bus/i2c/devices/i2c-N/{new_device,delete_device}
//   /sys/bus/i2c/devices/i2c-N/N-00AA/name and channel-K links (bound chips)
//   /sys/class/gpio/{export,unexport}, gpiochipB/{base,ngpio,label,device},
//   /sys/class/gpio/gpioN/{direction,edge,value} for every line of a chip,
//   /sys/class/leds/NAME/{trigger,brightness,max_brightness,delay_on,delay_off}.
bool BuildBoard(const std::string& root, const nlohmann::json& description, std::string* error);
// The same from a description file ("sim/boards/pdu.json" is the standard board).
bool BuildBoardFromFile(const std::string& root, const std::string& description_path, std::string* error);

}  // namespace amb::sim
