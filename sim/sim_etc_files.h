// The operating-system files of a simulated board: the files under the
// source tree's sim/etc (the web server, telnet, SSH, SNMP agent, NTP,
// DHCP client and LDAP client configurations, the name-service switch and
// PAM, start scripts, account files) are copied into <root>/etc
// where they do not exist yet, so what the controller changed there
// survives the next build of the board; and the supervised services the
// board has get their directory <root>/service/NAME.
#pragma once

#include <string>

namespace amb::sim {

// Copies the files of `source` (sim/etc) into <root>/etc where absent
// (links followed: each becomes a file of its own; scripts stay executable,
// the shadow files and the SNMP agent's pass phrases private to root) and
// makes <root>/service/snmpd, <root>/var/run and <root>/etc/cert.
bool BuildBoardEtc(const std::string& root, const std::string& source, std::string* error);

}  // namespace amb::sim
