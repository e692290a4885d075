// System inventory: the unit's FRU data as inventory 0 of resource 0, held
// by the managed-sensor registry and served under its lock.
#include <fcntl.h>
#include <libintl.h>
#include <unistd.h>

#include <memory>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/hw/eeprom_24lc256.h"

namespace {

constexpr const char* kSystemFruFile = "/var/nvdata/system_fru_info";

// The two EEPROM stores of the FRU data, made when first needed and kept for
// the life of the program (the inventory built over one keeps using it).
cHpiIdrEepromProvider& Eeprom1() {
  // The store sits on bus 6 at address 0x50. With base 0x4000 in a part of 0x8000 bytes, 0x4000
  // bytes are left for FRU data, and offset 0 of the provider is byte 0x4000 of the chip. The
  // constructor already does a one-byte read, so the function-local static keeps the bus untouched
  // until a caller needs this store.
  static cHpiIdrEepromProvider provider(6, 0x50, 0x4000, 0x8000);
  return provider;
}

cHpiIdrEepromProvider& Eeprom2() {
  // The second store starts lower, at 0x1000, which leaves 0x8000 - 0x1000 = 0x7000 bytes for FRU
  // data.
  static cHpiIdrEepromProvider provider(3, 0x57, 0x1000, 0x8000);
  return provider;
}

// Reads one byte at the base offset and takes the success of that read as the answer; the value
// and the count are not looked at. A missing accessor counts as no answer, and the null test must
// come first because the second operand dereferences the pointer.
bool Probe(cHpiIdrEepromProvider& provider) {
  uint8_t byte = 0;
  uint32_t count = 0;
  return provider.Accessor() != nullptr &&
         provider.Accessor()->ReadDeviceBuffer(&byte, provider.BaseOffset(), 1, &count);
}

}  // namespace

// Looks for the FRU data in the file, then EEPROM 1, then EEPROM 2, and builds the inventory over
// the first store that opens or answers. Returns 1 when one was found, else 0. The lock is held
// throughout because the handlers below use m_inventory under the same lock.
int cAmbSensorList::BuildInventory(const char* path) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  eal_log(EAL_ZONE_INFO, "cAmbSensorList::BuildInventory called\n");
  if (m_fileProvider.m_fd >= 0) {
    ::close(m_fileProvider.m_fd);
    // The provider closes its descriptor when destroyed, so a number that is already closed must
    // not stay in it.
    m_fileProvider.m_fd = -1;
  }
  // A caller's path is used as given; the default lives under the platform root.
  m_fileProvider.m_path = path != nullptr ? std::string(path) : amb::SysPath(kSystemFruFile);
  int fd = ::open(m_fileProvider.m_path.c_str(), O_RDWR | O_CLOEXEC);
  // A file that can't be opened for writing still serves reads; a later field change then fails at
  // the write.
  if (fd < 0) fd = ::open(m_fileProvider.m_path.c_str(), O_RDONLY | O_CLOEXEC);
  m_fileProvider.m_fd = fd;
  if (fd >= 0) {
    // The inventory keeps a plain pointer to the provider, so m_fileProvider has to outlive it.
    // The final argument asks for parsing now instead of on first use.
    m_inventory = std::make_shared<cHpiIdrFruInfo>(&m_fileProvider, 0, true);
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::BuildInventory: in a file\n");
    return 1;
  }
  // Reached only when neither open succeeded, so a readable file wins over both EEPROMs, whatever
  // it contains.
  if (Probe(Eeprom1())) {
    m_inventory = std::make_shared<cHpiIdrFruInfo>(&Eeprom1(), 0, true);
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::BuildInventory: in EEPROM 1\n");
    return 1;
  }
  if (Probe(Eeprom2())) {
    m_inventory = std::make_shared<cHpiIdrFruInfo>(&Eeprom2(), 0, true);
    eal_log(EAL_ZONE_INFO, "cAmbSensorList::BuildInventory: in EEPROM 2\n");
    return 1;
  }
  eal_log(EAL_ZONE_INFO, "cAmbSensorList::BuildInventory: not found\n");
  return 0;
}

bool cAmbSensorList::HasInventory() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  return m_inventory != nullptr;
}

// Builds the record afresh on each call, from the resource entry and constants. It does not look
// at m_inventory, so whether an inventory exists is a separate question for HasInventory.
SaHpiRdrT cAmbSensorList::InventoryRdr() const {
  SaHpiRdrT rdr{};
  rdr.RecordId = kInventoryRecordId;
  rdr.RdrType = SAHPI_INVENTORY_RDR;
  rdr.Entity = m_resourceEntry.ResourceEntity;
  rdr.IsFru = SAHPI_TRUE;
  // Must match the one id the handlers below accept; they answer any other with
  // SA_ERR_HPI_NOT_PRESENT.
  rdr.RdrTypeUnion.InventoryRec.IdrId = 0;
  rdr.RdrTypeUnion.InventoryRec.Persistent = SAHPI_TRUE;
  // dgettext returns the English text itself when the domain has no translation.
  AmbSetTextBuffer(rdr.IdString, dgettext("ambrel_controller", "System Inventory"));
  return rdr;
}

// The handlers from here on share one pattern: take the registry lock, check pointers, check id
// and inventory, then forward. Pointers come first, so a null argument gives
// SA_ERR_HPI_INVALID_PARAMS even when there is no inventory.
SaErrorT cAmbSensorList::saHpiIdrInfoGet(SaHpiIdrIdT idrId, SaHpiIdrInfoT* info) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrInfoGet(info);
}

SaErrorT cAmbSensorList::saHpiIdrAreaHeaderGet(SaHpiIdrIdT idrId, SaHpiIdrAreaTypeT areaType, SaHpiEntryIdT areaId,
                                               SaHpiEntryIdT* nextAreaId, SaHpiIdrAreaHeaderT* header) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (nextAreaId == nullptr || header == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrAreaHeaderGet(areaType, areaId, nextAreaId, header);
}

SaErrorT cAmbSensorList::saHpiIdrAreaAdd(SaHpiIdrIdT idrId, SaHpiIdrAreaTypeT areaType, SaHpiEntryIdT* areaId) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (areaId == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrAreaAdd(areaType, areaId);
}

// The caller picks the id here, so nothing is written back and there is no pointer to check.
SaErrorT cAmbSensorList::saHpiIdrAreaAddById(SaHpiIdrIdT idrId, SaHpiIdrAreaTypeT areaType, SaHpiEntryIdT areaId) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrAreaAddById(areaType, areaId);
}

SaErrorT cAmbSensorList::saHpiIdrAreaDelete(SaHpiIdrIdT idrId, SaHpiEntryIdT areaId) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrAreaDelete(areaId);
}

SaErrorT cAmbSensorList::saHpiIdrFieldGet(SaHpiIdrIdT idrId, SaHpiEntryIdT areaId, SaHpiIdrFieldTypeT fieldType,
                                          SaHpiEntryIdT fieldId, SaHpiEntryIdT* nextFieldId, SaHpiIdrFieldT* field) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (nextFieldId == nullptr || field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  eal_log(EAL_ZONE_INFO, "saHpiIdrFieldGet: Area=%d, FieldType=%d, FieldId=%d\n", static_cast<int>(areaId),
          static_cast<int>(fieldType), static_cast<int>(fieldId));
  // The result is held in rv so that the outcome can be logged before it is returned.
  SaErrorT rv = m_inventory->HpiIdrFieldGet(areaId, fieldType, fieldId, nextFieldId, field);
  eal_log(EAL_ZONE_INFO, "saHpiIdrFieldGet: rv=%d, FieldId=%d\n", rv, static_cast<int>(field->FieldId));
  return rv;
}

SaErrorT cAmbSensorList::saHpiIdrFieldAdd(SaHpiIdrIdT idrId, SaHpiIdrFieldT* field) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrFieldAdd(field);
}

SaErrorT cAmbSensorList::saHpiIdrFieldAddById(SaHpiIdrIdT idrId, SaHpiIdrFieldT* field) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrFieldAddById(field);
}

// The field structure itself names the area and field to change, so idrId is the only separate
// key.
SaErrorT cAmbSensorList::saHpiIdrFieldSet(SaHpiIdrIdT idrId, SaHpiIdrFieldT* field) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrFieldSet(field);
}

SaErrorT cAmbSensorList::saHpiIdrFieldDelete(SaHpiIdrIdT idrId, SaHpiEntryIdT areaId, SaHpiEntryIdT fieldId) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (idrId != 0 || !m_inventory) return SA_ERR_HPI_NOT_PRESENT;
  return m_inventory->HpiIdrFieldDelete(areaId, fieldId);
}
