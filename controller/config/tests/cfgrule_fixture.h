// Fixture of the rule, alarm, outlet and group section tests: a private
// platform root with an empty configuration directory, a private cAmbConfig
// and the log records of each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"

namespace cfgrule {

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }

  std::string Path(const std::string& key) const { return dir_ + "/" + key + ".cfg"; }

  void Write(const std::string& key, const std::string& text) const {
    std::ofstream(Path(key), std::ios::binary) << text;
  }

  std::string Read(const std::string& key) const {
    std::ifstream in(Path(key), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool Exists(const std::string& key) const { return std::filesystem::exists(Path(key)); }

  // True when some log record contains `text`.
  static bool Logged(const std::string& text) { return amb::testsupport::LogCapture::Contains(text); }

  static void ClearLog() { amb::testsupport::LogCapture::Clear(); }

  // Loads the whole configuration from the test's directory.
  void LoadAll() { ASSERT_TRUE(cfg_.Load(dir_)); }

  amb::testsupport::TempRoot tempRoot_{"cfgrule"};
  const std::string root_ = tempRoot_.path();
  amb::testsupport::LogCapture log_;
  std::string dir_;
  cAmbConfig cfg_;
};

}  // namespace cfgrule
