/*
 * Switches LEDs through the kernel's LED class and finds out which bus and GPIO numbers the kernel
 * gave to a module's I2C chips. The look-ups follow sysfs symbolic links and take the numbers from
 * link targets and base files. The module translations run them for the chips' addresses and
 * collect the results, with 255 marking a missing bus and -1 a missing GPIO base.
 * TranslateOutletAddresses then works out a single outlet's numbers from such a module result by
 * arithmetic, without touching sysfs.
 */
#include "controller/core/hw/hw_led.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/core/hw/hw_sysfs.h"

namespace {

// Target of a symbolic link, or false.
bool ReadLink(const std::string& path, std::string* target) {
  // readlink does not terminate its result, so one byte is kept free for the terminator.
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return false;
  buf[n] = '\0';
  *target = buf;
  return true;
}

std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "../../i2c-9" gives "i2c-9"; a path without a slash is returned whole.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The file paths are built from directory_, which works because directory_ is declared before them
// in the class.
LedHwAccessor::LedHwAccessor(const std::string& name, int state, int on_ms, int off_ms)
    : name_(name),
      directory_(amb::SysPath("/sys/class/leds/" + name + "/")),
      trigger_path_(directory_ + "trigger"),
      brightness_path_(directory_ + "brightness"),
      on_time_path_(directory_ + "delay_on"),
      off_time_path_(directory_ + "delay_off") {
  LedSetState(state, on_ms, off_ms);
}

bool LedHwAccessor::LedSetState(int state, int on_ms, int off_ms) {
  eal_log(4, "LedHwAccessor::LedSetState: setting to state %d, path=%s\n", state, brightness_path_.c_str());
  if (name_.find(':') == std::string::npos) {
    // An LED without hardware: its name is 0x800000 + its own number.
    errno = 0;
    char* end = nullptr;
    long v = strtol(name_.c_str(), &end, 10);
    // Accepts a complete decimal number that fits an int; an empty name or trailing text is
    // refused.
    if (name_.empty() || end == nullptr || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) {
      eal_log(1, "LedHwAccessor::LedSetState: invalid LED name %s\n", name_.c_str());
      return false;
    }
    // The name "8388611" gives 3, as 0x800000 is 8388608.
    const int n = static_cast<int>(v - kDummyBase);
    state_ = state;
    on_time_ = on_ms;
    off_time_ = off_ms;
    if (state == kOn || state == kOff)
      eal_log(4, "LED: dummy led_%d is switched %s\n", n, state == kOn ? "on" : "off");
    else if (state == kBlinking)
      eal_log(4, "LED: dummy led_%d is switched to blinking mode (%d/%d)\n", n, on_ms, off_ms);
    return true;
  }
  // The name is part of the sysfs path, so a slash would point it at another directory.
  if (name_.find('/') != std::string::npos) return false;
  if (state == kOn || state == kOff) {
    // The trigger goes first: an active one would go on changing the brightness written next.
    if (amb::WriteSysfs(trigger_path_, "none") != 0) return false;
    if (amb::WriteSysfs(brightness_path_, state == kOn ? "100" : "0") != 0) return false;
  } else if (state == kBlinking) {
    // The delay files exist while the timer trigger is selected, so it must be written before
    // them.
    if (amb::WriteSysfs(trigger_path_, "timer") != 0) return false;
    if (amb::WriteSysfs(on_time_path_, std::to_string(on_ms)) != 0) return false;
    if (amb::WriteSysfs(off_time_path_, std::to_string(off_ms)) != 0) return false;
  } else {
    return false;
  }
  // Reached after all writes have succeeded. A failure part-way leaves the old state here,
  // although the LED may already have changed.
  state_ = state;
  on_time_ = on_ms;
  off_time_ = off_ms;
  return true;
}

int GetMuxChannelBuses(unsigned bus, unsigned address, uint8_t* buses, unsigned count) {
  char dir[96];
  snprintf(dir, sizeof dir, "/sys/bus/i2c/devices/i2c-%u/%u-%04x/", bus, bus, address);
  for (unsigned i = 0; i < count; ++i) {
    // Set first, so that each continue below leaves the channel marked as not found.
    buses[i] = 255;
    const std::string link = amb::SysPath(std::string(dir) + "channel-" + std::to_string(i));
    std::string target;
    if (!ReadLink(link, &target)) {
      fprintf(stderr, "Failed to traverse symlink from %s!\n", link.c_str());
      continue;
    }
    const std::string last = LastComponent(target);
    char* end = nullptr;
    unsigned long n = 0;
    // For a link to "i2c-9", the digits after the prefix give 9. Without the prefix, end stays
    // null and the check below refuses the target.
    if (last.compare(0, 4, "i2c-") == 0 && last.size() > 4) n = strtoul(last.c_str() + 4, &end, 10);
    // 255 is the not-found mark, so 254 is the highest bus number accepted.
    if (end == nullptr || *end != '\0' || n > 254) {
      fprintf(stderr, "Symlink %s translates to a strange I2C bus number %s!\n", link.c_str(), last.c_str());
      continue;
    }
    buses[i] = static_cast<uint8_t>(n);
  }
  return 0;
}

int GetGpioChipBase(unsigned bus, unsigned address) {
  char device[32];
  // Matches the kernel's device naming: bus 1, address 0x20 gives "1-0020".
  snprintf(device, sizeof device, "%u-%04x", bus, address);
  const std::string gpio = amb::SysPath("/sys/class/gpio");
  DIR* d = opendir(gpio.c_str());
  if (d == nullptr) {
    fprintf(stderr, "Cannot open /sys/class/gpio directory!\n");
    return -2;
  }
  int base = -2;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, "gpiochip", 8) != 0) continue;
    const std::string entry = gpio + "/" + e->d_name;
    std::string target;
    if (!ReadLink(entry + "/device", &target)) {
      fprintf(stderr, "Failed to traverse symlink from %s!\n", (entry + "/device").c_str());
      continue;
    }
    // The device link of each chip entry names the I2C device behind it; other devices are passed
    // over.
    if (LastComponent(target) != device) continue;
    const std::string base_path = entry + "/base";
    FILE* f = fopen(base_path.c_str(), "re");
    if (f == nullptr) {
      fprintf(stderr, "Failed to open %s!\n", base_path.c_str());
      break;
    }
    char line[32] = {0};
    bool ok = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    char* end = nullptr;
    errno = 0;
    long v = ok ? strtol(line, &end, 10) : 0;
    // Accepts a non-negative number with at most one newline after it. Anything else leaves base
    // at -2.
    if (!ok || end == line || errno != 0 || v < 0 || v > INT_MAX || (*end != '\0' && strcmp(end, "\n") != 0))
      eal_log(1, "Failed to read base value from %s!\n", base_path.c_str());
    else
      base = static_cast<int>(v);
    // The matching chip has been found, so the search ends even if its base was unreadable.
    break;
  }
  closedir(d);
  return base;
}

namespace {
// Turns the -2 of a failed look-up into the -1 that TranslateOutletAddresses tests for.
int BaseOrMinus1(int base) { return base < 0 ? -1 : base; }
}  // namespace

void TranslateOutletModuleI2CAddresses(int bus, int m, AmbOutletModuleI2CAddresses* out) {
  // This must run first, because the second input expander is looked up on the bus of channel 7.
  // The module number is added to each chip's base address: module 2 has its multiplexer at 0x72
  // and its expanders at 0x22 and 0x1a.
  GetMuxChannelBuses(static_cast<unsigned>(bus), static_cast<unsigned>(0x70 + m), out->meter_buses, 8);
  out->output_base = BaseOrMinus1(GetGpioChipBase(static_cast<unsigned>(bus), static_cast<unsigned>(0x20 + m)));
  out->input_base1 = BaseOrMinus1(GetGpioChipBase(static_cast<unsigned>(bus), static_cast<unsigned>(0x18 + m)));
  out->input_base2 = out->meter_buses[7] != 0 ? BaseOrMinus1(GetGpioChipBase(out->meter_buses[7], 0x3f)) : -1;
  // Bus 1 with module 2 gives 256 + 2 - 160 = 98.
  out->led_base = bus * 256 + m - 160;
  const uint8_t* b = out->meter_buses;
  eal_log(4, "TranslateOutletModuleI2CAddresses for %d:%d\n", bus, m);
  eal_log(4, "Meter buses:%d %d %d %d %d %d %d %d\n", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  eal_log(4, "GPIO out base: %d\n", out->output_base);
  eal_log(4, "GPIO in bases: %d, %d\n", out->input_base1, out->input_base2);
  eal_log(4, "LED base: 0x%x\n", out->led_base);
}

void TranslateInletModuleI2CAddresses(int bus, int m, AmbInletModuleI2CAddresses* out) {
  GetMuxChannelBuses(static_cast<unsigned>(bus), static_cast<unsigned>(0x70 + m), out->meter_buses, 3);
  out->output_base = BaseOrMinus1(GetGpioChipBase(static_cast<unsigned>(bus), static_cast<unsigned>(0x20 + m)));
  out->input_base1 = BaseOrMinus1(GetGpioChipBase(static_cast<unsigned>(bus), static_cast<unsigned>(0x18 + m)));
  // On an inlet module the second input expander is behind channel 2, the last of the three.
  out->input_base2 = out->meter_buses[2] != 0 ? BaseOrMinus1(GetGpioChipBase(out->meter_buses[2], 0x3f)) : -1;
  eal_log(4, "TranslateInletModuleI2CAddresses for %d:%d\n", bus, m);
  eal_log(4, "Meter buses:%d %d\n", out->meter_buses[0], out->meter_buses[1]);
  eal_log(4, "GPIO out base: %d\n", out->output_base);
  eal_log(4, "GPIO in bases: %d, %d\n", out->input_base1, out->input_base2);
}

// Shorthand for module 0 on bus 1.
void TranslateInletModuleI2CAddresses(AmbInletModuleI2CAddresses* out) { TranslateInletModuleI2CAddresses(1, 0, out); }

void TranslateOutletAddresses(const AmbOutletModuleI2CAddresses& module, int k, AmbOutletAddresses* out) {
  if (k < 0 || k > 15) {
    *out = {255, 0, -1, -1, -1, -1, -1};
    return;
  }
  // Two neighbouring outlets share a meter bus and differ in the channel: outlet 5 uses
  // meter_buses[2], channel 1.
  out->meter_bus = module.meter_buses[k / 2];
  out->meter_channel = static_cast<uint8_t>(k % 2);
  out->led_base = module.led_base;
  if (k < 8) {
    // Each of the first eight outlets has an on and an off line side by side: outlet 5 gets
    // output_base + 10 and + 11. The -1 is passed on because adding to it would give a number that
    // looks valid.
    out->on_gpio = module.output_base == -1 ? -1 : module.output_base + 2 * k;
    out->off_gpio = module.output_base == -1 ? -1 : module.output_base + 2 * k + 1;
    out->input_gpio = module.input_base1 == -1 ? -1 : module.input_base1 + k;
    out->led_index = module.led_base == -1 ? -1 : k + 1;
  } else {
    // Outlets 8 to 15 have no switching lines or LED index here, just an input on the second
    // expander: outlet 12 reads input_base2 + 4.
    out->on_gpio = -1;
    out->off_gpio = -1;
    out->input_gpio = module.input_base2 == -1 ? -1 : module.input_base2 + (k - 8);
    out->led_index = -1;
  }
}
