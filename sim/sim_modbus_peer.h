// The simulated board's Modbus peers, described by the board description's
// "modbus" key:
//
//   "modbus": {"serial": "/dev/ttymxc1",   // device under the root (a pty link)
//              "framing": "rtu",           // "rtu" (libmodbus) or "ascii" (frame table)
//              "slave": 5,                 // slave address the RTU peer answers
//              "model": "QHV30",           // registers of a simulated device (sim_qhv30.h)
//              "tcp": ["127.0.0.8"]}       // Modbus-TCP peers on port 502 (root only)
//
// amb_modbus_peer serves them (scripts/run-sim.sh starts it); this file holds
// the description and the ASCII frame table, which need no libmodbus.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace amb::sim {

struct ModbusPeerDescription {
  bool present = false;
  std::string serial = "/dev/ttymxc1";
  std::string framing = "rtu";
  int slave = 5;
  std::string model;  // "" or "QHV30"
  std::vector<std::string> tcp;
};

// Checks and reads the "modbus" value. False with `error` on a bad one.
bool ParseModbusPeerDescription(const nlohmann::json& value, ModbusPeerDescription* out, std::string* error);

// Modbus ASCII: the LRC of the bytes, and whether a whole frame
// (":" hex pairs "\r\n") is well formed with a correct LRC.
unsigned char ModbusAsciiLrc(const std::vector<unsigned char>& bytes);
bool ModbusAsciiFrameOk(const std::string& frame);

// Known-good ASCII exchanges: holding register 1 of slave 17 holds 0x1234.
struct ModbusAsciiExchange {
  const char* request;
  const char* reply;
};
const std::vector<ModbusAsciiExchange>& ModbusAsciiFrameTable();
// The table's reply to a request, or "" for a request it does not hold.
std::string ModbusAsciiReply(const std::string& request);

}  // namespace amb::sim
