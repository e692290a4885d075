// ROM ids: the CRC-8, the three text forms and the ROM id of a slave line.
#include <gtest/gtest.h>

#include <cstring>

#include "controller/io/w1/w1_rom_id.h"

namespace {

// Checks the ROM id helpers against fixed byte arrays. An id holds the family code in byte 0, the
// serial in bytes 1 to 6 with its lowest byte first, and the CRC-8 of those seven bytes in byte 7.
// The texts print the serial highest byte first, so C3 FD E2 05 00 00 reads 000005E2FDC3.
TEST(W1RomId, Crc8MatchesTheDallasCheckValueAndFillsByteSeven) {
  const char* check = "123456789";
  EXPECT_EQ(AmbW1Crc8(reinterpret_cast<const uint8_t*>(check), strlen(check)), 0xA1);
  AmbW1RomId rom{0x28, 0xC3, 0xFD, 0xE2, 0x05, 0x00, 0x00, 0x00};
  AmbW1FillInCrc(rom);
  EXPECT_EQ(rom[7], 0xE9);
}

TEST(W1RomId, TextForms) {
  const AmbW1RomId rom{0x28, 0xC3, 0xFD, 0xE2, 0x05, 0x00, 0x00, 0xE9};
  EXPECT_EQ(AmbW1RomIdToText(rom), "28-000005E2FDC3-E9");
  EXPECT_EQ(AmbW1DeviceIdText(rom), "28-000005E2FDC3");
  EXPECT_EQ(AmbW1DeviceDirectory(rom), "/sys/bus/w1/devices/28-000005e2fdc3");
}

TEST(W1RomId, SlaveSerialKeepsAllFortyEightBits) {
  // The serial's lowest byte, D5, lands in byte 1 and the CRC is computed here, unlike in parsing.
  const AmbW1RomId rom = AmbW1RomIdFromSlave(0x2D, 0x0001A2B3C4D5ull);
  EXPECT_EQ(rom, (AmbW1RomId{0x2D, 0xD5, 0xC4, 0xB3, 0xA2, 0x01, 0x00, 0xA1}));
  EXPECT_EQ(AmbW1RomIdToText(rom), "2D-0001A2B3C4D5-A1");
  EXPECT_EQ(AmbW1DeviceDirectory(rom), "/sys/bus/w1/devices/2d-0001a2b3c4d5");
  // Serials that differ only above bit 31 are different chips.
  EXPECT_FALSE(AmbW1SameChip(rom, AmbW1RomIdFromSlave(0x2D, 0x0002A2B3C4D5ull)));
}

TEST(W1RomId, ParseTakesTheStoredCrcAndRefusesOtherTexts) {
  AmbW1RomId rom{};
  // 7F must come back exactly as written in the text.
  ASSERT_TRUE(AmbW1ParseWithCrc(rom, "28-0000AB12CD34-7F"));
  EXPECT_EQ(rom, (AmbW1RomId{0x28, 0x34, 0xCD, 0x12, 0xAB, 0x00, 0x00, 0x7F}));
  EXPECT_EQ(AmbW1RomIdToText(rom), "28-0000AB12CD34-7F");
  for (const char* bad : {"", "S123456", "28-0000AB12CD34", "zz-0000AB12CD34-7F"}) {
    EXPECT_FALSE(AmbW1ParseWithCrc(rom, bad)) << bad;
  }
}

}  // namespace
