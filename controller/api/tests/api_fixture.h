// A private platform root with a loaded configuration, a captured log and
// helpers to open sessions on an API services object.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"

namespace apitest {

// Number of captured lines that contain `text` (and are of `zone`, when >= 0;
// the sink sees the zone's syslog priority).
inline int LogCount(const std::string& text, int zone = -1) {
  // Any zone other than error, warning and info maps to 7. Without a zone the result is unused, as
  // -1 is passed on instead.
  const int priority = zone == EAL_ZONE_ERROR ? 3 : zone == EAL_ZONE_WARNING ? 4 : zone == EAL_ZONE_INFO ? 6 : 7;
  return amb::testsupport::LogCapture::Count(text, zone < 0 ? -1 : priority);
}
inline std::string LogText() { return amb::testsupport::LogCapture::Text(); }

struct Peer {
  uint8_t address[kAmbPeerAddressSize] = {};
  AmbPeerCredentials cred;
  // Only the address family is written and the rest stays zero, which is enough because local
  // peers are matched by user and group id. The process id defaults to the running test, a live
  // process; DeadPid supplies the opposite.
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

// Resource 0 as the managed-sensor list presents it.
class SensorList : public cAmbHpiSensorListLink {
 public:
  // Returns a copy of rpt_, so a tag or severity set through the two setters shows in the next
  // read.
  void GetRptEntry(SaHpiRptEntryT* rpt) override { *rpt = rpt_; }
  void SetRptTag(const SaHpiTextBufferT& tag) override { rpt_.ResourceTag = tag; }
  void SetRptSeverity(SaHpiSeverityT s) override { rpt_.ResourceSeverity = s; }
  void OnResourceAdded(SaHpiSessionIdT, cAmbLowInterface*, SaHpiResourceIdT localId, const SaHpiEntityPathT&,
                       const SaHpiRptEntryT&) override {
    // Keeps the local ids in call order, so a test can check sequence and repeats.
    added.push_back(localId);
  }
  void OnResourceDeleted(SaHpiSessionIdT, cAmbLowInterface*, SaHpiResourceIdT localId) override {
    deleted.push_back(localId);
  }
  SaHpiRptEntryT rpt_{};
  std::vector<SaHpiResourceIdT> added, deleted;
};

// A role of the configuration's role list.
inline cAmbRoleConfig Role(const char* name, uint64_t m1, uint64_t m2) {
  cAmbRoleConfig r;
  r.Name = name;
  r.PrivilegeMask1 = m1;
  r.PrivilegeMask2 = m2;
  return r;
}

// A process id that no longer exists.
inline int32_t DeadPid() {
  // The child leaves through _exit, which skips the exit handlers and stream buffers inherited
  // from the test program. The waitpid matters: an unreaped child would still occupy its process
  // id.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ + "/var/nvdata");
    std::filesystem::create_directories(root_ + "/etc");
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    g_AmbConfig.Load(dir_);
    // Started after the configuration is loaded, and for these three zones only.
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }
  void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file on
    // return.
    std::ofstream(amb::SysPath(path)) << text;
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream f(amb::SysPath(path));
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  SaErrorT Open(cAmbHpiGlobal& services, const Peer& p, const std::string& user, SaHpiSessionIdT* sid) {
    SaHpiTextBufferT name = Text(user);
    return services.saHpiSessionOpen(0, p.address, p.cred, &name, sid);
  }

  // Must stay declared before root_, which is initialised from it; being first, it is also
  // destroyed last.
  amb::testsupport::TempRoot tempRoot_{"apisvc"};
  const std::string root_ = tempRoot_.path();
  amb::testsupport::LogCapture log_;
  std::string dir_;
};

}  // namespace apitest
