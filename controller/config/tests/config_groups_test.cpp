/*
 * Checks how control and sensor groups are loaded from the groups file and saved again. One test
 * sends a file through the whole configuration and expects identical text back. The other feeds
 * single groups to Load, where a bad member makes the result false but the good members stay in
 * the object, and then shows that the list reader drops such a group as a whole.
 */
#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class GroupSectionTest : public SectionTest {};

TEST_F(GroupSectionTest, RoundTripOfARealisticFile) {
  // Already in the writer's own layout, with sorted keys and four-space indentation, so the saved
  // file can be compared as text. Two controls share ResourceId 4001 and both must survive; the
  // second group has no lists, and empty ones must not appear when saving.
  const std::string text = R"([
    {
        "Controls": [
            {
                "DelayInMs": 2000,
                "Number": 1,
                "ResourceId": 4001
            },
            {
                "DelayInMs": -5,
                "Number": 2,
                "ResourceId": 4001
            }
        ],
        "Description": "rack A outlets",
        "Name": "rackA",
        "Sensors": [
            {
                "Number": 3,
                "ResourceId": 1001
            }
        ]
    },
    {
        "Description": "",
        "Name": "empty"
    }
])";
  Write("groups", text);
  LoadAll();
  ASSERT_EQ(cfg_.Groups.size(), 2u);
  EXPECT_EQ(cfg_.Groups[0].Controls[1].DelayInMs, -5);
  EXPECT_EQ(cfg_.Groups[0].Sensors[0].ResourceId, 1001u);
  EXPECT_TRUE(cfg_.Groups[1].Controls.empty());
  EXPECT_TRUE(cfg_.Groups[1].Sensors.empty());
  // With the loaded file gone, the text read back can only come from SaveGroups.
  std::remove(Path("groups").c_str());
  ASSERT_TRUE(cfg_.SaveGroups());
  EXPECT_EQ(Read("groups"), text);
}

TEST_F(GroupSectionTest, MemberFailures) {
  struct Case {
    const char* group;
    bool loads;
    size_t controls, sensors;
    const char* message;
  } cases[] = {
      {R"({"Name": "g", "Controls": [{"Number": 1}, {"Number": "2"}, {"Number": 3.7}]})", false, 2, 0,
       "Failed to load a control description in cAmbGroupConfig::Load\n"},
      {R"({"Name": "g", "Controls": [{"Number": 1}], "Sensors": {}})", false, 1, 0,
       "Syntax error for sensor list in cAmbGroupConfig::Load\n"},
      {R"({"Name": "g", "Controls": 5, "Sensors": [{"Number": 1}]})", false, 0, 1,
       "Syntax error for control list in cAmbGroupConfig::Load\n"},
      {R"({"Name": "g", "Sensors": [{"ResourceId": true}, {"ResourceId": 2}]})", false, 0, 1,
       "Failed to load a sensor description in cAmbGroupConfig::Load\n"},
      {R"({"Name": 7})", false, 0, 0, "Exception caught in cAmbGroupConfig::Load: "},
      {R"({"Controls": [{}], "Sensors": [{}]})", true, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    ClearLog();
    cAmbGroupConfig g;
    // In the first row "2" is refused, but 1 and 3.7 are kept, giving false with two controls. A
    // broken control list doesn't keep the sensors from being read, and members without any keys
    // load with their defaults.
    EXPECT_EQ(g.Load(AmbJson::parse(c.group)), c.loads);
    EXPECT_EQ(g.Controls.size(), c.controls);
    EXPECT_EQ(g.Sensors.size(), c.sensors);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
  }
  {
    cAmbGroupConfig g;
    EXPECT_FALSE(g.Load(AmbJson::parse(cases[3].group)));
    // The member logs its own exception besides the group's message. The loop cleared the log
    // before its last row, which loads without error, so this line stems from the load just above.
    EXPECT_TRUE(Logged("Exception caught in cAmbGroupConfig::SensorGroup::Load: "));
  }

  cAmbGroupConfig g;
  ASSERT_FALSE(g.Load(AmbJson::parse(cases[0].group)));
  EXPECT_EQ(g.Controls[0].Number, 1u);
  // 3.7 is cut to 3 and moves up to index 1, because the refused member leaves no gap.
  EXPECT_EQ(g.Controls[1].Number, 3u);
  EXPECT_TRUE(Logged("Exception caught in cAmbGroupConfig::ControlGroup::Load: "));

  // A failing group is left out of the loaded list by the list reader.
  Write("groups", std::string("[") + cases[0].group + R"(, {"Name": "ok"}])");
  LoadAll();
  ASSERT_EQ(cfg_.Groups.size(), 1u);
  EXPECT_EQ(cfg_.Groups[0].Name, "ok");
}

}  // namespace
