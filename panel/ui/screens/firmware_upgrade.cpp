#include "panel/ui/screens/firmware_upgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegExp>
#include <QTextStream>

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
    QString line;
    bool readable = true;
    try {
      line = readUpgradeProgress();
    } catch (int) {
      readable = false;
    }
    if (readable && line != lastLine) {
      lastLine = line;
      unchanged.restart();
    }
    if (!readable || unchanged.elapsed() >= stallLimitMs) {
      if (readable) PANEL_DEBUG() << "no upgrade progress for " << unchanged.elapsed() << " ms";
      closeBox(box);
      showError(text("Upgrade failed") + QStringLiteral("\n(") +
                QCoreApplication::translate("FirmwareUpgrade", "unable to get stage") + QLatin1Char(')'));
      resumeUpgradeMonitor();
      return -1;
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
