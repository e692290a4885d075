// netconf in the sandbox: the interface views, the address and gateway
// settings as /etc/network/interfaces and `ip` show them, and the name
// service rows.
#include <net/if.h>

#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

class Netconf : public CliSandbox {
 protected:
  // The index is asked for at run time because the kernel assigns it, so no fixed number can stand
  // in the expected texts.
  static std::string Eth0() { return std::to_string(if_nametoindex("eth0")); }
  static std::string Ip(const std::string& args) { return amb::testsupport::CommandOutput("ip " + args); }
};

TEST_F(Netconf, InterfaceViewsAndRefusedWords) {
  const std::string mac = "MAC Address:         02:00:00:00:00:42\n";
  // Large enough for any index: "0x", eight digits and the closing zero take 11 characters.
  char hex[16];
  snprintf(hex, sizeof hex, "0x%x", if_nametoindex("eth0"));
  // Saved first, so that the refused "yes" in the table can be shown to leave the preference
  // alone.
  const std::string preference = Run({"netconf", "dns6pref"});
  RunCases({
      {{"netconf", "mac", "eth0"}, mac},
      // A number is the index itself, in any base; words match in any case.
      {{"netconf", "MAC", Eth0()}, mac},
      {{"netconf", "mac", hex}, mac},
      {{"netconf", "mac", "nosuch"}, "client -- DoRpc on ambHpiAdapterIndexGet returned NOT_PRESENT (-1011)\n", 255},
      {{"netconf", "show"}, "client -- missing interface\n", 255},
      {{"netconf", "foo"}, "ambcli -- unknown command \"foo\"\n", 255},
      {{"netconf", "dns6pref", "yes"}, "client -- expected 'true' or 'false' for the command \"netconf dns6pref\"\n", 255},
      {{"netconf", "speed", "eth0", "abc"}, "client -- number speed value expected: \"abc\"\n", 255},
      {{"netconf", "mode", "eth0", "100", "x"}, "client -- number duplex value expected: \"x\"\n", 255},
      {{"netconf", "an", "eth0", "maybe"},
       "client -- expected 'true' or 'false' for the command \"netconf autonegotiation\"\n", 255},
      {{"netconf", "gw6", "eth0"}, "Gateway not defined\n"},
  });
  EXPECT_EQ(Run({"netconf", "dns6pref"}), preference);

  const std::string detail = Run({"netconf", "show", "eth0"});
  // Only the part before the first "IPv6" is compared exactly, since the addresses behind it
  // depend on the system.
  EXPECT_EQ(detail.substr(0, detail.find("IPv6")), "eth0:\n" + mac);
  EXPECT_NE(detail.find("DHCP:                static\nIP Address & Mask:   192.168.1.10/24\n"
                        "Gateway:             192.168.1.1\nDNS:                 "),
            std::string::npos)
      << detail;
  EXPECT_NE(detail.find("\nAuto Negotiate:      "), std::string::npos) << detail;
  const std::string all = Run({"netconf"});
  EXPECT_EQ(all.rfind("Host name: ambrel-pdu\n", 0), 0u) << all;
  // The interface number in front of the colon is left out of the search because it varies.
  EXPECT_NE(all.find(": \"eth0\" (MAC:02:00:00:00:00:42, IPv6:"), std::string::npos) << all;
  EXPECT_NE(all.find(", IPv4:192.168.1.10/24)\n"), std::string::npos) << all;
}

TEST_F(Netconf, AddressAndGateway) {
  // The prefix length is shown as typed, but the interfaces file needs a mask: /8 becomes
  // 255.0.0.0.
  RunCases({
      {{"netconf", "ip", "eth0", "10.0.0.5/8", "10.0.0.1"},
       "DHCP:              static\nIP Address & Mask: 10.0.0.5/8\nGateway:           10.0.0.1\n"},
  });
  const std::string interfaces = File("/etc/network/interfaces");
  EXPECT_NE(interfaces.find("iface eth0 inet static\n\taddress 10.0.0.5\n\tnetmask 255.0.0.0\n\tgateway 10.0.0.1\n"),
            std::string::npos)
      << interfaces;
  EXPECT_NE(Ip("-4 -o address show eth0").find("inet 10.0.0.5/8"), std::string::npos);

  // Only the gateway is replaced. The address and mask set before must still stand in the same
  // block of the file, which is checked below.
  RunCases({{{"netconf", "gw", "eth0", "10.0.0.254"}, "Gateway: 10.0.0.254\n"},
            {{"netconf", "gw", "eth0"}, "Gateway: 10.0.0.254\n"}});
  // The route table shows that the new gateway is in use at once, not only written down for the
  // next start.
  EXPECT_NE(Ip("route").find("default via 10.0.0.254 dev eth0"), std::string::npos) << Ip("route");
  EXPECT_NE(File("/etc/network/interfaces").find("\taddress 10.0.0.5\n\tnetmask 255.0.0.0\n\tgateway 10.0.0.254\n"),
            std::string::npos);

  // DHCP: only its line; a gateway is then refused and nothing changes.
  RunCases({{{"netconf", "ip", "eth0", "AUTO"}, "DHCP:              auto\n"}});
  EXPECT_NE(File("/etc/network/interfaces").find("iface eth0 inet dhcp\n"), std::string::npos);
  // The file is saved after the switch to DHCP, so the comparison below covers just the refused
  // gateway.
  const std::string dhcp = File("/etc/network/interfaces");
  RunCases({{{"netconf", "gw", "eth0", "10.0.0.1"}, "client -- Illegal command:  \"DHCP is used\"\n", 255}});
  EXPECT_EQ(File("/etc/network/interfaces"), dhcp);
}

TEST_F(Netconf, NameService) {
  // "dns" without a number sets the IPv4 servers too, as the following "dns4" row shows, and a new
  // value replaces the whole list instead of adding to it. "CLEAR" empties the list of rejected
  // servers and is not stored as a value.
  RunCases({
      {{"netconf", "dns4", "10.0.0.53,10.0.0.54"}, "Operation completed successfully\n"},
      {{"netconf", "dns4"}, "DNS IPv4: 10.0.0.53,10.0.0.54\n"},
      // Only the first word is the value.
      {{"netconf", "dns", "10.0.0.55", "10.0.0.56"}, "Operation completed successfully\n"},
      {{"netconf", "dns4"}, "DNS IPv4: 10.0.0.55\n"},
      {{"netconf", "dhcp_reject", "10.0.0.7,10.0.0.8"}, ""},
      {{"netconf", "dhcp_reject"}, "Rejected DHCP Servers: 10.0.0.7,10.0.0.8\n"},
      {{"netconf", "dhcp_reject", "CLEAR"}, ""},
      {{"netconf", "dhcp_reject"}, "Rejected DHCP Servers: \n"},
      {{"netconf", "dns6pref", "TRUE"}, "Operation completed successfully\n"},
      {{"netconf", "dns6pref"}, "DNS preference: IPv6\n"},
      {{"netconf", "dns6pref", "false"}, "Operation completed successfully\n"},
      {{"netconf", "dns6pref"}, "DNS preference: IPv4\n"},
      {{"netconf", "hostname", "rack-01.lab"}, "Operation completed successfully\n"},
  });
  EXPECT_NE(File("/etc/resolv.conf").find("nameserver 10.0.0.55"), std::string::npos) << File("/etc/resolv.conf");
  const std::string name = Run({"netconf", "hostname"});
  // The fully qualified name depends on the resolver, so the comparison ends where it begins.
  EXPECT_EQ(name.rfind("Host name: rack-01.lab\nFully Qualified Domain Name: ", 0), 0u) << name;
  // Asks the system itself, so a name that was merely stored would not pass.
  EXPECT_EQ(amb::testsupport::CommandOutput("hostname"), "rack-01.lab\n");
}

// A few words typed at the prompt.
TEST_F(Netconf, Interactive) {
  // Each reply is awaited together with the next prompt, so a command is typed only when the one
  // before it has finished.
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("netconf mac eth0");
  EXPECT_TRUE(cli.Expect("MAC Address:         02:00:00:00:00:42\r\nCLI{root}> ")) << cli.output();
  cli.Send("netconf dns4 10.0.0.53");
  EXPECT_TRUE(cli.Expect("Operation completed successfully\r\nCLI{root}> ")) << cli.output();
  // All digits, yet refused: 70000 is above 65535, the highest port number. The prompt comes back,
  // so an error does not end the session.
  cli.Send("srvconf http 70000");
  EXPECT_TRUE(cli.Expect("client -- numeric value expected: \"70000\"\r\nCLI{root}> ")) << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
  // A new ambcli process reads the value, which shows that it outlives the session that set it.
  EXPECT_EQ(Run({"netconf", "dns4"}), "DNS IPv4: 10.0.0.53\n");
}

}  // namespace
}  // namespace ambcli::test
