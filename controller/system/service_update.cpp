// The whole "network_services" section brought into the service files in
// one pass (the configuration applier's step after a restore): what differs
// from the files is edited and its service restarted once; the NTP server
// lines and the DHCP reject lists are written every time.
#include <unistd.h>

#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "controller/config/config_store.h"
#include "controller/system/service_config.h"

namespace {

constexpr const char* kSshMarker = "/etc/ssh/sshd_not_to_be_run";
constexpr const char* kNtpMarker = "/etc/ntp_not_to_be_run";
constexpr const char* kNtpDhcpMarker = "/etc/dont_use_dhcp_ntp";
constexpr const char* kDhclient6Conf = "/etc/dhcp/dhclient6.conf";

// The SSH option bits the method of the section decides: public key (0x1)
// and password through challenge-response (0x8).
constexpr unsigned kSshMethodBits = 0x9;
unsigned SshMethodBits(int method) {
  switch (method) {
    case AMB_SSH_AUTH_PASSWORD_ONLY: return 0x8;
    case AMB_SSH_AUTH_PUBLIC_KEY_ONLY: return 0x1;
    case AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY: return 0x9;
    default: return 0;
  }
}

}  // namespace

bool cAmbServiceConfig::UpdateFromConfig(const cAmbNetworkServiceConfig& s) {
  bool ok = true;
  const auto step = [&ok](bool applied) { ok = ok && applied; };

  unsigned port = 0;
  if (!GetHttpPort(port) || port != static_cast<unsigned>(s.HTTPPort)) step(SetHttpPort(s.HTTPPort, true));
  if (!GetHttpsPort(port) || port != static_cast<unsigned>(s.HTTPSPort)) step(SetHttpsPort(s.HTTPSPort, true));

  bool enabled = false;
  if (!GetTelnetEnable(enabled) || !GetTelnetPort(port) || enabled != s.TelnetEnable ||
      port != static_cast<unsigned>(s.TelnetPort)) {
    step(SetTelnetEnableAndPort(s.TelnetEnable, s.TelnetPort, true));
  }

  unsigned methods = 0;
  const bool sshEnabled = !MarkerPresent(kSshMarker);
  GetSshPort(port);
  GetSshAuthMethods(methods);
  const unsigned wanted = SshMethodBits(s.SSHAuthMethod);
  if (sshEnabled != s.SSHEnable || port != static_cast<unsigned>(s.SSHPort) || (methods & kSshMethodBits) != wanted) {
    // One restart of the server, by the second call.
    step(SetSshAuthMethods((methods & ~kSshMethodBits) | wanted, false));
    step(SetSshEnableAndPort(s.SSHEnable, s.SSHPort, true));
  }

  // Strings and communities are written without a restart; a change of
  // them takes effect through a full stop and start of the agent.
  bool snmpChanged = false;
  struct SysString {
    const char* name;
    const std::string& value;
  };
  for (const SysString& sys : {SysString{"sysName", s.SNMPSysName}, SysString{"sysContact", s.SNMPSysContact},
                               SysString{"sysLocation", s.SNMPSysLocation}}) {
    std::string current;
    GetSnmpSysString(sys.name, current);
    if (current == sys.value) continue;
    const bool set = SetSnmpSysString(sys.name, sys.value, false);
    snmpChanged = snmpChanged || set;
    step(set);
  }
  struct Community {
    const char* securityName;
    const char* defaultCommunity;
    const std::string& value;
  };
  for (const Community& c : {Community{"CommRO", "vellum", s.SNMPReadCommunity},
                             Community{"CommRW", "harbour", s.SNMPWriteCommunity}}) {
    std::string current;
    GetSnmpCommunity(c.securityName, current, c.defaultCommunity);
    if (current == c.value) continue;
    const bool set = SetSnmpCommunity(c.securityName, c.value, false);
    snmpChanged = snmpChanged || set;
    step(set);
  }
  if (snmpChanged) {
    SetSnmpEnable(false, false, true);
    if (s.SNMPEnable) SetSnmpEnable(true, s.SNMPv1v2Enable, true);
  } else {
    SetSnmpEnable(s.SNMPEnable, s.SNMPv1v2Enable, true);
  }

  std::vector<std::string> servers;
  for (const std::string* server : {&s.NTPServer, &s.NTPServer2}) {
    if (!server->empty()) servers.push_back(*server);
  }
  bool ntpRestart = false;
  if (!servers.empty()) {
    ntpRestart = SetNtpServers(servers, true, true);
    step(ntpRestart);
  }
  if (s.NTPFromDHCPEnable) {
    if (MarkerPresent(kNtpDhcpMarker)) step(SetNtpDhcpEnable(true, true));
    step(SetNtpEnable(s.NTPEnable, true));
  } else {
    if (!MarkerPresent(kNtpDhcpMarker)) step(SetNtpDhcpEnable(false, true));
    if (ntpRestart || MarkerPresent(kNtpMarker) == s.NTPEnable) step(SetNtpEnable(s.NTPEnable, true));
  }

  step(SetDHCPRejectedServers(s.DHCPv4RejectedServers, false, true));
  if (!s.DHCPv6RejectedServers.empty() || access(amb::SysPath(kDhclient6Conf).c_str(), F_OK) == 0) {
    step(SetDHCPRejectedServers(s.DHCPv6RejectedServers, true, true));
  }
  return ok;
}
