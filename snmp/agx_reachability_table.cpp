// "Server reachability table": index = the entry number 1..16. The columns
// of a row share one read of the whole entry (snmp/agx_row_cache.h); a SET
// reads it afresh and writes it back with one field changed.
#include "client/amb_client.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_row_cache.h"

namespace {

// The five 32-bit fields have no column of their own; they are held so that a SET can write them
// back unchanged.
struct Entry {
  SaHpiTextBufferT destination{};
  SaHpiUint32T successes = 0, failures = 0, waitAfterSuccess = 0, waitAfterFailure = 0, beforeResuming = 0;
  SaHpiUint8T enabled = 0, reachable = 0, unreachable = 0;
};

// The five numbers share one type, so two of them swapped here or in Write would still compile.
SaErrorT Read(SaHpiSessionIdT session, uint32_t number, Entry& e) {
  return ambServerReachabilityGet(session, number, &e.destination, &e.successes, &e.failures, &e.waitAfterSuccess,
                                  &e.waitAfterFailure, &e.beforeResuming, &e.enabled, &e.reachable, &e.unreachable);
}

SaErrorT Write(SaHpiSessionIdT session, uint32_t number, const Entry& e) {
  return ambServerReachabilitySet(session, number, &e.destination, e.successes, e.failures, e.waitAfterSuccess,
                                  e.waitAfterFailure, e.beforeResuming, e.enabled);
}

// Its address, with the row index, is the cache key; the value is not used. It stands outside Get
// because a static inside that template would differ per column, and the columns would no longer
// share one read.
constexpr char kEntryRead = 0;

// A column's value from the entry as read.
template <AgxValue (*Field)(const AgxRow&, const Entry&)>
SaErrorT Get(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  Entry e;
  const SaErrorT rv =
      AgxRowRead<Entry>({&kEntryRead, row.index}, e, [=](Entry& read) { return Read(session, row.index, read); });
  // Field runs only after a good read, so even column 1, which needs just the row index, fails
  // with the entry.
  if (rv == SA_OK) out = Field(row, e);
  return rv;
}

AgxValue Number(const AgxRow& row, const Entry&) { return row.index; }
AgxValue Destination(const AgxRow&, const Entry& e) { return e.destination; }
AgxValue Enabled(const AgxRow&, const Entry& e) { return e.enabled; }
AgxValue Reachable(const AgxRow&, const Entry& e) { return e.reachable; }
AgxValue Unreachable(const AgxRow&, const Entry& e) { return e.unreachable; }

SaErrorT SetDestination(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  Entry e;
  // Calls Read directly, past the row cache, so that the fields written back are current. After a
  // failure nothing is written, or the zeros of a fresh Entry could replace the settings.
  const SaErrorT rv = Read(session, row.index, e);
  if (rv != SA_OK) return rv;
  e.destination = std::get<SaHpiTextBufferT>(value);
  return Write(session, row.index, e);
}

SaErrorT SetEnabled(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  Entry e;
  const SaErrorT rv = Read(session, row.index, e);
  if (rv != SA_OK) return rv;
  // Just 1 enables; another value, such as 2, is stored as 0.
  e.enabled = std::get<uint8_t>(value) == 1 ? 1 : 0;
  return Write(session, row.index, e);
}

// Five entries, as counted in g_AgxReachabilityTable; their order is the column order.
constexpr AgxColumn kColumns[] = {
    {kAgxUnsigned, Get<Number>, AgxReadOnlySet},
    {kAgxText, Get<Destination>, SetDestination},
    {kAgxTruth, Get<Enabled>, SetEnabled},
    {kAgxTruth, Get<Reachable>, AgxReadOnlySet},
    {kAgxTruth, Get<Unreachable>, AgxReadOnlySet},
};

}  // namespace

std::span<const AgxColumn> AgxReachabilityColumns() { return kColumns; }
