// Pieces of FRU EEPROM images for tests: checksums, 8-bit text fields, info
// areas and multi-record headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace frutest {

using Bytes = std::vector<uint8_t>;

// The byte that makes `b` sum to zero.
inline uint8_t Checksum(const Bytes& b) {
  unsigned s = 0;
  for (uint8_t x : b) s += x;
  return static_cast<uint8_t>(-s);
}

inline Bytes T(const std::string& s) {  // 8-bit text field
  Bytes b;
  b.reserve(s.size() + 1);
  b.push_back(static_cast<uint8_t>(0xC0 | s.size()));
  for (char c : s) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// An info area: prefix (version, length placeholder, ...), fields, 0xC1, pad
// and checksum; `units` (x 8 bytes) 0 = as small as possible.
inline Bytes InfoArea(Bytes prefix, const std::vector<Bytes>& fields, size_t units = 0) {
  Bytes a = std::move(prefix);
  for (const auto& f : fields) a.insert(a.end(), f.begin(), f.end());
  a.push_back(0xC1);
  size_t size = units ? units * 8 : (a.size() + 1 + 7) / 8 * 8;
  a.resize(size - 1, 0);
  a[1] = static_cast<uint8_t>(size / 8);
  a.push_back(Checksum(a));
  return a;
}

// A multi-record: header with both checksums, then `data`.
inline Bytes Record(uint8_t type, bool last, const Bytes& data) {
  Bytes h{type, static_cast<uint8_t>(last ? 0x82 : 0x02), static_cast<uint8_t>(data.size()), Checksum(data), 0};
  h[4] = static_cast<uint8_t>(-(h[0] + h[1] + h[2] + h[3]));
  h.insert(h.end(), data.begin(), data.end());
  return h;
}

}  // namespace frutest
