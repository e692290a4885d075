// The controller's event log (the domain log): its scalars (extent, times,
// state, the clear action) and the "SEL list of entries table", whose row r
// shows the r-th oldest entry in every column.
#include "client/amb_client.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"

namespace {

// Serves the domain log to SNMP from two constant tables, one of scalars and one of columns,
// handed out as spans by the two functions at the end. A scalar asks the controller anew at each
// read. A column other than the row number goes through Entry, which takes the whole log entry
// from the shared row cache and lets its template argument pick one field. Getters write their
// output only when they return SA_OK. Clear is the one function here that changes the log.
constexpr SaHpiResourceIdT kDomainLog = SAHPI_UNSPECIFIED_RESOURCE_ID;
// Fills the last field of the scalars whose set function is null; the clear action, which has one,
// holds 0 there.
constexpr int kNotWritable = SNMP_ERR_GENERR;

// -------- scalars --------

using InfoField = AgxValue (*)(const SaHpiEventLogInfoT& info);

// The field is a template argument, so each instantiation is a plain function that fits the table.
// Nothing is cached: reading the seven scalars built on this makes seven calls, and their values
// may come from different moments.
template <InfoField Field>
SaErrorT Info(SaHpiSessionIdT session, AgxValue& out) {
  SaHpiEventLogInfoT info{};
  const SaErrorT rv = saHpiEventLogInfoGet(session, kDomainLog, &info);
  if (rv == SA_OK) out = Field(info);
  return rv;
}

// The braces name the AgxValue alternative outright and would refuse a narrowing conversion at
// compile time.
constexpr InfoField kEntries = [](const SaHpiEventLogInfoT& i) -> AgxValue { return uint32_t{i.Entries}; };
constexpr InfoField kSize = [](const SaHpiEventLogInfoT& i) -> AgxValue { return uint32_t{i.Size}; };
constexpr InfoField kUpdated = [](const SaHpiEventLogInfoT& i) -> AgxValue {
  return static_cast<int64_t>(i.UpdateTimestamp);
};
constexpr InfoField kNow = [](const SaHpiEventLogInfoT& i) -> AgxValue { return static_cast<int64_t>(i.CurrentTime); };
constexpr InfoField kEnabled = [](const SaHpiEventLogInfoT& i) -> AgxValue {
  return static_cast<uint8_t>(i.Enabled ? 1 : 0);
};
constexpr InfoField kOverflow = [](const SaHpiEventLogInfoT& i) -> AgxValue {
  return static_cast<uint8_t>(i.OverflowFlag ? 1 : 0);
};
// HPI counts this enumeration from 0 and the scalar from 1: SAHPI_EL_OVERFLOW_DROP (0) reads 1.
constexpr InfoField kOverflowAction = [](const SaHpiEventLogInfoT& i) -> AgxValue {
  return static_cast<int32_t>(i.OverflowAction + 1);
};

// The id of the oldest (0) or newest (0xFFFFFFFF) entry.
template <SaHpiEntryIdT Which>
SaErrorT EntryId(SaHpiSessionIdT session, AgxValue& out) {
  // The call must have somewhere to put the neighbours' ids, though only the entry's own id is
  // used. That id comes from the entry, since Which is just a marker the controller resolves. An
  // empty log gives an error and leaves the output alone.
  SaHpiEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  const SaErrorT rv = saHpiEventLogEntryGet(session, kDomainLog, Which, &prev, &next, &entry, nullptr, nullptr);
  if (rv == SA_OK) out = uint32_t{entry.EntryId};
  return rv;
}

// Answers 2 without a call. Clear takes 2 without acting, so a manager that writes back what it
// read leaves the log as it is.
SaErrorT ClearReads(SaHpiSessionIdT, AgxValue& out) {
  out = int32_t{2};
  return SA_OK;
}

// 1 clears the log; any other value is taken without a call.
SaErrorT Clear(SaHpiSessionIdT session, netsnmp_variable_list* var) {
  // The variable's value is a union of pointers, so its type is tested before anything is read
  // through val.integer. A string, for example, stops here and is answered with SA_OK like any
  // number other than 1.
  const bool number = var->type == ASN_INTEGER || var->type == ASN_GAUGE || var->type == ASN_UNSIGNED ||
                      var->type == ASN_COUNTER || var->type == ASN_TIMETICKS;
  if (!number || *var->val.integer != 1) return SA_OK;
  return saHpiEventLogClear(session, kDomainLog);
}

constexpr AgxScalarDef kScalars[] = {
    {17, kAgxUnsigned, Info<kEntries>, 0, nullptr, kNotWritable},
    {18, kAgxUnsigned, EntryId<SAHPI_OLDEST_ENTRY>, 0, nullptr, kNotWritable},
    {19, kAgxUnsigned, EntryId<SAHPI_NEWEST_ENTRY>, 0, nullptr, kNotWritable},
    {20, kAgxUnsigned, Info<kSize>, 0, nullptr, kNotWritable},
    {21, kAgxTime, Info<kUpdated>, 0, nullptr, kNotWritable},
    {22, kAgxTime, Info<kNow>, 0, nullptr, kNotWritable},
    {23, kAgxTruth, Info<kEnabled>, 0, nullptr, kNotWritable},
    {24, kAgxTruth, Info<kOverflow>, 0, nullptr, kNotWritable},
    {25, kAgxInteger, Info<kOverflowAction>, 0, nullptr, kNotWritable},
    {26, kAgxInteger, ClearReads, 0, Clear, 0},
};

// -------- the entries table --------

using EntryField = AgxValue (*)(const SaHpiEventLogEntryT& entry);

// The row's entry, read once for the columns of its row: by the entry it
// names in the log as last seen, so that a row that names another entry
// once the log has changed is read anew.
constexpr char kEntryRead = 0;

template <EntryField Field>
SaErrorT Entry(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiEventLogEntryT entry{};
  // One copy of the log state gives both the entry id and the newest id, so the two numbers in the
  // key belong together.
  const AgxSelState sel = AgxSelCurrent();
  // The newest id is part of the key, so one more logged event makes every row read again: with
  // newest going from 90 to 91, row 3 gets a new key even if it still names the same entry. The
  // lambda copies session and row because it may run later on the background thread.
  const SaErrorT rv = AgxRowRead<SaHpiEventLogEntryT>(
      {&kEntryRead, row.index, AgxSelEntryIdOfRow(sel, row.index), sel.newest}, entry,
      [=](SaHpiEventLogEntryT& read) { return AgxSelEventGet(session, row.index, &read); });
  if (rv == SA_OK) out = Field(entry);
  return rv;
}

// The sensor part of an event; other events read it all zero.
SaHpiSensorEventT SensorPart(const SaHpiEventT& event) {
  // The union holds a sensor event only for this event type; reading it for another would show
  // that event's bytes as sensor data.
  return event.EventType == SAHPI_ET_SENSOR ? event.EventDataUnion.SensorEvent : SaHpiSensorEventT{};
}

int32_t SubType(const SaHpiEventT& event) {
  const SaHpiEventUnionT& u = event.EventDataUnion;
  switch (event.EventType) {
    case SAHPI_ET_RESOURCE: return static_cast<int32_t>(u.ResourceEvent.ResourceEventType);
    case SAHPI_ET_DOMAIN: return static_cast<int32_t>(u.DomainEvent.Type);
    case SAHPI_ET_HPI_SW: return static_cast<int32_t>(u.HpiSwEvent.Type);
    case SAHPI_ET_FUMI: return static_cast<int32_t>(u.FumiEvent.UpgradeStatus);
  }
  // Sensor events and the types not listed end here. The listed values are passed on unshifted,
  // with 0 a real value, so -1 cannot be mistaken for one of them.
  return -1;
}

SaErrorT RowNumber(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  out = row.index;
  return SA_OK;
}

// When the entry was written to the log; kHappened gives the time carried by the event itself.
constexpr EntryField kLogged = [](const SaHpiEventLogEntryT& e) -> AgxValue { return static_cast<int64_t>(e.Timestamp); };
// Shifted from HPI's count from 0 to a count from 1: SAHPI_ET_RESOURCE (0) reads 1.
constexpr EntryField kType = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int32_t>(e.Event.EventType + 1);
};
constexpr EntryField kSource = [](const SaHpiEventLogEntryT& e) -> AgxValue { return uint32_t{e.Event.Source}; };
constexpr EntryField kHappened = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int64_t>(e.Event.Timestamp);
};
// Shifted in the same way: SAHPI_CRITICAL (0) reads 1.
constexpr EntryField kSeverity = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int32_t>(e.Event.Severity + 1);
};
constexpr EntryField kSubType = [](const SaHpiEventLogEntryT& e) -> AgxValue { return SubType(e.Event); };
constexpr EntryField kSensorNum = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return uint32_t{SensorPart(e.Event).SensorNum};
};
constexpr EntryField kSensorType = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int32_t>(SensorPart(e.Event).SensorType);
};
// Category 0 reads -1, which covers both a sensor event of unspecified category and an event that
// is not a sensor's.
constexpr EntryField kCategory = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  const SaHpiEventCategoryT category = SensorPart(e.Event).EventCategory;
  return category == 0 ? int32_t{-1} : static_cast<int32_t>(category);
};
constexpr EntryField kAssertion = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<uint8_t>(SensorPart(e.Event).Assertion ? 1 : 0);
};
// A mask of state bits shown as one number: bits 0 and 1 set together read 3.
constexpr EntryField kEventState = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int32_t>(SensorPart(e.Event).EventState);
};
constexpr EntryField kTrigger = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return SensorPart(e.Event).TriggerReading;
};
constexpr EntryField kThreshold = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return SensorPart(e.Event).TriggerThreshold;
};
constexpr EntryField kPrevious = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int32_t>(SensorPart(e.Event).PreviousState);
};
constexpr EntryField kCurrent = [](const SaHpiEventLogEntryT& e) -> AgxValue {
  return static_cast<int32_t>(SensorPart(e.Event).CurrentState);
};

// A column's number is its place here, counted from 1, so order matters. Columns 17 and 18 repeat
// 8 and 9 and share the same kept entry.
constexpr AgxColumn kColumns[] = {
    {kAgxUnsigned, RowNumber, AgxReadOnlySet},      {kAgxTime, Entry<kLogged>, AgxReadOnlySet},
    {kAgxInteger, Entry<kType>, AgxReadOnlySet},    {kAgxUnsigned, Entry<kSource>, AgxReadOnlySet},
    {kAgxTime, Entry<kHappened>, AgxReadOnlySet},   {kAgxInteger, Entry<kSeverity>, AgxReadOnlySet},
    {kAgxInteger, Entry<kSubType>, AgxReadOnlySet}, {kAgxUnsigned, Entry<kSensorNum>, AgxReadOnlySet},
    {kAgxInteger, Entry<kSensorType>, AgxReadOnlySet}, {kAgxInteger, Entry<kCategory>, AgxReadOnlySet},
    {kAgxTruth, Entry<kAssertion>, AgxReadOnlySet},  {kAgxInteger, Entry<kEventState>, AgxReadOnlySet},
    {kAgxReading, Entry<kTrigger>, AgxReadOnlySet},  {kAgxReading, Entry<kThreshold>, AgxReadOnlySet},
    {kAgxInteger, Entry<kPrevious>, AgxReadOnlySet}, {kAgxInteger, Entry<kCurrent>, AgxReadOnlySet},
    {kAgxUnsigned, Entry<kSensorNum>, AgxReadOnlySet}, {kAgxInteger, Entry<kSensorType>, AgxReadOnlySet},
};
// Catches a column left out or added, which would renumber those after it; two swapped columns
// would still pass.
static_assert(std::size(kColumns) == 18);

}  // namespace

// Both spans point at constants that live as long as the program, so callers may keep them.
std::span<const AgxScalarDef> AgxSelScalars() { return kScalars; }
std::span<const AgxColumn> AgxSelColumns() { return kColumns; }
