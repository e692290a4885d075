// One controller resource as the panel caches it: a copy of its RPT entry
// and the maps of its cached sensors and controls, each map under its own
// lock, and the four operations that keep the maps in line with the RDRs
// the controller reports. The resource cache (HpiTracker) creates the
// records and calls the operations; records and instruments are never
// freed while the program runs, so pointers that screens hold stay usable.
// A record owns its instruments: one that is destroyed (a record made and
// not stored, or one of a test) frees them.
//
// Lock order: the resource's `lock`, then `sensorLock` or `controlLock`,
// then an instrument's own lock. The four operations are called with
// `lock` held for writing, so two of them never run at once on one
// resource.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "common/SaHpi.h"
#include "panel/data/rw_lock.h"

class HpiControl;
class HpiSensor;

class TrackedResource {
 public:
  // A valid record holding `entry`, with no instruments.
  explicit TrackedResource(const SaHpiRptEntryT& entry) : rpt(entry) {}
  ~TrackedResource();
  TrackedResource(const TrackedResource&) = delete;
  TrackedResource& operator=(const TrackedResource&) = delete;

  // Each takes `lock` for reading.
  SaHpiResourceIdT getRid() const;
  // The RPT entry's ResourceTag as text.
  QString getName() const;
  bool isValid() const;
  // Numbers of the cached instruments whose own valid flag is set, ascending.
  QList<SaHpiUint32T> getSensorNums() const;
  QList<SaHpiUint32T> getControlNums() const;

  mutable RwLock lock;  // guards `valid` and `rpt`
  bool valid = true;
  SaHpiRptEntryT rpt{};
  mutable RwLock sensorLock;  // guards `sensors`
  QMap<SaHpiUint32T, HpiSensor*> sensors;
  mutable RwLock controlLock;  // guards `controls`
  QMap<SaHpiUint32T, HpiControl*> controls;
};

// The cached instrument of `rdr`: the one already cached under its number,
// refreshed (updateAll), or a new one. Null when the refresh of a cached one
// failed; it then stays cached as updateAll left it (invalid).
HpiSensor* addHpiSensor(TrackedResource* resource, const SaHpiRdrT& rdr);
HpiControl* addHpiControl(TrackedResource* resource, const SaHpiRdrT& rdr);
// Marks the cached instrument `num` invalid: 0, or -1 when none is cached.
int deleteHpiSensor(TrackedResource* resource, SaHpiUint32T num);
int deleteHpiControl(TrackedResource* resource, SaHpiUint32T num);
