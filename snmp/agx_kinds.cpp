/*
 * Answers GETs and carries out the phases of a SET for one table column, steered by the column's
 * kind. The index vector becomes a row, the column's getter or setter is called with it, and the
 * typed value is turned into an SNMP variable or back. Three caches tie columns together: one
 * column's read fills a cache and its neighbours answer from it. A SET is checked in both reserve
 * phases, then the action keeps an undo step or queues the change for later, and commit, free or
 * undo ends it.
 */
#include "snmp/agx_kinds.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "snmp/agx_index.h"
#include "snmp/agx_log.h"
#include "snmp/agx_request.h"
#include "snmp/agx_row_cache.h"
#include "snmp/agx_sensor_read.h"
#include "snmp/agx_set_undo.h"

namespace {

constexpr const char* kFn = "HndRoIndexedParameter";

// These range tests hold only while the kinds of a group stay consecutive in their enumeration; a
// kind inserted between two bounds joins that group and its row layout.
bool OneIndexKind(uint32_t kind) { return kind >= kAgxUnsigned && kind <= kAgxReading; }
bool TwoPartKind(uint32_t kind) { return kind >= kAgxText2 && kind <= kAgxReading2; }
bool LogKind(uint32_t kind) { return kind >= kAgxLogRecord && kind <= kAgxLogEventState; }
// The kinds whose instrument pair is (R, I): the two-part kinds and the
// readings with cache B.
// The kinds a SET may reach the setter of (kind 1 fails in its action).
bool Settable(uint32_t kind) {
  return (kind >= kAgxUnsigned && kind <= kAgxText) || TwoPartKind(kind) || kind == kAgxControlState;
}

// Gives genErr as the return code only; unlike RequestError it does not mark the request itself.
int UnknownMode(uint32_t kind) {
  AgxTrace("AGX : %s : Unknown common handler mode ( %i )\n", kFn, static_cast<int>(kind));
  return SNMP_ERR_GENERR;
}

// Marks the request and hands the same code back, so a check can refuse and return in one
// statement.
int RequestError(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, int error) {
  netsnmp_set_request_error(reqinfo, request, error);
  return error;
}

// The row of the index vector, by kind; false when the vector lacks it.
bool RowOf(uint32_t kind, const std::vector<uint32_t>& index, AgxRow& row) {
  // Position 0 is the column number, so a vector with fewer than two entries names no row.
  if (index.size() < 2) return false;
  if (OneIndexKind(kind)) {
    row.index = index[1];
    return true;
  }
  if (kind == kAgxLogTimestamp) {
    // Rows count from 1 in the index model and from 0 in the service call: index 1 becomes row 0
    // and index 16 becomes row 15.
    row.index = index[1] - 1;
    return true;
  }
  if (LogKind(kind) || kind == kAgxControlState) {
    // These kinds need exactly column, first index and second index; a shorter or longer vector is
    // refused rather than read in part.
    if (index.size() != 3) return false;
    row.resource = index[1];
    // The second index is the control number for a control state, while for a log kind the sensor
    // stands in the first index and the second is the record. The log vector {column, 65536, 5}
    // therefore gives instrument 0 and, below, record 4 with resource 0.
    row.instrument = kind == kAgxControlState ? AgxNumberOf(index[2]) : AgxNumberOf(index[1]);
    if (LogKind(kind)) {
      row.resource = 0;
      row.index = index[2] - 1;
    }
    return true;
  }
  // The remaining kinds take (resource, instrument) from a three-entry vector, or just the
  // instrument from a shorter one, where the resource keeps its default. An index of 65536 turns
  // back into instrument 0.
  if (index.size() == 3) {
    row.resource = index[1];
    row.instrument = AgxNumberOf(index[2]);
  } else {
    row.instrument = AgxNumberOf(index[1]);
  }
  return true;
}

// Only the wording of the trace depends on the kind and on GET or SET; the result code is passed
// through as it came.
void LogCall(uint32_t kind, const AgxRow& row, SaErrorT rv, bool set) {
  if (kind == kAgxTime || kind == kAgxLogTimestamp) {
    AgxTrace("AGX : %s : Timestamp for ID=%i, service call result=%i\n", kFn, static_cast<int>(row.index), rv);
  } else if (kind == kAgxControlState) {
    AgxTrace("AGX : %s : Resource=%i, Control=%i, service call result=%i\n", kFn,
             static_cast<int>(row.resource), static_cast<int>(row.instrument), rv);
  } else if (OneIndexKind(kind) || (set && kind == kAgxReading2)) {
    AgxTrace("AGX : %s : Index=%i, service call result=%i\n", kFn,
             static_cast<int>(OneIndexKind(kind) ? row.index : row.instrument), rv);
  } else if (kind == kAgxReading2) {
    AgxTrace("AGX : %s : Sensor=%i, resource Id=%i, service call result=%i\n", kFn,
             static_cast<int>(row.instrument), static_cast<int>(row.resource), rv);
  } else if (set) {
    AgxTrace("AGX : %s : Instrument=%i, resource = %i service call result=%i\n", kFn,
             static_cast<int>(row.instrument), static_cast<int>(row.resource), rv);
  } else {
    AgxTrace("AGX : %s : Instrument=%i, resource Id=%i, service call result=%i\n", kFn,
             static_cast<int>(row.instrument), static_cast<int>(row.resource), rv);
  }
}

// A 64-bit float as text ("%lf").
bool SetFloatText(netsnmp_variable_list* var, double value) {
  // "%lf" writes out the whole integer part, so the largest double needs about 317 characters with
  // sign, point and six decimals; 512 leaves room for it.
  char text[512];
  const int n = std::snprintf(text, sizeof text, "%lf", value);
  return n > 0 && snmp_set_var_typed_value(var, ASN_OCTET_STR, text, std::strlen(text)) == 0;
}

// The library takes the integer's width from the size it is given, so the value and its sizeof
// have to stay a matching pair, here and in SetGauge.
bool SetInteger(netsnmp_variable_list* var, long value) {
  return snmp_set_var_typed_value(var, ASN_INTEGER, &value, sizeof value) == 0;
}

bool SetGauge(netsnmp_variable_list* var, u_long value) {
  return snmp_set_var_typed_value(var, ASN_GAUGE, &value, sizeof value) == 0;
}

// The real-time clock in whole seconds; false when it cannot be read.
bool RealtimeSeconds(int64_t& seconds, std::chrono::nanoseconds ahead = {}) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // The head start is added before the cut to whole seconds: at 100.6 s with 0.7 s ahead the
  // nanoseconds sum to 1.3 billion and the result is 101. Without a head start the fraction is
  // simply dropped.
  seconds = now.tv_sec + (now.tv_nsec + ahead.count()) / 1000000000;
  return true;
}

}  // namespace

// Writes a getter's value in the SNMP type of the kind. The variant must hold the type that
// belongs to the kind; otherwise the result is false, which Get turns into genErr instead of
// answering a converted value. The kinds served from caches have no case here.
bool AgxAnswer(netsnmp_variable_list* var, uint32_t kind, const AgxValue& value) {
  switch (kind) {
    case kAgxUnsigned:
    case kAgxUnsigned2:
      if (const auto* v = std::get_if<uint32_t>(&value)) {
        // Widened to u_long first, because the size passed has to be that of the variable the
        // pointer refers to.
        const u_long gauge = *v;
        return snmp_set_var_typed_value(var, ASN_GAUGE, &gauge, sizeof gauge) == 0;
      }
      return false;
    case kAgxInteger:
    case kAgxInteger2:
      if (const auto* v = std::get_if<int32_t>(&value)) {
        const long integer = *v;
        return snmp_set_var_typed_value(var, ASN_INTEGER, &integer, sizeof integer) == 0;
      }
      return false;
    case kAgxTruth:
    case kAgxTruth2:
      if (const auto* v = std::get_if<uint8_t>(&value)) {
        // SNMP's TruthValue has no 0: a stored 1 goes out as 1 (true), and 0 or another number as
        // 2 (false).
        const long truth = *v == 1 ? 1 : 2;
        return snmp_set_var_typed_value(var, ASN_INTEGER, &truth, sizeof truth) == 0;
      }
      return false;
    case kAgxText:
    case kAgxText2:
      // The length comes from DataLength, so the text needs no terminator.
      if (const auto* v = std::get_if<SaHpiTextBufferT>(&value))
        return snmp_set_var_typed_value(var, ASN_OCTET_STR, v->Data, v->DataLength) == 0;
      return false;
    case kAgxReading:
    case kAgxReading2:
      if (const auto* v = std::get_if<SaHpiSensorReadingT>(&value)) {
        // The helper returns nothing, so this case counts as answered once the type matches; an
        // unsupported reading goes out as the text "N/A".
        agx_set_var_typed_value(var, *v);
        return true;
      }
      return false;
    case kAgxFloat2:
      if (const auto* v = std::get_if<double>(&value)) return SetFloatText(var, *v);
      return false;
    case kAgxTime:
    case kAgxLogTimestamp:
      // The getter delivers nanoseconds since the epoch; AgxSetDateAndTime cuts them to seconds.
      if (const auto* v = std::get_if<int64_t>(&value)) return AgxSetDateAndTime(var, *v);
      return false;
    case kAgxControlState:
      if (const auto* v = std::get_if<SaHpiCtrlStateT>(&value)) {
        long number = 0;
        return AgxControlStateValue(*v, number) &&
               snmp_set_var_typed_value(var, ASN_INTEGER, &number, sizeof number) == 0;
      }
      return false;
  }
  return false;
}

namespace {

// Kinds 7 to 14: the sensor-log record (S, Rn), fetched by kind 7 and
// taken from cache C by the others when it is there.
int GetLogField(netsnmp_variable_list* var, SaHpiSessionIdT session, const std::vector<uint32_t>& index,
                const AgxColumn& column) {
  AgxRow row;
  if (!RowOf(column.kind, index, row) || column.get == nullptr) return SNMP_ERR_GENERR;
  // Sensor 0 has no answer in the columns that may use the cache; only the record column passes it
  // on to its getter.
  if (column.kind != kAgxLogRecord && row.instrument == 0) return SNMP_ERR_GENERR;
  auto& cache = AgxSensorLogCacheC();
  const std::string key = AgxCacheKey({row.instrument, row.index});
  // The record column skips the lookup and so refreshes the cache with each GET. The other columns
  // show the record as it was last fetched, which keeps the fields of one row consistent during a
  // walk.
  const AmbHpiSensorLogEntryT* entry = column.kind == kAgxLogRecord ? nullptr : cache.Find(key);
  if (entry == nullptr) {
    AgxValue value;
    // Whichever log column gets here, its getter has to deliver the whole log entry, not just its
    // own field, because the entry is cached for the neighbouring columns.
    const SaErrorT rv = column.get(session, row, value);
    AgxRequestSessionResult(rv);
    const auto* fetched = std::get_if<AmbHpiSensorLogEntryT>(&value);
    if (column.kind == kAgxLogRecord)
      AgxTrace("AGX : %s : Sensor %Xh , record %Xh, ambHpiSensorLogEntryGet()=%i\n", kFn, row.instrument,
               row.index, rv);
    if (rv != SA_OK || fetched == nullptr) {
      // A failed fetch drops the old entry; otherwise the other columns of the row would go on
      // answering from a record that can no longer be read.
      cache.Erase(key);
      return SNMP_ERR_GENERR;
    }
    cache.Put(key, *fetched);
    // The entry is looked up again because `value` ends with this block; the pointer used below
    // has to refer to the cached copy. The switch relies on finding what was just put in.
    entry = cache.Find(key);
  }
  if (column.kind != kAgxLogRecord)
    AgxTrace("AGX : %s : Sensor %Xh , record %Xh, processed\n", kFn, row.instrument, row.index);
  bool ok = false;
  switch (column.kind) {
    // This column carries no data of its own: the 1 says that the record was fetched and the row's
    // other columns can be read.
    case kAgxLogRecord: ok = SetInteger(var, 1); break;
    case kAgxLogReadCount: ok = SetGauge(var, entry->ReadCount); break;
    case kAgxLogEventStateCount: ok = SetGauge(var, entry->EventStateCount); break;
    case kAgxLogAverage: ok = SetFloatText(var, entry->Average); break;
    case kAgxLogMax: ok = SetFloatText(var, entry->Max); break;
    case kAgxLogMin: ok = SetFloatText(var, entry->Min); break;
    case kAgxLogDispersion: ok = SetFloatText(var, entry->Dispersion); break;
    case kAgxLogEventState: ok = SetGauge(var, entry->AccumulatedEventState); break;
  }
  return ok ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
}

// Kind 16: the sensor read in a worker, bounded by 0.7 s and the request's
// deadline; INTEGER 1 when it was read, 2 when not. A read that failed
// removes the sensor from cache A; one that came too late leaves it.
int GetFetch(netsnmp_variable_list* var, const std::vector<uint32_t>& index, const AgxColumn& column) {
  AgxRow row;
  if (index.size() < 2 || column.get == nullptr) return SNMP_ERR_GENERR;
  if (index.size() == 3) {
    row.resource = index[1];
    // The index is taken as it stands, without RowOf's change of 65536 to 0, so the test below has
    // to refuse both forms of sensor 0.
    row.instrument = index[2];
  } else if (index[1] == kAgxIndexZero) {
    return SNMP_ERR_GENERR;
  } else {
    row.instrument = index[1];
  }
  if (row.instrument == kAgxIndexZero || row.instrument == 0) return SNMP_ERR_GENERR;
  int64_t seconds = 0;
  // The time is taken before the read and moved ahead by the longest time the read may take, so
  // the cached time stands for the end of that span, not for the moment the read began.
  if (!RealtimeSeconds(seconds, kAgxSensorReadTime)) {
    snmp_log(LOG_ERR, "AGX : %s : Cannot get realtime clock\n", kFn);
    return SNMP_ERR_NOERROR;
  }
  const auto deadline = std::min(std::chrono::steady_clock::now() + kAgxSensorReadTime, AgxRequestDeadline());
  // The result starts as a timeout and the status as 2, so a read that does not finish in time
  // needs no branch of its own: the trace and the answer are already right.
  SaErrorT rv = SA_ERR_HPI_TIMEOUT;
  AgxValue value;
  long status = 2;
  // The key is the sensor number alone. For a vector of column and sensor, GetCachedA builds the
  // same key from index[1]; the two have to change together.
  const std::string key = AgxCacheKey({row.instrument});
  // False means no result by the deadline. The session result is then not reported and cache A
  // keeps its last reading, since nothing is known about the sensor.
  if (AgxReadSensorBounded(column.get, row, deadline, rv, value)) {
    AgxRequestSessionResult(rv);
    auto* record = std::get_if<AgxReadingRecord>(&value);
    if (rv == SA_OK && record != nullptr) {
      // Replaces whatever time the getter left in the record with the one computed above, so that
      // the cached-time column has it.
      record->seconds = seconds;
      AgxReadingCacheA().Put(key, *record);
      status = 1;
    } else {
      AgxReadingCacheA().Erase(key);
    }
  }
  AgxTrace("AGX : %s : Sensor %Xh , GetSensorReading()=%i\n", kFn, row.instrument, rv);
  // A failed or late read is still a successful GET: the manager learns of it from the value 2,
  // not from an error code.
  return SetInteger(var, status) ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
}

// Kinds 17 to 19: the event state, reading and time that kind 16 cached.
int GetCachedA(netsnmp_variable_list* var, const std::vector<uint32_t>& index, uint32_t kind) {
  // No sensor is read here. Until the fetch column has read this sensor with success, or after a
  // failed fetch, the answer is genErr.
  if (index.size() < 2 || index[1] == 0 || index[1] == kAgxIndexZero) return SNMP_ERR_GENERR;
  const AgxReadingRecord* record = AgxReadingCacheA().Find(AgxCacheKey({index[1]}));
  if (record == nullptr) return SNMP_ERR_GENERR;
  AgxTrace("AGX : %s : Sensor=%i, processed\n", kFn, static_cast<int>(index[1]));
  if (kind == kAgxCachedEventState) return SetInteger(var, record->event_state) ? 0 : SNMP_ERR_GENERR;
  if (kind == kAgxCachedReading) {
    agx_set_var_typed_value(var, record->reading);
    return SNMP_ERR_NOERROR;
  }
  // The record keeps seconds while AgxSetDateAndTime expects nanoseconds, hence the factor.
  return AgxSetDateAndTime(var, record->seconds * 1000000000) ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
}

// Kinds 20 to 23: a direct read that refreshes cache B (20-22; a failed
// read answers "N/A"), and the time of the cached one (23).
int GetWithCacheB(netsnmp_variable_list* var, SaHpiSessionIdT session, const std::vector<uint32_t>& index,
                  const AgxColumn& column) {
  AgxRow row;
  if (!RowOf(column.kind, index, row)) return SNMP_ERR_GENERR;
  // Unlike cache A, the resource is part of the key, so equal sensor numbers in two resources have
  // separate entries.
  const std::string key = AgxCacheKey({row.resource, row.instrument});
  auto log = [&] {
    AgxTrace("AGX : %s : Sensor=%i, resource Id=%i, processed\n", kFn, static_cast<int>(row.instrument),
             static_cast<int>(row.resource));
  };
  // The time column starts no read: it reports when one of the other columns last stored a
  // reading, and gives genErr when none is stored.
  if (column.kind == kAgxReadTime) {
    const AgxReadingRecord* record = AgxReadingCacheB().Find(key);
    log();
    if (record == nullptr) return SNMP_ERR_GENERR;
    return AgxSetDateAndTime(var, record->seconds * 1000000000) ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
  }
  if (column.get == nullptr) return SNMP_ERR_GENERR;
  // The columns of a row read the sensor once while the read is kept (a
  // walk asks them one after another). A resource whose reads wait (a busy
  // field bus) answers a walk its last reading, with the time it was
  // taken, while it is read again in the background; "N/A" while it has
  // none.
  AgxReadingRecord record{};
  // The getter's address is part of the key, so columns share a read only if they use the same
  // getter; a different getter for the same sensor gets its own entry. The lambda holds copies and
  // does not depend on this call's locals.
  const SaErrorT rv = AgxRowRead<AgxReadingRecord>(
      {reinterpret_cast<const void*>(column.get), row.resource, row.instrument}, record,
      [get = column.get, session, row](AgxReadingRecord& out) {
        AgxValue value;
        const SaErrorT read = get(session, row, value);
        const auto* got = std::get_if<AgxReadingRecord>(&value);
        // A getter that reports success but leaves another type in the variant is turned into an
        // error, so that an empty record is not kept as a good reading.
        if (read != SA_OK || got == nullptr) return read != SA_OK ? read : SA_ERR_HPI_ERROR;
        out = *got;
        // When it was read; no time (-1) when the clock cannot be read.
        if (!RealtimeSeconds(out.seconds)) out.seconds = -1;
        return SA_OK;
      });
  AgxRequestSessionResult(rv);
  log();
  if (rv != SA_OK) {
    // Removing the entry makes the time column fail as well, instead of giving the time of an
    // older reading beside "N/A".
    AgxReadingCacheB().Erase(key);
    // The text is answered in place of the column's usual type and without an error, so a walk
    // goes on past a sensor that cannot be read.
    snmp_set_var_typed_value(var, ASN_OCTET_STR, "N/A", 3);
    return SNMP_ERR_NOERROR;
  }
  // A record without a time is still answered below, but it does not enter cache B, where the time
  // column would turn -1 into a date.
  if (record.seconds >= 0) {
    AgxReadingCacheB().Put(key, record);
  } else {
    AgxTrace("AGX : %s : Cannot get realtime clock\n", kFn);
  }
  if (column.kind == kAgxReadSupported) return SetInteger(var, record.reading.IsSupported ? 1 : 2) ? 0 : SNMP_ERR_GENERR;
  if (column.kind == kAgxReadEventState) return SetInteger(var, record.event_state) ? 0 : SNMP_ERR_GENERR;
  agx_set_var_typed_value(var, record.reading);
  return SNMP_ERR_NOERROR;
}

int Get(netsnmp_request_info* request, SaHpiSessionIdT session, const std::vector<uint32_t>& index,
        const AgxColumn& column) {
  const uint32_t kind = column.kind;
  netsnmp_variable_list* var = request->requestvb;
  // The range test comes first, so the tests below need only separate known kinds. Those with
  // caches of their own branch off before the plain getter call.
  if (kind < kAgxUnsigned || kind > kAgxControlState) return UnknownMode(kind);
  if (LogKind(kind)) return GetLogField(var, session, index, column);
  if (kind == kAgxSensorFetch) return GetFetch(var, index, column);
  if (kind >= kAgxCachedEventState && kind <= kAgxCachedTime) return GetCachedA(var, index, kind);
  if (kind >= kAgxReadSupported && kind <= kAgxReadTime) return GetWithCacheB(var, session, index, column);
  if (column.get == nullptr) return SNMP_ERR_GENERR;
  AgxRow row;
  if (!RowOf(kind, index, row)) return SNMP_ERR_GENERR;
  AgxValue value;
  // A zeroed reading is marked as not supported, so a getter that succeeds without filling it in
  // leads to "N/A" rather than to a type mismatch.
  if (kind == kAgxReading || kind == kAgxReading2) value = SaHpiSensorReadingT{};
  const SaErrorT rv = column.get(session, row, value);
  AgxRequestSessionResult(rv);
  LogCall(kind, row, rv, false);
  if (rv != SA_OK) return SNMP_ERR_GENERR;
  if (kind == kAgxControlState) {
    long number = 0;
    const auto* state = std::get_if<SaHpiCtrlStateT>(&value);
    if (state == nullptr) return SNMP_ERR_GENERR;
    // Tested ahead of AgxAnswer, which could only report false: here a control type without a
    // number gets wrongType instead of genErr.
    if (!AgxControlStateValue(*state, number)) {
      AgxTrace("AGX : %s : unsupported sensor reading type %Xh\n", "agx_set_var_typed_value",
               static_cast<unsigned>(state->Type));
      return SNMP_ERR_WRONGTYPE;
    }
  }
  return AgxAnswer(var, kind, value) ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
}

// The type check of the first reserve phase. Later steps read the variable's value by this type
// without asking again, so a type added here needs a matching branch in WholeNumberOf, ReadingOf
// or SetValueOf. Control states take no text, because their value is read directly as an integer.
bool Accepts(uint32_t kind, u_char type) {
  switch (kind) {
    case kAgxUnsigned:
    case kAgxUnsigned2:
      return type == ASN_GAUGE;
    case kAgxInteger:
    case kAgxTruth:
    case kAgxInteger2:
    case kAgxTruth2:
    case kAgxReading2:
      return type == ASN_INTEGER || type == ASN_GAUGE || type == ASN_OCTET_STR || type == ASN_OPAQUE_DOUBLE;
    case kAgxText:
    case kAgxText2:
      return type == ASN_OCTET_STR;
    case kAgxFloat2:
      return type == ASN_OPAQUE_DOUBLE || type == ASN_OCTET_STR;
    case kAgxControlState:
      return type == ASN_INTEGER || type == ASN_GAUGE;
  }
  return false;
}

// The whole number a SET value carries: INTEGER, Gauge32, decimal text or
// an Opaque double without a fraction; false for anything else.
bool WholeNumberOf(const netsnmp_variable_list* var, long long& out) {
  switch (var->type) {
    case ASN_INTEGER:
      out = *var->val.integer;
      return true;
    case ASN_GAUGE:
      // Gauge32 is unsigned: 4294967295 has to stay that large number and fail the 32-bit range
      // check, not arrive as -1.
      out = static_cast<uint32_t>(*var->val.integer);
      return true;
    case ASN_OCTET_STR: {
      const std::string text(reinterpret_cast<const char*>(var->val.string), var->val_len);
      // For an empty text strtoll stops at the start, which is also the end, and the test below
      // would take it as 0; it has to be refused here.
      if (text.empty() || text.find('\0') != std::string::npos) return false;
      char* end = nullptr;
      errno = 0;
      out = std::strtoll(text.c_str(), &end, 10);
      // The number must reach the last character and fit: "12" passes, "12 " and "1.5" leave a
      // rest, and a value beyond 64 bits sets errno. Leading blanks are skipped by strtoll and so
      // accepted.
      return errno == 0 && end == text.c_str() + text.size();
    }
    case ASN_OPAQUE_DOUBLE: {
      const double d = *var->val.doubleVal;
      // Whole and within the range of a 64-bit integer.
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return false;
      // The cast is defined because the bound of 9.2e18 lies just below 2^63, about 9.223e18.
      out = static_cast<long long>(d);
      return true;
    }
  }
  return false;
}

bool Int32Kind(uint32_t kind) { return kind == kAgxInteger || kind == kAgxInteger2; }
bool TruthKind(uint32_t kind) { return kind == kAgxTruth || kind == kAgxTruth2; }

// The control's state as the column's getter reads it.
SaErrorT ReadControlState(SaHpiSessionIdT session, const AgxColumn& column, const AgxRow& row,
                          SaHpiCtrlStateT& state) {
  // Used by the second reserve phase to learn the control's type and again by the action for the
  // state to change. A getter that succeeds with another type counts as an error, so `state` is
  // written only on SA_OK.
  if (column.get == nullptr) return SA_ERR_HPI_INVALID_CMD;
  AgxValue value;
  const SaErrorT rv = column.get(session, row, value);
  AgxRequestSessionResult(rv);
  const auto* read = std::get_if<SaHpiCtrlStateT>(&value);
  if (rv != SA_OK) return rv;
  if (read == nullptr) return SA_ERR_HPI_ERROR;
  state = *read;
  return SA_OK;
}

// A new control state value against the control's type: digital 0 to 3,
// discrete 0 and up, analog any value.
bool ControlValueFits(const SaHpiCtrlStateT& state, const netsnmp_variable_list* var) {
  const long value = *var->val.integer;
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      // The cast turns a negative number into a huge one, so one comparison covers both ends: -1
      // fails as 3 passes.
      return static_cast<unsigned long>(value) < 4;
    case SAHPI_CTRL_TYPE_DISCRETE:
      return var->type == ASN_GAUGE || value >= 0;
    case SAHPI_CTRL_TYPE_ANALOG:
      return true;
  }
  return false;
}

// A column that no SET may change: its setter is the read-only one, or it
// has none and defers none (a one-index Unsigned column has none either).
bool ReadOnly(const AgxColumn& column) {
  if (column.kind == kAgxUnsigned) return true;
  // The outlets' power column has no setter but a deferred one and is writable; a column with
  // AgxReadOnlySet is not, whatever else it has.
  return column.set == nullptr ? column.defer == nullptr : column.set == AgxReadOnlySet;
}

// The text of a Reading2 SET names a number that is not finite ("nan",
// "inf", "-infinity"...): no decimal number. (A text that names no number
// at all, or one out of range, becomes a reading marked not supported.)
bool NonFiniteReading(const netsnmp_variable_list* var) {
  if (var->type == ASN_OPAQUE_DOUBLE) return !std::isfinite(*var->val.doubleVal);
  if (var->type != ASN_OCTET_STR) return false;
  const std::string text(reinterpret_cast<const char*>(var->val.string), var->val_len);
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(text.c_str(), &end);
  // "nan" is refused here. "1e999" sets ERANGE and "abc" leaves `end` at the start; both give
  // false and are left to ReadingOf.
  return end != text.c_str() && errno != ERANGE && !std::isfinite(d);
}

// Declared ahead because the column's own check in Reserve2 wants the value in the form the setter
// will get.
AgxValue SetValueOf(uint32_t kind, const netsnmp_variable_list* var);

// The value checks of the second reserve phase: every value a SET carries
// passes them before the first is applied.
int Reserve2(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, SaHpiSessionIdT session,
             const std::vector<uint32_t>& index, const AgxColumn& column) {
  const uint32_t kind = column.kind;
  if (!Settable(kind)) return UnknownMode(kind);
  // Refused as the action of a read-only column would be, before any value is applied.
  if (ReadOnly(column)) return SNMP_ERR_GENERR;
  const netsnmp_variable_list* var = request->requestvb;
  if ((kind == kAgxText || kind == kAgxText2) && !AgxTextAcceptable(var->val.string, var->val_len))
    return RequestError(reqinfo, request, SNMP_ERR_WRONGVALUE);
  if (kind == kAgxReading2 && ((var->type == ASN_OCTET_STR && !AgxTextAcceptable(var->val.string, var->val_len)) ||
                               NonFiniteReading(var)))
    return RequestError(reqinfo, request, SNMP_ERR_WRONGVALUE);
  if (kind == kAgxControlState) {
    AgxRow row;
    SaHpiCtrlStateT state{};
    // The allowed range depends on the control's type, which only its current state tells, so this
    // phase already needs a call to the controller.
    if (!RowOf(kind, index, row) || ReadControlState(session, column, row, state) != SA_OK) return SNMP_ERR_GENERR;
    if (!ControlValueFits(state, var)) return RequestError(reqinfo, request, SNMP_ERR_WRONGVALUE);
    return SNMP_ERR_NOERROR;
  }
  if (Int32Kind(kind) || TruthKind(kind)) {
    long long n = 0;
    // A TruthValue is an enumeration: true (1) and false (2), no other.
    const bool fits = WholeNumberOf(var, n) && (Int32Kind(kind) ? n >= std::numeric_limits<int32_t>::min() &&
                                                                      n <= std::numeric_limits<int32_t>::max()
                                                                : n == 1 || n == 2);
    // For example, a Gauge32 of 3000000000 is a whole number but above the largest int32_t, and
    // gets wrongValue.
    if (!fits) return RequestError(reqinfo, request, SNMP_ERR_WRONGVALUE);
  }
  // An octet string for this kind is not decimal text but the bytes of a double, which SetValueOf
  // copies without looking at the length.
  if (kind == kAgxFloat2 && var->type == ASN_OCTET_STR && var->val_len != sizeof(double))
    return RequestError(reqinfo, request, SNMP_ERR_WRONGLENGTH);
  if (column.check != nullptr) {
    // Runs last, when the conversion can no longer fail. A reset column shows its use: the SNMP
    // value 2 becomes 0, OnlyTrue refuses it, and the whole SET ends before another column was
    // changed.
    const int refused = column.check(SetValueOf(kind, var));
    if (refused != SNMP_ERR_NOERROR) return RequestError(reqinfo, request, refused);
  }
  return SNMP_ERR_NOERROR;
}

// The reading a Reading2 SET carries.
SaHpiSensorReadingT ReadingOf(const netsnmp_variable_list* var) {
  SaHpiSensorReadingT reading{};
  reading.IsSupported = SAHPI_TRUE;
  switch (var->type) {
    case ASN_INTEGER:
      reading.Type = SAHPI_SENSOR_READING_TYPE_INT64;
      reading.Value.SensorInt64 = *var->val.integer;
      break;
    case ASN_GAUGE:
      reading.Type = SAHPI_SENSOR_READING_TYPE_UINT64;
      reading.Value.SensorUint64 = static_cast<uint32_t>(*var->val.integer);
      break;
    case ASN_OCTET_STR: {
      const std::string text(reinterpret_cast<const char*>(var->val.string), var->val_len);
      char* end = nullptr;
      errno = 0;
      const double d = std::strtod(text.c_str(), &end);
      reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
      // Without a leading number, or with one out of range such as "1e999", the reading is marked
      // unsupported. Text after a number is ignored: "21.5 C" gives 21.5.
      if (end == text.c_str() || errno == ERANGE) {
        reading.IsSupported = SAHPI_FALSE;
      } else {
        reading.Value.SensorFloat64 = d;
      }
      break;
    }
    case ASN_OPAQUE_DOUBLE:
      reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
      reading.Value.SensorFloat64 = *var->val.doubleVal;
      break;
  }
  return reading;
}

// The setter's value of a SET variable that passed both reserve phases.
AgxValue SetValueOf(uint32_t kind, const netsnmp_variable_list* var) {
  long long n = 0;
  switch (kind) {
    case kAgxInteger:
    case kAgxInteger2:
      // The result is not looked at: Reserve2 has already refused what does not convert, both for
      // the column's check and for the action.
      WholeNumberOf(var, n);
      return static_cast<int32_t>(n);
    case kAgxTruth:
    case kAgxTruth2:
      WholeNumberOf(var, n);
      // The way back from SNMP's true (1) and false (2) to the 1 and 0 that the setters take.
      return static_cast<uint8_t>(n == 1 ? 1 : 0);
    case kAgxText:
    case kAgxText2:
      return AgxTextOfOctets(var->val.string, var->val_len);
    case kAgxUnsigned2:
      return static_cast<uint32_t>(*var->val.integer);
    case kAgxFloat2: {
      double d = 0;
      if (var->type == ASN_OPAQUE_DOUBLE) {
        d = *var->val.doubleVal;
      } else {
        std::memcpy(&d, var->val.string, sizeof d);
      }
      return d;
    }
    case kAgxReading2:
      return ReadingOf(var);
  }
  // A control state ends up here too: its new value can be built only from the control's current
  // state, which ActionControlState reads.
  return std::monostate{};
}

// The value a column has now, for setting it back; false when it cannot
// be read or is not what the setter takes (then the SET is not applied:
// it could not be undone).
bool ReadForUndo(SaHpiSessionIdT session, const AgxColumn& column, const AgxRow& row, const AgxValue& taken,
                 AgxValue& old) {
  if (column.get == nullptr) return false;
  const SaErrorT rv = column.get(session, row, old);
  AgxRequestSessionResult(rv);
  // The old value must be the same variant alternative as the new one, because an undo passes it
  // to the same setter, which picks out its type and would throw on another.
  if (rv != SA_OK || old.index() != taken.index()) {
    AgxTrace("AGX : %s : value before the SET not read, service call result=%i\n", kFn, rv);
    return false;
  }
  return true;
}

// Applies `value` and keeps what the column had before, for UNDO.
int Apply(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, SaHpiSessionIdT session,
          const AgxRow& row, const AgxColumn& column, const AgxValue& value, const AgxValue& old) {
  const SaErrorT rv = column.set(session, row, value);
  AgxRequestSessionResult(rv);
  LogCall(column.kind, row, rv, true);
  // The test is not simply for SA_OK: an undo step may be kept even when this call reports an
  // error, so that a change which took hold regardless can be taken back.
  if (AgxSetMayHaveApplied(rv)) {
    const AgxSetter set = column.set;
    // The step runs in a later phase, so it copies the setter, row and old value and takes the
    // session valid at that time.
    AgxSetKeep(reqinfo, request, [set, row, old](SaHpiSessionIdT s) { return set(s, row, old); });
  }
  return rv == SA_OK ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
}

// A control state SET: the state read now, with the new value put in.
int ActionControlState(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, SaHpiSessionIdT session,
                       const AgxRow& row, const AgxColumn& column) {
  SaHpiCtrlStateT state{};
  if (ReadControlState(session, column, row, state) != SA_OK) return SNMP_ERR_GENERR;
  // Copied before the new value goes in; afterwards `state` no longer holds what an undo has to
  // restore.
  const SaHpiCtrlStateT old = state;
  const long value = *request->requestvb->val.integer;
  // The type decides which union member is written; the type itself and the rest of the state go
  // back to the controller as they were read.
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      state.StateUnion.Digital = static_cast<SaHpiCtrlStateDigitalT>(value);
      break;
    case SAHPI_CTRL_TYPE_DISCRETE:
      state.StateUnion.Discrete = static_cast<SaHpiCtrlStateDiscreteT>(value);
      break;
    case SAHPI_CTRL_TYPE_ANALOG:
      state.StateUnion.Analog = static_cast<SaHpiCtrlStateAnalogT>(value);
      break;
    default:
      // A type without a number (the second reserve phase refused it already).
      return RequestError(reqinfo, request, SNMP_ERR_WRONGTYPE);
  }
  return Apply(reqinfo, request, session, row, column, state, old);
}

// A change made once the SET is over: checked against the controller now,
// and accepted while the workers' queue has room for it.
int ActionDeferred(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, SaHpiSessionIdT session,
                   const AgxRow& row, const AgxColumn& column, const AgxValue& value) {
  AgxDeferred later;
  // Nothing is changed yet: the call fills in the work and its key. For an outlet it looks up the
  // record now, so an outlet that is not found fails the SET, while the relay switches later.
  const SaErrorT rv = column.defer(session, row, value, later);
  AgxRequestSessionResult(rv);
  LogCall(column.kind, row, rv, true);
  if (rv != SA_OK) return SNMP_ERR_GENERR;
  if (!AgxSetDefer(reqinfo, request, later.key, std::move(later.work)))
    return RequestError(reqinfo, request, SNMP_ERR_RESOURCEUNAVAILABLE);
  return SNMP_ERR_NOERROR;
}

int Action(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, SaHpiSessionIdT session,
           const std::vector<uint32_t>& index, const AgxColumn& column) {
  // One-index Unsigned columns are never written.
  if (!Settable(column.kind) || column.kind == kAgxUnsigned) return UnknownMode(column.kind);
  AgxRow row;
  if (!RowOf(column.kind, index, row) || ReadOnly(column)) return SNMP_ERR_GENERR;
  const AgxValue value = SetValueOf(column.kind, request->requestvb);
  // The order matters: a deferred column need not have a setter, and a control state has no value
  // in the variant yet, so neither could pass the undo read below.
  if (column.defer != nullptr) return ActionDeferred(reqinfo, request, session, row, column, value);
  if (column.kind == kAgxControlState) return ActionControlState(reqinfo, request, session, row, column);
  AgxValue old;
  // The old value has to be read before the setter runs; if that fails, the column is left
  // unchanged.
  if (!ReadForUndo(session, column, row, value, old)) return SNMP_ERR_GENERR;
  return Apply(reqinfo, request, session, row, column, value, old);
}

// The agent library calls this once per phase: reserve 1 (type), reserve 2 (value), action, then
// commit. Free ends a SET that failed while reserving, undo one that failed later. State between
// the phases is kept by the AgxSet functions under the request, not here.
int Dispatch(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, int mode, SaHpiSessionIdT session,
             const std::vector<uint32_t>& index, const AgxColumn& column) {
  switch (mode) {
    case MODE_GET:
      return Get(request, session, index, column);
    case MODE_SET_RESERVE1:
      if (!Settable(column.kind)) return UnknownMode(column.kind);
      if (!Accepts(column.kind, request->requestvb->type))
        return RequestError(reqinfo, request, SNMP_ERR_WRONGTYPE);
      return SNMP_ERR_NOERROR;
    case MODE_SET_RESERVE2:
      return Reserve2(reqinfo, request, session, index, column);
    case MODE_SET_ACTION:
      return Action(reqinfo, request, session, index, column);
    case MODE_SET_COMMIT:
      AgxSetCommit(reqinfo, request);
      return SNMP_ERR_NOERROR;
    case MODE_SET_FREE:
      AgxSetForget(reqinfo, request);
      return SNMP_ERR_NOERROR;
    case MODE_SET_UNDO:
      return AgxSetUndo(kFn, reqinfo, request, session);
  }
  AgxTrace("AGX : %s : Unknown MODE=%Xh\n", kFn, static_cast<unsigned>(mode));
  return SNMP_ERR_GENERR;
}

}  // namespace

// Serves mainly as a mark: ReadOnly compares a column's setter with this address and refuses the
// SET before a value is applied.
SaErrorT AgxReadOnlySet(SaHpiSessionIdT, const AgxRow&, const AgxValue&) { return SA_ERR_HPI_READ_ONLY; }

// The entry point for all modes, SET phases included. The vector holds the column number first,
// then the row's index values. The return value is an SNMP error code; for some refusals the
// request has been marked with it as well.
int HndRoIndexedParameter(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, int mode,
                          SaHpiSessionIdT session, const std::vector<uint32_t>& index, const AgxColumn& column) {
  AgxTrace("AGX: mode=%d\n", mode);
  const int rc = Dispatch(reqinfo, request, mode, session, index, column);
  AgxTrace("AGX : %s : Returning SNMP code %Xh\n", kFn, static_cast<unsigned>(rc));
  return rc;
}

std::string AgxReadingText(const SaHpiSensorReadingT& reading) {
  if (reading.IsSupported == SAHPI_FALSE) return "N/A";
  char text[64];
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(reading.Value.SensorInt64));
      return text;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(reading.Value.SensorUint64));
      return text;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      // "%lg" keeps six significant digits: 230.1234 becomes "230.123", and very large or small
      // values use an exponent.
      std::snprintf(text, sizeof text, "%lg", reading.Value.SensorFloat64);
      return text;
    case SAHPI_SENSOR_READING_TYPE_BUFFER: {
      const auto* buffer = reinterpret_cast<const char*>(reading.Value.SensorBuffer);
      // A buffer reading may fill its array without a terminator, so the search for the end stops
      // at the array's size.
      return std::string(buffer, strnlen(buffer, sizeof reading.Value.SensorBuffer));
    }
  }
  AgxTrace("AGX : %s : unsupported sensor reading type %Xh\n", "agx_set_var_typed_value",
           static_cast<unsigned>(reading.Type));
  return "N/A";
}

// Readings go out as text whatever their type: a count of 5 is sent as the string "5".
void agx_set_var_typed_value(netsnmp_variable_list* variable, const SaHpiSensorReadingT& reading) {
  const std::string text = AgxReadingText(reading);
  snmp_set_var_typed_value(variable, ASN_OCTET_STR, text.data(), text.size());
}

// Refuses control characters and DEL. Bytes from 0x80 up pass, so UTF-8 text is accepted, and so
// is an empty text.
bool AgxTextAcceptable(const u_char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] < 0x20 || bytes[i] == 0x7F) return false;
  return true;
}

SaHpiTextBufferT AgxTextOfOctets(const u_char* bytes, size_t length) {
  SaHpiTextBufferT text{};
  text.DataType = SAHPI_TL_TYPE_TEXT;
  text.Language = SAHPI_LANG_ENGLISH;
  // The length is cut before it is narrowed to 8 bits: 300 octets give 255, where a bare cast
  // would leave 44.
  text.DataLength = static_cast<SaHpiUint8T>(length < SAHPI_MAX_TEXT_BUFFER_LENGTH ? length
                                                                                   : SAHPI_MAX_TEXT_BUFFER_LENGTH);
  if (bytes != nullptr) std::memcpy(text.Data, bytes, text.DataLength);
  return text;
}

bool AgxSetDateAndTime(netsnmp_variable_list* variable, int64_t nanoseconds) {
  const time_t seconds = static_cast<time_t>(nanoseconds / 1000000000);
  size_t length = 0;
  // The library returns a pointer to its own static buffer, so the text is copied into the
  // variable before another call can overwrite it.
  const u_char* text = date_n_time(&seconds, &length);
  return text != nullptr && snmp_set_var_typed_value(variable, ASN_OCTET_STR, text, length) == 0;
}

// Gives false for types that have no single number, such as text or stream, and leaves `value`
// untouched. The digital numbers are the ones ControlValueFits allows in a SET: off is 0, on is 1,
// and the two pulses are 2 and 3.
bool AgxControlStateValue(const SaHpiCtrlStateT& state, long& value) {
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      value = static_cast<long>(state.StateUnion.Digital);
      return true;
    case SAHPI_CTRL_TYPE_DISCRETE:
      value = static_cast<long>(state.StateUnion.Discrete);
      return true;
    case SAHPI_CTRL_TYPE_ANALOG:
      value = state.StateUnion.Analog;
      return true;
  }
  return false;
}
