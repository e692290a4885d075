// 1-Wire ROM ids: family code, 48-bit serial (least significant byte first)
// and the CRC-8 of the seven bytes before it, with the three text forms the
// subsystem and its devices use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using AmbW1RomId = std::array<uint8_t, 8>;

// The Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1, reflected, initial 0).
uint8_t AmbW1Crc8(const uint8_t* data, size_t length);
// The ROM id of a slave: its CRC byte computed.
AmbW1RomId AmbW1RomIdFromSlave(uint32_t family, uint64_t serial48);
// Byte 7 := CRC-8 of bytes 0 to 6.
void AmbW1FillInCrc(AmbW1RomId& rom);
// "FF-SSSSSSSSSSSS-CC" into a ROM id; the CRC is taken as written.
bool AmbW1ParseWithCrc(AmbW1RomId& rom, const std::string& text);
// "28-000005E2FDC3-E9"
std::string AmbW1RomIdToText(const AmbW1RomId& rom);
// "28-000005E2FDC3"
std::string AmbW1DeviceIdText(const AmbW1RomId& rom);
// "/sys/bus/w1/devices/28-000005e2fdc3" (not yet under the platform root).
std::string AmbW1DeviceDirectory(const AmbW1RomId& rom);
// Family byte and serial bytes 1 to 6 equal (the CRC byte is not compared).
bool AmbW1SameChip(const AmbW1RomId& a, const AmbW1RomId& b);
