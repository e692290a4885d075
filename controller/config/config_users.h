// User, role and security sections: "users", "roles", "security",
// "ssl_certificate" and "serial_number".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/config/config_global.h"
#include "controller/config/config_json.h"

// One user account ("users" list element).
struct cAmbUserConfig {
  std::string Name;
  bool Enabled = false;
  bool ExternalUser = false;
  std::string FullName;
  std::string Password;  // the shadow-file hash, never clear text; never logged
  std::string PhoneNumber;
  std::string EmailAddress;
  std::string Location;
  std::vector<std::string> Roles;
  bool HasMeasurementUnits = false;
  cAmbMeasurementUnitsConfig MeasurementUnits;
  std::vector<std::string> SSHPublicKeys;
  bool HasWeb = false;
  cAmbWebParametersConfig Web;
  bool HasLanguage = false;
  uint32_t Language = 0;  // SaHpiLanguageT

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbUserConfig& r);

// One role ("roles" list element). PrivilegeMask1: one bit per named
// privilege; PrivilegeMask2: bit n-1 grants outlet n.
struct cAmbRoleConfig {
  std::string Name;
  std::string Description;
  uint64_t PrivilegeMask1 = 0;
  uint64_t PrivilegeMask2 = 0;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbRoleConfig& r);

// Firewall policies (values of cAmbSecurityRuntimeConfig::FirewallPolicy)
// and role-based firewall policies.
enum : int {
  AMB_FIREWALL_ACCEPT = 0,
  AMB_FIREWALL_DROP = 1,
  AMB_FIREWALL_REJECT = 2,
};
enum : int {
  AMB_ROLE_FIREWALL_ALLOW = 0,
  AMB_ROLE_FIREWALL_DENY = 1,
};

// One rule of the INPUT chain; Destinations[0] is the source address or network.
struct cAmbFirewallRule {
  int Policy = AMB_FIREWALL_ACCEPT;
  std::vector<std::string> Destinations;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbFirewallRule& r);

struct cAmbRoleBasedFirewallRule {
  int Policy = AMB_ROLE_FIREWALL_ALLOW;
  std::string StartDestination;
  std::string EndDestination;
  std::vector<std::string> Roles;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbRoleBasedFirewallRule& r);

// Same fields, same order as AmbHpiLoginRestrictionsT.
struct cAmbLoginRestrictions {
  bool AllowMultipleLogons = true;
  bool PasswordAgingEnabled = false;
  int32_t PasswordAgingInterval = 0;  // days
  int32_t IdleTimeout = 0;            // s
  int32_t LockAfterFailedAttempts = 3;
  int32_t LockTime = 60;  // s
  bool StrongPasswords = false;
  int32_t MinStrongPasswordLength = 0;
  int32_t MaxStrongPasswordLength = 0;
  bool AtLeastOneLcChar = false;
  bool AtLeastOneUcChar = false;
  bool AtLeastOneNumChar = false;
  bool AtLeastOneSpecChar = false;
  int32_t PasswordHistoryDepth = 0;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbLoginRestrictions& r);

struct cAmbSecurityConfig {
  bool IPv4FirewallEnable = false;
  int IPv4DefaultFirewallPolicy = AMB_FIREWALL_ACCEPT;
  std::vector<cAmbFirewallRule> IPv4FirewallRules;
  bool IPv6FirewallEnable = false;
  int IPv6DefaultFirewallPolicy = AMB_FIREWALL_ACCEPT;
  std::vector<cAmbFirewallRule> IPv6FirewallRules;
  cAmbLoginRestrictions LoginRestrictions;
  bool IPv4RoleBasedFirewallEnable = false;
  int IPv4DefaultRoleBasedFirewallPolicy = AMB_ROLE_FIREWALL_ALLOW;
  std::vector<cAmbRoleBasedFirewallRule> IPv4RoleBasedFirewallRules;
  bool IPv6RoleBasedFirewallEnable = false;
  int IPv6DefaultRoleBasedFirewallPolicy = AMB_ROLE_FIREWALL_ALLOW;
  std::vector<cAmbRoleBasedFirewallRule> IPv6RoleBasedFirewallRules;

  // Firewalls off, policies Accept/Allow, no rules, default login restrictions
  // (the same values a fresh record holds).
  void SetDefaults() { *this = cAmbSecurityConfig{}; }
  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbSecurityConfig& r);

struct cAmbSSLCertificateConfig {
  std::string SSLCertificatePath;
  std::string SSLCertificateContent;  // PEM with its private key; never logged

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbSSLCertificateConfig& r);

struct cAmbSerialNumberConfig {
  std::string SerialNumber;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbSerialNumberConfig& r);

// Firewall policy words: "Accept", "Drop", "Reject"; "Allow", "Deny".
const char* AmbFirewallPolicyText(int policy);
const char* AmbRoleBasedFirewallPolicyText(int policy);

// Installs the default users / roles when their list section loaded nothing.
void AmbConfigListLoaded(std::vector<cAmbUserConfig>& list, bool loaded);
void AmbConfigListLoaded(std::vector<cAmbRoleConfig>& list, bool loaded);
