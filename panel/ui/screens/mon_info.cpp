/*
 * Turns a fixed table of quantities into an HTML table for one node. A row must pass the unit's
 * capability test and, where marked, the test for a live sensor; its text then comes from the
 * node. The dialog keeps the node and rebuilds the whole table on each refresh.
 */
#include "panel/ui/screens/mon_info.h"

#include <QCoreApplication>

#include "panel/data/capabilities.h"
#include "panel/data/hpi_sensor.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/monitoring.h"

namespace {

struct InfoRow {
  quint16 capability;
  int kind;
  const char* longLabel;
  const char* shortLabel;
  // True drops the row on a node that has no such sensor; false keeps it, with "N/A" as its value.
  bool onlyWithSensor;
};

// In the order shown; line frequency comes last although it is a voltage row.
constexpr InfoRow kRows[] = {
    {CAP_VOLTAGE, VOLTAGE_PRESENT, QT_TRANSLATE_NOOP("MonInfo", "Volt.Pres"), QT_TRANSLATE_NOOP("MonInfo", "VPres"), true},
    {CAP_VOLTAGE, VOLTAGE, QT_TRANSLATE_NOOP("MonInfo", "Voltage"), QT_TRANSLATE_NOOP("MonInfo", "Volt"), false},
    {CAP_VOLTAGE, VDETECTOR_STATUS, QT_TRANSLATE_NOOP("MonInfo", "Volt.Stat"), QT_TRANSLATE_NOOP("MonInfo", "VStat"), true},
    {CAP_VOLTAGE, CBREAKER_OPEN, QT_TRANSLATE_NOOP("MonInfo", "Breaker"), QT_TRANSLATE_NOOP("MonInfo", "Brk"), true},
    {CAP_VOLTAGE, RELAY_STATUS, QT_TRANSLATE_NOOP("MonInfo", "Rel.Stat"), QT_TRANSLATE_NOOP("MonInfo", "RStat"), true},
    {CAP_CURRENT, CURRENT, QT_TRANSLATE_NOOP("MonInfo", "Current"), QT_TRANSLATE_NOOP("MonInfo", "Curr"), false},
    {CAP_CURRENT, PEAK_CURRENT, QT_TRANSLATE_NOOP("MonInfo", "Peak"), QT_TRANSLATE_NOOP("MonInfo", "Peak"), true},
    {CAP_POWER, ACTIVE_POWER, QT_TRANSLATE_NOOP("MonInfo", "Act.Power"), QT_TRANSLATE_NOOP("MonInfo", "ActPwr"), false},
    {CAP_POWER, ACTIVE_ENERGY, QT_TRANSLATE_NOOP("MonInfo", "Act.Energy"), QT_TRANSLATE_NOOP("MonInfo", "ActEn"), false},
    {CAP_POWER, PHASE_IMBALANCE, QT_TRANSLATE_NOOP("MonInfo", "Imbalance"), QT_TRANSLATE_NOOP("MonInfo", "Imbal."), true},
    {CAP_POWER, APPARENT_POWER, QT_TRANSLATE_NOOP("MonInfo", "App.Power"), QT_TRANSLATE_NOOP("MonInfo", "ApPwr"), false},
    {CAP_POWER, POWER_FACTOR, QT_TRANSLATE_NOOP("MonInfo", "Pwr.Factor"), QT_TRANSLATE_NOOP("MonInfo", "PFact"), false},
    {CAP_VOLTAGE, LINE_FREQUENCY, QT_TRANSLATE_NOOP("MonInfo", "Line.Freq"), QT_TRANSLATE_NOOP("MonInfo", "LFreq"), false},
};

}  // namespace

QString buildMonInfoHtml(const MonitorNode& node) {
  const bool landscape = screenMetrics().landscape;
  QString html = QStringLiteral("<big><table>");
  for (const InfoRow& row : kRows) {
    if (!hasCapabilities(row.capability)) continue;
    // getHpiSensor also gives null for a sensor that is no longer valid, so such a row can vanish
    // on one refresh and return on a later one.
    if (row.onlyWithSensor && node.getHpiSensor(row.kind) == nullptr) continue;
    html += QStringLiteral("<tr><td width=\"50%\"><b>") +
            QCoreApplication::translate("MonInfo", landscape ? row.longLabel : row.shortLabel) +
            QStringLiteral(":</b></td><td width=\"50%\">") + node.getSensorText(row.kind).toHtmlEscaped() +
            QStringLiteral("</td></tr>");
  }
  return html + QStringLiteral("</table></big>");
}

MonInfo::MonInfo(MonitorNode* node) : InfoDialog(node->getTitle(), QString()), m_node(node) {
  setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
  // The base class was given an empty text, so this first refresh fills the page; it reads m_node,
  // which must be set by then.
  refresh();
}

// The pointer is not checked: the node must outlive the dialog, which holds for tree nodes as they
// live as long as the program.
void MonInfo::refresh() { setHtml(buildMonInfoHtml(*m_node)); }
