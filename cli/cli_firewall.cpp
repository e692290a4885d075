// firewall: the controller's packet filter for incoming traffic, one rule
// set for IPv4 and one for IPv6 (a leading "ipv6" word selects it): its
// switch, default policy and ordered rules (1-based indexes).
#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_firewall.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Turns command words into calls on the controller's packet filter, and holds the rule-set code
// that works for any family described by a RuleSetFamily. CmdFirewall passes its words to
// RuleSetCommand, which lists or dispatches through kFirewallCommands. The handlers then let
// SelectRuleSet take off a leading "ipv6" before they read an index, destination or policy.
// Listing, switching and deleting go through the shared functions with kFamily's pointers and
// texts, while adding, inserting, modifying and setting the default policy call the firewall
// functions directly.
const std::vector<KeywordEntry> kPolicies = {{0, "accept", "ACCEPT"}, {1, "drop", "DROP"}, {2, "reject", "REJECT"}};
// Must stay equal to the value of "reject" in kPolicies; Default compares against it.
constexpr SaHpiUint32T kReject = 2;

// Uses the policy value as an index, so kPolicies must stay in value order without gaps: 2 gives
// "REJECT", and 3 or more gives an empty text instead of reading past the end.
const char* PolicyName(SaHpiUint32T policy) { return policy < kPolicies.size() ? kPolicies[policy].display : ""; }

// A policy keyword; false with the message printed.
bool PolicyWord(const char* word, SaHpiUint32T& policy) {
  const KeywordEntry* k = KeywordByKey(kPolicies, word);
  if (k == nullptr) {
    PrintBadArgument(_("firewall policy expected:"), word);
    return false;
  }
  policy = k->value;
  return true;
}

// The destination and policy words at `at`; false with the message printed.
bool RuleWords(const RuleSetWords& w, int at, SaHpiTextBufferT& address, SaHpiUint32T& policy) {
  // `at` is where the destination stands: 0 for add, 1 for insert and modify, where the index
  // comes first. The policy is the word after it.
  if (w.argc <= at) {
    PrintMissing(_("destination"));
    return false;
  }
  address = MakeTextBuffer(w.argv[at]);
  if (w.argc <= at + 1) {
    PrintMissing(_("policy"));
    return false;
  }
  return PolicyWord(w.argv[at + 1], policy);
}

// A rule index of at least 1; false with the message printed.
bool RuleIndex(const char* word, SaHpiUint32T& index) {
  int32_t number = 0;
  // Read as a signed number so that a negative one is caught before the cast, which would turn -1
  // into 4294967295.
  if (!ParseInt32(word, number) || number < 1) {
    PrintBadArgument(_("rule index (1 or greater) expected:"), word);
    return false;
  }
  index = static_cast<SaHpiUint32T>(number);
  return true;
}

bool PrintRule(SaHpiUint8T ipv6, SaHpiUint32T n) {
  SaHpiTextBufferT address{};
  SaHpiUint32T policy = 0;
  // Prints no error itself, because false has two meanings for ListRuleSet: the end of a whole
  // listing, or a failure when one rule was asked for.
  if (Api(ambHpiFirewallRuleByIndexGet(g_SessionId, ipv6, n, &address, &policy)) != SA_OK) return false;
  printf(_("%1$d: %2$s: %3$s\n"), static_cast<int>(n), TextOf(address).c_str(), PolicyName(policy));
  return true;
}

// The values are matched to the fields of RuleSetFamily by position. Many neighbours are plain
// texts, so two swapped names would compile and only show up as wrong messages.
const RuleSetFamily kFamily = {
    "Firewall: %s\n",
    "client -- firewall functionality is disabled\n",
    ambHpiFirewallEnableGet,
    "ambHpiFirewallEnableGet",
    ambHpiFirewallDefaultPolicyGet,
    "ambHpiFirewallDefaultPolicyGet",
    PolicyName,
    PrintRule,
    "ambHpiFirewallRuleByIndexGet",
    ambHpiFirewallEnableSet,
    "ambHpiFirewallEnableSet",
    ambHpiFirewallRuleDelete,
    "ambHpiFirewallRuleDelete",
};

int List(int argc, char** argv) { return ListRuleSet(kFamily, argc, argv); }
int Enable(int argc, char** argv) { return EnableRuleSet(kFamily, argc, argv, 1); }
int Disable(int argc, char** argv) { return EnableRuleSet(kFamily, argc, argv, 0); }
int Delete(int argc, char** argv) { return DeleteRule(kFamily, argc, argv); }

int Default(int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  // The test comes after "ipv6" is taken off, so `default ipv6` shows the IPv6 policy and does not
  // try "ipv6" as a policy.
  if (w.argc == 0) return ShowDefaultPolicy(kFamily, w.ipv6, PolicyName);
  SaHpiUint32T policy = 0;
  if (!PolicyWord(w.argv[0], policy)) return -1;
  // The limit concerns only the default of the IPv6 set: IPv4 may use REJECT as its default, and
  // RuleWords accepts it for single rules of both sets. It is refused before any call, with an HPI
  // error code as the result, not the -1 used for a bad word.
  if (w.ipv6 != 0 && policy == kReject) {
    printf("REJECT policy is not allowed as a default IPv6 policy\n");
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return ApiFailed(ambHpiFirewallDefaultPolicySet(g_SessionId, w.ipv6, policy), "ambHpiFirewallDefaultPolicySet") ? -1
                                                                                                                   : 0;
}

int Add(int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  SaHpiTextBufferT address{};
  SaHpiUint32T policy = 0;
  if (!RuleWords(w, 0, address, policy)) return -1;
  return ApiFailed(ambHpiFirewallRuleAdd(g_SessionId, w.ipv6, &address, policy), "ambHpiFirewallRuleAdd") ? -1 : 0;
}

// insert and modify: index, destination, policy.
int IndexedRule(int argc, char** argv, bool insert) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  SaHpiUint32T index = 0, policy = 0;
  SaHpiTextBufferT address{};
  // Checked in word order, so the first missing or bad word is the one reported. For `insert ipv6
  // 3 <destination> drop` the index is word 0 after "ipv6", and RuleWords starts at 1.
  if (!IndexWord(w, _("rule index"), index) || !RuleWords(w, 1, address, policy)) return -1;
  const SaErrorT rv = insert ? ambHpiFirewallRuleInsert(g_SessionId, w.ipv6, index, &address, policy)
                             : ambHpiFirewallRuleModify(g_SessionId, w.ipv6, index, &address, policy);
  // The name must follow the same `insert` choice as the call above, or a failure would be blamed
  // on the wrong function.
  return ApiFailed(rv, insert ? "ambHpiFirewallRuleInsert" : "ambHpiFirewallRuleModify") ? -1 : 0;
}

int Insert(int argc, char** argv) { return IndexedRule(argc, argv, true); }
int Modify(int argc, char** argv) { return IndexedRule(argc, argv, false); }

const std::vector<CommandEntry> kFirewallCommands = {
    {"info", List},     {"list", List},     {"enable", Enable}, {"disable", Disable},       {"default", Default},
    {"add", Add},       {"insert", Insert}, {"modify", Modify}, {"delete", Delete},         {"not_found", CmdNotFound},
};

}  // namespace

int CmdFirewall(int argc, char** argv) { return RuleSetCommand(argc, argv, List, kFirewallCommands); }

// The parts the role-based firewall shares.

RuleSetWords SelectRuleSet(int argc, char** argv) {
  // Nothing is copied; the result points into the caller's argv. For "ipv6 3" it is {1, 1, argv +
  // 1}, so the callers find "3" at w.argv[0] just as they would without "ipv6".
  if (argc > 0 && SameWord(argv[0], "ipv6")) return {1, argc - 1, argv + 1};
  return {0, argc, argv};
}

bool IndexWord(const RuleSetWords& w, const char* missing, SaHpiUint32T& index) {
  if (w.argc == 0) {
    PrintMissing(missing);
    return false;
  }
  return RuleIndex(w.argv[0], index);
}

int ListRuleSet(const RuleSetFamily& family, int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  SaHpiUint8T enabled = 0;
  if (w.argc > 0) {
    SaHpiUint32T index = 0;
    // The index is checked before the controller is asked anything.
    if (!RuleIndex(w.argv[0], index)) return -1;
    if (ApiFailed(family.enableGet(g_SessionId, w.ipv6, &enabled), family.enableGetName)) return -1;
    // Asking a disabled set for one rule is a failure, while the listing of the whole set below
    // reports "Disabled" and returns 0.
    if (enabled == 0) {
      printf("%s", _(family.disabled));
      return -1;
    }
    if (family.printRule(w.ipv6, index)) return 0;
    PrintApiError(family.ruleGetName);
    return -1;
  }
  if (ApiFailed(family.enableGet(g_SessionId, w.ipv6, &enabled), family.enableGetName)) return -1;
  // Folds any nonzero answer to 1, so the keyword table is only asked for 0 or 1.
  printf(_(family.heading), KeywordDisplayByValue(kEnableKeywords, enabled != 0 ? 1 : 0));
  // For a disabled set the heading is the whole answer; neither the default policy nor the rules
  // are read.
  if (enabled == 0) return 0;
  if (ShowDefaultPolicy(family, w.ipv6, family.policyName) != 0) return -1;
  // The first index the controller does not answer ends the list.
  for (SaHpiUint32T n = 1; family.printRule(w.ipv6, n); ++n) {
  }
  return 0;
}

// The name function is a separate argument, so a caller can show the policy with other texts than
// the family's listing uses.
int ShowDefaultPolicy(const RuleSetFamily& family, SaHpiUint8T ipv6, const char* (*name)(SaHpiUint32T)) {
  SaHpiUint32T policy = 0;
  if (ApiFailed(family.policyGet(g_SessionId, ipv6, &policy), family.policyGetName)) return -1;
  printf(_("Default policy: %s\n"), name(policy));
  return 0;
}

int EnableRuleSet(const RuleSetFamily& family, int argc, char** argv, SaHpiUint8T enable) {
  // No later word is needed here, so only the flag is worked out and SelectRuleSet is not used.
  const SaHpiUint8T ipv6 = argc > 0 && SameWord(argv[0], "ipv6") ? 1 : 0;
  return ApiFailed(family.enableSet(g_SessionId, ipv6, enable), family.enableSetName) ? -1 : 0;
}

int DeleteRule(const RuleSetFamily& family, int argc, char** argv) {
  const RuleSetWords w = SelectRuleSet(argc, argv);
  SaHpiUint32T index = 0;
  if (!IndexWord(w, _("rule index expected"), index)) return -1;
  return ApiFailed(family.ruleDelete(g_SessionId, w.ipv6, index), family.ruleDeleteName) ? -1 : 0;
}

int RuleSetCommand(int argc, char** argv, CommandHandler list, const std::vector<CommandEntry>& table) {
  // "ipv6" alone has to be caught here because it is no command in the table. It is passed on with
  // the words intact, so that the listing can select the IPv6 set itself. With more words the
  // command comes first, as in `firewall list ipv6 2`.
  if (argc == 0 || (argc == 1 && SameWord(argv[0], "ipv6"))) return list(argc, argv);
  return DispatchCommand(argv[0], table, argc - 1, argv + 1);
}

}  // namespace ambcli
