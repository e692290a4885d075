// The sensor data log: its scalars (switch, period, extent, oldest and
// newest record), the "Log timestamp table" (index = record 1..16) and the
// "Sensor data log table" (index = managed sensor number, record 1..16),
// whose records the engine keeps in cache C.
#include "client/amb_client.h"
#include "snmp/agx_objects.h"

namespace {

SaErrorT SetEnabled(SaHpiSessionIdT session, netsnmp_variable_list* var) {
  return ambHpiSensorLogEnableSet(session, *var->val.integer == 1 ? 1 : 0);
}

SaErrorT SetPeriod(SaHpiSessionIdT session, netsnmp_variable_list* var) {
  return ambHpiSensorLogAccumPeriodSet(session, static_cast<SaHpiUint32T>(*var->val.integer));
}

// The controller counts one record more than the log shows.
SaErrorT Entries(SaHpiSessionIdT session, AgxValue& out) {
  SaHpiUint32T size = 0;
  const SaErrorT rv = ambHpiSensorLogSizeGet(session, &size);
  if (rv == SA_OK) out = static_cast<uint32_t>(size - 1);
  return rv;
}

template <bool Newest>
SaErrorT Sample(SaHpiSessionIdT session, AgxValue& out) {
  SaHpiUint32T first = 0, last = 0;
  const SaErrorT rv = ambHpiSensorLogFirstLastGet(session, &first, &last);
  if (rv == SA_OK) out = static_cast<uint32_t>(Newest ? last : first);
  return rv;
}

constexpr AgxScalarDef kScalars[] = {
    {12, kAgxTruth, AgxScalarGetter<SaHpiUint8T, ambHpiSensorLogEnableGet>, ASN_INTEGER, SetEnabled, 0},
    {13, kAgxUnsigned, AgxScalarGetter<SaHpiUint32T, ambHpiSensorLogAccumPeriodGet>, ASN_GAUGE, SetPeriod, 0},
    {14, kAgxUnsigned, Entries, 0, nullptr, SNMP_ERR_READONLY},
    {15, kAgxUnsigned, Sample<false>, 0, nullptr, SNMP_ERR_READONLY},
    {16, kAgxUnsigned, Sample<true>, 0, nullptr, SNMP_ERR_READONLY},
};

SaErrorT Number(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  out = row.index;
  return SA_OK;
}

// The row's record is row.index (the row number - 1).
SaErrorT RecordTime(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiInt64T timestamp = 0;
  SaHpiUint32T next = 0;
  const SaErrorT rv = ambHpiSensorLogTimestampGet(session, row.index, &timestamp, &next);
  if (rv == SA_OK) out = static_cast<int64_t>(timestamp);
  return rv;
}

SaErrorT Record(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  AmbHpiSensorLogEntryT entry{};
  const SaErrorT rv = ambHpiSensorLogEntryGet(session, row.index, row.instrument, &entry);
  if (rv == SA_OK) out = entry;
  return rv;
}

constexpr AgxColumn kTimestampColumns[] = {
    {kAgxUnsigned, Number, AgxReadOnlySet},
    {kAgxLogTimestamp, RecordTime, AgxReadOnlySet},
};

constexpr AgxColumn kLogColumns[] = {
    {kAgxLogRecord, Record, AgxReadOnlySet},          {kAgxLogReadCount, Record, AgxReadOnlySet},
    {kAgxLogEventStateCount, Record, AgxReadOnlySet}, {kAgxLogAverage, Record, AgxReadOnlySet},
    {kAgxLogMin, Record, AgxReadOnlySet},             {kAgxLogMax, Record, AgxReadOnlySet},
    {kAgxLogDispersion, Record, AgxReadOnlySet},      {kAgxLogEventState, Record, AgxReadOnlySet},
};

}  // namespace

std::span<const AgxScalarDef> AgxSensorLogScalars() { return kScalars; }
std::span<const AgxColumn> AgxLogTimestampColumns() { return kTimestampColumns; }
std::span<const AgxColumn> AgxSensorLogColumns() { return kLogColumns; }
