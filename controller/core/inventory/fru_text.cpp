/*
 * Converts between packed FRU fields and text buffers that carry a type, a language and a byte
 * length. FruFieldDecode picks the unpacking from the top two bits of the type/length byte;
 * FruFieldEncode packs in an encoding the caller names, with FruTypeLengthByteCount giving the
 * size and FruTypeLengthMake the byte. The text helpers work on counted bytes, not terminated
 * strings, and cut or refuse what the fixed array cannot take. No function keeps state between
 * calls, but the time functions depend on the process's time zone.
 */
#include "controller/core/inventory/fru_text.h"

#include <cstdio>
#include <cstring>

namespace {

// The position of a character is its 4-bit code, so '7' is 7 and the space is 0x0A. Both
// directions share this table.
const char kBcdChars[] = "0123456789 -.:,_";

SaHpiTextBufferT MakeText(const char* s) {
  SaHpiTextBufferT b{};
  b.DataType = SAHPI_TL_TYPE_TEXT;
  b.Language = SAHPI_LANG_ENGLISH;
  b.DataLength = static_cast<SaHpiUint8T>(strlen(s));
  memcpy(b.Data, s, b.DataLength);
  return b;
}

int BcdCode(uint8_t c) {
  for (int i = 0; i < 16; ++i)
    if (kBcdChars[i] == static_cast<char>(c)) return i;
  return -1;
}

// 6-bit code of a character: 0x20..0x5F map to 0..0x3F, "&" stands for
// code 0x20 and the commercial-at sign has no code.
int Ascii6Code(uint8_t c) {
  // '&' is tested first because the plain subtraction would give it 0x06; it takes over the code
  // that '@' (0x40 - 0x20 = 0x20) would have had.
  if (c == '&') return 0x20;
  if (c == '@' || c < 0x20 || c > 0x5F) return -1;
  return c - 0x20;
}

}  // namespace

const SaHpiTextBufferT TextBufferUnknown = MakeText("UNKNOWN");
const SaHpiTextBufferT TextBufferEmpty = MakeText("");

// The result is assembled in a zeroed local and copied out last, so an early return leaves the
// caller's buffer as it was. The 6-bit length caps a field at 63 bytes, at most 126 BCD plus or 84
// six-bit characters.
void FruFieldDecode(SaHpiTextBufferT* out, uint8_t tl, const uint8_t* data, SaHpiLanguageT language) {
  if (out == nullptr || tl == 0xC1) return;
  const int type = tl >> 6;
  const int n = tl & 0x3F;
  if (n > 0 && data == nullptr) return;
  SaHpiTextBufferT b{};
  switch (type) {
    case 0:
      b.DataType = SAHPI_TL_TYPE_BINARY;
      b.Language = 0;
      b.DataLength = static_cast<SaHpiUint8T>(n);
      memcpy(b.Data, data, n);
      break;
    case 1:
      b.DataType = SAHPI_TL_TYPE_BCDPLUS;
      b.Language = SAHPI_LANG_ENGLISH;
      for (int i = 0; i < n; ++i) {
        // The low nibble holds the earlier character: byte 0x21 gives "12". The bytes 0x21 0xA3
        // give "123 " at first, and the pad test below cuts that to "123".
        b.Data[2 * i] = static_cast<SaHpiUint8T>(kBcdChars[data[i] & 0x0F]);
        b.Data[2 * i + 1] = static_cast<SaHpiUint8T>(kBcdChars[data[i] >> 4]);
      }
      b.DataLength = static_cast<SaHpiUint8T>(2 * n);
      // An odd-length text is padded with a space in the last high nibble:
      // the pad is the encoding's, not part of the text.
      if (n > 0 && (data[n - 1] >> 4) == 0x0A) --b.DataLength;
      break;
    case 2: {
      b.DataType = SAHPI_TL_TYPE_ASCII6;
      b.Language = SAHPI_LANG_ENGLISH;
      const int chars = 4 * n / 3;
      for (int i = 0; i < chars; ++i) {
        const int bit = 6 * i;
        // Codes are packed from the least significant bit up. Character i begins at bit 6i; for i
        // = 1 that is bit 6 of byte 0, so two bits come from there and four from the low end of
        // byte 1.
        unsigned v = data[bit / 8] >> (bit % 8);
        if (bit % 8 > 2 && bit / 8 + 1 < n) v |= static_cast<unsigned>(data[bit / 8 + 1]) << (8 - bit % 8);
        v &= 0x3F;
        b.Data[i] = static_cast<SaHpiUint8T>(v == 0x20 ? '&' : 0x20 + v);
      }
      b.DataLength = static_cast<SaHpiUint8T>(chars);
      // Three characters fill 18 of 24 bits: the fourth code of the last
      // group is the encoding's pad (code 0, a space).
      if (chars > 0 && chars % 4 == 0 && b.Data[chars - 1] == ' ') --b.DataLength;
      break;
    }
    default:
      if (language == SAHPI_LANG_ENGLISH) {
        // Zero bytes at the end are treated as fill and left out of the length. Only English text
        // is trimmed; in the two-byte characters below a zero may be half of one.
        int len = n;
        while (len > 0 && data[len - 1] == 0) --len;
        b.DataType = SAHPI_TL_TYPE_TEXT;
        b.Language = SAHPI_LANG_ENGLISH;
        b.DataLength = static_cast<SaHpiUint8T>(len);
      } else {
        b.DataType = SAHPI_TL_TYPE_UNICODE;
        b.Language = language;
        b.DataLength = static_cast<SaHpiUint8T>(n);
      }
      memcpy(b.Data, data, b.DataLength);
      break;
  }
  *out = b;
}

int FruFieldEncode(const SaHpiTextBufferT* text, int type, uint8_t* dest, size_t capacity, uint8_t* tl) {
  if (dest == nullptr) return 0;
  memset(dest, 0, capacity);
  if (text == nullptr || text->DataLength == 0) return 0;
  const int n = text->DataLength;
  const int bytes = FruTypeLengthByteCount(type, n);
  // The length part of the type/length byte has six bits, so anything above 63 bytes is refused:
  // 126 BCD plus characters make 63 bytes and pass, 127 make 64 and fail.
  if (bytes <= 0 || static_cast<size_t>(bytes) > capacity || bytes > 63) return 0;
  switch (type) {
    case 1:  // BCD plus: first character in the low nibble
      for (int i = 0; i < n; ++i) {
        int c = BcdCode(text->Data[i]);
        if (c < 0) break;
        // Each even character writes the pad along with itself and the next one replaces it. "123"
        // goes 0xA1, then 0x21, then 0xA3 in the second byte, so an odd length ends padded without
        // a further step.
        if (i % 2 == 0)
          dest[i / 2] = static_cast<uint8_t>(c | 0xA0);  // pad: space in the high nibble
        else
          dest[i / 2] = static_cast<uint8_t>((dest[i / 2] & 0x0F) | (c << 4));
      }
      break;
    case 2:
      for (int i = 0; i < n; ++i) {
        int c = Ascii6Code(text->Data[i]);
        if (c < 0) break;
        const int bit = 6 * i;
        // The OR relies on the cleared buffer, as neighbouring codes share bytes. "ABC" has codes
        // 0x21, 0x22, 0x23 and packs to 0xA1 0x38 0x02; the six unused bits stay zero, which is
        // the pad the decoder removes.
        dest[bit / 8] = static_cast<uint8_t>(dest[bit / 8] | (c << (bit % 8)));
        if (bit % 8 > 2) dest[bit / 8 + 1] = static_cast<uint8_t>(dest[bit / 8 + 1] | (c >> (8 - bit % 8)));
      }
      break;
    case 3:
    case 4:
      memcpy(dest, text->Data, n);
      break;
    default:
      return 0;
  }
  // Type 4 exists only in this interface: in the stored byte binary is type 0, so it is mapped
  // here.
  if (tl) *tl = type == 4 ? FruTypeLengthMake(0, bytes) : FruTypeLengthMake(type, bytes);
  return 1;
}

uint8_t FruTypeLengthMake(int type, int length) { return static_cast<uint8_t>(((type & 3) << 6) | (length & 0x3F)); }

void FruTypeLengthSplit(uint8_t tl, int* type, int* length) {
  if (type) *type = tl >> 6;
  if (length) *length = tl & 0x3F;
}

int FruTypeLengthCharCount(uint8_t tl) {
  const int n = tl & 0x3F;
  switch (tl >> 6) {
    case 1: return 2 * n;
    case 2: return 8 * n / 6;
    default: return n;
  }
}

int FruTypeLengthByteCount(int type, int count) {
  switch (type) {
    case 1: return (4 * count + 7) / 8;
    case 2: return (6 * count + 7) / 8;
    case 3:
    case 4: return count;
    default: return 0;
  }
}

int TextBufferCharCount(const SaHpiTextBufferT* buf) {
  if (buf == nullptr) return 0;
  if (buf->DataType == SAHPI_TL_TYPE_UNICODE) return buf->DataLength / 2;
  return buf->DataType <= SAHPI_TL_TYPE_BINARY ? buf->DataLength : 0;
}

int TextBufferByteCount(const SaHpiTextBufferT* buf, int chars) {
  if (buf == nullptr) return 0;
  if (buf->DataType == SAHPI_TL_TYPE_UNICODE) return 2 * chars;
  return buf->DataType <= SAHPI_TL_TYPE_BINARY ? chars : 0;
}

void TextBufferCopy(SaHpiTextBufferT* out, const SaHpiTextBufferT* in) {
  if (out == nullptr || in == nullptr || out == in) return;
  out->DataType = in->DataType;
  out->Language = in->Language;
  out->DataLength = in->DataLength;
  memcpy(out->Data, in->Data, in->DataLength);
}

void TextBufferSubstring(SaHpiTextBufferT* out, const SaHpiTextBufferT* in, int start, int count) {
  if (out == nullptr || in == nullptr) return;
  // Built apart from `out` so that `out` and `in` may be the same buffer. A start past the end
  // yields an empty text of the same type, and a long count is cut: start 2, count 10 on "HELLO"
  // gives "LLO".
  SaHpiTextBufferT r{};
  r.DataType = in->DataType;
  r.Language = in->Language;
  if (in->DataType <= SAHPI_TL_TYPE_BINARY && start >= 0 && count > 0) {
    const int scale = in->DataType == SAHPI_TL_TYPE_UNICODE ? 2 : 1;
    const int from = start * scale;
    int len = count * scale;
    if (from < in->DataLength) {
      if (from + len > in->DataLength) len = in->DataLength - from;
      memcpy(r.Data, in->Data + from, len);
      r.DataLength = static_cast<SaHpiUint8T>(len);
    }
  }
  *out = r;
}

int TextBufferAppend(SaHpiTextBufferT* buf, const SaHpiTextBufferT* tail) {
  if (buf == nullptr || tail == nullptr || buf->DataType != tail->DataType || buf->Language != tail->Language)
    return 0;
  size_t room = SAHPI_MAX_TEXT_BUFFER_LENGTH - buf->DataLength;
  size_t n = tail->DataLength < room ? tail->DataLength : room;
  memmove(buf->Data + buf->DataLength, tail->Data, n);
  buf->DataLength = static_cast<SaHpiUint8T>(buf->DataLength + n);
  return 1;
}

void TextBufferSet(SaHpiTextBufferT* buf, SaHpiTextTypeT type, SaHpiLanguageT language, size_t length,
                   const void* data) {
  if (buf == nullptr) return;
  buf->DataType = type;
  buf->Language = language;
  if (data == nullptr) length = 0;
  if (length > SAHPI_MAX_TEXT_BUFFER_LENGTH) length = SAHPI_MAX_TEXT_BUFFER_LENGTH;
  if (length) memmove(buf->Data, data, length);
  buf->DataLength = static_cast<SaHpiUint8T>(length);
}

void TextBufferSetString(SaHpiTextBufferT* buf, const char* s) {
  TextBufferSet(buf, SAHPI_TL_TYPE_TEXT, SAHPI_LANG_ENGLISH, s ? strlen(s) : 0, s);
}

void TextBufferSetStdString(SaHpiTextBufferT* buf, const std::string& s) {
  TextBufferSet(buf, SAHPI_TL_TYPE_TEXT, SAHPI_LANG_ENGLISH, s.size(), s.data());
}

int TextBufferVPrintf(SaHpiTextBufferT* buf, const char* format, va_list args) {
  if (buf == nullptr) return 0;
  char text[SAHPI_MAX_TEXT_BUFFER_LENGTH];
  int n = format ? vsnprintf(text, sizeof text, format, args) : -1;
  buf->DataType = SAHPI_TL_TYPE_TEXT;
  buf->Language = SAHPI_LANG_ENGLISH;
  if (n < 0) {
    buf->DataLength = 0;
    return 0;
  }
  // vsnprintf reports the length the full text would have had, so a cut result is brought back to
  // what was really written; the NUL is copied too but not counted.
  if (n > static_cast<int>(sizeof text) - 1) n = sizeof text - 1;
  memcpy(buf->Data, text, n + 1);
  buf->DataLength = static_cast<SaHpiUint8T>(n);
  return n;
}

int TextBufferPrintf(SaHpiTextBufferT* buf, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = TextBufferVPrintf(buf, format, args);
  va_end(args);
  return n;
}

int TextBufferStartsWith(const SaHpiTextBufferT* buf, const char* s) {
  if (buf == nullptr || s == nullptr) return 0;
  size_t n = strlen(s);
  return buf->DataLength > n && memcmp(buf->Data, s, n) == 0 ? 1 : 0;
}

void TextBufferAppendByte(SaHpiTextBufferT* buf, uint8_t byte) {
  if (buf == nullptr || buf->DataLength >= SAHPI_MAX_TEXT_BUFFER_LENGTH) return;
  buf->Data[buf->DataLength++] = byte;
}

void TextBufferAppendHex(SaHpiTextBufferT* buf, uint8_t byte) {
  static const char kHex[] = "0123456789ABCDEF";
  if (buf == nullptr || buf->DataLength + 2u > SAHPI_MAX_TEXT_BUFFER_LENGTH) return;
  buf->Data[buf->DataLength++] = static_cast<SaHpiUint8T>(kHex[byte >> 4]);
  buf->Data[buf->DataLength++] = static_cast<SaHpiUint8T>(kHex[byte & 0x0F]);
}

std::string TextBufferToString(const SaHpiTextBufferT* buf) {
  if (buf == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(buf->Data), buf->DataLength);
}

const char* ChassisTypeName(int code) {
  static const char* const kNames[] = {"Other", "Unknown", "Desktop", "Low Profile Desktop", "Pizza Box",
                                       "Mini Tower", "Tower", "Portable", "LapTop", "Notebook", "Hand Held",
                                       "Docking Station", "All in One", "Sub Notebook", "Space-saving",
                                       "Lunch Box", "Main Server Chassis", "Expansion Chassis", "SubChassis",
                                       "Bus Expansion Chassis", "Peripheral Chassis", "RAID Chassis",
                                       "Rack Mount Chassis"};
  if (code < 1 || code > 23) return nullptr;
  return kNames[code - 1];
}

void FruTimeToText(time_t t, char out[20]) {
  struct tm tm {};
  // A four-digit year needs 19 characters and a NUL; a longer one makes strftime return 0 and the
  // text becomes empty.
  if (localtime_r(&t, &tm) == nullptr || strftime(out, 20, "%Y.%m.%d %H:%M:%S", &tm) == 0) out[0] = '\0';
}

time_t FruTextToTime(const char* text) {
  if (text == nullptr) return 0;
  struct tm tm {};
  const char* end = strptime(text, "%Y.%m.%d %H:%M:%S", &tm);
  if (end == nullptr || *end != '\0') return 0;
  // Lets mktime work out whether daylight saving time applied on that date; the zero left by the
  // initialiser would claim standard time.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return t == static_cast<time_t>(-1) ? 0 : t;
}

time_t FruMinutesToTime(uint32_t minutes) {
  struct tm tm {};
  tm.tm_year = 96;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = 0;  // standard time
  // The minutes are added as elapsed seconds after mktime, so daylight saving changes later in the
  // span do not shift the result.
  return mktime(&tm) + static_cast<time_t>(minutes) * 60;
}
