// SMBus and I2C access: thin free functions over the Linux I2C character
// devices "/dev/i2c-N". Every *_locked transfer holds one process-wide
// transfer lock from the address selection to the end of its transfer.
//
// Under a platform root that holds a simulated board description
// ("<root>/sim/board.json") the descriptors opened by smb_open reach the
// simulated buses instead of the kernel.
//
// Results: 0 for success, a negative errno value for a failed transfer.
#pragma once

#include <linux/i2c.h>

#include <cstdint>

// Opens "/dev/i2c-<bus>". 0 on success, -1 (descriptor -1) when it fails.
int smb_open(int bus, int* fd);
int smb_close(int fd);

int smb_read_byte_data_locked(int fd, int address, uint8_t reg, uint8_t* value);
int smb_write_byte_data_locked(int fd, int address, uint8_t reg, uint8_t value);
int smb_read_word_data_locked(int fd, int address, uint8_t reg, uint16_t* value);

// One combined transfer of `count` messages; the address is written into
// every message.
int smb_i2c_rdwr_locked(int fd, int address, i2c_msg* msgs, int count);

// Makes sure the kernel driver `driver` is bound at bus:address (sysfs
// new_device/delete_device). 0 or a negative errno value.
int RegisterI2CDeviceDriver(int bus, int address, const char* driver);
int DeleteI2CDevice(int bus, int address);
