// Fixture of the rule, alarm, outlet and group section tests: a private
// platform root with an empty configuration directory, a private cAmbConfig
// and the log records of each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"

namespace cfgrule {

inline std::mutex g_logMutex;
inline std::vector<std::string> g_log;

inline void LogSink(int, const char* record) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.emplace_back(record);
}

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "cfgrule-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    root_ = buf.data();
    amb::SetPlatformRoot(root_);
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    {
      std::lock_guard<std::mutex> lock(g_logMutex);
      g_log.clear();
    }
    savedMask_ = dbg_print_mask;
    savedConsole_ = dbg_print_mask_console;
    dbg_print_mask = EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO;
    dbg_print_mask_console = 0;
    eal_log_set_syslog_sink(LogSink);
  }

  void TearDown() override {
    eal_log_set_syslog_sink(nullptr);
    dbg_print_mask = savedMask_;
    dbg_print_mask_console = savedConsole_;
    amb::SetPlatformRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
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
  static bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const auto& r : g_log)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

  static void ClearLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
  }

  // Loads the whole configuration from the test's directory.
  void LoadAll() { ASSERT_TRUE(cfg_.Load(dir_)); }

  std::string root_;
  std::string dir_;
  cAmbConfig cfg_;
  int savedMask_ = 0;
  int savedConsole_ = 0;
};

}  // namespace cfgrule
