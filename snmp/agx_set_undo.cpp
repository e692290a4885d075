/*
 * Keeps, for each SET variable whose ACTION did something, one entry in a single list: either a
 * function that sets the value back or a change still to be made. ACTION adds the entry, and the
 * later phases find it again by session, transaction, place and name. COMMIT hands a deferred
 * change to the workers, while UNDO drops it or runs the restore. A deferred entry holds one
 * reserved place in the workers' queue, which must be used or given back exactly once.
 */
#include "snmp/agx_set_undo.h"

#include <algorithm>
#include <vector>

#include "snmp/agx_request.h"

namespace {

// Either `restore` or `deferred` is set; a non-empty `deferred` marks an entry that owns a queue
// place.
struct Kept {
  long session = 0;
  long transaction = 0;
  int place = 0;
  std::vector<oid> name;
  AgxRestore restore;
  // A change left for COMMIT, with its place in the workers' queue.
  uint64_t key = kAgxAnyOrder;
  AgxWork deferred;
};

std::vector<Kept> g_kept;

// Drops what is kept where `drop` says, giving back the places of deferred
// changes that will not be made.
template <typename Drop>
void Erase(Drop drop) {
  // The predicate runs once per entry, so each dropped change releases exactly one place.
  std::erase_if(g_kept, [&](const Kept& kept) {
    if (!drop(kept)) return false;
    if (kept.deferred) AgxWorkRelease(1);
    return true;
  });
}

struct Key {
  long session = 0;
  long transaction = 0;
};

// Requests without a PDU all share the key 0/0.
Key KeyOf(const netsnmp_agent_request_info* reqinfo) {
  const netsnmp_pdu* pdu = reqinfo != nullptr && reqinfo->asp != nullptr ? reqinfo->asp->pdu : nullptr;
  if (pdu == nullptr) return {};
  return {pdu->sessid, pdu->transid};
}

bool Same(const Kept& kept, const Key& key, const netsnmp_request_info* request) {
  const netsnmp_variable_list* var = request->requestvb;
  return kept.session == key.session && kept.transaction == key.transaction && kept.place == request->index &&
         snmp_oid_compare(kept.name.data(), kept.name.size(), var->name, var->name_length) == 0;
}

}  // namespace

void AgxSetBegin(const netsnmp_agent_request_info* reqinfo) {
  const Key key = KeyOf(reqinfo);
  Erase([&](const Kept& kept) { return kept.session != key.session || kept.transaction != key.transaction; });
}

void AgxSetKeep(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request,
                AgxRestore restore) {
  AgxSetForget(reqinfo, request);
  const Key key = KeyOf(reqinfo);
  const netsnmp_variable_list* var = request->requestvb;
  g_kept.push_back({key.session, key.transaction, request->index,
                    std::vector<oid>(var->name, var->name + var->name_length), std::move(restore), kAgxAnyOrder,
                    nullptr});
}

bool AgxSetDefer(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request, uint64_t key,
                 AgxWork work) {
  // Forgetting comes first so that a place this variable already holds is free again before a new
  // one is reserved. When the reservation fails, the earlier entry is gone too.
  AgxSetForget(reqinfo, request);
  if (!AgxWorkReserve(1)) return false;
  const Key set = KeyOf(reqinfo);
  const netsnmp_variable_list* var = request->requestvb;
  g_kept.push_back({set.session, set.transaction, request->index,
                    std::vector<oid>(var->name, var->name + var->name_length), nullptr, key, std::move(work)});
  return true;
}

void AgxSetCommit(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request) {
  const Key key = KeyOf(reqinfo);
  // Not Erase(): submitting with `true` already uses up the reservation. With two deferred
  // changes, the first submit takes the count from 2 to 1; a release on top would make it 0 and
  // lose the second one's place.
  std::erase_if(g_kept, [&](Kept& kept) {
    if (!Same(kept, key, request)) return false;
    if (kept.deferred) AgxWorkSubmit(kept.key, std::move(kept.deferred), true);
    return true;
  });
}

void AgxSetForget(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request) {
  const Key key = KeyOf(reqinfo);
  Erase([&](const Kept& kept) { return Same(kept, key, request); });
}

bool AgxSetDropDeferred(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request) {
  const Key key = KeyOf(reqinfo);
  bool dropped = false;
  Erase([&](const Kept& kept) {
    const bool drop = kept.deferred && Same(kept, key, request);
    dropped = dropped || drop;
    return drop;
  });
  return dropped;
}

bool AgxSetKept(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request) {
  const Key key = KeyOf(reqinfo);
  // A deferred change counts as well, though nothing has been applied yet.
  return std::any_of(g_kept.begin(), g_kept.end(), [&](const Kept& kept) { return Same(kept, key, request); });
}

int AgxSetUndo(const char* function, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
               SaHpiSessionIdT session) {
  const Key key = KeyOf(reqinfo);
  // Must precede the search: a deferred entry has an empty `restore`, which would throw when
  // called, and erasing invalidates iterators.
  if (AgxSetDropDeferred(reqinfo, request)) return SNMP_ERR_NOERROR;
  const auto it = std::find_if(g_kept.begin(), g_kept.end(), [&](const Kept& kept) { return Same(kept, key, request); });
  if (it == g_kept.end()) return SNMP_ERR_NOERROR;
  const SaErrorT rv = it->restore(session);
  AgxRequestSessionResult(rv);
  if (rv == SA_ERR_HPI_INVALID_SESSION) return SNMP_ERR_NOERROR;
  // The entry goes even when the restore failed, so a repeated UNDO finds nothing and does not
  // call the controller again.
  g_kept.erase(it);
  snmp_log(rv == SA_OK ? LOG_INFO : LOG_ERR, "AGX : %s : value set back, service call result=%i\n", function, rv);
  if (rv != SA_OK) netsnmp_set_request_error(reqinfo, request, SNMP_ERR_UNDOFAILED);
  return SNMP_ERR_NOERROR;
}

// Counts deferred changes too, whichever SET they belong to.
size_t AgxSetKeptCount() { return g_kept.size(); }

bool AgxSetMayHaveApplied(SaErrorT rv) {
  return rv == SA_OK || rv == SA_ERR_HPI_NO_RESPONSE || rv == SA_ERR_HPI_TIMEOUT;
}
