// The front panel's one window: a title bar of three touch areas (back,
// title, help) over a scroll area that shows the current view. Views form
// a stack: push covers the current view, back uncovers it at its scroll
// position, replace swaps it, home throws the stack away for a fresh main
// menu. Every 2 s the current view is refreshed.
#pragma once

#include <QScrollArea>
#include <QTimer>
#include <QVector>
#include <QWidget>

class Clickable;
class FingerScroller;
class View;

// Keeps the shown widget as wide as the viewport.
class AutoExpandScrollArea : public QScrollArea {
 protected:
  void resizeEvent(QResizeEvent* event) override;
};

class MainUI : public QWidget {
  Q_OBJECT

 public:
  MainUI();

  View* currentView() const { return m_currentView; }
  const QVector<View*>& viewStack() const { return m_viewStack; }
  Clickable* backButton() const { return m_backButton; }
  Clickable* helpButton() const { return m_helpButton; }
  Clickable* titleItem() const { return m_titleItem; }
  QScrollArea* scrollArea() const { return m_scrollArea; }

 public slots:
  void showHelp();
  void goBack();
  void goHome();
  void refresh();
  void push(View* view);
  void replace(View* view);
  // Opens the falling-blocks game and waits until it is closed.
  void addonTriggered();

 protected:
  // The game's gesture in the portrait orientation: a press near the left
  // edge of the window lifted beyond x = 96.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows `view`; the widget shown before it (or null).
  View* setupView(View* view);
  void showBackButton(bool shown);

  Clickable* m_backButton;
  Clickable* m_helpButton;
  Clickable* m_titleItem;
  AutoExpandScrollArea* m_scrollArea;
  FingerScroller* m_fingerScroller;
  View* m_currentView = nullptr;
  QTimer m_refreshTimer;
  QVector<View*> m_viewStack;
  bool gestureArmed = false;
};
