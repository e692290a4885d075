// What the packet filter (firewall) and the role-based firewall share: the
// rule set a leading "ipv6" word selects, 1-based rule indexes, the listing
// of a whole set or of one rule, and the top-level word's dispatch.
#pragma once

#include <vector>

#include "cli/cli_core.h"

namespace ambcli {

// The words after an optional leading "ipv6", which selects the IPv6 set.
struct RuleSetWords {
  SaHpiUint8T ipv6;
  int argc;
  char** argv;
};
RuleSetWords SelectRuleSet(int argc, char** argv);

// A rule index of at least 1 in the first word; false with the message
// printed (`missing` when there is no word).
bool IndexWord(const RuleSetWords& w, const char* missing, SaHpiUint32T& index);

// One family's calls and texts (translated when printed).
struct RuleSetFamily {
  const char* heading;   // "...: %s\n" with "Enabled" or "Disabled"
  const char* disabled;  // a single rule asked of a disabled set
  SaErrorT (*enableGet)(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T*);
  const char* enableGetName;
  SaErrorT (*policyGet)(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T*);
  const char* policyGetName;
  const char* (*policyName)(SaHpiUint32T);  // as the listing shows it
  // Prints rule n; false (nothing printed, the result kept) when the
  // controller has no such rule.
  bool (*printRule)(SaHpiUint8T ipv6, SaHpiUint32T n);
  const char* ruleGetName;
  SaErrorT (*enableSet)(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T);
  const char* enableSetName;
  SaErrorT (*ruleDelete)(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T);
  const char* ruleDeleteName;
};

// "info" and "list": the whole set, or the rule an index word names.
int ListRuleSet(const RuleSetFamily& family, int argc, char** argv);
// "Default policy: ..." with the policy's name as `name` gives it.
int ShowDefaultPolicy(const RuleSetFamily& family, SaHpiUint8T ipv6, const char* (*name)(SaHpiUint32T));
// "enable" and "disable": only "ipv6" as the first word selects the IPv6
// set, any other word is ignored.
int EnableRuleSet(const RuleSetFamily& family, int argc, char** argv, SaHpiUint8T enable);
// "delete": the rule an index word names.
int DeleteRule(const RuleSetFamily& family, int argc, char** argv);

// The top-level word: the IPv4 listing with no words, the IPv6 listing with
// "ipv6" alone, else the first word dispatched in `table`.
int RuleSetCommand(int argc, char** argv, CommandHandler list, const std::vector<CommandEntry>& table);

}  // namespace ambcli
