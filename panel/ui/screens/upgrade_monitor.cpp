/*
 * Polls two independent conditions from one timer: the upgrade lock file, which opens or closes a
 * warning box, and the link to the controller, whose loss ends the process through restartUi().
 * The infoBox pointer doubles as the state, so a change of the lock acts once and later ticks
 * leave the box alone. A file-level pointer to the timer lets the pause and resume functions work
 * without the object; they do nothing when it is null.
 */
#include "panel/ui/screens/upgrade_monitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include "common/amb_platform.h"
#include "panel/data/hpi_session.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/restart_ui.h"

namespace {

constexpr int kIntervalMs = 2000;
// Present while a firmware upgrade runs, whichever program started it.
constexpr const char* kUpgradeLockFile = "/tmp/.upgrade_lock";

// The one monitor's timer.
QTimer* monitorTimer = nullptr;

}  // namespace

UpgradeMonitor::UpgradeMonitor() {
  auto* timer = new QTimer(this);
  monitorTimer = timer;
  connect(timer, &QTimer::timeout, this, &UpgradeMonitor::timeout);
  timer->start(kIntervalMs);
}

UpgradeMonitor::~UpgradeMonitor() {
  // Cleared first so that a later pause or resume finds no timer; the timer itself goes as a child
  // of this object, while the box has no parent and is deleted here.
  monitorTimer = nullptr;
  delete infoBox;
}

void UpgradeMonitor::timeout() {
  const bool locked = QFileInfo::exists(QString::fromStdString(amb::SysPath(kUpgradeLockFile)));
  if (locked && infoBox == nullptr) {
    PANEL_DEBUG() << "Upgrade in progress";
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("QObject", "Info"),
                                QStringLiteral("<p><big>") +
                                    QCoreApplication::translate("QObject", "F/W upgrade in progress...") +
                                    QStringLiteral("</big></p>"),
                                QMessageBox::NoButton);
    box->setStandardButtons(QMessageBox::NoButton);
    box->setWindowModality(Qt::ApplicationModal);
    // Set before show(), since changing the flags of a visible widget hides it.
    box->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    box->show();
    placeBox(box, defaultScreenSize(), false);
    infoBox = box;
  } else if (!locked && infoBox != nullptr) {
    PANEL_DEBUG() << "Upgrade completed";
    infoBox->done(0);
    delete infoBox;
    infoBox = nullptr;
  }
  // Checked on each tick, even while the upgrade box is up; either condition failing is enough to
  // restart.
  if (hpiSession()->connected && HpiTracker::isRunning()) return;
  PANEL_DEBUG() << "CONNECTION LOST, TERMINATING!";
  restartUi();
}

void pauseUpgradeMonitor() {
  if (monitorTimer != nullptr) monitorTimer->stop();
}

void resumeUpgradeMonitor() {
  if (monitorTimer != nullptr) monitorTimer->start(kIntervalMs);
}
