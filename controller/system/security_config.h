// The device's protection applied to the operating system: the packet
// filter of each address family (iptables, ip6tables), the role-based
// firewall files that decide which users may log in from where, the login
// restrictions kept in the files of the login stack (limits, login
// defaults, SSH server, PAM), the failed-login lock of a user, the web
// server's HTTPS-only redirection and its certificate, and the rebuild of
// all of it from the "security" section at start-up.
//
// Every operation is static. The packet filter's state lives in the kernel
// (read back through the family's tools) and in its saved-rule file; the
// role-based firewall in its rule files; the restrictions in the system's
// files; the "security" and "ssl_certificate" sections keep what must
// survive a restart.
//
// The family's tools run through the board-tool gate (under a platform
// root: the root's stand-ins only, which the board's sandbox links to the
// real tools); "pam_tally2 -u" and "openssl" through the command runner.
// No outside text reaches a shell: a rule's source is checked to be an
// address of the family and passed as one argument.
//
// Locking: each packet-filter family and each role-based firewall family
// has a lock of its own, held over an edit's kernel command or file
// rewrite and the change of the section's list, so that kernel, files and
// lists keep one order. The configuration mutex guards the section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/AmbHpi.h"
#include "controller/config/config_users.h"

class cAmbUserRoleList;

class cAmbSecurityRuntimeConfig {
 public:
  // Target of a packet-filter rule and policy of the INPUT chain: 0 accept,
  // 1 drop, 2 reject ("ACCEPT", "DROP", "REJECT"); no other value has a name.
  using FirewallPolicy = unsigned;

  // ---- packet filter ----
  // On unless the family's saved-rule file can be read while the INPUT
  // chain holds no user rule and accepts. Always true.
  static bool GetFirewallEnable(bool ipv6, bool& enabled);
  // Off: the rules are saved to the saved-rule file, the chains flushed,
  // the reserved rules restored and every policy set to accept. On: the
  // saved rules restored and the file removed. With `save` the flag is
  // stored; false when a command (or the save) failed.
  static bool SetFirewallEnable(bool ipv6, bool enable, bool save);
  static bool GetDefaultFirewallPolicy(bool ipv6, FirewallPolicy& policy);
  // 0; -1022 while the family is off; -1004 for a policy without a name,
  // a failed command or a failed save.
  static int SetDefaultFirewallPolicy(bool ipv6, FirewallPolicy policy, bool save);
  static unsigned GetFirewallRulesCount(bool ipv6);
  // User rule `index` (from 1; IPv4 rules follow the reserved ones).
  static bool GetFirewallRuleByIndex(bool ipv6, unsigned index, std::string& source, FirewallPolicy& policy);
  // 0; -1009 for a source that is not an address of the family (with an
  // optional "/" prefix length, for IPv4 also a dotted mask): nothing runs;
  // -1022 while the family is off; -1004 for a policy without a name, a
  // failed command or a failed save; -1010 for index 0.
  static int AddFirewallRule(bool ipv6, const std::string& source, FirewallPolicy policy, bool save);
  static int InsertFirewallRuleByIndex(bool ipv6, unsigned index, const std::string& source, FirewallPolicy policy);
  static int ModifyFirewallRuleByIndex(bool ipv6, unsigned index, const std::string& source, FirewallPolicy policy);
  static int DeleteFirewallRule(bool ipv6, unsigned index);
  // True when `source` may be a rule's source address of the family.
  static bool FirewallSource(const std::string& source, bool ipv6);
  // "ACCEPT", "DROP", "REJECT"; null for another value.
  static const char* FirewallTarget(FirewallPolicy policy);

  // ---- role-based firewall ----
  // One rule line of a role-based firewall file, parsed.
  struct RoleBasedLine {
    unsigned Policy = 0;  // 0 allow, 1 deny
    bool IsDefault = false;
    std::vector<uint8_t> First, Last;  // the addresses, network byte order
    std::vector<std::string> Roles;
  };
  // On while the family's file can be read. Always true.
  static bool GetRoleBasedFirewallEnable(bool ipv6, bool& enabled);
  static bool SetRoleBasedFirewallEnable(bool ipv6, bool enable);
  static bool GetRoleBasedFirewallDefaultPolicy(bool ipv6, unsigned& policy);
  static bool SetRoleBasedFirewallDefaultPolicy(bool ipv6, bool deny);
  // The addresses in their normal form, the roles joined with ",".
  static bool GetRoleBasedFirewallRuleByIndex(bool ipv6, unsigned index, std::string& first, std::string& last,
                                              std::string& roles, unsigned& policy);
  // 0; -1009 for a rule that cannot be formed; -1022 while the family is
  // off; -1004 when the file or the section cannot be written.
  static int AddRoleBasedFirewallRule(bool ipv6, const std::string& first, const std::string& last,
                                      const std::string& roles, bool deny);
  // As add; -1009 also for index 0, -1011 for an index past the last rule.
  static int InsertRoleBasedFirewallRule(bool ipv6, unsigned index, const std::string& first, const std::string& last,
                                         const std::string& roles, bool deny);
  static int ModifyRoleBasedFirewallRule(bool ipv6, unsigned index, const std::string& first, const std::string& last,
                                         const std::string& roles, bool deny);
  static int DeleteRoleBasedFirewallRule(bool ipv6, unsigned index);
  // 0 with the decision of the first rule that holds the address and one
  // of the user's roles, else of the default line; -1011 without either
  // (or without the file); -1009 for an address that is not one of the
  // family; -1022 without a user list; the list's error for the user.
  static int VerifyUserAgainstRoleBasedFirewall(cAmbUserRoleList* users, bool ipv6, const std::string& user,
                                                const std::string& source, bool& allowed);
  // The file line of a rule and its role names; false when an address is
  // not one of the family, no role name is left, or a name holds a blank
  // or a control character.
  static bool MakeRoleBasedFirewallRuleLine(bool ipv6, const std::string& first, const std::string& last,
                                            const std::string& roles, bool deny, std::string& line,
                                            std::vector<std::string>& roleNames);
  // True for a default line or a valid rule line of the family.
  static bool ParseRoleBasedFirewallRuleLine(bool ipv6, const std::string& line, RoleBasedLine& parsed);

  // ---- login restrictions and lock ----
  // Read from the system's files. Always true.
  static bool GetLoginRestrictions(AmbHpiLoginRestrictionsT& restrictions);
  // Writes the files whose settings differ (restarting the SSH server when
  // its settings do) and, with `save`, stores the record. 0, or -1004 when
  // a file or the section cannot be written.
  static int SetLoginRestrictions(const AmbHpiLoginRestrictionsT& restrictions, bool save);
  // 0 with the lock state from the PAM tally; -1011 for a user the tally
  // does not list (a name beginning with "-" included: nothing runs);
  // -1004 when the tally cannot be read.
  static int IsUserLocked(const std::string& user, bool& locked);
  // Resets the user's failed-login counter; false for a name beginning
  // with "-" (nothing runs) or when the reset fails.
  static bool UnlockUser(const std::string& user);
  // 0 with the days until the user's password expires and whether its
  // warning period has begun; -1011 without a shadow entry.
  static int GetUserPasswordExpirationParams(const std::string& user, int32_t& daysLeft, bool& warn);

  // ---- web server ----
  static bool GetEnforceHttps(bool& enforced);
  static bool SetEnforceHttps(bool enforce, bool restart);
  // Installs the PEM file `source` (a certificate and its unencrypted RSA
  // key) as "/etc/cert/host.pem". The source must be a regular file, not a
  // link, of the user `readerUid` (0: any). 0; -1009 for a source that is
  // missing, empty, above 16384 bytes, not the reader's or refused by
  // openssl; -1022 when the new file cannot be written; -1004 when it
  // cannot be moved into place or the section saved.
  static int InstallSSLCertificate(const std::string& source, bool save, bool restart, uint32_t readerUid = 0);
  // The stored certificate written back to "/etc/cert/host.pem" (removed
  // when the section names a path but holds no content).
  static bool UpdateSSLCertificateFromConfig();

  // ---- start-up ----
  // Makes both packet filters, the login restrictions and both role-based
  // firewall files match the section; nothing is saved. True when every
  // step succeeded (every step runs).
  static bool UpdateFromConfig(const cAmbSecurityConfig& security);
};
