/*
 * Takes the panel program from its command line to the event loop. fennickMain() prepares the
 * environment, creates the application, parses the options and hands over to Fennick::start().
 * That connects to the controller, loads languages and capability flags, and then builds the
 * long-lived objects, with the window after the data and the look it uses. If a load fails, the
 * session is closed and the program ends before any of those objects exists. The metering counts
 * travel apart from the options, in a variable of this file read through meteringCounts().
 */
#include "panel/ui/fennick_start.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "panel/data/capabilities.h"
#include "panel/data/hpi_session.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/panel_debug.h"
#include "panel/data/prof.h"
#include "panel/ui/languages.h"
#include "panel/ui/panel_window.h"
#include "panel/ui/panel_style.h"
#include "panel/ui/screen_metrics.h"
#include "panel/ui/screens/backlight.h"
#include "panel/ui/screens/upgrade_monitor.h"

namespace {

// Stays all zero unless a -P value is accepted; a later valid -P replaces an earlier one.
MeteringCounts g_counts;

void discardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// "a:b:c:d" into the counts; false when it has fewer than four parts.
bool readCounts(const QString& value) {
  const QStringList parts = value.split(QLatin1Char(':'));
  // Returns before anything is stored, so a short value leaves the counts as they were. Parts
  // after the fourth are ignored.
  if (parts.size() < 4) return false;
  unsigned n[4];
  for (int i = 0; i < 4; ++i) n[i] = parts[i].toUInt();  // not a number: 0
  g_counts.plugCount = n[0];
  g_counts.phasesPerPlug = n[1];
  // The third part counts per phase and the fourth per branch: "2:3:4:6" gives 2 * 3 * 4 = 24
  // branches and 6 * 24 = 144 outlets.
  g_counts.branchCount = n[0] * n[1] * n[2];
  g_counts.outletCount = n[3] * g_counts.branchCount;
  return true;
}

// Platforms where the panel draws straight to the display: no pointer.
bool ownsDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("linuxfb") || platform == QLatin1String("eglfs");
}

}  // namespace

const MeteringCounts& meteringCounts() { return g_counts; }

FennickOptions parseFennickOptions(const QStringList& arguments) {
  FennickOptions options;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("-v")) {
      options.verbose = true;
    } else if (arg == QLatin1String("-p")) {
      options.profile = true;
    } else if (arg == QLatin1String("-d")) {
      options.debugHooks = true;
    } else if (arg == QLatin1String("-P")) {
      // The argument after -P is consumed even when it is malformed, so in "-P -v" the -v is not
      // seen as an option.
      if (i + 1 >= arguments.size() || !readCounts(arguments[++i])) {
        std::fputs("fennick: ignoring option -P\n", stderr);
      }
    }
  }
  return options;
}

QObject* newBacklightControl(QApplication* app) { return new Backlight(app); }

QObject* newUpgradeMonitor() { return new UpgradeMonitor; }

// Defined here, as the destructor is, because the unique_ptr members need complete types and the
// header only declares them.
Fennick::Fennick() = default;

Fennick::~Fennick() {
  // Reverse order of start(), so the window is gone before the tracker and the backlight control.
  m_upgradeMonitor.reset();
  m_window.reset();
  m_tracker.reset();
  m_backlight.reset();
}

int Fennick::start(QApplication* app, const FennickOptions& options) {
  initPanelResources();
  if (options.profile) Prof::instance().enable(QString::fromStdString(amb::SysPath(kProfDumpFile)));
  setDebugHooks(options.debugHooks);
  PANEL_DEBUG() << "mainThreadId = " << QThread::currentThreadId();
  hpiSession()->name = QStringLiteral("main");
  hpiConnect();
  if (initializeLanguages(app) < 0) {
    std::fputs("ERROR: unable to initialize languages!\n", stderr);
    hpiDisconnect();
    return -1;
  }
  if (loadCapabilities() < 0) {
    std::fputs("ERROR: unable to read capability flags!\n", stderr);
    hpiDisconnect();
    return -1;
  }
  m_backlight.reset(newBacklightControl(app));
  m_tracker = std::make_unique<HpiTracker>();
  applyPanelStyle();
  addPanelFonts();
  PANEL_DEBUG() << "Available font families:";
  for (const QString& family : QFontDatabase().families()) PANEL_DEBUG() << family;
  m_window = std::make_unique<MainUI>();
  if (ownsDisplay()) QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  // Being set is enough; the variable's value is not read.
  if (qEnvironmentVariableIsSet("FENNICK_SCREEN")) {
    // A window of the device's size, for a desktop or the headless platform.
    m_window->setFixedSize(defaultScreenSize());
    m_window->move(0, 0);
    m_window->show();
  } else {
    m_window->showFullScreen();
  }
  amb::RunBoardTool({"st7775", "-w", "0x22", "0"});
  m_upgradeMonitor.reset(newUpgradeMonitor());
  return 0;
}

int fennickMain(int argc, char** argv) {
  preparePanelEnvironment();
  // QApplication chooses its platform from the environment and arguments while it is built, so
  // anything meant to influence that has to come earlier.
  QApplication app(argc, argv);
  // Static because dbg_prog_name keeps a pointer into this string, which must outlive the
  // function.
  static std::string programName;
  programName = argc > 0 ? argv[0] : "fennick";
  // Without a slash rfind() gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  programName = programName.substr(programName.rfind('/') + 1);
  dbg_prog_name = programName.c_str();
  qInstallMessageHandler(discardMessage);
  const FennickOptions options = parseFennickOptions(QCoreApplication::arguments());
  // A null handler brings back Qt's default one.
  if (options.verbose) qInstallMessageHandler(nullptr);
  // Declared after app and so destroyed before it: widgets must not outlive the QApplication.
  Fennick program;
  if (program.start(&app, options) != 0) return -1;
  return QApplication::exec();
}
