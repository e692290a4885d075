// Named privileges: the bits of a user's 64-bit privilege mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambcli {

struct PrivilegeEntry {
  uint64_t mask;
  const char* key;
  const char* description;  // translated when printed
};

extern const std::vector<PrivilegeEntry> kPrivileges;

constexpr uint64_t kPrivAdmin = 0x2;
constexpr uint64_t kPrivChangeSecurity = 0x400;   // ch_scr
constexpr uint64_t kPrivUpdate = 0x10000;         // update
constexpr uint64_t kPrivViewSecurity = 0x100000;  // v_scr
constexpr uint64_t kPrivExportConfig = 0x20000000;  // exp_conf

// The mask of a key (case-insensitive), 0 when no row has it.
uint64_t PrivilegeMaskOf(const char* key);
// "  <description>" lines of every row that shares a bit with `mask`.
void PrintPrivileges(uint64_t mask);

}  // namespace ambcli
