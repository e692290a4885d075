/*
 * Turns the raw bytes of a FRU inventory store into areas and fields, and writes edited fields
 * back with fresh checksums. The common header parser drives reading: it checks the header, looks
 * up a parser for each area or OEM record in a shared registry, and hands it the byte offset.
 * Board and product areas share one table-driven parse, verify and update path, and chassis areas
 * use its parse step. Records have a similar path that keeps their stored length. Updates read the
 * stored header again and build the complete result in memory before a single write. The registry
 * has its own mutex, which is released before a parser runs.
 */
#include "controller/core/inventory/fru_parsers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "common/eal_log.h"
#include "controller/core/inventory/fru_text.h"

namespace {

// Type/length byte that closes a field list. It would otherwise mean 8-bit text of length one, so
// such a text needs a different stored form.
constexpr uint8_t kEndOfFields = 0xC1;

// Provider read at a byte offset of the FRU data; -1 when the offset does
// not fit the provider's 32-bit offsets.
int32_t ReadAt(cHpiIdrFruInfo* info, uint8_t* buf, size_t offset, size_t length) {
  // The length is capped at INT32_MAX because the result is a signed 32-bit byte count, with
  // negative values left for failure.
  if (offset > UINT32_MAX || length > INT32_MAX) return -1;
  return info->ReadData(buf, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
}

int32_t WriteAt(cHpiIdrFruInfo* info, const uint8_t* buf, size_t offset, size_t length) {
  if (offset > UINT32_MAX || length > INT32_MAX) return -1;
  return info->WriteData(buf, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
}

// Byte sum modulo 256. A block that includes its correct checksum byte sums to 0, which is how
// both checking and generating work here.
uint8_t Sum(const uint8_t* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

SaHpiTextBufferT Binary(const uint8_t* p, size_t n) {
  SaHpiTextBufferT t{};
  TextBufferSet(&t, SAHPI_TL_TYPE_BINARY, 0, n, p);
  return t;
}

std::shared_ptr<cHpiIdrField> NewField(SaHpiIdrFieldTypeT type, const SaHpiTextBufferT& text) {
  return std::make_shared<cHpiIdrField>(type, true, text);
}

// ---------------------------------------------------------------------------
// Chassis, board and product info areas
// ---------------------------------------------------------------------------
struct InfoAreaKind {
  // Class name put in front of log messages, since the three kinds share the same functions.
  const char* cls;
  SaHpiIdrAreaTypeT type;
  size_t min_bytes;    // shortest area accepted
  size_t header;       // fixed bytes before the first field
  // For board and product this is the header plus two bytes, the end marker and the checksum: 6 +
  // 2 = 8 and 3 + 2 = 5.
  size_t verify_fixed; // fixed bytes counted by the quick room check
  // Listed in stored order. Parsing assigns types by position and updating matches stored fields
  // by position, so reordering this list would relabel data.
  std::vector<SaHpiIdrFieldTypeT> fixed;
  std::vector<SaHpiIdrFieldTypeT> english;  // fixed fields read as English
  // True when custom fields are decoded as English instead of in the area's own language.
  bool custom_english;
};

// Everything in a chassis area is read as English, because byte 2 holds the chassis type where the
// other kinds hold a language code. The room check value is 0 since chassis updates are refused.
const InfoAreaKind& ChassisKind() {
  static const InfoAreaKind k{"cIdrChassisInfoParser",
                              SAHPI_IDR_AREATYPE_CHASSIS_INFO,
                              8,
                              3,
                              0,
                              {SAHPI_IDR_FIELDTYPE_PART_NUMBER, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER},
                              {SAHPI_IDR_FIELDTYPE_PART_NUMBER, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER},
                              true};
  return k;
}

// The six header bytes include the three-byte manufacturing time at offsets 3 to 5, which is why
// this header is longer than the other two.
const InfoAreaKind& BoardKind() {
  static const InfoAreaKind k{"cIdrBoardInfoParser",
                              SAHPI_IDR_AREATYPE_BOARD_INFO,
                              16,
                              6,
                              8,
                              {SAHPI_IDR_FIELDTYPE_MANUFACTURER, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME,
                               SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, SAHPI_IDR_FIELDTYPE_PART_NUMBER,
                               SAHPI_IDR_FIELDTYPE_FILE_ID},
                              {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, SAHPI_IDR_FIELDTYPE_FILE_ID},
                              false};
  return k;
}

const InfoAreaKind& ProductKind() {
  static const InfoAreaKind k{"cIdrProductInfoParser",
                              SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                              16,
                              3,
                              5,
                              {SAHPI_IDR_FIELDTYPE_MANUFACTURER, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME,
                               SAHPI_IDR_FIELDTYPE_PART_NUMBER, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
                               SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, SAHPI_IDR_FIELDTYPE_ASSET_TAG,
                               SAHPI_IDR_FIELDTYPE_FILE_ID},
                              {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER},
                              false};
  return k;
}

// Reads one area into a buffer, adds its header values as fields, then walks the fixed fields and
// any custom ones. The area is handed to the FRU info at the very end, so a failure on the way
// leaves nothing half-added.
SaErrorT ParseInfoArea(cHpiDataParser* self, const InfoAreaKind& k, cHpiIdrFruInfo* info, size_t offset) {
  uint8_t head[2];
  if (ReadAt(info, head, offset, 2) != 2) return SA_ERR_HPI_INVALID_DATA;
  // The second byte gives the area length in units of 8 bytes: a value of 4 means 32 bytes.
  std::vector<uint8_t> buf(static_cast<size_t>(head[1]) * 8);
  int32_t got = buf.empty() ? 0 : ReadAt(info, buf.data(), offset, buf.size());
  // A read shorter than the stated length is accepted down to min_bytes. That minimum also keeps
  // the fixed header accesses below in range, up to buf[5] for a board. A stated length of 0 ends
  // here as well.
  if (got < 0 || static_cast<size_t>(got) < k.min_bytes) return SA_ERR_HPI_INVALID_DATA;
  // Field bounds follow the bytes actually read, not the length the area claims.
  const size_t end = static_cast<size_t>(got);

  auto area = std::make_shared<cHpiIdrArea>(k.type, true, self, static_cast<uint32_t>(offset), static_cast<uint32_t>(end));
  SaHpiLanguageT language = SAHPI_LANG_ENGLISH;
  SaHpiTextBufferT text{};
  if (k.type == SAHPI_IDR_AREATYPE_CHASSIS_INFO) {
    const int code = buf[2];
    // A code without a name is shown in hexadecimal, so 42 becomes "2Ah".
    if (const char* name = ChassisTypeName(code))
      TextBufferSetString(&text, name);
    else
      TextBufferPrintf(&text, "%02Xh", code);
    area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CHASSIS_TYPE, text));
  } else {
    language = buf[2];
  }
  if (k.type == SAHPI_IDR_AREATYPE_BOARD_INFO) {
    // Minutes are stored low byte first: 10 27 00 (hex) gives 0x002710, or 10000 minutes.
    const uint32_t minutes = buf[3] | (buf[4] << 8) | (buf[5] << 16);
    char when[20];
    FruTimeToText(FruMinutesToTime(minutes), when);
    TextBufferSetString(&text, when);
    // This field comes from the fixed header and has no type/length byte, so the verify and update
    // steps treat it separately.
    area->AddField(NewField(SAHPI_IDR_FIELDTYPE_MFG_DATETIME, text));
  }

  size_t pos = k.header;
  bool ended = false;  // an end marker in place of a fixed field
  for (SaHpiIdrFieldTypeT type : k.fixed) {
    const bool english = std::find(k.english.begin(), k.english.end(), type) != k.english.end();
    const SaHpiLanguageT lang = english ? SAHPI_LANG_ENGLISH : language;
    // Once the end marker is met the flag stays set, so the remaining fixed fields are added empty
    // and the custom loop is skipped. A board that stores two fields and then the marker still
    // gets all five fixed fields, the last three empty.
    if (!ended && pos < end && buf[pos] == kEndOfFields) ended = true;
    if (ended) {
      // The area lists fewer fields than it should: the rest are empty.
      TextBufferSet(&text, SAHPI_TL_TYPE_TEXT, lang, 0, nullptr);
      area->AddField(NewField(type, text));
      continue;
    }
    // The low six bits of the type/length byte are the data length. With end at 64, a byte of 0xC5
    // at position 60 needs 60 + 1 + 5 = 66 and is refused. Running out of bytes without an end
    // marker fails too, and the whole area is dropped.
    if (pos >= end || pos + 1 + (buf[pos] & 0x3F) > end) {
      eal_log(1, "HPI: %s::Parse: field is not valid. Field type %d\n", k.cls, static_cast<int>(type));
      return SA_ERR_HPI_INVALID_DATA;
    }
    FruFieldDecode(&text, buf[pos], &buf[pos + 1], lang);
    area->AddField(NewField(type, text));
    // Steps over the type/length byte and its data, so 0xC5 moves on by 6.
    pos += 1 + (buf[pos] & 0x3F);
  }
  const SaHpiLanguageT custom_lang = k.custom_english ? SAHPI_LANG_ENGLISH : language;
  // Custom fields run up to the end marker or the end of the data. Unlike a bad fixed field, a bad
  // custom field stops the loop but keeps the area and the fields found so far.
  while (!ended && pos < end && buf[pos] != kEndOfFields) {
    if (pos + 1 + (buf[pos] & 0x3F) > end) {
      eal_log(1, "HPI: %s::Parse: oem field is not valid. Field offset %lu\n", k.cls, static_cast<unsigned long>(pos));
      break;
    }
    FruFieldDecode(&text, buf[pos], &buf[pos + 1], custom_lang);
    area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, text));
    pos += 1 + (buf[pos] & 0x3F);
  }
  info->AddArea(area);
  return SA_OK;
}

// Such a text takes two data bytes when stored, because a length of one would produce the end
// marker. The room check has to count the extra byte.
bool IsText1(const SaHpiTextBufferT& t) { return t.DataType == SAHPI_TL_TYPE_TEXT && t.DataLength == 1; }

// Tests a proposed field change without touching the store. Passing does not guarantee that the
// write will fit: UpdateInfoArea does the exact byte count and can still report that there is no
// space.
SaErrorT VerifyInfoArea(const InfoAreaKind& k, const std::shared_ptr<cHpiIdrArea>& area, const SaHpiIdrFieldT& field,
                        bool adding) {
  if (!area) return SA_ERR_HPI_INVALID_DATA;
  const bool board = k.type == SAHPI_IDR_AREATYPE_BOARD_INFO;
  uint32_t id = field.FieldId;
  // When adding, the test is that the area already holds a custom field with this id. Its length
  // is examined later, during the update.
  if (adding) return area->FindField(SAHPI_IDR_FIELDTYPE_CUSTOM, &id) ? SA_OK : SA_ERR_HPI_INVALID_DATA;
  // The stored length has six bits, so 63 bytes is the largest field.
  if (field.Field.DataLength > 63) {
    eal_log(4, "%s::VerifyAreaUpdate: field too long: %d bytes\n", k.cls, field.Field.DataLength);
    return SA_ERR_HPI_INVALID_DATA;
  }
  // The board time lives in the fixed header, which the update copies back unchanged, so an edit
  // to it could not be stored.
  if (board && field.Type == SAHPI_IDR_FIELDTYPE_MFG_DATETIME) return SA_ERR_HPI_INVALID_DATA;
  auto old = area->FindField(kIdrAnyField, &id);
  if (!old) {
    eal_log(4, "%s::VerifyAreaUpdate: field %d not found\n", k.cls, static_cast<int>(field.FieldId));
    return SA_ERR_HPI_INVALID_DATA;
  }
  if (field.Field.DataLength > old->m_text.DataLength) {
    // Growth counts stored bytes, including the padding of one-character texts. Going from empty
    // to one character is 1 + 1 = 2 bytes, while going from one character to two is 1 - 1 = 0
    // because the padding byte becomes the second character.
    long growth = static_cast<long>(field.Field.DataLength) - old->m_text.DataLength;
    if (IsText1(field.Field)) ++growth;
    if (IsText1(old->m_text)) --growth;
    if (growth != 0) {
      // Counts the one-character texts in the area, each of which needs one padding byte that its
      // DataLength does not show.
      long singles = 0;
      const uint32_t n = static_cast<uint32_t>(area->m_fields.size());
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t fid = i;
        auto f = area->FindField(kIdrAnyField, &fid);
        if (!f) {
          eal_log(1, "%s::VerifyAreaUpdate: field #%d not found\n", k.cls, static_cast<int>(i));
          continue;
        }
        // The time occupies header bytes already covered by verify_fixed.
        if (board && f->m_type == SAHPI_IDR_FIELDTYPE_MFG_DATETIME) continue;
        if (IsText1(f->m_text)) ++singles;
      }
      if (static_cast<long>(area->m_length) < growth + static_cast<long>(k.verify_fixed) + singles)
        return SA_ERR_HPI_INVALID_DATA;
    }
  }
  return SA_OK;
}

// Type/length byte and data of the fields stored in an area, in stored
// order, from the first field up to the end marker.
std::vector<std::vector<uint8_t>> StoredFields(const std::vector<uint8_t>& area, size_t header) {
  std::vector<std::vector<uint8_t>> fields;
  size_t pos = header;
  while (pos < area.size() && area[pos] != kEndOfFields) {
    const size_t count = 1 + (area[pos] & 0x3F);
    // A field that runs past the area ends the list. Fields after that point have no stored bytes
    // to reuse and are encoded afresh.
    if (pos + count > area.size()) break;
    fields.emplace_back(area.begin() + static_cast<long>(pos), area.begin() + static_cast<long>(pos + count));
    pos += count;
  }
  return fields;
}

// The language counts as well as the bytes, so a field whose language alone was changed is not
// taken as unchanged.
bool SameText(const SaHpiTextBufferT& a, const SaHpiTextBufferT& b) {
  return a.DataType == b.DataType && a.Language == b.Language && a.DataLength == b.DataLength &&
         memcmp(a.Data, b.Data, a.DataLength) == 0;
}

// Encodes one field in the FRU type of its text: 8-bit text and Unicode as
// 8-bit fields, BCD plus and 6-bit ASCII packed, everything else binary. A
// BCD plus or 6-bit text holding a character that the packing cannot carry
// is stored as an 8-bit field, so no character is lost. Returns the bytes
// (type/length byte first).
size_t EncodeField(const SaHpiTextBufferT& t, uint8_t* out /* 1 + 63 + 1 bytes */) {
  // Callers must have limited the length to 63: the output buffer and the six-bit length field
  // both depend on it.
  const int n = t.DataLength;
  if ((t.DataType == SAHPI_TL_TYPE_BCDPLUS || t.DataType == SAHPI_TL_TYPE_ASCII6) && n > 0) {
    const int type = t.DataType == SAHPI_TL_TYPE_BCDPLUS ? 1 : 2;
    uint8_t packed[63];
    uint8_t tl = 0;
    if (FruFieldEncode(&t, type, packed, sizeof packed, &tl) == 1) {
      // Decodes the packed bytes again to prove that they give back the same characters. The
      // decoded text may be longer, since packing fills whole bytes: three 6-bit characters take
      // 18 bits, stored as 3 bytes, which hold room for four. Comparing the first n characters
      // allows for that.
      SaHpiTextBufferT back{};
      FruFieldDecode(&back, tl, packed, SAHPI_LANG_ENGLISH);
      if (back.DataLength >= n && memcmp(back.Data, t.Data, n) == 0) {
        out[0] = tl;
        memcpy(out + 1, packed, tl & 0x3F);
        return 1 + (tl & 0x3F);
      }
    }
  }
  if (t.DataType == SAHPI_TL_TYPE_BINARY ||
      (t.DataType != SAHPI_TL_TYPE_TEXT && t.DataType != SAHPI_TL_TYPE_UNICODE &&
       t.DataType != SAHPI_TL_TYPE_BCDPLUS && t.DataType != SAHPI_TL_TYPE_ASCII6)) {
    // Binary has type code 0 in the top two bits, so the byte is just the length. A one-byte
    // binary field starts with 0x01 and cannot be mistaken for the end marker.
    out[0] = static_cast<uint8_t>(n);
    memcpy(out + 1, t.Data, n);
    return 1 + static_cast<size_t>(n);
  }
  if (n == 1) {
    // 0xC1 is the end marker: a one-character text is stored padded.
    out[0] = 0xC2;
    out[1] = t.Data[0];
    out[2] = 0;
    return 3;
  }
  // The type bits 11 mark 8-bit text: five characters give 0xC5, and an empty text gives 0xC0.
  out[0] = static_cast<uint8_t>(0xC0 | n);
  memcpy(out + 1, t.Data, n);
  return 1 + static_cast<size_t>(n);
}

// Rebuilds the whole area from its fields and writes it in one call. Every size and layout check
// comes before that write, so a refused update leaves the stored bytes as they were.
SaErrorT UpdateInfoArea(const InfoAreaKind& k, cHpiIdrFruInfo* info, const std::shared_ptr<cHpiIdrArea>& area) {
  if (!area || info == nullptr) return SA_ERR_HPI_INVALID_DATA;
  const bool board = k.type == SAHPI_IDR_AREATYPE_BOARD_INFO;
  const size_t offset = area->m_offset;
  uint8_t head[6];
  // The header is taken from the store and copied back as is, which preserves the stored length,
  // the language and, for a board, the manufacturing time.
  if (ReadAt(info, head, offset, k.header) != static_cast<int32_t>(k.header)) {
    eal_log(1, "%s::Update: failed to read record header at offset %zd\n", k.cls, static_cast<ssize_t>(offset));
    return SA_ERR_HPI_INVALID_DATA;
  }
  const size_t size = static_cast<size_t>(head[1]) * 8;
  // Beyond the header there must be room for at least the end marker and the checksum. This also
  // keeps the size - 2 below from wrapping around.
  if (size < k.header + 2) {
    eal_log(1, "%s::UpdateAreaFields: total length of all fields exceeds record length: %zd\n", k.cls,
            static_cast<ssize_t>(size));
    return SA_ERR_HPI_OUT_OF_SPACE;
  }
  // The area is rewritten whole at its stored length: that length must be
  // bytes that were there, and must end before the next area starts, or the
  // write would grow the store or overwrite the next area.
  uint8_t common[8];
  if (ReadAt(info, common, 0, sizeof common) != static_cast<int32_t>(sizeof common)) {
    eal_log(1, "%s::Update: failed to read the common header\n", k.cls);
    return SA_ERR_HPI_INVALID_DATA;
  }
  size_t limit = SIZE_MAX;
  // Bytes 1 to 5 of the common header give start offsets in units of 8 bytes, and the nearest
  // start after this area is its limit. An unused slot is 0 and is never greater than the offset.
  // For an area at 8 with the next one at 32, a size of 24 just fits and a size of 32 is refused.
  for (int slot = 1; slot <= 5; ++slot) {
    const size_t start = static_cast<size_t>(common[slot]) * 8;
    if (start > offset && start < limit) limit = start;
  }
  // The fields as they are stored now: a field whose text is unchanged is
  // written back with its stored bytes, so its encoding (BCD plus, 6-bit,
  // 8-bit in the area's language, padding) stays exactly as it was.
  std::vector<uint8_t> old(size, 0);
  std::vector<std::vector<uint8_t>> stored;
  if (ReadAt(info, old.data(), offset, size) != static_cast<int32_t>(size) || offset + size > limit) {
    eal_log(1, "%s::Update: the area length %zd at offset %zd overstates the stored bytes\n", k.cls,
            static_cast<ssize_t>(size), static_cast<ssize_t>(offset));
    return SA_ERR_HPI_INVALID_DATA;
  }
  stored = StoredFields(old, k.header);
  const SaHpiLanguageT language = k.type == SAHPI_IDR_AREATYPE_CHASSIS_INFO ? SAHPI_LANG_ENGLISH : head[2];

  std::vector<uint8_t> buf(size, 0);
  std::copy(head, head + k.header, buf.begin());
  size_t pos = k.header;
  size_t index = 0;  // position of the field in the stored list
  const uint32_t n = static_cast<uint32_t>(area->m_fields.size());
  for (uint32_t i = 0; i < n; ++i) {
    // FindField takes the id through a pointer, so it gets a copy and the loop counter stays
    // intact.
    uint32_t fid = i;
    auto f = area->FindField(kIdrAnyField, &fid);
    if (!f) {
      eal_log(1, "%s::UpdateAreaFields: field #%d not found\n", k.cls, static_cast<int>(i));
      continue;
    }
    // Skipped before the index advances, so the first field with a type/length byte lines up with
    // stored[0].
    if (board && f->m_type == SAHPI_IDR_FIELDTYPE_MFG_DATETIME) continue;
    const size_t at = index++;
    const SaHpiTextBufferT& t = f->m_text;
    if (t.DataLength > 63) {
      eal_log(1, "%s::UpdateAreaFields: field #%d has illegal length: %d\n", k.cls, static_cast<int>(i), t.DataLength);
      return SA_ERR_HPI_INVALID_DATA;
    }
    uint8_t bytes[1 + 63 + 1];
    size_t count = 0;
    if (at < stored.size()) {
      // Chooses the language just as ParseInfoArea does: by the fixed type at this position, or by
      // the custom setting after the fixed list. A different choice would make unchanged fields
      // look edited and re-encode them.
      bool english = k.custom_english;
      if (at < k.fixed.size()) english = std::find(k.english.begin(), k.english.end(), k.fixed[at]) != k.english.end();
      SaHpiTextBufferT was{};
      FruFieldDecode(&was, stored[at][0], stored[at].data() + 1, english ? SAHPI_LANG_ENGLISH : language);
      if (SameText(was, t)) {
        count = stored[at].size();
        std::copy(stored[at].begin(), stored[at].end(), bytes);
      }
    }
    // Zero means that no stored bytes were reused. A stored field has at least its type/length
    // byte, so its count cannot be zero.
    if (count == 0) count = EncodeField(t, bytes);
    // Keeps the last two bytes for the end marker and the checksum. In a 64-byte area at position
    // 60, a 2-byte field fits and ends at 62, but a 3-byte field would reach 63 and is refused.
    if (pos + count > size - 2) {
      eal_log(1, "%s::UpdateAreaFields: total length of all fields exceeds record length: %zd\n", k.cls,
              static_cast<ssize_t>(size));
      return SA_ERR_HPI_OUT_OF_SPACE;
    }
    std::copy(bytes, bytes + count, buf.begin() + static_cast<long>(pos));
    pos += count;
  }
  if (pos >= size - 1) {
    eal_log(1, "%s::UpdateAreaFields: total length of all fields exceeds record length: %zd\n", k.cls,
            static_cast<ssize_t>(size));
    return SA_ERR_HPI_OUT_OF_SPACE;
  }
  // The bytes between the marker and the checksum stay zero from the buffer's initial fill, so
  // remains of longer old fields are cleared.
  buf[pos] = kEndOfFields;
  // Calculated last, over everything before it, so that the area sums to 0. If the other bytes sum
  // to 0x30, the checksum is 0xD0.
  buf[size - 1] = static_cast<uint8_t>(-Sum(buf.data(), size - 1));
  const int32_t written = WriteAt(info, buf.data(), offset, size);
  if (written != static_cast<int32_t>(size)) {
    eal_log(1, "%s::Update: failed to write %zd bytes at offset %zd, result=%d\n", k.cls, static_cast<ssize_t>(size),
            static_cast<ssize_t>(offset), written);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Multirecords
// ---------------------------------------------------------------------------
// Reads and checks one record at `offset`. False (after logging) when it is
// unreadable, too short (OEM only) or its record checksum is wrong.
bool ReadRecord(cHpiIdrFruInfo* info, size_t offset, bool oem, std::vector<uint8_t>* record) {
  // The class name is used for logging; the oem flag also turns on the minimum length test below.
  const char* cls = oem ? "cIdrOemRecordDefaultParser" : "cIdrMultirecordParser";
  uint8_t hdr[5];
  if (ReadAt(info, hdr, offset, 5) != 5) {
    eal_log(1, "%s::Parse: failed to read record header at offset %zd\n", cls, static_cast<ssize_t>(offset));
    return false;
  }
  const int len = hdr[2];
  // An OEM body starts with three manufacturer bytes, a record id and one more byte, which
  // AddOemFields splits off as separate fields.
  if (oem && len < 5) {
    eal_log(1, "%s::Parse: incorrect record size %d at offset %zd\n", cls, len + 5, static_cast<ssize_t>(offset));
    return false;
  }
  // The record keeps its 5 header bytes in front of the body, so body offsets in the field parsers
  // start at 5.
  record->assign(hdr, hdr + 5);
  record->resize(5 + static_cast<size_t>(len));
  if (len > 0 && ReadAt(info, record->data() + 5, offset + 5, static_cast<size_t>(len)) != len) {
    eal_log(1, "%s::Parse: failed to read record body of size %d at offset %zd\n", cls, len + 5,
            static_cast<ssize_t>(offset));
    return false;
  }
  // Header byte 3 cancels the body sum: a body summing to 0x5A needs 0xA6. The header's own
  // checksum in byte 4 is not tested here; cIdrGlobalParser::Parse does that before it dispatches
  // a record.
  const uint8_t sum = static_cast<uint8_t>(hdr[3] + Sum(record->data() + 5, static_cast<size_t>(len)));
  if (sum != 0) {
    if (oem)
      eal_log(1, "%s::Parse: incorrect record checksum (%02X, %02X, %02X): size %d at offset %zd\n", cls, sum, hdr[3],
              hdr[4], len + 5, static_cast<ssize_t>(offset));
    else
      eal_log(1, "%s::Parse: incorrect record checksum: size %d at offset %zd\n", cls, len + 5,
              static_cast<ssize_t>(offset));
    return false;
  }
  return true;
}

// Splits an OEM body into four binary custom fields of 3, 1, 1 and the remaining bytes. A 26-byte
// record gives 3, 1, 1 and 16. The order matters, because WriteOemFields joins fields 0 to 3 back
// together in the same order.
void AddOemFields(const std::shared_ptr<cHpiIdrArea>& area, const uint8_t* record, size_t size) {
  // Ten bytes are the 5-byte header plus the 5 leading body bytes. A record of exactly that size
  // gets an empty fourth field, and a shorter one gets no fields.
  if (!area || record == nullptr || size < 10) return;
  const uint8_t* d = record + 5;
  const size_t payload = std::min<size_t>(size - 10, SAHPI_MAX_TEXT_BUFFER_LENGTH);
  area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, Binary(d, 3)));
  area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, Binary(d + 3, 1)));
  area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, Binary(d + 4, 1)));
  area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, Binary(d + 5, payload)));
}

// Joins the four custom fields back into one record body and returns the number of bytes produced.
// The caller compares that count with the stored length.
size_t WriteOemFields(const char* cls, uint8_t* dest, size_t capacity, const std::shared_ptr<cHpiIdrArea>& area) {
  if (!area || dest == nullptr) return 0;
  size_t n = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t id = i;
    auto f = area->FindField(SAHPI_IDR_FIELDTYPE_CUSTOM, &id);
    if (!f) {
      eal_log(1, "%s::UpdateAreaFields: field #%d not found\n", cls, static_cast<int>(i));
      continue;
    }
    // Cuts the copy to the space left, so the destination is not overrun whatever lengths the
    // fields have.
    const size_t len = std::min<size_t>(f->m_text.DataLength, capacity - n);
    memcpy(dest + n, f->m_text.Data, len);
    n += len;
  }
  return n;
}

// Records are rewritten at their stored length, because the next record follows directly after. A
// field may therefore be replaced only by one of equal length, and adding fields is refused.
SaErrorT VerifyRecord(const std::shared_ptr<cHpiIdrArea>& area, const SaHpiIdrFieldT& field, bool adding) {
  if (!area || adding) return SA_ERR_HPI_INVALID_DATA;
  uint32_t id = field.FieldId;
  auto f = area->FindField(kIdrAnyField, &id);
  if (!f || f->m_text.DataLength != field.Field.DataLength) return SA_ERR_HPI_INVALID_DATA;
  return SA_OK;
}

// Rewrites one record in place. The parser type supplies UpdateAreaFields to build the body, while
// this function keeps the stored type, flags and length and recalculates both checksums.
template <typename Parser>
SaErrorT UpdateRecord(const char* cls, Parser* self, cHpiIdrFruInfo* info, const std::shared_ptr<cHpiIdrArea>& area) {
  if (!area || info == nullptr) return SA_ERR_HPI_INVALID_DATA;
  const size_t offset = area->m_offset;
  uint8_t hdr[5];
  if (ReadAt(info, hdr, offset, 5) != 5) {
    eal_log(1, "%s::Update: failed to read record header at offset %zd\n", cls, static_cast<ssize_t>(offset));
    return SA_ERR_HPI_INVALID_DATA;
  }
  std::vector<uint8_t> buf(5 + kIdrRecordDataMax, 0);
  const size_t n = self->UpdateAreaFields(buf.data() + 5, kIdrRecordDataMax, area);
  const size_t stored = hdr[2];
  // A different size is logged but does not stop the update. If the fields give 30 bytes and the
  // record stores 20, the first 20 are summed and written; if they give 15, the other 5 are
  // zeroed.
  if (n != stored)
    eal_log(1, "%s::Update: resulting size %d differs from the original size %d\n", cls, static_cast<int>(n),
            static_cast<int>(stored));
  // The record keeps its stored length; bytes a missing field left are zero.
  std::fill(buf.begin() + 5 + static_cast<long>(std::min(n, stored)), buf.begin() + 5 + static_cast<long>(stored), 0);
  // The body checksum must be set first, since it is one of the four header bytes that the header
  // checksum covers.
  hdr[3] = static_cast<uint8_t>(-Sum(buf.data() + 5, stored));
  hdr[4] = static_cast<uint8_t>(-Sum(hdr, 4));
  std::copy(hdr, hdr + 5, buf.begin());
  const int32_t written = WriteAt(info, buf.data(), offset, stored + 5);
  if (written != static_cast<int32_t>(stored + 5)) {
    eal_log(1, "%s::Update: failed to write %d bytes at offset %zd, result=%d\n", cls, static_cast<int>(stored + 5),
            static_cast<ssize_t>(offset), written);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------
cIdrGlobalParser& GlobalParserObject() {
  // Built on first use, which avoids depending on the initialization order of other static
  // objects.
  static cIdrGlobalParser p;
  return p;
}

// The mutex guards both the map and the global pointer. Parsers are held as plain pointers and are
// not owned or deleted here.
struct RegistryState {
  std::mutex mutex;
  std::map<uint64_t, cHpiDataParser*> parsers;
  cHpiDataParser* global = nullptr;
};

RegistryState& Registry() {
  // The initializer runs once, even when several threads arrive together, because the language
  // guards function-local statics. The built-in parsers are static too, so the pointers to them
  // stay valid after the lambda returns.
  static RegistryState* state = [] {
    static cIdrInternalUseParser internal_use;
    static cIdrChassisInfoParser chassis;
    static cIdrBoardInfoParser board;
    static cIdrProductInfoParser product;
    static cIdrQuendaCalibrationParametersParser calibration;
    static cIdrOemRecordDefaultParser oem_default;
    static RegistryState s;
    s.parsers[IdrParserKey(SAHPI_IDR_AREATYPE_INTERNAL_USE, 0, 0)] = &internal_use;
    s.parsers[IdrParserKey(SAHPI_IDR_AREATYPE_CHASSIS_INFO, 0, 0)] = &chassis;
    s.parsers[IdrParserKey(SAHPI_IDR_AREATYPE_BOARD_INFO, 0, 0)] = &board;
    s.parsers[IdrParserKey(SAHPI_IDR_AREATYPE_PRODUCT_INFO, 0, 0)] = &product;
    // OEM parsers are keyed by manufacturer and record id as well as kind. The area parsers above
    // use zero for both, as one parser serves each area type.
    s.parsers[IdrParserKey(kIdrOemKind, AMB_MANUFACTURER_ID,
                           cIdrQuendaCalibrationParametersParser::kRecordId)] = &calibration;
    // Fallback that the common header parser uses when no OEM entry matches exactly.
    s.parsers[kIdrDefaultOemParserKey] = &oem_default;
    s.global = &GlobalParserObject();
    return &s;
  }();
  return *state;
}

}  // namespace

// Packs the kind into the bits from 32 up, the record id into bits 24 to 31 and the manufacturer
// into the low 24. Kind 2, record 0x15 and manufacturer 0x1234 give 0x215001234. Masking the
// manufacturer keeps high bits from spilling into the record id.
uint64_t IdrParserKey(uint32_t kind, uint32_t manufacturer_id, uint8_t record_id) {
  return (static_cast<uint64_t>(kind) << 32) | (static_cast<uint64_t>(record_id) << 24) | (manufacturer_id & 0xFFFFFF);
}

// Replaces any parser already held under the same key, built-in ones included. The pointer is
// stored as given, so the object must outlive its use through the registry.
void RegisterDataParser(cHpiDataParser* parser, uint32_t kind, uint32_t manufacturer_id, uint8_t record_id) {
  RegistryState& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.parsers[IdrParserKey(kind, manufacturer_id, record_id)] = parser;
}

// Returns null for an unknown key. The lock covers just the lookup, so a parser that is then run
// can use the registry itself without deadlocking.
cHpiDataParser* FindDataParser(uint64_t key) {
  RegistryState& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.parsers.find(key);
  return it == r.parsers.end() ? nullptr : it->second;
}

// Exact match only; falling back to the default OEM parser is left to the caller.
cHpiDataParser* FindOemRecordParser(uint32_t kind, uint32_t manufacturer_id, uint8_t record_id) {
  return FindDataParser(IdrParserKey(kind, manufacturer_id, record_id));
}

cHpiDataParser* IdrGlobalParser() {
  RegistryState& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.global;
}

// Ownership stays with the caller, so the parser must remain alive while it is installed.
void SetIdrGlobalParser(cHpiDataParser* parser) {
  RegistryState& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.global = parser;
}

// ---------------------------------------------------------------------------
// Common header
// ---------------------------------------------------------------------------
SaErrorT cIdrGlobalParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  uint8_t h[8];
  // The common header sits at the very start of the store, so any other offset is refused.
  if (info == nullptr || offset != 0 || ReadAt(info, h, 0, 8) != 8) {
    eal_log(1, "HPI: cIdrGlobalParser::Parse: failed to read the Common Header\n");
    return SA_ERR_HPI_INVALID_DATA;
  }
  // The first byte must be 1 and all eight bytes, checksum included, must sum to 0 before the
  // offsets in them are used.
  if (h[0] != 1 || Sum(h, 8) != 0) {
    eal_log(1, "HPI: cIdrGlobalParser::Parse: invalid Common Header: %02X %02X %02X %02X %02X %02X %02X %02X\n", h[0],
            h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    return SA_ERR_HPI_INVALID_DATA;
  }
  static const char* const kAreaNames[] = {"Internal Use", "Chassis Info", "Board Info", "Product Info"};
  for (int i = 0; i < 4; ++i) {
    if (h[1 + i] == 0) continue;
    // Relies on the four area type constants being consecutive and in the same order as the header
    // slots. With i at 2 this reads h[3] and looks up the board parser.
    cHpiDataParser* p = FindDataParser(IdrParserKey(SAHPI_IDR_AREATYPE_INTERNAL_USE + i, 0, 0));
    if (p == nullptr) {
      eal_log(1, "HPI: cIdrGlobalParser::Parse: no parser for the %s Area\n", kAreaNames[i]);
      continue;
    }
    // The result is ignored on purpose of the loop: one unreadable area must not keep the others
    // from being parsed. A slot value of 5 means byte offset 40.
    p->Parse(info, static_cast<size_t>(h[1 + i]) * 8);
  }
  // Zero means that the store has no multirecord list.
  if (h[5] == 0) return SA_OK;
  size_t at = static_cast<size_t>(h[5]) * 8;
  // Each pass moves ahead by at least the 5 header bytes, and the loop ends at the last-record
  // flag, a failed read or a bad header checksum.
  for (;;) {
    uint8_t r[5];
    if (ReadAt(info, r, at, 5) != 5) {
      eal_log(1, "HPI: cIdrGlobalParser::Parse: failed to parse a multirecord at offset %zd\n", static_cast<ssize_t>(at));
      break;
    }
    // Checked before the length in r[2] is used, because a wrong length would send the walk to a
    // place that is not a record header.
    if (Sum(r, 5) != 0) {
      eal_log(1, "HPI: cIdrGlobalParser::Parse: multirecord header checksum error at offset %zd: %02X %02X %02X %02X %02X\n",
              static_cast<ssize_t>(at), r[0], r[1], r[2], r[3], r[4]);
      break;
    }
    // Types below 0xC0 are logged and stepped over; the records after them are still visited.
    if (r[0] < 0xC0) {
      eal_log(1, "HPI: cIdrGlobalParser::Parse: unsupported multirecord at offset %zd, record type=%02X, len=%u\n",
              static_cast<ssize_t>(at), r[0], r[2]);
    } else {
      uint8_t id[4];
      if (ReadAt(info, id, at + 5, 4) != 4) {
        eal_log(1, "HPI: cIdrGlobalParser::Parse: failed to parse an OEM multirecord at offset %zd\n",
                static_cast<ssize_t>(at));
        break;
      }
      // The manufacturer id is stored low byte first, and the byte after it is the record id.
      // Together they select the parser.
      const uint32_t mfg = id[0] | (id[1] << 8) | (id[2] << 16);
      cHpiDataParser* p = FindOemRecordParser(kIdrOemKind, mfg, id[3]);
      // An unregistered manufacturer and record pair goes to the default OEM parser, if there is
      // one.
      if (p == nullptr) p = FindDataParser(kIdrDefaultOemParserKey);
      if (p == nullptr)
        eal_log(1, "HPI: cIdrGlobalParser::Parse: no parser for the multirecord: record type=%02X, mfg=%x, record ID=%02X\n",
                r[0], mfg, id[3]);
      else
        p->Parse(info, at);
    }
    // Moves past the 5-byte header and the body, so a length of 11 advances by 16. This happens
    // even when the record had no parser or failed to parse.
    at += static_cast<size_t>(r[2]) + 5;
    // The top bit of the second byte marks the last record. It is tested after dispatch so that
    // the last record is parsed too.
    if (r[1] & 0x80) break;
  }
  // A broken record list still gives success, so the areas and records already added remain
  // usable.
  return SA_OK;
}

// The common header offers no editable fields, so both verify and update refuse.
SaErrorT cIdrGlobalParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea>, const SaHpiIdrFieldT&, bool) {
  return SA_ERR_HPI_INVALID_DATA;
}
SaErrorT cIdrGlobalParser::Update(cHpiIdrFruInfo*, std::shared_ptr<cHpiIdrArea>) { return SA_ERR_HPI_INVALID_DATA; }

// ---------------------------------------------------------------------------
// Internal use area
// ---------------------------------------------------------------------------
SaErrorT cIdrInternalUseParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  uint8_t h[8];
  if (info == nullptr || ReadAt(info, h, 0, 8) != 8) {
    eal_log(1, "HPI: cIdrGlobalParser::Parse: failed to read the Common Header\n");
    return SA_ERR_HPI_INVALID_DATA;
  }
  // No length is read from this area, so its end is worked out: the nearest later start in the
  // common header, or 256 bytes at most. At offset 8 with the next area at 80, 72 bytes are read.
  // Slot 1 is left out because it is this area's own offset.
  size_t end = offset + 256;
  for (int i = 2; i <= 5; ++i) {
    const size_t start = static_cast<size_t>(h[i]) * 8;
    if (start > offset && start < end) end = start;
  }
  uint8_t buf[256];
  const int32_t got = ReadAt(info, buf, offset, end - offset);
  // A short read at the end of the store is accepted as long as 8 bytes arrive; the area length is
  // then the count actually read.
  if (got < 8) return SA_ERR_HPI_INVALID_DATA;
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_INTERNAL_USE, true, this, static_cast<uint32_t>(offset),
                                            static_cast<uint32_t>(got));
  area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, Binary(buf, 1)));
  // The first byte is a field of its own and the rest forms the second one. With the 256-byte cap
  // that is at most 255 bytes.
  area->AddField(NewField(SAHPI_IDR_FIELDTYPE_CUSTOM, Binary(buf + 1, static_cast<size_t>(got) - 1)));
  info->AddArea(area);
  return SA_OK;
}

// Internal use data is exposed for reading; changes are refused here and in Update.
SaErrorT cIdrInternalUseParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea>, const SaHpiIdrFieldT&, bool) {
  return SA_ERR_HPI_INVALID_DATA;
}
SaErrorT cIdrInternalUseParser::Update(cHpiIdrFruInfo*, std::shared_ptr<cHpiIdrArea>) {
  return SA_ERR_HPI_INVALID_DATA;
}

// ---------------------------------------------------------------------------
// Chassis, board, product
// ---------------------------------------------------------------------------
SaErrorT cIdrChassisInfoParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  return info ? ParseInfoArea(this, ChassisKind(), info, offset) : SA_ERR_HPI_INVALID_DATA;
}
// Chassis areas are parsed like board and product areas but are read-only, so VerifyInfoArea and
// UpdateInfoArea are not used with the chassis kind.
SaErrorT cIdrChassisInfoParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea>, const SaHpiIdrFieldT&, bool) {
  return SA_ERR_HPI_INVALID_DATA;
}
SaErrorT cIdrChassisInfoParser::Update(cHpiIdrFruInfo*, std::shared_ptr<cHpiIdrArea>) {
  return SA_ERR_HPI_INVALID_DATA;
}

SaErrorT cIdrBoardInfoParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  return info ? ParseInfoArea(this, BoardKind(), info, offset) : SA_ERR_HPI_INVALID_DATA;
}
SaErrorT cIdrBoardInfoParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field,
                                               bool adding) {
  return VerifyInfoArea(BoardKind(), area, field, adding);
}
// The null checks for both arguments are made inside UpdateInfoArea.
SaErrorT cIdrBoardInfoParser::Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) {
  return UpdateInfoArea(BoardKind(), info, area);
}

SaErrorT cIdrProductInfoParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  return info ? ParseInfoArea(this, ProductKind(), info, offset) : SA_ERR_HPI_INVALID_DATA;
}
SaErrorT cIdrProductInfoParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field,
                                                 bool adding) {
  return VerifyInfoArea(ProductKind(), area, field, adding);
}
SaErrorT cIdrProductInfoParser::Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) {
  return UpdateInfoArea(ProductKind(), info, area);
}

// ---------------------------------------------------------------------------
// OEM records
// ---------------------------------------------------------------------------
SaErrorT cIdrOemRecordParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  std::vector<uint8_t> record;
  if (info == nullptr || !ReadRecord(info, offset, true, &record)) return SA_ERR_HPI_INVALID_DATA;
  // The area is given no real length. Updates take the length from the record header in the store
  // instead.
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_OEM, true, this, static_cast<uint32_t>(offset),
                                            kIdrUnknownLength);
  ParseRecordFields(area, record.data(), record.size());
  info->AddArea(area);
  return SA_OK;
}

SaErrorT cIdrOemRecordParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field,
                                               bool adding) {
  return VerifyRecord(area, field, adding);
}

// Passing this lets UpdateRecord call back into UpdateAreaFields, which turns the fields into body
// bytes again.
SaErrorT cIdrOemRecordParser::Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) {
  return UpdateRecord("cIdrOemRecordDefaultParser", this, info, area);
}

void cIdrOemRecordDefaultParser::ParseRecordFields(std::shared_ptr<cHpiIdrArea> area, const uint8_t* record,
                                                   size_t size) {
  AddOemFields(area, record, size);
}

size_t cIdrOemRecordDefaultParser::UpdateAreaFields(uint8_t* dest, size_t capacity, std::shared_ptr<cHpiIdrArea> area) {
  return WriteOemFields("cIdrOemRecordDefaultParser", dest, capacity, area);
}

// Uses the same four-field split as the default OEM parser, so calibration data stays one
// undivided binary field at the end.
void cIdrQuendaCalibrationParametersParser::ParseRecordFields(std::shared_ptr<cHpiIdrArea> area, const uint8_t* record,
                                                              size_t size) {
  AddOemFields(area, record, size);
}

size_t cIdrQuendaCalibrationParametersParser::UpdateAreaFields(uint8_t* dest, size_t capacity,
                                                               std::shared_ptr<cHpiIdrArea> area) {
  return WriteOemFields("cIdrQuendaCalibrationParametersParser", dest, capacity, area);
}

// Works like the OEM version but without its minimum length, so a record with an empty body is
// accepted and ParseRecordFields may get just the 5 header bytes.
SaErrorT cIdrMultirecordParser::Parse(cHpiIdrFruInfo* info, size_t offset) {
  std::vector<uint8_t> record;
  if (info == nullptr || !ReadRecord(info, offset, false, &record)) return SA_ERR_HPI_INVALID_DATA;
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_OEM, true, this, static_cast<uint32_t>(offset),
                                            kIdrUnknownLength);
  ParseRecordFields(area, record.data(), record.size());
  info->AddArea(area);
  return SA_OK;
}

// Shares the OEM rule: replacements of equal length pass, additions do not.
SaErrorT cIdrMultirecordParser::VerifyAreaUpdate(std::shared_ptr<cHpiIdrArea> area, const SaHpiIdrFieldT& field,
                                                 bool adding) {
  return VerifyRecord(area, field, adding);
}

SaErrorT cIdrMultirecordParser::Update(cHpiIdrFruInfo* info, std::shared_ptr<cHpiIdrArea> area) {
  return UpdateRecord("cIdrMultirecordParser", this, info, area);
}
