// The sensor command family against a controller on the simulated board:
// the board device's temperature (an hwmon file the test writes), its 12 V
// monitor and status sensors, managed sensors, user types and the sensor
// data log with its export through the board's copy tools.
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

namespace fs = std::filesystem;

// The board device and its sensors (see the GPIO subsystem).
const std::string kBoard = "3000";
// The numbers are kept as text because they go into argument lists as typed. The expected outputs
// below spell them out again, as in "Sensor(3000/1)", so a change here needs the same change
// there.
const std::string kTemperature = "1";
const std::string kTwelveVolts = "2";
const std::string kUsbStatus = "4";

// The tests set the board temperature by rewriting the hwmon file under the test's own root. The
// value is in thousandths of a degree, so 66000 stands for 66.0 degrees.
class Sensors : public BoardFixture {
 protected:
  // Millidegrees of the board's temperature sensor.
  void SetTemperature(int milli) { tempRoot_.Write("/sys/class/hwmon/hwmon0/temp1_input", std::to_string(milli) + "\n"); }
};

TEST_F(Sensors, ReadingsAndStatesAsTheBoardGivesThem) {
  SetTemperature(23456);  // the board's step is 0.1: one decimal shown
  // No program exits with -1, so a run that failed to store its status could not pass the checks
  // for 0 or 255.
  int status = -1;
  // 23456 is 23.456 degrees, which the 0.1 step turns into 23.5 in the output.
  EXPECT_EQ(Run({"sensor", "data", kBoard, kTemperature}, &status),
            "Sensor(3000/1): \"MCB Temperature\" Type: Temperature\nReading: type: FLOAT64; value: 23.5\n"
            "State: 0x0000\n");
  EXPECT_EQ(status, 0);
  SetTemperature(66000);  // above the upper major threshold (65)
  // The capital letters and the hexadecimal number are deliberate: both spellings must reach the
  // same command and the same sensor as "data" and "1" above.
  EXPECT_EQ(Run({"sensor", "DATA", kBoard, "0x1"}),
            "Sensor(3000/1): \"MCB Temperature\" Type: Temperature\nReading: type: FLOAT64; value: 66.0\n"
            "State: Upper Major Threshold (0x0010)\n");

  // A discrete sensor has no reading line; a failed reading in the "all"
  // form is reported and the walk goes on.
  const std::string all = Run({"sensor", "data", kBoard, "ALL"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(all.find("Sensor(3000/4): \"USB1 Power Status\" Type: Operational State\nState: OK (0x0001)\n\n"),
            std::string::npos)
      << all;
  // The match runs on into "Sensor(3000/4)", which proves that the next sensor follows the failed
  // one directly. The whole command still ends with status 0, as checked above.
  EXPECT_NE(all.find("Sensor(3000/3): \"Reboot Reason\" Type: Reboot Reason\nclient -- DoRpc on "
                     "saHpiSensorReadingGet returned INVALID_DATA (-1010)\n\nSensor(3000/4)"),
            std::string::npos)
      << all;

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // Words the client cannot use end with status 255 and one line of output. An unknown subcommand
  // is reported under "ambcli --", the bad or missing parameters under "client --".
  const Case refused[] = {
      {{"sensor", "data"}, "client -- expected parameters for the command \"sensor data\"\n"},
      {{"sensor", "data", kBoard, "some"}, "client -- sensor number expected: \"some\"\n"},
      {{"sensor", "data", "x", "1"}, "client -- resource ID number expected: \"x\"\n"},
      {{"sensor", "threshold"}, "client -- Subcommand or parameters expected for the command \"sensor threshold\"\n"},
      {{"sensor", "threshold", kBoard, kTemperature, "xyz"},
       "client -- incorrect threshold type (expected 'ucr', 'umj', 'umn', 'lcr', 'lmj', 'lmn') \"xyz\"\n"},
      {{"sensor", "offset", kBoard, kTemperature, "abc"}, "client -- real number expected: \"abc\"\n"},
      {{"sensor", "frob"}, "ambcli -- unknown command \"frob\"\n"},
  };
  for (const Case& c : refused) {
    // The last argument labels a failure, so a case must have at least one argument: back() on an
    // empty vector is undefined.
    EXPECT_EQ(Run(c.args, &status), c.output) << c.args.back();
    EXPECT_EQ(status, 255) << c.args.back();
  }
}

TEST_F(Sensors, ListingsAndInfo) {
  int status = -1;
  const std::string list = Run({"sensor", "list", kBoard}, &status);
  EXPECT_EQ(status, 0);
  // regex_match has to cover the whole listing, so a stray line anywhere fails the test. Sensors 1
  // and 2 must come first, followed by at least one more. Since '.' does not match a newline, each
  // repetition takes exactly one line. The time in the last line varies and is matched only as
  // digits.
  EXPECT_TRUE(std::regex_match(list, std::regex("Sensor\\(3000/1\\) \"MCB Temperature\" Type: Temperature\n"
                                                "Sensor\\(3000/2\\) \"MCB 12V\" Type: Voltage\n"
                                                "(Sensor\\(3000/[0-9]+\\) .*\n)+Stop old: [0-9]+ ms\n")))
      << list;
  const std::string info = Run({"sensor", "info", kBoard, kTwelveVolts}, &status);
  EXPECT_EQ(status, 0);
  // Each fragment is looked up on its own, so the test fixes the wording of these lines but
  // neither their order nor what else the command prints.
  for (const char* line : {"Name:           MCB 12V\n", "Event Category: 1 Threshold events\n",
                           "  Units:        V (Volts)\n", "  Range:        0x18 (MIN, MAX)\n    MIN:        (FLOAT64) "
                           "0.000000\n    MAX:        (FLOAT64) 36.000000\n",
                           "Resolution: 0.100000\n"}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << info;
  }
  // A sensor that does not exist is reported as plain text with status 0, unlike a word that is
  // not a number, which gives 255.
  EXPECT_EQ(Run({"sensor", "info", kBoard, "99"}, &status), "There is no the sensor 99 on the resource 3000\n");
  EXPECT_EQ(status, 0);
}

TEST_F(Sensors, ThresholdsShowAndCategoryRefusal) {
  int status = -1;
  // The filters are given as "phy" then "ucr", yet the upper critical line comes first: the order
  // of the output does not follow the order of the words. A threshold without a value is still
  // listed, as "Not set".
  EXPECT_EQ(Run({"sensor", "threshold", kBoard, kTwelveVolts, "phy", "ucr"}, &status),
            "      Upper Critical -- type: FLOAT64; value: 13.800000\n Positive Hysteresis -- Not set\n");
  EXPECT_EQ(status, 0);
  // The word "get" may be written or left out, and threshold names are taken in capitals too.
  EXPECT_EQ(Run({"sensor", "threshold", "get", kBoard, kTwelveVolts, "LMN"}), "         Lower Minor -- Not set\n");

  // A status sensor made a generic-state sensor takes no thresholds, and
  // nothing is sent.
  EXPECT_EQ(Run({"sensor", "type", kBoard, kUsbStatus, "258", "3"}, &status), "");
  EXPECT_EQ(status, 0);
  // This refusal depends on the type command just before it, which changed the sensor's category.
  // The message names the new category.
  EXPECT_EQ(Run({"sensor", "threshold", "set", kBoard, kUsbStatus, "ucr", "50"}, &status),
            "client -- sensor category is not threshold: \"Generic state events\"\n");
  EXPECT_EQ(status, 255);
  EXPECT_EQ(Run({"sensor", "threshold", "set", kBoard, kTwelveVolts, "ucr"}), "client -- missing threshold value\n");
  // The whole word must be a number. Reading "1,5" only up to the comma would set the threshold to
  // 1 without a word of warning.
  EXPECT_EQ(Run({"sensor", "threshold", "set", kBoard, kTwelveVolts, "ucr", "1,5"}),
            "client -- threshold value expected as a number: \"1,5\"\n");
}

// 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold; passing through one
// would give 16777216. The second write also shows that an offset replaces the earlier one: adding
// -0.5 to it would not read back as -0.500000.
TEST_F(Sensors, OffsetKeepsEveryDigitOfAnInteger) {
  int status = -1;
  EXPECT_EQ(Run({"sensor", "offset", kBoard, kTemperature, "16777217"}, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"sensor", "offset", kBoard, kTemperature}), "Offset: 16777217.000000\n");
  EXPECT_EQ(Run({"sensor", "offset", kBoard, kTemperature, "-0.5"}), "");
  EXPECT_EQ(Run({"sensor", "offset", kBoard, kTemperature}), "Offset: -0.500000\n");
}

TEST_F(Sensors, UserTypes) {
  int status = -1;
  // After the type name come pairs of state name and severity, numbered from 0 in the order given.
  // Severity words are accepted in either case, here "ok" and "MJR".
  const std::string added = Run({"sensor", "usertype", "add", "door-state", "closed", "ok", "open", "MJR"}, &status);
  EXPECT_EQ(status, 0);
  std::smatch m;
  // The code is not known beforehand, so it is taken from the reply. The match must succeed before
  // m[1] and m[2] mean anything, hence ASSERT. They point into "added", which has to outlive them.
  ASSERT_TRUE(std::regex_match(added, m, std::regex("New user type \"door-state\" has been added with code "
                                                    "([0-9]+)\\(0x([0-9A-F]+)\\)\n")))
      << added;
  // Both spellings in the reply, decimal and hexadecimal, must be the same code.
  EXPECT_EQ(std::stoul(m[1].str()), std::stoul(m[2].str(), nullptr, 16));
  const std::string shown = "\n    " + m[1].str() + "(0x" + m[2].str() +
                            "): door-state\n        State 0: closed (OK)\n        State 1: open (MAJOR)\n\n";
  EXPECT_EQ(Run({"sensor", "usertype", "info", "door-state"}, &status), shown);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"sensor", "usertype", "info", m[1].str()}), shown);
  // Without a subcommand all types are listed, so the entry is searched for inside the text,
  // leaving out its leading newline.
  EXPECT_NE(Run({"sensor", "usertype"}).find(shown.substr(1)), std::string::npos);

  // A change gives the type three states; the name form is taken when the
  // word is no code.
  EXPECT_EQ(Run({"sensor", "usertype", "update", "door-state", "shut", "ok", "ajar", "mnr", "open", "2"}, &status), "");
  EXPECT_EQ(status, 0);
  // The severity of "open" was given as the number 2 and is shown as MINOR. The empty line after
  // it shows that state 2 is the last one.
  EXPECT_NE(Run({"sensor", "usertype", "info", "door-state"}).find("        State 2: open (MINOR)\n\n"),
            std::string::npos);

  struct Case {
    std::vector<std::string> words;
    std::string output;
  };
  const Case refused[] = {
      {{"add", "door-state", "closed"}, "client -- missing Severity\n"},
      {{"add", "door-state", "closed", "bad"}, "client -- severity expected: \"bad\"\n"},
      {{"add"}, "client -- missing Type Name\n"},
      {{"foo"}, "ambcli -- unknown command \"foo\"\n"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> args = {"sensor", "usertype"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Run(args, &status), c.output) << c.words[0];
    EXPECT_EQ(status, 255);
  }
  // State names travel as two texts of 255 characters: longer ones are cut
  // at 510.
  EXPECT_EQ(Run({"sensor", "usertype", "add", "long", std::string(600, 'x'), "ok"}, &status).find("New user type"), 0u);
  // The text before and after the x's pins the length: with 509 or 511 of them kept, the search
  // would fail.
  EXPECT_NE(Run({"sensor", "usertype", "info", "long"}).find("State 0: " + std::string(510, 'x') + " (OK)\n"),
            std::string::npos);

  EXPECT_EQ(Run({"sensor", "usertype", "delete", "door-state"}, &status), "");
  EXPECT_EQ(status, 0);
  // "door-state" is no code, so the lookup goes by name, and the error names that call.
  EXPECT_EQ(Run({"sensor", "usertype", "info", "door-state"}, &status),
            "client -- DoRpc on ambHpiSensorUserTypeInfoGetByName returned NOT_PRESENT (-1011)\n");
  EXPECT_EQ(status, 255);
}

TEST_F(Sensors, LogSettingsAndListing) {
  int status = -1;
  // Zero, a negative number and a number with trailing letters are all refused; the last would
  // pass if only the leading digits were read.
  for (const char* bad : {"0", "-5", "1x"}) {
    EXPECT_EQ(Run({"sensor", "log", "period", bad}, &status),
              std::string("client -- positive integer number expected: \"") + bad + "\"\n");
    EXPECT_EQ(status, 255);
  }
  // 0x3c is 3 * 16 + 12 = 60, read back in decimal on the next line.
  EXPECT_EQ(Run({"sensor", "log", "period", "0x3c"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"sensor", "log", "period"}), "Sensor log accumulation period: 60 seconds\n");
  EXPECT_EQ(Run({"sensor", "log", "disable"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"sensor", "log", "status"}), "Sensor log Disabled\n");
  EXPECT_EQ(Run({"sensor", "log"}, &status), "client -- missing parameters for the command \"sensor log\"\n");
  EXPECT_EQ(status, 255);

  // The board temperature, managed, in one-second records.
  EXPECT_EQ(Run({"sensor", "manage", kBoard, kTemperature}),
            "Sensor 1 on resource 3000 is now managed as sensor 1 on resource 0\n");
  // A new period counts from the next start of the log.
  EXPECT_EQ(Run({"sensor", "log", "period", "1"}), "Operation completed successfully\n");
  // The log was disabled above, so this is a real start and the one-second period set just before
  // takes effect.
  EXPECT_EQ(Run({"sensor", "log", "enable"}), "Operation completed successfully\n");
  std::string listing;
  // Each poll stores its output in "listing", so the checks below look at the very text that ended
  // the wait. It ends when a row with state 0x0000 appears, or when kWait runs out.
  amb::testsupport::WaitFor(
      [&] { return (listing = Run({"sensor", "log", "1"})).find(" | 0x0000\n") != std::string::npos; }, kWait);
  EXPECT_TRUE(std::regex_match(
      listing, std::regex("\n ID \\| Timestamp .*\n    \\|  .*\n----\\|-.*\n"
                          "( [0-9]{2} \\| .{24} \\|  +[0-9]+  \\|  +[0-9]+  \\| +[0-9.]+ \\| +[0-9.]+ \\| +[0-9.]+ \\| "
                          "+[0-9.]+ \\| 0x0000\n)+\nLog size: [0-9]+ entries\nFirst entry: [0-9]+; last entry: [0-9]+\n\n")))
      << listing;
  // A sensor without records gets a message in place of the table, while the totals of the whole
  // log are still printed.
  EXPECT_TRUE(std::regex_match(Run({"sensor", "log", "show", "7"}),
                               std::regex("\nSensor 7 is not present in the log\n\n\nLog size: [0-9]+ entries\n"
                                          "First entry: [0-9]+; last entry: [0-9]+\n\n")));
}

TEST_F(Sensors, LogExportsByArgvToHostsAndTheStick) {
  EXPECT_EQ(Run({"sensor", "log", "period", "1"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"sensor", "log", "disable"}), "Operation completed successfully\n");
  EXPECT_EQ(Run({"sensor", "log", "enable"}), "Operation completed successfully\n");
  // An empty log answers with a different line, so the exports wait until it holds a record.
  // Sensor 7 itself needs none: the exports expect the "not present" text.
  amb::testsupport::WaitFor([&] { return Run({"sensor", "log", "7"}) != "The log is empty\n"; }, kWait);

  // Two exports at once: each has its own private file, named as the
  // system names it, and leaves nothing behind.
  auto exportTo = [this](const std::string& sensor, const std::string& target) {
    return Ambcli({"sensor", "log", "export", sensor, target});
  };
  // std::launch::async makes both exports start at once on their own threads. The default policy
  // could put each off until get(), and they would then run one after the other.
  auto first = std::async(std::launch::async, exportTo, "7", "host:a.txt");
  auto second = std::async(std::launch::async, exportTo, "8", "host:b.txt");
  const RunResult a = first.get(), b = second.get();
  EXPECT_EQ(a.output, kBanner);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  // The sensor number ties each copy to its target: if the two runs shared a file, a copy could
  // hold the other's text.
  EXPECT_NE(Read("/scp-copies/host_a.txt").find("\nSensor 7 is not present in the log\n"), std::string::npos);
  EXPECT_NE(Read("/scp-copies/host_b.txt").find("\nSensor 8 is not present in the log\n"), std::string::npos);
  const std::regex scpLine("scp uid=0 \\[--\\] \\[" + root_ +
                           "/tmp/sensor_log\\.[^/]+/sensor_log_[0-9]{14}\\.txt\\] \\[host:[ab]\\.txt\\]\n");
  const std::string log = ToolLog();
  // The two copies may be logged in either order, so the matches are counted. The pattern also
  // requires "--" before the paths, which ends scp's options.
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), scpLine), std::sregex_iterator()), 2) << log;
  EXPECT_EQ(log.find("usb"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp/") || fs::exists(root_ + "/tmp/AmbrelController"));
  for (const auto& e : fs::directory_iterator(root_ + "/tmp")) {
    EXPECT_EQ(e.path().filename().string().find("sensor_log"), std::string::npos) << e.path();
  }

  // Shell text in a stick file name stays one file name.
  const std::string cwd = root_ + "/cwd";
  // The command runs in an empty directory. If a shell ever read the file name, "touch p-t27"
  // would leave a file here, and the check that it is still empty would fail.
  fs::create_directories(cwd);
  const RunResult stick = Ambcli({"sensor", "log", "export", "7", "x;touch p-t27"}, cwd);
  EXPECT_EQ(stick.output, kBanner + "USB Flash drive is the destination\n");
  EXPECT_EQ(stick.status, 0);
  EXPECT_NE(Read("/mnt/usb/x;touch p-t27").find("Sensor 7 is not present in the log"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(cwd));
  EXPECT_NE(ToolLog().find("usb uid=0 [mount]\nusb uid=0 [umount]\n"), std::string::npos);
}

TEST_F(Sensors, LogExportRefusesTargetsOffTheStickBeforeCopying) {
  fs::create_directories(root_ + "/mnt/usb");
  // The link leads from the stick to the test's etc directory, so "out/x" looks like a path on the
  // stick but would land in etc.
  fs::create_symlink(root_ + "/etc", root_ + "/mnt/usb/out");
  struct Case {
    std::string target;
    std::string output;
  };
  // The first two targets are refused before the stick is mentioned, the last two only after it
  // was chosen. The one starting with "-" also holds a ':', so it could pass for a host target if
  // the dash were not checked.
  const Case cases[] = {
      {"/tmp/x", "Local paths aren't allowed: /tmp/x\n"},
      {"-oProxyCommand=x:y", "client -- Option is not allowed: \"-oProxyCommand=x:y\"\n"},
      {"../x", "USB Flash drive is the destination\nclient -- Option is not allowed: \"../x\"\n"},
      {"out/x", "USB Flash drive is the destination\nclient -- Option is not allowed: \"out/x\"\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Ambcli({"sensor", "log", "export", "7", c.target});
    EXPECT_EQ(r.output, kBanner + c.output) << c.target;
    EXPECT_EQ(r.status, 255) << c.target;
  }
  const std::string log = ToolLog();
  EXPECT_EQ(log.find("scp"), std::string::npos) << log;
  EXPECT_EQ(log.find("cp "), std::string::npos) << log;
  // Of the four cases only "../x" and "out/x" get as far as mounting. Two full pairs show that a
  // refusal still unmounts the stick.
  EXPECT_EQ(log, "usb uid=0 [mount]\nusb uid=0 [umount]\nusb uid=0 [mount]\nusb uid=0 [umount]\n");
  EXPECT_FALSE(fs::exists(root_ + "/etc/x"));
  for (const auto& e : fs::directory_iterator(root_ + "/tmp")) {
    EXPECT_EQ(e.path().filename().string().find("sensor_log"), std::string::npos) << e.path();
  }
  const RunResult missing = Ambcli({"sensor", "log", "export", "7"});
  EXPECT_EQ(missing.output, kBanner + "client -- missing destination URL\n");
}

// The session runs on a terminal, which turns each "\n" of the output into "\r\n", so the expected
// text differs from that of the first test. Matching up to the next prompt makes sure the command
// has finished before "quit" is sent.
TEST_F(Sensors, ReadingTypedAtThePrompt) {
  SetTemperature(23456);
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("sensor data " + kBoard + " " + kTemperature);
  EXPECT_TRUE(cli.Expect("Sensor(3000/1): \"MCB Temperature\" Type: Temperature\r\n"
                         "Reading: type: FLOAT64; value: 23.5\r\nState: 0x0000\r\nCLI{root}> "))
      << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0);
}

}  // namespace
}  // namespace ambcli::test
