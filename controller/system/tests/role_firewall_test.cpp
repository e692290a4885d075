// The role-based firewall files under the platform root: reading rules and
// defaults, the verification of a user's login by roles and address,
// rules formed from a caller's texts, edits by number with the "security"
// section following, and switching a family off and on.
#include <filesystem>

#include "controller/system/security_config.h"
#include "controller/system/tests/service_fixture.h"
#include "controller/system/user_role_list.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;
using Security = cAmbSecurityRuntimeConfig;

// WriteFile and ReadFile take this path as it stands, while direct fs calls have to go through
// amb::SysPath to reach the same file.
constexpr const char* kFile = "/etc/role_based_firewall";
// Compared byte for byte with what switching a family on writes, so a change of its wording there
// has to be made here too.
constexpr const char* kHeader = "# Role-Based Firewall Configuration file\n";

// The users differ only in their roles: one matching the rules' "operator", one with another role,
// one whose role differs in case alone and one with none.
class RoleFirewall : public ServiceTest {
 protected:
  // The base set-up runs first, then the users are added under the configuration's mutex, since
  // g_AmbConfig is shared.
  void SetUp() override {
    ServiceTest::SetUp();
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    for (const auto& [name, roles] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"op1", {"operator"}}, {"vw1", {"viewer"}}, {"up1", {"Operator"}}, {"nr1", {}}}) {
      cAmbUserConfig user;
      user.Name = name;
      user.Roles = roles;
      g_AmbConfig.Users.push_back(user);
    }
  }
  // Returns a copy, so the lock is released before the test compares the rules.
  std::vector<cAmbRoleBasedFirewallRule> StoredRules() {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    return g_AmbConfig.Security.IPv4RoleBasedFirewallRules;
  }
  // 0 allowed, 1 denied, else the error.
  int Verify(cAmbUserRoleList* users, const std::string& user, const std::string& address, bool ipv6 = false) {
    // Starts as true, so a result of 1 proves that the call itself wrote the denial.
    bool allowed = true;
    const int result = Security::VerifyUserAgainstRoleBasedFirewall(users, ipv6, user, address, allowed);
    // An error outranks the verdict. HPI error codes are negative and so never collide with 0 or
    // 1.
    return result != 0 ? result : allowed ? 0 : 1;
  }
  int Add(const std::string& first, const std::string& last, const std::string& roles, bool deny = false,
          bool ipv6 = false) {
    return Security::AddRoleBasedFirewallRule(ipv6, first, last, roles, deny);
  }
};

TEST_F(RoleFirewall, FirstMatchingRuleThenTheDefaultDecides) {
  // Keywords in mixed case, blanks as well as tabs between fields, and a comment line are all
  // accepted. The last rule has addresses out of range, which the checks by number below rely on.
  WriteFile(kFile, std::string(kHeader) +
                       "Default Deny\n# operators of the lab\nALLOW 10.0.0.1 10.0.0.50 admin,operator\n"
                       "deny\t10.0.0.0\t10.0.0.255\toperator\nallow 10.0.0.300 10.0.0.400 operator\n");
  cAmbUserRoleListFile users;
  users.LoadFromFiles();
  struct Case {
    const char* user;
    const char* address;
    int expected;
  };
  const Case cases[] = {
      {"op1", "10.0.0.7", 0},   {"op1", "10.0.0.1", 0},  {"op1", "10.0.0.50", 0}, {"op1", "10.0.0.99", 1},
      {"vw1", "10.0.0.7", 1},   {"up1", "10.0.0.7", 1},  {"nr1", "10.0.0.7", 1},  {"op1", "10.1.0.7", 1},
      {"op1", "10.0.0.", SA_ERR_HPI_INVALID_PARAMS},     {"nobody", "10.0.0.7", SA_ERR_HPI_NOT_PRESENT},
  };
  for (const Case& c : cases) EXPECT_EQ(Verify(&users, c.user, c.address), c.expected) << c.user << " " << c.address;
  EXPECT_EQ(Verify(nullptr, "op1", "10.0.0.7"), SA_ERR_HPI_INVALID_STATE);

  // Rule numbers count rule lines only.
  std::string first, last, roles;
  // 9 is neither policy, so the comparison below fails if the call leaves the value unwritten.
  unsigned policy = 9;
  ASSERT_TRUE(Security::GetRoleBasedFirewallRuleByIndex(false, 2, first, last, roles, policy));
  EXPECT_EQ(first + " " + last + " " + roles + " " + std::to_string(policy), "10.0.0.0 10.0.0.255 operator 1");
  EXPECT_FALSE(Security::GetRoleBasedFirewallRuleByIndex(false, 3, first, last, roles, policy));
  ASSERT_TRUE(Security::GetRoleBasedFirewallDefaultPolicy(false, policy));
  EXPECT_EQ(policy, 1u);

  // Without a default line an address no rule holds has no answer.
  WriteFile(kFile, std::string(kHeader) + "deny\t10.0.0.0\t10.0.0.255\toperator\n");
  // The user list is not loaded again, yet the new rules apply: a changed file takes effect at the
  // next verification.
  EXPECT_EQ(Verify(&users, "op1", "10.1.0.7"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(Verify(&users, "op1", "10.0.0.7"), 1);
  fs::remove(amb::SysPath(kFile));
  EXPECT_EQ(Verify(&users, "op1", "10.0.0.7"), SA_ERR_HPI_NOT_PRESENT);
}

TEST_F(RoleFirewall, RulesAreFormedFromTheCallersTexts) {
  // The family has to be on before a rule is added; while it is off, adding returns
  // SA_ERR_HPI_INVALID_STATE.
  ASSERT_TRUE(Security::SetRoleBasedFirewallEnable(false, true));
  // Blanks around the role names are trimmed and the empty name between the commas is dropped,
  // which leaves "admin,operator".
  ASSERT_EQ(Add("10.0.0.1", "10.0.0.50", " admin , ,operator "), SA_OK);
  EXPECT_EQ(ReadFile(kFile), std::string(kHeader) + "allow\t10.0.0.1\t10.0.0.50\tadmin,operator\n");
  ASSERT_EQ(StoredRules().size(), 1u);
  EXPECT_EQ(StoredRules()[0].Roles, (std::vector<std::string>{"admin", "operator"}));

  // Refused without touching the file: no role, an address out of range,
  // a role name that would end the line or hold a blank.
  const std::string before = ReadFile(kFile);
  // " , ," has no role left once trimmed. The trailing tab of "admin\t" is refused although
  // trailing blanks were trimmed above, because a tab separates the fields of a rule line.
  for (const auto& [first, roles] : std::vector<std::pair<std::string, std::string>>{
           {"10.0.0.1", " , ,"},
           {"10.0.0.256", "admin"},
           {"10.0.0.1", "admin\nallow\t0.0.0.0\t255.255.255.255\tviewer"},
           {"10.0.0.1", "ad min"},
           {"10.0.0.1", "admin\t"}}) {
    EXPECT_EQ(Add(first, "10.0.0.9", roles), SA_ERR_HPI_INVALID_PARAMS) << roles;
  }
  EXPECT_EQ(ReadFile(kFile), before);
  EXPECT_EQ(StoredRules().size(), 1u);

  // IPv6: the file gets the normal form, the section the caller's text.
  ASSERT_TRUE(Security::SetRoleBasedFirewallEnable(true, true));
  ASSERT_EQ(Add("2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:DB8::FF", "admin", true, true), SA_OK);
  EXPECT_EQ(ReadFile("/etc/role_based_ipv6_firewall"), std::string(kHeader) + "deny\t2001:db8::1\t2001:db8::ff\tadmin\n");
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  ASSERT_EQ(g_AmbConfig.Security.IPv6RoleBasedFirewallRules.size(), 1u);
  EXPECT_EQ(g_AmbConfig.Security.IPv6RoleBasedFirewallRules[0].StartDestination,
            "2001:0DB8:0000:0000:0000:0000:0000:0001");
}

TEST_F(RoleFirewall, EditsByNumberKeepFileAndSectionInStep) {
  ASSERT_TRUE(Security::SetRoleBasedFirewallEnable(false, true));
  ASSERT_TRUE(Security::SetRoleBasedFirewallDefaultPolicy(false, true));
  for (const char* last : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) ASSERT_EQ(Add("10.0.0.0", last, "a"), 0);
  const std::string four = ReadFile(kFile);
  // With four rules, inserting at 5 does not append: the number must be that of an existing rule.
  EXPECT_EQ(Security::InsertRoleBasedFirewallRule(false, 5, "10.0.0.0", "10.0.0.5", "a", false),
            SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(Security::DeleteRoleBasedFirewallRule(false, 5), SA_ERR_HPI_NOT_PRESENT);
  // Numbers start at 1, so 0 is an invalid parameter and not merely a missing rule.
  EXPECT_EQ(Security::DeleteRoleBasedFirewallRule(false, 0), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Security::ModifyRoleBasedFirewallRule(false, 1, "10.0.0.0", "10.0.0.9", "", false),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ReadFile(kFile), four);

  // Each edit counts from the result of the one before. Naming rules by their last address, 1 2 3
  // 4 becomes b 1 2 3 4, then rule 3 is replaced, giving b 1 c 3 4, and deleting rule 2 leaves b c
  // 3 4.
  ASSERT_EQ(Security::InsertRoleBasedFirewallRule(false, 1, "10.0.1.0", "10.0.1.9", "b", true), SA_OK);
  ASSERT_EQ(Security::ModifyRoleBasedFirewallRule(false, 3, "10.0.2.0", "10.0.2.9", "c", false), SA_OK);
  ASSERT_EQ(Security::DeleteRoleBasedFirewallRule(false, 2), SA_OK);
  EXPECT_EQ(ReadFile(kFile), std::string(kHeader) +
                                 "default deny\ndeny\t10.0.1.0\t10.0.1.9\tb\nallow\t10.0.2.0\t10.0.2.9\tc\n"
                                 "allow\t10.0.0.0\t10.0.0.3\ta\nallow\t10.0.0.0\t10.0.0.4\ta\n");
  std::string lasts;
  // The end addresses differ between the rules, so joined they show the section's order as well as
  // its content.
  for (const cAmbRoleBasedFirewallRule& rule : StoredRules()) lasts += rule.EndDestination + " ";
  EXPECT_EQ(lasts, "10.0.1.9 10.0.2.9 10.0.0.3 10.0.0.4 ");
}

TEST_F(RoleFirewall, SwitchingOffKeepsTheRulesAside) {
  // On from nothing: the header alone; a default is appended.
  ASSERT_TRUE(Security::SetRoleBasedFirewallEnable(false, true));
  EXPECT_EQ(ReadFile(kFile), kHeader);
  ASSERT_TRUE(Security::SetRoleBasedFirewallDefaultPolicy(false, true));
  ASSERT_EQ(Add("10.0.0.1", "10.0.0.9", "admin"), SA_OK);
  // The second default replaces the first where it stands, above the rule added in between, and
  // leaves no second default line.
  ASSERT_TRUE(Security::SetRoleBasedFirewallDefaultPolicy(false, false));
  const std::string rules = std::string(kHeader) + "default allow\nallow\t10.0.0.1\t10.0.0.9\tadmin\n";
  EXPECT_EQ(ReadFile(kFile), rules);

  ASSERT_TRUE(Security::SetRoleBasedFirewallEnable(false, false));
  EXPECT_FALSE(fs::exists(amb::SysPath(kFile)));
  EXPECT_EQ(ReadFile(std::string(kFile) + ".bak"), rules);
  // Off, a new rule would start a main file of its own and switch the
  // family on with it alone.
  EXPECT_EQ(Add("10.0.0.1", "10.0.0.9", "viewer"), SA_ERR_HPI_INVALID_STATE);
  EXPECT_FALSE(fs::exists(amb::SysPath(kFile)));
  unsigned policy = 9;
  // With the main file gone the default is still answered, as the 0 (allow) set last.
  ASSERT_TRUE(Security::GetRoleBasedFirewallDefaultPolicy(false, policy));
  EXPECT_EQ(policy, 0u);
  {
    // The inner block releases the mutex before the family is switched on again.
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    EXPECT_FALSE(g_AmbConfig.Security.IPv4RoleBasedFirewallEnable);
    EXPECT_EQ(g_AmbConfig.Security.IPv4RoleBasedFirewallRules.size(), 1u);
  }

  ASSERT_TRUE(Security::SetRoleBasedFirewallEnable(false, true));
  // The file comes back byte for byte, default line included.
  EXPECT_EQ(ReadFile(kFile), rules);
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  EXPECT_TRUE(g_AmbConfig.Security.IPv4RoleBasedFirewallEnable);
}

}  // namespace
}  // namespace systemtest
