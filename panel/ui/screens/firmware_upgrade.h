// UPDATE F/W: an image file chosen on the USB stick is installed by the
// board's upgrade tool in the background while a progress box follows the
// tool's progress file; on success the tool activates the new image. The
// upgrade monitor is paused for the panel's own upgrade.
#pragma once

#include <QString>

#include "panel/ui/screens/usb_file_chooser.h"

class FirmwareUpgrade : public FileDialog {
  Q_OBJECT

 public:
  // A chooser of `dir` that is its own receiver, and that of the choosers
  // of its sub-directories.
  FirmwareUpgrade(QString& title, const QStringList& nameFilters, const QDir& dir)
      : FileDialog(title, nameFilters, this, dir) {}

 public slots:
  // Asks, then installs the chosen image and returns to the main menu.
  void selectedSlot(QDir dir, QString fileName) override;
};

// The UPDATE F/W action: the image chooser, or null when the function is
// disabled or there is no stick.
View* startFirmwareUpgrade();

// Installs and activates the image at `path` (`force`: also the version
// already installed): 0 after a successful activation, the install
// command's status when it could not start, else -1.
int runUpgrade(const QString& path, bool force);
// The install command's exit status.
int runUpgradeTool(const QString& path, bool force);
// The first line of the progress file; throws int 0 when it cannot be read.
QString readUpgradeProgress();

// How long a progress line may stay the same before the upgrade counts as
// lost (ten minutes; tests shorten it).
void setUpgradeStallLimit(int ms);
