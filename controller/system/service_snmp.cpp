// The SNMP agent: system strings, communities and the v1/v2c "access" lines
// in "/etc/snmp/snmpd.conf", and the agent's switch "SNMPDRUN" in its start
// script "/etc/init.d/snmpd".
//
// Every value becomes part of a directive line of the agent: a line feed in
// a value would add directives of the caller's choice (an "extend" line runs
// a program as the agent's user), so values with control characters are
// refused, and a community, one word of its line, also with blanks.
#include <sys/stat.h>

#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"

namespace {

using namespace amb::servicelines;

constexpr const char* kSnmpdConf = "/etc/snmp/snmpd.conf";
constexpr const char* kSnmpdInit = "/etc/init.d/snmpd";

// A directive name as written, or in all lower case.
bool NameMatches(const std::string& word, const std::string& name) { return word == name || word == ToLower(name); }

// The value of a "NAME value..." line: where it begins; npos when the line
// is not that directive or has no value.
size_t SysStringValue(const std::string& line, const std::string& name) {
  const size_t first = SkipBlanks(line);
  if (first == std::string::npos) return std::string::npos;
  const size_t end = WordEnd(line, first);
  if (!NameMatches(line.substr(first, end - first), name)) return std::string::npos;
  return SkipBlanks(line, end);
}

// The community word of a "com2sec NAME SOURCE COMMUNITY" line; false for
// another line or one with fewer words.
bool CommunityWord(const std::string& line, const std::string& securityName, Word& community) {
  const std::vector<Word> words = Words(line);
  if (words.size() < 4 || Text(line, words[0]) != "com2sec" || !NameMatches(Text(line, words[1]), securityName)) {
    return false;
  }
  community = words[3];
  return true;
}

// The position of the "access" word of an access line, after an optional
// "#" and blanks; npos for another line.
size_t AccessWord(const std::string& line, bool& commented) {
  size_t pos = SkipBlanks(line);
  commented = pos != std::string::npos && line[pos] == '#';
  if (commented) pos = SkipBlanks(line, pos + 1);
  if (pos == std::string::npos || line.compare(pos, 6, "access") != 0) return std::string::npos;
  return pos;
}

// The text after the first "=" of a line; false without one.
bool ValueAfterEquals(const std::string& line, size_t& at) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  at = equals + 1;
  return true;
}

}  // namespace

bool cAmbServiceConfig::SnmpAgentPresent() {
  struct stat st {};
  return stat(amb::SysPath("/service/snmpd").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool cAmbServiceConfig::SnmpConfText(const std::string& text, bool oneWord) {
  if (oneWord && text.empty()) return false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (oneWord && u == ' ')) return false;
  }
  return true;
}

bool cAmbServiceConfig::GetSnmpSysString(const std::string& name, std::string& value) {
  value.clear();
  ParseConfigFileLines(kSnmpdConf, {name, ToLower(name)}, [&](const std::string& line) {
    const size_t at = SysStringValue(line, name);
    if (at == std::string::npos) return false;
    value = line.substr(at);
    return true;
  });
  return true;
}

bool cAmbServiceConfig::SetSnmpSysString(const std::string& name, const std::string& value, bool restart) {
  if (!SnmpConfText(name, true) || !SnmpConfText(value, false)) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSnmpSysString: refused a value with control characters\n");
    return false;
  }
  eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetSnmpSysString: %s -> %s\n", name.c_str(), value.c_str());
  const std::string appended = name + " " + value;
  const EditResult result = EditConfigFileLines(
      kSnmpdConf, {name, ToLower(name)},
      [&](std::string& line) {
        const size_t at = SysStringValue(line, name);
        if (at == std::string::npos) return false;
        line.replace(at, std::string::npos, value);
        return true;
      },
      {appended});
  eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetSnmpSysString: found=%d\n", result == EditResult::kChanged ? 1 : 0);
  if (result == EditResult::kAppendFailed) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSnmpSysString: failed to append a line to %s\n", kSnmpdConf);
  }
  if (result != EditResult::kChanged && result != EditResult::kAppended) return false;
  if (result == EditResult::kAppended) {
    eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetSnmpSysString: appended string %s\n", appended.c_str());
  }
  if (restart) ControlService("snmpd", true, true);
  return true;
}

bool cAmbServiceConfig::GetSnmpCommunity(const std::string& securityName, std::string& community,
                                         const std::string& defaultCommunity) {
  const bool found = ParseConfigFileLines(kSnmpdConf, {securityName, ToLower(securityName)},
                                          [&](const std::string& line) {
                                            Word word{};
                                            if (!CommunityWord(line, securityName, word)) return false;
                                            community = Text(line, word);
                                            return true;
                                          });
  if (!found) community = defaultCommunity;
  return true;
}

bool cAmbServiceConfig::SetSnmpCommunity(const std::string& securityName, const std::string& community,
                                         bool restart) {
  if (!SnmpConfText(securityName, true) || !SnmpConfText(community, true)) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSnmpCommunity: refused a community that is not one word\n");
    return false;
  }
  const EditResult result = EditConfigFileLines(
      kSnmpdConf, {securityName, ToLower(securityName)},
      [&](std::string& line) {
        Word word{};
        if (!CommunityWord(line, securityName, word)) return false;
        line.replace(word.begin, word.end - word.begin, community);
        return true;
      },
      {"com2sec " + securityName + " default \t" + community});
  if (result == EditResult::kAppendFailed) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSnmpCommunity: failed to append a line to %s\n", kSnmpdConf);
  }
  if (result != EditResult::kChanged && result != EditResult::kAppended) return false;
  if (restart) ControlService("snmpd", true, true);
  return true;
}

bool cAmbServiceConfig::GetSnmpEnable(bool& agentEnabled, bool& v1v2cEnabled) {
  agentEnabled = false;
  v1v2cEnabled = false;
  const bool found = ParseConfigFileLines(kSnmpdInit, {"SNMPDRUN"}, [&](const std::string& line) {
    size_t at = 0;
    if (!ValueAfterEquals(line, at)) return false;
    const std::string value = line.substr(at);
    if (value != "yes" && value != "no") return false;
    agentEnabled = value == "yes";
    return true;
  });
  if (!found) return false;
  ParseConfigFileLines(kSnmpdConf, {"access"}, [&](const std::string& line) {
    bool commented = false;
    if (AccessWord(line, commented) == std::string::npos || commented) return false;
    v1v2cEnabled = true;
    return true;
  });
  return true;
}

bool cAmbServiceConfig::SetSnmpEnable(bool agentEnabled, bool v1v2cEnabled, bool restart) {
  bool changed = false;
  // Every "SNMPDRUN=" line counts as handled, so the script is rewritten
  // even when it already says what is asked.
  bool result = UpdateConfigFileLines(kSnmpdInit, {"SNMPDRUN"}, [&](std::string& line) {
    size_t at = 0;
    if (!ValueAfterEquals(line, at)) return false;
    const std::string value = line.substr(at);
    if ((value == "yes" && !agentEnabled) || (value == "no" && agentEnabled)) {
      line.replace(at, std::string::npos, agentEnabled ? "yes" : "no");
      changed = true;
    }
    return true;
  });
  if (agentEnabled && result) {
    result = UpdateConfigFileLines(kSnmpdConf, {"access"}, [&](std::string& line) {
      bool commented = false;
      const size_t word = AccessWord(line, commented);
      if (word == std::string::npos) return false;
      if (v1v2cEnabled && commented) {
        std::string head = line.substr(0, word);
        std::erase(head, '#');
        line.replace(0, word, head);
        changed = true;
      } else if (!v1v2cEnabled && !commented) {
        line.insert(0, "#");
        changed = true;
      }
      return true;
    });
  }
  // A supervised agent that is switched off is only stopped.
  if (result && restart && changed) ControlService("snmpd", true, agentEnabled);
  return result;
}
