// The packet filter and the role-based firewall through amb_apicall to
// ambc on the simulated board in its sandbox: the rules reach the sandbox
// kernel's INPUT chain through Debian's iptables (a wrapper in sim-bin
// records each call before it runs the real tool), iptables-restore checks
// the saved-rule file, and the rebuild at start-up is seen across a
// restart.
#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kGuest = 1002, kOp1 = 1003, kVw1 = 1004;
constexpr const char* kReserved =
    "-P INPUT ACCEPT\n"
    "-A INPUT -i lo -j ACCEPT\n"
    "-A INPUT -s 192.0.2.0/24 -p tcp -m tcp --dport 22 -j ACCEPT\n"
    "-A INPUT -p icmp -j ACCEPT\n";
constexpr const char* kSaved = "/etc/iptables.cfg";
constexpr const char* kRoleBased = "/etc/role_based_firewall";

class SandboxFirewall : public SandboxedBoard {
 protected:
  void PrepareBoard() override {
    AddDeviceUser("guest", kGuest, "ReadOnlyUserRole");
    AddDeviceUser("op1", kOp1, "operator");
    AddDeviceUser("vw1", kVw1, "viewer");
    Store(R"({"IPv4FirewallEnable": true, "IPv6FirewallEnable": true})");
    RecordTool("iptables", "/usr/sbin/iptables");
  }
  // The "security" section the controller reads at its next start.
  void Store(const std::string& json) { std::ofstream(root_ + "/var/nvdata/config/security.cfg") << json; }
  std::string Stored() { return File(root_ + "/var/nvdata/config/security.cfg"); }
  static std::string Input() { return amb::testsupport::CommandOutput("iptables -S INPUT 2>&1"); }
  void Restart() {
    StopAmbc();
    StartAmbc();
  }
};

TEST_F(SandboxFirewall, UserRulesFollowTheReservedOnes) {
  ASSERT_EQ(Input(), kReserved);
  TakeRecorded();
  ASSERT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.0.0.0/24 1", SA_OK)) << Log();
  EXPECT_EQ(Input(), std::string(kReserved) + "-A INPUT -s 10.0.0.0/24 -j DROP\n");
  EXPECT_NE(TakeRecorded().find("iptables -A INPUT -s 10.0.0.0/24 -j DROP\n"), std::string::npos);
  EXPECT_NE(Call("ambHpiFirewallRuleByIndexGet 0 1").find("result=0\nreply[1]={DataType=3, Language=25, "
                                                         "DataLength=11, Data=\"10.0.0.0/24\"}\nreply[2]=1 (0x1)\n"),
            std::string::npos)
      << Call("ambHpiFirewallRuleByIndexGet 0 1");
  EXPECT_TRUE(Answers("ambHpiFirewallRuleByIndexGet 0 2", SA_ERR_HPI_NOT_PRESENT));
  EXPECT_NE(Stored().find("\"Destinations\": [\n                \"10.0.0.0/24\"\n            ],\n"
                          "            \"Policy\": \"Drop\""),
            std::string::npos)
      << Stored();

  // User rule 1 is the chain's rule 4.
  TakeRecorded();
  ASSERT_TRUE(Answers("ambHpiFirewallRuleDelete 0 1", SA_OK));
  EXPECT_NE(TakeRecorded().find("iptables -D INPUT 4\n"), std::string::npos);
  EXPECT_EQ(Input(), kReserved);
  EXPECT_EQ(Stored().find("IPv4FirewallRules"), std::string::npos) << Stored();

  // A source that is no address never reaches a command; a policy without
  // a name is refused before the caller's rights are looked at.
  EXPECT_TRUE(Answers("ambHpiFirewallRuleAdd 0 't:10.0.0.1;reboot' 1", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_TRUE(Answers("ambHpiFirewallRuleInsert 0 1 't:10.0.0.1 -j ACCEPT' 1", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_TRUE(Answers("ambHpiFirewallRuleAdd 1 t:10.0.0.1 1", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(TakeRecorded(), "");
  EXPECT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.0.0.1 3", SA_ERR_HPI_INVALID_PARAMS, As(kGuest)));
  EXPECT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.0.0.1 1", SA_ERR_HPI_INSUFFICIENT_PRIVILEGES, As(kGuest)));
  EXPECT_EQ(Input(), kReserved);
}

TEST_F(SandboxFirewall, SwitchingOffSavesTheChains) {
  ASSERT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.0.0.0/255.255.255.0 2", SA_OK));
  ASSERT_TRUE(Answers("ambHpiFirewallDefaultPolicySet 0 1", SA_OK));
  const std::string running = amb::testsupport::CommandOutput("iptables -S INPUT");
  ASSERT_NE(running.find("-A INPUT -s 10.0.0.0/24 -j REJECT"), std::string::npos) << running;

  ASSERT_TRUE(Answers("ambHpiFirewallEnableSet 0 0", SA_OK)) << Log();
  EXPECT_EQ(Input(), kReserved);
  const std::string saved = File(kSaved);
  EXPECT_NE(saved.find(":INPUT DROP"), std::string::npos) << saved;
  EXPECT_NE(saved.find("-A INPUT -p icmp -j ACCEPT\n-A INPUT -s 10.0.0.0/24 -j REJECT"), std::string::npos) << saved;
  EXPECT_EQ(Shell("iptables-restore --test /etc/iptables.cfg"), 0);
  EXPECT_NE(Call("ambHpiFirewallEnableGet 0").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_NE(Stored().find("\"IPv4FirewallEnable\": false"), std::string::npos);
  // Off, the chain holds no user rule to edit.
  EXPECT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.0.0.9 1", SA_ERR_HPI_INVALID_STATE));
  EXPECT_TRUE(Answers("ambHpiFirewallRuleDelete 0 1", SA_ERR_HPI_INVALID_STATE));
  EXPECT_TRUE(Answers("ambHpiFirewallDefaultPolicySet 0 2", SA_ERR_HPI_INVALID_STATE));
  EXPECT_EQ(Input(), kReserved);

  // On again: the chains as they were, the saved file gone.
  ASSERT_TRUE(Answers("ambHpiFirewallEnableSet 0 1", SA_OK));
  EXPECT_EQ(amb::testsupport::CommandOutput("iptables -S INPUT"), running);
  EXPECT_FALSE(fs::exists(kSaved));
}

TEST_F(SandboxFirewall, RebuildAppliesTheStoredRules) {
  // Stored off, with a rule an archive could carry that is no address.
  Store(R"({"IPv4FirewallEnable": false, "IPv6FirewallEnable": true, "IPv4FirewallRules": [
      {"Policy": "Drop", "Destinations": ["10.1.0.0/16"]},
      {"Policy": "Drop", "Destinations": ["10.0.0.1;reboot"]},
      {"Policy": "Reject", "Destinations": ["10.2.0.1"]}]})");
  TakeRecorded();
  Restart();
  EXPECT_EQ(Input(), kReserved);
  const std::string saved = File(kSaved);
  EXPECT_NE(saved.find("-A INPUT -p icmp -j ACCEPT\n-A INPUT -s 10.1.0.0/16 -j DROP\n"
                       "-A INPUT -s 10.2.0.1/32 -j REJECT"),
            std::string::npos)
      << saved;
  EXPECT_EQ(Shell("iptables-restore --test /etc/iptables.cfg"), 0);
  EXPECT_EQ(TakeRecorded().find("reboot"), std::string::npos);
  EXPECT_NE(Log().find("cAmbSecurityRuntimeConfig::UpdateFromConfig: IPv4 AddFirewallRule failed "
                       "(dest=10.0.0.1;reboot, policy=DROP)"),
            std::string::npos)
      << Log();
  EXPECT_NE(Call("ambHpiFirewallEnableGet 0").find("result=0\nreply[1]=0 (0x0)\n"), std::string::npos);
  EXPECT_NE(Call("ambHpiFirewallEnableGet 1").find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("/etc/ip6tables.cfg"));

  // The configuration applier runs the same rebuild.
  Store(R"({"IPv4FirewallEnable": true, "IPv6FirewallEnable": true, "IPv4DefaultFirewallPolicy": "Drop",
      "IPv4FirewallRules": [{"Policy": "Accept", "Destinations": ["10.3.0.0/16"]}]})");
  EXPECT_EQ(amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/amb_apply security | tail -1"),
            "true\n");
  EXPECT_EQ(Input(), std::string(kReserved).replace(9, 6, "DROP") + "-A INPUT -s 10.3.0.0/16 -j ACCEPT\n");
  EXPECT_FALSE(fs::exists(kSaved));
}

TEST_F(SandboxFirewall, RoleBasedRulesDecideLogins) {
  ASSERT_TRUE(Answers("ambHpiRoleBasedFirewallEnableSet 0 1", SA_OK));
  ASSERT_TRUE(Answers("ambHpiRoleBasedFirewallDefaultPolicySet 0 1", SA_OK));
  // The texts travel as the client library sends them: roles, start, end.
  ASSERT_TRUE(Answers("ambHpiRoleBasedFirewallRuleAdd 0 t:admin,operator t:10.0.0.1 t:10.0.0.50 0", SA_OK));
  ASSERT_TRUE(Answers("ambHpiRoleBasedFirewallRuleAdd 0 t:operator t:10.0.0.0 t:10.0.0.255 1", SA_OK));
  EXPECT_EQ(File(kRoleBased),
            "# Role-Based Firewall Configuration file\ndefault deny\nallow\t10.0.0.1\t10.0.0.50\tadmin,operator\n"
            "deny\t10.0.0.0\t10.0.0.255\toperator\n");
  EXPECT_NE(Call("ambHpiRoleBasedFirewallRuleByIndexGet 0 1")
                .find("result=0\nreply[1]={DataType=3, Language=25, DataLength=14, Data=\"admin,operator\"}\n"
                      "reply[2]={DataType=3, Language=25, DataLength=8, Data=\"10.0.0.1\"}\n"
                      "reply[3]={DataType=3, Language=25, DataLength=9, Data=\"10.0.0.50\"}\nreply[4]=0 (0x0)\n"),
            std::string::npos)
      << Call("ambHpiRoleBasedFirewallRuleByIndexGet 0 1");

  struct Case {
    const char* user;
    const char* address;
    SaErrorT result;
  };
  const Case cases[] = {
      {"op1", "10.0.0.7", SA_OK},            // the first rule allows
      {"op1", "10.0.0.99", SA_ERR_HPI_ERROR},  // the second denies
      {"vw1", "10.0.0.7", SA_ERR_HPI_ERROR},   // no rule of its role: the default
      {"root", "10.0.0.7", SA_OK},             // the super-user
      {"nosuch", "10.0.0.7", SA_ERR_HPI_NOT_PRESENT},
      {"op1", "10.0.0.256", SA_ERR_HPI_INVALID_PARAMS},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Answers(std::string("ambHpiRoleBasedFirewallUserVerify 0 t:") + c.user + " t:" + c.address, c.result))
        << c.user << " " << c.address;
  }
  // A device user asks for itself only.
  EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallUserVerify 0 t:op1 t:10.0.0.7", SA_OK, As(kOp1)));
  EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallUserVerify 0 t:vw1 t:10.0.0.7", SA_ERR_HPI_INSUFFICIENT_PRIVILEGES,
                      As(kOp1)));

  // The rebuild writes the stored rules in its own layout.
  Restart();
  const std::string rebuilt = File(kRoleBased);
  EXPECT_EQ(rebuilt.substr(rebuilt.rfind('\n', rebuilt.size() - 2) + 1), "deny \t10.0.0.0\t10.0.0.255\toperator\n");
  EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallUserVerify 0 t:op1 t:10.0.0.99", SA_ERR_HPI_ERROR));

  // A family that is off takes no rule: its main file stays away.
  EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallRuleAdd 1 t:operator t:2001:db8::1 t:2001:db8::9 0",
                      SA_ERR_HPI_INVALID_STATE));
  EXPECT_FALSE(fs::exists("/etc/role_based_ipv6_firewall"));
  EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallUserVerify 1 t:op1 t:2001:db8::1", SA_OK));
}

}  // namespace
}  // namespace systemtest
