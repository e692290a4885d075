// Service settings calls: the web server's ports, telnet, SSH, the SNMP
// agent and traps, the mail settings, NTP, the DHCP client's reject lists,
// the Redfish service, the BACnet server and the Lua parameters. Settings
// of an operating-system service are applied through cAmbServiceConfig (its
// files edited, the service restarted) and then stored in the
// "network_services" section; the readers ask the service's own files.
// Settings no service reads (mail, traps, BACnet counts) live in the
// section alone.
//
// Order of checks: the SNMP agent's presence (where a call needs it), the
// privilege, then the arguments. A call answers 0 only when the section was
// saved too: a setting of a service is stored first and applied after, so
// a section that cannot be saved leaves the service's files and the
// service as they were, and a setting the service's files refuse is taken
// back out of the section, whose file is left as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "common/file_replace.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/system/service_config.h"

namespace {

constexpr uint64_t kPrivNetwork = 0x100;       // net
constexpr uint64_t kPrivChangeSnmp = 0x800;    // ch_snmp
constexpr uint64_t kPrivChangeIpdu = 0x4000;   // ch_ipdu
constexpr uint64_t kPrivViewSnmp = 0x200000;   // v_snmp

// The SSH methods of the API and their option bits in the SSH server's file.
constexpr unsigned kSshPublicKeyBit = 0x1;
constexpr unsigned kSshPasswordBit = 0x8;

using ServiceText = std::string cAmbNetworkServiceConfig::*;

// Changes the "network_services" record and saves it; -1004 (the record as
// it was) when the save fails.
template <class Change>
SaErrorT StoreServices(Change change) {
  return amb::CfgChangeSaved(&cAmbConfig::NetworkServices, &cAmbConfig::SaveNetworkServices, change)
             ? SA_OK
             : SA_ERR_HPI_INTERNAL_ERROR;
}

// One field of the record and the value a call gives it.
template <class T>
struct Field {
  T cAmbNetworkServiceConfig::*member;
  T value;
};
template <class T, class V>
Field<T> Set(T cAmbNetworkServiceConfig::*member, V value) {
  return {member, static_cast<T>(value)};
}

// The section's file as it was before a change: its bytes and mode, or
// none.
struct SectionFile {
  std::string path;
  bool existed = false;
  std::string text;
  int mode = 0600;
};

SectionFile ReadSectionFile(const std::string& path) {
  SectionFile file;
  file.path = path;
  struct stat st {};
  std::ifstream in(path, std::ios::binary);
  if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return file;
  file.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  file.existed = !in.bad();
  file.mode = static_cast<int>(st.st_mode & 07777);
  return file;
}

// Puts the file back as it was (removed when it was not there); false when
// that fails.
bool PutBack(const SectionFile& file) {
  if (!file.existed) return unlink(file.path.c_str()) == 0 || errno == ENOENT;
  return amb::ReplaceFileContent(file.path, file.text, file.mode).ok();
}

// Stores the fields, then applies the setting with `apply` (its files
// edited, its service restarted). When the save fails nothing is applied;
// when `apply` fails, each field that still holds the call's value gets its
// old one back, and the section's file is put back as it was when no other
// save came in between (else the section is saved again). 0, or -1004
// either way.
template <class Apply, class... T>
SaErrorT StoreThenApply(Apply apply, Field<T>... fields) {
  std::tuple<T...> before;
  SectionFile file;
  uint32_t savedCount = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    file = ReadSectionFile(g_AmbConfig.Directory() + "/network_services.cfg");
    const bool saved = amb::CfgChangeSaved(&cAmbConfig::NetworkServices, &cAmbConfig::SaveNetworkServices,
                                           [&](cAmbNetworkServiceConfig& s) {
                                             before = std::make_tuple(s.*fields.member...);
                                             ((s.*fields.member = fields.value), ...);
                                           });
    if (!saved) return SA_ERR_HPI_INTERNAL_ERROR;
    savedCount = cAmbConfig::UpdateCount();
  }
  if (apply()) return SA_OK;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  cAmbNetworkServiceConfig& s = g_AmbConfig.NetworkServices;
  bool allBack = true;
  std::apply(
      [&](const T&... old) {
        ((s.*fields.member == fields.value ? void(s.*fields.member = old) : void(allBack = false)), ...);
      },
      before);
  if (allBack && cAmbConfig::UpdateCount() == savedCount && PutBack(file)) {
    cAmbConfig::RaiseUpdateCount();
  } else {
    g_AmbConfig.SaveNetworkServices();
  }
  return SA_ERR_HPI_INTERNAL_ERROR;
}

template <class T>
T StoredValue(T cAmbNetworkServiceConfig::*member) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  return g_AmbConfig.NetworkServices.*member;
}

// A port of a listening service: 0 would leave the service without one.
bool ValidPort(SaHpiUint16T port) { return port != 0; }

// A listening port of the web server: read from and written to its file,
// stored in the record.
struct ServicePort {
  bool (*get)(unsigned& port);
  bool (*set)(unsigned port, bool restart);
  int32_t cAmbNetworkServiceConfig::*stored;
};
constexpr ServicePort kHttp{&cAmbServiceConfig::GetHttpPort, &cAmbServiceConfig::SetHttpPort,
                            &cAmbNetworkServiceConfig::HTTPPort};
constexpr ServicePort kHttps{&cAmbServiceConfig::GetHttpsPort, &cAmbServiceConfig::SetHttpsPort,
                             &cAmbNetworkServiceConfig::HTTPSPort};

SaErrorT GetServicePort(const ServicePort& service, SaHpiUint16T* out) {
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  unsigned port = 0;
  if (!service.get(port)) return SA_ERR_HPI_INTERNAL_ERROR;
  *out = static_cast<SaHpiUint16T>(port);
  return SA_OK;
}

SaErrorT SetServicePort(const ServicePort& service, SaHpiUint16T port) {
  if (!ValidPort(port)) return SA_ERR_HPI_INVALID_PARAMS;
  return StoreThenApply([&] { return service.set(port, true); }, Set(service.stored, port));
}

// A service switched on and off, with its port: telnet and SSH.
struct SwitchedService {
  bool (*getEnable)(bool& enabled);
  bool (*getPort)(unsigned& port);
  bool (*set)(bool enable, unsigned port, bool restart);
  bool cAmbNetworkServiceConfig::*storedEnable;
  int32_t cAmbNetworkServiceConfig::*storedPort;
};
constexpr SwitchedService kTelnet{&cAmbServiceConfig::GetTelnetEnable, &cAmbServiceConfig::GetTelnetPort,
                                  &cAmbServiceConfig::SetTelnetEnableAndPort, &cAmbNetworkServiceConfig::TelnetEnable,
                                  &cAmbNetworkServiceConfig::TelnetPort};
constexpr SwitchedService kSsh{&cAmbServiceConfig::GetSshEnable, &cAmbServiceConfig::GetSshPort,
                               &cAmbServiceConfig::SetSshEnableAndPort, &cAmbNetworkServiceConfig::SSHEnable,
                               &cAmbNetworkServiceConfig::SSHPort};

SaErrorT GetSwitchedService(const SwitchedService& service, SaHpiUint8T* enabled, SaHpiUint16T* port) {
  if (enabled == nullptr || port == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool on = false;
  unsigned number = 0;
  if (!service.getEnable(on) || !service.getPort(number)) return SA_ERR_HPI_INTERNAL_ERROR;
  *enabled = on ? 1 : 0;
  *port = static_cast<SaHpiUint16T>(number);
  return SA_OK;
}

// Switched off, the port is not used: (0, 0) is the usual way to say off.
SaErrorT SetSwitchedService(const SwitchedService& service, SaHpiUint8T enable, SaHpiUint16T port) {
  if (enable != 0 && !ValidPort(port)) return SA_ERR_HPI_INVALID_PARAMS;
  return StoreThenApply([&] { return service.set(enable != 0, port, true); }, Set(service.storedEnable, enable != 0),
                        Set(service.storedPort, port));
}

// The text settings of the SNMP agent: a system string ("sysName") or a
// community ("CommRO" with its default).
struct SnmpText {
  const char* name;
  const char* defaultCommunity;  // null: a system string
  ServiceText stored;
};
constexpr SnmpText kReadCommunity{"CommRO", "vellum", &cAmbNetworkServiceConfig::SNMPReadCommunity};
constexpr SnmpText kWriteCommunity{"CommRW", "harbour", &cAmbNetworkServiceConfig::SNMPWriteCommunity};
constexpr SnmpText kSysName{"sysName", nullptr, &cAmbNetworkServiceConfig::SNMPSysName};
constexpr SnmpText kSysContact{"sysContact", nullptr, &cAmbNetworkServiceConfig::SNMPSysContact};
constexpr SnmpText kSysLocation{"sysLocation", nullptr, &cAmbNetworkServiceConfig::SNMPSysLocation};

SaErrorT GetSnmpText(cAmbHpiGlobal& api, SaHpiSessionIdT session, const SnmpText& setting, SaHpiTextBufferT* out) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  if (!api.HasPrivilege(session, kPrivViewSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string value;
  const bool read = setting.defaultCommunity != nullptr
                        ? cAmbServiceConfig::GetSnmpCommunity(setting.name, value, setting.defaultCommunity)
                        : cAmbServiceConfig::GetSnmpSysString(setting.name, value);
  if (!read) return SA_ERR_HPI_INTERNAL_ERROR;
  cAmbHpiGlobal::SetText(out, value);
  return SA_OK;
}

SaErrorT SetSnmpText(cAmbHpiGlobal& api, SaHpiSessionIdT session, const SnmpText& setting,
                     const SaHpiTextBufferT* in) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  if (!api.HasPrivilege(session, kPrivChangeSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (in == nullptr || !cAmbHpiGlobal::StorableText(in)) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string value = cAmbHpiGlobal::TextOf(*in);
  const bool community = setting.defaultCommunity != nullptr;
  // The value becomes part of a line of the agent's configuration.
  if (!cAmbServiceConfig::SnmpConfText(value, community)) return SA_ERR_HPI_INVALID_PARAMS;
  return StoreThenApply(
      [&] {
        return community ? cAmbServiceConfig::SetSnmpCommunity(setting.name, value, true)
                         : cAmbServiceConfig::SetSnmpSysString(setting.name, value, true);
      },
      Set(setting.stored, value));
}

// A text of the record alone (mail settings, trap destination).
SaErrorT GetStoredText(ServiceText member, SaHpiTextBufferT* out) {
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbHpiGlobal::SetText(out, StoredValue(member));
  return SA_OK;
}

SaErrorT SetStoredText(ServiceText member, const SaHpiTextBufferT* in) {
  if (in == nullptr || !cAmbHpiGlobal::StorableText(in)) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string value = cAmbHpiGlobal::TextOf(*in);
  return StoreServices([&](cAmbNetworkServiceConfig& s) { s.*member = value; });
}

// A switch of the NTP daemon kept in a marker file.
struct NtpSwitch {
  bool (*get)(bool& enabled);
  bool (*set)(bool enable, bool restart);
  bool cAmbNetworkServiceConfig::*stored;
};
constexpr NtpSwitch kNtpEnable{&cAmbServiceConfig::GetNtpEnable, &cAmbServiceConfig::SetNtpEnable,
                               &cAmbNetworkServiceConfig::NTPEnable};
constexpr NtpSwitch kNtpFromDhcp{&cAmbServiceConfig::GetNtpDhcpEnable, &cAmbServiceConfig::SetNtpDhcpEnable,
                                 &cAmbNetworkServiceConfig::NTPFromDHCPEnable};

SaErrorT GetNtpSwitch(const NtpSwitch& setting, SaHpiUint8T* out) {
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool enabled = false;
  if (!setting.get(enabled)) return SA_ERR_HPI_INTERNAL_ERROR;
  *out = enabled ? 1 : 0;
  return SA_OK;
}

SaErrorT SetNtpSwitch(const NtpSwitch& setting, SaHpiUint8T enable) {
  return StoreThenApply([&] { return setting.set(enable != 0, true); }, Set(setting.stored, enable != 0));
}

// A DHCP client's reject list: the text read into its stored form (a
// list the client's line can carry), applied, then stored.
struct RejectList {
  bool ipv6;
  const char* caller;
  ServiceText stored;
};
constexpr RejectList kIPv4Reject{false, "cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersSet",
                                 &cAmbNetworkServiceConfig::DHCPv4RejectedServers};
constexpr RejectList kIPv6Reject{true, "cAmbHpiGlobal::ambHpiIPv6DHCPRejectedServersSet",
                                 &cAmbNetworkServiceConfig::DHCPv6RejectedServers};

SaErrorT GetRejectList(const RejectList& setting, SaHpiTextBufferT* out) {
  if (out == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string list;
  if (!cAmbServiceConfig::GetDHCPRejectedServers(list, setting.ipv6)) return SA_ERR_HPI_INTERNAL_ERROR;
  cAmbHpiGlobal::SetText(out, list);
  return SA_OK;
}

SaErrorT SetRejectList(const RejectList& setting, const SaHpiTextBufferT* in) {
  if (in == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string list;
  if (!cAmbServiceConfig::ParseDHCPRejectList(cAmbHpiGlobal::TextOf(*in), setting.ipv6, list, setting.caller)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return StoreThenApply([&] { return cAmbServiceConfig::SetDHCPRejectedServers(list, setting.ipv6, true); },
                        Set(setting.stored, list));
}

// The BACnet server's maximum counts: 0 to 16, or this to keep one.
constexpr SaHpiUint32T kKeepCount = 0xFFFFFFFF;
constexpr SaHpiUint32T kMaxBacnetCount = 16;
using BacnetCount = uint16_t cAmbNetworkServiceConfig::*;
constexpr BacnetCount kBacnetCounts[] = {
    &cAmbNetworkServiceConfig::BACnetMaxCalendars, &cAmbNetworkServiceConfig::BACnetMaxSchedules,
    &cAmbNetworkServiceConfig::BACnetMaxNotificationClasses, &cAmbNetworkServiceConfig::BACnetMaxTrendlogs};

// The Lua scripts' execution time-out, in milliseconds.
constexpr SaHpiUint32T kMaxLuaTimeoutMs = 30000;

}  // namespace

// ---------------------------------------------------------------------------
// Web server, telnet and SSH
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiHTTPPortGet(SaHpiSessionIdT, SaHpiUint16T* Out1) {
  return GetServicePort(kHttp, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetServicePort(kHttp, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPSPortGet(SaHpiSessionIdT, SaHpiUint16T* Out1) {
  return GetServicePort(kHttps, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPSPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetServicePort(kHttps, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiTelnetEnableAndPortGet(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiUint16T* Out2) {
  return GetSwitchedService(kTelnet, Out1, Out2);
}

SaErrorT cAmbHpiGlobal::ambHpiTelnetEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint16T In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetSwitchedService(kTelnet, In1, In2);
}

SaErrorT cAmbHpiGlobal::ambHpiSSHEnableAndPortGet(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiUint16T* Out2) {
  return GetSwitchedService(kSsh, Out1, Out2);
}

SaErrorT cAmbHpiGlobal::ambHpiSSHEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint16T In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetSwitchedService(kSsh, In1, In2);
}

SaErrorT cAmbHpiGlobal::ambHpiSSHAuthMethodGet(SaHpiSessionIdT, SaHpiUint8T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  unsigned methods = 0;
  if (!cAmbServiceConfig::GetSshAuthMethods(methods)) return SA_ERR_HPI_INTERNAL_ERROR;
  const bool key = (methods & kSshPublicKeyBit) != 0;
  const bool password = (methods & kSshPasswordBit) != 0;
  *Out1 = key && password ? AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY
          : key           ? AMB_SSH_AUTH_PUBLIC_KEY_ONLY
          : password      ? AMB_SSH_AUTH_PASSWORD_ONLY
                          : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSSHAuthMethodSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (In1 < AMB_SSH_AUTH_PASSWORD_ONLY || In1 > AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY) return SA_ERR_HPI_INVALID_PARAMS;
  unsigned methods = 0;
  if (!cAmbServiceConfig::GetSshAuthMethods(methods)) return SA_ERR_HPI_INTERNAL_ERROR;
  // The other options of the server's file stay as they are.
  if (In1 == AMB_SSH_AUTH_PASSWORD_ONLY) methods = (methods & ~kSshPublicKeyBit) | kSshPasswordBit;
  if (In1 == AMB_SSH_AUTH_PUBLIC_KEY_ONLY) methods = (methods & ~kSshPasswordBit) | kSshPublicKeyBit;
  if (In1 == AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY) methods |= kSshPublicKeyBit | kSshPasswordBit;
  return StoreThenApply([&] { return cAmbServiceConfig::SetSshAuthMethods(methods, true); },
                        Set(&cAmbNetworkServiceConfig::SSHAuthMethod, In1));
}

// ---------------------------------------------------------------------------
// Mail settings (the record alone)
// ---------------------------------------------------------------------------
#define AMB_SERVICE_TEXT(GET, SET, MEMBER, PRIVILEGE)                                            \
  SaErrorT cAmbHpiGlobal::GET(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {                        \
    return GetStoredText(&cAmbNetworkServiceConfig::MEMBER, Out1);                              \
  }                                                                                              \
  SaErrorT cAmbHpiGlobal::SET(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {         \
    if (!HasPrivilege(SessionId, PRIVILEGE)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;         \
    return SetStoredText(&cAmbNetworkServiceConfig::MEMBER, In1);                               \
  }

AMB_SERVICE_TEXT(ambHpiSMTPOwnAddressGet, ambHpiSMTPOwnAddressSet, SMTPOwnAddress, kPrivNetwork)
AMB_SERVICE_TEXT(ambHpiSMTPServerGet, ambHpiSMTPServerSet, SMTPServer, kPrivNetwork)
AMB_SERVICE_TEXT(ambHpiSMTPDefaultRecipientsGet, ambHpiSMTPDefaultRecipientsSet, SMTPDefaultRecipients, kPrivNetwork)
#undef AMB_SERVICE_TEXT

// ---------------------------------------------------------------------------
// SNMP agent
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiSNMPEnablesGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint8T* Out2) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  if (!HasPrivilege(SessionId, kPrivViewSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool agent = false, v1v2c = false;
  if (!cAmbServiceConfig::GetSnmpEnable(agent, v1v2c)) return SA_ERR_HPI_INTERNAL_ERROR;
  *Out1 = agent ? 1 : 0;
  if (Out2 != nullptr) *Out2 = v1v2c ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPEnablesSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T In2) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  if (!HasPrivilege(SessionId, kPrivChangeSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return StoreThenApply([&] { return cAmbServiceConfig::SetSnmpEnable(In1 != 0, In2 != 0, true); },
                        Set(&cAmbNetworkServiceConfig::SNMPEnable, In1 != 0),
                        Set(&cAmbNetworkServiceConfig::SNMPv1v2Enable, In2 != 0));
}

#define AMB_SNMP_TEXT(GET, SET, SETTING)                                                 \
  SaErrorT cAmbHpiGlobal::GET(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {      \
    return GetSnmpText(*this, SessionId, SETTING, Out1);                                 \
  }                                                                                      \
  SaErrorT cAmbHpiGlobal::SET(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) { \
    return SetSnmpText(*this, SessionId, SETTING, In1);                                  \
  }

AMB_SNMP_TEXT(ambHpiSNMPReadCommunityGet, ambHpiSNMPReadCommunitySet, kReadCommunity)
AMB_SNMP_TEXT(ambHpiSNMPWriteCommunityGet, ambHpiSNMPWriteCommunitySet, kWriteCommunity)
AMB_SNMP_TEXT(ambHpiSNMPSysNameGet, ambHpiSNMPSysNameSet, kSysName)
AMB_SNMP_TEXT(ambHpiSNMPSysContactGet, ambHpiSNMPSysContactSet, kSysContact)
AMB_SNMP_TEXT(ambHpiSNMPSysLocationGet, ambHpiSNMPSysLocationSet, kSysLocation)
#undef AMB_SNMP_TEXT

// The trap settings are the rule actions' (the record alone); they need no
// agent on the device.
SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapDestinationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1) {
  if (!HasPrivilege(SessionId, kPrivViewSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return GetStoredText(&cAmbNetworkServiceConfig::SNMPTrapDestination, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapDestinationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivChangeSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetStoredText(&cAmbNetworkServiceConfig::SNMPTrapDestination, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapV2EnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1) {
  if (!HasPrivilege(SessionId, kPrivViewSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Out1 = StoredValue(&cAmbNetworkServiceConfig::SNMPTrapProtocolV2) ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapV2EnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kPrivChangeSnmp)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return StoreServices([In1](cAmbNetworkServiceConfig& s) { s.SNMPTrapProtocolV2 = In1 != 0; });
}

// ---------------------------------------------------------------------------
// Redfish service
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiRedFishEnableGet(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiUint16T* Out2) {
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool enabled = false;
  uint16_t port = 0;
  // The Redfish service answers on the web server's HTTPS port.
  if (!cAmbServiceConfig::GetRedfishEnable(enabled) || !cAmbServiceConfig::GetConfiguredHttpsPort(port)) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  *Out1 = enabled ? 1 : 0;
  *Out2 = port;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRedFishEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint16T) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return cAmbServiceConfig::SetRedfishEnable(In1 != 0, true) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

// ---------------------------------------------------------------------------
// NTP
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiNTPEnableGet(SaHpiSessionIdT, SaHpiUint8T* Out1) { return GetNtpSwitch(kNtpEnable, Out1); }

SaErrorT cAmbHpiGlobal::ambHpiNTPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetNtpSwitch(kNtpEnable, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiNTPFromDHCPEnableGet(SaHpiSessionIdT, SaHpiUint8T* Out1) {
  return GetNtpSwitch(kNtpFromDhcp, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiNTPFromDHCPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetNtpSwitch(kNtpFromDhcp, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiNTPServersGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::vector<std::string> servers;
  if (!cAmbServiceConfig::GetNtpServers(servers)) return SA_ERR_HPI_INTERNAL_ERROR;
  SetText(Out1, servers.size() > 0 ? servers[0] : std::string());
  if (Out2 != nullptr) SetText(Out2, servers.size() > 1 ? servers[1] : std::string());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                            const SaHpiTextBufferT* In2, SaHpiUint8T In3) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::vector<std::string> servers;
  for (const SaHpiTextBufferT* in : {In1, In2}) {
    if (in == nullptr || in->DataLength == 0) continue;
    servers.push_back(TextOf(*in));
    // A server becomes a word of the daemon's line.
    if (!cAmbServiceConfig::NtpServerName(servers.back())) return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (servers.empty()) return SA_ERR_HPI_INVALID_PARAMS;
  return StoreThenApply([&] { return cAmbServiceConfig::SetNtpServers(servers, In3 != 0, true); },
                        Set(&cAmbNetworkServiceConfig::NTPServer, servers[0]),
                        Set(&cAmbNetworkServiceConfig::NTPServer2, servers.size() > 1 ? servers[1] : std::string()));
}

// ---------------------------------------------------------------------------
// DHCP client: rejected DHCP servers
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetRejectList(kIPv4Reject, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetRejectList(kIPv4Reject, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DHCPRejectedServersGet(SaHpiSessionIdT, SaHpiTextBufferT* Out1) {
  return GetRejectList(kIPv6Reject, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetRejectList(kIPv6Reject, In1);
}

// ---------------------------------------------------------------------------
// BACnet server
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiBACnetEnableAndDeviceIdGet(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiUint32T* Out2) {
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool enabled = false;
  unsigned deviceId = 0;
  if (!cAmbServiceConfig::GetBacnetEnable(enabled) || !cAmbServiceConfig::GetBacnetDeviceId(deviceId)) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  *Out1 = enabled ? 1 : 0;
  *Out2 = deviceId;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetEnableAndDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                         SaHpiUint32T In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return cAmbServiceConfig::SetBacnetEnableAndDeviceId(In1 != 0, In2, true) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

// The BACnet server stores its own device instance: it takes effect when
// the server next starts.
SaErrorT cAmbHpiGlobal::ambHpiBACnetDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kAmbPrivAdmin)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return cAmbServiceConfig::SetBacnetEnableAndDeviceId(true, In1, false) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetMaxCountsSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                                 SaHpiUint32T In3, SaHpiUint32T In4) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  const SaHpiUint32T counts[] = {In1, In2, In3, In4};
  bool change = false;
  for (SaHpiUint32T count : counts) {
    if (count != kKeepCount && count > kMaxBacnetCount) return SA_ERR_HPI_INVALID_PARAMS;
    change = change || count != kKeepCount;
  }
  if (!change) return SA_OK;
  return StoreServices([&](cAmbNetworkServiceConfig& s) {
    for (size_t i = 0; i < std::size(kBacnetCounts); ++i) {
      if (counts[i] != kKeepCount) s.*kBacnetCounts[i] = static_cast<uint16_t>(counts[i]);
    }
  });
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetMaxCountsGet(SaHpiSessionIdT, SaHpiUint32T* Out1, SaHpiUint32T* Out2,
                                                 SaHpiUint32T* Out3, SaHpiUint32T* Out4) {
  SaHpiUint32T* outs[] = {Out1, Out2, Out3, Out4};
  for (size_t i = 0; i < std::size(kBacnetCounts); ++i) {
    if (outs[i] != nullptr) *outs[i] = StoredValue(kBacnetCounts[i]);
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Lua parameters (the global section)
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiLuaConfigurationGet(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiUint32T* Out2) {
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  *Out1 = g_AmbConfig.Global.Lua.LuaEnabled ? 1 : 0;
  *Out2 = static_cast<SaHpiUint32T>(g_AmbConfig.Global.Lua.ExecutionTimeout);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiLuaConfigurationSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2) {
  if (!HasPrivilege(SessionId, kPrivChangeIpdu)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (In2 == 0 || In2 > kMaxLuaTimeoutMs) return SA_ERR_HPI_INVALID_PARAMS;
  const bool saved = amb::CfgChangeSaved(&cAmbConfig::Global, &cAmbConfig::SaveGlobal, [&](cAmbGlobalConfig& g) {
    g.Lua.LuaEnabled = In1 != 0;
    g.Lua.ExecutionTimeout = static_cast<int32_t>(In2);
  });
  return saved ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}
