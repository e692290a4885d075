// A private platform root with a loaded configuration, the board's system
// files (sim/etc: service files, start scripts that record their calls) and
// the board's service stand-ins (svc, ps) in its sim-bin. What they run is
// recorded in the root's sim-bin.log.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controller/api/tests/api_fixture.h"
#include "sim/sim_etc_files.h"

namespace systemtest {

// The lines of `text` that contain `key`, each with its line feed.
inline std::string LinesWith(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.find(key) != std::string::npos) out += line + "\n";
  }
  return out;
}

// The records of sim-bin.log (from line `from` on) without their time stamps.
inline std::string RecordsOf(const std::string& log, size_t from = 0) {
  std::istringstream in(log);
  std::string line, out;
  for (size_t n = 0; std::getline(in, line); ++n) {
    if (n >= from) out += line.substr(line.size() > 20 ? 20 : line.size()) + "\n";
  }
  return out;
}

// The records of `log` after its first `seen` lines, without their time
// stamps; `seen` moves to the log's end.
inline std::string TakeRecords(const std::string& log, size_t& seen) {
  const std::string records = RecordsOf(log, seen);
  seen = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  return records;
}

class ServiceTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoardEtc(root_, std::string(AMB_SOURCE_DIR) + "/sim/etc", &error)) << error;
    std::filesystem::create_directories(root_ + "/sim-bin");
    for (const char* tool : {"svc", "ps"}) {
      const std::string stub = root_ + "/sim-bin/" + tool;
      std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/service_stub.sh", stub);
      chmod(stub.c_str(), 0755);
    }
  }
  // The services the process list shows supervised, one a line.
  void Supervise(const std::string& names) { WriteFile("/sim-bin/supervised", names); }
  // What the stand-ins and start scripts recorded, without their time stamps.
  std::string Recorded() { return RecordsOf(ReadFile("/sim-bin.log")); }
  // The lines of a file of the root that contain `key`.
  std::string Lines(const std::string& path, const std::string& key) { return LinesWith(ReadFile(path), key); }
  void ClearRecorded() { WriteFile("/sim-bin.log", ""); }
  // The stored "network_services" section.
  AmbJson StoredServices() {
    std::ifstream in(dir_ + "/network_services.cfg");
    return AmbJson::parse(in, nullptr, false);
  }
  ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(amb::SysPath(path).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  cAmbHpiGlobal services_;
};

}  // namespace systemtest
