// kestrun: makes the operating system match a stored controller
// configuration. It may first restore the configuration directory (from an
// archive, or from the non-volatile memory) with the board's restore
// scripts, working on a staging copy that replaces the directory only once
// it loads, then loads the configuration and applies it step by step:
// network interfaces, services, LDAP, users, SNMPv3 users, security, the
// SSL certificate, the host name and the time zone.
//
//   kestrun [-a] [-e] [-f] [-c DIRECTORY] [ARCHIVE]
//
// -a applies only (no restore), -e restores from the non-volatile memory,
// -f goes on after a failed step, -c names the configuration directory
// (default "/var/nvdata/config/" under the platform root). Exit status 0
// when every step succeeded, 1 when one failed and the run went on, 255
// otherwise. Every program runs through the board-tool gate: under a
// platform root only the stand-ins of its sim-bin, and the steps that
// change the kernel only inside the board's sandbox.
#include <dirent.h>
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/eal_string.h"
#include "common/file_replace.h"
#include "controller/config/config_archive_check.h"
#include "controller/config/config_archiver.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/core/hw/system_clock.h"
#include "controller/system/net_config.h"
#include "controller/system/section_appliers.h"
#include "controller/system/system_files.h"

namespace {

constexpr const char* kTextDomain = "ambrel_controller";
constexpr const char* kConfigDirectory = "/var/nvdata/config/";
constexpr const char* kHostnameFile = "/etc/hostname";
constexpr const char* kZoneDirectory = "/usr/share/zoneinfo/";
// What main returns for a run that ends on an error (a parent sees 255).
constexpr int kRunFailed = -1;
// What main returns when the host-name step ends the run.
constexpr int kHostNameFailed = 255;

// The steps of the whole-section appliers, in the order they run.
struct SectionStep {
  const char* section;
  const char* done;
  const char* failed;
};
constexpr SectionStep kSectionSteps[] = {
    {"network_services", "Service configuration updated successfully\n", "Failed to update service configuration\n"},
    {"ldap", "LDAP configuration updated successfully\n", "Failed to update LDAP configuration\n"},
    {"users", "User configuration updated successfully\n", "Failed to update user configuration\n"},
    {"snmpv3_users", "SNMPv3 user configuration updated successfully\n",
     "Failed to update SNMPv3 user configuration\n"},
    {"security", "Security configuration updated successfully\n", "Failed to update security configuration\n"},
    {"ssl_certificate", "SSL certificate updated successfully\n",
     "Failed to update SSL certificate from configuration\n"},
};

// True when the directory held a configuration: at least one of the
// archived section files is there, and every one there parsed.
bool ConfigurationPresent(const std::string& directory) {
  const std::vector<std::string> archived = cAmbConfigArchiver::GetFileListForMask(cAmbConfigArchiver::kFullMask);
  for (const std::string& path : g_AmbConfig.UnreadableFiles()) {
    if (std::find(archived.begin(), archived.end(), path.substr(path.rfind('/') + 1)) != archived.end()) return false;
  }
  return std::any_of(archived.begin(), archived.end(), [&directory](const std::string& name) {
    struct stat st {};
    return stat((directory + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

class Applier {
 public:
  explicit Applier(bool goOn) : goOn_(goOn) {}

  // Logs the result of a step; false when the run ends here.
  bool Step(bool ok, const std::string& done, const std::string& failed) {
    if (ok) {
      eal_log(EAL_ZONE_INFO, "%s", done.c_str());
      return true;
    }
    eal_log(EAL_ZONE_ERROR, "%s", failed.c_str());
    return Failed();
  }
  // Sets the failure mark; false when the run ends here.
  bool Failed() {
    failed_ = true;
    return goOn_;
  }
  bool AnyFailed() const { return failed_; }

  bool Network() {
    for (const cAmbNetworkConfig& entry : amb::CfgSectionCopy(&cAmbConfig::Network)) {
      const std::string name = eal_printable(entry.Name);
      if (!Step(cAmbNetConfig::UpdateFromConfig(entry),
                eal_string_format("Network configuration for %s updated successfully\n", name.c_str()),
                eal_string_format("Failed to update network configuration for %s\n", name.c_str()))) {
        return false;
      }
    }
    return true;
  }

  bool Sections() {
    for (const SectionStep& step : kSectionSteps) {
      const AmbSectionApplier* applier = AmbFindSectionApplier(step.section);
      bool ok = true;
      if (applier != nullptr) {
        ok = applier->apply();
      } else {
        eal_log(EAL_ZONE_WARNING, "No %s applier in this build: the system is left as it is\n", step.section);
      }
      if (!Step(ok, step.done, step.failed)) return false;
    }
    return true;
  }

  // The host name of the configuration to the kernel and "/etc/hostname";
  // false when the run ends here. A name that is no host name is neither
  // run nor written.
  bool HostName() {
    const std::string name = amb::CfgSectionCopy(&cAmbConfig::HostName).HostName;
    if (name.empty()) return true;  // none configured: the system keeps its own
    if (!cAmbNetConfig::HostNameText(name)) {
      eal_log(EAL_ZONE_ERROR, "Failed to set hostname, not a host name: %s\n", eal_printable(name).c_str());
      return Failed();
    }
    bool set = false;
    if (!amb::KernelChangeAllowed("kestrun")) {
      eal_log(EAL_ZONE_ERROR, "Failed to set hostname with errno %d\n", EPERM);
    } else {
      const int status = amb::RunBoardTool({"hostname", name});
      if (status == amb::kRunNotStarted) {
        eal_log(EAL_ZONE_ERROR, "Failed to set hostname with errno %d\n", errno);
      } else if (status != 0) {
        eal_log(EAL_ZONE_ERROR, "Failed to set hostname, exit status %d\n", status);
      } else {
        set = true;
      }
    }
    if (!set && !Failed()) return false;
    if (!amb::ReplaceFileContent(amb::SysPath(kHostnameFile), name + "\n", 0644).ok()) {
      eal_log(EAL_ZONE_ERROR, "Failed to write hostname %s to /etc/hostname\n", name.c_str());
      return Failed();
    }
    if (set) eal_log(EAL_ZONE_INFO, "Hostname updated successfully\n");
    return true;
  }

  // The time zone of the configuration as the "/etc/localtime" link. A
  // failure never ends the run.
  void TimeZone() {
    const std::string name = amb::CfgSectionCopy(&cAmbConfig::Global).TimeZone;
    if (name.empty()) return;
    std::string file;
    if (amb::FindZoneFile(name, &file) != amb::ZoneLookup::kFound) {
      eal_log(EAL_ZONE_ERROR, "kestrun: Timezone file does not exist: %s\n",
              eal_printable(amb::SysPath(kZoneDirectory) + name).c_str());
      failed_ = true;
    } else if (!amb::SetLocalTimeLink(file)) {
      eal_log(EAL_ZONE_ERROR, "kestrun: Cannot create simlink /etc/localtime to %s\n", file.c_str());
      failed_ = true;
    } else {
      eal_log(EAL_ZONE_INFO, "Timezone has been updated successfully\n");
    }
  }

 private:
  bool goOn_;
  bool failed_ = false;
};

// After a restore, before anything reads the directory: every ".cfg"
// entry must be a regular file of this user's, with no other name and
// writable by no other account, so that the loader never reads through a
// link, and no other account changes what the controller loads next. An
// entry that is none (what a restore script should never have left) is
// removed, unless a directory, and the restore fails.
bool RestoredFilesSafe(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    eal_log(EAL_ZONE_ERROR, "Failed to read the restored configuration directory %s\n",
            eal_printable(directory).c_str());
    return false;
  }
  const int fd = dirfd(dir);
  // All of them first: removing one name of a file would leave its other
  // name looking like a file of its own.
  std::vector<std::pair<std::string, bool>> unsafe;  // name, a directory
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cfg") != 0) continue;
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid());
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid() || othersWrite)
      unsafe.emplace_back(name, S_ISDIR(st.st_mode));
  }
  for (const auto& [name, directoryEntry] : unsafe) {
    const bool removed = !directoryEntry && unlinkat(fd, name.c_str(), 0) == 0;
    eal_log(EAL_ZONE_ERROR, "Restored configuration file %s is no regular file of its own: %s\n",
            eal_printable(name).c_str(), removed ? "removed" : "left");
  }
  closedir(dir);
  return unsafe.empty();
}

// The restore works in a staging folder beside the configuration folder,
// "<folder>.restore-" and six characters: a copy of the configuration that
// the restore script changes, checked and loaded there, and put in the
// folder's place by one rename only then. A failure anywhere leaves the
// configuration folder as it was.
constexpr const char* kStagingSuffix = ".restore-";
constexpr size_t kStagingRandom = 6;  // mkdtemp's characters

// The folder and the parent it lies in.
struct FolderPlace {
  std::string parent;
  std::string name;
};
FolderPlace PlaceOf(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return {".", folder};
  return {slash == 0 ? "/" : folder.substr(0, slash), folder.substr(slash + 1)};
}

// Removes a folder of this program's, with what it holds (links are
// removed, never followed).
void RemoveFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) {
    eal_log(EAL_ZONE_WARNING, "Cannot remove %s: %s\n", eal_printable(path).c_str(), ec.message().c_str());
  }
}

// Staging folders that a restore cut short (a kill, a power loss) left
// beside the configuration folder; on a small partition they would take
// the room of every later restore.
void RemoveLeftoverStaging(const std::string& folder) {
  const FolderPlace place = PlaceOf(folder);
  const std::string prefix = place.name + kStagingSuffix;
  DIR* dir = opendir(place.parent.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st {};
    if (name.size() == prefix.size() + kStagingRandom && name.compare(0, prefix.size(), prefix) == 0 &&
        fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      leftovers.push_back(place.parent + "/" + name);
    }
  }
  closedir(dir);
  for (const std::string& path : leftovers) RemoveFolder(path);
}

// Gives `path` the owner, mode and times of `st`, as far as this user may.
void KeepAttributes(const std::string& path, const struct stat& st) {
  // Another user's file stays this user's when this user may not give it
  // away; its mode is kept all the same.
  if (lchown(path.c_str(), st.st_uid, st.st_gid) != 0) errno = 0;
  if (!S_ISLNK(st.st_mode)) chmod(path.c_str(), st.st_mode & 07777);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool CopyFileContent(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char buffer[16384];
  for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;) {
    ok = n > 0 && amb::WriteAll(out, buffer, static_cast<size_t>(n));
  }
  const int saved = errno;
  close(in);
  if (out >= 0 && close(out) != 0) ok = false;
  if (!ok) errno = saved;
  return ok;
}

// Copies what the folder `from` holds into the empty folder `to`: files
// and subfolders with their owners, modes and times, links as links. The
// entry `skip` (the archive being restored, when it lies there) is left
// out, and so is what is neither (a FIFO, a device). False, errno set,
// when something could not be copied.
bool CopyFolder(const std::string& from, const std::string& to, const struct stat& skip) {
  DIR* dir = opendir(from.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string source = from + "/" + name;
    const std::string copy = to + "/" + name;
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) return false;
    if (st.st_dev == skip.st_dev && st.st_ino == skip.st_ino) continue;
    if (S_ISDIR(st.st_mode)) {
      if (mkdir(copy.c_str(), 0700) != 0 || !CopyFolder(source, copy, skip)) return false;
    } else if (S_ISREG(st.st_mode)) {
      if (!CopyFileContent(source, copy)) return false;
    } else if (S_ISLNK(st.st_mode)) {
      std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
      const ssize_t n = readlink(source.c_str(), target.data(), target.size());
      if (n < 0 || static_cast<size_t>(n) >= target.size()) return false;
      target[static_cast<size_t>(n)] = '\0';
      if (symlink(target.data(), copy.c_str()) != 0) return false;
    } else {
      eal_log(EAL_ZONE_WARNING, "%s is no file, folder or link: not kept by the restore\n",
              eal_printable(source).c_str());
      continue;
    }
    KeepAttributes(copy, st);
  }
  return true;
}

// A staging folder holding a copy of the configuration folder `folder`
// (an empty one when there is none yet); "" (logged) when it cannot be
// made.
std::string StageConfiguration(const std::string& folder, const std::string& archive) {
  std::string staging = folder + kStagingSuffix + std::string(kStagingRandom, 'X');
  if (mkdtemp(staging.data()) == nullptr) {
    eal_log(EAL_ZONE_ERROR, "Failed to prepare the restore of %s: %s\n", eal_printable(folder).c_str(),
            strerror(errno));
    return "";
  }
  struct stat skip {};
  if (archive.empty() || stat(archive.c_str(), &skip) != 0) skip.st_ino = 0;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT && chmod(staging.c_str(), 0755) == 0) return staging;  // the first configuration
  } else if (S_ISDIR(st.st_mode) && CopyFolder(folder, staging, skip)) {
    KeepAttributes(staging, st);
    return staging;
  } else if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
  }
  eal_log(EAL_ZONE_ERROR, "Failed to prepare the restore of %s: %s\n", eal_printable(folder).c_str(),
          strerror(errno));
  RemoveFolder(staging);
  return "";
}

// Puts the folder `staging` in the place of `folder` (or there, when there
// is none); the previous configuration is left under `staging`'s name.
// False, errno set, when the configuration folder was not replaced.
bool ReplaceFolder(const std::string& staging, const std::string& folder) {
  if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == ENOENT) return rename(staging.c_str(), folder.c_str()) == 0;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot exchange two names: the configuration moves
  // to a second staging name first, and back when the second rename fails.
  std::string previous = folder + kStagingSuffix + std::string(kStagingRandom, 'X');
  if (mkdtemp(previous.data()) == nullptr) return false;
  if (rename(folder.c_str(), previous.c_str()) != 0) {
    const int error = errno;
    rmdir(previous.c_str());
    errno = error;
    return false;
  }
  if (rename(staging.c_str(), folder.c_str()) != 0) {
    const int error = errno;
    rename(previous.c_str(), folder.c_str());
    errno = error;
    return false;
  }
  RemoveFolder(previous);
  return true;
}

// Runs the restore script into `staging`; false (logged) when it failed.
bool RunRestoreScript(bool fromMemory, const std::string& archive, const std::string& staging) {
  if (fromMemory) {
    const int status = amb::RunBoardTool({"restore_config.sh", staging});
    if (status == 0) return true;
    eal_log(EAL_ZONE_ERROR, "Failed to restore AMBC configuration from EEPROM, return code=%d\n", status);
    return false;
  }
  // Only section files may reach the directory: the archive is checked,
  // read as tar reads it, before the script unpacks it.
  const int status = amb::CheckConfigArchive(archive)
                         ? amb::RunBoardTool({"restore_config_from_archive.sh", archive, staging})
                         : amb::kConfigArchiveRejected;
  if (status == 0) return true;
  eal_log(EAL_ZONE_ERROR, "Failed to restore AMBC configuration from archive %s, return code=%d\n",
          eal_printable(archive).c_str(), status);
  return false;
}

// Restores the configuration directory through a staging folder: the
// restore script works on a copy, which must pass the file check and load
// before it replaces the directory. False (logged) when it failed; the
// directory is then as it was.
bool Restore(bool fromMemory, const std::string& archive, const std::string& directory) {
  std::string folder = directory;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The folder a link names is the one restored, beside itself.
    char* real = realpath(folder.c_str(), nullptr);
    if (real != nullptr) folder = real;
    free(real);
  }
  if (folder.empty() || folder == "/") {
    eal_log(EAL_ZONE_ERROR, "Failed to prepare the restore of %s: not a configuration directory\n",
            eal_printable(directory).c_str());
    return false;
  }
  RemoveLeftoverStaging(folder);
  const std::string staging = StageConfiguration(folder, fromMemory ? std::string() : archive);
  if (staging.empty()) return false;
  bool restored = RunRestoreScript(fromMemory, archive, staging) && RestoredFilesSafe(staging);
  if (restored) {
    g_AmbConfig.Load(staging);
    restored = ConfigurationPresent(staging);
    if (!restored) {
      eal_log(EAL_ZONE_ERROR, "Failed to load the restored AMBC configuration for %s\n",
              eal_printable(directory).c_str());
    }
  }
  // What the script wrote reaches the disk before it takes the folder's
  // place.
  const int fd = restored ? open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd >= 0 && syncfs(fd) != 0) {
    eal_log(EAL_ZONE_ERROR, "Failed to write the restored AMBC configuration for %s: %s\n",
            eal_printable(directory).c_str(), strerror(errno));
    restored = false;
  }
  if (fd >= 0) close(fd);
  if (restored && !ReplaceFolder(staging, folder)) {
    eal_log(EAL_ZONE_ERROR, "Failed to put the restored AMBC configuration in place of %s: %s\n",
            eal_printable(directory).c_str(), strerror(errno));
    restored = false;
  }
  if (restored) amb::SyncDirectoryOf(folder);
  if (!restored) {
    eal_log(EAL_ZONE_ERROR, "The configuration directory %s is left as it was\n", eal_printable(directory).c_str());
  }
  // After a replacement the previous configuration, else what was staged.
  RemoveFolder(staging);
  return restored;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  bindtextdomain(kTextDomain, amb::SysPath("/usr/share/locale").c_str());
  textdomain(kTextDomain);
  std::string directory = amb::SysPath(kConfigDirectory);
  static std::string programName;
  programName = argc > 0 ? argv[0] : "kestrun";
  programName = programName.substr(programName.rfind('/') + 1);
  dbg_prog_name = programName.c_str();

  bool applyOnly = false, fromMemory = false, goOn = false;
  opterr = 0;
  int option;
  while ((option = getopt(argc, argv, "fec:a")) != -1) {
    switch (option) {
      case 'f': goOn = true; break;
      case 'e': fromMemory = true; break;
      case 'c': directory = optarg; break;
      case 'a': applyOnly = true; break;
      default:
        fprintf(stderr, gettext("Unknown option: '%c'\n"), option);
        return kRunFailed;
    }
  }
  const char* archive = optind < argc ? argv[optind] : nullptr;
  if (!applyOnly && !fromMemory && (archive == nullptr || access(archive, F_OK) != 0)) {
    fprintf(stderr, gettext("Missing or non-existent archive file: %s\n"), archive != nullptr ? archive : "(none)");
    return kRunFailed;
  }
  if (!applyOnly && !Restore(fromMemory, archive != nullptr ? archive : "", directory)) return kRunFailed;

  g_AmbConfig.Load(directory);
  if (!ConfigurationPresent(directory)) {
    eal_log(EAL_ZONE_ERROR, "Failed to load AMBC configuration from %s\n", directory.c_str());
    return kRunFailed;
  }
  eal_log(EAL_ZONE_INFO, "AMBC configuration successfully loaded from %s\n", directory.c_str());

  Applier applier(goOn);
  if (!applier.Network() || !applier.Sections()) return kRunFailed;
  if (!applier.HostName()) return kHostNameFailed;
  applier.TimeZone();
  if (applier.AnyFailed()) {
    eal_log(EAL_ZONE_WARNING, "Failed to update some aspects of configuration\n");
    return 1;
  }
  eal_log(EAL_ZONE_INFO, "All configuration has been updated successfully\n");
  return 0;
}
