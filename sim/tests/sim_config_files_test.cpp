// The board-description key "config_files": the configuration directory's
// first files, written once, and names that would leave the directory.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_testroot.h"

namespace {

using nlohmann::json;

TEST(SimConfigFiles, WrittenOnceAndOnlyInsideTheConfigurationDirectory) {
  amb::sim::TempRoot root;
  std::string error;
  json board = {{"config_files", {{"dev.json", {{"ResourceName", "Dev"}}}, {"modbus_device_map.cfg", {{"Interface8", "127.0.0.8"}}}}}};
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), board, &error)) << error;
  EXPECT_EQ(json::parse(root.Read("/var/nvdata/config/dev.json")), (json{{"ResourceName", "Dev"}}));
  EXPECT_EQ(json::parse(root.Read("/var/nvdata/config/modbus_device_map.cfg")).value("Interface8", ""), "127.0.0.8");

  // What the controller saved there stays over the next build.
  root.Write("/var/nvdata/config/modbus_device_map.cfg", "{}");
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), board, &error)) << error;
  EXPECT_EQ(root.Read("/var/nvdata/config/modbus_device_map.cfg"), "{}");

  for (const char* name : {"../escape.json", "a/b.json", ".hidden", ""}) {
    EXPECT_FALSE(amb::sim::BuildBoard(root.path(), {{"config_files", {{name, 1}}}}, &error)) << name;
  }
  EXPECT_FALSE(amb::sim::BuildBoard(root.path(), {{"config_files", json::array()}}, &error));
}

}  // namespace
