#include "controller/config/tests/cfgstore_fixture.h"

namespace cfgstore {
namespace {

using UsersTest = StoreTest;

TEST_F(UsersTest, UserElementsLoadOrAreDropped) {
  Write("users", R"([
      {"Name": "a", "MeasurementUnits": 5},
      {"Name": "b", "Enabled": 1},
      {"Name": "c\u0000\u0000", "Enabled": false, "Language": 25,
       "MeasurementUnits": {"TemperatureUnits": "Fahrenheit"}, "Web": {"IdleTimeout": 60},
       "SSHPublicKeys": ["ssh-ed25519 AAAA k1"], "Password": "$6$hash"},
      {"Name": "d", "Web": {"IdleTimeout": "soon"}}
  ])");
  std::vector<cAmbUserConfig> users;
  EXPECT_TRUE(LoadConfItemListFromFile(users, dir_, "users"));
  ASSERT_EQ(users.size(), 1u);
  const cAmbUserConfig& c = users[0];
  EXPECT_EQ(c.Name, "c");
  EXPECT_FALSE(c.Enabled);
  EXPECT_TRUE(c.HasLanguage);
  EXPECT_EQ(c.Language, 25u);
  EXPECT_TRUE(c.HasMeasurementUnits);
  EXPECT_EQ(c.MeasurementUnits.TemperatureUnits, 1u);
  EXPECT_TRUE(c.HasWeb);
  EXPECT_EQ(c.Web.IdleTimeout, 60);
  EXPECT_EQ(c.Password, "$6$hash");
  EXPECT_EQ(Logged("cAmbUserConfig::Load: Removing trailing zeros from name c"), 2);
  EXPECT_EQ(Logged("size=2\n"), 1);
  EXPECT_EQ(Logged("size=1\n"), 1);
  EXPECT_EQ(Logged("Exception caught in cAmbUserConfig::Load"), 1);  // "Enabled": 1
  EXPECT_EQ(Logged("Failed to load users item data from " + PathOf("users")), 3);
  EXPECT_EQ(Logged("$6$hash"), 0);

  // Only the element with units 5 in the file: the default users appear.
  Write("users", R"([{"Name": "a", "MeasurementUnits": 5}])");
  cAmbConfig cfg;
  cfg.Load(dir_);
  ASSERT_EQ(cfg.Users.size(), 3u);
  EXPECT_EQ(cfg.Users[0].Name, "admin");
}

TEST_F(UsersTest, UserWritesOptionalKeysOnlyWhenSet) {
  std::vector<cAmbUserConfig> users(2);
  users[0].Name = "plain";
  users[0].Enabled = true;
  users[1].Name = "full";
  users[1].Roles = {"UserRole", "ExternalUserRole"};
  users[1].HasLanguage = true;
  users[1].Language = 25;
  users[1].HasMeasurementUnits = true;
  users[1].MeasurementUnits.LengthUnits = 1;
  users[1].SSHPublicKeys = {"ssh-rsa AAAA x"};
  users[1].HasWeb = true;
  ASSERT_TRUE(SaveConfItemListToFile(users, dir_, "users"));
  EXPECT_EQ(Read("users"), R"([
    {
        "EmailAddress": "",
        "Enabled": true,
        "ExternalUser": false,
        "FullName": "",
        "Location": "",
        "Name": "plain",
        "Password": "",
        "PhoneNumber": ""
    },
    {
        "EmailAddress": "",
        "Enabled": false,
        "ExternalUser": false,
        "FullName": "",
        "Language": 25,
        "Location": "",
        "MeasurementUnits": {
            "LengthUnits": "English",
            "PressureUnits": "Pascal",
            "TemperatureUnits": "Celsius"
        },
        "Name": "full",
        "Password": "",
        "PhoneNumber": "",
        "Roles": [
            "UserRole",
            "ExternalUserRole"
        ],
        "SSHPublicKeys": [
            "ssh-rsa AAAA x"
        ],
        "Web": {
            "DelayBeforeDisconnect": 15,
            "EventLogQueryPollPeriod": 5,
            "IdleDetectionEnabled": true,
            "IdleTimeout": 600
        }
    }
])");
  std::vector<cAmbUserConfig> back;
  ASSERT_TRUE(LoadConfItemListFromFile(back, dir_, "users"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_FALSE(back[0].HasLanguage || back[0].HasWeb || back[0].HasMeasurementUnits);
  EXPECT_TRUE(back[0].Roles.empty());
  EXPECT_EQ(back[1].Roles, users[1].Roles);
  EXPECT_TRUE(back[1].HasLanguage && back[1].HasWeb && back[1].HasMeasurementUnits);
}

TEST_F(UsersTest, RoleMasksKeepAllSixtyFourBits) {
  Write("roles", R"([{"Name": "all", "Description": "d", "PrivilegeMask1": 18446744073709551615,
      "PrivilegeMask2": 3.9}, {"Name": "neg", "PrivilegeMask1": -1}, {"Name": "f", "PrivilegeMask1": -1.0}])");
  std::vector<cAmbRoleConfig> roles;
  ASSERT_TRUE(LoadConfItemListFromFile(roles, dir_, "roles"));
  ASSERT_EQ(roles.size(), 2u);  // a negative fraction does not fit a mask
  EXPECT_EQ(roles[0].PrivilegeMask1, ~uint64_t{0});
  EXPECT_EQ(roles[0].PrivilegeMask2, 3u);
  EXPECT_EQ(roles[1].PrivilegeMask1, ~uint64_t{0});
  roles.resize(1);
  ASSERT_TRUE(SaveConfItemListToFile(roles, dir_, "roles"));
  EXPECT_EQ(Read("roles"), R"([
    {
        "Description": "d",
        "Name": "all",
        "PrivilegeMask1": 18446744073709551615,
        "PrivilegeMask2": 3
    }
])");
}

TEST_F(UsersTest, SecurityPoliciesAndAbsentKeys) {
  Write("security", R"({"IPv4DefaultFirewallPolicy": "drop", "IPv6FirewallEnable": false,
      "IPv6DefaultFirewallPolicy": "Deny", "IPv4DefaultRoleBasedFirewallPolicy": "DENY",
      "IPv6RoleBasedFirewallEnable": true, "LoginRestrictions": {}})");
  cAmbSecurityConfig s;
  EXPECT_FALSE(LoadConfItemFromFile(s, dir_, "security"));
  EXPECT_TRUE(s.IPv4FirewallEnable);  // absent key enables it
  EXPECT_EQ(s.IPv4DefaultFirewallPolicy, AMB_FIREWALL_DROP);
  EXPECT_FALSE(s.IPv6FirewallEnable);
  EXPECT_EQ(s.IPv6DefaultFirewallPolicy, AMB_FIREWALL_ACCEPT);
  EXPECT_EQ(s.IPv4DefaultRoleBasedFirewallPolicy, AMB_ROLE_FIREWALL_DENY);
  EXPECT_TRUE(s.IPv6RoleBasedFirewallEnable);
  EXPECT_TRUE(s.LoginRestrictions.PasswordAgingEnabled);
  EXPECT_EQ(s.LoginRestrictions.PasswordAgingInterval, 99999);
  EXPECT_TRUE(s.LoginRestrictions.StrongPasswords);
  EXPECT_EQ(s.LoginRestrictions.MinStrongPasswordLength, 5);
  EXPECT_EQ(Logged("cAmbSecurityConfig::Load: Incorrect IPv6 default firewall policy: Deny\n"), 1);
  EXPECT_EQ(Logged("Failed to load security data from " + PathOf("security")), 1);

  Write("security", R"({"LoginRestrictions": "strict", "IPv4FirewallRules": {},
      "IPv6FirewallRules": [{"Policy": "reject", "Destinations": ["10.0.0.0/8"]}, {"Policy": "Allow"},
                            "x", {"Policy": "Drop", "Destinations": ["::1"]}],
      "IPv4RoleBasedFirewallRules": [{"Policy": "deny", "StartDestination": "10.0.0.1",
                                      "EndDestination": "10.0.0.9", "Roles": ["UserRole"]}]})");
  ClearLog();
  EXPECT_FALSE(LoadConfItemFromFile(s, dir_, "security"));
  EXPECT_FALSE(s.LoginRestrictions.PasswordAgingEnabled);  // the record's defaults
  EXPECT_EQ(s.LoginRestrictions.MinStrongPasswordLength, 0);
  EXPECT_TRUE(s.IPv4FirewallRules.empty());
  EXPECT_EQ(Logged("Syntax error for IPv4 firewall rules in cAmbSecurityConfig::Load\n"), 1);
  ASSERT_EQ(s.IPv6FirewallRules.size(), 2u);
  EXPECT_EQ(s.IPv6FirewallRules[0].Policy, AMB_FIREWALL_REJECT);
  EXPECT_EQ(s.IPv6FirewallRules[1].Destinations, std::vector<std::string>{"::1"});
  EXPECT_EQ(Logged("cAmbFirewallRule::Load: Incorrect policy: Allow\n"), 1);
  EXPECT_EQ(Logged("Failed to load an IPv6 firewall rule in cAmbSecurityConfig::Load\n"), 2);
  ASSERT_EQ(s.IPv4RoleBasedFirewallRules.size(), 1u);

  // Written back with the canonical words.
  ASSERT_TRUE(SaveConfItemToFile(s, dir_, "security"));
  EXPECT_EQ(Read("security"), R"({
    "IPv4DefaultFirewallPolicy": "Accept",
    "IPv4DefaultRoleBasedFirewallPolicy": "Allow",
    "IPv4FirewallEnable": true,
    "IPv4RoleBasedFirewallEnable": false,
    "IPv4RoleBasedFirewallRules": [
        {
            "EndDestination": "10.0.0.9",
            "Policy": "Deny",
            "Roles": [
                "UserRole"
            ],
            "StartDestination": "10.0.0.1"
        }
    ],
    "IPv6DefaultFirewallPolicy": "Accept",
    "IPv6DefaultRoleBasedFirewallPolicy": "Allow",
    "IPv6FirewallEnable": true,
    "IPv6FirewallRules": [
        {
            "Destinations": [
                "10.0.0.0/8"
            ],
            "Policy": "Reject"
        },
        {
            "Destinations": [
                "::1"
            ],
            "Policy": "Drop"
        }
    ],
    "IPv6RoleBasedFirewallEnable": false,
    "LoginRestrictions": {
        "AllowMultipleLogons": true,
        "AtLeastOneLcChar": false,
        "AtLeastOneNumChar": false,
        "AtLeastOneSpecChar": false,
        "AtLeastOneUcChar": false,
        "IdleTimeout": 0,
        "LockAfterFailedAttempts": 3,
        "LockTime": 60,
        "MaxStrongPasswordLength": 0,
        "MinStrongPasswordLength": 0,
        "PasswordAgingEnabled": false,
        "PasswordHistoryDepth": 0,
        "StrongPasswords": false
    }
})");

  // A missing file leaves the firewalls off.
  std::filesystem::remove(PathOf("security"));
  EXPECT_FALSE(LoadConfItemFromFile(s, dir_, "security"));
  EXPECT_FALSE(s.IPv4FirewallEnable);
  EXPECT_TRUE(s.IPv6FirewallRules.empty());
}

TEST_F(UsersTest, LoginRestrictionsWriteAgingIntervalOnlyWhenEnabled) {
  cAmbLoginRestrictions r;
  r.PasswordAgingEnabled = true;
  r.PasswordAgingInterval = 90;
  AmbJson j;
  to_json(j, r);
  EXPECT_EQ(j["PasswordAgingInterval"], 90);
  cAmbLoginRestrictions back;
  ASSERT_TRUE(back.Load(j));
  EXPECT_EQ(back.PasswordAgingInterval, 90);
  r.PasswordAgingEnabled = false;
  to_json(j, r);
  EXPECT_FALSE(j.contains("PasswordAgingInterval"));
}

TEST_F(UsersTest, CertificateAndSerialNumber) {
  cAmbSSLCertificateConfig c;
  ASSERT_TRUE(SaveConfItemToFile(c, dir_, "ssl_certificate"));
  EXPECT_EQ(Read("ssl_certificate"), "{\n    \"SSLCertificateContent\": \"\",\n    \"SSLCertificatePath\": \"\"\n}");
  c.SSLCertificatePath = "/etc/cert/host.pem";
  c.SSLCertificateContent = "-----BEGIN CERTIFICATE-----\nAAA\n";
  ASSERT_TRUE(SaveConfItemToFile(c, dir_, "ssl_certificate"));
  cAmbSSLCertificateConfig back;
  ASSERT_TRUE(LoadConfItemFromFile(back, dir_, "ssl_certificate"));
  EXPECT_EQ(back.SSLCertificateContent, c.SSLCertificateContent);
  EXPECT_EQ(back.SSLCertificatePath, c.SSLCertificatePath);

  cAmbSerialNumberConfig sn;
  sn.SerialNumber = "AMB-123";
  ASSERT_TRUE(SaveConfItemToFile(sn, dir_, "serial_number"));
  EXPECT_EQ(Read("serial_number"), "{\n    \"SerialNumber\": \"AMB-123\"\n}");
  Write("serial_number", R"({"SerialNumber": null})");
  EXPECT_FALSE(LoadConfItemFromFile(sn, dir_, "serial_number"));
  EXPECT_EQ(Logged("Exception caught in cAmbSerialNumberConfig::Load"), 1);
}

}  // namespace
}  // namespace cfgstore
