// The group command against a controller on the simulated power unit:
// members, an asynchronous assignment followed from another process, and
// thresholds set on all sensors of a group.
#include <regex>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

// Drives the group command as a user would, each Run being a new ambcli process against the
// controller that BoardFixture started. What one Run changes is visible to the next because the
// controller holds the groups, not the process. Steps within a test depend on their order, since
// indexes and listings follow from earlier edits. Each test starts with a fresh board and no
// groups.
class Groups : public BoardFixture {};

TEST_F(Groups, MembersListingAndRefusals) {
  int status = -1;
  EXPECT_EQ(Run({"group"}, &status), "No groups currently exist\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"group", "show", "lab"}, &status),
            "client -- DoRpc on ambHpiGroupGet returned NOT_PRESENT (-1011)\n");
  EXPECT_EQ(Run({"group", "create", "lab"}), "Group 'lab' has been successfully created.\n");
  // With no subcommand, a group name shows that group, and its case does not matter. An empty
  // group does not count as an outlet group.
  EXPECT_EQ(Run({"group", "Lab"}), "0: lab: Not an outlet group\n\n");
  // The outlet form is turned into a control number: outlet 7 becomes 800, just as control 200 is
  // listed as outlet 1 below.
  EXPECT_EQ(Run({"group", "control", "add", "lab", "outlet", "7", "500"}),
            "Outlet 7 (control 4002/800) has been added to group lab\n");
  // Index 0 puts this control in front, so outlet 7 moves to index 1 in the listing.
  EXPECT_EQ(Run({"group", "control", "insert", "lab", "0", "4002", "200", "0"}),
            "Control 4002/200 has been added to group lab\n");
  // Control 201 belongs to outlet 1 too, but it is the energy reset, not the power control.
  EXPECT_EQ(Run({"group", "control", "add", "lab", "4002", "201", "10"}),
            "Control 4002/201 has been added to group lab\n");
  EXPECT_EQ(Run({"group", "sensor", "add", "lab", "4002", "212"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"group", "sensor", "insert", "lab", "0", "4002", "312"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"group", "show", "LAB"}, &status),
            "0: lab: Not an outlet group\n  Controls:\n"
            "    0: IPDU outlet 1, delay 0, name: Outlet 1: Power Control\n"
            "    1: IPDU outlet 7, delay 500, name: Outlet 7: Power Control\n"
            "    2: IPDU outlet 1, delay 10, name: Outlet 1: Active Energy Reset\n"
            "  Sensors:\n"
            "    0: resource 4002, sensor 312, name: Outlet 2: Voltage RMS\n"
            "    1: resource 4002, sensor 212, name: Outlet 1: Voltage RMS\n\n");
  EXPECT_EQ(status, 0);
  // Controls can be deleted by index or by outlet, and sensors by index or by resource and number.
  // Index 2 is the energy reset; deleting sensor index 0 removes 312 and leaves 212 for the last
  // form.
  EXPECT_EQ(Run({"group", "control", "delete", "lab", "2"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"group", "control", "delete", "lab", "outlet", "1"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"group", "sensor", "delete", "lab", "0"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"group", "sensor", "delete", "lab", "4002", "212"}), "Operation completed successfully\n");
  // With only a power control left, the same group is now listed as an outlet group.
  EXPECT_EQ(Run({"group", "list"}),
            "0: lab: Outlet group\n  Controls:\n    0: IPDU outlet 7, delay 500, name: Outlet 7: Power Control\n\n");

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // The group lab still exists while these run, so each refusal comes from the words after it and
  // not from an unknown group. The cases change nothing, hence their order is free.
  const Case refused[] = {
      {{"group", "show", "nosuch"}, "client -- unknown group name:  \"nosuch\"\n"},
      {{"group", "create"}, "client -- missing group name\n"},
      {{"group", "control"}, "client -- subcommand is expected for the command: \"group control\"\n"},
      {{"group", "sensor"}, "client -- subcommand expected for the command: \"group sensor\"\n"},
      {{"group", "control", "foo"}, "ambcli -- unknown command \"foo\"\n"},
      {{"group", "sensor", "foo", "lab"}, "client -- illegal sensor aggregate operation: \"foo\"\n"},
      {{"group", "control", "delete", "lab", "abc"}, "client -- control index number expected: \"abc\"\n"},
      {{"group", "control", "delete", "lab"}, "client -- missing control index\n"},
      {{"group", "control", "add", "lab", "outlet", "7"}, "client -- missing delay in ms\n"},
      {{"group", "control", "add", "lab", "4002", "x", "5"}, "client -- control number expected: \"x\"\n"},
      {{"group", "control", "insert", "lab", "i"}, "client -- index expected: \"i\"\n"},
      {{"group", "control", "setstate", "lab"},
       "client -- control state or mode is expected for the command: \"group control setstate\"\n"},
      {{"group", "control", "setstate", "lab", "manual"}, "client -- missing state value\n"},
      {{"group", "control", "setstate", "lab", "on", "now"}, "client -- invalid option: \"now\"\n"},
      {{"group", "control", "setstate", "lab", "on", "asyn", "x"}, "client -- too many options: \"x\"\n"},
      {{"group", "control", "setstate", "lab", "bright"},
       "client -- number for control state expected, got: \"bright\"\n"},
      {{"group", "control", "setvalue", "lab", "ten"}, "client -- number expected for control reading: \"ten\"\n"},
      {{"group", "sensor", "threshold", "lab"}, "client -- 'set' keyword expected: \"lab\"\n"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Run(c.args, &status), c.output) << c.args[1] << " " << c.args.back();
    EXPECT_EQ(status, 255) << c.args.back();
  }
  EXPECT_EQ(Run({"group", "sensor", "threshold", "set", "lab", "ucr"}), "client -- missing threshold value\n");
  EXPECT_EQ(Run({"group", "delete", "lab"}), "Group 'lab' has been deleted.\n");
  // Comparing rfind from position 0 with 0 is a prefix test, so the list of subcommands may grow
  // without breaking it.
  EXPECT_EQ(Run({"help", "group"}).rfind("Manages groups of controls and sensors\nSubcommands include\n", 0), 0u);
}

TEST_F(Groups, AsynchronousAssignmentFollowedFromAnotherProcess) {
  Run({"group", "create", "g"});
  // Eight outlets with a delay of 1000 ms each stretch the assignment over several seconds, long
  // enough for other processes to catch it halfway.
  for (int o = 1; o <= 8; ++o) Run({"group", "control", "add", "g", "outlet", std::to_string(o), "1000"});
  // The assignment runs for the session that started it: the login stays.
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("group control setstate g on asyn");
  // The prompt must return right after the command, while the outlets are still being switched.
  ASSERT_TRUE(cli.Expect("Operation completed successfully\r\nCLI{root}> ")) << cli.output();
  std::string progress;
  int status = -1;
  // Each round starts a process and then sleeps 50 ms, which has to stay well below the one-second
  // step or the state "3 out of 8" could be missed. If it never shows, the comparison after the
  // loop fails with the last text.
  for (int i = 0; i < 200; ++i) {
    progress = Run({"group", "progress", "g"}, &status);
    if (progress.find("(3 out of 8)") != std::string::npos) break;
    usleep(50000);
  }
  // 3 of 8 is 37.5%, printed without the fraction.
  EXPECT_EQ(progress, "Asynchronous operation for the group 'g': in progress, 37% (3 out of 8)\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read("/sys/class/gpio/gpio272/value"), "1\n");  // outlet 1 is on
  // The cancel comes from a process other than the session that started the assignment.
  EXPECT_EQ(Run({"group", "cancel", "g"}), "Asynchronous operation for the group 'g' has been cancelled.\n");
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0);
}

// Sets thresholds through the group and reads them back with the sensor command, once from 312 and
// once from 212, to show that both members were reached. The FLOAT64 type and the fraction must
// survive the way there and back.
TEST_F(Groups, ThresholdsKeepEveryDigitAndTheirType) {
  Run({"group", "create", "v"});
  Run({"group", "sensor", "add", "v", "4002", "212"});
  Run({"group", "sensor", "add", "v", "4002", "312"});
  int status = -1;
  // Each threshold set prints one newline, so the command with three settings below prints three.
  EXPECT_EQ(Run({"group", "sensor", "threshold", "set", "v", "ucr", "253.3"}, &status), "\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"sensor", "threshold", "4002", "312", "ucr"}),
            "      Upper Critical -- type: FLOAT64; value: 253.300000\n");
  // One command takes several settings, handled in order, and UMJ and umj name the same threshold:
  // it is set to 250 and then disabled.
  EXPECT_EQ(Run({"group", "sensor", "threshold", "set", "v", "UMJ", "250", "umj", "disable", "lcr", "190.25"}, &status),
            "\n\n\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"sensor", "threshold", "4002", "212", "lcr"}),
            "      Lower Critical -- type: FLOAT64; value: 190.250000\n");
  // Only the type is compared, since the average depends on what the simulated sensors read.
  EXPECT_EQ(Run({"group", "sensor", "AVERAGE", "v"}, &status).rfind("FLOAT64: ", 0), 0u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"group", "sensor", "and", "v"}), "Aggregated event state: 0x0000\n");
}

}  // namespace
}  // namespace ambcli::test
