// The base of the Modbus peers in the test process: the master side of a raw
// pty whose slave side the subsystem opens, served by a thread that records
// every frame it receives.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace modbustest {

class PtyPeer {
 public:
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;
  std::string Device() const { return ttyname(slaveFd_); }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  void ClearSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 protected:
  PtyPeer() {
    struct termios raw {};
    cfmakeraw(&raw);
    if (openpty(&master_, &slaveFd_, nullptr, &raw, nullptr) != 0) ADD_FAILURE() << "openpty";
  }
  ~PtyPeer() {
    Stop();
    close(master_);
    close(slaveFd_);
  }
  // Runs `serve` on the peer's thread; it returns once `stop_` is set.
  void Start(std::function<void()> serve) { thread_ = std::thread(std::move(serve)); }
  // Ends the thread: a derived peer calls it first in its destructor.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // One byte, waiting up to `ms`; -1 when none came.
  int ReadByte(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) return -1;
    unsigned char c = 0;
    return read(master_, &c, 1) == 1 ? c : -1;
  }
  void Reply(const std::string& reply) {
    EXPECT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  }
  // Writes what fits within `ms` without blocking on a full line.
  void Offer(const std::string& bytes, int ms) {
    pollfd p{master_, POLLOUT, 0};
    if (poll(&p, 1, ms) > 0 && (p.revents & POLLOUT) != 0) (void)!write(master_, bytes.data(), bytes.size());
  }

  std::mutex mutex_;
  std::vector<std::string> seen_;  // under mutex_
  std::atomic<bool> stop_{false};

 private:
  int master_ = -1;
  int slaveFd_ = -1;
  std::thread thread_;
};

}  // namespace modbustest
