// Finger scrolling: turns the touches on a scroll area's content into
// vertical scrolling and keeps taps working. It swallows the press, move
// and release events that the touch screen delivers to the content
// widgets, scrolls the area while the finger moves more than 5 pixels, and
// when the finger is lifted without having scrolled replays a click (a
// press, and 50 ms later a release) to the widget under the finger. Events
// that do not come from the touch screen (its own replayed click among
// them) pass untouched; scroll bars are never filtered.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QAbstractScrollArea;

class FingerScroller : public QObject {
  Q_OBJECT

 public:
  explicit FingerScroller(QObject* parent);

  // `area` must be a QAbstractScrollArea (a QScrollArea, a QTextEdit);
  // widgets added below it later are reached only by enabling again.
  void enableFingerScroll(QObject* area);
  void disableFingerScroll();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  // The replayed release.
  void timeout();

 private:
  QAbstractScrollArea* m_area = nullptr;
  bool m_pressed = false;
  bool m_moved = false;
  int m_lastY = 0;
  QTimer m_releaseTimer;
  QPointer<QObject> m_clickTarget;
  QPoint m_clickPos;
};
