// Network and service sections: defaults with and without a file, round trips
// of realistic files, and the reading rules' edge cases.
#include <string>

#include "controller/config/tests/cfgstore_fixture.h"

namespace cfgstore {
namespace {

// Checks how the network, services, LDAP and SNMPv3 sections turn files into records and back. A
// case writes a section file, loads the whole store into the shared cfg_, looks at values and log
// counts, and often saves to compare the exact text. Two sets of defaults are in play: one for a
// section without a file, and another for keys absent from a file that exists. Log counts add up
// over loads, so cases clear the log before a step whose messages they count afresh. The last test
// needs no store and checks the device id arithmetic directly.
class NetworkSectionTest : public SectionStoreTest {};

TEST_F(NetworkSectionTest, NoFilesGiveRecordDefaults) {
  LoadAll();
  // The interface list is not left empty without a file: it gets one default entry, eth0.
  ASSERT_EQ(cfg_.Network.size(), 1u);
  const cAmbNetworkConfig& eth0 = cfg_.Network[0];
  EXPECT_EQ(eth0.Name, "eth0");
  EXPECT_TRUE(eth0.InterfaceModeAndSpeed.AutoNegotiation);
  EXPECT_TRUE(eth0.InterfaceModeAndSpeed.FullDuplex);
  EXPECT_EQ(eth0.InterfaceModeAndSpeed.Speed, 100);
  EXPECT_TRUE(eth0.UseDHCPv4);
  EXPECT_TRUE(eth0.UseDHCPv6Auto);
  EXPECT_FALSE(eth0.UseDHCPv6DHCP);

  const cAmbNetworkServiceConfig& s = cfg_.NetworkServices;
  // These are the values for a missing file. An existing file that lacks the same keys gives other
  // ones, such as Telnet and NTP enabled, as the next case shows.
  EXPECT_FALSE(s.TelnetEnable);
  EXPECT_FALSE(s.NTPEnable);
  EXPECT_FALSE(s.NTPFromDHCPEnable);
  EXPECT_EQ(s.NTPServer, "");
  EXPECT_EQ(s.SNMPSysContact, "");
  EXPECT_EQ(s.SNMPSysLocation, "");
  EXPECT_EQ(s.SSHAuthMethod, AMB_SSH_AUTH_PASSWORD_ONLY);
  EXPECT_EQ(s.SNMPReadCommunity, "vellum");
  EXPECT_EQ(s.SNMPWriteCommunity, "harbour");
  EXPECT_EQ(s.RedFishPortNumber, 4788);
  // The default id can differ between machines, so it is compared with the function's result and
  // not with a literal.
  EXPECT_EQ(s.BACnetDeviceId, GetDefaultBacnetDeviceId());

  EXPECT_FALSE(cfg_.LDAP.UseAnonymous);
  EXPECT_EQ(cfg_.LDAP.ServerType, 0);
  EXPECT_TRUE(cfg_.SNMPv3Users.Users.empty());
  // Loading writes nothing.
  EXPECT_TRUE(Files().empty());
}

TEST_F(NetworkSectionTest, EmptyObjectSavesBackPresentFileDefaults) {
  // An empty object counts as a present file, so absent keys take the present-file defaults,
  // unlike in the case before.
  Write("network_services", "{}");
  LoadAll();
  ASSERT_TRUE(cfg_.SaveNetworkServices());
  // The id is spliced in at run time. BACnet counts and rejected-server lists do not appear,
  // because zero and empty values are not written.
  const std::string expected = std::string(R"({
    "BACnetDeviceId": )") + std::to_string(GetDefaultBacnetDeviceId()) +
                               R"(,
    "BACnetEnable": false,
    "HTTPPort": 80,
    "HTTPSPort": 443,
    "NTPEnable": true,
    "NTPFromDHCPEnable": true,
    "NTPServer": "127.127.1.0",
    "RedFishEnable": false,
    "RedFishPortNumber": 4788,
    "SMTPDefaultRecipients": "root@localhost",
    "SMTPOwnAddress": "admin@localhost",
    "SMTPServer": "localhost",
    "SNMPEnable": true,
    "SNMPReadCommunity": "vellum",
    "SNMPSysContact": "Root <root@localhost>",
    "SNMPSysLocation": "Unknown",
    "SNMPSysName": "",
    "SNMPTrapDestination": "127.0.0.1",
    "SNMPTrapProtocolV2": false,
    "SNMPWriteCommunity": "harbour",
    "SNMPv1v2Enable": false,
    "SSHAuthMethod": "PasswordOrPublicKey",
    "SSHEnable": true,
    "SSHPort": 22,
    "TelnetEnable": true,
    "TelnetPort": 23,
    "UseHTTPSOnly": false
})";
  EXPECT_EQ(Read("network_services"), expected);
  // The file holds the SNMP communities.
  EXPECT_EQ(Mode("network_services"), 0600u);
}

TEST_F(NetworkSectionTest, RealisticServicesFileRoundTrips) {
  // The text is already in the form the writer produces, with sorted keys and four-space indent,
  // so the save can be compared with it byte for byte.
  const std::string text = R"({
    "BACnetDeviceId": 4711,
    "BACnetEnable": true,
    "BACnetMaxCalendars": 4,
    "BACnetMaxNotificationClasses": 2,
    "BACnetMaxSchedules": 8,
    "BACnetMaxTrendlogs": 16,
    "DHCPv4RejectedServers": "192.0.2.7",
    "DHCPv6RejectedServers": "2001:db8::7",
    "HTTPPort": 8080,
    "HTTPSPort": 8443,
    "NTPEnable": true,
    "NTPFromDHCPEnable": false,
    "NTPServer": "pool.example.org",
    "RedFishEnable": true,
    "RedFishPortNumber": 4789,
    "SMTPDefaultRecipients": "ops@example.org",
    "SMTPOwnAddress": "pdu7@example.org",
    "SMTPServer": "mail.example.org",
    "SNMPEnable": true,
    "SNMPReadCommunity": "r3ad",
    "SNMPSysContact": "NOC <noc@example.org>",
    "SNMPSysLocation": "Row 4, rack 12",
    "SNMPSysName": "pdu7",
    "SNMPTrapDestination": "192.0.2.50",
    "SNMPTrapProtocolV2": true,
    "SNMPWriteCommunity": "wr1te",
    "SNMPv1v2Enable": true,
    "SSHAuthMethod": "PublicKeyOnly",
    "SSHEnable": true,
    "SSHPort": 2222,
    "TelnetEnable": false,
    "TelnetPort": 23,
    "UseHTTPSOnly": true
})";
  Write("network_services", text);
  LoadAll();
  EXPECT_EQ(cfg_.NetworkServices.SSHAuthMethod, AMB_SSH_AUTH_PUBLIC_KEY_ONLY);
  EXPECT_EQ(cfg_.NetworkServices.BACnetDeviceId, 4711);
  // The second NTP server lives in memory only.
  cfg_.NetworkServices.NTPServer2 = "ntp2.example.org";
  ASSERT_TRUE(cfg_.SaveNetworkServices());
  EXPECT_EQ(Read("network_services"), text);
  LoadAll();
  // The reload replaces the record, so a value that never reached the file is gone.
  EXPECT_EQ(cfg_.NetworkServices.NTPServer2, "");

  // Zero BACnet counts and empty rejected-server lists are left out.
  cfg_.NetworkServices.BACnetMaxCalendars = 0;
  cfg_.NetworkServices.DHCPv4RejectedServers.clear();
  ASSERT_TRUE(cfg_.SaveNetworkServices());
  const std::string saved = Read("network_services");
  EXPECT_EQ(saved.find("BACnetMaxCalendars"), std::string::npos);
  EXPECT_EQ(saved.find("DHCPv4RejectedServers"), std::string::npos);
  // The IPv6 list was not cleared, so it must still be there: omission goes key by key.
  EXPECT_NE(saved.find("DHCPv6RejectedServers"), std::string::npos);
}

TEST_F(NetworkSectionTest, ServicesReadingRules) {
  // A 16-bit count keeps its low bits; a fraction is cut off.
  Write("network_services", R"({"BACnetMaxTrendlogs": 70000, "HTTPPort": 81.9})");
  LoadAll();
  // 70000 does not fit in 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(cfg_.NetworkServices.BACnetMaxTrendlogs, 4464);
  EXPECT_EQ(cfg_.NetworkServices.HTTPPort, 81);

  // Choice words ignore case; an unknown word leaves password only, is
  // logged, and the keys after it are still read.
  Write("network_services", R"({"SSHAuthMethod": "publickeyonly"})");
  LoadAll();
  EXPECT_EQ(cfg_.NetworkServices.SSHAuthMethod, AMB_SSH_AUTH_PUBLIC_KEY_ONLY);
  ClearLog();
  Write("network_services", R"({"SSHAuthMethod": "Negotiate", "SNMPSysName": "late"})");
  LoadAll();
  EXPECT_EQ(cfg_.NetworkServices.SSHAuthMethod, AMB_SSH_AUTH_PASSWORD_ONLY);
  // The name is read after the refused word, so a bad choice does not stop the reading, unlike a
  // wrong JSON type further down.
  EXPECT_EQ(cfg_.NetworkServices.SNMPSysName, "late");
  EXPECT_EQ(Logged("cAmbNetworkServiceConfig::Load: Incorrect SSH Auth Method value: Negotiate"), 1);
  // Although the other keys were taken, an unknown word still makes the load count as failed.
  EXPECT_EQ(Logged("Failed to load network_services data from"), 1);

  // A wrong JSON type stops reading: keys before keep their values, the rest
  // their defaults.
  ClearLog();
  Write("network_services", R"({"HTTPPort": 8000, "TelnetEnable": 1, "TelnetPort": 2323})");
  LoadAll();
  EXPECT_EQ(cfg_.NetworkServices.HTTPPort, 8000);
  // The number 1 is not a boolean, so reading stops here. The key keeps the value of a fresh
  // record, false, and not the present-file default, which is true.
  EXPECT_FALSE(cfg_.NetworkServices.TelnetEnable);
  // The 2323 in the file is never reached.
  EXPECT_EQ(cfg_.NetworkServices.TelnetPort, 23);
  EXPECT_EQ(Logged("Exception caught in cAmbNetworkServiceConfig::Load: "), 1);
}

TEST_F(NetworkSectionTest, NetworkListKeepsGoodInterfaces) {
  Write("network", R"([
    {"Name": "eth0", "UseDHCPv4": false, "IPv4Address": "192.0.2.10",
     "IPv4Netmask": "255.255.255.0", "IPv4Gateway": "192.0.2.1",
     "IPv4DNSServers": ["192.0.2.53", "192.0.2.54"], "IPv6AddressList": ["2001:db8::10/64"],
     "DNSPreference": "IPV6", "DefaultDomain": "example.org",
     "InterfaceModeAndSpeed": {"Mode": "manual", "Duplex": "half", "Speed": 10}},
    {"Name": "eth1", "DNSPreference": "ipv6"},
    {"UseDHCPv4": true},
    {"Name": "eth2", "UseDHCPv4": 1},
    {"Name": "eth3", "InterfaceModeAndSpeed": {"Speed": "fast"}}
  ])");
  LoadAll();
  // Only eth0 and eth3 survive. eth1 has a refused preference word, the third entry has no name,
  // and eth2 has a number where a boolean belongs.
  ASSERT_EQ(cfg_.Network.size(), 2u);
  const cAmbNetworkConfig& a = cfg_.Network[0];
  EXPECT_EQ(a.Name, "eth0");
  EXPECT_FALSE(a.UseDHCPv4);
  // "IPV6" is accepted while "ipv6" is refused, so this choice does not ignore case as the SSH
  // method does. The save writes it as "IPv6".
  EXPECT_EQ(a.DNSPreference, 1);
  EXPECT_FALSE(a.InterfaceModeAndSpeed.AutoNegotiation);
  EXPECT_FALSE(a.InterfaceModeAndSpeed.FullDuplex);
  EXPECT_EQ(a.InterfaceModeAndSpeed.Speed, 10);
  EXPECT_EQ(Logged("cAmbNetworkConfig::Load: Incorrect DNS Preference value: ipv6"), 1);
  // One line for each dropped entry; eth3 is not among them, since its bad mode object does not
  // fail the interface.
  EXPECT_EQ(Logged("Failed to load network item data from"), 3);
  // A mode object that fails gives the mode defaults; the interface loads.
  const cAmbNetworkConfig& b = cfg_.Network[1];
  EXPECT_EQ(b.Name, "eth3");
  EXPECT_TRUE(b.InterfaceModeAndSpeed.AutoNegotiation);
  EXPECT_EQ(b.InterfaceModeAndSpeed.Speed, 100);

  cfg_.Network.pop_back();
  // Drops eth3, so the expected text describes eth0 alone.
  ASSERT_TRUE(cfg_.SaveNetwork());
  EXPECT_EQ(Read("network"), R"([
    {
        "DNSPreference": "IPv6",
        "DefaultDomain": "example.org",
        "IPv4Address": "192.0.2.10",
        "IPv4DNSServers": [
            "192.0.2.53",
            "192.0.2.54"
        ],
        "IPv4Gateway": "192.0.2.1",
        "IPv4Netmask": "255.255.255.0",
        "IPv6AddressList": [
            "2001:db8::10/64"
        ],
        "IPv6DNSServers": [],
        "IPv6GatewayAddress": "",
        "InterfaceModeAndSpeed": {
            "Duplex": "Half",
            "Mode": "",
            "Speed": 10
        },
        "Name": "eth0",
        "UseDHCPv4": false,
        "UseDHCPv6Auto": true,
        "UseDHCPv6DHCP": false
    }
])");
  // "Mode": "" reads back as auto-negotiation off.
  LoadAll();
  // The list is replaced on loading, so it holds the single saved interface.
  ASSERT_EQ(cfg_.Network.size(), 1u);
  EXPECT_FALSE(cfg_.Network[0].InterfaceModeAndSpeed.AutoNegotiation);
}

// When every entry is refused the list falls back to the default interface. Nothing read from the
// bad entry may leak into it: the name is eth0, not "lan", and DHCP is on although the file turned
// it off.
TEST_F(NetworkSectionTest, OnlyBadInterfaceGivesDefaultEth0WithoutRewrite) {
  const std::string text = R"([{"Name": "lan", "DNSPreference": "ipv6", "UseDHCPv4": false}])";
  Write("network", text);
  LoadAll();
  ASSERT_EQ(cfg_.Network.size(), 1u);
  EXPECT_EQ(cfg_.Network[0].Name, "eth0");
  EXPECT_TRUE(cfg_.Network[0].UseDHCPv4);
  EXPECT_TRUE(cfg_.Network[0].InterfaceModeAndSpeed.AutoNegotiation);
  // Loading must not write the fallback to disk, or the user's own text would be lost before it
  // could be corrected.
  EXPECT_EQ(Read("network"), text);
}

TEST_F(NetworkSectionTest, LdapRoundTripAndChoices) {
  Write("ldap", R"({"Enable": true, "Server": "ldaps://dir.example.org",
                   "ServerType": "activedirectory", "BindDN": "cn=pdu,dc=example,dc=org",
                   "BindPassword": "s3cret"})");
  LoadAll();
  // The type word ignores case on reading, and the save writes it in its standard spelling.
  EXPECT_EQ(cfg_.LDAP.ServerType, 1);
  // Without a file the same field is false, as the first case checks.
  EXPECT_TRUE(cfg_.LDAP.UseAnonymous);  // absent key
  ASSERT_TRUE(cfg_.SaveLDAP());
  EXPECT_EQ(Read("ldap"), R"({
    "BindDN": "cn=pdu,dc=example,dc=org",
    "BindPassword": "s3cret",
    "Enable": true,
    "ExtraConfigOptions": "",
    "LoginAttribute": "",
    "SSLPort": 0,
    "SearchBaseDN": "",
    "Server": "ldaps://dir.example.org",
    "ServerCertificate": "",
    "ServerCertificateContent": "",
    "ServerType": "ActiveDirectory",
    "UseAnonymous": true,
    "UseSSL": false,
    "UserEntryObjectClass": "",
    "UserSearchSubfilter": ""
})");
  // The file holds the bind password in clear text, so only its owner may read it.
  EXPECT_EQ(Mode("ldap"), 0600u);

  ClearLog();
  Write("ldap", R"({"ServerType": "Novell", "SearchBaseDN": "dc=x"})");
  LoadAll();
  EXPECT_EQ(cfg_.LDAP.ServerType, 0);
  // An unknown server type falls back to 0, and the keys after it are still read.
  EXPECT_EQ(cfg_.LDAP.SearchBaseDN, "dc=x");
  EXPECT_EQ(Logged("cAmbLDAPConfig::Load: Incorrect LDAP Server type: Novell"), 1);
}

TEST_F(NetworkSectionTest, Snmpv3Users) {
  Write("snmpv3_users", R"({
    "zoe": {"Enabled": true, "WriteAccess": true, "AuthProtocol": "sha1",
            "PrivacyProtocol": "aes128", "AuthPassphrase": "authpass1",
            "PrivacyPassphrase": "privpass1"},
    "adam": {"Enabled": true, "AuthProtocol": "SHA", "PrivacyProtocol": "DES"}
  })");
  LoadAll();
  // A refused protocol word does not drop the user: adam stays, with the default protocol in that
  // field.
  ASSERT_EQ(cfg_.SNMPv3Users.Users.size(), 2u);
  const auto& adam = cfg_.SNMPv3Users.Users.at("adam");
  EXPECT_EQ(adam.AuthProtocol, 0);  // "SHA" is not a protocol word
  EXPECT_EQ(adam.PrivacyProtocol, 1);
  EXPECT_EQ(Logged("Incorrect SNMPv3 Auth Protocol: SHA"), 1);
  const auto& zoe = cfg_.SNMPv3Users.Users.at("zoe");
  EXPECT_EQ(zoe.AuthProtocol, 1);
  EXPECT_EQ(zoe.PrivacyProtocol, 2);

  ASSERT_TRUE(cfg_.SaveSNMPv3Users());
  // Users come out sorted by name, so adam precedes zoe whatever the input order. His refused
  // "SHA" is now written as "MD5", the word for 0.
  EXPECT_EQ(Read("snmpv3_users"), R"({
    "adam": {
        "AuthPassphrase": "",
        "AuthProtocol": "MD5",
        "Enabled": true,
        "PrivacyPassphrase": "",
        "PrivacyProtocol": "DES",
        "WriteAccess": false
    },
    "zoe": {
        "AuthPassphrase": "authpass1",
        "AuthProtocol": "SHA1",
        "Enabled": true,
        "PrivacyPassphrase": "privpass1",
        "PrivacyProtocol": "AES128",
        "WriteAccess": true
    }
})");
  EXPECT_EQ(Mode("snmpv3_users"), 0600u);

  // Both texts give an empty user map, and the two users of the earlier load must not remain.
  for (const char* text : {"[]", "null"}) {
    Write("snmpv3_users", text);
    LoadAll();
    EXPECT_TRUE(cfg_.SNMPv3Users.Users.empty()) << text;
  }
  ClearLog();
  // An array with an element in it is not an empty map: the number cannot be read as a user, so
  // the loader logs an exception and leaves no users.
  Write("snmpv3_users", "[1]");
  LoadAll();
  EXPECT_TRUE(cfg_.SNMPv3Users.Users.empty());
  EXPECT_EQ(Logged("Exception caught in cAmbSNMPv3UserConfig::Load: "), 1);
}

TEST(BacnetDeviceId, LowBitsOfTheLastThreeBytes) {
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xC3, 0x44, 0x55};
  // The last three bytes are C3 44 55, and the lowest 22 bits are kept: 0xC34455 & 0x3FFFFF =
  // 0x034455.
  EXPECT_EQ(BacnetDeviceIdFromMac(mac), 0x034455);
  const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // With all bits set the result is the largest 22-bit number, 0x3FFFFF.
  EXPECT_EQ(BacnetDeviceIdFromMac(ones), 4194303);
  const int32_t id = GetDefaultBacnetDeviceId();
  // The result depends on the machine, so a range is accepted. 0x7FFFFF needs 23 bits and so
  // cannot be mistaken for an id made from a MAC address.
  EXPECT_TRUE(id == 0x7FFFFF || (id >= 0 && id <= 4194303)) << id;
}

}  // namespace
}  // namespace cfgstore
