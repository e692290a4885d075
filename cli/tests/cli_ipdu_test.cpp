// The ipdu command family against a controller on the simulated power unit:
// views, outlet switching seen on the board's relay detectors, start-up and
// nominal settings, and the all-readings table.
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

// Outlet 5 sits in slot 4 of the first outlet module: its relay detector is
// line 272 + 4 of the module's detector expander.
const std::string kOutlet5Detector = "/sys/class/gpio/gpio276/value";

// Commands go to the running controller through Run or a pseudo-terminal, and their effects are
// read back from files under root_, so a test sees the board's state and the log as well as the
// shell's own answer. Tests that restart the controller must call WaitRestarted before the next
// command, because until then nothing may be serving.
class Ipdu : public BoardFixture {
 protected:
  // The file's text comes back with its newline, so callers compare with "0\n" or "1\n".
  std::string Detector() { return Read(kOutlet5Detector); }
  // Waits until the controller has restarted `count` times in all and serves
  // again.
  bool WaitRestarted(int count) {
    // Kept outside the lambda because the count of the last poll is needed again after the wait.
    int seen = 0;
    amb::testsupport::WaitFor(
        [&] {
          // Each poll reads the whole log afresh, so the count starts from zero again; otherwise
          // the same restart would be added once per poll.
          const std::string log = Read("/ambc.log.err");
          seen = 0;
          // The search goes on one character past the last match, so each occurrence counts once:
          // a log with two "Restarting " lines gives 2.
          for (size_t at = log.find("Restarting "); at != std::string::npos; at = log.find("Restarting ", at + 1)) {
            ++seen;
          }
          // Reaching or passing the count ends the wait, so one restart too many does not run into
          // the timeout; the comparison after the wait is what refuses it.
          return seen >= count;
        },
        kWait);
    // The count must match exactly: with count 1 and two restarts in the log this is false. Only
    // when it matches is the controller's socket waited for, since a logged restart does not yet
    // mean that it serves again.
    return seen == count && amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", kStartSeconds);
  }
};

TEST_F(Ipdu, ViewsAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  // The output is compared whole, including what was printed before a refusal: a phase view keeps
  // its "Getting information" line, and an outlet command first echoes how many words follow the
  // outlet number. Words are taken in either case, so "b" is reported as "B" and "RESET" works.
  // One word more can change the refusal: "on" alone is answered by the branch, while "on now" is
  // an unknown command.
  const Case cases[] = {
      {{"ipdu"}, 0,
       "IPDU Information:\n   Plug Count: 1\n   Phase Count: 3\n   Branch Count: 3\n   Outlet Count: 24\n"
       "   RCM Count: 1\n"},
      {{"ipdu", "plug", "3"}, 255, "client -- Plug number is out of range: \"3\"\n"},
      {{"ipdu", "phase", "4"}, 255,
       "Getting information about plug A phase 4\nclient -- Phase number is out of range:  \"4\"\n"},
      {{"ipdu", "plug", "b"}, 255, "client -- Plug does not exist: \"B\"\n"},
      {{"ipdu", "plug", "x"}, 255, "client -- plug number expected: \"x\"\n"},
      {{"ipdu", "plug", "A", "foo"}, 255, "ambcli -- unknown command \"foo\"\n"},
      {{"ipdu", "phase", "2", "more"}, 255, "Getting information about plug A phase 2\nambcli -- unknown command \"more\"\n"},
      {{"ipdu", "outlet"}, 255, "client -- missing outlet number\n"},
      {{"ipdu", "outlet", "five"}, 255, "client -- outlet number expected: \"five\"\n"},
      {{"ipdu", "outlet", "5", "dim"}, 255, "argc=1, argv=dim\nambcli -- unknown command \"dim\"\n"},
      {{"ipdu", "branch", "1", "on", "now"}, 255, "ambcli -- unknown command \"on\"\n"},
      {{"ipdu", "info", "extra"}, 255, "ambcli -- unknown command \"extra\"\n"},
      {{"ipdu", "branch", "1", "on"}, 255, "Branch 1 does not support inlet relay operations\n"},
      {{"ipdu", "branch", "1", "reset"}, 0, ""},
      {{"ipdu", "plug", "reset"}, 0, ""},
      {{"ipdu", "outlet", "5", "RESET"}, 0, "argc=1, argv=RESET\n"},
  };
  // No row expects -1, so the first row cannot pass on a status that was never filled in.
  int status = -1;
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args, &status), c.output) << c.args.back();
    EXPECT_EQ(status, c.status) << c.args.back();
  }

  // Searching backwards from position 0 can match only at the very start, so this form tests for a
  // prefix.
  EXPECT_EQ(Run({"help", "ipdu"}).rfind("Manages iPDU-specific aspects\nSubcommands include\n", 0), 0u);
  // A phase of plug A with its readings; a branch with its relay inputs.
  const std::string phase = Run({"ipdu", "plug", "a", "PHASE", "2"}, &status);
  EXPECT_EQ(status, 0);
  // Only the two heading lines are fixed here; the readings after them are checked by pattern.
  EXPECT_EQ(phase.rfind("Getting information about plug A phase 2\n"
                        "Plug A, Phase 2:  Resource ID: 4000; Sensor Range: 20 - 27\n",
                        0),
            0u)
      << phase;
  EXPECT_TRUE(std::regex_search(phase, std::regex(": 230 V\n"))) << phase;
  const std::string branch = Run({"ipdu", "branch", "2"}, &status);
  EXPECT_EQ(status, 0);
  // The inlet module's line is optional, and since "." does not match a newline the optional group
  // cannot swallow more than that one line.
  EXPECT_TRUE(std::regex_search(branch, std::regex("^(Inlet Module: .*\n)?Outlet Module: Resource ID: 4003; "
                                                   "Control Range: 35 - 36; Sensor Range: 21 - 30\nPhase: A2\n")))
      << branch;
}

TEST_F(Ipdu, OutletSwitchedOnTheBoardFromTheShellAndThePrompt) {
  // The outlet has to start switched off, or the "1" read after the first command would prove
  // nothing.
  ASSERT_EQ(Detector(), "0\n");
  int status = -1;
  EXPECT_EQ(Run({"ipdu", "outlet", "5", "on"}, &status), "argc=1, argv=on\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Detector(), "1\n");

  const std::string view = Run({"ipdu", "outlet", "5"}, &status);
  EXPECT_EQ(status, 0);
  // The view comes after the switch, so its "Power Control: ON" must agree with the detector read
  // above.
  EXPECT_EQ(view.rfind("argc=0, argv=\n"
                       "Resource ID: 4002; Control Range : 600 - 602; Sensor Range : 610 - 619\n"
                       "Outlet name: Outlet 5\nOutlet Type: C13\nBranch: 1\n"
                       "Outlet 5: Power Control: ON\n"
                       "Outlet 5: Relay Status: Ok\n"
                       "Outlet 5: Voltage RMS: 230 V\n",
                       0),
            0u)
      << view;
  // Looked for anywhere in the view, so the lines between the voltage and the energy may vary.
  EXPECT_NE(view.find("Outlet 5: Active Energy: 0 kW*h\n"), std::string::npos) << view;

  // The terminal turns each newline into "\r\n", which is why the texts expected here differ from
  // those of Run.
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("ipdu outlet 5 OFF");
  // The echo and the next prompt are awaited as one text, so the command has ended before the
  // detector is read. The word is echoed as typed, although "OFF" acts like "off".
  ASSERT_TRUE(cli.Expect("argc=1, argv=OFF\r\nCLI{root}> ")) << cli.output();
  EXPECT_EQ(Detector(), "0\n");
  cli.Send("ipdu outlet 5 on");
  ASSERT_TRUE(cli.Expect("argc=1, argv=on\r\nCLI{root}> ")) << cli.output();
  EXPECT_EQ(Detector(), "1\n");
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0);

  // Names: a further word that starts "instruments" renames the outlet's
  // instruments too.
  EXPECT_EQ(Run({"ipdu", "outlet", "5", "name", "Rack7", "x"}, &status), "argc=3, argv=name\n");
  EXPECT_EQ(Run({"ipdu", "outlet", "5", "name"}, &status), "argc=1, argv=name\nOutlet name: Rack7\n");
  // The "x" of the rename does not begin "instruments", so only the outlet got the new name and
  // control 600 keeps its old one.
  EXPECT_EQ(Run({"control", "info", "4002", "600"}).rfind("Name:           Outlet 5: Power Control\n", 0), 0u);
  // "INSTR" is a beginning of "instruments" in another case, so this time the control's name must
  // change with the outlet's.
  Run({"ipdu", "outlet", "5", "name", "Rack8", "INSTR"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(Run({"control", "info", "4002", "600"}).find("Rack8"), std::string::npos);
}

TEST_F(Ipdu, StartupSequenceAndStates) {
  int status = -1;
  // Each word is an outlet with an optional delay in milliseconds after the colon; the plain "1"
  // gets a delay of 0.
  EXPECT_EQ(Run({"ipdu", "startup", "sequence", "3:500", "1", "2:1500"}, &status), "");
  EXPECT_EQ(status, 0);
  std::string expected = "IPDU Outlet Startup Sequence:\n   3: Delay: 500 ms \n   1: Delay: 0 ms \n   2: Delay: 1500 ms \n";
  // The named outlets come first in the order given, here 3, 1, 2, and the others follow by
  // number. With outlets 4 to 24 added, the list holds all 24.
  for (int o = 4; o <= 24; ++o) expected += "   " + std::to_string(o) + ": Delay: 0 ms \n";
  EXPECT_EQ(Run({"ipdu", "startup", "sequence"}, &status), expected);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(Run({"ipdu", "startup", "outlet", "4", "LAST-KNOWN"}, &status), "");
  EXPECT_EQ(Run({"ipdu", "startup", "outlet", "4"}), "Outlet 4: Initial State: Last Known (2)\n");
  const std::string info = Run({"ipdu", "startup"}, &status);
  EXPECT_EQ(status, 0);
  // The default state may be 0 to 2 only. State 3, "IPDU Defined", is what an outlet without a
  // setting of its own shows, and the refused rows below include an attempt to make it the
  // default.
  EXPECT_TRUE(std::regex_search(info, std::regex("^Default Outlet Initial State: [A-Za-z ]+ \\([0-2]\\)\n"
                                                 "IPDU Outlet Startup Sequence:\n"
                                                 "   3: Delay: 500 ms; Initial State: IPDU Defined \\(3\\)\n")))
      << info;
  EXPECT_NE(info.find("   4: Delay: 0 ms; Initial State: Last Known (2)\n"), std::string::npos) << info;

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  std::vector<std::string> tooMany = {"ipdu", "startup", "sequence"};
  // The refusal names the 65th word, so 64 are let through by this check. Words 25 to 64 already
  // exceed the unit's 24 outlets, yet the answer is about the number of words.
  for (int i = 1; i <= 65; ++i) tooMany.push_back(std::to_string(i));
  // Rows that answer with "DoRpc on" were refused by the call to the controller, the others by the
  // shell while it read the words. The two delays add up to 600001 ms, one more than the bound.
  const Case refused[] = {
      {{"ipdu", "startup", "sequence", "3:"}, "client -- integer delay parameter expected \"3:\"\n"},
      {{"ipdu", "startup", "sequence", ":100"}, "client -- outlet number expected \":100\"\n"},
      // A negative number is refused, not wrapped into a delay of 49 days.
      {{"ipdu", "startup", "sequence", "3:-5"}, "client -- integer delay parameter expected \"3:-5\"\n"},
      {{"ipdu", "startup", "sequence", " -3:0"}, "client -- outlet number expected \" -3:0\"\n"},
      // The delays' sum is bounded (ten minutes).
      {{"ipdu", "startup", "sequence", "1:300000", "2:300001"},
       "client -- DoRpc on ambHpiOutletStartupSequenceSet returned INVALID_PARAMS (-1009)\n"},
      {tooMany, "client -- too many arguments \"65\"\n"},
      {{"ipdu", "startup", "outlet", "4", "maybe"}, "client -- initial state expected: \"maybe\"\n"},
      {{"ipdu", "startup", "default", "ipdu-defined"},
       "client -- DoRpc on ambHpiOutletDefaultInitialStateSet returned INVALID_PARAMS (-1009)\n"},
      {{"ipdu", "startup", "foo"}, "ambcli -- unknown command \"foo\"\n"},
      {{"ipdu", "nominal", "230"}, "client -- missing nominal frequency\n"},
      {{"ipdu", "nominal", "0x", "e"}, "client -- voltage expected: \"0x\"\n"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Run(c.args, &status), c.output) << c.args.back();
    EXPECT_EQ(status, 255) << c.args.back();
  }
  // None of the refused sets may leave a trace, so the sequence must still be the one stored at
  // the start.
  EXPECT_EQ(Run({"ipdu", "startup", "sequence"}), expected);
  // The two delays make exactly 600000 ms, which is still accepted; together with the refused
  // 600001 this pins the bound.
  EXPECT_EQ(Run({"ipdu", "startup", "sequence", "1:300000", "2:300000"}, &status), "");
  EXPECT_EQ(status, 0);
}

TEST_F(Ipdu, NominalValuesEachWithItsOwnDefault) {
  int status = -1;
  EXPECT_EQ(Run({"ipdu", "nominal"}, &status), "Voltage: 230 V (Default: 230 V)\nFrequency: 50 Hz (Default: 50 Hz)\n");
  // A set restarts the controller only when the stored values change; the
  // run ends without closing its session then, and closes it otherwise.
  // The unit's own values are stored on the first set (nothing was stored).
  struct Step {
    std::vector<std::string> values;
    bool restarts;
  };
  // Each pair is sent twice, so the second set finds its values already stored. The expected
  // totals of restarts after the steps are 1, 1, 2, 2, 3, 3.
  const Step steps[] = {{{"230", "50"}, true}, {{"230", "50"}, false}, {{"220", "60"}, true},
                        {{"220", "60"}, false}, {{"0", "0"}, true},   {{"0", "0"}, false}};
  // A running total, because the log keeps the lines of all earlier restarts.
  int restarts = 0;
  for (const Step& step : steps) {
    const std::string line = step.values[0] + " " + step.values[1];
    EXPECT_EQ(Run({"ipdu", "nominal", step.values[0], step.values[1]}, &status), "") << line;
    EXPECT_EQ(status, 0) << line;
    if (step.restarts) ++restarts;
    // Fatal on failure, since the following commands need a controller that serves. For a step
    // without a restart the total is already reached, so the first poll ends the wait.
    ASSERT_TRUE(WaitRestarted(restarts)) << line;
    EXPECT_EQ(Run({"session"}, &status), "") << line;  // no session left behind
  }
  // The last steps stored "0" for both values, and the view is back at the unit's own 230 V and 50
  // Hz.
  EXPECT_EQ(Run({"ipdu", "nominal"}), "Voltage: 230 V (Default: 230 V)\nFrequency: 50 Hz (Default: 50 Hz)\n");

  // The interactive shell goes on after a set that changed nothing.
  EXPECT_EQ(Run({"ipdu", "nominal", "220", "60"}, &status), "");
  ASSERT_TRUE(WaitRestarted(++restarts));
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> "));
  // These are the values stored just before, so no restart follows and the prompt must come back
  // in the same session.
  cli.Send("ipdu nominal 220 60");
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0) << cli.output();
  // The set values changed while the defaults beside them stayed, so the two are kept apart.
  EXPECT_EQ(Run({"ipdu", "nominal"}), "Voltage: 220 V (Default: 230 V)\nFrequency: 60 Hz (Default: 50 Hz)\n");
}

// Branch 1 without its circuit breaker has no voltage-detector sensor
// (position 7 of the outlet-module part) although a later sensor of its
// range exists; branches 2 and 3 have it.
class IpduWithoutFirstBreaker : public Ipdu {
 protected:
  // The changed board has to be in place before the controller starts, so that it comes up with
  // the sensors of this variant.
  void BeforeStart() override {
    // Branch 1: metered, with breaker -> metered only.
    ASSERT_TRUE(amb::testsupport::BuildStandardBoardVariant(root_, "01 88 00 C0 10", "01 88 00 80 10"));
  }
};

TEST_F(IpduWithoutFirstBreaker, LaterRowsShowASensorTheFirstRowLacks) {
  int status = -1;
  const std::string all = Run({"ipdu", "all"}, &status);
  EXPECT_EQ(status, 0);
  std::smatch m;
  // Each group stops at the end of its line, so a match cannot run into the next branch's row. The
  // pattern also needs the rows of branches 1 and 2 to be neighbours.
  ASSERT_TRUE(std::regex_search(all, m, std::regex("\n 1: A1  \\|([^\n]*)\n 2: A2  \\|([^\n]*)\n"))) << all;
  // The match only points into the text of `all`, so that string has to outlive it; the two rows
  // are copied out for the checks.
  const std::string first = m[1], second = m[2];
  // The first row must not show a state borrowed from another branch, and the second row must
  // still have the column although the first has nothing to put there.
  EXPECT_EQ(first.find("Ok"), std::string::npos) << all;
  // The detector's cell sits between the energy and the peak current.
  EXPECT_TRUE(std::regex_search(second, std::regex("kW\\*h +\\| Ok +\\| [0-9.]+ A"))) << all;
  EXPECT_NE(all.find("Outlets:\n"), std::string::npos);
  EXPECT_NE(all.find("\nRCMs:\n1: 5.3 mA\n\n"), std::string::npos) << all;
}

}  // namespace
}  // namespace ambcli::test
