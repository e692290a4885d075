/*
 * Replaces a file's content by writing the new text to a temporary file and renaming it over the
 * target, so a reader sees the old content or the new, not a mixture. The order matters: owner and
 * mode first, then data and fsync, then the rename, then a sync of the directory. The result tells
 * which step failed and with what errno.
 */
#include "common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace amb {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    // A count of zero ends the loop too, which could otherwise run forever.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A rename is durable once its directory is on disk too.
void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename is already done at this point, so a failure here is not reported.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

FileReplaceResult WriteTemporaryFile(const std::string& path, const std::string& text, int mode, std::string* tempName,
                                     const std::string& temp, const FileOwner* owner) {
  FileReplaceResult result;
  std::string& tempPath = *tempName;
  tempPath = temp;
  int fd;
  if (tempPath.empty()) {
    tempPath = path + "~XXXXXX";
    // mkostemp writes the chosen name into the string itself, which is how the caller learns it.
    fd = mkostemp(tempPath.data(), O_CLOEXEC);
  } else {
    // A temporary file left by an earlier run is replaced, never followed.
    unlink(tempPath.c_str());
    // With an owner the file starts private: no one else may open it
    // before its owner and mode are set.
    fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, owner != nullptr ? 0600 : 0666);
  }
  if (fd < 0) {
    result.step = FileReplaceStep::kOpen;
    result.error = errno;
    return result;
  }
  int err = 0;
  bool written = true;
  // Comes before fchmod, because a change of owner can clear the set-id bits of the mode.
  if (owner != nullptr && fchown(fd, owner->uid, owner->gid) != 0) {
    written = false;
    err = errno;
  }
  // A negative mode keeps the one the file was created with. Without an owner a failure is only
  // noted in modeSet; with one it ends the replacement.
  if (mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    result.modeSet = false;
    if (owner != nullptr && written) {
      written = false;
      err = errno;
    }
  }
  written = written && WriteAll(fd, text) && fsync(fd) == 0;
  if (!written && err == 0) err = errno;
  if (close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    unlink(tempPath.c_str());
    result.step = FileReplaceStep::kWrite;
    result.error = err;
  }
  return result;
}

FileReplaceResult ReplaceFileContent(const std::string& path, const std::string& text, int mode,
                                     const std::string& temp, const FileOwner* owner) {
  std::string tempPath;
  FileReplaceResult result = WriteTemporaryFile(path, text, mode, &tempPath, temp, owner);
  if (!result.ok()) return result;
  if (rename(tempPath.c_str(), path.c_str()) != 0) {
    result.step = FileReplaceStep::kRename;
    // Saved before unlink, which may overwrite errno.
    result.error = errno;
    if (temp.empty()) unlink(tempPath.c_str());  // a random name nobody would find again
    return result;
  }
  SyncDirectoryOf(path);
  return result;
}

}  // namespace amb
