/*
 * Holds a device's inventory in memory as numbered areas of numbered fields and answers requests
 * on it, while providers move raw bytes to and from a file or an EEPROM. The first request runs
 * Init, which hands the object to the global parser to fill the area map; reads are then served
 * from memory. Of the requests here, only HpiIdrFieldSet alters contents, through the area's
 * parser, which re-encodes the area and writes it back. Add and delete requests just work out
 * which error to return. Requests take a recursive mutex; the map helpers take no lock and rely on
 * their caller.
 */
#include "controller/core/inventory/idr_inventory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "common/eal_log.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/inventory/fru_parsers.h"
#include "controller/core/hw/eeprom_24lc256.h"

// ---------------------------------------------------------------------------
// Providers
// ---------------------------------------------------------------------------
cHpiIdrFileProvider::~cHpiIdrFileProvider() {
  if (m_fd >= 0) ::close(m_fd);
}

int32_t cHpiIdrFileProvider::GetSize() {
  struct stat st {};
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

int32_t cHpiIdrFileProvider::Read(uint8_t* buffer, uint32_t offset, uint32_t length) {
  if (m_fd < 0 || (buffer == nullptr && length > 0)) return -1;
  // The cap keeps the byte count within the int32_t result. pread takes its own offset and leaves
  // the file position alone; a short count at the end of the file is passed on, so the caller must
  // compare it with what it asked for.
  if (length > INT32_MAX) length = INT32_MAX;
  ssize_t n;
  do {
    n = ::pread(m_fd, buffer, length, offset);
  } while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

// Returns -1 also when the sync fails, although pwrite had accepted the bytes, so -1 does not mean
// the old contents are still there.
int32_t cHpiIdrFileProvider::Write(const uint8_t* buffer, uint32_t offset, uint32_t length) {
  if (m_fd < 0 || (buffer == nullptr && length > 0)) return -1;
  if (length > INT32_MAX) length = INT32_MAX;
  ssize_t n;
  do {
    n = ::pwrite(m_fd, buffer, length, offset);
  } while (n < 0 && errno == EINTR);
  // The area is rewritten in place; make it reach the disk before reporting.
  if (n > 0 && ::fdatasync(m_fd) != 0) return -1;
  return static_cast<int32_t>(n);
}

cHpiIdrEepromProvider::cHpiIdrEepromProvider(uint32_t bus, uint32_t address, uint32_t base_offset, uint32_t size)
    : m_bus(bus),
      m_address(address),
      m_base_offset(base_offset),
      m_size(size),
      m_eeprom(std::make_unique<cAmb24LC256>(size, static_cast<uint8_t>(bus), static_cast<uint8_t>(address))) {
  // Reads one byte to learn whether the device answers. On failure the size becomes 0, which the
  // other methods use as the sign of an absent device: GetSize then gives -1, Read and Write 0
  // bytes.
  uint8_t probe = 0;
  uint32_t count = 0;
  if (!m_eeprom->ReadDeviceBuffer(&probe, base_offset, 1, &count)) m_size = 0;
}

cHpiIdrEepromProvider::~cHpiIdrEepromProvider() = default;

int32_t cHpiIdrEepromProvider::GetSize() {
  if (m_size == 0) return -1;
  return m_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m_size);
}

int32_t cHpiIdrEepromProvider::Read(uint8_t* buffer, uint32_t offset, uint32_t length) {
  if (m_size == 0) return 0;
  // Added in 64 bits because a 32-bit sum would wrap to a low address: base 0x100 with offset
  // 0xFFFFFF80 gives 0x100000080 and is refused, not turned into 0x80.
  if (static_cast<uint64_t>(m_base_offset) + offset > UINT32_MAX) return -1;
  uint32_t count = 0;
  if (!m_eeprom->ReadDeviceBuffer(buffer, m_base_offset + offset, length, &count)) return -1;
  return static_cast<int32_t>(count);
}

int32_t cHpiIdrEepromProvider::Write(const uint8_t* buffer, uint32_t offset, uint32_t length) {
  if (m_size == 0) return 0;
  if (static_cast<uint64_t>(m_base_offset) + offset > UINT32_MAX) return -1;
  uint32_t count = 0;
  if (!m_eeprom->WriteDeviceBuffer(buffer, m_base_offset + offset, length, &count)) return -1;
  return static_cast<int32_t>(count);
}

cAmbDummyIdrProvider* AmbDummyIdrProvider() {
  static cAmbDummyIdrProvider provider;
  return &provider;
}

// ---------------------------------------------------------------------------
// Id maps shared by areas and fields
// ---------------------------------------------------------------------------
namespace {

// One above the highest id in use, relying on the map's ascending order. Gaps are not filled: with
// ids 0, 1 and 5 the next is 6, though removing 5 would make it 2.
template <typename Map>
uint32_t NextFreeId(const Map& m) {
  return m.empty() ? 0 : m.rbegin()->first + 1;
}

// Id 0 asks for the first entry of the type; any other id must exist and match it. On success
// `*id` becomes the id found and `*next_id` the next match or SAHPI_LAST_ENTRY; on failure both
// stay as they were. With a board area under ids 0 and 2 and a product area under 1, asking for
// board areas from 0 gives 0 and next 2; asking with 2 gives 2 and SAHPI_LAST_ENTRY.
template <typename Map, typename Type>
typename Map::mapped_type FindEntry(const Map& m, Type type, Type any, uint32_t* id, uint32_t* next_id) {
  typename Map::mapped_type none;
  if (m.empty() || id == nullptr) return none;
  auto matches = [&](const typename Map::mapped_type& p) { return p && (type == any || p->m_type == type); };
  typename Map::const_iterator it;
  if (*id == 0) {
    it = m.begin();
    if (type != any)
      while (it != m.end() && !matches(it->second)) ++it;
    if (it == m.end() || !it->second) return none;
  } else {
    it = m.find(*id);
    if (it == m.end() || !matches(it->second)) return none;
  }
  *id = it->first;
  if (next_id) {
    *next_id = SAHPI_LAST_ENTRY;
    for (auto n = std::next(it); n != m.end(); ++n)
      if (matches(n->second)) {
        *next_id = n->first;
        break;
      }
  }
  return it->second;
}

}  // namespace

cHpiIdrField::cHpiIdrField(SaHpiIdrFieldTypeT type, bool read_only, const std::string& text)
    : m_type(type), m_read_only(read_only), m_text{} {
  AmbSetTextBuffer(m_text, text);
}

// An id already taken has its field replaced. The id is returned because kIdrNextFreeId leaves the
// choice to the area.
uint32_t cHpiIdrArea::AddField(std::shared_ptr<cHpiIdrField> field, uint32_t id) {
  if (id == kIdrNextFreeId) id = NextFreeFieldId();
  m_fields[id] = std::move(field);
  return id;
}

std::shared_ptr<cHpiIdrField> cHpiIdrArea::FindField(SaHpiIdrFieldTypeT type, uint32_t* id, uint32_t* next_id) const {
  return FindEntry(m_fields, type, kIdrAnyField, id, next_id);
}

uint32_t cHpiIdrArea::NextFreeFieldId() const { return NextFreeId(m_fields); }

void cHpiIdrArea::RemoveField(const std::shared_ptr<cHpiIdrField>& field) {
  std::erase_if(m_fields, [&](const auto& e) { return e.second == field; });
}

// ---------------------------------------------------------------------------
// Inventory
// ---------------------------------------------------------------------------
cHpiIdrFruInfo::cHpiIdrFruInfo(cHpiIdrProvider* provider, SaHpiResourceIdT resource_id, bool parse_now)
    : m_provider(provider), m_resource_id(resource_id) {
  eal_log(4, "HPI: cHpiIdrFruInfo::cHpiIdr(%d)\n", static_cast<int>(resource_id));
  // With parse_now false the first request does the parsing. A constructor cannot return the
  // status, so here it only reaches the log.
  if (parse_now) {
    SaErrorT rc = Init();
    eal_log(4, "HPI: cHpiIdrFruInfo::cHpiIdrFruInfo, resource %d, Init returns %d\n", static_cast<int>(resource_id),
            rc);
  }
}

int32_t cHpiIdrFruInfo::ReadData(uint8_t* buffer, uint32_t offset, uint32_t length) {
  return m_provider ? m_provider->Read(buffer, offset, length) : -1;
}

int32_t cHpiIdrFruInfo::WriteData(const uint8_t* buffer, uint32_t offset, uint32_t length) {
  return m_provider ? m_provider->Write(buffer, offset, length) : -1;
}

uint32_t cHpiIdrFruInfo::AddArea(std::shared_ptr<cHpiIdrArea> area, uint32_t id) {
  if (id == kIdrNextFreeId) id = NextFreeAreaId();
  m_areas[id] = std::move(area);
  return id;
}

std::shared_ptr<cHpiIdrArea> cHpiIdrFruInfo::FindArea(SaHpiIdrAreaTypeT type, uint32_t* id, uint32_t* next_id) const {
  return FindEntry(m_areas, type, kIdrAnyArea, id, next_id);
}

uint32_t cHpiIdrFruInfo::NextFreeAreaId() const { return NextFreeId(m_areas); }

void cHpiIdrFruInfo::RemoveArea(const std::shared_ptr<cHpiIdrArea>& area) {
  std::erase_if(m_areas, [&](const auto& e) { return e.second == area; });
}

SaErrorT cHpiIdrFruInfo::Init() {
  // Requests already hold the lock when they call this, which is why the mutex must be recursive;
  // the constructor calls it without.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_parsed) return SA_OK;
  // Raised before the parser runs, so a request made on this object from inside the parse does not
  // start a second one.
  m_parsed = true;
  cHpiDataParser* parser = IdrGlobalParser();
  eal_log(4, "HPI: cHpiIdrFruInfo::Init(%d)\n", static_cast<int>(m_resource_id));
  eal_log(4, "HPI: cHpiIdrFruInfo::Init(%d), global parser=%p\n", static_cast<int>(m_resource_id),
          static_cast<void*>(parser));
  if (parser == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return parser->Parse(this, 0);
}

// Returns from the function it is used in, so it fits only functions returning SaErrorT. It also
// declares `lock` there, which keeps the mutex held to the end of that function. It must come
// before the first look at the maps, which the parse fills.
#define IDR_LOCK_AND_INIT()                                    \
  std::lock_guard<std::recursive_mutex> lock(m_lock);          \
  if (!m_parsed) {                                             \
    SaErrorT init_rc = Init();                                 \
    if (init_rc != SA_OK) return init_rc;                      \
  }

SaErrorT cHpiIdrFruInfo::HpiIdrInfoGet(SaHpiIdrInfoT* info) {
  if (info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  eal_log(8, "HPI: cHpiIdrFruInfo::HpiIdrInfoGet on %p\n", static_cast<void*>(this));
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  info->IdrId = 0;
  info->UpdateCount = m_update_count;
  info->ReadOnly = m_read_only ? 1 : 0;
  if (!m_parsed) {
    SaErrorT rc = Init();
    if (rc != SA_OK) return rc;
  }
  info->NumAreas = static_cast<SaHpiUint32T>(m_areas.size());
  return SA_OK;
}

SaErrorT cHpiIdrFruInfo::HpiIdrAreaHeaderGet(SaHpiIdrAreaTypeT type, SaHpiEntryIdT area_id,
                                             SaHpiEntryIdT* next_area_id, SaHpiIdrAreaHeaderT* header) {
  if (area_id == SAHPI_LAST_ENTRY || next_area_id == nullptr || header == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  IDR_LOCK_AND_INIT();
  eal_log(8, "HPI: cHpiIdrFruInfo::HpiIdrAreaHeaderGet on %p\n", static_cast<void*>(this));
  uint32_t id = area_id;
  // To walk the areas, start with id 0 and pass back next_area_id until it is SAHPI_LAST_ENTRY,
  // the value refused above. The header carries the id found, since 0 may have selected a later
  // area.
  auto area = FindArea(type, &id, next_area_id);
  if (!area) return SA_ERR_HPI_NOT_PRESENT;
  header->AreaId = id;
  header->Type = area->m_type;
  header->ReadOnly = area->m_read_only ? 1 : 0;
  header->NumFields = static_cast<SaHpiUint32T>(area->m_fields.size());
  return SA_OK;
}

SaErrorT cHpiIdrFruInfo::HpiIdrAreaAdd(SaHpiIdrAreaTypeT, SaHpiEntryIdT*) {
  IDR_LOCK_AND_INIT();
  return SA_ERR_HPI_READ_ONLY;
}

SaErrorT cHpiIdrFruInfo::HpiIdrAreaAddById(SaHpiIdrAreaTypeT type, SaHpiEntryIdT area_id) {
  IDR_LOCK_AND_INIT();
  if (m_read_only) return SA_ERR_HPI_READ_ONLY;
  uint32_t id = area_id;
  if (FindArea(type, &id)) return SA_ERR_HPI_DUPLICATE;
  return SA_ERR_HPI_READ_ONLY;
}

SaErrorT cHpiIdrFruInfo::HpiIdrAreaDelete(SaHpiEntryIdT area_id) {
  IDR_LOCK_AND_INIT();
  if (m_read_only) return SA_ERR_HPI_READ_ONLY;
  uint32_t id = area_id;
  if (!FindArea(kIdrAnyArea, &id)) return SA_ERR_HPI_NOT_PRESENT;
  return SA_ERR_HPI_READ_ONLY;
}

SaErrorT cHpiIdrFruInfo::HpiIdrFieldGet(SaHpiEntryIdT area_id, SaHpiIdrFieldTypeT type, SaHpiEntryIdT field_id,
                                        SaHpiEntryIdT* next_field_id, SaHpiIdrFieldT* field) {
  if (area_id == SAHPI_LAST_ENTRY || field_id == SAHPI_LAST_ENTRY || next_field_id == nullptr || field == nullptr)
    return SA_ERR_HPI_INVALID_PARAMS;
  IDR_LOCK_AND_INIT();
  uint32_t aid = area_id;
  auto area = FindArea(kIdrAnyArea, &aid);
  if (!area) return SA_ERR_HPI_NOT_PRESENT;
  uint32_t fid = field_id;
  auto f = area->FindField(type, &fid, next_field_id);
  if (!f) return SA_ERR_HPI_NOT_PRESENT;
  field->AreaId = area_id;
  field->FieldId = fid;
  field->Type = f->m_type;
  field->ReadOnly = f->m_read_only ? 1 : 0;
  field->Field = f->m_text;
  return SA_OK;
}

SaErrorT cHpiIdrFruInfo::HpiIdrFieldAdd(SaHpiIdrFieldT* field) {
  if (field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  IDR_LOCK_AND_INIT();
  if (m_read_only) return SA_ERR_HPI_READ_ONLY;
  uint32_t aid = field->AreaId;
  if (!FindArea(kIdrAnyArea, &aid)) return SA_ERR_HPI_NOT_PRESENT;
  return SA_ERR_HPI_READ_ONLY;
}

SaErrorT cHpiIdrFruInfo::HpiIdrFieldAddById(SaHpiIdrFieldT* field) {
  if (field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  IDR_LOCK_AND_INIT();
  if (m_read_only) return SA_ERR_HPI_READ_ONLY;
  uint32_t aid = field->AreaId;
  auto area = FindArea(kIdrAnyArea, &aid);
  if (!area) return SA_ERR_HPI_NOT_PRESENT;
  if (area->m_read_only) return SA_ERR_HPI_READ_ONLY;
  uint32_t fid = field->FieldId;
  if (area->FindField(field->Type, &fid)) return SA_ERR_HPI_DUPLICATE;
  // No branch adds a field; the checks decide which reason the caller gets: a missing area, a
  // read-only one, a taken id, or this general refusal.
  return SA_ERR_HPI_READ_ONLY;
}

SaErrorT cHpiIdrFruInfo::HpiIdrFieldSet(SaHpiIdrFieldT* field) {
  if (field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  IDR_LOCK_AND_INIT();
  uint32_t aid = field->AreaId;
  auto area = FindArea(kIdrAnyArea, &aid);
  if (!area) return SA_ERR_HPI_NOT_PRESENT;
  uint32_t fid = field->FieldId;
  auto f = area->FindField(kIdrAnyField, &fid);
  if (!f) return SA_ERR_HPI_NOT_PRESENT;
  if (area->m_parser == nullptr) {
    eal_log(1, "cHpiIdrFruInfo::HpiIdrFieldSet: no parser for area %d\n", static_cast<int>(field->AreaId));
    return SA_ERR_HPI_INVALID_DATA;
  }
  // Asked before anything is touched; false says that an existing field is changed rather than a
  // new one added.
  SaErrorT rc = area->m_parser->VerifyAreaUpdate(area, *field, false);
  if (rc != SA_OK) {
    eal_log(1, "cHpiIdrFruInfo::HpiIdrFieldSet: VerifyAreaUpdate for area %d, field %d returns %d\n",
            static_cast<int>(field->AreaId), static_cast<int>(field->FieldId), rc);
    return rc;
  }
  // Update encodes the area from its fields, so the new text has to be in place before the call.
  // The old one is kept to put back on failure, so that later reads do not return a value that
  // Update failed to store.
  const SaHpiTextBufferT kept = f->m_text;
  f->m_text = field->Field;
  rc = area->m_parser->Update(this, area);
  if (rc != SA_OK) f->m_text = kept;
  return rc;
}

// An unknown area or field gives SA_ERR_HPI_NOT_PRESENT; one that exists gives
// SA_ERR_HPI_READ_ONLY and stays.
SaErrorT cHpiIdrFruInfo::HpiIdrFieldDelete(SaHpiEntryIdT area_id, SaHpiEntryIdT field_id) {
  IDR_LOCK_AND_INIT();
  uint32_t aid = area_id;
  auto area = FindArea(kIdrAnyArea, &aid);
  if (!area) return SA_ERR_HPI_NOT_PRESENT;
  uint32_t fid = field_id;
  if (!area->FindField(kIdrAnyField, &fid)) return SA_ERR_HPI_NOT_PRESENT;
  return SA_ERR_HPI_READ_ONLY;
}
