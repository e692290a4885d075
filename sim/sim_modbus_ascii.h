// A Modbus ASCII slave that serves a register image (sim_modbus_peer.h):
// the reply to one request line, for the simulated line and the test peers.
#pragma once

#include <string>

#include "sim/sim_modbus_peer.h"

namespace amb::sim {

// The reply of slave `slave` to `request` (":" hex pairs LRC "\r\n"):
// functions 3 and 4 read the image's holding and input registers (unlisted
// ones hold 0), and a read that touches one of the image's exceptions gives
// exception 2 (illegal data address); other functions give exception 1.
// "" for a malformed frame or one for another slave (no reply at all).
std::string ModbusAsciiImageReply(const std::string& request, int slave, const ModbusRegisterImage& image);

}  // namespace amb::sim
