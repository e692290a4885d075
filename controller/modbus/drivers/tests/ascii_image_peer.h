// A Modbus ASCII slave in the test process on the master side of a pty: it
// answers read requests from a register image that the test may change at
// any time (sim/sim_modbus_ascii.h), and records every line it receives.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "controller/modbus/tests/modbus_pty_peer.h"
#include "sim/sim_modbus_ascii.h"

namespace modbustest {

class AsciiImagePeer : public PtyPeer {
 public:
  explicit AsciiImagePeer(int slave) : slave_(slave) { Start([this] { Run(); }); }
  ~AsciiImagePeer() { Stop(); }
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

 private:
  std::map<uint16_t, uint16_t>& Table(uint32_t id) { return (id & 0x10000) != 0 ? image_.input : image_.holding; }
  std::set<uint16_t>& Exceptions(uint32_t id) {
    return (id & 0x10000) != 0 ? image_.inputExceptions : image_.holdingExceptions;
  }
  void Run() {
    std::string line;
    while (!stop_) {
      const int c = ReadByte(50);
      if (c < 0) continue;
      if (c == ':') line.clear();
      line += static_cast<char>(c);
      if (c != '\n') continue;
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(line);
        reply = amb::sim::ModbusAsciiImageReply(line, slave_, image_);
      }
      if (!reply.empty()) Reply(reply);
      line.clear();
    }
  }

  int slave_;
  amb::sim::ModbusRegisterImage image_;
};

}  // namespace modbustest
