#include "panel/ui/screens/restart_ui.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

#include "common/eal_run.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"

void restartUi() {
  auto* notice = new MomentaryDialog(QCoreApplication::translate("QObject", "Restart"),
                                     QCoreApplication::translate("QObject", "Restarting..."), false);
  (void)notice;  // goes with the process
  processEventsFor(1000);
  amb::RunBoardTool({"st7775", "-r", "0"});
  // This process only: other programs of the same name may run beside it.
  for (;;) {
    kill(getpid(), SIGKILL);
    sleep(1);
    PANEL_DEBUG() << "failed to terminate, will try again in a while...";
    sleep(10);
  }
}
