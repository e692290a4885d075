/*
 * Tests the stored alarm table: its defaults, its exact file text and its handling of bad or
 * oversized input. Loading the whole configuration skips this section, so the tests read it with
 * LoadConfItemFromFile or call Load directly, and write it with SaveAlarmTable. A bad alarm makes
 * Load return false but stays in the list, and the alarms after it are still read.
 */
#include <cstring>

#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class AlarmTableSectionTest : public SectionTest {};

TEST_F(AlarmTableSectionTest, NotReadByLoadAndClearedDefaults) {
  // The count of 5 is there to be ignored: the 0 expected after LoadAll shows that the file was
  // not read.
  Write("alarm_table", R"({"UpdateCount": 5, "UpdateTimestamp": 1})");
  LoadAll();
  EXPECT_EQ(cfg_.AlarmTable.UpdateCount, 0u);
  EXPECT_TRUE(cfg_.AlarmTable.Alarms.empty());

  // A fresh entry is not all zeros: its domain and resource ids start at 0xFFFFFFFF, and its data
  // is typed as English text.
  cAmbAlarmTableConfig::AlarmEntryExtended e;
  EXPECT_EQ(e.Severity, SAHPI_OK);
  EXPECT_EQ(e.AlarmCond.DomainId, 0xFFFFFFFFu);
  EXPECT_EQ(e.AlarmCond.ResourceId, 0xFFFFFFFFu);
  EXPECT_EQ(e.AlarmCond.Data.DataType, SAHPI_TL_TYPE_TEXT);
  EXPECT_EQ(e.AlarmCond.Data.Language, SAHPI_LANG_ENGLISH);
  EXPECT_EQ(e.SensorType, 0xC0u);
  EXPECT_EQ(e.AlarmCond.Entity.Entry[0].EntityType, 0u);
}

TEST_F(AlarmTableSectionTest, RoundTripOfStoredAlarms) {
  // Written exactly as the section is saved, with sorted keys, four-space indents and no final
  // newline, because the saved file is compared with it byte by byte.
  const std::string text = R"({
    "Alarms": [
        {
            "Acknowledged": 1,
            "AlarmId": 7,
            "ConditionType": 0,
            "Data": "Temperature high",
            "DomainId": 4294967295,
            "Entity": [
                {
                    "Location": 2,
                    "Type": 65552
                },
                {
                    "Location": 0,
                    "Type": 65535
                }
            ],
            "EventCategory": 1,
            "EventState": 16,
            "ManufacturerId": 0,
            "Name": "Rack inlet",
            "ResourceId": 1001,
            "SensorNumber": 3,
            "SensorType": 1,
            "Severity": 0,
            "Timestamp": 1700000000123456000
        }
    ],
    "UpdateCount": 12,
    "UpdateTimestamp": 1700000000123456000
})";
  LoadAll();
  // A reference, not a copy: SaveAlarmTable must write the same object that LoadConfItemFromFile
  // fills.
  cAmbAlarmTableConfig& table = cfg_.AlarmTable;
  ASSERT_TRUE(LoadConfItemFromFile(table, dir_, "alarm_table") == false);  // no file yet
  Write("alarm_table", text);
  ASSERT_TRUE(LoadConfItemFromFile(table, dir_, "alarm_table"));
  ASSERT_EQ(table.Alarms.size(), 1u);
  const auto& a = table.Alarms[0];
  EXPECT_EQ(a.AlarmId, 7u);
  // Lengths count characters without a terminator: "Rack inlet" is 10 and "Temperature high" is
  // 16.
  EXPECT_EQ(a.AlarmCond.Name.Length, 10u);
  EXPECT_EQ(a.AlarmCond.Data.DataLength, 16u);
  EXPECT_EQ(a.AlarmCond.Entity.Entry[0].EntityLocation, 2u);
  EXPECT_EQ(a.AlarmCond.Entity.Entry[1].EntityType, SAHPI_ENT_ROOT);
  EXPECT_EQ(table.UpdateTimestamp, 1700000000123456000);
  // Without this removal the comparison below would pass even if SaveAlarmTable wrote nothing,
  // since the file already holds this text.
  std::remove(Path("alarm_table").c_str());
  ASSERT_TRUE(cfg_.SaveAlarmTable());
  EXPECT_EQ(Read("alarm_table"), text);

  // With no alarms the "Alarms" key is left out rather than written as an empty list, and such a
  // file must load again.
  table.Alarms.clear();
  ASSERT_TRUE(cfg_.SaveAlarmTable());
  EXPECT_EQ(Read("alarm_table"), "{\n    \"UpdateCount\": 12,\n    \"UpdateTimestamp\": 1700000000123456000\n}");
  ASSERT_TRUE(LoadConfItemFromFile(table, dir_, "alarm_table"));
  EXPECT_TRUE(table.Alarms.empty());
}

TEST_F(AlarmTableSectionTest, FailingElementsAndLimits) {
  // Both strings exceed their fields: of 300 characters the name keeps 256 and the data 255.
  const std::string longName(300, 'n');
  const std::string longData(300, 'd');
  // The second alarm fails at its boolean Acknowledged, which saved files hold as a number; the
  // third shows that reading goes on after it.
  AmbJson j = AmbJson::parse(R"({"UpdateCount": 1, "Alarms": [
      {"AlarmId": 1},
      {"AlarmId": 2, "Severity": 1, "Acknowledged": true, "ResourceId": 5},
      {"AlarmId": 3.9, "Entity": []}
  ]})");
  j["Alarms"][0]["Name"] = longName;
  j["Alarms"][0]["Data"] = longData;
  cAmbAlarmTableConfig table;
  EXPECT_FALSE(table.Load(j));
  ASSERT_EQ(table.Alarms.size(), 3u);
  EXPECT_EQ(table.Alarms[0].AlarmCond.Name.Length, 256u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.Alarms[0].AlarmCond.Name.Value), 256),
            longName.substr(0, 256));
  EXPECT_EQ(table.Alarms[0].AlarmCond.Data.DataLength, 255u);
  // An alarm without an Entity gets a path that starts with the root entry.
  EXPECT_EQ(table.Alarms[0].AlarmCond.Entity.Entry[0].EntityType, SAHPI_ENT_ROOT);
  // The failed element keeps what was read before the failure, the rest cleared.
  EXPECT_EQ(table.Alarms[1].AlarmId, 2u);
  EXPECT_EQ(table.Alarms[1].Severity, 1u);
  // The input has ResourceId 5, but reading stopped before that key, so the default remains.
  EXPECT_EQ(table.Alarms[1].AlarmCond.ResourceId, 0xFFFFFFFFu);
  // A fractional number is cut, not rounded: 3.9 gives 3.
  EXPECT_EQ(table.Alarms[2].AlarmId, 3u);
  EXPECT_TRUE(Logged("Exception caught in cAmbAlarmTableConfig::AlarmEntryExtended::Load: "));
  // The log counts alarms from 1, so index 1 is reported as #2.
  EXPECT_TRUE(Logged("Failed to load alarm #2 in cAmbAlarmTableConfig::Load\n"));
  EXPECT_FALSE(Logged("Failed to load alarm #1 "));

  // An object in place of the list fails as a whole, and the three alarms loaded before are gone.
  EXPECT_FALSE(table.Load(AmbJson::parse(R"({"Alarms": {}})")));
  EXPECT_TRUE(table.Alarms.empty());
  EXPECT_TRUE(Logged("Syntax error for alarm list in cAmbAlarmTableConfig::Load\n"));
  EXPECT_FALSE(table.Load(AmbJson::parse(R"({"UpdateCount": "1"})")));
  EXPECT_FALSE(table.Load(AmbJson::parse("[]")));
}

}  // namespace
