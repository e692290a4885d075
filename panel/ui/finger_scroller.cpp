/*
 * Scrolls an area by dragging its content while taps still reach the widgets inside. An event
 * filter on the area's widgets swallows the real press, moves and release. Movement beyond the
 * slack drives the vertical scroll bar; a release without such movement is replayed as a posted
 * press, and a timer posts the matching release. The press and move state lasts from one press to
 * its release, and disableFingerScroll() resets it.
 */
#include "panel/ui/finger_scroller.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>

#include "panel/data/panel_debug.h"

namespace {

// A touch whose vertical travel stays within this many pixels is a tap.
constexpr int kTapSlack = 5;
// The event loop runs in between, so the target can show itself pressed before the release
// arrives.
constexpr int kReplayedReleaseMs = 50;

// Every widget below `area` except scroll bars, which keep working as Qt
// provides.
QList<QWidget*> filteredWidgets(QObject* area) {
  // The search covers all levels below the area, but only widgets that exist now; a child added
  // later gets no filter until scrolling is enabled again.
  QList<QWidget*> widgets;
  for (QWidget* widget : area->findChildren<QWidget*>())
    if (qobject_cast<QScrollBar*>(widget) == nullptr) widgets.append(widget);
  return widgets;
}

void postClick(QObject* target, QEvent::Type type, const QPoint& pos) {
  // The event queue takes ownership of the event, so it must come from new. The position is in the
  // target's own coordinates.
  QCoreApplication::postEvent(target, new QMouseEvent(type, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

}  // namespace

FingerScroller::FingerScroller(QObject* parent) : QObject(parent) {
  m_releaseTimer.setSingleShot(true);
  connect(&m_releaseTimer, &QTimer::timeout, this, &FingerScroller::timeout);
}

void FingerScroller::enableFingerScroll(QObject* area) {
  if (m_area != nullptr) {
    PANEL_DEBUG() << "FingerScroller::enableFingerScroll: already enabled, disabling";
    disableFingerScroll();
  }
  auto* scrollArea = qobject_cast<QAbstractScrollArea*>(area);
  // Anything but a scroll area leaves scrolling off, and an area enabled earlier has already been
  // released.
  if (scrollArea == nullptr) return;
  for (QWidget* widget : filteredWidgets(area)) {
    PANEL_DEBUG() << "FingerScroller::enableFingerScroll: enabling for widget " << widget << " ("
                  << widget->metaObject()->className() << ")";
    widget->installEventFilter(this);
    if (widget->hasMouseTracking()) {
      PANEL_DEBUG() << "FingerScroller::enableFingerScroll: MOUSE TRACKING IS ENABLED, DISABLING!";
      // Without tracking, moves arrive only while a button is held. Disabling the scroller does
      // not turn tracking back on.
      widget->setMouseTracking(false);
    }
  }
  m_area = scrollArea;
}

void FingerScroller::disableFingerScroll() {
  m_releaseTimer.stop();
  if (m_area != nullptr) {
    for (QWidget* widget : filteredWidgets(m_area)) {
      PANEL_DEBUG() << "FingerScroller::disableFingerScroll: disabling for widget " << widget;
      widget->removeEventFilter(this);
    }
  }
  m_area = nullptr;
  m_moved = false;
  m_pressed = false;
}

bool FingerScroller::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) return false;
  if (m_area == nullptr) return false;
  // Posted events are not spontaneous, so the replayed press and release pass through to the
  // widget instead of being swallowed and replayed again.
  if (!event->spontaneous()) {
    PANEL_DEBUG() << "FingerScroller::eventFilter: ignoring non-spontaneous event";
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Global, because a widget inside the area may itself move as the content scrolls, which would
  // shift a local y.
  const int y = mouse->globalPos().y();
  if (type == QEvent::MouseButtonPress) {
    if (m_pressed) {
      PANEL_DEBUG() << "FingerScroller::eventFilter: ignoring double press";
      return false;
    }
    m_lastY = y;
    m_pressed = true;
    PANEL_DEBUG() << "FingerScroller::eventFilter: button press: y = " << y;
    return true;
  }
  if (type == QEvent::MouseMove) {
    if (!m_pressed) {
      PANEL_DEBUG() << "FingerScroller::eventFilter: moving while not pressed, ignore";
      return false;
    }
    const int d = m_lastY - y;
    // Measured from the last position that scrolled, so a slow drag adds up: a first step of 3
    // pixels is ignored, a second makes 6 and scrolls by 6.
    if (std::abs(d) > kTapSlack) {
      m_moved = true;
      PANEL_DEBUG() << "FingerScroller::eventFilter: move event: moving by " << d;
      QScrollBar* bar = m_area->verticalScrollBar();
      // The content follows the finger: moving up from y = 200 to 190 gives d = 10, and a bar at
      // 40 goes to 50.
      bar->setValue(bar->value() + d);
      m_lastY = y;
    } else {
      PANEL_DEBUG() << "FingerScroller::eventFilter: move: ignored";
    }
    return true;
  }
  if (!m_pressed) {
    PANEL_DEBUG() << "FingerScroller::eventFilter: ignoring double release";
    return false;
  }
  m_pressed = false;
  // Once a touch has scrolled it is no longer a tap, even if the finger returns to where it
  // started.
  if (m_moved) {
    PANEL_DEBUG() << "FingerScroller::eventFilter: release: ignoring (moved)";
  } else {
    PANEL_DEBUG() << "FingerScroller::eventFilter: release: emulating single click";
    m_clickTarget = watched;
    m_clickPos = mouse->pos();
    // The widget never saw the real press, so it gets one now. Being posted, it is handled after
    // this filter has returned.
    postClick(watched, QEvent::MouseButtonPress, m_clickPos);
    m_releaseTimer.start(kReplayedReleaseMs);
  }
  m_moved = false;
  return true;
}

void FingerScroller::timeout() {
  PANEL_DEBUG() << "FingerScroller::eventFilter: timeout: emulating release event";
  // The target may be gone by now (a tap that replaced the view).
  if (m_clickTarget != nullptr) postClick(m_clickTarget, QEvent::MouseButtonRelease, m_clickPos);
}
