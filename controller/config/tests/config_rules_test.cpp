/*
 * Checks how rules and action lists are read from JSON files, held in cfg_ and written back. Tests
 * write a file, load it, look at the loaded records and the log, then save and compare either the
 * exact text or the parsed JSON. Action types and dispositions are words in the file and numeric
 * codes in memory, so the word tables are tested by themselves as well. An action that cannot be
 * loaded keeps its original JSON, and the save writes that back.
 */
#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class RuleSectionTest : public SectionTest {};

// A missing file is logged but counts as an empty section, so a first start without any
// configuration works.
TEST_F(RuleSectionTest, EmptyDirectoryGivesNoRulesListsOrVariables) {
  LoadAll();
  EXPECT_TRUE(cfg_.Rules.empty());
  EXPECT_TRUE(cfg_.ActionLists.empty());
  EXPECT_TRUE(cfg_.PersistentVariables.Variables.empty());
  EXPECT_TRUE(cfg_.Groups.empty());
  EXPECT_TRUE(cfg_.ServerReachability.empty());
  EXPECT_TRUE(Logged("Configuration file " + Path("rules") + " does not exist"));
}

TEST_F(RuleSectionTest, WordsAreReadWithoutRegardToCaseAndWrittenInTheirOwnSpelling) {
  // The stored word for the MQTT action is "SendMQQTT", with two Qs. It must stay that way, or
  // existing files would no longer match; the usual spelling "SendMQTT" is not recognised, as the
  // next test shows.
  Write("rules", R"([{"Name": "r1", "EventFilter": "true", "Actions": [
      {"Type": "sendmqqtt", "Disposition": "runifsuccessful"},
      {"Type": "EXECCOMMAND", "Disposition": "RUNIFUNSUCCESSFUL", "Parameters": "show"}]}])");
  LoadAll();
  ASSERT_EQ(cfg_.Rules.size(), 1u);
  // This refers into cfg_, so it must not be used after another load replaces the rules.
  const auto& actions = cfg_.Rules[0].Actions;
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].Type, AMB_ACTION_SEND_MQTT);
  EXPECT_EQ(actions[0].Disposition, AMB_DISPOSITION_RUN_IF_SUCCESSFUL);
  EXPECT_EQ(actions[1].Type, AMB_ACTION_EXEC_COMMAND);
  EXPECT_EQ(actions[1].Disposition, AMB_DISPOSITION_RUN_IF_UNSUCCESSFUL);

  ASSERT_TRUE(cfg_.SaveRules());
  // The save takes its words from the tables and not from the input, sorts the keys, and writes
  // empty text for the Parameters and Description that were not given.
  EXPECT_EQ(Read("rules"), R"([
    {
        "Actions": [
            {
                "Disposition": "RunIfSuccessful",
                "Parameters": "",
                "Type": "SendMQQTT"
            },
            {
                "Disposition": "RunIfUnsuccessful",
                "Parameters": "show",
                "Type": "ExecCommand"
            }
        ],
        "Description": "",
        "EventFilter": "true",
        "Name": "r1"
    }
])");
}

// An action that does not load stays in its rule or list as it was read,
// with the codes the loader could read, and is written back unchanged; a
// record whose "Actions" is not an array, or with a value of the wrong type,
// is still dropped.
TEST_F(RuleSectionTest, AnActionThatDoesNotLoadIsKeptAsRead) {
  // Seven records go in and five stay, in file order: "notarray" and the one with a numeric name
  // are dropped. That is why index 2 below is "baddisp", 3 is "notobject" and 4 is "wrongtype".
  Write("rules", R"([
    {"Name": "bad", "Actions": [{"Type": "Log"}, {"Type": "SendMQTT"}, {"Type": "Log", "Disposition": "RunIfSuccessful"}]},
    {"Name": "good", "Actions": [{"Type": "Log"}]},
    {"Name": "baddisp", "Actions": [{"Type": "SendMail", "Disposition": "Sometimes", "Parameters": "p"}]},
    {"Name": "notobject", "Actions": [17]},
    {"Name": "wrongtype", "Actions": [{"Type": "Log", "Parameters": 5}]},
    {"Name": "notarray", "Actions": {"Type": "Log"}},
    {"Name": 5}
  ])");
  Write("action_lists", R"([
    {"Name": "L1", "Actions": [{"Type": "Log", "Disposition": "Never"}]},
    {"Name": "L2", "Description": "kept", "Actions": [{"Type": "SendMail", "Parameters": "a@b\nsubj\nbody"}]},
    {"Name": "L3", "Actions": "Log"}
  ])");
  LoadAll();
  ASSERT_EQ(cfg_.Rules.size(), 5u);
  EXPECT_EQ(cfg_.Rules[0].Name, "bad");
  ASSERT_EQ(cfg_.Rules[0].Actions.size(), 3u);
  EXPECT_TRUE(cfg_.Rules[0].Actions[0].Loaded);
  // An unknown type word leaves the code at AMB_ACTION_EXPRESSION, so Type alone cannot tell this
  // action from a real expression; Loaded can.
  const auto& mqtt = cfg_.Rules[0].Actions[1];
  EXPECT_FALSE(mqtt.Loaded);
  EXPECT_EQ(mqtt.Type, AMB_ACTION_EXPRESSION);
  EXPECT_EQ(mqtt.Record, AmbJson::parse(R"({"Type": "SendMQTT"})"));
  // The action after the bad one is still read, so one failure does not cut the list short.
  EXPECT_EQ(cfg_.Rules[0].Actions[2].Disposition, AMB_DISPOSITION_RUN_IF_SUCCESSFUL);
  // Only the disposition is unknown here. It falls back to RunAlways, while the type and the
  // parameters are taken from the record.
  const auto& baddisp = cfg_.Rules[2].Actions[0];
  EXPECT_FALSE(baddisp.Loaded);
  EXPECT_EQ(baddisp.Type, AMB_ACTION_SEND_MAIL);
  EXPECT_EQ(baddisp.Disposition, AMB_DISPOSITION_RUN_ALWAYS);
  EXPECT_EQ(baddisp.Parameters, "p");
  EXPECT_FALSE(cfg_.Rules[3].Actions[0].Loaded);
  EXPECT_EQ(cfg_.Rules[3].Actions[0].Record, AmbJson(17));
  EXPECT_FALSE(cfg_.Rules[4].Actions[0].Loaded);
  // The type was read before the numeric Parameters failed, so its code is already set.
  EXPECT_EQ(cfg_.Rules[4].Actions[0].Type, AMB_ACTION_LOG);
  EXPECT_TRUE(Logged("cAmbRuleConfig::ActionConfig::Load: Incorrect type: SendMQTT\n"));
  EXPECT_TRUE(Logged("cAmbRuleConfig::ActionConfig::Load: Incorrect disposition: Sometimes\n"));
  EXPECT_TRUE(Logged("Failed to load an action in cAmbRuleConfig::Load\n"));
  EXPECT_TRUE(Logged("Exception caught in cAmbRuleConfig::ActionConfig::Load: "));
  EXPECT_TRUE(Logged("Syntax error for action list in cAmbRuleConfig::Load\n"));
  EXPECT_TRUE(Logged("Exception caught in cAmbRuleConfig::Load: "));
  EXPECT_TRUE(Logged("Failed to load rules item data from " + Path("rules")));

  // L3 is dropped because its "Actions" is text. L1 stays, although its only action did not load.
  ASSERT_EQ(cfg_.ActionLists.size(), 2u);
  EXPECT_EQ(cfg_.ActionLists[0].Name, "L1");
  EXPECT_FALSE(cfg_.ActionLists[0].Actions[0].Loaded);
  EXPECT_EQ(cfg_.ActionLists[0].Actions[0].Type, AMB_ACTION_LOG);
  EXPECT_EQ(cfg_.ActionLists[1].Name, "L2");
  EXPECT_EQ(cfg_.ActionLists[1].Description, "kept");
  EXPECT_EQ(cfg_.ActionLists[1].Actions[0].Parameters, "a@b\nsubj\nbody");
  EXPECT_TRUE(Logged("Failed to load an action in cAmbActionListConfig::Load\n"));
  EXPECT_TRUE(Logged("Syntax error for action list in cAmbActionListConfig::Load\n"));

  // Saved back, the kept objects are as they were read.
  ASSERT_TRUE(cfg_.SaveRules());
  AmbJson saved = AmbJson::parse(Read("rules"));
  // The kept object must come back without an added Disposition or Parameters, or a save would
  // alter a record the loader did not understand.
  EXPECT_EQ(saved[0]["Actions"][1], AmbJson::parse(R"({"Type": "SendMQTT"})"));
  EXPECT_EQ(saved[2]["Actions"][0],
            AmbJson::parse(R"({"Type": "SendMail", "Disposition": "Sometimes", "Parameters": "p"})"));
  EXPECT_EQ(saved[3]["Actions"][0], AmbJson(17));
}

TEST_F(RuleSectionTest, FieldsDefaultsAndPeriod) {
  // An empty action object gives an expression that runs always. Period 2.9 is cut to 2; -1.5 is
  // cut to -1, which as an unsigned 32-bit value is 4294967295. With "ActionListName" set,
  // "Actions" is not looked at, so its text value does no harm.
  Write("rules", R"([
    {"Name": "periodic", "Period": 2.9, "EventFilter": "$$n = $$n + 1", "Actions": [{}]},
    {"Name": "named", "ActionListName": "L2", "Actions": "not read at all"},
    {"Name": "negative", "Period": -1.5}
  ])");
  LoadAll();
  ASSERT_EQ(cfg_.Rules.size(), 3u);
  EXPECT_EQ(cfg_.Rules[0].Period, 2u);
  ASSERT_EQ(cfg_.Rules[0].Actions.size(), 1u);
  EXPECT_EQ(cfg_.Rules[0].Actions[0].Type, AMB_ACTION_EXPRESSION);
  EXPECT_EQ(cfg_.Rules[0].Actions[0].Disposition, AMB_DISPOSITION_RUN_ALWAYS);
  EXPECT_EQ(cfg_.Rules[1].ActionListName, "L2");
  EXPECT_TRUE(cfg_.Rules[1].Actions.empty());
  EXPECT_EQ(cfg_.Rules[2].Period, static_cast<uint32_t>(-1));  // truncated toward zero

  // A rule with an empty list of its own and Period 0 carries neither key.
  cfg_.Rules[2].Period = 0;
  cfg_.Rules[1].Actions.push_back({});  // ignored while a list name is set
  ASSERT_TRUE(cfg_.SaveRules());
  AmbJson saved = AmbJson::parse(Read("rules"));
  EXPECT_EQ(saved[0]["Period"], 2);
  // JSON numbers compare by value, so a saved 2.0 would also equal 2. This makes sure that an
  // integer was written.
  EXPECT_TRUE(saved[0]["Period"].is_number_unsigned());
  EXPECT_EQ(saved[1], AmbJson::parse(
                          R"({"ActionListName": "L2", "Description": "", "EventFilter": "", "Name": "named"})"));
  EXPECT_EQ(saved[2], AmbJson::parse(R"({"Description": "", "EventFilter": "", "Name": "negative"})"));
}

TEST_F(RuleSectionTest, ActionListsRoundTrip) {
  // The text is already in the form the save produces, with sorted keys and four spaces of
  // indentation. The second list has no "Actions" key, since an empty list is saved without one.
  const std::string text = R"([
    {
        "Actions": [
            {
                "Disposition": "RunAlways",
                "Parameters": "2001,2003",
                "Type": "TurnCoolingOn"
            },
            {
                "Disposition": "RunIfUnsuccessful",
                "Parameters": "",
                "Type": "Log"
            }
        ],
        "Description": "cool the rack",
        "Name": "cooling"
    },
    {
        "Description": "",
        "Name": "empty"
    }
])";
  Write("action_lists", text);
  LoadAll();
  ASSERT_EQ(cfg_.ActionLists.size(), 2u);
  EXPECT_EQ(cfg_.ActionLists[0].Actions[0].Type, AMB_ACTION_TURN_COOLING_ON);
  EXPECT_TRUE(cfg_.ActionLists[1].Actions.empty());
  // Removed so that a save that wrote nothing could not pass by finding the input again.
  std::remove(Path("action_lists").c_str());
  ASSERT_TRUE(cfg_.SaveActionLists());
  EXPECT_EQ(Read("action_lists"), text);
}

TEST(RuleWords, TablesAndOutOfRangeCodes) {
  // The position in this array is the code, so the order must match the constants. If
  // AMB_ACTION_TYPE_COUNT grows, a word has to be added here, or the loop reads past the end.
  const char* expected[] = {"Expression",    "ExecCommand",    "Log",        "SendMail", "SendSNMPTrap",
                            "TurnCoolingOn", "TurnCoolingOff", "MaxCooling", "SendMQQTT"};
  for (uint32_t code = 0; code < AMB_ACTION_TYPE_COUNT; ++code) {
    EXPECT_STREQ(AmbActionTypeToWord(code), expected[code]);
    // 99 is no valid code, so a lookup that reports success without setting the result is noticed.
    uint32_t back = 99;
    EXPECT_TRUE(AmbActionTypeFromWord(expected[code], back));
    EXPECT_EQ(back, code);
  }
  EXPECT_EQ(AmbActionTypeToWord(9), nullptr);
  uint32_t dummy = 0;
  // One letter short and one letter too many are both refused: the whole word has to match, not a
  // prefix.
  EXPECT_FALSE(AmbActionTypeFromWord("Expressio", dummy));
  EXPECT_FALSE(AmbActionTypeFromWord("Expressions", dummy));
  // An unknown disposition code gives a word, whereas an unknown type code gives nullptr, so
  // callers must check the type word before using it.
  EXPECT_STREQ(AmbActionDispositionToWord(7), "RunAlways");

  cAmbRuleConfig::ActionConfig a;
  // Neither code is in its table. Writing must still give words that can be loaded again, so 42
  // becomes "Expression" and 3 becomes "RunAlways".
  a.Type = 42;
  a.Disposition = 3;
  AmbJson j;
  to_json(j, a);
  EXPECT_EQ(j, AmbJson::parse(R"({"Disposition": "RunAlways", "Parameters": "", "Type": "Expression"})"));
}

}  // namespace
