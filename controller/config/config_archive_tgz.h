// Gzip-compressed tar archives of the configuration section files, written
// and filtered in-process (ustar format, zlib), so that no shell or tar
// program ever sees a file name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace amb {

// Writes to `out_fd` a tar.gz of every regular file of `directory` whose name
// ends in ".cfg" (names beginning with "." excepted, as a shell's "*.cfg"),
// entries in byte order of their names, each under its bare file name.
// Symbolic links and other non-regular files are left out. The caller keeps
// `out_fd` open and owns it. False with `error` set when the directory cannot
// be read or a file cannot be read or written.
bool WriteConfigTarGz(const std::string& directory, int out_fd, std::string* error);

// Reads the tar.gz on `in_fd` and writes to `out_fd` a tar.gz of the entries
// whose names `keep` accepts, in their original order. Both descriptors stay
// open and owned by the caller. False with `error` set on a damaged input or a
// failed write.
bool FilterTarGz(int in_fd, int out_fd, const std::function<bool(const std::string&)>& keep,
                 std::string* error);

// The same keeping only the entries named in `names`, written in the order of
// `names` (the order the maintenance tools expect of a requested archive).
bool SelectTarGz(int in_fd, int out_fd, const std::vector<std::string>& names, std::string* error);

// One entry of a tar archive: its name and its header's type flag ('0', or
// NUL in old archives, for a regular file; '1' hard link, '2' symbolic link,
// '5' directory, 'L' a GNU long name, 'x' a pax header, ...).
struct TarEntry {
  std::string name;
  char type = '0';
  bool IsRegularFile() const { return type == '0' || type == '\0'; }
};

// Hands the entries of the tar archive on `in_fd` (gzip-compressed or plain)
// to `visit` in their order until it answers false. The descriptor stays
// open and owned by the caller. False with `error` set on a damaged archive.
bool ForEachTarEntry(int in_fd, const std::function<bool(const TarEntry&)>& visit, std::string* error);

}  // namespace amb
