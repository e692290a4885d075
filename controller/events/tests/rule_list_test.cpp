// The rule list as the dispatcher uses it: which rules an event matches.
#include "controller/events/rule_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/events/tests/event_test_support.h"

namespace {

// A filter matches when its value, truncated to an integer, is not 0; a
// periodic rule never runs for an event, whatever its filter says.
TEST(RuleList, EventMatchesTruncatedFilterValuesAndNeverPeriodicRules) {
  amb::testsupport::TempRoot root{"rules"};
  std::filesystem::create_directories(amb::DefaultConfigDir());
  g_AmbConfig.Load(amb::DefaultConfigDir());
  struct Case {
    const char* filter;
    uint32_t period;
    bool matches;
  };
  const Case cases[] = {
      {"0.5", 0, false}, {"0.9", 0, false}, {"-0.5", 0, false}, {"1.5", 0, true},
      {"-1", 0, true},   {"0", 0, false},   {"1", 3600, false},
  };
  AmbHpiEventRecord record{};
  record.Event = eventtest::UserEvent("x");
  for (const Case& c : cases) {
    cAmbRuleConfig rule;
    rule.Name = "r";
    rule.EventFilter = c.filter;
    rule.Period = c.period;
    rule.Actions.resize(1);
    rule.Actions[0].Type = AMB_ACTION_EXPRESSION;
    rule.Actions[0].Parameters = "1";
    g_AmbConfig.Rules = {rule};
    cAmbRuleList rules;
    ASSERT_TRUE(rules.PopulateFromConfig()) << c.filter;
    EXPECT_EQ(rules.ProcessEvent(record), c.matches) << c.filter << " every " << c.period << " s";
  }
  g_AmbConfig = cAmbConfig();
}

}  // namespace
