// syslog: the system log saved (compressed) or emptied.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_run.h"
#include "common/amb_platform.h"

namespace ambcli {

namespace {

// Saves or empties the system log: CmdSyslog dispatches to SyslogSave or SyslogClear. Saving joins
// the old and the current log into one gzip file inside a private temporary directory, then passes
// it to CopyFile, either for a remote target or for a path on the USB drive. The target is
// checked, and for a local one the drive mounted, before any compression starts. TempArchive owns
// the directory, so every later return of SyslogSave cleans it up.
const char* const kMessages = "/var/log/messages";
const char* const kMessagesOld = "/var/log/messages.0";
const char* const kArchiveName = "syslog_save.gz";

// A private directory for the compressed log, removed with its file.
class TempArchive {
 public:
  TempArchive() {
    // mkdtemp replaces the six X in place, so it needs a writable string. On failure dir_ stays
    // empty, and that is what ok() and the destructor test.
    std::string pattern = amb::SysPath("/tmp/syslog_save.XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TempArchive() {
    if (dir_.empty()) return;
    // The file goes first, since rmdir removes only an empty directory.
    unlink(file().c_str());
    rmdir(dir_.c_str());
  }
  bool ok() const { return !dir_.empty(); }
  std::string file() const { return dir_ + "/" + kArchiveName; }
  // The path as the system names it (without the platform root).
  std::string shown() const { return file().substr(amb::PlatformRoot().size()); }

 private:
  std::string dir_;
};

// Writes the old and the current log, in this order, gzip-compressed.
bool Compress(const std::string& to) {
  // O_EXCL together with O_CREAT makes the open fail if the name already exists, and mode 0600
  // keeps the log readable by its owner only.
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  gzFile gz = gzdopen(fd, "wb");
  if (gz == nullptr) {
    // gzdopen takes over the descriptor only when it succeeds, so here it is closed by hand;
    // otherwise gzclose closes it.
    close(fd);
    return false;
  }
  bool ok = true;
  for (const char* log : {kMessagesOld, kMessages}) {
    FILE* in = fopen(amb::SysPath(log).c_str(), "rb");
    // A log that cannot be opened is skipped and does not fail the archive.
    if (in == nullptr) continue;
    char buffer[8192];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) {
      ok = gzwrite(gz, buffer, static_cast<unsigned>(n)) == static_cast<int>(n);
    }
    fclose(in);
  }
  // gzclose flushes what is still buffered, so a late write error shows only here. It stands left
  // of && to run even when ok is already false.
  return gzclose(gz) == Z_OK && ok;
}

int SyslogClear(int, char**) {
  if (truncate(amb::SysPath(kMessages).c_str(), 0) != 0) {
    printf(_("Failed to truncate system log file: %s\n"), strerror(errno));
    return -1;
  }
  (void)truncate(amb::SysPath(kMessagesOld).c_str(), 0);
  return 0;
}

int SyslogSave(int argc, char** argv) {
  const std::string typed = argc > 0 ? argv[0] : "";
  if (RefuseOption(typed)) return -1;
  const bool remote = IsRemoteTarget(typed);
  UsbDrive usb;
  if (!remote && !usb.Mount()) return -1;
  std::string target = typed;
  // For a local save an empty word means the mount point itself, and a word not starting with the
  // mount point is placed below it.
  if (!remote) {
    if (target.empty()) target = kUsbMountPoint;
    if (!StartsWith(target, kUsbMountPoint)) target = kUsbMountPoint + target;
    if (!CheckUsbPath(target, typed.empty() ? target : typed)) return -1;
  }
  TempArchive archive;
  if (!archive.ok() || !Compress(archive.file())) {
    printf(_("ambcli - could not locate messages file \"%s\", errno=%d!\n"),
           archive.ok() ? archive.shown().c_str() : "/tmp/syslog_save.gz", errno);
    return -1;
  }
  if (remote) {
    printf("scp %s %s\n", archive.shown().c_str(), target.c_str());
    return CopyFile(true, archive.file(), target);
  }
  // The platform root is added only for the copy; the messages keep the path without it.
  const int rc = CopyFile(false, archive.file(), amb::SysPath(target));
  if (rc != 0) {
    printf(_("Failed to save debug log to %1$s, error=%2$d\n"), target.c_str(), rc);
  } else {
    printf(_("Debug log saved in: %1$s\n"), target.c_str());
  }
  return rc;
}

const std::vector<CommandEntry> kSyslogCommands = {
    {"save", SyslogSave}, {"clear", SyslogClear}, {"not_found", CmdNotFound}};

}  // namespace

int CmdSyslog(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("Command \"syslog\": arguments expected"), "");
    return -1;
  }
  return DispatchCommand(argv[0], kSyslogCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
