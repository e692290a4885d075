/*
 * Starts the external programs of the privileged commands and decides whether a copy path may be
 * used. RunProgram forks, optionally drops to another user, executes and turns the wait status
 * into one number; CopyFile and UsbDrive go through it. The path checks work on text, except
 * CheckUsbPath, which also resolves links on disk. They start nothing themselves, so a caller has
 * to run them before the copy.
 */
#include "cli/cli_run.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_core.h"
#include "common/amb_platform.h"
#include "common/eal_run.h"

namespace ambcli {

const char* const kProgramCp = "/bin/cp";
const char* const kProgramOpenssl = "/usr/bin/openssl";
const char* const kProgramScp = "/usr/bin/scp";
const char* const kProgramVi = "/usr/bin/vi";
const char* const kProgramUsb = "/usr/sbin/usb";
const char* const kProgramRupgrade = "/usr/sbin/rupgrade";
// The closing slash matters: CheckUsbPath compares by prefix, and "/mnt/usb2/x" must not count as
// a path on the drive.
const char* const kUsbMountPoint = "/mnt/usb/";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the subtraction would wrap round for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int RunProgram(const std::vector<std::string>& argv, const RunAs* as, bool resolve) {
  if (argv.empty()) return 127;
  std::string path = resolve ? amb::ResolveProgram(argv[0]) : argv[0];
  if (path.empty()) path = argv[0];
  std::vector<char*> args;
  // These pointers borrow the caller's strings, which stay alive until exec in the child's copy of
  // memory. The null pointer added afterwards ends the array as exec requires.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  if (as != nullptr) {
    for (const std::string& e : as->environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
  }
  // Text still in the buffers has to go out before the program writes to the same terminal, or it
  // would appear after the program's output.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
    return 127;
  }
  if (pid == 0) {
    if (as != nullptr && geteuid() != 0) {
      // Not root: the child already has the caller's rights.
      execve(path.c_str(), args.data(), env.data());
    } else if (as != nullptr) {
      // Groups first: after setuid the child could not change them.
      if (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0 ||
          (as->uid != 0 && setuid(0) == 0)) {
        // The last test above fails on purpose when root can be taken back after the drop. That
        // setuid succeeded, so errno may be 0, and EPERM then supplies the text.
        fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno != 0 ? errno : EPERM));
        _exit(127);
      }
      execve(path.c_str(), args.data(), env.data());
    } else {
      execv(path.c_str(), args.data());
    }
    fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  // A program that itself exits with 127 cannot be told from one that could not be run. Death by
  // SIGINT (2) gives 130.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return amb::kRunSignalBase + WTERMSIG(status);
  return 127;
}

// Example: in "admin@[fe80::1]:/tmp/x" the '[' after '@' turns bracket mode on, the colons inside
// are passed over, and "]:" marks the end. The host is "admin@[fe80::1]", then "[fe80::1]", then
// "fe80::1", so the target is remote. "./a:b" meets '/' first and is local.
bool IsRemoteTarget(const std::string& target) {
  if (target.empty() || target[0] == ':') return false;
  // As scp finds the host's end: a host in brackets may hold ':'.
  bool bracket = target[0] == '[';
  size_t colon = std::string::npos;
  for (size_t i = 0; i < target.size() && colon == std::string::npos; ++i) {
    const char c = target[i];
    const char next = i + 1 < target.size() ? target[i + 1] : '\0';
    if (c == '@' && next == '[') bracket = true;
    if (c == ']' && next == ':' && bracket) {
      colon = i + 1;
    } else if (c == ':' && !bracket) {
      colon = i;
    } else if (c == '/') {
      return false;
    }
  }
  if (colon == std::string::npos) return false;
  std::string host = target.substr(0, colon);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty();
}

int CopyFile(bool remote, const std::string& from, const std::string& to) {
  return RunProgram({remote ? kProgramScp : kProgramCp, "--", from, to});
}

UsbDrive::~UsbDrive() {
  if (!mounted_) return;
  const int rc = RunProgram({kProgramUsb, "umount"});
  if (rc != 0) printf("Failed to umount USB Flash drive, err=%d\n", rc);
}

bool UsbDrive::Mount() {
  if (mounted_) return true;
  const int rc = RunProgram({kProgramUsb, "mount"});
  if (rc != 0) {
    printf("Failed to mount USB Flash drive, err=%d\n", rc);
    return false;
  }
  // Set after success alone, so the destructor does not unmount a drive that this object failed to
  // mount.
  mounted_ = true;
  return true;
}

bool RefuseOption(const std::string& word) {
  if (word.empty() || word[0] != '-') return false;
  PrintBadArgument(_("Option is not allowed:"), word.c_str());
  return true;
}

namespace {

// realpath of `path`, or of its deepest existing ancestor; "" when none, and
// when a ".." stands below a missing directory: where it leads depends on
// what is made there later.
std::string ResolveExisting(std::string path) {
  struct stat st;
  // lstat sees a dangling link as existing, so the walk stops there and realpath fails, which
  // gives "". With stat the link would be skipped as if it were a missing name.
  while (!path.empty() && lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return "";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, "..") == 0) return "";
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  char resolved[PATH_MAX];
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return "";
  return resolved;
}

}  // namespace

bool CheckUsbPath(const std::string& path, const std::string& typed) {
  if (!StartsWith(path, kUsbMountPoint)) return true;
  char mount[PATH_MAX];
  const std::string mountPath = amb::SysPath("/mnt/usb");
  const std::string resolved = ResolveExisting(amb::SysPath(path));
  if (realpath(mountPath.c_str(), mount) != nullptr && !resolved.empty()) {
    const std::string root(mount);
    // The added slash keeps a sibling such as "/mnt/usb2" from passing as below "/mnt/usb". A path
    // like "/mnt/usb/../etc/x" passes the prefix test above but resolves outside and is refused.
    if (resolved == root || StartsWith(resolved, root + "/")) return true;
  }
  PrintBadArgument(_("Option is not allowed:"), typed.c_str());
  return false;
}

}  // namespace ambcli
