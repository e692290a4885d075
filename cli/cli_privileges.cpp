/*
 * Maps short privilege names to single bits of a 64-bit mask, and a mask back to readable text.
 * One constant table drives both directions: PrivilegeMaskOf turns a typed key into its bit, and
 * PrintPrivileges turns a mask into description lines. The role commands combine such bits with OR
 * and hand the result to the library.
 */
#include "cli/cli_privileges.h"

#include <cstdio>

#include "cli/cli_core.h"

namespace ambcli {

// Each row owns one distinct bit, and printing follows the row order. The kPriv constants in the
// header repeat five of these values, so a changed mask must change in both places.
const std::vector<PrivilegeEntry> kPrivileges = {
    {0x1, "user", "Common user"},
    {0x2, "admin", "Administrator"},
    {0x4, "auth", "Change authentication settings"},
    {0x8, "dt", "Change date/time settings"},
    {0x10, "tzq", "Change TZQ configuration"},
    {0x20, "ch_evnt", "Change event settings"},
    {0x40, "ext_sen", "Change external sensor configuration"},
    {0x80, "qhv", "Change QHV and other Modbus devices configuration"},
    {0x100, "net", "Change network configuration"},
    {0x200, "pwd", "Change own password"},
    {0x400, "ch_scr", "Change security settings"},
    {0x800, "ch_snmp", "Change SNMP settings"},
    {0x1000, "ch_user", "Change user settings"},
    {0x2000, "ch_wcam", "Change Webcam settings"},
    {0x4000, "ch_ipdu", "Change power supply configuration"},
    {0x8000, "clr_elog", "Clear event log"},
    {0x10000, "update", "Firmware update"},
    {0x20000, "reset", "Perform reset (warm start)"},
    {0x40000, "v_evnt", "View event settings"},
    {0x80000, "v_elog", "View event log"},
    {0x100000, "v_scr", "View security settings"},
    {0x200000, "v_snmp", "View SNMP settings"},
    {0x400000, "v_user", "View user settings"},
    {0x800000, "v_wcam", "View Webcam settings"},
    {0x1000000, "v_ipdu", "View power supply configuration"},
    {0x2000000, "use_grp", "Use groups"},
    {0x4000000, "ch_grp", "Change groups configuration"},
    {0x8000000, "fact_res", "Perform factory reset"},
    {0x10000000, "ack_al", "Acknowledge alarms"},
    {0x20000000, "exp_conf", "Export configuration"},
};

uint64_t PrivilegeMaskOf(const char* key) {
  for (const PrivilegeEntry& p : kPrivileges) {
    if (SameWord(p.key, key)) return p.mask;
  }
  // 0 can mean "not found" because no row has an empty mask.
  return 0;
}

void PrintPrivileges(uint64_t mask) {
  for (const PrivilegeEntry& p : kPrivileges) {
    // Bits that no row names are passed over silently; 0x3 prints the lines of "user" and "admin".
    if ((p.mask & mask) != 0) printf("  %s\n", _(p.description));
  }
}

}  // namespace ambcli
