#include "snmp/agx_request.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "client/amb_client.h"
#include "snmp/agx_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only the main thread handles requests: no lock.
const void* g_pdu = nullptr;
long g_reqid = 0;
long g_transid = 0;
long g_sessid = 0;
Clock::time_point g_deadline{};

SaHpiSessionIdT g_session = 0;
bool g_session_invalid = false;

// When the requests of the current pass arrived (taken by its first request).
std::optional<Clock::time_point> g_pass_arrival;
Clock::time_point g_pass_start{};
// The arrival handed on to the passes right after one whose request ran out
// of its time: the agent library reads the requests that came meanwhile all
// at once and hands them over one pass after another, at once. A request
// that comes later is a new one.
std::optional<Clock::time_point> g_carried;
Clock::time_point g_carried_at{};
constexpr std::chrono::milliseconds kAgxCarryTime{50};

// The current variable's wait: until when it may wait, and whether it asked.
Clock::time_point g_wait_until{};
bool g_wait_asked = false;
// When the first copy of each request arrived, for as long as a copy of
// it may still wait. The master agent sends a copy with the number of the
// first (session, transaction, packet), and each step of a bulk request
// as a request of its own in the same transaction.
std::map<std::tuple<long, long, long>, Clock::time_point> g_first_arrival;
// Written by any thread when a read came in; read by the main loop.
int g_wake[2] = {-1, -1};
void (*g_resume)() = nullptr;

void OnWake(int fd, void*) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
  if (g_resume != nullptr) g_resume();
}

// True when a request is already waiting to be read: it came while the
// pass that just ended waited.
bool RequestsWaiting() {
  int fds = 0;
  fd_set readable;
  FD_ZERO(&readable);
  timeval timeout{};
  int block = 0;
  snmp_select_info(&fds, &readable, &timeout, &block);
  if (fds <= 0) return false;
  timeval now{};
  return select(fds, &readable, nullptr, nullptr, &now) > 0;
}

Clock::time_point PassArrival() {
  if (g_pass_arrival) return *g_pass_arrival;
  const Clock::time_point now = Clock::now();
  const bool carry = g_carried && now - g_carried_at < kAgxCarryTime;
  g_pass_arrival = carry ? *g_carried : now;
  g_pass_start = now;
  return *g_pass_arrival;
}

}  // namespace

void AgxRequestBegin(const netsnmp_agent_request_info* reqinfo) {
  AgxLogRequestBegin();
  const netsnmp_pdu* pdu = reqinfo != nullptr && reqinfo->asp != nullptr ? reqinfo->asp->pdu : nullptr;
  if (pdu != nullptr && pdu == g_pdu && pdu->reqid == g_reqid && pdu->transid == g_transid) return;
  // The same transaction in a new packet: the master agent sent the request
  // again (after a second without an answer, it takes only the answer to
  // its last copy), or the next phase of a SET. It has waited for the one
  // before: it is answered in a time of its own, from what that one read.
  const bool again = pdu != nullptr && pdu->sessid == g_sessid && pdu->transid == g_transid;
  g_pdu = pdu;
  g_reqid = pdu != nullptr ? pdu->reqid : 0;
  g_transid = pdu != nullptr ? pdu->transid : 0;
  g_sessid = pdu != nullptr ? pdu->sessid : 0;
  // Its copies are not requests that waited beside the late one.
  if (again) g_carried.reset();
  const bool set = reqinfo != nullptr && reqinfo->mode >= MODE_SET_BEGIN && reqinfo->mode <= MODE_SET_UNDO;
  g_deadline = (again ? Clock::now() : PassArrival()) + (set ? AgxSetPhaseTime() : kAgxRequestTime);
}

void AgxRequestPassEnd() {
  AgxLogRequestEnd();
  // A request handled again in a later pass (one that waited) has a time
  // of its own there.
  g_pdu = nullptr;
  if (!g_pass_arrival) return;
  // Requests that came while this pass waited for a stopped controller
  // have waited beside it: their time counts from the same arrival. The
  // passes that inherit it do not hand it on for longer.
  const Clock::time_point now = Clock::now();
  if (now >= g_deadline && now - g_pass_start >= kAgxRequestTime / 2 && RequestsWaiting()) {
    g_carried = g_pass_arrival;
    g_carried_at = now;
  }
  g_pass_arrival.reset();
}

std::chrono::milliseconds AgxSetPhaseTime() {
  // In microseconds; 0 or less: not set.
  const long timeout = netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_TIMEOUT);
  const auto configured = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::microseconds(timeout > 0 ? timeout : 1000000) * 3 / 4);
  return std::max(kAgxRequestTime, configured);
}

Clock::time_point AgxRequestDeadline() { return g_deadline; }

bool AgxRequestWait() {
  if (Clock::now() >= g_wait_until) return false;
  g_wait_asked = true;
  return true;
}

bool AgxRequestMayWait() { return Clock::now() < g_wait_until; }

bool AgxRequestWaiting() { return g_wait_asked; }

void AgxRequestAllowWait(Clock::time_point until) {
  g_wait_until = until;
  g_wait_asked = false;
}

namespace {

std::tuple<long, long, long> RequestKey(const netsnmp_pdu* pdu) { return {pdu->sessid, pdu->transid, pdu->reqid}; }

const netsnmp_pdu* PduOf(const netsnmp_agent_request_info* reqinfo) {
  return reqinfo != nullptr && reqinfo->asp != nullptr ? reqinfo->asp->pdu : nullptr;
}

}  // namespace

Clock::time_point AgxRequestWaitEnd(const netsnmp_agent_request_info* reqinfo) {
  const netsnmp_pdu* pdu = PduOf(reqinfo);
  if (pdu != nullptr) {
    const auto it = g_first_arrival.find(RequestKey(pdu));
    if (it != g_first_arrival.end()) return it->second + kAgxWaitTime;
  }
  return Clock::now() + kAgxWaitTime;
}

void AgxRequestWaits(const netsnmp_agent_request_info* reqinfo, Clock::time_point until) {
  const netsnmp_pdu* pdu = PduOf(reqinfo);
  if (pdu == nullptr) return;
  // Requests whose copies can no longer wait are forgotten.
  const Clock::time_point now = Clock::now();
  for (auto it = g_first_arrival.begin(); it != g_first_arrival.end();)
    it = now - it->second > 2 * kAgxWaitTime ? g_first_arrival.erase(it) : std::next(it);
  g_first_arrival.try_emplace(RequestKey(pdu), until - kAgxWaitTime);
}

void AgxRequestWake() {
  const char byte = 0;
  if (g_wake[1] >= 0) (void)!write(g_wake[1], &byte, 1);
}

void AgxRequestWakeOn(void (*resume)()) {
  g_resume = resume;
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) register_readfd(g_wake[0], OnWake, nullptr);
}

bool AgxRequestExpired() { return Clock::now() >= g_deadline; }

void AgxRequestSessionResult(SaErrorT rv) {
  if (rv == SA_ERR_HPI_INVALID_SESSION) g_session_invalid = true;
}

int AgxWithRequestSession(const char* function, const std::function<int(SaHpiSessionIdT)>& work,
                          int unavailable) {
  int rc = SNMP_ERR_GENERR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (g_session == 0 && saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &g_session, nullptr) != SA_OK) {
      g_session = 0;
      snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session\n", function);
      return unavailable;
    }
    g_session_invalid = false;
    rc = work(g_session);
    if (!g_session_invalid) break;
    g_session = 0;
  }
  return rc;
}
