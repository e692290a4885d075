/*
 * Reads key and value words from a file into an ordered list that is searched from the front. With
 * a duplicate key, the first entry therefore wins in both Lookup and Set.
 */
#include "redfish/config.h"

#include <fstream>
#include <sstream>

Config* Config::singleton_ptr = nullptr;

Config* Config::Load(const std::string& path) {
  static Config instance;
  // Set before the file is read, so the pointer is usable even when Load returns nullptr.
  singleton_ptr = &instance;
  return instance.LoadFile(path) ? &instance : nullptr;
}

bool Config::LoadFile(const std::string& path) {
  entries_.clear();
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    // "port 80 x" stores "80"; a blank or one-word line adds nothing.
    if (words >> key >> value) entries_.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

const std::string& Config::Lookup(const std::string& key) const {
  static const std::string kEmpty;
  for (const auto& [k, v] : entries_)
    if (k == key) return v;
  return kEmpty;
}

std::string Config::Get(const std::string& key, const std::string& fallback) const {
  const std::string& value = Lookup(key);
  return value.empty() ? fallback : value;
}

void Config::Set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : entries_)
    if (k == key) {
      v = value;
      return;
    }
  entries_.emplace_back(key, value);
}
