// kestrun: makes the operating system match a stored controller
// configuration. It may first restore the configuration directory (from an
// archive, or from the non-volatile memory) with the board's restore
// scripts, then loads the configuration and applies it step by step:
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

// Restores the configuration directory; false (logged) when it failed.
bool Restore(bool fromMemory, const std::string& archive, const std::string& directory) {
  if (fromMemory) {
    const int status = amb::RunBoardTool({"restore_config.sh", directory});
    if (status == 0) return RestoredFilesSafe(directory);
    eal_log(EAL_ZONE_ERROR, "Failed to restore AMBC configuration from EEPROM, return code=%d\n", status);
    return false;
  }
  // Only section files may reach the directory: the archive is checked,
  // read as tar reads it, before the script unpacks it.
  const int status = amb::CheckConfigArchive(archive)
                         ? amb::RunBoardTool({"restore_config_from_archive.sh", archive, directory})
                         : amb::kConfigArchiveRejected;
  if (status == 0) return RestoredFilesSafe(directory);
  eal_log(EAL_ZONE_ERROR, "Failed to restore AMBC configuration from archive %s, return code=%d\n",
          eal_printable(archive).c_str(), status);
  return false;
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
