// Test support for the Redfish service: HTTP exchanges through curl, a free
// loopback port, and RedfishProcess, a simulated board with a real
// controller and a real redfish on its own port (both stopped by pid).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "redfish/http_message.h"
#include "redfish/json.h"

namespace redfishtest {

using amb::testsupport::kAmbBinaryDir;

inline const std::string kRedfishBinary = kAmbBinaryDir + "/redfish/redfish";
inline const std::string kSchemaSource = std::string(AMB_SOURCE_DIR) + "/redfish/redfish_schema.xml";
inline const std::string kPrivilegesSource = std::string(AMB_SOURCE_DIR) + "/redfish/redfish_privileges.json";

// A loopback TCP port that nothing listens on right now.
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One HTTP answer as curl received it.
struct Answer {
  int status = 0;
  HttpHeaders headers;
  std::string body;

  // The "message" of an error body ("" when the body is not one).
  std::string ErrorMessage() const {
    try {
      return Json::Parse(body).at("error").at("message").as_string();
    } catch (const JsonError&) {
      return "";
    }
  }
};

// curl -si with `args` on `url`; "-I" among the args for HEAD.
inline Answer Curl(const std::string& url, const std::vector<std::string>& args = {}) {
  std::string command = "curl -sS -i --max-time 30";
  for (const std::string& a : args) command += " " + ShellQuote(a);
  const std::string out = amb::testsupport::CommandOutput(command + " " + ShellQuote(url) + " 2>&1");
  Answer answer;
  size_t at = 0;
  // Interim answers (100 Continue) come first.
  for (;;) {
    const size_t end = out.find("\r\n\r\n", at);
    const std::string head = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (head.rfind("HTTP/", 0) != 0) {
      answer.body = out;  // curl's own error
      return answer;
    }
    answer.status = std::atoi(head.c_str() + head.find(' ') + 1);
    at = end == std::string::npos ? out.size() : end + 4;
    if (answer.status != 100) {
      size_t line = head.find("\r\n");
      while (line != std::string::npos) {
        const size_t next = head.find("\r\n", line + 2);
        const std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
        const size_t colon = field.find(':');
        const size_t value = field.find_first_not_of(' ', colon + 1);
        if (colon != std::string::npos)
          answer.headers.Set(field.substr(0, colon), value == std::string::npos ? "" : field.substr(value));
        line = next;
      }
      answer.body = out.substr(at);
      return answer;
    }
  }
}

// A raw HTTP connection to a loopback port, for what curl does not do:
// heads without their body, connections left idle. Every read waits at
// most `timeoutSeconds`. `from` is the loopback address it connects from
// ("127.0.0.2": another client than the tests' own 127.0.0.1).
class RawClient {
 public:
  explicit RawClient(int port, int timeoutSeconds = 30, const char* from = nullptr) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{timeoutSeconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (from != nullptr) {
      address.sin_addr.s_addr = inet_addr(from);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& text) {
    return fd_ >= 0 && send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What has arrived so far, without waiting.
  std::string Pending() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; fd_ >= 0 && (n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  // Everything until the peer closes (or the time-out); `closed` tells
  // which.
  std::string ReadToClose(bool* closed = nullptr) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while (fd_ >= 0 && (n = recv(fd_, buffer, sizeof buffer, 0)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (closed != nullptr) *closed = n == 0;
    return text;
  }
  // What one read brings (waiting for it); empty when the peer closed or
  // the time-out passed.
  std::string Receive() {
    char buffer[16384];
    const ssize_t n = fd_ >= 0 ? recv(fd_, buffer, sizeof buffer, 0) : -1;
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // One answer: its head and the body its Content-Length announces.
  std::string ReadAnswer() {
    std::string text;
    char c = 0;
    while (text.find("\r\n\r\n") == std::string::npos && fd_ >= 0 && recv(fd_, &c, 1, 0) == 1) text += c;
    std::smatch m;
    size_t length =
        std::regex_search(text, m, std::regex("Content-Length: (\\d+)", std::regex::icase)) ? std::stoul(m[1]) : 0;
    while (length > 0 && recv(fd_, &c, 1, 0) == 1) {
      text += c;
      --length;
    }
    return text;
  }

 private:
  int fd_ = -1;
};

// Waits up to `seconds` for `done`.
template <class F>
bool WaitFor(F done, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A simulated board with a running controller (standard board, Redfish
// enabled unless BeforeController says otherwise), the schema document at
// "/etc/redfish_schema.xml", the privilege registry at
// "/etc/redfish_privileges.json", and redfish started by StartRedfish on its own
// REDFISH_PORT with the configuration "/etc/redfish.conf". A subclass that
// sets `sandboxed_` uses the board of the sandbox the test runs in
// (sim/sandbox, with the board's network) and skips outside one.
class RedfishProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sandboxed_) {
      root_ = amb::testsupport::SandboxRoot();
      if (root_.empty()) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    } else {
      root_ = tempRoot_.path();
      ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root_));
    }
    std::filesystem::copy_file(kSchemaSource, root_ + "/etc/redfish_schema.xml",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(kPrivilegesSource, root_ + "/etc/redfish_privileges.json",
                               std::filesystem::copy_options::overwrite_existing);
    BeforeController();
    ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log");
    ASSERT_GT(ambc_, 0);
    // A sandbox's start runs the real firewall tools, slow on a loaded
    // machine.
    ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", 60)) << Read("/ambc.log");
    if (enableRedfish_) {
      ASSERT_NE(Api("ambHpiRedFishEnableSet 1 4788").find("result=0"), std::string::npos) << Read("/ambc.log");
    }
  }
  void TearDown() override {
    StopByPid(redfish_);
    StopByPid(ambc_);
  }
  // Runs before the controller starts (stand-ins, settings).
  virtual void BeforeController() {}

  static void StopByPid(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // Writes "/etc/redfish.conf" with a free REDFISH_PORT and `extra` lines.
  void WriteConfig(const std::string& extra = "") {
    port_ = FreeLoopbackPort();
    Write("/etc/redfish.conf", "REDFISH_PORT " + std::to_string(port_) + "\n" + extra);
  }

  // Starts redfish with `args` (output into "/redfish.log"); no wait.
  pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kRedfishBinary};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = root_ + "/redfish.log";
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("AMB_ROOT", root_.c_str(), 1);
      if (freopen(log.c_str(), "a", stdout) == nullptr || dup2(1, 2) < 0) _exit(126);
      std::vector<char*> v;
      for (std::string& a : argv) v.push_back(a.data());
      v.push_back(nullptr);
      execv(v[0], v.data());
      _exit(127);
    }
    return pid;
  }

  // Starts redfish (with a fresh configuration unless `configured`) and
  // waits until it listens; another port is tried when this one was taken.
  void StartRedfish(const std::vector<std::string>& args = {"-a"}, const std::string& config = "") {
    for (int attempt = 0; attempt < 5; ++attempt) {
      WriteConfig(config);
      Write("/redfish.log", "");
      redfish_ = Spawn(args);
      ASSERT_GT(redfish_, 0);
      bool ended = false;
      ASSERT_TRUE(WaitFor([&] {
        int status = 0;
        if (waitpid(redfish_, &status, WNOHANG) == redfish_) ended = true;
        return ended || Log().find("*** Listening for requests at:") != std::string::npos;
      }, 60)) << Log();
      if (!ended) return;
      redfish_ = -1;
      ASSERT_NE(Log().find("Caught exception at service start"), std::string::npos) << Log();
    }
    FAIL() << "no free port";
  }

  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  Answer Get(const std::string& path, const std::vector<std::string>& args = {}) { return Curl(Url(path), args); }
  // `method` on `path` with a JSON body.
  Answer Send(const std::string& method, const std::string& path, const std::string& body) {
    return Get(path, {"-X", method, "-H", "Content-Type: application/json", "--data-binary", body});
  }
  // The JSON body of a GET that must answer 200 (null when it is not JSON).
  Json Body(const std::string& path) {
    const Answer a = Get(path);
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    try {
      return Json::Parse(a.body);
    } catch (const JsonError&) {
      return Json();
    }
  }
  std::string Log() const { return Read("/redfish.log"); }
  std::string Read(const std::string& absolute) const { return amb::testsupport::ReadFile(root_ + absolute); }
  void Write(const std::string& absolute, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(root_ + absolute).parent_path());
    std::ofstream(root_ + absolute, std::ios::binary | std::ios::trunc) << text;
  }
  // amb_apicall on the controller with `args`.
  std::string Api(const std::string& args) const {
    return amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController", args);
  }
  // The text of the controller's answer to `call` (with its arguments) that
  // returns one text.
  std::string ControllerText(const std::string& call) const {
    std::smatch m;
    const std::string out = Api(call);
    if (!std::regex_search(out, m, std::regex(R"re(Data="(.*)"\})re"))) return "<" + out + ">";
    return std::regex_replace(std::string(m[1]), std::regex(R"(\\x0a)"), "\n");
  }

  // The conformance walk over the running service: its output, then
  // "exit N" (0 passed, 77 skipped without the schemas).
  // `headers` ("Name: value") go with every request.
  std::string ConformanceWalk(const std::vector<std::string>& headers = {}) const {
    std::string command = "/usr/bin/python3 " + std::string(AMB_SOURCE_DIR) + "/redfish/tests/redfish_walk.py";
    if (!std::string(AMB_REDFISH_SCHEMAS).empty()) command += " --schemas " + std::string(AMB_REDFISH_SCHEMAS);
    for (const std::string& h : headers) command += " --header " + ShellQuote(h);
    return amb::testsupport::CommandOutput(command + " " + Url() + " 2>&1; echo \"exit $?\"");
  }

  amb::testsupport::TempRoot tempRoot_{"amb_redfish"};
  std::string root_;
  bool enableRedfish_ = true;
  bool sandboxed_ = false;
  pid_t ambc_ = -1;
  pid_t redfish_ = -1;
  int port_ = 0;
};

}  // namespace redfishtest
