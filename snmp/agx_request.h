// The SNMP request being handled: the deadline its answer must meet and
// the controller session that the request handlers share.
//
// The master agent gives a subagent 1 s per AgentX request and drops the
// subagent's session when it is late (every object is then gone until the
// subagent reconnects): each request is answered within kAgxRequestTime,
// however slow the controller. Every controller call a handler makes is
// bounded by the request's deadline; once it has passed, the rest of the
// request answers genErr at once.
//
// The handlers keep one controller session instead of one per variable: a
// session opened by a call that the deadline cut off is still opened by
// the controller later, for a live process, and would never be reclaimed.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <chrono>
#include <functional>

#include "common/SaHpi.h"

inline constexpr std::chrono::milliseconds kAgxRequestTime{750};

// Called as a handler is entered: a request (PDU) other than the last one
// seen starts a new deadline. Requests are handled one after another, and
// the agent library reads a few at a time: when a request ran out of its
// time waiting for a stopped controller while more requests waited to be
// read, those came while it waited and their time counts from the same
// arrival, as if they had waited beside it; otherwise a request's time
// counts from the pass of the main loop that read it.
void AgxRequestBegin(const netsnmp_agent_request_info* reqinfo);
// Called by the main loop after each pass of the agent library: the
// requests read in the next pass arrived after what this pass read.
void AgxRequestPassEnd();
std::chrono::steady_clock::time_point AgxRequestDeadline();
bool AgxRequestExpired();

// Runs `work` with the handlers' controller session (opened when there is
// none; a failure logs "Cannot open HPI session" on behalf of `function`
// and answers genErr). When a call of `work` found the session no longer
// valid (the controller restarted), `work` runs once more in a new one.
int AgxWithRequestSession(const char* function, const std::function<int(SaHpiSessionIdT)>& work);
// Every controller result of a handler's call goes through here.
void AgxRequestSessionResult(SaErrorT rv);
