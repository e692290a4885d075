#include "sim/sim_modbus_peer.h"

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_qhv30.h"

namespace amb::sim {

bool ParseModbusPeerDescription(const nlohmann::json& value, ModbusPeerDescription* out, std::string* error) {
  auto fail = [error](const char* text) {
    if (error) *error = std::string("modbus: ") + text;
    return false;
  };
  if (!value.is_object()) return fail("not an object");
  ModbusPeerDescription d;
  d.present = true;
  d.serial = value.value("serial", d.serial);
  if (d.serial.size() < 6 || d.serial.compare(0, 5, "/dev/") != 0 || d.serial.find("..") != std::string::npos)
    return fail("\"serial\" must name a device under /dev/");
  d.framing = value.value("framing", d.framing);
  if (d.framing != "rtu" && d.framing != "ascii") return fail("\"framing\" must be \"rtu\" or \"ascii\"");
  if (auto it = value.find("slave"); it != value.end()) {
    long long slave = 0;
    if (!DescriptionNumber(*it, &slave) || slave < 1 || slave > 247) return fail("bad \"slave\"");
    d.slave = static_cast<int>(slave);
  }
  if (auto it = value.find("model"); it != value.end()) {
    if (!it->is_string()) return fail("\"model\" is not a text");
    d.model = it->get<std::string>();
  }
  if (!d.model.empty() && d.model != kQhv30Model) return fail("\"model\" must be \"QHV30\"");
  if (auto it = value.find("tcp"); it != value.end()) {
    if (!it->is_array()) return fail("\"tcp\" is not a list");
    for (const auto& a : *it) {
      in_addr ip{};
      if (!a.is_string() || inet_pton(AF_INET, a.get<std::string>().c_str(), &ip) != 1)
        return fail("bad \"tcp\" address");
      d.tcp.push_back(a.get<std::string>());
    }
  }
  *out = std::move(d);
  return true;
}

unsigned char ModbusAsciiLrc(const std::vector<unsigned char>& bytes) {
  unsigned char sum = 0;
  for (unsigned char b : bytes) sum = static_cast<unsigned char>(sum + b);
  return static_cast<unsigned char>(-sum);
}

bool ModbusAsciiFrameOk(const std::string& frame) {
  if (frame.size() < 7 || frame.front() != ':' || frame.compare(frame.size() - 2, 2, "\r\n") != 0) return false;
  const std::string hex = frame.substr(1, frame.size() - 3);
  if (hex.size() % 2 != 0) return false;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    if (pair.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return false;
    bytes.push_back(static_cast<unsigned char>(std::stoi(pair, nullptr, 16)));
  }
  const unsigned char lrc = bytes.back();
  bytes.pop_back();
  return ModbusAsciiLrc(bytes) == lrc;
}

const std::vector<ModbusAsciiExchange>& ModbusAsciiFrameTable() {
  static const std::vector<ModbusAsciiExchange> table = {
      {":110300010001EA\r\n", ":1103021234A4\r\n"},  // slave 17, holding register 1
      {":110400010001E9\r\n", ":1104021234A3\r\n"},  // slave 17, input register 1
  };
  return table;
}

std::string ModbusAsciiReply(const std::string& request) {
  for (const auto& e : ModbusAsciiFrameTable())
    if (request == e.request) return e.reply;
  return "";
}

}  // namespace amb::sim
