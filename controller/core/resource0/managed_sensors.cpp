// Managed-sensor registry: managed sensors, attach and detach, RDRs of
// resource 0, forwarded sensor calls, texts and persistence.
#include "controller/core/resource0/managed_sensors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "common/entity_path.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/config/config_store.h"
#include "controller/core/device/local_signal.h"

namespace {

// Maps a sensor number into the record id range 0x20000 to 0x2FFFF: sensor 5 becomes 0x20005.
// saHpiRdrGet both hands these ids out as "next" and compares incoming ids with them, so the two
// uses must share this function.
SaHpiEntryIdT SensorRecordId(uint32_t number) { return 0x20000u + (number % 65536u); }

// Nanoseconds since the epoch, cut down to whole microseconds: a tv_nsec of 123456789 contributes
// 123456000. The zeroed timespec means a failing clock_gettime yields 0 and not stack garbage.
int64_t WallClockMicroNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + (ts.tv_nsec / 1000) * 1000;
}

// Merges field by field: a threshold that `from` does not mark as supported leaves the stored one
// alone. Setting just UpMajor therefore keeps an earlier stored LowMinor, and the stored set
// builds up over several partial calls.
void CopyStoredThresholds(SaHpiSensorThresholdsT& to, const SaHpiSensorThresholdsT& from) {
  auto copy = [](SaHpiSensorReadingT& a, const SaHpiSensorReadingT& b) {
    if (b.IsSupported) a = b;
  };
  copy(to.LowCritical, from.LowCritical);
  copy(to.LowMajor, from.LowMajor);
  copy(to.LowMinor, from.LowMinor);
  copy(to.UpCritical, from.UpCritical);
  copy(to.UpMajor, from.UpMajor);
  copy(to.UpMinor, from.UpMinor);
  copy(to.PosThdHysteresis, from.PosThdHysteresis);
  copy(to.NegThdHysteresis, from.NegThdHysteresis);
}

// Truncates toward zero and clamps: 2.9 gives 2, -2.9 gives -2, 1e12 gives INT32_MAX, NaN gives 0.
// The tests must come before the cast, because converting an out-of-range double to an integer is
// undefined behaviour.
int32_t OffsetAsInt32(double offset) {
  if (std::isnan(offset)) return 0;
  double t = std::trunc(offset);
  if (t > static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (t < static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(t);
}

// A decimal integer as strtol reads it (leading blanks and sign, text after
// the digits ignored); false without digits or outside the 32-bit range.
bool ParseDecimalInt32(const std::string& text, int32_t* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol does not reset errno on success, so an old ERANGE left by an earlier call would make a
  // good number look out of range.
  errno = 0;
  long v = std::strtol(begin, &end, 10);
  // `end == begin` means no digits were read. The explicit 32-bit bounds are needed where long has
  // 64 bits, since strtol accepts 3000000000 there without ERANGE. On failure `*value` is left as
  // it was.
  if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// The low interface took per-state delays for the states in `mask`: the
// sensor's copy of them follows, and its delay count no longer applies.
void TakeStateDelays(cAmbSensor& s, uint32_t (&delays)[cAmbSensor::kStates], SaHpiUint16T mask,
                     const SaHpiUint32T* delaysMs) {
  // PropagateToLowSensor sends the count whenever it is non-zero and then skips the per-state
  // arrays, so it has to be zero for the delays stored below to take effect on a later attach.
  s.AssertionDelay = 0;
  s.DelaysSet = true;
  for (int i = 0; i < cAmbSensor::kStates; ++i) {
    // `delaysMs` is indexed by state number and is not packed: mask 0x0005 reads delaysMs[0] and
    // delaysMs[2]. Severities use the packed form instead, see ambHpiSensorStateSeveritySet.
    if (mask & (1u << i)) delays[i] = delaysMs[i];
  }
  s.RaiseCounters();
}

// The texts a user gives a sensor, as `r` stores them.
void StoredTextsToSensor(const cAmbManagedSensorConfig& r, cAmbSensor& s) {
  s.Name = r.Name;
  s.Description = r.Description;
  s.UserDefinedType = r.UserDefinedType;
  s.UserDefinedSubtype = r.UserDefinedSubtype;
  s.X = r.X;
  s.Y = r.Y;
  s.IsNumericZ = r.IsNumericZ;
  // Z has two forms: a number in ZNumber or free text in ZText, with IsNumericZ telling which one
  // is valid. The record holds both as text, so the numeric form must be parsed back here.
  if (r.IsNumericZ) {
    int32_t z = 0;
    if (ParseDecimalInt32(r.Z, &z)) {
      s.ZNumber = z;
    } else {
      // Not written by this controller: keep the text rather than lose it.
      s.IsNumericZ = false;
      s.ZText = r.Z;
    }
  } else {
    s.ZText = r.Z;
  }
}

// Everything `r` stores of a sensor: what a load gives it, and what a
// change whose save failed puts back.
void StoredToSensor(const cAmbManagedSensorConfig& r, cAmbSensor& s) {
  StoredTextsToSensor(r, s);
  // LowInterface and LowSession are not part of the record and stay untouched here. Callers must
  // bring them in line with the restored AttachState themselves, as UndoAttach, PostLoad and
  // ambHpiSensorDetach do.
  s.UniqueID = r.UniqueID;
  s.AttachState = r.AttachmentState;
  const cAmbSensorConfig& m = r.MappedSensor;
  s.Interface = m.Interface;
  s.ResourceId = m.ResourceId;
  s.SensorNumber = m.SensorNumber;
  s.Enabled = m.Enabled;
  s.EnabledSet = m.EnabledSet;
  s.EventsEnabled = m.EventsEnabled;
  s.EventsEnabledSet = m.EventsEnabledSet;
  s.AssertionMaskSet = m.AssertionMaskSet;
  s.AssertionMaskClear = m.AssertionMaskClear;
  s.DeassertionMaskSet = m.DeassertionMaskSet;
  s.DeassertionMaskClear = m.DeassertionMaskClear;
  s.Thresholds = m.Thresholds;
  s.PollingInterval = static_cast<uint32_t>(m.PollingInterval);
  s.PollingIntervalSet = m.PollingIntervalSet;
  s.AssertionDelay = static_cast<uint32_t>(m.AssertionDelay);
  // DelaysSet is derived, not read from the record: a non-zero count or any non-zero per-state
  // delay turns it on, while a record with all delays zero leaves it off and PropagateToLowSensor
  // then sends no delays.
  bool anyDelay = s.AssertionDelay != 0;
  for (int i = 0; i < cAmbSensor::kStates; ++i) {
    s.AssertionDelays[i] = static_cast<uint32_t>(m.AssertionDelays[i]);
    s.DeassertionDelays[i] = static_cast<uint32_t>(m.DeassertionDelays[i]);
    s.Severities[i] = static_cast<SaHpiSeverityT>(m.Severities[i]);
    if (s.AssertionDelays[i] != 0 || s.DeassertionDelays[i] != 0) anyDelay = true;
  }
  s.DelaysSet = anyDelay;
  s.SeveritiesMask = m.SeveritiesMask;
  s.Offset = m.Offset;
  s.SensorType = r.SensorType;
  s.NameFromSignal = r.NameFromSignal;
  s.EntityPath = r.EntityPath;
}

}  // namespace

// ---------------------------------------------------------------------------
// cAmbSensor

void cAmbSensor::OnReading(const SaHpiSensorReadingT& reading, SaHpiEventStateT state) {
  // Works on its own reference to the buffer and does not take the list lock, so ResetLogBuffer
  // can swap the buffer while a reading is being added without destroying it under this call.
  std::shared_ptr<cAmbSensorLogBuffer> buffer = LogBuffer();
  if (buffer) buffer->AddReading(&reading, &state);
  // Host points at the list's atomic m_host, not at a host, so a host that is set or cleared later
  // is seen by sensors that already exist. The value is loaded once so that the null test and the
  // call use the same pointer.
  if (Host != nullptr) {
    cAmbSensorListHost* host = Host->load();
    if (host != nullptr) host->HandleManagedSensorReading(Number, reading, state);
  }
}

// The mutex covers just the copy of the reference. Callers then use the buffer without it, kept
// alive by the shared_ptr they got.
std::shared_ptr<cAmbSensorLogBuffer> cAmbSensor::LogBuffer() {
  std::lock_guard<std::mutex> g(m_bufferMutex);
  return m_logBuffer;
}

// Replaces the buffer with an empty one, or with none when the sensor is not attached (state 2) or
// the capacity is 0. Attach must therefore set AttachState before calling this. The new buffer is
// allocated before the lock is taken, so a concurrent OnReading waits for no more than two pointer
// moves.
void cAmbSensor::ResetLogBuffer(uint32_t capacity) {
  std::shared_ptr<cAmbSensorLogBuffer> fresh;
  if (AttachState == 2 && capacity != 0) fresh = std::make_shared<cAmbSensorLogBuffer>(Number, capacity);
  std::shared_ptr<cAmbSensorLogBuffer> old;
  {
    std::lock_guard<std::mutex> g(m_bufferMutex);
    old = std::move(m_logBuffer);
    m_logBuffer = std::move(fresh);
  }
  // `old` is released here, outside the reference lock; a reading being
  // added to it keeps it alive through its own reference.
}

// Tells readers that the RDR view changed, both for this sensor (RdrUpdateCount) and for the whole
// registry. The registry counter is reached through a pointer that NewSensor sets; a sensor
// without one counts for itself alone.
void cAmbSensor::RaiseCounters() {
  ++RdrUpdateCount;
  if (RegistryUpdateCount != nullptr) ++*RegistryUpdateCount;
}

// Binds this entry to a low sensor. AttachState is 0 for a free entry, 1 for one waiting for its
// low sensor to return, and 2 for an attached one. Coming from 1, the stored settings are pushed
// down to the low sensor; coming from 0, the low sensor keeps the settings it has. The caller
// holds the list lock and saves the result.
SaErrorT cAmbSensor::Attach(cAmbLowInterface* lowInterface, SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                            SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr, uint32_t logCapacity) {
  // Must be read before AttachState is overwritten with 2, because it decides below whether stored
  // settings are pushed.
  const uint32_t previous = AttachState;
  LowInterface = lowInterface;
  LowSession = session;
  ResourceId = resourceId;
  SensorNumber = sensorNumber;
  AttachState = 2;
  Interface = lowInterface->GetName();
  // The entity path is the lasting identity of the low sensor: resource ids can change, and
  // PostLoad, OnResourceAdded and ambHpiSensorManage recognise the sensor by this path.
  EntityPath = rdr.Entity;
  ReadingSupported = rdr.RdrTypeUnion.SensorRec.DataFormat.IsSupported != SAHPI_FALSE;
  lowInterface->RegisterSensorCallback(session, resourceId, sensorNumber, this);
  // Name and type are taken from the RDR just when they are empty, so texts given by a user
  // survive a re-attach. Detach clears them, which lets the next low sensor supply its own.
  if (Name.empty()) Name = HpiTextBufferString(rdr.IdString);
  if (UserDefinedType.empty()) {
    const char* typeName = HpiSensorTypeName(rdr.RdrTypeUnion.SensorRec.Type);
    if (typeName != nullptr && *typeName != '\0') UserDefinedType = typeName;
  }
  // A sensor that was pending has settings from before its low sensor went away or before the
  // restart, so they are replayed now. PropagateToLowSensor needs LowInterface, LowSession and the
  // ids, all set above.
  if (previous == 1) {
    SaErrorT rv = PropagateToLowSensor(rdr);
    if (rv != SA_OK) return rv;
  }
  ResetLogBuffer(logCapacity);
  return SA_OK;
}

// Turns the entry back into a free one: texts, binding and entity path go, while the entry and its
// Number stay in the list, so ambHpiSensorManage can hand it to another low sensor. Nothing is
// saved here; ambHpiSensorDetach does that and can undo it.
void cAmbSensor::Detach() {
  Name.clear();
  Description.clear();
  UserDefinedType.clear();
  UserDefinedSubtype.clear();
  X.clear();
  Y.clear();
  ZText.clear();
  ZNumber = 0;
  // Has to run before ResourceId and SensorNumber are zeroed, since they tell the low interface
  // which registration to drop. A pending sensor has no LowInterface and skips this.
  if (LowInterface != nullptr) LowInterface->UnregisterSensorCallback(0, ResourceId, SensorNumber, this);
  LowInterface = nullptr;
  Interface.clear();
  ResourceId = 0;
  SensorNumber = 0;
  AttachState = 0;
  EntityPath = SaHpiEntityPathT{};
}

// Replays the stored settings on the low sensor, group by group. A group is sent when the user has
// set it and the RDR says the sensor allows it. A failing group is logged and the remaining ones
// are still tried; the return value is the error of the last group that failed, or SA_OK when none
// did.
SaErrorT cAmbSensor::PropagateToLowSensor(const SaHpiRdrT& rdr) {
  eal_log(EAL_ZONE_INFO, "cAmbSensor::PropagateToLowSensor invoked for sensor %d\n", static_cast<int>(Number));
  if (LowInterface == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  cAmbLowInterface* li = LowInterface;
  const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
  // True for a sensor with thresholds that can be read or written. It selects between two
  // exclusive groups below: delays go to such sensors, state severities to the others.
  const bool thresholdAccessible =
      rec.ThresholdDefn.IsAccessible && (rec.ThresholdDefn.ReadThold != 0 || rec.ThresholdDefn.WriteThold != 0);
  const int n = static_cast<int>(Number);
  SaErrorT result = SA_OK;
  SaErrorT rv;

  // Writing needs more than `thresholdAccessible`: a sensor whose thresholds can be read but not
  // written must not get this call.
  if (rec.ThresholdDefn.IsAccessible && rec.ThresholdDefn.WriteThold != 0 && AnyThresholdStored(Thresholds)) {
    rv = li->saHpiSensorThresholdsSet(LowSession, ResourceId, SensorNumber, &Thresholds);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set thresholds/hysteresis, err=%d",
              n, rv);
      result = rv;
    }
  }
  // Masks can be changed just when event control is per event. The set and clear masks go in two
  // calls, one adding and one removing; saHpiSensorEventMasksSet moves a bit from one to the
  // other, so the second call does not take back what the first one did.
  if (rec.EventCtrl == SAHPI_SEC_PER_EVENT) {
    if (AssertionMaskSet != 0 || DeassertionMaskSet != 0) {
      rv = li->saHpiSensorEventMasksSet(LowSession, ResourceId, SensorNumber, SAHPI_SENS_ADD_EVENTS_TO_MASKS,
                                        AssertionMaskSet, DeassertionMaskSet);
      if (rv != SA_OK) {
        eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set assert/deassert masks, err=%d",
                n, rv);
        result = rv;
      }
    }
    if (AssertionMaskClear != 0 || DeassertionMaskClear != 0) {
      rv = li->saHpiSensorEventMasksSet(LowSession, ResourceId, SensorNumber, SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS,
                                        AssertionMaskClear, DeassertionMaskClear);
      if (rv != SA_OK) {
        eal_log(EAL_ZONE_ERROR,
                "cAmbSensor::PropagateToLowSensor sensor %d: failed to clear assert/deassert masks, err=%d", n, rv);
        result = rv;
      }
    }
  }
  // Wider than the mask condition above: a sensor with read-only masks still lets its events be
  // switched on and off as a whole.
  if (EventsEnabledSet && (rec.EventCtrl == SAHPI_SEC_PER_EVENT || rec.EventCtrl == SAHPI_SEC_READ_ONLY_MASKS)) {
    rv = li->saHpiSensorEventEnableSet(LowSession, ResourceId, SensorNumber, EventsEnabled ? SAHPI_TRUE : SAHPI_FALSE);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set events enable, err=%d", n, rv);
      result = rv;
    }
  }
  if (EnabledSet && rec.EnableCtrl) {
    rv = li->saHpiSensorEnableSet(LowSession, ResourceId, SensorNumber, Enabled ? SAHPI_TRUE : SAHPI_FALSE);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set sensor enable, err=%d", n, rv);
      result = rv;
    }
  }
  if (PollingIntervalSet) {
    rv = li->ambHpiSensorPollIntervalSet(LowSession, ResourceId, SensorNumber, PollingInterval);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set polling interval, err=%d", n,
              rv);
      result = rv;
    }
  }
  if (DelaysSet && thresholdAccessible) {
    // The delay count and the per-state delays exclude each other, and a non-zero count wins. The
    // setters keep to this by zeroing the other form.
    if (AssertionDelay != 0) {
      rv = li->ambHpiSensorAssertionDelayCountSet(LowSession, ResourceId, SensorNumber, AssertionDelay);
    } else {
      // The full mask sends the whole array, zeros included, so delays the low sensor had for
      // other states are replaced too. The deassertion delays follow just when the assertion
      // delays were accepted.
      rv = li->ambHpiSensorAssertionDelaySet(LowSession, ResourceId, SensorNumber, 0xFFFF, AssertionDelays);
      if (rv == SA_OK) {
        rv = li->ambHpiSensorDeassertionDelaySet(LowSession, ResourceId, SensorNumber, 0xFFFF, DeassertionDelays);
      }
    }
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set assertion delay, err=%d", n,
              rv);
      result = rv;
    }
  }
  if (SeveritiesMask != 0 && !thresholdAccessible) {
    // The low interface takes one severity per set mask bit, ascending.
    SaHpiSeverityT packed[kStates] = {};
    // `k` counts the set bits seen so far. For SeveritiesMask 0x0012, states 1 and 4, packed[0]
    // gets Severities[1] and packed[1] gets Severities[4].
    int k = 0;
    for (int i = 0; i < kStates; ++i) {
      if (SeveritiesMask & (1u << i)) packed[k++] = Severities[i];
    }
    rv = li->ambHpiSensorStateSeveritySet(LowSession, ResourceId, SensorNumber, SeveritiesMask, packed);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensor::PropagateToLowSensor sensor %d: failed to set event state severities, err=%d",
              n, rv);
      result = rv;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// cAmbSensorList: life cycle

cAmbSensorList::cAmbSensorList(cAmbConfig* config) : m_config(config) {
  // Describes resource 0, under which the managed sensors appear. The entity path is system
  // chassis 1 closed by a ROOT element, and SensorRdr writes this same path into the RDRs it hands
  // out.
  m_resourceEntry.ResourceInfo.FirmwareMajorRev = 1;
  m_resourceEntry.ResourceInfo.FirmwareMinorRev = 0;
  m_resourceEntry.ResourceEntity.Entry[0].EntityType = SAHPI_ENT_SYSTEM_CHASSIS;
  m_resourceEntry.ResourceEntity.Entry[0].EntityLocation = 1;
  m_resourceEntry.ResourceEntity.Entry[1].EntityType = SAHPI_ENT_ROOT;
  m_resourceEntry.ResourceEntity.Entry[1].EntityLocation = 0;
  m_resourceEntry.ResourceCapabilities = 0x4000000B;
  AmbSetTextBuffer(m_resourceEntry.ResourceTag, "Managed Sensors");
  // A copy of the tag as built here, kept apart from the one in m_resourceEntry.
  m_defaultTag = m_resourceEntry.ResourceTag;
}

cAmbSensorList::~cAmbSensorList() = default;

// The configuration given to the constructor, or the process-wide one when that was null. Users of
// its ManagedSensors section hold cAmbConfig::Mutex() as well, as Load and Save do.
cAmbConfig& cAmbSensorList::Config() { return m_config != nullptr ? *m_config : g_AmbConfig; }

// Creates an entry wired to this list but not yet in it: the caller pushes it to m_sensors and
// keeps m_highestNumber up to date. The sensor keeps raw pointers to m_updateCount and m_host, so
// it must not use them after the list is gone.
std::shared_ptr<cAmbSensor> cAmbSensorList::NewSensor(uint32_t number) {
  std::shared_ptr<cAmbSensor> s = cAmbSensor::Create();
  s->Number = number;
  s->RegistryUpdateCount = &m_updateCount;
  s->Host = &m_host;
  return s;
}

// Low interfaces hold the raw sensor pointer that Attach registered. Dropping the registrations
// must come before the entries are released, which is why Load calls this ahead of clearing the
// list.
void cAmbSensorList::UnregisterCallbacks() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (const auto& s : m_sensors) {
    if (s->AttachState == 2 && s->LowInterface != nullptr) {
      s->LowInterface->UnregisterSensorCallback(0, s->ResourceId, s->SensorNumber, s.get());
    }
  }
}

// The inverse of StoredToSensor: a persistent field added to one must be added to the other, or it
// is lost on reload and on undo. The low interface is kept by name, because its pointer and
// session mean nothing after a restart.
void cAmbSensorList::SensorToConfig(const cAmbSensor& s, cAmbManagedSensorConfig& r) const {
  // Starts from a blank record, so nothing of what `r` held before remains, for instance when Save
  // reuses the slots of the configuration vector.
  r = cAmbManagedSensorConfig{};
  r.Number = s.Number;
  r.Name = s.Name;
  r.Description = s.Description;
  r.UserDefinedType = s.UserDefinedType;
  r.UserDefinedSubtype = s.UserDefinedSubtype;
  r.UniqueID = s.UniqueID;
  r.AttachmentState = s.AttachState;
  cAmbSensorConfig& m = r.MappedSensor;
  m.Interface = s.Interface;
  m.ResourceId = s.ResourceId;
  m.SensorNumber = s.SensorNumber;
  m.Enabled = s.Enabled;
  m.EnabledSet = s.EnabledSet;
  m.EventsEnabled = s.EventsEnabled;
  m.EventsEnabledSet = s.EventsEnabledSet;
  m.AssertionMaskSet = s.AssertionMaskSet;
  m.AssertionMaskClear = s.AssertionMaskClear;
  m.DeassertionMaskSet = s.DeassertionMaskSet;
  m.DeassertionMaskClear = s.DeassertionMaskClear;
  m.Thresholds = s.Thresholds;
  m.PollingInterval = static_cast<int32_t>(s.PollingInterval);
  m.PollingIntervalSet = s.PollingIntervalSet;
  m.AssertionDelay = static_cast<int32_t>(s.AssertionDelay);
  for (int i = 0; i < cAmbSensor::kStates; ++i) {
    m.AssertionDelays[i] = static_cast<int32_t>(s.AssertionDelays[i]);
    m.DeassertionDelays[i] = static_cast<int32_t>(s.DeassertionDelays[i]);
    m.Severities[i] = static_cast<int32_t>(s.Severities[i]);
  }
  m.SeveritiesMask = s.SeveritiesMask;
  m.Offset = s.Offset;
  r.SensorType = s.SensorType;
  r.X = s.X;
  r.Y = s.Y;
  // Both forms of Z are stored as text, with IsNumericZ beside them: ZNumber 12 becomes "12" and
  // is parsed back by StoredTextsToSensor.
  r.Z = s.IsNumericZ ? std::to_string(s.ZNumber) : s.ZText;
  r.IsNumericZ = s.IsNumericZ;
  r.NameFromSignal = s.NameFromSignal;
  r.EntityPath = s.EntityPath;
}

// The sensor comes back with the stored AttachState but no LowInterface, so it is not usable for
// forwarded calls until PostLoad has resolved it.
std::shared_ptr<cAmbSensor> cAmbSensorList::SensorFromConfig(const cAmbManagedSensorConfig& r) {
  std::shared_ptr<cAmbSensor> s = NewSensor(r.Number);
  StoredToSensor(r, *s);
  return s;
}

// Replaces the whole list with the stored records and then looks for their low sensors. With no
// records it returns false, and the previous entries are gone by then.
bool cAmbSensorList::Load() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  UnregisterCallbacks();
  m_sensors.clear();
  m_highestNumber = 0;
  std::vector<cAmbManagedSensorConfig> records;
  {
    // The records are copied so that the configuration mutex is released before PostLoad calls
    // into low interfaces. The order, list lock first and configuration mutex second, is the same
    // as in Save and must stay so to avoid a deadlock.
    std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
    records = Config().ManagedSensors;
  }
  for (const auto& r : records) {
    m_sensors.push_back(SensorFromConfig(r));
    // The maximum, not the number of records: with records 2 and 7 the next new sensor is 8, so no
    // number is given twice.
    m_highestNumber = std::max(m_highestNumber, r.Number);
  }
  if (m_sensors.empty()) {
    eal_log(EAL_ZONE_ERROR, "Loading sensor list from config: %d items loaded\n", 0);
    return false;
  }
  eal_log(EAL_ZONE_INFO, "Loading sensor list from config: %d items loaded\n", static_cast<int>(m_sensors.size()));
  PostLoad();
  return true;
}

// Resolves an interface name to its object and session, returning non-zero when found. With a
// host, the host alone decides; without one, the local subsystems are searched and session 1 is
// used.
int cAmbSensorList::FindLowInterface(const std::string& name, cAmbLowInterface** lowInterface,
                                     SaHpiSessionIdT* session) {
  cAmbSensorListHost* host = m_host.load();
  if (host != nullptr) return host->FindLowInterfaceByName(name, lowInterface, session);
  cAmbLocalSubsystem* sub = cAmbLocalSubsystem::FindByName(name);
  if (sub == nullptr) return 0;
  *lowInterface = sub;
  *session = 1;
  return 1;
}

// Finds the low sensor of each entry that is not free, in three attempts: the stored resource and
// sensor number, then a unique sensor with the stored entity path, then a resource with that path
// holding the same sensor number. An entry that matches nothing stays pending, and OnResourceAdded
// can attach it later.
void cAmbSensorList::PostLoad() {
  cAmbSensorListHost* host = m_host.load();
  const int globalHeld = host != nullptr ? host->IsGlobalLockHeld() : 0;
  eal_log(EAL_ZONE_INFO, "cAmbSensorList::PostLoad: Global lock=%d, sensor list lock=%d\n", globalHeld,
          m_lock.Owner() == static_cast<int>(gettid()) ? 1 : 0);
  // Taken after the log line above, which reports whether the caller already held it. The lock is
  // recursive, so Load may call this while holding it.
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (const auto& sp : m_sensors) {
    cAmbSensor& s = *sp;
    if (s.AttachState == 0) continue;
    // A stored state of 2 says what was true before the restart, not now. Setting 1 makes Attach
    // see a pending sensor and push the stored settings, and it is the state left behind when no
    // match is found.
    s.AttachState = 1;
    s.LowInterface = nullptr;
    const int n = static_cast<int>(s.Number);
    cAmbLowInterface* li = nullptr;
    SaHpiSessionIdT session = 0;
    if (!FindLowInterface(s.Interface, &li, &session) || li == nullptr) {
      eal_log(EAL_ZONE_ERROR, "cAmbSensorList::PostLoad: sensor %d: failed to find low interface by name: if=%s\n", n,
              s.Interface.c_str());
      continue;
    }
    SaHpiRdrT rdr{};
    SaErrorT rv = li->saHpiRdrGetByInstrumentId(session, s.ResourceId, SAHPI_SENSOR_RDR, s.SensorNumber, &rdr);
    // The ids alone are not enough: after a restart the same resource id and number may belong to
    // another sensor, so the entity path of the RDR must agree with the stored one.
    if (rv == SA_OK && CompareEntityPaths(&rdr.Entity, &s.EntityPath)) {
      eal_log(EAL_ZONE_INFO, "cAmbSensorList::PostLoad: sensor %d: attached to if=%s, res=%d, sensor=%d\n", n,
              s.Interface.c_str(), static_cast<int>(s.ResourceId), static_cast<int>(s.SensorNumber));
      s.Attach(li, session, s.ResourceId, s.SensorNumber, rdr, m_logCapacity);
      continue;
    }
    // Second attempt: the sensor may have moved to other ids. The search by entity path starts at
    // the first entry and leaves `instance` as a cursor for going on.
    SaHpiUint32T instance = SAHPI_FIRST_ENTRY;
    SaHpiResourceIdT rid = 0;
    SaHpiInstrumentIdT instrument = 0;
    SaHpiUint32T rptCount = 0;
    rv = li->saHpiGetIdByEntityPath(session, s.EntityPath, SAHPI_SENSOR_RDR, &instance, &rid, &instrument, &rptCount);
    bool unique = rv == SA_OK && instance == SAHPI_LAST_ENTRY;
    if (rv == SA_OK && !unique) {
      // The cursor may point past the last match: unique when nothing follows.
      SaHpiResourceIdT rid2 = 0;
      SaHpiInstrumentIdT instrument2 = 0;
      // Goes on from the cursor of the first hit. Separate output variables keep the first match
      // in `rid` and `instrument`; a second hit makes the path ambiguous, and the entry is then
      // not bound by path alone.
      unique = li->saHpiGetIdByEntityPath(session, s.EntityPath, SAHPI_SENSOR_RDR, &instance, &rid2, &instrument2,
                                          &rptCount) != SA_OK;
    }
    if (unique) {
      eal_log(EAL_ZONE_INFO,
              "cAmbSensorList::PostLoad: sensor %d: found a different sensor: res=%d, sensor=%d; instead of if=%s, "
              "res=%d, sensor=%d\n",
              n, static_cast<int>(rid), static_cast<int>(instrument), s.Interface.c_str(),
              static_cast<int>(s.ResourceId), static_cast<int>(s.SensorNumber));
      rv = li->saHpiRdrGetByInstrumentId(session, rid, SAHPI_SENSOR_RDR, instrument, &rdr);
      // The path is unique, so this candidate is the final choice: if its RDR cannot be read, the
      // sensor stays pending and the third attempt is not made.
      if (rv == SA_OK) {
        s.Attach(li, session, rid, instrument, rdr, m_logCapacity);
      } else {
        eal_log(EAL_ZONE_ERROR,
                "cAmbSensorList::PostLoad: sensor %d: failed to read RDR (err=%d) for the candidate sensor: res=%d, "
                "sensor=%d; instead of if=%s, res=%d, sensor=%d\n",
                n, rv, static_cast<int>(rid), static_cast<int>(instrument), s.Interface.c_str(),
                static_cast<int>(s.ResourceId), static_cast<int>(s.SensorNumber));
      }
      continue;
    }
    // Third attempt: several sensors share the path or none was found, so look for a resource with
    // that path and expect the sensor under its old number there. The RDR's path is checked again
    // before attaching.
    instance = SAHPI_FIRST_ENTRY;
    rv = li->saHpiGetIdByEntityPath(session, s.EntityPath, SAHPI_NO_RECORD, &instance, &rid, &instrument, &rptCount);
    if (rv == SA_OK &&
        li->saHpiRdrGetByInstrumentId(session, rid, SAHPI_SENSOR_RDR, s.SensorNumber, &rdr) == SA_OK &&
        CompareEntityPaths(&rdr.Entity, &s.EntityPath)) {
      eal_log(EAL_ZONE_INFO,
              "cAmbSensorList::PostLoad: sensor %d: found a different resource: res=%d; instead of if=%s, res=%d, "
              "sensor=%d\n",
              n, static_cast<int>(rid), s.Interface.c_str(), static_cast<int>(s.ResourceId),
              static_cast<int>(s.SensorNumber));
      s.Attach(li, session, rid, s.SensorNumber, rdr, m_logCapacity);
      continue;
    }
    eal_log(EAL_ZONE_ERROR, "cAmbSensorList::PostLoad: sensor %d: failed to find a match on if=%s, attach pending\n",
            n, s.Interface.c_str());
  }
}

// Writes the whole list into the configuration section and then to the file. Returns false when
// the file could not be written. The sensors themselves are not rolled back here; that is up to
// the caller, with a snapshot from Stored.
bool cAmbSensorList::Save() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  cAmbConfig& cfg = Config();
  std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
  // Kept because the section is overwritten in place before it is known whether the file can be
  // written.
  std::vector<cAmbManagedSensorConfig> before = cfg.ManagedSensors;
  cfg.ManagedSensors.resize(m_sensors.size());
  for (size_t i = 0; i < m_sensors.size(); ++i) SensorToConfig(*m_sensors[i], cfg.ManagedSensors[i]);
  if (cfg.SaveManagedSensors()) return true;
  // The file keeps what it held: so does its section in memory.
  cfg.ManagedSensors = std::move(before);
  return false;
}

// Common end of the text setters. The caller has already changed the texts and passes the snapshot
// taken before that. If saving fails the old texts return and the counters stay, so readers do not
// see a change that was not kept.
SaErrorT cAmbSensorList::SaveTexts(cAmbSensor& s, const cAmbManagedSensorConfig& before) {
  if (!Save()) {
    StoredTextsToSensor(before, s);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  s.RaiseCounters();
  return SA_OK;
}

// Snapshot of a sensor in record form. It must be taken before the change it is meant to undo, and
// it does not include LowInterface or LowSession.
cAmbManagedSensorConfig cAmbSensorList::Stored(const cAmbSensor& s) const {
  cAmbManagedSensorConfig r;
  SensorToConfig(s, r);
  return r;
}

// ---------------------------------------------------------------------------
// Lookups

std::vector<std::shared_ptr<cAmbSensor>> cAmbSensorList::Sensors() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  return m_sensors;
}

// Finds an entry in any attach state. Use FindAttached before touching LowInterface, which is null
// for pending and free entries.
std::shared_ptr<cAmbSensor> cAmbSensorList::FindByNumber(uint32_t number) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (const auto& s : m_sensors) {
    if (s->Number == number) return s;
  }
  return nullptr;
}

// Takes no lock itself: the caller must hold m_lock, and keep it for as long as it relies on
// LowInterface staying non-null.
std::shared_ptr<cAmbSensor> cAmbSensorList::FindAttached(uint32_t number) {
  for (const auto& s : m_sensors) {
    if (s->Number == number && s->AttachState == 2 && s->LowInterface != nullptr) return s;
  }
  return nullptr;
}

uint32_t cAmbSensorList::HighestNumber() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  return m_highestNumber;
}

SaHpiRptEntryT cAmbSensorList::ResourceEntry() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  return m_resourceEntry;
}

uint32_t cAmbSensorList::LogCapacity() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  return m_logCapacity;
}

// Affects later attaches, where the value is passed to Attach. Buffers that exist already keep
// their size.
void cAmbSensorList::SetLogCapacity(uint32_t capacity) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  m_logCapacity = capacity;
}

// The state test matters: a pending entry still carries its old ResourceId and SensorNumber, which
// may by now belong to a different low sensor.
std::shared_ptr<cAmbSensor> cAmbSensorList::FindByLowSensor(cAmbLowInterface* lowInterface,
                                                            SaHpiResourceIdT resourceId,
                                                            SaHpiSensorNumT sensorNumber) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (const auto& s : m_sensors) {
    if (s->AttachState == 2 && s->LowInterface == lowInterface && s->ResourceId == resourceId &&
        s->SensorNumber == sensorNumber) {
      return s;
    }
  }
  return nullptr;
}

// Returns 1 when the low sensor is managed and 0 when it is not; `*number` is written just in the
// first case and may be null.
int cAmbSensorList::FindManagedSensorNumber(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                                            SaHpiSensorNumT sensorNumber, uint32_t* number) {
  std::shared_ptr<cAmbSensor> s = FindByLowSensor(lowInterface, resourceId, sensorNumber);
  if (!s) return 0;
  if (number != nullptr) *number = s->Number;
  return 1;
}

uint32_t cAmbSensorList::ambHpiInstrumentCountGet() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  uint32_t count = 0;
  for (const auto& s : m_sensors) {
    if (s->AttachState == 2) ++count;
  }
  return count;
}

// Announces that resource 0 changed. The RDR and RPT arguments are blank, so a receiver learns
// that something changed and must read the details itself. Without a sink nothing is sent.
void cAmbSensorList::PostResourceUpdated(cAmbSensorListEventSink* events) {
  if (events == nullptr) return;
  SaHpiEventT event{};
  event.Source = 0;
  event.EventType = SAHPI_ET_RESOURCE;
  event.Severity = SAHPI_INFORMATIONAL;
  event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_UPDATED;
  event.Timestamp = WallClockMicroNs();
  SaHpiRdrT rdr{};
  SaHpiRptEntryT rpt{};
  events->PostEvent(event, &rdr, &rpt);
}

// ---------------------------------------------------------------------------
// Resource changes

void cAmbSensorList::OnResourceAdded(SaHpiSessionIdT session, cAmbLowInterface* lowInterface,
                                     SaHpiResourceIdT resourceId, const SaHpiEntityPathT& entityPath,
                                     cAmbSensorListEventSink* events) {
  if (lowInterface == nullptr) return;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  const std::string name = lowInterface->GetName();
  eal_log(EAL_ZONE_INFO, "cAmbSensorList::OnResourceAdded: if=%s, res=%d\n", name.c_str(),
          static_cast<int>(resourceId));
  bool attached = false;
  for (const auto& sp : m_sensors) {
    cAmbSensor& s = *sp;
    // Considers pending sensors that were last bound to an interface of this name. Names are
    // compared, not pointers, since LowInterface was cleared when the sensor became pending.
    if (s.AttachState != 1 || s.Interface != name) continue;
    const int n = static_cast<int>(s.Number);
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::OnResourceAdded: sensor %d, my epath=%s, res epath=%s\n", n,
            FormatEntityPathRootFirst(&s.EntityPath).c_str(), FormatEntityPathRootFirst(&entityPath).c_str());
    int depth = 0;
    // The path test needs no call to the low interface, so RDRs are read just for sensors whose
    // path is related to that of the new resource. `depth` is required by the call but not used.
    if (!IsAncestorEntityPath(&s.EntityPath, &entityPath, &depth)) continue;
    SaHpiRdrT rdr{};
    SaErrorT rv = lowInterface->saHpiRdrGetByInstrumentId(session, resourceId, SAHPI_SENSOR_RDR, s.SensorNumber, &rdr);
    // A sensor with the same number may exist on the new resource and still be a different one, so
    // its own entity path has to match the stored path before it is bound.
    if (rv != SA_OK || !CompareEntityPaths(&rdr.Entity, &s.EntityPath)) {
      eal_log(EAL_ZONE_INFO,
              "cAmbSensorList::OnResourceAdded: sensor %d: failed to find a match on if=%s, attach pending\n", n,
              name.c_str());
      continue;
    }
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::OnResourceAdded: sensor %d: attached to if=%s, res=%d, sensor=%d\n", n,
            name.c_str(), static_cast<int>(resourceId), static_cast<int>(s.SensorNumber));
    // The new resource id replaces the stored one. The state was 1, so Attach also pushes the
    // stored settings to the returned sensor.
    s.Attach(lowInterface, session, resourceId, s.SensorNumber, rdr, m_logCapacity);
    attached = true;
  }
  // One event covers the whole pass, however many sensors were attached.
  if (attached) PostResourceUpdated(events);
  eal_log(EAL_ZONE_INFO, "cAmbSensorList::OnResourceAdded: exit\n");
}

// Moves the attached sensors of this resource to pending. Interface name, sensor number, entity
// path and all settings stay, because OnResourceAdded needs them to recognise the sensor and
// restore it when the resource returns.
void cAmbSensorList::OnResourceDeleted(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                                       cAmbSensorListEventSink* events) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  bool changed = false;
  for (const auto& s : m_sensors) {
    if (s->AttachState == 2 && s->LowInterface == lowInterface && s->ResourceId == resourceId) {
      eal_log(EAL_ZONE_INFO, "cAmbSensorList::OnResourceDeleted: Moving sensor %d to attach_ending state\n",
              static_cast<int>(s->Number));
      s->AttachState = 1;
      s->LowInterface = nullptr;
      changed = true;
    }
  }
  if (changed) PostResourceUpdated(events);
}

void cAmbSensorList::OnSensorAdded(cAmbLowInterface* lowInterface, SaHpiSessionIdT session,
                                   SaHpiResourceIdT resourceId, SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr,
                                   bool create, cAmbSensorListEventSink* events) {
  if (lowInterface == nullptr) return;
  eal_log(EAL_ZONE_INFO, "On Sensor added: if=%s, res=%d, sensor=%d\n", lowInterface->GetName(),
          static_cast<int>(resourceId), static_cast<int>(sensorNumber));
  // ambHpiSensorManage reports the number through this, but neither it nor the result goes any
  // further: a low sensor that is not managed, with `create` false, is simply passed over.
  uint32_t number = 0;
  ambHpiSensorManage(lowInterface, session, resourceId, sensorNumber, rdr, create, &number, events);
}

void cAmbSensorList::OnSensorDeleted(cAmbLowInterface* lowInterface, SaHpiResourceIdT resourceId,
                                     SaHpiSensorNumT sensorNumber) {
  if (lowInterface == nullptr) return;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  eal_log(EAL_ZONE_INFO, "On Sensor deleted: if=%s, res=%d, sensor=%d\n", lowInterface->GetName(),
          static_cast<int>(resourceId), static_cast<int>(sensorNumber));
  // Searches under the lock already held, which works because it is recursive. The local
  // shared_ptr keeps the entry alive for the lines below.
  std::shared_ptr<cAmbSensor> s = FindByLowSensor(lowInterface, resourceId, sensorNumber);
  if (s) {
    eal_log(EAL_ZONE_INFO, "Detaching sensor %d\n", static_cast<int>(s->Number));
    // Pending, not free: the number, texts and settings wait for the low sensor to come back, and
    // ambHpiSensorManage finds the entry again by its entity path.
    s->AttachState = 1;
    s->LowInterface = nullptr;
  }
}

void cAmbSensorList::Dump() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  eal_log(EAL_ZONE_INFO, "Sensor list dump: %zd sensors\n", static_cast<ssize_t>(m_sensors.size()));
  for (const auto& s : m_sensors) {
    // The format uses numbered arguments, so the interface name (3) prints before the pointer (2).
    // Adding or moving an argument means renumbering the format string too.
    eal_log(EAL_ZONE_INFO, "Sensor %1$d: attached to \"%3$s\" (%2$p), %4$d, %5$d; name=%6$s, type=%7$s\n",
            static_cast<int>(s->Number), static_cast<void*>(s->LowInterface), s->Interface.c_str(),
            static_cast<int>(s->ResourceId), static_cast<int>(s->SensorNumber), s->Name.c_str(),
            s->UserDefinedType.c_str());
  }
}

// ---------------------------------------------------------------------------
// Managing

SaErrorT cAmbSensorList::ambHpiSensorManage(cAmbLowInterface* lowInterface, SaHpiSessionIdT session,
                                            SaHpiResourceIdT resourceId, SaHpiSensorNumT sensorNumber,
                                            const SaHpiRdrT& rdr, bool create, uint32_t* number,
                                            cAmbSensorListEventSink* events) {
  // Puts a low sensor under management and picks the entry for it: one already attached to it,
  // else a pending one with the same entity path, else, if `create` allows, the first free entry
  // or a new one with the next number. The list, the saved configuration and the event follow in
  // that order.
  if (lowInterface == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  std::shared_ptr<cAmbSensor> pending;
  std::shared_ptr<cAmbSensor> freeOne;
  for (const auto& s : m_sensors) {
    if (s->AttachState == 2 && s->LowInterface == lowInterface && s->ResourceId == resourceId &&
        s->SensorNumber == sensorNumber) {
      // Already managed: the number is reported and nothing is saved or announced, so repeated
      // calls are harmless.
      if (number != nullptr) *number = s->Number;
      return SA_OK;
    }
    // Just remembered, not taken at once, because a later entry may turn out to be attached to
    // this very sensor and must win. The first match in list order is kept.
    if (s->LowInterface == nullptr && s->AttachState == 1 && !pending &&
        CompareEntityPaths(&s->EntityPath, &rdr.Entity)) {
      pending = s;
    }
    if (s->LowInterface == nullptr && s->AttachState == 0 && !freeOne) freeOne = s;
  }
  std::shared_ptr<cAmbSensor> target;
  // Size and highest number before a possible append, so that UndoAttach can tell whether an entry
  // was added and remove it.
  const size_t count = m_sensors.size();
  const uint32_t highest = m_highestNumber;
  if (pending) {
    target = pending;
  } else if (!create) {
    // Without `create`, returning sensors are re-attached but unknown ones are refused.
    return SA_ERR_HPI_INVALID_STATE;
  } else if (freeOne) {
    target = freeOne;
  } else {
    target = NewSensor(++m_highestNumber);
    m_sensors.push_back(target);
    ++m_updateCount;
  }
  // Taken after the entry is chosen and before Attach changes it. For a new entry it holds the
  // blank state.
  const cAmbManagedSensorConfig before = Stored(*target);
  target->Attach(lowInterface, session, resourceId, sensorNumber, rdr, m_logCapacity);
  if (!Save()) {
    UndoAttach(*target, before, count, highest);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (number != nullptr) *number = target->Number;
  PostResourceUpdated(events);
  return SA_OK;
}

SaErrorT cAmbSensorList::ambHpiSensorAttach(uint32_t number, cAmbLowInterface* lowInterface,
                                            SaHpiSessionIdT session, SaHpiResourceIdT resourceId,
                                            SaHpiSensorNumT sensorNumber, const SaHpiRdrT& rdr,
                                            cAmbSensorListEventSink* events) {
  if (lowInterface == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  std::shared_ptr<cAmbSensor> existing;
  for (const auto& s : m_sensors) {
    // A low sensor may be attached under one number at a time; a second managed sensor for it is
    // refused. An entry with the requested number itself is judged by its state below.
    if (s->Number != number && s->AttachState == 2 && s->LowInterface == lowInterface &&
        s->ResourceId == resourceId && s->SensorNumber == sensorNumber) {
      return SA_ERR_HPI_INVALID_STATE;
    }
    if (s->Number == number && !existing) existing = s;
  }
  const size_t count = m_sensors.size();
  const uint32_t highest = m_highestNumber;
  cAmbManagedSensorConfig before;
  if (existing) {
    // Just a free entry can be attached by number. A pending one still belongs to its missing low
    // sensor and has to be detached first.
    if (existing->AttachState != 0) return SA_ERR_HPI_INVALID_STATE;
    before = Stored(*existing);
    existing->Attach(lowInterface, session, resourceId, sensorNumber, rdr, m_logCapacity);
  } else {
    // Numbers above 1000 keep the registry small; 0 and holes below the
    // highest number name no sensor.
    if (number > kMaxAttachNumber || number <= m_highestNumber) return SA_ERR_HPI_INVALID_PARAMS;
    // Fills the gap so that numbers stay consecutive: with highest 3 and number 6, entries 4, 5
    // and 6 are created. `existing` ends up as the last one, 6, which alone is attached.
    while (m_highestNumber < number) {
      std::shared_ptr<cAmbSensor> s = NewSensor(++m_highestNumber);
      m_sensors.push_back(s);
      ++m_updateCount;
      existing = s;
    }
    existing->Attach(lowInterface, session, resourceId, sensorNumber, rdr, m_logCapacity);
  }
  if (!Save()) {
    // For a newly made entry `before` is still a blank record, which does no harm, as UndoAttach
    // drops the added entries from the list.
    UndoAttach(*existing, before, count, highest);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  PostResourceUpdated(events);
  return SA_OK;
}

// Takes back an Attach whose save failed. `s` may be one of the entries dropped at the end, so the
// caller must hold its own shared_ptr to it.
void cAmbSensorList::UndoAttach(cAmbSensor& s, const cAmbManagedSensorConfig& before, size_t count,
                                uint32_t highest) {
  // Must come before StoredToSensor, which puts the old ids back: the registration to remove was
  // made under the new ones.
  if (s.LowInterface != nullptr) s.LowInterface->UnregisterSensorCallback(0, s.ResourceId, s.SensorNumber, &s);
  s.LowInterface = nullptr;
  StoredToSensor(before, s);
  // Entries are appended at the end, so cutting back to the old size removes exactly the new ones.
  // The update count goes up again and not back, since a reader may have seen the longer list in
  // between.
  if (m_sensors.size() > count) {
    m_sensors.resize(count);
    m_highestNumber = highest;
    ++m_updateCount;
  }
}

SaErrorT cAmbSensorList::ambHpiSensorDetach(uint32_t number, cAmbSensorListEventSink* events) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  std::shared_ptr<cAmbSensor> s = FindByNumber(number);
  if (!s) return SA_ERR_HPI_NOT_PRESENT;
  if (s->AttachState == 0) return SA_ERR_HPI_INVALID_STATE;
  const cAmbManagedSensorConfig before = Stored(*s);
  // Kept aside because Detach clears the pointer and the record in `before` has no place for it.
  // For a pending sensor it is null.
  cAmbLowInterface* const low = s->LowInterface;
  const SaHpiSessionIdT lowSession = s->LowSession;
  s->Detach();
  if (!Save()) {
    // Attached as it was, to the same low sensor.
    StoredToSensor(before, *s);
    s->LowInterface = low;
    s->LowSession = lowSession;
    // Detach dropped the registration, so readings would no longer arrive without this. The ids
    // used are the ones StoredToSensor has just restored.
    if (low != nullptr) low->RegisterSensorCallback(lowSession, s->ResourceId, s->SensorNumber, s.get());
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  PostResourceUpdated(events);
  return SA_OK;
}

SaErrorT cAmbSensorList::ambHpiSensorAttachStateGet(uint32_t number, uint32_t* attachState, std::string* interface,
                                                    SaHpiResourceIdT* resourceId, SaHpiSensorNumT* sensorNumber,
                                                    SaHpiEntityPathT* entityPath) {
  // Answers for entries in any state. A pending sensor reports the interface, ids and path it was
  // last bound to; a null output pointer is skipped.
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  std::shared_ptr<cAmbSensor> s = FindByNumber(number);
  if (!s) return SA_ERR_HPI_NOT_PRESENT;
  if (attachState != nullptr) *attachState = s->AttachState;
  if (interface != nullptr) *interface = s->Interface;
  if (resourceId != nullptr) *resourceId = s->ResourceId;
  if (sensorNumber != nullptr) *sensorNumber = s->SensorNumber;
  if (entityPath != nullptr) *entityPath = s->EntityPath;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// RDRs of resource 0

SaErrorT cAmbSensorList::SensorRdr(cAmbSensor& s, SaHpiRdrT* rdr) {
  // The caller holds the lock and passes an attached sensor, as LowInterface is used without a
  // test. The low RDR is read into a local copy, so `*rdr` is not changed when the read fails.
  SaHpiRdrT low{};
  SaErrorT rv = s.LowInterface->saHpiRdrGetByInstrumentId(s.LowSession, s.ResourceId, SAHPI_SENSOR_RDR,
                                                          s.SensorNumber, &low);
  if (rv != SA_OK) return rv;
  // From here on the record is made to look like one of resource 0: record id, entity path and
  // sensor number replace those of the low sensor, while range, units and thresholds remain the
  // low sensor's own.
  low.RecordId = SensorRecordId(s.Number);
  low.Entity = m_resourceEntry.ResourceEntity;
  low.RdrTypeUnion.SensorRec.Num = s.Number;
  if (!s.Name.empty()) {
    // A name longer than the text buffer is cut to its size. The whole buffer is cleared first so
    // that no tail of the low sensor's longer name stays behind the new one.
    size_t n = std::min<size_t>(s.Name.size(), SAHPI_MAX_TEXT_BUFFER_LENGTH);
    low.IdString.DataLength = static_cast<SaHpiUint8T>(n);
    std::memset(low.IdString.Data, 0, sizeof(low.IdString.Data));
    std::memcpy(low.IdString.Data, s.Name.data(), n);
  }
  if (rdr != nullptr) *rdr = low;
  return SA_OK;
}

// Walks the RDRs of resource 0: attached sensors in list order, then the inventory record if there
// is one. Passing SAHPI_FIRST_ENTRY starts the walk, and the returned next id leads on until
// SAHPI_LAST_ENTRY.
SaErrorT cAmbSensorList::saHpiRdrGet(SaHpiEntryIdT entryId, SaHpiEntryIdT* nextEntryId, SaHpiRdrT* rdr) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  auto inventoryRdr = [&]() -> SaErrorT {
    if (!m_inventory) return SA_ERR_HPI_NOT_PRESENT;
    if (rdr != nullptr) *rdr = InventoryRdr();
    if (nextEntryId != nullptr) *nextEntryId = SAHPI_LAST_ENTRY;
    return SA_OK;
  };
  if (entryId == kInventoryRecordId) return inventoryRdr();
  // Filtering first makes the successor of a record simply the next element, so a "next" id does
  // not name a pending or free sensor.
  std::vector<std::shared_ptr<cAmbSensor>> attached;
  for (const auto& s : m_sensors) {
    if (s->AttachState == 2 && s->LowInterface != nullptr) attached.push_back(s);
  }
  for (size_t i = 0; i < attached.size(); ++i) {
    cAmbSensor& s = *attached[i];
    const SaHpiEntryIdT recordId = SensorRecordId(s.Number);
    if (entryId != SAHPI_FIRST_ENTRY && entryId != recordId) continue;
    SaHpiRdrT out{};
    SaErrorT rv = SensorRdr(s, &out);
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::saHpiRdrGet: index=%d, low=%p, res=%d, sensor=%d, err=%d\n",
            static_cast<int>(i), static_cast<void*>(s.LowInterface), static_cast<int>(s.ResourceId),
            static_cast<int>(s.SensorNumber), rv);
    // The low sensor has vanished although its entry is still attached. When starting from the
    // first entry the walk moves on to the next sensor; for a specific id the loop finds no other
    // match and the call ends with NOT_PRESENT.
    if (rv == SA_ERR_HPI_NOT_PRESENT) continue;
    if (rv != SA_OK) return rv;
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    if (i + 1 < attached.size()) {
      // With sensors 3 and 7 attached, reading 3 gives next 0x20007, and reading 7 gives the
      // inventory record, or SAHPI_LAST_ENTRY when there is none.
      next = SensorRecordId(attached[i + 1]->Number);
    } else if (m_inventory) {
      next = kInventoryRecordId;
    }
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::saHpiRdrGet: entry=%d, RDR entry=%d, sensor=%d, next=%d, index=%d\n",
            static_cast<int>(entryId), static_cast<int>(out.RecordId), static_cast<int>(s.Number),
            static_cast<int>(next), static_cast<int>(i));
    if (rdr != nullptr) *rdr = out;
    if (nextEntryId != nullptr) *nextEntryId = next;
    return SA_OK;
  }
  // Reached when no sensor could be read: the inventory record is then the first one.
  if (entryId == SAHPI_FIRST_ENTRY) return inventoryRdr();
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbSensorList::saHpiRdrGetByInstrumentId(SaHpiRdrTypeT rdrType, SaHpiInstrumentIdT instrument,
                                                   SaHpiRdrT* rdr) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (rdrType == SAHPI_INVENTORY_RDR && instrument == 0) {
    if (!m_inventory) return SA_ERR_HPI_NOT_PRESENT;
    if (rdr != nullptr) *rdr = InventoryRdr();
    return SA_OK;
  }
  // The low 16 bits of the instrument id are the sensor number: 0x10005 finds sensor 5. Pending
  // and free sensors have no RDR and yield NOT_PRESENT.
  std::shared_ptr<cAmbSensor> s = FindAttached(instrument & 0xFFFFu);
  if (!s) return SA_ERR_HPI_NOT_PRESENT;
  return SensorRdr(*s, rdr);
}

SaErrorT cAmbSensorList::saHpiInstrumentUpdateCountGet(SaHpiRdrTypeT rdrType, SaHpiInstrumentIdT instrument,
                                                       SaHpiUint32T* count) {
  if (count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (rdrType == SAHPI_SENSOR_RDR) {
    // Works for sensors in any attach state, because the counter is kept in the entry and needs no
    // call to the low sensor.
    std::shared_ptr<cAmbSensor> s = FindByNumber(instrument);
    if (!s) return SA_ERR_HPI_NOT_PRESENT;
    *count = s->RdrUpdateCount;
    return SA_OK;
  }
  if (rdrType == SAHPI_INVENTORY_RDR && instrument == 0 && m_inventory) {
    SaHpiIdrInfoT info{};
    SaErrorT rv = m_inventory->HpiIdrInfoGet(&info);
    if (rv != SA_OK) return rv;
    *count = info.UpdateCount;
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

// ---------------------------------------------------------------------------
// Forwarded sensor calls

template <class Fn>
SaErrorT cAmbSensorList::Forward(uint32_t number, Fn&& fn) {
  // Common path of the calls below: finds the attached sensor and runs `fn` on it. The lock is
  // held for the whole call, low interface included, so LowInterface cannot be cleared in between.
  // It is recursive, which lets `fn` call Save. A pending or free sensor gives NOT_PRESENT without
  // `fn` being run.
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  std::shared_ptr<cAmbSensor> s = FindAttached(number);
  if (!s) return SA_ERR_HPI_NOT_PRESENT;
  return fn(*s);
}

SaErrorT cAmbSensorList::saHpiSensorReadingGet(uint32_t number, SaHpiSensorReadingT* reading,
                                               SaHpiEventStateT* state) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->saHpiSensorReadingGet(s.LowSession, s.ResourceId, s.SensorNumber, reading, state);
    // The offset applies to a supported reading that was actually delivered. `reading` may be null
    // when the caller wants just the state.
    if (rv != SA_OK || reading == nullptr || !reading->IsSupported || s.Offset == 0) return rv;
    switch (reading->Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64: {
        // Wrapping addition: a reading at the end of the range cannot overflow.
        uint64_t v = static_cast<uint64_t>(reading->Value.SensorInt64) +
                     static_cast<uint64_t>(static_cast<int64_t>(OffsetAsInt32(s.Offset)));
        reading->Value.SensorInt64 = static_cast<int64_t>(v);
        break;
      }
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        // The offset is sign-extended and added modulo 2^64, which makes negative offsets work:
        // reading 100 with offset -5.7 becomes 100 + (2^64 - 5) = 95. As for INT64, the fraction
        // of the offset is dropped.
        reading->Value.SensorUint64 += static_cast<uint64_t>(static_cast<int64_t>(OffsetAsInt32(s.Offset)));
        break;
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        // Floating readings take the offset with its fraction: 20.5 with offset -0.7 gives 19.8.
        reading->Value.SensorFloat64 += s.Offset;
        break;
      default:
        break;
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::ambSensorReadingGet(uint32_t number, SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  // The reading as the low sensor gives it, without the offset that saHpiSensorReadingGet adds.
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->saHpiSensorReadingGet(s.LowSession, s.ResourceId, s.SensorNumber, reading, state);
  });
}

SaErrorT cAmbSensorList::saHpiSensorThresholdsGet(uint32_t number, SaHpiSensorThresholdsT* thresholds) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->saHpiSensorThresholdsGet(s.LowSession, s.ResourceId, s.SensorNumber, thresholds);
  });
}

SaErrorT cAmbSensorList::saHpiSensorThresholdsSet(uint32_t number, const SaHpiSensorThresholdsT* thresholds) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->saHpiSensorThresholdsSet(s.LowSession, s.ResourceId, s.SensorNumber, thresholds);
    // The pattern of the setters below: the low sensor decides first, and its new setting is
    // copied into the entry just on success, so a refused value is not replayed at the next
    // attach. The copy is in memory; it reaches the configuration with the next Save.
    if (rv == SA_OK && thresholds != nullptr) {
      CopyStoredThresholds(s.Thresholds, *thresholds);
      s.RaiseCounters();
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::saHpiSensorTypeGet(uint32_t number, SaHpiSensorTypeT* type, SaHpiEventCategoryT* category) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->saHpiSensorTypeGet(s.LowSession, s.ResourceId, s.SensorNumber, type, category);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorTypeSet(uint32_t number, SaHpiSensorTypeT type, SaHpiEventCategoryT category) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->ambHpiSensorTypeSet(s.LowSession, s.ResourceId, s.SensorNumber, type, category);
    // The sensor type is part of the RDR, so the counters tell readers to fetch it again.
    if (rv == SA_OK) s.RaiseCounters();
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorResetEraseConfiguration(uint32_t number) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->ambHpiSensorResetEraseConfiguration(s.LowSession, s.ResourceId, s.SensorNumber);
    if (rv == SA_OK) s.RaiseCounters();
    return rv;
  });
}

SaErrorT cAmbSensorList::saHpiSensorEnableGet(uint32_t number, SaHpiBoolT* enabled) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->saHpiSensorEnableGet(s.LowSession, s.ResourceId, s.SensorNumber, enabled);
  });
}

SaErrorT cAmbSensorList::saHpiSensorEnableSet(uint32_t number, SaHpiBoolT enabled) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->saHpiSensorEnableSet(s.LowSession, s.ResourceId, s.SensorNumber, enabled);
    if (rv == SA_OK) {
      s.Enabled = enabled != SAHPI_FALSE;
      // Marks the value as chosen by a user. PropagateToLowSensor sends Enabled just when this is
      // set; otherwise a returning low sensor keeps its own default.
      s.EnabledSet = true;
      s.RaiseCounters();
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::saHpiSensorEventEnableGet(uint32_t number, SaHpiBoolT* enabled) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->saHpiSensorEventEnableGet(s.LowSession, s.ResourceId, s.SensorNumber, enabled);
  });
}

SaErrorT cAmbSensorList::saHpiSensorEventEnableSet(uint32_t number, SaHpiBoolT enabled) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->saHpiSensorEventEnableSet(s.LowSession, s.ResourceId, s.SensorNumber, enabled);
    if (rv == SA_OK) {
      s.EventsEnabled = enabled != SAHPI_FALSE;
      s.EventsEnabledSet = true;
      s.RaiseCounters();
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::saHpiSensorEventMasksGet(uint32_t number, SaHpiEventStateT* assertMask,
                                                  SaHpiEventStateT* deassertMask) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->saHpiSensorEventMasksGet(s.LowSession, s.ResourceId, s.SensorNumber, assertMask,
                                                    deassertMask);
  });
}

SaErrorT cAmbSensorList::saHpiSensorEventMasksSet(uint32_t number, SaHpiSensorEventMaskActionT action,
                                                  SaHpiEventStateT assertMask, SaHpiEventStateT deassertMask) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->saHpiSensorEventMasksSet(s.LowSession, s.ResourceId, s.SensorNumber, action,
                                                           assertMask, deassertMask);
    if (rv != SA_OK) return rv;
    // Records the difference from the low sensor's default masks, with a bit in at most one of the
    // set and clear masks. From set 0x01, clear 0x04: adding 0x04 gives set 0x05, clear 0x00;
    // removing 0x01 then gives set 0x04, clear 0x01.
    if (action == SAHPI_SENS_ADD_EVENTS_TO_MASKS) {
      s.AssertionMaskSet |= assertMask;
      // The complement of a small integer type is computed as int, so it is cast back to the mask
      // type.
      s.AssertionMaskClear &= static_cast<SaHpiEventStateT>(~assertMask);
      s.DeassertionMaskSet |= deassertMask;
      s.DeassertionMaskClear &= static_cast<SaHpiEventStateT>(~deassertMask);
    } else if (action == SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS) {
      s.AssertionMaskClear |= assertMask;
      s.AssertionMaskSet &= static_cast<SaHpiEventStateT>(~assertMask);
      s.DeassertionMaskClear |= deassertMask;
      s.DeassertionMaskSet &= static_cast<SaHpiEventStateT>(~deassertMask);
    }
    s.RaiseCounters();
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorPollIntervalGet(uint32_t number, SaHpiUint32T* intervalMs) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->ambHpiSensorPollIntervalGet(s.LowSession, s.ResourceId, s.SensorNumber, intervalMs);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorPollIntervalSet(uint32_t number, SaHpiUint32T intervalMs) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->ambHpiSensorPollIntervalSet(s.LowSession, s.ResourceId, s.SensorNumber, intervalMs);
    if (rv == SA_OK) {
      s.PollingInterval = intervalMs;
      // A separate flag, so that an interval of 0 also counts as set and is replayed on attach.
      s.PollingIntervalSet = true;
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorAssertionDelayCountGet(uint32_t number, SaHpiUint32T* count) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->ambHpiSensorAssertionDelayCountGet(s.LowSession, s.ResourceId, s.SensorNumber, count);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorAssertionDelayCountSet(uint32_t number, SaHpiUint32T count) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->ambHpiSensorAssertionDelayCountSet(s.LowSession, s.ResourceId, s.SensorNumber, count);
    if (rv == SA_OK) {
      s.AssertionDelay = count;
      s.DelaysSet = true;
      // A count replaces the per-state delays of both directions; TakeStateDelays does the reverse
      // when per-state delays are set. Thus the entry does not hold both forms after a successful
      // call.
      std::fill(std::begin(s.AssertionDelays), std::end(s.AssertionDelays), 0u);
      std::fill(std::begin(s.DeassertionDelays), std::end(s.DeassertionDelays), 0u);
      s.RaiseCounters();
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorAssertionDelayGet(uint32_t number, SaHpiUint32T* delaysMs) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->ambHpiSensorAssertionDelayGet(s.LowSession, s.ResourceId, s.SensorNumber, delaysMs);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorAssertionDelaySet(uint32_t number, SaHpiUint16T mask,
                                                       const SaHpiUint32T* delaysMs) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv =
        s.LowInterface->ambHpiSensorAssertionDelaySet(s.LowSession, s.ResourceId, s.SensorNumber, mask, delaysMs);
    // The copy needs an array to read from, so a null `delaysMs` that the low interface accepted
    // leaves the entry as it was.
    if (rv == SA_OK && delaysMs != nullptr) TakeStateDelays(s, s.AssertionDelays, mask, delaysMs);
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorDeassertionDelayGet(uint32_t number, SaHpiUint32T* delaysMs) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->ambHpiSensorDeassertionDelayGet(s.LowSession, s.ResourceId, s.SensorNumber, delaysMs);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorDeassertionDelaySet(uint32_t number, SaHpiUint16T mask,
                                                         const SaHpiUint32T* delaysMs) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv =
        s.LowInterface->ambHpiSensorDeassertionDelaySet(s.LowSession, s.ResourceId, s.SensorNumber, mask, delaysMs);
    // Assertion and deassertion delays share the same helper, so setting deassertion delays also
    // ends the use of a delay count.
    if (rv == SA_OK && delaysMs != nullptr) TakeStateDelays(s, s.DeassertionDelays, mask, delaysMs);
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorStateSeverityGet(uint32_t number, SaHpiUint16T mask,
                                                      SaHpiSeverityT* severities) {
  return Forward(number, [&](cAmbSensor& s) {
    return s.LowInterface->ambHpiSensorStateSeverityGet(s.LowSession, s.ResourceId, s.SensorNumber, mask, severities);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorStateSeveritySet(uint32_t number, SaHpiUint16T mask,
                                                      const SaHpiSeverityT* severities) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv =
        s.LowInterface->ambHpiSensorStateSeveritySet(s.LowSession, s.ResourceId, s.SensorNumber, mask, severities);
    if (rv == SA_OK && severities != nullptr) {
      // States collect over several calls: mask 0x0002 followed by 0x0010 leaves 0x0012, and a
      // later attach replays both severities.
      s.SeveritiesMask |= mask;
      int k = 0;
      for (int i = 0; i < cAmbSensor::kStates; ++i) {
        // `severities` is packed, one value per set bit in ascending order: for mask 0x0012,
        // severities[0] belongs to state 1 and severities[1] to state 4. PropagateToLowSensor
        // packs them again the same way.
        if (mask & (1u << i)) s.Severities[i] = severities[k++];
      }
      s.RaiseCounters();
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiExtendedSensorRdrGet(uint32_t number, SaHpiUint32T bufferSize, void* buffer,
                                                    SaHpiUint32T* recordSize) {
  return Forward(number, [&](cAmbSensor& s) {
    SaErrorT rv = s.LowInterface->ambHpiExtendedSensorRdrGet(s.LowSession, s.ResourceId, s.SensorNumber, bufferSize,
                                                             buffer, recordSize);
    // The record starts with two 32-bit words, its length and the sensor number, and the second is
    // replaced by the managed number. A stated buffer size must hold both words; size 0 passes the
    // test as well.
    if (rv == SA_OK && buffer != nullptr && (bufferSize == 0 || bufferSize >= 2 * sizeof(SaHpiUint32T))) {
      auto* bytes = static_cast<unsigned char*>(buffer);
      SaHpiUint32T length = 0;
      std::memcpy(&length, bytes, sizeof(length));
      // At least 8 bytes of record are needed for the number word to exist. The words are copied
      // with memcpy because the caller's buffer need not be aligned.
      if (length > 7) {
        SaHpiUint32T n = s.Number;
        std::memcpy(bytes + sizeof(SaHpiUint32T), &n, sizeof(n));
      }
    }
    return rv;
  });
}

// ---------------------------------------------------------------------------
// Texts and offset

SaErrorT cAmbSensorList::ambHpiSensorNameGet(uint32_t number, SaHpiTextBufferT* name) {
  return Forward(number, [&](cAmbSensor& s) {
    if (name != nullptr) AmbSetTextBuffer(*name, s.Name);
    return SA_OK;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorDescriptionGet(uint32_t number, SaHpiTextBufferT* description) {
  return Forward(number, [&](cAmbSensor& s) {
    if (description != nullptr) AmbSetTextBuffer(*description, s.Description);
    return SA_OK;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorUserTypeGet(uint32_t number, SaHpiTextBufferT* type, SaHpiTextBufferT* subtype) {
  return Forward(number, [&](cAmbSensor& s) {
    if (type != nullptr) AmbSetTextBuffer(*type, s.UserDefinedType);
    if (subtype != nullptr) AmbSetTextBuffer(*subtype, s.UserDefinedSubtype);
    return SA_OK;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorCoordinatesGet(uint32_t number, SaHpiTextBufferT* x, SaHpiTextBufferT* y,
                                                    SaHpiTextBufferT* z, SaHpiBoolT* isNumericZ) {
  return Forward(number, [&](cAmbSensor& s) {
    if (x != nullptr) AmbSetTextBuffer(*x, s.X);
    if (y != nullptr) AmbSetTextBuffer(*y, s.Y);
    // `isNumericZ` describes the returned Z text, so it is written just together with it: a caller
    // that passes a null `z` gets no flag.
    if (z != nullptr) {
      AmbSetTextBuffer(*z, s.IsNumericZ ? std::to_string(s.ZNumber) : s.ZText);
      if (isNumericZ != nullptr) *isNumericZ = s.IsNumericZ ? SAHPI_TRUE : SAHPI_FALSE;
    }
    return SA_OK;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorNameSet(uint32_t number, const SaHpiTextBufferT* name,
                                             cAmbSensorListEventSink* events) {
  if (name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return Forward(number, [&](cAmbSensor& s) {
    const cAmbManagedSensorConfig before = Stored(s);
    s.Name = HpiTextBufferString(*name);
    const SaErrorT rv = SaveTexts(s, before);
    // The name appears as IdString in the RDR, see SensorRdr, so listeners are told once it is
    // saved.
    if (rv == SA_OK) PostResourceUpdated(events);
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorDescriptionSet(uint32_t number, const SaHpiTextBufferT* description) {
  if (description == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return Forward(number, [&](cAmbSensor& s) {
    // The snapshot comes before the assignment; SaveTexts takes the old description from it when
    // the file cannot be written.
    const cAmbManagedSensorConfig before = Stored(s);
    s.Description = HpiTextBufferString(*description);
    return SaveTexts(s, before);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorUserTypeSet(uint32_t number, const SaHpiTextBufferT* type,
                                                 SaHpiSensorTypeT typeId, const SaHpiTextBufferT* subtype) {
  return Forward(number, [&](cAmbSensor& s) {
    const cAmbManagedSensorConfig before = Stored(s);
    // A null text leaves that field unchanged, so type and subtype can be set separately.
    if (type != nullptr) s.UserDefinedType = HpiTextBufferString(*type);
    if (subtype != nullptr) s.UserDefinedSubtype = HpiTextBufferString(*subtype);
    const SaErrorT rv = SaveTexts(s, before);
    // The low sensor takes the type once the texts are saved.
    if (rv == SA_OK && type != nullptr && typeId != 0) {
      // Reached with a type text and a non-zero type id. The result of this call is not passed on:
      // the return value tells whether the texts were saved.
      s.LowInterface->ambHpiSensorTypeSet(s.LowSession, s.ResourceId, s.SensorNumber, typeId,
                                          SAHPI_EC_SENSOR_SPECIFIC);
    }
    return rv;
  });
}

SaErrorT cAmbSensorList::ambHpiSensorCoordinatesSet(uint32_t number, const SaHpiTextBufferT* x,
                                                    const SaHpiTextBufferT* y, const SaHpiTextBufferT* z,
                                                    bool numericZ) {
  return Forward(number, [&](cAmbSensor& s) {
    const cAmbManagedSensorConfig before = Stored(s);
    // Z goes first because it is the one coordinate that can be refused. A bad number returns here
    // before X or Y was touched, so no rollback is needed.
    if (z != nullptr) {
      const std::string text = HpiTextBufferString(*z);
      if (numericZ) {
        int32_t value = 0;
        // Follows the strtol rules of ParseDecimalInt32: " 12" and "12 m" both give 12, while an
        // empty text, "abc" or 3000000000 is refused.
        if (!ParseDecimalInt32(text, &value)) return SA_ERR_HPI_INVALID_PARAMS;
        s.ZNumber = value;
        s.IsNumericZ = true;
      } else {
        s.IsNumericZ = false;
        s.ZText = text;
      }
    }
    if (x != nullptr) s.X = HpiTextBufferString(*x);
    if (y != nullptr) s.Y = HpiTextBufferString(*y);
    return SaveTexts(s, before);
  });
}

SaErrorT cAmbSensorList::ambHpiSensorOffsetGet(uint32_t number, SaHpiFloat64T* offset) {
  if (offset == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  // The offset belongs to the managed sensor and not to the low one, so it is looked up without
  // Forward and is available for pending sensors too.
  std::shared_ptr<cAmbSensor> s = FindByNumber(number);
  if (!s) return SA_ERR_HPI_NOT_PRESENT;
  *offset = s->Offset;
  return SA_OK;
}

SaErrorT cAmbSensorList::ambHpiSensorOffsetSet(uint32_t number, SaHpiFloat64T offset) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  std::shared_ptr<cAmbSensor> s = FindByNumber(number);
  if (!s) return SA_ERR_HPI_NOT_PRESENT;
  // Takes effect with the next saHpiSensorReadingGet; the low sensor is not told. It is held in
  // memory and goes to the configuration with the next Save.
  s->Offset = offset;
  s->RaiseCounters();
  return SA_OK;
}
