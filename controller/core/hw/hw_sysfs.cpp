/*
 * Writes one string to an existing file with a single write call, repeats the open or write that a
 * signal interrupts, and returns the first error as an errno value.
 */
#include "controller/core/hw/hw_sysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace amb {

int WriteSysfs(const std::string& path, const std::string& text, bool* opened) {
  if (opened) *opened = false;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  if (opened) *opened = true;
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  int err = n < 0 ? errno : (static_cast<size_t>(n) != text.size() ? EIO : 0);
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

}  // namespace amb
