/*
 * Answers one Modbus ASCII request from a register image: the frame is checked, decoded and
 * matched to the slave, then the registers or an exception are framed again. Silence is an empty
 * text.
 */
#include "sim/sim_modbus_ascii.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace amb::sim {

namespace {

std::string Frame(const std::vector<unsigned char>& bytes) {
  std::string frame = ":";
  char pair[3];
  for (unsigned char b : bytes) {
    snprintf(pair, sizeof pair, "%02X", b);
    frame += pair;
  }
  snprintf(pair, sizeof pair, "%02X", ModbusAsciiLrc(bytes));
  return frame + pair + "\r\n";
}

}  // namespace

std::string ModbusAsciiImageReply(const std::string& request, int slave, const ModbusRegisterImage& image) {
  if (!ModbusAsciiFrameOk(request)) return "";
  std::vector<unsigned char> bytes;
  // Stops before the LRC pair: a 17-character request yields the six bytes at positions 1 to 11.
  for (size_t i = 1; i + 2 < request.size() - 2; i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(request.substr(i, 2), nullptr, 16)));
  }
  if (bytes.size() < 2 || bytes[0] != slave) return "";
  const unsigned char function = bytes[1];
  auto exception = [&](unsigned char code) {
    return Frame({static_cast<unsigned char>(slave), static_cast<unsigned char>(function | 0x80), code});
  };
  if ((function != 3 && function != 4) || bytes.size() != 6) return exception(1);
  const uint32_t start = (bytes[2] << 8) | bytes[3];
  const uint32_t count = (bytes[4] << 8) | bytes[5];
  // 125 registers make 250 data bytes, which still fit the one-byte count.
  if (count < 1 || count > 125) return exception(3);
  const bool input = function == 4;
  const auto& values = input ? image.input : image.holding;
  const auto& exceptions = input ? image.inputExceptions : image.holdingExceptions;
  std::vector<unsigned char> reply = {static_cast<unsigned char>(slave), function,
                                      static_cast<unsigned char>(count * 2)};
  for (uint32_t r = start; r < start + count; ++r) {
    // The range test comes before the cast, which would wrap 0x10000 to register 0. Any refused
    // register discards the whole partial reply.
    if (r > 0xFFFF || exceptions.count(static_cast<uint16_t>(r)) != 0) return exception(2);
    auto it = values.find(static_cast<uint16_t>(r));
    const uint16_t v = it == values.end() ? 0 : it->second;
    reply.push_back(static_cast<unsigned char>(v >> 8));
    reply.push_back(static_cast<unsigned char>(v & 0xFF));
  }
  return Frame(reply);
}

}  // namespace amb::sim
