// HPI inventory data repositories (IDR): the inventory object with its areas
// and fields, and the byte stores behind it (file, 24LC256 EEPROM, none).
//
// An inventory over stored FRU data fills itself on first use with the FRU
// parsers (fru_parsers.h) and writes a changed field back through its
// provider; an inventory built in memory by a driver is filled with AddArea
// and AddField and uses the dummy provider.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/SaHpi.h"

class cHpiDataParser;
class cAmb24LC256;

// ---------------------------------------------------------------------------
// Providers
// ---------------------------------------------------------------------------
class cHpiIdrProvider {
 public:
  virtual ~cHpiIdrProvider() = default;
  virtual int32_t GetSize() = 0;
  // Reads/writes up to `length` bytes at `offset`: the byte count, or -1.
  virtual int32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length) = 0;
  virtual int32_t Write(const uint8_t* buffer, uint32_t offset, uint32_t length) = 0;
};

// A file opened by its owner, who sets path and descriptor; the descriptor
// is closed with the provider.
class cHpiIdrFileProvider : public cHpiIdrProvider {
 public:
  cHpiIdrFileProvider() = default;
  cHpiIdrFileProvider(const std::string& path, int fd) : m_path(path), m_fd(fd) {}
  ~cHpiIdrFileProvider() override;
  cHpiIdrFileProvider(const cHpiIdrFileProvider&) = delete;
  cHpiIdrFileProvider& operator=(const cHpiIdrFileProvider&) = delete;

  int32_t GetSize() override;
  int32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length) override;
  int32_t Write(const uint8_t* buffer, uint32_t offset, uint32_t length) override;

  std::string m_path;
  int m_fd = -1;
};

// FRU data at `base_offset` of a 24LC256-type EEPROM of `size` bytes. An
// EEPROM that does not answer a one-byte read at construction is absent for
// the life of the provider (size 0).
class cHpiIdrEepromProvider : public cHpiIdrProvider {
 public:
  cHpiIdrEepromProvider(uint32_t bus, uint32_t address, uint32_t base_offset, uint32_t size);
  ~cHpiIdrEepromProvider() override;
  cHpiIdrEepromProvider(const cHpiIdrEepromProvider&) = delete;
  cHpiIdrEepromProvider& operator=(const cHpiIdrEepromProvider&) = delete;

  int32_t GetSize() override;
  int32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length) override;
  int32_t Write(const uint8_t* buffer, uint32_t offset, uint32_t length) override;

  uint32_t Bus() const { return m_bus; }
  uint32_t Address() const { return m_address; }
  uint32_t BaseOffset() const { return m_base_offset; }
  cAmb24LC256* Accessor() { return m_eeprom.get(); }
  // A later probe's verdict: 0 makes the EEPROM absent for every user.
  void SetSize(uint32_t size) { m_size = size; }

 private:
  uint32_t m_bus;
  uint32_t m_address;
  uint32_t m_base_offset;
  uint32_t m_size;
  std::unique_ptr<cAmb24LC256> m_eeprom;
};

// Stores nothing: the provider of inventories built in memory.
class cAmbDummyIdrProvider : public cHpiIdrProvider {
 public:
  int32_t GetSize() override { return 0; }
  int32_t Read(uint8_t*, uint32_t, uint32_t) override { return -1; }
  int32_t Write(const uint8_t*, uint32_t, uint32_t) override { return -1; }
};

// The one process-wide dummy provider.
cAmbDummyIdrProvider* AmbDummyIdrProvider();

// ---------------------------------------------------------------------------
// Areas and fields
// ---------------------------------------------------------------------------
inline constexpr uint32_t kIdrNextFreeId = 0xFFFFFFFFu;   // AddArea/AddField: next free id
inline constexpr uint32_t kIdrUnknownLength = 0xFFFFFFFFu;
inline constexpr SaHpiIdrAreaTypeT kIdrAnyArea = SAHPI_IDR_AREATYPE_UNSPECIFIED;   // 255
inline constexpr SaHpiIdrFieldTypeT kIdrAnyField = SAHPI_IDR_FIELDTYPE_UNSPECIFIED;  // 255

class cHpiIdrField {
 public:
  cHpiIdrField(SaHpiIdrFieldTypeT type, bool read_only, const SaHpiTextBufferT& text)
      : m_type(type), m_read_only(read_only), m_text(text) {}
  // A text field: type 3, English, at most 255 bytes of `text`.
  cHpiIdrField(SaHpiIdrFieldTypeT type, bool read_only, const std::string& text);
  virtual ~cHpiIdrField() = default;

  SaHpiIdrFieldTypeT m_type;
  bool m_read_only;
  SaHpiTextBufferT m_text;
};

class cHpiIdrArea {
 public:
  using FieldMap = std::map<uint32_t, std::shared_ptr<cHpiIdrField>>;

  cHpiIdrArea(SaHpiIdrAreaTypeT type, bool read_only, cHpiDataParser* parser = nullptr, uint32_t offset = 0,
              uint32_t length = kIdrUnknownLength)
      : m_type(type), m_read_only(read_only), m_parser(parser), m_offset(offset), m_length(length) {}
  virtual ~cHpiIdrArea() = default;

  uint32_t AddField(std::shared_ptr<cHpiIdrField> field, uint32_t id = kIdrNextFreeId);
  // Type 255 = any; *id 0 = the first match (the id found is written back).
  std::shared_ptr<cHpiIdrField> FindField(SaHpiIdrFieldTypeT type, uint32_t* id, uint32_t* next_id = nullptr) const;
  uint32_t NextFreeFieldId() const;
  void RemoveField(const std::shared_ptr<cHpiIdrField>& field);

  SaHpiIdrAreaTypeT m_type;
  bool m_read_only;
  FieldMap m_fields;
  cHpiDataParser* m_parser;  // not owned; null for areas built in memory
  uint32_t m_offset;
  uint32_t m_length;
};

using cHpiIdrFieldPointer = std::shared_ptr<cHpiIdrField>;
using cHpiIdrAreaPointer = std::shared_ptr<cHpiIdrArea>;

// ---------------------------------------------------------------------------
// Inventories
// ---------------------------------------------------------------------------
class cHpiIdr {
 public:
  virtual ~cHpiIdr() = default;
  virtual SaErrorT HpiIdrInfoGet(SaHpiIdrInfoT* info) = 0;
  virtual SaErrorT HpiIdrAreaHeaderGet(SaHpiIdrAreaTypeT type, SaHpiEntryIdT area_id, SaHpiEntryIdT* next_area_id,
                                       SaHpiIdrAreaHeaderT* header) = 0;
  virtual SaErrorT HpiIdrAreaAdd(SaHpiIdrAreaTypeT type, SaHpiEntryIdT* area_id) = 0;
  virtual SaErrorT HpiIdrAreaAddById(SaHpiIdrAreaTypeT type, SaHpiEntryIdT area_id) = 0;
  virtual SaErrorT HpiIdrAreaDelete(SaHpiEntryIdT area_id) = 0;
  virtual SaErrorT HpiIdrFieldGet(SaHpiEntryIdT area_id, SaHpiIdrFieldTypeT type, SaHpiEntryIdT field_id,
                                  SaHpiEntryIdT* next_field_id, SaHpiIdrFieldT* field) = 0;
  virtual SaErrorT HpiIdrFieldAdd(SaHpiIdrFieldT* field) = 0;
  virtual SaErrorT HpiIdrFieldAddById(SaHpiIdrFieldT* field) = 0;
  virtual SaErrorT HpiIdrFieldSet(SaHpiIdrFieldT* field) = 0;
  virtual SaErrorT HpiIdrFieldDelete(SaHpiEntryIdT area_id, SaHpiEntryIdT field_id) = 0;
  virtual void Invalidate() = 0;
  virtual SaErrorT Init() = 0;
};

class cHpiIdrFruInfo : public cHpiIdr {
 public:
  using AreaMap = std::map<uint32_t, std::shared_ptr<cHpiIdrArea>>;

  cHpiIdrFruInfo(cHpiIdrProvider* provider, SaHpiResourceIdT resource_id, bool parse_now = false);
  ~cHpiIdrFruInfo() override = default;

  SaErrorT HpiIdrInfoGet(SaHpiIdrInfoT* info) override;
  SaErrorT HpiIdrAreaHeaderGet(SaHpiIdrAreaTypeT type, SaHpiEntryIdT area_id, SaHpiEntryIdT* next_area_id,
                               SaHpiIdrAreaHeaderT* header) override;
  SaErrorT HpiIdrAreaAdd(SaHpiIdrAreaTypeT type, SaHpiEntryIdT* area_id) override;
  SaErrorT HpiIdrAreaAddById(SaHpiIdrAreaTypeT type, SaHpiEntryIdT area_id) override;
  SaErrorT HpiIdrAreaDelete(SaHpiEntryIdT area_id) override;
  SaErrorT HpiIdrFieldGet(SaHpiEntryIdT area_id, SaHpiIdrFieldTypeT type, SaHpiEntryIdT field_id,
                          SaHpiEntryIdT* next_field_id, SaHpiIdrFieldT* field) override;
  SaErrorT HpiIdrFieldAdd(SaHpiIdrFieldT* field) override;
  SaErrorT HpiIdrFieldAddById(SaHpiIdrFieldT* field) override;
  SaErrorT HpiIdrFieldSet(SaHpiIdrFieldT* field) override;
  SaErrorT HpiIdrFieldDelete(SaHpiEntryIdT area_id, SaHpiEntryIdT field_id) override;
  void Invalidate() override { m_parsed = false; }
  SaErrorT Init() override;

  // Without lock: the caller holds Lock() or is the only user.
  uint32_t AddArea(std::shared_ptr<cHpiIdrArea> area, uint32_t id = kIdrNextFreeId);
  std::shared_ptr<cHpiIdrArea> FindArea(SaHpiIdrAreaTypeT type, uint32_t* id, uint32_t* next_id = nullptr) const;
  uint32_t NextFreeAreaId() const;
  void RemoveArea(const std::shared_ptr<cHpiIdrArea>& area);

  cHpiIdrProvider* Provider() const { return m_provider; }
  SaHpiResourceIdT ResourceId() const { return m_resource_id; }
  const AreaMap& Areas() const { return m_areas; }
  std::recursive_mutex& Lock() { return m_lock; }

  // Provider access for the parsers: the byte count, or -1 (also without a provider).
  int32_t ReadData(uint8_t* buffer, uint32_t offset, uint32_t length);
  int32_t WriteData(const uint8_t* buffer, uint32_t offset, uint32_t length);

 protected:
  cHpiIdrProvider* m_provider;
  SaHpiResourceIdT m_resource_id;
  bool m_read_only = true;
  uint32_t m_update_count = 0;
  AreaMap m_areas;
  std::atomic<bool> m_parsed{false};
  std::recursive_mutex m_lock;
};
