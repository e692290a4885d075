#include "controller/core/hw/system_clock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/core/hw/board_tools.h"

namespace amb {

namespace {

constexpr const char* kDateFormat = "+%Y-%m-%d %H:%M:%S";

// The caller must make sure that `at + count` lies within the text. `*value` is written only when
// all characters are digits.
bool Digits(const std::string& text, size_t at, size_t count, int* value) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year through the 400 rule, 2100 is not. `month` must already be 1 to 12, as it
  // indexes the table.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

// Empty when the path does not resolve, which includes a dangling link.
std::string RealPathOf(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Writes `text` and a line end to `path` through a temporary file.
bool RecordClockFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  const std::string line = text + "\n";
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
  // The close comes first in the condition so that the descriptor is released even when the write
  // or fsync failed.
  if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool IsValidLocalDateTime(const std::string& text) {
  // 0123456789012345678
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
      !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) || !Digits(text, 17, 2, &second))
    return false;
  // The month is checked before DaysInMonth uses it as an index.
  if (year < 1970 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  return hour <= 23 && minute <= 59 && second <= 59;
}

int SetSystemDateTime(const std::string& text) {
  if (!IsValidLocalDateTime(text)) return 1;
  const std::vector<std::string> argv = {"date", kDateFormat, "-s", text};
  if (IsDefaultRoot()) return RunCommand(argv);
  // Not the machine's clock: a stand-in, or a record under the root.
  if (access(SysPath("/sim-bin/date").c_str(), X_OK) == 0) return RunBoardTool(argv);
  const std::string record = SysPath("/var/run/ambc_clock");
  std::error_code ec;
  std::filesystem::create_directories(SysPath("/var/run"), ec);
  if (!RecordClockFile(record, text)) {
    eal_log(EAL_ZONE_ERROR, "SetSystemDateTime: cannot write %s, errno=%d\n", record.c_str(), errno);
    return kRunNotStarted;
  }
  return 0;
}

void SyncHardwareClock() { RunBoardTool({"hwclock", "-u", "-w"}); }

ZoneLookup FindZoneFile(const std::string& name, std::string* file) {
  if (name.empty() || name.size() > 255 || name.front() == '/') return ZoneLookup::kInvalid;
  size_t start = 0;
  // `<=` lets a trailing slash yield one last empty component: "Europe/" has size 7, start becomes
  // 7, and the empty part makes the name invalid.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return ZoneLookup::kInvalid;
    for (char c : part) {
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '+' || c == '-';
      if (!ok) return ZoneLookup::kInvalid;
    }
    start = end + 1;
  }
  const std::string directory = SysPath("/usr/share/zoneinfo");
  const std::string path = directory + "/" + name;
  const std::string realDirectory = RealPathOf(directory);
  if (realDirectory.empty()) return ZoneLookup::kMissing;
  const std::string realFile = RealPathOf(path);
  if (realFile.empty()) {
    // A dangling link may point anywhere: only a plain absence is "missing".
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? ZoneLookup::kInvalid : ZoneLookup::kMissing;
  }
  // The closing slash keeps a sibling such as "/usr/share/zoneinfo-old/x" from passing as a path
  // inside the directory.
  const std::string prefix = realDirectory == "/" ? "/" : realDirectory + "/";
  if (realFile.compare(0, prefix.size(), prefix) != 0) return ZoneLookup::kInvalid;
  struct stat st {};
  if (stat(realFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ZoneLookup::kMissing;
  if (file != nullptr) *file = path;
  return ZoneLookup::kFound;
}

bool SetLocalTimeLink(const std::string& zoneFile) {
  // The process id and the counter give each call its own temporary name, also between threads.
  static std::atomic<unsigned> counter{0};
  const std::string link = SysPath("/etc/localtime");
  const std::string tmp = link + ".new." + std::to_string(getpid()) + "." + std::to_string(counter++);
  // A leftover of the same name would make symlink fail with EEXIST.
  unlink(tmp.c_str());
  if (symlink(zoneFile.c_str(), tmp.c_str()) != 0) return false;
  if (rename(tmp.c_str(), link.c_str()) != 0) {
    // unlink may overwrite errno, and the caller is to see the error of the rename.
    const int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    return false;
  }
  return true;
}

}  // namespace amb
