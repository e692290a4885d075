// The service's configuration: key and value texts from "/etc/redfish.conf"
// (one entry per line: the first two whitespace-separated words), changed
// in memory by the command-line options and never written back.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Config {
 public:
  // Fills the process-wide configuration from `path`: the configuration, or
  // nullptr when the file cannot be opened (it is then empty).
  static Config* Load(const std::string& path);
  // The process-wide configuration.
  static Config* singleton_ptr;

  // Replaces the entries with those of `path`; false when it cannot be
  // opened (no entries then).
  bool LoadFile(const std::string& path);
  // The value of the first entry with `key`, or a shared empty text.
  const std::string& Lookup(const std::string& key) const;
  // The value, or `fallback` when it is empty or absent.
  std::string Get(const std::string& key, const std::string& fallback) const;
  // Replaces the first entry's value, or appends an entry.
  void Set(const std::string& key, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};
