// The NTP daemon: its switch, the marker "/etc/ntp_not_to_be_run" (present:
// off), the use of servers learned over DHCP, the marker
// "/etc/dont_use_dhcp_ntp" (present: not used), and its "server" lines in
// "/etc/ntp.conf".
//
// A server becomes the second word of a directive line of the daemon: a
// line feed or a blank in it would add words or directives of the caller's
// choice, so only names and addresses are taken.
#include <string>

#include "common/eal_log.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"

namespace {

using namespace amb::servicelines;

constexpr const char* kNtpConf = "/etc/ntp.conf";
constexpr const char* kNtpMarker = "/etc/ntp_not_to_be_run";
constexpr const char* kNtpDhcpMarker = "/etc/dont_use_dhcp_ntp";
constexpr size_t kMaxServerName = 255;

// The "server" word of a server line, after the leading blanks and, on a
// commented line, right after its "#"; false for another line or one with
// nothing after the word.
bool ServerWord(const std::string& line, Word& word, bool& commented) {
  size_t pos = SkipBlanks(line);
  if (pos == std::string::npos) return false;
  commented = line[pos] == '#';
  if (commented) ++pos;
  const size_t end = WordEnd(line, pos);
  if (end == line.size() || line.compare(pos, end - pos, "server") != 0) return false;
  word = {pos, end};
  return true;
}

}  // namespace

bool cAmbServiceConfig::NtpServerName(const std::string& server) {
  if (server.empty() || server.size() > kMaxServerName) return false;
  for (char c : server) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == ':';
    if (!allowed) return false;
  }
  return true;
}

bool cAmbServiceConfig::SetNtpEnable(bool enable, bool restart) {
  if (enable) {
    if (const int error = RemoveMarker(kNtpMarker); error != 0) {
      // The daemon would stay off while the call reports it on.
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetNtpEnable: failed to remove NTP disable run file, error=%d\n",
              error);
      return false;
    }
  } else if (const int error = CreateMarker(kNtpMarker); error != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetNtpEnable: failed to create NTP disable run file, error=%d", error);
    return false;
  }
  if (restart) ControlService("ntpd", true, true);
  return true;
}

bool cAmbServiceConfig::SetNtpDhcpEnable(bool useDhcp, bool apply) {
  if (useDhcp) {
    const bool existed = MarkerPresent(kNtpDhcpMarker);
    if (const int error = RemoveMarker(kNtpDhcpMarker); error != 0) {
      eal_log(EAL_ZONE_ERROR,
              "cAmbServiceConfig::SetNtpDhcpEnable: failed to remove \"NTP disable over DHCP\" file, error=%d\n",
              error);
      return false;
    }
    if (existed && apply) {
      const int status = ApplyNetworkConfig();
      eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetNtpDhcpEnable: eal_run_external(), res=%d\n", status == 0 ? 1 : 0);
    }
    return true;
  }
  if (const int error = CreateMarker(kNtpDhcpMarker); error != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetNtpDhcpEnable: failed to create \"NTP disable over DHCP\" file, error=%d",
            error);
    return false;
  }
  if (apply) ControlService("ntpd", true, true);
  return true;
}

bool cAmbServiceConfig::GetNtpServers(std::vector<std::string>& servers) {
  servers.clear();
  ParseConfigFileLines(kNtpConf, {"server"}, [&servers](const std::string& line) {
    if (line.empty() || IsBlank(line[0])) return false;
    const std::vector<Word> words = Words(line);
    if (words.size() >= 2 && Text(line, words[0]) == "server") servers.push_back(Text(line, words[1]));
    return false;
  });
  return true;
}

bool cAmbServiceConfig::SetNtpServers(const std::vector<std::string>& servers, bool editExisting, bool restart) {
  for (const std::string& server : servers) {
    if (!NtpServerName(server)) {
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetNtpServers: refused a server that is no name or address\n");
      return false;
    }
  }
  bool result = true;
  size_t next = 0;
  if (editExisting) {
    // The first server lines (commented or not) take the servers in order;
    // the active ones left over are commented out.
    result = UpdateConfigFileLines(kNtpConf, {"server"}, [&](std::string& line) {
      Word word{};
      bool commented = false;
      if (!ServerWord(line, word, commented)) return false;
      if (next < servers.size()) {
        line.replace(word.end, std::string::npos, " " + servers[next++]);
        if (commented) line.erase(word.begin - 1, 1);
        return true;
      }
      if (commented) return false;
      line.insert(word.begin, 1, '#');
      return true;
    });
  }
  if (next < servers.size()) {
    std::vector<std::string> lines;
    for (size_t i = next; i < servers.size(); ++i) lines.push_back("server " + servers[i]);
    result = EditConfigFileLines(kNtpConf, {}, [](std::string&) { return false; }, lines) == EditResult::kAppended;
    if (!result) {
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetNtpServers: failed to append lines to %s\n", kNtpConf);
      return false;
    }
  }
  if (result && restart) ControlService("ntpd", true, true);
  return result;
}
