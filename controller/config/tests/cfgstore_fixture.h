// Fixture of the store, global and user-section tests: a private platform
// root with an empty configuration directory and the log records of the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"

namespace cfgstore {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE);
  }

  std::string PathOf(const std::string& key) const { return dir_ + "/" + key + ".cfg"; }
  void Write(const std::string& key, const std::string& text) const {
    std::ofstream(PathOf(key), std::ios::binary) << text;
  }
  std::string Read(const std::string& key) const {
    std::ifstream in(PathOf(key), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  unsigned Mode(const std::string& key) const {
    struct stat st {};
    if (stat(PathOf(key).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void ClearLog() { amb::testsupport::LogCapture::Clear(); }
  // Number of log records containing `text`.
  static int Logged(const std::string& text) { return amb::testsupport::LogCapture::Count(text); }
  static std::string AllLog() { return amb::testsupport::LogCapture::Text(); }

  amb::testsupport::TempRoot tempRoot_{"cfgstore"};
  const std::string root_ = tempRoot_.path();
  amb::testsupport::LogCapture log_;
  std::string dir_;
};

// A store test of some sections: a private cAmbConfig that loads the
// whole configuration from the test's directory.
class SectionStoreTest : public StoreTest {
 protected:
  void LoadAll() { ASSERT_TRUE(cfg_.Load(dir_)); }
  cAmbConfig cfg_;
};

}  // namespace cfgstore
