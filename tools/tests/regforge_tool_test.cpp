// The regforge program: command line, streams and exit statuses, simulated
// registers, the written source, and that source compiled inside a device.
#include <gtest/gtest.h>

#include "tools/tests/regforge_test_support.h"

namespace {

// The text with the times of its result lines (", 12 ms") shown as ", N ms".
std::string WithoutTimes(const std::string& text) {
  // Scans left to right and copies one character at a time, except where a complete time follows.
  // For example "parsed OK, 12 ms\n" becomes "parsed OK, N ms\n", so results can be compared
  // exactly although the run time varies.
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t digits = pos;
    if (text.compare(pos, 2, ", ") == 0) {
      // Two characters have just matched, so `digits` is at most the length of the text here and
      // the later compare cannot start beyond its end.
      digits = pos + 2;
      // A negative time is accepted as well; its sign disappears together with the digits.
      if (digits < text.size() && text[digits] == '-') ++digits;
      const size_t first = digits;
      while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])) != 0) ++digits;
      // At least one digit and the line end after "ms" are required, so other text with a comma,
      // such as a list of numbers, is copied as it stands.
      if (digits > first && text.compare(digits, 4, " ms\n") == 0) {
        out += ", N";
        // Scanning goes on at " ms\n", which the following passes copy unchanged.
        pos = digits;
        continue;
      }
    }
    out += text[pos++];
  }
  return out;
}

using regforgetest::HasLine;
using regforgetest::ProgramRun;
using regforgetest::WorkDir;

// Compared with the whole standard error, so any change of the program's usage text has to be made
// here too.
constexpr const char* kUsage = "Usage: regforge [-qvz] <json-file> [<simulation-file>]\n";

// One sensor that holding register 20 switches on, an inventory text from
// registers 10 and 11, and a key the parser warns about.
constexpr const char* kConditional = R"({"ResourceName": "Dev", "Colour": "red",
  "Sensors": [{"Name": "T", "Type": "Regular", "SensorType": "Temperature", "Register": 5},
              {"Name": "Switched", "Type": "Regular", "SensorType": 1, "Register": 6, "Condition": "Reg_20"}],
  "Inventory": {"ProductInformation": {"ProductVersion": {"Format": "V%d.%d", "Expressions": ["Reg_10", "Reg_11"]}}}})";

// Holds no condition or expression, so parsing it needs no register values. Its names, registers
// and range turn up again in the expected source, and one test replaces the text "Supply Temp", so
// edits here must be matched there.
constexpr const char* kSupplyTemp = R"({"ResourceName": "Cooler",
  "Sensors": [{"Name": "Supply Temp", "Type": "Regular", "Register": 1000, "SensorType": 1,
               "Range": {"Min": 0, "Max": 100}, "Units1": 1}],
  "Controls": [{"Name": "Pump", "ControlType": "Digital", "Register": 2000}]})";

// Every sensor kind (an expression sensor among them), sensor types, every
// control class, entity paths, texts that need escapes and both inventory
// areas with a manufacturer each.
constexpr const char* kFull = R"json({
  "ResourceName": "Full \"Unit\"", "ResourceFirmwareVersion": {"Major": 2, "Minor": "Reg_11"},
  "ResourceEntityType": "CoolingUnit", "ResourceSeverity": "Major",
  "SensorTypes": [
    {"Name": "Door", "Id": 330, "States": [{"Name": "Closed", "Severity": "OK"}, {"Name": "Open\\1", "Severity": "Major"}]},
    {"Name": "Empty", "Id": 331}],
  "Sensors": [
    {"Name": "Supply\tTemp", "Type": "Regular", "Register": 1000, "SensorType": "Temperature", "Range": {"Min": 0, "Max": 100},
     "Units1": "DegreesC", "Multiplier": 0.1, "Bias": -40, "BaseUnitsModifier": 1, "Percentage": true,
     "EntityPath": [{"Type": "CoolingUnit", "Instance": 1}, {"Type": "Fan", "Instance": 2}]},
    {"Name": "Alarm", "Type": "Binary", "Register": {"Type": "Coil", "Value": 5}, "SensorType": 1, "EventCategory": 1,
     "StartBit": 1},
    {"Name": "Bits", "Type": "BitMask", "Register": {"Type": "Input", "Value": 7}, "SensorType": 2, "EventCategory": 1,
     "StartBit": 2, "EndBit": 5, "Severity": "Minor"},
    {"Name": "Range", "Type": "Range", "RegisterStart": 20, "RegisterEnd": 23, "SensorType": 3, "EventCategory": 1},
    {"Name": "Range State", "Type": "RangeState", "RegisterStart": {"Type": "InputBit", "Value": 1},
     "RegisterEnd": {"Type": "InputBit", "Value": 4}, "SensorType": 3, "EventCategory": 1},
    {"Name": "Energy", "Type": "LongWord", "Register": 30, "SensorType": 2, "Multiplier": 2, "ReadingType": 1},
    {"Name": "Flow", "Type": "SingleFloat", "Register": {"Type": "Input", "Value": 40}, "SensorType": 4,
     "Resolution": 0.5, "Units1": 4, "Units2": 5, "UnitModifier": 1},
    {"Name": "Door", "Type": "Discrete", "Register": 50, "SensorType": "Door", "EventCategory": 1, "StartBit": 1,
     "EndBit": 2, "StateValues": [0, 1, 3]},
    {"Name": "Delta", "Type": "Regular", "Expression": "Reg_10 - Reg_11 + 0 * ('x\"\\' == 'y')", "SensorType": 1,
     "Resolution": 0.01, "Bias": 1.5, "EntityPath": [{"Type": "Fan", "Instance": 3}]}],
  "Controls": [
    {"Name": "Pump", "ControlType": "Digital", "Register": 2000, "DefaultValue": "ON", "AutomaticMode": true},
    {"Name": "Mode", "ControlType": "Discrete", "Register": 2001, "States": ["Off", "Low \"1\"", "High"],
     "DefaultValue": "Off"},
    {"Name": "Level", "ControlType": "Discrete", "Register": 2002, "Range": {"Min": 0, "Max": 4}},
    {"Name": "Setpoint", "ControlType": "Analog", "Register": 2003, "Range": {"Min": 10, "Max": 30}, "Multiplier": 0.1,
     "OutputType": 2, "Units1": 4, "Percentage": true, "DefaultValue": 20,
     "EntityPath": [{"Type": "Fan", "Instance": 1}]},
    {"Name": "Field", "ControlType": "Analog", "Register": 2004, "StartBit": 3, "BitCount": 2, "OutputType": 2,
     "Units1": 4},
    {"Name": "Counter", "ControlType": "Analog", "Register": 2006, "LongWord": true, "WriteOnly": true},
    {"Name": "Kick", "ControlType": "DigitalPulseOn", "Register": {"Type": "Coil", "Value": 9}}],
  "Inventory": {
    "BoardInformation": {"ManufacturingDateTime": "2024-01-02", "Manufacturer": "Quenda", "BoardName": "Ctl\\Board",
                         "PartNumber": "QB-1", "SerialNumber": "B123"},
    "ProductInformation": {"Manufacturer": "Quenda", "ProductName": "Cooler\nXL\u007f9",
                           "ProductVersion": {"Format": "V%d.%d", "Expressions": ["Reg_10", "Reg_11"]},
                           "PartNumber": "QP-1", "SerialNumber": "P456"}}})json";

TEST(RegforgeCommandLine, UsageAndUnknownOptionsEndTheRunWithStatusOne) {
  WorkDir dir;
  dir.Write("dev.json", kConditional);
  // The first three cases give no description and end in the usage text. In the others the first
  // unknown letter is reported: "-qx" passes `q` and stops at `x`, and in "--" the second dash is
  // itself taken as an option letter.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, kUsage},
      {{"-q"}, kUsage},
      {{"-q", "-v", "-z"}, kUsage},
      {{"-x", "dev.json"}, "Unrecognized option: 'x'\n"},
      {{"-qx", "dev.json", "sim.json"}, "Unrecognized option: 'x'\n"},
      {{"-q", "--", "dev.json"}, "Unrecognized option: '-'\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = dir.Regforge(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << c.err;
  }
}

TEST(RegforgeCommandLine, OptionsGroupOrFollowEachOtherAndEndAtTheDescription) {
  WorkDir dir;
  dir.Write("dev.json", kConditional);
  // An array fills consecutive registers from its key on, here 10 with 1 and 11 with 2. Register
  // 20 holds the 1 that the verbose line below reports as `res=1`.
  dir.Write("sim.json", R"({"Registers": {"10": [1, 2], "20": 1}})");
  const ProgramRun grouped = dir.Regforge({"-qv", "dev.json", "sim.json"});
  const ProgramRun apart = dir.Regforge({"-q", "-v", "dev.json", "sim.json"});
  for (const ProgramRun& run : {grouped, apart}) {
    EXPECT_EQ(run.status, 0);
    // Verbose: the logger's lines reach standard output; quiet: no source.
    EXPECT_NE(run.out.find("ReadModbusRegister: asking for mask0, register 20, sim-zeros=0: ok=1, res=1"),
              std::string::npos)
        << run.out;
    // `m_rpt_entry` is what the written source begins with, so its absence shows that no source
    // was written.
    EXPECT_EQ(run.out.find("m_rpt_entry"), std::string::npos);
    EXPECT_TRUE(HasLine(run.out, "Warning: Resource \"Dev\": unknown (possibly wrong) key: \"Colour\"")) << run.out;
  }

  // "-" alone holds no option; an argument after the description is the
  // simulation file whatever it begins with; further ones are ignored.
  dir.Write("dev.json", kSupplyTemp);
  // The second "-q" stands after the description and so names a simulation file, which does not
  // exist. The source is still written, which shows that it was not taken as the quiet option.
  ProgramRun run = dir.Regforge({"-", "dev.json", "-q", "more", "args"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(HasLine(run.err, "-q - parse failed")) << run.err;
  EXPECT_TRUE(HasLine(run.out, "Error: Cannot open simulation file -q")) << run.out;
  EXPECT_NE(run.out.find("m_rpt_entry.ResourceCapabilities"), std::string::npos);
  EXPECT_EQ(run.out.find("ReadModbusRegister"), std::string::npos) << "not verbose";
}

TEST(RegforgeRun, SimulationFileIsDumpedAndAMissingOneLeavesTheStatusToTheDescription) {
  WorkDir dir;
  dir.Write("dev.json", kSupplyTemp);
  dir.Write("bad.json", R"({"ResourceName": "Bad", "Sensors": [{"Name": "S", "Type": "Nonsense"}]})");
  // Keys may be decimal or hexadecimal: "0x10" is dumped as register 16, and the array under "100"
  // covers registers 100 to 102.
  dir.Write("sim.json", R"({"Registers": {"100": [1, 2, 3], "0x10": 7}})");
  ProgramRun run = dir.Regforge({"-q", "dev.json", "sim.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(HasLine(run.err, "sim.json - parsed OK")) << run.err;
  EXPECT_EQ(run.out, "Registers\n16: {7 }\n100: {1 2 3 }\n");

  // These keys settle the order of the dump. It follows the keys as text, where "100" sorts before
  // "20" and "0x10" before "100"; neither numeric order nor the order in the file would give both
  // expected outputs.
  dir.Write("sim.json", R"({"Registers": {"20": 5, "100": [1]}})");
  run = dir.Regforge({"-q", "dev.json", "sim.json"});
  EXPECT_EQ(run.out, "Registers\n100: {1 }\n20: {5 }\n");

  run = dir.Regforge({"-q", "dev.json", "nosuch.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Error: Cannot open simulation file nosuch.json\n");
  // The simulation file is reported first and without a time; the description follows with one.
  // The status stays 0 because the description itself parsed.
  EXPECT_EQ(WithoutTimes(run.err), "nosuch.json - parse failed\ndev.json - parsed OK, N ms\n");
  // With the same absent simulation file, status 1 can only come from the sensor type "Nonsense"
  // in the description.
  EXPECT_EQ(dir.Regforge({"-q", "bad.json", "nosuch.json"}).status, 1);
}

TEST(RegforgeRun, ConditionsAndInventoryTextsReadTheSimulatedRegisters) {
  WorkDir dir;
  dir.Write("dev.json", kConditional);
  // The number in `sig_1` comes from the sensor's place: "T" is `sig_0`, and "Switched" follows it
  // when its condition holds.
  const std::string switched = "auto sig_1 = std::make_shared<cAmbModbusSensorSignal>(*this, \"Switched\",";
  const std::string version =
      "cHpiIdrFieldPointer product_version = std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "
      "SAHPI_TRUE, \"V1.2\");";

  // With register 20 at 0 the condition is false, which leaves the sensor out without being an
  // error. Registers 10 and 11 hold 1 and 2, so the format "V%d.%d" gives "V1.2".
  dir.Write("sim.json", R"({"Registers": {"10": [1, 2], "20": 0}})");
  ProgramRun run = dir.Regforge({"dev.json", "sim.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(HasLine(run.out, switched)) << run.out;
  EXPECT_TRUE(HasLine(run.out, version)) << run.out;

  dir.Write("sim.json", R"({"Registers": {"10": [1, 2], "20": 1}})");
  run = dir.Regforge({"dev.json", "sim.json"});
  EXPECT_TRUE(HasLine(run.out, switched)) << run.out;

  // -z: every register reads 0 ...
  run = dir.Regforge({"-z", "dev.json"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(HasLine(run.out, switched));
  // Both version registers read 0, hence "V0.0". Only the end of the line is searched for, as the
  // beginning is checked above.
  EXPECT_NE(run.out.find("SAHPI_TRUE, \"V0.0\");"), std::string::npos) << run.out;
  // ... unless a simulation file takes its place: register 20 is not in it.
  dir.Write("sim.json", R"({"Registers": {"10": [1, 2]}})");
  run = dir.Regforge({"-z", "-q", "dev.json", "sim.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(HasLine(run.out, "Error: Sensor \"Switched\": Cannot evaluate expression \"Reg_20\"")) << run.out;
}

TEST(RegforgeRun, ResultLineThenErrorsThenWarnings) {
  WorkDir dir;
  dir.Write("dev.json", kConditional);
  // Two faulty sensors and one unknown key, so that the order of several messages can be seen in
  // one run.
  dir.Write("bad.json", R"({"ResourceName": "Bad", "Colour": "red",
    "Sensors": [{"Name": "S", "Type": "Nonsense", "Register": 1},
                {"Name": "R", "Type": "Regular", "SensorType": 1, "Register": 2, "Condition": "Reg_"}]})");

  ProgramRun run = dir.Regforge({"-q", "-z", "dev.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(WithoutTimes(run.err), "dev.json - parsed OK, N ms\n");
  EXPECT_EQ(run.out, "Warning: Resource \"Dev\": unknown (possibly wrong) key: \"Colour\"\n");

  run = dir.Regforge({"-z", "bad.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(WithoutTimes(run.err), "bad.json - parse failed, N ms\n");
  // Both errors are searched for as one string, which demands that they follow each other directly
  // in the order of the sensors. The text after the second prefix is left open.
  const size_t error = run.out.find("Error: Sensor \"S\": invalid type\nError: Sensor \"R\": ");
  const size_t warning = run.out.find("Warning: Resource \"Bad\": unknown (possibly wrong) key: \"Colour\"\n");
  EXPECT_NE(error, std::string::npos) << run.out;
  EXPECT_NE(warning, std::string::npos) << run.out;
  // The unknown key stands before the sensors in the description, yet its warning comes after
  // their errors: messages are grouped by kind, not by position.
  EXPECT_LT(error, warning);
  // This run has no "-q", so the absent source is due to the failed parse alone.
  EXPECT_EQ(run.out.find("m_rpt_entry"), std::string::npos);

  // Unlike an absent simulation file, an absent description fails the run.
  run = dir.Regforge({"nosuch.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Error: Cannot open file nosuch.json\n");
}

TEST(RegforgeRun, ExpressionsThatNameTheControllerFailWhereRegisterOnesWork) {
  WorkDir dir;
  const struct {
    const char* condition;
    const char* error;  // empty: parses
  } cases[] = {
      {"Reg_1 * 2 + SignedInput_2", ""},
      {"SENSOR(Rack1, 1) > 0", "Error: Sensor \"S\": In expression \"SENSOR(Rack1, 1) > 0\": cannot resolve symbols"},
      {"ALARM_COUNT(acknowledged == 0) == 0", "Error: Sensor \"S\": Cannot evaluate expression"},
      {"lua(script)", "Error: Sensor \"S\": In expression \"lua(script)\": cannot resolve symbols"},
  };
  for (const auto& c : cases) {
    // The condition is pasted into the JSON text unescaped, so a case must not contain double
    // quotes or backslashes.
    dir.Write("dev.json", std::string(R"({"ResourceName": "D", "Sensors": [{"Name": "S", "Type": "Regular",
      "SensorType": 1, "Register": 3, "Condition": ")") + c.condition + "\"}]}");
    const ProgramRun run = dir.Regforge({"-q", "-z", "dev.json"});
    // An empty `error` stands for success. The search below then looks for an empty string, which
    // is found in any output, so only the status matters for that case. With all registers 0 its
    // condition is false, which still parses.
    EXPECT_EQ(run.status, *c.error ? 1 : 0) << c.condition << "\n" << run.out;
    EXPECT_NE(run.out.find(c.error), std::string::npos) << c.condition << "\n" << run.out;
  }
}

TEST(RegforgeRun, SourceThatCannotBeWrittenIsAFailure) {
  WorkDir dir;
  dir.Write("dev.json", kFull);
  // On Linux /dev/full can be opened, but writes to it fail as on a full disk. The description
  // therefore parses, and only the output step turns the status into 1.
  const ProgramRun run = dir.Regforge({"-z", "dev.json"}, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(WithoutTimes(run.err), "dev.json - parsed OK, N ms\nOutput failed, N ms\n");
}

TEST(RegforgeSource, OneSensorAndOneControlInOrder) {
  WorkDir dir;
  dir.Write("dev.json", kSupplyTemp);
  const ProgramRun run = dir.Regforge({"dev.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(run.out.rfind("m_rpt_entry.ResourceCapabilities =\n", 0), 0u) << run.out;
  size_t at = 0;
  for (const char* line : {"auto sig_0 = std::make_shared<cAmbModbusSensorSignal>(*this, \"Supply Temp\",\n",
                           "\n   1000,0,1,24,0.000000,100.000000,1.000000,1,\n", "\n   2,1,0,0);\n",
                           "\nAddSignal(sig_0);\n",
                           "\nauto sig_1 = std::make_shared<cAmbModbusControlSignal>(*this, \"Pump\", 2000,",
                           "\n   SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1.0, "}) {
    // Each search starts behind the previous match, so the pieces must appear in this order.
    const size_t next = run.out.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << run.out;
    // Advances by one character, not by the length of the piece: a piece may end with the same
    // newline that the next one begins with, and skipping it would lose that match.
    at = next + 1;
  }
  const std::string last = "\nSetInventory(fru_info);\n";
  // The pieces found above are together longer than `last`, so the subtraction cannot wrap.
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
}

// The written source compiles inside a device of the controller.
class RegforgeCompile : public ::testing::Test {
 protected:
  // Runs regforge on `description` (every register 0) and compiles its
  // source in the stub device; the compiler's messages, empty on success.
  std::string Compile(const std::string& description, std::string* source) {
    dir_.Write("dev.json", description);
    const ProgramRun run = dir_.Regforge({"-z", "dev.json"});
    *source = run.out;
    // The source is handed out before this check, so a caller can print it even when the run
    // failed.
    if (run.status != 0) return "regforge failed: " + run.out + run.err;
    dir_.Write("driver.inc", run.out);
    // The single quotes are for the shell: they keep the double quotes inside the macro's value,
    // which `#include` needs around the path. The directory must therefore contain no single
    // quote. The final `echo` appends the compiler's exit status to its messages.
    const std::string command = std::string(AMB_CXX_COMPILER) + " -std=c++20 -fsyntax-only -I" + AMB_SOURCE_DIR +
                                " -DREGFORGE_DRIVER_SOURCE='\"" + dir_.path() + "/driver.inc\"' -x c++ " +
                                AMB_SOURCE_DIR + "/tools/tests/regforge_stub_device.h 2>&1; echo status=$?";
    const std::string output = amb::testsupport::CommandOutput(command);
    // Only a silent compiler with status 0 gives exactly this text, so a warning counts as a
    // failure too.
    return output == "status=0\n" ? "" : output;
  }
  // The test framework builds a new fixture object for each test, so files of one test are not
  // seen by another.
  WorkDir dir_;
};

TEST_F(RegforgeCompile, QuotedNameIsEscapedAndCompiles) {
  std::string supply = kSupplyTemp;
  // 11 is the length of "Supply Temp". The raw string keeps its backslashes, so the JSON holds
  // escaped quotes and the parsed name is Supply "A", which the source must escape once more for
  // C++.
  supply.replace(supply.find("Supply Temp"), 11, R"(Supply \"A\")");
  std::string source;
  EXPECT_EQ(Compile(supply, &source), "");
  EXPECT_NE(source.find("(*this, \"Supply \\\"A\\\"\",\n"), std::string::npos) << source;
}

TEST_F(RegforgeCompile, EveryKindAndClassCompiles) {
  std::string source;
  EXPECT_EQ(Compile(kFull, &source), "");
  // Control characters are expected as three-digit octal escapes: a tab becomes \011. In \1779 the
  // escape ends after 177 and the 9 remains a character of its own, because C++ reads at most
  // three octal digits. The 8 in `expr_builder_8` is the place of "Delta", the ninth sensor,
  // counted from 0.
  for (const char* piece : {"cAmbModbusBitmaskSensorSignal", "cAmbModbusRangeSensorSignal",
                            "cAmbModbusLongWordSensorSignal", "cAmbModbusSingleFloatSensorSignal",
                            "cAmbModbusDiscreteSensorSignal", "cAmbModbusExpressionSensorSignal",
                            "cAmbModbusBitmaskControlSignal", "cAmbModbusLongWordControlSignal",
                            "SetDiscreteStates", "AddSensorBuiltInType", "PrependRdrEntity", "board_area",
                            "product_manufacturer", "\"Supply\\011Temp\"", "\"Cooler\\012XL\\1779\"",
                            R"src(expr_builder_8(expr_8,"Reg_10 - Reg_11 + 0 * ('x\"\\' == 'y')");)src"}) {
    EXPECT_NE(source.find(piece), std::string::npos) << piece;
  }
}

}  // namespace
