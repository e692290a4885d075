/*
 * Drives one GPIO line by writing and reading the kernel's sysfs files for it. Construction
 * exports the line, which makes the per-line files appear; direction, edge and value calls then
 * work on those files. Dummy numbers are turned away at the start of each operation, before a file
 * is touched. When the simulated board is active, successful writes are also passed to it, and it
 * can make reads fail. Waiting for a change relies on an edge mode having been set first.
 */
#include "controller/core/hw/hw_gpio.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/core/hw/hw_sysfs.h"
#include "sim/sim_bus.h"
#include "sim/sim_power.h"

namespace {

// Indexed by the edge code 0 to 3, so the order must match the codes taken by
// GpioEdgeDetectionConfig.
const char* const kEdgeNames[] = {"none", "rising", "falling", "both"};

}  // namespace

// The export result is dropped here; a failed export shows up as failures of the later calls.
// GpioExport uses both members, so it must run after they are initialised.
GpioHwAccessor::GpioHwAccessor(int number) : name_(std::to_string(number)), number_(number) { GpioExport(); }

std::string GpioHwAccessor::LinePath(const char* file) const {
  return amb::SysPath("/sys/class/gpio/gpio" + name_ + "/" + file);
}

bool GpioHwAccessor::GpioExport() {
  if (IsDummy()) return true;
  bool opened = false;
  // The opened flag separates an export file that could not be opened from a write the kernel
  // refused, which is judged by its error code below.
  const int err = amb::WriteSysfs(amb::SysPath("/sys/class/gpio/export"), name_, &opened);
  if (!opened) {
    printf(" OPERATION FAILED: Unable to export GPIO%s .\n", name_.c_str());
    fflush(stdout);
    return false;
  }
  // The kernel answers EBUSY for a line that is already exported.
  if (err != 0 && err != EBUSY) {
    eal_log(1, "GpioHwAccessor::GpioExport: export of GPIO %s failed: %s\n", name_.c_str(), strerror(err));
    return false;
  }
  eal_log(4, "GpioHwAccessor::GpioExport: exporting GPIO %s\n", name_.c_str());
  return true;
}

bool GpioHwAccessor::GpioConfig(bool input) {
  if (IsDummy()) {
    eal_log(4, "GPIO: dummy gpio_%d is configured to %s\n", DummyNumber(), input ? "input" : "output");
    return true;
  }
  if (amb::WriteSysfs(LinePath("direction"), input ? "in" : "out") != 0) {
    eal_log(1, "GpioHwAccessor::GpioConfig: Unable to set direction of GPIO\n");
    return false;
  }
  return true;
}

bool GpioHwAccessor::GpioEdgeDetectionConfig(int edge) {
  // Guards the index into kEdgeNames, for dummy lines as well.
  if (edge < 0 || edge > 3) return false;
  if (IsDummy()) {
    eal_log(4, "GPIO: dummy gpio_%d is configured to edge detection %s\n", DummyNumber(), kEdgeNames[edge]);
    return true;
  }
  if (amb::WriteSysfs(LinePath("edge"), kEdgeNames[edge]) != 0) {
    eal_log(1, "GpioHwAccessor::GpioEdgeDetectionConfig: Unable to set edge detection of GPIO\n");
    return false;
  }
  // Recorded after the kernel has accepted the mode, so a failed call keeps the previous one.
  // Dummy lines return earlier and stay at 0.
  edge_ = edge;
  return true;
}

bool GpioHwAccessor::GpioSet(int value) {
  if (IsDummy()) {
    eal_log(4, "GPIO: dummy gpio_%d is set to %d\n", DummyNumber(), value);
    return true;
  }
  // Any value other than 1 drives the line low, so 2 writes "0".
  if (amb::WriteSysfs(LinePath("value"), value == 1 ? "1" : "0") != 0) {
    eal_log(1, "GpioHwAccessor::GpioSet: Unable to set value of GPIO\n");
    return false;
  }
  // On the simulated board the expanders and relays see the line change.
  if (amb::sim::BoardActive()) amb::sim::GpioWritten(number_, value == 1 ? 1 : 0);
  return true;
}

bool GpioHwAccessor::GpioGet(int* value) {
  if (IsDummy()) {
    eal_log(4, "GPIO: dummy gpio_%d is read (value 0)\n", DummyNumber());
    if (value) *value = 0;
    return true;
  }
  if (amb::sim::BoardActive() && amb::sim::GpioReadFails(number_)) {
    eal_log(8, "GpioHwAccessor::GpioGet: Unable to get value of GPIO %s\n", name_.c_str());
    return false;
  }
  FILE* f = fopen(LinePath("value").c_str(), "re");
  if (f == nullptr) {
    eal_log(8, "GpioHwAccessor::GpioGet: Unable to get value of GPIO %s\n", name_.c_str());
    return false;
  }
  // Room for the 15 characters fscanf may store plus the terminator.
  char word[16] = {0};
  const bool got = fscanf(f, "%15s", word) == 1;
  const bool failed = ferror(f) != 0;
  fclose(f);
  // Only a value the kernel gives ("0" or "1") is a reading; an empty or
  // unreadable file is a failed read, not a high line.
  if (!got || failed || (strcmp(word, "0") != 0 && strcmp(word, "1") != 0)) {
    eal_log(8, "GpioHwAccessor::GpioGet: Unable to get value of GPIO %s\n", name_.c_str());
    return false;
  }
  if (value) *value = word[0] - '0';
  return true;
}

bool GpioHwAccessor::GpioWaitOnChange(bool* changed, int* value, int timeout_ms) {
  // This is a warning and the call goes on: without an edge mode the wait normally runs to its
  // timeout, and the value is still read.
  if (edge_ == 0) eal_log(2, "GpioHwAccessor::GpioWaitOnChange: Edge detection hasn't been activated\n");
  if (changed) *changed = false;
  if (IsDummy()) return false;
  int fd = ::open(LinePath("value").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char c = 0;
  // Reading clears the pending edge notification.
  if (::pread(fd, &c, 1, 0) < 0) c = 0;
  pollfd p {};
  p.fd = fd;
  // sysfs reports a GPIO edge as an exceptional condition, so POLLIN would not wait for it.
  p.events = POLLPRI;
  int rc;
  do {
    rc = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
  } while (rc < 0 && errno == EINTR);
  c = 0;
  ssize_t got;
  do {
    // Reads from offset 0 again, on the same descriptor, to get the level after the wait.
    got = ::pread(fd, &c, 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got != 1) {
    // No value could be read: not a reading of the line.
    ::close(fd);
    eal_log(8, "GpioHwAccessor::GpioWaitOnChange: Unable to get value of GPIO %s\n", name_.c_str());
    return false;
  }
  // A timeout gives rc 0, so changed is false while the call still returns true with the current
  // level.
  if (changed) *changed = rc > 0 && p.revents != 0;
  // Another character leaves the caller's value as it was.
  if (value && (c == '0' || c == '1')) *value = c - '0';
  ::close(fd);
  return true;
}
