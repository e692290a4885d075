// The cloud's HTTPS side in tests: https_peer.py as a child process, for the
// job downloads and uploads and the certificate service.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace amb::cloudtest {

// The cloud's HTTPS side (https_peer.py) with the certificate and key
// `cert` and `key` (made self-signed for localhost when `cert` does not
// exist), its requests and answers in `dir`, until the object ends.
class HttpsPeer {
 public:
  HttpsPeer(const std::string& cert, const std::string& key, const std::string& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(AMB_SOURCE_DIR) + "/controller/cloud/tests/https_peer.py";
      execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), dir.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    if (f != nullptr && fscanf(f, "%d", &port) != 1) port = 0;
    if (f != nullptr) fclose(f);
    EXPECT_GT(port, 0) << "the HTTPS peer did not start";
  }
  ~HttpsPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }
  HttpsPeer(const HttpsPeer&) = delete;
  HttpsPeer& operator=(const HttpsPeer&) = delete;

  std::string Base() const { return "https://localhost:" + std::to_string(port); }
  // The requests so far, one JSON object each (https_peer.py).
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> requests;
    std::istringstream lines(amb::testsupport::ReadFile(dir_ + "/requests.json"));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) requests.push_back(nlohmann::json::parse(line));
    return requests;
  }
  // What a GET of `path` answers: `text` with status 200.
  void Serve(const std::string& path, const std::string& text) const {
    const std::string file = dir_ + "/files" + path;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // The status of every GET (0: the normal answers again), and the status
  // and body of every POST.
  void SetGetStatus(int status) const { SetOrRemove("/get.status", status); }
  void SetPostStatus(int status) const { SetOrRemove("/post.status", status); }
  void SetPostReply(const std::string& body) const { std::ofstream(dir_ + "/post.reply", std::ios::binary) << body; }
  const std::string& Dir() const { return dir_; }

  int port = 0;

 private:
  void SetOrRemove(const std::string& name, int status) const {
    if (status == 0)
      std::filesystem::remove(dir_ + name);
    else
      std::ofstream(dir_ + name) << status;
  }
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace amb::cloudtest
