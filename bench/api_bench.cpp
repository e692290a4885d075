// amb_api_bench: cost of one API call.
//
// Starts, each on a temporary platform root of its own,
//   (a) a bare echo server: one new thread per connection,
//   (b) the same echo server with pre-started worker threads,
//   (c) ambc on the simulated board,
// and drives each with 1 and with 8 client threads, every client making N
// calls of a cheap read (the dispatcher's test cell, id 379, session
// checked) through the client library: connect, one request, one reply,
// close. The echo servers answer each request with a reply of the read's
// size, so the client path is the same for all three.
//
// Printed, as min/median/max over the repeats: microseconds per call (wall
// time over all calls of the run), calls per second and server CPU per call
// (from /proc/<pid>/stat), with the ratios of ambc to (a) and (b) taken in
// each repeat; system calls per call of each server (strace -f -c, where
// strace is installed; the calls of an idle window of the same length,
// whole poll periods of the board, subtracted); ambc's memory after start
// and after 100k and 200k calls: resident (RSS), private dirty and
// proportional (PSS), from /proc/<pid>/smaps_rollup; with -l, ambc's
// resident memory after 8 clients have used it as front ends do for a while
// (sessions, resource and sensor reads, log reads, user events), less the
// event log's own size; unless -c 0, ambc's memory with its cloud
// connection up to a private MQTT broker (sim/mqtt_broker.sh, mosquitto).
//
// ambc runs on the full simulated board: sim/boards/pdu.json with its
// Modbus peers (amb_modbus_peer), as ./scripts/run-sim.sh starts it.
//
// Run as root (the client library only talks to a server running as root):
//   build/bench/amb_api_bench [-n calls] [-r repeats] [-m memory-calls] [-s strace-calls] [-l load-seconds] [-c 0|1] [-v]
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_proc.h"
#include "client/amb_client.h"
#include "client/client_call.h"
#include "common/amb_platform.h"
#include "common/api_sock.h"
#include "controller/events/event_log.h"
#include "sim/sim_board.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kReadId = 379;
// The read's reply: the result and one 64-bit float.
constexpr uint32_t kReadReplySize = 12;

// ---------------------------------------------------------------- servers

void EchoConnection(cAmbStreamSock* conn) {
  uint8_t buffer[kAmbApiMaxPayload];
  uint8_t type;
  uint32_t id, length;
  int token;
  while (conn->ReadMsg(type, id, buffer, length, token)) {
    std::memset(buffer, 0, kReadReplySize);
    if (!conn->WriteMsg(type, id, buffer, kReadReplySize)) break;
  }
  delete conn;
}

// Serves `path` until killed: a thread per connection (pool 0) or `pool`
// pre-started workers that take accepted connections from a queue.
int RunEchoServer(const std::string& path, int pool) {
  cAmbApiServerStreamSock server;
  int chmod_failed = 0;
  if (!server.CreateLocal(path, 0777, &chmod_failed)) return 1;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<cAmbStreamSock*> queue;
  for (int i = 0; i < pool; ++i) {
    std::thread([&] {
      for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return !queue.empty(); });
        cAmbStreamSock* conn = queue.front();
        queue.pop_front();
        lock.unlock();
        EchoConnection(conn);
      }
    }).detach();
  }
  for (;;) {
    cAmbStreamSock* conn = server.Accept();
    if (conn == nullptr) continue;
    if (pool == 0) {
      std::thread(EchoConnection, conn).detach();
    } else {
      {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(conn);
      }
      ready.notify_one();
    }
  }
}

struct Server {
  std::string name;
  std::string root;
  pid_t pid = -1;
  pid_t peer = -1;  // ambc's Modbus peers
  SaHpiSessionIdT session = 1;
};

bool WaitForSocket(const std::string& root) {
  AmbStreamAddress address;
  if (!MakeLocalStreamAddress(root + "/tmp/AmbrelController", address)) return false;
  // ambc on the simulated board may take a while to start on a busy machine.
  for (int i = 0; i < 6000; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool up = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.addrlen) == 0;
    if (fd >= 0) close(fd);
    if (up) return true;
    usleep(10000);
  }
  return false;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& root, const std::string& out) {
  // The child's freopen would write out what the parent has buffered.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("AMB_ROOT", root.c_str(), 1);
    if (!out.empty() && freopen(out.c_str(), "w", stdout) == nullptr) _exit(126);
    if (!out.empty() && freopen((out + ".err").c_str(), "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The peers' serial line is in place and a peer serves.
bool WaitForPeer(const std::string& root, const std::string& log) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream f(log);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (text.find("listening") != std::string::npos && access((root + "/dev/ttymxc1").c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

std::string SelfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool StartEcho(Server& s, int pool) {
  std::filesystem::create_directories(s.root + "/tmp");
  s.pid = Spawn({SelfPath(), "--echo-server", s.root + "/tmp/AmbrelController", std::to_string(pool)}, s.root, "");
  return s.pid > 0 && WaitForSocket(s.root);
}

bool StartAmbc(Server& s) {
  std::string error;
  if (!amb::sim::BuildBoardFromFile(s.root, std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json", &error)) {
    fprintf(stderr, "simulated board: %s\n", error.c_str());
    return false;
  }
  // Stand-ins for the board's tools: nothing reaches the machine.
  std::filesystem::create_directories(s.root + "/sim-bin");
  for (const char* tool : {"reboot", "svc", "reset_cause", "fw_setenv", "kestrun", "rupgrade"}) {
    const std::string file = s.root + "/sim-bin/" + tool;
    std::ofstream(file) << "#!/bin/sh\n"
                        << (std::strcmp(tool, "reset_cause") == 0 ? "[ $# -gt 0 ] || echo POR\n" : "") << "exit 0\n";
    chmod(file.c_str(), 0755);
  }
  // The board's Modbus peers first: the controller finds its devices at start.
  const std::string peer_log = s.root + "/modbus-peer.log";
  s.peer = Spawn({std::string(AMB_BINARY_DIR) + "/amb_modbus_peer", "board", s.root}, s.root, peer_log);
  if (s.peer <= 0 || !WaitForPeer(s.root, peer_log)) {
    fprintf(stderr, "Modbus peers did not start (%s)\n", peer_log.c_str());
    return false;
  }
  const std::string program = std::string(AMB_BINARY_DIR) + "/controller/ambc";
  // A program linked moments ago still has its pages waiting to be written
  // out: smaps counts them as the process's private dirty memory until
  // then. Written out first, they count as the clean file pages they are.
  const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  s.pid = Spawn({program}, s.root, s.root + "/ambc.log");
  if (s.pid <= 0 || !WaitForSocket(s.root)) return false;
  amb::SetPlatformRoot(s.root);
  const SaErrorT rv = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s.session, nullptr);
  if (rv != SA_OK) fprintf(stderr, "ambc: session open failed: %d\n", rv);
  return rv == SA_OK;
}

// ---------------------------------------------------------------- measuring

// The number of the line `key` ("VmRSS:") of the process's status; -1
// without it.
long StatusField(pid_t pid, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

long RssKb(pid_t pid) { return StatusField(pid, "VmRSS:"); }

// A process's memory in kB: resident, the part of it written by the process
// alone (private dirty: heap, stacks, written data; what grows), and its
// proportional share (PSS: shared pages divided among their users).
struct Memory {
  long rss = -1, private_dirty = -1, pss = -1;
};

long SmapsField(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key);
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 1 + key.size());
}

Memory MemoryOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  const std::string text = "\n" + std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return {SmapsField(text, "Rss:"), SmapsField(text, "Private_Dirty:"), SmapsField(text, "Pss:")};
}

std::string MemoryText(const Memory& m) {
  return "RSS " + std::to_string(m.rss) + " kB, private dirty " + std::to_string(m.private_dirty) + " kB, PSS " +
         std::to_string(m.pss) + " kB";
}

// The mappings of `pid` by file (anonymous ones by their kind), the largest
// resident first: RSS, private dirty and PSS in kB.
void PrintMappings(pid_t pid) {
  struct Sum {
    long rss = 0, dirty = 0, pss = 0;
  };
  std::vector<std::pair<std::string, Sum>> sums;
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, name;
  while (std::getline(f, line)) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && line.find(' ') > colon) {
      Sum* sum = nullptr;
      for (auto& [n, s] : sums)
        if (n == name) sum = &s;
      if (sum == nullptr) sum = &sums.emplace_back(name, Sum{}).second;
      const long kb = std::atol(line.c_str() + colon + 1);
      const std::string key = line.substr(0, colon);
      if (key == "Rss") sum->rss += kb;
      if (key == "Private_Dirty") sum->dirty += kb;
      if (key == "Pss") sum->pss += kb;
      continue;
    }
    // A mapping's header: address perms offset dev inode [name].
    std::istringstream words(line);
    std::string w;
    name.clear();
    for (int i = 0; i < 5 && words >> w; ++i) {
    }
    std::getline(words >> std::ws, name);
    if (name.empty()) name = "[anonymous]";
    name = name.substr(name.rfind('/') + 1);
  }
  std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
  printf("      %-34s %8s %8s %8s\n", "mapping", "RSS", "dirty", "PSS");
  for (const auto& [n, s] : sums)
    if (s.rss > 0) printf("      %-34s %8ld %8ld %8ld\n", n.c_str(), s.rss, s.dirty, s.pss);
}

struct RunResult {
  double us_per_call = 0;
  double calls_per_s = 0;
  double cpu_us_per_call = 0;
  long failures = 0;
};

// `clients` threads, each making `calls` reads on the server.
RunResult Drive(const Server& s, int clients, long calls) {
  amb::SetPlatformRoot(s.root);
  std::atomic<long> failures{0};
  std::atomic<int> started{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      started.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      SaHpiFloat64T value;
      for (long i = 0; i < calls; ++i) {
        if (ambHpiTestFloat64Get(s.session, &value) != SA_OK) failures.fetch_add(1);
      }
    });
  }
  while (started.load() != clients) std::this_thread::yield();
  const double cpu0 = ProcessCpuSeconds(s.pid) * 1e6;
  const auto t0 = Clock::now();
  go = true;
  for (std::thread& t : threads) t.join();
  const double wall_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  const double cpu1 = ProcessCpuSeconds(s.pid) * 1e6;
  const double total = static_cast<double>(calls) * clients;
  RunResult r;
  r.us_per_call = wall_us / total;
  r.calls_per_s = total / (wall_us / 1e6);
  r.cpu_us_per_call = (cpu1 - cpu0) / total;
  r.failures = failures.load();
  return r;
}

constexpr int kTracerSettleMs = 300;
// The board's pollers read every sensor each 3 s, in one burst of a few
// thousand system calls; a traced window of whole poll periods holds the
// same number of them whatever its phase, so two such windows of the same
// length differ only by what happened in them.
constexpr int kPollPeriodMs = 3000;
// How long after a burst of calls ambc's memory is read again.
constexpr int kSettleMs = 3000;

// Total system calls of `pid` (every thread) in a traced window of whole
// poll periods, at least `periods` of them: `work` runs at its start (after
// the tracer has attached), then the window is held open to the end of its
// last period. `periods` is set to the window's periods. From strace's
// summary; -1 without strace.
long CountSyscalls(pid_t pid, const std::string& dir, int& periods, const std::function<void()>& work,
                   std::vector<std::pair<std::string, long>>* by_name = nullptr) {
  if (access("/usr/bin/strace", X_OK) != 0) return -1;
  const std::string out = dir + "/strace." + std::to_string(pid);
  const auto start = Clock::now();
  const pid_t tracer = Spawn({"/usr/bin/strace", "-f", "-c", "-q", "-o", out, "-p", std::to_string(pid)}, dir, "");
  // Attached once the tracer stops the process's threads; give it time.
  usleep(kTracerSettleMs * 1000);
  work();
  const auto period = std::chrono::milliseconds(kPollPeriodMs);
  const int used = static_cast<int>((Clock::now() - start + period - std::chrono::milliseconds(1)) / period);
  periods = std::max(periods, used);
  std::this_thread::sleep_until(start + periods * period);
  kill(tracer, SIGINT);
  waitpid(tracer, nullptr, 0);
  std::ifstream f(out);
  std::string line;
  long total = 0;  // no summary: no system call at all
  while (std::getline(f, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (by_name != nullptr && w.size() >= 5 && w.back() != "total" && std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      by_name->emplace_back(w.back(), std::atol(w[3].c_str()));
    }
    if (line.find(" total") == std::string::npos) continue;
    // % time, seconds, usecs/call, calls, [errors], "total"
    if (w.size() >= 5) total = std::atol(w[3].c_str());
  }
  return total;
}

// One round of a front end on ambc: a session of its own, the resource
// table, the records and sensor readings of one resource, the newest log
// entry, a user event when `post` is set, and the session's close. Counts the
// calls made and those that failed.
void FrontEndRound(long round, bool post, long& calls, long& failures) {
  auto call = [&](SaErrorT rv) {
    ++calls;
    if (rv != SA_OK) ++failures;
    return rv == SA_OK;
  };
  SaHpiSessionIdT session;
  if (!call(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr))) return;
  std::vector<SaHpiResourceIdT> resources;
  for (SaHpiEntryIdT id = SAHPI_FIRST_ENTRY; id != SAHPI_LAST_ENTRY;) {
    SaHpiRptEntryT rpt;
    if (!call(saHpiRptEntryGet(session, id, &id, &rpt))) break;
    resources.push_back(rpt.ResourceId);
  }
  if (!resources.empty()) {
    const SaHpiResourceIdT resource = resources[static_cast<size_t>(round) % resources.size()];
    for (SaHpiEntryIdT id = SAHPI_FIRST_ENTRY; id != SAHPI_LAST_ENTRY;) {
      SaHpiRdrT rdr;
      if (!call(saHpiRdrGet(session, resource, id, &id, &rdr))) break;
      if (rdr.RdrType != SAHPI_SENSOR_RDR) continue;
      SaHpiSensorReadingT reading;
      SaHpiEventStateT state;
      // A sensor may have no reading now (a device that does not answer).
      ++calls;
      saHpiSensorReadingGet(session, resource, rdr.RdrTypeUnion.SensorRec.Num, &reading, &state);
    }
  }
  SaHpiEntryIdT prev, next;
  SaHpiEventLogEntryT entry;
  call(saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, SAHPI_NEWEST_ENTRY, &prev, &next, &entry,
                             nullptr, nullptr));
  if (post) {
    SaHpiTextBufferT text{};
    text.DataType = SAHPI_TL_TYPE_TEXT;
    text.Language = SAHPI_LANG_ENGLISH;
    text.DataLength = static_cast<SaHpiUint8T>(snprintf(reinterpret_cast<char*>(text.Data), sizeof text.Data,
                                                        "amb_api_bench round %ld", round));
    call(ambHpiGenerateUserEvent(session, 1, SAHPI_INFORMATIONAL, &text));
  }
  call(saHpiSessionClose(session));
}

// The event log's own size in ambc's memory: its entries (set in `entries`,
// -1 when unknown) times the size of one.
long EventLogKb(const Server& s, long& entries) {
  amb::SetPlatformRoot(s.root);
  SaHpiEventLogInfoT info{};
  const bool known = saHpiEventLogInfoGet(s.session, SAHPI_UNSPECIFIED_RESOURCE_ID, &info) == SA_OK;
  entries = known ? static_cast<long>(info.Entries) : -1;
  return known ? entries * static_cast<long>(sizeof(cAmbEventLogEntry)) / 1024 : 0;
}

struct LoadResult {
  long calls = 0;
  long failures = 0;
  long rss_kb = -1;
  long threads = -1;
};

// `clients` front ends on ambc for `seconds`, each posting a user event
// once a second; then ambc's resident memory and threads.
LoadResult Load(const Server& s, int clients, int seconds) {
  amb::SetPlatformRoot(s.root);
  std::atomic<long> calls{0}, failures{0};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      long n = 0, failed = 0;
      auto next_post = Clock::now();
      for (long round = c; Clock::now() < end; round += clients) {
        const bool post = Clock::now() >= next_post;
        if (post) next_post += std::chrono::seconds(1);
        FrontEndRound(round, post, n, failed);
      }
      calls += n;
      failures += failed;
    });
  }
  for (std::thread& t : threads) t.join();
  LoadResult r;
  r.calls = calls.load();
  r.failures = failures.load();
  r.rss_kb = RssKb(s.pid);
  r.threads = StatusField(s.pid, "Threads:");
  return r;
}

struct Stat {
  double min = 0, median = 0, max = 0;
};
Stat Summarise(std::vector<double> v) {
  Stat s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

void PrintStat(const char* label, const Stat& s, const char* unit) {
  printf("  %-34s %10.2f %10.2f %10.2f  %s\n", label, s.min, s.median, s.max, unit);
}

int Usage(const char* program) {
  fprintf(stderr, "usage: %s [-n calls-per-client] [-r repeats] [-m memory-calls] [-s strace-calls] [-l load-seconds] [-c 0|1] [-v]\n"
          "  -n calls of each client thread in each timed run (1000)\n"
          "  -r repeats of the timed runs (3)\n"
          "  -m calls after which ambc's memory is read, and again after twice as many (100000; 0: skip)\n"
          "  -s calls counted under strace (2000; 0: skip)\n"
          "  -l seconds of 8 front-end clients, then ambc's resident memory less its event log (0: skip, the default)\n"
          "  -c 1: ambc's memory with its cloud connection up to a private broker (the default), 0: skip\n"
          "  -v list the system calls of each server and ambc's memory by mapping\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--echo-server") == 0) return RunEchoServer(argv[2], std::atoi(argv[3]));
  long calls = 1000;
  int repeats = 3;
  long memory_calls = 100000;
  long strace_calls = 2000;
  int load_seconds = 0;
  bool cloud = true;
  bool verbose = false;
  int opt;
  while ((opt = getopt(argc, argv, "n:r:m:s:l:c:vh")) != -1) {
    switch (opt) {
      case 'n': calls = std::atol(optarg); break;
      case 'r': repeats = std::atoi(optarg); break;
      case 'm': memory_calls = std::atol(optarg); break;
      case 's': strace_calls = std::atol(optarg); break;
      case 'l': load_seconds = std::atoi(optarg); break;
      case 'c': cloud = std::atoi(optarg) != 0; break;
      case 'v': verbose = true; break;
      default: return Usage(argv[0]);
    }
  }
  if (calls <= 0 || repeats <= 0 || memory_calls < 0 || strace_calls < 0 || load_seconds < 0) return Usage(argv[0]);
  if (geteuid() != 0) {
    fprintf(stderr, "%s: run as root (clients only talk to a server running as root)\n", argv[0]);
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  amb::SetClientRetryPause(std::chrono::milliseconds(0));

  char base_template[] = "/tmp/amb_api_bench.XXXXXX";
  if (mkdtemp(base_template) == nullptr) return 1;
  const std::string base = base_template;
  Server servers[3] = {{"(a) echo, thread per connection", base + "/a"},
                       {"(b) echo, pre-started workers", base + "/b"},
                       {"(c) ambc", base + "/c"}};
  auto stop_all = [&] {
    for (Server& s : servers) {
      for (pid_t pid : {s.pid, s.peer}) {
        if (pid > 0) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
      }
    }
    amb::SetPlatformRoot("");
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  };
  if (!StartEcho(servers[0], 0) || !StartEcho(servers[1], 16) || !StartAmbc(servers[2])) {
    fprintf(stderr, "cannot start the servers (ambc log: %s/c/ambc.log)\n", base.c_str());
    stop_all();
    return 1;
  }
  // ambc's memory once its start-up (the board's first poll) is done.
  usleep(kPollPeriodMs * 1000);
  const Memory started = MemoryOf(servers[2].pid);
  const unsigned hw = std::thread::hardware_concurrency();
  printf("API call cost: %ld calls per client, %d repeats, %u CPUs; read: id %u through the client library\n",
         calls, repeats, hw, kReadId);

  // Warm up every server (first connections, lazily built state).
  for (Server& s : servers) Drive(s, 1, 200);
  long ambc_calls = 200 + 1;  // the session open

  bool failed = false;
  // Medians for the closing checks: ambc's time per call over (a) with 1
  // and 8 clients, over (b) with 8.
  double check_a[2] = {0, 0}, check_b8 = 0, check_syscalls = -1;
  Memory check_memory[2], check_settled;
  for (int clients : {1, 8}) {
    std::vector<double> us[3], cps[3], cpu[3], ratio_a, ratio_b, cpu_ratio_a, cpu_ratio_b;
    for (int r = 0; r < repeats; ++r) {
      RunResult res[3];
      for (int i = 0; i < 3; ++i) {
        res[i] = Drive(servers[i], clients, calls);
        if (res[i].failures != 0) {
          fprintf(stderr, "%s: %ld calls failed\n", servers[i].name.c_str(), res[i].failures);
          failed = true;
        }
        us[i].push_back(res[i].us_per_call);
        cps[i].push_back(res[i].calls_per_s);
        cpu[i].push_back(res[i].cpu_us_per_call);
      }
      ambc_calls += calls * clients;
      ratio_a.push_back(res[2].us_per_call / res[0].us_per_call);
      ratio_b.push_back(res[2].us_per_call / res[1].us_per_call);
      if (res[0].cpu_us_per_call > 0) cpu_ratio_a.push_back(res[2].cpu_us_per_call / res[0].cpu_us_per_call);
      if (res[1].cpu_us_per_call > 0) cpu_ratio_b.push_back(res[2].cpu_us_per_call / res[1].cpu_us_per_call);
    }
    printf("\n%d client thread%s                      %10s %10s %10s\n", clients, clients == 1 ? " " : "s", "min",
           "median", "max");
    for (int i = 0; i < 3; ++i) {
      printf(" %s\n", servers[i].name.c_str());
      PrintStat("time per call", Summarise(us[i]), "us");
      PrintStat("calls per second", Summarise(cps[i]), "1/s");
      PrintStat("server CPU per call", Summarise(cpu[i]), "us");
    }
    check_a[clients == 1 ? 0 : 1] = Summarise(ratio_a).median;
    if (clients == 8) check_b8 = Summarise(ratio_b).median;
    printf(" ratios, ambc to\n");
    PrintStat("(a) time per call", Summarise(ratio_a), "x");
    PrintStat("(b) time per call", Summarise(ratio_b), "x");
    PrintStat("(a) server CPU per call", Summarise(cpu_ratio_a), "x");
    PrintStat("(b) server CPU per call", Summarise(cpu_ratio_b), "x");
  }

  // System calls per call of each server, one client; the calls of an idle
  // window of the same whole poll periods (ambc's own threads) are
  // subtracted.
  if (strace_calls > 0) {
    printf("\nserver system calls per call (strace -f -c, %ld calls, one client)\n", strace_calls);
    for (Server& s : servers) {
      int periods = 1;
      std::vector<std::pair<std::string, long>> by_name;
      const long busy = CountSyscalls(s.pid, base, periods, [&] { Drive(s, 1, strace_calls); }, &by_name);
      if (busy < 0) {
        printf("  strace not installed: not measured\n");
        break;
      }
      if (&s == &servers[2]) ambc_calls += strace_calls;
      const long idle = CountSyscalls(s.pid, base, periods, [] {});
      const double net = static_cast<double>(busy - idle) / static_cast<double>(strace_calls);
      printf("  %-34s %10.1f  (idle: %ld in %.0f s)\n", s.name.c_str(), net, idle, periods * kPollPeriodMs / 1000.0);
      if (&s == &servers[2]) check_syscalls = net;
      if (verbose) {
        for (const auto& [name, count] : by_name) {
          printf("      %-20s %8.2f\n", name.c_str(), static_cast<double>(count) / static_cast<double>(strace_calls));
        }
      }
    }
  }

  // Resident memory of ambc after 100k and 200k calls in all.
  if (memory_calls > 0) {
    Server& c = servers[2];
    auto top_up = [&](long target) {
      if (ambc_calls >= target) return;
      const long per_client = (target - ambc_calls + 7) / 8;
      Drive(c, 8, per_client);
      ambc_calls += per_client * 8;
    };
    top_up(memory_calls);
    const Memory m1 = MemoryOf(c.pid);
    const long at1 = ambc_calls;
    top_up(2 * memory_calls);
    const Memory m2 = MemoryOf(c.pid);
    // What ambc keeps once the burst is over: its idle workers have given
    // back their buffers and the heap its free pages (after a second).
    usleep(kSettleMs * 1000);
    const Memory m3 = MemoryOf(c.pid);
    long entries;
    const long log_kb = EventLogKb(c, entries);
    printf("\nambc memory after start:         %s\n", MemoryText(started).c_str());
    printf("ambc memory after %7ld calls: %s\n", at1, MemoryText(m1).c_str());
    printf("ambc memory after %7ld calls: %s\n", ambc_calls, MemoryText(m2).c_str());
    printf("  %d s later, settled:           %s\n", kSettleMs / 1000, MemoryText(m3).c_str());
    printf("  growth %ld kB resident, %ld kB private dirty; event log %ld entries, %ld kB\n", m2.rss - m1.rss,
           m2.private_dirty - m1.private_dirty, entries, log_kb);
    if (verbose) PrintMappings(c.pid);
    check_memory[0] = m1;
    check_memory[1] = m2;
    check_settled = m3;
  }

  // Resident memory after front ends have used ambc for a while; the event
  // log (bounded, filled by the user events) is counted apart.
  long check_load_kb = -1;
  if (load_seconds > 0) {
    Server& c = servers[2];
    const long rss0 = RssKb(c.pid);
    const long threads0 = StatusField(c.pid, "Threads:");
    const LoadResult r = Load(c, 8, load_seconds);
    if (r.failures != 0) {
      fprintf(stderr, "ambc: %ld of %ld front-end calls failed\n", r.failures, r.calls);
      failed = true;
    }
    long entries;
    const long log_kb = EventLogKb(c, entries);
    check_load_kb = r.rss_kb - log_kb;
    printf("\nambc under 8 front ends for %d s (%ld calls): resident memory %ld -> %ld kB, threads %ld -> %ld, "
           "event log %ld entries (%ld kB)\n",
           load_seconds, r.calls, rss0, r.rss_kb, threads0, r.threads, entries, log_kb);
  }

  // ambc with its cloud connection up: a private broker on loopback ports
  // (sim/mqtt_broker.sh writes the connection file), ambc started anew on a
  // root of its own.
  Memory check_cloud;
  if (cloud) {
    Server& c = servers[2];
    for (pid_t* pid : {&c.pid, &c.peer}) {
      kill(*pid, SIGKILL);
      waitpid(*pid, nullptr, 0);
      *pid = -1;
    }
    Server d{"(d) ambc, cloud connected", base + "/d"};
    const std::string script = std::string(AMB_SOURCE_DIR) + "/sim/mqtt_broker.sh";
    // The broker, run as its own user, passes through the bench's folder.
    chmod(base.c_str(), 0711);
    if (access("/usr/sbin/mosquitto", X_OK) != 0) {
      printf("\nmosquitto not installed: ambc with its cloud connection not measured\n");
    } else if (FILE* broker = popen((script + " " + d.root + " 2>&1").c_str(), "r")) {
      char line[512] = "";
      const bool got = fgets(line, sizeof line, broker) != nullptr;
      pclose(broker);
      const char* pid_at = got ? std::strstr(line, "pid=") : nullptr;
      const pid_t broker_pid = pid_at != nullptr ? std::atoi(pid_at + 4) : -1;
      bool up = broker_pid > 0 && StartAmbc(d);
      for (int i = 0; up && i < 6000; ++i) {
        std::ifstream f(d.root + "/ambc.log");
        const std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (log.find("cAmbMQTTDispatcher::Connect: subscribed") != std::string::npos) break;
        if (i == 5999) up = false;
        usleep(10000);
      }
      if (up) {
        // The first documents the connection publishes have gone out.
        usleep(kPollPeriodMs * 1000);
        check_cloud = MemoryOf(d.pid);
        printf("\nambc memory, cloud connected:   %s\n", MemoryText(check_cloud).c_str());
        if (verbose) PrintMappings(d.pid);
      } else {
        fprintf(stderr, "ambc did not connect to the private broker (%s; log %s/ambc.log)\n", line, d.root.c_str());
        failed = true;
      }
      for (pid_t pid : {d.pid, d.peer, broker_pid}) {
        if (pid <= 0) continue;
        kill(pid, SIGKILL);
        if (pid != broker_pid) waitpid(pid, nullptr, 0);
      }
    }
  }

  auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
  printf("\nchecks (medians of this run)\n");
  printf("  ambc / (a) time per call, 1 client:  %5.2f <= 1.0  %s\n", check_a[0], verdict(check_a[0] <= 1.0));
  printf("  ambc / (a) time per call, 8 clients: %5.2f <= 1.0  %s\n", check_a[1], verdict(check_a[1] <= 1.0));
  printf("  ambc / (b) time per call, 8 clients: %5.2f <= 1.3  %s\n", check_b8, verdict(check_b8 <= 1.3));
  if (check_syscalls >= 0) {
    printf("  ambc system calls per call:          %5.1f <= 15   %s\n", check_syscalls, verdict(check_syscalls <= 15));
  }
  if (started.rss >= 0) {
    printf("  ambc resident memory after start:    %ld kB (< 10240 kB)  %s\n", started.rss, verdict(started.rss < 10240));
  }
  if (check_memory[0].rss >= 0) {
    const long growth = check_memory[1].rss - check_memory[0].rss;
    printf("  ambc resident memory:                %ld kB, growth %ld kB (< 10240 kB, growth <= 256 kB)  %s\n",
           check_memory[1].rss, growth,
           verdict(check_memory[1].rss < 10240 && check_memory[0].rss < 10240 && growth <= 256 && growth >= -256));
    printf("  ambc resident memory, settled:       %ld kB (< 10240 kB)  %s\n", check_settled.rss,
           verdict(check_settled.rss < 10240));
    const long dirty = std::max(started.private_dirty, check_memory[1].private_dirty);
    printf("  ambc private dirty memory:           %ld kB (< 4096 kB)  %s\n", dirty, verdict(dirty < 4096));
  }
  if (check_cloud.rss >= 0) {
    printf("  ambc resident memory, cloud connected: %ld kB (< 14336 kB)  %s\n", check_cloud.rss,
           verdict(check_cloud.rss < 14336));
  }
  if (check_load_kb >= 0) {
    printf("  ambc resident memory after the load, less the event log: %ld kB (< 12288 kB)  %s\n", check_load_kb,
           verdict(check_load_kb < 12288));
  }
  stop_all();
  return failed ? 1 : 0;
}
