// The SSH server: its port and authentication methods in
// "/etc/ssh/sshd_config", and its switch, the marker file
// "/etc/ssh/sshd_not_to_be_run" (present: off).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"

namespace {

using namespace amb::servicelines;

constexpr const char* kSshdConfig = "/etc/ssh/sshd_config";
// service_update.cpp keeps its own copy of this path and reads the switch through it, so the two
// must stay equal.
constexpr const char* kSshMarker = "/etc/ssh/sshd_not_to_be_run";

// The options of the method bit set, bit 1 first.
struct AuthOption {
  const char* name;
  unsigned bit;
};
constexpr AuthOption kAuthOptions[] = {
    {"PubkeyAuthentication", 1},
    {"HostbasedAuthentication", 2},
    {"PasswordAuthentication", 4},
    {"ChallengeResponseAuthentication", 8},
    {"UsePAM", 16},
};
// Reported when the file says nothing: every option but host-based.
constexpr unsigned kDefaultAuthMethods = 29;

const cAmbServiceConfig::KeyList& AuthKeys() {
  static const cAmbServiceConfig::KeyList keys = [] {
    cAmbServiceConfig::KeyList k;
    for (const AuthOption& o : kAuthOptions) k.push_back(o.name);
    return k;
  }();
  return keys;
}

const AuthOption* FindAuthOption(const std::string& word) {
  for (const AuthOption& o : kAuthOptions) {
    if (word == o.name) return &o;
  }
  return nullptr;
}

// "Port" at the first column (after one "#" when `commented` may be), then a
// blank or tab: the position of that blank; npos otherwise.
size_t PortWordEnd(const std::string& line, bool commentedToo) {
  // "#Port 22" gives start 1 and result 5 when commented lines count; "# Port 22" and "Ports 22"
  // give npos. The start never exceeds the line's length, beyond which compare() would throw.
  const size_t start = commentedToo && !line.empty() && line[0] == '#' ? 1 : 0;
  if (line.compare(start, 4, "Port") != 0) return std::string::npos;
  const size_t end = start + 4;
  return end < line.size() && IsBlank(line[end]) ? end : std::string::npos;
}

}  // namespace

bool cAmbServiceConfig::GetSshPort(unsigned& port) {
  const bool found = ParseConfigFileLines(kSshdConfig, {"Port"}, [&port](const std::string& line) {
    const size_t end = PortWordEnd(line, false);
    if (end == std::string::npos) return false;
    const size_t value = SkipBlanks(line, end);
    // std::stoi throws on text without a number, so the value must begin with a digit; parsing
    // ends at the first other character.
    if (value == std::string::npos || line[value] < '0' || line[value] > '9') return false;
    port = static_cast<unsigned>(std::stoi(line.substr(value)));
    return true;
  });
  if (!found) {
    eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::GetSshPort: port not found, reporting the default\n");
    port = 22;
  }
  return true;
}

// When enabling, the port is written before the marker goes, so a failed edit returns with the
// switch untouched. Disabling leaves the port alone, and the restart is reached only after the
// steps before it succeeded.
bool cAmbServiceConfig::SetSshEnableAndPort(bool enable, unsigned port, bool restart) {
  if (enable) {
    // A commented default line ("#Port 22") becomes the active one.
    const bool edited = UpdateConfigFileLines(kSshdConfig, {"Port"}, [port](std::string& line) {
      const size_t end = PortWordEnd(line, true);
      if (end == std::string::npos) return false;
      // The position counts the "#", so the value is replaced before the "#" is erased: for port
      // 2222, "#Port 22" becomes "#Port 2222", then "Port 2222".
      line.replace(end, std::string::npos, " " + std::to_string(port));
      if (line[0] == '#') line.erase(0, 1);
      return true;
    });
    if (!edited) return false;
    if (const int error = RemoveMarker(kSshMarker); error != 0) {
      // The server would stay off while the call reports it on.
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSshEnableAndPort: failed to remove SSH disable run file, error=%d\n",
              error);
      return false;
    }
  } else if (const int error = CreateMarker(kSshMarker); error != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSshEnableAndPort: failed to create SSH disable run file, error=%d",
            error);
    return false;
  }
  if (restart) ControlService("sshd", true, true);
  return true;
}

// Starts from the defaults and lets each valid line set or clear its own bit, so an option the
// file does not name keeps its default.
bool cAmbServiceConfig::GetSshAuthMethods(unsigned& methods) {
  methods = kDefaultAuthMethods;
  ParseConfigFileLines(kSshdConfig, AuthKeys(), [&methods](const std::string& line) {
    const std::vector<Word> words = Words(line);
    if (words.size() < 2 || line[words[0].begin] == '#') return false;
    const std::string value = Text(line, words[1]);
    if (value != "yes" && value != "no") {
      eal_log(EAL_ZONE_ERROR, "Expected yes/no value in %s, got %s\n", line.c_str(), value.c_str());
      return false;
    }
    if (const AuthOption* option = FindAuthOption(Text(line, words[0]))) {
      // From 29, "PasswordAuthentication no" gives 29 & ~4 = 25; a later "yes" brings back 29.
      methods = value == "yes" ? methods | option->bit : methods & ~option->bit;
    }
    return false;  // later lines override earlier ones
  });
  return true;
}

// The set is complete, not a change: an option whose bit is missing is written as "no". A caller
// altering some options must first read the others, as UpdateFromConfig does.
bool cAmbServiceConfig::SetSshAuthMethods(unsigned methods, bool restart) {
  const bool edited = UpdateConfigFileLines(kSshdConfig, AuthKeys(), [methods](std::string& line) {
    size_t start = SkipBlanks(line);
    if (start == std::string::npos) return false;
    const bool commented = line[start] == '#';
    if (commented) ++start;
    // In "# UsePAM yes" the blank right after the "#" makes the word empty, so no option matches
    // and the line stays a comment.
    const size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) return false;
    const AuthOption* option = FindAuthOption(line.substr(start, end - start));
    if (option == nullptr) return false;
    line.replace(end, std::string::npos, (methods & option->bit) != 0 ? " yes" : " no");
    // The "#" stands before the replaced part, so its index still holds: with bit 16 set, "
    // #UsePAM no" becomes "  UsePAM yes", indentation kept.
    if (commented) line.erase(start - 1, 1);
    return true;
  });
  if (edited && restart) ControlService("sshd", true, true);
  return edited;
}
