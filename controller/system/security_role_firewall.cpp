// The role-based firewall: per address family a rule file that says which
// roles may log in from which address ranges, on while its main file can be
// read and off while its content waits in the ".bak" file. Rules are
// edited by number (rule lines counted from 1); the "security" section's
// lists follow every edit.
//
// A rule line is "allow" or "deny", the first and last address of a range
// and one word of role names separated by ",". Role names come from a
// caller and become part of a line: a name with a blank inside or any
// control character would change the line (or add one), so it is refused.
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/config/config_store.h"
#include "controller/system/security_config.h"
#include "controller/system/security_internal.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"
#include "controller/system/user_role_list.h"

namespace {

using RoleBasedLine = cAmbSecurityRuntimeConfig::RoleBasedLine;
namespace lines = amb::servicelines;

// The first line of a freshly written file. Its first word is neither default, allow nor deny, so
// the parser refuses it and it never takes a rule number.
constexpr const char* kHeader = "# Role-Based Firewall Configuration file";
constexpr int kFileMode = 0644;
// The policy numbers of a parsed line and of the policies handed to callers. The stored section
// has its own AMB_ROLE_FIREWALL_* values, so the two are mapped by condition and never assigned to
// each other.
constexpr unsigned kAllow = 0, kDeny = 1;

// What differs between the two address families. The member pointers name the fields of the stored
// section, so one piece of code can edit the IPv4 or the IPv6 settings.
struct RoleFamily {
  const char* file;
  int addressFamily;
  size_t addressSize;
  const char* name;  // of the log lines
  bool cAmbSecurityConfig::*enable;
  int cAmbSecurityConfig::*defaultPolicy;
  std::vector<cAmbRoleBasedFirewallRule> cAmbSecurityConfig::*rules;
};
// Indexed by the ipv6 flag: IPv4 has to stay entry 0 and IPv6 entry 1.
const RoleFamily kFamilies[] = {
    {"/etc/role_based_firewall", AF_INET, sizeof(in_addr), "IPv4", &cAmbSecurityConfig::IPv4RoleBasedFirewallEnable,
     &cAmbSecurityConfig::IPv4DefaultRoleBasedFirewallPolicy, &cAmbSecurityConfig::IPv4RoleBasedFirewallRules},
    {"/etc/role_based_ipv6_firewall", AF_INET6, sizeof(in6_addr), "IPv6",
     &cAmbSecurityConfig::IPv6RoleBasedFirewallEnable, &cAmbSecurityConfig::IPv6DefaultRoleBasedFirewallPolicy,
     &cAmbSecurityConfig::IPv6RoleBasedFirewallRules},
};
const RoleFamily& FamilyOf(bool ipv6) { return kFamilies[ipv6 ? 1 : 0]; }

std::string MainFile(bool ipv6) { return amb::SysPath(FamilyOf(ipv6).file); }
std::string BackupFile(bool ipv6) { return MainFile(ipv6) + ".bak"; }
// For a main file this is also the on/off state of its family: a file that exists but may not be
// read counts as off.
bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// On a failed open `out` keeps its old content; after a read error it holds the lines read so far.
// Line feeds are stripped, and JoinLines adds them again when the file is rewritten.
bool ReadLines(const std::string& path, std::vector<std::string>& out) {
  std::ifstream in(path);
  if (!in) return false;
  out.clear();
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return !in.bad();
}

// The lines of the family's main file; false (logged at `zone`) when it
// cannot be read.
bool ReadMainFile(bool ipv6, std::vector<std::string>& out, int zone = EAL_ZONE_ERROR) {
  if (ReadLines(MainFile(ipv6), out)) return true;
  eal_log(zone, "Cannot open role-based firewall file: %s\n", MainFile(ipv6).c_str());
  return false;
}

bool ParseAddress(bool ipv6, const std::string& text, std::vector<uint8_t>& address) {
  const RoleFamily& family = FamilyOf(ipv6);
  address.assign(family.addressSize, 0);
  return text.find('\0') == std::string::npos && inet_pton(family.addressFamily, text.c_str(), address.data()) == 1;
}

// Gives one spelling per address, so "2001:DB8:0:0::1" becomes "2001:db8::1". The buffer size is
// that of the longest IPv6 text and therefore fits IPv4 as well.
std::string NormalForm(bool ipv6, const std::vector<uint8_t>& address) {
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(FamilyOf(ipv6).addressFamily, address.data(), text, sizeof text);
  return text;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The pieces of a role list split at ",", trimmed, the empty ones dropped.
std::vector<std::string> SplitRoles(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  // The last piece has no comma behind it, so the end of the text stands in for one; start then
  // becomes size + 1 and ends the loop. " admin, ,user" gives "admin" and "user", an empty text
  // gives no names.
  for (size_t comma; start <= text.size(); start = comma + 1) {
    comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string name = Trim(text.substr(start, comma - start));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::string JoinRoles(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// Tab, line feed and carriage return count as control characters too. The cast keeps bytes from
// 0x80 up, as in UTF-8 names, from turning negative where char is signed and being taken for
// control characters.
bool HasControl(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A rule line (not a default line) of the family.
bool ParseRule(bool ipv6, const std::string& line, RoleBasedLine& parsed) {
  // This test decides what gets a rule number. Header, default lines and lines that do not parse
  // are passed over, so every loop that counts rules has to use it.
  return cAmbSecurityRuntimeConfig::ParseRoleBasedFirewallRuleLine(ipv6, line, parsed) && !parsed.IsDefault;
}

// The text of `lines`, each ending in a line feed.
std::string JoinLines(const std::vector<std::string>& text) {
  std::string joined;
  for (const std::string& line : text) joined += line + "\n";
  return joined;
}

// Replaces the main file through the ".bak" file (written, synced, renamed
// into place): 0, or -1004 (logged).
int ReplaceMainFile(bool ipv6, const std::string& text) {
  // The ".bak" file serves as the temporary file here, so whatever it held is lost. Callers
  // therefore read the main file first, under the family's lock, and give up when the family is
  // off and its rules wait in the ".bak" file.
  const amb::FileReplaceResult written =
      amb::ReplaceFileContent(MainFile(ipv6), text, kFileMode, BackupFile(ipv6));
  if (written.step == amb::FileReplaceStep::kOpen || written.step == amb::FileReplaceStep::kWrite) {
    eal_log(EAL_ZONE_ERROR, "Cannot open backup file for the role-based firewall : %s\n", BackupFile(ipv6).c_str());
  } else if (written.step == amb::FileReplaceStep::kRename) {
    eal_log(EAL_ZONE_ERROR, "Cannot rename %s to %s, errno=%d\n", BackupFile(ipv6).c_str(), MainFile(ipv6).c_str(),
            written.error);
  }
  return written.ok() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

// After a change of the main file that could not be saved: the file as it
// was before the change.
void PutBackMainFile(bool ipv6, const std::vector<std::string>& before) {
  eal_log(EAL_ZONE_ERROR, "The %s role-based firewall change could not be saved and is undone\n", FamilyOf(ipv6).name);
  ReplaceMainFile(ipv6, JoinLines(before));
}

// Keeps the address texts as the caller gave them, while the line in the file carries their normal
// form. The roles are the split and trimmed names.
cAmbRoleBasedFirewallRule StoredRule(const std::string& first, const std::string& last,
                                     const std::vector<std::string>& roles, bool deny) {
  cAmbRoleBasedFirewallRule rule;
  rule.Policy = deny ? AMB_ROLE_FIREWALL_DENY : AMB_ROLE_FIREWALL_ALLOW;
  rule.StartDestination = first;
  rule.EndDestination = last;
  rule.Roles = roles;
  return rule;
}

// One way of editing a rule by number.
enum class Edit { kInsert, kModify, kDelete };

// Works on a copy of the lines, replaces the file and only then edits the stored list, so a
// refused parameter or an unknown number changes nothing. With rules A and B, inserting N at 2
// gives A, N, B; inserting at 3 finds no rule 3 and returns SA_ERR_HPI_NOT_PRESENT, so this cannot
// append.
int EditRuleByIndex(Edit edit, bool ipv6, unsigned index, const std::string& first, const std::string& last,
                    const std::string& roles, bool deny) {
  std::string newLine;
  std::vector<std::string> names;
  // Rules count from 1, and index - 1 below would wrap around for 0.
  if (index == 0) return SA_ERR_HPI_INVALID_PARAMS;
  // Checked before the lock is taken and before the file is read. It also fills `names` for the
  // stored rule; a deletion needs neither line nor names.
  if (edit != Edit::kDelete &&
      !cAmbSecurityRuntimeConfig::MakeRoleBasedFirewallRuleLine(ipv6, first, last, roles, deny, newLine, names)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  std::vector<std::string> old;
  // An unreadable main file means the family is off, and its rules cannot be edited until it is on
  // again.
  if (!ReadMainFile(ipv6, old)) return SA_ERR_HPI_INVALID_STATE;
  std::vector<std::string> edited;
  unsigned rule = 0;
  bool found = false;
  for (const std::string& line : old) {
    RoleBasedLine parsed;
    // The order of the two tests matters: the counter moves only for lines that parse as rules.
    // All other lines are copied below, so comments and default lines keep their place.
    if (ParseRule(ipv6, line, parsed) && ++rule == index) {
      found = true;
      // An insertion writes the new line and then the old one, a modification only the new one, a
      // deletion neither.
      if (edit != Edit::kDelete) edited.push_back(newLine);
      if (edit == Edit::kInsert) edited.push_back(line);
      continue;
    }
    edited.push_back(line);
  }
  if (!found) return SA_ERR_HPI_NOT_PRESENT;
  if (const int written = ReplaceMainFile(ipv6, JoinLines(edited)); written != SA_OK) return written;

  const int stored =
      amb::security::StoredRuleEdit(FamilyOf(ipv6).rules, index, [&](std::vector<cAmbRoleBasedFirewallRule>& list) {
        // Rule 1 is element 0. The file and the stored list are addressed by the same number, so
        // both have to keep the rules in the same order.
        const auto at = list.begin() + (index - 1);
        switch (edit) {
          case Edit::kInsert: list.insert(at, StoredRule(first, last, names, deny)); break;
          case Edit::kModify: *at = StoredRule(first, last, names, deny); break;
          case Edit::kDelete: list.erase(at); break;
        }
      });
  // The lock is still held, so no other edit made under it can have come between the write and
  // this restoration.
  if (stored != SA_OK) PutBackMainFile(ipv6, old);
  return stored;
}

// Unsigned comparison of two addresses, most significant byte first.
int CompareAddresses(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return std::memcmp(a.data(), b.data(), a.size());
}

// Names are compared exactly, including upper and lower case. An empty list shares nothing.
bool SharesRole(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const std::string& x : a) {
    for (const std::string& y : b) {
      if (x == y) return true;
    }
  }
  return false;
}

}  // namespace

namespace amb::security {

// One lock per family, so IPv4 and IPv6 edits do not wait for each other. It is recursive, so a
// thread that holds it may enter another function that takes it. The caller has to keep the
// returned object for as long as file and stored section must agree.
std::unique_lock<std::recursive_mutex> LockRoleBasedFirewall(bool ipv6) {
  static std::recursive_mutex locks[2];
  return std::unique_lock<std::recursive_mutex>(locks[ipv6 ? 1 : 0]);
}

// Builds the file from the stored section alone and does not write to the section. Both files go
// first, so no rules of an earlier state remain in the one that is not written; until the write at
// the end the family reads as off.
bool WriteRoleBasedFirewallFile(bool ipv6, bool enabled, int defaultPolicy,
                                const std::vector<cAmbRoleBasedFirewallRule>& rules) {
  auto lock = LockRoleBasedFirewall(ipv6);
  unlink(MainFile(ipv6).c_str());
  unlink(BackupFile(ipv6).c_str());
  std::string text = std::string(kHeader) + "\n";
  // Only the stored deny value gives "deny"; any other number becomes "allow". The rules below are
  // treated the same way.
  text += std::string("default ") + (defaultPolicy == AMB_ROLE_FIREWALL_DENY ? "deny" : "allow") + "\n";
  for (const cAmbRoleBasedFirewallRule& rule : rules) {
    // The texts as stored; a text that would end its line or add one is
    // left out with its rule.
    const std::string roles = JoinRoles(rule.Roles);
    if (HasControl(rule.StartDestination) || HasControl(rule.EndDestination) || HasControl(roles)) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::UpdateFromConfig: %s role-based rule %s skipped\n",
              FamilyOf(ipv6).name, eal_printable(rule.StartDestination).c_str());
      continue;
    }
    text += std::string(rule.Policy == AMB_ROLE_FIREWALL_DENY ? "deny " : "allow") + "\t" + rule.StartDestination +
            "\t" + rule.EndDestination + "\t" + roles + "\n";
  }
  // The choice of file is the switch itself: the same text in the ".bak" file leaves the family
  // off, with its rules ready for SetRoleBasedFirewallEnable.
  const std::string path = enabled ? MainFile(ipv6) : BackupFile(ipv6);
  return ReplaceFileContent(path, text, kFileMode).ok();
}

}  // namespace amb::security

bool cAmbSecurityRuntimeConfig::ParseRoleBasedFirewallRuleLine(bool ipv6, const std::string& line,
                                                                RoleBasedLine& parsed) {
  parsed = RoleBasedLine();
  std::vector<std::string> words;
  for (const lines::Word& w : lines::Words(line)) words.push_back(Trim(lines::Text(line, w)));
  size_t at = 0;
  if (at < words.size() && lines::ToLower(words[at]) == "default") {
    parsed.IsDefault = true;
    ++at;
  }
  if (at >= words.size()) return false;
  const std::string policy = lines::ToLower(words[at++]);
  if (policy != "allow" && policy != "deny") return false;
  parsed.Policy = policy == "allow" ? kAllow : kDeny;
  // A default line ends here: it has no addresses or roles, and words after the policy are
  // ignored.
  if (parsed.IsDefault) return true;
  // With `at` at 1, three more words are needed: four words in all pass (1 + 3 = 4), three do not.
  // Words beyond the role list are ignored.
  if (at + 3 > words.size()) return false;
  if (!ParseAddress(ipv6, words[at], parsed.First) || !ParseAddress(ipv6, words[at + 1], parsed.Last)) return false;
  parsed.Roles = SplitRoles(words[at + 2]);
  // A role word of nothing but commas leaves no names, and a rule without roles is not accepted.
  return !parsed.Roles.empty();
}

bool cAmbSecurityRuntimeConfig::MakeRoleBasedFirewallRuleLine(bool ipv6, const std::string& first,
                                                               const std::string& last, const std::string& roles,
                                                               bool deny, std::string& line,
                                                               std::vector<std::string>& roleNames) {
  std::vector<uint8_t> a, b;
  if (!ParseAddress(ipv6, first, a) || !ParseAddress(ipv6, last, b)) return false;
  // A line feed would end the rule's line and begin one of the caller's.
  if (HasControl(roles)) return false;
  // This loop only logs the pieces; the names come from SplitRoles below. For "admin,user" it logs
  // 0-5 and admin, and the line after it logs user from position 6, as no comma follows that one.
  size_t start = 0;
  for (size_t comma; (comma = roles.find(',', start)) != std::string::npos; start = comma + 1) {
    eal_log(EAL_ZONE_INFO, "MakeRoleBasedFirewallRuleLine: add: %d-%d, %s\n", static_cast<int>(start),
            static_cast<int>(comma), roles.substr(start, comma - start).c_str());
  }
  eal_log(EAL_ZONE_INFO, "MakeRoleBasedFirewallRuleLine: add last: %d, %s\n", static_cast<int>(start),
          roles.substr(start).c_str());
  // Trimming comes before the test for blanks, so "admin, user" passes and only a blank inside a
  // name, as in "power user", is refused.
  roleNames = SplitRoles(roles);
  if (roleNames.empty()) return false;
  for (size_t i = 0; i < roleNames.size(); ++i) {
    // One word of the line: a blank inside a name would end it.
    if (roleNames[i].find(' ') != std::string::npos) return false;
    eal_log(EAL_ZONE_INFO, "MakeRoleBasedFirewallRuleLine: %d: %s\n", static_cast<int>(i + 1),
            roleNames[i].c_str());
  }
  line = std::string(deny ? "deny" : "allow") + "\t" + NormalForm(ipv6, a) + "\t" + NormalForm(ipv6, b) + "\t" +
         JoinRoles(roleNames);
  return true;
}

// The answer comes from the file and not from the stored flag, so it holds even where the two
// differ. The result is true in either case.
bool cAmbSecurityRuntimeConfig::GetRoleBasedFirewallEnable(bool ipv6, bool& enabled) {
  enabled = Readable(MainFile(ipv6));
  return true;
}

// Switches by renaming, so the rules survive while the family is off. Success is judged by whether
// the main file can be read afterwards, not by the result of rename. The stored flag follows last,
// and if it cannot be saved the files are turned back and false is returned.
bool cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable(bool ipv6, bool enable) {
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  const std::string main = MainFile(ipv6), backup = BackupFile(ipv6);
  const auto flag = FamilyOf(ipv6).enable;
  auto store = [&] { return amb::security::StoreSecurity([&](cAmbSecurityConfig& s) { s.*flag = enable; }); };
  if (enable) {
    if (Readable(main)) {
      eal_log(EAL_ZONE_INFO,
              "cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable (enable): file %s exists, firewall already "
              "enabled\n",
              main.c_str());
      // Already on: neither the files nor the stored flag are touched.
      return true;
    }
    if (Readable(backup) && rename(backup.c_str(), main.c_str()) != 0) {
      eal_log(EAL_ZONE_WARNING, "cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable (enable): rename returned %d\n",
              errno);
    }
    if (Readable(main)) {
      eal_log(EAL_ZONE_INFO, "cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable (enable): rename successful\n");
      if (store()) return true;
      // Not saved: off again, its rules back in the ".bak" file.
      rename(main.c_str(), backup.c_str());
      return false;
    }
    // No ".bak" file could be brought back, so the family starts with the header alone. Without a
    // default line GetRoleBasedFirewallDefaultPolicy reports allow, while
    // VerifyUserAgainstRoleBasedFirewall returns SA_ERR_HPI_NOT_PRESENT.
    amb::ReplaceFileContent(main, std::string(kHeader) + "\n", kFileMode);
    eal_log(EAL_ZONE_INFO,
            "cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable (enable): writing a new configuration file\n");
    if (!Readable(main)) return false;
    if (store()) return true;
    // The file was new, so removing it switches the family off again.
    unlink(main.c_str());
    return false;
  }
  if (!Readable(main)) {
    eal_log(EAL_ZONE_INFO,
            "cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable (disable): file %s does not exist, firewall "
            "already disabled\n",
            main.c_str());
    return true;
  }
  // Replaces an older ".bak" file, if there is one, with the current rules.
  if (rename(main.c_str(), backup.c_str()) != 0) {
    eal_log(EAL_ZONE_WARNING, "cAmbSecurityRuntimeConfig::SetRoleBasedFirewallEnable (disable): rename returned %d\n",
            errno);
  }
  if (Readable(main)) return false;
  if (store()) return true;
  // Not saved: on again with its rules.
  rename(backup.c_str(), main.c_str());
  return false;
}

// Answers while the family is off too, from the ".bak" file. That is why a missing main file is
// logged only as a warning here.
bool cAmbSecurityRuntimeConfig::GetRoleBasedFirewallDefaultPolicy(bool ipv6, unsigned& policy) {
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  std::vector<std::string> text;
  if (!ReadMainFile(ipv6, text, EAL_ZONE_WARNING)) {
    if (!ReadLines(BackupFile(ipv6), text)) {
      eal_log(EAL_ZONE_WARNING, "Cannot open role-based firewall backup file: %s\n", BackupFile(ipv6).c_str());
      return false;
    }
  }
  // Allow is the answer when no default line is found. With several the last one counts, as it
  // does in VerifyUserAgainstRoleBasedFirewall.
  policy = kAllow;
  for (const std::string& line : text) {
    RoleBasedLine parsed;
    if (ParseRoleBasedFirewallRuleLine(ipv6, line, parsed) && parsed.IsDefault) policy = parsed.Policy;
  }
  return true;
}

// Needs the main file, so unlike the query it fails while the family is off. Every default line is
// rewritten, so no second one can contradict the new policy.
bool cAmbSecurityRuntimeConfig::SetRoleBasedFirewallDefaultPolicy(bool ipv6, bool deny) {
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  std::vector<std::string> text;
  if (!ReadMainFile(ipv6, text)) return false;
  const std::vector<std::string> before = text;
  const std::string defaultLine = std::string("default ") + (deny ? "deny" : "allow");
  bool replaced = false;
  for (std::string& line : text) {
    RoleBasedLine parsed;
    if (ParseRoleBasedFirewallRuleLine(ipv6, line, parsed) && parsed.IsDefault) {
      line = defaultLine;
      replaced = true;
    }
  }
  // The place of the line does not matter: a default is applied only after all rules have been
  // tried.
  if (!replaced) text.push_back(defaultLine);
  if (ReplaceMainFile(ipv6, JoinLines(text)) != SA_OK) return false;
  const auto member = FamilyOf(ipv6).defaultPolicy;
  if (amb::security::StoreSecurity(
          [&](cAmbSecurityConfig& s) { s.*member = deny ? AMB_ROLE_FIREWALL_DENY : AMB_ROLE_FIREWALL_ALLOW; })) {
    return true;
  }
  PutBackMainFile(ipv6, before);
  return false;
}

// The outputs are set only when the rule is found. Addresses come back in normal form, whatever
// spelling the file has. Index 0 finds nothing, as the counter is at least 1 when it is compared.
bool cAmbSecurityRuntimeConfig::GetRoleBasedFirewallRuleByIndex(bool ipv6, unsigned index, std::string& first,
                                                                std::string& last, std::string& roles,
                                                                unsigned& policy) {
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  std::vector<std::string> text;
  if (!ReadMainFile(ipv6, text)) return false;
  unsigned rule = 0;
  for (const std::string& line : text) {
    RoleBasedLine parsed;
    if (!ParseRule(ipv6, line, parsed) || ++rule != index) continue;
    first = NormalForm(ipv6, parsed.First);
    last = NormalForm(ipv6, parsed.Last);
    roles = JoinRoles(parsed.Roles);
    policy = parsed.Policy;
    if (!ipv6) {
      eal_log(EAL_ZONE_INFO, "GetRoleBasedFirewallRuleByIndex: index=%d, policy=%d\n", static_cast<int>(index),
              static_cast<int>(policy));
    }
    return true;
  }
  return false;
}

// Appends, so the new rule gets the highest number and is tried last; an earlier rule that matches
// the same user and address wins over it.
int cAmbSecurityRuntimeConfig::AddRoleBasedFirewallRule(bool ipv6, const std::string& first, const std::string& last,
                                                        const std::string& roles, bool deny) {
  std::string line;
  std::vector<std::string> names;
  if (!MakeRoleBasedFirewallRuleLine(ipv6, first, last, roles, deny, line, names)) return SA_ERR_HPI_INVALID_PARAMS;
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  // While the family is off its rules wait in the ".bak" file: a new main
  // file would switch it on with this rule alone.
  std::vector<std::string> text;
  if (!ReadMainFile(ipv6, text)) return SA_ERR_HPI_INVALID_STATE;
  const std::vector<std::string> before = text;
  text.push_back(line);
  if (const int written = ReplaceMainFile(ipv6, JoinLines(text)); written != SA_OK) return written;
  const auto member = FamilyOf(ipv6).rules;
  // Added at the end of the stored list as well, which keeps its numbering in step with the file.
  if (amb::security::StoreSecurity(
          [&](cAmbSecurityConfig& s) { (s.*member).push_back(StoredRule(first, last, names, deny)); })) {
    return SA_OK;
  }
  PutBackMainFile(ipv6, before);
  return SA_ERR_HPI_INTERNAL_ERROR;
}

// The new rule takes the given number, and the rule that had it and all later ones move up by one.
// The number has to exist already; AddRoleBasedFirewallRule is the way to append.
int cAmbSecurityRuntimeConfig::InsertRoleBasedFirewallRule(bool ipv6, unsigned index, const std::string& first,
                                                           const std::string& last, const std::string& roles,
                                                           bool deny) {
  return EditRuleByIndex(Edit::kInsert, ipv6, index, first, last, roles, deny);
}

// Replaces the whole rule, not single fields, and leaves the numbers of the others as they are.
int cAmbSecurityRuntimeConfig::ModifyRoleBasedFirewallRule(bool ipv6, unsigned index, const std::string& first,
                                                           const std::string& last, const std::string& roles,
                                                           bool deny) {
  return EditRuleByIndex(Edit::kModify, ipv6, index, first, last, roles, deny);
}

// Later rules move down by one, so to remove rules 2 and 3 a caller deletes 3 first. The empty
// texts are not looked at for a deletion.
int cAmbSecurityRuntimeConfig::DeleteRoleBasedFirewallRule(bool ipv6, unsigned index) {
  return EditRuleByIndex(Edit::kDelete, ipv6, index, std::string(), std::string(), std::string(), false);
}

int cAmbSecurityRuntimeConfig::VerifyUserAgainstRoleBasedFirewall(cAmbUserRoleList* users, bool ipv6,
                                                                  const std::string& user, const std::string& source,
                                                                  bool& allowed) {
  if (users == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::vector<std::string> roles;
  const int found = users->GetUserRoles(user, &roles);
  eal_log(EAL_ZONE_INFO, "VerifyUserAgainstRoleBasedFirewall: GetUserRoles returns %d, %d roles in the list\n", found,
          static_cast<int>(roles.size()));
  // The lookup's own code goes back to the caller unchanged.
  if (found != 0) return found;
  std::vector<uint8_t> address;
  if (!ParseAddress(ipv6, source, address)) {
    eal_log(EAL_ZONE_ERROR, ipv6 ? "Incorrect IPv6 address: %s\n" : "Incorrect IPv4 address: %s\n",
            eal_printable(source).c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  auto lock = amb::security::LockRoleBasedFirewall(ipv6);
  std::vector<std::string> text;
  // A family that is off gives SA_ERR_HPI_NOT_PRESENT, which is neither permission nor refusal;
  // the caller has to decide what it means.
  if (!ReadMainFile(ipv6, text)) return SA_ERR_HPI_NOT_PRESENT;
  bool haveDefault = false;
  unsigned defaultPolicy = kAllow;
  for (const std::string& line : text) {
    RoleBasedLine parsed;
    if (!ParseRoleBasedFirewallRuleLine(ipv6, line, parsed)) continue;
    if (parsed.IsDefault) {
      // Only remembered, as a rule further down may still match.
      haveDefault = true;
      defaultPolicy = parsed.Policy;
      continue;
    }
    // Both ends belong to the range, so a rule for a single address has the same first and last
    // address.
    if (CompareAddresses(parsed.First, address) <= 0 && CompareAddresses(address, parsed.Last) <= 0 &&
        SharesRole(roles, parsed.Roles)) {
      allowed = parsed.Policy == kAllow;
      return SA_OK;
    }
  }
  // No rule matched and the file names no default: the same answer as for a family that is off.
  if (!haveDefault) return SA_ERR_HPI_NOT_PRESENT;
  allowed = defaultPolicy == kAllow;
  return SA_OK;
}
