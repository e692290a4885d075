// firewall in the sandbox: the rules as the listing and `iptables` show
// them, and the refused words that reach neither the controller nor the
// kernel.
#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

// The test changes rules by command and compares two views of them: the numbered listing of the
// firewall command and the INPUT chain as the kernel tools print it. The chain is saved before the
// refused words and must be the same text after them, for IPv4 and IPv6 alike. The IPv4 and IPv6
// firewalls have separate states: enabling the first leaves the second disabled.
class Firewall : public CliSandbox {
 protected:
  // Prints the chain as the commands that would rebuild it, in rule order, so comparing two
  // outputs also compares the order.
  static std::string Input(const std::string& tool) { return amb::testsupport::CommandOutput(tool + " -S INPUT"); }
};

TEST_F(Firewall, RulesAndRefusedWords) {
  RunCases({
      {{"firewall"}, "Firewall: Disabled\n"},
      {{"firewall", "enable", "ignored"}, ""},
      {{"firewall", "default"}, "Default policy: ACCEPT\n"},
      {{"firewall", "add", "10.0.0.0/24", "drop"}, ""},
      {{"firewall"}, "Firewall: Enabled\nDefault policy: ACCEPT\n1: 10.0.0.0/24: DROP\n"},
  });
  // After the reserved rules.
  const std::string rules = Input("iptables");
  const std::string added = "\n-A INPUT -s 10.0.0.0/24 -j DROP\n";
  // Keeps the subtraction below from wrapping around when the tool printed little or nothing.
  ASSERT_GT(rules.size(), added.size());
  EXPECT_EQ(rules.substr(rules.size() - added.size()), added) << rules;
  // The loopback rule is one of the reserved ones: it is in the chain but not in the numbered
  // listing.
  EXPECT_NE(rules.find("-A INPUT -i lo -j ACCEPT\n"), std::string::npos) << rules;

  const std::string ipv6 = Input("ip6tables");
  RunCases({
      // Refused before any call, with the invalid-parameters code as status.
      {{"firewall", "default", "ipv6", "reject"}, "REJECT policy is not allowed as a default IPv6 policy\n", 15},
      {{"firewall", "delete", "0"}, "client -- rule index (1 or greater) expected: \"0\"\n", 255},
      {{"firewall", "insert", "-2", "10.0.0.1", "drop"}, "client -- rule index (1 or greater) expected: \"-2\"\n", 255},
      {{"firewall", "modify", "2x", "10.0.0.1", "drop"}, "client -- rule index (1 or greater) expected: \"2x\"\n", 255},
      {{"firewall", "delete"}, "client -- missing rule index expected\n", 255},
      {{"firewall", "insert"}, "client -- missing rule index\n", 255},
      {{"firewall", "add", "ipv6"}, "client -- missing destination\n", 255},
      {{"firewall", "add", "10.0.0.1"}, "client -- missing policy\n", 255},
      {{"firewall", "add", "10.0.0.1", "deny"}, "client -- firewall policy expected: \"deny\"\n", 255},
      {{"firewall", "add", "10.0.0.1;reboot", "accept"},
       "client -- DoRpc on ambHpiFirewallRuleAdd returned INVALID_PARAMS (-1009)\n", 255},
      {{"firewall", "ipv6", "3"}, "ambcli -- unknown command \"ipv6\"\n", 255},
      {{"firewall", "IPV6"}, "Firewall: Disabled\n"},
      {{"firewall", "list", "ipv6", "1"}, "client -- firewall functionality is disabled\n", 255},
  });
  EXPECT_EQ(Input("ip6tables"), ipv6);
  EXPECT_EQ(Input("iptables"), rules);

  RunCases({
      {{"firewall", "insert", "1", "10.0.0.9", "ACCEPT"}, ""},
      {{"firewall", "modify", "0x2", "10.0.0.0/16", "Reject"}, ""},
      {{"firewall", "list", "2"}, "2: 10.0.0.0/16: REJECT\n"},
      {{"firewall", "info"}, "Firewall: Enabled\nDefault policy: ACCEPT\n1: 10.0.0.9: ACCEPT\n2: 10.0.0.0/16: REJECT\n"},
      {{"firewall", "delete", "1"}, ""},
      {{"firewall", "default", "drop"}, ""},
      {{"firewall"}, "Firewall: Enabled\nDefault policy: DROP\n1: 10.0.0.0/16: REJECT\n"},
      {{"firewall", "disable"}, ""},
      {{"firewall"}, "Firewall: Disabled\n"},
  });
}

}  // namespace
}  // namespace ambcli::test
