/*
 * Carries SMBus register accesses and raw I2C transfers to the kernel's i2c-dev interface or to
 * the simulated board, and adds or removes kernel I2C devices through sysfs. Opening a bus while
 * the simulated board is active records the descriptor with its bus number; each transfer looks
 * the descriptor up to choose its route. One process-wide lock covers address selection and
 * transfer together. Kernel transfer failures come back as negative errno values.
 */
#include "controller/core/hw/hw_smbus.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "sim/sim_bus.h"

namespace {

// Serialises every register and combined transfer of the process.
std::mutex g_transfer_lock;

// Descriptors opened on the simulated board, with their bus numbers.
std::mutex g_sim_fds_lock;
// An entry lasts from smb_open to smb_close, so descriptors must be closed through smb_close.
std::map<int, int> g_sim_fds;

// Bus number of a descriptor that reaches the simulated board, or -1.
int SimBusOf(int fd) {
  std::lock_guard<std::mutex> lock(g_sim_fds_lock);
  auto it = g_sim_fds.find(fd);
  return it == g_sim_fds.end() ? -1 : it->second;
}

int SmbusAccess(int fd, int address, bool read, uint8_t reg, int size, uint16_t* value) {
  // Looked up before the transfer lock is taken, so the two locks are not held together.
  const int sim_bus = SimBusOf(fd);
  std::lock_guard<std::mutex> lock(g_transfer_lock);
  if (sim_bus >= 0) return amb::sim::SmbusTransfer(sim_bus, static_cast<uint16_t>(address), read, reg, size, value);

  // The address is selected even when a kernel driver holds it; a failed
  // selection shows up in the transfer that follows.
  (void)ioctl(fd, I2C_SLAVE_FORCE, static_cast<long>(address));
  i2c_smbus_data data {};
  // The union member must match the transfer size: a byte write takes the low 8 bits of the value,
  // a word write all 16.
  if (!read && value) {
    if (size == I2C_SMBUS_BYTE_DATA)
      data.byte = static_cast<uint8_t>(*value);
    else
      data.word = *value;
  }
  i2c_smbus_ioctl_data args {};
  args.read_write = read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE;
  args.command = reg;
  args.size = static_cast<uint32_t>(size);
  args.data = &data;
  if (ioctl(fd, I2C_SMBUS, &args) < 0) return -errno;
  if (read && value) *value = size == I2C_SMBUS_BYTE_DATA ? data.byte : data.word;
  return 0;
}

std::string BusDevicePath(int bus, int address) {
  char path[96];
  snprintf(path, sizeof path, "/sys/bus/i2c/devices/i2c-%d/%d-%04x/name", bus, bus, address);
  return amb::SysPath(path);
}

}  // namespace

int smb_open(int bus, int* fd) {
  char path[32];
  snprintf(path, sizeof path, "/dev/i2c-%d", bus);
  int f = ::open(amb::SysPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  // Stored on failure too, so the caller then holds -1.
  if (fd) *fd = f;
  if (f < 0) return -1;
  if (amb::sim::BoardActive()) {
    std::lock_guard<std::mutex> lock(g_sim_fds_lock);
    g_sim_fds[f] = bus;
  }
  return 0;
}

int smb_close(int fd) {
  {
    // The entry goes before the descriptor is closed. Afterwards another thread could be given the
    // same number, and a late erase would remove its new entry.
    std::lock_guard<std::mutex> lock(g_sim_fds_lock);
    g_sim_fds.erase(fd);
  }
  return ::close(fd);
}

int smb_read_byte_data_locked(int fd, int address, uint8_t reg, uint8_t* value) {
  uint16_t v = 0;
  int rc = SmbusAccess(fd, address, true, reg, I2C_SMBUS_BYTE_DATA, &v);
  // A failed read leaves the caller's value untouched.
  if (rc == 0 && value) *value = static_cast<uint8_t>(v);
  return rc;
}

int smb_write_byte_data_locked(int fd, int address, uint8_t reg, uint8_t value) {
  uint16_t v = value;
  return SmbusAccess(fd, address, false, reg, I2C_SMBUS_BYTE_DATA, &v);
}

int smb_read_word_data_locked(int fd, int address, uint8_t reg, uint16_t* value) {
  uint16_t v = 0;
  int rc = SmbusAccess(fd, address, true, reg, I2C_SMBUS_WORD_DATA, &v);
  if (rc == 0 && value) *value = v;
  return rc;
}

int smb_i2c_rdwr_locked(int fd, int address, i2c_msg* msgs, int count) {
  if (count < 0 || (count > 0 && msgs == nullptr)) return -EINVAL;
  const int sim_bus = SimBusOf(fd);
  std::lock_guard<std::mutex> lock(g_transfer_lock);
  // Fills in the address of every message, so callers need not set it; the caller's array is
  // changed.
  for (int i = 0; i < count; ++i) msgs[i].addr = static_cast<uint16_t>(address);
  if (sim_bus >= 0) return amb::sim::I2cTransfer(sim_bus, msgs, static_cast<unsigned>(count));
  i2c_rdwr_ioctl_data args {};
  args.msgs = msgs;
  args.nmsgs = static_cast<uint32_t>(count);
  // On success the ioctl returns the number of messages done, which is reduced to 0 here so that
  // callers can test for nonzero.
  if (ioctl(fd, I2C_RDWR, &args) < 0) return -errno;
  return 0;
}

int DeleteI2CDevice(int bus, int address) {
  char path[80];
  snprintf(path, sizeof path, "/sys/bus/i2c/devices/i2c-%d/delete_device", bus);
  FILE* f = fopen(amb::SysPath(path).c_str(), "we");
  if (f == nullptr) return -errno;
  // The kernel parses the address from this text: 30 is written as "0x1E".
  fprintf(f, "0x%2.2X", address);
  fclose(f);
  return 0;
}

int RegisterI2CDeviceDriver(int bus, int address, const char* driver) {
  if (driver == nullptr) return -EINVAL;
  // The name file exists when the kernel already has a device at this address, and its content
  // tells which one.
  FILE* nf = fopen(BusDevicePath(bus, address).c_str(), "re");
  if (nf != nullptr) {
    char name[64] = {0};
    if (fgets(name, sizeof name, nf) == nullptr) name[0] = '\0';
    fclose(nf);
    // sysfs ends the name with a newline, which would make the comparison fail.
    name[strcspn(name, "\n")] = '\0';
    if (strcmp(name, driver) == 0) {
      eal_log(4, "RegisterI2CDeviceDriver: Driver %s is already registered at %d-%04x\n", driver, bus, address);
      return 0;
    }
    eal_log(4, "RegisterI2CDeviceDriver: Different driver %s is already registered at %d-%04x, expecting %s\n",
            name, bus, address, driver);
    // The kernel refuses a second device at an occupied address, so the old one is removed before
    // the new registration.
    DeleteI2CDevice(bus, address);
  }
  char path[80];
  snprintf(path, sizeof path, "/sys/bus/i2c/devices/i2c-%d/new_device", bus);
  const std::string full = amb::SysPath(path);
  FILE* f = fopen(full.c_str(), "we");
  if (f == nullptr) {
    // Saved at once, because the logging call may change errno.
    int err = errno;
    eal_log(1, "RegisterI2CDeviceDriver: failed to open: %s\n", full.c_str());
    return -err;
  }
  // new_device takes the driver name and then the address, so address 80 gives the name followed
  // by "0x50".
  fprintf(f, "%s 0x%2.2X", driver, address);
  fclose(f);
  return 0;
}
