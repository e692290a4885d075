#include "snmp/agx_request.h"

#include <poll.h>

#include <optional>
#include <vector>

#include "client/amb_client.h"
#include "snmp/agx_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only the main thread handles requests: no lock.
const void* g_pdu = nullptr;
long g_reqid = 0;
long g_transid = 0;
Clock::time_point g_deadline{};

SaHpiSessionIdT g_session = 0;
bool g_session_invalid = false;

// When the requests of the current pass arrived (taken by its first request).
std::optional<Clock::time_point> g_pass_arrival;
// The arrival handed on to the next pass with requests: set when a pass's
// request ran out of its time while more requests waited to be read. Those
// are read at once: a request that comes later is a new one.
std::optional<Clock::time_point> g_carried;
Clock::time_point g_carried_at{};
constexpr std::chrono::milliseconds kAgxCarryTime{100};

Clock::time_point PassArrival() {
  if (g_pass_arrival) return *g_pass_arrival;
  const Clock::time_point now = Clock::now();
  // A controller that stays stopped while requests keep coming: now and
  // then a request waits its whole time again, to see it come back.
  const bool carry = g_carried && now - g_carried_at < kAgxCarryTime && now - *g_carried < 2 * kAgxRequestTime;
  g_pass_arrival = carry ? *g_carried : now;
  g_carried.reset();
  return *g_pass_arrival;
}

// Data waits on a session socket of the agent library (for a subagent, the
// AgentX session): requests that the next pass reads.
bool SessionDataPending() {
  int numfds = 0;
  fd_set set;
  FD_ZERO(&set);
  timeval timeout{};
  int block = 1;
  snmp_select_info(&numfds, &set, &timeout, &block);
  std::vector<pollfd> polled;
  for (int fd = 0; fd < numfds && fd < FD_SETSIZE; ++fd) {
    if (FD_ISSET(fd, &set)) polled.push_back(pollfd{fd, POLLIN, 0});
  }
  if (polled.empty() || poll(polled.data(), polled.size(), 0) <= 0) return false;
  for (const pollfd& p : polled) {
    if ((p.revents & POLLIN) != 0) return true;
  }
  return false;
}

}  // namespace

void AgxRequestBegin(const netsnmp_agent_request_info* reqinfo) {
  AgxLogRequestBegin();
  const netsnmp_pdu* pdu = reqinfo != nullptr && reqinfo->asp != nullptr ? reqinfo->asp->pdu : nullptr;
  if (pdu != nullptr && pdu == g_pdu && pdu->reqid == g_reqid && pdu->transid == g_transid) return;
  g_pdu = pdu;
  g_reqid = pdu != nullptr ? pdu->reqid : 0;
  g_transid = pdu != nullptr ? pdu->transid : 0;
  g_deadline = PassArrival() + kAgxRequestTime;
}

void AgxRequestPassEnd() {
  AgxLogRequestEnd();
  if (!g_pass_arrival) return;
  // Requests that came while this pass waited for a stopped controller
  // have waited beside it: their time counts from the same arrival.
  const Clock::time_point now = Clock::now();
  if (now >= g_deadline && SessionDataPending()) {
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

int AgxWithRequestSession(const char* function, const std::function<int(SaHpiSessionIdT)>& work) {
  int rc = SNMP_ERR_GENERR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (g_session == 0 && saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &g_session, nullptr) != SA_OK) {
      g_session = 0;
      snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session\n", function);
      return SNMP_ERR_GENERR;
    }
    g_session_invalid = false;
    rc = work(g_session);
    if (!g_session_invalid) break;
    g_session = 0;
  }
  return rc;
}
