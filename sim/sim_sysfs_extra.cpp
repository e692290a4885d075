/*
 * Reads the plain sysfs keys of a board description and writes the matching files below a root
 * directory. Parsing checks names and ranges and collects everything in a local description, which
 * is handed over only when the whole document is good. Building then turns that description into
 * files and stops at the first one that fails, leaving the earlier ones in place. It has to run
 * after the GPIO line directories exist, since it sets values only on lines that are already
 * there.
 */
#include "sim/sim_sysfs_extra.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"

namespace amb::sim {
namespace fs = std::filesystem;

namespace {

// Always returns false, so a caller can store the message and fail in one return statement. A null
// error drops the message.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// One path component, or a relative path that stays below its directory.
bool SafeRelative(const std::string& p, bool allow_slash) {
  // A leading slash must be refused because joining an absolute path to the root with fs::path
  // would discard the root.
  if (p.empty() || p.front() == '/') return false;
  if (!allow_slash && p.find('/') != std::string::npos) return false;
  // Checked per component, so "a/../b" is refused while "a..b" passes.
  for (const auto& part : fs::path(p))
    if (part == ".." || part == ".") return false;
  return true;
}

// A description number (sim_board.h) within [lo, hi].
bool IntValue(const nlohmann::json& v, long long lo, long long hi, long long* out) {
  // The range is tested after the conversion, so on failure *out may hold the number that was out
  // of range.
  return DescriptionNumber(v, out) && *out >= lo && *out <= hi;
}

// {"file": value, ...}: numbers become their decimal text, texts stay as given.
bool Attributes(const nlohmann::json& j, std::map<std::string, std::string>* out, std::string* error) {
  if (!j.is_object()) return Fail(error, "attributes are not an object");
  for (const auto& [name, value] : j.items()) {
    if (!SafeRelative(name, false)) return Fail(error, "bad attribute name " + name);
    // Only integers and strings pass; a fraction such as 1.5, a boolean or a null is an error.
    if (value.is_number_integer()) {
      (*out)[name] = std::to_string(value.get<long long>());
    } else if (value.is_string()) {
      (*out)[name] = value.get<std::string>();
    } else {
      return Fail(error, "bad value of " + name);
    }
  }
  return true;
}

bool Write(const fs::path& p, const std::string& text, std::string* error) {
  std::error_code ec;
  // The result in ec is not looked at: if the directory could not be made, opening the file fails
  // and the stream check reports that.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::trunc);
  out << text;
  if (!out) return Fail(error, p.string() + ": cannot write");
  return true;
}

// Returns null both for a missing key and for one of the wrong type; only *ok tells them apart.
// That is why the parser tests ok after each list block.
const nlohmann::json* List(const nlohmann::json& doc, const char* key, std::string* error, bool* ok) {
  *ok = true;
  auto it = doc.find(key);
  if (it == doc.end()) return nullptr;
  if (!it->is_array()) {
    *ok = Fail(error, std::string("\"") + key + "\" is not a list");
    return nullptr;
  }
  return &*it;
}

}  // namespace

bool ParseSysfsExtra(const nlohmann::json& doc, SysfsExtraDescription* out, std::string* error) {
  // Filled instead of *out, so a failed parse leaves the caller's description as it was.
  SysfsExtraDescription d;
  bool ok = true;
  if (const auto* l = List(doc, "pwmchips", error, &ok)) {
    for (const auto& j : *l) {
      long long n = 0;
      if (!IntValue(j, 0, 1023, &n)) return Fail(error, "bad PWM chip number");
      d.pwmchips.push_back(static_cast<int>(n));
    }
  }
  if (!ok) return false;
  if (const auto* l = List(doc, "iio", error, &ok)) {
    for (const auto& j : *l) {
      if (!j.is_object() || !j.contains("device") || !j["device"].is_string())
        return Fail(error, "iio entry without \"device\"");
      SysfsExtraDescription::Iio dev;
      dev.device = j["device"].get<std::string>();
      if (!SafeRelative(dev.device, true)) return Fail(error, "bad iio device path");
      if (j.contains("values") && !Attributes(j["values"], &dev.values, error)) return false;
      d.iio.push_back(std::move(dev));
    }
  }
  if (!ok) return false;
  if (const auto* l = List(doc, "hwmon", error, &ok)) {
    for (const auto& j : *l) {
      if (!j.is_object()) return Fail(error, "hwmon entry is not an object");
      SysfsExtraDescription::Hwmon h;
      // An entry without a name gets "hwmon".
      h.name = j.value("name", std::string("hwmon"));
      if (j.contains("values") && !Attributes(j["values"], &h.values, error)) return false;
      d.hwmon.push_back(std::move(h));
    }
  }
  if (!ok) return false;
  if (auto it = doc.find("net"); it != doc.end()) {
    if (!it->is_object()) return Fail(error, "\"net\" is not an object");
    for (const auto& [name, carrier] : it->items()) {
      long long v = 0;
      if (!SafeRelative(name, false)) return Fail(error, "bad interface name " + name);
      if (!IntValue(carrier, 0, 1, &v)) return Fail(error, "bad carrier of " + name);
      d.carriers[name] = static_cast<int>(v);
    }
  }
  if (auto it = doc.find("gpio_values"); it != doc.end()) {
    if (!it->is_object()) return Fail(error, "\"gpio_values\" is not an object");
    for (const auto& [line, value] : it->items()) {
      long long n = 0, v = 0;
      // JSON object keys are strings, so the line number is wrapped as a JSON value to go through
      // the same conversion as other numbers.
      if (!IntValue(nlohmann::json(line), 0, 0x7FFFFF, &n) || !IntValue(value, 0, 1, &v))
        return Fail(error, "bad GPIO value " + line);
      d.gpio_values[static_cast<int>(n)] = static_cast<int>(v);
    }
  }
  if (auto it = doc.find("backlight"); it != doc.end()) {
    long long level = 0;
    if (!IntValue(*it, 0, 255, &level)) return Fail(error, "bad backlight level");
    d.backlight = static_cast<int>(level);
  }
  *out = std::move(d);
  return true;
}

// Numbers and attribute texts get a newline appended here, so a description value of 250 is read
// back as "250\n". Parent directories are made as needed.
bool BuildSysfsExtra(const std::string& root, const SysfsExtraDescription& d, std::string* error) {
  const fs::path r(root);
  for (int chip : d.pwmchips) {
    // The kernel makes pwm0 on export; a plain tree has it from the start.
    const fs::path dir = r / "sys/class/pwm" / ("pwmchip" + std::to_string(chip));
    if (!Write(dir / "export", "", error) || !Write(dir / "unexport", "", error) ||
        !Write(dir / "npwm", "1\n", error) || !Write(dir / "pwm0/period", "0\n", error) ||
        !Write(dir / "pwm0/duty_cycle", "0\n", error) || !Write(dir / "pwm0/enable", "0\n", error))
      return false;
  }
  for (const auto& dev : d.iio) {
    const fs::path dir = r / "sys/devices" / dev.device;
    for (const auto& [file, text] : dev.values)
      if (!Write(dir / file, text + "\n", error)) return false;
  }
  // The position in the list gives the number: the second entry becomes hwmon1. The name file is
  // written first, so a "name" among the values replaces it.
  for (size_t i = 0; i < d.hwmon.size(); ++i) {
    const fs::path dir = r / "sys/class/hwmon" / ("hwmon" + std::to_string(i));
    if (!Write(dir / "name", d.hwmon[i].name + "\n", error)) return false;
    for (const auto& [file, text] : d.hwmon[i].values)
      if (!Write(dir / file, text + "\n", error)) return false;
  }
  for (const auto& [name, carrier] : d.carriers)
    if (!Write(r / "sys/class/net" / name / "carrier", std::to_string(carrier) + "\n", error)) return false;
  for (const auto& [line, value] : d.gpio_values) {
    const fs::path file = r / "sys/class/gpio" / ("gpio" + std::to_string(line)) / "value";
    // Write would create the missing directory and so invent a line that belongs to no chip; the
    // check has to come before it.
    if (!fs::exists(file.parent_path())) return Fail(error, "GPIO " + std::to_string(line) + " is on no chip");
    if (!Write(file, std::to_string(value) + "\n", error)) return false;
  }
  // Level 0 is a real setting and is written; only the default -1 leaves the backlight out.
  if (d.backlight >= 0 &&
      !Write(r / "sys/class/backlight/backlight/brightness", std::to_string(d.backlight) + "\n", error))
    return false;
  return true;
}

}  // namespace amb::sim
