// What the 1-Wire tests share: the controller's configuration loaded from
// the test's platform root, a simulated board whose 1-Wire master 1 holds
// sensor modules and their chips, and a module and its signals looked up
// under the subsystem lock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "controller/config/config_store.h"
#include "controller/io/w1/w1_composite_device.h"
#include "controller/io/w1/w1_subsystem.h"

namespace amb::w1test {

inline void LoadConfig() {
  const std::string dir = amb::DefaultConfigDir();
  std::filesystem::create_directories(dir);
  g_AmbConfig.Load(dir);
}

// A sensor module's EEPROM slave: its product name and serial number, and
// one identification record of `version` listing the chips in `data`
// (hexadecimal ROM ids and entries).
inline nlohmann::json Module(const char* id, const char* product, const char* serial, int version,
                             const std::string& data) {
  return {{"id", id},
          {"fru",
           {{"product", {{"product_name", product}, {"serial_number", serial}}},
            {"oem_records", {{{"id", "0x44"}, {"version", version}, {"data", data}}}}}}};
}

// A board whose 1-Wire master 1 holds `slaves` (an array).
inline nlohmann::json Board(const nlohmann::json& slaves) {
  return {{"w1", {{"masters", {{{"number", 1}, {"slaves", slaves}}}}}}};
}

inline std::shared_ptr<cAmbW1CompositeDevice> FindModule(cAmbW1Subsystem& w1, SaHpiResourceIdT resource) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(w1.Lock());
  return std::dynamic_pointer_cast<cAmbW1CompositeDevice>(w1.FindDevice(resource));
}

inline std::shared_ptr<cAmbW1Signal> FindSensor(cAmbW1Subsystem& w1, SaHpiResourceIdT resource, uint32_t number) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(w1.Lock());
  return std::dynamic_pointer_cast<cAmbW1Signal>(w1.FindSensorSignal(resource, number));
}

}  // namespace amb::w1test
