// redfish_bench: GETs of one outlet and of the rack PDU's metrics against
// redfish and against nginx serving the same bytes from a file, in the same
// run.
//
// Starts, on a temporary root, the full simulated board (sim/boards/pdu.json
// with its Modbus peers), ambc on it, and redfish in session mode (logged in
// once, every request with the session's token) on a free loopback port;
// then nginx (a private configuration in a temporary directory, as many
// workers as the machine has processors, loopback, a free port) serving
// files that hold the exact bytes of redfish's answers for the outlet and
// the metrics.
//
// Each round drives each server with 1 and 16 client threads, each on one
// keep-alive connection, for the same time, and prints first each server's
// CPU time per answer (user and system of all its processes, from /proc: a
// figure that a busy machine changes less than the requests per second)
// and its ratio to nginx's, then requests per second, p50 and p99 in
// milliseconds, the failed requests and the ratio of redfish's requests per
// second to nginx's; then redfish's RSS and threads after the round and the
// bytes its log grew by per answer. A request is never tried again: one
// whose connection was closed under it, or that got no whole answer,
// counts as failed and is printed; the client goes on with a new
// connection. An answer received whole that says "Connection: close" is no
// failure, but the new connection the client then opens is counted and
// printed as a reconnect. During the 16-client outlet run on redfish, a
// PATCH of a sensor threshold runs every second. Last, redfish is killed (SIGKILL) and
// started again while 16 clients keep asking it for the outlet: the time
// until it answers the service root.
//
// Goals, each printed as met or not: outlet GET CPU time per answer at most
// 3 times nginx's at 1 and at 16 clients; outlet GET at 16 clients at least
// 25% of nginx's requests per second with no request failed, at 1 client at
// least 15%; outlet p99 under 20 ms at 16 clients with the PATCH running;
// the log of 10,000 GETs under 2 MB; RSS under 20 MB; no more threads than
// the worker pool, the password-check pool and the service's own; no RSS
// growth from the second
// round to the last; the restart under 5 s.
//
// Run it on a machine where no other simulated board is running:
//   build/bench/redfish_bench [-t seconds] [-r rounds] [-v]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_proc.h"
#include "common/testsupport/ambc_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using amb::testsupport::ReadFile;

const std::string kOutlet = "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Outlets/3";
const std::string kMetrics = "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Metrics";
const std::string kSensor = "/redfish/v1/Chassis/4002/Sensors/412";
bool g_verbose = false;

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// Starts `argv` with `env` added, its output into `log`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    // A bench that ends on a signal takes its servers with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    std::vector<char*> v;
    for (const std::string& a : argv) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t& pid, int signal = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, signal);
  if (signal != SIGKILL && !WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 5)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  } else if (signal == SIGKILL) {
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

// ---------------------------------------------------------------- client

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One keep-alive HTTP/1.1 connection to a loopback port; every socket
// operation has a time-out.
class Connection {
 public:
  explicit Connection(int port) : port_(port) {}
  ~Connection() { Close(); }

  // One request, never sent twice: false (and `failure` says why) when it
  // got no whole answer; the connection is closed then, and the next
  // request opens a new one.
  bool Exchange(const std::string& method, const std::string& path, const std::string& extraHeaders,
                const std::string& body, Reply& reply, std::string* failure = nullptr) {
    const auto fail = [&](const char* what) {
      if (failure != nullptr)
        *failure = std::string(what) +
                   (fresh_ ? " on a new connection" : " on a connection kept after " + std::to_string(answered_) +
                                                          " answers") +
                   (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string(": closed"));
      Close();
      return false;
    };
    if (fd_ < 0 && !Open()) return fail("cannot connect");
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                          extraHeaders;
    if (!body.empty() || method == "POST" || method == "PATCH")
      request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    errno = 0;
    if (!SendAll(request)) return fail("send failed");
    if (!Receive(method == "HEAD", reply)) return fail(pending_.empty() ? "no answer" : "a cut answer");
    return true;
  }

  // The answers received whole that closed their connection: each makes
  // the next request open a new one.
  long ClosedByServer() const { return closedByServer_; }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pending_.clear();
    answered_ = 0;
  }

 private:
  bool Open() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Close();
      return false;
    }
    fresh_ = true;
    answered_ = 0;
    return true;
  }
  bool SendAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool More() {
    char buffer[16384];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  bool Receive(bool head, Reply& reply) {
    size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!More()) return false;
    reply = Reply();
    const std::string text = pending_.substr(0, end);
    pending_.erase(0, end + 4);
    if (text.size() < 12) return false;
    reply.status = std::atoi(text.c_str() + 9);
    for (size_t line = text.find("\r\n"); line != std::string::npos;) {
      const size_t next = text.find("\r\n", line + 2);
      const std::string field = text.substr(line + 2, next == std::string::npos ? next : next - line - 2);
      const size_t colon = field.find(':');
      if (colon != std::string::npos) {
        std::string name = field.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t value = field.find_first_not_of(' ', colon + 1);
        reply.headers[name] = value == std::string::npos ? "" : field.substr(value);
      }
      line = next;
    }
    size_t length = 0;
    if (auto it = reply.headers.find("content-length"); it != reply.headers.end() && !head)
      length = std::strtoul(it->second.c_str(), nullptr, 10);
    while (pending_.size() < length)
      if (!More()) return false;
    reply.body = pending_.substr(0, length);
    pending_.erase(0, length);
    fresh_ = false;
    ++answered_;
    if (auto it = reply.headers.find("connection"); it != reply.headers.end() && it->second == "close") {
      Close();
      ++closedByServer_;
    }
    return true;
  }

  int port_;
  int fd_ = -1;
  bool fresh_ = false;
  long answered_ = 0;  // on this connection
  long closedByServer_ = 0;
  std::string pending_;
};

// ---------------------------------------------------------------- figures

struct Figures {
  double perSecond = 0;
  double p50 = 0, p99 = 0;  // milliseconds
  long failed = 0;
  long reconnects = 0;  // after an answer that said "Connection: close"
  long answered = 0;
  double cpuUs = 0;  // the server's CPU time per answered request, in microseconds
};

// The failures of a run are printed as they come, the first few in full.
constexpr long kFailuresPrinted = 10;

double Percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(at), v.end());
  return v[at];
}

// `clients` threads, each GETting `path` on its own connection to `port`
// for `seconds`; only 200 answers count, and every other outcome is a
// failure (printed, the first few in full, when `name` is given). With
// `server`, the CPU time that process and its children used in the run is
// shared out over the answers.
Figures Drive(int port, const std::string& path, const std::string& headers, unsigned clients, double seconds,
              pid_t server = -1, const char* name = nullptr) {
  std::vector<std::vector<double>> latencies(clients);
  std::vector<long> failures(clients, 0);
  std::vector<long> reconnects(clients, 0);
  std::atomic<bool> stop{false};
  std::atomic<long> printed{0};
  std::vector<std::thread> threads;
  const double cpuBefore = server > 0 ? ProcessTreeCpuSeconds(server) : 0;
  const Clock::time_point start = Clock::now();
  for (unsigned i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      Connection c(port);
      Reply reply;
      while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point t0 = Clock::now();
        std::string why;
        bool ok = c.Exchange("GET", path, headers, "", reply, &why);
        if (ok && reply.status != 200) {
          why = "status " + std::to_string(reply.status);
          ok = false;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!ok) {
          ++failures[i];
          if (name != nullptr && printed.fetch_add(1) < kFailuresPrinted)
            printf("  failed: %s, client %u, after %.1f s: %s\n", name, i,
                   std::chrono::duration<double>(t0 - start).count(), why.c_str());
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        latencies[i].push_back(ms);
      }
      reconnects[i] = c.ClosedByServer();
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  const double cpu = server > 0 ? ProcessTreeCpuSeconds(server) - cpuBefore : 0;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  Figures f;
  for (unsigned i = 0; i < clients; ++i) {
    all.insert(all.end(), latencies[i].begin(), latencies[i].end());
    f.failed += failures[i];
    f.reconnects += reconnects[i];
  }
  f.answered = static_cast<long>(all.size());
  f.perSecond = static_cast<double>(all.size()) / elapsed;
  f.p50 = Percentile(all, 0.50);
  f.p99 = Percentile(all, 0.99);
  if (!all.empty()) f.cpuUs = cpu * 1e6 / static_cast<double>(all.size());
  return f;
}

struct ProcessFigures {
  double rssMb = 0;
  long threads = 0;
};

ProcessFigures Status(pid_t pid) {
  ProcessFigures p;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) p.rssMb = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    if (line.rfind("Threads:", 0) == 0) p.threads = std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return p;
}

// ---------------------------------------------------------------- servers

class Bench {
 public:
  ~Bench() {
    Stop(nginx_);
    Stop(redfish_);
    Stop(ambc_);
    Stop(peer_);
    if (!root_.empty() && !g_verbose) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }

  bool Start() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/redfish_bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return Fail("no temporary directory");
    root_ = pattern;
    if (g_verbose) printf("root %s\n", root_.c_str());
    // The standard board (sim/boards/pdu.json, with the board's /etc).
    if (!amb::testsupport::BuildStandardBoard(root_)) return Fail("amb_simboard failed on " + root_);
    std::filesystem::create_directories(root_ + "/sim-bin");
    for (const char* tool : {"reboot", "svc", "reset_cause", "fw_setenv", "kestrun", "rupgrade"}) {
      const std::string file = root_ + "/sim-bin/" + tool;
      std::ofstream(file) << "#!/bin/sh\n"
                          << (std::strcmp(tool, "reset_cause") == 0 ? "[ $# -gt 0 ] || echo POR\n" : "") << "exit 0\n";
      chmod(file.c_str(), 0755);
    }
    // The board ships its users locked; the controller reads them at start.
    const std::string hash = amb::testsupport::CommandOutput("openssl passwd -6 adminpw | tr -d '\\n'");
    const std::string shadow = ReadFile(root_ + "/etc/shadow");
    std::string text;
    size_t at = 0;
    while (at < shadow.size()) {
      size_t end = shadow.find('\n', at);
      if (end == std::string::npos) end = shadow.size();
      std::string line = shadow.substr(at, end - at);
      if (line.rfind("admin:!:", 0) == 0) line = "admin:" + hash + line.substr(7);
      text += line + "\n";
      at = end + 1;
    }
    std::ofstream(root_ + "/etc/shadow", std::ios::trunc) << text;
    const std::string bin = AMB_BINARY_DIR;
    const std::vector<std::pair<std::string, std::string>> env{{"AMB_ROOT", root_}};
    const std::string peerLog = root_ + "/modbus-peer.log";
    peer_ = Spawn({bin + "/amb_modbus_peer", "board", root_}, peerLog, env);
    if (!WaitFor([&] {
          return ReadFile(peerLog).find("listening") != std::string::npos &&
                 access((root_ + "/dev/ttymxc1").c_str(), F_OK) == 0;
        }, 30))
      return Fail("the Modbus peers did not start: " + peerLog);
    ambc_ = Spawn({bin + "/controller/ambc"}, root_ + "/ambc.log", env);
    const std::string socket = root_ + "/tmp/AmbrelController";
    if (!amb::testsupport::WaitServing(socket, root_ + "/ambc.log", "AMB API: server socket created", 60))
      return Fail("ambc did not start: " + root_ + "/ambc.log");
    if (amb::testsupport::ApiCallOutput(socket, "ambHpiRedFishEnableSet 1 4788").find("result=0") == std::string::npos)
      return Fail("the controller did not enable redfish");

    // The service's files, its port, and its logins: pam_matrix over a
    // password file of the root, as scripts/run-sim.sh sets them.
    std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/redfish/redfish_schema.xml",
                               root_ + "/etc/redfish_schema.xml", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(AMB_SOURCE_DIR) + "/redfish/redfish_privileges.json",
                               root_ + "/etc/redfish_privileges.json",
                               std::filesystem::copy_options::overwrite_existing);
    port_ = FreeLoopbackPort();
    std::ofstream(root_ + "/etc/redfish.conf") << "REDFISH_PORT " << port_ << "\n";
    const std::string matrix = amb::testsupport::CommandOutput("ls /usr/lib/*/pam_wrapper/pam_matrix.so 2>/dev/null | head -n 1 | tr -d '\\n'");
    if (matrix.empty()) return Fail("pam_matrix (libpam-wrapper) is missing");
    const std::string passdb = root_ + "/etc/webambc.passdb";
    std::ofstream(passdb) << "admin:adminpw:webambc\n";
    chmod(passdb.c_str(), 0600);
    std::filesystem::create_directories(root_ + "/etc/pam.d");
    std::ofstream(root_ + "/etc/pam.d/webambc") << "auth required " << matrix << " passdb=" << passdb << "\n"
                                                << "account required " << matrix << " passdb=" << passdb << "\n";

    if (!StartRedfish()) return false;
    if (!Login()) return Fail("no session: " + root_ + "/redfish.log");
    Connection c(port_);
    Reply r;
    if (!WaitFor([&] { return c.Exchange("GET", kOutlet, headers_, "", r) && r.status == 200; }, 60))
      return Fail("redfish does not serve " + kOutlet);
    if (!WaitFor([&] { return c.Exchange("GET", kMetrics, headers_, "", r) && r.status == 200; }, 60))
      return Fail("redfish does not serve " + kMetrics);
    return StartNginx();
  }

  bool StartRedfish() {
    std::ofstream(root_ + "/redfish.log", std::ios::trunc).close();
    redfish_ = Spawn({std::string(AMB_BINARY_DIR) + "/redfish/redfish"}, root_ + "/redfish.log", {{"AMB_ROOT", root_}});
    if (!WaitFor([&] { return ReadFile(root_ + "/redfish.log").find("*** Listening for requests at:") != std::string::npos; },
                 60))
      return Fail("redfish did not start: " + root_ + "/redfish.log");
    return true;
  }

  bool Login() {
    Connection c(port_);
    Reply r;
    const bool ok = WaitFor([&] {
      return c.Exchange("POST", "/redfish/v1/SessionService/Sessions", "X-Forwarded-Proto: https\r\n",
                        R"({"UserName":"admin","Password":"adminpw"})", r) &&
             r.status == 201;
    }, 60);
    if (!ok) return false;
    headers_ = "X-Forwarded-Proto: https\r\nX-Auth-Token: " + r.headers["x-auth-token"] + "\r\n";
    return true;
  }

  // nginx serves the bytes redfish answered, with the answer's content type.
  bool StartNginx() {
    const std::string dir = root_ + "/nginx";
    std::filesystem::create_directories(dir + "/html");
    std::filesystem::create_directories(dir + "/temp");
    Connection c(port_);
    Reply r;
    for (const auto& [path, file] : {std::pair{kOutlet, "outlet.json"}, std::pair{kMetrics, "metrics.json"}}) {
      if (!c.Exchange("GET", path, headers_, "", r) || r.status != 200) return Fail("no answer for " + path);
      std::ofstream(dir + "/html/" + file, std::ios::binary) << r.body;
    }
    nginxPort_ = FreeLoopbackPort();
    std::ofstream(dir + "/nginx.conf")
        << "worker_processes " << std::thread::hardware_concurrency() << ";\n"
        << "user root;\n"
        << "pid " << dir << "/nginx.pid;\n"
        << "error_log " << dir << "/error.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << "  client_body_temp_path " << dir << "/temp/body;\n"
        << "  proxy_temp_path " << dir << "/temp/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/temp/fastcgi;\n"
        << "  uwsgi_temp_path " << dir << "/temp/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/temp/scgi;\n"
        << "  keepalive_requests 100000000;\n"
        << "  keepalive_timeout 60s;\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << nginxPort_ << ";\n"
        << "    root " << dir << "/html;\n"
        << "    default_type application/json;\n"
        << "  }\n"
        << "}\n";
    nginx_ = Spawn({"/usr/sbin/nginx", "-p", dir + "/", "-e", dir + "/error.log", "-c", dir + "/nginx.conf", "-g",
                    "daemon off;"},
                   dir + "/nginx.out", {});
    Connection n(nginxPort_);
    if (!WaitFor([&] { return n.Exchange("GET", "/outlet.json", "", "", r) && r.status == 200; }, 20))
      return Fail("nginx did not start: " + dir + "/error.log");
    return true;
  }

  // A PATCH of the sensor's UpperCritical threshold every second while
  // `stop` is unset; the answers' latencies and failures.
  void Patcher(std::atomic<bool>& stop, std::vector<double>& ms, long& failed) {
    Connection c(port_);
    Reply r;
    for (int i = 0; !stop; ++i) {
      const Clock::time_point t0 = Clock::now();
      const std::string body = R"({"Thresholds":{"UpperCritical":{"Reading":)" + std::string(i % 2 ? "250" : "249") + "}}}";
      if (c.Exchange("PATCH", kSensor, headers_, body, r) && r.status == 200)
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      else
        ++failed;
      const Clock::time_point next = t0 + std::chrono::seconds(1);
      while (!stop && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Kills redfish and starts it again while 16 clients ask it for the
  // outlet; seconds from the start to the first answer of the service
  // root (negative: none in 60 s).
  double Restart(double seconds) {
    Stop(redfish_, SIGKILL);
    std::atomic<bool> stop{false};
    std::thread load([&] {
      while (!stop) Drive(port_, kOutlet, headers_, 16, 0.5);
    });
    const Clock::time_point t0 = Clock::now();
    std::ofstream(root_ + "/redfish.log", std::ios::trunc).close();
    redfish_ = Spawn({std::string(AMB_BINARY_DIR) + "/redfish/redfish"}, root_ + "/redfish.log", {{"AMB_ROOT", root_}});
    Connection c(port_);
    Reply r;
    const bool up = WaitFor([&] {
      c.Close();
      return c.Exchange("GET", "/redfish/v1", "", "", r) && r.status == 200;
    }, 60);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 2.0)));
    stop = true;
    load.join();
    return up ? took : -1;
  }

  // The bytes redfish's log holds so far.
  long LogBytes() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(root_ + "/redfish.log", ec);
    return ec ? 0 : static_cast<long>(size);
  }
  int Port() const { return port_; }
  int NginxPort() const { return nginxPort_; }
  pid_t RedfishPid() const { return redfish_; }
  pid_t NginxPid() const { return nginx_; }
  const std::string& Headers() const { return headers_; }

 private:
  bool Fail(const std::string& what) {
    fprintf(stderr, "redfish_bench: %s\n", what.c_str());
    return false;
  }

  std::string root_;
  std::string headers_;
  int port_ = 0, nginxPort_ = 0;
  pid_t peer_ = -1, ambc_ = -1, redfish_ = -1, nginx_ = -1;
};

const char* Met(bool yes) { return yes ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int rounds = 3;
  for (int c; (c = getopt(argc, argv, "t:r:v")) != -1;) {
    switch (c) {
      case 't': seconds = std::atof(optarg); break;
      case 'r': rounds = std::atoi(optarg); break;
      case 'v': g_verbose = true; break;
      default:
        fprintf(stderr, "usage: %s [-t seconds-per-measurement] [-r rounds] [-v]\n", argv[0]);
        return 2;
    }
  }
  if (seconds <= 0 || rounds < 1) return 2;
  signal(SIGPIPE, SIG_IGN);
  Bench bench;
  if (!bench.Start()) return 1;
  const unsigned workers = std::thread::hardware_concurrency();
  printf("redfish on 127.0.0.1:%d (session mode), nginx on 127.0.0.1:%d (%u workers); %.1f s per measurement\n",
         bench.Port(), bench.NginxPort(), workers, seconds);
  {
    std::ifstream load("/proc/loadavg");
    std::string text;
    std::getline(load, text);
    printf("load before: %s\n", text.c_str());
  }
  // The HTTP library's worker pool (cpprest's default size, which redfish
  // keeps).
  const long pool = 40;
  // The listener's pool of password checks (RedfishService::kPasswordCheckThreads).
  const long checks = 4;
  std::vector<double> rss;
  bool cpuGoal1 = true, cpuGoal16 = true, outletGoal16 = true, outletGoal1 = true, p99Goal = true, rssGoal = true,
       threadGoal = true;
  long logBytes = 0, logAnswers = 0;
  for (int round = 1; round <= rounds; ++round) {
    printf("\nround %d\n%-8s %-8s %7s %11s %9s %12s %9s %9s %7s %10s %8s\n", round, "target", "server", "clients",
           "cpu us/ans", "cpu ratio", "requests/s", "p50 ms", "p99 ms", "failed", "reconnects", "ratio");
    for (const auto& [name, path, file] :
         {std::tuple{"outlet", kOutlet, "/outlet.json"}, std::tuple{"metrics", kMetrics, "/metrics.json"}}) {
      for (unsigned clients : {1u, 16u}) {
        const Figures n = Drive(bench.NginxPort(), file, bench.Headers(), clients, seconds, bench.NginxPid(), "nginx");
        std::atomic<bool> stop{false};
        std::vector<double> patches;
        long patchFailed = 0;
        std::thread patcher;
        const bool patching = std::string(name) == "outlet" && clients == 16;
        if (patching) patcher = std::thread([&] { bench.Patcher(stop, patches, patchFailed); });
        const long logBefore = bench.LogBytes();
        const Figures r = Drive(bench.Port(), path, bench.Headers(), clients, seconds, bench.RedfishPid(), "redfish");
        stop = true;
        if (patcher.joinable()) patcher.join();
        logBytes += bench.LogBytes() - logBefore;
        logAnswers += r.answered + static_cast<long>(patches.size()) + patchFailed;
        const double ratio = n.perSecond > 0 ? r.perSecond / n.perSecond : 0;
        const double cpuRatio = n.cpuUs > 0 ? r.cpuUs / n.cpuUs : 0;
        printf("%-8s %-8s %7u %11.1f %9s %12.0f %9.2f %9.2f %7ld %10ld %8s\n", name, "nginx", clients, n.cpuUs, "",
               n.perSecond, n.p50, n.p99, n.failed, n.reconnects, "");
        printf("%-8s %-8s %7u %11.1f %8.1fx %12.0f %9.2f %9.2f %7ld %10ld %7.1f%%\n", name, "redfish", clients, r.cpuUs,
               cpuRatio, r.perSecond, r.p50, r.p99, r.failed, r.reconnects, ratio * 100);
        if (patching) {
          const double worst = patches.empty() ? 0 : *std::max_element(patches.begin(), patches.end());
          printf("  PATCH of a threshold every second: %zu answered (longest %.1f ms), %ld failed\n", patches.size(),
                 worst, patchFailed);
        }
        if (std::string(name) == "outlet") {
          if (clients == 16) {
            cpuGoal16 = cpuGoal16 && cpuRatio > 0 && cpuRatio <= 3;
            outletGoal16 = outletGoal16 && ratio >= 0.25 && r.failed == 0 && n.failed == 0;
            p99Goal = p99Goal && r.p99 < 20 && r.failed == 0;
          } else {
            cpuGoal1 = cpuGoal1 && cpuRatio > 0 && cpuRatio <= 3;
            outletGoal1 = outletGoal1 && ratio >= 0.15;
          }
        }
      }
    }
    const ProcessFigures p = Status(bench.RedfishPid());
    printf("redfish after round %d: RSS %.2f MB, %ld threads\n", round, p.rssMb, p.threads);
    rss.push_back(p.rssMb);
    rssGoal = rssGoal && p.rssMb < 20;
    // The pool's workers, the password checks, the listener's I/O threads
    // (at most four), the main thread and the service's own (backend
    // events and poll, sessions, events): at most eight beside the two
    // pools.
    threadGoal = threadGoal && p.threads <= pool + checks + 8;
  }
  // The log of 10,000 answers at the default level, from what the runs
  // wrote per answer.
  const double logPer10k = logAnswers > 0 ? static_cast<double>(logBytes) * 10000 / static_cast<double>(logAnswers) : 0;
  printf("\nredfish's log: %ld bytes for %ld answers, %.2f MB per 10,000\n", logBytes, logAnswers, logPer10k / 1e6);
  // The first round grows the heap to its working size; the rounds after
  // it must not add to it (a tolerance of 0.1 MB for the allocator's
  // rounding).
  const bool noGrowth = rss.size() < 3 || rss.back() - rss[1] <= 0.1;
  const double restart = bench.Restart(seconds);
  {
    std::ifstream load("/proc/loadavg");
    std::string text;
    std::getline(load, text);
    printf("load after: %s\n", text.c_str());
  }
  printf("restart after kill -9 under 16 clients: %s\n",
         restart < 0 ? "no answer in 60 s" : (std::to_string(restart) + " s to the service root").c_str());
  printf("\ngoals:\n");
  printf("  outlet GET CPU per answer <= 3 x nginx's at 1 client:      %s\n", Met(cpuGoal1));
  printf("  outlet GET CPU per answer <= 3 x nginx's at 16 clients:    %s\n", Met(cpuGoal16));
  printf("  outlet GET at 16 clients >= 25%% of nginx's requests/s, no request lost:  %s\n", Met(outletGoal16));
  printf("  outlet GET at 1 client >= 15%% of nginx's requests/s:      %s\n", Met(outletGoal1));
  printf("  outlet p99 at 16 clients < 20 ms with a PATCH a second:   %s\n", Met(p99Goal));
  printf("  log of 10,000 GETs < 2 MB:                                %s\n", Met(logAnswers > 0 && logPer10k < 2e6));
  printf("  RSS < 20 MB after each round:                             %s\n", Met(rssGoal));
  printf("  threads <= pool (%ld) + password checks (%ld) + 8:          %s\n", pool, checks, Met(threadGoal));
  printf("  no RSS growth from round 2 to round %d:                    %s\n", rounds, Met(noGrowth));
  printf("  restart to the service root < 5 s:                        %s\n", Met(restart >= 0 && restart < 5));
  return 0;
}
