// NTP (its markers and the server lines of ntp.conf) and the DHCP client's
// reject lists on the board's files; the restarts and the network apply
// are what the board's scripts record.
#include <filesystem>

#include "controller/system/service_config.h"
#include "controller/system/tests/service_fixture.h"

namespace systemtest {
namespace {

constexpr const char* kNtpConf = "/etc/ntp.conf";
constexpr const char* kDhclient = "/etc/dhcp/dhclient.conf";
constexpr const char* kDhclient6 = "/etc/dhcp/dhclient6.conf";
constexpr const char* kApply = "/etc/network/apply_net_config.sh eth0\n";
constexpr const char* kNtpRestart = "/etc/init.d/ntpd restart\n";

class Ntp : public ServiceTest {
 protected:
  SaErrorT SetServers(const char* first, const char* second, SaHpiUint8T replace) {
    const SaHpiTextBufferT a = apitest::Text(first), b = apitest::Text(second);
    return services_.ambHpiNTPServersSet(0, &a, &b, replace);
  }
  bool Marker(const char* path) { return std::filesystem::exists(amb::SysPath(path)); }
};

TEST_F(Ntp, ServersTakeTheExistingLinesInOrder) {
  ASSERT_EQ(Lines(kNtpConf, "server "), "server 0.pool.ntp.org iburst\nserver 1.pool.ntp.org iburst\n"
                                        "server 2.pool.ntp.org iburst\n");
  EXPECT_EQ(SetServers("10.0.0.1", "10.0.0.2", 1), SA_OK);
  EXPECT_EQ(Lines(kNtpConf, "server "), "server 10.0.0.1\nserver 10.0.0.2\n#server 2.pool.ntp.org iburst\n");
  EXPECT_EQ(Recorded(), kNtpRestart);
  EXPECT_EQ(StoredServices()["NTPServer"], "10.0.0.1");
  SaHpiTextBufferT first{}, second{};
  ASSERT_EQ(services_.ambHpiNTPServersGet(0, &first, &second), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(first), "10.0.0.1");
  EXPECT_EQ(cAmbHpiGlobal::TextOf(second), "10.0.0.2");

  // Three servers: the commented line is taken again, the third added.
  ClearRecorded();
  EXPECT_EQ(SetServers("a.example", "", 1), SA_OK);
  EXPECT_EQ(Lines(kNtpConf, "server "), "server a.example\n#server 10.0.0.2\n#server 2.pool.ntp.org iburst\n");
  EXPECT_EQ(StoredServices()["NTPServer"], "a.example");
  const std::vector<std::string> three = {"b.example", "fd00::1", "c.example"};
  ASSERT_TRUE(cAmbServiceConfig::SetNtpServers(three, true, false));
  EXPECT_EQ(Lines(kNtpConf, "server "), "server b.example\nserver fd00::1\nserver c.example\n");
  // Without replace every server is added after the lines there.
  EXPECT_EQ(SetServers("", "10.9.9.9", 0), SA_OK);
  EXPECT_EQ(Lines(kNtpConf, "server "), "server b.example\nserver fd00::1\nserver c.example\nserver 10.9.9.9\n");
  EXPECT_EQ(StoredServices()["NTPServer"], "10.9.9.9");
  EXPECT_EQ(Recorded(), std::string(kNtpRestart) + kNtpRestart);
}

// A server becomes a word of the daemon's line: a line feed, ";" or blank
// would add directives of the caller's choice.
TEST_F(Ntp, ServersThatAreNoNameAreRefusedBeforeAnythingChanges) {
  const std::string conf = ReadFile(kNtpConf);
  for (const char* server : {"10.0.0.1\nrestrict default", "a;b", "two words", "x\ty", "name/24", "$(id)"}) {
    EXPECT_EQ(SetServers(server, "", 1), SA_ERR_HPI_INVALID_PARAMS) << server;
    EXPECT_EQ(SetServers("10.0.0.1", server, 0), SA_ERR_HPI_INVALID_PARAMS) << server;
  }
  EXPECT_EQ(SetServers("", "", 1), SA_ERR_HPI_INVALID_PARAMS);
  // The applier's path checks the same (its texts are not cut to 255 bytes).
  EXPECT_FALSE(cAmbServiceConfig::SetNtpServers({"ok.example", "bad\nline"}, true, true));
  EXPECT_FALSE(cAmbServiceConfig::SetNtpServers({std::string(256, 'a')}, true, true));
  EXPECT_TRUE(cAmbServiceConfig::NtpServerName(std::string(255, 'a')));
  EXPECT_EQ(ReadFile(kNtpConf), conf);
  EXPECT_EQ(Recorded(), "");
}

TEST_F(Ntp, MarkersSwitchTheDaemonAndTheServersFromDhcp) {
  SaHpiUint8T on = 0;
  ASSERT_EQ(services_.ambHpiNTPEnableGet(0, &on), SA_OK);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(services_.ambHpiNTPEnableSet(0, 0), SA_OK);
  EXPECT_TRUE(Marker("/etc/ntp_not_to_be_run"));
  EXPECT_EQ(StoredServices()["NTPEnable"], false);
  ASSERT_EQ(services_.ambHpiNTPEnableGet(0, &on), SA_OK);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(services_.ambHpiNTPEnableSet(0, 1), SA_OK);
  EXPECT_FALSE(Marker("/etc/ntp_not_to_be_run"));
  EXPECT_EQ(Recorded(), std::string(kNtpRestart) + kNtpRestart);

  // Servers from DHCP off: the marker, and the daemon restarted; on again:
  // the network configuration applied again, since the marker was there.
  ClearRecorded();
  EXPECT_EQ(services_.ambHpiNTPFromDHCPEnableSet(0, 0), SA_OK);
  EXPECT_TRUE(Marker("/etc/dont_use_dhcp_ntp"));
  EXPECT_EQ(Recorded(), kNtpRestart);
  ClearRecorded();
  EXPECT_EQ(services_.ambHpiNTPFromDHCPEnableSet(0, 1), SA_OK);
  EXPECT_FALSE(Marker("/etc/dont_use_dhcp_ntp"));
  EXPECT_EQ(StoredServices()["NTPFromDHCPEnable"], true);
  EXPECT_EQ(Recorded(), kApply);
  ClearRecorded();
  EXPECT_EQ(services_.ambHpiNTPFromDHCPEnableSet(0, 1), SA_OK);
  EXPECT_EQ(Recorded(), "");

  // A marker that cannot be removed: the call fails and stores nothing.
  std::filesystem::remove_all(amb::SysPath("/etc/ntp_not_to_be_run"));
  std::filesystem::create_directories(amb::SysPath("/etc/ntp_not_to_be_run/x"));
  EXPECT_EQ(services_.ambHpiNTPEnableSet(0, 1), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(StoredServices()["NTPEnable"], true);
}

class DhcpReject : public ServiceTest {
 protected:
  SaErrorT Set(const std::string& text, bool ipv6 = false) {
    const SaHpiTextBufferT t = apitest::Text(text);
    return ipv6 ? services_.ambHpiIPv6DHCPRejectedServersSet(0, &t)
                : services_.ambHpiIPv4DHCPRejectedServersSet(0, &t);
  }
  std::string Get(bool ipv6 = false) {
    SaHpiTextBufferT out{};
    EXPECT_EQ(ipv6 ? services_.ambHpiIPv6DHCPRejectedServersGet(0, &out)
                   : services_.ambHpiIPv4DHCPRejectedServersGet(0, &out),
              SA_OK);
    return cAmbHpiGlobal::TextOf(out);
  }
};

TEST_F(DhcpReject, ListsAreReadIntoTheirStoredForm) {
  struct Case {
    const char* text;
    bool ipv6;
    const char* stored;  // null: refused
  } cases[] = {
      {" 10.0.0.1/24;;10.0.0.2", false, "10.0.0.1/24,10.0.0.2"},
      {"\t10.0.0.1 , 10.0.0.2\n", false, "10.0.0.1,10.0.0.2"},
      {"10.0.0.1/32x", false, "10.0.0.1/32"},  // the prefix's leading digits
      {"10.1", false, "10.1"},                  // the classic parser's short form
      {"", false, ""},
      {"10.0.0.1/0", false, nullptr},
      {"10.0.0.1/33", false, nullptr},
      {"10.0.0.1/x", false, nullptr},
      {"10.0.0.1,,", false, nullptr},  // two separators at the end: an empty item
      {",", false, nullptr},
      {"10.0.0.1\nrequest all;", false, nullptr},
      {"10.0.0.1;also", false, nullptr},
      {"2001:db8::1/64, fe80::2", true, "2001:db8::1/64,fe80::2"},
      {"2001:db8::1/129", true, nullptr},
      {"10.0.0.1", true, nullptr},
      {"2001:db8::1;}\noption x", true, nullptr},
  };
  for (const Case& c : cases) {
    std::string list;
    EXPECT_EQ(cAmbServiceConfig::ParseDHCPRejectList(c.text, c.ipv6, list, "test"), c.stored != nullptr) << c.text;
    if (c.stored != nullptr) {
      EXPECT_EQ(list, c.stored) << c.text;
    }
  }
}

TEST_F(DhcpReject, TheFirstLineTakesTheListAndTheNetworkIsApplied) {
  EXPECT_EQ(Get(), "");
  EXPECT_EQ(Set(" 10.0.0.1/24;;10.0.0.2"), SA_OK);
  EXPECT_EQ(Lines(kDhclient, "reject"), "reject 10.0.0.1/24,10.0.0.2;\n");
  EXPECT_EQ(Recorded(), kApply);
  EXPECT_EQ(StoredServices()["DHCPv4RejectedServers"], "10.0.0.1/24,10.0.0.2");
  EXPECT_EQ(Get(), "10.0.0.1/24,10.0.0.2");

  // A commented line before an active one: the first takes the list, the
  // active one after it is commented out.
  WriteFile(kDhclient, "#reject 1.2.3.4;\n  reject 5.6.7.8;\n");
  EXPECT_EQ(Get(), "5.6.7.8");
  EXPECT_EQ(Set("9.9.9.9"), SA_OK);
  EXPECT_EQ(ReadFile(kDhclient), "reject 9.9.9.9;\n#  reject 5.6.7.8;\n");
  // An empty list comments the active line out; with none left, nothing is
  // applied.
  ClearRecorded();
  EXPECT_EQ(Set(""), SA_OK);
  EXPECT_EQ(ReadFile(kDhclient), "#reject 9.9.9.9;\n#  reject 5.6.7.8;\n");
  EXPECT_EQ(Recorded(), kApply);
  ClearRecorded();
  EXPECT_EQ(Set(""), SA_OK);
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(StoredServices().value("DHCPv4RejectedServers", "none"), "none");  // an empty list is not written

  // IPv6: the file is made when it is missing.
  EXPECT_EQ(Set("2001:db8::1/64,fe80::2", true), SA_OK);
  EXPECT_EQ(ReadFile(kDhclient6), "reject 2001:db8::1/64,fe80::2;\n");
  EXPECT_EQ(Get(true), "2001:db8::1/64,fe80::2");
}

// A list that is no list of addresses never reaches the client's file: a
// line feed or ";" there would add directives.
TEST_F(DhcpReject, ListsThatAreNoAddressesChangeNothing) {
  const std::string conf = ReadFile(kDhclient);
  EXPECT_EQ(Set("10.0.0.1/0"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(apitest::LogCount("cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersSet: Incorrect netmask: 0"), 1);
  EXPECT_EQ(Set("10.0.0.1/abc"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(apitest::LogCount("cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersSet: Exception reading netmask: abc"), 1);
  EXPECT_EQ(Set("2001:db8::1\n}", true), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiIPv4DHCPRejectedServersSet(0, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // The applier's path checks the same.
  EXPECT_FALSE(cAmbServiceConfig::SetDHCPRejectedServers("1.2.3.4;\nrequest", false, true));
  EXPECT_EQ(ReadFile(kDhclient), conf);
  EXPECT_FALSE(std::filesystem::exists(amb::SysPath(kDhclient6)));
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
}  // namespace systemtest
