#include "controller/power/oem_record.h"

#include <memory>

#include "common/SaHpi.h"
#include "controller/core/inventory/idr_inventory.h"

bool ReadOemRecord(cHpiIdrProvider* provider, uint8_t record_id, std::vector<uint8_t>& data, uint8_t& version) {
  data.clear();
  version = 0;
  if (provider == nullptr) return false;
  cHpiIdrFruInfo info(provider, 0, true);
  std::lock_guard<std::recursive_mutex> lock(info.Lock());
  const size_t area_count = info.Areas().size();
  if (area_count == 0) return false;
  const uint8_t maker[3] = {static_cast<uint8_t>(AMB_MANUFACTURER_ID & 0xFF),
                            static_cast<uint8_t>((AMB_MANUFACTURER_ID >> 8) & 0xFF),
                            static_cast<uint8_t>((AMB_MANUFACTURER_ID >> 16) & 0xFF)};
  uint32_t area_id = 0;
  for (size_t a = 0; a < area_count && area_id != SAHPI_LAST_ENTRY; ++a) {
    uint32_t next_area = SAHPI_LAST_ENTRY;
    auto area = info.FindArea(SAHPI_IDR_AREATYPE_OEM, &area_id, &next_area);
    if (!area) break;
    std::shared_ptr<cHpiIdrField> fields[4];
    uint32_t field_id = 0;
    const size_t field_count = area->m_fields.size();
    for (size_t f = 0; f < field_count && f < 4 && field_id != SAHPI_LAST_ENTRY; ++f) {
      uint32_t next_field = SAHPI_LAST_ENTRY;
      fields[f] = area->FindField(SAHPI_IDR_FIELDTYPE_UNSPECIFIED, &field_id, &next_field);
      if (!fields[f]) break;
      field_id = next_field;
    }
    if (fields[3]) {
      const SaHpiTextBufferT& m = fields[0]->m_text;
      const SaHpiTextBufferT& id = fields[1]->m_text;
      const SaHpiTextBufferT& v = fields[2]->m_text;
      if (m.DataLength == 3 && m.Data[0] == maker[0] && m.Data[1] == maker[1] && m.Data[2] == maker[2] &&
          id.DataLength == 1 && id.Data[0] == record_id && v.DataLength == 1) {
        version = v.Data[0];
        const SaHpiTextBufferT& d = fields[3]->m_text;
        data.insert(data.end(), d.Data, d.Data + d.DataLength);
      }
    }
    area_id = next_area;
  }
  return !data.empty();
}
