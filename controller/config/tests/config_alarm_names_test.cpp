/*
 * Tests reading the alarm name file into a table and finding a name by resource, sensor and event
 * state. Each case writes the JSON file below the private root, reads it, then checks the result,
 * the table and the log. The tests separate two kinds of failure: a file that cannot be opened or
 * parsed leaves the table alone, while a bad entry discards the old table and keeps the new
 * entries before it.
 */
#include "controller/config/config_alarm_names.h"

#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class AlarmNamesTest : public SectionTest {
 protected:
  // The folder is created first because an ofstream does not create it and would fail silently.
  // Each call replaces the earlier file.
  void WriteNames(const std::string& text) {
    std::filesystem::create_directories(root_ + "/mnt/var/config");
    std::ofstream(AmbAlarmNamesPath(), std::ios::binary) << text;
  }
};

TEST_F(AlarmNamesTest, ReadsEntriesAndFindsNames) {
  // The one old entry is there to show that a failed open changes nothing in the table.
  std::vector<cAmbAlarmNameEntry> table{{1, 2, 3, "old"}};
  EXPECT_FALSE(AmbReadAlarmNamesFromJson(AmbAlarmNamesPath(), table));
  EXPECT_TRUE(Logged("cAmbAlarmTable::ReadAlarmNamesFromJson: cannot open file: " + AmbAlarmNamesPath()));
  EXPECT_EQ(table.size(), 1u);

  EXPECT_EQ(AmbAlarmNamesPath(), root_ + "/mnt/var/config/alarm_names.json");
  WriteNames(R"([
    {"ResourceId": 4000, "Name": "PDU alarm"},
    {"ResourceId": 1001, "SensorNumber": 3, "EventStateMask": "16", "Name": "Too hot"},
    {"ResourceId": 1001, "SensorNumber": 3, "EventStateMask": 4, "Name": "Warm"},
    {"ResourceId": 1001, "SensorNumber": 4, "EventStateMask": "0x10", "Name": "Hex"}
  ])");
  ASSERT_TRUE(AmbReadAlarmNamesFromJson(AmbAlarmNamesPath(), table));
  ASSERT_EQ(table.size(), 4u);
  // An entry without SensorNumber gets 0xFFFFFFFF.
  EXPECT_EQ(table[0].SensorNumber, 0xFFFFFFFFu);
  EXPECT_EQ(table[1].EventStateMask, 16u);
  // A text mask is read as decimal: "16" gives 16, but "0x10" gives 0.
  EXPECT_EQ(table[3].EventStateMask, 0u);

  // Turns a null result into "-", so that a miss can be compared as text like a hit.
  auto name = [&](uint32_t r, uint32_t s, uint16_t state) {
    const cAmbAlarmNameEntry* e = AmbFindAlarmName(table, r, s, state);
    return e ? e->Name : std::string("-");
  };
  EXPECT_EQ(name(4000, 0xFFFFFFFFu, 0), "PDU alarm");
  // The 0xFFFFFFFF of the first entry is no wildcard: sensor 1 of the same resource finds nothing,
  // even with all state bits set.
  EXPECT_EQ(name(4000, 1, 0xFFFF), "-");
  // State 0x14 holds the bits 0x10 and 0x04, so the masks 16 and 4 both match and the earlier
  // entry wins. State 0x04 below matches only the second, and 0x01 neither.
  EXPECT_EQ(name(1001, 3, 0x14), "Too hot");
  EXPECT_EQ(name(1001, 3, 0x04), "Warm");
  EXPECT_EQ(name(1001, 3, 0x01), "-");

  // An empty list is a valid file: reading succeeds and empties the table.
  WriteNames("[]");
  EXPECT_TRUE(AmbReadAlarmNamesFromJson(AmbAlarmNamesPath(), table));
  EXPECT_TRUE(table.empty());
}

TEST_F(AlarmNamesTest, AnInvalidEntryEndsTheReading) {
  struct Case {
    const char* text;
    // Number of entries expected to remain, which are those before the bad one.
    size_t kept;
    const char* error;
  } cases[] = {
      {R"([{"ResourceId": 1, "Name": "a"}, {"ResourceId": 2, "Name": "b", "EventStateMask": 16.0}])", 1,
       "EventStateMask has an incorrect type"},
      {R"([{"ResourceId": 1, "Name": "a"}, {"Name": "b"}])", 1, "Unspecified or missing Resource ID"},
      {R"([{"ResourceId": -1, "Name": "b"}])", 0, "Unspecified or missing Resource ID"},
      {R"([{"ResourceId": 3, "Name": ""}])", 0, "Unspecified or missing alarm name"},
      {R"([{"ResourceId": 3}])", 0, "Unspecified or missing alarm name"},
      {R"([{"ResourceId": 3, "Name": "x", "SensorNumber": "1"}])", 0, "Exception reading JSON data from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearLog();
    WriteNames(c.text);
    // Five old entries, more than any case keeps, show that they are dropped even though the
    // reading fails.
    std::vector<cAmbAlarmNameEntry> table(5);
    EXPECT_FALSE(AmbReadAlarmNamesFromJson(AmbAlarmNamesPath(), table));
    EXPECT_EQ(table.size(), c.kept);
    EXPECT_TRUE(Logged("cAmbAlarmTable::ReadAlarmNamesFromJson: Exception reading JSON data from " +
                       AmbAlarmNamesPath() + ": "));
    EXPECT_TRUE(Logged(c.error));
  }

  // A file that does not parse leaves the table as it was.
  WriteNames("[{");
  std::vector<cAmbAlarmNameEntry> table(2);
  EXPECT_FALSE(AmbReadAlarmNamesFromJson(AmbAlarmNamesPath(), table));
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
