/*
 * Saves the configuration to a USB stick and loads one from it, leaving the work to the `ambcli`
 * command. Both paths show a notice, run the command, close the notice and judge the result by its
 * status; saving also needs an archive name in the output. Loading starts with a file chooser,
 * whose selection is confirmed before loadConfiguration() runs.
 */
#include "panel/ui/screens/config_save_load.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRegularExpression>

#include "common/amb_platform.h"
#include "common/eal_run.h"
#include "panel/data/capabilities.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/restart_ui.h"

namespace {

constexpr Qt::WindowFlags kConfirmFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;

// Free functions have no tr() of their own, so their texts are looked up in the "QObject" context.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

void closeNotice(MomentaryDialog* notice) {
  notice->done(0);
  delete notice;
}

// The stick's path as the interpreter knows it (without the platform root).
QString devicePath(const QString& path) {
  // The slash is part of the test so that a root "/tmp/r" does not match "/tmp/rx/a". With that
  // root, "/tmp/r/mnt/usb/a.cfg.tgz" becomes "/mnt/usb/a.cfg.tgz"; an empty root leaves the path
  // as it is.
  const QString root = QString::fromStdString(amb::PlatformRoot());
  return !root.isEmpty() && path.startsWith(root + QLatin1Char('/')) ? path.mid(root.size()) : path;
}

// A wait status as system() gives it, from the runner's result.
int waitStatus(int status) {
  // Exit codes sit in the high byte and signals in the low bits: not started gives 32512, exit
  // code 1 gives 256 and signal 9 gives 9.
  if (status == amb::kRunNotStarted) return 127 << 8;  // as the shell's "not found"
  if (status >= amb::kRunSignalBase) return status - amb::kRunSignalBase;
  return status << 8;
}

}  // namespace

ConfirmDialog::ConfirmDialog(const QString& message) {
  setText(QStringLiteral("<big><p align=\"center\">") + message + QStringLiteral("</p></big>"));
  setStandardButtons(QMessageBox::Yes);
  button(QMessageBox::Yes)->setText(QStringLiteral("OK"));
  setWindowFlags(kConfirmFlags);
  show();
  centreOnScreen(this);
}

QString savedArchiveName(const QString& report) {
  // The path, not the words around it: the interpreter speaks the user's
  // language.
  static const QRegularExpression archive(QStringLiteral("(\\S+\\.cfg\\.tgz)(?=\\s|$)"));
  QString name;
  // The last match wins when the report names several archives. The lookahead passes over names
  // that go on after the ending, such as "a.cfg.tgz.bak".
  for (auto match = archive.globalMatch(report); match.hasNext();) name = match.next().captured(1);
  return name.remove(QStringLiteral("/mnt/usb/"));
}

View* saveConfiguration() {
  auto* notice = new MomentaryDialog(text("Save Configuration"), text("Saving configuration..."), false);
  // Runs the event loop briefly so that the notice can be painted before the command blocks.
  processEventsFor(300);
  // Mounted just to find out whether a stick is there.
  if (usbMount() != 0) {
    closeNotice(notice);
    showError(text("Media not found"));
    return nullptr;
  }
  // The interpreter mounts the stick itself for its copy.
  usbUmount();
  std::string output;
  const int status = amb::RunCommand({"ambcli", "config", "save"}, &output);
  closeNotice(notice);
  PANEL_DEBUG() << "ambcli config save returned " << status;
  if (status != 0) {
    // This is the runner's own status, so exit code 1 reads "error 1" here but "error 256" after a
    // failed load.
    showError(text("Config saving failed") + QStringLiteral("\n(error ") + QString::number(status) + QLatin1Char(')'));
    return nullptr;
  }
  const QString name = savedArchiveName(QString::fromLatin1(output.c_str()));
  // A zero status without an archive name still counts as a failure.
  if (name.isEmpty()) {
    showError(text("Config saving failed"));
    return nullptr;
  }
  ConfirmDialog(text("Saved as") + QStringLiteral(":\n") + name).exec();
  return nullptr;
}

View* startLoadConfiguration() {
  // Checked before the stick is touched.
  if (!panelFunctionAllowed(PANEL_CONFIG_LOAD)) {
    ErrorDialog(LoadConfig::tr("This function is disabled\n"), false).exec();
    return nullptr;
  }
  if (!scanStick(text("Load Configuration"))) return nullptr;
  // A named variable, because the constructor takes the title by non-const reference.
  QString title = LoadConfig::tr("SELECT FILE");
  auto* chooser = new LoadConfig(title, {QStringLiteral("*.cfg.tgz")}, QDir(usbMountPoint()));
  return chooser;
}

void LoadConfig::selectedSlot(QDir dir, QString fileName) {
  AreYouSureDialog question(tr("Load file ") + fileName);
  if (question.exec() != QMessageBox::Yes) return;
  loadConfiguration(dir.absoluteFilePath(fileName));
  // Also emitted after a failed load, as the result is not looked at.
  emit home();
}

int loadConfiguration(const QString& path) {
  auto* notice = new MomentaryDialog(text("Loading Configuration"), text("Loading Configuration..."), false);
  processEventsFor(300);
  // The archive path is one argument: names on the stick never reach a
  // shell.
  const int status = waitStatus(amb::RunCommand({"ambcli", "config", "load", devicePath(path).toStdString()}));
  closeNotice(notice);
  PANEL_DEBUG() << "ambcli config load returned " << status;
  if (status == 0) restartUi();
  showError(text("Config loading failed") + QStringLiteral("\n(error ") + QString::number(status) + QLatin1Char(')'));
  return -1;
}
