// Resource and bus-device map sections: "resources" (names, severities and
// descriptions given to global resource ids), "w1_resource_map" (1-Wire
// device key -> local resource id) and "modbus_device_map" (known Modbus
// devices and the attributes of the Modbus interfaces).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controller/config/config_json.h"

// One element of the "resources" list.
struct cAmbResourceConfig {
  uint32_t ResourceId = 0;
  std::string ResourceName;      // empty: none configured
  std::string ResourceSeverity;  // "CRITICAL" ... "OK"; empty: none configured
  std::string Description;

  // SaHpiSeverityT of the severity text (exact match); 255 for any other.
  uint32_t GetSeverity() const;
  // Stores the text of severity 0 to 4; false (unchanged) for another value.
  bool SetSeverity(uint32_t severity);
  void Clear();
  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbResourceConfig& r);

// The text of a severity 0 to 4, nullptr for any other value.
const char* AmbResourceSeverityText(uint32_t severity);

// "w1_resource_map": 1-Wire device key -> the 1-Wire subsystem's resource id.
struct cAmbW1ResourceMapConfig {
  std::map<std::string, uint32_t> Map;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbW1ResourceMapConfig& m);

// "modbus_device_map".
struct cAmbModbusDeviceMapConfig {
  // Interface attribute lists longer than this are refused on load.
  static constexpr uint32_t kMaxInterfaces = 263;

  // bus address code (interface x 256 + slave address) -> resource id
  std::map<uint32_t, uint32_t> Devices;
  // code -> driver type (built-in driver name or JSON description file name)
  std::map<uint32_t, std::string> Types;
  // code -> device name
  std::map<uint32_t, std::string> Names;
  // attributes of interface n at position n-1
  std::vector<std::string> Interfaces{"19200:E:8:1", "19200:E:8:1", "19200:E:8:1"};

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbModbusDeviceMapConfig& m);
