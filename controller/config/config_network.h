// Network and service sections of the configuration: "network" (one record
// per network interface), "network_services", "ldap" and "snmpv3_users".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controller/config/config_json.h"

// One network interface ("network" list element).
struct cAmbNetworkConfig {
  struct ModeSpeed {
    uint8_t AutoNegotiation = 1;  // "Mode": "Auto" (any case) or anything else
    uint8_t FullDuplex = 1;       // "Duplex": "Full" (any case) or half
    int32_t Speed = 100;          // Mbit/s as ethtool counts it

    void SetDefaults();
    bool Load(const AmbJson& j);
  };

  std::string Name;
  ModeSpeed InterfaceModeAndSpeed;
  bool UseDHCPv4 = true;
  std::string IPv4Address;
  std::string IPv4Netmask;
  std::string IPv4Gateway;
  bool UseDHCPv6DHCP = false;
  bool UseDHCPv6Auto = true;
  std::vector<std::string> IPv6AddressList;
  std::string IPv6GatewayAddress;
  std::vector<std::string> IPv4DNSServers;
  std::vector<std::string> IPv6DNSServers;
  uint8_t DNSPreference = 0;  // 0 IPv4 first, 1 IPv6 first
  std::string DefaultDomain;
  std::string DomainSearchPath;

  // Every field to its default; the name is left alone.
  void SetDefaults();
  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbNetworkConfig::ModeSpeed& m);
void to_json(AmbJson& j, const cAmbNetworkConfig& n);

// SSH authentication methods.
enum : int32_t {
  AMB_SSH_AUTH_PASSWORD_ONLY = 1,
  AMB_SSH_AUTH_PUBLIC_KEY_ONLY = 2,
  AMB_SSH_AUTH_PASSWORD_OR_PUBLIC_KEY = 3,
};

// Network services ("network_services"). The section holds the SNMP
// communities: its file is kept private to root.
struct cAmbNetworkServiceConfig {
  int32_t HTTPPort = 80;
  int32_t HTTPSPort = 443;
  bool UseHTTPSOnly = false;
  bool TelnetEnable = false;
  int32_t TelnetPort = 23;
  bool SSHEnable = true;
  int32_t SSHPort = 22;
  int32_t SSHAuthMethod = AMB_SSH_AUTH_PASSWORD_ONLY;
  std::string SMTPOwnAddress;
  std::string SMTPServer;
  std::string SMTPDefaultRecipients;
  bool SNMPv1v2Enable = false;
  bool SNMPEnable = true;
  std::string SNMPReadCommunity;
  std::string SNMPWriteCommunity;
  std::string SNMPSysContact;
  std::string SNMPSysName;
  std::string SNMPSysLocation;
  bool SNMPTrapProtocolV2 = false;
  std::string SNMPTrapDestination;
  bool NTPEnable = false;
  bool NTPFromDHCPEnable = false;
  std::string NTPServer;
  std::string NTPServer2;  // set by the NTP servers call only; never stored
  std::string DHCPv4RejectedServers;
  std::string DHCPv6RejectedServers;
  bool BACnetEnable = false;
  int32_t BACnetDeviceId = 0;
  uint16_t BACnetMaxCalendars = 0;
  uint16_t BACnetMaxSchedules = 0;
  uint16_t BACnetMaxNotificationClasses = 0;
  uint16_t BACnetMaxTrendlogs = 0;
  bool RedFishEnable = false;
  uint16_t RedFishPortNumber = 4788;

  cAmbNetworkServiceConfig() { SetDefaults(); }
  void SetDefaults();
  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbNetworkServiceConfig& s);

// Texts of the local mail and SNMP defaults.
extern const char* const kAmbDefaultSmtpOwnAddress;
extern const char* const kAmbDefaultSmtpServer;
extern const char* const kAmbDefaultSmtpRecipients;
extern const char* const kAmbDefaultSnmpSysContact;

// LDAP login of device users ("ldap"). Holds the bind password: its file is
// kept private to root.
struct cAmbLDAPConfig {
  bool Enable = false;
  std::string Server;
  int32_t ServerType = 0;  // 0 OpenLDAP, 1 Active Directory
  bool UseSSL = false;
  int32_t SSLPort = 0;
  std::string ServerCertificate;
  bool UseAnonymous = false;
  std::string BindDN;
  std::string BindPassword;
  std::string SearchBaseDN;
  std::string LoginAttribute;
  std::string UserEntryObjectClass;
  std::string UserSearchSubfilter;
  std::string ExtraConfigOptions;
  std::string ServerCertificateContent;

  void SetDefaults();
  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbLDAPConfig& l);

// SNMPv3 users ("snmpv3_users"): user name -> parameters. Holds pass
// phrases: its file is kept private to root.
struct cAmbSNMPv3UserConfig {
  struct SNMPv3UserParams {
    uint8_t Enabled = 0;
    uint8_t WriteAccess = 0;
    int32_t AuthProtocol = 0;     // 0 MD5, 1 SHA1
    int32_t PrivacyProtocol = 0;  // 0 none, 1 DES, 2 AES-128
    std::string AuthPassphrase;
    std::string PrivacyPassphrase;

    bool Load(const AmbJson& j);
  };

  std::map<std::string, SNMPv3UserParams> Users;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbSNMPv3UserConfig::SNMPv3UserParams& p);
void to_json(AmbJson& j, const cAmbSNMPv3UserConfig& u);

// The default BACnet device instance: the low 22 bits of the last three bytes
// of eth0's hardware address, 0x7FFFFF when it cannot be read.
int32_t GetDefaultBacnetDeviceId();
// The same from a given six-byte hardware address.
int32_t BacnetDeviceIdFromMac(const uint8_t mac[6]);

// After the "network" list loaded: with no interface at all, one interface
// "eth0" with the defaults (in memory only, until the section is saved).
void AmbConfigListLoaded(std::vector<cAmbNetworkConfig>& list, bool loaded);
