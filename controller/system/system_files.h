// Writing the operating system's files (with the temporary-file writer of
// common/file_replace.h): the lock that serialises the edits of one file, and
// the guard in front of every change of the kernel's state.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "common/file_replace.h"

namespace amb {

// Reads what is left of the open file `fd` into `text`, at most `limit`
// bytes. The errno of a failed read, else 0.
int ReadDescriptor(int fd, std::string& text, size_t limit = static_cast<size_t>(-1));

// The whole file `path` into `text`, and, with `mode`, its permission bits
// (-1 when they cannot be read). The errno of a failed open or read, else 0.
int ReadWholeFile(const std::string& path, std::string& text, int* mode = nullptr);

// The lock of one file path: every read-modify-write of a system file holds
// it, so that two connection threads never interleave their edits of the
// same file (they would share its temporary name).
std::unique_lock<std::mutex> LockSystemFile(const std::string& path);

// True when this process may change the kernel's state (addresses, routes,
// links, the host name, a signal to a process named by a pid file). Always
// on the real root; under another platform root only inside the sandbox
// (sim/sandbox): /etc is the root's own "etc" and the network namespace is
// not that of process 1 (where that cannot be read: not the one the sandbox
// recorded in <root>/.sandbox/machine-netns). Otherwise logs one line naming
// `what` and answers false.
bool KernelChangeAllowed(const char* what);
// The same test without the log line.
bool InKernelSandbox();

}  // namespace amb
