/*
 * Tests the simulated board from three sides: the file tree that a description produces, the bus
 * transfers that its devices answer, and the separate program that builds a root. Most cases start
 * from one small JSON description and a temporary root. The transfer functions take no root, so a
 * board has to be built before they are called. The program is run as a child process and judged
 * by its exit status and the files it leaves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sim_board.h"
#include "sim/sim_bus.h"
#include "sim/sim_testroot.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A small board with one device of each kind that the tests need. Address 56 is 0x38, the device
// that fails with error 110. The EEPROM entry must stay first in "i2c", because the page test
// changes it by index.
json Board() {
  return json::parse(R"({
    "buses": [0],
    "i2c": [
      {"bus": 6, "address": "0x50", "type": "eeprom", "size": 32768, "image": "eeprom/unit.bin"},
      {"bus": 0, "address": "0x1e", "type": "registers", "registers": {"0x1f": 1, "0x20": "0xAB"}},
      {"bus": 2, "address": 56, "type": "registers", "fault": 110},
      {"bus": 1, "address": "0x72", "type": "mux", "driver": "pca9548", "channels": [10, 11, 12]},
      {"bus": 1, "address": "0x22", "type": "gpio_expander", "driver": "pca9557", "gpio_base": 504, "ngpio": 8}
    ],
    "gpiochips": [{"base": 0, "ngpio": 4}],
    "leds": ["pdu:green:status"]
  })");
}

TEST(SimBoard, BuildsTheFakeTree) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), Board(), &error)) << error;
  EXPECT_TRUE(amb::sim::BoardActive());
  // Only bus 0 is listed under "buses". Buses 1, 2 and 6 come from the devices placed on them, and
  // 10 to 12 from the mux channels.
  for (int bus : {0, 1, 2, 6, 10, 11, 12}) {
    EXPECT_TRUE(fs::exists(root("/dev/i2c-" + std::to_string(bus)))) << bus;
    EXPECT_TRUE(fs::exists(root("/sys/bus/i2c/devices/i2c-" + std::to_string(bus) + "/new_device"))) << bus;
  }
  EXPECT_EQ(fs::file_size(root("/sim/eeprom/unit.bin")), 32768u);
  EXPECT_EQ(root.Read("/sys/bus/i2c/devices/i2c-1/1-0072/name"), "pca9548\n");
  // Channels count from 0, so channel 2 is the third entry of [10, 11, 12].
  EXPECT_EQ(fs::read_symlink(root("/sys/bus/i2c/devices/i2c-1/1-0072/channel-2")).filename(), "i2c-12");
  EXPECT_EQ(root.Read("/sys/class/gpio/gpiochip504/base"), "504\n");
  EXPECT_EQ(fs::read_symlink(root("/sys/class/gpio/gpiochip504/device")).filename(), "1-0022");
  EXPECT_TRUE(fs::exists(root("/sys/class/gpio/gpio511/value")));
  EXPECT_TRUE(fs::exists(root("/sys/class/gpio/gpio3/direction")));
  EXPECT_FALSE(fs::exists(root("/sys/class/gpio/gpio4")));
  EXPECT_TRUE(fs::exists(root("/sys/class/leds/pdu:green:status/delay_off")));
  EXPECT_TRUE(fs::exists(root("/sys/class/gpio/export")));
}

TEST(SimBoard, StandardBoardBuilds) {
  amb::sim::TempRoot root;
  std::string error;
  const std::string pdu = std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json";
  ASSERT_TRUE(amb::sim::BuildBoardFromFile(root.path(), pdu, &error)) << error;
  // Starts at a value other than the expected 0, so the check proves that the transfer wrote it.
  uint16_t v = 0xFF;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(fs::exists(root("/sim/eeprom/unit.bin")));
  EXPECT_FALSE(amb::sim::BuildBoardFromFile(root.path(), root("/nonexistent.json"), &error));

  // The controller marks the first start done; a rebuilt root (the next
  // start of the run script) keeps the mark, so that start is a restart.
  v = 1;
  ASSERT_EQ(amb::sim::SmbusTransfer(0, 0x1e, false, 0x1f, 2, &v), 0);
  ASSERT_TRUE(amb::sim::BuildBoardFromFile(root.path(), pdu, &error)) << error;
  v = 0xFF;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);
  EXPECT_EQ(v, 1);
}

// Each text breaks one rule: wrong top-level type, bus or address out of range or missing, a path
// that leaves its directory, an expander or GPIO chip without its line numbers, or a register
// value above one byte. Parsing alone must refuse them, with a message.
TEST(SimBoard, RefusesBadDescriptions) {
  const char* const kBad[] = {
      R"([])",
      R"({"buses": [300]})",
      R"({"i2c": [{"address": "0x50"}]})",
      R"({"i2c": [{"bus": 1, "address": "0x80"}]})",
      R"({"i2c": [{"bus": 1, "address": "zz"}]})",
      R"({"i2c": [{"bus": 1, "address": 80, "type": "eeprom", "image": "../../etc/passwd"}]})",
      R"({"i2c": [{"bus": 1, "address": 80, "type": "eeprom", "image": "/etc/passwd"}]})",
      R"({"i2c": [{"bus": 1, "address": 80, "driver": "../x"}]})",
      R"({"i2c": [{"bus": 1, "address": 32, "type": "gpio_expander", "driver": "pca9557"}]})",
      R"({"i2c": [{"bus": 1, "address": 32, "registers": {"1": 300}}]})",
      R"({"leds": ["../../etc"]})",
      R"({"gpiochips": [{"ngpio": 4}]})",
  };
  for (const char* text : kBad) {
    amb::sim::BoardDescription d;
    std::string error;
    EXPECT_FALSE(amb::sim::ParseBoardDescription(json::parse(text), &d, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SimBus, TransfersReachDevices) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), Board(), &error)) << error;

  uint16_t v = 0;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);
  EXPECT_EQ(v, 1);
  // Size 2 is an SMBus byte transfer and 3 a word. The word takes its low byte from 0x1f (1) and
  // its high byte from 0x20 (0xAB), which gives 0xAB01.
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 3, &v), 0);
  EXPECT_EQ(v, 0xAB01);
  v = 0x5A;
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, false, 0x10, 2, &v), 0);
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x10, 2, &v), 0);
  EXPECT_EQ(v, 0x5A);

  // Three different failures: a device with a fault returns the negated fault number, an unused
  // address on a known bus gives ENXIO, and an unknown bus gives ENODEV.
  EXPECT_EQ(amb::sim::SmbusTransfer(2, 0x38, true, 0, 2, &v), -110);
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x33, true, 0, 2, &v), -ENXIO);
  EXPECT_EQ(amb::sim::SmbusTransfer(9, 0x1e, true, 0, 2, &v), -ENODEV);
  EXPECT_TRUE(amb::sim::SetDeviceFault(0, 0x1e, 110));
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), -110);
  // Fault 0 clears the error, and the device answers again.
  EXPECT_TRUE(amb::sim::SetDeviceFault(0, 0x1e, 0));
  EXPECT_EQ(amb::sim::SmbusTransfer(0, 0x1e, true, 0x1f, 2, &v), 0);

  // EEPROM: 2-byte pointer, writes reach the image file.
  uint8_t wr[] = {0x40, 0x00, 'a', 'b', 'c'};
  // The first two bytes are the address, high byte first, so "abc" lands at 0x4000.
  i2c_msg w{0x50, 0, sizeof wr, wr};
  EXPECT_EQ(amb::sim::I2cTransfer(6, &w, 1), 0);
  // Four bytes are compared for three written: the last must still be 0xFF, which shows that the
  // write stopped there.
  EXPECT_EQ(root.Read("/sim/eeprom/unit.bin").substr(0x4000, 4), std::string("abc\xFF"));
  uint8_t ptr[] = {0x40, 0x01};
  uint8_t rd[3] = {};
  // A write of the pointer 0x4001 followed by a read in the same transfer, the usual way to read
  // an EEPROM at a chosen address.
  i2c_msg msgs[2] = {{0x50, 0, 2, ptr}, {0x50, I2C_M_RD, 3, rd}};
  EXPECT_EQ(amb::sim::I2cTransfer(6, msgs, 2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rd), 3), std::string("bc\xFF"));
}

// A page write that runs past the end of its 64-byte page wraps to the
// page's start, as on the real 24LC256: a 128-byte chunk at 0x1000 leaves
// its second half at 0x1000 and nothing at 0x1040.
TEST(SimBus, EepromWriteWrapsWithinItsPage) {
  amb::sim::TempRoot root;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), Board(), &error)) << error;
  std::vector<uint8_t> msg{0x10, 0x00};
  // Every byte equals its index, so a value found in the image tells which part of the message put
  // it there.
  for (int i = 0; i < 128; ++i) msg.push_back(static_cast<uint8_t>(i));
  i2c_msg w{0x50, 0, static_cast<uint16_t>(msg.size()), msg.data()};
  ASSERT_EQ(amb::sim::I2cTransfer(6, &w, 1), 0);
  const std::string image = root.Read("/sim/eeprom/unit.bin");
  // Bytes 0 to 63 fill the page and 64 to 127 overwrite it from its start, so 0x1000 holds 64 and
  // 0x103F holds 127.
  EXPECT_EQ(static_cast<uint8_t>(image[0x1000]), 64);
  EXPECT_EQ(static_cast<uint8_t>(image[0x103F]), 127);
  EXPECT_EQ(static_cast<uint8_t>(image[0x1040]), 0xFF);

  // Crossing into the next page from the middle: the tail lands at the
  // start of the same page; a following read continues after the tail.
  uint8_t mid[] = {0x20, 0x3E, 'a', 'b', 'c', 'd'};
  // Offset 0x3E leaves room for two bytes: a and b go to 0x203E and 0x203F, then c and d wrap to
  // 0x2000 and 0x2001.
  i2c_msg w2{0x50, 0, sizeof mid, mid};
  ASSERT_EQ(amb::sim::I2cTransfer(6, &w2, 1), 0);
  uint8_t page[64];
  ASSERT_TRUE(amb::sim::PeekDevice(6, 0x50, 0x2000, page, sizeof page));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page), 2), "cd");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 0x3E), 2), "ab");
  uint8_t next = 0;
  ASSERT_TRUE(amb::sim::PeekDevice(6, 0x50, 0x2040, &next, 1));
  EXPECT_EQ(next, 0xFF);

  // "page_size": 0 turns the wrap off.
  json flat = Board();
  flat["i2c"][0]["page_size"] = 0;
  ASSERT_TRUE(amb::sim::BuildBoard(root.path(), flat, &error)) << error;
  // The same message again, now without the wrap: c and d continue at 0x2040, the start of the
  // next page.
  ASSERT_EQ(amb::sim::I2cTransfer(6, &w2, 1), 0);
  ASSERT_TRUE(amb::sim::PeekDevice(6, 0x50, 0x2040, page, 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page), 2), "cd");
}

}  // namespace

namespace {

// Runs amb_simboard with `args`; its exit status, or -1 when it is not built.
int RunSimboard(const std::vector<std::string>& args) {
  const std::string program = std::string(AMB_BINARY_DIR) + "/amb_simboard";
  if (access(program.c_str(), X_OK) != 0) return -1;
  // execv wants pointers to non-const char, hence the casts. They point into program and args,
  // which both outlive the call, and the list must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    // The program's messages are kept out of the test output. If /dev/null cannot be opened, they
    // simply appear there.
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit ends the child without running the exit handlers it
    // inherited from the test process.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(SimBoardProgram, BuildsARootFromTheStandardBoard) {
  amb::sim::TempRoot root;
  // The board lies below the temporary root, so root.Read can reach its files with a "/board"
  // prefix.
  const std::string target = root.path() + "/board";
  const int rc = RunSimboard({target, std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json"});
  // Only a program that was not built skips the test; any other nonzero result fails it.
  if (rc == -1) GTEST_SKIP() << "amb_simboard not built";
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(fs::exists(target + "/sim/board.json"));
  EXPECT_EQ(fs::file_size(target + "/sim/eeprom/unit.bin"), 32768u);
  EXPECT_EQ(root.Read("/board/sys/bus/i2c/devices/i2c-1/1-0070/name"), "pca9548\n");
  EXPECT_TRUE(fs::exists(target + "/sys/class/leds/pdu:green:status/trigger"));
  EXPECT_TRUE(fs::exists(target + "/var/nvdata/config"));

  // A bad description builds nothing and fails.
  root.Write("/bad.json", "{\"buses\": [300]}");
  // Status 1 stands for a refused description, and 2, below, for a call without arguments.
  EXPECT_EQ(RunSimboard({root.path() + "/other", root("/bad.json")}), 1);
  EXPECT_FALSE(fs::exists(root.path() + "/other/sim/board.json"));
  EXPECT_EQ(RunSimboard({}), 2);
}
