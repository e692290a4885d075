// Sensor, RDR and instrument calls: routed to the managed-sensor registry
// (resource 0) or to the device subsystem that owns the resource, with
// readings, thresholds and RDRs converted to and from the session user's
// units.

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/entity_path.h"
#include "common/eal_log.h"
#include "common/event_state_names.h"
#include "controller/api/hpi_global.h"
#include "controller/api/hpi_global_routing.h"
#include "controller/core/resource0/managed_sensors.h"

using amb::cAmbRoutedResource;
using amb::RouteResource;

namespace {

// Longest text that one HPI text buffer holds. SetTextBytes cuts at this length and
// ambHpiSensorStatesGet uses it to decide when names need a second buffer.
constexpr size_t kMaxText = SAHPI_MAX_TEXT_BUFFER_LENGTH;

// Posts the registry's own events (a renamed managed sensor) through the
// controller's local event service.
class cListEventSink : public cAmbSensorListEventSink {
 public:
  // The poster is borrowed, not owned, and may be null. It has to outlive the sink, which
  // ambHpiInstrumentNameSet creates on its stack for a single call.
  explicit cListEventSink(cAmbHpiEventPoster* poster) : m_Poster(poster) {}
  void PostEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt) override {
    if (m_Poster == nullptr) return;
    // The record starts zeroed, so a missing RDR or RPT entry goes out as zeros and not as
    // leftover stack data. Everything is copied, so the caller's objects need not live on for the
    // record's sake.
    AmbHpiEventRecord record{};
    record.Event = event;
    if (rdr != nullptr) record.Rdr = *rdr;
    if (rpt != nullptr) record.RptEntry = *rpt;
    m_Poster->PostEvent(record);
  }
  // Gives the registry a null sink when there is no poster, so it can tell that nobody takes its
  // events. The pointer is to this object and is valid only as long as it lives.
  cListEventSink* Sink() { return m_Poster != nullptr ? this : nullptr; }

 private:
  cAmbHpiEventPoster* m_Poster;
};

// The eight thresholds of a record with their kind (hystereses are
// differences of two readings).
struct ThresholdSlot {
  // Points into the thresholds record that was passed to ForEachThreshold, so writing through it
  // changes that record, and the slot must not outlive it.
  SaHpiSensorReadingT* Value;
  bool Difference;
};

// Fills the table of slots; the loop itself is in ConvertThresholds. The array reference fixes the
// size at eight, so a further threshold needs the new size in the signature and at the caller, as
// well as its own line here.
void ForEachThreshold(SaHpiSensorThresholdsT& t, ThresholdSlot (&slots)[8]) {
  slots[0] = {&t.LowCritical, false};
  slots[1] = {&t.LowMajor, false};
  slots[2] = {&t.LowMinor, false};
  slots[3] = {&t.UpCritical, false};
  slots[4] = {&t.UpMajor, false};
  slots[5] = {&t.UpMinor, false};
  slots[6] = {&t.PosThdHysteresis, true};
  slots[7] = {&t.NegThdHysteresis, true};
}

// Converts the record in place, to device units if toDevice is set and to the given units
// otherwise. The RDR describes the sensor whose thresholds these are, so it must belong to the
// same resource and sensor number.
void ConvertThresholds(SaHpiSensorThresholdsT* t, const SaHpiRdrT& rdr, const AmbHpiMeasurementUnitsT& units,
                       bool toDevice) {
  ThresholdSlot slots[8];
  ForEachThreshold(*t, slots);
  for (const ThresholdSlot& s : slots) {
    // Unsupported thresholds carry no value and are left alone. The difference flag matters for
    // scales with an offset: a reading of 5 °C is 41 °F, but a hysteresis of 5 °C is 9 °F, because
    // the offset of 32 must not be added to a difference.
    if (s.Value->IsSupported) cAmbHpiGlobal::ConvertReadingForUnits(s.Value, rdr, units, toDevice, s.Difference);
  }
}

// Number of states in an event-state mask, and so the number of severities that go with it: 0x0013
// has bits 0, 1 and 4 set and gives 3.
int MaskCount(SaHpiUint16T mask) { return std::popcount(static_cast<unsigned>(mask)); }

// Writes an English plain-text buffer. The whole buffer is cleared first, so no old characters
// remain behind a shorter text, and a text longer than kMaxText is cut without an error. Callers
// that must not lose characters split the text beforehand.
void SetTextBytes(SaHpiTextBufferT* buffer, const std::string& text) {
  std::memset(buffer, 0, sizeof *buffer);
  buffer->DataType = SAHPI_TL_TYPE_TEXT;
  buffer->Language = SAHPI_LANG_ENGLISH;
  const size_t n = text.size() < kMaxText ? text.size() : kMaxText;
  buffer->DataLength = static_cast<SaHpiUint8T>(n);
  std::memcpy(buffer->Data, text.data(), n);
}

// The thread that holds `mutex` for the log line of saHpiSensorTypeGet: 0
// when it is free; the standard mutex does not name its owner, so a held
// lock shows as -1.
long LockOwner(std::recursive_mutex& mutex) {
  // The mutex is recursive, so try_lock also succeeds when the calling thread already holds it,
  // and 0 then means "not held by another thread". The answer can be out of date at once and is
  // good only for a log line.
  if (mutex.try_lock()) {
    mutex.unlock();
    return 0;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal reads
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiRdrGetByInstrumentIdInternal(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                          SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId,
                                                          SaHpiRdrT* Rdr) {
  // Rdr is tested here because the device branch below dereferences it after the read, to complete
  // the entity path.
  if (Rdr == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The pattern of nearly all calls here: RouteResource runs the first function on the
  // managed-sensor registry for resource 0, and the second for a device resource, with the
  // subsystem's interface, its own session and the resource's local id. Global ids must not be
  // passed to the subsystem, which knows only its local ones.
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiRdrGetByInstrumentId(RdrType, InstrumentId, Rdr); },
      [&](const cAmbRoutedResource& r) {
        const SaErrorT err = r.Interface->saHpiRdrGetByInstrumentId(r.LowSession, r.LocalId, RdrType, InstrumentId, Rdr);
        // A subsystem reports entity paths relative to itself, so its root path is merged in to
        // make the path valid for the whole controller. This is done only on success, when Rdr has
        // been filled. No units are converted, because callers use this RDR to convert readings.
        if (err == SA_OK) MergeEntityPath(&Rdr->Entity, &r.RootPath);
        return err;
      });
}

// Reads the values in device units. The public call and the combined read use it and convert
// afterwards, so a conversion added here would be applied twice.
SaErrorT cAmbHpiGlobal::saHpiSensorReadingGetInternal(SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                                      SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState) {
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorReadingGet(SensorNum, Reading, EventState); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorReadingGet(r.LowSession, r.LocalId, SensorNum, Reading, EventState);
      });
}

SaErrorT cAmbHpiGlobal::saHpiSensorThresholdsGetInternal(SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                                         SaHpiSensorThresholdsT* Thresholds) {
  // Also covers saHpiSensorThresholdsGet, which passes its pointer on untested and converts the
  // record only after this call has succeeded.
  if (Thresholds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorThresholdsGet(SensorNum, Thresholds); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorThresholdsGet(r.LowSession, r.LocalId, SensorNum, Thresholds);
      });
}

// Answers from the counts kept in m_InstrumentCounts and does not ask the device. The count is set
// to 0 before the lookup, so an unknown resource returns SA_ERR_HPI_NOT_PRESENT with 0.
SaErrorT cAmbHpiGlobal::CountInstrumentsOfType(SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType,
                                               SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Count = 0;
  std::lock_guard<std::mutex> lock(m_InstrumentCountsMutex);
  const auto it = m_InstrumentCounts.find(ResourceId);
  if (it == m_InstrumentCounts.end()) return SA_ERR_HPI_NOT_PRESENT;
  // A type beyond the table is not an error: the resource is known and simply has none of that
  // type, so the result is 0 with SA_OK.
  if (RdrType < it->second.size()) *Count = it->second[RdrType];
  return SA_OK;
}

// Counts a device resource's records by walking its RDR table from the first entry to the last. It
// takes no lock and stores nothing; NoteInstrumentCounts puts such a result into the map.
cAmbHpiGlobal::InstrumentCounts cAmbHpiGlobal::CountLowInstruments(cAmbLowInterface* Interface,
                                                                   SaHpiSessionIdT LowSession,
                                                                   SaHpiResourceIdT LocalId) {
  InstrumentCounts counts{};
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  // A table never holds more records than ids: the bound only guards
  // against a subsystem whose walk does not advance.
  for (uint32_t guard = 0; entry != SAHPI_LAST_ENTRY && guard < 0x10000; ++guard) {
    // Preset to the end marker, so a subsystem that succeeds without setting the next id ends the
    // walk after this record.
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    // A failed read ends the walk, and what was counted so far is returned. The caller cannot tell
    // a partial count from a full one.
    if (Interface->saHpiRdrGet(LowSession, LocalId, entry, &next, &rdr) != SA_OK) break;
    // Types without a place in the table are skipped; the test keeps the index inside the array.
    if (rdr.RdrType < counts.size()) ++counts[rdr.RdrType];
    // An entry that names itself as its successor would be counted 65536 times before the guard
    // stopped the loop. This test ends it after one count; longer cycles are left to the guard.
    if (next == entry) break;
    entry = next;
  }
  return counts;
}

// Sets or removes the counts of one resource: a null Counts removes them, after which
// CountInstrumentsOfType reports the resource as not present and the totals no longer include it.
// A second call for the same id replaces the old counts and does not add to them.
void cAmbHpiGlobal::NoteInstrumentCounts(SaHpiResourceIdT GlobalId, const InstrumentCounts* Counts) {
  std::lock_guard<std::mutex> lock(m_InstrumentCountsMutex);
  if (Counts != nullptr) {
    m_InstrumentCounts[GlobalId] = *Counts;
  } else {
    m_InstrumentCounts.erase(GlobalId);
  }
}

// ---------------------------------------------------------------------------
// Readings and thresholds
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                              SaHpiUint32T SensorNum, SaHpiSensorReadingT* Reading,
                                              SaHpiUint16T* EventState) {
  const SaErrorT err = saHpiSensorReadingGetInternal(ResourceId, SensorNum, Reading, EventState);
  // A null Reading is allowed, for callers that want only the event state. An unsupported reading
  // has no value to convert, so both cases return before the RDR is fetched.
  if (err != SA_OK || Reading == nullptr || !Reading->IsSupported) return err;
  SaHpiRdrT rdr{};
  // The RDR tells which unit the sensor reports in. If it cannot be read, the call still succeeds
  // and the reading stays in the sensor's own units.
  if (saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_SENSOR_RDR, SensorNum, &rdr) == SA_OK) {
    ConvertReading(SessionId, Reading, rdr, false, false);
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiSensorThresholdsGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                 SaHpiUint32T SensorNum, SaHpiSensorThresholdsT* Thresholds) {
  const SaErrorT err = saHpiSensorThresholdsGetInternal(ResourceId, SensorNum, Thresholds);
  if (err != SA_OK) return err;
  SaHpiRdrT rdr{};
  AmbHpiMeasurementUnitsT units{};
  // Converting needs both the sensor's RDR and the session's units. If either is not available the
  // thresholds are returned as the device gave them, still with SA_OK.
  if (saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_SENSOR_RDR, SensorNum, &rdr) == SA_OK &&
      ambHpiCurrentMeasurementUnitsGet(SessionId, &units) == SA_OK) {
    ConvertThresholds(Thresholds, rdr, units, false);
  }
  return SA_OK;
}

// The reverse path of saHpiSensorThresholdsGet: the client's values are in the session user's
// units and are converted to the sensor's own before they are routed.
SaErrorT cAmbHpiGlobal::saHpiSensorThresholdsSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                 SaHpiUint32T SensorNum, const SaHpiSensorThresholdsT* Thresholds) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Thresholds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The conversion works in place and the caller's record is const, so it is done on a copy. Both
  // branches below must send this copy and not the original.
  SaHpiSensorThresholdsT device = *Thresholds;
  SaHpiRdrT rdr{};
  AmbHpiMeasurementUnitsT units{};
  if (saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_SENSOR_RDR, SensorNum, &rdr) == SA_OK &&
      ambHpiCurrentMeasurementUnitsGet(SessionId, &units) == SA_OK) {
    ConvertThresholds(&device, rdr, units, true);
  }
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorThresholdsSet(SensorNum, &device); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorThresholdsSet(r.LowSession, r.LocalId, SensorNum, &device);
      });
}

// ---------------------------------------------------------------------------
// Type, enables and masks
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiSensorTypeGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                           SaHpiUint32T* Type, SaHpiUint8T* Category) {
  if (Type == nullptr || Category == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  eal_log(4, "cAmbHpiGlobal::saHpiSensorTypeGet: before MapResourceId on %d\n", static_cast<int>(ResourceId));
  eal_log(4, "cAmbHpiGlobal::saHpiSensorTypeGet: lock owner: %d\n", static_cast<int>(LockOwner(m_Mutex)));
  // The registry and the device write into locals of the HPI types, which may be narrower than the
  // client's 32-bit Type. The outputs are assigned from them only on success, so an error leaves
  // both untouched.
  SaHpiSensorTypeT type = 0;
  SaHpiEventCategoryT category = 0;
  const SaErrorT err = RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorTypeGet(SensorNum, &type, &category); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorTypeGet(r.LowSession, r.LocalId, SensorNum, &type, &category);
      });
  if (err == SA_OK) {
    *Type = type;
    *Category = category;
  }
  return err;
}

SaErrorT cAmbHpiGlobal::saHpiSensorEnableGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                             SaHpiUint8T* Enabled) {
  // The getters for a single sensor setting follow one form: they refuse a null output before
  // routing and need no right, which is why the session parameter is unnamed.
  if (Enabled == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorEnableGet(SensorNum, Enabled); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorEnableGet(r.LowSession, r.LocalId, SensorNum, Enabled);
      });
}

SaErrorT cAmbHpiGlobal::saHpiSensorEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                             SaHpiUint32T SensorNum, SaHpiUint8T Enabled) {
  // The setters ask for the extended-sensors right before routing, so a session without it gets
  // the privilege error even for a resource or sensor that does not exist.
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorEnableSet(SensorNum, Enabled); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorEnableSet(r.LowSession, r.LocalId, SensorNum, Enabled);
      });
}

// Concerns the sensor's events, separately from the sensor's own enable flag handled above.
SaErrorT cAmbHpiGlobal::saHpiSensorEventEnableGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                  SaHpiUint8T* Enabled) {
  if (Enabled == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorEventEnableGet(SensorNum, Enabled); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorEventEnableGet(r.LowSession, r.LocalId, SensorNum, Enabled);
      });
}

SaErrorT cAmbHpiGlobal::saHpiSensorEventEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                  SaHpiUint32T SensorNum, SaHpiUint8T Enabled) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorEventEnableSet(SensorNum, Enabled); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorEventEnableSet(r.LowSession, r.LocalId, SensorNum, Enabled);
      });
}

SaErrorT cAmbHpiGlobal::saHpiSensorEventMasksGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                 SaHpiUint16T* AssertMask, SaHpiUint16T* DeassertMask) {
  // Both mask pointers go on as they came. This call does not test them, so what a null one means
  // is up to the registry or the subsystem.
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorEventMasksGet(SensorNum, AssertMask, DeassertMask); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorEventMasksGet(r.LowSession, r.LocalId, SensorNum, AssertMask, DeassertMask);
      });
}

SaErrorT cAmbHpiGlobal::saHpiSensorEventMasksSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                 SaHpiUint32T SensorNum, SaHpiUint32T Action, SaHpiUint16T AssertMask,
                                                 SaHpiUint16T DeassertMask) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The action is a plain 32-bit number here. HPI defines 0 for adding the given bits to the masks
  // and 1 for removing them; everything else is refused before it reaches a subsystem.
  if (Action > 1) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiSensorEventMasksSet(SensorNum, Action, AssertMask, DeassertMask); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiSensorEventMasksSet(r.LowSession, r.LocalId, SensorNum, Action, AssertMask,
                                                     DeassertMask);
      });
}

// ---------------------------------------------------------------------------
// The product's per-sensor settings
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiSensorPollIntervalGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                    SaHpiUint32T* IntervalMs) {
  // The interval is in milliseconds and is handed over without change in both directions.
  if (IntervalMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorPollIntervalGet(SensorNum, IntervalMs); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorPollIntervalGet(r.LowSession, r.LocalId, SensorNum, IntervalMs);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorPollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                    SaHpiUint32T SensorNum, SaHpiUint32T IntervalMs) {
  // No range is checked here, not even for 0. Limits on the interval are the business of the
  // registry or the subsystem, and their error code goes back to the client.
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorPollIntervalSet(SensorNum, IntervalMs); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorPollIntervalSet(r.LowSession, r.LocalId, SensorNum, IntervalMs);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                           SaHpiUint32T SensorNum, SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorAssertionDelayCountGet(SensorNum, Count); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorAssertionDelayCountGet(r.LowSession, r.LocalId, SensorNum, Count);
      });
}

// Changes the count of the assertion delay, a setting separate from the delays in milliseconds
// that ambHpiSensorAssertionDelaySet writes.
SaErrorT cAmbHpiGlobal::ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                           SaHpiUint32T SensorNum, SaHpiUint32T Count) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorAssertionDelayCountSet(SensorNum, Count); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorAssertionDelayCountSet(r.LowSession, r.LocalId, SensorNum, Count);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorAssertionDelayGet(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                      SaHpiUint32T SensorNum, SaHpiUint32T* DelaysMs) {
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorAssertionDelayGet(SensorNum, DelaysMs); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorAssertionDelayGet(r.LowSession, r.LocalId, SensorNum, DelaysMs);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorAssertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                      SaHpiUint32T SensorNum, SaHpiUint16T Mask,
                                                      const SaHpiUint32T* DelaysMs) {
  // The delay setters test the pointer before the right, the other way round from the setters
  // above. A null pointer therefore gives the parameter error even to a session without the right.
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorAssertionDelaySet(SensorNum, Mask, DelaysMs); },
      [&](const cAmbRoutedResource& r) {
        // The mask and the delays are passed on together and unread. Nothing here checks how many
        // delays the caller supplied, so the array must be as long as the receiver expects for
        // this mask.
        return r.Interface->ambHpiSensorAssertionDelaySet(r.LowSession, r.LocalId, SensorNum, Mask, DelaysMs);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                        SaHpiUint32T SensorNum, SaHpiUint32T* DelaysMs) {
  // The buffer carries no length, so the caller must provide room for everything the registry or
  // the subsystem writes; only null is caught.
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorDeassertionDelayGet(SensorNum, DelaysMs); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorDeassertionDelayGet(r.LowSession, r.LocalId, SensorNum, DelaysMs);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                        SaHpiUint32T SensorNum, SaHpiUint16T Mask,
                                                        const SaHpiUint32T* DelaysMs) {
  // Same order and same duties as the assertion setter; only the operation that is called differs.
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorDeassertionDelaySet(SensorNum, Mask, DelaysMs); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorDeassertionDelaySet(r.LowSession, r.LocalId, SensorNum, Mask, DelaysMs);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorStateSeverityGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                     SaHpiUint16T Mask, AmbHpiSensorStateSeveritiesT* Severities) {
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) -> SaErrorT {
        // An empty mask asks for nothing, so it succeeds even with a null Severities. The test is
        // inside the routed function, so a resource that cannot be routed is still reported first.
        if (Mask == 0) return SA_OK;
        // On entry NumberOfSeverities is the room the caller has, and it must cover every state in
        // the mask. With mask 0x0005 two places are needed: an offer of 1 is refused and an offer
        // of 4 is accepted.
        if (Severities == nullptr || Severities->Severities == nullptr ||
            Severities->NumberOfSeverities < MaskCount(Mask)) {
          return SA_ERR_HPI_INVALID_PARAMS;
        }
        // The registry fills a local array of the maximum size, and only the entries that belong
        // to the mask are copied out. The caller's array may be shorter than the maximum, so it
        // must not be passed directly.
        SaHpiSeverityT packed[kAmbHpiMaxStateSeverities] = {};
        const SaErrorT err = list.ambHpiSensorStateSeverityGet(SensorNum, Mask, packed);
        if (err != SA_OK) return err;
        // On return the field holds the number of entries written: a caller that offered 4 places
        // for mask 0x0005 gets 2 back. Before using the same record again for a larger mask, it
        // has to restore the size.
        Severities->NumberOfSeverities = static_cast<SaHpiUint8T>(MaskCount(Mask));
        for (int i = 0; i < MaskCount(Mask); ++i) Severities->Severities[i] = packed[i];
        return SA_OK;
      },
      [&](const cAmbRoutedResource& r) -> SaErrorT {
        // The device branch keeps the same rules as the registry branch above, so a change to one
        // must be made in the other.
        if (Mask == 0) return SA_OK;
        if (Severities == nullptr || Severities->Severities == nullptr ||
            Severities->NumberOfSeverities < MaskCount(Mask)) {
          return SA_ERR_HPI_INVALID_PARAMS;
        }
        SaHpiSeverityT packed[kAmbHpiMaxStateSeverities] = {};
        const SaErrorT err = r.Interface->ambHpiSensorStateSeverityGet(r.LowSession, r.LocalId, SensorNum, Mask, packed);
        // On an error neither the caller's count nor its severities have been touched.
        if (err != SA_OK) return err;
        Severities->NumberOfSeverities = static_cast<SaHpiUint8T>(MaskCount(Mask));
        for (int i = 0; i < MaskCount(Mask); ++i) Severities->Severities[i] = packed[i];
        return SA_OK;
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorStateSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                     SaHpiUint32T SensorNum, SaHpiUint16T Mask,
                                                     const AmbHpiSensorStateSeveritiesT* Severities) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Returns before routing, so with an empty mask even an unknown resource gives SA_OK. The null
  // test above comes first, so unlike the getter this call needs a record even then.
  if (Mask == 0) return SA_OK;
  // One severity per state of the mask, no fewer.
  if (Severities->Severities == nullptr || Severities->NumberOfSeverities < MaskCount(Mask)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  SaHpiSeverityT packed[kAmbHpiMaxStateSeverities] = {};
  // Exactly as many values are taken as the mask has states; further ones in the caller's record
  // are ignored. The rest of the array stays zero, so the receiver can read its full length.
  for (int i = 0; i < MaskCount(Mask); ++i) packed[i] = Severities->Severities[i];
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorStateSeveritySet(SensorNum, Mask, packed); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorStateSeveritySet(r.LowSession, r.LocalId, SensorNum, Mask, packed);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiExtendedSensorRdrGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                   SaHpiUint32T LengthLimit, AmbHpiExtendedSensorRdrT* Record,
                                                   SaHpiUint32T* FullLength) {
  // Record must not be null, while FullLength is optional.
  if (Record == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The driver never writes past the record we hold.
  const SaHpiUint32T limit = LengthLimit == 0 || LengthLimit > sizeof *Record
                                 ? static_cast<SaHpiUint32T>(sizeof *Record)
                                 : LengthLimit;
  // The receiver gets a local for the full length, so it always has somewhere to write even if the
  // caller passed no FullLength. The value is passed on only after a successful read.
  SaHpiUint32T full = 0;
  const SaErrorT err = RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiExtendedSensorRdrGet(SensorNum, limit, Record, &full); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiExtendedSensorRdrGet(r.LowSession, r.LocalId, SensorNum, limit, Record, &full);
      });
  if (err == SA_OK && FullLength != nullptr) *FullLength = full;
  return err;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                            SaHpiUint32T SensorNum) {
  // Resetting a sensor's configuration counts as a change and needs the same right as the single
  // setters.
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorResetEraseConfiguration(SensorNum); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorResetEraseConfiguration(r.LowSession, r.LocalId, SensorNum);
      });
}

// The offset is returned as the registry or the subsystem holds it. Unlike readings and thresholds
// it is not converted to the session user's units.
SaErrorT cAmbHpiGlobal::ambHpiSensorOffsetGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                              SaHpiFloat64T* Offset) {
  if (Offset == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorOffsetGet(SensorNum, Offset); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorOffsetGet(r.LowSession, r.LocalId, SensorNum, Offset);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiSensorOffsetSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                              SaHpiUint32T SensorNum, SaHpiFloat64T Offset) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The offset goes on as given, without conversion, which matches what ambHpiSensorOffsetGet
  // returns.
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorOffsetSet(SensorNum, Offset); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorOffsetSet(r.LowSession, r.LocalId, SensorNum, Offset);
      });
}

// Changes type and category and, if the mask is not empty, the severities of the states in it.
// These are two separate routed operations, the type first.
SaErrorT cAmbHpiGlobal::ambHpiSensorTypeSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                            SaHpiUint32T SensorNum, SaHpiUint32T Type, SaHpiUint8T Category,
                                            SaHpiUint16T Mask, const AmbHpiSensorStateSeveritiesT* Severities) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Category 0 is the unspecified category in HPI and cannot be set. The type is not checked here.
  if (Category == 0) return SA_ERR_HPI_INVALID_PARAMS;
  // The severities are checked before anything changes.
  if (Mask != 0 && (Severities == nullptr || Severities->Severities == nullptr ||
                    Severities->NumberOfSeverities < MaskCount(Mask))) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  const SaErrorT err = RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.ambHpiSensorTypeSet(SensorNum, Type, Category); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiSensorTypeSet(r.LowSession, r.LocalId, SensorNum, Type, Category);
      });
  // The severities are written only after the type was accepted. With an empty mask the work is
  // done and Severities, which may be null, is not looked at.
  if (err != SA_OK || Mask == 0) return err;
  // Goes through the public setter, which checks the right and the record once more. If this step
  // fails, its error is returned while the new type and category stay in place.
  return ambHpiSensorStateSeveritySet(SessionId, ResourceId, SensorNum, Mask, Severities);
}

// ---------------------------------------------------------------------------
// Combined reads
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiSensorReadingThresholdsSeverityGet(
    SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T WithThresholds,
    SaHpiUint16T StateMask, SaHpiSensorReadingT* Reading, SaHpiUint16T* EventState,
    SaHpiSensorThresholdsT* Thresholds, AmbHpiSensorStateSeveritiesT* Severities) {
  // Uses the internal read, so the RDR can be fetched once and serve both the reading and the
  // thresholds. A failure here ends the call before the other outputs are touched.
  SaErrorT err = saHpiSensorReadingGetInternal(ResourceId, SensorNum, Reading, EventState);
  if (err != SA_OK) return err;
  SaErrorT lookup = SA_OK;  // the last failed RDR read or unit lookup
  SaHpiRdrT rdr{};
  bool haveRdr = false;
  if (Reading != nullptr) {
    // A failed RDR read does not end the call. The reading stays in the sensor's units, the error
    // is kept in lookup, and the thresholds and severities are still fetched.
    lookup = saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_SENSOR_RDR, SensorNum, &rdr);
    haveRdr = lookup == SA_OK;
    if (haveRdr) ConvertReading(SessionId, Reading, rdr, false, false);
  }
  // Thresholds are read only if the flag is set and there is a record for them. Their own read is
  // a required step, so unlike the RDR lookup its failure returns at once.
  if (WithThresholds != 0 && Thresholds != nullptr) {
    err = saHpiSensorThresholdsGetInternal(ResourceId, SensorNum, Thresholds);
    if (err != SA_OK) return err;
    // The RDR is missing if no reading was asked for or if its first lookup failed. In the second
    // case this is another try, and its result replaces the earlier error.
    if (!haveRdr) {
      lookup = saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_SENSOR_RDR, SensorNum, &rdr);
      haveRdr = lookup == SA_OK;
    }
    if (haveRdr) {
      AmbHpiMeasurementUnitsT units{};
      const SaErrorT u = ambHpiCurrentMeasurementUnitsGet(SessionId, &units);
      // Without the session's units the thresholds stay in device units, and the error is
      // remembered for the return value.
      if (u == SA_OK) {
        ConvertThresholds(Thresholds, rdr, units, false);
      } else {
        lookup = u;
      }
    }
  }
  // With a mask the result is that of the severity read. Without one the remembered lookup error
  // is returned, so the caller may get an error together with outputs that were filled but not
  // converted.
  if (StateMask != 0) return ambHpiSensorStateSeverityGet(SessionId, ResourceId, SensorNum, StateMask, Severities);
  return lookup;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorType,
                                              SaHpiUint8T Category, SaHpiTextBufferT* TypeName,
                                              SaHpiTextBufferT* Names, SaHpiTextBufferT* Names2) {
  // Only the type and the first names buffer are required. TypeName and Names2 may be null, but
  // without Names2 a long list of names cannot be returned.
  if (SensorType == 0 || Names == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Cleared at the start because only the branch for user-defined types fills it. For the built-in
  // names the client gets an empty type name and nothing left over from before.
  if (TypeName != nullptr) SetTextBytes(TypeName, "");
  std::vector<std::string> names;
  // Categories 1 to 125 decide the state names by themselves, and the sensor type is then not
  // looked at. The others, such as 0 and HPI's sensor-specific 126 and generic 127, depend on the
  // sensor type.
  if (Category >= 1 && Category <= 125) {
    if (!HpiEventStateNames().GetEventStateNamesByCategory(Category, names)) return SA_ERR_HPI_NOT_PRESENT;
  } else {
    // A user-defined sensor type of that number first.
    SaHpiTextBufferT name{}, first{}, second{};
    SaHpiUint32T number = 0, index = 0;
    SaHpiUint32T severities[kAmbHpiMaxStateSeverities] = {};
    // The query fills severities too, so it is given a local array of the maximum size. They are
    // not part of this call's answer and are dropped, as are number and index.
    AmbHpiSensorStateSeveritiesT sev{kAmbHpiMaxStateSeverities, severities};
    // A user-defined type ends the call here with its texts copied as stored. Any failure of the
    // query is taken as "no such type", and the built-in names are tried next.
    if (ambHpiSensorUserTypeInfoGet(SessionId, SensorType, &name, &number, &first, &second, &sev, &index) == SA_OK) {
      if (TypeName != nullptr) *TypeName = name;
      *Names = first;
      if (Names2 != nullptr) *Names2 = second;
      return SA_OK;
    }
    if (!HpiEventStateNames().GetEventStateNamesBySensorType(SensorType, names)) return SA_ERR_HPI_NOT_PRESENT;
  }
  // The names form one text with a line feed between them and none at the end, so two names "A"
  // and "B" become three characters. An empty list gives an empty text.
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) joined += '\n';
    joined += names[i];
  }
  // Shorter texts fit in the first buffer and the second is cleared. A text of exactly kMaxText
  // characters already takes the path with two buffers.
  if (joined.size() < kMaxText) {
    SetTextBytes(Names, joined);
    if (Names2 != nullptr) SetTextBytes(Names2, "");
    return SA_OK;
  }
  if (Names2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The text is split by length, so a name may begin in one buffer and end in the other; the
  // client has to join both before looking for line feeds. With the HPI length of 255, a text of
  // 300 characters gives 255 and 45, and anything beyond 510 is cut off.
  SetTextBytes(Names, joined.substr(0, kMaxText));
  // At exactly kMaxText characters the start position equals the size, which substr allows; the
  // result is an empty second buffer.
  SetTextBytes(Names2, joined.substr(kMaxText, kMaxText));
  return SA_OK;
}

// Tells where a managed sensor is attached. The registry knows the place as an interface name and
// a local resource id, and this call turns them into the global id and the full entity path that
// clients use.
SaErrorT cAmbHpiGlobal::ambHpiSensorAttachStateGet(SaHpiSessionIdT, SaHpiUint32T Number, SaHpiUint32T* AttachState,
                                                   SaHpiUint32T* ResourceId, SaHpiUint32T* SensorNum,
                                                   SaHpiEntityPathT* EntityPath) {
  if (AttachState == nullptr || SensorNum == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbSensorList* list = m_ManagedSensors;
  if (list == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  uint32_t state = 0;
  std::string interfaceName;
  SaHpiResourceIdT localId = 0;
  SaHpiSensorNumT sensor = 0;
  SaHpiEntityPathT path{};
  // The registry fills locals, since its resource id and entity path are still relative to the
  // subsystem and must not reach the client in that form.
  const SaErrorT err = list->ambHpiSensorAttachStateGet(Number, &state, &interfaceName, &localId, &sensor, &path);
  if (err != SA_OK) return err;
  *AttachState = state;
  *SensorNum = sensor;
  // State and sensor number need no subsystem, so a caller that wants only these is finished and
  // is not affected by an interface that cannot be found. If a later step fails, these two outputs
  // have already been written.
  if (ResourceId == nullptr && EntityPath == nullptr) return SA_OK;
  cAmbLowInterface* iface = nullptr;
  if (!FindLowInterfaceByName(interfaceName, &iface, nullptr) || iface == nullptr) {
    eal_log(1, "cAmbHpiGlobal::ambHpiSensorAttachStateGet: sensor %d: failed to find low interface by name: %s\n",
            static_cast<int>(Number), interfaceName.c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  LowInterfaceRecord low;
  {
    // The record is copied under the lock and used after it is released. An iterator or reference
    // could become invalid as soon as another thread removes the interface, which may also have
    // happened since the lookup by name; the test against end() catches that.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    auto it = m_LowInterfaces.find(iface);
    if (it == m_LowInterfaces.end()) return SA_ERR_HPI_NOT_PRESENT;
    low = it->second;
  }
  if (ResourceId != nullptr) {
    // The global id comes from the resource map if the resource is in it. Otherwise it is computed
    // as the local id plus 1000 times the subsystem number: local id 12 in subsystem 3 gives 3012.
    SaHpiResourceIdT global = 0;
    *ResourceId = FindGlobalResourceId(localId, iface, &global) == SA_OK ? global
                                                                         : localId + 1000 * low.SubsystemNumber;
  }
  if (EntityPath != nullptr) {
    // The registry's path is relative to the subsystem, so the root path is merged into the local
    // copy first and the client sees only the complete path.
    MergeEntityPath(&path, &low.RootPath);
    *EntityPath = path;
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// RDRs
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiRdrGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T EntryId,
                                    SaHpiUint32T* NextEntryId, SaHpiRdrT* Rdr) {
  // SAHPI_LAST_ENTRY is the end marker of a walk and not a record, so it is refused. A client
  // starts with SAHPI_FIRST_ENTRY and passes each returned NextEntryId back until it gets the
  // marker.
  if (EntryId == SAHPI_LAST_ENTRY || NextEntryId == nullptr || Rdr == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const SaErrorT err = RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiRdrGet(EntryId, NextEntryId, Rdr); },
      [&](const cAmbRoutedResource& r) {
        const SaErrorT e = r.Interface->saHpiRdrGet(r.LowSession, r.LocalId, EntryId, NextEntryId, Rdr);
        // Only device records need the subsystem's root path; those of the registry are returned
        // with the path it gave them.
        if (e == SA_OK) MergeEntityPath(&Rdr->Entity, &r.RootPath);
        return e;
      });
  // Converted after routing, once for both branches, and only when the read succeeded and Rdr
  // holds a record.
  if (err == SA_OK) ConvertRdr(SessionId, Rdr);
  return err;
}

// The client's version of the internal read: the same routing and path merge, followed by the
// conversion to the session user's units. Code that needs the RDR to convert readings must use the
// internal one.
SaErrorT cAmbHpiGlobal::saHpiRdrGetByInstrumentId(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                  SaHpiUint32T RdrType, SaHpiUint32T InstrumentId, SaHpiRdrT* Rdr) {
  const SaErrorT err = saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, RdrType, InstrumentId, Rdr);
  if (err == SA_OK) ConvertRdr(SessionId, Rdr);
  return err;
}

SaErrorT cAmbHpiGlobal::saHpiRdrUpdateCountGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The registry's count is a plain value without an error code, so resource 0 is handled directly
  // and not through RouteResource.
  if (ResourceId == 0) {
    if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
    *Count = m_ManagedSensors->UpdateCount();
    return SA_OK;
  }
  cAmbRoutedResource r;
  // Any failure to map the id, whatever its code, is reported as an invalid resource. The null
  // test covers a mapping that succeeds without giving an interface.
  if (MapResourceId(ResourceId, &r.Interface, &r.LowSession, nullptr, &r.LocalId) != SA_OK || r.Interface == nullptr) {
    return SA_ERR_HPI_INVALID_RESOURCE;
  }
  return r.Interface->saHpiRdrUpdateCountGet(r.LowSession, r.LocalId, Count);
}

// ---------------------------------------------------------------------------
// Instruments
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiInstrumentNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                SaHpiUint32T RdrType, SaHpiUint32T Instrument,
                                                const SaHpiTextBufferT* Name) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Name == nullptr || !StorableText(Name)) return SA_ERR_HPI_INVALID_PARAMS;
  // The sink must exist before the routing and live until it returns, because the registry posts
  // through it during the call. Only the registry branch uses it.
  cListEventSink events(m_LocalEventService);
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) -> SaErrorT {
        // The registry offers only sensors for naming, so every other record type is answered as
        // not present before the instrument number is looked at.
        if (RdrType != SAHPI_SENSOR_RDR) return SA_ERR_HPI_NOT_PRESENT;
        return list.ambHpiSensorNameSet(Instrument, Name, events.Sink());
      },
      [&](const cAmbRoutedResource& r) {
        const SaErrorT err = r.Interface->ambHpiInstrumentNameSet(r.LowSession, r.LocalId, RdrType, Instrument, Name);
        // The event goes out only after the device has accepted the name, and carries the global
        // id so that clients can find the resource. The registry branch needs no such line, as it
        // posts through the sink.
        if (err == SA_OK) PostResourceUpdatedEvent(ResourceId);
        return err;
      });
}

SaErrorT cAmbHpiGlobal::ambHpiInstrumentNameSetDefault(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                       SaHpiUint32T RdrType, SaHpiUint32T Instrument,
                                                       SaHpiTextBufferT* Name) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Resource 0 is refused, so there is no registry branch, and RouteDevice is used in place of
  // RouteResource.
  if (ResourceId == 0 || Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::RouteDevice(*this, ResourceId, [&](const cAmbRoutedResource& r) {
    const SaErrorT err =
        r.Interface->ambHpiInstrumentNameSetDefault(r.LowSession, r.LocalId, RdrType, Instrument, Name);
    // Going back to the default name changes what clients see just as setting a name does, so the
    // same event follows on success.
    if (err == SA_OK) PostResourceUpdatedEvent(ResourceId);
    return err;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiInstrumentDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                       SaHpiUint32T RdrType, SaHpiUint32T Instrument,
                                                       const SaHpiTextBufferT* Description) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Stricter than the name setter: besides being storable, the description must be of the plain
  // text type. The null test has to stay first, since the other two read the buffer.
  if (Description == nullptr || Description->DataType != SAHPI_TL_TYPE_TEXT || !StorableText(Description))
    return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) -> SaErrorT {
        if (RdrType != SAHPI_SENSOR_RDR) return SA_ERR_HPI_NOT_PRESENT;
        // No event sink is passed and no resource event is posted, so clients are not told of a
        // new description by this call.
        return list.ambHpiSensorDescriptionSet(Instrument, Description);
      },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiInstrumentDescriptionSet(r.LowSession, r.LocalId, RdrType, Instrument, Description);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiInstrumentDescriptionGet(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                       SaHpiUint32T RdrType, SaHpiUint32T Instrument,
                                                       SaHpiTextBufferT* Description) {
  if (Description == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) -> SaErrorT {
        // As with the setters, the registry has descriptions for sensors only. Description is left
        // untouched for the other types.
        if (RdrType != SAHPI_SENSOR_RDR) return SA_ERR_HPI_NOT_PRESENT;
        return list.ambHpiSensorDescriptionGet(Instrument, Description);
      },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->ambHpiInstrumentDescriptionGet(r.LowSession, r.LocalId, RdrType, Instrument, Description);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiInstrumentCountGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T RdrType,
                                                 SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Device resources are answered from the stored counts, so the call does not wait for the
  // device. For resource 0 the registry is asked directly: all its sensors, one inventory record
  // and none of the other types.
  if (ResourceId != 0) return CountInstrumentsOfType(ResourceId, RdrType, Count);
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Count = RdrType == SAHPI_SENSOR_RDR     ? m_ManagedSensors->ambHpiInstrumentCountGet()
           : RdrType == SAHPI_INVENTORY_RDR ? 1
                                            : 0;
  return SA_OK;
}

// The instrument counts of one type summed over the RPT: resource 0 (when
// it is in the RPT and not skipped) and every device resource, from the
// counts kept as resources enter the map.
static SaHpiUint32T SumInstrumentCounts(cAmbHpiGlobal& services, SaHpiRdrTypeT RdrType, bool SkipResource0) {
  SaHpiUint32T total = 0;
  SaHpiUint32T count = 0;
  // Session 0 can be passed because ambHpiInstrumentCountGet does not use it. If the registry
  // cannot answer, resource 0 simply adds nothing. The locks are taken one after the other and not
  // together, so the sum is no single snapshot while resources come and go.
  if (!SkipResource0 && services.HasResource0() && services.ambHpiInstrumentCountGet(0, 0, RdrType, &count) == SA_OK)
    total += count;
  return total + services.DeviceInstrumentCount(RdrType);
}

bool cAmbHpiGlobal::HasResource0() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // Looks at m_SensorList, whereas the count itself comes from m_ManagedSensors. Both must be set
  // for resource 0 to enter the total.
  return m_SensorList != nullptr;
}

SaHpiUint32T cAmbHpiGlobal::DeviceInstrumentCount(SaHpiRdrTypeT RdrType) {
  SaHpiUint32T total = 0;
  std::lock_guard<std::mutex> lock(m_InstrumentCountsMutex);
  for (const auto& [id, counts] : m_InstrumentCounts) {
    // A type outside the table adds nothing, the same rule as in CountInstrumentsOfType. The lock
    // is held over the whole walk, because NoteInstrumentCounts may insert or erase entries from
    // another thread.
    if (RdrType < counts.size()) total += counts[RdrType];
  }
  return total;
}

// Counts one record type over resource 0 and the devices. A type that nobody has gives 0 with
// SA_OK; the only error is a null Count.
SaErrorT cAmbHpiGlobal::ambHpiTotalInstrumentCountGet(SaHpiSessionIdT, SaHpiUint32T RdrType, SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Count = SumInstrumentCounts(*this, RdrType, false);
  return SA_OK;
}

// Sensors of the device resources alone: skipping resource 0 leaves out the managed sensors held
// by the registry. With 5 managed sensors and 20 on devices it gives 20, while the total call
// gives 25.
SaErrorT cAmbHpiGlobal::ambHpiExternalSensorCountGet(SaHpiSessionIdT, SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Count = SumInstrumentCounts(*this, SAHPI_SENSOR_RDR, true);
  return SA_OK;
}

// The update count of a single instrument, where saHpiRdrUpdateCountGet gives the one of a whole
// resource. The record type goes along in both branches, because the instrument number alone does
// not name an instrument.
SaErrorT cAmbHpiGlobal::saHpiInstrumentUpdateCountGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T RdrType,
                                                      SaHpiUint32T Instrument, SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return RouteResource(
      *this, m_ManagedSensors, ResourceId,
      [&](cAmbSensorList& list) { return list.saHpiInstrumentUpdateCountGet(RdrType, Instrument, Count); },
      [&](const cAmbRoutedResource& r) {
        return r.Interface->saHpiInstrumentUpdateCountGet(r.LowSession, r.LocalId, RdrType, Instrument, Count);
      });
}
