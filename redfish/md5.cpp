/*
 * Computes MD5 digests, in one call or piece by piece, and the keyed HMAC-MD5 built on them.
 * Md5Context carries the four state words, the message length in bits and the bytes of an
 * unfinished block. The order is Md5Init, any number of Md5Update calls, then Md5Final; the
 * context needs Md5Init again before another message.
 */
#include "redfish/md5.h"

#include <cstring>

namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), RFC 1321 section 3.4.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// `n` must be from 1 to 31, since a shift by 32 is undefined; kShift holds only 4 to 23.
uint32_t RotateLeft(uint32_t x, uint32_t n) { return x << n | x >> (32 - n); }

void PutLittleEndian(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void Md5Init(Md5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
}

void Md5Transform(Md5Context* context, const uint8_t block[64]) {
  uint32_t x[16];
  // Assembles the words byte by byte, least significant first, so the result depends on neither
  // the host's byte order nor the block's alignment.
  for (int i = 0; i < 16; ++i)
    x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
  uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f = 0, g = 0;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // Each round reads the 16 words in a different order: here step 16 takes word 1 and step 17
      // word 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The order matters: `d` is saved first, and `a` is overwritten only after the sum has used
    // its old value.
    const uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = next;
  }
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
}

void Md5Update(Md5Context* context, const uint8_t* input, uint32_t length) {
  // The count is in bits, so dividing by 8 and keeping the low six bits gives the bytes waiting in
  // the buffer.
  uint32_t used = (context->count[0] >> 3) & 63;
  const uint32_t before = context->count[0];
  context->count[0] += length << 3;
  // A sum smaller than before means the low word wrapped. The three bits that `length << 3` loses
  // are added to the high word next.
  if (context->count[0] < before) ++context->count[1];
  context->count[1] += length >> 29;
  uint32_t i = 0;
  // With 60 bytes waiting and 70 arriving, 4 complete the buffer, 64 are hashed straight from the
  // input and 2 stay for the next call.
  if (used + length >= 64) {
    i = 64 - used;
    memcpy(context->buffer + used, input, i);
    Md5Transform(context, context->buffer);
    for (; i + 63 < length; i += 64) Md5Transform(context, input + i);
    used = 0;
  }
  memcpy(context->buffer + used, input + i, length - i);
}

void Md5Final(Md5Context* context, uint8_t digest[16]) {
  uint8_t bits[8];
  // The length is saved before padding, because Md5Update counts the padding too.
  PutLittleEndian(bits, context->count[0]);
  PutLittleEndian(bits + 4, context->count[1]);
  const uint32_t used = (context->count[0] >> 3) & 63;
  static constexpr uint8_t kPadding[64] = {0x80};
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes waiting it adds
  // 53; with 56 it adds a full 64, as at least one padding byte is required.
  Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  Md5Update(context, bits, 8);
  if (digest != nullptr)
    for (int i = 0; i < 4; ++i) PutLittleEndian(digest + 4 * i, context->state[i]);
}

void ComputeMd5(const uint8_t* input, uint32_t length, uint8_t digest[16]) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, input, length);
  Md5Final(&context, digest);
}

void HmacMd5(const uint8_t* key, uint32_t keyLength, const uint8_t* text, uint32_t textLength, uint8_t digest[16]) {
  // Zeroed because a shorter key, or the 16-byte digest that replaces a key over 64 bytes, must be
  // followed by zeros.
  uint8_t block[64] = {};
  if (keyLength > 64)
    ComputeMd5(key, keyLength, block);
  else
    memcpy(block, key, keyLength);
  uint8_t pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, pad, 64);
  Md5Update(&context, text, textLength);
  uint8_t inner[16];
  Md5Final(&context, inner);
  // Starts again from the untouched key block, not from the first pad, and hashes the inner digest
  // behind the second pad.
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
  Md5Init(&context);
  Md5Update(&context, pad, 64);
  Md5Update(&context, inner, 16);
  Md5Final(&context, digest);
}
