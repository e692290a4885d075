#include "panel/data/hpi_tracker.h"

#include <QMap>
#include <QThread>

#include <functional>

#include "client/amb_client.h"
#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_session.h"
#include "panel/data/hpi_worker.h"
#include "panel/data/panel_debug.h"

namespace {

// The process-wide cache; made before main and never freed (a screen or
// the event thread may still hold its records while the program ends).
QMap<SaHpiResourceIdT, TrackedResource*>& resourceCache = *new QMap<SaHpiResourceIdT, TrackedResource*>;
RwLock& cacheLock = *new RwLock;  // guards resourceCache and notSynchronized
bool notSynchronized = true;

// The event thread and its worker, made by the HpiTracker constructor.
QThread* hpiThread = nullptr;
HpiWorker* hpiWorker = nullptr;

// A full synchronisation walks the RPT again from its start when an entry
// it was told of is gone by the time it asks for it; this many walks at most.
constexpr int kRptWalks = 3;

// Resources whose instruments the synchronisation leaves to be fetched one
// by one (the power unit's inlets, outlet modules and residual-current
// monitors: hundreds of RDRs).
bool walksRdrsOnSync(SaHpiResourceIdT rid) { return rid < 4000 || rid > 4009; }

// What the look-up of sensors and of controls does differently.
template <class Instrument>
struct LookupKind {
  QMap<SaHpiUint32T, Instrument*> TrackedResource::*map;
  RwLock TrackedResource::*mapLock;
  SaHpiRdrTypeT type;
  const char* argumentText;
  Instrument* (*add)(TrackedResource*, const SaHpiRdrT&);
  const char* errorText;
  const char* errorSuffix;
  const char* notPresentText;
};

const LookupKind<HpiSensor> kSensorLookup = {
    &TrackedResource::sensors,
    &TrackedResource::sensorLock,
    SAHPI_SENSOR_RDR,
    "rid, SAHPI_SENSOR_RDR, num, &rdr",
    addHpiSensor,
    "ERROR GETTING RDR FOR SENSOR ",
    "",
    "sensor not present",
};
const LookupKind<HpiControl> kControlLookup = {
    &TrackedResource::controls,
    &TrackedResource::controlLock,
    SAHPI_CTRL_RDR,
    "rid, SAHPI_CTRL_RDR, num, &rdr",
    addHpiControl,
    "ERROR GETTING RDR FOR CONTROL ",
    "!",
    "control not present",
};

template <class Instrument>
Instrument* lookUp(SaHpiResourceIdT rid, SaHpiUint32T num, const LookupKind<Instrument>& kind) {
  TrackedResource* resource = HpiTracker::getResource(rid);
  if (resource == nullptr) resource = HpiTracker::addResourceById(rid, false);
  if (resource == nullptr) {
    PANEL_DEBUG() << kind.notPresentText;
    return nullptr;
  }
  ReadLocker locker(resource->lock);
  {
    ReadLocker mapLocker(resource->*kind.mapLock);
    const auto found = (resource->*kind.map).constFind(num);
    if (found != (resource->*kind.map).constEnd()) return found.value();
  }
  SaHpiRdrT rdr{};
  const SaErrorT rv = hpiCall(QStringLiteral("saHpiRdrGetByInstrumentId"), kind.argumentText, [&](SaHpiSessionIdT sid) {
    return saHpiRdrGetByInstrumentId(sid, rid, kind.type, num, &rdr);
  });
  locker.unlock();
  if (rv != SA_OK) {
    PANEL_DEBUG() << kind.errorText << rid << "/" << num << kind.errorSuffix;
    PANEL_DEBUG() << kind.notPresentText;
    return nullptr;
  }
  // Not upgraded: another thread may add the instrument meanwhile, and the
  // add then refreshes that one.
  WriteLocker writeLocker(resource->lock);
  Instrument* instrument = kind.add(resource, rdr);
  if (instrument == nullptr) PANEL_DEBUG() << kind.notPresentText;
  return instrument;
}

// The numbers of every cached instrument of `resource`, valid or not. The
// caller holds the resource's lock.
void cachedNumbers(const TrackedResource& resource, QList<SaHpiUint32T>& sensors, QList<SaHpiUint32T>& controls) {
  {
    ReadLocker mapLocker(resource.sensorLock);
    sensors = resource.sensors.keys();
  }
  ReadLocker mapLocker(resource.controlLock);
  controls = resource.controls.keys();
}

}  // namespace

HpiTracker::HpiTracker() {
  PANEL_DEBUG() << "starting HpiWorker thread...";
  hpiThread = new QThread;
  hpiWorker = new HpiWorker;
  hpiWorker->moveToThread(hpiThread);
  connect(hpiThread, &QThread::started, hpiWorker, &HpiWorker::process);
  connect(hpiWorker, &HpiWorker::finished, hpiThread, &QThread::quit);
  hpiThread->start(QThread::InheritPriority);
}

HpiTracker::~HpiTracker() {
  // The worker returns only once its session is gone: closing it ends the
  // wait for events.
  HpiWorker::stop();
  hpiThread->quit();
  hpiThread->wait();
}

bool HpiTracker::isRunning() { return hpiThread != nullptr && hpiThread->isRunning(); }

HpiWorker* HpiTracker::worker() { return hpiWorker; }

bool HpiTracker::isSynchronized() {
  ReadLocker locker(cacheLock);
  return !notSynchronized;
}

TrackedResource* HpiTracker::getResource(SaHpiResourceIdT rid) {
  ReadLocker locker(cacheLock);
  return resourceCache.value(rid);
}

QList<SaHpiResourceIdT> HpiTracker::getResourceIds() {
  ReadLocker locker(cacheLock);
  QList<SaHpiResourceIdT> ids;
  for (const TrackedResource* resource : qAsConst(resourceCache))
    if (resource->isValid()) ids.append(resource->getRid());
  return ids;
}

TrackedResource* HpiTracker::addResource(const SaHpiRptEntryT& rpt, bool walkRdrs) {
  const SaHpiResourceIdT rid = rpt.ResourceId;
  PANEL_DEBUG() << "adding/updating resource by rpt, rid: " << rid;
  TrackedResource* resource = getResource(rid);
  if (resource == nullptr) {
    auto* made = new TrackedResource(rpt);
    {
      WriteLocker locker(cacheLock);
      // The user-interface thread and the event thread may both add a
      // resource: the first record stored is the one whose instruments
      // screens hold, and stays the only one.
      TrackedResource*& slot = resourceCache[rid];
      if (slot == nullptr) slot = made;
      resource = slot;
    }
    if (resource != made) delete made;
  }

  WriteLocker locker(resource->lock);
  // Instruments cached before that the walk does not report again.
  QList<SaHpiUint32T> staleSensors;
  QList<SaHpiUint32T> staleControls;
  cachedNumbers(*resource, staleSensors, staleControls);
  resource->rpt = rpt;
  resource->valid = true;
  if (!walkRdrs) return resource;

  SaHpiEntryIdT current_rdr = SAHPI_FIRST_ENTRY;
  do {
    SaHpiEntryIdT next_rdr = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    const SaErrorT rv = HPI_CALL(saHpiRdrGet, rid, current_rdr, &next_rdr, &rdr);
    if (rv == SA_ERR_HPI_NOT_PRESENT) break;
    if (rv != SA_OK) {
      PANEL_DEBUG() << "resource " << rid << " unavailable, will be added later";
      locker.unlock();
      deleteResource(rid);
      return nullptr;
    }
    if (rdr.RdrType == SAHPI_SENSOR_RDR) {
      addHpiSensor(resource, rdr);
      staleSensors.removeOne(rdr.RdrTypeUnion.SensorRec.Num);
    } else if (rdr.RdrType == SAHPI_CTRL_RDR) {
      addHpiControl(resource, rdr);
      staleControls.removeOne(rdr.RdrTypeUnion.CtrlRec.Num);
    }
    current_rdr = next_rdr;
  } while (current_rdr != SAHPI_LAST_ENTRY);
  for (SaHpiUint32T num : qAsConst(staleSensors)) deleteHpiSensor(resource, num);
  for (SaHpiUint32T num : qAsConst(staleControls)) deleteHpiControl(resource, num);
  return resource;
}

TrackedResource* HpiTracker::addResourceById(SaHpiResourceIdT rid, bool walkRdrs) {
  PANEL_DEBUG() << "adding HPI resource by rid: " << rid;
  SaHpiRptEntryT rpt{};
  if (HPI_CALL(saHpiRptEntryGetByResourceId, rid, &rpt) == SA_OK) return addResource(rpt, walkRdrs);
  PANEL_DEBUG() << "resource not found";
  return nullptr;
}

int HpiTracker::syncAll() {
  PANEL_DEBUG() << "synchronizong all resources/sensors...";
  for (int walk = 1; walk <= kRptWalks; ++walk) {
    QList<SaHpiResourceIdT> known = getResourceIds();
    SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
    SaHpiEntryIdT asked;
    SaErrorT rv;
    for (;;) {
      asked = entry;
      SaHpiRptEntryT rpt{};
      rv = HPI_CALL(saHpiRptEntryGet, entry, &entry, &rpt);
      if (rv != SA_OK) break;
      if ((rpt.ResourceCapabilities & SAHPI_CAPABILITY_SENSOR) == 0) continue;
      addResource(rpt, walksRdrsOnSync(rpt.ResourceId));
      known.removeAll(rpt.ResourceId);
    }
    // The walk has reached the end of the table when the controller has no
    // entry at all or the client refuses the entry after the last one.
    const bool complete = (rv == SA_ERR_HPI_INVALID_PARAMS && asked == SAHPI_LAST_ENTRY) ||
                          (rv == SA_ERR_HPI_NOT_PRESENT && asked == SAHPI_FIRST_ENTRY);
    if (complete) {
      // Only a whole walk tells which cached resources are gone.
      for (SaHpiResourceIdT rid : qAsConst(known)) deleteResource(rid);
      break;
    }
    // An entry removed between two calls: the rest of the table is still
    // there, reached by a new walk.
    if (rv != SA_ERR_HPI_NOT_PRESENT || !hpiSession()->connected) break;
    PANEL_DEBUG() << "RPT entry " << asked << " is gone, walking the RPT again";
  }
  if (!hpiSession()->connected) {
    PANEL_DEBUG() << "synchronization failed, connection lost!";
    return -1;
  }
  WriteLocker locker(cacheLock);
  notSynchronized = false;
  return 0;
}

int HpiTracker::deleteResource(SaHpiResourceIdT rid) {
  PANEL_DEBUG() << "deleting resource " << rid;
  TrackedResource* resource = getResource(rid);
  if (resource == nullptr) {
    PANEL_DEBUG() << "resource not found";
    return -1;
  }
  WriteLocker locker(resource->lock);
  QList<SaHpiUint32T> sensors;
  QList<SaHpiUint32T> controls;
  cachedNumbers(*resource, sensors, controls);
  for (SaHpiUint32T num : qAsConst(sensors)) deleteHpiSensor(resource, num);
  for (SaHpiUint32T num : qAsConst(controls)) deleteHpiControl(resource, num);
  resource->valid = false;
  return 0;
}

HpiSensor* HpiTracker::getHpiSensor(SaHpiResourceIdT rid, SaHpiSensorNumT num) {
  return lookUp(rid, num, kSensorLookup);
}

HpiControl* HpiTracker::getHpiControl(SaHpiResourceIdT rid, SaHpiCtrlNumT num) {
  return lookUp(rid, num, kControlLookup);
}
