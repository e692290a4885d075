#include "snmp/agx_request.h"

#include <sys/select.h>

#include <optional>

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
  g_deadline = (again ? Clock::now() : PassArrival()) + kAgxRequestTime;
}

void AgxRequestPassEnd() {
  AgxLogRequestEnd();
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

Clock::time_point AgxRequestDeadline() { return g_deadline; }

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
