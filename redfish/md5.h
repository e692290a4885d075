// The MD5 message digest (RFC 1321) and HMAC-MD5 (RFC 2104). All state
// lives in the caller's context; nothing is allocated.
#pragma once

#include <cstdint>

struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // bits processed, low word first
  uint8_t buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const uint8_t* input, uint32_t length);
void Md5Transform(Md5Context* context, const uint8_t block[64]);
// Pads, then writes the digest when `digest` is given.
void Md5Final(Md5Context* context, uint8_t digest[16]);
void ComputeMd5(const uint8_t* input, uint32_t length, uint8_t digest[16]);
void HmacMd5(const uint8_t* key, uint32_t keyLength, const uint8_t* text, uint32_t textLength, uint8_t digest[16]);
