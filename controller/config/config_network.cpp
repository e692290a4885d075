// Network and service sections: defaults, reading and writing.
#include "controller/config/config_network.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <type_traits>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/eal_log.h"

using json = AmbJson;
using amb::CfgIEquals;
using amb::CfgRead;

namespace {

// Returns a member as a temporary, for texts and flags that are mapped to a code before they are
// stored. type_identity_t keeps the last parameter out of template deduction, so T comes only from
// the explicit argument and a literal such as "Auto" converts to std::string.
template <class T>
T Get(const json& j, const char* key, const std::type_identity_t<T>& absent) {
  T value{};
  CfgRead(j, key, value, absent);
  return value;
}

}  // namespace

// These constants have external linkage only because the header declares them extern first; a
// const at namespace scope is otherwise local to its file. SetDefaults uses the three mail texts,
// and Load uses all four for missing keys.
const char* const kAmbDefaultSmtpOwnAddress = "admin@localhost";
const char* const kAmbDefaultSmtpServer = "localhost";
const char* const kAmbDefaultSmtpRecipients = "root@localhost";
const char* const kAmbDefaultSnmpSysContact = "Root <root@localhost>";

// ---------------------------------------------------------------------------
// BACnet device instance

int32_t BacnetDeviceIdFromMac(const uint8_t mac[6]) {
  // Keeps the low six bits of the fourth byte and all of the last two, 22 bits together. For an
  // address ending in F3:44:55, 0xF3 & 0x3F is 0x33, giving 0x334455, or 3359829. The mask also
  // keeps the result positive in an int32_t.
  return static_cast<int32_t>((static_cast<uint32_t>(mac[3] & 0x3F) << 16) |
                              (static_cast<uint32_t>(mac[4]) << 8) | mac[5]);
}

// The datagram socket serves only as a handle for the ioctl; nothing is sent through it. Both
// failure paths return the fixed fallback, so callers get a number in every case and cannot see an
// error.
int32_t GetDefaultBacnetDeviceId() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0x7FFFFF;
  struct ifreq ifr;
  // Zeroing the structure and copying at most IFNAMSIZ - 1 bytes keeps the interface name
  // terminated.
  memset(&ifr, 0, sizeof ifr);
  strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFHWADDR, &ifr) < 0) {
    // Saved at once, because the logging and close calls below may change errno.
    const int err = errno;
    eal_log(EAL_ZONE_WARNING, "SIOCGIFHWADDR failed on \"eth0\", errno=%d (%s)\n", err,
            strerror(err));
    close(fd);
    return 0x7FFFFF;
  }
  close(fd);
  uint8_t mac[6];
  // For an Ethernet interface the hardware address is the first six bytes of sa_data.
  memcpy(mac, ifr.ifr_hwaddr.sa_data, sizeof mac);
  return BacnetDeviceIdFromMac(mac);
}

// ---------------------------------------------------------------------------
// cAmbNetworkConfig

void cAmbNetworkConfig::ModeSpeed::SetDefaults() {
  AutoNegotiation = 1;
  FullDuplex = 1;
  Speed = 100;
}

// On failure some fields may already be changed; cAmbNetworkConfig::Load then resets the whole
// record with SetDefaults.
bool cAmbNetworkConfig::ModeSpeed::Load(const json& j) {
  try {
    amb::CfgRequireObject(j);
    // A missing key means automatic, but any present text other than "Auto" means manual. Duplex
    // works the same way with "Full".
    AutoNegotiation = CfgIEquals(Get<std::string>(j, "Mode", "Auto"), "Auto") ? 1 : 0;
    FullDuplex = CfgIEquals(Get<std::string>(j, "Duplex", "Full"), "Full") ? 1 : 0;
    CfgRead(j, "Speed", Speed, 100);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbNetworkConfig::ModeSpeed::Load: %s\n",
            e.what());
    return false;
  }
}

void to_json(json& j, const cAmbNetworkConfig::ModeSpeed& m) {
  j = json::object();
  // Manual mode is written as an empty string, not left out: Load takes a missing "Mode" as
  // "Auto", so dropping the key would turn negotiation back on. Any text that does not match
  // "Auto" reads back as 0.
  j["Mode"] = m.AutoNegotiation ? "Auto" : "";
  j["Duplex"] = m.FullDuplex ? "Full" : "Half";
  j["Speed"] = m.Speed;
}

// The scalar values here match the ones Load passes for missing keys, so keep the two lists in
// step.
void cAmbNetworkConfig::SetDefaults() {
  InterfaceModeAndSpeed.SetDefaults();
  UseDHCPv4 = true;
  IPv4Address.clear();
  IPv4Netmask.clear();
  IPv4Gateway.clear();
  UseDHCPv6DHCP = false;
  UseDHCPv6Auto = true;
  IPv6AddressList.clear();
  IPv6GatewayAddress.clear();
  IPv4DNSServers.clear();
  IPv6DNSServers.clear();
  DNSPreference = 0;
  DefaultDomain.clear();
  DomainSearchPath.clear();
}

bool cAmbNetworkConfig::Load(const json& j) {
  try {
    amb::CfgRequireObject(j);
    // The one required key. at() throws when it is missing and get() when it is not a string, and
    // the load then fails before any other field is touched.
    Name = j.at("Name").get<std::string>();
    auto ms = j.find("InterfaceModeAndSpeed");
    // A missing or unreadable record falls back to the defaults as a whole and does not make the
    // interface fail to load.
    if (ms == j.end() || !InterfaceModeAndSpeed.Load(*ms)) InterfaceModeAndSpeed.SetDefaults();
    CfgRead(j, "UseDHCPv4", UseDHCPv4, true);
    CfgRead(j, "IPv4Address", IPv4Address, "");
    CfgRead(j, "IPv4Netmask", IPv4Netmask, "");
    CfgRead(j, "IPv4Gateway", IPv4Gateway, "");
    CfgRead(j, "UseDHCPv6DHCP", UseDHCPv6DHCP, false);
    CfgRead(j, "UseDHCPv6Auto", UseDHCPv6Auto, true);
    CfgRead(j, "IPv6AddressList", IPv6AddressList);
    CfgRead(j, "IPv6GatewayAddress", IPv6GatewayAddress, "");
    CfgRead(j, "IPv4DNSServers", IPv4DNSServers);
    CfgRead(j, "IPv6DNSServers", IPv6DNSServers);
    bool ok = true;
    // Unlike the mode and duplex texts, this is compared exactly, with two spellings for each
    // choice. "IPV6" gives 1, but "ipv6" is logged, stored as 0 and makes the result false. The
    // domain fields after it are still read.
    const std::string pref = Get<std::string>(j, "DNSPreference", "IPv4");
    if (pref == "IPv4" || pref == "IPV4") {
      DNSPreference = 0;
    } else if (pref == "IPv6" || pref == "IPV6") {
      DNSPreference = 1;
    } else {
      DNSPreference = 0;
      eal_log(EAL_ZONE_ERROR, "cAmbNetworkConfig::Load: Incorrect DNS Preference value: %s\n",
              pref.c_str());
      ok = false;
    }
    CfgRead(j, "DefaultDomain", DefaultDomain, "");
    CfgRead(j, "DomainSearchPath", DomainSearchPath, "");
    return ok;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbNetworkConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbNetworkConfig& n) {
  j = json::object();
  j["Name"] = n.Name;
  j["InterfaceModeAndSpeed"] = n.InterfaceModeAndSpeed;
  j["UseDHCPv4"] = n.UseDHCPv4;
  j["IPv4Address"] = n.IPv4Address;
  j["IPv4Netmask"] = n.IPv4Netmask;
  j["IPv4Gateway"] = n.IPv4Gateway;
  j["UseDHCPv6DHCP"] = n.UseDHCPv6DHCP;
  j["UseDHCPv6Auto"] = n.UseDHCPv6Auto;
  j["IPv6AddressList"] = n.IPv6AddressList;
  j["IPv6GatewayAddress"] = n.IPv6GatewayAddress;
  j["IPv4DNSServers"] = n.IPv4DNSServers;
  j["IPv6DNSServers"] = n.IPv6DNSServers;
  // Every value other than 1 is written as IPv4, in a spelling Load accepts.
  j["DNSPreference"] = n.DNSPreference == 1 ? "IPv6" : "IPv4";
  // Empty domain texts are left out; Load gives an empty string for a missing key.
  if (!n.DefaultDomain.empty()) j["DefaultDomain"] = n.DefaultDomain;
  if (!n.DomainSearchPath.empty()) j["DomainSearchPath"] = n.DomainSearchPath;
}

// ---------------------------------------------------------------------------
// cAmbNetworkServiceConfig

void cAmbNetworkServiceConfig::SetDefaults() {
  // Not the same set as the values Load uses for missing keys. For example SSHAuthMethod is
  // password only here but password or public key there, and SNMPSysLocation is empty here but
  // "Unknown" there. A fresh object therefore differs from one loaded from an empty record.
  HTTPPort = 80;
  HTTPSPort = 443;
  UseHTTPSOnly = false;
  TelnetEnable = false;
  TelnetPort = 23;
  SSHEnable = true;
  SSHPort = 22;
  SSHAuthMethod = AMB_SSH_AUTH_PASSWORD_ONLY;
  SMTPOwnAddress = kAmbDefaultSmtpOwnAddress;
  SMTPServer = kAmbDefaultSmtpServer;
  SMTPDefaultRecipients = kAmbDefaultSmtpRecipients;
  SNMPv1v2Enable = false;
  SNMPEnable = true;
  SNMPReadCommunity = "vellum";
  SNMPWriteCommunity = "harbour";
  SNMPSysContact.clear();
  SNMPSysName.clear();
  SNMPSysLocation.clear();
  SNMPTrapProtocolV2 = false;
  SNMPTrapDestination = "127.0.0.1";
  NTPEnable = false;
  NTPFromDHCPEnable = false;
  NTPServer.clear();
  NTPServer2.clear();
  DHCPv4RejectedServers.clear();
  DHCPv6RejectedServers.clear();
  BACnetEnable = false;
  // The constructor calls SetDefaults, so creating even a temporary of this type opens a socket
  // and queries eth0, and may log a warning.
  BACnetDeviceId = GetDefaultBacnetDeviceId();
  BACnetMaxCalendars = 0;
  BACnetMaxSchedules = 0;
  BACnetMaxNotificationClasses = 0;
  BACnetMaxTrendlogs = 0;
  RedFishEnable = false;
  RedFishPortNumber = 4788;
}

bool cAmbNetworkServiceConfig::Load(const json& j) {
  try {
    amb::CfgRequireObject(j);
    // Cleared only by an unknown SSH method; the remaining fields are read all the same. An
    // exception returns false at once, with later fields unchanged.
    bool ok = true;
    CfgRead(j, "HTTPPort", HTTPPort, 80);
    CfgRead(j, "HTTPSPort", HTTPSPort, 443);
    CfgRead(j, "UseHTTPSOnly", UseHTTPSOnly, false);
    CfgRead(j, "TelnetEnable", TelnetEnable, true);
    CfgRead(j, "TelnetPort", TelnetPort, 23);
    CfgRead(j, "SSHEnable", SSHEnable, true);
    CfgRead(j, "SSHPort", SSHPort, 22);
    // A missing key and an unknown text end differently: the first gives password or public key,
    // the second is logged, falls back to password only and makes the result false.
    const std::string method = Get<std::string>(j, "SSHAuthMethod", "PasswordOrPublicKey");
    if (CfgIEquals(method, "PasswordOnly")) {
      SSHAuthMethod = AMB_SSH_AUTH_PASSWORD_ONLY;
    } else if (CfgIEquals(method, "PublicKeyOnly")) {
      SSHAuthMethod = AMB_SSH_AUTH_PUBLIC_KEY_ONLY;
    } else if (CfgIEquals(method, "PasswordOrPublicKey")) {
      SSHAuthMethod = AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY;
    } else {
      SSHAuthMethod = AMB_SSH_AUTH_PASSWORD_ONLY;
      eal_log(EAL_ZONE_ERROR,
              "cAmbNetworkServiceConfig::Load: Incorrect SSH Auth Method value: %s\n",
              method.c_str());
      ok = false;
    }
    CfgRead(j, "SMTPOwnAddress", SMTPOwnAddress, kAmbDefaultSmtpOwnAddress);
    CfgRead(j, "SMTPServer", SMTPServer, kAmbDefaultSmtpServer);
    CfgRead(j, "SMTPDefaultRecipients", SMTPDefaultRecipients, kAmbDefaultSmtpRecipients);
    CfgRead(j, "SNMPv1v2Enable", SNMPv1v2Enable, false);
    CfgRead(j, "SNMPEnable", SNMPEnable, true);
    CfgRead(j, "SNMPReadCommunity", SNMPReadCommunity, "vellum");
    CfgRead(j, "SNMPWriteCommunity", SNMPWriteCommunity, "harbour");
    CfgRead(j, "SNMPSysContact", SNMPSysContact, kAmbDefaultSnmpSysContact);
    CfgRead(j, "SNMPSysName", SNMPSysName, "");
    CfgRead(j, "SNMPSysLocation", SNMPSysLocation, "Unknown");
    CfgRead(j, "SNMPTrapProtocolV2", SNMPTrapProtocolV2, false);
    CfgRead(j, "SNMPTrapDestination", SNMPTrapDestination, "127.0.0.1");
    CfgRead(j, "NTPEnable", NTPEnable, true);
    CfgRead(j, "NTPFromDHCPEnable", NTPFromDHCPEnable, true);
    CfgRead(j, "NTPServer", NTPServer, "127.127.1.0");
    // No key is read for the second server, so a reload drops one that was set in memory.
    NTPServer2.clear();
    CfgRead(j, "DHCPv4RejectedServers", DHCPv4RejectedServers, "");
    CfgRead(j, "DHCPv6RejectedServers", DHCPv6RejectedServers, "");
    CfgRead(j, "BACnetEnable", BACnetEnable, false);
    // Looked up by hand so that the hardware query runs only when the key is missing. Passed to
    // CfgRead as a default argument, it would run on every load.
    auto id = j.find("BACnetDeviceId");
    if (id == j.end()) {
      BACnetDeviceId = GetDefaultBacnetDeviceId();
    } else {
      amb::CfgConvert(*id, BACnetDeviceId, "BACnetDeviceId");
    }
    CfgRead(j, "BACnetMaxCalendars", BACnetMaxCalendars, 0);
    CfgRead(j, "BACnetMaxSchedules", BACnetMaxSchedules, 0);
    CfgRead(j, "BACnetMaxNotificationClasses", BACnetMaxNotificationClasses, 0);
    CfgRead(j, "BACnetMaxTrendlogs", BACnetMaxTrendlogs, 0);
    CfgRead(j, "RedFishEnable", RedFishEnable, false);
    CfgRead(j, "RedFishPortNumber", RedFishPortNumber, 4788);
    return ok;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbNetworkServiceConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbNetworkServiceConfig& s) {
  j = json::object();
  j["HTTPPort"] = s.HTTPPort;
  j["HTTPSPort"] = s.HTTPSPort;
  j["UseHTTPSOnly"] = s.UseHTTPSOnly;
  j["TelnetEnable"] = s.TelnetEnable;
  j["TelnetPort"] = s.TelnetPort;
  j["SSHEnable"] = s.SSHEnable;
  j["SSHPort"] = s.SSHPort;
  // A code outside the three known ones is written as "PasswordOnly", the same fallback Load uses
  // for an unknown text.
  j["SSHAuthMethod"] = s.SSHAuthMethod == AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY ? "PasswordOrPublicKey"
                       : s.SSHAuthMethod == AMB_SSH_AUTH_PUBLIC_KEY_ONLY     ? "PublicKeyOnly"
                                                                             : "PasswordOnly";
  j["SMTPOwnAddress"] = s.SMTPOwnAddress;
  j["SMTPServer"] = s.SMTPServer;
  j["SMTPDefaultRecipients"] = s.SMTPDefaultRecipients;
  j["SNMPv1v2Enable"] = s.SNMPv1v2Enable;
  j["SNMPEnable"] = s.SNMPEnable;
  j["SNMPReadCommunity"] = s.SNMPReadCommunity;
  j["SNMPWriteCommunity"] = s.SNMPWriteCommunity;
  j["SNMPSysContact"] = s.SNMPSysContact;
  j["SNMPSysName"] = s.SNMPSysName;
  j["SNMPSysLocation"] = s.SNMPSysLocation;
  j["SNMPTrapProtocolV2"] = s.SNMPTrapProtocolV2;
  j["SNMPTrapDestination"] = s.SNMPTrapDestination;
  j["NTPEnable"] = s.NTPEnable;
  j["NTPFromDHCPEnable"] = s.NTPFromDHCPEnable;
  j["NTPServer"] = s.NTPServer;
  // Empty lists are left out, since a missing key loads as empty.
  if (!s.DHCPv4RejectedServers.empty()) j["DHCPv4RejectedServers"] = s.DHCPv4RejectedServers;
  if (!s.DHCPv6RejectedServers.empty()) j["DHCPv6RejectedServers"] = s.DHCPv6RejectedServers;
  j["BACnetEnable"] = s.BACnetEnable;
  // Written even when it came from the hardware address, so after a save and reload the number
  // stays fixed although eth0's address may change.
  j["BACnetDeviceId"] = s.BACnetDeviceId;
  // Zero limits are left out of the file and come back as 0 from Load.
  if (s.BACnetMaxCalendars != 0) j["BACnetMaxCalendars"] = s.BACnetMaxCalendars;
  if (s.BACnetMaxSchedules != 0) j["BACnetMaxSchedules"] = s.BACnetMaxSchedules;
  if (s.BACnetMaxNotificationClasses != 0) {
    j["BACnetMaxNotificationClasses"] = s.BACnetMaxNotificationClasses;
  }
  if (s.BACnetMaxTrendlogs != 0) j["BACnetMaxTrendlogs"] = s.BACnetMaxTrendlogs;
  j["RedFishEnable"] = s.RedFishEnable;
  j["RedFishPortNumber"] = s.RedFishPortNumber;
}

// ---------------------------------------------------------------------------
// cAmbLDAPConfig

void cAmbLDAPConfig::SetDefaults() { *this = cAmbLDAPConfig(); }

bool cAmbLDAPConfig::Load(const json& j) {
  try {
    amb::CfgRequireObject(j);
    // An unknown server type clears this without stopping the load, so the connection and search
    // fields below are still filled in.
    bool ok = true;
    CfgRead(j, "Enable", Enable, false);
    CfgRead(j, "Server", Server, "");
    // Both a missing key and an unknown text give 0, but only the unknown text is logged and
    // reported as a failure.
    const std::string type = Get<std::string>(j, "ServerType", "OpenLDAP");
    if (CfgIEquals(type, "OpenLDAP")) {
      ServerType = 0;
    } else if (CfgIEquals(type, "ActiveDirectory")) {
      ServerType = 1;
    } else {
      ServerType = 0;
      eal_log(EAL_ZONE_ERROR, "cAmbLDAPConfig::Load: Incorrect LDAP Server type: %s\n",
              type.c_str());
      ok = false;
    }
    CfgRead(j, "UseSSL", UseSSL, false);
    CfgRead(j, "SSLPort", SSLPort, 0);
    CfgRead(j, "ServerCertificate", ServerCertificate, "");
    // A record without this key loads as true, while SetDefaults gives false.
    CfgRead(j, "UseAnonymous", UseAnonymous, true);
    CfgRead(j, "BindDN", BindDN, "");
    CfgRead(j, "BindPassword", BindPassword, "");
    CfgRead(j, "SearchBaseDN", SearchBaseDN, "");
    CfgRead(j, "LoginAttribute", LoginAttribute, "");
    CfgRead(j, "UserEntryObjectClass", UserEntryObjectClass, "");
    CfgRead(j, "UserSearchSubfilter", UserSearchSubfilter, "");
    CfgRead(j, "ExtraConfigOptions", ExtraConfigOptions, "");
    CfgRead(j, "ServerCertificateContent", ServerCertificateContent, "");
    return ok;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbLDAPConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbLDAPConfig& l) {
  j = json::object();
  j["Enable"] = l.Enable;
  j["Server"] = l.Server;
  // Only 1 is written as Active Directory; other codes become "OpenLDAP", in line with the
  // fallback in Load.
  j["ServerType"] = l.ServerType == 1 ? "ActiveDirectory" : "OpenLDAP";
  j["UseSSL"] = l.UseSSL;
  j["SSLPort"] = l.SSLPort;
  j["ServerCertificate"] = l.ServerCertificate;
  j["UseAnonymous"] = l.UseAnonymous;
  j["BindDN"] = l.BindDN;
  j["BindPassword"] = l.BindPassword;
  j["SearchBaseDN"] = l.SearchBaseDN;
  j["LoginAttribute"] = l.LoginAttribute;
  j["UserEntryObjectClass"] = l.UserEntryObjectClass;
  j["UserSearchSubfilter"] = l.UserSearchSubfilter;
  j["ExtraConfigOptions"] = l.ExtraConfigOptions;
  j["ServerCertificateContent"] = l.ServerCertificateContent;
}

// ---------------------------------------------------------------------------
// cAmbSNMPv3UserConfig

bool cAmbSNMPv3UserConfig::SNMPv3UserParams::Load(const json& j) {
  try {
    amb::CfgRequireObject(j);
    bool ok = true;
    // Taken through bool because the JSON member is a boolean while the field is a uint8_t holding
    // 0 or 1.
    Enabled = Get<bool>(j, "Enabled", false) ? 1 : 0;
    WriteAccess = Get<bool>(j, "WriteAccess", false) ? 1 : 0;
    // A missing protocol quietly means MD5. An unknown one also gives 0, but is logged and turns
    // the result false, and the rest of the user is still read.
    const std::string auth = Get<std::string>(j, "AuthProtocol", "MD5");
    if (CfgIEquals(auth, "MD5")) {
      AuthProtocol = 0;
    } else if (CfgIEquals(auth, "SHA1")) {
      AuthProtocol = 1;
    } else {
      AuthProtocol = 0;
      eal_log(EAL_ZONE_ERROR,
              "cAmbSNMPv3UserConfig::SNMPv3UserParams::Load: Incorrect SNMPv3 Auth Protocol: %s\n",
              auth.c_str());
      ok = false;
    }
    // Checked apart from the authentication protocol, so one load can report both. "AES128" gives
    // 2, and an unknown text gives 0, no privacy.
    const std::string priv = Get<std::string>(j, "PrivacyProtocol", "None");
    if (CfgIEquals(priv, "DES")) {
      PrivacyProtocol = 1;
    } else if (CfgIEquals(priv, "AES128")) {
      PrivacyProtocol = 2;
    } else if (CfgIEquals(priv, "None")) {
      PrivacyProtocol = 0;
    } else {
      PrivacyProtocol = 0;
      eal_log(EAL_ZONE_ERROR,
              "cAmbSNMPv3UserConfig::SNMPv3UserParams::Load: Incorrect SNMPv3 Privacy Protocol: "
              "%s\n",
              priv.c_str());
      ok = false;
    }
    CfgRead(j, "AuthPassphrase", AuthPassphrase, "");
    CfgRead(j, "PrivacyPassphrase", PrivacyPassphrase, "");
    return ok;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO,
            "Exception caught in cAmbSNMPv3UserConfig::SNMPv3UserParams::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbSNMPv3UserConfig::SNMPv3UserParams& p) {
  j = json::object();
  // The comparison makes the member a JSON boolean rather than a number, which is what Load asks
  // for.
  j["Enabled"] = p.Enabled != 0;
  j["WriteAccess"] = p.WriteAccess != 0;
  j["AuthProtocol"] = p.AuthProtocol == 1 ? "SHA1" : "MD5";
  // 2 and 1 have names of their own; any other code is written as "None".
  j["PrivacyProtocol"] = p.PrivacyProtocol == 2 ? "AES128" : p.PrivacyProtocol == 1 ? "DES" : "None";
  j["AuthPassphrase"] = p.AuthPassphrase;
  j["PrivacyPassphrase"] = p.PrivacyPassphrase;
}

bool cAmbSNMPv3UserConfig::Load(const json& j) {
  // Emptied before anything is checked, so a reload replaces the users instead of merging with
  // them.
  Users.clear();
  try {
    // Null and an empty array both mean no users and succeed. A non-empty array goes on to the
    // object check.
    if (j.is_null() || (j.is_array() && j.empty())) return true;
    amb::CfgRequireObject(j);
    // The index operator creates the user with default parameters before its Load runs, and that
    // call's result is not used. A user rejected before its first field therefore stays in the map
    // with Enabled 0, and this function still returns true.
    for (auto it = j.begin(); it != j.end(); ++it) {
      // A user whose parameters fail keeps what was read and stays.
      Users[it.key()].Load(it.value());
    }
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbSNMPv3UserConfig::Load: %s\n", e.what());
    // Drops the users read so far, so a failure here never leaves part of a list.
    Users.clear();
    return false;
  }
}

void to_json(json& j, const cAmbSNMPv3UserConfig& u) {
  j = json::object();
  // The assignment converts params through the SNMPv3UserParams overload of to_json above. With no
  // users the result is an empty object, not null.
  for (const auto& [name, params] : u.Users) j[name] = params;
}

// The loaded flag is ignored: an empty list gets the entry whether the section failed or really
// held nothing. A list with at least one interface is left alone, even when none is named "eth0".
void AmbConfigListLoaded(std::vector<cAmbNetworkConfig>& list, bool /*loaded*/) {
  if (!list.empty()) return;
  cAmbNetworkConfig eth0;
  eth0.SetDefaults();
  eth0.Name = "eth0";
  list.push_back(std::move(eth0));
}
