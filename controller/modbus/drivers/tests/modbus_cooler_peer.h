// A Modbus-TCP cooler for the driver tests: a libmodbus TCP server on port
// 502 of its own loopback address 127.0.0.N (root only), in a thread of the
// test, answering from register tables the test sets and recording every
// request as "fcF A N" (reads and multiple writes) or "fcF A =V" (single
// writes).
#pragma once

#include <modbus/modbus.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace modbustest {

class CoolerPeer {
 public:
  static constexpr int kItems = 200;

  // Binds the first free 127.0.0.N from `first` on.
  explicit CoolerPeer(int first) {
    map_ = modbus_mapping_new(kItems, kItems, kItems, kItems);
    for (int n = first; n < first + 40 && listen_ < 0; ++n) {
      const std::string address = "127.0.0." + std::to_string(n);
      modbus_t* ctx = modbus_new_tcp(address.c_str(), 502);
      if (ctx == nullptr) continue;
      const int s = modbus_tcp_listen(ctx, 1);
      if (s < 0) {
        modbus_free(ctx);
        continue;
      }
      ctx_ = ctx;
      listen_ = s;
      address_ = address;
    }
    if (listen_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~CoolerPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
    if (ctx_ != nullptr) {
      modbus_close(ctx_);
      modbus_free(ctx_);
    }
    modbus_mapping_free(map_);
  }
  CoolerPeer(const CoolerPeer&) = delete;
  CoolerPeer& operator=(const CoolerPeer&) = delete;

  bool ok() const { return listen_ >= 0; }
  const std::string& Address() const { return address_; }

  void Holding(int address, std::vector<uint16_t> values) { Set(map_->tab_registers, address, values); }
  void Input(int address, std::vector<uint16_t> values) { Set(map_->tab_input_registers, address, values); }
  void InputBit(int address, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    map_->tab_input_bits[address] = value;
  }
  uint8_t Coil(int address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_->tab_bits[address];
  }
  // Answers the next request with a byte count that does not fit it.
  void GarbleNextReply() { garble_ = true; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<std::string> TakeRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(requests_);
    return out;
  }

 private:
  template <typename T>
  void Set(T* table, int address, const std::vector<uint16_t>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < values.size(); ++i) table[address + static_cast<int>(i)] = static_cast<T>(values[i]);
  }
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 50) > 0;
  }
  void Run() {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stop_) {
      if (!Readable(listen_)) continue;
      int s = listen_;
      if (modbus_tcp_accept(ctx_, &s) < 0) continue;
      while (!stop_) {
        if (!Readable(modbus_get_socket(ctx_))) continue;
        const int rc = modbus_receive(ctx_, query);
        if (rc <= 0) break;  // closed or broken: wait for the next connection
        const int h = modbus_get_header_length(ctx_);
        const int function = query[h];
        const int first = (query[h + 1] << 8) | query[h + 2];
        const int second = (query[h + 3] << 8) | query[h + 4];
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back("fc" + std::to_string(function) + " " + std::to_string(first) +
                            (function == 5 || function == 6 ? " =" + std::to_string(function == 5 ? second != 0 : second)
                                                            : " " + std::to_string(second)));
        if (garble_.exchange(false)) {
          const uint8_t bad[] = {query[0], query[1], 0, 0, 0, 7, query[6], query[7], 4, 0, 0, 0, 0};
          (void)!send(modbus_get_socket(ctx_), bad, sizeof bad, MSG_NOSIGNAL);
        } else {
          modbus_reply(ctx_, query, rc, map_);
        }
      }
      modbus_close(ctx_);
    }
  }

  modbus_t* ctx_ = nullptr;
  modbus_mapping_t* map_ = nullptr;
  int listen_ = -1;
  std::string address_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> garble_{false};
  std::thread thread_;
};

}  // namespace modbustest
