// agentx_floor_agent: the cheapest AgentX subagent, for snmp_bench. It
// answers GET and GETNEXT from a sorted array in memory, so a walk of its
// subtree costs what the protocol and the master agent cost and next to
// nothing more.
//
//   agentx_floor_agent SOCKET [N]
//
// Attaches to the master agent's AgentX socket SOCKET and serves N integers
// (default 10000) as a table of 10 columns under
// .1.3.6.1.4.1.8072.9999.42: .1.<column>.<row> = an integer. No controller,
// no request logging. Exits on SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kAppName = "agentx_floor";
constexpr oid kBase[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 42};
constexpr size_t kBaseLen = sizeof kBase / sizeof kBase[0];
constexpr size_t kOidLen = kBaseLen + 3;  // .1.<column>.<row>
constexpr long kColumns = 10;

struct Value {
  std::array<oid, kOidLen> name;
  long number;
};

// Sorted by name.
std::vector<Value> g_values;

bool NameBefore(const Value& v, const netsnmp_variable_list* var) {
  return snmp_oid_compare(v.name.data(), kOidLen, var->name, var->name_length) < 0;
}

bool NameAfter(const netsnmp_variable_list* var, const Value& v) {
  return snmp_oid_compare(var->name, var->name_length, v.name.data(), kOidLen) < 0;
}

int Handle(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
           netsnmp_request_info* requests) {
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
    if (r->processed != 0) continue;
    netsnmp_variable_list* var = r->requestvb;
    if (info->mode == MODE_GET) {
      const auto at = std::lower_bound(g_values.begin(), g_values.end(), var, NameBefore);
      if (at == g_values.end() || snmp_oid_compare(at->name.data(), kOidLen, var->name, var->name_length) != 0) {
        netsnmp_set_request_error(info, r, SNMP_NOSUCHINSTANCE);
        continue;
      }
      snmp_set_var_typed_value(var, ASN_INTEGER, &at->number, sizeof at->number);
    } else if (info->mode == MODE_GETNEXT) {
      const auto at = std::upper_bound(g_values.begin(), g_values.end(), var, NameAfter);
      // Past the last value: left unanswered, the agent goes on to the next
      // registration.
      if (at == g_values.end()) continue;
      snmp_set_var_objid(var, at->name.data(), kOidLen);
      snmp_set_var_typed_value(var, ASN_INTEGER, &at->number, sizeof at->number);
    } else {
      netsnmp_set_request_error(info, r, SNMP_ERR_NOTWRITABLE);
    }
  }
  return SNMP_ERR_NOERROR;
}

void OnTerminate(int) { _exit(0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s SOCKET [N]\n", argv[0]);
    return 2;
  }
  const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 10000;
  if (count <= 0 || count > 10000000) {
    std::fprintf(stderr, "%s: N must be a number from 1 to 10000000\n", argv[0]);
    return 2;
  }
  // Column-major, as a walk meets them: row r of column c is the value
  // numbered (c - 1) * rows + r.
  const long rows = (count + kColumns - 1) / kColumns;
  g_values.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    Value v{};
    std::copy(kBase, kBase + kBaseLen, v.name.begin());
    v.name[kBaseLen] = 1;
    v.name[kBaseLen + 1] = static_cast<oid>(i / rows + 1);
    v.name[kBaseLen + 2] = static_cast<oid>(i % rows + 1);
    v.number = i;
    g_values.push_back(v);
  }

  signal(SIGTERM, OnTerminate);
  signal(SIGINT, OnTerminate);
  signal(SIGHUP, SIG_IGN);
  snmp_enable_stderrlog();
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, argv[1]);
  init_agent(kAppName);
  netsnmp_handler_registration* reg =
      netsnmp_create_handler_registration("agentxFloor", Handle, kBase, kBaseLen, HANDLER_CAN_RONLY);
  if (reg == nullptr || netsnmp_register_handler(reg) != MIB_REGISTERED_OK) {
    std::fprintf(stderr, "%s: could not register the subtree\n", argv[0]);
    return 1;
  }
  init_snmp(kAppName);
  for (;;) agent_check_and_process(1);
}
