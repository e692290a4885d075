// The resource cache: the panel's own picture of the controller's
// resources and of their sensors and controls, so that screens are drawn
// without asking the controller for the resource list and the RDRs each
// time. Its state is process-wide: every resource ever cached by id, one
// lock for the map, and whether the first full synchronisation has
// finished. The event thread (HpiWorker, started by the HpiTracker object)
// fills and refreshes it from the controller's events; the user-interface
// thread reads it and adds instruments on demand. Nothing in it is freed
// while the program runs: a resource or instrument that disappears is
// marked invalid.
//
// Lock order: the cache lock, a resource's lock, its sensor or control map
// lock, an instrument's own lock (TrackedResource). A read lock is never
// upgraded: it is released and the write lock taken, and what another
// thread did in between is taken into account.
#pragma once

#include <QList>
#include <QObject>

#include "common/SaHpi.h"
#include "panel/data/tracked_resource.h"

class HpiControl;
class HpiSensor;
class HpiWorker;

class HpiTracker : public QObject {
 public:
  // Starts the event thread, which connects on a session of its own.
  HpiTracker();
  // Ends the event thread: closes its controller session (so that its wait
  // for events ends) and waits for it.
  ~HpiTracker() override;

  // The event thread exists and runs; it ends for good when its connection
  // to the controller is lost.
  static bool isRunning();
  // The event thread's worker, whose softwareEvent signal screens connect
  // to; null before the HpiTracker is made.
  static HpiWorker* worker();

  // The first full synchronisation has finished.
  static bool isSynchronized();
  // The cached record of `rid`, valid or not; null when never cached.
  static TrackedResource* getResource(SaHpiResourceIdT rid);
  // Ids of the valid cached resources, ascending.
  static QList<SaHpiResourceIdT> getResourceIds();

  // Caches `rpt` (a new record, or the cached one made valid again); with
  // `walkRdrs` its RDRs are read and its instruments added, refreshed or
  // marked invalid. Null when the RDR walk failed (the resource is then
  // marked invalid).
  static TrackedResource* addResource(const SaHpiRptEntryT& rpt, bool walkRdrs);
  // addResource of the controller's RPT entry of `rid`; null when it has none.
  static TrackedResource* addResourceById(SaHpiResourceIdT rid, bool walkRdrs);
  // Full synchronisation with the controller's RPT: 0, or -1 when the
  // connection was lost.
  static int syncAll();
  // Marks a cached resource and its instruments invalid: 0, or -1 when it
  // was never cached.
  static int deleteResource(SaHpiResourceIdT rid);

  // The cached instrument, read from the controller (with its resource
  // when needed) on first use; null when the controller has none. The
  // instrument may be invalid: callers test it.
  static HpiSensor* getHpiSensor(SaHpiResourceIdT rid, SaHpiSensorNumT num);
  static HpiControl* getHpiControl(SaHpiResourceIdT rid, SaHpiCtrlNumT num);
};
