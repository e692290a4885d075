/*
 * Checks the SMBus functions against simulated devices: returned values, error codes, the number
 * of transfers and their exclusion between threads. A test opens a bus under the temporary root,
 * transfers, and then compares the results with the simulator's log, which the fixture clears
 * after building the board. The last test looks at the sysfs files that driver binding writes
 * instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <nlohmann/json.hpp>

#include "controller/core/hw/hw_smbus.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

class SmbusTest : public ::testing::Test {
 protected:
  // The fault entry makes a device answer with error 110. The 30 ms delays hold each EEPROM
  // transfer open long enough for two threads to collide if the lock failed.
  void SetUp() override {
    auto board = nlohmann::json::parse(R"({
      "i2c": [
        {"bus": 0, "address": "0x1e", "type": "registers", "registers": {"0x1f": "0x01", "0x20": "0x80"}},
        {"bus": 2, "address": "0x38", "type": "registers", "fault": 110},
        {"bus": 6, "address": "0x50", "type": "eeprom", "delay_ms": 30},
        {"bus": 3, "address": "0x57", "type": "eeprom", "delay_ms": 30},
        {"bus": 1, "address": "0x70", "driver": "pca9548", "channels": [10, 11]}
      ]})");
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    amb::sim::ClearTransferLog();
  }
  amb::sim::TempRoot root_;
};

TEST_F(SmbusTest, RegisterTransfers) {
  int fd = -1;
  ASSERT_EQ(smb_open(0, &fd), 0);
  uint8_t b = 0;
  EXPECT_EQ(smb_read_byte_data_locked(fd, 0x1e, 0x1f, &b), 0);
  EXPECT_EQ(b, 1);
  auto log = amb::sim::TransferLog();
  ASSERT_EQ(log.size(), 1u);  // one transfer, no retry
  EXPECT_EQ(log[0].reg, 0x1f);
  EXPECT_EQ(log[0].address, 0x1e);

  EXPECT_EQ(smb_read_byte_data_locked(fd, 0x1e, 0x1f, nullptr), 0);  // no out place
  uint16_t w = 0;
  EXPECT_EQ(smb_read_word_data_locked(fd, 0x1e, 0x1f, &w), 0);
  // The low byte comes first: register 0x1f holds 0x01 and 0x20 holds 0x80, which gives 0x8001.
  EXPECT_EQ(w, 0x8001);
  EXPECT_EQ(smb_write_byte_data_locked(fd, 0x1e, 0x05, 0x77), 0);
  EXPECT_EQ(smb_read_byte_data_locked(fd, 0x1e, 0x05, &b), 0);
  EXPECT_EQ(b, 0x77);
  b = 0x42;
  // No device sits at 0x11, and the missing acknowledge comes back as -ENXIO.
  EXPECT_EQ(smb_read_byte_data_locked(fd, 0x11, 0x05, &b), -ENXIO);
  EXPECT_EQ(b, 0x42);  // untouched on failure
  EXPECT_EQ(smb_close(fd), 0);
}

TEST_F(SmbusTest, TimeoutIsReportedWithoutRetry) {
  int fd = -1;
  ASSERT_EQ(smb_open(2, &fd), 0);
  amb::sim::ClearTransferLog();
  uint8_t b = 9;
  uint16_t w = 9;
  EXPECT_EQ(smb_read_byte_data_locked(fd, 0x38, 0, &b), -110);
  // A single log entry shows that the timeout was not tried again.
  EXPECT_EQ(amb::sim::TransferLog().size(), 1u);
  EXPECT_EQ(smb_read_word_data_locked(fd, 0x38, 0, &w), -110);
  EXPECT_EQ(smb_write_byte_data_locked(fd, 0x38, 0, 1), -110);
  uint8_t buf[2] = {};
  i2c_msg m{0, I2C_M_RD, 2, buf};
  EXPECT_EQ(smb_i2c_rdwr_locked(fd, 0x38, &m, 1), -110);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(w, 9);
  smb_close(fd);
}

TEST_F(SmbusTest, OpenFailsForMissingBus) {
  // Preset to a plausible descriptor, so the test sees that a failed open replaces it with -1.
  int fd = 7;
  EXPECT_EQ(smb_open(9, &fd), -1);
  EXPECT_EQ(fd, -1);
}

TEST_F(SmbusTest, RealBackendWithoutBoardDescription) {
  // Without the description the kernel ioctls are used; on a plain file they fail.
  unlink(root_("/sim/board.json").c_str());
  int fd = -1;
  ASSERT_EQ(smb_open(0, &fd), 0);
  uint8_t b = 0;
  // The bus is an ordinary file under the root: it opens, but an i2c ioctl on it gives ENOTTY.
  EXPECT_EQ(smb_read_byte_data_locked(fd, 0x1e, 0x1f, &b), -ENOTTY);
  uint8_t buf[1];
  i2c_msg m{0, I2C_M_RD, 1, buf};
  EXPECT_EQ(smb_i2c_rdwr_locked(fd, 0x1e, &m, 1), -ENOTTY);
  smb_close(fd);
}

TEST_F(SmbusTest, CombinedTransferSetsAddressInEveryMessage) {
  int fd = -1;
  ASSERT_EQ(smb_open(6, &fd), 0);
  // The first two bytes are the EEPROM offset 0x0010; 1, 2 and 3 land at 0x10, 0x11 and 0x12.
  uint8_t data[] = {0x00, 0x10, 1, 2, 3};
  // The message starts with a wrong address, 0x11, which the call must replace by its own
  // argument.
  i2c_msg w{0x11, 0, sizeof data, data};
  EXPECT_EQ(smb_i2c_rdwr_locked(fd, 0x50, &w, 1), 0);
  EXPECT_EQ(w.addr, 0x50);
  uint8_t ptr[] = {0x00, 0x11};
  uint8_t out[2] = {};
  // The first message sets the position to 0x11 and the second reads from there, so 2 and 3 come
  // back.
  i2c_msg msgs[2] = {{0, 0, 2, ptr}, {0, I2C_M_RD, 2, out}};
  EXPECT_EQ(smb_i2c_rdwr_locked(fd, 0x50, msgs, 2), 0);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  smb_close(fd);
}

TEST_F(SmbusTest, TransfersOfTwoThreadsNeverOverlap) {
  auto worker = [](int bus, int addr) {
    int fd = -1;
    if (smb_open(bus, &fd) != 0) return;
    for (int i = 0; i < 3; ++i) {
      uint8_t ptr[2] = {0, 0};
      uint8_t out[4];
      i2c_msg m[2] = {{0, 0, 2, ptr}, {0, I2C_M_RD, 4, out}};
      smb_i2c_rdwr_locked(fd, addr, m, 2);
    }
    smb_close(fd);
  };
  // The workers use different buses and descriptors, so only a lock shared by the whole process
  // can keep them apart.
  std::thread a(worker, 6, 0x50), b(worker, 3, 0x57);
  a.join();
  b.join();
  // Two threads, three rounds and two messages per round make 12 entries. A worker whose open
  // failed would lower the count, so this also proves that both ran.
  EXPECT_EQ(amb::sim::TransferLog().size(), 12u);
  EXPECT_EQ(amb::sim::MaxConcurrentTransfers(), 1);
}

TEST_F(SmbusTest, DriverBinding) {
  const std::string dir = "/sys/bus/i2c/devices/i2c-1/";
  // Already bound with the same driver: nothing written.
  EXPECT_EQ(RegisterI2CDeviceDriver(1, 0x70, "pca9548"), 0);
  EXPECT_EQ(root_.Read(dir + "new_device"), "");
  EXPECT_EQ(root_.Read(dir + "delete_device"), "");
  // Bound with another driver: removed, then bound anew.
  EXPECT_EQ(RegisterI2CDeviceDriver(1, 0x70, "pca9546"), 0);
  // The removal needs only the address, while new_device takes the driver name and the address.
  EXPECT_EQ(root_.Read(dir + "delete_device"), "0x70");
  EXPECT_EQ(root_.Read(dir + "new_device"), "pca9546 0x70");
  // Not bound at all: only new_device.
  EXPECT_EQ(RegisterI2CDeviceDriver(1, 0x18, "pca9557"), 0);
  EXPECT_EQ(root_.Read(dir + "new_device"), "pca9557 0x18");
  EXPECT_EQ(DeleteI2CDevice(1, 0x18), 0);
  EXPECT_EQ(root_.Read(dir + "delete_device"), "0x18");
  // A bus without sysfs files.
  EXPECT_EQ(RegisterI2CDeviceDriver(42, 0x1b, "ds2482"), -ENOENT);
  EXPECT_EQ(DeleteI2CDevice(42, 0x1b), -ENOENT);
}

}  // namespace
