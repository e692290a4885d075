// An inventory built in memory as (area type, [(field type, text)]) lists,
// for whole-inventory comparisons in the driver tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/hpi_text.h"
#include "controller/core/inventory/idr_inventory.h"

namespace modbustest {

using InventoryFields = std::vector<std::pair<int, std::string>>;
using InventoryAreas = std::vector<std::pair<int, InventoryFields>>;

inline InventoryAreas InventoryText(const std::shared_ptr<cHpiIdr>& inventory) {
  InventoryAreas out;
  auto fru = std::dynamic_pointer_cast<cHpiIdrFruInfo>(inventory);
  if (!fru) return out;
  for (const auto& [areaId, area] : fru->Areas()) {
    InventoryFields fields;
    for (const auto& [fieldId, field] : area->m_fields) {
      fields.emplace_back(field->m_type, HpiTextBufferString(field->m_text));
    }
    out.emplace_back(area->m_type, fields);
  }
  return out;
}

}  // namespace modbustest
