/*
 * Asks the operator, then repeats reboot attempts until the restart ends the process.
 */
#include "panel/ui/screens/device_reset.h"

#include <unistd.h>

#include <QCoreApplication>

#include "common/eal_run.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"

namespace {

constexpr unsigned kInterpreterLimitS = 60;
constexpr unsigned kRetryPauseS = 30;

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

}  // namespace

View* resetDevice() {
  {
    // The inner block destroys the question before the notice appears; the endless loop below
    // would otherwise keep it alive.
    AreYouSureDialog question(text("Reset Device"));
    if (question.exec() != QMessageBox::Yes) return nullptr;
  }
  auto* notice = new MomentaryDialog(text("Reset"), text("Rebooting..."), false);
  (void)notice;  // stays up until the board restarts
  processEventsFor(300);
  amb::RunOptions limit;
  limit.time_limit_s = kInterpreterLimitS;
  for (;;) {
    const int status = amb::RunCommand({"ambcli", "reboot"}, limit);
    PANEL_DEBUG() << "ambcli reboot returned " << status;
    // After either command the loop pauses 30 s and starts over if the board is still up.
    if (status != 0) amb::RunBoardTool({"reboot"});
    sleep(kRetryPauseS);
  }
}
