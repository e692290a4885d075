// Fixture of the store, global and user-section tests: a private platform
// root with an empty configuration directory and the log records of the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"

namespace cfgstore {

inline std::mutex g_logMutex;
inline std::vector<std::string> g_log;

inline void LogSink(int, const char* record) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.emplace_back(record);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "cfgstore-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    root_ = buf.data();
    amb::SetPlatformRoot(root_);
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    ClearLog();
    savedMask_ = dbg_print_mask;
    savedConsole_ = dbg_print_mask_console;
    dbg_print_mask = EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE;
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
  static void ClearLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
  }
  // Number of log records containing `text`.
  static int Logged(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    int n = 0;
    for (const auto& r : g_log) n += r.find(text) != std::string::npos;
    return n;
  }
  static std::string AllLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string all;
    for (const auto& r : g_log) all += r;
    return all;
  }

  std::string root_;
  std::string dir_;
  int savedMask_ = 0;
  int savedConsole_ = 0;
};

}  // namespace cfgstore
