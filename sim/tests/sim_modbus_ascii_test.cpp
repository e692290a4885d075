// The ASCII register-image slave: its replies match the known-good frame
// table byte for byte, and what it cannot serve is answered as a Modbus
// slave would.
#include <gtest/gtest.h>

#include "sim/sim_modbus_ascii.h"
#include "sim/sim_modbus_peer.h"

namespace {

using amb::sim::ModbusAsciiImageReply;

TEST(SimModbusAscii, ImageRepliesAreTheFrameTablesAndExceptionsAreWellFormed) {
  amb::sim::ModbusRegisterImage image;
  image.holding[1] = 0x1234;
  image.input[1] = 0x1234;
  image.holdingExceptions.insert(2);
  for (const auto& e : amb::sim::ModbusAsciiFrameTable()) {
    EXPECT_EQ(ModbusAsciiImageReply(e.request, 17, image), e.reply) << e.request;
  }
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {":110300020001E9\r\n", ":1183026A\r\n"},  // holding 2 is an exception of the image
      {":110500010000E9\r\n", ":11850169\r\n"},  // a write: illegal function
      {":110300010001EB\r\n", ""},               // wrong LRC: silence
      {":050300010001F6\r\n", ""},               // another slave: silence
  };
  for (const Case& c : cases) {
    const std::string reply = ModbusAsciiImageReply(c.request, 17, image);
    EXPECT_EQ(reply, c.reply) << c.request;
    if (!reply.empty()) {
      EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(reply)) << reply;
    }
  }
}

}  // namespace
