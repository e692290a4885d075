/*
 * Converts the user, role, security, certificate and serial number records of the configuration to
 * and from JSON. Each record has a Load, which fills it from a parsed object and answers false
 * when a part of it is unusable, and a to_json, which writes the form that Load reads back. The
 * load and save templates of config_store.h call this pair, for a list once per element. For users
 * and roles, AmbConfigListLoaded supplies built-in entries when nothing was loaded. Nothing here
 * locks: the templates run Load under the configuration mutex, and other callers must arrange that
 * themselves.
 */
#include "controller/config/config_users.h"

#include <libintl.h>

#include "common/eal_log.h"

namespace {

// Looks `text` up in the controller's own message domain, in the locale active at the call.
// dgettext returns `text` itself when there is no translation, so the result can be assigned to a
// std::string without a null check.
const char* Translate(const char* text) { return dgettext("ambrel_controller", text); }

// Reads a firewall policy word into `policy` (Accept first); false for a word
// that names no policy.
bool ReadFirewallPolicy(const AmbJson& j, const char* key, int& policy, std::string& word) {
  // Set before the word is examined, so an unknown word leaves Accept in `policy` along with the
  // false result. `word` is handed back for the caller's log message.
  policy = AMB_FIREWALL_ACCEPT;
  amb::CfgRead(j, key, word, "Accept");
  if (amb::CfgIEquals(word, "Accept")) return true;
  if (amb::CfgIEquals(word, "Drop")) {
    policy = AMB_FIREWALL_DROP;
    return true;
  }
  if (amb::CfgIEquals(word, "Reject")) {
    policy = AMB_FIREWALL_REJECT;
    return true;
  }
  return false;
}

// The role-based counterpart of ReadFirewallPolicy with its own vocabulary: "Allow" and "Deny" are
// valid here, while "Accept" or "Drop" give false. `policy` is Allow in that case, and `word`
// holds the rejected text.
bool ReadRoleBasedPolicy(const AmbJson& j, const char* key, int& policy, std::string& word) {
  policy = AMB_ROLE_FIREWALL_ALLOW;
  amb::CfgRead(j, key, word, "Allow");
  if (amb::CfgIEquals(word, "Allow")) return true;
  if (amb::CfgIEquals(word, "Deny")) {
    policy = AMB_ROLE_FIREWALL_DENY;
    return true;
  }
  return false;
}

// Reads one rule list of the security record; false when the value is not an
// array or a rule did not load.
template <class Rule>
bool ReadRules(const AmbJson& j, const char* key, std::vector<Rule>& rules, const char* syntaxMessage,
               const char* failedMessage) {
  // Cleared before the key is looked up, so an absent key means an empty list and not the rules of
  // an earlier load.
  rules.clear();
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array()) {
    eal_log(EAL_ZONE_ERROR, "%s", syntaxMessage);
    return false;
  }
  bool result = true;
  for (const AmbJson& element : *it) {
    // A rule that fails is left out and the loop goes on, so one bad entry does not cost the
    // others. With three elements of which the second fails, `rules` ends up with the first and
    // third, in file order, and the result is false. The order of the remaining rules is kept.
    Rule rule;
    if (rule.Load(element)) {
      rules.push_back(std::move(rule));
    } else {
      eal_log(EAL_ZONE_ERROR, "%s", failedMessage);
      result = false;
    }
  }
  return result;
}

// Leaves the key out for an empty list, which ReadRules takes as an empty list again. Each rule is
// converted by the to_json of its type, so a new rule type needs one before it can be used here.
template <class Rule>
void WriteRules(AmbJson& j, const char* key, const std::vector<Rule>& rules) {
  if (rules.empty()) return;
  AmbJson array = AmbJson::array();
  for (const Rule& rule : rules) array.push_back(rule);
  j[key] = std::move(array);
}

}  // namespace

// The inverse of ReadFirewallPolicy: the words must stay in step with those it accepts, or a saved
// file would no longer load. A value outside the three constants is written as "Accept".
const char* AmbFirewallPolicyText(int policy) {
  switch (policy) {
    case AMB_FIREWALL_DROP:
      return "Drop";
    case AMB_FIREWALL_REJECT:
      return "Reject";
    default:
      return "Accept";
  }
}

// Must likewise match the words of ReadRoleBasedPolicy. Any value but AMB_ROLE_FIREWALL_DENY gives
// "Allow".
const char* AmbRoleBasedFirewallPolicyText(int policy) {
  return policy == AMB_ROLE_FIREWALL_DENY ? "Deny" : "Allow";
}

// ---------------------------------------------------------------------------
// Users

bool cAmbUserConfig::Load(const AmbJson& j) {
  // An exception from any field ends the read at that point and becomes false, with the fields
  // read before it already changed. LoadConfItemListFromFile then drops the whole user and
  // continues with the next element.
  try {
    amb::CfgRead(j, "Name", Name);
    // A JSON string can carry NUL characters, and std::string counts them: "admin" followed by one
    // NUL has size 6 and would not compare equal to "admin". Each pass removes one and logs the
    // size that is left, here 5. NULs inside the name stay.
    while (!Name.empty() && Name.back() == '\0') {
      Name.pop_back();
      eal_log(EAL_ZONE_WARNING, "cAmbUserConfig::Load: Removing trailing zeros from name %s, size=%d\n",
              Name.c_str(), int(Name.size()));
    }
    amb::CfgRead(j, "Enabled", Enabled, true);
    amb::CfgRead(j, "ExternalUser", ExternalUser, false);
    amb::CfgRead(j, "FullName", FullName);
    amb::CfgRead(j, "Password", Password);
    amb::CfgRead(j, "PhoneNumber", PhoneNumber);
    amb::CfgRead(j, "EmailAddress", EmailAddress);
    amb::CfgRead(j, "Location", Location);
    amb::CfgRead(j, "Roles", Roles);
    bool result = true;
    auto units = j.find("MeasurementUnits");
    // The flag records whether the key was present, so that to_json writes the block only for
    // users that had one. A block that is present but fails makes the whole result false, though
    // the remaining fields are still read.
    HasMeasurementUnits = units != j.end();
    if (HasMeasurementUnits) result = MeasurementUnits.Load(*units);
    amb::CfgRead(j, "SSHPublicKeys", SSHPublicKeys);
    auto web = j.find("Web");
    HasWeb = web != j.end();
    // Only ever lowers `result`, so a good Web block cannot hide a failure of MeasurementUnits
    // above.
    if (HasWeb && !Web.Load(*web)) result = false;
    auto language = j.find("Language");
    HasLanguage = language != j.end();
    if (HasLanguage) amb::CfgConvert(*language, Language, "Language");
    return result;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbUserConfig::Load: %s\n", e.what());
    return false;
  }
}

// Password is written just as it is held in memory. The "users" section carries kAmbCfgSecret,
// which is what makes the store create its file with mode 0600.
void to_json(AmbJson& j, const cAmbUserConfig& r) {
  j = AmbJson::object();
  j["Name"] = r.Name;
  j["Enabled"] = r.Enabled;
  j["ExternalUser"] = r.ExternalUser;
  j["FullName"] = r.FullName;
  j["Password"] = r.Password;
  j["PhoneNumber"] = r.PhoneNumber;
  j["EmailAddress"] = r.EmailAddress;
  j["Location"] = r.Location;
  // Empty lists are omitted, and the three optional parts follow their Has flags. Code that sets
  // MeasurementUnits, Web or Language must set the matching flag too, or the value is not saved.
  if (!r.Roles.empty()) j["Roles"] = r.Roles;
  if (r.HasMeasurementUnits) j["MeasurementUnits"] = r.MeasurementUnits;
  if (!r.SSHPublicKeys.empty()) j["SSHPublicKeys"] = r.SSHPublicKeys;
  if (r.HasWeb) j["Web"] = r.Web;
  if (r.HasLanguage) j["Language"] = r.Language;
}

// Supplies the built-in users when no user was loaded. LoadConfItemListFromFile answers false
// exactly when the list is empty, which covers a missing file, one that does not parse and one
// whose entries all failed. The defaults are appended without clearing, so `loaded` must be false
// only for an empty list.
void AmbConfigListLoaded(std::vector<cAmbUserConfig>& list, bool loaded) {
  if (loaded) return;
  struct Default {
    const char* name;
    const char* fullName;
    const char* role;
  };
  // The role names refer to entries of the default role table further down; a role renamed in one
  // place must be renamed in the other.
  static const Default kDefaults[] = {
      {"admin", "Administrator", "AdministratorRole"},
      {"user", "Regular User", "UserRole"},
      {"guest", "Guest User", "ReadOnlyUserRole"},
  };
  for (const Default& d : kDefaults) {
    cAmbUserConfig user;
    user.Name = d.name;
    user.Enabled = true;
    user.ExternalUser = false;
    // Translated here and not in the static table, which is initialised only once. The translated
    // text becomes the user's data, so a later change of locale does not alter it.
    user.FullName = Translate(d.fullName);
    user.Roles = {d.role};
    list.push_back(std::move(user));
  }
}

// ---------------------------------------------------------------------------
// Roles

bool cAmbRoleConfig::Load(const AmbJson& j) {
  // The masks are plain numbers in the file. As with the user record, an exception turns into
  // false, and the list loader then leaves this role out.
  try {
    amb::CfgRead(j, "Name", Name);
    amb::CfgRead(j, "Description", Description);
    amb::CfgRead(j, "PrivilegeMask1", PrivilegeMask1);
    amb::CfgRead(j, "PrivilegeMask2", PrivilegeMask2);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbRoleConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbRoleConfig& r) {
  j = AmbJson::object();
  j["Name"] = r.Name;
  j["Description"] = r.Description;
  j["PrivilegeMask1"] = r.PrivilegeMask1;
  j["PrivilegeMask2"] = r.PrivilegeMask2;
}

// Works like the user version: the defaults appear only when no role at all was loaded. A file
// with a single valid role therefore gets none of them added.
void AmbConfigListLoaded(std::vector<cAmbRoleConfig>& list, bool loaded) {
  if (loaded) return;
  struct Default {
    const char* name;
    uint64_t mask1;
    const char* description;
  };
  // ~uint64_t{0} sets all 64 bits, while the other masks use only the lower 32. UserRole contains
  // every bit of the two roles after it, and ExternalUserRole differs from ReadOnlyUserRole in one
  // bit, 0x20000. Keep these relations in mind when adding a privilege bit.
  static const Default kDefaults[] = {
      {"AdministratorRole", ~uint64_t{0}, "This is the adiministrator role"},
      {"UserRole", 0x37ffe3f9, "This is the normal user role"},
      {"ReadOnlyUserRole", 0x33fc0001, "This is the read only user role"},
      {"ExternalUserRole", 0x33fe0001, "This is the role for an external user"},
  };
  for (const Default& d : kDefaults) {
    cAmbRoleConfig role;
    role.Name = d.name;
    role.Description = Translate(d.description);
    role.PrivilegeMask1 = d.mask1;
    role.PrivilegeMask2 = 0;
    list.push_back(std::move(role));
  }
}

// ---------------------------------------------------------------------------
// Security

bool cAmbFirewallRule::Load(const AmbJson& j) {
  // An unknown policy word is logged and makes the result false, but Destinations is still read.
  // ReadRules then discards the rule, so a rule saying "Allow", which is a word of the role-based
  // rules, never enters the list with the Accept that ReadFirewallPolicy left in Policy.
  try {
    bool result = true;
    std::string word;
    if (!ReadFirewallPolicy(j, "Policy", Policy, word)) {
      eal_log(EAL_ZONE_ERROR, "cAmbFirewallRule::Load: Incorrect policy: %s\n", word.c_str());
      result = false;
    }
    amb::CfgRead(j, "Destinations", Destinations);
    return result;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbFirewallRule::Load: %s\n", e.what());
    return false;
  }
}

// The policy is stored as a word, so the numeric values of the constants can change without
// touching existing files.
void to_json(AmbJson& j, const cAmbFirewallRule& r) {
  j = AmbJson::object();
  j["Policy"] = AmbFirewallPolicyText(r.Policy);
  if (!r.Destinations.empty()) j["Destinations"] = r.Destinations;
}

// Same scheme as cAmbFirewallRule, but with the Allow/Deny vocabulary, a start and end destination
// instead of a list, and the roles concerned.
bool cAmbRoleBasedFirewallRule::Load(const AmbJson& j) {
  try {
    bool result = true;
    std::string word;
    if (!ReadRoleBasedPolicy(j, "Policy", Policy, word)) {
      eal_log(EAL_ZONE_ERROR, "cAmbRoleBasedFirewallRule::Load: Incorrect policy: %s\n", word.c_str());
      result = false;
    }
    amb::CfgRead(j, "StartDestination", StartDestination);
    amb::CfgRead(j, "EndDestination", EndDestination);
    amb::CfgRead(j, "Roles", Roles);
    return result;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbRoleBasedFirewallRule::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbRoleBasedFirewallRule& r) {
  j = AmbJson::object();
  j["Policy"] = AmbRoleBasedFirewallPolicyText(r.Policy);
  j["StartDestination"] = r.StartDestination;
  j["EndDestination"] = r.EndDestination;
  if (!r.Roles.empty()) j["Roles"] = r.Roles;
}

// The last argument of each read is the value for a key that the file lacks, so a file with only
// some of the keys still gives a complete record. An exception part way leaves a mix of new and
// old values, which cAmbSecurityConfig::Load replaces as a whole.
bool cAmbLoginRestrictions::Load(const AmbJson& j) {
  try {
    amb::CfgRead(j, "AllowMultipleLogons", AllowMultipleLogons, true);
    amb::CfgRead(j, "PasswordAgingEnabled", PasswordAgingEnabled, true);
    amb::CfgRead(j, "PasswordAgingInterval", PasswordAgingInterval, 99999);
    amb::CfgRead(j, "IdleTimeout", IdleTimeout, 0);
    amb::CfgRead(j, "LockAfterFailedAttempts", LockAfterFailedAttempts, 3);
    amb::CfgRead(j, "LockTime", LockTime, 60);
    amb::CfgRead(j, "StrongPasswords", StrongPasswords, true);
    amb::CfgRead(j, "MinStrongPasswordLength", MinStrongPasswordLength, 5);
    amb::CfgRead(j, "MaxStrongPasswordLength", MaxStrongPasswordLength, 0);
    amb::CfgRead(j, "AtLeastOneLcChar", AtLeastOneLcChar, false);
    amb::CfgRead(j, "AtLeastOneUcChar", AtLeastOneUcChar, false);
    amb::CfgRead(j, "AtLeastOneNumChar", AtLeastOneNumChar, false);
    amb::CfgRead(j, "AtLeastOneSpecChar", AtLeastOneSpecChar, false);
    amb::CfgRead(j, "PasswordHistoryDepth", PasswordHistoryDepth, 0);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbLoginRestrictions::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbLoginRestrictions& r) {
  j = AmbJson::object();
  j["AllowMultipleLogons"] = r.AllowMultipleLogons;
  j["PasswordAgingEnabled"] = r.PasswordAgingEnabled;
  // Written only while aging is on. An interval of 30 saved with aging off is thus not in the
  // file, and the next load gives 99999 again.
  if (r.PasswordAgingEnabled) j["PasswordAgingInterval"] = r.PasswordAgingInterval;
  j["IdleTimeout"] = r.IdleTimeout;
  j["LockAfterFailedAttempts"] = r.LockAfterFailedAttempts;
  j["LockTime"] = r.LockTime;
  j["StrongPasswords"] = r.StrongPasswords;
  j["MinStrongPasswordLength"] = r.MinStrongPasswordLength;
  j["MaxStrongPasswordLength"] = r.MaxStrongPasswordLength;
  j["AtLeastOneLcChar"] = r.AtLeastOneLcChar;
  j["AtLeastOneUcChar"] = r.AtLeastOneUcChar;
  j["AtLeastOneNumChar"] = r.AtLeastOneNumChar;
  j["AtLeastOneSpecChar"] = r.AtLeastOneSpecChar;
  j["PasswordHistoryDepth"] = r.PasswordHistoryDepth;
}

// A bad policy word or rule is logged and lowers the result, while reading continues with the next
// key. The caller can therefore get false together with a record that holds everything that was
// usable. An exception is different: it stops the read, and the keys after it keep the values they
// had before, which are the defaults under LoadConfItemFromFile because that resets the item
// first.
bool cAmbSecurityConfig::Load(const AmbJson& j) {
  try {
    bool result = true;
    std::string word;
    amb::CfgRead(j, "IPv4FirewallEnable", IPv4FirewallEnable, true);
    if (!ReadFirewallPolicy(j, "IPv4DefaultFirewallPolicy", IPv4DefaultFirewallPolicy, word)) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityConfig::Load: Incorrect IPv4 default firewall policy: %s\n",
              word.c_str());
      result = false;
    }
    amb::CfgRead(j, "IPv6FirewallEnable", IPv6FirewallEnable, true);
    if (!ReadFirewallPolicy(j, "IPv6DefaultFirewallPolicy", IPv6DefaultFirewallPolicy, word)) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityConfig::Load: Incorrect IPv6 default firewall policy: %s\n",
              word.c_str());
      result = false;
    }
    amb::CfgRead(j, "IPv4RoleBasedFirewallEnable", IPv4RoleBasedFirewallEnable, false);
    if (!ReadRoleBasedPolicy(j, "IPv4DefaultRoleBasedFirewallPolicy", IPv4DefaultRoleBasedFirewallPolicy, word)) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityConfig::Load: Incorrect IPv4 default role-based firewall policy: %s\n",
              word.c_str());
      result = false;
    }
    amb::CfgRead(j, "IPv6RoleBasedFirewallEnable", IPv6RoleBasedFirewallEnable, false);
    if (!ReadRoleBasedPolicy(j, "IPv6DefaultRoleBasedFirewallPolicy", IPv6DefaultRoleBasedFirewallPolicy, word)) {
      eal_log(EAL_ZONE_ERROR, "cAmbSecurityConfig::Load: Incorrect IPv6 default role-based firewall policy: %s\n",
              word.c_str());
      result = false;
    }
    {
      auto it = j.find("LoginRestrictions");
      // Missing or unreadable restrictions are replaced by a fresh record, so no half-read mix
      // remains. Unlike the other parts, a failure here does not lower `result`.
      if (it == j.end() || !LoginRestrictions.Load(*it)) LoginRestrictions = cAmbLoginRestrictions{};
    }
    // The call stands first in its condition with no short-circuit on `result`, so all four rule
    // lists are read even when an earlier one failed.
    if (!ReadRules(j, "IPv4FirewallRules", IPv4FirewallRules,
                   "Syntax error for IPv4 firewall rules in cAmbSecurityConfig::Load\n",
                   "Failed to load an IPv4 firewall rule in cAmbSecurityConfig::Load\n"))
      result = false;
    if (!ReadRules(j, "IPv6FirewallRules", IPv6FirewallRules,
                   "Syntax error for IPv6 firewall rules in cAmbSecurityConfig::Load\n",
                   "Failed to load an IPv6 firewall rule in cAmbSecurityConfig::Load\n"))
      result = false;
    if (!ReadRules(j, "IPv4RoleBasedFirewallRules", IPv4RoleBasedFirewallRules,
                   "Syntax error for IPv4 role-based firewall rules in cAmbSecurityConfig::Load\n",
                   "Failed to load an IPv4 role-based firewall rule in cAmbSecurityConfig::Load\n"))
      result = false;
    if (!ReadRules(j, "IPv6RoleBasedFirewallRules", IPv6RoleBasedFirewallRules,
                   "Syntax error for IPv6 role-based firewall rules in cAmbSecurityConfig::Load\n",
                   "Failed to load an IPv6 role-based firewall rule in cAmbSecurityConfig::Load\n"))
      result = false;
    return result;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbSecurityConfig::Load: %s\n", e.what());
    return false;
  }
}

// Policies go out as words and empty rule lists are left out, both in the form that Load expects.
// LoginRestrictions is always written, through its own to_json.
void to_json(AmbJson& j, const cAmbSecurityConfig& r) {
  j = AmbJson::object();
  j["IPv4FirewallEnable"] = r.IPv4FirewallEnable;
  j["IPv4DefaultFirewallPolicy"] = AmbFirewallPolicyText(r.IPv4DefaultFirewallPolicy);
  WriteRules(j, "IPv4FirewallRules", r.IPv4FirewallRules);
  j["IPv6FirewallEnable"] = r.IPv6FirewallEnable;
  j["IPv6DefaultFirewallPolicy"] = AmbFirewallPolicyText(r.IPv6DefaultFirewallPolicy);
  WriteRules(j, "IPv6FirewallRules", r.IPv6FirewallRules);
  j["LoginRestrictions"] = r.LoginRestrictions;
  j["IPv4RoleBasedFirewallEnable"] = r.IPv4RoleBasedFirewallEnable;
  j["IPv4DefaultRoleBasedFirewallPolicy"] = AmbRoleBasedFirewallPolicyText(r.IPv4DefaultRoleBasedFirewallPolicy);
  WriteRules(j, "IPv4RoleBasedFirewallRules", r.IPv4RoleBasedFirewallRules);
  j["IPv6RoleBasedFirewallEnable"] = r.IPv6RoleBasedFirewallEnable;
  j["IPv6DefaultRoleBasedFirewallPolicy"] = AmbRoleBasedFirewallPolicyText(r.IPv6DefaultRoleBasedFirewallPolicy);
  WriteRules(j, "IPv6RoleBasedFirewallRules", r.IPv6RoleBasedFirewallRules);
}

// ---------------------------------------------------------------------------
// Certificate and serial number

bool cAmbSSLCertificateConfig::Load(const AmbJson& j) {
  // Takes both values as text; the path is not opened and the content is not parsed here, so true
  // says nothing about the certificate itself.
  try {
    amb::CfgRead(j, "SSLCertificatePath", SSLCertificatePath);
    amb::CfgRead(j, "SSLCertificateContent", SSLCertificateContent);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbSSLCertificateConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbSSLCertificateConfig& r) {
  j = AmbJson::object();
  j["SSLCertificatePath"] = r.SSLCertificatePath;
  j["SSLCertificateContent"] = r.SSLCertificateContent;
}

bool cAmbSerialNumberConfig::Load(const AmbJson& j) {
  try {
    amb::CfgRead(j, "SerialNumber", SerialNumber);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbSerialNumberConfig::Load: %s\n", e.what());
    return false;
  }
}

// The number is wrapped in an object because Load looks it up by key.
void to_json(AmbJson& j, const cAmbSerialNumberConfig& r) {
  j = AmbJson::object();
  j["SerialNumber"] = r.SerialNumber;
}
