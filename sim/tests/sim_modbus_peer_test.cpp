// The board description's "modbus" key and the ASCII peer's frame table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_modbus_peer.h"

namespace {

TEST(SimModbusPeer, DescriptionIsCheckedKeyByKey) {
  // Several entries sit just past a limit: slaves 0 and 248 lie on either side of 1 to 247, and
  // 65536 does not fit a register. The list at 65535 would need a register 65536 for its second
  // value.
  const char* bad[] = {R"([])", R"({"serial": "/etc/passwd"})", R"({"serial": "/dev/../etc/x"})",
                       R"({"framing": "tcp"})", R"({"slave": 0})", R"({"slave": 248})",
                       R"({"tcp": "127.0.0.8"})", R"({"tcp": ["127.0.0.300"]})", R"({"model": "QHV31"})",
                       R"({"model": 30})", R"({"slaves": {}})", R"({"slaves": [{"address": 0}]})",
                       R"({"slaves": [{"address": 5, "interface": 4}]})",
                       R"({"slaves": [{"address": 5, "input": {"0x10000": 1}}]})",
                       R"({"slaves": [{"address": 5, "holding": {"1": 65536}}]})",
                       R"({"slaves": [{"address": 5, "coils": {"1": 2}}]})",
                       R"({"slaves": [{"address": 5, "input": {"65535": [1, 2]}}]})",
                       R"({"slaves": [{"address": 5, "exceptions": {"holding": ["x"]}}]})",
                       R"({"tcp": [{"address": "host"}]})"};
  for (const char* text : bad) {
    amb::sim::BoardDescription board;
    std::string error;
    // Each text becomes the value of the "modbus" key, so a text that is itself an array tests the
    // type of the whole section.
    EXPECT_FALSE(amb::sim::ParseBoardDescription({{"modbus", nlohmann::json::parse(text)}}, &board, &error)) << text;
    // Searching backwards from position 0 can match only at the start, so this checks for the
    // prefix.
    EXPECT_EQ(error.rfind("modbus: ", 0), 0u) << text;
  }
  amb::sim::BoardDescription board;
  std::string error;
  ASSERT_TRUE(amb::sim::ParseBoardDescription(
      {{"modbus", {{"framing", "ascii"}, {"slave", 17}, {"model", "QHV30"}, {"tcp", {"127.0.0.8", "127.0.0.9"}}}}},
      &board, &error))
      << error;
  EXPECT_TRUE(board.modbus.present);
  // The description names no serial device, so this is the default.
  EXPECT_EQ(board.modbus.serial, "/dev/ttymxc1");
  EXPECT_EQ(board.modbus.framing, "ascii");
  EXPECT_EQ(board.modbus.slave, 17);
  EXPECT_EQ(board.modbus.model, "QHV30");
  EXPECT_EQ(board.modbus.tcp.size(), 2u);
}

TEST(SimModbusPeer, SlavesAndTcpPeersCarryTheirRegisterImages) {
  amb::sim::BoardDescription board;
  std::string error;
  ASSERT_TRUE(amb::sim::ParseBoardDescription(nlohmann::json::parse(R"({"modbus": {
      "slaves": [{"interface": 2, "address": 5, "input": {"0": [256, 2], "0x3E": 1234},
                  "coils": {"3": 1}, "exceptions": {"holding": ["0x2000", 8193]}}],
      "tcp": ["127.0.0.8", {"address": "127.0.0.9", "holding": {"1": 7}}]}})"),
                                              &board, &error))
      << error;
  // With a list and no "slave", the single device of the first form is absent.
  ASSERT_EQ(board.modbus.slaves.size(), 1u);
  // The size check above must stop the test on failure, or this reference would point into an
  // empty list.
  const amb::sim::ModbusSlaveDescription& s = board.modbus.slaves[0];
  EXPECT_EQ(s.interface, 2);
  EXPECT_EQ(s.address, 5);
  EXPECT_FALSE(s.image.legacy);
  // A list fills consecutive registers from its key on: "0": [256, 2] sets register 0 to 256 and
  // register 1 to 2. Single values may have hex keys.
  EXPECT_EQ(s.image.input, (std::map<uint16_t, uint16_t>{{0, 256}, {1, 2}, {0x3E, 1234}}));
  EXPECT_EQ(s.image.coils, (std::map<uint16_t, uint8_t>{{3, 1}}));
  // Exception addresses may be hex strings or numbers; 8193 is 0x2001.
  EXPECT_EQ(s.image.holdingExceptions, (std::set<uint16_t>{0x2000, 0x2001}));
  ASSERT_EQ(board.modbus.tcpPeers.size(), 2u);
  // A peer given as a bare address has no registers of its own and gets the old pattern; the
  // second one brings an image.
  EXPECT_TRUE(board.modbus.tcpPeers[0].image.legacy);
  EXPECT_EQ(board.modbus.tcpPeers[1].image.holding, (std::map<uint16_t, uint16_t>{{1, 7}}));
  // The plain address list covers both ways of writing a peer, in the order of the description.
  EXPECT_EQ(board.modbus.tcp, (std::vector<std::string>{"127.0.0.8", "127.0.0.9"}));

  // The first form alone: one slave at interface 1 with the old pattern.
  ASSERT_TRUE(amb::sim::ParseBoardDescription({{"modbus", {{"slave", 5}, {"model", "QHV30"}}}}, &board, &error));
  // `board` still held the slave from the first parse, so a size of 1 also shows that a new parse
  // replaces the list instead of adding to it.
  ASSERT_EQ(board.modbus.slaves.size(), 1u);
  EXPECT_EQ(board.modbus.slaves[0].interface, 1);
  EXPECT_TRUE(board.modbus.slaves[0].image.legacy);
  EXPECT_EQ(board.modbus.slaves[0].image.model, "QHV30");
}

TEST(SimModbusPeer, FrameTableHoldsWellFormedFramesOnly) {
  for (const auto& e : amb::sim::ModbusAsciiFrameTable()) {
    EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(e.request)) << e.request;
    EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(e.reply)) << e.reply;
    EXPECT_EQ(amb::sim::ModbusAsciiReply(e.request), e.reply);
  }
  // The bytes 11 03 02 12 34 add up to 0x5C, whose two's complement is the LRC A4; A5 is off by
  // one.
  EXPECT_FALSE(amb::sim::ModbusAsciiFrameOk(":1103021234A5\r\n"));
  EXPECT_FALSE(amb::sim::ModbusAsciiFrameOk(":1103021Z34A4\r\n"));
  // Lower-case hex digits are accepted.
  EXPECT_TRUE(amb::sim::ModbusAsciiFrameOk(":1103021234a4\r\n"));
  // The LRC of this request is right (sum 0x17, LRC E9), so the empty answer means that the table
  // has no reply for it.
  EXPECT_EQ(amb::sim::ModbusAsciiReply(":110300020001E9\r\n"), "");
}

}  // namespace
