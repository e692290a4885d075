// The harness program: scripted registers, and live reads over the Modbus
// transport from a libmodbus TCP server on 127.0.0.N:502.
#include <fcntl.h>
#include <modbus/modbus.h>

#include <fstream>

#include "controller/modbus/tests/modbus_fixture.h"

namespace {

struct HarnessRun {
  // Stays -1 until the child's result is stored, a value apart from the 0, 1 and 2 that the tests
  // expect.
  int status = -1;
  std::string output;
};

// Runs the harness under `root` with `args`; standard output and error
// together.
HarnessRun RunHarness(const std::string& root, std::vector<std::string> args) {
  const std::string log = root + "/harness.out";
  HarnessRun run;
  run.status = amb::testsupport::RunChild({.bin = amb::testsupport::kAmbBinaryDir + "/amb_modbus_json_harness",
                                           .args = std::move(args), .root = root, .out = log, .err = log});
  run.output = amb::testsupport::ReadFile(log);
  return run;
}

// The newline after `line` pins its end, but the match may begin in the middle of an output line.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

class Harness : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = root_.path() + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a child process opens the file.
    std::ofstream(path) << text;
    return path;
  }
  modbustest::ModbusRoot root_;
};

TEST_F(Harness, PrintsMessagesModelAndLogFromScriptedRegisters) {
  HarnessRun run = RunHarness(root_.path(), {Write("empty.json", "{}")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.output, "error: [json.exception.out_of_range.403] key 'ResourceName' not found")) << run.output;
  EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;

  // One document covers three outcomes. With register 2 set to 7 the condition "Reg_2 > 1" holds,
  // so sensor S is kept; control C is refused because its register is a string; "Colour" draws
  // just a warning. The refused control alone makes the status 1, and the sensor is printed all
  // the same.
  const std::string file = Write("d.json", R"({"ResourceName": "D", "ResourceProbe": {"Type": "coil", "Value": 5},
    "Sensors": [{"Name": "S", "Type": "Regular", "SensorType": "Temperature", "Register": 3, "Condition": "Reg_2 > 1"}],
    "Controls": [{"Name": "C", "ControlType": "Digital", "Register": "5"}],
    "Colour": "red"})");
  run = RunHarness(root_.path(), {"--reg", "2=7", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.output, "result: false")) << run.output;
  EXPECT_TRUE(Has(run.output, "error: Control \"C\": Modbus register value has invalid type")) << run.output;
  EXPECT_TRUE(Has(run.output, "warning: Resource \"D\": unknown (possibly wrong) key: \"Colour\"")) << run.output;
  EXPECT_NE(run.output.find("sensor: name=\"S\" kind=0 register=3 "), std::string::npos) << run.output;
  EXPECT_TRUE(Has(run.output, "read 2: 7")) << run.output;
  // 131077 is 0x20005: the coil table starts at 0x20000 and the probe names coil 5.
  EXPECT_TRUE(Has(run.output, "log: cAmbModbusJsonResource::Initialize: major=0, minor=0, probe_reg=131077 (20005)"))
      << run.output;

  // "2" lacks the "=value" part. Status 2 sets a bad command line apart from status 1 for a bad
  // description.
  EXPECT_EQ(RunHarness(root_.path(), {"--reg", "2", file}).status, 2);
}

TEST_F(Harness, ReadsInventoryRegistersFromALivePeer) {
  if (geteuid() != 0) GTEST_SKIP() << "a server on port 502 needs root";
  modbustest::TablePeer serial;
  root_.Link("/dev/ttymxc1", serial.Device());
  // Spreads parallel runs over host numbers 100 to 229; process 1000 starts from 190, since 1000 %
  // 130 is 90.
  modbustest::TcpPeer peer(root_.path(), 100 + getpid() % 130);
  ASSERT_TRUE(peer.ok()) << "no free 127.0.0.N:502";
  modbus_t* ctx = modbus_new_tcp(peer.Address().c_str(), 502);
  ASSERT_NE(ctx, nullptr);
  modbus_set_slave(ctx, 1);
  ASSERT_EQ(modbus_connect(ctx), 0);
  EXPECT_EQ(modbus_write_register(ctx, 10, 1), 1);
  EXPECT_EQ(modbus_write_register(ctx, 11, 2), 1);
  // The registers are written and this connection is closed before the harness makes its own.
  modbus_close(ctx);
  modbus_free(ctx);

  const std::string file = Write("v.json", R"({"ResourceName": "D", "Inventory": {"ProductInformation":
    {"ProductVersion": {"Format": "V%d.%d", "Expressions": ["Reg_10", "Reg_11"]}}}})");
  const HarnessRun run = RunHarness(root_.path(), {"--tcp", peer.Address(), "--slave", "1", file});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "inventory: ProductVersion=\"V1.2\"")) << run.output;
  // One read for each expression, Reg_10 and Reg_11. Function 3 below is the Modbus call that
  // reads holding registers.
  EXPECT_TRUE(Has(run.output, "reads: 2")) << run.output;
  EXPECT_NE(peer.Output().find("function=3 address=10 "), std::string::npos) << peer.Output();
  EXPECT_NE(peer.Output().find("function=3 address=11 "), std::string::npos) << peer.Output();
}

}  // namespace
