// The dialog family: message boxes for questions, confirmations, transient
// notices and errors, a progress box, and two full pages that live in the
// main window's view stack (a scrolling rich-text page and a page of tabs).
// The boxes are top-level, frameless, always-on-top windows placed in the
// middle of the screen; every text they supply themselves is translated in
// the context of their class.
#pragma once

#include <QMessageBox>
#include <QProgressDialog>
#include <QString>
#include <QVector>

#include "panel/ui/view.h"

class FingerScroller;
class QTabWidget;
class QTextEdit;

// "Yes" and "No", default No. The caller runs exec() and acts only on
// QMessageBox::Yes.
// Places a shown box in the middle of the default screen; one wider than
// the screen is made as wide as the screen.
void centreOnScreen(QWidget* box);

class YesNoDialog : public QMessageBox {
  Q_OBJECT

 public:
  explicit YesNoDialog(const QString& text);
};

// A YesNoDialog asking "TEXT:" and "Are you sure?" (the question alone for
// an empty text).
class AreYouSureDialog : public YesNoDialog {
  Q_OBJECT

 public:
  explicit AreYouSureDialog(const QString& text);
};

// A notice without buttons, shown at once without blocking; its owner
// closes it (destroys it, or done(0) and deleteLater()).
class MomentaryDialog : public QMessageBox {
  Q_OBJECT

 public:
  MomentaryDialog(const QString& title, const QString& text, bool fullWidth);
};

// A warning with the single button OK; the caller runs exec().
class ErrorDialog : public QMessageBox {
  Q_OBJECT

 public:
  ErrorDialog(const QString& text, bool fullWidth);
};

// Progress from 0 to `maximum`, without a cancel button, shown at once; its
// owner closes it with done(0).
class ProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  ProgressDialog(const QString& labelText, int maximum, bool fullWidth);
};

// A read-only rich-text page of the view area's size, scrolled by finger.
class InfoDialog : public View {
  Q_OBJECT

 public:
  InfoDialog(const QString& title, const QString& html);
  ~InfoDialog() override;

  bool isScrollable() override { return false; }
  // Replaces the page's content, keeping the reader's place.
  void setHtml(const QString& html);

 protected:
  QTextEdit* textView() const { return m_text; }

 private:
  QTextEdit* m_text;
  FingerScroller* m_scroller;
};

// A page of tabs (the pages' window titles), the tab buttons of equal width
// across the view area; each page is a View and belongs to the tab widget.
class TabDialog : public View {
  Q_OBJECT

 public:
  TabDialog(const QString& title, const QVector<QWidget*>& pages);

  bool isScrollable() override { return false; }
  QTabWidget* tabWidget() const { return m_tabs; }

 public slots:
  // Refreshes the page of the current tab.
  void refresh() override;

 private:
  QTabWidget* m_tabs;
};

// Places a box that has been shown in the middle of a screen of `screen`,
// never above or left of it; a full-width box starts at x = 0 as wide as
// the screen.
void placeBox(QWidget* box, QSize screen, bool fullWidth);

// An ErrorDialog of `text`, run until OK is pressed.
void showError(const QString& text);

// Keeps the user interface turning for `ms` milliseconds (waiting for
// events, without spinning), so that a box just shown is painted before a blocking
// step.
void processEventsFor(int ms);
