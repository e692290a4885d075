// The named probe of JSON-described devices: parse the description for the
// target, probe the device, create it and add it.
#include "common/eal_log.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_json_driver_interface.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

// Keeps its trailing slash because the bare file name is appended to it as it stands.
constexpr const char* kDescriptionDirectory = "/var/nvdata/config/";

// A file name of the configuration directory: no path, no control character.
bool IsBareName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters, so UTF-8 names pass.
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

void cAmbModbusSubsystem::SetJsonDriver(std::shared_ptr<cAmbModbusJsonDriverInterface> driver) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  m_jsonDriver = std::move(driver);
}

// Holds m_lock from the first check to AddDevice, so a second call cannot give the shared driver
// another target between parsing and probing. Returns true only once a device was created and
// handed to AddDevice.
bool cAmbModbusSubsystem::ProbeJSONDevice(uint32_t interfaceIndex, int32_t address, const std::string& fileName) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  // A single Modbus device has an address from 1 to 247, with 0 being the broadcast address. The
  // range also makes the cast to uint8_t below lossless.
  if (m_jsonDriver == nullptr || !IsBareName(fileName) || address < 1 || address > 247) {
    // A refused name is logged as "?", so its control characters, such as a line break, cannot
    // reach the log.
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ProbeJSONDevice failed for %s\n",
            IsBareName(fileName) ? fileName.c_str() : "?");
    return false;
  }
  m_jsonDriver->SetProbeTarget(interfaceIndex, static_cast<uint8_t>(address), IsAsciiInterface(interfaceIndex));
  std::list<std::string> errors, warnings;
  if (!m_jsonDriver->ParseFile(kDescriptionDirectory + fileName, errors, warnings)) {
    for (const std::string& e : errors) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ParseJSONFile: %s: error: %s\n", fileName.c_str(), e.c_str());
    }
    for (const std::string& w : warnings) {
      eal_log(EAL_ZONE_WARNING, "cAmbModbusSubsystem::ParseJSONFile: %s: warning: %s\n", fileName.c_str(), w.c_str());
    }
    return false;
  }
  const int probed = m_jsonDriver->ProbeDevice();
  if (probed == 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ProbeJSONDevice failed for %s\n", fileName.c_str());
    return false;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeJSONDevice: %s, probe OK\n", fileName.c_str());
  std::shared_ptr<cAmbModbusDevice> device = m_jsonDriver->CreateDevice();
  if (device == nullptr) return false;
  // A driver name already set on the device wins; the file name is only the fallback.
  if (device->DriverName.empty()) device->DriverName = fileName;
  AddDevice(device, fileName);
  return probed != 0;
}
