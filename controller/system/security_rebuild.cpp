// The rebuild of the system's protection from the "security" section at
// start-up (and by the configuration applier): both packet filters from
// scratch (the IPv4 one on top of the reserved rules), the login
// restrictions and both role-based firewall files. Nothing is saved back;
// every step runs, a failing one is logged.
#include <unistd.h>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/system/security_config.h"
#include "controller/system/security_internal.h"

namespace {

using Policy = cAmbSecurityRuntimeConfig::FirewallPolicy;

// The stored rules and switch of one packet-filter family.
struct StoredFamily {
  bool ipv6;
  bool enable;
  int defaultPolicy;
  const std::vector<cAmbFirewallRule>& rules;
};

// A command of the rebuild; false (logged at `zone`) unless it exited with 0.
bool Run(const std::vector<std::string>& argv, int zone = EAL_ZONE_WARNING) {
  const int status = amb::security::RunFirewallTool(argv);
  if (status != 0 || zone == EAL_ZONE_INFO) {
    eal_log(zone, "cAmbSecurityRuntimeConfig::UpdateFromConfig: \"%s\" returns %d\n",
            amb::security::CommandLine(argv).c_str(), status);
  }
  return status == 0;
}

// Steps 1 to 10: one family's packet filter from scratch.
bool RebuildFirewall(const StoredFamily& family) {
  auto lock = amb::security::LockFirewall(family.ipv6);
  const char* tool = amb::security::FirewallTool(family.ipv6);
  const char* name = family.ipv6 ? "IPv6" : "IPv4";
  bool ok = true;
  // Without the saved-rule file the family counts as on for the steps below.
  if (!family.ipv6) amb::security::SetReservedRuleCount(0);
  unlink(amb::security::SavedRulesFile(family.ipv6).c_str());
  ok &= Run({tool, "-F"});
  if (!family.ipv6) {
    // Its status only informs: the count below tells what it left.
    Run({"iptables-restore", amb::security::ReservedRulesFile()}, EAL_ZONE_INFO);
    amb::security::SetReservedRuleCount(cAmbSecurityRuntimeConfig::GetFirewallRulesCount(false));
  }
  const char* target = cAmbSecurityRuntimeConfig::FirewallTarget(static_cast<Policy>(family.defaultPolicy));
  ok &= Run({tool, "-P", "INPUT", target != nullptr ? target : "ACCEPT"}) && target != nullptr;
  for (const cAmbFirewallRule& rule : family.rules) {
    const std::string source = rule.Destinations.empty() ? std::string() : rule.Destinations.front();
    const Policy policy = static_cast<Policy>(rule.Policy);
    if (cAmbSecurityRuntimeConfig::AddFirewallRule(family.ipv6, source, policy, false) != 0) {
      eal_log(EAL_ZONE_WARNING, "cAmbSecurityRuntimeConfig::UpdateFromConfig: %s AddFirewallRule failed (dest=%s, policy=%s)\n",
              name, eal_printable(source).c_str(), policy == 0 ? "ACCEPT" : policy == 1 ? "DROP" : "REJECT");
      ok = false;
    }
  }
  if (!family.enable && !cAmbSecurityRuntimeConfig::SetFirewallEnable(family.ipv6, false, false)) {
    eal_log(EAL_ZONE_WARNING, "cAmbSecurityRuntimeConfig::UpdateFromConfig: %s disable firewall failed\n", name);
    ok = false;
  }
  return ok;
}

AmbHpiLoginRestrictionsT Restrictions(const cAmbLoginRestrictions& s) {
  AmbHpiLoginRestrictionsT r{};
  r.AllowMultipleLogons = s.AllowMultipleLogons ? 1 : 0;
  r.PasswordAgingEnabled = s.PasswordAgingEnabled ? 1 : 0;
  r.PasswordAgingInterval = static_cast<SaHpiUint32T>(s.PasswordAgingInterval);
  r.IdleTimeout = static_cast<SaHpiUint32T>(s.IdleTimeout);
  r.LockAfterFailedAttempts = static_cast<SaHpiUint32T>(s.LockAfterFailedAttempts);
  r.LockTime = static_cast<SaHpiUint32T>(s.LockTime);
  r.StrongPasswords = s.StrongPasswords ? 1 : 0;
  r.MinStrongPasswordLength = static_cast<SaHpiUint32T>(s.MinStrongPasswordLength);
  r.AtLeastOneLcChar = s.AtLeastOneLcChar ? 1 : 0;
  r.AtLeastOneUcChar = s.AtLeastOneUcChar ? 1 : 0;
  r.AtLeastOneNumChar = s.AtLeastOneNumChar ? 1 : 0;
  r.AtLeastOneSpecChar = s.AtLeastOneSpecChar ? 1 : 0;
  r.PasswordHistoryDepth = static_cast<SaHpiUint32T>(s.PasswordHistoryDepth);
  return r;
}

}  // namespace

bool cAmbSecurityRuntimeConfig::UpdateFromConfig(const cAmbSecurityConfig& s) {
  bool ok = RebuildFirewall({false, s.IPv4FirewallEnable, s.IPv4DefaultFirewallPolicy, s.IPv4FirewallRules});
  ok &= RebuildFirewall({true, s.IPv6FirewallEnable, s.IPv6DefaultFirewallPolicy, s.IPv6FirewallRules});

  if (const int result = SetLoginRestrictions(Restrictions(s.LoginRestrictions), false); result != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::UpdateFromConfig: Failed to set login restrictions, err=%d\n",
            result);
    ok = false;
  }

  struct RoleBased {
    bool ipv6;
    bool enable;
    int defaultPolicy;
    const std::vector<cAmbRoleBasedFirewallRule>& rules;
  };
  const RoleBased roleBased[] = {
      {false, s.IPv4RoleBasedFirewallEnable, s.IPv4DefaultRoleBasedFirewallPolicy, s.IPv4RoleBasedFirewallRules},
      {true, s.IPv6RoleBasedFirewallEnable, s.IPv6DefaultRoleBasedFirewallPolicy, s.IPv6RoleBasedFirewallRules},
  };
  for (const RoleBased& family : roleBased) {
    if (!amb::security::WriteRoleBasedFirewallFile(family.ipv6, family.enable, family.defaultPolicy, family.rules)) {
      eal_log(EAL_ZONE_ERROR,
              "cAmbSecurityRuntimeConfig::UpdateFromConfig: failed to write %s role-based firewall %sconfiguration "
              "file\n",
              family.ipv6 ? "IPv6" : "IPv4", family.enable ? "" : "backup ");
      ok = false;
    }
  }
  return ok;
}
