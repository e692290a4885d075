/*
 * Builds the message and progress boxes and the two page views, and places the boxes on the
 * screen. A box is configured, shown within its constructor and placed after that, because placing
 * needs the size the box takes when shown. The yes/no boxes go through centreOnScreen(), which
 * narrows a box that is too wide; the others go through placeBox(), which changes the width only
 * on request. The pages fill themselves through a layout and leave showing to their user.
 */
#include "panel/ui/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "panel/ui/clickable.h"
#include "panel/ui/finger_scroller.h"
#include "panel/ui/screen_metrics.h"

namespace {

// Message and progress boxes: top-level, frameless, always on top.
constexpr Qt::WindowFlags kBoxFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;

// The text of a box, large and centred.
QString wrapped(const QString& text) {
  // The text goes in as rich text, which AreYouSureDialog relies on for its line break.
  return QStringLiteral("<big><p align=\"center\">") + text + QStringLiteral("</p></big>");
}

// Every box but ErrorDialog reads the default screen when it is built.
QSize screenNow() { return defaultScreenSize(); }

}  // namespace

void centreOnScreen(QWidget* box) {
  // A box wider than the screen is made as wide as the screen.
  const QSize screen = screenNow();
  // On a screen 480 wide, a box of 600 gives 240 - 300 = -60, so it is narrowed to 480 and put at
  // x = 0.
  int x = screen.width() / 2 - box->width() / 2;
  if (x < 0) {
    box->setFixedWidth(screen.width());
    x = 0;
  }
  int y = screen.height() / 2 - box->height() / 2;
  // A box taller than the screen keeps its top visible and runs off the bottom.
  if (y < 0) y = 0;
  box->move(x, y);
}

YesNoDialog::YesNoDialog(const QString& text) {
  setText(wrapped(text));
  setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  setDefaultButton(QMessageBox::No);
  // Changing window flags hides a widget that is already visible, so this has to come before
  // show().
  setWindowFlags(kBoxFlags | Qt::WindowTitleHint);
  // button() finds a button only after setStandardButtons() has created it.
  button(QMessageBox::Yes)->setText(tr("Yes"));
  button(QMessageBox::No)->setText(tr("No"));
  show();
  centreOnScreen(this);
}

AreYouSureDialog::AreYouSureDialog(const QString& text) : YesNoDialog(text) {
  // Not placed again: Qt keeps the top-left corner and lets the box grow.
  setText(text.isEmpty() ? wrapped(tr("Are you sure?")) : wrapped(text + QStringLiteral(":<br>") + tr("Are you sure?")));
}

MomentaryDialog::MomentaryDialog(const QString& title, const QString& text, bool fullWidth) {
  setIcon(QMessageBox::Information);
  setWindowTitle(title);
  setText(QStringLiteral("<big><p align='center'>") + text + QStringLiteral("</p></big>"));
  setStandardButtons(QMessageBox::NoButton);
  // Modality takes effect when a window is shown, so it is set before show().
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(kBoxFlags);
  show();
  placeBox(this, screenNow(), fullWidth);
}

ErrorDialog::ErrorDialog(const QString& text, bool fullWidth) {
  setIcon(QMessageBox::Warning);
  setWindowTitle(tr("Error"));
  setText(wrapped(text));
  setStandardButtons(QMessageBox::Ok);
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(kBoxFlags);
  show();
  const ScreenMetrics& m = screenMetrics();
  placeBox(this, QSize(m.screenWidth, m.screenHeight), fullWidth);
}

ProgressDialog::ProgressDialog(const QString& labelText, int maximum, bool fullWidth)
    : QProgressDialog(labelText, QString(), 0, maximum) {
  setWindowFlags(kBoxFlags);
  setWindowModality(Qt::ApplicationModal);
  // Showing the box here bypasses QProgressDialog's minimum duration, which would otherwise hold
  // it back for a while.
  show();
  placeBox(this, screenNow(), fullWidth);
}

InfoDialog::InfoDialog(const QString& title, const QString& html) : m_text(new QTextEdit) {
  setWindowTitle(title);
  m_text->setTextInteractionFlags(Qt::NoTextInteraction);
  m_text->setReadOnly(true);
  m_text->setCurrentFont(panelFont(0));
  m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_text->setStyleSheet(QStringLiteral("QScrollBar::vertical {   background-color: #DB2230;}"));
  auto* layout = new QVBoxLayout;
  layout->setMargin(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_text);
  // Makes the page the parent of m_text, so Qt deletes the text view together with the page.
  setLayout(layout);
  m_scroller = new FingerScroller(this);
  // The scroller hooks the widgets that exist at this moment, so the text view must be built
  // before this call.
  m_scroller->enableFingerScroll(m_text);
  setHtml(html);
}

InfoDialog::~InfoDialog() {
  // Qt deletes the child widgets after this body has run, so the text view still exists and the
  // filters can be taken off it.
  m_scroller->disableFingerScroll();
  delete m_scroller;
}

void InfoDialog::setHtml(const QString& html) {
  QScrollBar* bar = m_text->verticalScrollBar();
  if (bar == nullptr) {
    m_text->setHtml(html);
    return;
  }
  // New content resets the scroll position, so it is saved first and put back. The bar limits it
  // to its range: a saved 300 becomes 120 if the new maximum is 120.
  const int place = bar->value();
  m_text->setHtml(html);
  bar->setValue(place);
}

TabDialog::TabDialog(const QString& title, const QVector<QWidget*>& pages) : m_tabs(new QTabWidget) {
  // The tab takes the title the page has now, so a page needs its window title before it is passed
  // in.
  for (QWidget* page : pages) m_tabs->addTab(page, page->windowTitle());
  const ScreenMetrics& m = screenMetrics();
  // Three pages in a view 480 wide give 480 / 3 - 2 = 158 pixels a tab. The empty case avoids a
  // division by zero.
  const int tabWidth = pages.isEmpty() ? m.viewWidth : m.viewWidth / pages.size() - 2;
  m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab {width: %1px; min-height: 20;background-color: #921620;}"
                                       "QTabBar::tab:selected {background-color: #DB2230;}")
                            .arg(tabWidth));
  m_tabs->setUsesScrollButtons(false);
  auto* layout = new QVBoxLayout;
  layout->setMargin(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_tabs);
  setLayout(layout);
  setWindowTitle(title);
  setWhatsThis(tr("Select a tab to view detailed info."));
  setFixedSize(m.viewWidth, m.viewHeight);
}

void TabDialog::refresh() {
  // The cast gives null when there is no current page or it is not a View, and then nothing
  // happens.
  if (auto* view = qobject_cast<View*>(m_tabs->currentWidget())) view->refresh();
}

void placeBox(QWidget* box, QSize screen, bool fullWidth) {
  int x = screen.width() / 2 - box->width() / 2;
  int y = screen.height() / 2 - box->height() / 2;
  if (y < 0) y = 0;
  // Unlike in centreOnScreen(), a box that is too wide keeps its width: 600 on a screen of 480
  // starts at x = 0 and runs off the right edge unless fullWidth is set.
  if (x < 0 || fullWidth) x = 0;
  box->move(x, y);
  if (fullWidth) box->setFixedWidth(screen.width());
}

void showError(const QString& text) {
  ErrorDialog dialog(text, false);
  dialog.exec();
}

void processEventsFor(int ms) {
  // The monotonic clock: a clock set back while the box is shown must not
  // hold the user interface. The loop sleeps between events instead of
  // asking for them again and again.
  QElapsedTimer started;
  started.start();
  // Goes round again if a wait ends early: 99 of 100 ms elapsed leaves a further wait of 1. Zero
  // or less returns without handling events. Slots may run in here, so the caller must be ready
  // for its own state to change.
  for (qint64 left = ms; left > 0; left = ms - started.elapsed()) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }
}
