// A private platform root with a loaded configuration, a captured log and
// helpers to open sessions on an API services object.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"

namespace apitest {

inline std::mutex g_logMutex;
inline std::vector<std::pair<int, std::string>> g_log;
inline void LogSink(int zone, const char* record) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.emplace_back(zone, record);
}
// Number of captured lines that contain `text` (and are of `zone`, when >= 0;
// the sink sees the zone's syslog priority).
inline int LogCount(const std::string& text, int zone = -1) {
  const int priority = zone == EAL_ZONE_ERROR ? 3 : zone == EAL_ZONE_WARNING ? 4 : zone == EAL_ZONE_INFO ? 6 : 7;
  std::lock_guard<std::mutex> lock(g_logMutex);
  int n = 0;
  for (const auto& [p, line] : g_log) {
    if (line.find(text) != std::string::npos && (zone < 0 || p == priority)) ++n;
  }
  return n;
}
inline std::string LogText() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::string all;
  for (const auto& l : g_log) all += l.second;
  return all;
}

struct Peer {
  uint8_t address[kAmbPeerAddressSize] = {};
  AmbPeerCredentials cred;
  Peer(uint32_t uid, uint32_t gid, int32_t pid = getpid()) {
    const sa_family_t family = AF_UNIX;
    std::memcpy(address, &family, sizeof family);
    cred = {pid, uid, gid};
  }
};

inline SaHpiTextBufferT Text(const std::string& s) {
  SaHpiTextBufferT t{};
  cAmbHpiGlobal::SetText(&t, s);
  return t;
}

// A process id that no longer exists.
inline int32_t DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "apisvc-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    root_ = buf.data();
    amb::SetPlatformRoot(root_);
    std::filesystem::create_directories(root_ + "/var/nvdata");
    std::filesystem::create_directories(root_ + "/etc");
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    g_AmbConfig.Load(dir_);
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
  void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(amb::SysPath(path)) << text;
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream f(amb::SysPath(path));
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  SaErrorT Open(cAmbHpiGlobal& services, const Peer& p, const std::string& user, SaHpiSessionIdT* sid) {
    SaHpiTextBufferT name = Text(user);
    return services.saHpiSessionOpen(0, p.address, p.cred, &name, sid);
  }

  std::string root_;
  std::string dir_;
  int savedMask_ = 0;
  int savedConsole_ = 0;
};

}  // namespace apitest
