// String records: bounded initialisers and bit access.
#include "bacnet/stack/bacstr.h"

#include <cstring>

// Fills, reads and compares the fixed-capacity string records. The initialisers check length and
// pointer before they touch the record, so a refused value leaves the old contents in place.
// Comparisons go through the bounded readers, so octets and bits beyond the used length do not
// affect the result.
bool octetstring_init(BACNET_OCTET_STRING* os, const uint8_t* data, size_t length) {
  if (length > MAX_OCTET_STRING_BYTES || (length > 0 && data == nullptr)) return false;
  if (length > 0) memcpy(os->value, data, length);
  os->length = length;
  return true;
}

bool characterstring_init(BACNET_CHARACTER_STRING* cs, uint8_t encoding, const char* data, size_t length) {
  if (length > MAX_CHARACTER_STRING_BYTES || (length > 0 && data == nullptr)) return false;
  if (length > 0) memcpy(cs->value, data, length);
  cs->value[length] = '\0';
  cs->length = length;
  cs->encoding = encoding;
  return true;
}

bool characterstring_init_ansi(BACNET_CHARACTER_STRING* cs, std::string_view text) {
  return characterstring_init(cs, CHARACTER_ANSI_X34, text.data(), text.size());
}

std::string_view characterstring_view(const BACNET_CHARACTER_STRING& cs) {
  // A length above the capacity, which the initialisers refuse to store, gives an empty view
  // instead of a read past the array.
  return std::string_view(cs.value, cs.length <= MAX_CHARACTER_STRING_BYTES ? cs.length : 0);
}

bool characterstring_same(const BACNET_CHARACTER_STRING& a, const BACNET_CHARACTER_STRING& b) {
  return a.encoding == b.encoding && characterstring_view(a) == characterstring_view(b);
}

void bitstring_init(BACNET_BIT_STRING* bs) { *bs = BACNET_BIT_STRING{}; }

void bitstring_set_bit(BACNET_BIT_STRING* bs, unsigned bit, bool value) {
  if (bit >= MAX_BITSTRING_BITS) return;
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  if (value) {
    bs->value[bit / 8] |= mask;
  } else {
    bs->value[bit / 8] &= static_cast<uint8_t>(~mask);
  }
  // Bits skipped on the way become part of the string with whatever the record holds, zero after
  // bitstring_init: setting bit 9 first gives bits_used 10, hence two octets. Clearing a bit
  // extends the string too.
  if (bit + 1 > bs->bits_used) bs->bits_used = static_cast<uint8_t>(bit + 1);
}

bool bitstring_bit(const BACNET_BIT_STRING& bs, unsigned bit) {
  if (bit >= bs.bits_used || bit >= MAX_BITSTRING_BITS) return false;
  return (bs.value[bit / 8] >> (bit % 8)) & 1;
}

size_t bitstring_bytes_used(const BACNET_BIT_STRING& bs) { return (static_cast<size_t>(bs.bits_used) + 7) / 8; }

bool bitstring_same(const BACNET_BIT_STRING& a, const BACNET_BIT_STRING& b) {
  if (a.bits_used != b.bits_used) return false;
  for (unsigned bit = 0; bit < a.bits_used; ++bit) {
    if (bitstring_bit(a, bit) != bitstring_bit(b, bit)) return false;
  }
  return true;
}
