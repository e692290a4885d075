// A small partition for the tests of what happens when the disk is full: a
// tmpfs mounted on a folder of the test's platform root, in a mount
// namespace of the test process's own, so the machine's mounts never
// change. The programs the test starts afterwards (the controller, kestrun)
// see it, and it outlives their restarts; it goes with the object.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace amb::testsupport {

class SmallPartition {
 public:
  // Mounts `bytes` of tmpfs on `folder` (made when missing), with the
  // files the folder held copied onto it.
  SmallPartition(std::string folder, size_t bytes) : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    if (geteuid() != 0) {
      failure_ = "needs root to mount a partition";
      return;
    }
    // Only this thread moves to the new namespace: the test's own, and the
    // children it starts from now on.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      failure_ = std::string("no private mount namespace: ") + std::strerror(errno);
      return;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::string held = folder_ + ".held";
    fs::remove_all(held, ec);
    fs::copy(folder_, held, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (ec || mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      failure_ = "cannot mount a tmpfs on " + folder_;
      fs::remove_all(held, ec);
      return;
    }
    mounted_ = true;
    fs::copy(held, folder_, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    fs::remove_all(held, ec);
  }
  ~SmallPartition() {
    Empty();
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallPartition(const SmallPartition&) = delete;
  SmallPartition& operator=(const SmallPartition&) = delete;

  // Why there is no partition ("" when there is one): the test skips.
  const std::string& Failure() const { return failure_; }
  const std::string& Folder() const { return folder_; }

  // Takes every free block: true when the partition is full.
  bool Fill() {
    const int fd = open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ENOSPC;
    const std::vector<char> block(4096, 'f');
    // Whole blocks first, then what is left of the last one.
    for (size_t size = block.size(); size > 0;) {
      if (write(fd, block.data(), size) < 0) {
        if (errno != ENOSPC) break;
        size /= 2;
      }
    }
    close(fd);
    return errno == ENOSPC;
  }
  // Frees what Fill took.
  void Empty() {
    std::error_code ec;
    std::filesystem::remove(folder_ + "/filler", ec);
  }

 private:
  std::string folder_;
  std::string failure_;
  bool mounted_ = false;
};

}  // namespace amb::testsupport
