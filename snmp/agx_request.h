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
// seen starts a new deadline. Requests are handled one after another: the
// agent library reads those that came while one waited and hands them over
// at once after it. When a request ran out of its time waiting for a
// stopped controller, the requests handed over right after it (within
// 50 ms) count their time from its arrival, as if they had waited beside
// it, instead of each waiting a whole deadline after the one before.
void AgxRequestBegin(const netsnmp_agent_request_info* reqinfo);
// Called by the main loop after each pass of the agent library.
void AgxRequestPassEnd();
std::chrono::steady_clock::time_point AgxRequestDeadline();
bool AgxRequestExpired();

// Runs `work` with the handlers' controller session (opened when there is
// none; a failure logs "Cannot open HPI session" on behalf of `function`
// and answers `unavailable`). When a call of `work` found the session no
// longer valid (the controller restarted), `work` runs once more in a new
// one.
int AgxWithRequestSession(const char* function, const std::function<int(SaHpiSessionIdT)>& work,
                          int unavailable = SNMP_ERR_GENERR);
// Every controller result of a handler's call goes through here.
void AgxRequestSessionResult(SaErrorT rv);
