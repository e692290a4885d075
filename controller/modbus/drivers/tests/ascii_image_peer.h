// A Modbus ASCII slave in the test process on the master side of a pty: it
// answers read requests from a register image that the test may change at
// any time (sim/sim_modbus_ascii.h), and records every line it receives.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_modbus_ascii.h"

namespace modbustest {

class AsciiImagePeer {
 public:
  explicit AsciiImagePeer(int slave) : slave_(slave) {
    struct termios raw {};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_fd_, nullptr, &raw, nullptr) != 0) ADD_FAILURE() << "openpty";
    thread_ = std::thread([this] { Run(); });
  }
  ~AsciiImagePeer() {
    stop_ = true;
    thread_.join();
    close(master_);
    close(slave_fd_);
  }
  std::string Device() const { return ttyname(slave_fd_); }
  // Register ids as the controller's: input registers at 0x10000 + address.
  void Set(uint32_t registerId, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Table(registerId)[static_cast<uint16_t>(registerId)] = value;
    Exceptions(registerId).erase(static_cast<uint16_t>(registerId));
  }
  // Reads that touch the register are answered "illegal data address".
  void Refuse(uint32_t registerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    Exceptions(registerId).insert(static_cast<uint16_t>(registerId));
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  void ClearSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  std::map<uint16_t, uint16_t>& Table(uint32_t id) { return (id & 0x10000) != 0 ? image_.input : image_.holding; }
  std::set<uint16_t>& Exceptions(uint32_t id) {
    return (id & 0x10000) != 0 ? image_.inputExceptions : image_.holdingExceptions;
  }
  void Run() {
    std::string line;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0 || (p.revents & POLLIN) == 0) continue;
      char c = 0;
      if (read(master_, &c, 1) != 1) continue;
      if (c == ':') line.clear();
      line += c;
      if (c != '\n') continue;
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(line);
        reply = amb::sim::ModbusAsciiImageReply(line, slave_, image_);
      }
      if (!reply.empty()) {
        EXPECT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      }
      line.clear();
    }
  }

  int slave_;
  int master_ = -1;
  int slave_fd_ = -1;
  std::mutex mutex_;
  amb::sim::ModbusRegisterImage image_;
  std::vector<std::string> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace modbustest
