// Telnet, run by xinetd: its port in the "telnet" lines of "/etc/services"
// and its switch in the "disable" line of "/etc/xinetd.d/telnet".
#include <string>

#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"

namespace {

using amb::servicelines::IsBlank;
using amb::servicelines::WordEnd;

constexpr const char* kServices = "/etc/services";
constexpr const char* kXinetdTelnet = "/etc/xinetd.d/telnet";

// The digits right before the first "/" of a line that names the telnet
// service in its first column; false for any other line.
bool TelnetPortDigits(const std::string& line, size_t& begin, size_t& end) {
  if (line.empty() || IsBlank(line[0]) || line.compare(0, WordEnd(line, 0), "telnet") != 0) return false;
  end = line.find('/');
  if (end == std::string::npos) return false;
  begin = end;
  while (begin > 0 && line[begin - 1] >= '0' && line[begin - 1] <= '9') --begin;
  return true;
}

}  // namespace

bool cAmbServiceConfig::GetTelnetPort(unsigned& port) {
  return ParseConfigFileLines(kServices, {"telnet"}, [&port](const std::string& line) {
    size_t begin = 0, end = 0;
    if (!TelnetPortDigits(line, begin, end) || begin == end) return false;
    port = static_cast<unsigned>(std::stoi(line.substr(begin, end - begin)));
    return true;
  });
}

bool cAmbServiceConfig::GetTelnetEnable(bool& enabled) {
  return ParseConfigFileLines(kXinetdTelnet, {"disable"}, [&enabled](const std::string& line) {
    if (line.find("yes") != std::string::npos) {
      enabled = false;
      return true;
    }
    if (line.find("no") != std::string::npos) {
      enabled = true;
      return true;
    }
    return false;
  });
}

bool cAmbServiceConfig::SetTelnetEnableAndPort(bool enable, unsigned port, bool restart) {
  // Disabling keeps the port as it is.
  if (enable && !UpdateConfigFileLines(kServices, {"telnet"}, [port](std::string& line) {
        size_t begin = 0, end = 0;
        if (!TelnetPortDigits(line, begin, end)) return false;
        line.replace(begin, end - begin, std::to_string(port));
        return true;
      })) {
    return false;
  }
  const bool switched = UpdateConfigFileLines(kXinetdTelnet, {"disable"}, [enable](std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    line.replace(equals + 1, std::string::npos, enable ? " no" : " yes");
    return true;
  });
  if (!switched) return false;
  if (restart) ControlService("telnet", true, true);
  return true;
}
