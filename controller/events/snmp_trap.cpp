/*
 * Sends a single SNMP version 1 or 2c trap per call through the Net-SNMP library, which is opened
 * with dlopen on first use. lib_trap_send checks its arguments before it touches the library, then
 * holds one mutex while it opens a session, builds the message, sends it and closes the session.
 * Loading is tried once per process: after a failure, later calls with valid arguments return -106
 * without trying again. Each negative result marks the step that failed.
 */
#include "controller/events/snmp_trap.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "common/eal_log.h"

namespace {

// Net-SNMP keeps process-wide state, so the whole sequence from session setup to close runs under
// this lock.
std::mutex g_snmpMutex;

// The library (and the TLS libraries it needs) is loaded when the first trap
// goes out: most devices never send one, and loaded at start it would take
// about 2 MB of the controller's memory.
struct SnmpLibrary {
  bool loaded = false;
  // decltype takes the signature from the library's headers without referring to the symbol at
  // link time, so the pointers match the real functions while the library stays optional.
  decltype(&::netsnmp_ds_set_boolean) ds_set_boolean;
  decltype(&::netsnmp_ds_set_int) ds_set_int;
  decltype(&::netsnmp_set_mib_directory) set_mib_directory;
  decltype(&::init_snmp) init;
  decltype(&::snmp_sess_init) sess_init;
  decltype(&::netsnmp_transport_open_client) transport_open_client;
  decltype(&::snmp_add) add;
  decltype(&::snmp_pdu_create) pdu_create;
  decltype(&::snmp_pdu_add_variable) pdu_add_variable;
  decltype(&::get_uptime) uptime;
  decltype(&::get_myaddr) myaddr;
  decltype(&::snmp_send) send;
  decltype(&::snmp_free_pdu) free_pdu;
  decltype(&::snmp_close) close;
};

// Deduces the pointer type from `out`, so dlsym's untyped result is converted to the type of the
// field being filled.
template <typename F>
bool Bind(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (out == nullptr) eal_log(EAL_ZONE_ERROR, "lib_trap_send: %s missing in the SNMP library\n", name);
  return out != nullptr;
}

// Loads the library and sets it up once, without reading any configuration
// or persistent file of the machine. Null when it cannot be loaded.
const SnmpLibrary* Snmp() {
  static SnmpLibrary lib;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_NOW makes unresolved symbols fail here, where it can be reported, rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols from serving other modules.
    void* h = dlopen(AMB_NETSNMP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      eal_log(EAL_ZONE_ERROR, "lib_trap_send: cannot load %s: %s\n", AMB_NETSNMP_LIBRARY, dlerror());
      return;
    }
    // Filled locally and copied to `lib` once complete, so `loaded` is true only with every
    // pointer bound. An early return still counts as the one call for call_once.
    SnmpLibrary l;
    if (!Bind(h, "netsnmp_ds_set_boolean", l.ds_set_boolean) || !Bind(h, "netsnmp_ds_set_int", l.ds_set_int) ||
        !Bind(h, "netsnmp_set_mib_directory", l.set_mib_directory) || !Bind(h, "init_snmp", l.init) ||
        !Bind(h, "snmp_sess_init", l.sess_init) ||
        !Bind(h, "netsnmp_transport_open_client", l.transport_open_client) || !Bind(h, "snmp_add", l.add) ||
        !Bind(h, "snmp_pdu_create", l.pdu_create) || !Bind(h, "snmp_pdu_add_variable", l.pdu_add_variable) ||
        !Bind(h, "get_uptime", l.uptime) || !Bind(h, "get_myaddr", l.myaddr) || !Bind(h, "snmp_send", l.send) ||
        !Bind(h, "snmp_free_pdu", l.free_pdu) || !Bind(h, "snmp_close", l.close))
      return;
    // These options must be set before init_snmp, which is the call that would read the
    // configuration files.
    l.ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    l.ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    l.ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    l.ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    l.ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    l.set_mib_directory("");
    l.init("ambc");
    l.loaded = true;
    lib = l;
  });
  return lib.loaded ? &lib : nullptr;
}

bool ParseOid(const std::string& text, std::vector<oid>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find('.', pos), text.size());
    // Ten digits is the length of 4294967295, the largest 32-bit value.
    if (end == pos || end - pos > 10) return false;
    const std::string part = text.substr(pos, end - pos);
    if (part.find_first_not_of("0123456789") != std::string::npos) return false;
    out.push_back(static_cast<oid>(std::stoul(part)));
    pos = end + 1;
  }
  return out.size() >= 2 && out.size() <= MAX_OID_LEN;
}

}  // namespace

int lib_trap_send(const std::string& version, const std::string& community, const std::string& destination,
                  const std::string& trapOid, const std::string& varbindOid, char type, const std::string& value) {
  const bool v1 = !version.empty() && version[0] == '1';
  const bool v2 = !version.empty() && version[0] == '2';
  if (!v1 && !v2) return -100;
  std::vector<oid> trap, varbind;
  if (!ParseOid(trapOid, trap) || !ParseOid(varbindOid, varbind) || type != 's') return -102;

  std::lock_guard<std::mutex> lock(g_snmpMutex);
  const SnmpLibrary* snmp = Snmp();
  if (snmp == nullptr) return -106;
  netsnmp_session session;
  snmp->sess_init(&session);
  session.version = v1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  std::vector<u_char> communityBytes(community.begin(), community.end());
  session.community = communityBytes.data();
  session.community_len = communityBytes.size();
  session.callback = nullptr;
  // The application name "snmptrap" selects the default port 162 when the destination gives none.
  netsnmp_transport* transport = snmp->transport_open_client("snmptrap", destination.c_str());
  if (transport == nullptr) {
    eal_log(EAL_ZONE_ERROR, "lib_trap_send: cannot open a transport to %s\n", destination.c_str());
    return -103;
  }
  netsnmp_session* ss = snmp->add(&session, transport, nullptr, nullptr);
  if (ss == nullptr) return -104;

  netsnmp_pdu* pdu;
  if (v1) {
    pdu = snmp->pdu_create(SNMP_MSG_TRAP);
    // Allocated with malloc because the library releases this field with free together with the
    // PDU.
    pdu->enterprise = static_cast<oid*>(malloc(trap.size() * sizeof(oid)));
    memcpy(pdu->enterprise, trap.data(), trap.size() * sizeof(oid));
    pdu->enterprise_length = trap.size();
    pdu->trap_type = SNMP_TRAP_ENTERPRISESPECIFIC;
    pdu->specific_type = 99;
    pdu->time = 55;
    // The device's own address (its first interface that is up, not the
    // loopback), as snmptrap sends with an empty agent argument.
    const in_addr_t agent = snmp->myaddr();
    memcpy(pdu->agent_addr, &agent, sizeof pdu->agent_addr);
  } else {
    pdu = snmp->pdu_create(SNMP_MSG_TRAP2);
    // A version 2c trap starts with the uptime and then the trap OID, so these two varbinds must
    // be added first and in this order.
    static const oid kSysUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    static const oid kSnmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    const long uptime = static_cast<long>(snmp->uptime());
    snmp->pdu_add_variable(pdu, kSysUpTime, OID_LENGTH(kSysUpTime), ASN_TIMETICKS,
                          reinterpret_cast<const u_char*>(&uptime), sizeof uptime);
    // Name lengths count numbers but value lengths count bytes, hence the multiplication for the
    // value alone.
    snmp->pdu_add_variable(pdu, kSnmpTrapOid, OID_LENGTH(kSnmpTrapOid), ASN_OBJECT_ID,
                          reinterpret_cast<const u_char*>(trap.data()), trap.size() * sizeof(oid));
  }
  snmp->pdu_add_variable(pdu, varbind.data(), varbind.size(), ASN_OCTET_STR,
                        reinterpret_cast<const u_char*>(value.data()), value.size());
  int result = 0;
  // snmp_send returns 0 on failure and leaves the PDU to the caller; after success the library has
  // taken it, and freeing it here would be a double free.
  if (snmp->send(ss, pdu) == 0) {
    snmp->free_pdu(pdu);
    result = -105;
  }
  snmp->close(ss);
  return result;
}
