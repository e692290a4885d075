// A screen of the front panel: a widget that the main window shows in its
// view area, whose window title is the title bar's text and whose
// whatsThis text is the help page. It moves the operator on with its
// signals and is refreshed every 2 s while it is the current view.
#pragma once

#include <QWidget>

class View : public QWidget {
  Q_OBJECT

 public:
  // Without parent: fixed width, expanding height, the view background,
  // title "N/A", no help text.
  View();

  // True: the main window scrolls the view with finger scrolling; false:
  // the view scrolls itself or not at all.
  virtual bool isScrollable() { return true; }

  // The vertical scroll value of the main window's area, kept while
  // another view is shown on top of this one.
  int savedScrollPosition = 0;

 public slots:
  virtual void refresh() {}

 signals:
  // Show `view` on top (going back returns here).
  void push(View* view);
  // Show `view` in place of this one, which is deleted.
  void replace(View* view);
  // Back to a fresh main menu.
  void home();
};
