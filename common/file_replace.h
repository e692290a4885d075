// The one temporary-file writer: a file's new content is written beside it,
// fsynced and renamed over it, so that a reader sees the old or the new file
// and a link planted at the path is replaced, never followed.
#pragma once

#include <sys/types.h>

#include <string>

namespace amb {

// Writes all `size` bytes at `data` to `fd` (a write cut short by a signal
// goes on); false on an error.
bool WriteAll(int fd, const void* data, size_t size);
inline bool WriteAll(int fd, const std::string& text) { return WriteAll(fd, text.data(), text.size()); }

// The owner and group a replaced file keeps.
struct FileOwner {
  uid_t uid;
  gid_t gid;
};

// Where ReplaceFileContent stopped.
enum class FileReplaceStep {
  kDone,    // the new content is in place
  kOpen,    // the temporary file could not be created
  kWrite,   // writing, fsync or close of the temporary file failed (it is removed)
  kRename,  // the rename failed (a named temporary file is left behind)
};

struct FileReplaceResult {
  FileReplaceStep step = FileReplaceStep::kDone;
  int error = 0;          // errno of the failed step
  bool modeSet = true;    // false: the permission bits could not be set
  bool ok() const { return step == FileReplaceStep::kDone; }
};

// Replaces the content of `path` with `text`: a temporary file in the same
// directory is written, fsynced and renamed over `path`, so a reader sees
// either the old or the new file, and a power cut after the rename keeps the
// new one. `temp` names the temporary file; empty: `path` + "~XXXXXX" made
// by mkstemp. `mode` (below 0 : the process's default) is given to the
// temporary file before the rename. With `owner` the temporary file gets
// that owner and the mode before any data is written, and the replace
// stops (kWrite) when either cannot be set: a private file such as the
// shadow file is never readable by others, not even for a moment.
FileReplaceResult ReplaceFileContent(const std::string& path, const std::string& text, int mode,
                                     const std::string& temp = std::string(), const FileOwner* owner = nullptr);

// The first steps of ReplaceFileContent: the temporary file for `path` is
// created, given `owner` and `mode`, written and fsynced, and its name put
// in `*tempName`; the caller renames it into place. kOpen or kWrite (the
// file removed) when that fails.
FileReplaceResult WriteTemporaryFile(const std::string& path, const std::string& text, int mode, std::string* tempName,
                                     const std::string& temp = std::string(), const FileOwner* owner = nullptr);

// Makes a rename into the directory of `path` durable (fsync of the
// directory); errors are ignored.
void SyncDirectoryOf(const std::string& path);

}  // namespace amb
