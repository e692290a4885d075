// The packet filter of each address family: the INPUT chain's policy and
// user rules in the kernel, switched off by saving the rule set into the
// family's saved-rule file and on by restoring it, and kept in the
// "security" section. IPv4 user rules follow the reserved rules of the
// board's image.
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/security_config.h"
#include "controller/system/security_internal.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"

namespace {

using amb::security::StoredRuleEdit;
using Policy = cAmbSecurityRuntimeConfig::FirewallPolicy;

constexpr const char* kReservedRules = "/etc/iptables-reserved.cfg";
// A tool of the packet filter that does not end within this is given up.
constexpr unsigned kToolTimeLimitS = 30;
constexpr const char* kTargets[] = {"ACCEPT", "DROP", "REJECT"};
// The order in which a policy line's target is recognised.
constexpr Policy kPolicyLineOrder[] = {0, 2, 1};

// One address family of the packet filter and its part of the section.
struct Family {
  const char* tool;
  const char* saveTool;
  const char* restoreTool;
  const char* savedFile;
  const char* name;  // of the log lines
  bool cAmbSecurityConfig::*enable;
  int cAmbSecurityConfig::*defaultPolicy;
  std::vector<cAmbFirewallRule> cAmbSecurityConfig::*rules;
};
const Family kFamilies[] = {
    {"iptables", "iptables-save", "iptables-restore", "/etc/iptables.cfg", "IPv4",
     &cAmbSecurityConfig::IPv4FirewallEnable, &cAmbSecurityConfig::IPv4DefaultFirewallPolicy,
     &cAmbSecurityConfig::IPv4FirewallRules},
    {"ip6tables", "ip6tables-save", "ip6tables-restore", "/etc/ip6tables.cfg", "IPv6",
     &cAmbSecurityConfig::IPv6FirewallEnable, &cAmbSecurityConfig::IPv6DefaultFirewallPolicy,
     &cAmbSecurityConfig::IPv6FirewallRules},
};
const Family& FamilyOf(bool ipv6) { return kFamilies[ipv6 ? 1 : 0]; }

std::atomic<unsigned> g_reservedRules{0};

// The INPUT rule number of user rule `index`: IPv4 rules follow the
// reserved ones. Wide enough for any index.
std::string RuleNumber(bool ipv6, unsigned index) {
  const uint64_t number = uint64_t{index} + (ipv6 ? 0 : g_reservedRules.load());
  return std::to_string(number);
}

// Runs a listing of the family's tool and scans its output lines as
// ParseCommandOutputLines does.
bool ScanToolOutput(const std::vector<std::string>& argv, const cAmbServiceConfig::KeyList& keys,
                    const cAmbServiceConfig::LinePredicate& predicate) {
  std::string output;
  const int status = amb::security::RunFirewallTool(argv, &output);
  if (status == amb::kRunNotStarted || status == amb::kRunTimedOut) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::ParseCommandOutputLines: Cannot execute command: %s\n",
            amb::security::CommandLine(argv).c_str());
    return false;
  }
  return cAmbServiceConfig::ParseOutputLines(output, keys, predicate);
}

// The words of one output line.
std::vector<std::string> OutputWords(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::vector<std::string> words;
  for (const amb::servicelines::Word& w : amb::servicelines::Words(line)) {
    words.push_back(amb::servicelines::Text(line, w));
  }
  return words;
}

bool TargetPolicy(const std::string& word, Policy& policy) {
  for (Policy p = 0; p < 3; ++p) {
    if (word == kTargets[p]) {
      policy = p;
      return true;
    }
  }
  return false;
}

bool StartsWithTarget(const std::string& line) {
  for (const char* target : kTargets) {
    if (StringStartsWith(line, target)) return true;
  }
  return false;
}

// One way of changing a user rule, and its command option.
struct RuleEdit {
  const char* name;    // the operation, for its failure line
  const char* option;  // of the family's tool
  bool withRule;       // the command carries a source and a target
  bool indexed;        // it names a rule
};
constexpr RuleEdit kAdd{"AddFirewallRule", "-A", true, false};
constexpr RuleEdit kInsert{"InsertFirewallRuleByIndex", "-I", true, true};
constexpr RuleEdit kModify{"ModifyFirewallRuleByIndex", "-R", true, true};
constexpr RuleEdit kDelete{"DeleteFirewallRule", "-D", false, true};

// The edit's command into `argv`; 0, or the error of the first check that
// fails. Holds the family's lock.
int PrepareRuleEdit(const RuleEdit& edit, bool ipv6, unsigned index, const std::string& source, Policy policy,
                    std::vector<std::string>& argv) {
  // The source becomes an argument of the tool: only an address is passed.
  if (edit.withRule && !cAmbSecurityRuntimeConfig::FirewallSource(source, ipv6)) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::%s: the source is not an %s address or network\n", edit.name,
            FamilyOf(ipv6).name);
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  bool enabled = true;
  cAmbSecurityRuntimeConfig::GetFirewallEnable(ipv6, enabled);
  if (!enabled) return SA_ERR_HPI_INVALID_STATE;
  const char* target = cAmbSecurityRuntimeConfig::FirewallTarget(policy);
  if (edit.withRule && target == nullptr) return SA_ERR_HPI_INTERNAL_ERROR;
  if (edit.indexed && index == 0) return SA_ERR_HPI_INVALID_DATA;
  argv = {FamilyOf(ipv6).tool, edit.option, "INPUT"};
  if (edit.indexed) argv.push_back(RuleNumber(ipv6, index));
  if (edit.withRule) argv.insert(argv.end(), {"-s", source, "-j", target});
  return SA_OK;
}

// Runs a prepared command: 0, or -1004 (logged).
int RunPreparedEdit(const RuleEdit& edit, const std::vector<std::string>& argv) {
  const int status = amb::security::RunFirewallTool(argv);
  if (status != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::%s: command \"%s\" failed, error=%d\n", edit.name,
            amb::security::CommandLine(argv).c_str(), status);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

cAmbFirewallRule StoredRule(const std::string& source, Policy policy) {
  cAmbFirewallRule rule;
  rule.Policy = static_cast<int>(policy);
  rule.Destinations = {source};
  return rule;
}

}  // namespace

namespace amb::security {

std::unique_lock<std::recursive_mutex> LockFirewall(bool ipv6) {
  static std::recursive_mutex locks[2];
  return std::unique_lock<std::recursive_mutex>(locks[ipv6 ? 1 : 0]);
}

const char* FirewallTool(bool ipv6) { return FamilyOf(ipv6).tool; }

int RunFirewallTool(const std::vector<std::string>& argv, std::string* output) {
  RunOptions options;
  options.time_limit_s = kToolTimeLimitS;
  return RunBoardTool(argv, options, output);
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
  return line;
}

std::string ReservedRulesFile() { return SysPath(kReservedRules); }

std::string SavedRulesFile(bool ipv6) { return SysPath(FamilyOf(ipv6).savedFile); }

void SetReservedRuleCount(unsigned count) { g_reservedRules.store(count); }

bool StoreSecurity(const std::function<void(cAmbSecurityConfig&)>& change) {
  return CfgChangeSaved(&cAmbConfig::Security, &cAmbConfig::SaveSecurity, change);
}

}  // namespace amb::security

const char* cAmbSecurityRuntimeConfig::FirewallTarget(FirewallPolicy policy) {
  return policy < 3 ? kTargets[policy] : nullptr;
}

bool cAmbSecurityRuntimeConfig::FirewallSource(const std::string& source, bool ipv6) {
  if (source.find('\0') != std::string::npos) return false;
  const int family = ipv6 ? AF_INET6 : AF_INET;
  unsigned char address[sizeof(in6_addr)];
  const size_t slash = source.find('/');
  if (inet_pton(family, source.substr(0, slash).c_str(), address) != 1) return false;
  if (slash == std::string::npos) return true;
  const std::string suffix = source.substr(slash + 1);
  if (!ipv6 && inet_pton(AF_INET, suffix.c_str(), address) == 1) return true;  // a dotted mask
  if (suffix.empty() || suffix.size() > 3 || suffix.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return std::stoul(suffix) <= (ipv6 ? 128u : 32u);
}

bool cAmbSecurityRuntimeConfig::GetFirewallEnable(bool ipv6, bool& enabled) {
  auto lock = amb::security::LockFirewall(ipv6);
  if (access(amb::security::SavedRulesFile(ipv6).c_str(), R_OK) != 0) {
    enabled = true;
    return true;
  }
  std::string source;
  FirewallPolicy policy = 0;
  enabled = GetFirewallRuleByIndex(ipv6, 1, source, policy) ||
            (GetDefaultFirewallPolicy(ipv6, policy) && policy != 0);
  return true;
}

namespace {

// Switches the family's packet filter in the kernel: on restores the saved
// rule set, off saves it and leaves the reserved rules with every chain
// accepting. Nothing happens when it is so already. False when the switch
// failed.
bool SwitchFirewall(const Family& family, bool ipv6, bool enable) {
  const std::string saved = amb::security::SavedRulesFile(ipv6);
  const bool savedPresent = access(saved.c_str(), R_OK) == 0;
  auto logStatus = [](int zone, const std::string& command, int status) {
    eal_log(zone, "cAmbSecurityRuntimeConfig::SetFirewallEnable: \"%s\" returns %d\n", command.c_str(), status);
  };
  if (enable && savedPresent) {
    const std::vector<std::string> restore = {family.restoreTool, saved};
    const int status = amb::security::RunFirewallTool(restore);
    logStatus(EAL_ZONE_INFO, amb::security::CommandLine(restore), status);
    if (status != 0) return false;
    if (unlink(saved.c_str()) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::SetFirewallEnable: cannot remove %s, errno=%d\n",
              saved.c_str(), errno);
      return false;
    }
  } else if (!enable && !savedPresent) {
    // The rule set goes into the saved-rule file through the one writer
    // (temporary file and rename), never through a shell redirection.
    std::string rules;
    int status = amb::security::RunFirewallTool({family.saveTool}, &rules);
    logStatus(EAL_ZONE_INFO, std::string(family.saveTool) + " > " + saved, status);
    if (status != 0) return false;
    const amb::FileReplaceResult written = amb::ReplaceFileContent(saved, rules, 0644);
    if (!written.ok()) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::SetFirewallEnable: cannot write %s, errno=%d\n",
              saved.c_str(), written.error);
      return false;
    }
    bool failed = false;
    const std::vector<std::string> flush = {family.tool, "-F"};
    if ((status = amb::security::RunFirewallTool(flush)) != 0) {
      logStatus(EAL_ZONE_WARNING, amb::security::CommandLine(flush), status);
      failed = true;
    }
    const std::vector<std::string> reserved = {family.restoreTool, amb::security::ReservedRulesFile()};
    logStatus(EAL_ZONE_INFO, amb::security::CommandLine(reserved), amb::security::RunFirewallTool(reserved));
    const std::vector<std::string> input = {family.tool, "-P", "INPUT", "ACCEPT"};
    if ((status = amb::security::RunFirewallTool(input)) != 0) {
      logStatus(EAL_ZONE_WARNING, amb::security::CommandLine(input), status);
      failed = true;
    }
    amb::security::RunFirewallTool({family.tool, "-P", "FORWARD", "ACCEPT"});
    amb::security::RunFirewallTool({family.tool, "-P", "OUTPUT", "ACCEPT"});
    if (failed) return false;
  }
  return true;
}

}  // namespace

bool cAmbSecurityRuntimeConfig::SetFirewallEnable(bool ipv6, bool enable, bool save) {
  auto lock = amb::security::LockFirewall(ipv6);
  const Family& family = FamilyOf(ipv6);
  if (!save) return SwitchFirewall(family, ipv6, enable);
  // The setting is stored first: one the section cannot take never
  // reaches the kernel (the rules keep filtering), and a switch that fails
  // puts the stored setting back.
  const bool before = amb::CfgSectionCopy(&cAmbConfig::Security).*family.enable;
  if (!amb::security::StoreSecurity([&](cAmbSecurityConfig& s) { s.*family.enable = enable; })) return false;
  if (SwitchFirewall(family, ipv6, enable)) return true;
  if (!amb::security::StoreSecurity([&](cAmbSecurityConfig& s) { s.*family.enable = before; })) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::SetFirewallEnable: the stored %s setting cannot be put back\n",
            family.name);
  }
  return false;
}

bool cAmbSecurityRuntimeConfig::GetDefaultFirewallPolicy(bool ipv6, FirewallPolicy& policy) {
  return ScanToolOutput({FamilyOf(ipv6).tool, "-S"}, {"-P"}, [&](const std::string& line) {
    if (line.find("INPUT") == std::string::npos) return false;
    for (FirewallPolicy p : kPolicyLineOrder) {
      if (line.find(kTargets[p]) != std::string::npos) {
        policy = p;
        return true;
      }
    }
    return false;
  });
}

int cAmbSecurityRuntimeConfig::SetDefaultFirewallPolicy(bool ipv6, FirewallPolicy policy, bool save) {
  auto lock = amb::security::LockFirewall(ipv6);
  bool enabled = true;
  GetFirewallEnable(ipv6, enabled);
  if (!enabled) return SA_ERR_HPI_INVALID_STATE;
  const char* target = FirewallTarget(policy);
  if (target == nullptr) return SA_ERR_HPI_INTERNAL_ERROR;
  const Family& family = FamilyOf(ipv6);
  FirewallPolicy old = 0;
  const bool hadPolicy = save && GetDefaultFirewallPolicy(ipv6, old);
  const std::vector<std::string> argv = {family.tool, "-P", "INPUT", target};
  const int status = amb::security::RunFirewallTool(argv);
  if (status != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::SetDefaultFirewallPolicy: command \"%s\" failed, error=%d\n",
            amb::security::CommandLine(argv).c_str(), status);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (!save) return SA_OK;
  if (amb::security::StoreSecurity([&](cAmbSecurityConfig& s) { s.*family.defaultPolicy = static_cast<int>(policy); })) {
    return SA_OK;
  }
  // Not saved: the chain's policy as it was.
  if (hadPolicy) amb::security::RunFirewallTool({family.tool, "-P", "INPUT", FirewallTarget(old)});
  return SA_ERR_HPI_INTERNAL_ERROR;
}

unsigned cAmbSecurityRuntimeConfig::GetFirewallRulesCount(bool ipv6) {
  unsigned count = 0;
  ScanToolOutput({FamilyOf(ipv6).tool, "-L", "INPUT"}, {"ACCEPT", "REJECT", "DROP"}, [&](const std::string& line) {
    if (StartsWithTarget(line)) ++count;
    return false;
  });
  return count;
}

bool cAmbSecurityRuntimeConfig::GetFirewallRuleByIndex(bool ipv6, unsigned index, std::string& source,
                                                       FirewallPolicy& policy) {
  const std::vector<std::string> argv = {FamilyOf(ipv6).tool, "-nL", "INPUT", RuleNumber(ipv6, index)};
  return ScanToolOutput(argv, {"ACCEPT", "REJECT", "DROP"}, [&](const std::string& line) {
    const std::vector<std::string> words = OutputWords(line);
    if (words.size() < 3 || !TargetPolicy(words[0], policy)) return false;
    // The IPv4 listing has an options column ("--") before the source.
    const size_t at = words[2] == "--" ? 3 : 2;
    if (at >= words.size()) return false;
    source = words[at];
    return true;
  });
}

namespace {

// A rule edit stored first and run after: a change the section cannot take
// never reaches the chain, and a command that fails takes the stored
// change back (the family's lock, held, guards its list). `store` is the
// stored edit (0 or -1004).
template <class Store>
int StoreThenRun(const RuleEdit& edit, bool ipv6, unsigned index, const std::string& source, Policy policy,
                 Store store) {
  std::vector<std::string> argv;
  if (const int checked = PrepareRuleEdit(edit, ipv6, index, source, policy, argv); checked != SA_OK) return checked;
  const auto list = FamilyOf(ipv6).rules;
  const std::vector<cAmbFirewallRule> before = amb::CfgSectionCopy(&cAmbConfig::Security).*list;
  if (const int stored = store(); stored != SA_OK) return stored;
  const int ran = RunPreparedEdit(edit, argv);
  if (ran != SA_OK) amb::security::StoreSecurity([&](cAmbSecurityConfig& s) { s.*list = before; });
  return ran;
}

}  // namespace

int cAmbSecurityRuntimeConfig::AddFirewallRule(bool ipv6, const std::string& source, FirewallPolicy policy,
                                               bool save) {
  auto lock = amb::security::LockFirewall(ipv6);
  if (!save) {
    std::vector<std::string> argv;
    const int checked = PrepareRuleEdit(kAdd, ipv6, 0, source, policy, argv);
    return checked != SA_OK ? checked : RunPreparedEdit(kAdd, argv);
  }
  const auto rules = FamilyOf(ipv6).rules;
  return StoreThenRun(kAdd, ipv6, 0, source, policy, [&] {
    return amb::security::StoreSecurity(
               [&](cAmbSecurityConfig& s) { (s.*rules).push_back(StoredRule(source, policy)); })
               ? SA_OK
               : SA_ERR_HPI_INTERNAL_ERROR;
  });
}

int cAmbSecurityRuntimeConfig::InsertFirewallRuleByIndex(bool ipv6, unsigned index, const std::string& source,
                                                         FirewallPolicy policy) {
  auto lock = amb::security::LockFirewall(ipv6);
  return StoreThenRun(kInsert, ipv6, index, source, policy, [&] {
    return StoredRuleEdit(FamilyOf(ipv6).rules, index, [&](std::vector<cAmbFirewallRule>& rules) {
      rules.insert(rules.begin() + (index - 1), StoredRule(source, policy));
    });
  });
}

int cAmbSecurityRuntimeConfig::ModifyFirewallRuleByIndex(bool ipv6, unsigned index, const std::string& source,
                                                         FirewallPolicy policy) {
  auto lock = amb::security::LockFirewall(ipv6);
  return StoreThenRun(kModify, ipv6, index, source, policy, [&] {
    return StoredRuleEdit(FamilyOf(ipv6).rules, index,
                          [&](std::vector<cAmbFirewallRule>& rules) { rules[index - 1] = StoredRule(source, policy); });
  });
}

int cAmbSecurityRuntimeConfig::DeleteFirewallRule(bool ipv6, unsigned index) {
  auto lock = amb::security::LockFirewall(ipv6);
  return StoreThenRun(kDelete, ipv6, index, std::string(), 0, [&] {
    return StoredRuleEdit(FamilyOf(ipv6).rules, index,
                          [&](std::vector<cAmbFirewallRule>& rules) { rules.erase(rules.begin() + (index - 1)); });
  });
}
