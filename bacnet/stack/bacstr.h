// String records of the protocol stack: octet strings, character strings
// and bit strings, each with the fixed capacity that a 1476-octet APDU
// allows. The helpers never write past a record: a value that does not
// fit is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bacnet/stack/bacdef.h"

// An APDU holds at most this much of one string after its tag and the
// service's own header octets.
constexpr size_t MAX_OCTET_STRING_BYTES = MAX_APDU - 6;
constexpr size_t MAX_CHARACTER_STRING_BYTES = MAX_APDU - 6;
constexpr size_t MAX_BITSTRING_BYTES = 15;

// Character sets of a character string. ANSI X3.4 (ASCII, and UTF-8 in
// later revisions of the standard) is the one the device writes.
enum BACNET_CHARACTER_STRING_ENCODING : uint8_t {
  CHARACTER_ANSI_X34 = 0,
  CHARACTER_MS_DBCS = 1,
  CHARACTER_JISC_6226 = 2,
  CHARACTER_UCS4 = 3,
  CHARACTER_UCS2 = 4,
  CHARACTER_ISO8859 = 5,
};

struct BACNET_OCTET_STRING {
  size_t length = 0;
  uint8_t value[MAX_OCTET_STRING_BYTES] = {};
};

// value keeps a terminating zero after its length octets, so a text can be
// handed on as a C string.
struct BACNET_CHARACTER_STRING {
  size_t length = 0;
  uint8_t encoding = CHARACTER_ANSI_X34;
  char value[MAX_CHARACTER_STRING_BYTES + 1] = {};
};

// Bit n of the string is bit (n % 8) of value[n / 8] (least significant
// first); on the wire bit 0 is the most significant bit of the first octet.
struct BACNET_BIT_STRING {
  uint8_t bits_used = 0;
  uint8_t value[MAX_BITSTRING_BYTES] = {};
};

constexpr unsigned MAX_BITSTRING_BITS = MAX_BITSTRING_BYTES * 8;

bool octetstring_init(BACNET_OCTET_STRING* os, const uint8_t* data, size_t length);

bool characterstring_init(BACNET_CHARACTER_STRING* cs, uint8_t encoding, const char* data, size_t length);
bool characterstring_init_ansi(BACNET_CHARACTER_STRING* cs, std::string_view text);
std::string_view characterstring_view(const BACNET_CHARACTER_STRING& cs);
bool characterstring_same(const BACNET_CHARACTER_STRING& a, const BACNET_CHARACTER_STRING& b);

void bitstring_init(BACNET_BIT_STRING* bs);
// Sets or clears a bit and extends the bits used to cover it; a bit beyond
// the capacity is ignored.
void bitstring_set_bit(BACNET_BIT_STRING* bs, unsigned bit, bool value);
bool bitstring_bit(const BACNET_BIT_STRING& bs, unsigned bit);
// Octets that hold the bits used.
size_t bitstring_bytes_used(const BACNET_BIT_STRING& bs);
bool bitstring_same(const BACNET_BIT_STRING& a, const BACNET_BIT_STRING& b);
