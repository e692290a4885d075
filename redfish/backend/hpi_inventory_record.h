// The record of an inventory RDR: the texts of its IDR fields, which the
// owning resource's inventory getters answer while the resource points at
// this record. The texts are read when the record is attached and again
// when the IDR's update count changes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "redfish/backend/hpi_resource.h"

class HpiInventoryRecord : public HpiResourceRecord {
 public:
  using HpiResourceRecord::HpiResourceRecord;

  void Attach() override;
  void Detach() override;
  void Update(const SaHpiRdrT& rdr) override;

  // The text of one field type (empty when none was read); the caller holds
  // the resource's state mutex.
  std::string Text(SaHpiIdrFieldTypeT field) const;

 private:
  // The IDR's information; false when it cannot be read.
  bool ReadInfo(SaHpiIdrInfoT& info);
  void ReadTexts();

  uint32_t updateCount_ = 0;
  // Indexed by field type; the custom type is not kept.
  std::array<std::string, SAHPI_IDR_FIELDTYPE_CUSTOM> texts_;
};
