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

// Bounds of an archive that ForEachTarEntry reads: one entry's data, the
// data of all entries, and the headers of every kind. A configuration
// archive stays far below them.
constexpr unsigned long long kMaxTarEntryBytes = 1ULL << 20;
constexpr unsigned long long kMaxTarDataBytes = 8ULL << 20;
constexpr unsigned kMaxTarHeaders = 256;

// One regular file of a tar archive: its name and data size as GNU tar
// extracts it (a pax header's "path" and "size", a GNU long name, a POSIX
// prefix and name).
struct TarEntry {
  std::string name;
  unsigned long long size = 0;
};

// Hands the regular files of the tar archive on `in_fd` to `visit` in
// their order until it answers false (then true). The archive is read as
// GNU tar reads it for an extraction: gzip-compressed or plain, told apart
// as tar tells them apart; ustar, GNU and POSIX headers. Anything tar would
// read another way, or that is more than regular files, makes it false with
// `error` set, also after some visits: a damaged or truncated archive or
// compressed stream (its trailer cut too), no end blocks or data after
// them, a link of any kind (with a link name, a GNU long link or a pax
// "linkpath"), a directory, device, FIFO, sparse or other entry, a pax
// record other than "path", "size", times, owner and comment, "path" or
// "size" in a pax global header, two extended headers for one entry, an
// entry or all entries beyond the bounds above, more headers than
// kMaxTarHeaders. The descriptor stays open and owned by the caller.
bool ForEachTarEntry(int in_fd, const std::function<bool(const TarEntry&)>& visit, std::string* error);

}  // namespace amb
