/*
 * Finds the I2C adapter that belongs to a 1-Wire bridge, probes it for known chips and republishes
 * their signals as the bridge's own. The constructor does it all in order: bus number, devices,
 * then one numbered proxy per signal. m_Bridged owns the chips, while the proxies in Signals are
 * given plain pointers to them, so the chips must outlive the proxies.
 */
#include "controller/io/w1/w1_ds28e17_device.h"

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "common/eal_log.h"
#include "controller/io/w1/w1_bridged_sm9336.h"

namespace {

constexpr const char* kBusPrefix = "i2c-";

// Gives each chip class a creator with the same signature, so that kKnownDevices can hold plain
// function pointers. An I2C chip has no ROM id, so one is made from its bus and address.
template <class T>
std::shared_ptr<cAmbBridgedI2CDevice> Make(cAmbW1Subsystem* subsystem, int master, int bus, int address) {
  return std::make_shared<T>(subsystem, cAmbBridgedI2CDevice::PseudoRomId(bus, address), master, bus, address);
}

// The I2C chips a bridge looks for, each at its fixed address.
struct KnownDevice {
  int address;
  std::shared_ptr<cAmbBridgedI2CDevice> (*create)(cAmbW1Subsystem*, int master, int bus, int address);
};
constexpr KnownDevice kKnownDevices[] = {
    {cAmbBridgedSM9336::kAddress, &Make<cAmbBridgedSM9336>},
};

// The leading decimal number of `text`; false when there is none or it does
// not fit an int.
bool LeadingInt(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

cAmbW1DS28E17Device::cAmbW1DS28E17Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbW1Device(subsystem, romId, master) {
  eal_log(EAL_ZONE_INFO, "DS28E17 device created, id=%s\n", GetIdText().c_str());
  m_Bus = TakeI2CBusNumber();
  if (m_Bus < 1) {
    // Bus 0 is the board's own, never a bridge's adapter.
    eal_log(EAL_ZONE_ERROR, "cAmbW1DS28E17Device::cAmbW1DS28E17Device: failed to associate I2C bus number\n");
  } else {
    eal_log(EAL_ZONE_INFO, "cAmbW1DS28E17Device::cAmbW1DS28E17Device: associated with I2C bus %d\n", m_Bus);
    AddKnownDevices();
  }
  // The number runs on across chips and advances only for signals that are proxied, so it has no
  // gaps. Chip signals are walked just once here, so they must exist by the time the chip's
  // constructor returns.
  int n = 1;
  for (const auto& device : m_Bridged) {
    for (const auto& s : device->Signals) {
      auto inner = std::dynamic_pointer_cast<cAmbW1Signal>(s);
      if (!inner) continue;
      AddSignalWithNumber(std::make_shared<cAmbBridgedI2CDeviceSignal>(device.get(), inner, n),
                          static_cast<uint32_t>(n));
      eal_log(EAL_ZONE_INFO, "cAmbW1DS28E17Device::cAmbW1DS28E17Device: add signal %d from device %s\n", n,
              device->GetDeviceName().c_str());
      ++n;
    }
  }
}

cAmbW1DS28E17Device::~cAmbW1DS28E17Device() {
  // The proxies go first because they were given raw pointers to the devices that the next line
  // releases.
  Signals.clear();
  m_Bridged.clear();
}

// Accepts the first entry that parses, in readdir's order, which is not sorted: "i2c-7" gives 7.
// An entry with no number after the prefix is logged and skipped.
int cAmbW1DS28E17Device::TakeI2CBusNumber() {
  const std::string dir = GetSysfsPath() + "/";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbW1DS28E17Device::TakeI2CBusNumber: failed to open dir:\"%s\"\n", dir.c_str());
    return -1;
  }
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    // rfind with position 0 tests only the start of the name, so "i2c-" further inside does not
    // match.
    if (name.rfind(kBusPrefix, 0) != 0) continue;
    int bus = -1;
    if (!LeadingInt(name.c_str() + std::char_traits<char>::length(kBusPrefix), &bus)) {
      eal_log(EAL_ZONE_ERROR, "cAmbW1DS28E17Device::TakeI2CBusNumber: failed to parse bus name:\"%s\"\n",
              name.c_str());
      continue;
    }
    if (bus != -1) {
      closedir(d);
      return bus;
    }
  }
  closedir(d);
  return -1;
}

void cAmbW1DS28E17Device::AddKnownDevices() {
  if (m_Bus < 0) return;
  for (const KnownDevice& known : kKnownDevices) {
    auto device = known.create(m_Subsystem, m_Master, m_Bus, known.address);
    // The object is created before the probe because the probe is its own method. A chip that does
    // not answer is destroyed at the end of this pass and gets no signals.
    if (device->IsPresent()) {
      eal_log(EAL_ZONE_INFO, "cAmbW1DS28E17Device::AddKnownDevices: device %s (%d:0x%2.2x) has been added\n",
              device->GetDeviceName().c_str(), m_Bus, known.address);
      m_Bridged.push_back(std::move(device));
    } else {
      eal_log(EAL_ZONE_INFO, "cAmbW1DS28E17Device::AddKnownDevices: device %s (%d:0x%2.2x) not found!\n",
              device->GetDeviceName().c_str(), m_Bus, known.address);
    }
  }
}
