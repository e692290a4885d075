#include "snmp/agx_request.h"

#include "client/amb_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only the main thread handles requests: no lock.
const void* g_pdu = nullptr;
long g_reqid = 0;
long g_transid = 0;
Clock::time_point g_deadline{};

SaHpiSessionIdT g_session = 0;
bool g_session_invalid = false;

}  // namespace

void AgxRequestBegin(const netsnmp_agent_request_info* reqinfo) {
  const netsnmp_pdu* pdu = reqinfo != nullptr && reqinfo->asp != nullptr ? reqinfo->asp->pdu : nullptr;
  if (pdu != nullptr && pdu == g_pdu && pdu->reqid == g_reqid && pdu->transid == g_transid) return;
  g_pdu = pdu;
  g_reqid = pdu != nullptr ? pdu->reqid : 0;
  g_transid = pdu != nullptr ? pdu->transid : 0;
  g_deadline = Clock::now() + kAgxRequestTime;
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
