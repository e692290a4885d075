/*
 * Reads files into strings, hands out one in-process mutex per path, and decides whether the
 * process may change kernel state. Read errors come back as errno values, 0 meaning success. The
 * kernel check compares inodes and network namespaces, and whatever it cannot establish counts as
 * a refusal, which is logged.
 */
#include "controller/system/system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <map>
#include <memory>

#include "common/amb_platform.h"
#include "common/eal_log.h"

namespace amb {

namespace {

// The inode behind a path, or {0, 0}.
std::pair<dev_t, ino_t> InodeOf(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

std::string NamespaceOf(const char* link) {
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return std::string();
  return std::string(target, static_cast<size_t>(n));
}

}  // namespace

// Reaching the limit also returns 0, so a caller cannot tell a cut text from a whole one. With a
// limit of 10000, the reads ask for at most 8192 and then 1808 bytes.
int ReadDescriptor(int fd, std::string& text, size_t limit) {
  text.clear();
  char buffer[8192];
  while (text.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

int ReadWholeFile(const std::string& path, std::string& text, int* mode) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (mode != nullptr) *mode = fstat(fd, &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  const int error = ReadDescriptor(fd, text);
  close(fd);
  return error;
}

std::unique_lock<std::mutex> LockSystemFile(const std::string& path) {
  static std::mutex tableMutex;
  // One mutex per path for the life of the process: the set of system
  // files is small and fixed.
  static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>>;
  std::mutex* m;
  {
    // Held only for the lookup: waiting for a busy path happens after its release, so other paths
    // stay available. A thread must not lock a path it already holds.
    std::lock_guard<std::mutex> lock(tableMutex);
    std::unique_ptr<std::mutex>& slot = (*table)[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

bool InKernelSandbox() {
  if (IsDefaultRoot()) return true;
  const auto etc = InodeOf("/etc");
  // The zero test matters because two failed lookups would both be {0, 0} and compare equal.
  if (etc.second == 0 || etc != InodeOf(SysPath("/etc").c_str())) return false;
  // The machine's network: process 1's, or (where that cannot be read)
  // the one the sandbox recorded before it made its own.
  std::string machine = NamespaceOf("/proc/1/ns/net");
  if (machine.empty()) std::getline(std::ifstream(SysPath("/.sandbox/machine-netns")), machine);
  const std::string own = NamespaceOf("/proc/self/ns/net");
  // An unreadable namespace on either side means no proof of separation, hence false.
  return !own.empty() && !machine.empty() && own != machine;
}

bool KernelChangeAllowed(const char* what) {
  if (InKernelSandbox()) return true;
  eal_log(EAL_ZONE_ERROR, "%s: refused: the platform root %s is not a sandbox, the kernel stays as it is\n", what,
          PlatformRoot().c_str());
  return false;
}

}  // namespace amb
