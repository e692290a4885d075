/*
 * Builds the panel's window and moves between views. Push, replace, back and home all show a view
 * through setupView, which hands back the view it displaced; the caller then either keeps that
 * view on the stack or deletes it. A timer refreshes the view on show, and a filter on the
 * application watches the window's touches for the game's gesture. Returning to the main menu is
 * also the moment when the controller's language is read and, if it changed, the menu rebuilt.
 */
#include "panel/ui/panel_window.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "panel/data/panel_debug.h"
#include "panel/data/prof.h"
#include "panel/ui/clickable.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/finger_scroller.h"
#include "panel/ui/languages.h"
#include "panel/ui/menu.h"
#include "panel/ui/menu_tables.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/blocks_game.h"

namespace {

// Together with the 1 pixel separator this makes up kTitleBarHeight in screen_metrics.cpp (31), so
// the two must change together.
constexpr int kBarHeight = 30;
constexpr int kRefreshMs = 2000;
const QColor kBarText(QStringLiteral("#FFFFFF"));
const QColor kBarBackground(QStringLiteral("#DB2230"));

// A 30 x 30 picture button of the title bar.
Clickable* barButton(const QPixmap& picture) {
  auto* button = new Clickable(picture, Clickable::PixmapLeft);
  button->setIconSize(kBarHeight, kBarHeight);
  button->setColors(kBarText, kBarBackground);
  button->setHighlightColors(kBarText, kBarBackground);
  button->setFixedSize(kBarHeight, kBarHeight);
  return button;
}

// A null `picture` blanks the button but leaves it tappable, and `pressed` is then not read.
void showPicture(Clickable* button, const char* picture, const char* pressed) {
  if (picture == nullptr) {
    button->setPixmap(QPixmap(), Clickable::PixmapLeft);
    button->setPressedPixmap(QPixmap());
  } else {
    button->setPixmap(loadImage(QLatin1String(picture)), Clickable::PixmapLeft);
    button->setPressedPixmap(loadImage(QLatin1String(pressed)));
  }
  button->update();
}

// Times `step` under `name` in the profiler.
template <typename Step>
void timed(const char* name, Step step) {
  const QString key = QLatin1String(name);
  Prof::instance().requestStarted(key);
  // Runs before timed returns, so the lambdas passed in may capture locals by reference.
  step();
  Prof::instance().requestFinished(key);
}

}  // namespace

// Changes of the viewport's size arrive here too, so when the vertical scroll bar appears or goes
// the content is fitted to the new width, and adjustSize then works out its height for that width.
void AutoExpandScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (QWidget* shown = widget()) {
    PANEL_DEBUG() << "AutoExpandScrollArea::resizeEvent: resizing to " << viewport()->width();
    shown->setFixedWidth(viewport()->width());
    shown->adjustSize();
  }
}

MainUI::MainUI() {
  PANEL_DEBUG() << "constructing MainUI...";
  // Must come before anything reads the metrics: the sizes below and the main menu's cells depend
  // on them.
  initScreenMetrics();
  const ScreenMetrics& m = screenMetrics();
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);

  m_backButton = barButton(QPixmap());
  m_helpButton = barButton(loadImage(QStringLiteral("help.png")));
  m_helpButton->setPressedPixmap(loadImage(QStringLiteral("help_dark.png")));
  m_titleItem = new Clickable(QString(), panelFont(0), 0, QPixmap(), 0);
  m_titleItem->setTextFont(panelFont(27));
  m_titleItem->setColors(kBarText, kBarBackground);
  m_titleItem->setHighlightStyle(false, false);
  m_titleItem->setFixedSize(m.viewWidth - 2 * kBarHeight, kBarHeight);

  auto* titleBar = new QWidget;
  titleBar->setFixedHeight(kBarHeight);
  bar->addWidget(m_backButton);
  bar->addWidget(m_titleItem);
  bar->addWidget(m_helpButton);
  titleBar->setLayout(bar);
  column->addWidget(titleBar);

  auto* separator = new QFrame;
  separator->setFixedHeight(1);
  separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  separator->setStyleSheet(QStringLiteral("background-color: #921620;"));
  column->addWidget(separator);

  m_scrollArea = new AutoExpandScrollArea;
  column->addWidget(m_scrollArea);
  setLayout(column);
  m_scrollArea->setObjectName(QStringLiteral("mainScrollArea"));
  m_scrollArea->setStyleSheet(QStringLiteral("#mainScrollArea {  border: none;  background-color: #8F959E;}"));
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setFixedSize(m.viewWidth, m.viewHeight);
  m_scrollArea->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar {height:0px;}"));
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // Needed before the first replace below, because setupView calls the scroller.
  m_fingerScroller = new FingerScroller(this);

  connect(m_titleItem, &Clickable::clicked, this, &MainUI::goBack);
  connect(m_backButton, &Clickable::clicked, this, &MainUI::goBack);
  connect(m_helpButton, &Clickable::clicked, this, &MainUI::showHelp);
  connect(&m_refreshTimer, &QTimer::timeout, this, &MainUI::refresh);

  // The first view: nothing is displaced, so nothing is deleted.
  replace(new Menu(&mainMenuTable));
  m_refreshTimer.start(kRefreshMs);
  // The application sees every touch, whichever widget it reaches.
  qApp->installEventFilter(this);
}

View* MainUI::setupView(View* view) {
  PANEL_DEBUG() << "in setupView: " << view->windowTitle();
  // Disabled while the old view is still in the area; enabling has to wait until the new view is
  // set, as it reaches only the widgets already there.
  m_fingerScroller->disableFingerScroll();
  // takeWidget gives up ownership of the old view. Without it setWidget would delete that view,
  // which push still needs for the stack. The cast holds because only Views are ever set here.
  auto* previous = static_cast<View*>(m_scrollArea->takeWidget());
  timed("MainUI::setupView:setWidget", [&] { m_scrollArea->setWidget(view); });
  if (view->isScrollable()) {
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_fingerScroller->enableFingerScroll(m_scrollArea);
  } else {
    PANEL_DEBUG() << "view is not scrollable: disabling finger scrolling";
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  m_titleItem->setText(view->windowTitle(), 1);
  // By signature: a view may declare push of its own (Menu does).
  connect(view, SIGNAL(push(View*)), this, SLOT(push(View*)));
  connect(view, SIGNAL(replace(View*)), this, SLOT(replace(View*)));
  connect(view, SIGNAL(home()), this, SLOT(goHome()));
  const int width = m_scrollArea->viewport()->width();
  PANEL_DEBUG() << "setting fixed width to " << width;
  timed("MainUI::setupView:setFixedWidth", [&] { view->setFixedWidth(width); });
  view->adjustSize();
  PANEL_DEBUG() << "resulting view size = " << view->size();
  // A scroll bar limits a value to its current range, so the position is restored only after the
  // view has its final size.
  m_scrollArea->verticalScrollBar()->setValue(view->savedScrollPosition);
  m_currentView = view;
  if (previous != nullptr) {
    previous->hide();
    disconnect(previous, SIGNAL(push(View*)), this, SLOT(push(View*)));
    disconnect(previous, SIGNAL(replace(View*)), this, SLOT(replace(View*)));
  }
  if (!view->whatsThis().isEmpty()) {
    showPicture(m_helpButton, "help.png", "help_dark.png");
  } else {
    showPicture(m_helpButton, nullptr, nullptr);
  }
  return previous;
}

void MainUI::showBackButton(bool shown) {
  showPicture(m_backButton, shown ? "back.png" : nullptr, "back_dark.png");
}

void MainUI::push(View* view) {
  PANEL_DEBUG() << "in push: " << view->windowTitle();
  // Read before setupView, which moves the bar for the new view. A menu left at 40 gets 40 back
  // when goBack shows it again.
  if (m_currentView != nullptr) m_currentView->savedScrollPosition = m_scrollArea->verticalScrollBar()->value();
  if (View* previous = setupView(view)) m_viewStack.append(previous);
  showBackButton(true);
}

void MainUI::replace(View* view) {
  PANEL_DEBUG() << "in replace: " << view->windowTitle();
  if (m_currentView != nullptr) view->savedScrollPosition = m_currentView->savedScrollPosition;
  // Deleted later rather than at once, because the old view may itself have emitted the signal
  // that led here and still be running.
  if (View* previous = setupView(view)) previous->deleteLater();
}

// With two views stacked, back shows the upper one and stops, as one is still left. With one
// stacked, or none, the main view is showing afterwards: the back button is blanked and the
// language is checked.
void MainUI::goBack() {
  if (!m_viewStack.isEmpty()) {
    View* previous = setupView(m_viewStack.takeLast());
    if (previous != nullptr) previous->deleteLater();
    if (!m_viewStack.isEmpty()) return;
  }
  showBackButton(false);
  // Both -1 (failure) and 0 (unchanged) leave the menu as it is; only a switch, 1, calls for a new
  // menu with newly translated texts.
  if (syncLanguageFromController() < 1) return;
  PANEL_DEBUG() << "System language changed: re-generating main UI";
  replace(new Menu(&mainMenuTable));
}

void MainUI::goHome() {
  while (!m_viewStack.isEmpty()) m_viewStack.takeLast()->deleteLater();
  // Deletes the view on show as well; the loop above has dealt only with the covered ones.
  replace(new Menu(&mainMenuTable));
  showBackButton(false);
}

void MainUI::showHelp() {
  // The blanked help button still reports taps, so a view without help text must be caught here.
  if (m_currentView == nullptr || m_currentView->whatsThis().isEmpty()) return;
  auto* help = new InfoDialog(tr("HELP"), QStringLiteral("<span style='font-size:18pt'><p>") +
                                               m_currentView->whatsThis() + QStringLiteral("</p></span>"));
  help->setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
  // The help is an ordinary view on the stack, so back closes it and uncovers the view it
  // explains.
  push(help);
}

void MainUI::refresh() {
  // Only the view on show is refreshed; covered ones wait until they are uncovered.
  if (m_currentView != nullptr) m_currentView->refresh();
}

void MainUI::addonTriggered() {
  AddonDialog game;
  // exec runs its own event loop, so the refresh timer goes on firing while the game is open.
  game.exec();
}

bool MainUI::eventFilter(QObject* watched, QEvent* event) {
  // The touches as the window receives them, in its own coordinates (the
  // widgets under the finger see them again in theirs).
  if (watched == windowHandle()) {
    if (event->type() == QEvent::MouseButtonPress) {
      if (!screenMetrics().landscape) {
        PANEL_DEBUG() << "MouseButtonPress";
        gestureArmed = static_cast<QMouseEvent*>(event)->x() < 20;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      PANEL_DEBUG() << "MouseButtonRelease";
      // A press at x = 10 released at x = 120 triggers; a press at 20 or a release at 96 does not.
      const bool triggered = gestureArmed && static_cast<QMouseEvent*>(event)->x() > 96;
      // Cleared before the game starts, since its event loop brings events through this filter
      // again.
      gestureArmed = false;
      if (triggered) {
        PANEL_DEBUG() << "TRIGGERED";
        addonTriggered();
      }
    }
  }
  // The base class returns false, so the touches are only observed and still reach their widgets.
  return QWidget::eventFilter(watched, event);
}
