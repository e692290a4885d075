/*
 * Turns the "fru" object of a board description into the bytes of an IPMI FRU image and lays them
 * into the simulated board's files. Parsing checks the keys, gathers the content and builds the
 * image once as a trial; laying it out builds it again from the same content and writes only where
 * nothing was written before. Each area is finished with its own length and checksums before the
 * common header gets its offset. Failures come back as false with an optional text, and the parser
 * and the builder fill their output only on success.
 */
#include "sim/sim_fru_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/SaHpi.h"
#include "sim/sim_board.h"

namespace amb::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Language code written as the third byte of both info areas.
constexpr uint8_t kEnglish = 25;
constexpr size_t kMaxText = 63;    // 6-bit length of an 8-bit ASCII field
constexpr size_t kMaxArea = 255 * 8;

// The byte that makes `b` (from `from`) sum to zero.
uint8_t ZeroSum(const Bytes& b, size_t from = 0) {
  unsigned s = 0;
  for (size_t i = from; i < b.size(); ++i) s += b[i];
  // Only the low byte of the sum matters: a sum of 0x1F0 gives 0x10, and together they make 0x200,
  // whose low byte is zero.
  return static_cast<uint8_t>(-s);
}

// Appends one field as a type/length byte and the text. The top two bits (0xC0) mark 8-bit text
// and the low six hold the length, so a text of 4 bytes starts with 0xC4. An empty text still adds
// its 0xC0 byte, because a reader knows the fields only by their order.
bool AddText(Bytes& area, const std::string& text, const char* name, std::string* error) {
  if (text.size() > kMaxText) {
    if (error) *error = std::string("FRU field \"") + name + "\" is longer than 63 bytes";
    return false;
  }
  area.push_back(static_cast<uint8_t>(0xC0 | text.size()));
  area.insert(area.end(), text.begin(), text.end());
  return true;
}

// Closes an info area: end marker, padding to 8 bytes, length byte, checksum.
bool CloseArea(Bytes& area, const char* name, std::string* error) {
  area.push_back(0xC1);
  // Rounds up with one byte reserved for the checksum. A product area with seven empty texts has 3
  // + 7 bytes, 11 with the end marker, and (11 + 1 + 7) / 8 * 8 gives 16.
  const size_t size = (area.size() + 1 + 7) / 8 * 8;
  if (size > kMaxArea) {
    if (error) *error = std::string("FRU ") + name + " area is too large";
    return false;
  }
  // The padding and the length byte, which counts units of 8 bytes, must be in place before the
  // sum is taken, as the checksum covers both.
  area.resize(size - 1, 0);
  area[1] = static_cast<uint8_t>(size / 8);
  area.push_back(ZeroSum(area));
  return true;
}

// Builds the board info area: version, length (filled in by CloseArea), language, the
// manufacturing time in 3 bytes with the lowest first, then the texts. The serial number stands
// before the part number here, unlike in the product area, and the order must stay as it is.
bool BoardArea(const FruBoardArea& b, Bytes* out, std::string* error) {
  Bytes a{1, 0, kEnglish, static_cast<uint8_t>(b.mfg_minutes), static_cast<uint8_t>(b.mfg_minutes >> 8),
          static_cast<uint8_t>(b.mfg_minutes >> 16)};
  // The casts above drop the bits over 24, so a larger value is refused here before anything
  // reaches the caller.
  if (b.mfg_minutes > 0xFFFFFF) {
    if (error) *error = "FRU board \"mfg_minutes\" does not fit 3 bytes";
    return false;
  }
  if (!AddText(a, b.manufacturer, "manufacturer", error) || !AddText(a, b.product_name, "product_name", error) ||
      !AddText(a, b.serial_number, "serial_number", error) || !AddText(a, b.part_number, "part_number", error) ||
      !AddText(a, b.fru_file_id, "fru_file_id", error) || !CloseArea(a, "board", error))
    return false;
  *out = std::move(a);
  return true;
}

// Same layout as the board area but without a time, and with the fields in the product area's own
// order: part number and version come before the serial number.
bool ProductArea(const FruProductArea& p, Bytes* out, std::string* error) {
  Bytes a{1, 0, kEnglish};
  if (!AddText(a, p.manufacturer, "manufacturer", error) || !AddText(a, p.product_name, "product_name", error) ||
      !AddText(a, p.part_number, "part_number", error) || !AddText(a, p.version, "version", error) ||
      !AddText(a, p.serial_number, "serial_number", error) || !AddText(a, p.asset_tag, "asset_tag", error) ||
      !AddText(a, p.fru_file_id, "fru_file_id", error) || !CloseArea(a, "product", error))
    return false;
  *out = std::move(a);
  return true;
}

// Joins the records, each behind its 5-byte header. An empty list succeeds with no bytes, which
// makes BuildFruImage leave the header slot at 0.
bool MultiRecordArea(const std::vector<FruMultiRecord>& records, Bytes* out, std::string* error) {
  Bytes a;
  for (size_t i = 0; i < records.size(); ++i) {
    const FruMultiRecord& r = records[i];
    if (r.data.size() > 255 || r.format > 0x0F) {
      if (error) *error = "FRU multirecord " + std::to_string(i) + " is too large or has a bad format";
      return false;
    }
    const bool last = i + 1 == records.size();
    // The data checksum is part of the header, so it is computed first. A single record of type
    // 0xC0, format 2 and data 01 02 gets C0 82 02 FD; these sum to 0x241, so the header checksum
    // is BF.
    Bytes h{r.type, static_cast<uint8_t>((last ? 0x80 : 0x00) | r.format), static_cast<uint8_t>(r.data.size()),
            ZeroSum(r.data), 0};
    h[4] = static_cast<uint8_t>(-(h[0] + h[1] + h[2] + h[3]));
    a.insert(a.end(), h.begin(), h.end());
    a.insert(a.end(), r.data.begin(), r.data.end());
  }
  *out = std::move(a);
  return true;
}

// An absent key counts as success and leaves `out` as it was, so the field stays empty in the
// image.
bool GetText(const nlohmann::json& obj, const char* area, const char* key, std::string* out, std::string* error) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_string()) {
    if (error) *error = std::string("\"fru\" ") + area + " \"" + key + "\" is not a text";
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

// Returns null both for an absent area and for one of the wrong type. Only `bad` tells them apart,
// so a caller has to test it after a null. The pointer refers into `fru` and lives no longer than
// that object.
const nlohmann::json* AreaObject(const nlohmann::json& fru, const char* area, std::string* error, bool* bad) {
  auto it = fru.find(area);
  if (it == fru.end()) return nullptr;
  if (!it->is_object()) {
    if (error) *error = std::string("\"fru\" \"") + area + "\" is not an object";
    *bad = true;
    return nullptr;
  }
  return &*it;
}

// The maker's OEM records: "oem_records": [{"id": "0x40", "version": 1,
// "data": "A0 A0 00 ..."}]. A record longer than one multirecord holds goes
// on in further multirecords of the same id, as the controller reads them.
bool AddOemRecords(const nlohmann::json& fru, std::vector<FruMultiRecord>* out, std::string* error) {
  auto it = fru.find("oem_records");
  if (it == fru.end()) return true;
  if (!it->is_array()) {
    if (error) *error = "\"fru\" \"oem_records\" is not a list";
    return false;
  }
  constexpr size_t kMaxData = 255 - 5;  // manufacturer ID, record ID and version come first
  for (const auto& r : *it) {
    long long id = 0, version = 0;
    const std::string where = "\"fru\" OEM record " + std::to_string(out->size());
    // The order of the tests matters: `r` is const, and reading a missing key of a const JSON
    // object with [] is not allowed, so contains() goes first.
    if (!r.is_object() || !r.contains("id") || !DescriptionNumber(r["id"], &id) || id < 0 || id > 255 ||
        !r.contains("version") || !DescriptionNumber(r["version"], &version) || version < 0 || version > 255 ||
        !r.contains("data")) {
      if (error) *error = where + " needs \"id\", \"version\" and \"data\"";
      return false;
    }
    // "data": one text, or a list of texts that follow each other.
    std::string hex;
    const nlohmann::json& texts = r["data"];
    // A single text is wrapped in a list so that one loop serves both forms.
    for (const auto& t : texts.is_array() ? texts : nlohmann::json::array({texts})) {
      if (!t.is_string()) {
        if (error) *error = where + " \"data\" is not a text";
        return false;
      }
      // The blank keeps neighbouring texts apart, so a byte pair cannot be split across two of
      // them: "A" followed by "0" is refused.
      hex += t.get<std::string>() + " ";
    }
    Bytes data;
    if (!ParseHexBytes(hex, &data)) {
      if (error) *error = where + " \"data\" is not hexadecimal byte pairs";
      return false;
    }
    size_t at = 0;
    // 600 data bytes become records of 250, 250 and 100, each repeating the ID and version. The
    // test comes last so that empty data still gives one record.
    do {
      const size_t n = std::min(data.size() - at, kMaxData);
      Bytes payload{static_cast<uint8_t>(id), static_cast<uint8_t>(version)};
      payload.insert(payload.end(), data.begin() + at, data.begin() + at + n);
      out->push_back(FruMultiRecord{0xC0, 2, FruOemRecordData(AMB_MANUFACTURER_ID, payload)});
      at += n;
    } while (at < data.size());
  }
  return true;
}

}  // namespace

// Blanks may stand between pairs but not inside one: "A0 0F" and "A00F" both give two bytes, while
// "A 0", a tab or a lone last digit fails. On failure `out` keeps the bytes read so far. An empty
// text gives no bytes and succeeds.
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>* out) {
  out->clear();
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    // Both digits are checked first because std::stoi would throw on some other characters and
    // skip a leading blank or sign on others.
    if (i + 1 >= hex.size() || !isxdigit(static_cast<unsigned char>(hex[i])) ||
        !isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
      return false;
    }
    out->push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return true;
}

// Only the low 24 bits of the ID are kept: 0x012345 is written as 45 23 01.
std::vector<uint8_t> FruOemRecordData(uint32_t manufacturer_id, const std::vector<uint8_t>& payload) {
  Bytes d{static_cast<uint8_t>(manufacturer_id), static_cast<uint8_t>(manufacturer_id >> 8),
          static_cast<uint8_t>(manufacturer_id >> 16)};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// Builds the areas first and the header around them, since the offsets depend on their sizes.
// Content without any area gives just the 8 header bytes: 01, six zeros and the checksum FF.
bool BuildFruImage(const FruImageContent& content, std::vector<uint8_t>* out, std::string* error) {
  Bytes board, product, multi;
  if (content.board && !BoardArea(*content.board, &board, error)) return false;
  if (content.product && !ProductArea(*content.product, &product, error)) return false;
  if (!MultiRecordArea(content.multirecords, &multi, error)) return false;
  Bytes image(8, 0);
  image[0] = 1;
  // Header slots: internal use, chassis, board, product, multirecord.
  const std::pair<int, const Bytes*> areas[] = {{3, &board}, {4, &product}, {5, &multi}};
  // An absent area keeps offset 0 in its slot. With a 16-byte board area at byte 8, slot 3 holds 1
  // and the product area follows at byte 24, so slot 4 holds 3.
  for (const auto& [slot, bytes] : areas) {
    if (bytes->empty()) continue;
    while (image.size() % 8) image.push_back(0);
    // Offsets are one byte in units of 8, so no area can start beyond byte 2040.
    if (image.size() / 8 > 255) {
      if (error) *error = "FRU image is too large";
      return false;
    }
    image[slot] = static_cast<uint8_t>(image.size() / 8);
    image.insert(image.end(), bytes->begin(), bytes->end());
  }
  image[7] = 0;
  // The header checksum covers the seven bytes before it, so the slots must be final by now.
  image[7] = ZeroSum(Bytes(image.begin(), image.begin() + 7));
  *out = std::move(image);
  return true;
}

// Collects everything in a local placement, so `out` is unchanged when a key is refused. All keys
// are optional; an empty object describes a bare header at offset 0.
bool ParseFruImageDescription(const nlohmann::json& fru, FruImagePlacement* out, std::string* error) {
  if (!fru.is_object()) {
    if (error) *error = "\"fru\" is not an object";
    return false;
  }
  FruImagePlacement p;
  if (auto it = fru.find("offset"); it != fru.end()) {
    long long v = 0;
    if (!DescriptionNumber(*it, &v) || v < 0 || v > (1 << 20)) {
      if (error) *error = "bad \"fru\" \"offset\"";
      return false;
    }
    p.offset = static_cast<uint32_t>(v);
  }
  if (auto it = fru.find("system_file"); it != fru.end()) {
    if (!it->is_boolean()) {
      if (error) *error = "\"fru\" \"system_file\" is not true or false";
      return false;
    }
    p.system_file = it->get<bool>();
  }
  bool bad = false;
  if (const nlohmann::json* b = AreaObject(fru, "board", error, &bad)) {
    FruBoardArea a;
    long long minutes = 0;
    // The limit is the largest value that fits the area's 3 bytes. Without the key the time stays
    // 0.
    if (auto it = b->find("mfg_minutes"); it != b->end() && (!DescriptionNumber(*it, &minutes) || minutes < 0 ||
                                                            minutes > 0xFFFFFF)) {
      if (error) *error = "bad \"fru\" board \"mfg_minutes\"";
      return false;
    }
    a.mfg_minutes = static_cast<uint32_t>(minutes);
    if (!GetText(*b, "board", "manufacturer", &a.manufacturer, error) ||
        !GetText(*b, "board", "product_name", &a.product_name, error) ||
        !GetText(*b, "board", "serial_number", &a.serial_number, error) ||
        !GetText(*b, "board", "part_number", &a.part_number, error) ||
        !GetText(*b, "board", "fru_file_id", &a.fru_file_id, error))
      return false;
    p.content.board = std::move(a);
  }
  // A null area may also mean a wrong type, whose error text is already set.
  if (bad) return false;
  if (const nlohmann::json* pr = AreaObject(fru, "product", error, &bad)) {
    FruProductArea a;
    if (!GetText(*pr, "product", "manufacturer", &a.manufacturer, error) ||
        !GetText(*pr, "product", "product_name", &a.product_name, error) ||
        !GetText(*pr, "product", "part_number", &a.part_number, error) ||
        !GetText(*pr, "product", "version", &a.version, error) ||
        !GetText(*pr, "product", "serial_number", &a.serial_number, error) ||
        !GetText(*pr, "product", "asset_tag", &a.asset_tag, error) ||
        !GetText(*pr, "product", "fru_file_id", &a.fru_file_id, error))
      return false;
    p.content.product = std::move(a);
  }
  if (bad) return false;
  if (!AddOemRecords(fru, &p.content.multirecords, error)) return false;
  // The image is built once here so that a text too long for its field is
  // reported with the description, not when the tree is laid out.
  std::vector<uint8_t> probe;
  if (!BuildFruImage(p.content, &probe, error)) return false;
  *out = std::move(p);
  return true;
}

// Serves two targets that are judged separately: the EEPROM file by its bytes, the system file by
// its existence. Running it again therefore keeps what either already holds.
bool LayFruImage(const std::string& root, const std::string& image_path, const FruImagePlacement& placement,
                 std::string* error) {
  Bytes image;
  if (!BuildFruImage(placement.content, &image, error)) return false;
  // Opened without O_CREAT, so the EEPROM file must exist beforehand.
  const int fd = ::open(image_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = image_path + ": cannot open";
    return false;
  }
  Bytes current(image.size(), 0);
  // Compares exactly the range the image would cover. One byte other than 0xFF, or a read that
  // returns fewer bytes, makes it count as not blank.
  const ssize_t got = ::pread(fd, current.data(), current.size(), placement.offset);
  bool blank = got == static_cast<ssize_t>(current.size());
  for (uint8_t b : current) blank = blank && b == 0xFF;
  // The write happens only for a blank range; a range already in use is a success with nothing
  // written.
  const bool ok = !blank || ::pwrite(fd, image.data(), image.size(), placement.offset) ==
                                static_cast<ssize_t>(image.size());
  ::close(fd);
  if (!ok) {
    if (error) *error = image_path + ": cannot write the FRU image";
    return false;
  }
  if (!placement.system_file) return true;
  // This file gets the image from its first byte; the placement's offset applies to the EEPROM
  // only.
  const std::filesystem::path file = std::filesystem::path(root) / "var/nvdata/system_fru_info";
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return true;
  // Written under another name and renamed when complete. A partial file under the final name
  // would pass the existence test next time and stay.
  const std::string tmp = file.string() + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  bool written = f != nullptr && fwrite(image.data(), 1, image.size(), f) == image.size();
  // fclose stands first so that the file is closed even after a failed write; its result counts
  // because buffered bytes may be written only then.
  if (f != nullptr) written = fclose(f) == 0 && written;
  if (!written || std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::remove(tmp.c_str());
    if (error) *error = file.string() + ": cannot write";
    return false;
  }
  return true;
}

}  // namespace amb::sim
