// What the security operations share between their files: the locks of
// the families, the packet filter's tools and the change of the "security"
// section.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "controller/config/config_store.h"
#include "controller/config/config_users.h"

namespace amb::security {

// The lock of one packet-filter family, and of one role-based firewall
// family. Recursive: the rebuild holds a family's lock over the operations
// it calls.
std::unique_lock<std::recursive_mutex> LockFirewall(bool ipv6);
std::unique_lock<std::recursive_mutex> LockRoleBasedFirewall(bool ipv6);

// The family's tools ("iptables", "iptables-save", "iptables-restore" and
// the "ip6" ones).
const char* FirewallTool(bool ipv6);
// Runs one of them through the board-tool gate, with a time limit: its exit
// status, or kRunNotStarted. `output` receives its standard output.
int RunFirewallTool(const std::vector<std::string>& argv, std::string* output = nullptr);
// The command line of `argv` for the log, words separated by blanks.
std::string CommandLine(const std::vector<std::string>& argv);
// The restore file of the reserved rules, and the family's saved-rule
// file, under the platform root.
std::string ReservedRulesFile();
std::string SavedRulesFile(bool ipv6);
// The number of IPv4 INPUT rules before the first user rule (0 until the
// rebuild set it).
void SetReservedRuleCount(unsigned count);

// Changes the "security" section and saves it; the section is put back when
// the save fails. True when the change was saved.
bool StoreSecurity(const std::function<void(cAmbSecurityConfig&)>& change);

// The edit of stored rule `index` (from 1) by `change` when the list holds
// that rule (the system and the list may differ until the next rebuild
// otherwise), saved: 0, or -1004 when the save failed. The caller holds
// the family's lock, under which alone its list changes.
template <class Rule, class Change>
int StoredRuleEdit(std::vector<Rule> cAmbSecurityConfig::*list, unsigned index, Change change) {
  size_t stored = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    stored = (g_AmbConfig.Security.*list).size();
  }
  if (index > stored) return SA_OK;
  return StoreSecurity([&](cAmbSecurityConfig& s) { change(s.*list); }) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

// Writes the family's role-based firewall file from stored rules: the main
// file when `enabled`, else its ".bak" file (the other one removed first).
bool WriteRoleBasedFirewallFile(bool ipv6, bool enabled, int defaultPolicy,
                                const std::vector<cAmbRoleBasedFirewallRule>& rules);

}  // namespace amb::security
