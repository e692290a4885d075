/*
 * Shows a resource's sensors as rows with a severity dot and opens a three-tab detail page for a
 * tapped one. SensorItem and Sensors store ids and ask HpiTracker for the object at each paint or
 * tap, so they cope with a sensor that is no longer found. SensorInfo instead keeps a reference to
 * the HpiSensor found at the tap, which must outlive the tabs. A refresh repaints the same rows
 * or, when the sensor numbers differ, emits replace with a new Sensors.
 */
#include "panel/ui/screens/sensors.h"

#include <QPainter>
#include <QVBoxLayout>

#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/panel_debug.h"
#include "panel/data/prof.h"

namespace {

constexpr int kRowHeight = 28;
constexpr int kDotArea = 16;
constexpr int kReadingDigits = 10;

// Dot colours by severity; any other severity takes the rows' background,
// so that its dot does not stand out.
struct SeverityColour {
  SaHpiSeverityT severity;
  const char* colour;
};
constexpr SeverityColour kSeverityColours[] = {
    {SAHPI_OK, "green"}, {SAHPI_INFORMATIONAL, "green"}, {SAHPI_MINOR, "yellow"},
    {SAHPI_MAJOR, "orange"}, {SAHPI_CRITICAL, "red"},
};
constexpr const char* kOtherSeverityColour = "#8F959E";

const char* severityColour(SaHpiSeverityT severity) {
  for (const SeverityColour& c : kSeverityColours)
    if (c.severity == severity) return c.colour;
  return kOtherSeverityColour;
}

// The rows of the thresholds tab, in the order of HpiSensor's indexes.
const char* const kThresholdLabels[] = {"UMN:", "UMJ:", "UCR:", "LMN:", "LMJ:", "LCR:"};
// The rows of the hystereses tab.
const char* const kHysteresisLabels[] = {
    QT_TRANSLATE_NOOP("SensorInfo", "Positive hysteresis"),
    QT_TRANSLATE_NOOP("SensorInfo", "Negative hysteresis"),
};

// The kinds of SensorInfo, in the order selected() builds the tabs. pageTitle() and buildHtml()
// treat a kind other than the first two as the hysteresis page.
enum { kInfoPage = 0, kThresholdPage = 1, kHysteresisPage = 2 };

}  // namespace

QString resourceTag(SaHpiResourceIdT rid) {
  TrackedResource* resource = HpiTracker::getResource(rid);
  return resource != nullptr ? resource->getName() : QString();
}

SensorItem::SensorItem(SaHpiResourceIdT rid, SaHpiSensorNumT num)
    : Clickable(QString(), panelFont(3), 0, QPixmap(), 0), m_rid(rid), m_num(num) {
  setFixedHeight(kRowHeight);
  // Keeps the dot's area clear of the text although the row has no picture.
  setIconSize(kDotArea, kDotArea);
}

void SensorItem::paintEvent(QPaintEvent* event) {
  const QString profName = QStringLiteral("SensorItem::paintEvent");
  Prof::instance().requestStarted(profName);
  PANEL_DEBUG() << "paintEvent called for sensor " << m_rid << "/" << m_num;
  HpiSensor* sensor = HpiTracker::getHpiSensor(m_rid, m_num);
  // A sensor the controller no longer knows: the row keeps its last text,
  // without a dot.
  m_dotColour = QColor();
  if (sensor != nullptr) {
    m_dotColour = QColor(QLatin1String(severityColour(sensor->getSeverity())));
    // A missing reading outranks the severity: a SAHPI_OK sensor whose text is "N/A" gets a gray
    // dot, not a green one.
    if (sensor->getReadingText(kReadingDigits) == QLatin1String("N/A")) m_dotColour = QColor(QStringLiteral("gray"));
    replaceText(sensor->getName());
  }
  Clickable::paintEvent(event);
  QPainter painter(this);
  // Drawn after the base class so that it lies on top, and before the dot. Both corners are
  // inclusive, so this covers 16 x 28 pixels, kDotArea by kRowHeight; the literals here and in the
  // ellipse do not follow those constants.
  if (textHighlighted()) painter.fillRect(QRect(QPoint(0, 0), QPoint(15, 27)), QColor(QStringLiteral("#55595E")));
  if (m_dotColour.isValid()) {
    painter.setPen(m_dotColour);
    painter.setBrush(QBrush(m_dotColour, Qt::SolidPattern));
    // 12 x 12 pixels: 2 free on either side of the dot's area, 8 above and below in the row.
    painter.drawEllipse(QRect(QPoint(2, 8), QPoint(13, 19)));
  }
  Prof::instance().requestFinished(profName);
}

Sensors::Sensors(SaHpiResourceIdT rid, const QList<SaHpiSensorNumT>& nums) : m_rid(rid), m_nums(nums) {
  auto* layout = new QVBoxLayout;
  for (SaHpiSensorNumT num : nums) {
    auto* item = new SensorItem(rid, num);
    connect(item, &Clickable::clicked, this, &Sensors::selected);
    layout->addWidget(item);
  }
  layout->setMargin(1);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);
  setLayout(layout);
  setWindowTitle(resourceTag(rid));
  setWhatsThis(
      tr("Tap on a sensor item to view detailed information about it (including threshold and hysteresis values)"));
}

void Sensors::refresh() {
  TrackedResource* resource = HpiTracker::getResource(m_rid);
  // A resource that is not found counts as having no sensors, so a list with rows is replaced by
  // an empty one. The comparison includes order: {1, 2} against {2, 1} also rebuilds.
  const QList<SaHpiSensorNumT> nums = resource != nullptr ? resource->getSensorNums() : QList<SaHpiSensorNumT>();
  if (nums == m_nums) {
    update();
    return;
  }
  PANEL_DEBUG() << "Sensors::refresh: sensor list changed, updating";
  emit replace(new Sensors(m_rid, nums));
}

void Sensors::selected(Clickable* row) {
  // The cast holds because the constructor connects only SensorItem rows to this slot.
  const SaHpiSensorNumT num = static_cast<SensorItem*>(row)->num();
  PANEL_DEBUG() << "Sensors::selected: snr = " << num;
  HpiSensor* sensor = HpiTracker::getHpiSensor(m_rid, num);
  if (sensor == nullptr) {
    PANEL_DEBUG() << "Sensors::selected: NULL sensor, ignoring";
    return;
  }
  const QVector<QWidget*> pages = {new SensorInfo(*sensor, kInfoPage), new SensorInfo(*sensor, kThresholdPage),
                                   new SensorInfo(*sensor, kHysteresisPage)};
  emit push(new TabDialog(tr("Sensor Info"), pages));
}

namespace {

// Returns the untranslated text, marked for the SensorInfo context; the constructor's tr()
// translates it.
const char* pageTitle(int kind) {
  switch (kind) {
    case kInfoPage: return QT_TRANSLATE_NOOP("SensorInfo", "Info");
    case kThresholdPage: return QT_TRANSLATE_NOOP("SensorInfo", "Thr.");
    default: return QT_TRANSLATE_NOOP("SensorInfo", "Hyst.");
  }
}

}  // namespace

SensorInfo::SensorInfo(HpiSensor& sensor, int kind)
    : InfoDialog(tr(pageTitle(kind)), QString()), m_sensor(sensor), m_kind(kind) {
  // Has to run after m_sensor and m_kind are set, as buildHtml() reads both.
  refresh();
}

void SensorInfo::refresh() { setHtml(buildHtml()); }

QString SensorInfo::buildHtml() {
  if (m_kind == kInfoPage) {
    // Escaped because the page is rich text: a "<" in a reading or name would otherwise start a
    // tag.
    return QStringLiteral("<center><p><h2><b>") + m_sensor.getReadingText(kReadingDigits).toHtmlEscaped() +
           QStringLiteral("</b></h2></p><big><p><b>") + tr("Sensor Name") + QStringLiteral(":</b><br>") +
           m_sensor.getName().toHtmlEscaped() + QStringLiteral("</p><p><b>") + tr("Sensor Number") +
           QStringLiteral(":</b><br>") + QString::number(m_sensor.getRid()) + QLatin1Char('/') +
           QString::number(m_sensor.getNum()) + QStringLiteral("</p></big></center>");
  }
  // The info tab has returned by now, so a sensor without thresholds shows "NOT DEFINED" on both
  // other tabs.
  if (!m_sensor.hasThresholds())
    return QStringLiteral("<center><h2><br><br>") + tr("NOT DEFINED") + QStringLiteral("</h2></center>");
  QString html = QStringLiteral("<table>");
  if (m_kind == kThresholdPage) {
    // The index picks both the label and the value, so i = 3 pairs "LMN:" with
    // getThresholdText(3); reordering the labels alone would mislabel values.
    for (int i = 0; i < static_cast<int>(std::size(kThresholdLabels)); ++i) {
      html += QStringLiteral("<tr><td width=\"50%\"><b><big>") + QLatin1String(kThresholdLabels[i]) +
              QStringLiteral("</big></b></td><td width=\"50%\"><big>") + m_sensor.getThresholdText(i) +
              QStringLiteral("</big></td></tr>");
    }
  } else {
    for (int i = 0; i < static_cast<int>(std::size(kHysteresisLabels)); ++i) {
      html += QStringLiteral("<tr><td width=\"70%\"><b><big>") + tr(kHysteresisLabels[i]) +
              QStringLiteral(":</big></b></td><td width=\"30%\"><big>") + m_sensor.getHysteresisText(i) +
              QStringLiteral("</big></td></tr>");
    }
  }
  return html + QStringLiteral("</table>");
}
