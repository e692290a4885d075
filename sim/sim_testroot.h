// A private platform root for one test: a fresh directory under $TMPDIR (or
// /tmp) made with mkdtemp, set as the platform root while the object lives
// and removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/amb_platform.h"

namespace amb::sim {

class TempRoot {
 public:
  TempRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ambroot.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    amb::SetPlatformRoot(path_);
  }
  ~TempRoot() {
    amb::SetPlatformRoot("");
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  // Path of an absolute system path inside this root.
  std::string operator()(const std::string& absolute) const { return path_ + absolute; }

  std::string Read(const std::string& absolute) const {
    std::ifstream in(path_ + absolute, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& absolute, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path_ + absolute).parent_path());
    std::ofstream(path_ + absolute, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  std::string path_;
};

}  // namespace amb::sim
