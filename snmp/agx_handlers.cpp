#include "snmp/agx_handlers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "snmp/agx_log.h"
#include "snmp/agx_request.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"
#include "snmp/agx_set_undo.h"

namespace {

constexpr uint32_t kOidEndMarker = 1234567890;
// An instance OID the walk builds never grows past this.
constexpr size_t kMaxOidLength = 128;

// The table last addressed without an instance (for the walk diagnostic).
const AgxTableDef* g_last_table = nullptr;

void LogOid(const char* fn, const char* what, const oid* name, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += "." + std::to_string(name[i]);
  AgxTrace("AGX : %s : %s : %s\n", fn, what, text.c_str());
}

void LogPdu(const char* fn, const netsnmp_pdu* pdu) {
  if (pdu == nullptr) return;
  // Only an SNMPv3 security name is a name; for v1 and v2c it would be the
  // community, which is never logged.
  const bool v3 = pdu->version == SNMP_VERSION_3;
  AgxTrace("AGX : %s : version: %d, command: %d, contextname: %s, security_name: %s\n", fn,
           static_cast<int>(pdu->version), pdu->command, pdu->contextName != nullptr ? pdu->contextName : "",
           v3 && pdu->securityName != nullptr ? pdu->securityName : "");
  AgxTrace("AGX : %s : reqid: %d, transid: %d, sessid: %d, msgid: %d\n", fn, static_cast<int>(pdu->reqid),
           static_cast<int>(pdu->transid), static_cast<int>(pdu->sessid), static_cast<int>(pdu->msgid));
}

void LogEntry(const char* fn, const void* self, netsnmp_handler_registration* reginfo,
              netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, bool table) {
  if (AgxLogDropped(LOG_INFO)) return;
  if (table) {
    AgxTrace("AGX : %s (%p): entering with MODE=%i\n", fn, self, reqinfo->mode);
  } else {
    AgxTrace("AGX : %s : entering with MODE=%i\n", fn, reqinfo->mode);
  }
  LogOid(fn, "REG OID", reginfo->rootoid, reginfo->rootoid_len);
  LogOid(fn, "REQ OID", request->requestvb->name, request->requestvb->name_length);
  if (!table) return;
  netsnmp_agent_session* asp = reqinfo->asp;
  AgxTrace("AGX : %s : reqinfo=%p, requests=%p, requests->reqinfo=%p, asp=%p, session=%p, pdu=%p, orig_pdu=%p\n",
           fn, static_cast<void*>(reqinfo), static_cast<void*>(request), static_cast<void*>(request->agent_req_info),
           static_cast<void*>(asp), asp != nullptr ? static_cast<void*>(asp->session) : nullptr,
           asp != nullptr ? static_cast<void*>(asp->pdu) : nullptr,
           asp != nullptr ? static_cast<void*>(asp->orig_pdu) : nullptr);
  if (asp != nullptr) {
    LogPdu(fn, asp->pdu);
    LogPdu(fn, asp->orig_pdu);
  }
}

bool SetMode(int mode) { return mode >= MODE_SET_RESERVE1 && mode <= MODE_SET_UNDO; }

// A variable outside the object's layout: a GET gets no value, a SET is
// refused as not writable before anything is set.
int OutOfLayout(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  if (reqinfo->mode == MODE_SET_RESERVE1 || reqinfo->mode == MODE_SET_ACTION) {
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_NOTWRITABLE);
    return SNMP_ERR_NOTWRITABLE;
  }
  return SNMP_ERR_NOERROR;
}

// A table whose rows are not all known yet (the agent is reading them from
// the controller, or cannot): a row it lacks may exist, so a request of
// one is neither "no such instance" nor "not writable". A GET is answered
// genErr, a SET resourceUnavailable, before anything of it is applied.
int NotServedYet(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  if (!SetMode(reqinfo->mode)) return SNMP_ERR_GENERR;
  netsnmp_set_request_error(reqinfo, request, SNMP_ERR_RESOURCEUNAVAILABLE);
  return SNMP_ERR_RESOURCEUNAVAILABLE;
}

// A variable's work with the handlers' session; without one, a GET is
// answered genErr and a SET refused as not possible now.
int WithSession(const char* fn, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                const std::function<int(SaHpiSessionIdT)>& work) {
  constexpr int kNoSession = -1;  // no SNMP error code, no controller result
  const int rc = AgxWithRequestSession(fn, work, kNoSession);
  return rc == kNoSession ? NotServedYet(reqinfo, request) : rc;
}

const AgxColumn* ColumnOf(AgxTableDef& table, uint32_t column) {
  const std::span<const AgxColumn> columns = table.columns();
  if (column == 0 || column > columns.size() || columns[column - 1].kind == 0) return nullptr;
  return &columns[column - 1];
}

int NoHandler(const char* fn, uint32_t column) {
  snmp_log(LOG_ERR, "AGX : %s : Too bad, no any handler for INDEX=%lu   PARAM=%d\n", fn,
           static_cast<unsigned long>(kOidEndMarker), static_cast<int>(column));
  return SNMP_ERR_GENERR;
}

// The first index vector with its last value 0: just before the first row
// (of `column`, when given).
std::vector<uint32_t> BeforeFirstRow(const AgxTableIndex& model, uint32_t column = 0) {
  std::vector<uint32_t> index;
  AgxTableIndexFirst(model, index);
  if (index.empty()) index.push_back(1);
  if (column != 0) index[0] = column;
  index.back() = 0;
  return index;
}

// A GETNEXT: the first row after the requested one that answers, with the
// variable named after it; none past the table's last column.
int Walk(const char* fn, netsnmp_handler_registration* reginfo, netsnmp_agent_request_info* reqinfo,
         netsnmp_request_info* request, AgxTableDef& table, std::vector<uint32_t> index, SaHpiSessionIdT session) {
  for (;;) {
    if (AgxRequestExpired()) {
      // Rows that took the request's time: the step goes on in a pass of its own.
      if (!AgxRequestWait()) return SNMP_ERR_GENERR;
      AgxRequestWake();
      return SNMP_ERR_NOERROR;
    }
    const std::vector<uint32_t> before(index.begin(), index.begin() + std::min<size_t>(index.size(), 3));
    AgxTableIndexNext(table.index, index);
    if (std::equal(before.begin(), before.end(), index.begin())) {
      AgxTrace("AGX : %s : Indexes don't incremented, param %i \n", fn, static_cast<int>(index[0]));
      return SNMP_ERR_NOERROR;
    }
    if (index[0] > table.ncols) {
      AgxTrace("AGX : %s : Getting out of the table, param %i\n", fn, static_cast<int>(index[0]));
      return SNMP_ERR_NOERROR;
    }
    // A column without an accessor is one not served: passed as a whole.
    const AgxColumn* column = ColumnOf(table, index[0]);
    if (column == nullptr) {
      AgxTrace("AGX : %s : Param %i unsupported, skipping\n", fn, static_cast<int>(index[0]));
      index = BeforeFirstRow(table.index, index[0] + 1);
      continue;
    }
    const int rc = HndRoIndexedParameter(reqinfo, request, MODE_GET, session, index, *column);
    // The row is being read: the step waits for it rather than passing it.
    if (AgxRequestWaiting()) return SNMP_ERR_NOERROR;
    if (rc != SNMP_ERR_NOERROR) continue;
    std::vector<oid> name(reginfo->rootoid, reginfo->rootoid + reginfo->rootoid_len);
    name.push_back(1);
    name.insert(name.end(), index.begin(), index.end());
    if (name.size() > kMaxOidLength) name.resize(kMaxOidLength);
    snmp_set_var_objid(request->requestvb, name.data(), name.size());
    return SNMP_ERR_NOERROR;
  }
}

// UNDO of a variable: what its ACTION applied is set back.
int Undo(const char* fn, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  if (AgxSetDropDeferred(reqinfo, request) || !AgxSetKept(reqinfo, request)) return SNMP_ERR_NOERROR;
  AgxWithRequestSession(fn, [&](SaHpiSessionIdT session) { return AgxSetUndo(fn, reqinfo, request, session); });
  // A session that could not be opened: the value stays as the ACTION left it.
  if (AgxSetKept(reqinfo, request)) {
    AgxSetForget(reqinfo, request);
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_UNDOFAILED);
  }
  return SNMP_ERR_NOERROR;
}

// Sets a scalar back to `old` (a value of its getter) through its setter.
SaErrorT RestoreScalar(SaHpiSessionIdT session, const AgxScalarDef* scalar, const std::vector<oid>& name,
                       const AgxValue& old) {
  netsnmp_variable_list* var = nullptr;
  var = snmp_varlist_add_variable(&var, name.data(), name.size(), ASN_NULL, nullptr, 0);
  if (var == nullptr) return SA_ERR_HPI_OUT_OF_MEMORY;
  const SaErrorT rv = AgxAnswer(var, scalar->kind, old) ? scalar->set(session, var) : SA_ERR_HPI_INVALID_DATA;
  snmp_free_varbind(var);
  return rv;
}

// The answer to a SET of a scalar without a setter.
int Refusal(const char* fn, const netsnmp_agent_request_info* reqinfo, const AgxScalarDef* scalar) {
  const int refusal = scalar != nullptr ? scalar->refusal : SNMP_ERR_GENERR;
  if (refusal == SNMP_ERR_GENERR)
    AgxTrace("AGX : %s : Unknown common handler mode ( %i )\n", fn, reqinfo->mode);
  return refusal;
}

// The text a SET gives a text scalar: up to its first zero byte (an OCTET
// STRING carries no terminator), without a control character.
bool ScalarTextAcceptable(const netsnmp_variable_list* var) {
  if (var->type != ASN_OCTET_STR || var->val.string == nullptr) return true;
  const size_t length = strnlen(reinterpret_cast<const char*>(var->val.string), var->val_len);
  return AgxTextAcceptable(var->val.string, length);
}

// A TruthValue is an enumeration: true (1) and false (2), no other.
bool ScalarTruthAcceptable(const netsnmp_variable_list* var) {
  return var->type != ASN_INTEGER || (*var->val.integer == 1 || *var->val.integer == 2);
}

}  // namespace

bool AgxReconcileIndex(std::vector<uint32_t>& index, size_t n) {
  const size_t s = index.size();
  if (s == n) return true;
  if (s == n + 1 && index.back() == 0) {
    AgxTrace("AGX : %s : incorrect number of indexes\n", "HndTableCommon");
    index.pop_back();
    return true;
  }
  if (s == 2) {
    AgxTrace("AGX : %s : incorrect number of indexes\n", "HndTableCommon");
    index.push_back(0);
    return true;
  }
  return s < n;
}

int HndTableCommon(netsnmp_handler_registration* reginfo, netsnmp_agent_request_info* reqinfo,
                   netsnmp_request_info* request, AgxTableDef& table) {
  const char* fn = reginfo->handlerName;
  const size_t n = table.index.Count();
  if (n <= 1) AgxTrace("AGX : %s : table is enmpty, returning\n", fn);
  LogEntry(fn, &table, reginfo, reqinfo, request, true);

  const netsnmp_variable_list* var = request->requestvb;
  const size_t root = reginfo->rootoid_len;
  const int mode = reqinfo->mode;
  std::vector<oid> entry(reginfo->rootoid, reginfo->rootoid + root);
  entry.push_back(1);
  // A GETNEXT of an OID before the table's first instance starts the walk
  // at the first row.
  const bool before = mode == MODE_GETNEXT &&
                      snmp_oid_compare(var->name, var->name_length, entry.data(), entry.size()) <= 0;
  std::vector<uint32_t> index;
  if (!before) {
    if (var->name_length < root || snmp_oid_compare(var->name, root, reginfo->rootoid, root) != 0) {
      AgxTrace("AGX : %s : not my OID, returning\n", fn);
      return OutOfLayout(reqinfo, request);
    }
    if (var->name_length > root && var->name[root] != 1) {
      AgxTrace("AGX : Incorrect request, the very first index shall be \"1\" since it addresses table entry\n");
      return OutOfLayout(reqinfo, request);
    }
    for (size_t i = root + 1; i < var->name_length; ++i) index.push_back(static_cast<uint32_t>(var->name[i]));
    if (!index.empty() && !AgxReconcileIndex(index, n)) return SNMP_ERR_GENERR;
  }

  if (mode == MODE_GET || SetMode(mode)) {
    if (index.empty()) {
      g_last_table = &table;
      return OutOfLayout(reqinfo, request);
    }
    if (mode == MODE_SET_COMMIT) {
      AgxSetCommit(reqinfo, request);
      return SNMP_ERR_NOERROR;
    }
    if (mode == MODE_SET_FREE) {
      AgxSetForget(reqinfo, request);
      return SNMP_ERR_NOERROR;
    }
    if (mode == MODE_SET_UNDO) return Undo(fn, reqinfo, request);
    if (!table.index.Ready() && !table.index.Holds(index)) return AgxRequestWait() ? SNMP_ERR_NOERROR : NotServedYet(reqinfo, request);
    const uint32_t c = index[0];
    // Every row value is needed, and 0 is none (a walk's "before the first row").
    const bool rows = index.size() >= n && std::find(index.begin() + 1, index.end(), 0u) == index.end();
    if (c == 0 || c > table.ncols || !rows) {
      AgxTrace("PARAM cannot be mapped to the table index (out of range)\n");
      return OutOfLayout(reqinfo, request);
    }
    const AgxColumn* column = ColumnOf(table, c);
    if (column == nullptr) return NoHandler(fn, c);
    return WithSession(fn, reqinfo, request, [&](SaHpiSessionIdT session) {
      return HndRoIndexedParameter(reqinfo, request, mode, session, index, *column);
    });
  }
  if (mode == MODE_GETNEXT) {
    // A walk of rows not all known would leave out those not read yet: it
    // waits for them.
    if (!table.index.Ready()) return AgxRequestWait() ? SNMP_ERR_NOERROR : NotServedYet(reqinfo, request);
    // Column 0 comes before column 1.
    if (index.empty() || index[0] == 0) {
      if (index.empty() && g_last_table == &table) AgxTrace(">>> Walk for %p detected!\n", &table);
      index = BeforeFirstRow(table.index);
    } else if (index.size() == 1) {
      index = BeforeFirstRow(table.index, index[0]);
    }
    return AgxWithRequestSession(fn, [&](SaHpiSessionIdT session) {
      return Walk(fn, reginfo, reqinfo, request, table, index, session);
    });
  }
  return SNMP_ERR_NOERROR;
}

int HndRwVariable(netsnmp_handler_registration* reginfo, netsnmp_agent_request_info* reqinfo,
                  netsnmp_request_info* request, int id) {
  const char* fn = reginfo->handlerName;
  LogEntry(fn, nullptr, reginfo, reqinfo, request, false);
  netsnmp_variable_list* var = request->requestvb;
  const int order = snmp_oid_compare(var->name, var->name_length, reginfo->rootoid, reginfo->rootoid_len);
  const AgxScalarDef* scalar = AgxFindScalar(id);
  // The value of a GET, or of a GETNEXT from before the instance.
  auto get = [&](SaHpiSessionIdT session) -> int {
    if (scalar == nullptr || scalar->get == nullptr) return SNMP_ERR_GENERR;
    AgxValue value;
    const SaErrorT rv = scalar->get(session, value);
    AgxRequestSessionResult(rv);
    AgxTrace("AGX : %s : GET API call result=%i (%s)\n", fn, rv, AgxHpiErrorText(rv));
    if (rv != SA_OK) return rv;
    return AgxAnswer(var, scalar->kind, value) ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
  };
  switch (reqinfo->mode) {
    case MODE_GET: {
      // Only the instance itself has a value.
      if (order != 0) return SNMP_ERR_NOERROR;
      const int rc = AgxWithRequestSession(fn, get);
      // The library asks a walk's first step as an inclusive GET: a value
      // that cannot be read is passed over there, as in a GETNEXT.
      return request->inclusive && rc != SNMP_ERR_NOERROR ? SNMP_ERR_NOERROR : rc;
    }
    case MODE_GETNEXT:
      // From before the instance: the instance with its value, when it has one.
      if (order < 0 && AgxWithRequestSession(fn, get) == SNMP_ERR_NOERROR)
        snmp_set_var_objid(var, reginfo->rootoid, reginfo->rootoid_len);
      return SNMP_ERR_NOERROR;
    case MODE_SET_RESERVE1:
      if (order != 0) return OutOfLayout(reqinfo, request);
      return WithSession(fn, reqinfo, request, [&](SaHpiSessionIdT) -> int {
        // A set type of 0 takes a value of any type.
        if (scalar != nullptr && scalar->set != nullptr && scalar->set_type != 0 && var->type != scalar->set_type) {
          netsnmp_set_request_error(reqinfo, request, SNMP_ERR_WRONGTYPE);
          return SNMP_ERR_WRONGTYPE;
        }
        return SNMP_ERR_NOERROR;
      });
    case MODE_SET_RESERVE2:
      if (order != 0) return SNMP_ERR_NOERROR;
      // What no SET may change is refused as its action would be, before
      // any value of the SET is applied.
      if (scalar == nullptr || scalar->set == nullptr) return Refusal(fn, reqinfo, scalar);
      if ((scalar->kind == kAgxText && !ScalarTextAcceptable(var)) ||
          (scalar->kind == kAgxTruth && !ScalarTruthAcceptable(var))) {
        netsnmp_set_request_error(reqinfo, request, SNMP_ERR_WRONGVALUE);
        return SNMP_ERR_WRONGVALUE;
      }
      return SNMP_ERR_NOERROR;
    case MODE_SET_COMMIT:
      AgxSetCommit(reqinfo, request);
      return SNMP_ERR_NOERROR;
    case MODE_SET_FREE:
      AgxSetForget(reqinfo, request);
      return SNMP_ERR_NOERROR;
    case MODE_SET_UNDO:
      return Undo(fn, reqinfo, request);
    case MODE_SET_ACTION:
      if (order != 0) return OutOfLayout(reqinfo, request);
      return WithSession(fn, reqinfo, request, [&](SaHpiSessionIdT session) -> int {
        if (scalar == nullptr || scalar->set == nullptr) return Refusal(fn, reqinfo, scalar);
        // The value before, for UNDO: a SET that could not be undone is not applied.
        AgxValue old;
        const SaErrorT read = scalar->get != nullptr ? scalar->get(session, old) : SA_ERR_HPI_INVALID_CMD;
        AgxRequestSessionResult(read);
        if (read != SA_OK) {
          AgxTrace("AGX : %s : value before the SET not read, service call result=%i\n", fn, read);
          return SNMP_ERR_GENERR;
        }
        const SaErrorT rv = scalar->set(session, var);
        AgxRequestSessionResult(rv);
        AgxTrace("AGX : %s : GET API call result=%i (%s)\n", fn, rv, AgxHpiErrorText(rv));
        if (AgxSetMayHaveApplied(rv)) {
          std::vector<oid> name(var->name, var->name + var->name_length);
          AgxSetKeep(reqinfo, request, [scalar, name, old](SaHpiSessionIdT s) {
            return RestoreScalar(s, scalar, name, old);
          });
        }
        return rv;
      });
  }
  AgxTrace("AGX : %s : Dead branch, that's really bad!\n", fn);
  return SNMP_ERR_GENERR;
}

const char* AgxHpiErrorText(SaErrorT code) {
  switch (code) {
    case SA_OK:
      return "no HPI error";
    case SA_ERR_HPI_ERROR:
      return "general HPI error";
    case SA_ERR_HPI_NOT_PRESENT:
      return "HPI function not present";
  }
  return "error code unknown";
}

namespace {

int AgxObjectHandler(netsnmp_mib_handler* handler, netsnmp_handler_registration* reginfo,
                     netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request);

// The variables that wait for a read (agx_request.h): the agent library
// holds their requests open until they are handled again.
struct Waiter {
  netsnmp_delegated_cache* cache;
  std::chrono::steady_clock::time_point until;
};
std::vector<Waiter> g_waiters;
bool g_waking = false;

// Handles every waiting variable again: each answers now, or waits on.
void ResumeWaiters() {
  std::vector<Waiter> waiters;
  waiters.swap(g_waiters);
  for (const Waiter& w : waiters) {
    // Gone when the library dropped the request meanwhile.
    if (netsnmp_delegated_cache* cache = netsnmp_handler_check_cache(w.cache)) {
      cache->requests->delegated = REQUEST_IS_NOT_DELEGATED;
      AgxRequestPassEnd();
      AgxObjectHandler(cache->handler, cache->reginfo, cache->reqinfo, cache->requests);
    }
    netsnmp_free_delegated_cache(w.cache);
  }
  AgxRequestPassEnd();
}

void OnWaitOver(unsigned int, void*) { ResumeWaiters(); }

// The variable waits: its request stays open until it is handled again,
// at the latest at the end of its wait.
void Wait(netsnmp_mib_handler* handler, netsnmp_handler_registration* reginfo, netsnmp_agent_request_info* reqinfo,
          netsnmp_request_info* request, std::chrono::steady_clock::time_point until) {
  AgxRequestWaits(reqinfo, until);
  request->delegated = REQUEST_IS_DELEGATED;
  g_waiters.push_back(Waiter{netsnmp_create_delegated_cache(handler, reginfo, reqinfo, request, nullptr), until});
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      std::max(until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
  timeval when{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
  snmp_alarm_register_hr(when, 0, OnWaitOver, nullptr);
}

// The entry point of every object: the request's deadline, then the
// object's handler.
int AgxObjectHandler(netsnmp_mib_handler* handler, netsnmp_handler_registration* reginfo,
                     netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request) {
  const auto* object = static_cast<const AgxObjectDef*>(reginfo->my_reg_void);
  AgxRequestBegin(reqinfo);
  const int mode = reqinfo->mode;
  // A GET or a walk's step may wait for a read under way.
  const auto until = g_waking && (mode == MODE_GET || mode == MODE_GETNEXT) ? AgxRequestWaitEnd(reqinfo)
                                                                            : std::chrono::steady_clock::time_point{};
  AgxRequestAllowWait(until);
  if (mode == MODE_SET_RESERVE1) AgxSetBegin(reqinfo);
  const bool cleanup = mode == MODE_SET_COMMIT || mode == MODE_SET_FREE || mode == MODE_SET_UNDO;
  if (!cleanup && AgxRequestExpired()) return SNMP_ERR_GENERR;
  amb::ClientCallDeadline bound(mode == MODE_SET_UNDO
                                    ? std::max(AgxRequestDeadline(), std::chrono::steady_clock::now() + kAgxUndoTime)
                                    : AgxRequestDeadline());
  // A SET reads the controller as it is, and what the rows' cache held
  // before it may be what the SET changed.
  const bool set = SetMode(mode);
  if (set) {
    AgxRows().Clear();
    AgxRows().Bypass(true);
  }
  AgxRows().Walking(mode == MODE_GETNEXT);
  if (mode == MODE_GETNEXT && request != nullptr && request->requestvb != nullptr)
    AgxRows().WalkStep(request->requestvb->name, request->requestvb->name_length);
  const int rc = object->table != nullptr ? HndTableCommon(reginfo, reqinfo, request, *object->table)
                                          : HndRwVariable(reginfo, reqinfo, request, object->scalar_id);
  AgxRows().Walking(false);
  if (set) AgxRows().Bypass(false);
  const bool wait = AgxRequestWaiting();
  AgxRequestAllowWait({});
  if (wait) {
    Wait(handler, reginfo, reqinfo, request, until);
    return SNMP_ERR_NOERROR;
  }
  return rc;
}

}  // namespace

void AgxGetSensorDataLog() {
  const char* fn = "AgxGetSensorDataLog";
  // A diagnostic: it does not hold the start for long.
  amb::ClientCallDeadline bound(std::chrono::steady_clock::now() + kAgxRequestTime);
  SaHpiSessionIdT session = 0;
  if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr) != SA_OK) {
    snmp_log(LOG_ERR, "AGX : %s : Cannot open HPI session\n", fn);
    return;
  }
  SaHpiUint32T first = 0, last = 0, size = 0;
  SaErrorT rv = ambHpiSensorLogFirstLastGet(session, &first, &last);
  if (rv == SA_OK) {
    AgxTrace("AGX : %s : First is %Xh, last is %Xh\n", fn, first, last);
  } else {
    snmp_log(LOG_ERR, "AGX : %s : Error on first-last request, result =%i\n", fn, rv);
  }
  rv = ambHpiSensorLogSizeGet(session, &size);
  if (rv == SA_OK) {
    AgxTrace("AGX : %s : Log size is %Xh\n", fn, size);
  } else {
    snmp_log(LOG_ERR, "AGX : %s : Error on log size request, result =%i\n", fn, rv);
  }
  saHpiSessionClose(session);
}

int AgxInit() {
  debug_register_tokens("agentx/subagent");
  // Before the threads whose reads the waiting variables need.
  AgxRequestWakeOn(ResumeWaiters);
  g_waking = true;
  AgxTrace("AGX : %s : VERBOSE = ON\n", "AgxInit");
  AgxTrace("AGX : %s : NEW CODE = ON\n", "AgxInit");
  AgxGetSensorDataLog();
  AgxStartEventThread();
  for (const AgxObjectDef& object : AgxObjects()) {
    const std::vector<oid> name = AgxObjectOid(object);
    netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
        object.description, AgxObjectHandler, name.data(), name.size(), HANDLER_CAN_RWRITE);
    if (reg == nullptr) {
      snmp_log(LOG_ERR, "AGX : Failed to register NetSNMP handler \"%s\"\n", object.description);
      continue;
    }
    reg->my_reg_void = const_cast<AgxObjectDef*>(&object);
    const int result = netsnmp_register_serialize(reg);
    AgxTrace("AGX : Registration \"%s\" result = %Xh (%Xh for OK)\n", object.description,
             static_cast<unsigned>(result), 0u);
  }
  return 0;
}
