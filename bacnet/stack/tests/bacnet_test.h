// Test support of the protocol stack: octets from hexadecimal text, the
// stand-in network of sim/bacnet_ns.sh (two network namespaces joined by a
// veth pair), UDP peers in it and child programs started in either
// namespace. The test program's Device object is the test device's
// (bacnet/tests/testdev/test_objects.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bacnet/stack/bip.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace bacnet_test {

inline const std::string kSourceDir = AMB_SOURCE_DIR;
inline const std::string kBinaryDir = AMB_BINARY_DIR;
// The Node client peer and the Node it runs on (scripts/install-deps.sh).
inline const std::string kPeerDir = kSourceDir + "/bacnet/tests/peer";
inline const std::string kNode = kPeerDir + "/node_modules/.bin/node";

// The JSON objects of a peer's output, one a line (other lines skipped).
inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(j);
  }
  return out;
}

// "81 05 00 06" -> octets; spaces are ignored.
inline std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string Hex(const uint8_t* data, size_t len) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    if (i) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
inline std::string Hex(const std::vector<uint8_t>& data) { return Hex(data.data(), data.size()); }

inline BIP_ADDRESS Ip(const char* text, uint16_t port = BIP_PORT_DEFAULT) {
  uint32_t ip = 0;
  bip_parse_ipv4(text, &ip);
  return BIP_ADDRESS{ip, port};
}

// The B/IP address record of a node at `text`.
inline BACNET_ADDRESS PeerAddress(const char* text, uint16_t port = BIP_PORT_DEFAULT) {
  BACNET_ADDRESS address;
  bip_address_to_mac(Ip(text, port), &address);
  return address;
}

// Waits until `done` holds, polling every 10 ms, at most `seconds` (by
// default long enough for a loaded machine: reached only when `done` never
// holds).
inline bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct Datagram {
  BIP_ADDRESS from;
  std::vector<uint8_t> data;
  // When the kernel received it (CLOCK_REALTIME), whenever the test reads
  // it: gaps between datagrams measured on it do not shrink when a loaded
  // machine lets the reader run late.
  std::chrono::nanoseconds arrived{0};
};

// A UDP socket bound in the namespace of the thread that makes it (address
// 0: every address), able to send broadcasts.
class UdpSocket {
 public:
  explicit UdpSocket(const BIP_ADDRESS& bind_to) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(bind_to.ip);
    sin.sin_port = htons(bind_to.port);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0;
  }
  ~UdpSocket() {
    if (fd_ >= 0) close(fd_);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool ok() const { return fd_ >= 0 && bound_; }
  bool Send(const BIP_ADDRESS& to, const std::vector<uint8_t>& data) const {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(to.ip);
    sin.sin_port = htons(to.port);
    return sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) ==
           static_cast<ssize_t>(data.size());
  }
  // The next datagram, waiting at most `timeout_ms`.
  std::optional<Datagram> Receive(int timeout_ms = 0) const {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0) return std::nullopt;
    uint8_t buffer[2048];
    sockaddr_in from{};
    iovec iov{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &msg, 0);
    if (n < 0) return std::nullopt;
    Datagram d{BIP_ADDRESS{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, std::vector<uint8_t>(buffer, buffer + n)};
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec ts{};
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        d.arrived = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
      }
    }
    return d;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// Why the Node peer cannot run here; empty when it can.
inline std::string NodePeerUnavailable() {
  return access(kNode.c_str(), X_OK) == 0 ? "" : "no Node peer: scripts/install-deps.sh installs it";
}
// In CI (CI=true), where scripts/install-deps.sh installs the Node peer, a
// test that needs it fails without it; elsewhere it is skipped.
inline bool NodePeerRequired() {
  const char* ci = getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Why the stand-in network cannot be made here; empty when it can.
inline std::string NamespacesUnavailable() {
  if (geteuid() != 0) return "the stand-in network namespaces need root";
  if (system("command -v unshare nsenter ip >/dev/null 2>&1") != 0) return "unshare, nsenter or ip is missing";
  return "";
}

// The stand-in network of sim/bacnet_ns.sh in a temporary folder: the
// device's namespace (bn0, 192.0.2.1/24) and the peer's (bn1,
// 192.0.2.2/24). Children started in it are stopped, and the namespaces
// removed, when the object ends.
class Namespaces {
 public:
  enum Side { kDevice, kPeer };

  Namespaces() {
    char pattern[] = "/tmp/bacnet-ns.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    if (Script("up") != 0) return;
    home_fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    device_fd_ = open((dir_ + "/dev").c_str(), O_RDONLY | O_CLOEXEC);
    peer_fd_ = open((dir_ + "/peer").c_str(), O_RDONLY | O_CLOEXEC);
    ok_ = home_fd_ >= 0 && device_fd_ >= 0 && peer_fd_ >= 0;
  }
  ~Namespaces() {
    for (pid_t pid : children_) Stop(pid);
    for (int fd : {home_fd_, device_fd_, peer_fd_}) {
      if (fd >= 0) close(fd);
    }
    if (!dir_.empty()) {
      Script("down");
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  Namespaces(const Namespaces&) = delete;
  Namespaces& operator=(const Namespaces&) = delete;

  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }

  // Runs `fn` with the calling thread in one namespace; what it makes there
  // (sockets) stays there.
  template <typename F>
  decltype(auto) In(Side side, F&& fn) {
    setns(side == kDevice ? device_fd_ : peer_fd_, CLONE_NEWNET);
    struct Home {
      int fd;
      ~Home() { setns(fd, CLONE_NEWNET); }
    } home{home_fd_};
    return fn();
  }

  // Runs a command line (built from test constants) in one namespace; its
  // exit status.
  int Run(Side side, const std::string& command) {
    return system((Prefix(side) + command).c_str());
  }
  std::string Output(Side side, const std::string& command) {
    return amb::testsupport::CommandOutput(Prefix(side) + command);
  }

  // Starts `argv` in one namespace with `env` added to its environment, in
  // the temporary folder as its working directory, standard output and
  // error into `log`. The child's process id, or -1.
  pid_t Spawn(Side side, std::vector<std::string> argv, const std::string& log,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    argv.insert(argv.begin(), {kSourceDir + "/sim/bacnet_ns.sh", side == kDevice ? "dev" : "peer", dir_});
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      if (freopen(log.c_str(), "w", stdout) == nullptr || dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
      execv(args[0], args.data());
      _exit(127);
    }
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  // Exit status of a child started here within `seconds` (128 + signal
  // when a signal ended it), else -1.
  int WaitExit(pid_t pid, int seconds) {
    pid_t* child = Child(pid);
    return child ? amb::testsupport::WaitChildExit(*child, seconds) : -1;
  }

  // Ends a child started here: SIGTERM, and SIGKILL when it has not ended
  // within 5 s. Its exit status.
  int Stop(pid_t pid) {
    pid_t* child = Child(pid);
    if (child == nullptr) return -1;
    kill(*child, SIGTERM);
    int status = amb::testsupport::WaitChildExit(*child, 5);
    if (status < 0) {
      kill(*child, SIGKILL);
      status = amb::testsupport::WaitChildExit(*child, 5);
    }
    return status;
  }

 private:
  int Script(const char* action) {
    return system((kSourceDir + "/sim/bacnet_ns.sh " + action + " " + dir_).c_str());
  }
  // The entry of a child that has not been reaped yet.
  pid_t* Child(pid_t pid) {
    for (pid_t& child : children_) {
      if (pid > 0 && child == pid) return &child;
    }
    return nullptr;
  }
  std::string Prefix(Side side) const {
    return kSourceDir + "/sim/bacnet_ns.sh " + (side == kDevice ? "dev " : "peer ") + dir_ + " ";
  }

  std::string dir_;
  bool ok_ = false;
  int home_fd_ = -1, device_fd_ = -1, peer_fd_ = -1;
  std::vector<pid_t> children_;
};

}  // namespace bacnet_test
