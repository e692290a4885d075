#include "controller/config/config_archiver.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_archive_tgz.h"
#include "controller/core/hw/eeprom_24lc256.h"

namespace {

constexpr uint64_t Bit(int n) { return uint64_t{1} << n; }

bool AllErased(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// A private working directory (mkdtemp, mode 0700) under /tmp for the
// archive of one pass or request; removed with its archive at the end.
class cAmbConfigArchiver::WorkDir {
 public:
  WorkDir() {
    std::string pattern = amb::SysPath("/tmp/") + "ambc_cfgarch.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      m_Path = pattern;
    } else {
      eal_log(EAL_ZONE_ERROR, "cAmbConfigArchiver: cannot create a working directory in %s, errno=%d\n",
              amb::SysPath("/tmp/").c_str(), errno);
    }
  }
  ~WorkDir() { Remove(); }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // The working archive's path; empty when the directory could not be made.
  std::string ArchivePath() const { return m_Path.empty() ? std::string() : m_Path + "/config.tgz"; }

  // Deletes the archive and the directory; false when the archive exists
  // and cannot be deleted.
  bool Remove() {
    if (m_Path.empty()) return true;
    bool ok = true;
    if (unlink(ArchivePath().c_str()) != 0 && errno != ENOENT) ok = false;
    if (ok) {
      rmdir(m_Path.c_str());
      m_Path.clear();
    }
    return ok;
  }

 private:
  std::string m_Path;
};

const std::vector<cAmbConfigArchiver::FileEntry>& cAmbConfigArchiver::FileTable() {
  static const std::vector<FileEntry> table = {
      {Bit(0), "accumulated_energies.cfg"},
      {Bit(1), "alarm_table.cfg"},
      {Bit(2), "controls-1Wire.cfg"},
      {Bit(3), "controls-GPIO.cfg"},
      {Bit(4), "controls-InletOutlet.cfg"},
      {Bit(5), "controls-Modbus.cfg"},
      {Bit(6), "global.cfg"},
      {Bit(7), "groups.cfg"},
      {Bit(8), "hostname.cfg"},
      {Bit(9), "ipdu_parameters.cfg"},
      {Bit(10), "ldap.cfg"},
      {Bit(11), "managed_sensors.cfg"},
      {Bit(12), "modbus_device_map.cfg"},
      {Bit(13), "network.cfg"},
      {Bit(14), "network_services.cfg"},
      {Bit(15), "outlet_initial_disposition.cfg"},
      {Bit(16), "outlet_name_map.cfg"},
      {Bit(17), "outlet_startup_sequence.cfg"},
      {Bit(18), "outlet_state.cfg"},
      {Bit(19), "resources.cfg"},
      {Bit(20), "roles.cfg"},
      {Bit(21), "rules.cfg"},
      {Bit(22), "security.cfg"},
      {Bit(23), "sensors-1Wire.cfg"},
      {Bit(24), "sensors-GPIO.cfg"},
      {Bit(25), "sensors-InletOutlet.cfg"},
      {Bit(26), "sensors-Modbus.cfg"},
      {Bit(27), "snmpv3_users.cfg"},
      {Bit(28), "users.cfg"},
      {Bit(29), "w1_resource_map.cfg"},
      {Bit(30), "server_reachability.cfg"},
      {Bit(31), "ssl_certificate.cfg"},
      {Bit(32), "sensor_user_types.cfg"},
      {Bit(33), "sensor_data_log.cfg"},
      {Bit(34), "action_lists.cfg"},
  };
  return table;
}

const std::vector<cAmbConfigArchiver::ComponentEntry>& cAmbConfigArchiver::ComponentTable() {
  static const std::vector<ComponentEntry> table = {
      {0x1, Bit(6)},
      {0x2, Bit(13)},
      {0x4, Bit(8)},
      {0x8, Bit(14)},
      {0x10, Bit(28)},
      {0x20, Bit(20)},
      {0x40, Bit(27)},
      {0x80, Bit(22)},
      {0x100, Bit(31)},
      {0x200, Bit(10)},
      {0x400, Bit(21) | Bit(34)},
      {0x800, Bit(19)},
      {0x1000, Bit(23) | Bit(24) | Bit(25) | Bit(26) | Bit(32) | Bit(33)},
      {0x2000, Bit(2) | Bit(3) | Bit(4) | Bit(5)},
      {0x4000, Bit(7)},
      {0x8000, Bit(11)},
      {0x10000, Bit(30)},
      {0x20000, Bit(29)},
      {0x40000, Bit(12)},
      {0x80000, Bit(9)},
      {0x100000, Bit(17)},
      {0x200000, Bit(15)},
      {0x400000, Bit(16)},
      {0x800000, Bit(18)},
  };
  return table;
}

cAmbConfigArchiver::cAmbConfigArchiver(cAmbConfig& config) : m_Config(config) {}

cAmbConfigArchiver::~cAmbConfigArchiver() { Stop(); }

bool cAmbConfigArchiver::VerifyOptionMask(uint32_t mask) {
  eal_log(EAL_ZONE_VERBOSE, "cAmbConfigArchiver::VerifyOptionMask: opt_mask_full=%llx, mask=%lx\n",
          static_cast<unsigned long long>(kFullMask), static_cast<unsigned long>(mask));
  return (mask & kFullMask) != 0;
}

std::vector<std::string> cAmbConfigArchiver::GetFileListForMask(uint32_t mask) {
  uint64_t files = 0;
  for (const ComponentEntry& c : ComponentTable())
    if (mask & c.bit) files |= c.files;
  std::vector<std::string> names;
  for (const FileEntry& f : FileTable())
    if (files & f.bit) names.emplace_back(f.name);
  return names;
}

int32_t cAmbConfigArchiver::NextReservation(int32_t n) { return (n < 0 || n == INT32_MAX) ? 1 : n + 1; }

std::string cAmbConfigArchiver::ArchivePathOf(int32_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/config_saved_%d.tgz", static_cast<int>(n));
  return amb::SysPath(name);
}

int32_t cAmbConfigArchiver::Bank() {
  std::lock_guard<std::mutex> lock(m_StateMutex);
  return m_Bank;
}

bool cAmbConfigArchiver::IsRequestCompleted(int32_t reservation) const {
  // Writers store the new reservation before they clear the completed flag;
  // reading the flag first therefore never reports an older request as
  // unfinished.
  const bool completed = m_Completed.load();
  return completed || reservation != m_Reservation.load();
}

void cAmbConfigArchiver::Start() {
  if (m_Running.load()) return;
  {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_StopRequested = false;
    m_Bank = 0;
    m_ArchiveMemory = std::make_unique<cAmb24LC256>(kMemorySize, kMemoryBus, kMemoryAddress);
    uint8_t first[kPageSize];
    uint32_t got = 0;
    if (m_ArchiveMemory->ReadDeviceBuffer(first, 0, kPageSize, &got) && got == kPageSize) {
      // Bank 0 holds the valid archive: the next one goes to bank 1.
      if (!AllErased(first, kPageSize)) m_Bank = 1;
    } else {
      eal_log(EAL_ZONE_WARNING, "cAmbConfigArchiver::Start: cannot read the archive memory, next archive goes to bank 0\n");
    }
  }
  m_Thread = std::thread(&cAmbConfigArchiver::ArchiveConfigurationThread, this);
  m_Running = true;
}

void cAmbConfigArchiver::Stop() {
  if (!m_Running.load()) return;
  {
    // Set under the state mutex: the thread checks the flag while it holds
    // the mutex and releases it only inside its waits, so the notification
    // below cannot be missed.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_StopRequested = true;
  }
  m_WakeUp.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  m_ArchiveMemory.reset();
  m_Running = false;
}

bool cAmbConfigArchiver::RequestArchive(uint32_t mask, int32_t& reservation) {
  if (m_StopRequested.load()) return false;
  if (!m_Running.load()) return CreateArchiveWithNoRunningThread(reservation, mask);
  // The thread holds the state mutex through a pass that serves a request:
  // refuse at once instead of waiting for the pass to end.
  if (m_RequestPending.load()) return false;
  std::lock_guard<std::mutex> lock(m_StateMutex);
  if (m_RequestPending) return false;
  const int32_t n = NextReservation(m_Reservation.load());
  m_RequestPending = true;
  m_Reservation = n;  // before the flag: see IsRequestCompleted
  m_Completed = false;
  m_ComponentMask = mask;
  reservation = n;
  m_WakeUp.notify_all();
  return true;
}

bool cAmbConfigArchiver::CreateArchiveWithNoRunningThread(int32_t& reservation, uint32_t mask) {
  std::lock_guard<std::mutex> lock(m_StateMutex);
  if (m_RequestPending) return false;
  WorkDir work;
  const std::string archive = work.ArchivePath();
  if (archive.empty() || !ArchiveConfiguration(archive)) {
    // The previous request keeps its completed state.
    eal_log(EAL_ZONE_ERROR, "CreateArchiveWithNoRunningThread: ArchiveConfiguration failed\n");
    return false;
  }
  const int32_t n = NextReservation(m_Reservation.load());
  m_Reservation = n;  // before the flag: see IsRequestCompleted
  m_Completed = false;
  m_ComponentMask = mask;
  reservation = n;
  PublishRequestedArchive(archive, n, mask, "CreateArchiveWithNoRunningThread");
  if (!work.Remove()) eal_log(EAL_ZONE_ERROR, "CreateArchiveWithNoRunningThread: Failed to remove the archive\n");
  m_Completed = true;
  return true;
}

bool cAmbConfigArchiver::ArchiveConfiguration(const std::string& path) {
  const std::string directory = m_Config.Directory();
  if (directory.empty()) return false;
  // Section saves wait while the files are read, so the archive holds one
  // consistent state of the directory.
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbConfigArchiver::ArchiveConfiguration: cannot create %s, errno=%d\n", path.c_str(),
            errno);
    return false;
  }
  std::string error;
  bool ok = amb::WriteConfigTarGz(directory, fd, &error);
  if (close(fd) != 0) ok = false;
  if (!ok) {
    eal_log(EAL_ZONE_ERROR, "cAmbConfigArchiver::ArchiveConfiguration: %s\n", error.c_str());
    unlink(path.c_str());
  }
  return ok;
}

bool cAmbConfigArchiver::PublishRequestedArchive(const std::string& source, int32_t n, uint32_t mask,
                                                 const char* who) {
  const std::string path = ArchivePathOf(n);
  // A file left under this name (an earlier run, or planted by someone else)
  // must never pass for the result of this request.
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    eal_log(EAL_ZONE_ERROR, "cAmbConfigArchiver::PublishRequestedArchive: cannot remove %s, errno=%d\n", path.c_str(),
            errno);
  int in = source.empty() ? -1 : open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int out = in < 0 ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) {
    if (in >= 0) close(in);
    eal_log(EAL_ZONE_ERROR, "%s: Failed to rename the archive\n", who);
    return false;
  }
  // The selected files in file-table order, as the maintenance tools read them.
  const std::vector<std::string> list = GetFileListForMask(mask);
  std::string error;
  bool ok = amb::SelectTarGz(in, out, list, &error);
  close(in);
  if (close(out) != 0 && ok) {
    ok = false;
    error = "write failed";
  }
  if (!ok) {
    eal_log(EAL_ZONE_ERROR, "cAmbConfigArchiver::RepackArchive: failed to repack %s: %s\n", path.c_str(),
            error.c_str());
    unlink(path.c_str());
  }
  return ok;
}

void cAmbConfigArchiver::PauseBetweenPages(std::unique_lock<std::mutex>& lock) {
  // A pending request wants its archive soon: no pause then.
  if (m_RequestPending) return;
  m_WakeUp.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(kPagePauseMs));
}

bool cAmbConfigArchiver::WritePage(const uint8_t* data, uint32_t address, uint32_t count, int32_t bank,
                                   uint32_t page) {
  uint32_t written = 0;
  if (!m_ArchiveMemory || !m_ArchiveMemory->WriteDeviceBuffer(data, address, count, &written) || written != count) {
    eal_log(EAL_ZONE_ERROR, "ArchiveConfigurationThread: failed to write bank %d, page %d, address 0x%X, size=%d\n",
            static_cast<int>(bank), static_cast<int>(page), address, static_cast<int>(count));
    return false;
  }
  eal_log(EAL_ZONE_VERBOSE, "ArchiveConfigurationThread: write bank %d, page %d, address 0x%X, size=%d\n",
          static_cast<int>(bank), static_cast<int>(page), address, static_cast<int>(count));
  return true;
}

bool cAmbConfigArchiver::InvalidateBankIfValid(int32_t bank) {
  const uint32_t base = static_cast<uint32_t>(bank) * kBankSize;
  uint8_t first[kPageSize];
  uint32_t got = 0;
  if (m_ArchiveMemory && m_ArchiveMemory->ReadDeviceBuffer(first, base, kPageSize, &got) && got == kPageSize &&
      AllErased(first, kPageSize))
    return true;
  uint8_t erased[kPageSize];
  std::memset(erased, 0xFF, sizeof erased);
  return WritePage(erased, base, kPageSize, bank, 0);
}

cAmbConfigArchiver::MemoryWrite cAmbConfigArchiver::WriteArchiveMemory(const std::string& archive,
                                                                        std::unique_lock<std::mutex>& lock) {
  int fd = open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    eal_log(EAL_ZONE_ERROR, "ArchiveConfigurationThread: Failed to open archive\n");
    return MemoryWrite::kOpenFailed;
  }
  if (st.st_size > static_cast<off_t>(kBankSize)) {
    close(fd);
    eal_log(EAL_ZONE_ERROR, "ArchiveConfigurationThread: archive is too big, size=%d\n",
            st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size));
    return MemoryWrite::kTooBig;
  }
  std::vector<uint8_t> buffer(kBankSize);
  const uint32_t length = static_cast<uint32_t>(st.st_size);
  uint32_t have = 0;
  while (have < length) {
    ssize_t n = read(fd, buffer.data() + have, length - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<uint32_t>(n);
  }
  close(fd);
  if (have != length || length == 0) {
    eal_log(EAL_ZONE_ERROR, "ArchiveConfigurationThread: Failed to open archive\n");
    return MemoryWrite::kOpenFailed;
  }
  eal_log(EAL_ZONE_INFO, "ArchiveConfigurationThread: archive size=%d\n", static_cast<int>(length));

  const int32_t bank = m_Bank;
  const uint32_t base = static_cast<uint32_t>(bank) * kBankSize;
  // The bank must read as not valid while its pages change (after a power
  // failure between writing one bank's first page and invalidating the
  // other, both banks are valid).
  if (!InvalidateBankIfValid(bank)) return MemoryWrite::kFailed;
  for (uint32_t page = 1; kPageSize * page < length; ++page) {
    PauseBetweenPages(lock);
    if (m_StopRequested.load()) {
      eal_log(EAL_ZONE_INFO, "ArchiveConfigurationThread: Terminated\n");
      return MemoryWrite::kTerminated;
    }
    const uint32_t offset = kPageSize * page;
    if (!WritePage(buffer.data() + offset, base + offset, std::min(kPageSize, length - offset), bank, page))
      return MemoryWrite::kFailed;
  }
  PauseBetweenPages(lock);
  if (m_StopRequested.load()) {
    eal_log(EAL_ZONE_INFO, "ArchiveConfigurationThread: Terminated\n");
    return MemoryWrite::kTerminated;
  }
  // The first page last: it makes the bank valid.
  if (!WritePage(buffer.data(), base, std::min(kPageSize, length), bank, 0)) return MemoryWrite::kFailed;

  m_Bank = 1 - bank;
  uint8_t erased[kPageSize];
  std::memset(erased, 0xFF, sizeof erased);
  WritePage(erased, static_cast<uint32_t>(m_Bank) * kBankSize, kPageSize, m_Bank, 0);
  eal_log(EAL_ZONE_INFO, "ArchiveConfigurationThread: Finished writing, switched to bank %d\n",
          static_cast<int>(m_Bank));
  return MemoryWrite::kWritten;
}

void cAmbConfigArchiver::ArchiveConfigurationThread() {
  std::unique_lock<std::mutex> lock(m_StateMutex);
  while (!m_StopRequested.load()) {
    // Any wake-up starts a pass: a request, a stop, the period, or a step of
    // the wall clock. A request made before the thread first took the mutex
    // is served at once instead of waiting for the period.
    if (!m_RequestPending)
      m_WakeUp.wait_until(lock, std::chrono::system_clock::now() + std::chrono::seconds(kPeriodSeconds));
    eal_log(EAL_ZONE_INFO, "ArchiveConfigurationThread: ArchiveConfiguration\n");
    WorkDir work;
    std::string archive = work.ArchivePath();
    if (archive.empty() || !ArchiveConfiguration(archive)) {
      eal_log(EAL_ZONE_ERROR, "ArchiveConfigurationThread: ArchiveConfiguration failed\n");
      archive.clear();
    } else {
      eal_log(EAL_ZONE_INFO, "ArchiveConfigurationThread: ArchiveConfiguration performed, start writing bank %d\n",
              static_cast<int>(m_Bank));
      // Whatever became of the memory copy (written, too big, failed), a
      // pending request gets this pass's archive below.
      WriteArchiveMemory(archive, lock);
    }
    const bool serve = m_RequestPending.load();
    if (serve) PublishRequestedArchive(archive, m_Reservation.load(), m_ComponentMask, "ArchiveConfigurationThread");
    if (!work.Remove()) eal_log(EAL_ZONE_ERROR, "ArchiveConfigurationThread: Failed to remove the archive\n");
    if (serve) {
      m_RequestPending = false;
      m_Completed = true;
    }
  }
}
