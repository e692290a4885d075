// Start-up of the front-panel program fennick: its options, the order in
// which it brings up the controller session, languages, capability flags,
// the data layer, the look and the main window, and what it ends with.
// main and the tests share it.
#pragma once

#include <QStringList>

#include <memory>

class HpiTracker;
class MainUI;
class QApplication;
class QObject;

struct FennickOptions {
  bool verbose = false;     // -v: Qt's messages reach standard error
  bool profile = false;     // -p: the API-call profiler dumps its figures
  bool debugHooks = false;  // -d: the developer's override and debug files count
};

// Metering counts given with "-P a:b:c:d"; plugCount 0: read from the
// controller.
struct MeteringCounts {
  unsigned plugCount = 0;
  unsigned phasesPerPlug = 0;
  unsigned branchCount = 0;
  unsigned outletCount = 0;
};
const MeteringCounts& meteringCounts();

// Reads the options from the application's arguments (program path
// included) and stores the metering counts; every other argument is
// ignored. A "-P" without a value of four parts is ignored with a line on
// standard error.
FennickOptions parseFennickOptions(const QStringList& arguments);

// The backlight control that dims the screen on inactivity, and the monitor
// of firmware upgrades started elsewhere and of the controller connection.
QObject* newBacklightControl(QApplication* app);
QObject* newUpgradeMonitor();

// The running program's objects, destroyed in reverse order of creation.
class Fennick {
 public:
  Fennick();
  ~Fennick();
  Fennick(const Fennick&) = delete;
  Fennick& operator=(const Fennick&) = delete;

  // Everything after the options up to the event loop, on `app`: 0, or -1
  // when languages or capability flags could not be initialised (the
  // message is on standard error and the session is closed). Blocks until
  // the controller answers.
  int start(QApplication* app, const FennickOptions& options);
  MainUI* window() const { return m_window.get(); }
  QObject* backlight() const { return m_backlight.get(); }

 private:
  std::unique_ptr<QObject> m_backlight;
  std::unique_ptr<HpiTracker> m_tracker;
  std::unique_ptr<MainUI> m_window;
  std::unique_ptr<QObject> m_upgradeMonitor;
};

// The program: the application, the options, start and the event loop;
// the exit status.
int fennickMain(int argc, char** argv);
