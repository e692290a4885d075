#include "panel/ui/screens/firmware_upgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegExp>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_run.h"
#include "panel/data/capabilities.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screens/backlight.h"
#include "panel/ui/screens/upgrade_monitor.h"

namespace {

constexpr const char* kProgressFile = "/tmp/.upgrade_progress";
constexpr const char* kPublicKey = "/var/data/public.key";
// The version on the stick is the one installed.
constexpr int kSameVersion = 100;

// A tool that died leaves its last line behind: a line unchanged this long
// ends the upgrade.
int stallLimitMs = 10 * 60 * 1000;

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// What the progress file is, to tell a file the tool has written since the
// panel started it from one left by an earlier run.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  return stamp;
}

// Drops the last run's progress, so that its last line ("SUCCESS" above
// all) is never taken for the new run's. The file is removed, never opened
// for writing: a link put in its place leads nowhere. Returns what is left
// there (nothing, unless the removal failed); lines count from the moment
// the file differs from it.
FileStamp dropOldProgress() {
  const std::string path = amb::SysPath(kProgressFile);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    PANEL_DEBUG() << "unable to remove the old upgrade progress: " << std::strerror(errno);
  return stampOf(path);
}

void closeBox(ProgressDialog* box) {
  box->done(0);
  delete box;
}

// The stage as the operator reads it: the tool's own words translated where
// the catalogue knows them.
QString stageText(QString stage) {
  if (stage == QLatin1String("Preparing for upgrade")) return text("Preparing for upgrade");
  if (stage.contains(QLatin1String("Writing"))) return stage.replace(QLatin1String("Writing"), text("Writing"));
  if (stage.contains(QLatin1String("Erasing"))) return stage.replace(QLatin1String("Erasing"), text("Erasing"));
  return stage;
}

// The end of a successful install: the activation.
int activate() {
  usbUmount();
  auto* notice = new MomentaryDialog(text("Firmware Upgrade"), text("Activating..."), false);
  processEventsFor(300);
  const int status = amb::RunBoardTool({"rupgrade", "-ac"});
  notice->done(0);
  delete notice;
  resumeUpgradeMonitor();
  if (status != 0) {
    showError(text("Activation failed") + QStringLiteral("\n(error ") + QString::number(status) + QLatin1Char(')'));
    return -1;
  }
  return 0;
}

}  // namespace

void setUpgradeStallLimit(int ms) { stallLimitMs = ms; }

View* startFirmwareUpgrade() {
  if (!panelFunctionAllowed(PANEL_FIRMWARE_UPGRADE)) {
    ErrorDialog(FirmwareUpgrade::tr("This function is disabled\n"), false).exec();
    return nullptr;
  }
  if (!scanStick(text("Firmware Upgrade"))) return nullptr;
  QString title = FirmwareUpgrade::tr("SELECT FILE");
  auto* chooser = new FirmwareUpgrade(title, {QStringLiteral("*.img"), QStringLiteral("*.dat")},
                                      QDir(usbMountPoint()));
  return chooser;
}

void FirmwareUpgrade::selectedSlot(QDir dir, QString fileName) {
  AreYouSureDialog question(tr("Load file") + QLatin1Char(' ') + fileName);
  if (question.exec() != QMessageBox::Yes) return;
  if (usbMount() != 0) {
    showError(QCoreApplication::translate("QObject", "Media not found"));
  } else {
    runUpgrade(dir.absoluteFilePath(fileName), false);
    usbUmount();
  }
  emit home();
}

int runUpgradeTool(const QString& path, bool force) {
  std::vector<std::string> argv = {"rupgrade"};
  if (force) argv.push_back("-f");
  // The image path is one argument: names on the stick never reach a shell.
  for (const std::string& arg : {std::string("-b"), std::string("-k"), amb::SysPath(kPublicKey), path.toStdString()})
    argv.push_back(arg);
  const int status = amb::RunBoardTool(argv);
  PANEL_DEBUG() << "rupgrade returned " << status;
  // As a shell reports them: 127 for a tool that could not be run, 128 + N
  // for one killed by signal N; never 0.
  return status < 0 ? 127 : status;
}

QString readUpgradeProgress() {
  QFile file(QString::fromStdString(amb::SysPath(kProgressFile)));
  if (!file.open(QIODevice::ReadOnly)) throw 0;
  QTextStream stream(&file);
  const QString line = stream.readLine();
  file.close();
  return line;
}

int runUpgrade(const QString& path, bool force) {
  pauseUpgradeMonitor();
  auto* box = new ProgressDialog(text("Preparing..."), 101, true);
  processEventsFor(100);
  const FileStamp old = dropOldProgress();
  const int status = runUpgradeTool(path, force);
  if (status != 0) {
    closeBox(box);
    showError(text("Upgrade failed") + QStringLiteral("\n(error ") + QString::number(status) + QLatin1Char(')'));
    resumeUpgradeMonitor();
    return status;
  }
  const QRegExp failed(QStringLiteral("FAILED: (.*) \\((.*)\\)$"));
  const QRegExp percent(QStringLiteral("(.*): (.*)%"));
  QString lastLine;
  QElapsedTimer unchanged;
  unchanged.start();
  for (;;) {
    restartInactivityTimer();
    // Lines of this run only: until the tool has written one there is
    // nothing to read, and the stall limit counts from the start.
    const FileStamp now = stampOf(amb::SysPath(kProgressFile));
    const bool written = now.exists && now.size > 0 && !(now == old);
    QString line;
    bool readable = true;
    if (written) {
      try {
        line = readUpgradeProgress();
      } catch (int) {
        readable = false;
      }
      if (readable && line != lastLine) {
        lastLine = line;
        unchanged.restart();
      }
    }
    if (!readable || unchanged.elapsed() >= stallLimitMs) {
      if (readable) PANEL_DEBUG() << "no upgrade progress for " << unchanged.elapsed() << " ms";
      closeBox(box);
      showError(text("Upgrade failed") + QStringLiteral("\n(") +
                QCoreApplication::translate("FirmwareUpgrade", "unable to get stage") + QLatin1Char(')'));
      resumeUpgradeMonitor();
      return -1;
    }
    if (!written) {
      processEventsFor(300);
      continue;
    }
    if (line.contains(QLatin1String("SUCCESS"))) {
      closeBox(box);
      return activate();
    }
    if (failed.indexIn(line, 0) != -1) {
      closeBox(box);
      box = nullptr;
      const int code = failed.cap(1).toInt();
      if (code == kSameVersion && !force) {
        YesNoDialog question(text("Firmware already\nup to date: upgrade anyway?"));
        if (question.exec() == QMessageBox::Yes) {
          // The forced run pauses and resumes the monitor itself.
          return runUpgrade(path, true);
        }
      } else {
        showError(text("Upgrade failed") + QStringLiteral("\n(") + failed.cap(2) + QLatin1Char(')'));
      }
      break;
    }
    if (percent.indexIn(line, 0) != -1) {
      box->setLabelText(stageText(percent.cap(1)));
      processEventsFor(300);
      box->setValue(percent.cap(2).toInt());
      continue;
    }
    closeBox(box);
    box = nullptr;
    showError(text("Unexpected upgrade status"));
    break;
  }
  resumeUpgradeMonitor();
  return -1;
}
