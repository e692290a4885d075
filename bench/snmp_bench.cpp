// snmp_bench: the cost of a walk of the maker's subtree through mibrelay
// against a walk of snmpd's own mib-2 in the same run.
//
// Runs itself in the board's sandbox (sim/sandbox: a simulated-board root
// bound on /etc, private mount, network and UTS namespaces) and starts
// there the full simulated board: the board's Modbus peers
// (amb_modbus_peer), ambc, a private snmpd on udp:127.0.0.1:1161
// (sim/snmp_agent.sh) and mibrelay attached to it over AgentX, at its
// default verbosity with its log in a file (-f).
//
// Before the repeats, the maker's subtree is walked until two walks in a
// row return as many values: that many values is what a whole walk
// returns, and every repeat's time is divided by it. A repeat whose walk
// returned fewer values (rows left out, or a walk ended by an error) is a
// failed repeat: it is printed as such and left out of the figures.
//
// Each repeat walks, with snmpbulkwalk (v2c), the maker's subtree
// (.1.3.6.1.4.1.42417) and then mib-2 (.1.3.6.1.2.1). Printed, as
// min/median/max over the repeats: microseconds per value of each walk,
// their ratio, and mibrelay's and ambc's CPU time per value of the maker's
// walk (from /proc/<pid>/stat). Beside mibrelay runs agentx_floor_agent, a
// subagent answering 10000 integers from memory (.1.3.6.1.4.1.8072.9999.42):
// each repeat walks its subtree too, the cost of the protocol and the
// master agent alone (snmpd's own mib-2 is below what any subagent can
// reach), printed with its ratio to mib-2, the maker's ratio to it (goal:
// at most 1.5, no failed repeat) and snmpd's CPU time per value of the
// maker's and of that walk.
// Last, the bytes that 10 walks of the whole subtree add to mibrelay's log
// file (goal: under 100 KB); the same lines go to syslog. And 50 walks of
// the device objects (.1.3.6.1.4.1.42417.2.3.1.1.1) with the number that
// ended in an error (goal: none). After the walks, ambc's threads, RSS and
// private dirty memory (goals after three whole walks: at most 40 threads,
// RSS under 10 MB, private under 4 MB) and mibrelay's threads.
//
// Run as root (the sandbox):
//   build/bench/snmp_bench [-r repeats] [-v]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_proc.h"
#include "bench/bench_spread.h"
#include "common/testsupport/ambc_process.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSourceDir = AMB_SOURCE_DIR;
const std::string kBinaryDir = AMB_BINARY_DIR;
constexpr int kPort = 1161;
const std::string kMaker = ".1.3.6.1.4.1.42417";
const std::string kMib2 = ".1.3.6.1.2.1";
const std::string kDevice = kMaker + ".2.3.1.1.1";
// "External sensor config table".
const std::string kSensorTable = kMaker + ".2.3.1.1.6";
// The subtree of agentx_floor_agent and its number of values.
const std::string kFloor = ".1.3.6.1.4.1.8072.9999.42";
constexpr int kFloorValues = 10000;
constexpr double kRatioGoal = 1.5;
constexpr long kLogGoalBytes = 100 * 1024;
constexpr long kAmbcThreadsGoal = 40, kAmbcRssGoalKb = 10 * 1024, kAmbcPrivateGoalKb = 4 * 1024;
bool g_verbose = false;

using Env = std::vector<std::pair<std::string, std::string>>;

using amb::testsupport::Spawn;

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds time) {
  const auto end = Clock::now() + time;
  while (!condition()) {
    if (Clock::now() > end) return false;
    usleep(50000);
  }
  return true;
}

long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

class Bench {
 public:
  bool Start() {
    const char* root = getenv("AMB_ROOT");
    if (root == nullptr || *root == '\0') return Fail("no AMB_ROOT in the sandbox");
    root_ = root;
    const Env env{{"AMB_ROOT", root_}};
    // The board's Modbus peers first: the controller finds its devices at start.
    const std::string peer_log = root_ + "/modbus-peer.log";
    peer_ = Spawn({kBinaryDir + "/amb_modbus_peer", "board", root_}, env, peer_log);
    if (!WaitFor([&] {
          return amb::testsupport::ReadFile(peer_log).find("listening") != std::string::npos &&
                 access((root_ + "/dev/ttymxc1").c_str(), F_OK) == 0;
        }, std::chrono::seconds(30)))
      return Fail("the Modbus peers did not start: " + peer_log);
    ambc_ = Spawn({kBinaryDir + "/controller/ambc"}, env, root_ + "/ambc.log");
    if (!amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", root_ + "/ambc.log",
                                       "AMB API: server socket created"))
      return Fail("ambc did not start: " + root_ + "/ambc.log");
    snmpd_ = Spawn({kSourceDir + "/sim/snmp_agent.sh", root_, std::to_string(kPort)}, {}, root_ + "/snmpd.log");
    if (!WaitFor([&] { return Snmp("snmpget -v2c -c vellum", ".1.3.6.1.2.1.1.3.0").find("Timeticks") != std::string::npos; },
                 std::chrono::seconds(30)))
      return Fail("snmpd did not answer: " + root_ + "/snmpd.log");
    mibrelay_ = Spawn({kBinaryDir + "/snmp/mibrelay", "-f", Log()}, SnmpEnv(), root_ + "/mibrelay.out");
    const std::string device = kMaker + ".2.3.1.1.1";
    if (!WaitFor([&] { return Snmp("snmpgetnext -v2c -c vellum", device + ".13").rfind(device + ".13.1.1.1 = ", 0) == 0; },
                 std::chrono::seconds(60)))
      return Fail("mibrelay did not answer: " + Log());
    floor_ = Spawn({kBinaryDir + "/bench/agentx_floor_agent", root_ + "/var/run/agentx-master",
                    std::to_string(kFloorValues)},
                   SnmpEnv(), root_ + "/agentx-floor.out");
    if (!WaitFor([&] { return Snmp("snmpgetnext -v2c -c vellum", kFloor).rfind(kFloor + ".1.1.1 = ", 0) == 0; },
                 std::chrono::seconds(30)))
      return Fail("agentx_floor_agent did not answer: " + root_ + "/agentx-floor.out");
    // The Modbus devices come while the controller probes its lines: the
    // walks start once the resource count has held for 10 s.
    std::string last;
    auto held = Clock::now();
    WaitFor([&] {
      const std::string now = Snmp("snmpget -v2c -c vellum", device + ".6.0");
      if (now != last) {
        last = now;
        held = Clock::now();
      }
      return Clock::now() - held > std::chrono::seconds(10);
    }, std::chrono::seconds(120));
    if (g_verbose) std::printf("root %s, resources: %s", root_.c_str(), last.c_str());
    return true;
  }

  // The values of a whole walk of the maker's subtree: walked until two
  // walks in a row return as many (at most kSettleWalks).
  size_t WholeWalkValues() const {
    constexpr int kSettleWalks = 6;
    size_t last = 0;
    for (int i = 0; i < kSettleWalks; ++i) {
      const Walked w = Walk(kMaker);
      if (g_verbose) std::printf("settling walk %d: %zu values in %.3f s\n", i + 1, w.values, w.seconds);
      if (!w.error && w.values == last) return w.values;
      last = std::max(last, w.values);
    }
    return last;
  }

  void Run(int repeats) {
    Spread maker_us, mib2_us, ratio, relay_cpu_us, ambc_cpu_us;
    Spread floor_us, floor_ratio, snmpd_maker_cpu_us, snmpd_floor_cpu_us;
    size_t mib2_values = 0, floor_values = 0;
    const size_t maker_values = WholeWalkValues();
    int short_repeats = 0;
    std::printf("a whole walk of the maker's subtree returns %zu values\n", maker_values);
    for (int r = 0; r < repeats; ++r) {
      const double relay0 = ProcessCpuSeconds(mibrelay_), ambc0 = ProcessCpuSeconds(ambc_),
                   snmpd0 = ProcessCpuSeconds(snmpd_);
      const Walked maker = Walk(kMaker);
      const double relay1 = ProcessCpuSeconds(mibrelay_), ambc1 = ProcessCpuSeconds(ambc_),
                   snmpd1 = ProcessCpuSeconds(snmpd_);
      const Walked mib2 = Walk(kMib2);
      const double snmpd2 = ProcessCpuSeconds(snmpd_);
      const Walked floor_walk = Walk(kFloor);
      const double snmpd3 = ProcessCpuSeconds(snmpd_);
      if (maker.values < maker_values || maker.error || mib2.values == 0) {
        ++short_repeats;
        std::printf("repeat %d failed: the maker's walk returned %zu of %zu values%s (mib-2 %zu)\n", r + 1,
                    maker.values, maker_values, maker.error ? ", ended by an error" : "", mib2.values);
        continue;
      }
      mib2_values = mib2.values;
      const double m = maker.seconds * 1e6 / static_cast<double>(maker_values);
      const double s = mib2.seconds * 1e6 / static_cast<double>(mib2.values);
      maker_us.Add(m);
      mib2_us.Add(s);
      ratio.Add(m / s);
      relay_cpu_us.Add((relay1 - relay0) * 1e6 / static_cast<double>(maker_values));
      ambc_cpu_us.Add((ambc1 - ambc0) * 1e6 / static_cast<double>(maker_values));
      snmpd_maker_cpu_us.Add((snmpd1 - snmpd0) * 1e6 / static_cast<double>(maker_values));
      if (floor_walk.values != 0) {
        floor_values = floor_walk.values;
        const double f = floor_walk.seconds * 1e6 / static_cast<double>(floor_walk.values);
        floor_us.Add(f);
        floor_ratio.Add(f / s);
        snmpd_floor_cpu_us.Add((snmpd3 - snmpd2) * 1e6 / static_cast<double>(floor_walk.values));
      } else {
        std::printf("repeat %d: the walk of %s gave no value\n", r + 1, kFloor.c_str());
      }
      if (g_verbose)
        std::printf("repeat %d: maker %zu values in %.3f s, mib-2 %zu values in %.3f s, floor %zu values in %.3f s\n",
                    r + 1, maker.values, maker.seconds, mib2.values, mib2.seconds, floor_walk.values, floor_walk.seconds);
    }
    std::printf("snmpbulkwalk, min / median / max over %d repeats (%d failed: fewer values than a whole walk)\n",
                repeats - short_repeats, short_repeats);
    std::printf("  maker's subtree (%zu values): %s us per value\n", maker_values, maker_us.Text("%.1f").c_str());
    std::printf("  snmpd's mib-2 (%zu values):   %s us per value\n", mib2_values, mib2_us.Text("%.1f").c_str());
    std::printf("  ratio maker / mib-2:        %s\n", ratio.Text("%.2f").c_str());
    std::printf("  mibrelay CPU per value:     %s us\n", relay_cpu_us.Text("%.1f").c_str());
    std::printf("  ambc CPU per value:         %s us\n", ambc_cpu_us.Text("%.1f").c_str());
    std::printf("  AgentX floor (a subagent answering from memory, %zu values): %s us per value, ratio to mib-2 %s\n",
                floor_values, floor_us.Text("%.1f").c_str(), floor_ratio.Text("%.2f").c_str());
    // The goal: the maker's subtree at most 1.5 times the floor, per value.
    const bool floor_met = short_repeats == 0 && !maker_us.values.empty() && !floor_us.values.empty() &&
                           maker_us.Median() <= kRatioGoal * floor_us.Median();
    std::printf("  ratio maker / floor (medians): %.2f (goal <= %.1f: %s)\n",
                floor_us.values.empty() || maker_us.values.empty() ? 0.0 : maker_us.Median() / floor_us.Median(),
                kRatioGoal, floor_met ? "met" : "not met");
    std::printf("  snmpd CPU per value:        maker's walk %s us, floor walk %s us\n",
                snmpd_maker_cpu_us.Text("%.1f").c_str(), snmpd_floor_cpu_us.Text("%.1f").c_str());

    // A table of the sensors' configuration alone (its rows need no device
    // on a bus): the engine's cost where a walk of the whole subtree ends
    // early in an error.
    Spread table_us, table_ratio;
    size_t table_values = 0;
    for (int r = 0; r < repeats; ++r) {
      const Walked table = Walk(kSensorTable);
      const Walked mib2 = Walk(kMib2);
      if (table.values == 0 || mib2.values == 0) continue;
      table_values = table.values;
      const double t = table.seconds * 1e6 / static_cast<double>(table.values);
      table_us.Add(t);
      table_ratio.Add(t / (mib2.seconds * 1e6 / static_cast<double>(mib2.values)));
    }
    std::printf("  %s (%zu values): %s us per value, ratio to mib-2 %s\n", kSensorTable.c_str(), table_values,
                table_us.Text("%.1f").c_str(), table_ratio.Text("%.2f").c_str());

    // The device objects alone, 50 times: none may answer genError.
    Spread device_us;
    int failed = 0;
    for (int i = 0; i < 50; ++i) {
      const Walked w = Walk(kDevice);
      failed += w.error ? 1 : 0;
      if (w.values != 0) device_us.Add(w.seconds * 1e6 / static_cast<double>(w.values));
    }
    std::printf("50 walks of the device objects (%s): %d ended in an error (goal 0: %s); %s us per value\n",
                kDevice.c_str(), failed, failed == 0 ? "met" : "not met", device_us.Text("%.1f").c_str());

    const long before = FileSize(Log());
    size_t values = 0;
    for (int i = 0; i < 10; ++i) values += Walk(kMaker).values;
    const long bytes = FileSize(Log()) - before;
    std::printf("log of 10 walks of the maker's subtree (%zu values): %ld bytes (goal < %ld: %s)\n", values, bytes,
                kLogGoalBytes, bytes < kLogGoalBytes ? "met" : "not met");

    // What the walks left in ambc (the client connections of mibrelay's
    // reads and their workers).
    const long threads = ProcessStatusField(ambc_, "Threads:"), rss = ProcessStatusField(ambc_, "VmRSS:"),
               dirty = ProcessPrivateDirtyKb(ambc_);
    const bool memory_met = threads >= 0 && threads <= kAmbcThreadsGoal && rss >= 0 && rss < kAmbcRssGoalKb &&
                            dirty >= 0 && dirty < kAmbcPrivateGoalKb;
    std::printf("ambc after the walks: %ld threads, RSS %ld kB, private dirty %ld kB (goals <= %ld, < %ld kB, < %ld kB: "
                "%s); mibrelay: %ld threads\n",
                threads, rss, dirty, kAmbcThreadsGoal, kAmbcRssGoalKb, kAmbcPrivateGoalKb, memory_met ? "met" : "not met",
                ProcessStatusField(mibrelay_, "Threads:"));
  }

  ~Bench() {
    Stop(floor_);
    Stop(mibrelay_);
    Stop(snmpd_);
    Stop(ambc_);
    Stop(peer_);
  }

 private:
  struct Walked {
    size_t values = 0;
    double seconds = 0;
    bool error = false;
  };

  Walked Walk(const std::string& oid) const {
    const Clock::time_point start = Clock::now();
    const std::string out = Snmp("snmpbulkwalk -v2c -c vellum -t 10 -r 1", oid);
    Walked w;
    w.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    size_t at = 0;
    while ((at = out.find("\n.1.3.6.1.", at)) != std::string::npos) {
      ++w.values;
      ++at;
    }
    if (out.rfind(".1.3.6.1.", 0) == 0) ++w.values;
    w.error = out.find("Error in packet") != std::string::npos || out.find("Timeout") != std::string::npos;
    if (g_verbose && out.find("genError") != std::string::npos) {
      const size_t tail = out.rfind("\n.1.3.6.1.", out.size() > 400 ? out.size() - 400 : 0);
      std::printf("walk of %s: genError after %zu values:\n%s\n", oid.c_str(), w.values,
                  out.substr(tail == std::string::npos ? 0 : tail).c_str());
    }
    return w;
  }

  Env SnmpEnv() const {
    const std::string dir = root_ + "/snmp-private";
    return {{"SNMPCONFPATH", dir}, {"SNMP_PERSISTENT_DIR", dir + "/persist"}, {"MIBS", ""}};
  }
  std::string Snmp(const std::string& tool, const std::string& args) const {
    std::string env;
    for (const auto& [name, value] : SnmpEnv()) env += name + "='" + value + "' ";
    return amb::testsupport::CommandOutput(env + tool + " -On 127.0.0.1:" + std::to_string(kPort) + " " + args +
                                           " 2>&1");
  }
  std::string Log() const { return root_ + "/mibrelay.log"; }
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "snmp_bench: %s\n", why.c_str());
    return false;
  }

  std::string root_;
  pid_t peer_ = -1, ambc_ = -1, snmpd_ = -1, mibrelay_ = -1, floor_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  for (int opt; (opt = getopt(argc, argv, "r:v")) != -1;) {
    if (opt == 'r') {
      repeats = std::max(1, std::atoi(optarg));
    } else if (opt == 'v') {
      g_verbose = true;
    } else {
      std::fprintf(stderr, "usage: %s [-r repeats] [-v]\n", argv[0]);
      return 2;
    }
  }
  if (getenv("AMB_SANDBOX") == nullptr) {
    if (geteuid() != 0) {
      std::fprintf(stderr, "snmp_bench: run as root (the board's sandbox)\n");
      return 1;
    }
    // Again, inside the sandbox.
    setenv("AMB_BINARY_DIR", kBinaryDir.c_str(), 1);
    std::vector<std::string> args{kSourceDir + "/sim/sandbox", "run", "--"};
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    args.push_back(self);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    std::perror("snmp_bench: sim/sandbox");
    return 1;
  }
  Bench bench;
  if (!bench.Start()) return 1;
  bench.Run(repeats);
  return 0;
}
