// Alarm records and the alarm reader against a controller model: what a
// read keeps, requests while a read is pending, the texts of the alarm
// rows, acknowledging, and a lost session. The reader is process-wide:
// every test runs in a process of its own (as CTest runs them).
#include <gtest/gtest.h>

#include "panel/data/hpi_alarm.h"
#include "panel/tests/panel_fake_model.h"

namespace panel_test {
namespace {

using AlarmIds = QList<SaHpiAlarmIdT>;

class HpiAlarmTest : public FakeModelTest {
 protected:
  // A read asked for and waited for.
  bool Read() {
    HpiDatUpdater::update();
    return WaitFor([] { return HpiDatUpdater::isDataReady(); });
  }
};

TEST_F(HpiAlarmTest, ReadKeepsTheUnacknowledgedAlarmsOfTheTable) {
  EXPECT_TRUE(HpiDatUpdater::isDataReady());
  EXPECT_EQ(HpiDatUpdater::getAlarm(5), nullptr);
  model_.SetAlarms({FakeHpiModel::Alarm(5, false), FakeHpiModel::Alarm(6, false)});
  // Two requests before the reader has even connected: one read.
  model_.HoldSessionOpens();
  HpiDatUpdater::update();
  EXPECT_FALSE(HpiDatUpdater::isDataReady());
  HpiDatUpdater::update();
  model_.ReleaseSessionOpens();
  ASSERT_TRUE(WaitFor([] { return HpiDatUpdater::isDataReady(); })) << log_.Text();
  EXPECT_EQ(model_.Count(kAlarmGetNext), 3);  // 5, 6 and the end of the table
  EXPECT_EQ(HpiDatUpdater::getAlarmIds(), AlarmIds({5, 6}));
  EXPECT_EQ(log_.CountEnding("creating updater thread"), 1);

  model_.SetAlarms({FakeHpiModel::Alarm(3, false), FakeHpiModel::Alarm(5, true), FakeHpiModel::Alarm(8, false, "old")});
  ASSERT_TRUE(Read());
  EXPECT_EQ(HpiDatUpdater::getAlarmIds(), AlarmIds({3, 8}));
  EXPECT_EQ(HpiDatUpdater::getAlarm(5), nullptr);
  EXPECT_EQ(HpiDatUpdater::getAlarm(6), nullptr);
  HpiAlarm* eight = HpiDatUpdater::getAlarm(8);
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(eight->getDataText(), "old");

  // An alarm read again keeps its record, with the new contents.
  model_.SetAlarms({FakeHpiModel::Alarm(8, false, "new")});
  ASSERT_TRUE(Read());
  EXPECT_EQ(HpiDatUpdater::getAlarm(8), eight);
  EXPECT_EQ(eight->getDataText(), "new");

  const int calls = model_.Count(kAlarmGetNext);
  model_.SetAlarms({});
  ASSERT_TRUE(Read());
  EXPECT_EQ(model_.Count(kAlarmGetNext), calls + 1);
  EXPECT_EQ(HpiDatUpdater::getAlarmIds(), AlarmIds());
  EXPECT_EQ(log_.CountEnding("HpiDatUpdater::run finished, got 0 entries"), 1) << log_.Text();
  EXPECT_EQ(log_.CountEnding("HPI[\"HpiDatUpdater\"]: saHpiAlarmGetNext(SAHPI_ALL_SEVERITIES, SAHPI_FALSE, &alarm) "
                             "failed: -1011"),
            4);
  EXPECT_EQ(log_.CountEnding("creating updater thread"), 1);
}

TEST_F(HpiAlarmTest, RowTexts) {
  struct Case {
    SaHpiSeverityT severity;
    int level;
  } levels[] = {{SAHPI_OK, 0},       {SAHPI_INFORMATIONAL, 1}, {SAHPI_MINOR, 2}, {SAHPI_MAJOR, 3},
                {SAHPI_CRITICAL, 4}, {SAHPI_DEBUG, 5},         {0x42, 6}};
  for (const Case& c : levels) {
    SaHpiAlarmT a{};
    a.Severity = c.severity;
    EXPECT_EQ(HpiAlarm(a).getSeverityLevel(), c.level) << c.severity;
  }
  struct Cond {
    SaHpiStatusCondTypeT type;
    int kind;
    const char* text;
  } conds[] = {{SAHPI_STATUS_COND_TYPE_SENSOR, 0, "SENSOR"},
               {SAHPI_STATUS_COND_TYPE_RESOURCE, 1, "RES"},
               {SAHPI_STATUS_COND_TYPE_OEM, 2, "OEM"},
               {SAHPI_STATUS_COND_TYPE_USER, 3, "USER"},
               {7, 4, "COND 7"},
               {0xFFFFFFFF, 4, "COND -1"}};
  for (const Cond& c : conds) {
    SaHpiAlarmT a{};
    a.AlarmCond.Type = c.type;
    EXPECT_EQ(HpiAlarm(a).getCondType(), c.kind) << c.type;
    EXPECT_EQ(HpiAlarm(a).getCondTypeText(), c.text);
  }
  SaHpiAlarmT a = FakeHpiModel::Alarm(4, false);
  std::memcpy(a.AlarmCond.Data.Data, "Door\0open", 9);
  a.AlarmCond.Data.DataLength = 9;
  EXPECT_EQ(HpiAlarm(a).getDataText(), "Door");
}

// Acknowledging is one call on the caller's session; a closed session
// sends nothing, and a refusal is -1 as well.
TEST_F(HpiAlarmTest, AcknowledgeAnswersWhetherTheControllerAccepted) {
  const HpiAlarm alarm(FakeHpiModel::Alarm(3, false));
  EXPECT_EQ(acknowledgeHpiAlarm(alarm), 0);
  model_.Fail(kAlarmAcknowledge, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(acknowledgeHpiAlarm(alarm), -1);
  EXPECT_EQ(model_.Count(kAlarmAcknowledge), 2);
  hpiDisconnect();
  EXPECT_EQ(acknowledgeHpiAlarm(alarm), -1);
  EXPECT_EQ(model_.Count(kAlarmAcknowledge), 2);
}

// A session lost during a read ends the reader: the alarms it did not
// reach are dropped, and no later request starts a read again.
TEST_F(HpiAlarmTest, LostSessionEndsTheReader) {
  model_.SetAlarms({FakeHpiModel::Alarm(5, false), FakeHpiModel::Alarm(6, false)});
  ASSERT_TRUE(Read());
  model_.Fail(kAlarmGetNext, SA_ERR_HPI_INVALID_SESSION);
  HpiDatUpdater::update();
  ASSERT_TRUE(WaitFor([&] { return log_.CountEnding("HpiDatUpdater: connection lost, terminating!") == 1; }))
      << log_.Text();
  EXPECT_FALSE(HpiDatUpdater::isDataReady());
  EXPECT_EQ(HpiDatUpdater::getAlarmIds(), AlarmIds());
  HpiDatUpdater::update();
  EXPECT_FALSE(HpiDatUpdater::isDataReady());
  EXPECT_EQ(log_.CountEnding("creating updater thread"), 1);
}

}  // namespace
}  // namespace panel_test
