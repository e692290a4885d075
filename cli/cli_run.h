// Programs the privileged commands run (by argv, never through a shell, with
// the terminal as their standard streams), the USB flash drive, and the
// checks every copy target passes before anything runs.
//
// Paths in these functions are the system's own ("/mnt/usb/x"); the files
// touched are amb::SysPath of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ambcli {

// The board's programs, by absolute path (never looked up in PATH).
extern const char* const kProgramCp;
extern const char* const kProgramOpenssl;
extern const char* const kProgramScp;
extern const char* const kProgramVi;
extern const char* const kProgramUsb;
extern const char* const kProgramRupgrade;

extern const char* const kUsbMountPoint;  // "/mnt/usb/"

struct RunAs {
  uid_t uid;
  gid_t gid;
  std::vector<std::string> environment;  // replaces the caller's environment
};

// Runs argv (argv[0] an absolute path; under a trusted test root its
// sim-bin stand-in when there is one) with the caller's standard streams.
// `as`: the child drops to that user and group first. The exit status,
// 128 + N for a child killed by signal N; a program that cannot be run
// prints "<path>: <error text>" and gives 127.
int RunProgram(const std::vector<std::string>& argv, const RunAs* as = nullptr, bool resolve = true);

// True when `target` names a file on another host, "[user@]host:path" with a
// host that is not empty, read as scp reads it: a leading ':' or a '/' before
// the host's ':' makes scp copy locally (as root), so such a target is a
// local path here and passes the checks of one.
bool IsRemoteTarget(const std::string& target);

// Copies `from` to `to` with scp (remote) or cp, "--" before the two paths so
// that neither is taken for an option. The exit status as RunProgram's.
int CopyFile(bool remote, const std::string& from, const std::string& to);

// The USB flash drive for the duration of one command: unmounted on every
// path once it was mounted.
class UsbDrive {
 public:
  UsbDrive() = default;
  UsbDrive(const UsbDrive&) = delete;
  UsbDrive& operator=(const UsbDrive&) = delete;
  ~UsbDrive();
  bool Mount();  // "usb mount"; prints the failure
  bool mounted() const { return mounted_; }

 private:
  bool mounted_ = false;
};

// True (and prints `client -- Option is not allowed: "<word>"`) when `word`
// begins with '-': a copy target or source never reaches a program as an
// option.
bool RefuseOption(const std::string& word);

// For a local path beginning with "/mnt/usb/": true when it resolves (the
// path, or its deepest existing ancestor when absent) to the mount point or
// below; else prints the option refusal with `typed` and gives false.
// Paths elsewhere pass.
bool CheckUsbPath(const std::string& path, const std::string& typed);

bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);

}  // namespace ambcli
