// The simulated board's Modbus peers, described by the board description's
// "modbus" key. The single-device form
//
//   "modbus": {"serial": "/dev/ttymxc1",   // device under the root (a pty link)
//              "framing": "rtu",           // "rtu" (libmodbus) or "ascii" (frame table)
//              "slave": 5,                 // slave address the RTU peer answers (interface 1)
//              "model": "QHV30",           // registers of a simulated device (sim_qhv30.h)
//              "tcp": ["127.0.0.8"]}       // Modbus-TCP peers on port 502 (root only)
//
// may list more slaves on the same line, each with its register image as
// data (sim/README.md):
//
//   "slaves": [{"interface": 2, "address": 5,
//               "input": {"0": 256, "1": [2, 5, 1]},   // register -> value, or values from it on
//               "holding": {"0x2000": 1}, "coils": {}, "discrete": {},
//               "exceptions": {"holding": ["0x2000"]}}] // reads answered with an exception
//
// and TCP peers as objects {"address": "127.0.0.9", <image keys>}.
// amb_modbus_peer serves them (scripts/run-sim.sh starts it); this file holds
// the description and the ASCII frame table, which need no libmodbus.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace amb::sim {

// The four register tables of one peer, as data. `legacy`: every item not
// listed holds its pattern value (register 1 = 0x1234, register n = n, odd
// bits set) in the first 128 of each table, as the single-device form has
// it; otherwise unlisted items hold 0.
struct ModbusRegisterImage {
  bool legacy = false;
  std::string model;  // "" or "QHV30": the model's holding registers
  std::map<uint16_t, uint16_t> input, holding;
  std::map<uint16_t, uint8_t> coils, discrete;
  // Read requests that touch one of these answer "illegal data address".
  std::set<uint16_t> inputExceptions, holdingExceptions, coilExceptions, discreteExceptions;
};

struct ModbusSlaveDescription {
  int interface = 0;  // 1-3: answers only while the select lines show it; 0: always
  int address = 5;
  std::string framing = "rtu";
  ModbusRegisterImage image;
};

struct ModbusTcpPeerDescription {
  std::string address;
  ModbusRegisterImage image;
};

struct ModbusPeerDescription {
  bool present = false;
  std::string serial = "/dev/ttymxc1";
  std::string framing = "rtu";
  int slave = 5;
  std::string model;  // "" or "QHV30"
  std::vector<std::string> tcp;
  // Every serial slave: the single-device form's one (interface 1) first,
  // then the "slaves" list.
  std::vector<ModbusSlaveDescription> slaves;
  std::vector<ModbusTcpPeerDescription> tcpPeers;  // same order as `tcp`
};

// Reads the image keys ("input", "holding", "coils", "discrete",
// "exceptions", "model") of `value` into `image`.
bool ParseModbusRegisterImage(const nlohmann::json& value, ModbusRegisterImage* image, std::string* error);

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
