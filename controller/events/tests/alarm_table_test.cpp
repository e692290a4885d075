// The alarm table fed with events as the dispatcher hands them: transient
// and latched alarms, duplicates, names, the walk, removal by resource
// events and by the cleaning cycle, and the stored section.
#include "controller/events/alarm_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/events/event_dispatcher.h"
#include "controller/events/event_log.h"
#include "controller/events/rule_list.h"
#include "controller/events/tests/event_test_support.h"

namespace {

using amb::testsupport::LogCapture;
using eventtest::SensorEvent;

// Sensors as the API services would answer for them.
class FakeServices : public cAmbHpiGlobal {
 public:
  // The answer for one sensor. `rv` is returned by both calls, after the output value has been
  // written; the defaults describe an enabled sensor with no state set.
  struct Sensor {
    SaErrorT rv = SA_OK;
    bool enabled = true;
    SaHpiEventStateT state = 0;
  };
  // Keyed by resource and sensor number. A sensor without an entry answers SA_ERR_HPI_NOT_PRESENT,
  // which is how a test makes one disappear.
  std::map<std::pair<SaHpiResourceIdT, SaHpiSensorNumT>, Sensor> sensors;

  SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT, SaHpiUint32T r, SaHpiUint32T n, SaHpiUint8T* out) override {
    auto it = sensors.find({r, n});
    if (it == sensors.end()) return SA_ERR_HPI_NOT_PRESENT;
    *out = it->second.enabled;
    return it->second.rv;
  }
  SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT, SaHpiUint32T r, SaHpiUint32T n, SaHpiSensorReadingT*,
                                 SaHpiUint16T* state) override {
    auto it = sensors.find({r, n});
    if (it == sensors.end()) return SA_ERR_HPI_NOT_PRESENT;
    *state = it->second.state;
    return it->second.rv;
  }
};

// Gives each test its own temporary root and loads the global configuration from it, with every
// alarm transient until the test calls SetT.
class AlarmTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    std::filesystem::create_directories(root_("/var/nvdata"));
    g_AmbConfig.Load(dir_);
    SetT(0);
  }
  // g_AmbConfig outlives the fixture, so the severity limit is put back for the tests that follow.
  void TearDown() override { SetT(0); }
  // At 0 a deasserted alarm leaves the table and nothing is stored; at 3 the critical and major
  // alarms used here are latched and written to the file.
  void SetT(int t) { g_AmbConfig.Global.TransientAlarmSeverity = t; }

  // Fills in just the event of the record. Without `services` the table has no sensor to ask,
  // which is enough for events that carry their own state.
  void Handle(cAmbAlarmTable& table, const SaHpiEventT& event, cAmbHpiGlobal* services = nullptr) {
    AmbHpiEventRecord record{};
    record.Event = event;
    table.HandleEvent(record, services, 0);
  }
  uint32_t Count(cAmbAlarmTable& table) { return table.GetInfo().Count; }
  // Id 0 with timestamp 0 starts the walk at the first alarm. On an empty table the expectation
  // fails and a zeroed alarm is returned.
  SaHpiAlarmT First(cAmbAlarmTable& table) {
    SaHpiAlarmT a{};
    EXPECT_EQ(table.GetNextAlarmFiltered(0, 0, SAHPI_ALL_SEVERITIES, false, &a), SA_OK);
    return a;
  }
  // Takes the stored Length as it is. The table counts the closing NUL in it, so the expected
  // names append '\0'.
  std::string Name(const SaHpiAlarmT& a) {
    return std::string(reinterpret_cast<const char*>(a.AlarmCond.Name.Value), a.AlarmCond.Name.Length);
  }

  amb::testsupport::TempRoot root_{"alarms"};
  LogCapture capture_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  std::string dir_;
};

TEST_F(AlarmTable, TransientAlarmsFollowTheirSensor) {
  cAmbAlarmTable table;
  // Resource 5, sensor 3, severity, asserted or not, and the event state bits.
  Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20));
  ASSERT_EQ(Count(table), 1u);
  SaHpiAlarmT a{};
  ASSERT_EQ(table.GetAlarm(1, &a), SA_OK);
  EXPECT_EQ(a.AlarmCond.ResourceId, 5u);
  EXPECT_EQ(a.AlarmCond.EventState, 0x20);
  EXPECT_EQ(Name(a), std::string("Threshold") + '\0');
  // Alarm times are in nanoseconds, so this expects whole microseconds.
  EXPECT_EQ(a.Timestamp % 1000, 0);
  Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, false, 0x20));
  EXPECT_EQ(Count(table), 0u);

  Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20));
  Handle(table, SensorEvent(5, 3, SAHPI_MAJOR, true, 0x10));
  Handle(table, SensorEvent(5, 4, SAHPI_MINOR, true, 0x08));
  EXPECT_EQ(Count(table), 3u);
  // An OK event with no state bits clears both alarms of sensor 3, the critical and the major one,
  // and leaves that of sensor 4: three become one.
  Handle(table, SensorEvent(5, 3, SAHPI_OK, true, 0x00));
  EXPECT_EQ(Count(table), 1u);
  EXPECT_EQ(First(table).AlarmCond.SensorNum, 4u);
  // Nothing stored while every alarm is transient.
  EXPECT_EQ(g_AmbConfig.AlarmTable.Alarms.size(), 0u);
}

// Latched alarms stay until deleted, are stored, come back after a restart,
// and new alarms get ids after theirs.
TEST_F(AlarmTable, LatchedAlarmsAreStoredAndKeepTheirIdsAfterARestart) {
  SetT(3);
  {
    cAmbAlarmTable table;
    Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20));
    // Deasserting does not remove a latched alarm, so the count stays at 1.
    Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, false, 0x20));
    EXPECT_EQ(Count(table), 1u);
  }
  EXPECT_NE(root_.Read("/var/nvdata/config/alarm_table.cfg").find("\"AlarmId\": 1"), std::string::npos);

  cAmbAlarmTableConfig stored;
  ASSERT_TRUE(LoadConfItemFromFile(stored, dir_, "alarm_table"));
  cAmbAlarmTable table;
  table.RestoreFromConfig(stored);
  ASSERT_EQ(Count(table), 1u);
  EXPECT_EQ(First(table).AlarmId, 1u);
  // Id 1 came back from the file, so this alarm must get id 2.
  Handle(table, SensorEvent(6, 1, SAHPI_MAJOR, true, 0x10));
  SaHpiAlarmT a{};
  ASSERT_EQ(table.GetAlarm(2, &a), SA_OK);
  EXPECT_EQ(a.AlarmCond.ResourceId, 6u);

  EXPECT_EQ(table.DeleteAlarm(1), SA_OK);
  EXPECT_EQ(table.DeleteAlarm(1), SA_ERR_HPI_NOT_PRESENT);
  // Reading the file again shows that the deletion was written too, leaving just id 2.
  ASSERT_TRUE(LoadConfItemFromFile(stored, dir_, "alarm_table"));
  ASSERT_EQ(stored.Alarms.size(), 1u);
  EXPECT_EQ(stored.Alarms[0].AlarmId, 2u);
}

// Alarms latched and stored while latching was on leave the stored section
// when they go with latching off, and do not come back at the next start.
TEST_F(AlarmTable, StoredAlarmsLeaveTheSectionWithLatchingOff) {
  SetT(3);
  {
    cAmbAlarmTable table;
    Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20));
    Handle(table, SensorEvent(6, 1, SAHPI_MAJOR, true, 0x10));
  }
  // Latching goes off while the file still holds both alarms, as after a settings change followed
  // by a restart.
  SetT(0);
  cAmbAlarmTableConfig stored;
  ASSERT_TRUE(LoadConfItemFromFile(stored, dir_, "alarm_table"));
  ASSERT_EQ(stored.Alarms.size(), 2u);
  {
    cAmbAlarmTable table;
    table.RestoreFromConfig(stored);
    // The two ways out are a user's deletion and a deasserting event; either must also remove the
    // alarm from the stored section.
    EXPECT_EQ(table.DeleteAlarm(1), SA_OK);
    Handle(table, SensorEvent(6, 1, SAHPI_MAJOR, false, 0x10));
    EXPECT_EQ(Count(table), 0u);
  }
  ASSERT_TRUE(LoadConfItemFromFile(stored, dir_, "alarm_table"));
  EXPECT_TRUE(stored.Alarms.empty());
}

// A user change that cannot be stored says so.
TEST_F(AlarmTable, UnsavedUserChangesAnswerAnInternalError) {
  SetT(3);
  cAmbAlarmTable table;
  Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20));
  Handle(table, SensorEvent(5, 4, SAHPI_CRITICAL, true, 0x20));
  const std::string file = root_("/var/nvdata/config/alarm_table.cfg");
  std::filesystem::remove(file);
  // A directory in place of the file makes the write fail whatever the user's permissions are, so
  // the test also works when run as root.
  std::filesystem::create_directory(file);
  EXPECT_EQ(table.AcknowledgeAlarm(1), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(table.DeleteAlarm(1), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(table.DeleteAlarmsBySeverity(SAHPI_CRITICAL), SA_ERR_HPI_INTERNAL_ERROR);
  std::filesystem::remove(file);
  // With the obstacle gone, this makes sure there is a critical alarm to acknowledge, whatever the
  // failed deletions left in the table.
  Handle(table, SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20));
  EXPECT_EQ(table.AcknowledgeAlarmsBySeverity(SAHPI_CRITICAL), SA_OK);
}

// New ids continue from the highest restored id, not from the number of alarms: ids 1 and 7 are
// followed by 8, where counting would give 3. An empty section starts at 1.
TEST_F(AlarmTable, RestoredIdsWithGapsAreFollowedByTheHighest) {
  cAmbAlarmTableConfig stored;
  stored.Alarms.resize(2);
  stored.Alarms[0].AlarmId = 1;
  stored.Alarms[0].Severity = SAHPI_CRITICAL;
  stored.Alarms[1].AlarmId = 7;
  stored.Alarms[1].Severity = SAHPI_MAJOR;
  cAmbAlarmTable table;
  table.RestoreFromConfig(stored);
  Handle(table, SensorEvent(4002, 412, SAHPI_MINOR, true, 0x01));
  SaHpiAlarmT a{};
  ASSERT_EQ(table.GetAlarm(8, &a), SA_OK);
  EXPECT_EQ(a.AlarmCond.SensorNum, 412u);

  cAmbAlarmTable empty;
  empty.RestoreFromConfig(cAmbAlarmTableConfig{});
  Handle(empty, SensorEvent(4002, 412, SAHPI_MINOR, true, 0x01));
  EXPECT_EQ(empty.GetAlarm(1, &a), SA_OK);
}

TEST_F(AlarmTable, RepeatedAssertionKeepsOneAlarmAndReArmsItsAcknowledgement) {
  cAmbAlarmTable table;
  Handle(table, SensorEvent(5, 3, SAHPI_MAJOR, true, 0x10));
  const SaHpiAlarmT first = First(table);
  // The first repeat meets an unacknowledged alarm and is logged as a duplicate.
  Handle(table, SensorEvent(5, 3, SAHPI_MAJOR, true, 0x10));
  EXPECT_EQ(Count(table), 1u);
  EXPECT_TRUE(LogCapture::Contains("cAmbAlarmTable::AddAlarm: adding a duplicate alarm, ignored"));
  EXPECT_EQ(table.AcknowledgeAlarm(first.AlarmId), SA_OK);
  EXPECT_TRUE(First(table).Acknowledged);
  // Read after the acknowledgement, so the difference of 1 below comes from the repeated assertion
  // alone.
  const uint32_t updates = table.GetInfo().UpdateCount;
  Handle(table, SensorEvent(5, 3, SAHPI_MAJOR, true, 0x10));
  const SaHpiAlarmT again = First(table);
  // The repeat clears the acknowledgement but keeps id and timestamp, so it is still the same
  // alarm to a client walking the table.
  EXPECT_FALSE(again.Acknowledged);
  EXPECT_EQ(again.AlarmId, first.AlarmId);
  EXPECT_EQ(again.Timestamp, first.Timestamp);
  EXPECT_EQ(table.GetInfo().UpdateCount, updates + 1);
}

TEST_F(AlarmTable, NamesFileNamesMatchingStatesAndTriggerDataIsText) {
  root_.Write("/mnt/var/config/alarm_names.json",
              R"([{"ResourceId": 5, "SensorNumber": 2, "EventStateMask": "2", "Name": "Door open"},
                  {"ResourceId": 6, "Name": "Rack 6"}])");
  cAmbAlarmTable table;
  EXPECT_TRUE(table.ReadAlarmNamesFromJson(AmbAlarmNamesPath()));
  // State 0x02 matches the mask "2" and gets the name from the file. State 0x01 on the next line
  // does not and falls back to "Discrete".
  Handle(table, SensorEvent(5, 2, SAHPI_MAJOR, true, 0x02, 0x03));
  Handle(table, SensorEvent(5, 2, SAHPI_MAJOR, true, 0x01, 0x03));
  SaHpiEventT threshold = SensorEvent(5, 2, SAHPI_MINOR, true, 0x04);
  SaHpiSensorEventT& s = threshold.EventDataUnion.SensorEvent;
  // Marks both optional fields as present. The reading is a float and the threshold an integer, so
  // the text must follow each value's own type.
  s.OptionalDataPresent = SAHPI_SOD_TRIGGER_READING | SAHPI_SOD_TRIGGER_THRESHOLD;
  s.TriggerReading.IsSupported = SAHPI_TRUE;
  s.TriggerReading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  s.TriggerReading.Value.SensorFloat64 = 42.5;
  s.TriggerThreshold.IsSupported = SAHPI_TRUE;
  s.TriggerThreshold.Type = SAHPI_SENSOR_READING_TYPE_INT64;
  s.TriggerThreshold.Value.SensorInt64 = -40;
  Handle(table, threshold);
  SaHpiEventT failure{};
  // The second entry of the names file gives no sensor number, so it names this alarm of the
  // resource itself.
  failure.Source = 6;
  failure.EventType = SAHPI_ET_RESOURCE;
  failure.Severity = SAHPI_CRITICAL;
  failure.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_FAILURE;
  Handle(table, failure);

  SaHpiAlarmT a{};
  // Ids follow the order of the four events above.
  ASSERT_EQ(table.GetAlarm(1, &a), SA_OK);
  EXPECT_EQ(Name(a), std::string("Door open") + '\0');
  ASSERT_EQ(table.GetAlarm(2, &a), SA_OK);
  EXPECT_EQ(Name(a), std::string("Discrete") + '\0');
  ASSERT_EQ(table.GetAlarm(3, &a), SA_OK);
  EXPECT_EQ(Name(a), std::string("Threshold") + '\0');
  EXPECT_EQ(HpiTextBufferString(a.AlarmCond.Data), "Trigger reading: 42.5, threshold: -40");
  ASSERT_EQ(table.GetAlarm(4, &a), SA_OK);
  EXPECT_EQ(a.AlarmCond.Type, SAHPI_STATUS_COND_TYPE_RESOURCE);
  EXPECT_EQ(Name(a), std::string("Rack 6") + '\0');
  // One common bit is enough for a match: 0x06 & 0x02 is 0x02, while 0x01 & 0x02 is 0.
  EXPECT_EQ(table.GetAlarmName(5, 2, 0x06).value_or(""), "Door open");
  EXPECT_FALSE(table.GetAlarmName(5, 2, 0x01).has_value());
}

TEST_F(AlarmTable, WalkFiltersAndRefusesAStaleStartPoint) {
  cAmbAlarmTable table;
  Handle(table, SensorEvent(5, 1, SAHPI_MINOR, true, 0x01));
  Handle(table, SensorEvent(5, 2, SAHPI_MAJOR, true, 0x01));
  Handle(table, SensorEvent(5, 3, SAHPI_MINOR, true, 0x01));
  ASSERT_EQ(table.AcknowledgeAlarm(3), SA_OK);

  SaHpiAlarmT a{};
  ASSERT_EQ(table.GetNextAlarmFiltered(0, 0, SAHPI_ALL_SEVERITIES, false, &a), SA_OK);
  EXPECT_EQ(a.AlarmId, 1u);
  // Continues after alarm 1, passes over the major alarm 2 and reaches 3. The start point is an id
  // together with that alarm's own timestamp.
  ASSERT_EQ(table.GetNextAlarmFiltered(a.AlarmId, a.Timestamp, SAHPI_MINOR, false, &a), SA_OK);
  EXPECT_EQ(a.AlarmId, 3u);
  EXPECT_EQ(table.GetNextAlarmFiltered(a.AlarmId, a.Timestamp, SAHPI_ALL_SEVERITIES, false, &a),
            SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(table.GetNextAlarmFiltered(0, 0, SAHPI_MINOR, true, &a), SA_OK);
  EXPECT_EQ(a.AlarmId, 1u);
  // `a` holds alarm 1 from the call before, so its timestamp is valid here; the other minor alarm,
  // 3, is acknowledged and therefore filtered out.
  EXPECT_EQ(table.GetNextAlarmFiltered(1, a.Timestamp, SAHPI_MINOR, true, &a), SA_ERR_HPI_NOT_PRESENT);
  // Alarm 2 exists, but the timestamp is not its own, so the start point is refused.
  EXPECT_EQ(table.GetNextAlarmFiltered(2, 12345, SAHPI_ALL_SEVERITIES, false, &a), SA_ERR_HPI_INVALID_DATA);

  // Neither a number that is no severity nor the all-severities value is accepted for a bulk
  // deletion, and the three alarms stay.
  EXPECT_EQ(table.DeleteAlarmsBySeverity(241), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(table.DeleteAlarmsBySeverity(SAHPI_ALL_SEVERITIES), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Count(table), 3u);
  EXPECT_EQ(table.DeleteAlarmsBySeverity(SAHPI_MINOR), SA_OK);
  EXPECT_EQ(Count(table), 1u);
}

TEST_F(AlarmTable, ResourceUpdateAndCleaningDropAlarmsOfGoneStates) {
  FakeServices services;
  services.sensors[{5, 1}] = {SA_OK, true, 0x01};              // enabled, state still there
  services.sensors[{5, 3}] = {SA_OK, false, 0};                // disabled
  // An error other than "not present" says nothing about the sensor's state, so its alarm has to
  // stay.
  services.sensors[{5, 4}] = {SA_ERR_HPI_UNSUPPORTED_API, true, 0};
  cAmbAlarmTable table;
  // Sensor 2 has no entry in the fake services. The resource update should therefore drop 2 as
  // gone and 3 as disabled, and keep 1 and 4.
  for (SaHpiSensorNumT n : {1u, 2u, 3u, 4u}) Handle(table, SensorEvent(5, n, SAHPI_MINOR, true, 0x01));
  SaHpiEventT updated{};
  updated.Source = 5;
  updated.EventType = SAHPI_ET_RESOURCE;
  updated.Severity = SAHPI_INFORMATIONAL;
  updated.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_UPDATED;
  Handle(table, updated, &services);
  EXPECT_EQ(table.CollectAlarmedSensors(5), (std::set<SaHpiSensorNumT>{1, 4}));

  // Cleaning: a failed read keeps the alarm; a state that went removes it.
  table.SetServices(&services);
  // Runs one cleaning pass directly, so the test does not depend on the thread's timing.
  table.CleanOnce();
  EXPECT_EQ(table.CollectAlarmedSensors(5), (std::set<SaHpiSensorNumT>{1, 4}));
  // State 0x02 no longer contains the alarm's bit 0x01, so the next pass removes the alarm of
  // sensor 1.
  services.sensors[{5, 1}].state = 0x02;
  table.CleanOnce();
  EXPECT_EQ(table.CollectAlarmedSensors(5), (std::set<SaHpiSensorNumT>{4}));
  EXPECT_TRUE(LogCapture::Contains("cAmbAlarmTable::CleaningThread: cleaning alarm for resource 5, sensor 1, "
                                   "severity 2 (Minor), event_state=2, item_event_state=1"));
}

TEST_F(AlarmTable, InitRestoresAndStopJoinsTheCleaningThread) {
  cAmbAlarmTableConfig stored;
  stored.UpdateCount = 5;
  stored.Alarms.resize(1);
  stored.Alarms[0].AlarmId = 3;
  cAmbAlarmTable table;
  table.Init(stored);
  // The update count continues from the stored value instead of starting again at 0.
  EXPECT_EQ(table.GetInfo().UpdateCount, 5u);
  EXPECT_EQ(Count(table), 1u);
  // No names were written for this test, and Init still restores the alarm with an empty name
  // table.
  EXPECT_TRUE(LogCapture::Contains("cAmbAlarmTable::ReadNamesFromJson returned 0, 0 entries in the name table"));
  table.Stop();
}

// The dispatcher hands each event to the alarm table and then to the log;
// a refused log add is only logged.
TEST_F(AlarmTable, DispatcherFeedsTheTableAndTheLog) {
  cAmbRuleList rules;
  cAmbEventLog log;
  cAmbAlarmTable table;
  // The dispatcher is declared last, so it is destroyed before the rules, log and table it was
  // given.
  cAmbEventDispatcher dispatcher(rules, log, table);
  const SaHpiEventT event = SensorEvent(5, 3, SAHPI_CRITICAL, true, 0x20);
  dispatcher.DispatchEvent(event, nullptr, nullptr);
  EXPECT_EQ(Count(table), 1u);
  SaHpiEventLogInfoT info{};
  log.GetInfo(&info, nullptr);
  EXPECT_EQ(info.Entries, 1u);
  EXPECT_TRUE(LogCapture::Contains("before adding to event log"));

  // The log already holds one entry, so a capacity of 1 makes it full, and the drop setting
  // refuses the next event.
  log.SetCapacityForTest(1);
  log.SetOverflowActionForTest(SAHPI_EL_OVERFLOW_DROP);
  dispatcher.DispatchEvent(SensorEvent(5, 3, SAHPI_CRITICAL, false, 0x20), nullptr, nullptr);
  // The alarm is gone although the log refused the event, so a failed log add does not hold up the
  // alarm table.
  EXPECT_EQ(Count(table), 0u);
  EXPECT_TRUE(LogCapture::Contains("failed to add to event log, err=-1007"));
}

}  // namespace
