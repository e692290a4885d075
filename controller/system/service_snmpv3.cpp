// SNMPv3 users of the SNMP agent: created, changed, switched and deleted
// with the Net-SNMP tools on the local agent (snmpusm, snmpget) in the name
// of the base users the system image made ("baseusermd5", "baseusersha",
// ... with the pass phrase of "/etc/snmp/random.conf"), and the agent's
// files edited line by line: the USM users of its persistent file and the
// "rwuser"/"rouser" access lines.
//
// The tools run by argv, never through a shell; a user name is one word of
// a plain alphabet, and every argument after the agent's address is taken
// as it is (POSIXLY_CORRECT), so neither a name nor a pass phrase can be
// read as an option. Pass phrases never reach the log.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/user_role_list.h"

namespace {

using namespace amb::servicelines;

constexpr const char* kRandomConf = "/etc/snmp/random.conf";
constexpr const char* kPersistentConf = "/etc/snmp/persistentdir/snmpd.conf";
constexpr const char* kPersistentDir = "/etc/snmp/persistentdir";
constexpr const char* kAccessConf = "/etc/snmp/sharedir/snmp/snmpd.conf";
constexpr const char* kAgent = "127.0.0.1";
constexpr const char* kAdminUser = "baseusermd5";
constexpr const char* kUsmUserEntry = ".1.3.6.1.6.3.15.1.2.2.1";
constexpr size_t kMaxUserName = 32;
constexpr size_t kMinPassphrase = 8;
// A tool that gets no answer from the agent gives up long before this.
constexpr unsigned kToolTimeLimitS = 60;
constexpr size_t kMaxAnswer = 255;

// Protocol codes of the API.
constexpr unsigned kAuthMd5 = 2, kAuthSha = 3;
constexpr unsigned kPrivNone = 1, kPrivDes = 2, kPrivAes = 4;

// One command of a tool: its words, and which of them are secret.
struct ToolCommand {
  std::vector<std::string> argv;
  std::vector<bool> secret;

  ToolCommand& Add(const std::string& word, bool isSecret = false) {
    argv.push_back(word);
    secret.push_back(isSecret);
    return *this;
  }
  ToolCommand& Secret(const std::string& word) { return Add(word, true); }
  // The command line as the log shows it: secrets as "***".
  std::string Shown() const {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) line += (i == 0 ? "" : " ") + (secret[i] ? "***" : argv[i]);
    return line;
  }
};

amb::RunOptions ToolOptions() {
  amb::RunOptions options;
  // No MIB is translated, no argument after the agent is an option, and the
  // tools keep their files in the agent's folder.
  options.environment = {"MIBS=", "POSIXLY_CORRECT=1", "SNMP_PERSISTENT_DIR=" + amb::SysPath(kPersistentDir)};
  options.time_limit_s = kToolTimeLimitS;
  return options;
}

// snmpusm through the board-tool gate: its exit status (logged when it is
// not 0, as "<caller>: command failed: ...").
int RunUsm(const ToolCommand& command, const char* caller) {
  const int status = amb::RunBoardTool(command.argv, ToolOptions());
  if (status != 0) {
    eal_log(EAL_ZONE_ERROR, "%s: command failed: \"%s\", err=%d\n", caller, command.Shown().c_str(), status);
  }
  return status;
}

// "snmpusm -v 3 -u baseusermd5 -A <base> -l authNoPriv 127.0.0.1 <verb> <user>"
ToolCommand AdminCommand(const std::string& base, const char* verb, const std::string& user) {
  ToolCommand c;
  c.Add("snmpusm").Add("-v").Add("3").Add("-u").Add(kAdminUser).Add("-A").Secret(base);
  c.Add("-l").Add("authNoPriv").Add(kAgent).Add(verb).Add(user);
  return c;
}

// The words of a line of the agent's files.
std::vector<std::string> LineWords(const std::string& line) {
  std::vector<std::string> words;
  for (const Word& w : Words(line)) words.push_back(Text(line, w));
  return words;
}

// A "usmUser" line of the persistent file with at least five words.
bool UsmUserLine(const std::vector<std::string>& words) { return words.size() >= 5 && words[0] == "usmUser"; }

std::string Quoted(const std::string& user) { return "\"" + user + "\""; }

// The base pass phrase, or -1004 (logged) when the image left none.
bool BasePassphrase(std::string& base) {
  base = cAmbServiceConfig::GetSnmpv3Basepassword();
  return !base.empty();
}

// ".N.b1.b2..." of an octet string.
std::string OctetIndex(const std::string& bytes) {
  std::string index = "." + std::to_string(bytes.size());
  for (unsigned char c : bytes) index += "." + std::to_string(c);
  return index;
}

// The bytes of a hexadecimal engine id; false for a character that is no
// hexadecimal digit.
bool EngineBytes(const std::string& hex, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    bytes.push_back(static_cast<char>(std::stoul(pair, nullptr, 16)));
  }
  return true;
}

// Changes the user's entry of the "snmpv3_users" section (created with the
// defaults when missing, removed when `change` answers false) and saves.
template <class Change>
bool StoreSnmpv3User(const std::string& user, Change change) {
  return amb::CfgChangeSaved(&cAmbConfig::SNMPv3Users, &cAmbConfig::SaveSNMPv3Users,
                             [&](cAmbSNMPv3UserConfig& section) {
                               if (!change(section.Users[user])) section.Users.erase(user);
                             });
}

}  // namespace

bool cAmbServiceConfig::Snmpv3UserName(const std::string& user) {
  if (user.empty() || user.size() > kMaxUserName || user[0] == '-') return false;
  return user.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
         std::string::npos;
}

std::string cAmbServiceConfig::GetSnmpv3Basepassword() {
  std::string line;
  std::ifstream file(amb::SysPath(kRandomConf));
  std::getline(file, line);
  if (line.empty()) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::GetSnmpv3Basepassword: no base pass phrase in %s\n", kRandomConf);
  } else {
    eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::GetSnmpv3Basepassword: %s\n", "***");
  }
  return line;
}

std::string cAmbServiceConfig::QuerySnmpv3UserColumn(const std::string& basePassphrase, const std::string& rowIndex,
                                                     const std::string& column) {
  ToolCommand c;
  c.Add("snmpget").Add("-v").Add("3").Add("-u").Add(kAdminUser).Add("-A").Secret(basePassphrase);
  c.Add("-l").Add("authNoPriv").Add("-Ov").Add("-M").Add("/").Add(kAgent).Add(kUsmUserEntry + column + rowIndex);
  eal_log(EAL_ZONE_INFO, "Running command: \"%s\"\n", c.Shown().c_str());
  std::string output;
  const int status = amb::RunCommand(c.argv, ToolOptions(), &output);
  if (status == amb::kRunNotStarted || status == amb::kRunTimedOut) return std::string();
  std::string line = output.substr(0, output.find('\n'));
  if (line.size() >= kMaxAnswer) line.resize(kMaxAnswer - 1);
  return line;
}

bool cAmbServiceConfig::GetSnmpv3UserConfig(const std::string& user, bool& enabled, bool& writeAccess,
                                            unsigned& authProtocol, unsigned& privacyProtocol) {
  std::string base;
  if (!Snmpv3UserName(user) || !BasePassphrase(base)) return false;
  // The user's own engine id, else that of the first usable line.
  std::string engine;
  ParseConfigFileLines(kPersistentConf, {"usmUser"}, [&](const std::string& line) {
    const std::vector<std::string> words = LineWords(line);
    if (!UsmUserLine(words) || words[3].size() < 3 || words[3].compare(0, 2, "0x") != 0) return false;
    if (engine.empty()) engine = words[3].substr(2);
    if (words[4] != Quoted(user)) return false;
    engine = words[3].substr(2);
    return true;
  });
  if (engine.empty()) return false;
  const bool access = ParseConfigFileLines(kAccessConf, {user}, [&](const std::string& line) {
    const std::vector<std::string> words = LineWords(line);
    if (words.size() < 2 || words[1] != user || (words[0] != "rwuser" && words[0] != "rouser")) return false;
    writeAccess = words[0] == "rwuser";
    return true;
  });
  if (!access) return false;
  eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::GetSnmpv3UserConfig: engine found: \"%s\"\n", engine.c_str());
  std::string engineBytes;
  if (!EngineBytes(engine, engineBytes)) return false;
  const std::string engineIndex = OctetIndex(engineBytes);
  const std::string nameIndex = OctetIndex(user);
  eal_log(EAL_ZONE_INFO, "Engine OID: \"%s\"\n", engineIndex.c_str());
  eal_log(EAL_ZONE_INFO, "Name OID: \"%s\"\n", nameIndex.c_str());
  const std::string row = engineIndex + nameIndex;

  const std::string status = QuerySnmpv3UserColumn(base, row, ".13");
  if (!StringStartsWith(status, "INTEGER:")) return false;
  eal_log(EAL_ZONE_INFO, "Result from Enable: %s\n", status.c_str());
  enabled = status.back() == '1';

  const std::string auth = QuerySnmpv3UserColumn(base, row, ".5");
  eal_log(EAL_ZONE_INFO, "Result from Auth: %s\n", auth.c_str());
  if (!StringStartsWith(auth, "OID:")) return false;
  switch (auth.back()) {
    case '1': authProtocol = 1; break;
    case '2': authProtocol = kAuthMd5; break;
    case '3': authProtocol = kAuthSha; break;
    default: return false;
  }

  const std::string privacy = QuerySnmpv3UserColumn(base, row, ".8");
  eal_log(EAL_ZONE_INFO, "Result from Privacy: %s\n", privacy.c_str());
  if (!StringStartsWith(privacy, "OID:")) return false;
  switch (privacy.back()) {
    case '1': privacyProtocol = kPrivNone; break;
    case '2': privacyProtocol = kPrivDes; break;
    case '4': privacyProtocol = kPrivAes; break;
    default: return false;
  }
  return true;
}

int cAmbServiceConfig::SetSnmpv3UserConfig(const std::string& user, bool enabled, bool writeAccess,
                                           unsigned authProtocol, unsigned privacyProtocol,
                                           const std::string& authPassphrase, const std::string& privacyPassphrase,
                                           bool updateConfig) {
  const bool privacy = privacyProtocol != kPrivNone;
  if (!Snmpv3UserName(user) || (authProtocol != kAuthMd5 && authProtocol != kAuthSha) ||
      (privacyProtocol != kPrivNone && privacyProtocol != kPrivDes && privacyProtocol != kPrivAes) ||
      authPassphrase.size() < kMinPassphrase || (privacy && privacyPassphrase.size() < kMinPassphrase)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // A pass phrase is an argument of the agent's tools and a text of the
  // section: no control character, as no other text of a user holds one.
  if (AmbHasControlCharacter(authPassphrase) || (privacy && AmbHasControlCharacter(privacyPassphrase))) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  std::string base;
  if (!BasePassphrase(base)) return SA_ERR_HPI_INTERNAL_ERROR;
  DeleteSnmpv3User(user, false, false);

  const bool md5 = authProtocol == kAuthMd5;
  const std::string cloneFrom =
      std::string("baseuser") + (md5 ? "md5" : "sha") + (!privacy ? "" : privacyProtocol == kPrivDes ? "des" : "aes");
  const char* protocol = md5 ? "MD5" : "SHA";
  const char* level = privacy ? "authPriv" : "authNoPriv";
  // The clone-from user's credentials, as each command of its own gives them.
  // (The creation says "-v 3", the key changes "-v3".)
  auto cloneCredentials = [&](ToolCommand& c, std::initializer_list<const char*> version) {
    c.Add("snmpusm");
    for (const char* word : version) c.Add(word);
    c.Add("-u").Add(cloneFrom).Add("-a").Add(protocol).Add("-A").Secret(base);
    if (privacy) c.Add("-x").Add(privacyProtocol == kPrivDes ? "DES" : "AES").Add("-X").Secret(base);
  };

  ToolCommand create;
  cloneCredentials(create, {"-v", "3"});
  create.Add("-l").Add(level).Add(kAgent).Add("create").Add(user).Add(cloneFrom);
  eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetSnmpv3UserConfig: %s\n", create.Shown().c_str());
  if (RunUsm(create, "cAmbServiceConfig::SetSnmpv3UserConfig") != 0) return SA_ERR_HPI_INTERNAL_ERROR;

  // The access line: an existing one (also a commented one) is made the
  // right one, else one is added.
  const char* right = writeAccess ? "rwuser" : "rouser";
  const EditResult access = EditConfigFileLines(
      kAccessConf, {user},
      [&](std::string& line) {
        const std::vector<Word> words = Words(line);
        if (words.size() < 2 || Text(line, words[1]) != user) return false;
        const std::string first = Text(line, words[0]);
        if (first != "rwuser" && first != "rouser" && first != "#rwuser" && first != "#rouser") return false;
        line.replace(words[0].begin, words[0].end - words[0].begin, right);
        return true;
      },
      {std::string(right) + " " + user});
  if (access != EditResult::kChanged && access != EditResult::kAppended) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSnmpv3UserConfig: failed to open file %s\n", kAccessConf);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (!ReloadSnmpd()) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetSnmpv3UserConfig: failed to restart SNMPD\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (!enabled && RunUsm(AdminCommand(base, "deactivate", user), "cAmbServiceConfig::Enable/disable Snmpv3User") != 0) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }

  // The user's own pass phrases replace the clone's (the base pass phrase).
  ToolCommand authKey;
  cloneCredentials(authKey, {"-v3"});
  authKey.Add("-l").Add(level).Add("-Ca").Add(kAgent).Add("passwd").Secret(base).Secret(authPassphrase).Add(user);
  if (RunUsm(authKey, "cAmbServiceConfig::SetSnmpv3UserConfig") != 0) return SA_ERR_HPI_INTERNAL_ERROR;
  if (privacy) {
    ToolCommand privKey;
    cloneCredentials(privKey, {"-v3"});
    privKey.Add("-l").Add("authPriv").Add("-Cx").Add(kAgent).Add("passwd").Secret(base).Secret(privacyPassphrase);
    privKey.Add(user);
    if (RunUsm(privKey, "cAmbServiceConfig::SetSnmpv3UserConfig") != 0) return SA_ERR_HPI_INTERNAL_ERROR;
  }

  if (updateConfig) {
    const int storedAuth = md5 ? 0 : 1;
    const int storedPrivacy = !privacy ? 0 : privacyProtocol == kPrivDes ? 1 : 2;
    eal_log(EAL_ZONE_INFO, "cAmbServiceConfig::SetSnmpv3UserConfig: auth=%d (%d), privacy=%d (%d)\n",
            static_cast<int>(authProtocol), storedAuth, static_cast<int>(privacyProtocol), storedPrivacy);
    const bool saved = StoreSnmpv3User(user, [&](cAmbSNMPv3UserConfig::SNMPv3UserParams& p) {
      p.Enabled = enabled ? 1 : 0;
      p.WriteAccess = writeAccess ? 1 : 0;
      p.AuthProtocol = storedAuth;
      p.PrivacyProtocol = storedPrivacy;
      p.AuthPassphrase = authPassphrase;
      p.PrivacyPassphrase = privacyPassphrase;
      return true;
    });
    if (!saved) return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

int cAmbServiceConfig::EnableSnmpv3User(const std::string& user, bool enable, bool reload, bool updateConfig) {
  if (!Snmpv3UserName(user)) return SA_ERR_HPI_INVALID_PARAMS;
  std::string base;
  if (!BasePassphrase(base)) return SA_ERR_HPI_INTERNAL_ERROR;
  if (RunUsm(AdminCommand(base, enable ? "activate" : "deactivate", user),
             "cAmbServiceConfig::Enable/disable Snmpv3User") != 0) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // The row status digit of the user's persistent line.
  UpdateConfigFileLines(kPersistentConf, {user}, [&](std::string& line) {
    const std::vector<Word> words = Words(line);
    if (words.size() < 5 || Text(line, words[0]) != "usmUser" || Text(line, words[4]) != Quoted(user)) return false;
    line[words[1].begin] = enable ? '1' : '2';
    return true;
  });
  if (reload && !ReloadSnmpd()) return SA_ERR_HPI_INTERNAL_ERROR;
  if (updateConfig && !StoreSnmpv3User(user, [&](cAmbSNMPv3UserConfig::SNMPv3UserParams& p) {
        p.Enabled = enable ? 1 : 0;
        return true;
      })) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

int cAmbServiceConfig::DeleteSnmpv3User(const std::string& user, bool reload, bool updateConfig) {
  if (!Snmpv3UserName(user)) return SA_ERR_HPI_INVALID_PARAMS;
  std::string base;
  if (!BasePassphrase(base)) return SA_ERR_HPI_INTERNAL_ERROR;
  const bool failed = RunUsm(AdminCommand(base, "delete", user), "cAmbServiceConfig::DeleteSnmpv3User") != 0;
  const bool persisted = UpdateConfigFileLines(kPersistentConf, {user}, [&](std::string& line) {
    const std::vector<std::string> words = LineWords(line);
    if (!UsmUserLine(words) || words[4] != Quoted(user)) return false;
    line.clear();
    return true;
  });
  if (failed && !persisted) return SA_ERR_HPI_NOT_PRESENT;
  UpdateConfigFileLines(kAccessConf, {user}, [&](std::string& line) {
    const std::vector<std::string> words = LineWords(line);
    if (words.size() < 2 || words[1] != user || (words[0] != "rwuser" && words[0] != "rouser")) return false;
    line.clear();
    return true;
  });
  if (reload && !ReloadSnmpd()) return SA_ERR_HPI_INTERNAL_ERROR;
  if (updateConfig) {
    bool known = false;
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      known = g_AmbConfig.SNMPv3Users.Users.count(user) != 0;
    }
    if (known && !StoreSnmpv3User(user, [](cAmbSNMPv3UserConfig::SNMPv3UserParams&) { return false; })) {
      return SA_ERR_HPI_INTERNAL_ERROR;
    }
  }
  return SA_OK;
}

bool cAmbServiceConfig::GetSnmpv3UsernameSet(std::set<std::string>& names) {
  names.clear();
  ParseConfigFileLines(kAccessConf, {"rwuser", "rouser"}, [&names](const std::string& line) {
    const std::vector<std::string> words = LineWords(line);
    if (words.size() >= 2 && (words[0] == "rwuser" || words[0] == "rouser")) names.insert(words[1]);
    return false;
  });
  return !names.empty();
}

bool cAmbServiceConfig::UpdateSnmpv3UsersFromConfig(const cAmbSNMPv3UserConfig& section) {
  std::set<std::string> names;
  GetSnmpv3UsernameSet(names);
  if (names.empty() && section.Users.empty()) return true;
  bool pendingReload = false;
  for (const std::string& name : names) {
    if (StringStartsWith(name, "baseuser") || section.Users.count(name) != 0) continue;
    DeleteSnmpv3User(name, false, false);
    pendingReload = true;
  }
  bool ok = true;
  for (const auto& [name, p] : section.Users) {
    const int rv = SetSnmpv3UserConfig(name, p.Enabled != 0, p.WriteAccess != 0, p.AuthProtocol == 1 ? kAuthSha : kAuthMd5,
                                       p.PrivacyProtocol == 2 ? kPrivAes : p.PrivacyProtocol == 1 ? kPrivDes : kPrivNone,
                                       p.AuthPassphrase, p.PrivacyPassphrase, false);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::UpdateSnmpv3UsersFromConfig: failed to update user %s, error=%d\n",
              name.c_str(), rv);
      ok = false;
    } else {
      pendingReload = false;  // that call reloaded the agent itself
    }
  }
  if (pendingReload) return ReloadSnmpd() && ok;
  return ok;
}

int cAmbServiceConfig::ChangeSnmpv3UserPassphrase(const std::string&, unsigned, const std::string&,
                                                  const std::string&) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
