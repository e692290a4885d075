// A Modbus ASCII slave that serves register images: the reply to one
// request line, for the test peers and the simulated board. Holding and
// input registers are keyed like the controller's register ids (input
// registers at 0x10000 + address).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace amb::sim {

constexpr uint32_t kModbusAsciiInputBase = 0x10000;

using ModbusRegisterImage = std::map<uint32_t, uint16_t>;

// The reply of slave `slave` to `request` (":" hex pairs LRC "\r\n"):
// functions 3 and 4 read the image, and a register it does not hold gives
// exception 2 (illegal data address); other functions give exception 1.
// "" for a malformed frame or one for another slave (no reply at all).
std::string ModbusAsciiImageReply(const std::string& request, int slave, const ModbusRegisterImage& image);

}  // namespace amb::sim
