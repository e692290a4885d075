// The SNMP request being handled: the deadline its answer must meet and
// the controller session that the request handlers share.
//
// The master agent gives a subagent its AgentX time-out (Net-SNMP's
// agentXTimeout, 1 s unless set) per try of a request, tries it six times,
// and then drops the subagent's session (every object is then gone until
// the subagent reconnects); a phase of a SET answered after its first try
// counts as failed. Each request is answered within kAgxRequestTime, however
// slow the controller, and the phases of a SET within three quarters of
// the AgentX time-out set for the agent (agentXTimeout in its pellix.conf,
// kept the same as the master's), kAgxRequestTime at least: a SET that
// the master would wait for is not undone for being slow. Every controller
// call a handler makes is bounded by the request's deadline; once it has
// passed, the rest of the request answers genErr at once.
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
// The time a phase of a SET may take (see above).
std::chrono::milliseconds AgxSetPhaseTime();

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

// A GET, or a step of a walk, whose value is being read elsewhere (a row
// of a busy field bus, or of a controller that was slower than the
// request's time, read by the agent's background reader or workers) waits
// for it instead of failing or leaving the row out: the agent library
// keeps the variable's request open (delegated) and the main loop serves
// other requests meanwhile. The variable is handled again once a read
// came in (AgxRequestWake), and answered as the handlers can at the end of
// its wait: kAgxWaitTime after the first copy of its request reached the
// agent. The master agent sends a subagent's request six times, a second
// apart, before it gives up on it (the board's snmpd keeps Net-SNMP's
// agentXTimeout 1 s and agentXRetries 5), and the Net-SNMP managers ask
// as long (1 s, 5 retries): an answer within kAgxWaitTime reaches both.
inline constexpr std::chrono::milliseconds kAgxWaitTime{4500};

// Asked by a read whose value is under way elsewhere: true when the
// current variable may wait for it (it is then handled again later, and
// what it answers now is dropped); false when it may not (outside a GET or
// GETNEXT, or its wait is over), and the read answers as it can now.
bool AgxRequestWait();
// Whether the current variable may wait (without asking to).
bool AgxRequestMayWait();
// Whether the current variable asked to wait.
bool AgxRequestWaiting();
// Lets the variable handled next wait until `until` (none: the default
// time point); clears what the one before asked.
void AgxRequestAllowWait(std::chrono::steady_clock::time_point until);
// The end of the wait of the request being handled: kAgxWaitTime after its
// first copy arrived (now, unless a copy waited before).
std::chrono::steady_clock::time_point AgxRequestWaitEnd(const netsnmp_agent_request_info* reqinfo);
// The request waits until `until`: the copies the master sends of it wait
// no longer.
void AgxRequestWaits(const netsnmp_agent_request_info* reqinfo, std::chrono::steady_clock::time_point until);
// Any thread: a read came in that a waiting variable may need. The main
// loop then calls the function given to AgxRequestWakeOn.
void AgxRequestWake();
// Registers `resume` with the agent library's main loop (once, at start).
void AgxRequestWakeOn(void (*resume)());

// Runs `work` with the handlers' controller session (opened when there is
// none; a failure logs "Cannot open HPI session" on behalf of `function`
// and answers `unavailable`). When a call of `work` found the session no
// longer valid (the controller restarted), `work` runs once more in a new
// one.
int AgxWithRequestSession(const char* function, const std::function<int(SaHpiSessionIdT)>& work,
                          int unavailable = SNMP_ERR_GENERR);
// Every controller result of a handler's call goes through here.
void AgxRequestSessionResult(SaErrorT rv);
