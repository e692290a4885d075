// The subscriber of the event tests in the board's sandbox: the python
// listener (event_listener.py) on an address of the sandbox's own network,
// its posts as JSON and its answer set through a control file.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "redfish/json.h"

namespace eventtest {

// The subscriber's address: a documentation address added to "lo" of the
// sandbox's network, so that posting to it is no post to a local address.
inline const std::string kSubscriberAddress = "192.0.2.2";

// Adds the subscriber's address to lo, and "lo.test" (a name of the
// loopback address) to the sandbox's hosts file; false when either fails.
inline bool PrepareNetwork() {
  const std::string out = amb::testsupport::CommandOutput("ip address add " + kSubscriberAddress +
                                                          "/32 dev lo 2>&1; echo $?");
  if (out.substr(out.size() >= 2 ? out.size() - 2 : 0) != "0\n") return false;
  std::ofstream("/etc/hosts", std::ios::app) << "127.0.0.1 lo.test\n";
  return true;
}

class Listener {
 public:
  // Starts the listener on `address`:`port` with its files in `folder`;
  // with a certificate and key (PEM files) it speaks HTTPS.
  Listener(const std::string& address, int port, std::string folder, const std::string& cert = "",
           const std::string& key = "")
      : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    const std::string script = std::string(AMB_SOURCE_DIR) + "/redfish/backend/tests/event_listener.py";
    pid_ = fork();
    if (pid_ == 0) {
      if (cert.empty())
        execl("/usr/bin/python3", "python3", script.c_str(), address.c_str(), std::to_string(port).c_str(),
              folder_.c_str(), static_cast<char*>(nullptr));
      else
        execl("/usr/bin/python3", "python3", script.c_str(), address.c_str(), std::to_string(port).c_str(),
              folder_.c_str(), cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ready_ = amb::testsupport::WaitFor([&] { return std::filesystem::exists(folder_ + "/ready"); },
                                       std::chrono::seconds(30));
  }
  ~Listener() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool Ready() const { return ready_; }
  // The answer of the next posts: a status and a delay in seconds.
  void Answer(int status, int delay = 0) const {
    std::ofstream(folder_ + "/status.new") << status << " " << delay << "\n";
    std::filesystem::rename(folder_ + "/status.new", folder_ + "/status");
  }
  // Every post so far: {"path", "headers", "body"}.
  std::vector<Json> Posts() const {
    std::vector<Json> posts;
    std::ifstream in(folder_ + "/posts");
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.back() == '}') posts.push_back(Json::Parse(line));
    return posts;
  }
  // The parsed bodies of the posts.
  std::vector<Json> Bodies() const {
    std::vector<Json> bodies;
    for (const Json& p : Posts()) bodies.push_back(Json::Parse(p.at("body").as_string()));
    return bodies;
  }
  // A header of a post ("" when it has none).
  static std::string Header(const Json& post, const std::string& name) {
    for (const Json& h : post.at("headers").elements())
      if (h.elements()[0].as_string() == name) return h.elements()[1].as_string();
    return "";
  }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace eventtest
