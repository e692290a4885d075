// LDAP login calls: enable with the thirteen settings, disable, read back.
// The settings are written to the LDAP client's configuration and the name
// service switched through cAmbLDAPConfigurator, which keeps the "ldap"
// section. The bind password is read back only by callers that may change
// the settings.
#include <string>

#include "controller/api/hpi_global.h"
#include "controller/system/ldap_config.h"

namespace {

constexpr uint64_t kPrivChangeSecurity = 0x400;    // ch_scr
constexpr uint64_t kPrivViewSecurity = 0x100000;   // v_scr
constexpr SaHpiUint32T kActiveDirectory = 1;
// The port a disabled LDAP login without a client configuration reports.
constexpr SaHpiUint32T kNoConfigurationPort = 22;

std::string TextOrEmpty(const SaHpiTextBufferT* text) {
  return text != nullptr ? cAmbHpiGlobal::TextOf(*text) : std::string();
}

void SetOptional(SaHpiTextBufferT* out, const std::string& text) {
  if (out != nullptr) cAmbHpiGlobal::SetText(out, text);
}

template <class T, class V>
void SetOptional(T* out, V value) {
  if (out != nullptr) *out = static_cast<T>(value);
}

}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiLDAPConfigurationEnable(
    SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint8T In3, SaHpiUint32T In4,
    const SaHpiTextBufferT* In5, SaHpiUint8T In6, const SaHpiTextBufferT* In7, const SaHpiTextBufferT* In8,
    const SaHpiTextBufferT* In9, const SaHpiTextBufferT* In10, const SaHpiTextBufferT* In11,
    const SaHpiTextBufferT* In12, const SaHpiTextBufferT* In13) {
  // The arguments come before the caller's rights.
  if ((In2 != 0 && In2 != kActiveDirectory) || In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (In6 == 0 && (In7 == nullptr || In8 == nullptr)) return SA_ERR_HPI_INVALID_PARAMS;
  for (const SaHpiTextBufferT* text : {In1, In5, In7, In8, In9, In10, In11, In12, In13}) {
    if (!StorableText(text)) return SA_ERR_HPI_INVALID_PARAMS;
  }
  cAmbLDAPConfig settings;
  settings.Server = TextOf(*In1);
  settings.ServerType = static_cast<int32_t>(In2);
  settings.UseSSL = In3 != 0;
  settings.SSLPort = static_cast<int32_t>(In4);
  settings.ServerCertificate = TextOrEmpty(In5);
  settings.UseAnonymous = In6 != 0;
  settings.BindDN = TextOrEmpty(In7);
  settings.BindPassword = TextOrEmpty(In8);
  settings.SearchBaseDN = TextOrEmpty(In9);
  settings.LoginAttribute = TextOrEmpty(In10);
  settings.UserEntryObjectClass = TextOrEmpty(In11);
  settings.UserSearchSubfilter = TextOrEmpty(In12);
  settings.ExtraConfigOptions = TextOrEmpty(In13);
  // Each becomes a line of the client's configuration (or lines of their
  // own, the extra options).
  if (!cAmbLDAPConfigurator::SettingsText(settings)) return SA_ERR_HPI_INVALID_PARAMS;

  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  const char* bindForm = settings.ServerType == static_cast<int32_t>(kActiveDirectory) ? "@" : "cn=";
  if (settings.BindDN.find(bindForm) == std::string::npos) return SA_ERR_HPI_INVALID_PARAMS;

  // The CA certificate is read as the caller could read it.
  uint32_t uid = 0;
  if (!GetSessionPeerUid(SessionId, uid)) return SA_ERR_HPI_INVALID_SESSION;
  if (!cAmbLDAPConfigurator::ApplyLDAPConfig(settings, uid) || !cAmbLDAPConfigurator::SetLDAPEnabled(true)) {
    return SA_ERR_HPI_ERROR;
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiLDAPConfigurationDisable(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return cAmbLDAPConfigurator::SetLDAPEnabled(false) ? SA_OK : SA_ERR_HPI_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiLDAPConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1,
                                                   SaHpiTextBufferT* Out2, SaHpiUint32T* Out3, SaHpiUint8T* Out4,
                                                   SaHpiUint32T* Out5, SaHpiTextBufferT* Out6, SaHpiUint8T* Out7,
                                                   SaHpiTextBufferT* Out8, SaHpiTextBufferT* Out9,
                                                   SaHpiTextBufferT* Out10, SaHpiTextBufferT* Out11,
                                                   SaHpiTextBufferT* Out12, SaHpiTextBufferT* Out13,
                                                   SaHpiTextBufferT* Out14) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  bool enabled = false;
  if (!cAmbLDAPConfigurator::GetLDAPEnabled(enabled)) return SA_ERR_HPI_INVALID_DATA;
  cAmbLDAPConfig s;
  if (!cAmbLDAPConfigurator::GetLDAPConfig(s)) {
    if (enabled) return SA_ERR_HPI_INVALID_DATA;
    s = cAmbLDAPConfig();
    s.SSLPort = kNoConfigurationPort;
  }
  // Whoever may only look at the settings does not see the bind password.
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) s.BindPassword.clear();
  *Out1 = enabled ? 1 : 0;
  SetOptional(Out2, s.Server);
  SetOptional(Out3, s.ServerType == static_cast<int32_t>(kActiveDirectory) ? kActiveDirectory : 0);
  SetOptional(Out4, s.UseSSL ? 1 : 0);
  SetOptional(Out5, s.SSLPort);
  SetOptional(Out6, s.ServerCertificate);
  SetOptional(Out7, s.UseAnonymous ? 1 : 0);
  SetOptional(Out8, s.BindDN);
  SetOptional(Out9, s.BindPassword);
  SetOptional(Out10, s.SearchBaseDN);
  SetOptional(Out11, s.LoginAttribute);
  SetOptional(Out12, s.UserEntryObjectClass);
  SetOptional(Out13, s.UserSearchSubfilter);
  SetOptional(Out14, s.ExtraConfigOptions);
  return SA_OK;
}
