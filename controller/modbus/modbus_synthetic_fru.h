// cAmbSyntheticFruInfo: an inventory that no memory device holds. Drivers
// fill it with areas and fields from what the device tells them; Init adds
// nothing.
#pragma once

#include <memory>
#include <string>

#include "controller/core/inventory/idr_inventory.h"

class cAmbSyntheticFruInfo : public cHpiIdrFruInfo {
 public:
  explicit cAmbSyntheticFruInfo(SaHpiResourceIdT resourceId);
  SaErrorT Init() override;

  // Adds a read-only text field (English, at most 255 bytes) with the next
  // free id to `area`.
  static void AddTextField(cHpiIdrArea& area, SaHpiIdrFieldTypeT type, const std::string& text);
};
