/*
 * Restarts the board, reports why it last reset, creates files and directories, and keeps the
 * first-start flag. The flag lives in a device register that is reached with an open, transfer,
 * close sequence on the SMBus layer. Its first successful read is cached for the whole process
 * under a mutex, while the clear writes the register and leaves that cache alone.
 */
#include "controller/core/hw/board_tools.h"

#include <fcntl.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/core/hw/hw_smbus.h"

namespace amb {

void BoardReboot() {
  if (IsDefaultRoot()) {
    // The reboot call does not flush file systems itself, so unsynced data would be lost without
    // this.
    sync();
    if (reboot(RB_AUTOBOOT) != 0) eal_log(EAL_ZONE_ERROR, "BoardReboot: reboot refused, errno=%d\n", errno);
    return;
  }
  RunBoardTool({"reboot"});
}

std::string ReadResetCause() {
  std::string output;
  if (RunBoardTool({"reset_cause"}, &output) == kRunNotStarted) return std::string();
  // Without a newline, find gives npos and substr keeps the whole output.
  const size_t end = output.find('\n');
  std::string line = output.substr(0, end);
  if (line.size() > 63) line.resize(63);
  return line;
}

bool TouchFile(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return true;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace amb

namespace {
constexpr int kFirstStartBus = 0;
constexpr int kFirstStartDevice = 0x1e;
constexpr uint8_t kFirstStartRegister = 0x1f;

std::mutex g_first_start_mutex;
// Empty until a read succeeds; a failed read leaves it empty, so the next call tries the bus
// again.
std::optional<bool> g_first_start;
}  // namespace

bool GetFirstStartFlag() {
  std::lock_guard<std::mutex> lock(g_first_start_mutex);
  if (g_first_start) return *g_first_start;
  int fd = -1;
  if (smb_open(kFirstStartBus, &fd) != 0) {
    eal_log(EAL_ZONE_ERROR, "GetFirstStartFlag: failed to open bus 0 for device 0x1e\n");
    return false;
  }
  uint8_t value = 0;
  const int status = smb_read_byte_data_locked(fd, kFirstStartDevice, kFirstStartRegister, &value);
  smb_close(fd);
  if (status < 0) {
    eal_log(EAL_ZONE_ERROR, "GetFirstStartFlag: failed to read bus 0 for device 0x1e, offset 0x1f: status=%d\n",
            status);
    return false;
  }
  // Register value 0 caches true, and other values cache false.
  g_first_start = value == 0;
  return *g_first_start;
}

void ClearFirstStartFlag() {
  int fd = -1;
  if (smb_open(kFirstStartBus, &fd) != 0) {
    eal_log(EAL_ZONE_ERROR, "ClearFirstStartFlag: failed to open bus 0 for device 0x1e\n");
    return;
  }
  const int status = smb_write_byte_data_locked(fd, kFirstStartDevice, kFirstStartRegister, 1);
  if (status < 0) {
    eal_log(EAL_ZONE_ERROR, "ClearFirstStartFlag: failed to write bus 0 for device 0x1e, offset 0x1f: status=%d\n",
            status);
  }
  smb_close(fd);
}

bool MakeDirectoryPath(const std::string& path) {
  if (path.empty()) return false;
  if (access(path.c_str(), F_OK) == 0) return true;
  // The last '/' before the final character: a trailing '/' is ignored.
  const size_t slash = path.size() >= 2 ? path.rfind('/', path.size() - 2) : std::string::npos;
  // Recursion creates parents first: "/a/b/c" asks for "/a/b", which asks for "/a". A slash at
  // index 0 is the root and ends the descent.
  if (slash != std::string::npos && slash != 0) {
    if (!MakeDirectoryPath(path.substr(0, slash))) return false;
  }
  return mkdir(path.c_str(), 0755) == 0;
}
