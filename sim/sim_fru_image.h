// FRU images of the simulated board: the bytes an IPMI FRU EEPROM holds
// (common header version 1, board info area, product info area, multirecord
// area), with valid checksums, from a content description.
//
// A board description names them with the "fru" key of an EEPROM device
// (sim/README.md):
//
//   "fru": {"offset": "0x4000", "system_file": true,
//           "board":   {"manufacturer": "...", "product_name": "...", "serial_number": "...",
//                       "part_number": "...", "fru_file_id": "...", "mfg_minutes": 0},
//           "product": {"manufacturer": "...", "product_name": "...", "part_number": "...",
//                       "version": "...", "serial_number": "...", "asset_tag": "...",
//                       "fru_file_id": "..."}}
//
// Texts are 8-bit ASCII fields of at most 63 bytes. Multirecords are part of
// the content (`FruImageContent::multirecords`); the description parser is
// the one place that reads new keys for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace amb::sim {

// One record of the multirecord area. The builder writes the 5-byte header
// (type, end-of-list flag with `format`, length, data and header checksums).
struct FruMultiRecord {
  uint8_t type = 0xC0;        // record type ID; 0xC0-0xFF are OEM records
  uint8_t format = 2;         // record format version
  std::vector<uint8_t> data;  // at most 255 bytes
};

// "A0 A0 00": hexadecimal byte pairs, blanks between them allowed.
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>* out);

// The data of an OEM record: the 3-byte manufacturer ID (least significant
// byte first), then `payload`.
std::vector<uint8_t> FruOemRecordData(uint32_t manufacturer_id, const std::vector<uint8_t>& payload);

struct FruBoardArea {
  uint32_t mfg_minutes = 0;  // manufacturing time: minutes since 1996-01-01 00:00 (0 = unspecified)
  std::string manufacturer;
  std::string product_name;
  std::string serial_number;
  std::string part_number;
  std::string fru_file_id;
};

struct FruProductArea {
  std::string manufacturer;
  std::string product_name;
  std::string part_number;
  std::string version;
  std::string serial_number;
  std::string asset_tag;
  std::string fru_file_id;
};

struct FruImageContent {
  std::optional<FruBoardArea> board;
  std::optional<FruProductArea> product;
  std::vector<FruMultiRecord> multirecords;  // in image order; the last one carries end-of-list
};

// The image: common header, then the board, product and multirecord areas
// (those present) one after the other. False with `error` when a text or a
// record does not fit its field.
bool BuildFruImage(const FruImageContent& content, std::vector<uint8_t>* out, std::string* error);

// Where a board description puts an image.
struct FruImagePlacement {
  uint32_t offset = 0;       // byte offset in the EEPROM
  bool system_file = false;  // also the root's system FRU file (/var/nvdata/system_fru_info)
  FruImageContent content;
};

// Reads a device's "fru" object. False with `error` on a bad one.
bool ParseFruImageDescription(const nlohmann::json& fru, FruImagePlacement* out, std::string* error);

// Writes the placement's image into the EEPROM image file `image_path` when
// the bytes it covers are blank (all 0xFF: a new image, or one never
// written there), and, for a system file, as "<root>/var/nvdata/system_fru_info"
// when that file does not exist yet. What the controller wrote back stays.
bool LayFruImage(const std::string& root, const std::string& image_path, const FruImagePlacement& placement,
                 std::string* error);

}  // namespace amb::sim
