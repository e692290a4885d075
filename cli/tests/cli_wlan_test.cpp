// The wlan command against a controller whose wireless LAN is off (outside
// the board's sandbox it never is on): its help, the state view, and which
// words call the controller and how their failures read. The WLAN on and
// connected is driven through the sandbox (controller/system/tests).
#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

class WlanCommand : public BoardFixture {};

TEST_F(WlanCommand, OffAndMissingWords) {
  RunCases({
      {{"wlan"}, "WLAN state: Disabled\n"},
      {{"wlan", "STATUS"}, "WLAN state: Disabled\n"},
      {{"wlan", "scan"}, "client -- DoRpc on ambHpiWlanScanRequest returned INVALID_STATE (-1022)\n", 255},
      // The list stops at the first failure: only its heading.
      {{"wlan", "list"}, "Stored Network List:\n"},
      {{"wlan", "info", "Office"},
       "client -- DoRpc on ambHpiWlanStoredInfoGet returned INVALID_STATE (-1022)\n",
       255},
      {{"wlan", "connect", "Office", "officepass1"},
       "client -- DoRpc on ambHpiWlanSsidAddConnect returned INVALID_STATE (-1022)\n", 255},
      {{"wlan", "enable", "Office"},
       "client -- DoRpc on ambHpiWlanSsidEnableSet returned INVALID_STATE (-1022)\n",
       255},
      {{"wlan", "info"}, "client -- missing SSID\n", 255},
      {{"wlan", "add"}, "client -- missing SSID\n", 255},
      {{"wlan", "connect"}, "client -- missing SSID\n", 255},
      {{"wlan", "remove"}, "client -- missing SSID\n", 255},
      {{"wlan", "bogus"}, "ambcli -- unknown command \"bogus\"\n", 255},
  });
}

TEST_F(WlanCommand, Help) {
  EXPECT_EQ(Run({"help", "wlan"}),
            "Manages wireless LAN configuration information\n"
            "Subcommands include\n"
            "  [status] - reports the current state of WLAN subsystem\n\t and the currently connected SSID\n"
            "  enable - enables the WLAN subsystem on the device\n"
            "  disable - disables the WLAN subsystem on the device\n"
            "  scan - scans for wireless networks in the vicinity\n\t and shows the results\n"
            "  list - shows the list of known networks\n"
            "  info <ssid> - shows information about the specified\n\t SSID from the stored list of known networks\n"
            "  enable <ssid> - enables a network specified by the SSID parameter\n\t in the list of known networks\n"
            "  disable <ssid> - disables a network specified by the SSID parameter\n\t in the list of known networks\n"
            "  (add | connect) <ssid> <psk> - adds a network specified by the SSID\n\t parameter to the list of known "
            "networks and connects to it\n\t using the second parameter as a password\n"
            "  remove <ssid> - removes a network specified by the SSID parameter\n\t from the list of known networks\n");
}

}  // namespace
}  // namespace ambcli::test
