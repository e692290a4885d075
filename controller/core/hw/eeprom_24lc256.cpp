/*
 * Reads and writes byte ranges of a serial EEPROM through raw I2C messages. Both directions check
 * the range against the capacity, open the bus for the one call, and start the message with the
 * offset as two bytes, high byte first. A read is one combined transfer, while a write is cut into
 * page-sized messages with a pause after each. The object's lock is held for the whole call, so a
 * multi-page write is not interleaved with another access through the same object.
 */
#include "controller/core/hw/eeprom_24lc256.h"

#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "common/eal_log.h"
#include "controller/core/hw/hw_smbus.h"

namespace {

// Sleeps `ms` milliseconds; an interrupted sleep goes on with the rest.
void SleepMs(long ms) {
  // timespec needs nanoseconds below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec req{ms / 1000, (ms % 1000) * 1000000L};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace

cAmb24LC256::cAmb24LC256(uint32_t size, uint8_t bus, uint8_t address)
    : size_(size), bus_(bus), address_(address) {}

bool cAmb24LC256::ReadDeviceBuffer(uint8_t* buffer, uint32_t offset, uint32_t count, uint32_t* count_read) {
  eal_log(8, "cAmb24LC256::ReadDeviceBuffer: offset=%d, count=%d\n", static_cast<int>(offset), static_cast<int>(count));
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (count_read) *count_read = 0;
  // 64-bit sum: an offset near 4 GiB must not wrap around the check.
  if (static_cast<uint64_t>(offset) + count > size_ || (count > 0 && buffer == nullptr) || count > 0xFFFF)
    return false;
  int fd = -1;
  if (smb_open(bus_, &fd) != 0) {
    eal_log(1, "cAmb24LC256::ReadDeviceBuffer: failed to open bus %d for device %d\n", bus_, address_);
    return false;
  }
  uint8_t addr_bytes[2] = {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset & 0xFF)};
  // The first message sets the chip's word address and the second reads from it. Sending both in
  // one transfer keeps other bus traffic from moving the address in between.
  i2c_msg msgs[2] = {};
  msgs[0].flags = 0;
  msgs[0].len = 2;
  msgs[0].buf = addr_bytes;
  msgs[1].flags = I2C_M_RD;
  // The check above limits count to 0xFFFF, so this cast loses nothing.
  msgs[1].len = static_cast<uint16_t>(count);
  msgs[1].buf = buffer;
  int rc = smb_i2c_rdwr_locked(fd, address_, msgs, 2);
  if (rc != 0) {
    smb_close(fd);
    eal_log(2, "cAmb24LC256::ReadDeviceBuffer: failed at smb_i2c_rdwr_locked, bus=%d, device=%d, errno=%d\n", bus_,
            address_, -rc);
    return false;
  }
  eal_log(8, "cAmb24LC256::ReadDeviceBuffer: res_count=%d\n", static_cast<int>(count));
  if (count_read) *count_read = count;
  smb_close(fd);
  return true;
}

bool cAmb24LC256::WriteDeviceBuffer(const uint8_t* data, uint32_t offset, uint32_t count, uint32_t* count_written) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  eal_log(8, "cAmb24LC256::WriteDeviceBuffer: bus=%d, addr=0x%X, offset=0x%X, count=%d\n", bus_, address_, offset,
          static_cast<int>(count));
  if (count_written) *count_written = 0;
  if (static_cast<uint64_t>(offset) + count > size_ || (count > 0 && data == nullptr)) return false;
  int fd = -1;
  if (smb_open(bus_, &fd) != 0) {
    eal_log(1, "cAmb24LC256::WriteDeviceBuffer: failed to open bus %d for device %d\n", bus_, address_);
    return false;
  }
  // An empty write reports false, after the bus has been opened.
  if (count == 0) {
    smb_close(fd);
    return false;
  }
  uint32_t written = 0;
  // Two address bytes precede the data of each page; the buffer is reused for every chunk.
  std::vector<uint8_t> buf(kPageSize + 2);
  while (count > 0) {
    uint32_t chunk = std::min(count, kPageSize);
    // Cuts the chunk at the page end. Offset 100 with count 200 gives 64 - 36 = 28 bytes, then 64,
    // 64 and 44, each starting on a page boundary.
    if (offset / kPageSize != (offset + chunk - 1) / kPageSize) chunk = kPageSize - offset % kPageSize;
    buf[0] = static_cast<uint8_t>(offset >> 8);
    buf[1] = static_cast<uint8_t>(offset & 0xFF);
    std::copy(data, data + chunk, buf.begin() + 2);
    i2c_msg msg{};
    msg.flags = 0;
    msg.len = static_cast<uint16_t>(chunk + 2);
    msg.buf = buf.data();
    if (smb_i2c_rdwr_locked(fd, address_, &msg, 1) != 0) {
      smb_close(fd);
      return false;
    }
    // The chip does not answer while it stores a page. Pausing after the last chunk too lets an
    // access that follows this call find it ready.
    SleepMs(10);
    written += chunk;
    offset += chunk;
    count -= chunk;
    data += chunk;
  }
  smb_close(fd);
  if (count_written) *count_written = written;
  return true;
}
