/*
 * Reads the text fields of one inventory repository (IDR) from the controller and keeps them by
 * field type. Attach reads them and then registers the record with its resource, whose getters
 * call Text under the state mutex. Update asks only for the IDR information first and walks the
 * areas and fields again when the update count has moved.
 */
#include "redfish/backend/hpi_inventory_record.h"

#include <map>
#include <mutex>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_backend.h"

namespace {

// Also the bounds check for texts_: the array has SAHPI_IDR_FIELDTYPE_CUSTOM elements, so a type
// that passes is a valid index.
bool IsKept(SaHpiIdrFieldTypeT type) {
  return type < SAHPI_IDR_FIELDTYPE_CUSTOM && type != SAHPI_IDR_FIELDTYPE_FILE_ID;
}

}  // namespace

bool HpiInventoryRecord::ReadInfo(SaHpiIdrInfoT& info) {
  HpiRedfishBackend& backend = resource_.Backend();
  return backend.Checked(saHpiIdrInfoGet(backend.SessionId(), resource_.ResourceId(),
                                         rdr_.RdrTypeUnion.InventoryRec.IdrId, &info)) == SA_OK;
}

// The fields are read without the state lock (each is a controller call);
// what was read replaces the stored texts at once.
void HpiInventoryRecord::ReadTexts() {
  SaHpiIdrInfoT info{};
  if (!ReadInfo(info)) return;
  HpiRedfishBackend& backend = resource_.Backend();
  const SaHpiResourceIdT resource = resource_.ResourceId();
  const SaHpiIdrIdT idr = rdr_.RdrTypeUnion.InventoryRec.IdrId;
  // One text per type: when two areas hold a field of the same type, the one read later wins.
  std::map<SaHpiIdrFieldTypeT, std::string> read;
  SaHpiEntryIdT area = SAHPI_FIRST_ENTRY;
  do {
    SaHpiEntryIdT nextArea = SAHPI_LAST_ENTRY;
    SaHpiIdrAreaHeaderT header{};
    if (backend.Checked(saHpiIdrAreaHeaderGet(backend.SessionId(), resource, idr, SAHPI_IDR_AREATYPE_UNSPECIFIED, area,
                                              &nextArea, &header)) != SA_OK)
      break;
    SaHpiEntryIdT field = SAHPI_FIRST_ENTRY;
    do {
      SaHpiEntryIdT nextField = SAHPI_LAST_ENTRY;
      SaHpiIdrFieldT value{};
      // A failed field read ends only this area; the outer loop goes on with nextArea.
      if (backend.Checked(saHpiIdrFieldGet(backend.SessionId(), resource, idr, header.AreaId,
                                           SAHPI_IDR_FIELDTYPE_UNSPECIFIED, field, &nextField, &value)) != SA_OK)
        break;
      if (value.Type != SAHPI_IDR_FIELDTYPE_CUSTOM) {
        const std::string text = HpiTextBufferString(value.Field);
        eal_log(EAL_ZONE_INFO, "Inventory string (%d): %s\n", static_cast<int>(value.Type), text.c_str());
        if (IsKept(value.Type)) read[value.Type] = text;
      }
      field = nextField;
    } while (field != SAHPI_LAST_ENTRY);
    area = nextArea;
  } while (area != SAHPI_LAST_ENTRY);
  std::lock_guard<std::mutex> lock(resource_.StateMutex());
  for (auto& [type, text] : read) texts_[type] = std::move(text);
  // The count was taken before the walk, so an IDR that changes during the walk shows a different
  // count at the next Update and is read again.
  updateCount_ = info.UpdateCount;
}

std::string HpiInventoryRecord::Text(SaHpiIdrFieldTypeT field) const {
  return IsKept(field) ? texts_[field] : std::string();
}

void HpiInventoryRecord::Attach() {
  // Read before SetInventory, so getters do not reach this record until the first read is over.
  // Both calls lock the state mutex themselves, so the caller must not hold it.
  ReadTexts();
  resource_.SetInventory(this);
}

void HpiInventoryRecord::Detach() { resource_.ClearInventory(this); }

void HpiInventoryRecord::Update(const SaHpiRdrT& rdr) {
  rdr_ = rdr;
  SaHpiIdrInfoT info{};
  // When the information cannot be read, the texts already stored stay in use.
  if (ReadInfo(info) && info.UpdateCount != updateCount_) ReadTexts();
}
