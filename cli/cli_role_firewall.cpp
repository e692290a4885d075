// role_firewall: the login-level filter that says from which source
// addresses the users of which roles may log in, one rule set for IPv4 and
// one for IPv6 as the packet filter has (cli_firewall.h), and the check of
// one user and address by hand.
#include <cstdio>
#include <iterator>

#include "cli/cli_commands.h"
#include "cli/cli_firewall.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// PolicyName indexes this table by the policy number itself, so the entries must stay in value
// order: 0 first, then 1.
const std::vector<KeywordEntry> kPolicies = {{0, "allow", "ALLOW"}, {1, "deny", "DENY"}};
// The listing shows "DENY " so that its columns line up with "ALLOW".
const char* const kListed[] = {"ALLOW", "DENY "};

// A policy number beyond the table gives an empty string, never a null pointer, because the result
// goes straight to a %s.
const char* ListedPolicy(SaHpiUint32T policy) { return policy < std::size(kListed) ? kListed[policy] : ""; }
const char* PolicyName(SaHpiUint32T policy) { return policy < kPolicies.size() ? kPolicies[policy].display : ""; }

// A policy keyword; false with the message printed.
bool PolicyWord(const char* word, SaHpiUint32T& policy) {
  // The lookup goes by keyword, so a policy typed as a number is refused like any other unknown
  // word. The caller's variable is written on a match and keeps its value otherwise.
  const KeywordEntry* k = KeywordByKey(kPolicies, word);
  if (k == nullptr) {
    PrintBadArgument(_("role-based firewall policy expected:"), word);
    return false;
  }
  policy = k->value;
  return true;
}

// A rule's words from `at` on: policy, start and end address, role list;
// false with the message printed.
struct RuleWords {
  SaHpiUint32T policy = 0;
  SaHpiTextBufferT start{}, end{}, roles{};
};
// The words are taken strictly by position. With `at` 0 (add) the policy is word 0 and start, end
// and roles are words 1 to 3; with `at` 1 (insert, modify) they are words 1 to 4. Words after the
// role list are not looked at, and the addresses are not checked here, just copied into text
// buffers.
bool ReadRule(const RuleSetWords& w, int at, RuleWords& rule) {
  if (w.argc <= at) {
    PrintMissing(_("policy"));
    return false;
  }
  if (!PolicyWord(w.argv[at], rule.policy)) return false;
  // The order of this table is the order of the words on the command line, and it pairs each
  // buffer with the message for its absence. A new word needs its entry at the right place here.
  const std::pair<const char*, SaHpiTextBufferT*> texts[] = {
      {_("start IP address"), &rule.start}, {_("end IP address"), &rule.end}, {_("role list"), &rule.roles}};
  for (const auto& [missing, buffer] : texts) {
    // The increment inside the test moves from the policy to the next word before the bound is
    // checked, so argv is not read past argc. The first absent word ends the reading with its own
    // message.
    if (w.argc <= ++at) {
      PrintMissing(missing);
      return false;
    }
    *buffer = MakeTextBuffer(w.argv[at]);
  }
  return true;
}

// Prints rule `n` as one line. A failed call prints nothing and gives false; the name of the call
// stands next to this function in kFamily for whoever reports the failure.
bool PrintRule(SaHpiUint8T ipv6, SaHpiUint32T n) {
  SaHpiTextBufferT roles{}, start{}, end{};
  SaHpiUint32T policy = 0;
  if (Api(ambHpiRoleBasedFirewallRuleByIndexGet(g_SessionId, ipv6, n, &roles, &start, &end, &policy)) != SA_OK) {
    return false;
  }
  // The numbered arguments let a translation change their order. The strings made by TextOf live
  // until the end of this statement, which is long enough for printf.
  printf(_("%1$d: %2$s\t%3$s-%4$s\t%5$s\n"), static_cast<int>(n), ListedPolicy(policy), TextOf(start).c_str(),
         TextOf(end).c_str(), TextOf(roles).c_str());
  return true;
}

// The initialisers are positional and must follow the member order of RuleSetFamily. Several
// neighbours have the same type, so the compiler would not notice two swapped strings, and a
// failure would then be reported under another call's name.
const RuleSetFamily kFamily = {
    "RoleBasedFirewall: %s\n",
    "client -- role-based firewall functionality is disabled\n",
    ambHpiRoleBasedFirewallEnableGet,
    "ambHpiRoleBasedFirewallEnableGet",
    ambHpiRoleBasedFirewallDefaultPolicyGet,
    "ambHpiRoleBasedFirewallDefaultPolicyGet",
    ListedPolicy,
    PrintRule,
    "ambHpiRoleBasedFirewallRuleByIndexGet",
    ambHpiRoleBasedFirewallEnableSet,
    "ambHpiRoleBasedFirewallEnableSet",
    ambHpiRoleBasedFirewallRuleDelete,
    "ambHpiRoleBasedFirewallRuleDelete",
};

int List(int argc, char** argv) { return ListRuleSet(kFamily, argc, argv); }
int Enable(int argc, char** argv) { return EnableRuleSet(kFamily, argc, argv, 1); }
int Disable(int argc, char** argv) { return EnableRuleSet(kFamily, argc, argv, 0); }
int Delete(int argc, char** argv) { return DeleteRule(kFamily, argc, argv); }

// Without a word the default policy is shown, under its plain keyword through PolicyName and not
// the padded listing form. With a word it is set; a word that is no policy ends the command before
// the controller is called.
int Default(int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  if (w.argc == 0) return ShowDefaultPolicy(kFamily, w.ipv6, PolicyName);
  SaHpiUint32T policy = 0;
  if (!PolicyWord(w.argv[0], policy)) return -1;
  return ApiFailed(ambHpiRoleBasedFirewallDefaultPolicySet(g_SessionId, w.ipv6, policy),
                   "ambHpiRoleBasedFirewallDefaultPolicySet")
             ? -1
             : 0;
}

int Add(int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  RuleWords rule;
  // The whole rule is read before the call, so an incomplete rule never reaches the controller.
  if (!ReadRule(w, 0, rule)) return -1;
  // The call takes the roles first and the policy last, while the command line has the policy
  // first and the roles last.
  return ApiFailed(
             ambHpiRoleBasedFirewallRuleAdd(g_SessionId, w.ipv6, &rule.roles, &rule.start, &rule.end, rule.policy),
             "ambHpiRoleBasedFirewallRuleAdd")
             ? -1
             : 0;
}

// insert and modify: index, then the rule's words.
int IndexedRule(int argc, char** argv, bool insert) {
  // Word 0 is the index, so the rule starts at word 1. The index is checked first, and the short
  // circuit leaves a bad index with its own message alone.
  const RuleSetWords w = SelectRuleSet(argc, argv);
  SaHpiUint32T index = 0;
  RuleWords rule;
  if (!IndexWord(w, _("rule index"), index) || !ReadRule(w, 1, rule)) return -1;
  const SaErrorT rv =
      insert ? ambHpiRoleBasedFirewallRuleInsert(g_SessionId, w.ipv6, index, &rule.roles, &rule.start, &rule.end,
                                                 rule.policy)
             : ambHpiRoleBasedFirewallRuleModify(g_SessionId, w.ipv6, index, &rule.roles, &rule.start, &rule.end,
                                                 rule.policy);
  // The name must follow the same `insert` choice as the call above, or a failure would be
  // reported for the wrong call.
  return ApiFailed(rv, insert ? "ambHpiRoleBasedFirewallRuleInsert" : "ambHpiRoleBasedFirewallRuleModify") ? -1 : 0;
}

int Insert(int argc, char** argv) { return IndexedRule(argc, argv, true); }
int Modify(int argc, char** argv) { return IndexedRule(argc, argv, false); }

// The controller's answer is the decision: allowed, denied, or no such user.
int Verify(int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  if (w.argc < 1) {
    PrintMissing(_("user name"));
    return -1;
  }
  if (w.argc < 2) {
    PrintMissing(_("source IP address"));
    return -1;
  }
  const char* user = w.argv[0];
  const char* source = w.argv[1];
  const SaHpiTextBufferT name = MakeTextBuffer(user), address = MakeTextBuffer(source);
  // Three results count as answers and return 0, so a denied login or an unknown user is not a
  // failed command. Other codes mean that the question was not answered; they are reported as an
  // API error and give -1.
  switch (Api(ambHpiRoleBasedFirewallUserVerify(g_SessionId, w.ipv6, &name, &address))) {
    case SA_OK:
      printf(_("User %1$s: login from %2$s is allowed\n"), user, source);
      return 0;
    case SA_ERR_HPI_ERROR:
      printf(_("User %1$s: login from %2$s is denied\n"), user, source);
      return 0;
    case SA_ERR_HPI_NOT_PRESENT:
      printf(_("Unknown user: %s\n"), user);
      return 0;
    default:
      PrintApiError("ambHpiRoleBasedFirewallUserVerify");
      return -1;
  }
}

const std::vector<CommandEntry> kRoleFirewallCommands = {
    {"info", List},     {"list", List},     {"enable", Enable}, {"disable", Disable}, {"default", Default},
    {"add", Add},       {"insert", Insert}, {"modify", Modify}, {"delete", Delete},   {"verify", Verify},
    {"not_found", CmdNotFound},
};

}  // namespace

int CmdRoleFirewall(int argc, char** argv) { return RuleSetCommand(argc, argv, List, kRoleFirewallCommands); }

}  // namespace ambcli
