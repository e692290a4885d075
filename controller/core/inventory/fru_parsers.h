// Parsers of stored FRU data (IPMI FRU information storage layout, common
// header version 1, with OEM multirecords) into inventory areas and fields,
// the registry that selects them, and the write-back of changed fields.
//
// Parsers hold no data; the process-wide instances are registered during
// static initialisation and live as long as the process. They run with the
// inventory's lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/SaHpi.h"
#include "controller/core/inventory/idr_inventory.h"

// Key of the default OEM record parser.
inline constexpr uint64_t kIdrDefaultOemParserKey = ~0ull;
inline constexpr uint32_t kIdrOemKind = 0xC0;

class cHpiDataParser {
 public:
  virtual ~cHpiDataParser() = default;
  // Adds the area (or OEM record) at `offset` with its fields to `info`.
  virtual SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) = 0;
  // 0 when Update may store `field` into `area`, else -1010.
  virtual SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field, bool adding) = 0;
  // Re-encodes the area from its fields and writes it through the provider.
  virtual SaErrorT Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) = 0;
};

class cIdrGlobalParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea>, const SaHpiIdrFieldT&, bool) override;
  SaErrorT Update(cHpiIdrFruInfo*, std::shared_ptr<cHpiIdrArea>) override;
};

class cIdrInternalUseParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea>, const SaHpiIdrFieldT&, bool) override;
  SaErrorT Update(cHpiIdrFruInfo*, std::shared_ptr<cHpiIdrArea>) override;
};

class cIdrChassisInfoParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea>, const SaHpiIdrFieldT&, bool) override;
  SaErrorT Update(cHpiIdrFruInfo*, std::shared_ptr<cHpiIdrArea>) override;
};

class cIdrBoardInfoParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field, bool adding) override;
  SaErrorT Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) override;
};

class cIdrProductInfoParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field, bool adding) override;
  SaErrorT Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) override;
};

// Capacity a destination of UpdateAreaFields must have.
inline constexpr size_t kIdrRecordDataMax = 4 * SAHPI_MAX_TEXT_BUFFER_LENGTH;

class cIdrOemRecordParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field, bool adding) override;
  SaErrorT Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) override;
  // Adds the record's fields; `record` is the 5-byte header and the data.
  virtual void ParseRecordFields(std::shared_ptr<cHpiIdrArea> area, const uint8_t* record, size_t size) = 0;
  // Writes the record data from the fields into `dest` (at most `capacity`
  // bytes); the number of bytes written.
  virtual size_t UpdateAreaFields(uint8_t* dest, size_t capacity, std::shared_ptr<cHpiIdrArea> area) = 0;
};

class cIdrOemRecordDefaultParser : public cIdrOemRecordParser {
 public:
  void ParseRecordFields(std::shared_ptr<cHpiIdrArea> area, const uint8_t* record, size_t size) override;
  size_t UpdateAreaFields(uint8_t* dest, size_t capacity, std::shared_ptr<cHpiIdrArea> area) override;
};

// Registered for the maker's own OEM records: manufacturer ID
// AMB_MANUFACTURER_ID (common/SaHpi.h), record ID 0x80.
class cIdrQuendaCalibrationParametersParser : public cIdrOemRecordParser {
 public:
  static constexpr uint8_t kRecordId = 0x80;
  void ParseRecordFields(std::shared_ptr<cHpiIdrArea> area, const uint8_t* record, size_t size) override;
  size_t UpdateAreaFields(uint8_t* dest, size_t capacity, std::shared_ptr<cHpiIdrArea> area) override;
};

// Base of parsers of non-OEM multirecords (framing without the OEM size check).
class cIdrMultirecordParser : public cHpiDataParser {
 public:
  SaErrorT Parse(cHpiIdrFruInfo* info, size_t offset) override;
  SaErrorT VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field, bool adding) override;
  SaErrorT Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) override;
  virtual void ParseRecordFields(std::shared_ptr<cHpiIdrArea> area, const uint8_t* record, size_t size) = 0;
  virtual size_t UpdateAreaFields(uint8_t* dest, size_t capacity, std::shared_ptr<cHpiIdrArea> area) = 0;
};

// Registry. Area parsers: kind = area type (0xB0..0xB3), manufacturer and
// record ID 0. OEM record parsers: kind 0xC0.
void RegisterDataParser(cHpiDataParser* parser, uint32_t kind, uint32_t manufacturer_id, uint8_t record_id);
cHpiDataParser* FindDataParser(uint64_t key);
cHpiDataParser* FindOemRecordParser(uint32_t kind, uint32_t manufacturer_id, uint8_t record_id);
uint64_t IdrParserKey(uint32_t kind, uint32_t manufacturer_id, uint8_t record_id);

// The common-header parser every inventory starts with (null: none).
cHpiDataParser* IdrGlobalParser();
void SetIdrGlobalParser(cHpiDataParser* parser);
