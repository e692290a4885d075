// The ALARMS and SENSORS screens on the real controller: alarm rows and
// their acknowledgement as the controller's flags allow it, the resource
// and sensor lists with the severity dots following the board's ADC, and
// the three tabs of a sensor's page, each saved to panel-shots/.
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <regex>

#include "panel/data/hpi_alarm.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screens/alarms.h"
#include "panel/ui/screens/first_sync.h"
#include "panel/ui/screens/resources.h"
#include "panel/ui/screens/sensors.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

using panel_screens_test::PanelScreensTest;

// The ADC channel of the controller board's 12 V supply ("MCB 12V": count
// x 15/4096 V).
constexpr const char* kSupplyAdc =
    "/sys/devices/soc0/soc/2200000.aips-bus/2280000.adc/iio:device0/in_voltage0_raw";

class PanelAlarmsSensors : public PanelScreensTest {
 protected:
  // Latched alarms 12 (critical, upper critical threshold of 4000/10) and 5
  // (major, a condition of resource 0x1a without data).
  void WriteAlarms() {
    Write("/var/nvdata/config/global.cfg", R"({"TransientAlarmSeverity": 3})");
    Write("/var/nvdata/config/alarm_table.cfg", R"({
      "UpdateCount": 1, "UpdateTimestamp": 1000,
      "Alarms": [
        {"AlarmId": 5, "Timestamp": 1700000001000000000, "Severity": 1, "ConditionType": 1, "ResourceId": 26},
        {"AlarmId": 12, "Timestamp": 1700000002000000000, "Severity": 0, "ConditionType": 0, "ResourceId": 4000,
         "SensorNumber": 10, "EventState": 32, "Name": "Threshold\u0000"}
      ]})");
  }

  QList<AlarmItem*> AlarmRows() const { return Current()->findChildren<AlarmItem*>(); }
  template <class Row>
  Row* RowNamed(const QString& text) const {
    for (Row* row : Current()->findChildren<Row*>())
      if (row->text() == text) return row;
    return nullptr;
  }
  QStringList RowTexts() const {
    QStringList texts;
    for (Clickable* row : Current()->findChildren<Clickable*>()) texts.append(row->text());
    return texts;
  }

  // The amb_apicall answers for the controller's newest event-log entries
  // (up to `count`), newest first.
  std::string NewestEvents(int count = 40) const {
    std::string answers;
    std::string id = "0xFFFFFFFF";
    std::smatch previous;
    for (int i = 0; i < count; ++i) {
      const std::string out = amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController",
                                                              "saHpiEventLogEntryGet 0xFFFFFFFF " + id);
      answers += out;
      if (!std::regex_search(out, previous, std::regex("reply\\[1\\]=(\\d+)")) || previous[1] == "0") break;
      id = previous[1];
    }
    return answers;
  }

  // The page of the current tab of a tab page.
  QString TabText() const {
    auto* tabs = qobject_cast<TabDialog*>(Current());
    if (tabs == nullptr) return QString();
    auto* text = tabs->tabWidget()->currentWidget()->findChild<QTextEdit*>();
    return text != nullptr ? text->toPlainText() : QString();
  }
  void TapTab(int index) {
    auto* tabs = qobject_cast<TabDialog*>(Current());
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabWidget()->tabBar();
    const QPoint at = bar->mapTo(Window(), bar->tabRect(index).center());
    QTest::mouseClick(Window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabWidget()->currentIndex() == index; }, 5000));
  }
};

// The colour a row paints at `(x, y)`, and the number of black text pixels
// between two heights.
struct RowPicture {
  QImage image;
  QColor At(int x, int y) const { return image.pixelColor(x, y); }
  int DarkPixels(int top, int bottom) const {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 60) ++n;
    return n;
  }
};

TEST_F(PanelAlarmsSensors, AlarmRowsAreDrawnBySeverityAndCondition) {
  StartPanel();
  constexpr SaHpiResourceIdT kAny = SAHPI_UNSPECIFIED_RESOURCE_ID;
  struct Case {
    SaHpiAlarmIdT id;
    SaHpiSeverityT severity;
    SaHpiStatusCondTypeT type;
    SaHpiResourceIdT rid;
    SaHpiSensorNumT num;
    SaHpiEventStateT state;
    const char* data;
    QStringList lines;
    const char* colour;
  };
  const Case cases[] = {
      {12, SAHPI_CRITICAL, SAHPI_STATUS_COND_TYPE_SENSOR, 4000, 10, 0x20, "",
       {"12:SENSOR (4000/10)", "Phase 1: Voltage RMS", "Event: UCR"}, "red"},
      {7, SAHPI_INFORMATIONAL, SAHPI_STATUS_COND_TYPE_SENSOR, 4000, 10, 0x18, "",
       {"7:SENSOR (4000/10)", "Phase 1: Voltage RMS", "Event: UMJ"}, "green"},
      {3, SAHPI_OK, SAHPI_STATUS_COND_TYPE_SENSOR, kAny, 4, 0x40, "", {"3:SENSOR (4)", "", "Event: N/A"}, "white"},
      {5, SAHPI_MAJOR, SAHPI_STATUS_COND_TYPE_RESOURCE, 0x1a, 0, 0, "", {"5:RES (1a)"}, "orange"},
      {6, SAHPI_MAJOR, SAHPI_STATUS_COND_TYPE_RESOURCE, kAny, 0, 0, "", {"6:RES"}, "orange"},
      {4, SAHPI_DEBUG, SAHPI_STATUS_COND_TYPE_OEM, 0x2b, 0, 0, "Door", {"4:OEM (2b)", "Data: Door"}, "gray"},
      {9, SAHPI_MINOR, SAHPI_STATUS_COND_TYPE_USER, 0x2b, 0, 0, "Door", {"9:USER"}, "yellow"},
  };
  for (const Case& c : cases) {
    SaHpiAlarmT record{};
    record.AlarmId = c.id;
    record.Severity = c.severity;
    record.AlarmCond.Type = c.type;
    record.AlarmCond.ResourceId = c.rid;
    record.AlarmCond.SensorNum = c.num;
    record.AlarmCond.EventState = c.state;
    record.AlarmCond.Data.DataLength = static_cast<SaHpiUint8T>(std::strlen(c.data));
    std::memcpy(record.AlarmCond.Data.Data, c.data, std::strlen(c.data));
    AlarmItem row{HpiAlarm(record)};
    row.setFixedWidth(300);
    EXPECT_EQ(row.lines(), c.lines) << c.id;
    const RowPicture picture{row.grab().toImage()};
    ASSERT_EQ(picture.image.size(), QSize(300, 50));
    EXPECT_EQ(picture.At(290, 25), QColor(QLatin1String(c.colour))) << c.id;
    EXPECT_EQ(picture.At(290, 49), QColor(Qt::black)) << c.id;  // the separator
    if (c.severity != SAHPI_OK) {
      EXPECT_NE(picture.At(290, 0), QColor(QLatin1String(c.colour))) << c.id;
    }
    // Text only on the lines the row has.
    EXPECT_GT(picture.DarkPixels(3, 16), 0) << c.id;
    EXPECT_EQ(picture.DarkPixels(20, 31) > 0, c.lines.value(1).size() > 0) << c.id;
    EXPECT_EQ(picture.DarkPixels(35, 46) > 0, c.lines.size() > 2) << c.id;
  }
}

TEST_F(PanelAlarmsSensors, AlarmListAndAcknowledgementAsTheFlagsAllow) {
  panel_test::DebugLog log;
  WriteAlarms();
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("ALARMS")), QStringLiteral("ALARMS")));
  QList<AlarmItem*> rows = AlarmRows();
  ASSERT_GE(rows.size(), 2);  // ids ascending: what the controller raises comes after
  EXPECT_EQ(rows[0]->lines(), QStringList({"5:RES (1a)"}));
  EXPECT_EQ(rows[1]->lines(), QStringList({"12:SENSOR (4000/10)", "Phase 1: Voltage RMS", "Event: UCR"}));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the retrieving box is closed
  Shot(QStringLiteral("alarms"));

  // Flags 0: refused, nothing changes.
  AnswerNextQuestion(QStringLiteral("OK"));
  Tap(rows[1]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question_.isEmpty(); }, 10000));
  EXPECT_TRUE(question_.contains(QStringLiteral("This function is disabled"))) << question_.toStdString();
  EXPECT_EQ(questionButtons_, QStringList({"OK"}));
  EXPECT_EQ(AlarmRows().size(), rows.size());

  // Flags 2, set at the controller while the panel runs: asked, then
  // acknowledged.
  const std::string set =
      amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController", "ambHpiCurrentFENNICKFlagsSet 2");
  ASSERT_NE(set.find("result=0"), std::string::npos) << set;
  question_.clear();
  AnswerNextQuestion(QStringLiteral("Yes"));
  Tap(AlarmRows()[1]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question_.isEmpty(); }, 10000));
  EXPECT_TRUE(question_.contains(QStringLiteral("Acknowledge Alarm #12:<br>Are you sure?"))) << question_.toStdString();
  // Alarm 12 leaves the list, alarm 5 stays; the controller may raise an
  // alarm of its own meanwhile, which the list shows too.
  const auto firstLines = [&] {
    QStringList lines;
    for (AlarmItem* row : AlarmRows()) lines << row->lines().value(0);
    return lines;
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QStringList lines = firstLines();
        return !lines.contains(QStringLiteral("12:SENSOR (4000/10)")) && lines.contains(QStringLiteral("5:RES (1a)"));
      },
      10000))
      << firstLines().join(QStringLiteral(" | ")).toStdString() << log.Text();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return NewestEvents().find("User: root acknowledged alarm 12") != std::string::npos; }, 10000))
      << NewestEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An alarm cleared at the controller while the acknowledgement question is
// open replaces the list under it (the old screen and its rows are deleted
// in the dialog's event loop): the answer still acknowledges the tapped
// alarm, and the panel goes on with the new list.
TEST_F(PanelAlarmsSensors, ListReplacedWhileTheQuestionIsOpen) {
  WriteAlarms();
  StartPanel();
  const std::string socket = root_ + "/tmp/AmbrelController";
  ASSERT_NE(amb::testsupport::ApiCallOutput(socket, "ambHpiCurrentFENNICKFlagsSet 2").find("result=0"),
            std::string::npos);
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("ALARMS")), QStringLiteral("ALARMS")));
  ASSERT_GE(AlarmRows().size(), 2);
  const QPointer<QWidget> list = Current();
  bool replaced = false;
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll->stop();
    question_ = box->text();
    amb::testsupport::ApiCallOutput(socket, "saHpiAlarmAcknowledge 5 0");
    replaced = QTest::qWaitFor([&] { return list.isNull(); }, 20000);
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("Yes")) b->click();
  });
  poll->start(20);
  Tap(AlarmRows()[1]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question_.isEmpty() && !poll->isActive(); }, 10000));
  poll->deleteLater();
  EXPECT_TRUE(question_.contains(QStringLiteral("Acknowledge Alarm #12:"))) << question_.toStdString();
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return NewestEvents().find("User: root acknowledged alarm 12") != std::string::npos; }, 10000))
      << NewestEvents();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (AlarmItem* row : AlarmRows())
          if (row->lines().value(0).startsWith(QStringLiteral("12:")) ||
              row->lines().value(0).startsWith(QStringLiteral("5:")))
            return false;
        return true;
      },
      10000));
  EXPECT_EQ(Current()->windowTitle(), QStringLiteral("ALARMS"));
}

// Alarms::getDataSync gives up when the alarm reader has lost its session,
// closing its box, instead of waiting for ever; the screen shows what the
// reader kept (a read cut short keeps none).
TEST_F(PanelAlarmsSensors, RetrievingAlarmsEndsWhenTheReaderIsGone) {
  WriteAlarms();
  StartAmbc();
  panel_ui_test::EnsureApp();
  hpiConnect();
  Alarms::getDataSync();
  EXPECT_EQ(HpiDatUpdater::getAlarmIds(), (QList<SaHpiAlarmIdT>{5, 12}));
  KillAmbc();
  QTimer::singleShot(60000, [] {
    ADD_FAILURE() << "getDataSync still waiting";
    std::_Exit(1);
  });
  std::unique_ptr<View> screen(createAlarmsView());
  EXPECT_TRUE(HpiDatUpdater::hasEnded());
  EXPECT_EQ(screen->windowTitle(), QStringLiteral("ALARMS"));
  EXPECT_EQ(screen->findChildren<AlarmItem*>().size(), HpiDatUpdater::getAlarmIds().size());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Later screens do not wait either.
  screen.reset(createAlarmsView());
}

// Without an event thread the first synchronisation never comes: the wait
// ends at once instead of holding the user interface.
TEST_F(PanelAlarmsSensors, FirstSynchronisationWaitEndsWithoutAnEventThread) {
  panel_ui_test::EnsureApp();
  ASSERT_FALSE(HpiTracker::isRunning());
  QElapsedTimer took;
  took.start();
  waitForFirstSynchronisation();
  EXPECT_LT(took.elapsed(), 5000);
}

TEST_F(PanelAlarmsSensors, SensorListDotsFollowTheBoardAndTheSensorPage) {
  panel_test::DebugLog log;
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SENSORS")), QStringLiteral("RESOURCES")));
  const QStringList resources = RowTexts();
  EXPECT_TRUE(resources.contains(QStringLiteral("MCB"))) << resources.join(QLatin1Char('|')).toStdString();
  for (SaHpiResourceIdT rid : HpiTracker::getResourceIds()) {
    if (rid < 4000 || rid > 4009) continue;
    for (ResourceItem* row : Current()->findChildren<ResourceItem*>()) EXPECT_NE(row->rid(), rid);
  }
  Shot(QStringLiteral("sensors-resources"));

  ASSERT_TRUE(TapUntilTitle(RowNamed<ResourceItem>(QStringLiteral("MCB")), QStringLiteral("MCB")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed<SensorItem>(QStringLiteral("MCB 12V")) != nullptr; }, 5000));
  QPointer<SensorItem> supply = RowNamed<SensorItem>(QStringLiteral("MCB 12V"));
  const auto dotIs = [&](const char* colour) {
    return QTest::qWaitFor([&] { return supply != nullptr && supply->dotColour() == QColor(QLatin1String(colour)); },
                           12000);
  };
  ASSERT_TRUE(dotIs("green")) << (supply ? supply->dotColour().name().toStdString() : "row gone");
  Shot(QStringLiteral("sensors-mcb"));
  // 2949 counts: 10.8 V, the lower critical threshold.
  Write(kSupplyAdc, "2949\n");
  EXPECT_TRUE(dotIs("red")) << (supply ? supply->dotColour().name().toStdString() : "row gone");
  Shot(QStringLiteral("sensors-mcb-critical"));
  Write(kSupplyAdc, "3277\n");
  EXPECT_TRUE(dotIs("green"));
  EXPECT_EQ(log.Count("Sensors::refresh: sensor list changed, updating"), 0);

  ASSERT_TRUE(TapUntilTitle(supply, QStringLiteral("Sensor Info")));
  const QStringList info = TabText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(info.value(0), QStringLiteral("12.0V")) << TabText().toStdString();
  EXPECT_EQ(info.value(info.indexOf(QStringLiteral("Sensor Name:")) + 1), QStringLiteral("MCB 12V"))
      << TabText().toStdString();
  Shot(QStringLiteral("sensor-info"));
  TapTab(1);
  EXPECT_EQ(TabText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({"UMN:", "12.6V", "UMJ:", "13.2V", "UCR:", "13.8V", "LMN:", "N/A", "LMJ:", "11.4V", "LCR:",
                         "10.8V"}));
  Shot(QStringLiteral("sensor-thresholds"));
  TapTab(2);
  EXPECT_EQ(TabText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({"Positive hysteresis:", "N/A", "Negative hysteresis:", "N/A"}));
  Shot(QStringLiteral("sensor-hysteresis"));
}

// A display name is text on the sensor page, whatever it holds.
TEST_F(PanelAlarmsSensors, SensorPageShowsTheNameAsText) {
  StartPanel();
  HpiSensor* sensor = HpiTracker::getHpiSensor(3000, 2);
  ASSERT_NE(sensor, nullptr);
  {
    WriteLocker locker(sensor->lock);
    sensor->userName = QStringLiteral("<b>MCB</b> & 12V");
  }
  SensorInfo page(*sensor, 0);
  const QString html = page.buildHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;MCB&lt;/b&gt; &amp; 12V"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("<b>MCB</b>")));
}

}  // namespace
