/*
 * Keeps the cached sensors and controls of a resource in step with the RDRs it is given, and lists
 * the numbers of those still valid. Sensors and controls share one set of templates, which find
 * the right map, lock and log texts through an InstrumentKind table; the public functions just
 * pick the table. A delete clears the instrument's valid flag but leaves it in the map, so a later
 * add under the same number refreshes that same object.
 */
#include "panel/data/tracked_resource.h"

#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/latin1_text.h"
#include "panel/data/panel_debug.h"

namespace {

// What the maintenance of sensors and of controls does differently.
template <class Instrument>
struct InstrumentKind {
  // Pointers to members, not to one record's map and lock, so a single constant table serves
  // whichever resource is passed in.
  QMap<SaHpiUint32T, Instrument*> TrackedResource::*map;
  RwLock TrackedResource::*mapLock;
  const char* addText;     // the first line of an add, before the resource id
  bool addLogsName;        // ... which then ends with the RDR's name
  const char* existsText;  // an add of a cached number
  const char* failedText;  // its refresh failed
  const char* deleteText;
  const char* notFoundText;
};

const InstrumentKind<HpiSensor> kSensorKind = {
    &TrackedResource::sensors,
    &TrackedResource::sensorLock,
    "addHpiSensor: rid = ",
    true,
    "sensor already exists, updating...",
    "sensor->updateAll failed",
    "deleteHpiSensor for rid = ",
    "sensor not found",
};
const InstrumentKind<HpiControl> kControlKind = {
    &TrackedResource::controls,
    &TrackedResource::controlLock,
    "addHpiControl for rid = ",
    false,
    "control already exists, updating...",
    "control->updateAll failed",
    "deleteHpiControl for rid = ",
    "control not found",
};

// The unnamed pointer just selects the overload, since Num sits in a different union member for
// each kind; an RDR of the other type would yield a meaningless number.
SaHpiUint32T numberOf(const SaHpiRdrT& rdr, const HpiSensor*) { return rdr.RdrTypeUnion.SensorRec.Num; }
SaHpiUint32T numberOf(const SaHpiRdrT& rdr, const HpiControl*) { return rdr.RdrTypeUnion.CtrlRec.Num; }

// The caller holds the resource's lock for writing: its RPT entry is read
// directly.
template <class Instrument>
Instrument* addInstrument(TrackedResource* resource, const SaHpiRdrT& rdr, const InstrumentKind<Instrument>& kind) {
  const SaHpiResourceIdT rid = resource->rpt.ResourceId;
  const SaHpiUint32T num = numberOf(rdr, static_cast<const Instrument*>(nullptr));
  Instrument* instrument = nullptr;
  {
    // Released again before the refresh: the lock cannot be upgraded for the store below. No other
    // add or delete can slip in between, as the caller holds the resource's lock for writing.
    ReadLocker mapLocker(resource->*kind.mapLock);
    QDebug line = PANEL_DEBUG() << kind.addText << rid << ", num = " << num;
    if (kind.addLogsName) line << ", name = " << latin1Text(rdr.IdString);
    // value() gives null for an unknown number and inserts nothing, so the read lock is enough;
    // operator[] would add an entry.
    instrument = (resource->*kind.map).value(num);
  }
  if (instrument != nullptr) {
    PANEL_DEBUG() << kind.existsText;
    int rv;
    {
      // Confined to this block because map locks come before instrument locks: still holding it at
      // the store below would reverse that order.
      WriteLocker locker(instrument->lock);
      rv = instrument->updateAll(rdr);
    }
    if (rv < 0) {
      PANEL_DEBUG() << kind.failedText;
      return nullptr;
    }
  } else {
    instrument = new Instrument(rid, rdr);
  }
  // A refreshed instrument is stored again under its own number, which changes nothing; a new one
  // passes into the record's ownership here.
  WriteLocker mapLocker(resource->*kind.mapLock);
  (resource->*kind.map)[num] = instrument;
  return instrument;
}

// Needs the resource's lock held for writing, like addInstrument; getRid() would lock it a second
// time on the same thread.
template <class Instrument>
int deleteInstrument(TrackedResource* resource, SaHpiUint32T num, const InstrumentKind<Instrument>& kind) {
  PANEL_DEBUG() << kind.deleteText << resource->rpt.ResourceId << ", num = " << num;
  ReadLocker mapLocker(resource->*kind.mapLock);
  Instrument* instrument = (resource->*kind.map).value(num);
  if (instrument == nullptr) {
    PANEL_DEBUG() << kind.notFoundText;
    return -1;
  }
  // The map itself stays unchanged, so its read lock suffices. Deleting the same number twice
  // returns 0 both times.
  WriteLocker locker(instrument->lock);
  instrument->valid = false;
  return 0;
}

template <class Instrument>
QList<SaHpiUint32T> validNumbers(const TrackedResource& resource, const InstrumentKind<Instrument>& kind) {
  // Taken here, so callers must not hold it already; it keeps adds and deletes out during the
  // walk.
  ReadLocker locker(resource.lock);
  // The map locks are mutable members, which a member pointer does not carry.
  ReadLocker mapLocker(const_cast<RwLock&>(resource.*kind.mapLock));
  QList<SaHpiUint32T> nums;
  const QMap<SaHpiUint32T, Instrument*>& map = resource.*kind.map;
  // QMap iterates by ascending key, which gives the list its order.
  for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    if (it.value()->isValid()) nums.append(it.key());
  return nums;
}

}  // namespace

// Takes no lock: no other thread may still be using the record or its instruments.
TrackedResource::~TrackedResource() {
  qDeleteAll(sensors);
  qDeleteAll(controls);
}

SaHpiResourceIdT TrackedResource::getRid() const {
  ReadLocker locker(lock);
  return rpt.ResourceId;
}

QString TrackedResource::getName() const {
  ReadLocker locker(lock);
  return latin1Text(rpt.ResourceTag);
}

bool TrackedResource::isValid() const {
  ReadLocker locker(lock);
  return valid;
}

QList<SaHpiUint32T> TrackedResource::getSensorNums() const { return validNumbers(*this, kSensorKind); }

QList<SaHpiUint32T> TrackedResource::getControlNums() const { return validNumbers(*this, kControlKind); }

HpiSensor* addHpiSensor(TrackedResource* resource, const SaHpiRdrT& rdr) {
  return addInstrument(resource, rdr, kSensorKind);
}

HpiControl* addHpiControl(TrackedResource* resource, const SaHpiRdrT& rdr) {
  return addInstrument(resource, rdr, kControlKind);
}

int deleteHpiSensor(TrackedResource* resource, SaHpiUint32T num) { return deleteInstrument(resource, num, kSensorKind); }

int deleteHpiControl(TrackedResource* resource, SaHpiUint32T num) {
  return deleteInstrument(resource, num, kControlKind);
}
