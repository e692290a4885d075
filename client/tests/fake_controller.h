// A recording stand-in for the controller on a temporary socket path: it
// records every request message it receives (header and payload, as sent)
// and answers with what the test's answer function returns, or closes the
// connection when that function returns nothing.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/client_call.h"
#include "common/api_sock.h"
#include "common/api_table.h"

namespace amb_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Frame(uint8_t type, uint32_t id, const Bytes& payload) {
  Bytes m = {type, kAmbApiFlags, 0, 0};
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(id >> (8 * i)));
  const uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(n >> (8 * i)));
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

// A reply of `id` encoded by the function table from the values given
// (result first).
inline Bytes Reply(uint32_t id, const std::vector<const void*>& values, uint8_t type = 1,
                   uint32_t frame_id = 0) {
  Bytes payload(kAmbApiMaxPayload);
  const int n = MarshalReply(FindApiDescriptor(id), payload.data(), values.data());
  payload.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return Frame(type, frame_id == 0 ? id : frame_id, payload);
}

inline uint32_t HeaderId(const Bytes& m) {
  return m[4] | (m[5] << 8) | (m[6] << 16) | (static_cast<uint32_t>(m[7]) << 24);
}
inline uint32_t HeaderLength(const Bytes& m) {
  return m[8] | (m[9] << 8) | (m[10] << 16) | (static_cast<uint32_t>(m[11]) << 24);
}

class FakeController {
 public:
  using Answer = std::function<std::optional<Bytes>(const Bytes& request)>;

  FakeController(const std::string& path, Answer answer) : m_answer(std::move(answer)) {
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    unlink(path.c_str());
    m_ok = m_listen >= 0 && bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
           listen(m_listen, 8) == 0 && pipe(m_stop) == 0;
    if (m_ok) m_thread = std::thread([this] { Run(); });
  }
  ~FakeController() {
    if (m_thread.joinable()) {
      char c = 0;
      (void)!write(m_stop[1], &c, 1);
      m_thread.join();
    }
    if (m_listen >= 0) close(m_listen);
    if (m_stop[0] >= 0) close(m_stop[0]);
    if (m_stop[1] >= 0) close(m_stop[1]);
  }
  bool ok() const { return m_ok; }
  std::vector<Bytes> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  int Connections() const { return m_connections.load(); }

 private:
  // Reads exactly n bytes; false on end of stream, error or stop.
  bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN)) return false;
      const ssize_t r = recv(fd, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  void Serve(int fd) {
    for (;;) {
      Bytes m(kAmbApiHeaderSize);
      if (!ReadAll(fd, m.data(), m.size())) return;
      const uint32_t n = HeaderLength(m);
      if (n > kAmbApiMaxPayload) return;
      m.resize(kAmbApiHeaderSize + n);
      if (n != 0 && !ReadAll(fd, m.data() + kAmbApiHeaderSize, n)) return;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(m);
      }
      const std::optional<Bytes> reply = m_answer(m);
      if (!reply) return;
      if (send(fd, reply->data(), reply->size(), MSG_NOSIGNAL) < 0) return;
    }
  }
  void Run() {
    for (;;) {
      pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
      const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_connections;
      Serve(fd);
      close(fd);
    }
  }

  Answer m_answer;
  int m_listen = -1;
  int m_stop[2] = {-1, -1};
  bool m_ok = false;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Bytes> m_requests;
  std::atomic<int> m_connections{0};
};

// The stand-in on the socket that clients use under the platform root in
// force (its folder made).
inline std::unique_ptr<FakeController> FakeControllerOnRoot(FakeController::Answer answer) {
  const std::string path = amb::ClientSocketPath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return std::make_unique<FakeController>(path, std::move(answer));
}

}  // namespace amb_test
