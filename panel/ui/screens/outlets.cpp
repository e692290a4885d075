/*
 * Lists outlets with their relay state, switches them, and holds the MonitorNode methods that do
 * the switching. The outlet state cache links the parts: the first paint of a row fills its entry
 * through getOutletState(), and later paints reuse it. A switch or a controller event that names
 * the outlet removes the entry, and the repaint that follows reads the relay again. A tap on the
 * icon runs from toggle() through its checks and question to setOutletState(), which may ask again
 * about an overloaded branch or phase.
 */
#include "panel/ui/screens/outlets.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "panel/data/capabilities.h"
#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/hpi_worker.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/mon_info.h"
#include "panel/ui/screens/monitoring.h"

namespace {

constexpr int kRowHeight = 31;

}  // namespace

// The outlet operations of the metering tree's nodes.

bool MonitorNode::canSwitch() const { return hasCapabilities(CAP_OUTLETS) && getHpiControl(0) != nullptr; }

// Without a power control the state counts as off, and that answer is cached too. Whatever changes
// a relay must remove its entry, or the rows keep showing the old state.
bool MonitorNode::getOutletState() {
  QMap<int, bool>& cache = outletStateCache();
  auto cached = cache.constFind(number());
  if (cached != cache.constEnd()) {
    PANEL_DEBUG() << "getOutletState for " << number() << ": using cached value";
    return *cached;
  }
  HpiControl* power = getHpiControl(0);
  const bool on = power != nullptr && power->getDigitalState();
  PANEL_DEBUG() << "getOutletState for " << number() << ": using actual value";
  cache.insert(number(), on);
  return on;
}

int MonitorNode::setOutletState(bool on) {
  HpiControl* power = getHpiControl(0);
  if (power == nullptr) return -1;
  // Switching off skips the overload questions, since it adds no load. When both branch and phase
  // are past a threshold the operator is asked twice, and declining either returns 1 before the
  // controller is called.
  if (on) {
    // Switching a load on may push its branch or phase past a threshold.
    MonitorNode* branch = findMonitorNode(MON_BRANCH, parent());
    if (branch != nullptr && branch->confirmOverload()) return 1;
    MonitorNode* phase = branch != nullptr ? findMonitorNode(MON_PHASE, branch->parent()) : nullptr;
    if (phase != nullptr && phase->confirmOverload()) return 1;
  }
  const int result = power->setDigitalState(on ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF);
  // Dropped after the call and whatever its result, so that the next paint shows what the relay
  // did and not what was requested.
  outletStateCache().remove(number());
  return result;
}

bool MonitorNode::confirmOverload() const {
  if (kind() != MON_PHASE && kind() != MON_BRANCH) return false;
  HpiSensor* current = getHpiSensor(CURRENT);
  if (current == nullptr) return false;
  const bool phase = kind() == MON_PHASE;
  // Holds the untranslated text; translate() below must use the same "QObject" context as the
  // marks.
  const char* text = nullptr;
  switch (current->getSeverity()) {
    case SAHPI_CRITICAL:
      text = phase ? QT_TRANSLATE_NOOP("QObject", "Phase current exceeds CRITICAL threshold")
                   : QT_TRANSLATE_NOOP("QObject", "Branch current exceeds CRITICAL threshold");
      break;
    case SAHPI_MAJOR:
      text = phase ? QT_TRANSLATE_NOOP("QObject", "Phase current exceeds MAJOR threshold")
                   : QT_TRANSLATE_NOOP("QObject", "Branch current exceeds MAJOR threshold");
      break;
    case SAHPI_MINOR:
      text = phase ? QT_TRANSLATE_NOOP("QObject", "Phase current exceeds MINOR threshold")
                   : QT_TRANSLATE_NOOP("QObject", "Branch current exceeds MINOR threshold");
      break;
    default: return false;
  }
  AreYouSureDialog question(QCoreApplication::translate("QObject", text));
  // Any answer but Yes counts as declined.
  return question.exec() != QMessageBox::Yes;
}

OutletItem::OutletItem(MonitorNode* node)
    : Clickable(node->getTitle(), panelFont(3), 0, loadImage(QStringLiteral("outlet_off.png")), PixmapRight),
      m_node(node) {
  // The "off" picture given above is a placeholder until the first paint picks the real one.
  setFixedHeight(kRowHeight);
  setIconSize(kRowHeight, kRowHeight);
}

void OutletItem::paintEvent(QPaintEvent* event) {
  PANEL_DEBUG() << "paintEvent called for outlet " << m_node->number();
  const bool on = m_node->getOutletState();
  MonitorNode* branch = findMonitorNode(MON_BRANCH, m_node->parent());
  // A fault outranks the relay state: an outlet that is on behind an open breaker shows
  // outlet_fault.png. Text and picture are replaced before the base class paints, so this repaint
  // already uses them.
  const bool fault = (branch != nullptr && branch->isAbnormal(CBREAKER_OPEN)) || m_node->isAbnormal(RELAY_STATUS) ||
                     m_node->isAbnormal(VDETECTOR_STATUS);
  m_iconName = fault ? QStringLiteral("outlet_fault.png") : on ? QStringLiteral("outlet_on.png") : QStringLiteral("outlet_off.png");
  replaceText(m_node->getTitle());
  replacePixmap(loadImage(m_iconName), PixmapRight);
  Clickable::paintEvent(event);
}

Outlets::Outlets(int branch) {
  syncMonitoringNodes();
  // Entries from an earlier visit may be out of date, so each row reads its relay again at its
  // first paint.
  outletStateCache().clear();
  // Queued, so the slot runs later from this view's event loop and not inside the worker's emit;
  // the cache and widgets are then touched in the view's own thread.
  if (HpiWorker* worker = HpiTracker::worker())
    connect(worker, &HpiWorker::softwareEvent, this, &Outlets::softwareEvent, Qt::QueuedConnection);
  if (branch < 1) {
    setWindowTitle(tr("OUTLETS"));
  } else {
    MonitorNode* node = findMonitorNode(MON_BRANCH, branch);
    setWindowTitle((screenMetrics().landscape ? tr("OUTLETS") : tr("OUTL.")) + QStringLiteral(" (") +
                   (node != nullptr ? node->getLabel() : QString()) + QLatin1Char(')'));
  }
  setWhatsThis(
      tr("Tap on an outlet item to view the corresponding sensor readings. Tap on the on/off icon to turn the outlet "
         "on or off."));
  auto* layout = new QVBoxLayout;
  const bool metering = hasCapabilities(CAP_METERING);
  for (MonitorNode* node : listMonitorNodes(MON_OUTLET, branch < 1 ? 0 : branch)) {
    auto* item = new OutletItem(node);
    // Without metering a tap on the name does nothing (see getInfo), so the row's highlight is
    // turned off.
    if (!metering) item->setHighlightStyle(false, false);
    connect(item, &Clickable::clickedText, this, &Outlets::getInfo);
    connect(item, &Clickable::clickedPixmap, this, &Outlets::toggle);
    layout->addWidget(item);
  }
  layout->setMargin(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setLayout(layout);
}

void Outlets::refresh() { update(); }

void Outlets::getInfo(Clickable* row) {
  if (!hasCapabilities(CAP_METERING)) return;
  emit push(new MonInfo(static_cast<OutletItem*>(row)->node()));
}

void Outlets::toggle(Clickable* row) {
  MonitorNode* node = static_cast<OutletItem*>(row)->node();
  if (!node->canSwitch()) return;
  if (!panelFunctionAllowed(PANEL_OUTLET_SWITCHING)) {
    showError(tr("This function is disabled\n"));
    return;
  }
  // Read once, before the question: the answer then applies to the action the operator was shown,
  // even if an event changes the cache while the dialog is open.
  const bool on = node->getOutletState();
  const QString question = tr("Turn outlet ") + QString::number(node->number()) + QLatin1Char(' ') + (on ? tr("OFF") : tr("ON"));
  AreYouSureDialog dialog(question);
  if (dialog.exec() == QMessageBox::Yes) node->setOutletState(!on);
  refresh();
}

int outletOfEvent(const QString& text) {
  // The controller's own texts first, by their shape (the event's code, then
  // the text; a user name has no blank): a switch names the outlet in
  // parentheses after the control's name, which carries the outlet's
  // user-given name, and before the value, which ends the text: "114: User:
  // root set Outlet 6: Power Control (on outlet 6) to ON"; a new name names
  // it before the name: "115: User: root changed name for outlet 12 to
  // "x"". Any other text names it as the word outlet, a blank, the number
  // and a blank.
  static const QRegularExpression kPatterns[] = {
      QRegularExpression(QStringLiteral("^(?:-?\\d+: )?User: \\S+ set .*\\(on outlet (\\d+)\\) to [^()]*$")),
      QRegularExpression(QStringLiteral("^(?:-?\\d+: )?User: \\S+ changed name for outlet (\\d+) to \"")),
      QRegularExpression(QStringLiteral("utlet (\\d+) ")),
  };
  // The order matters, as the first match wins. In "User: root set Outlet 9 lamp: Power Control
  // (on outlet 6) to ON" the first pattern gives 6, while the last would stop at the 9 in the
  // user's name.
  for (const QRegularExpression& pattern : kPatterns) {
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) return match.captured(1).toInt();
  }
  return 0;
}

// An event that names no outlet gives 0 and leaves the cache alone.
void Outlets::softwareEvent(const QString& text) {
  PANEL_DEBUG() << "sw event received: " << text;
  const int n = outletOfEvent(text);
  if (n < 1) return;
  PANEL_DEBUG() << "invalidating cache entry for outlet " << n;
  outletStateCache().remove(n);
  refresh();
}

View* newOutletsView() { return new Outlets(0); }
