// The resource, device, discover, drivers and modbus commands against a
// controller on the simulated board: its resources (the board device 3000,
// the 1-Wire sensor module 1000, the power modules 40xx), its identity
// texts and its Modbus interfaces.
#include <regex>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

class ResourceCommands : public BoardFixture {};

TEST_F(ResourceCommands, ResourcesAndTheirSettings) {
  const std::string list = Run({"resource", "list", "extra"});
  EXPECT_EQ(list.find("(0): \"Managed Sensors\", Capabilities: {S|RDR|INV|RES}\n"
                      "(1000): \"Sensor Module 123456\", Capabilities: {S|RDR|INV|CNT|RES}\n"),
            0u)
      << list;
  EXPECT_NE(list.find("\n(3000): \"MCB\", Capabilities: {S|RDR|INV|CNT|RES}\n"), std::string::npos) << list;
  EXPECT_EQ(Run({"resource"}), list);
  // The 1-Wire modules keep their resource ids: the first is 1000.
  EXPECT_EQ(Run({"resource", "persistent", "foo"}).find("1000: \"1-wire Sensor 123456\"\n"), 0u);
  RunCases({
      {{"resource", "name", "3000", "Main board"}, ""},
      {{"resource", "severity", "3000", "INFO"}, ""},
      {{"RESOURCE", "SHOW", "0xBB8"},
       "Resource Id: 3000\nEntity: {0xe0,0}\nCapabilities: SENSOR|RDR|INVENTORY_DATA|CONTROL|RESOURCE\n"
       "Power State: On\nResource Severity: INFORMATIONAL\nResource Name (Tag): \"Main board\"\n"
       "Resource Failed: False\nInstrument counts: sensors: 9, controls: 4, inventory: 1\n\n"},
      {{"resource", "description", "3000", "in rack 7"}, ""},
      {{"resource", "description", "3000"}, "Description: \"in rack 7\"\n"},
      {{"resource", "power", "3000"}, "Power State: On\n"},
      {{"resource", "abc"}, "client -- resource ID expected: \"abc\"\n", 255},
      {{"resource", "severity", "4", "informational"}, "client -- illegal severity: \"informational\"\n", 255},
      {{"resource", "severity", "4"}, "client -- missing resource severity\n", 255},
      {{"resource", "power", "3000", "half"}, "client -- illegal power state: \"half\"\n", 255},
      {{"resource", "description", "x"}, "client -- resource ID number expected: \"x\"\n", 255},
      {{"resource", "77"}, "client -- DoRpc on saHpiRptEntryGetByResourceId returned NOT_PRESENT (-1011)\n", 255},
  });
}

TEST_F(ResourceCommands, DeviceIdentity) {
  RunCases({
      {{"device", "asset_tag", "Rack 7"}, ""},
      {{"device", "asset"}, "Asset Tag: Rack 7\n"},
      {{"device", "date", "2024-05-01"}, "client -- missing time\n", 255},
      {{"device", "foo"}, "ambcli -- unknown command \"foo\"\n", 255},
      {{"device", "model"}, "Device Model: QP-3032-16\n"},
  });
  // The firmware version's build date joins its line; the simulated board
  // has no image version (the command then fails, after the lines).
  int status = 0;
  const std::string version = Run({"device", "version"}, &status);
  EXPECT_TRUE(std::regex_match(version, std::regex("Hardware version: A2\nFirmware version: [^\n]+ Build date/time: "
                                                   "[^\n]+\nclient -- DoRpc on ambHpiGetFirmwareImageVersion[^\n]+\n")))
      << version;
  EXPECT_EQ(status, 255);
  // The listing goes on past failed items and ends well.
  const std::string all = Run({"device"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(all.find("Serial Number: QP24060042\nCurrent Time: "), std::string::npos) << all;
  EXPECT_NE(all.find("Asset Tag: Rack 7\nLocation: \nDescription: \n"), std::string::npos) << all;
}

TEST_F(ResourceCommands, DiscoveryDriversAndModbusInterfaces) {
  RunCases({
      {{"discover"}, ""},
      {{"discover", "modbus"}, "client -- missing Address\n", 255},
      {{"discover", "GPIO", "1"}, "client -- DoRpc on ambHpiDiscoverAt returned UNSUPPORTED_API (-1002)\n", 255},
      {{"discover", "nosuch", "1"}, "client -- DoRpc on ambHpiDiscoverAt returned NOT_PRESENT (-1011)\n", 255},
      {{"drivers"}, "client -- Subsystem name expected \"\"\n", 255},
      {{"modbus", "2"}, "Interface 2: 19200:E:8:1\n"},
      {{"modbus", "two"}, "client -- Interface number expected: \"two\"\n", 255},
      {{"modbus", "1", "2", "3", "4"},
       "client -- expecting an index, an index and attribute string, or 3 attribute strings for the command "
       "\"modbus_serial_parameters\"\n",
       255},
      // The second text is refused: the first interface is set, the third not.
      {{"modbus", "9600:N:8:1", "bad", "38400:O:8:1"},
       "client -- DoRpc on ambModbusSerialAttributesSet returned INVALID_PARAMS (-1009)\n", 255},
      {{"modbus_parameters", "1"}, "Interface 1: 9600:N:8:1\n"},
      {{"modbus", "3"}, "Interface 3: 19200:E:8:1\n"},
      {{"modbus", "TCP", "10.0.0.5"}, ""},
      {{"modbus", "0x8"}, "TCP Interface (8): 10.0.0.5\n"},
  });
  const std::string listing = Run({"modbus"});
  EXPECT_TRUE(std::regex_match(listing, std::regex("Modbus Parameters:\nInterface 1: 9600:N:8:1\n"
                                                   "Interface 2: 19200:E:8:1\nInterface 3: 19200:E:8:1\n"
                                                   "TCP Interface \\(8\\): 10.0.0.5\n(TCP Interface [^\n]+\n)*")))
      << listing;
  // Each driver name in quotes, or the controller's refusal.
  int status = -1;
  const std::string drivers = Run({"drivers", "modbus"}, &status);
  EXPECT_TRUE(status == 0 ? std::regex_match(drivers, std::regex("(\"[^\"\n]+\"\n)+"))
                          : std::regex_match(drivers, std::regex("client -- DoRpc on ambHpiSupportedDriverListGet "
                                                                 "returned [A-Z_]+ \\(-10\\d\\d\\)\n")))
      << drivers;
}

}  // namespace
}  // namespace ambcli::test
