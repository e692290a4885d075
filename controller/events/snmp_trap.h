// Sending one SNMP trap through the Net-SNMP library.
#pragma once

#include <string>

// Sends a trap of `version` ("1" or "2c"; another first character: -100,
// nothing sent) with `community` to `destination` ([udp:|tcp:]host[:port],
// port 162 by default): the trap OID `trapOid` (dotted numbers; for version
// 1 the enterprise, generic trap 6, specific trap 99, and the device's
// address as agent address) and one varbind
// `varbindOid` of `type` ('s': string) with `value`. 0 when it was sent.
int lib_trap_send(const std::string& version, const std::string& community, const std::string& destination,
                  const std::string& trapOid, const std::string& varbindOid, char type, const std::string& value);
