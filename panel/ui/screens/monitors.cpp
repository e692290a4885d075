/*
 * Draws the metering levels as strips of current readings and moves between them. Monitors lists
 * the nodes of one kind under one parent in its constructor and makes a MonitorStrip for each; a
 * tap on a strip's text pushes a MonInfo page, a tap on its icon pushes the next level with the
 * node's number as the new parent. A strip keeps no readings: paintEvent asks the node again, so
 * refresh() needs only to schedule repaints. The node tree must be built before a Monitors is
 * constructed, which newMonitorsView() sees to.
 */
#include "panel/ui/screens/monitors.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "panel/data/capabilities.h"
#include "panel/data/hpi_sensor.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/mon_info.h"
#include "panel/ui/screens/monitoring.h"
#include "panel/ui/screens/outlets.h"

namespace {

constexpr int kRowHeight = 30;
constexpr int kIconSize = 30;
constexpr int kMaxBarWidth = 60;
constexpr int kTextBoxWidth = 40;
constexpr int kTextBoxHeight = 20;

const char* barColour(SaHpiSeverityT severity) {
  switch (severity) {
    case SAHPI_CRITICAL: return "red";
    case SAHPI_MAJOR: return "orange";
    case SAHPI_MINOR: return "yellow";
    default: return "green";
  }
}

}  // namespace

// A column gets no text here because paintEvent draws its label and figures itself. Its width is
// set by Monitors, which knows how many strips share the screen.
MonitorStrip::MonitorStrip(MonitorNode* node, bool column)
    : Clickable(QString(), panelFont(3), 0, QPixmap(), 0), m_node(node), m_column(column) {
  const QPixmap icon = loadImage(QStringLiteral("expand.png"));
  if (column) {
    setFixedHeight(screenMetrics().viewHeight);
    setPixmap(icon, PixmapBottom);
    setHighlightStyle(false, true);
  } else {
    setFixedHeight(kRowHeight);
    setPixmap(icon, PixmapRight);
    setText(node->getLabel());
  }
  setPressedPixmap(loadImage(QStringLiteral("expand_dark.png")));
  setIconSize(kIconSize, kIconSize);
  setMargins(2, 2, 2);
}

void MonitorStrip::paintEvent(QPaintEvent* event) {
  Clickable::paintEvent(event);
  if (!m_column) return;
  const int w = width();
  const int h = height();
  QPainter painter(this);
  painter.setPen(QColor(QStringLiteral("#202020")));
  for (int i = 0; i < 4; ++i) {
    // Four lines at equal steps from row 20 to row h - 34: with h = 354 they fall on 20, 120, 220
    // and 320.
    const int y = 20 + (i * (h - 54)) / 3;
    painter.drawLine(0, y, w, y);
  }
  const int barWidth = qMin(w - 3, kMaxBarWidth);
  const int cx = w / 2;
  const int left = cx - barWidth / 2;
  const int right = left + barWidth - 1;
  const int boxLeft = cx - kTextBoxWidth / 2;

  const float value = m_node->getCurrent();
  const float scale = m_node->getCurrentScale();
  // A current of 12 on a scale of 16 gives 75 percent, which at h = 354 is a bar of 224 pixels
  // (299 * 0.75, cut). A full bar has its top at row 21, just under the outline. NaN fails the
  // comparison below and so passes the clamp unchanged.
  double percentage = static_cast<double>(value) * 100.0 / static_cast<double>(scale);
  if (percentage > 100.0) percentage = 100.0;
  int barLength = 0;
  // No current sensor gives 0/0; a negative reading draws no bar.
  if (!std::isnan(percentage)) barLength = qMax(0, static_cast<int>((h - 55) * percentage / 100.0));

  // Stays invalid without a current sensor, and the fill below is then skipped.
  QColor colour;
  if (HpiSensor* current = m_node->getHpiSensor(CURRENT)) colour = QColor(QLatin1String(barColour(current->getSeverity())));

  painter.setPen(QColor(QStringLiteral("#FFFFFF")));
  if (barLength > 0 && colour.isValid())
    painter.fillRect(QRect(QPoint(left, h - 34 - barLength), QPoint(right, h - 35)), colour);
  painter.setBrush(Qt::NoBrush);
  // drawRect's outline covers one pixel more to the right and below.
  painter.drawRect(QRect(QPoint(left, 20), QPoint(right - 1, h - 36)));

  const bool fault =
      m_node->isAbnormal(CBREAKER_OPEN) || m_node->isAbnormal(RELAY_STATUS) || m_node->isAbnormal(VDETECTOR_STATUS);
  painter.setPen(fault ? QColor(Qt::red) : QColor(QStringLiteral("#FFFFFF")));
  painter.setFont(panelFont(0));
  painter.drawText(QRect(boxLeft, 0, kTextBoxWidth, kTextBoxHeight), Qt::AlignCenter, m_node->getLabel());

  painter.setPen(QColor(QStringLiteral("#FFFFFF")));
  painter.setFont(QFont(QStringLiteral("Helvetica"), 13, 50, false));
  // Cuts the fraction off: 15.9 shows as 15A. Negative values and NaN fail a > 0 and show as 0A,
  // so neither reaches the unsigned cast.
  const auto amps = [](float a) { return QStringLiteral("%1A").arg(a > 0 ? static_cast<unsigned>(a) : 0u); };
  painter.drawText(QRect(boxLeft, 18, kTextBoxWidth, kTextBoxHeight), Qt::AlignCenter, amps(scale));
  // The reading sits on top of the bar and is left out when 22 pixels or fewer remain above it,
  // where it would crowd the scale figure: at h = 354 a bar of 277 still has it, one of 278 does
  // not.
  if ((h - 54) - barLength > 22)
    painter.drawText(QRect(boxLeft, h - 50 - barLength, kTextBoxWidth, kTextBoxHeight), Qt::AlignCenter, amps(value));
}

Monitors::Monitors(quint32 kind, int parent) : m_kind(kind), m_parent(parent) {
  const QList<MonitorNode*> nodes = listMonitorNodes(kind, parent);
  const bool columns = hasCapabilities(CAP_STRIP_COLUMNS);
  QBoxLayout* layout = columns ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
  const ScreenMetrics& metrics = screenMetrics();
  for (MonitorNode* node : nodes) {
    auto* strip = new MonitorStrip(node, columns);
    // Integer division: 320 pixels for 3 nodes give 106 each, with 2 left over. An empty list does
    // not enter the loop, so the divisor is not zero.
    if (columns) strip->setFixedWidth(metrics.viewWidth / nodes.size());
    connect(strip, &Clickable::clickedText, this, &Monitors::selected);
    connect(strip, &Clickable::clickedPixmap, this, &Monitors::expanded);
    layout->addWidget(strip);
  }
  layout->setMargin(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setLayout(layout);
  setFixedSize(metrics.viewWidth, metrics.viewHeight);

  const auto parentLabel = [&](quint32 parentKind) {
    MonitorNode* above = findMonitorNode(parentKind, parent);
    return QStringLiteral(" (") + (above != nullptr ? above->getLabel() : QString()) + QLatin1Char(')');
  };
  switch (kind) {
    case MON_PLUG:
      setWindowTitle(tr("PLUGS"));
      setWhatsThis(tr("Tap on a Plug graph/item to view the corresponding sensors. Tap on the red icon to expand "
                      "into the Phases view for the selected plug."));
      break;
    case MON_PHASE:
      setWindowTitle(tr("PHASES") + parentLabel(MON_PLUG));
      setWhatsThis(tr("Tap on an Phase graph/item to view the corresponding sensors. Tap on the red icon to expand "
                      "into the Branch Circuit view for the selected phase."));
      break;
    default:
      setWindowTitle((metrics.landscape ? tr("BRANCHES") : tr("BR.")) + parentLabel(MON_PHASE));
      setWhatsThis(tr("Tap on a Branch Circuit graph/item to view the corresponding sensors. Tap on the red icon to "
                      "expand into the Outlets view for the selected Branch Circuit."));
      break;
  }
}

void Monitors::refresh() {
  for (QWidget* child : findChildren<QWidget*>()) child->update();
}

void Monitors::selected(Clickable* strip) { emit push(new MonInfo(static_cast<MonitorStrip*>(strip)->node())); }

void Monitors::expanded(Clickable* strip) {
  MonitorNode* node = static_cast<MonitorStrip*>(strip)->node();
  if (node->kind() == MON_BRANCH) {
    emit push(new Outlets(node->number()));
  } else {
    // A plug (1) leads to phases (2) and a phase to branches (3); the branch case was taken above.
    emit push(new Monitors(qMin<quint32>(node->kind() + 1, MON_BRANCH), node->number()));
  }
}

View* newMonitorsView() {
  syncMonitoringNodes();
  return new Monitors(MON_PLUG, 0);
}
