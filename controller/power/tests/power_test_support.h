// Test support of the power hardware tests: a simulated board with meter
// chips whose transfers are logged to "<root>/sim/transfer.log", the lines of
// that log, and FRU images carrying the maker's OEM records.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/SaHpi.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/core/inventory/tests/fru_image.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace powertest {

using frutest::Bytes;

// One line of the transfer log.
struct Transfer {
  long long ms = 0;
  int bus = 0;
  std::string address;
  std::string rw;
  std::string written;  // "43 80 00 00 00 00"
  int read_len = 0;
  int rc = 0;
};

inline std::vector<Transfer> TransferLog(const amb::sim::TempRoot& root) {
  std::vector<Transfer> out;
  std::istringstream in(root.Read("/sim/transfer.log"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) f.push_back(part);
    if (f.size() != 7) continue;
    out.push_back({std::stoll(f[0]), std::stoi(f[1]), f[2], f[3], f[4], std::stoi(f[5]), std::stoi(f[6])});
  }
  return out;
}

// The bytes written by the transfers of `bus`, in order.
inline std::vector<std::string> Written(const amb::sim::TempRoot& root, int bus, const std::string& rw = "") {
  std::vector<std::string> out;
  for (const auto& t : TransferLog(root))
    if (t.bus == bus && (rw.empty() || t.rw == rw)) out.push_back(t.written);
  return out;
}

// A board with an ADE7953 on buses 20 and 21, an ADE7868 on bus 10 (all at
// 0x38) and the unit EEPROM, every transfer logged.
inline void BuildMeterBoard(const amb::sim::TempRoot& root) {
  auto board = nlohmann::json::parse(R"({
    "transfer_log": true,
    "i2c": [
      {"bus": 20, "address": "0x38", "type": "ade7953"},
      {"bus": 21, "address": "0x38", "type": "ade7953"},
      {"bus": 10, "address": "0x38", "type": "ade7868"},
      {"bus": 6, "address": "0x50", "type": "eeprom"}
    ]})");
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), board, &error)) << error;
}

// A FRU image whose multirecord area holds the maker's record `id` with
// `version` and `data`, split over as many multirecords as it needs.
inline Bytes OemImage(uint8_t id, uint8_t version, const Bytes& data) {
  Bytes out(8, 0);
  out[0] = 1;
  out[5] = 1;  // multirecord area at offset 8
  out[7] = frutest::Checksum(Bytes(out.begin(), out.begin() + 7));
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - at, 250);
    Bytes body{static_cast<uint8_t>(AMB_MANUFACTURER_ID & 0xFF), static_cast<uint8_t>(AMB_MANUFACTURER_ID >> 8),
               static_cast<uint8_t>(AMB_MANUFACTURER_ID >> 16), id, version};
    body.insert(body.end(), data.begin() + at, data.begin() + at + n);
    at += n;
    Bytes r = frutest::Record(0xC0, at >= data.size(), body);
    out.insert(out.end(), r.begin(), r.end());
  } while (at < data.size());
  return out;
}

// A provider over a file of the root holding `image`.
inline std::unique_ptr<cHpiIdrFileProvider> ImageProvider(const amb::sim::TempRoot& root, const Bytes& image) {
  root.Write("/tmp/fru.bin", std::string(image.begin(), image.end()));
  const std::string path = root("/tmp/fru.bin");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return std::make_unique<cHpiIdrFileProvider>(path, fd);
}

inline Bytes& operator+=(Bytes& a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes operator+(Bytes a, const Bytes& b) { return a += b; }

inline void PutLE(Bytes& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutDouble(Bytes& b, size_t at, double d) {
  uint64_t u = 0;
  static_assert(sizeof u == sizeof d);
  std::memcpy(&u, &d, sizeof d);
  PutLE(b, at, u, 8);
}

}  // namespace powertest
