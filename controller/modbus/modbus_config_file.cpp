/*
 * Loads one configuration file into a string, going from directory descriptor to file descriptor
 * to bounded read loop, with each failure passed through one helper that sets the reason and
 * returns the code.
 */
#include "controller/modbus/modbus_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/amb_platform.h"

namespace {

// Closes a descriptor at the end of its scope.
struct ScopedFd {
  int fd = -1;
  ~ScopedFd() {
    if (fd >= 0) close(fd);
  }
};

// Callers pass errno by value, so the close() calls run by ScopedFd on return cannot change the
// reported code.
int Fail(int code, const char* reason, std::string& error) {
  error = reason;
  return code;
}

}  // namespace

int AmbModbusReadConfigFile(const std::string& directory, const std::string& name, size_t maxBytes,
                            std::string& text, std::string& error) {
  ScopedFd dir{open(amb::SysPath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return Fail(errno, strerror(errno), error);
  ScopedFd file{openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return errno == ELOOP ? Fail(ELOOP, "a symbolic link", error) : Fail(errno, strerror(errno), error);
  struct stat st {};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(EINVAL, "not a regular file", error);
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return Fail(EFBIG, "too large", error);
  // Failures before this point leave the caller's text untouched; a later one can leave part of
  // the file in it.
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno, strerror(errno), error);
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // The file may grow while it is read.
    if (text.size() > maxBytes) return Fail(EFBIG, "too large", error);
  }
  return 0;
}
