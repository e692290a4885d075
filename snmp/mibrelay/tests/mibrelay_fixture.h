// mibrelay as the board runs it, inside sim/sandbox: the real ambc on the
// sandbox's root, a private snmpd (sim/snmp_agent.sh) with the board's
// communities, access lines and two SNMPv3 users, and mibrelay attached to
// it over AgentX. The Net-SNMP tools are the manager. Skipped outside the
// sandbox (it needs root).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace snmptest {

inline const std::string kSourceDir = AMB_SOURCE_DIR;
inline const std::string kBinaryDir = AMB_BINARY_DIR;
inline const std::string kMibrelay = kBinaryDir + "/snmp/mibrelay";
// The maker's enterprise arc and the device objects below it.
inline const std::string kE = ".1.3.6.1.4.1.42417";
inline const std::string kDevice = kE + ".2.3.1.1.1";
constexpr int kPort = 1161;
// How long the test's master agent waits for each answer of mibrelay.
constexpr std::chrono::seconds kMasterWait{30};
// Everything takes longer in a sanitizer's build: its waits scale by this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlow = 5;
#else
constexpr int kSlow = 1;
#endif

using amb::testsupport::Spawn;

// Ends a child with SIGTERM (SIGKILL when it does not go); its exit status.
inline int Stop(pid_t& pid) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  int status = amb::testsupport::WaitChildExit(pid, 20);
  if (status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  return status;
}

using amb::testsupport::WaitFor;

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Mibrelay : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = amb::testsupport::SandboxRoot();
    if (root_.empty()) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    snmpDir_ = root_ + "/snmp-private";
    ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log");
    ASSERT_GT(ambc_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", root_ + "/ambc.log",
                                              "AMB API: server socket created"));
    // SNMPv3 users of the agent: pass phrases only in files of mode 0600.
    // The board's master gives mibrelay a second per request and drops its
    // session when it is late. Here the master waits far longer: on a busy
    // machine a request can take past that second although mibrelay keeps
    // its own deadline, and a dropped session would make the objects vanish
    // in the middle of a test. Whether an answer is in time is judged by
    // the manager's own timer (StoppedControllerIsAnsweredWithinASecond).
    const std::string users = root_ + "/snmp-users.conf";
    std::ofstream(users) << "createUser snmpro MD5 \"ro-pass-1234\"\nrouser snmpro\n"
                         << "createUser snmprw MD5 \"rw-pass-1234\"\nrwuser snmprw\n"
                         << "agentXTimeout " << kMasterWait.count() << "\n";
    chmod(users.c_str(), 0600);
    snmpd_ = Spawn({kSourceDir + "/sim/snmp_agent.sh", root_, std::to_string(kPort), users}, {}, root_ + "/snmpd.log");
    ASSERT_TRUE(WaitFor([&] { return Snmp("snmpget -v2c -c vellum", ".1.3.6.1.2.1.1.3.0").find("Timeticks") !=
                                     std::string::npos; },
                        std::chrono::seconds(20)))
        << amb::testsupport::ReadFile(root_ + "/snmpd.log");
    StartMibrelay();
  }
  void TearDown() override {
    Stop(mibrelay_);
    Stop(snmpd_);
    Stop(ambc_);
  }
  std::vector<std::pair<std::string, std::string>> SnmpEnv() const {
    return {{"SNMPCONFPATH", snmpDir_}, {"SNMP_PERSISTENT_DIR", snmpDir_ + "/persist"}, {"MIBS", ""}};
  }
  void StartMibrelay() {
    mibrelay_ = Spawn({kMibrelay, "-f", MibrelayLog()}, SnmpEnv(), root_ + "/mibrelay.out");
    ASSERT_GT(mibrelay_, 0);
    ASSERT_TRUE(WaitFor([&] { return Get(kDevice + ".12.0") == "INTEGER: 2"; }, std::chrono::seconds(20)))
        << amb::testsupport::ReadFile(root_ + "/mibrelay.out");
    // The resource map and the tables' rows come from the controller: the
    // network table has its first row once they are built, and the
    // external sensor table (genErr before) once the map was read whole.
    ASSERT_TRUE(WaitFor([&] { return Snmp("snmpgetnext -v2c -c vellum", kDevice + ".13").rfind(kDevice + ".13.1.1.1 = ", 0) == 0; },
                        std::chrono::seconds(20 * kSlow)))
        << amb::testsupport::ReadFile(MibrelayLog());
    const std::string sensors = kE + ".2.3.1.1.6";
    ASSERT_TRUE(WaitFor([&] { return Snmp("snmpgetnext -v2c -c vellum", sensors).rfind(sensors + ".1.", 0) == 0; },
                        std::chrono::seconds(20 * kSlow)))
        << amb::testsupport::ReadFile(MibrelayLog());
  }
  std::string MibrelayLog() const { return root_ + "/mibrelay.log"; }

  // A Net-SNMP tool's output: `tool` with its options, then the agent, then `args`.
  std::string Snmp(const std::string& tool, const std::string& args) const {
    std::string env;
    for (const auto& [name, value] : SnmpEnv()) env += name + "='" + value + "' ";
    return amb::testsupport::CommandOutput(env + tool + " -On 127.0.0.1:" + std::to_string(kPort) + " " + args +
                                           " 2>&1");
  }
  // The value part of a v2c GET ("TYPE: value"), or the whole answer.
  std::string Get(const std::string& oid, const std::string& community = "vellum") const {
    std::string out = Snmp("snmpget -v2c -c " + community, oid);
    const std::string prefix = oid + " = ";
    if (out.rfind(prefix, 0) == 0) out = out.substr(prefix.size());
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // A walk of the subtree `root`, one request at a time with `tool`
  // ("snmpgetnext ..." or "snmpbulkget ..."), printed as snmpwalk prints
  // it. The agent answers a request it could not finish within its
  // deadline with genError; on a busy machine that happens to any request,
  // so such a request is sent again, as a manager would (one that waits
  // 10 s for each answer), until `patience` has passed for the whole walk
  // (two walks fit in a test's time). Any other error ends the walk with
  // its text.
  std::string Walk(const std::string& tool, const std::string& root,
                   std::chrono::seconds patience = std::chrono::seconds(100)) const {
    std::string walked, from = root;
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
      std::string answer;
      while (((answer = Snmp(tool + " -t 10 -r 0", from)).find("genError") != std::string::npos ||
              answer.rfind("Timeout: No Response", 0) == 0) &&
             std::chrono::steady_clock::now() < end) {
      }
      if (answer.rfind(".1.3.6", 0) != 0) return walked + answer;
      // One entry per variable; a value may go on over further lines.
      std::vector<std::string> entries;
      size_t at = 0;
      while (at < answer.size()) {
        size_t next = answer.find("\n.1.3.6", at);
        next = next == std::string::npos ? answer.size() : next + 1;
        entries.push_back(answer.substr(at, next - at));
        at = next;
      }
      for (const std::string& entry : entries) {
        const std::string oid = entry.substr(0, entry.find(" = "));
        if (oid.rfind(root + ".", 0) != 0 || entry.find(" = No more variables") != std::string::npos) return walked;
        if (oid == from) return walked + entry + "(the OID did not increase)\n";
        walked += entry;
        from = oid;
      }
    }
  }
  std::string Call(const std::string& args) const {
    return amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController", args);
  }
  // A call's answer after its first line, the number of the call's own
  // session (which depends on the sessions mibrelay's workers opened).
  std::string CallReply(const std::string& args) const {
    const std::string answer = Call(args);
    return answer.substr(answer.find('\n') + 1);
  }
  static std::string Shell(const std::string& command) { return amb::testsupport::CommandOutput(command); }

  std::string root_, snmpDir_;
  pid_t ambc_ = -1, snmpd_ = -1, mibrelay_ = -1;
};

}  // namespace snmptest
