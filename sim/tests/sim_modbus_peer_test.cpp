// The board description's "modbus" key and the ASCII peer's frame table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_modbus_peer.h"

namespace {

TEST(SimModbusPeer, DescriptionIsCheckedKeyByKey) {
  const char* bad[] = {R"([])", R"({"serial": "/etc/passwd"})", R"({"serial": "/dev/../etc/x"})",
                       R"({"framing": "tcp"})", R"({"slave": 0})", R"({"slave": 248})",
                       R"({"tcp": "127.0.0.8"})", R"({"tcp": ["127.0.0.300"]})", R"({"model": "QHV31"})",
                       R"({"model": 30})"};
  for (const char* text : bad) {
    amb::sim::BoardDescription board;
    std::string error;
    EXPECT_FALSE(amb::sim::ParseBoardDescription({{"modbus", nlohmann::json::parse(text)}}, &board, &error)) << text;
    EXPECT_EQ(error.rfind("modbus: ", 0), 0u) << text;
  }
  amb::sim::BoardDescription board;
  std::string error;
  ASSERT_TRUE(amb::sim::ParseBoardDescription(
      {{"modbus", {{"framing", "ascii"}, {"slave", 17}, {"model", "QHV30"}, {"tcp", {"127.0.0.8", "127.0.0.9"}}}}},
      &board, &error))
      << error;
  EXPECT_TRUE(board.modbus.present);
  EXPECT_EQ(board.modbus.serial, "/dev/ttymxc1");
  EXPECT_EQ(board.modbus.framing, "ascii");
  EXPECT_EQ(board.modbus.slave, 17);
  EXPECT_EQ(board.modbus.model, "QHV30");
  EXPECT_EQ(board.modbus.tcp.size(), 2u);
}

TEST(SimModbusPeer, FrameTableHoldsWellFormedFramesOnly) {
  for (const auto& e : amb::sim::ModbusAsciiFrameTable()) {
    EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(e.request)) << e.request;
    EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(e.reply)) << e.reply;
    EXPECT_EQ(amb::sim::ModbusAsciiReply(e.request), e.reply);
  }
  EXPECT_FALSE(amb::sim::ModbusAsciiFrameOk(":1103021234A5\r\n"));
  EXPECT_FALSE(amb::sim::ModbusAsciiFrameOk(":1103021Z34A4\r\n"));
  EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(":1103021234a4\r\n"));
  EXPECT_EQ(amb::sim::ModbusAsciiReply(":110300020001E9\r\n"), "");
}

}  // namespace
