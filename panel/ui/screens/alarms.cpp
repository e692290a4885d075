#include "panel/ui/screens/alarms.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "panel/data/capabilities.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/clickable.h"
#include "panel/ui/dialogs.h"

namespace {

constexpr int kRowHeight = 50;
// Between two looks at the reader while waiting for it.
constexpr int kReaderPollMs = 50;

// The box getDataSync opens; the next screen or unchanged refresh closes it.
QPointer<MomentaryDialog> retrievingBox;

void closeRetrievingBox() {
  if (retrievingBox == nullptr) return;
  retrievingBox->done(0);
  retrievingBox->deleteLater();
  retrievingBox = nullptr;
}

// Background colours by severity level (HpiAlarm::getSeverityLevel).
const char* const kSeverityColours[] = {"white", "green", "yellow", "orange", "red"};
constexpr const char* kOtherSeverityColour = "gray";

// The threshold a sensor alarm's event state names: the first bit set in
// this order.
struct CrossedThreshold {
  SaHpiEventStateT bit;
  const char* name;
};
constexpr CrossedThreshold kCrossedThresholds[] = {
    {0x20, "UCR"}, {0x04, "LCR"}, {0x10, "UMJ"}, {0x02, "LMJ"}, {0x08, "UMN"}, {0x01, "LMN"},
};

QString thresholdName(SaHpiEventStateT state) {
  for (const CrossedThreshold& t : kCrossedThresholds)
    if ((state & t.bit) != 0) return QLatin1String(t.name);
  return QStringLiteral("N/A");
}

// Condition types of HpiAlarm::getCondType.
enum { kCondSensor = 0, kCondResource = 1, kCondOem = 2 };

// Waits until the reader is idle or has ended; true when idle.
bool waitForReader() {
  while (!HpiDatUpdater::isDataReady()) {
    if (HpiDatUpdater::hasEnded()) return false;
    processEventsFor(kReaderPollMs);
  }
  return true;
}

}  // namespace

AlarmItem::AlarmItem(const HpiAlarm& alarm) : m_alarm(alarm) { setFixedHeight(kRowHeight); }

QStringList AlarmItem::lines() const {
  QString first = QStringLiteral("%1:").arg(m_alarm.getAlarmId()) + m_alarm.getCondTypeText();
  const SaHpiResourceIdT rid = m_alarm.getResourceId();
  const bool anyResource = rid == SAHPI_UNSPECIFIED_RESOURCE_ID;
  QStringList result;
  switch (m_alarm.getCondType()) {
    case kCondSensor: {
      first += anyResource ? QStringLiteral(" (%1)").arg(m_alarm.getSensorNum())
                           : QStringLiteral(" (%1/%2)").arg(rid).arg(m_alarm.getSensorNum());
      result.append(first);
      HpiSensor* sensor = anyResource ? nullptr : HpiTracker::getHpiSensor(rid, m_alarm.getSensorNum());
      // The third line keeps its place when no sensor is found.
      result.append(sensor != nullptr ? sensor->getName() : QString());
      result.append(tr("Event") + QStringLiteral(": ") + thresholdName(m_alarm.getEventState()));
      break;
    }
    case kCondResource:
    case kCondOem: {
      if (!anyResource) first += QStringLiteral(" (%1)").arg(rid, 0, 16);
      result.append(first);
      const QString data = m_alarm.getDataText();
      if (!data.isEmpty()) result.append(QStringLiteral("Data: ") + data);
      break;
    }
    default:
      result.append(first);
  }
  return result;
}

void AlarmItem::paintEvent(QPaintEvent*) {
  const QRect r = rect();
  QPainter painter(this);
  const int level = m_alarm.getSeverityLevel();
  const char* colour = level < static_cast<int>(std::size(kSeverityColours)) ? kSeverityColours[level]
                                                                              : kOtherSeverityColour;
  painter.fillRect(QRect(QPoint(0, 1), r.bottomRight()), QColor(QLatin1String(colour)));
  painter.setPen(Qt::black);
  const QFont font = panelFont(2);
  painter.setFont(font);
  const QStringList texts = lines();
  // Baselines of the lines; the first is never fitted.
  constexpr int kBaselines[] = {15, 30, 45};
  const int width = r.right() - r.left() - 4;
  for (int i = 0; i < texts.size() && i < 3; ++i) {
    if (texts[i].isEmpty()) continue;
    painter.drawText(3, kBaselines[i], i == 0 ? texts[i] : elideText(texts[i], font, width));
  }
  painter.drawLine(0, r.height() - 1, r.width(), r.height() - 1);
}

void AlarmItem::mouseReleaseEvent(QMouseEvent*) { emit clicked(m_alarm); }

Alarms::Alarms(const QList<SaHpiAlarmIdT>& ids) : m_ids(ids) {
  auto* layout = new QVBoxLayout;
  for (SaHpiAlarmIdT id : ids) {
    HpiAlarm* alarm = HpiDatUpdater::getAlarm(id);
    if (alarm == nullptr) {
      PANEL_DEBUG() << "NON-EXISTENT ALARM REQUESTED: " << id;
      continue;
    }
    auto* item = new AlarmItem(*alarm);
    connect(item, &AlarmItem::clicked, this, &Alarms::selected);
    layout->addWidget(item);
  }
  layout->setMargin(1);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);
  setLayout(layout);
  closeRetrievingBox();
  setWindowTitle(tr("ALARMS"));
  setWhatsThis(tr("List all active alarms. Tap on an alarm item to acknowledge it."));
}

void Alarms::getDataSync() {
  PANEL_DEBUG() << "Alarms::getDataSync called";
  closeRetrievingBox();
  retrievingBox = new MomentaryDialog(QCoreApplication::translate("QObject", "Retrieving data"),
                                      QCoreApplication::translate("QObject", "Retrieving data..."), false);
  // A read under way first, then one of our own.
  if (waitForReader()) {
    HpiDatUpdater::update();
    if (waitForReader()) {
      PANEL_DEBUG() << "Alarms::getDataSync: data ready";
      return;
    }
  }
  PANEL_DEBUG() << "Alarms::getDataSync: the alarm reader has ended";
  closeRetrievingBox();
}

void Alarms::refresh() {
  if (!HpiDatUpdater::isDataReady()) {
    PANEL_DEBUG() << "Alarms::refresh(): data is not ready";
    return;
  }
  const QList<SaHpiAlarmIdT> ids = HpiDatUpdater::getAlarmIds();
  if (ids == m_ids) {
    PANEL_DEBUG() << "Alarms::refresh(): no changes";
    HpiDatUpdater::update();
    closeRetrievingBox();
    update();
    return;
  }
  PANEL_DEBUG() << "Alarms::refresh(): changes detected, updating";
  emit replace(new Alarms(ids));
}

void Alarms::selected(HpiAlarm& row) {
  // The dialogs and the wait below run the event loop: an alarm raised or
  // cleared meanwhile replaces this list, which deletes the screen with its
  // rows. The tapped alarm is copied, and the screen looked at again before
  // it is used.
  const HpiAlarm alarm = row;
  const QPointer<Alarms> self(this);
  if (!panelFunctionAllowed(PANEL_ALARM_ACKNOWLEDGE)) {
    ErrorDialog(tr("This function is disabled\n"), false).exec();
    return;
  }
  AreYouSureDialog ask(tr("Acknowledge Alarm #%1").arg(alarm.getAlarmId()));
  if (ask.exec() != QMessageBox::Yes) return;
  acknowledgeHpiAlarm(alarm);
  getDataSync();
  if (self != nullptr) refresh();
}

View* createAlarmsView() {
  Alarms::getDataSync();
  return new Alarms(HpiDatUpdater::getAlarmIds());
}
