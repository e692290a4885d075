// role_firewall in the sandbox: the rules as the listing shows them, the
// check by hand, and the SSH login of a device user that the same check
// lets in or turns away.
#include <filesystem>

#include "cli/tests/sandbox/cli_sandbox_fixture.h"

namespace ambcli::test {
namespace {

constexpr unsigned kOp1 = 1003;

class RoleFirewall : public CliSandbox {
 protected:
  void PrepareBoard() override {
    AddDeviceUser("op1", kOp1, "operator");
    std::filesystem::remove(root_ + "/var/nvdata/config/service_agreement_text");
  }
  // An interactive login of op1 over SSH from `peer`.
  std::unique_ptr<PtySession> SshLogin(const std::string& peer) {
    return std::make_unique<PtySession>(
        std::vector<std::string>{"/usr/bin/env", "SSH_CLIENT=" + peer + " 40022 22", "/usr/bin/setpriv",
                                 "--reuid=" + std::to_string(kOp1), "--regid=" + std::to_string(kOp1),
                                 "--clear-groups", kAmbcli},
        root_);
  }
};

TEST_F(RoleFirewall, RulesAndVerify) {
  RunCases({
      {{"role_firewall", "enable"}, ""},
      {{"role_firewall", "default", "deny"}, ""},
      {{"role_firewall", "add", "allow", "10.0.0.1", "10.0.0.50", "admin,operator"}, ""},
      {{"role_firewall"}, "RoleBasedFirewall: Enabled\nDefault policy: DENY \n1: ALLOW\t10.0.0.1-10.0.0.50\tadmin,operator\n"},
      {{"role_firewall", "default"}, "Default policy: DENY\n"},
      {{"role_firewall", "verify", "nosuch", "10.0.0.1"}, "Unknown user: nosuch\n"},
      {{"role_firewall", "verify", "root", "10.0.0.1"}, "User root: login from 10.0.0.1 is allowed\n"},
      {{"role_firewall", "verify", "op1", "10.0.0.7"}, "User op1: login from 10.0.0.7 is allowed\n"},
      {{"role_firewall", "verify", "op1", "10.0.0.99"}, "User op1: login from 10.0.0.99 is denied\n"},
      {{"role_firewall", "verify", "ipv6", "op1", "10.0.0.1"},
       "client -- DoRpc on ambHpiRoleBasedFirewallUserVerify returned INVALID_PARAMS (-1009)\n", 255},
  });

  // Refused words reach no call: the rules stay as they are.
  const std::string rules = Run({"role_firewall"});
  RunCases({
      {{"role_firewall", "add", "ipv6", "allow"}, "client -- missing start IP address\n", 255},
      {{"role_firewall", "add", "permit"}, "client -- role-based firewall policy expected: \"permit\"\n", 255},
      {{"role_firewall", "add", "deny", "10.0.0.1", "10.0.0.2"}, "client -- missing role list\n", 255},
      {{"role_firewall", "insert", "0", "deny"}, "client -- rule index (1 or greater) expected: \"0\"\n", 255},
      {{"role_firewall", "modify", "1"}, "client -- missing policy\n", 255},
      {{"role_firewall", "delete"}, "client -- missing rule index expected\n", 255},
      {{"role_firewall", "verify"}, "client -- missing user name\n", 255},
      {{"role_firewall", "verify", "op1"}, "client -- missing source IP address\n", 255},
      {{"role_firewall", "default", "drop"}, "client -- role-based firewall policy expected: \"drop\"\n", 255},
      {{"role_firewall", "add", "allow", "10.0.0.1", "10.0.0.x", "viewer"},
       "client -- DoRpc on ambHpiRoleBasedFirewallRuleAdd returned INVALID_PARAMS (-1009)\n", 255},
      {{"role_firewall", "list", "ipv6", "1"}, "client -- role-based firewall functionality is disabled\n", 255},
  });
  EXPECT_EQ(Run({"role_firewall"}), rules);

  // The role list travels as one word; a deny rule lists as "DENY ".
  RunCases({
      {{"role_firewall", "insert", "1", "DENY", "10.0.0.7", "10.0.0.7", "viewer, operator"}, ""},
      {{"role_firewall", "modify", "2", "Allow", "10.0.0.1", "10.0.0.60", "operator"}, ""},
      {{"role_firewall", "list", "1"}, "1: DENY \t10.0.0.7-10.0.0.7\tviewer,operator\n"},
      {{"role_firewall", "verify", "op1", "10.0.0.7"}, "User op1: login from 10.0.0.7 is denied\n"},
      {{"role_firewall", "delete", "1"}, ""},
      {{"role_firewall", "info"}, "RoleBasedFirewall: Enabled\nDefault policy: DENY \n1: ALLOW\t10.0.0.1-10.0.0.60\toperator\n"},
      {{"role_firewall", "IPv6"}, "RoleBasedFirewall: Disabled\n"},
  });
}

TEST_F(RoleFirewall, SshLoginOfADeviceUser) {
  RunCases({
      {{"role_firewall", "enable"}, ""},
      {{"role_firewall", "default", "deny"}, ""},
      {{"role_firewall", "add", "allow", "10.0.0.1", "10.0.0.50", "admin,operator"}, ""},
  });
  {
    const auto allowed = SshLogin("10.0.0.7");
    ASSERT_TRUE(allowed->Expect("Connection from 10.0.0.7 as op1\r\n")) << allowed->output();
    ASSERT_TRUE(allowed->Expect("CLI{op1}> ")) << allowed->output();
    allowed->Send("quit");
    EXPECT_EQ(allowed->Wait(), 0) << allowed->output();
  }
  const auto refused = SshLogin("10.0.0.99");
  EXPECT_TRUE(refused->Expect("Connection is not allowed by the role-based firewall, rv=-1001\r\n"))
      << refused->output();
  EXPECT_EQ(refused->Wait(), 1) << refused->output();
  EXPECT_EQ(refused->output().find("CLI{op1}> "), std::string::npos) << refused->output();
}

}  // namespace
}  // namespace ambcli::test
