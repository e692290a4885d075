// "Measurements table" (index = managed sensor number; column 1 reads the
// sensor at resource 0 in a worker bounded by 0.7 s and caches it, columns
// 2 to 4 answer that reading) and "Common measurements table" (index =
// resource id, sensor number; columns 1 to 3 read the sensor directly and
// cache it, column 4 answers the time of that reading).
#include "client/amb_client.h"
#include "snmp/agx_objects.h"

namespace {

SaErrorT Read(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  AgxReadingRecord record;
  const SaErrorT rv = saHpiSensorReadingGet(session, row.resource, row.instrument, &record.reading, &record.event_state);
  if (rv == SA_OK) out = record;
  return rv;
}

constexpr AgxColumn kMeasurements[] = {
    {kAgxSensorFetch, Read, AgxReadOnlySet},
    {kAgxCachedEventState, nullptr, AgxReadOnlySet},
    {kAgxCachedReading, nullptr, AgxReadOnlySet},
    {kAgxCachedTime, nullptr, AgxReadOnlySet},
};

constexpr AgxColumn kCommon[] = {
    {kAgxReadSupported, Read, AgxReadOnlySet},
    {kAgxReadEventState, Read, AgxReadOnlySet},
    {kAgxReadText, Read, AgxReadOnlySet},
    {kAgxReadTime, nullptr, AgxReadOnlySet},
};

}  // namespace

std::span<const AgxColumn> AgxMeasurementsColumns() { return kMeasurements; }
std::span<const AgxColumn> AgxCommonMeasurementsColumns() { return kCommon; }
