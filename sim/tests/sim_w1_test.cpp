// The board description's 1-Wire tree: masters with their slave lists,
// slave files and module EEPROM images, and descriptions it refuses.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_testroot.h"

namespace {

using nlohmann::json;

TEST(SimW1, LaysOutMastersSlavesAndModuleImages) {
  amb::sim::TempRoot root;
  std::string error;
  const json board = json::parse(R"({"w1": {"masters": [{"number": 2, "slaves": [
      {"id": "2d-0001a2b3c4d5", "size": 256, "fru": {"product": {"product_name": "Sensor Module"}}},
      {"id": "26-00000a0b0c0d", "files": {"vad": "250\n"}}]}]}})");
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), board, &error)) << error;
  // The slave list has one id per line, in the order of the description, with a newline after the
  // last one too.
  EXPECT_EQ(root.Read("/sys/bus/w1/devices/w1_bus_master2/w1_master_slaves"), "2d-0001a2b3c4d5\n26-00000a0b0c0d\n");
  EXPECT_EQ(root.Read("/sys/bus/w1/devices/26-00000a0b0c0d/vad"), "250\n");
  // The slave with "size" and "fru" gets a binary image filled up to the full 256 bytes. The
  // product name is stored as plain text, so a simple search finds it.
  const std::string image = root.Read("/sys/bus/w1/devices/2d-0001a2b3c4d5/eeprom");
  EXPECT_EQ(image.size(), 256u);
  EXPECT_NE(image.find("Sensor Module"), std::string::npos);

  // The path is relative to the 1-Wire devices directory, and the new text replaces what the build
  // wrote.
  ASSERT_TRUE(amb::sim::WriteW1File(root.path(), "26-00000a0b0c0d/vad", "100\n"));
  EXPECT_EQ(root.Read("/sys/bus/w1/devices/26-00000a0b0c0d/vad"), "100\n");
}

TEST(SimW1, RefusesBadDescriptions) {
  // In order: a section that is not an object, a master without a number, an id and a file name
  // that would leave the devices directory, and an EEPROM of size 0.
  const char* bad[] = {
      R"({"w1": []})",
      R"({"w1": {"masters": [{"slaves": []}]}})",
      R"({"w1": {"masters": [{"number": 1, "slaves": [{"id": "../../etc"}]}]}})",
      R"({"w1": {"masters": [{"number": 1, "slaves": [{"id": "28-000005e2fdc3", "files": {"../x": "1"}}]}]}})",
      R"({"w1": {"masters": [{"number": 1, "slaves": [{"id": "2d-0001a2b3c4d5", "size": 0}]}]}})",
  };
  for (const char* text : bad) {
    amb::sim::BoardDescription d;
    std::string error;
    // Parsing alone must refuse these, before a root directory is involved.
    EXPECT_FALSE(amb::sim::ParseBoardDescription(json::parse(text), &d, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
