// Accessor of one 24LC256-type serial EEPROM (two-byte word address) on an
// I2C bus. Each read or write opens the bus, transfers under the device's
// lock (and the SMBus layer's process-wide transfer lock) and closes it.
#pragma once

#include <cstdint>
#include <mutex>

class cAmb24LC256 {
 public:
  // The part's write page: a page write that runs past the end of its
  // 64-byte page wraps to the page's start on the chip and overwrites it.
  static constexpr uint32_t kPageSize = 64;

  cAmb24LC256(uint32_t size, uint8_t bus, uint8_t address);

  // Reads `count` bytes at `offset`; false with *count_read 0 when the range
  // runs past the capacity, the bus cannot be opened or the transfer fails.
  bool ReadDeviceBuffer(uint8_t* buffer, uint32_t offset, uint32_t count, uint32_t* count_read);
  // Writes in page writes that never cross a 64-byte page boundary, pausing
  // 10 ms after each (the chip's write cycle);
  // false with *count_written 0 on any failure (chunks already stored stay).
  bool WriteDeviceBuffer(const uint8_t* data, uint32_t offset, uint32_t count, uint32_t* count_written);

  uint32_t Size() const { return size_; }
  uint8_t Bus() const { return bus_; }
  uint8_t Address() const { return address_; }

 private:
  uint32_t size_;
  uint8_t bus_;
  uint8_t address_;
  std::recursive_mutex lock_;
};
