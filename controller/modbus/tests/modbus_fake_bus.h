// A Modbus subsystem whose bus is a register table in memory, for what a
// real peer cannot show: short replies, chosen failures, exact request
// lists. Nothing is opened; no thread runs.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"

namespace modbustest {

struct Request {
  int function;
  uint32_t start;  // the address on the wire
  int32_t count;
  std::vector<uint16_t> values;  // written values
  bool operator==(const Request& o) const { return function == o.function && start == o.start && count == o.count; }
};

inline std::ostream& operator<<(std::ostream& os, const Request& r) {
  return os << "fc" << r.function << "(" << r.start << "," << r.count << ")";
}

class FakeBus : public cAmbModbusSubsystem {
 public:
  std::map<uint32_t, uint16_t> Registers;  // by register id (table bits included)
  std::vector<Request> Requests;
  std::deque<int> ReadErrors;   // errno of the next reads, 0 = answer; empty = answer
  int AlwaysFail = 0;           // errno of every read when not 0
  int ShortReply = -1;          // at most this many values per read
  std::deque<int> WriteErrors;  // errno of the next writes, 0 = done
  bool Async = false;
  SerialAttributes Attributes{19200, 'E', 8, 1, false};

  bool UpdatesAsynchronously() const override { return Async; }

  bool GetSerialAttributes(SerialAttributes& out, uint32_t interfaceIndex) override {
    if (interfaceIndex < 1 || interfaceIndex > 3) return false;
    out = Attributes;
    return true;
  }

  bool ReadRegisters(uint32_t, int32_t, int32_t id, int32_t count, uint16_t* buffer, int32_t* countRead, uint8_t,
                     int32_t* errnoOut) override {
    static constexpr int kFunction[] = {3, 4, 1, 2};
    const uint32_t table = static_cast<uint32_t>(id) & kAmbModbusTableMask;
    Requests.push_back({kFunction[table >> 16], static_cast<uint32_t>(id) & 0xFFFF, count, {}});
    int error = AlwaysFail;
    if (error == 0 && !ReadErrors.empty()) {
      error = ReadErrors.front();
      ReadErrors.pop_front();
    }
    if (errnoOut != nullptr) *errnoOut = error;
    if (error != 0) {
      if (countRead != nullptr) *countRead = -1;
      return false;
    }
    const int32_t n = ShortReply >= 0 && ShortReply < count ? ShortReply : count;
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t v = Registers[static_cast<uint32_t>(id) + static_cast<uint32_t>(i)];
      if (table >= AMB_MODBUS_BIT) {
        reinterpret_cast<uint8_t*>(buffer)[i] = v != 0 ? 1 : 0;
      } else {
        buffer[i] = v;
      }
    }
    if (countRead != nullptr) *countRead = n;
    return n > 0;
  }

  bool WriteSingleRegister(uint32_t, int32_t, int32_t id, uint16_t value, int32_t* errnoOut) override {
    const bool coil = (static_cast<uint32_t>(id) & kAmbModbusTableMask) == AMB_MODBUS_BIT;
    return Write(coil ? 5 : 6, static_cast<uint32_t>(id), {value}, errnoOut);
  }

  bool WriteSingleRBit(uint32_t, int32_t, int32_t coil, int32_t value, int32_t* errnoOut) override {
    return Write(5, AMB_MODBUS_BIT | (static_cast<uint32_t>(coil) & 0xFFFF), {static_cast<uint16_t>(value != 0)},
                 errnoOut);
  }

  bool WriteRegisters(uint32_t, int32_t, int32_t id, int32_t count, const uint16_t* values, int32_t* status,
                      int32_t* errnoOut) override {
    const bool ok = Write(16, static_cast<uint32_t>(id), std::vector<uint16_t>(values, values + count), errnoOut);
    if (status != nullptr) *status = ok ? count : -1;
    return ok;
  }

  // The requests since the last call.
  std::vector<Request> Take() {
    std::vector<Request> out;
    out.swap(Requests);
    return out;
  }

 private:
  bool Write(int function, uint32_t id, const std::vector<uint16_t>& values, int32_t* errnoOut) {
    Requests.push_back({function, id & 0xFFFF, static_cast<int32_t>(values.size()), values});
    int error = 0;
    if (!WriteErrors.empty()) {
      error = WriteErrors.front();
      WriteErrors.pop_front();
    }
    if (errnoOut != nullptr) *errnoOut = error;
    if (error != 0) return false;
    for (size_t i = 0; i < values.size(); ++i) Registers[id + static_cast<uint32_t>(i)] = values[i];
    return true;
  }
};

// The signal of `type` numbered `number` on the device, or null.
inline std::shared_ptr<cAmbLocalSignal> Find(cAmbModbusDevice& d, SaHpiRdrTypeT type, uint32_t number) {
  for (const auto& s : d.Signals) {
    if (s->Rdr.RdrType == type && s->Number == number) return s;
  }
  return nullptr;
}

// The number of signals of `type` on the device.
inline size_t Count(cAmbModbusDevice& d, SaHpiRdrTypeT type) {
  size_t n = 0;
  for (const auto& s : d.Signals) n += s->Rdr.RdrType == type ? 1 : 0;
  return n;
}

// With every read failing, `probe(timedOut)` finds no device and reports a
// time-out as one, but not an exception answer ("illegal data address").
template <typename ProbeFunction>
void ExpectProbeFailures(FakeBus& bus, ProbeFunction probe) {
  bool timedOut = false;
  bus.AlwaysFail = ETIMEDOUT;
  EXPECT_EQ(probe(timedOut), nullptr);
  EXPECT_TRUE(timedOut);
  bus.AlwaysFail = EMBXILADD;
  EXPECT_EQ(probe(timedOut), nullptr);
  EXPECT_FALSE(timedOut);
}

}  // namespace modbustest
