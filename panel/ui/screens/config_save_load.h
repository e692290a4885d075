// SAVE CONFIG and LOAD CONFIG: the command-line interpreter saves the whole
// configuration onto the USB stick, or copies an archive chosen on the
// stick over the configuration update package and has the controller
// restart with it; the panel then restarts as well.
#pragma once

#include <QMessageBox>
#include <QString>

#include "panel/ui/screens/usb_file_chooser.h"

class LoadConfig : public FileDialog {
  Q_OBJECT

 public:
  // A chooser of `dir` that is its own receiver, and that of the choosers
  // of its sub-directories.
  LoadConfig(QString& title, const QStringList& nameFilters, const QDir& dir)
      : FileDialog(title, nameFilters, this, dir) {}

 public slots:
  // Asks, then loads the chosen archive.
  void selectedSlot(QDir dir, QString fileName) override;
};

// A message with the single button "OK"; the caller runs exec().
class ConfirmDialog : public QMessageBox {
  Q_OBJECT

 public:
  explicit ConfirmDialog(const QString& text);
};

// The SAVE CONFIG action: saves, reports the archive's name; no view.
View* saveConfiguration();
// The LOAD CONFIG action: the archive chooser, or null when the function
// is disabled or there is no stick.
View* startLoadConfiguration();
// Loads the archive at `path` (a file under the stick's mount point); -1
// when the interpreter fails. On success the panel restarts.
int loadConfiguration(const QString& path);

// The archive name in the interpreter's report of a save (the word that
// ends in ".cfg.tgz", without the mount point); empty when there is none.
QString savedArchiveName(const QString& report);
