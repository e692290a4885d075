// The upgrade monitor: every 2 s, for the whole life of the panel, it shows
// "F/W upgrade in progress..." over everything while the upgrade lock file
// exists (whoever runs the upgrade), and restarts the panel when it has
// lost its controller (the user interface's session closed, or the event
// thread ended).
#pragma once

#include <QObject>

class QMessageBox;

class UpgradeMonitor : public QObject {
  Q_OBJECT

 public:
  UpgradeMonitor();
  ~UpgradeMonitor() override;

 public slots:
  // One check.
  void timeout();

 private:
  QMessageBox* infoBox = nullptr;
};

// Stops and restarts the monitor's checks, around the panel's own firmware
// upgrade; resuming waits a full interval before the next check.
void pauseUpgradeMonitor();
void resumeUpgradeMonitor();
