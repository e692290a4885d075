// The rows of a table's index model as a walk visits them.
#pragma once

#include <cstdint>
#include <vector>

#include "snmp/agx_index.h"

namespace snmptest {

// Every index vector a walk of column 1 visits, from just before its first row.
inline std::vector<std::vector<uint32_t>> WalkColumn1(const AgxTableIndex& model) {
  std::vector<uint32_t> v;
  AgxTableIndexFirst(model, v);
  v.back() = 0;
  std::vector<std::vector<uint32_t>> rows;
  for (int guard = 0; guard < 1000; ++guard) {
    const std::vector<uint32_t> before = v;
    AgxTableIndexNext(model, v);
    if (v == before || v[0] != 1) break;
    rows.push_back(v);
  }
  return rows;
}

}  // namespace snmptest
