// Board-description key "config_files": files the configuration directory
// of a new simulated board starts with, such as a Modbus device description
// and the remembered Modbus devices:
//
//   "config_files": {"dev.json": {...}, "modbus_device_map.cfg": {...}}
//
// Each member is written as JSON text to <root>/var/nvdata/config/<name>
// when that file does not exist yet, so what the controller changed there
// survives the next build of the board. Names are plain file names.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace amb::sim {

using ConfigFilesDescription = std::map<std::string, nlohmann::json>;

bool ParseConfigFiles(const nlohmann::json& doc, ConfigFilesDescription* out, std::string* error);
bool BuildConfigFiles(const std::string& root, const ConfigFilesDescription& files, std::string* error);

}  // namespace amb::sim
