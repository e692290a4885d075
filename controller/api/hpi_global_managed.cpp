// Managed sensors of resource 0, the sensor data log and the sensor type
// registry: the API calls forward to the registries that the start-up
// attaches (SetManagedSensorList, SetSensorLog, SetSensorUserTypeList).
// No lock of the API services object is held across a call; each registry
// operation runs under the registry's own lock.
#include <libintl.h>

#include <climits>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/resource0/sensor_data_log.h"
#include "controller/core/resource0/sensor_user_types.h"

namespace {

// The add, update and both delete calls for user types post their events under this one code.
constexpr uint32_t kUserTypeEventCode = 118;
// Capacity of one HPI text buffer in bytes. The state names of a type may take two buffers, so at
// most 510 bytes of them fit into one answer.
constexpr size_t kTextMax = SAHPI_MAX_TEXT_BUFFER_LENGTH;  // 255
// Marks the end in the Next outputs. The log's own indexes stay at or below INT32_MAX, so this
// value can't be mistaken for one of them.
constexpr uint32_t kEndOfList = 0xFFFFFFFFu;

// A text of the managed-sensor settings: type TEXT, and storable (a text the
// store cannot write would make the sensors section unsaveable).
bool IsText(const SaHpiTextBufferT* text) {
  // The null test must come first, as the type is read through the pointer. A null text counts as
  // no text here, so calls with optional texts test for null themselves before they ask.
  return text != nullptr && text->DataType == SAHPI_TL_TYPE_TEXT && cAmbHpiGlobal::StorableText(text);
}

// Hands the registry's resource-updated events of resource 0 to the local
// event service.
class cListEvents : public cAmbSensorListEventSink {
 public:
  // Keeps the poster's pointer without owning it. The calls below build this object on the stack
  // for a single registry call, so the sink must not be used after that call has returned.
  explicit cListEvents(cAmbHpiEventPoster* poster) : m_Poster(poster) {}
  void PostEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rpt) override {
    // Value-initialised, so a record without an RDR or RPT entry doesn't carry leftover stack
    // contents in those parts.
    AmbHpiEventRecord record{};
    record.Event = event;
    if (rdr != nullptr) record.Rdr = *rdr;
    if (rpt != nullptr) record.RptEntry = *rpt;
    // There is no null test here because Sink() hands out no sink when the poster is null. Pass
    // Sink() to the registry, not the object's own address.
    m_Poster->PostEvent(record);
  }
  // Null when there is no event service: the registry then posts nothing.
  cAmbSensorListEventSink* Sink() { return m_Poster != nullptr ? this : nullptr; }

 private:
  // Not owned, and null when there is no local event service.
  cAmbHpiEventPoster* m_Poster;
};

// The state names of a type travel as one text, a name per line.
std::vector<std::string> SplitStates(const std::string& text) {
  // Cuts at each line feed and keeps empty pieces: "Low\nHigh" gives two names, and "Low\n" gives
  // "Low" and an empty name, which also counts towards the limit on states.
  std::vector<std::string> names;
  // Without this return the loop would deliver one empty name for an empty text, and a type
  // without states would seem to have one.
  if (text.empty()) return names;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      // The last name has no line feed after it, so the rest of the text is taken as it is.
      names.push_back(text.substr(start));
      break;
    }
    names.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return names;
}

// Builds the text that SplitStates takes apart: "Low" and "High" become "Low\nHigh", with no line
// feed after the last name.
std::string JoinStates(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += names[i];
    // A separator is added only once the text has begun: an empty name followed by "A" gives "A",
    // while "A", an empty name and "B" give "A\n\nB".
    if (i + 1 < names.size() && !text.empty()) text += '\n';
  }
  return text;
}

// Puts the two buffers together with nothing between them, because the second simply continues the
// first. A name may therefore be cut at the buffer boundary, and a caller who wants a new name to
// begin in the second buffer must supply the line feed. A null second buffer adds nothing.
std::string JoinedText(const SaHpiTextBufferT& first, const SaHpiTextBufferT* second) {
  std::string text = cAmbHpiGlobal::TextOf(first);
  if (second != nullptr) text += cAmbHpiGlobal::TextOf(*second);
  return text;
}

// The severities that a request gives (null or none: empty).
std::vector<SaHpiSeverityT> GivenSeverities(const AmbHpiSensorStateSeveritiesT* given) {
  std::vector<SaHpiSeverityT> list;
  // An absent list and a list without an array both end up empty, which the callers treat as no
  // severities given.
  if (given == nullptr || given->Severities == nullptr) return list;
  // Entries beyond kAmbHpiMaxStateSeverities are ignored rather than refused.
  for (uint8_t k = 0; k < given->NumberOfSeverities && k < kAmbHpiMaxStateSeverities; ++k) {
    list.push_back(static_cast<SaHpiSeverityT>(given->Severities[k]));
  }
  return list;
}

// Entry n of `severities` takes the next given severity for every mask bit
// n that is set (n below 16 and below the number of entries).
void ApplyMask(std::vector<SaHpiSeverityT>& severities, uint16_t mask, const std::vector<SaHpiSeverityT>& given) {
  // k counts the severities used so far, not the states. With mask 0x0005 and two given
  // severities, the first goes to entry 0 and the second to entry 2. If the given ones run out
  // before the mask bits do, the remaining entries keep their values.
  size_t k = 0;
  for (size_t n = 0; n < severities.size() && n < 16 && k < given.size(); ++n) {
    if ((mask & (1u << n)) != 0) severities[n] = given[k++];
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Managed sensors
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiSensorNameGet(SaHpiSessionIdT, SaHpiUint32T Number, SaHpiTextBufferT* Name) {
  if (Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return m_ManagedSensors->ambHpiSensorNameGet(Number, Name);
}

// The checks run in the order privilege, text, registry, so a caller without the privilege learns
// nothing about the other two. The setters below keep the same order.
SaErrorT cAmbHpiGlobal::ambHpiSensorNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T Number,
                                            const SaHpiTextBufferT* Name) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (!IsText(Name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // A new name is passed on together with an event sink, so that the registry can announce the
  // changed resource.
  cListEvents events(m_LocalEventService);
  return m_ManagedSensors->ambHpiSensorNameSet(Number, Name, events.Sink());
}

SaErrorT cAmbHpiGlobal::ambHpiSensorDescriptionGet(SaHpiSessionIdT, SaHpiUint32T Number,
                                                   SaHpiTextBufferT* Description) {
  if (Description == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return m_ManagedSensors->ambHpiSensorDescriptionGet(Number, Description);
}

SaErrorT cAmbHpiGlobal::ambHpiSensorDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T Number,
                                                   const SaHpiTextBufferT* Description) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (!IsText(Description)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // No event sink goes along here, unlike with the name.
  return m_ManagedSensors->ambHpiSensorDescriptionSet(Number, Description);
}

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeGet(SaHpiSessionIdT, SaHpiUint32T Number, SaHpiTextBufferT* Type,
                                                SaHpiTextBufferT* Subtype) {
  // Either text may be left out by passing null, but a request for neither is refused.
  if (Type == nullptr && Subtype == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return m_ManagedSensors->ambHpiSensorUserTypeGet(Number, Type, Subtype);
}

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeSet(SaHpiSessionIdT SessionId, SaHpiUint32T Number,
                                                const SaHpiTextBufferT* Type, const SaHpiTextBufferT* Subtype) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Type == nullptr && Subtype == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Null means that this text is not part of the request. Both texts are checked before the
  // registry is called, so a bad subtype can't leave a new type behind.
  if ((Type != nullptr && !IsText(Type)) || (Subtype != nullptr && !IsText(Subtype))) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Type id 0 goes to the registry when no type text is given, when no type registry is attached,
  // or when the name is not found.
  uint32_t typeId = 0;
  if (Type != nullptr && m_SensorUserTypes != nullptr) {
    // An unknown type name is not an error: the text is still passed on, with id 0. The id is
    // reset because the failed search might have written to it.
    if (m_SensorUserTypes->FindByName(TextOf(*Type), &typeId) != SA_OK) typeId = 0;
  }
  return m_ManagedSensors->ambHpiSensorUserTypeSet(Number, Type, typeId, Subtype);
}

SaErrorT cAmbHpiGlobal::ambHpiSensorCoordinatesGet(SaHpiSessionIdT, SaHpiUint32T Number, SaHpiTextBufferT* X,
                                                   SaHpiTextBufferT* Y, SaHpiTextBufferT* Z) {
  if (X == nullptr && Y == nullptr && Z == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // The registry's fifth output has no counterpart in this call, so it is declined with null.
  return m_ManagedSensors->ambHpiSensorCoordinatesGet(Number, X, Y, Z, nullptr);
}

SaErrorT cAmbHpiGlobal::ambHpiSensorCoordinatesSet(SaHpiSessionIdT SessionId, SaHpiUint32T Number,
                                                   const SaHpiTextBufferT* X, const SaHpiTextBufferT* Y,
                                                   const SaHpiTextBufferT* Z, SaHpiUint8T ZAsNumber) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (X == nullptr && Y == nullptr && Z == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // One unusable text refuses the whole request before the registry is called, so no single
  // coordinate changes alone.
  for (const SaHpiTextBufferT* t : {X, Y, Z}) {
    if (t != nullptr && !IsText(t)) return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Any nonzero ZAsNumber counts as true.
  return m_ManagedSensors->ambHpiSensorCoordinatesSet(Number, X, Y, Z, ZAsNumber != 0);
}

// Ties the managed sensor Number to a real sensor. The caller's ResourceId is translated to a low
// interface, its session and its local resource id, then the sensor's RDR is read there, and the
// registry receives all of it.
SaErrorT cAmbHpiGlobal::ambHpiSensorAttach(SaHpiSessionIdT SessionId, SaHpiUint32T Number,
                                           SaHpiUint32T ResourceId, SaHpiUint32T SensorNum) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Managed sensors are numbered from 1.
  if (Number == 0) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbLowInterface* low = nullptr;
  SaHpiSessionIdT lowSession = 0;
  SaHpiResourceIdT localId = 0;
  // The low interface knows the resource by localId, so the calls below must use that and not
  // ResourceId. The null argument declines an output that isn't needed here.
  SaErrorT err = MapResourceId(ResourceId, &low, &lowSession, nullptr, &localId);
  if (err != SA_OK) return err;
  SaHpiRdrT rdr{};
  // Reading the RDR also proves that the sensor exists: if the low interface can't deliver it, the
  // call ends before the registry is changed.
  err = low->saHpiRdrGetByInstrumentId(lowSession, localId, SAHPI_SENSOR_RDR, SensorNum, &rdr);
  if (err != SA_OK) return err;
  cListEvents events(m_LocalEventService);
  return m_ManagedSensors->ambHpiSensorAttach(Number, low, lowSession, localId, SensorNum, rdr, events.Sink());
}

// The number alone identifies the managed sensor, so neither the resource mapping nor the RDR is
// needed to detach it.
SaErrorT cAmbHpiGlobal::ambHpiSensorDetach(SaHpiSessionIdT SessionId, SaHpiUint32T Number) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  cListEvents events(m_LocalEventService);
  return m_ManagedSensors->ambHpiSensorDetach(Number, events.Sink());
}

// Finds the low interface's sensor in the same way as ambHpiSensorAttach, but here the managed
// number is a result: the caller names the sensor and the registry reports its number through
// Number.
SaErrorT cAmbHpiGlobal::ambHpiSensorManage(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                           SaHpiUint32T SensorNum, SaHpiUint8T Create, SaHpiUint32T* Number) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Number == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  cAmbLowInterface* low = nullptr;
  SaHpiSessionIdT lowSession = 0;
  SaHpiResourceIdT localId = 0;
  SaErrorT err = MapResourceId(ResourceId, &low, &lowSession, nullptr, &localId);
  if (err != SA_OK) return err;
  SaHpiRdrT rdr{};
  // As in ambHpiSensorAttach, a sensor without a readable RDR is turned away before the registry
  // is called.
  err = low->saHpiRdrGetByInstrumentId(lowSession, localId, SAHPI_SENSOR_RDR, SensorNum, &rdr);
  if (err != SA_OK) return err;
  cListEvents events(m_LocalEventService);
  return m_ManagedSensors->ambHpiSensorManage(low, lowSession, localId, SensorNum, rdr, Create != 0, Number,
                                              events.Sink());
}

// The direct reading of a managed sensor by its number: the low interface's
// reading as it is, without the sensor's offset.
SaErrorT cAmbHpiGlobal::ambSensorReadingGet(SaHpiUint32T SensorDataNum, SaHpiSensorReadingT* Reading,
                                            SaHpiEventStateT* EventState) {
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return m_ManagedSensors->ambSensorReadingGet(SensorDataNum, Reading, EventState);
}

// The reverse lookup: from a resource and sensor to the managed number. It asks for no privilege,
// as it changes nothing.
SaErrorT cAmbHpiGlobal::ambHpiSensorManagedNumGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                                  SaHpiUint32T* Number) {
  if (Number == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_ManagedSensors == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  cAmbLowInterface* low = nullptr;
  SaHpiResourceIdT localId = 0;
  // The search goes by interface, local id and sensor number and makes no call on the low
  // interface, so its session is declined with null.
  const SaErrorT err = MapResourceId(ResourceId, &low, nullptr, nullptr, &localId);
  if (err != SA_OK) return err;
  uint32_t number = 0;
  // A return of 0 means that no managed sensor matches. The caller's Number then stays as it was.
  if (m_ManagedSensors->FindManagedSensorNumber(low, localId, SensorNum, &number) == 0) return SA_ERR_HPI_NOT_PRESENT;
  *Number = number;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Sensor data log
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiSensorLogEnableGet(SaHpiSessionIdT, SaHpiUint8T* On) {
  if (On == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *On = m_SensorLog->IsRunning() ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorLogEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T On) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Any nonzero On switches the log on. The call answers SA_OK without checking whether the log is
  // running afterwards; ambHpiSensorLogEnableGet tells that.
  m_SensorLog->SetEnabled(On != 0);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorLogAccumPeriodGet(SaHpiSessionIdT, SaHpiUint32T* Seconds) {
  if (Seconds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Seconds = m_SensorLog->GetInterval();
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorLogAccumPeriodSet(SaHpiSessionIdT SessionId, SaHpiUint32T Seconds) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // The log needs a positive period: 0 is refused (-1009) and changes nothing.
  return m_SensorLog->SetInterval(Seconds);
}

// Reports the capacity of the log, not how many records it holds at the moment.
SaErrorT cAmbHpiGlobal::ambHpiSensorLogSizeGet(SaHpiSessionIdT, SaHpiUint32T* Records) {
  if (Records == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Records = static_cast<SaHpiUint32T>(m_SensorLog->GetCapacity());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorLogFirstLastGet(SaHpiSessionIdT, SaHpiUint32T* First, SaHpiUint32T* Last) {
  if (First == nullptr || Last == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // The log counts in signed 32-bit indexes and the API in unsigned ones. Going through locals
  // also leaves both outputs untouched when the log has no first and last entry to report.
  int32_t first = 0;
  int32_t last = 0;
  if (!m_SensorLog->GetFirstLastEntry(&first, &last)) return SA_ERR_HPI_NOT_PRESENT;
  *First = static_cast<SaHpiUint32T>(first);
  *Last = static_cast<SaHpiUint32T>(last);
  return SA_OK;
}

// Together with ambHpiSensorLogFirstLastGet this lets a caller walk the log: begin at First, then
// follow Next until it is 0xFFFFFFFF.
SaErrorT cAmbHpiGlobal::ambHpiSensorLogTimestampGet(SaHpiSessionIdT, SaHpiUint32T Index, SaHpiInt64T* Timestamp,
                                                    SaHpiUint32T* Next) {
  if (Timestamp == nullptr || Next == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // A larger index would turn negative in the cast below; 0x80000000, for example, would become
  // INT32_MIN. It is answered like any other index that has no entry.
  if (Index > static_cast<SaHpiUint32T>(INT32_MAX)) return SA_ERR_HPI_NOT_PRESENT;
  int64_t timestamp = 0;
  // A negative next index means that no entry follows. It goes out as kEndOfList because the API's
  // index is unsigned.
  int32_t next = -1;
  if (m_SensorLog->GetEntryTimestamp(static_cast<int32_t>(Index), &timestamp, &next) < 0) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  *Timestamp = timestamp;
  *Next = next < 0 ? kEndOfList : static_cast<SaHpiUint32T>(next);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorLogEntryGet(SaHpiSessionIdT, SaHpiUint32T Index, SaHpiUint32T Number,
                                                AmbHpiSensorLogEntryT* Entry) {
  if (Entry == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorLog == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // The same guard as in ambHpiSensorLogTimestampGet: the cast to int32_t must not produce a
  // negative index.
  if (Index > static_cast<SaHpiUint32T>(INT32_MAX)) return SA_ERR_HPI_NOT_PRESENT;
  cAmbSensorLogEntry e;
  if (m_SensorLog->GetLogEntryForSensor(static_cast<int32_t>(Index), Number, &e) < 0) return SA_ERR_HPI_NOT_PRESENT;
  // A cross-check that the record really belongs to the requested sensor, made before anything is
  // written to Entry.
  if (e.SensorNumber != Number) return SA_ERR_HPI_INTERNAL_ERROR;
  Entry->Timestamp = e.Timestamp;
  Entry->ReadCount = e.ReadCount;
  Entry->EventStateCount = e.EventStateCount;
  // Without a single reading there is nothing to average, so the four statistics go out as 0. A
  // caller must look at ReadCount to tell this from a real 0. The event state fields are filled in
  // either way.
  const bool values = e.ReadCount != 0;
  Entry->Average = values ? e.Average : 0;
  Entry->Min = values ? e.Min : 0;
  Entry->Max = values ? e.Max : 0;
  Entry->Dispersion = values ? e.Dispersion : 0;
  Entry->AccumulatedEventState = e.EventState;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Sensor types
// ---------------------------------------------------------------------------
namespace {

// The acting user for the texts of the user-type events.
std::string ActingUser(cAmbHpiGlobal& services, SaHpiSessionIdT sessionId) {
  std::string name;
  // Session 0 skips the lookup, and a session without a user name gets the same translated
  // placeholder, so the event text has something to show in the user's place.
  if (sessionId == 0 || !services.GetSessionUserName(sessionId, name)) name = gettext("(unknown)");
  return name;
}

}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeInfoGet(SaHpiSessionIdT, SaHpiUint32T Type, SaHpiTextBufferT* Name,
                                                    SaHpiUint32T* TypeOut, SaHpiTextBufferT* States1,
                                                    SaHpiTextBufferT* States2,
                                                    AmbHpiSensorStateSeveritiesT* Severities, SaHpiUint32T* Next) {
  // The state names begin in the first buffer, so the second one alone would be a text without its
  // beginning.
  if (States2 != nullptr && States1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The type calls answer a missing registry with INVALID_STATE, whereas the sensor and log calls
  // above use NOT_PRESENT.
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // The id goes in and comes out: the registry gets its address and may replace it, so TypeOut
  // returns this variable and not the requested Type.
  uint32_t id = Type;
  std::string name;
  std::vector<std::string> states;
  std::vector<SaHpiSeverityT> severities;
  uint32_t next = kEndOfList;
  const SaErrorT err = m_SensorUserTypes->GetSensorUserType(&id, &name, &states, &severities, &next);
  if (err != SA_OK) return err;
  // The joined text is built before any output is written, so the refusal for a missing second
  // buffer leaves all of the caller's data unchanged.
  const std::string text = JoinStates(states);
  // A text longer than one buffer needs the second one.
  if (States1 != nullptr && text.size() > kTextMax && States2 == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (Name != nullptr) SetText(Name, name);
  if (TypeOut != nullptr) *TypeOut = id;
  if (States1 != nullptr) SetText(States1, text.substr(0, kTextMax));
  // The second buffer holds bytes 255 to 509: a text of 300 bytes is split into 255 and 45, and
  // anything past 510 is dropped. The size test is needed because substr throws when its start
  // lies beyond the end. A short text clears the second buffer, so no old contents remain in it.
  if (States2 != nullptr) SetText(States2, text.size() > kTextMax ? text.substr(kTextMax, kTextMax) : std::string());
  if (Severities != nullptr) {
    // The incoming count is not read. A caller who passes an array must give it room for
    // kAmbHpiMaxStateSeverities entries; with a null array just the count is returned.
    Severities->NumberOfSeverities = kAmbHpiMaxStateSeverities;
    if (Severities->Severities != nullptr) {
      for (size_t n = 0; n < static_cast<size_t>(kAmbHpiMaxStateSeverities); ++n) {
        // Entries beyond the states of the type are filled with 0, so the caller's array holds no
        // stale values.
        Severities->Severities[n] = n < severities.size() ? severities[n] : 0;
      }
    }
  }
  if (Next != nullptr) *Next = next;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                          SaHpiUint32T* Type, SaHpiTextBufferT* States1,
                                                          SaHpiTextBufferT* States2,
                                                          AmbHpiSensorStateSeveritiesT* Severities) {
  if (Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  uint32_t id = 0;
  const SaErrorT err = m_SensorUserTypes->FindByName(TextOf(*Name), &id);
  if (err != SA_OK) return err;
  // The id found by name is handed over as the type, and Type receives the id again as output.
  // Name and Next are declined: the caller already has the name, and a lookup by name does not
  // walk the list.
  return ambHpiSensorUserTypeInfoGet(SessionId, id, nullptr, Type, States1, States2, Severities, nullptr);
}

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                const SaHpiTextBufferT* States1, const SaHpiTextBufferT* States2,
                                                SaHpiUint16T Mask, const AmbHpiSensorStateSeveritiesT* Severities,
                                                SaHpiUint32T* Type) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Name == nullptr || States1 == nullptr || Type == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!StorableText(Name) || !StorableText(States1) || !StorableText(States2)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string name = TextOf(*Name);
  // The registry takes an empty name for a deleted type: such a type could
  // never be found again.
  if (name.empty()) return SA_ERR_HPI_INVALID_PARAMS;
  // The buffers are joined before the split, so a name that runs across the boundary between them
  // comes out whole.
  const std::vector<std::string> states = SplitStates(JoinedText(*States1, States2));
  if (states.size() > cAmbSensorUserTypeList::kMaxStates) {
    eal_log(1, "cAmbHpiGlobal::ambHpiSensorUserTypeAdd: states count shouldn't be more than 16\n");
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  const std::vector<SaHpiSeverityT> given = GivenSeverities(Severities);
  // For the log line only: it shows the first four given severities, with -1 for each that is
  // absent.
  int sev[4];
  for (size_t k = 0; k < 4; ++k) sev[k] = k < given.size() ? static_cast<int>(given[k]) : -1;
  eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeAdd: mask=%x, sev=%d,%d, %d, %d\n", static_cast<unsigned>(Mask),
          sev[0], sev[1], sev[2], sev[3]);
  // Each state starts as informational, and the mask then picks those that get a given severity.
  // Three states with mask 0x0006 and the severities major and minor end up as informational,
  // major, minor.
  std::vector<SaHpiSeverityT> severities(states.size(), SAHPI_INFORMATIONAL);
  if (Mask != 0 && !given.empty()) ApplyMask(severities, Mask, given);
  uint32_t id = 0;
  cAmbCallerChange caller;
  // This comes before the registry is touched, so a failure here returns with the type list
  // unchanged. The same object later posts the event.
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const SaErrorT err = m_SensorUserTypes->AddSensorUserType(name, states, severities, &id);
  eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeAdd: after AddSensorUserType, err=%d\n", err);
  // A refused type posts no event, and the caller's Type stays as it was.
  if (err != SA_OK) return err;
  *Type = id;
  // The numbered placeholders let a translation change the order of user, name and id.
  const std::string text = StringFormat(gettext("%1$s: added user type %2$s as %3$d"),
                                        ActingUser(*this, SessionId).c_str(), name.c_str(), static_cast<int>(id));
  caller.Post(UserEventRecord(kUserTypeEventCode, text));
  eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeAdd: generated an event\n");
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeDelete(SaHpiSessionIdT SessionId, SaHpiUint32T Type) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  cAmbCallerChange caller;
  // Started before the deletion, so that a failure here leaves the type in place.
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const SaErrorT err = m_SensorUserTypes->DeleteSensorUserType(Type);
  if (err != SA_OK) return err;
  // The registry got Type as the caller gave it. For the event text, 0 is replaced by the first
  // user-defined id, so the message names a real type.
  const uint32_t id = Type == 0 ? cAmbSensorUserTypeList::kUserBase : Type;
  const std::string text = StringFormat(gettext("%1$s: deleted user type %2$d"),
                                        ActingUser(*this, SessionId).c_str(), static_cast<int>(id));
  caller.Post(UserEventRecord(kUserTypeEventCode, text));
  eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeDelete: generated an event\n");
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeDeleteByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string name = TextOf(*Name);
  uint32_t id = 0;
  // The name is resolved before the change begins, so an unknown name returns without having
  // started one.
  SaErrorT err = m_SensorUserTypes->FindByName(name, &id);
  if (err != SA_OK) return err;
  // A predefined type's id is below the user range: the registry refuses it.
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  err = m_SensorUserTypes->DeleteSensorUserType(id);
  if (err != SA_OK) return err;
  const std::string text = StringFormat(gettext("%1$s: deleted user type %2$s (%3$d)"),
                                        ActingUser(*this, SessionId).c_str(), name.c_str(), static_cast<int>(id));
  caller.Post(UserEventRecord(kUserTypeEventCode, text));
  eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeDelete: generated an event\n");
  return SA_OK;
}

// Four cases, depending on what is given. Names alone replace the states; names with severities
// replace both; severities alone change just the masked states; neither passes an empty state list
// to the registry. The last case is why an empty States1 is not the same as a request without
// effect.
SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeUpdate(SaHpiSessionIdT SessionId, SaHpiUint32T Type,
                                                   const SaHpiTextBufferT* States1, const SaHpiTextBufferT* States2,
                                                   SaHpiUint16T Mask,
                                                   const AmbHpiSensorStateSeveritiesT* Severities) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (States1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // Type 0 names the first user-defined type.
  const uint32_t id = Type == 0 ? cAmbSensorUserTypeList::kUserBase : Type;
  // Ids below the user range are refused as not present, so this call cannot alter the predefined
  // types.
  if (id < cAmbSensorUserTypeList::kUserBase) return SA_ERR_HPI_NOT_PRESENT;
  const std::string joined = JoinedText(*States1, States2);
  // A state name the section cannot hold would make every later save fail.
  if (!amb::CfgStorableText(joined)) return SA_ERR_HPI_INVALID_PARAMS;
  const std::vector<SaHpiSeverityT> given = GivenSeverities(Severities);
  // Both parts are needed: a mask without severities, or severities without a mask, counts as none
  // given.
  const bool withSeverities = Mask != 0 && !given.empty();
  // Only the severities of the masked states change: no event.
  const bool tells = !joined.empty() || !withSeverities;
  cAmbCallerChange caller;
  // The flag says whether an event will follow, so it must agree with the branches below: the
  // severities-only branch returns without posting, and without an event service nothing is posted
  // either.
  if (const SaErrorT rv = BeginCallerChange(SessionId, tells && m_LocalEventService != nullptr, caller);
      rv != SA_OK) {
    return rv;
  }
  SaErrorT err = SA_OK;
  if (!joined.empty()) {
    const std::vector<std::string> states = SplitStates(joined);
    // Nothing has been handed to the registry yet at this point, so too many names leave the type
    // as it was.
    if (states.size() > cAmbSensorUserTypeList::kMaxStates) {
      eal_log(1, "cAmbHpiGlobal::ambHpiSensorUserTypeUpdate: states count shouldn't be more than 16\n");
      return SA_ERR_HPI_INVALID_PARAMS;
    }
    if (!withSeverities) {
      err = m_SensorUserTypes->SetSensorUserTypeStates(id, states);
    } else {
      std::vector<SaHpiSeverityT> severities;
      // The current severities are the starting point, so states outside the mask keep theirs.
      err = m_SensorUserTypes->GetSensorUserTypeSeverities(id, &severities);
      if (err != SA_OK) return err;
      // Must come before ApplyMask, which does not go beyond the end of the list. If a type grows
      // from two to four states, the new two start as informational and can then be reached by
      // mask bits 2 and 3; if it shrinks, the surplus severities are dropped.
      severities.resize(states.size(), SAHPI_INFORMATIONAL);
      ApplyMask(severities, Mask, given);
      eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeUpdate: mask=%x, sev.size()=%d, states.size()=%d\n",
              static_cast<unsigned>(Mask), static_cast<int>(given.size()), static_cast<int>(states.size()));
      std::string line;
      for (SaHpiSeverityT s : severities) line += StringFormat("%d ", static_cast<int>(s));
      eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeUpdate: severities: %s\n", line.c_str());
      // Names and severities go over in one call, so that the two lists, now of equal length,
      // change together.
      err = m_SensorUserTypes->SetSensorUserTypeStatesAndSeverities(id, states, severities);
    }
  } else if (!withSeverities) {
    err = m_SensorUserTypes->SetSensorUserTypeStates(id, {});
  } else {
    // Only the severities of the masked states change; no event.
    return m_SensorUserTypes->SetSensorUserTypeSeverities(id, Mask, given);
  }
  if (err != SA_OK) return err;
  // Without an event service the update still counts as done; it just isn't announced.
  if (m_LocalEventService != nullptr) {
    eal_log(4, "cAmbHpiGlobal::ambHpiSensorUserTypeUpdate: generating an event\n");
    caller.Post(UserEventRecord(kUserTypeEventCode, StringFormat(gettext("%1$s: updated user type %2$d"),
                                                                 ActingUser(*this, SessionId).c_str(),
                                                                 static_cast<int>(id))));
  }
  return SA_OK;
}

// Resolves the name and leaves the rest to ambHpiSensorUserTypeUpdate, including the privilege
// check and the refusal of predefined types.
SaErrorT cAmbHpiGlobal::ambHpiSensorUserTypeUpdateByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                         const SaHpiTextBufferT* States1,
                                                         const SaHpiTextBufferT* States2, SaHpiUint16T Mask,
                                                         const AmbHpiSensorStateSeveritiesT* Severities) {
  if (Name == nullptr || States1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  uint32_t id = 0;
  const SaErrorT err = m_SensorUserTypes->FindByName(TextOf(*Name), &id);
  if (err != SA_OK) return err;
  return ambHpiSensorUserTypeUpdate(SessionId, id, States1, States2, Mask, Severities);
}

// Gives a sensor the type called Name. The type's stored severities are turned into the list and
// mask that ambHpiSensorTypeSet expects, so the sensor takes over the severity of each state the
// list can hold.
SaErrorT cAmbHpiGlobal::ambHpiSensorTypeSetByName(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                  SaHpiUint32T SensorNum, const SaHpiTextBufferT* Name) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_SensorUserTypes == nullptr) return SA_ERR_HPI_INVALID_STATE;
  uint32_t id = 0;
  SaErrorT err = m_SensorUserTypes->FindByName(TextOf(*Name), &id);
  if (err != SA_OK) return err;
  std::vector<SaHpiSeverityT> severities;
  err = m_SensorUserTypes->GetSensorUserTypeSeverities(id, &severities);
  if (err != SA_OK) return err;
  // Caps the list so that the copy below stays inside the fixed array.
  if (severities.size() > static_cast<size_t>(kAmbHpiMaxStateSeverities)) severities.resize(kAmbHpiMaxStateSeverities);
  // The request structure points to an array of 32-bit values, so the enum values are copied one
  // by one. The array lives on this stack frame, which lasts until the call at the end has
  // returned.
  SaHpiUint32T values[kAmbHpiMaxStateSeverities] = {};
  for (size_t n = 0; n < severities.size(); ++n) values[n] = severities[n];
  AmbHpiSensorStateSeveritiesT list{};
  list.NumberOfSeverities = static_cast<SaHpiUint8T>(severities.size());
  list.Severities = values;
  const size_t count = severities.size();
  // One bit for each severity in the list: three give (1 << 3) - 1 = 0x0007, and none gives 0.
  // From 16 on, all bits are set directly, which also keeps the shift below the width of its type.
  const SaHpiUint16T mask = count >= 16 ? 0xFFFF : static_cast<SaHpiUint16T>((1u << count) - 1);
  return ambHpiSensorTypeSet(SessionId, ResourceId, SensorNum, id, SAHPI_EC_SENSOR_SPECIFIC, mask, &list);
}
