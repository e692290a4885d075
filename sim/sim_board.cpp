/*
 * Turns a JSON board description into a directory tree that mimics the parts of /sys and /dev a
 * program would use on the real board. The description is first parsed completely into a
 * BoardDescription, with ranges and names checked, and only then does BuildBoard write below the
 * root. Helpers return false at the first failure and put the reason in an optional error text,
 * which callers pass on unchanged or with the list entry in front. A rebuild over an existing tree
 * keeps device images and GPIO line states but rewrites most other files. sim/board.json comes
 * last, so it appears only after everything else has succeeded.
 */
#include "sim/sim_board.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "sim/sim_meter_chip.h"
namespace amb::sim {
namespace fs = std::filesystem;

// Directories that already exist are no error, so this can run again on a used root. On a failure
// the directories made so far stay, and the error names the one that failed relative to the root.
bool CreateBaseTree(const std::string& root, std::string* error) {
  static const char* const kDirs[] = {"var/nvdata/config", "var/nvdata/crash", "var/run", "etc",
                                      "tmp", "sys", "dev", "sim-bin", "usr/share"};
  for (const char* d : kDirs) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root) / d, ec);
    if (ec) {
      if (error) *error = std::string(d) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Takes a JSON integer or a text in C notation, since JSON has no hexadecimal numbers: base 0
// reads "0x50" as 80, "80" as 80 and "010" as 8.
bool DescriptionNumber(const nlohmann::json& v, long long* out) {
  if (v.is_number_integer()) {
    *out = v.get<long long>();
    return true;
  }
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  if (s.empty()) return false;
  size_t used = 0;
  try {
    *out = std::stoll(s, &used, 0);
  } catch (...) {
    return false;
  }
  // The whole text must be a number: "12x" stops after 2 of 3 characters and fails, though *out
  // already holds 12 by then. Callers must therefore look at the result before the value.
  return used == s.size();
}

namespace {

bool ToInt(const nlohmann::json& v, long long* out) { return DescriptionNumber(v, out); }

// A text key; absent gives `fallback`. A value of another type is an error
// naming the key (the JSON library would throw out of the program).
bool GetText(const nlohmann::json& obj, const char* key, const std::string& fallback, std::string* out,
             std::string* error) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    *out = fallback;
    return true;
  }
  if (!it->is_string()) {
    if (error) *error = std::string("\"") + key + "\" is not a text";
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

// An optional key that is absent succeeds and leaves *out alone, so callers put the default into
// it before the call. That default is not checked against lo and hi, which allows one outside the
// range as a mark for "not given".
bool GetInt(const nlohmann::json& obj, const char* key, long long lo, long long hi, long long* out,
            std::string* error, bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required && error) *error = std::string("missing \"") + key + "\"";
    return !required;
  }
  long long v = 0;
  if (!ToInt(*it, &v) || v < lo || v > hi) {
    if (error) *error = std::string("bad \"") + key + "\"";
    return false;
  }
  *out = v;
  return true;
}

// A name that must stay one path component, or a relative path that stays
// below its directory.
bool SafeRelative(const std::string& p, bool allow_slash) {
  if (p.empty() || p.front() == '/') return false;
  if (!allow_slash && p.find('/') != std::string::npos) return false;
  // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
  for (const auto& part : fs::path(p))
    if (part == "..") return false;
  return true;
}

bool WriteFile(const fs::path& p, const std::string& text, std::string* error) {
  std::ofstream out(p, std::ios::trunc);
  out << text;
  // One test covers opening and writing, because a stream that could not be opened stays failed
  // through the output.
  if (!out) {
    if (error) *error = p.string() + ": cannot write";
    return false;
  }
  return true;
}

bool MakeDirs(const fs::path& p, std::string* error) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) {
    if (error) *error = p.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool MakeLink(const std::string& target, const fs::path& link, std::string* error) {
  std::error_code ec;
  // Creating a symlink fails when the name is taken, so a link from an earlier build has to go
  // first. The result of the removal is not looked at: if the old entry is still there, the
  // creation fails and reports it.
  fs::remove(link, ec);
  fs::create_directory_symlink(target, link, ec);
  if (ec) {
    if (error) *error = link.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::string DeviceName(int bus, int address) {
  char name[32];
  // The kernel's naming of I2C devices, with the address in four hexadecimal digits: bus 1 and
  // address 80 (0x50) give "1-0050".
  snprintf(name, sizeof name, "%d-%04x", bus, address);
  return name;
}

}  // namespace

namespace {

// The parser; `where` names the list entry being read ("i2c entry 3"), so
// that an error can name it.
bool ParseDescription(const nlohmann::json& doc, BoardDescription* out, std::string* error, std::string* where) {
  if (!doc.is_object()) {
    if (error) *error = "description is not an object";
    return false;
  }
  // Everything is gathered in a local value and moved to *out at the very end, so a description
  // that fails halfway leaves the caller's object as it was.
  BoardDescription d;
  if (auto it = doc.find("buses"); it != doc.end()) {
    if (!it->is_array()) {
      if (error) *error = "\"buses\" is not a list";
      return false;
    }
    for (const auto& b : *it) {
      long long v = 0;
      if (!ToInt(b, &v) || v < 0 || v > 255) {
        if (error) *error = "bad bus number";
        return false;
      }
      d.buses.insert(static_cast<int>(v));
    }
  }
  if (auto it = doc.find("i2c"); it != doc.end()) {
    if (!it->is_array()) {
      if (error) *error = "\"i2c\" is not a list";
      return false;
    }
    // Entries are counted from 0 in error texts, so the first device is "i2c entry 0".
    size_t index = 0;
    for (const auto& j : *it) {
      *where = "i2c entry " + std::to_string(index++);
      if (!j.is_object()) {
        if (error) *error = "i2c device is not an object";
        return false;
      }
      I2cDeviceDescription dev;
      long long v = 0;
      if (!GetInt(j, "bus", 0, 255, &v, error, true)) return false;
      dev.bus = static_cast<int>(v);
      if (!GetInt(j, "address", 0, 0x7F, &v, error, true)) return false;
      dev.address = static_cast<int>(v);
      if (!GetText(j, "type", "", &dev.type, error) || !GetText(j, "driver", "", &dev.driver, error)) return false;
      if (!dev.driver.empty() && !SafeRelative(dev.driver, false)) {
        if (error) *error = "bad driver name";
        return false;
      }
      const bool eeprom = dev.type == "eeprom";
      // From here on v is loaded with the default before each optional key, and GetInt replaces it
      // only when the key is present. The defaults depend on the type: an eeprom gets 32768 bytes,
      // 2 pointer bytes and 64-byte pages, any other device 256, 1 and 0.
      v = eeprom ? 32768 : 256;
      if (!GetInt(j, "size", 1, 1 << 20, &v, error, false)) return false;
      dev.size = static_cast<uint32_t>(v);
      v = eeprom ? 2 : 1;
      if (!GetInt(j, "pointer_bytes", 1, 2, &v, error, false)) return false;
      dev.pointer_bytes = static_cast<int>(v);
      v = eeprom ? 64 : 0;
      if (!GetInt(j, "page_size", 0, 1 << 16, &v, error, false)) return false;
      dev.page_size = static_cast<uint32_t>(v);
      if (!GetText(j, "image", "", &dev.image, error)) return false;
      // An eeprom always needs an image file, so one is named after its bus and address. The
      // address is decimal here, unlike in DeviceName: bus 0 and address 0x50 give
      // "eeprom/i2c-0-80.bin".
      if (eeprom && dev.image.empty())
        dev.image = "eeprom/i2c-" + std::to_string(dev.bus) + "-" + std::to_string(dev.address) + ".bin";
      if (!dev.image.empty() && !SafeRelative(dev.image, true)) {
        if (error) *error = "bad image path";
        return false;
      }
      const bool chip = IsSimMeterChipType(dev.type);
      if (auto r = j.find("registers"); r != j.end()) {
        if (!r->is_object()) {
          if (error) *error = "\"registers\" is not an object";
          return false;
        }
        for (const auto& [key, val] : r->items()) {
          long long reg = 0, byte = 0;
          // JSON object keys are texts, so the key is wrapped as a JSON value to go through the
          // same number rules, and "0x10" means register 16. For a meter chip the value may be
          // signed or unsigned 32 bits: -1 is accepted and stored as 0xFFFFFFFF. Other devices
          // hold one byte, 0 to 255.
          if (!ToInt(nlohmann::json(key), &reg) || reg < 0 || (chip && reg > 0xFFFF) || !ToInt(val, &byte) ||
              byte < (chip ? INT32_MIN : 0) || byte > (chip ? UINT32_MAX : 255)) {
            if (error) *error = "bad register " + key;
            return false;
          }
          if (chip)  // a meter chip's register holds up to 32 bits
            dev.chip_registers[static_cast<uint32_t>(reg)] = static_cast<uint32_t>(byte);
          else
            dev.registers[static_cast<uint32_t>(reg)] = static_cast<uint8_t>(byte);
        }
      }
      if (auto c = j.find("channels"); c != j.end()) {
        if (!c->is_array()) {
          if (error) *error = "\"channels\" is not a list";
          return false;
        }
        for (const auto& ch : *c) {
          long long b = 0;
          if (!ToInt(ch, &b) || b < 0 || b > 255) {
            if (error) *error = "bad channel bus";
            return false;
          }
          // The order of the list matters: the position becomes the channel number in the
          // "channel-N" links of BuildBoard. The bus behind a channel is also added to the board's
          // buses, so it needs no entry under "buses".
          dev.channels.push_back(static_cast<int>(b));
          d.buses.insert(static_cast<int>(b));
        }
      }
      // -1 stands for a device without GPIO lines. It cannot come from the description, whose
      // lowest value is 0, and both the gpio_expander check below and BuildBoard test for it.
      v = -1;
      if (!GetInt(j, "gpio_base", 0, 0x7FFFFF, &v, error, false)) return false;
      dev.gpio_base = static_cast<int>(v);
      v = 8;
      if (!GetInt(j, "ngpio", 1, 64, &v, error, false)) return false;
      dev.ngpio = static_cast<int>(v);
      v = 0;
      if (!GetInt(j, "fault", 0, 4095, &v, error, false)) return false;
      dev.fault = static_cast<int>(v);
      v = 0;
      if (!GetInt(j, "fault_count", 0, 1 << 20, &v, error, false)) return false;
      dev.fault_count = static_cast<int>(v);
      v = 0;
      if (!GetInt(j, "delay_ms", 0, 10000, &v, error, false)) return false;
      dev.delay_ms = static_cast<int>(v);
      if (dev.type == "gpio_expander" && dev.gpio_base < 0) {
        if (error) *error = "gpio_expander without \"gpio_base\"";
        return false;
      }
      if (auto f = j.find("fru"); f != j.end()) {
        FruImagePlacement fru;
        if (!eeprom) {
          if (error) *error = "\"fru\" on a device that is no eeprom";
          return false;
        }
        if (!ParseFruImageDescription(*f, &fru, error)) return false;
        // The image is built here only to learn its size and is then dropped, so that one that
        // does not fit is refused before any file is written. With offset 32000 and 1000 bytes the
        // end is 33000, too much for a 32768-byte device.
        std::vector<uint8_t> image;
        if (!BuildFruImage(fru.content, &image, error)) return false;
        if (fru.offset + image.size() > dev.size) {
          if (error) *error = "\"fru\" image does not fit the device";
          return false;
        }
        dev.fru = std::move(fru);
      }
      // A device brings its own bus into the set, so "buses" is needed only for buses without
      // described devices.
      d.buses.insert(dev.bus);
      d.i2c.push_back(std::move(dev));
    }
  }
  where->clear();
  // The entry name has just been cleared, so a "gpiochips" value of the wrong type is not blamed
  // on the last i2c device.
  if (auto it = doc.find("gpiochips"); it != doc.end()) {
    if (!it->is_array()) {
      if (error) *error = "\"gpiochips\" is not a list";
      return false;
    }
    size_t index = 0;
    for (const auto& j : *it) {
      *where = "gpiochips entry " + std::to_string(index++);
      if (!j.is_object()) {
        if (error) *error = "gpiochip is not an object";
        return false;
      }
      GpioChipDescription c;
      long long v = 0;
      if (!GetInt(j, "base", 0, 0x7FFFFF, &v, error, true)) return false;
      c.base = static_cast<int>(v);
      v = 32;
      if (!GetInt(j, "ngpio", 1, 1024, &v, error, false)) return false;
      c.ngpio = static_cast<int>(v);
      if (!GetText(j, "label", "gpio", &c.label, error)) return false;
      if (!SafeRelative(c.label, false)) {
        if (error) *error = "bad gpiochip label";
        return false;
      }
      d.gpiochips.push_back(std::move(c));
    }
  }
  if (auto it = doc.find("leds"); it != doc.end()) {
    if (!it->is_array()) {
      if (error) *error = "\"leds\" is not a list";
      return false;
    }
    where->clear();
    for (const auto& j : *it) {
      // SafeRelative lets "." pass, but as an LED name it would mean the leds directory itself, so
      // it is refused here.
      if (!j.is_string() || !SafeRelative(j.get<std::string>(), false) || j.get<std::string>() == ".") {
        if (error) *error = "bad LED name";
        return false;
      }
      d.leds.push_back(j.get<std::string>());
    }
  }
  where->clear();
  // Each key is paired with the field it sets; an absent key leaves the field at the default of
  // BoardDescription.
  for (const auto& [key, flag] : {std::pair<const char*, bool*>{"watchdog", &d.watchdog},
                                  {"transfer_log", &d.transfer_log},
                                  {"transfer_counts", &d.transfer_counts}}) {
    if (auto it = doc.find(key); it != doc.end()) {
      if (!it->is_boolean()) {
        if (error) *error = std::string("\"") + key + "\" is not true or false";
        return false;
      }
      *flag = it->get<bool>();
    }
  }
  if (auto it = doc.find("modbus"); it != doc.end() && !ParseModbusPeerDescription(*it, &d.modbus, error))
    return false;
  if (!ParseSysfsExtra(doc, &d.extra, error)) return false;
  if (!ParseW1Description(doc, &d.w1, error)) return false;
  *out = std::move(d);
  return true;
}

}  // namespace

bool ParseBoardDescription(const nlohmann::json& doc, BoardDescription* out, std::string* error) {
  std::string where;
  if (ParseDescription(doc, out, error, &where)) return true;
  // Puts the failing list entry in front of the reason, as in "i2c entry 3: bad "address"".
  // Outside a list the name is empty and the reason stands alone.
  if (error != nullptr && !where.empty()) *error = where + ": " + *error;
  return false;
}

namespace {

// Makes n consecutive lines from base, so base 32 with 8 lines gives gpio32 to gpio39. Files
// already there are not touched: a direction, edge or value set earlier survives a rebuild.
bool MakeGpioLines(const fs::path& gpio, int base, int n, std::string* error) {
  for (int i = 0; i < n; ++i) {
    fs::path line = gpio / ("gpio" + std::to_string(base + i));
    if (!MakeDirs(line, error)) return false;
    if (!fs::exists(line / "direction") && !WriteFile(line / "direction", "in\n", error)) return false;
    if (!fs::exists(line / "edge") && !WriteFile(line / "edge", "none\n", error)) return false;
    if (!fs::exists(line / "value") && !WriteFile(line / "value", "0\n", error)) return false;
  }
  return true;
}

bool MakeGpioChip(const fs::path& gpio, int base, int n, const std::string& label,
                  const std::string& device_target, std::string* error) {
  fs::path chip = gpio / ("gpiochip" + std::to_string(base));
  if (!MakeDirs(chip, error)) return false;
  if (!WriteFile(chip / "base", std::to_string(base) + "\n", error) ||
      !WriteFile(chip / "ngpio", std::to_string(n) + "\n", error) ||
      !WriteFile(chip / "label", label + "\n", error))
    return false;
  // An empty target means a chip without a device link.
  if (!device_target.empty() && !MakeLink(device_target, chip / "device", error)) return false;
  return MakeGpioLines(gpio, base, n, error);
}

}  // namespace

bool BuildBoard(const std::string& root, const nlohmann::json& description, std::string* error) {
  BoardDescription d;
  // Parsing comes before the first write, so a bad description leaves the tree on disk unchanged.
  // A failure later on leaves what has been made so far.
  if (!ParseBoardDescription(description, &d, error)) return false;
  if (!CreateBaseTree(root, error)) return false;
  const fs::path r(root);
  const fs::path sim = r / "sim";
  const fs::path i2c = r / "sys/bus/i2c/devices";
  const fs::path gpio = r / "sys/class/gpio";
  const fs::path leds = r / "sys/class/leds";
  if (!MakeDirs(sim, error) || !MakeDirs(i2c, error) || !MakeDirs(gpio, error) || !MakeDirs(leds, error))
    return false;

  for (int bus : d.buses) {
    const fs::path dev = r / ("dev/i2c-" + std::to_string(bus));
    // An existing bus file keeps its content, while new_device and delete_device below are emptied
    // by every build.
    if (!fs::exists(dev) && !WriteFile(dev, "", error)) return false;
    const fs::path dir = i2c / ("i2c-" + std::to_string(bus));
    if (!MakeDirs(dir, error) || !WriteFile(dir / "new_device", "", error) ||
        !WriteFile(dir / "delete_device", "", error))
      return false;
  }
  for (const auto& dev : d.i2c) {
    if (!dev.image.empty()) {
      const fs::path img = sim / dev.image;
      if (!MakeDirs(img.parent_path(), error)) return false;
      // Only a missing image is filled, so what was stored in a device outlives a rebuild. It also
      // means that changed "registers" have no effect on an image that already exists.
      if (!fs::exists(img)) {
        // An eeprom starts as 0xFF bytes, the erased state of such memory, and other devices as
        // zeros. Registers from the description are then laid over this, except those beyond the
        // size.
        std::string bytes(dev.size, dev.type == "eeprom" ? '\xFF' : '\0');
        for (const auto& [reg, val] : dev.registers)
          if (reg < dev.size) bytes[reg] = static_cast<char>(val);
        if (!WriteFile(img, bytes, error)) return false;
      }
      // Stands outside the check for a missing image, so the FRU content is laid into an existing
      // image too.
      if (dev.fru && !LayFruImage(root, img.string(), *dev.fru, error)) return false;
    }
    // Without a driver the kernel would show no bound device, so only the image is made and no
    // directory, channels or GPIO chip.
    if (dev.driver.empty()) continue;
    const std::string name = DeviceName(dev.bus, dev.address);
    const fs::path dir = i2c / ("i2c-" + std::to_string(dev.bus)) / name;
    if (!MakeDirs(dir, error) || !WriteFile(dir / "name", dev.driver + "\n", error)) return false;
    // The kernel also lists a device at the top of /sys/bus/i2c/devices.
    if (!MakeLink("i2c-" + std::to_string(dev.bus) + "/" + name, i2c / name, error)) return false;
    for (size_t k = 0; k < dev.channels.size(); ++k) {
      // Relative to the directory that holds the link: two levels up from i2c-1/1-0070 is the
      // devices directory, where the bus directories lie.
      const std::string target = "../../i2c-" + std::to_string(dev.channels[k]);
      if (!MakeLink(target, dir / ("channel-" + std::to_string(k)), error)) return false;
    }
    if (dev.gpio_base >= 0) {
      // The link sits in sys/class/gpio/gpiochipN, so three levels up is sys, and the path goes
      // down again to the device's directory.
      const std::string target =
          "../../../bus/i2c/devices/i2c-" + std::to_string(dev.bus) + "/" + name;
      if (!MakeGpioChip(gpio, dev.gpio_base, dev.ngpio, dev.driver, target, error)) return false;
    }
  }
  for (const auto& c : d.gpiochips)
    if (!MakeGpioChip(gpio, c.base, c.ngpio, c.label, "../../../devices/platform/" + c.label, error)) return false;
  if (!WriteFile(gpio / "export", "", error) || !WriteFile(gpio / "unexport", "", error)) return false;
  for (const auto& name : d.leds) {
    const fs::path dir = leds / name;
    if (!MakeDirs(dir, error) || !WriteFile(dir / "trigger", "none\n", error) ||
        !WriteFile(dir / "brightness", "0\n", error) ||
        !WriteFile(dir / "max_brightness", "255\n", error) ||
        !WriteFile(dir / "delay_on", "0\n", error) || !WriteFile(dir / "delay_off", "0\n", error))
      return false;
  }
  // Each build starts a fresh record of strobes.
  if (d.watchdog && !WriteFile(r / "dev/watchdog", "", error)) return false;
  if (!BuildSysfsExtra(root, d.extra, error)) return false;
  if (!BuildW1Tree(root, d.w1, error)) return false;
  // Written last: its presence switches the accessors to the simulated board.
  const std::string text = description.dump(2) + "\n";
  // The text goes to a second file in the same directory and is then renamed over board.json, so a
  // reader sees the old description or the whole new one, never a part.
  const fs::path tmp = sim / "board.json.tmp";
  if (!WriteFile(tmp, text, error)) return false;
  std::error_code ec;
  fs::rename(tmp, sim / "board.json", ec);
  if (ec) {
    if (error) *error = "board.json: " + ec.message();
    return false;
  }
  return true;
}

bool BuildBoardFromFile(const std::string& root, const std::string& description_path, std::string* error) {
  std::ifstream in(description_path);
  if (!in) {
    if (error) *error = description_path + ": cannot read";
    return false;
  }
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
  // is tested next, instead of a throw.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) {
    if (error) *error = description_path + ": not JSON";
    return false;
  }
  return BuildBoard(root, doc, error);
}

}  // namespace amb::sim
