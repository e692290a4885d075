/*
 * Builds, parses, prints and compares 8-byte 1-Wire ROM ids. Byte 0 is the family, bytes 1 to 6
 * are the serial with its lowest byte first, and byte 7 is the CRC over the other seven. Text
 * shows the serial highest byte first, so formatting and parsing both reverse those six bytes.
 */
#include "controller/io/w1/w1_rom_id.h"

#include <cstdio>

#include "common/eal_log.h"

namespace {

// Each entry is the CRC of one byte, worked out lowest bit first at compile time; entry 1 comes to
// 0x5E.
constexpr std::array<uint8_t, 256> MakeCrcTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint8_t crc = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint8_t, 256> kCrcTable = MakeCrcTable();

std::string Format(const char* format, const AmbW1RomId& r, bool withCrc) {
  char text[64];
  if (withCrc) {
    snprintf(text, sizeof text, format, r[0], r[6], r[5], r[4], r[3], r[2], r[1], r[7]);
  } else {
    snprintf(text, sizeof text, format, r[0], r[6], r[5], r[4], r[3], r[2], r[1]);
  }
  return text;
}

}  // namespace

uint8_t AmbW1Crc8(const uint8_t* data, size_t length) {
  uint8_t crc = 0;
  for (size_t i = 0; i < length; ++i) crc = kCrcTable[crc ^ data[i]];
  return crc;
}

// Family 0x28 with serial 0x000005E2FDC3 stores 28 C3 FD E2 05 00 00, then the CRC.
AmbW1RomId AmbW1RomIdFromSlave(uint32_t family, uint64_t serial48) {
  AmbW1RomId rom{};
  rom[0] = static_cast<uint8_t>(family);
  for (int i = 0; i < 6; ++i) rom[1 + i] = static_cast<uint8_t>(serial48 >> (8 * i));
  AmbW1FillInCrc(rom);
  return rom;
}

void AmbW1FillInCrc(AmbW1RomId& rom) {
  rom[7] = AmbW1Crc8(rom.data(), 7);
  eal_log(EAL_ZONE_VERBOSE, "FillInCrc: %s\n", AmbW1RomIdToText(rom).c_str());
}

// rom changes only when all eight fields match. The CRC is taken from the text as written, not
// recalculated.
bool AmbW1ParseWithCrc(AmbW1RomId& rom, const std::string& text) {
  unsigned f[8] = {};
  if (sscanf(text.c_str(), "%02X-%02X%02X%02X%02X%02X%02X-%02X", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
             &f[7]) != 8) {
    return false;
  }
  rom[0] = static_cast<uint8_t>(f[0]);
  for (int i = 1; i <= 6; ++i) rom[i] = static_cast<uint8_t>(f[7 - i]);
  rom[7] = static_cast<uint8_t>(f[7]);
  return true;
}

std::string AmbW1RomIdToText(const AmbW1RomId& rom) {
  return Format("%02X-%02X%02X%02X%02X%02X%02X-%02X", rom, true);
}

std::string AmbW1DeviceIdText(const AmbW1RomId& rom) { return Format("%02X-%02X%02X%02X%02X%02X%02X", rom, false); }

// Lower-case hex, because the kernel names these directories so and paths are case-sensitive.
std::string AmbW1DeviceDirectory(const AmbW1RomId& rom) {
  return Format("/sys/bus/w1/devices/%02x-%02x%02x%02x%02x%02x%02x", rom, false);
}

// Byte 7 is left out: it derives from the other seven and adds nothing to the identity.
bool AmbW1SameChip(const AmbW1RomId& a, const AmbW1RomId& b) {
  for (int i = 0; i < 7; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
