// The control command against a controller on the simulated power unit:
// the outlet switches are digital controls whose relays the board shows.
#include <regex>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

const std::string kBanner = "KTR Command Line Interpreter\n";

class Controls : public BoardFixture {
 protected:
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    const RunResult r = Ambcli(args);
    if (status != nullptr) *status = r.status;
    EXPECT_EQ(r.output.compare(0, kBanner.size(), kBanner), 0) << r.output;
    return r.output.size() >= kBanner.size() ? r.output.substr(kBanner.size()) : r.output;
  }
};

TEST_F(Controls, OutletSwitchShownAndSet) {
  int status = -1;
  // control 4002 600 is outlet 5's switch; its detector is line 276.
  EXPECT_EQ(Run({"control", "4002", "600", "PulseOff"}, &status),
            "client -- DoRpc on saHpiControlSet returned INVALID_DATA (-1010)\n");
  EXPECT_EQ(Run({"control", "4002", "600", "on"}, &status), "Operation completed successfully\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read("/sys/class/gpio/gpio276/value"), "1\n");
  EXPECT_EQ(Run({"control", "4002", "0x258", "manual", "off"}, &status), "Operation completed successfully\n");
  EXPECT_EQ(Read("/sys/class/gpio/gpio276/value"), "0\n");

  const std::string shown = Run({"control", "4002", "600"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_match(shown, std::regex("\nControl\\(4002/600\\)\n  Name:         Outlet 5: Power Control\n"
                                                 "  Type:         DIGITAL\n  Output:       DRY_CONTACT_CLOSURE \\(3\\)\n"
                                                 "  Mode:         Manual\n(  Update count: [0-9]+\n)?"
                                                 "  Oem:          5\n  Default Mode: Manual \\(Read Only\\)\n"
                                                 "  Default Data: OFF\n  Actual state: OFF\n\n[0-9]+ ms\n")))
      << shown;
  // A write-only control: no read, no actual value.
  const std::string reset = Run({"control", "4002", "601"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(reset.find("  Type:         DIGITAL (Write Only)\n"), std::string::npos) << reset;
  EXPECT_EQ(reset.find("Actual"), std::string::npos) << reset;

  const std::string info = Run({"control", "info", "4002", "600"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_match(info, std::regex("Name:           Outlet 5: Power Control\nEntity path:    .*\n"
                                                "Type:           0 Digital\nOutput type:    3 DRY_CONTACT_CLOSURE\n"
                                                "IPDU Outlet:    5\n(Update count:   [0-9]+\n)?Oem:            5\n"
                                                "Default:\n  State:        0 OFF\n  Mode:         Manual \\(Read only\\)\n\n")))
      << info;
  EXPECT_NE(Run({"control", "list", "4002"}).find(
                "Control(4002/200): \"Outlet 1: Power Control\", Type: DIGITAL, Output: DRY_CONTACT_CLOSURE\n"
                "Control(4002/201): \"Outlet 1: Active Energy Reset\", Type: DIGITAL (Write Only), Output: ACTIVATE\n"),
            std::string::npos);
  EXPECT_NE(Run({"control"}).find("Control(4004/2500): \"Outlet 24: Power Control\""), std::string::npos);
}

TEST_F(Controls, NamesDescriptionsAndRefusals) {
  int status = -1;
  EXPECT_EQ(Run({"control", "name", "4002", "600", "Lamp"}, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"control", "info", "4002", "600"}).rfind("Name:           Lamp\n", 0), 0u);
  EXPECT_EQ(Run({"control", "default_name", "4002", "600"}), "Name set to \"Outlet 5: Power Control\"\n");
  EXPECT_EQ(Run({"control", "description", "4002", "600", "desk lamp"}, &status), "");
  EXPECT_EQ(Run({"control", "description", "4002", "600"}), "Description: \"desk lamp\"\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"control", "info", "5", "99"}, 0, "There is no control 99 on the resource 5\n"},
      {{"control", "5", "99"}, 255, "client -- DoRpc on saHpiRdrGetByInstrumentId returned NOT_PRESENT (-1011)\n"},
      {{"control", "foo"}, 255, "client -- resource ID number expected: \"foo\"\n"},
      {{"control", "list", "x"}, 255, "client -- resource ID number expected: \"x\"\n"},
      {{"control", "info"}, 255, "client -- missing resource ID\n"},
      {{"control", "info", "4002"}, 255, "client -- missing control number\n"},
      {{"control", "info", "4002", "z"}, 255, "client -- control number expected: \"z\"\n"},
      {{"control", "name", "4002", "600"}, 255, "client -- missing control name\n"},
      {{"control", "4002", "600", "manual"}, 255, "client -- missing control state\n"},
      {{"control", "4002", "600", "1"}, 255, "client -- expected 'on|off|pulseon|pulseoff' state, got: \"1\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args, &status), c.output) << c.args.back();
    EXPECT_EQ(status, c.status) << c.args.back();
  }
}

}  // namespace
}  // namespace ambcli::test
