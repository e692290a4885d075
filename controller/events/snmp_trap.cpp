#include "controller/events/snmp_trap.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <mutex>
#include <vector>

#include "common/eal_log.h"

namespace {

std::mutex g_snmpMutex;

// The library is set up once, without reading any configuration or
// persistent file of the machine.
void InitSnmpOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    netsnmp_set_mib_directory("");
    init_snmp("ambc");
  });
}

bool ParseOid(const std::string& text, std::vector<oid>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find('.', pos), text.size());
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
  InitSnmpOnce();
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = v1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  std::vector<u_char> communityBytes(community.begin(), community.end());
  session.community = communityBytes.data();
  session.community_len = communityBytes.size();
  session.callback = nullptr;
  netsnmp_transport* transport = netsnmp_transport_open_client("snmptrap", destination.c_str());
  if (transport == nullptr) {
    eal_log(EAL_ZONE_ERROR, "lib_trap_send: cannot open a transport to %s\n", destination.c_str());
    return -103;
  }
  netsnmp_session* ss = snmp_add(&session, transport, nullptr, nullptr);
  if (ss == nullptr) return -104;

  netsnmp_pdu* pdu;
  if (v1) {
    pdu = snmp_pdu_create(SNMP_MSG_TRAP);
    pdu->enterprise = static_cast<oid*>(malloc(trap.size() * sizeof(oid)));
    memcpy(pdu->enterprise, trap.data(), trap.size() * sizeof(oid));
    pdu->enterprise_length = trap.size();
    pdu->trap_type = SNMP_TRAP_ENTERPRISESPECIFIC;
    pdu->specific_type = 99;
    pdu->time = 55;
  } else {
    pdu = snmp_pdu_create(SNMP_MSG_TRAP2);
    static const oid kSysUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    static const oid kSnmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    const long uptime = static_cast<long>(get_uptime());
    snmp_pdu_add_variable(pdu, kSysUpTime, OID_LENGTH(kSysUpTime), ASN_TIMETICKS,
                          reinterpret_cast<const u_char*>(&uptime), sizeof uptime);
    snmp_pdu_add_variable(pdu, kSnmpTrapOid, OID_LENGTH(kSnmpTrapOid), ASN_OBJECT_ID,
                          reinterpret_cast<const u_char*>(trap.data()), trap.size() * sizeof(oid));
  }
  snmp_pdu_add_variable(pdu, varbind.data(), varbind.size(), ASN_OCTET_STR,
                        reinterpret_cast<const u_char*>(value.data()), value.size());
  int result = 0;
  if (snmp_send(ss, pdu) == 0) {
    snmp_free_pdu(pdu);
    result = -105;
  }
  snmp_close(ss);
  return result;
}
