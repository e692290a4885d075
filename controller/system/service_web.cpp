// The web server's ports in "/etc/lighttpd.conf": "server.port = PORT", the
// first "$SERVER["socket"]" condition for HTTPS and every later one for
// further HTTP listeners.
#include <string>

#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"

namespace {

using amb::servicelines::SkipBlanks;

constexpr const char* kLighttpdConf = "/etc/lighttpd.conf";
constexpr const char* kPortKey = "server.port";
constexpr const char* kSocketKey = "$SERVER[\"socket\"]";

// The port between `":` and the next `"` of a socket condition: its first
// character and its length; false without that pattern.
bool SocketPort(const std::string& line, size_t& begin, size_t& length) {
  const size_t colon = line.find("\":");
  if (colon == std::string::npos) return false;
  begin = colon + 2;
  const size_t close = line.find('"', begin);
  if (close == std::string::npos) return false;
  length = close - begin;
  return true;
}

// Replaces the port of a socket condition; false without the pattern.
bool SetSocketPort(std::string& line, unsigned port) {
  size_t begin = 0, length = 0;
  if (!SocketPort(line, begin, length)) return false;
  line.replace(begin, length, std::to_string(port));
  return true;
}

}  // namespace

bool cAmbServiceConfig::GetHttpPort(unsigned& port) {
  port = 80;
  ParseConfigFileLines(kLighttpdConf, {kPortKey}, [&port](const std::string& line) {
    const size_t first = SkipBlanks(line);
    const size_t equals = line.find('=');
    if (first == std::string::npos || line[first] == '#' || equals == std::string::npos) return false;
    const size_t value = SkipBlanks(line, equals + 1);
    if (value == std::string::npos) return false;
    port = static_cast<unsigned>(std::stoi(line.substr(value)));
    return true;
  });
  return true;
}

bool cAmbServiceConfig::GetHttpsPort(unsigned& port) {
  // A socket condition counts even when commented out.
  return ParseConfigFileLines(kLighttpdConf, {kSocketKey}, [&port](const std::string& line) {
    const size_t colon = line.find("\":");
    if (colon == std::string::npos) return false;
    port = static_cast<unsigned>(std::stoi(line.substr(colon + 2)));
    return true;
  });
}

bool cAmbServiceConfig::SetHttpsPort(unsigned port, bool restart) {
  unsigned current = 0;
  if (GetHttpsPort(current) && current == port) return true;
  bool done = false;
  const bool edited = UpdateConfigFileLines(kLighttpdConf, {kSocketKey}, [&](std::string& line) {
    if (done || !SetSocketPort(line, port)) return false;
    done = true;
    return true;
  });
  if (!edited) return false;
  if (restart) ControlService("lighttpd", true, true);
  return true;
}

bool cAmbServiceConfig::SetHttpPort(unsigned port, bool restart) {
  unsigned current = 0;
  GetHttpPort(current);
  if (current == port) return true;
  // The first socket condition is the HTTPS listener's.
  bool skip = true;
  const bool edited = UpdateConfigFileLines(kLighttpdConf, {kPortKey, kSocketKey}, [&](std::string& line) {
    if (line.find(kPortKey) != std::string::npos) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) return false;
      line.replace(equals + 1, std::string::npos, " " + std::to_string(port));
      const size_t first = SkipBlanks(line);
      if (line[first] == '#') line.erase(first, 1);
      return true;
    }
    if (skip) {
      skip = false;
      return false;
    }
    return SetSocketPort(line, port);
  });
  if (!edited) return false;
  if (restart) ControlService("lighttpd", true, true);
  return true;
}
