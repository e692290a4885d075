// config: configuration save, load, listing and the update counter; the
// USB file listing shared with upgrade.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "cli/cli_commands.h"
#include "cli/cli_run.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"

namespace ambcli {

// Each section has a bit of its own, and the 24 bits together make up kAllSections (0xFFFFFF). A
// further section needs an unused bit and a wider kAllSections, or "all" would miss it.
const std::vector<ConfigSection> kConfigSections = {
    {"controls", 0x2000},     {"global", 0x1},          {"groups", 0x4000},
    {"hostname", 0x4},        {"nominal", 0x80000},     {"ssl_cert", 0x100},
    {"ldap", 0x200},          {"managed_sensors", 0x8000}, {"modbus_dev_map", 0x40000},
    {"network", 0x2},         {"services", 0x8},        {"outlet_init", 0x200000},
    {"outlet_names", 0x400000}, {"outlet_sequence", 0x100000}, {"outlet_state", 0x800000},
    {"resources", 0x800},     {"roles", 0x20},          {"rules", 0x400},
    {"security", 0x80},       {"sensors", 0x1000},      {"reachability", 0x10000},
    {"snmp_users", 0x40},     {"users", 0x10},          {"w1_dev_map", 0x20000},
};

// Returns a row of kConfigSections, or null when the word names no section. ConfigSave relies on
// the null to tell section names from masks and targets.
const ConfigSection* ConfigSectionByKey(const char* key) {
  for (const ConfigSection& s : kConfigSections) {
    if (SameWord(s.key, key)) return &s;
  }
  return nullptr;
}

namespace {

// ConfigLoad copies the chosen configuration to this fixed path and then requests the restart.
const char* const kUpdatePackage = "/var/nvdata/config/config_update.tgz";

// Walks `dir` (a real path) in directory order without following symbolic
// links, calling `visit` with each regular file's path relative to `base`.
void WalkFiles(const std::string& dir, const std::string& relative,
               const std::function<void(const std::string&)>& visit) {
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened is passed over without a message, and the walk goes on with
  // its siblings.
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    // `path` is for file system calls, `rel` for the visitor. At the top level `relative` is empty
    // and no slash is added; a file b in directory a is reported as "a/b".
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    // lstat describes a link itself, so a symbolic link is neither a directory nor a regular file
    // here and is skipped. With stat, a link to a parent directory could send the recursion round
    // in circles.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      WalkFiles(path, rel, visit);
    } else if (S_ISREG(st.st_mode)) {
      visit(rel);
    }
  }
  closedir(d);
}

// The name is derived from the reservation id alone, so id 7 gives /tmp/config_saved_7.tgz.
// ConfigSave looks for the finished archive under this name.
std::string ArchivePath(int32_t reservation) {
  char path[64];
  snprintf(path, sizeof path, "/tmp/config_saved_%d.tgz", static_cast<int>(reservation));
  return path;
}

// The local target of a save, as the system names it.
std::string LocalSaveTarget(const std::string& target, int32_t reservation) {
  std::string t = target;
  // An empty target gets a name made from the reservation: id 7 gives config_saved_7.cfg.tgz. For
  // any other target the reservation has no influence.
  if (t.empty()) {
    char name[64];
    snprintf(name, sizeof name, "config_saved_%d.cfg.tgz", static_cast<int>(reservation));
    t = name;
  }
  // The suffix and the mount point are added just when they are absent, so "site" and
  // "site.cfg.tgz" end up as the same path, and a full path under the mount point is not prefixed
  // twice.
  if (!EndsWith(t, ".cfg.tgz")) t += ".cfg.tgz";
  if (!StartsWith(t, kUsbMountPoint)) t = kUsbMountPoint + t;
  return t;
}

// Makes up to nine requests, one second apart, as long as the controller answers INVALID_STATE.
// Any other answer, good or bad, ends the loop at once. On success `reservation` holds the id that
// WaitForcedWrite and ArchivePath need.
bool StartForcedWrite(int32_t mask, SaHpiInt32T& reservation) {
  for (int request = 0; request < 9; ++request) {
    if (request > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (Api(ambHpiForcedConfigWriteStart(g_SessionId, mask, &reservation)) != SA_ERR_HPI_INVALID_STATE) break;
  }
  // The loop keeps no status of its own; the result of its last Api call is read back from
  // g_LastResult. No other Api call may be placed in between.
  if (g_LastResult != SA_OK) {
    PrintApiError("ambHpiForcedConfigWriteStart");
    return false;
  }
  return true;
}

// Polls up to 20 times with half a second between polls, so it waits about 9.5 seconds plus the
// time of the calls. The first poll is immediate. The steady clock keeps the reported duration
// right if the system time is changed meanwhile.
bool WaitForcedWrite(SaHpiInt32T reservation) {
  const auto started = std::chrono::steady_clock::now();
  for (int poll = 0; poll < 20; ++poll) {
    if (poll > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SaHpiUint8T completed = 0;
    if (Api(ambHpiForcedConfigWriteCompleted(g_SessionId, reservation, &completed)) != SA_OK) {
      PrintApiError("ambHpiForcedConfigWriteCompleted");
      return false;
    }
    if (completed != 0) {
      const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
      printf(_("Configuration write complete in %lld ms\n"), ms);
      return true;
    }
  }
  printf("%s", _("ambcli - creation of saved configuration has timed out!\n"));
  return false;
}

// Saves in a fixed order: read the words, check the target, have the controller write an archive
// to /tmp, copy it to the target, delete it. The target is checked early so that a bad one is
// refused before the controller starts writing.
int ConfigSave(int argc, char** argv) {
  int32_t mask = kAllSections;
  std::string target;
  // With one or two words, a first word that is neither a section nor "all" must be a numeric
  // mask, optionally followed by the target: `3 backup` saves global (1) and network (2). A target
  // therefore cannot stand alone.
  if (argc > 0 && argc <= 2 && ConfigSectionByKey(argv[0]) == nullptr && !SameWord(argv[0], "all")) {
    if (!ParseInt32(argv[0], mask)) {
      PrintBadArgument(_("Option Mask expected:"), argv[0]);
      return -1;
    }
    if (argc == 2) target = argv[1];
  } else if (argc > 0) {
    mask = 0;
    // Here sections are listed by name, and an unknown word is accepted just in last place, as the
    // target. `users roles backup` gives the mask 0x10 | 0x20 = 0x30 and the target "backup".
    for (int i = 0; i < argc; ++i) {
      if (const ConfigSection* s = ConfigSectionByKey(argv[i])) {
        mask |= s->bit;
      } else if (SameWord(argv[i], "all")) {
        mask |= kAllSections;
      } else if (i == argc - 1) {
        target = argv[i];
      } else {
        PrintBadArgument(_("Incorrect option name:"), argv[i]);
        return -1;
      }
    }
  }
  if (RefuseOption(target)) return -1;
  const bool remote = IsRemoteTarget(target);
  // Declared outside the block below so that the object lives until the function returns and
  // covers the copy at the end.
  UsbDrive usb;
  if (!remote) {
    if (!usb.Mount()) return -1;
    // A named target does not depend on the reservation, so it can be checked with 0 before an id
    // exists. An empty one has no final name yet and is checked after the write.
    if (!target.empty() && !CheckUsbPath(LocalSaveTarget(target, 0), target)) return -1;
  }
  // Reached with 0 when the mask was typed as 0, which thus means all sections.
  if (mask == 0) mask = kAllSections;

  SaHpiInt32T reservation = 0;
  if (!StartForcedWrite(mask, reservation)) return -1;
  printf(_("Reservation id: %d\n"), static_cast<int>(reservation));
  if (!WaitForcedWrite(reservation)) return -1;

  // `archive` is the path shown to the user; `archiveFile` is the one used for file access, after
  // SysPath.
  const std::string archive = ArchivePath(reservation);
  const std::string archiveFile = amb::SysPath(archive);
  if (remote) {
    if (access(archiveFile.c_str(), F_OK) != 0) {
      printf(_("ambcli - could not create saved configuration file \"%s\", errno=%d!\n"), archive.c_str(), errno);
      return -1;
    }
    printf("scp %s %s\n", archive.c_str(), target.c_str());
    const int rc = CopyFile(true, archiveFile, target);
    // The temporary archive is removed whether or not the copy worked, and the copy's result is
    // what the command returns.
    unlink(archiveFile.c_str());
    return rc;
  }
  // Built again with the real reservation id, which completes the default name. The check is
  // repeated on this final path, and a refusal has to remove the archive that now exists.
  const std::string local = LocalSaveTarget(target, reservation);
  if (!CheckUsbPath(local, target.empty() ? local : target)) {
    unlink(archiveFile.c_str());
    return -1;
  }
  const int rc = CopyFile(false, archiveFile, amb::SysPath(local));
  if (rc != 0) {
    printf(_("Failed to save configuration to %1$s, error=%2$d\n"), local.c_str(), rc);
  } else {
    printf(_("Configuration saved as: %1$s\n"), local.c_str());
  }
  unlink(archiveFile.c_str());
  return rc;
}

// Copies a saved configuration to kUpdatePackage and then requests a restart. The restart comes
// last, and only after a successful copy.
int ConfigLoad(int argc, char** argv) {
  if (argc == 0) {
    printf("%s", _("ambcli - source URL is expected\n"));
    return -1;
  }
  const std::string typed = argv[0];
  if (RefuseOption(typed)) return -1;
  std::string url = typed;
  const bool remote = IsRemoteTarget(url);
  if (!remote) {
    // Local names are completed much as in a save: "site" becomes site.cfg.tgz under the USB mount
    // point. A name that starts with "/" gets the suffix but keeps its directory. Remote URLs are
    // used as typed.
    if (!EndsWith(url, ".cfg.tgz")) url += ".cfg.tgz";
    if (!url.empty() && url[0] != '/') url = kUsbMountPoint + url;
  }
  int rc = 0;
  {
    // The inner block ends the drive object's life before the restart is requested. It mounts
    // nothing unless the source lies under the mount point.
    UsbDrive usb;
    if (StartsWith(url, kUsbMountPoint)) {
      printf("%s", _("USB Flash drive is the source\n"));
      if (!usb.Mount()) return -1;
      if (!CheckUsbPath(url, typed)) return -1;
    }
    rc = CopyFile(remote, remote ? url : amb::SysPath(url), amb::SysPath(kUpdatePackage));
  }
  if (rc != 0) return rc;
  if (Api(ambHpiRestart(g_SessionId)) != SA_OK) {
    PrintApiError("ambHpiRestart");
    return -1;
  }
  printf("%s", _("KTR firmware restart request has been issued\n"));
  return 0;
}

int ConfigList(int, char**) { return ListUsbFiles(UsbListKind::kConfiguration); }

int ConfigUpdateCount(int, char**) {
  SaHpiUint32T count = 0;
  if (Api(ambHpiConfigUpdateCountGet(g_SessionId, &count)) != SA_OK) {
    PrintApiError("ambHpiConfigUpdateCountGet");
    return -1;
  }
  printf(_("Configuration update count: %u\n"), count);
  return 0;
}

const std::vector<CommandEntry> kConfigCommands = {
    {"load", ConfigLoad},
    {"save", ConfigSave},
    {"list", ConfigList},
    {"update_count", ConfigUpdateCount},
    {"not_found", CmdNotFound},
};

}  // namespace

// Mounts the drive, walks it with all its subdirectories and prints the files whose suffix fits
// the kind: .dat or .img for upgrade, .cfg.tgz for configurations. Names are shown relative to the
// mount point, so they can be typed back to `config load`. An empty drive gives just the heading
// and a blank line.
int ListUsbFiles(UsbListKind kind) {
  const bool upgrade = kind == UsbListKind::kUpgrade;
  printf("%s\n", upgrade ? "List of files for upgrade in /mnt/usb/" : "List of configuration files in /mnt/usb/");
  UsbDrive usb;
  if (!usb.Mount()) return -1;
  WalkFiles(amb::SysPath("/mnt/usb"), "", [upgrade](const std::string& rel) {
    const std::string path = std::string(kUsbMountPoint) + rel;
    const bool listed = upgrade ? path.size() > 4 && (EndsWith(path, ".dat") || EndsWith(path, ".img"))
                                : path.size() > 8 && EndsWith(path, ".cfg.tgz");
    if (listed) printf("\t%s\n", rel.c_str());
  });
  printf("\n");
  return 0;
}

int CmdConfig(int argc, char** argv) {
  // Without a subcommand argv[0] must not be read; the plain command lists the USB files.
  if (argc == 0) return ConfigList(0, argv);
  return DispatchCommand(argv[0], kConfigCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
