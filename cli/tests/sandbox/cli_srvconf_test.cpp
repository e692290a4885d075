// srvconf in the sandbox: the words reach the service files (the web
// server's, the SNMP agent's, NTP's) and the controller's settings; refused
// words change nothing.
#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

class Srvconf : public CliSandbox {
 protected:
  static std::string WebPort() { return Lines("/etc/lighttpd.conf", "server.port"); }
  // The controller's stored service settings.
  AmbJson Stored() { return AmbJson::parse(File(root_ + "/var/nvdata/config/network_services.cfg"), nullptr, false); }
};

TEST_F(Srvconf, Ports) {
  RunCases({{{"srvconf", "http", "0x1F90"}, ""}, {{"srvconf", "http"}, "HTTP port: 8080\n"}});
  EXPECT_EQ(WebPort(), "server.port = 8080\n");

  // A port outside 1 to 65535 is refused before anything is sent: its low
  // 16 bits would name another port.
  const std::string before = Run({"srvconf"});
  RunCases({
      {{"srvconf", "http", "70000"}, "client -- numeric value expected: \"70000\"\n", 255},
      {{"srvconf", "http", "0"}, "client -- numeric value expected: \"0\"\n", 255},
      {{"srvconf", "https", "-1"}, "client -- numeric value expected: \"-1\"\n", 255},
      {{"srvconf", "https", "443x"}, "client -- numeric value expected: \"443x\"\n", 255},
      {{"srvconf", "telnet", "true", "65536"}, "client -- numeric value expected: \"65536\"\n", 255},
      {{"srvconf", "ssh", "true", "70000"}, "client -- numeric port number expected: \"70000\"\n", 255},
      {{"srvconf", "telnet", "true"}, "client -- missing port number\n", 255},
      {{"srvconf", "telnet", "yes", "23"}, "client -- expected 'true' or 'false' for the command \"srvconf telnet\"\n",
       255},
      {{"srvconf", "ssh", "true", "2222", "rsa"},
       "client -- expected SSH authorization method ('password', 'pubkey' or 'password_pubkey') for the command "
       "\"srvconf ssh\"\n",
       255},
  });
  EXPECT_EQ(Run({"srvconf"}), before);
  EXPECT_EQ(WebPort(), "server.port = 8080\n");
  EXPECT_EQ(Stored()["HTTPSPort"], 443);

  // SSH off keeps its port; telnet off stores port 0.
  RunCases({
      {{"srvconf", "ssh", "true", "2222", "PUBKEY"}, ""},
      {{"srvconf", "ssh"}, "SSH: enabled\n   SSH Port: 2222\n   Authorization Method: Public Key Only\n"},
      {{"srvconf", "ssh", "false"}, ""},
      {{"srvconf", "ssh"}, "SSH: disabled\n"},
      {{"srvconf", "telnet", "true", "2323"}, ""},
      {{"srvconf", "telnet"}, "Telnet: enabled\n   Telnet Port: 2323\n"},
      {{"srvconf", "telnet", "false"}, ""},
      {{"srvconf", "telnet"}, "Telnet: disabled\n"},
  });
  const AmbJson stored = Stored();
  EXPECT_EQ(stored["SSHPort"], 2222);
  EXPECT_EQ(stored["TelnetPort"], 0);
}

TEST_F(Srvconf, AgentTimeAndWebSettings) {
  RunCases({
      {{"srvconf", "snmp", "s", "name1"}, ""},
      {{"srvconf", "snmp", "enable", "true"}, "client -- missing enable V1/V2 flag\n", 255},
      {{"srvconf", "snmp", "v2traps", "on"}, "client -- expected 'true' or 'false' for the command \"srvconf snmp v2traps\"\n",
       255},
      {{"srvconf", "snmp", "x"}, "client -- expected snmp configuration item name for the command \"srvconf snmp\"\n",
       255},
      {{"srvconf", "smtp", "s", "10.0.0.25"}, ""},
      {{"srvconf", "smtp", "recipients"}, "client -- missing Default recipients\n", 255},
      {{"srvconf", "smtp"},
       "SMTP:\n   Own Address: admin@localhost\n   Server: 10.0.0.25\n   Default Recipients: root@localhost\n"},
      {{"srvconf", "enforce_https", "false"}, "Operation completed successfully\n"},
      {{"srvconf", "enforce_https"}, "Enforce HTTPS: False\n"},
      {{"srvconf", "enforce_https", "no"}, "client -- expected 'true' or 'false' for the command \"enforce_https\"\n",
       255},
      {{"srvconf", "ntp", "servers", "10.0.0.1"},
       "client -- expected 'true' or 'false' for the command \"srvconf ntp servers\"\n", 255},
      {{"srvconf", "ntp", "servers", "true"}, "client -- missing NTP primary server\n", 255},
      {{"srvconf", "ntp", "x"}, "client -- expected 'enable', 'fromdhcp' or 'servers' for the command \"srvconf ntp\"\n",
       255},
      {{"srvconf", "ntp", "s", "true", "10.0.0.1"}, ""},
  });
  const std::string sysName = Lines("/etc/snmp/snmpd.conf", "sysName");
  EXPECT_EQ(sysName.substr(sysName.size() - 6), "name1\n") << sysName;
  const std::string servers = Lines("/etc/ntp.conf", "server ");
  EXPECT_EQ(servers.substr(0, servers.find('\n') + 1), "server 10.0.0.1\n") << servers;
  RunCases({
      {{"srvconf", "ntp", "fromdhcp", "false"}, ""},
      {{"srvconf", "ntp"},
       "NTP: enabled\n   NTP From DHCP: disabled\n   Primary Server: 10.0.0.1\n   Secondary Server: \n"},
      {{"srvconf", "ntp", "e", "false"}, ""},
      {{"srvconf", "ntp"}, "NTP: disabled\n"},
  });
}

TEST_F(Srvconf, BacnetRedfishAndTheWholeView) {
  const std::string counts = "BACnet Object Maximum Counts:\n   Calendars: Default\n   Schedules: Default\n"
                             "   Notification Classes: Default\n   Trendlogs: Default\n";
  RunCases({
      {{"srvconf", "bacnet", "max_counts", "10", "0", "5"}, "client -- missing BACnet count\n", 255},
      {{"srvconf", "bacnet", "max_counts", "10", "x", "5", "16"}, "client -- numeric value expected: \"x\"\n", 255},
      {{"srvconf", "bacnet", "max"}, counts},
      {{"srvconf", "bacnet", "max_counts", "10", "0", "5", "16"}, ""},
      {{"srvconf", "bacnet", "max"},
       "BACnet Object Maximum Counts:\n   Calendars: 10\n   Schedules: Default\n   Notification Classes: 5\n"
       "   Trendlogs: 16\n"},
      {{"srvconf", "bacnet", "maybe"},
       "client -- expected 'true' or 'false' or 'max_counts' for the command \"srvconf bacnet\"\n", 255},
      // The instance stays when none is given.
      {{"srvconf", "bacnet", "false", "1234"}, ""},
      {{"srvconf", "bacnet", "true"}, ""},
      {{"srvconf", "redfish", "maybe"}, "client -- expected 'true' or 'false' for the command \"srvconf redfish\"\n",
       255},
  });
  EXPECT_EQ(Stored()["BACnetDeviceId"], 1234);

  // The view shows every service in its order.
  const std::string all = Run({"srvconf"});
  size_t at = 0;
  for (const char* heading : {"HTTP port: ", "HTTPS port: ", "Enforce HTTPS: ", "Telnet: ", "SSH: ", "SMTP:\n",
                              "SNMP:\n", "NTP: ", "BACnet: enabled\n   BACnet device ID: 1234 (0x4d2)\n"
                              "BACnet Object Maximum Counts:\n   Calendars: 10\n",
                              "Redfish: "}) {
    const size_t next = all.find(heading, at);
    EXPECT_NE(next, std::string::npos) << heading << " in\n" << all;
    if (next != std::string::npos) at = next;
  }
  EXPECT_EQ(Run({"srvconf", "info"}), all);
}

}  // namespace
}  // namespace ambcli::test
