/*
 * Ties section keys to the functions that apply them in one fixed table, which callers either walk
 * in order or search by key for a single entry.
 */
#include "controller/system/section_appliers.h"

#include "controller/config/config_store.h"
#include "controller/system/ldap_config.h"
#include "controller/system/security_config.h"
#include "controller/system/service_config.h"
#include "controller/system/user_role_list.h"

using amb::CfgSectionCopy;

const std::vector<AmbSectionApplier>& AmbSectionAppliers() {
  // Built once, on the first call, and const, so pointers to its entries stay valid until exit; a
  // lambda here must capture nothing to convert to the plain function pointer.
  static const std::vector<AmbSectionApplier> appliers = {
      {"network_services", [] { return cAmbServiceConfig::UpdateFromConfig(CfgSectionCopy(&cAmbConfig::NetworkServices)); }},
      {"ldap", [] { return cAmbLDAPConfigurator::UpdateFromConfig(); }},
      {"users", [] { return cAmbUserRoleListFile::UpdatePasswdFromConfig(); }},
      {"snmpv3_users",
       [] { return cAmbServiceConfig::UpdateSnmpv3UsersFromConfig(CfgSectionCopy(&cAmbConfig::SNMPv3Users)); }},
      {"security", [] { return cAmbSecurityRuntimeConfig::UpdateFromConfig(CfgSectionCopy(&cAmbConfig::Security)); }},
      {"ssl_certificate", [] { return cAmbSecurityRuntimeConfig::UpdateSSLCertificateFromConfig(); }},
  };
  return appliers;
}

const AmbSectionApplier* AmbFindSectionApplier(const std::string& section) {
  for (const AmbSectionApplier& applier : AmbSectionAppliers()) {
    // The whole key must match, case included: "ssl" does not find "ssl_certificate".
    if (section == applier.section) return &applier;
  }
  return nullptr;
}
