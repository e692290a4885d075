// A SET applies all its values or none. The agent library takes a SET's
// variables through RESERVE1, then RESERVE2 (every value checked before
// any is applied), then ACTION; when any ACTION fails it asks every
// variable to UNDO, else to COMMIT (FREE when a reserve phase failed).
// What a variable's ACTION changed is kept here until then: UNDO sets it
// back, COMMIT and FREE forget it. A SET's phases reach the agent as
// separate AgentX messages, each a request of its own, so what is kept is
// found by the SET's AgentX session and transaction and the variable's
// place in the SET. Only the main thread handles requests: no lock.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/SaHpi.h"
#include "snmp/agx_workers.h"

// The controller calls of an UNDO are bounded by this rather than by the
// request's deadline: a value left applied would stay so, while an answer
// that comes late to the master costs at most this one request.
inline constexpr std::chrono::seconds kAgxUndoTime{3};

// Sets a value back to what it was before the ACTION; the controller's result.
using AgxRestore = std::function<SaErrorT(SaHpiSessionIdT session)>;

// RESERVE1: what an earlier SET left (one whose end never came) is dropped.
void AgxSetBegin(const netsnmp_agent_request_info* reqinfo);
// ACTION of a change that takes longer than a request may (the switching
// of an outlet's relay): the change is accepted and kept for the variable,
// and made by the workers under `key` once the SET is over (COMMIT), in
// the order of the SET's variables. UNDO and FREE drop it unmade: a SET is
// never undone for being slow. False when the workers' queue has no room
// for it (nothing is kept).
bool AgxSetDefer(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request, uint64_t key,
                 AgxWork work);
// COMMIT: the variable's SET is over; a change it deferred is started.
void AgxSetCommit(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request);
// ACTION, once the variable's value was applied (or may have been).
void AgxSetKeep(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request,
                AgxRestore restore);
// FREE: the variable's SET is over, with nothing applied.
void AgxSetForget(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request);
// True when the variable's ACTION left something to set back.
bool AgxSetKept(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request);
// UNDO of a change deferred: dropped (no controller call); true when the
// variable had one.
bool AgxSetDropDeferred(const netsnmp_agent_request_info* reqinfo, const netsnmp_request_info* request);
// UNDO: sets the variable back, in `session`, when its ACTION applied it. A
// restore that fails marks the variable undoFailed; the answer is
// SNMP_ERR_NOERROR all the same, so that the agent library goes on to undo
// the variables after it. (A restore that found the session no longer
// valid is kept, for the caller's second attempt in a new session.)
int AgxSetUndo(const char* function, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
               SaHpiSessionIdT session);
// The number of variables kept.
size_t AgxSetKeptCount();

// The result codes after which a change may have been made although the
// answer says otherwise (the answer was lost to the request's deadline).
bool AgxSetMayHaveApplied(SaErrorT rv);
