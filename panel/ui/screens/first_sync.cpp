/*
 * Polls HpiTracker while events keep running, until the cache is filled or the event thread stops.
 */
#include "panel/ui/screens/first_sync.h"

#include <QCoreApplication>

#include "panel/data/hpi_tracker.h"
#include "panel/ui/dialogs.h"

void waitForFirstSynchronisation() {
  if (HpiTracker::isSynchronized()) return;
  MomentaryDialog box(QCoreApplication::translate("QObject", "Retrieving data"),
                      QCoreApplication::translate("QObject", "Retrieving data..."), false);
  processEventsFor(300);
  waitForCacheSynchronisation();
  box.done(0);
}

bool waitForCacheSynchronisation() {
  while (!HpiTracker::isSynchronized() && HpiTracker::isRunning()) processEventsFor(1000);
  // Asked again because the loop also ends when the thread has stopped.
  return HpiTracker::isSynchronized();
}
