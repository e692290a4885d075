// The description parser with registers from a table: documents, resources,
// sensors, controls, inventory, expressions, and the limits on numbers that
// size reads, buffers and formats.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/testsupport/test_env.h"
#include "controller/events/hpdl_variables.h"
#include "controller/modbus/json/modbus_json_parser.h"

namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// Replaces the register source of the parser with a map, so conditions, ranges, multipliers and
// inventory expressions can be evaluated without a device. A register missing from the map acts as
// a failed read, which is how the tests provoke evaluation errors.
class TableParser : public cAmbModbusJsonParser {
 public:
  std::map<int32_t, uint16_t> Registers;
  // Holds each id asked for, in order and with failed reads included, because it is filled before
  // the lookup. Nothing here empties it between parses, so an empty list proves that no read took
  // place in the whole test so far.
  std::vector<int32_t> Reads;
  bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) override {
    Reads.push_back(registerId);
    const auto it = Registers.find(registerId);
    if (it == Registers.end()) return false;
    // The same 16 bits give two values: 0xFFF6 reads as -10 when signed and as 65526 when not.
    value = isSigned ? static_cast<int16_t>(it->second) : it->second;
    return true;
  }
};

// One parser serves all the documents of a test, so a test can check what a later parse replaces
// or leaves in place. Registers set by a test also stay in force for its later documents.
class JsonParse : public ::testing::Test {
 protected:
  bool ParseText(const std::string& text) {
    // Emptied here so that the expectations after a parse concern that document alone. A test that
    // calls ParseFile directly has to clear the lists itself.
    errors_.clear();
    warnings_.clear();
    // Every document goes to the same path, so a later one overwrites the earlier one and
    // FileName() cannot tell them apart.
    root_.Write("/d.json", text);
    return parser_.ParseFile(root_("/d.json"), errors_, warnings_);
  }
  bool Parse(const json& document) { return ParseText(document.dump()); }
  // A document named "D" with one list.
  bool ParseWith(const char* list, const json& items) { return Parse({{"ResourceName", "D"}, {list, items}}); }
  // Copies the messages into a vector, which lets a test compare texts, count and order in one
  // expectation.
  Texts Errors() const { return Texts(errors_.begin(), errors_.end()); }
  Texts Warnings() const { return Texts(warnings_.begin(), warnings_.end()); }

  amb::testsupport::TempRoot root_{"modbusjson"};
  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_INFO};
  TableParser parser_;
  AmbJsonMessages errors_, warnings_;
};

// A regular sensor that still lacks a source for its value: the caller adds "Register" or
// "Expression" through `extra`. Keys in `extra` replace those set here.
json Temperature(const std::string& name, json extra) {
  json s = {{"Name", name}, {"Type", "Regular"}, {"SensorType", "Temperature"}};
  if (extra.is_object()) s.update(extra);
  return s;
}

json Binary(json extra) {
  json s = {{"Name", "S"}, {"Type", "Binary"}, {"SensorType", "Temperature"}, {"EventCategory", "State"},
            {"Register", 1}};
  // Binary({}) passes a null value, because empty braces default-construct a json object of type
  // null, and update() throws on anything but an object.
  if (extra.is_object()) s.update(extra);
  return s;
}

TEST_F(JsonParse, EmptyObjectAndArrayGiveOneLibraryError) {
  EXPECT_FALSE(ParseText("{}"));
  EXPECT_EQ(Errors(), Texts{"[json.exception.out_of_range.403] key 'ResourceName' not found"});
  EXPECT_TRUE(warnings_.empty());

  // The name inside the array element does not help: the top level itself must be an object. The
  // library's exception is turned into one message and does not leave ParseFile.
  EXPECT_FALSE(ParseText("[{\"ResourceName\": \"D\"}]"));
  EXPECT_EQ(Errors(), Texts{"[json.exception.invalid_iterator.207] cannot use key() for non-object iterators"});
  EXPECT_TRUE(warnings_.empty());
}

// A file that cannot be opened or read as JSON must not disturb the model of the last good
// document. Both failures are tried before the model is checked.
TEST_F(JsonParse, UnreadableFileAndSyntaxErrorKeepThePreviousModel) {
  ASSERT_TRUE(Parse({{"ResourceName", "First"}}));
  const std::string first = root_("/d.json");
  EXPECT_FALSE(parser_.ParseFile(root_("/missing.json"), errors_, warnings_));
  // The object is complete and the fault is the text after it, so this also shows that trailing
  // text is refused.
  EXPECT_FALSE(ParseText("{\"ResourceName\": \"Second\"} x"));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_.front().find("[json.exception.parse_error.101]"), std::string::npos) << errors_.front();
  EXPECT_EQ(parser_.Resource().Name, "First");
  // Tells /d.json from /missing.json: the failed open must not have changed the stored name.
  EXPECT_EQ(parser_.FileName(), first);
  errors_.clear();
  EXPECT_FALSE(parser_.ParseFile(root_("/missing.json"), errors_, warnings_));
  EXPECT_EQ(Errors(), Texts{"Cannot open file " + root_("/missing.json")});
}

// A probe may be a plain number or an object with a table type and a value. The table's base is
// added to the value, so coil 5 gives 0x20005 and input 7 gives 0x10007; the type is matched
// without regard to case.
TEST_F(JsonParse, ResourceProbeForms) {
  struct Case {
    json probe;  // null: absent
    int32_t expected;
    const char* error;
  };
  // The plain number -1 is accepted, also as -1.0, and an absent probe gives 0. Other negative
  // numbers, fractions and strings have an invalid type. Inside an object -1 is out of range, as
  // is 65536, because the value there must fit a 16-bit address.
  const Case cases[] = {
      {json{{"Type", "coil"}, {"Value", 5}}, 0x20005, nullptr},
      {-1, -1, nullptr},
      {-1.0, -1, nullptr},
      {nullptr, 0, nullptr},
      {json{{"Type", "Input"}, {"Value", 7}}, 0x10007, nullptr},
      {-2, 0, "Modbus register value has invalid type"},
      {2.5, 0, "Modbus register value has invalid type"},
      {"3", 0, "Modbus register value has invalid type"},
      {json{{"Type", "Disk"}, {"Value", 1}}, 0, "Modbus register type defined incorrectly"},
      {json{{"Type", "Holding"}, {"Value", 65536}}, 0, "Modbus register value out of range"},
      {json{{"Type", "Holding"}, {"Value", -1}}, 0, "Modbus register value out of range"},
      {0x40000, 0, "Modbus register value out of range"},
  };
  for (const Case& c : cases) {
    // The sensor is valid by itself, so an empty sensor list after a failure shows that parsing
    // stopped at the resource.
    json doc = {{"ResourceName", "D"}, {"Sensors", json::array({Temperature("T", {{"Register", 1}})})}};
    if (!c.probe.is_null()) doc["ResourceProbe"] = c.probe;
    const bool ok = Parse(doc);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << c.probe;
      EXPECT_EQ(parser_.Resource().ProbeRegister, c.expected) << c.probe;
    } else {
      EXPECT_FALSE(ok) << c.probe;
      EXPECT_EQ(Errors(), Texts{c.error}) << c.probe;
      EXPECT_TRUE(parser_.Sensors().empty()) << "a resource error ends the parse";
    }
  }
  // The first case above has already logged the very same line, so without this the count would
  // exceed one.
  amb::testsupport::LogCapture::Clear();
  Parse({{"ResourceName", "D"}, {"ResourceProbe", {{"Type", "coil"}, {"Value", 5}}}});
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "cAmbModbusJsonResource::Initialize: major=0, minor=0, probe_reg=131077 (20005)\n"),
            1);
}

TEST_F(JsonParse, ResourceEntityTypeSeverityAndFirmwareVersion) {
  // Names are found despite different case and, for the entity type, surrounding blanks.
  ASSERT_TRUE(Parse({{"ResourceName", "D"}, {"ResourceEntityType", " system board "}, {"ResourceSeverity", "ok"}}));
  EXPECT_EQ(parser_.Resource().EntityType, 7);
  EXPECT_EQ(parser_.Resource().Severity, 4);
  // A number is taken as the entity type unchanged, without a look at the known names. The
  // severity falls back to 3 when the key is absent.
  ASSERT_TRUE(Parse({{"ResourceName", "D"}, {"ResourceEntityType", 12345}}));
  EXPECT_EQ(parser_.Resource().EntityType, 12345);
  EXPECT_EQ(parser_.Resource().Severity, 3);
  EXPECT_FALSE(Parse({{"ResourceName", "D"}, {"ResourceEntityType", true}}));
  EXPECT_EQ(Errors(), Texts{"Resource \"D\": Entity type defined incorrectly"});

  // 0x10004 is input register 4, so "Input_4 + 1" below gives 9 + 1 = 10. Version parts may thus
  // be constants or expressions.
  parser_.Registers[0x10004] = 9;
  ASSERT_TRUE(Parse({{"ResourceName", "D"},
                     {"ResourceFirmwareVersion", {{"Major", 2}, {"Minor", "Input_4 + 1"}, {"Patch", 1}}},
                     {"Extra", 1}}));
  EXPECT_EQ(parser_.Resource().FirmwareMajor, 2);
  EXPECT_EQ(parser_.Resource().FirmwareMinor, 10);
  // dump() writes object keys in sorted order, so "Extra" comes before "ResourceFirmwareVersion"
  // although it is added last. Unknown keys are reported with their path and do not fail the
  // parse.
  EXPECT_EQ(Warnings(), (Texts{"Resource \"D\": unknown (possibly wrong) key: \"Extra\"",
                               "Resource \"D\": unknown (possibly wrong) key: \"ResourceFirmwareVersion.Patch\""}));
}

TEST_F(JsonParse, SensorTypesAndTheirUse) {
  // Three fates of a type: "Door" is kept, since an unknown key in a state is just a warning;
  // "Bad" is dropped with an error for its severity; "Hidden" is skipped without an error, though
  // its "Condition" key still draws a warning.
  const json types = json::array({
      {{"Name", "Door"}, {"Id", 330}, {"States", {{{"Name", "Closed"}, {"Severity", "OK"}}, {{"Name", "Open"}, {"Bad", 1}}}}},
      {{"Name", "Bad"}, {"Id", 331}, {"States", {{{"Name", "X"}, {"Severity", "Awful"}}}}},
      {{"Name", "Hidden"}, {"Id", 332}, {"Condition", "0"}},
  });
  // A and B differ in the case of one letter: types defined in the document are matched exactly,
  // so B fails. C uses a name that the document does not define and still resolves, to 0x143.
  const json sensors = json::array({
      Binary({{"Name", "A"}, {"SensorType", "Door"}}),
      Binary({{"Name", "B"}, {"SensorType", "door"}}),
      Binary({{"Name", "C"}, {"SensorType", "qhv errors 2"}}),
  });
  // The result is false because of two faulty items, yet the good ones are kept, as the sizes
  // below show. An error in an item costs that item and does not end the parse.
  EXPECT_FALSE(Parse({{"ResourceName", "D"}, {"SensorTypes", types}, {"Sensors", sensors}}));
  ASSERT_EQ(parser_.SensorTypes().size(), 1u);
  EXPECT_EQ(parser_.SensorTypes()[0].States[0].Severity, 4);
  // "Open" has no severity and gets 3, the same default as a resource.
  EXPECT_EQ(parser_.SensorTypes()[0].States[1].Severity, 3);
  EXPECT_EQ(Errors(), (Texts{"Sensor type \"Bad\": State \"X\": Severity defined incorrectly",
                             "Sensor \"B\": sensor type not defined or defined incorrectly"}));
  EXPECT_EQ(Warnings(), (Texts{"Sensor \"Door\": unknown (possibly wrong) key: \"States[1].Bad\"",
                               "Sensor Type \"Hidden\": unknown (possibly wrong) key: \"Condition\""}));
  ASSERT_EQ(parser_.Sensors().size(), 2u);
  EXPECT_EQ(parser_.Sensors()[0].SensorType, 330);
  EXPECT_EQ(parser_.Sensors()[1].SensorType, 0x143);
}

TEST_F(JsonParse, RegularSensorDefaultsAndKeyChecks) {
  // Serves the "Max" expression below: 21 * 2 = 42.
  parser_.Registers[3] = 21;
  ASSERT_TRUE(ParseWith("Sensors", json::array({{{"Name", "Temperature"}, {"Type", "regular"},
                                                 {"SensorType", "Temperature"}, {"Register", 5},
                                                 {"EntityPath", {{{"Type", "SystemChassis"}, {"Instance", 1}},
                                                                 {{"Type", "CoolingUnit"}, {"Instance", 2}}}},
                                                 {"Range", {{"Min", 0}, {"Max", "Reg_3 * 2"}, {"Avg", 1}}}}})));
  ASSERT_EQ(parser_.Sensors().size(), 1u);
  const cAmbModbusJsonSensor& s = parser_.Sensors()[0];
  EXPECT_EQ(s.Kind, 0);
  EXPECT_EQ(s.Register, 5);
  // No category is given, and a regular sensor then gets 1. A binary sensor without one is
  // refused, see BitFieldsOfBitSensors.
  EXPECT_EQ(s.EventCategory, 1);
  EXPECT_EQ(s.Factor, 1.0);
  EXPECT_EQ(s.ReadingType, 2);
  EXPECT_EQ(s.RangeFlags, 0x18);
  EXPECT_EQ(s.Max, 42.0);
  // The document lists the path from the outside in, chassis first, while the HPI path starts with
  // the innermost entity. The entries are therefore reversed, and a root entry closes the path.
  EXPECT_EQ(s.EntityPath.Entry[0].EntityType, static_cast<SaHpiEntityTypeT>(SAHPI_ENT_COOLING_UNIT));
  EXPECT_EQ(s.EntityPath.Entry[0].EntityLocation, 2u);
  EXPECT_EQ(s.EntityPath.Entry[1].EntityType, static_cast<SaHpiEntityTypeT>(SAHPI_ENT_SYSTEM_CHASSIS));
  EXPECT_EQ(s.EntityPath.Entry[2].EntityType, static_cast<SaHpiEntityTypeT>(SAHPI_ENT_ROOT));
  EXPECT_EQ(Warnings(), Texts{"Sensor \"Temperature\": unknown (possibly wrong) key: \"Range.Avg\""});

  struct Case {
    json sensor;
    const char* error;
  };
  // Each sensor breaks one rule, so exactly one message is expected. Unlike a probe, a sensor may
  // not have register -1. "Reg_65536" is one past the last 16-bit address and stays an unresolved
  // name; it must not wrap round to register 0.
  const Case cases[] = {
      {{{"Name", "N"}, {"SensorType", "Temperature"}, {"Register", 5}}, "Sensor \"N\": invalid type"},
      {{{"Name", "N"}, {"Type", "Range"}, {"SensorType", "Temperature"}, {"Register", 5}},
       "Sensor \"N\": key \"Register\" invalid for type \"Range\""},
      {Temperature("N", {{"Register", 5}, {"Resolution", 0.5}}),
       "Sensor \"N\": the key \"Resolution\" cannot be used without \"Expression\""},
      {Temperature("N", {{"Expression", "Reg_1"}, {"Resolution", 0.5}, {"Multiplier", 2}}),
       "Sensor \"N\": keys \"Resolution\" and \"Multiplier\" cannot be used together"},
      {Temperature("N", {{"Register", -1}}), "Sensor \"N\": Modbus register value has invalid type"},
      {Temperature("N", {{"Register", {{"Type", "Holding"}, {"Value", 65536}}}}),
       "Sensor \"N\": Modbus register value out of range"},
      {Temperature("N", {{"Register", 5}, {"Group", -1}}), "Sensor \"N\": group number out of range"},
      {Temperature("N", {{"Register", 5}, {"Group", 65536}}), "Sensor \"N\": group number out of range"},
      {Temperature("N", {{"Register", 5}, {"Multiplier", 0}}), "Sensor \"N\": incorrect multiplier or resolution"},
      {Temperature("N", {{"Expression", "Reg_1"}, {"Resolution", 0}}),
       "Sensor \"N\": incorrect multiplier or resolution"},
      {Temperature("N", {{"Expression", "Reg_1 +"}}), nullptr},  // builder text checked below
      {Temperature("E", {{"Expression", "Reg_65536+1"}}),
       "Sensor \"E\": In expression \"Reg_65536+1\": cannot resolve symbols: Reg_65536"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseWith("Sensors", json::array({c.sensor}))) << c.sensor;
    ASSERT_EQ(errors_.size(), 1u) << c.sensor;
    if (c.error != nullptr) {
      EXPECT_EQ(errors_.front(), c.error);
    } else {
      // The tail of this message comes from the expression builder, so just the prefix is pinned:
      // rfind with position 0 can match nowhere but at the start.
      EXPECT_EQ(errors_.front().rfind("Sensor \"N\": Incorrect expression \"Reg_1 +\": ", 0), 0u) << errors_.front();
    }
    EXPECT_TRUE(parser_.Sensors().empty());
  }
}

TEST_F(JsonParse, ExpressionSensorResolvesToItsRegisters) {
  ASSERT_TRUE(ParseWith("Sensors", json::array({Temperature("X", {{"Expression", "2.8*SignedInput_8/SignedInput_9"},
                                                                  {"Resolution", 0.5}})})));
  const cAmbModbusJsonSensor& s = parser_.Sensors().at(0);
  // -1 marks a sensor without a register of its own; its value comes from Expression.
  EXPECT_EQ(s.Register, -1);
  // "Resolution" is stored in the same field that holds 1.0 for a sensor with neither "Resolution"
  // nor "Multiplier".
  EXPECT_EQ(s.Factor, 0.5);
  // Ids appear in the order of use, with the input table's base 0x10000 added. The signed names
  // share the ids of the unsigned ones; signedness is passed with each read.
  EXPECT_EQ(s.Expression.Registers(), (std::vector<int32_t>{0x10008, 0x10009}));
  EXPECT_TRUE(parser_.Reads.empty()) << "resolving reads nothing";

  // The copy the device keeps evaluates against its own provider.
  cAmbModbusJsonExpression copy = s.Expression;
  // 0xFFF6 read as signed is -10, so the result is 2.8 * -10 / 2 = -14. The factor 0.5 is not
  // applied by Evaluate.
  parser_.Registers = {{0x10008, 0xFFF6}, {0x10009, 2}};
  cAmbHpiSensorReadingT value;
  ASSERT_TRUE(copy.Evaluate(value, parser_));
  EXPECT_DOUBLE_EQ(cHpdlExpression::ReadingAsDouble(value), -14.0);
  parser_.Registers.erase(0x10009);
  EXPECT_FALSE(copy.Evaluate(value, parser_)) << "a failed read fails the expression";
}

// Bits are numbered from 1 to 16 and both ends are included.
TEST_F(JsonParse, BitFieldsOfBitSensors) {
  struct Case {
    json extra;
    int32_t start;
    uint32_t end;
  };
  // Without either key the whole register is used. "StartBit" alone selects a single bit, 5 to 5,
  // and a start of 0 is taken as 1.
  const Case good[] = {{json::object(), 1, 16},
                       {{{"StartBit", 5}}, 5, 5},
                       {{{"StartBit", 0}, {"EndBit", 8}}, 1, 8},
                       {{{"StartBit", 3}, {"EndBit", 16}}, 3, 16}};
  for (const Case& c : good) {
    ASSERT_TRUE(ParseWith("Sensors", json::array({Binary(c.extra)}))) << c.extra;
    EXPECT_EQ(parser_.Sensors().at(0).StartBit, c.start) << c.extra;
    EXPECT_EQ(parser_.Sensors().at(0).EndBit, c.end) << c.extra;
  }
  // An end before the start, a bit above 16 and a negative start all lead to the same message.
  // "EndBit" is checked even when no start is given.
  for (const json& bad : {json{{"StartBit", 10}, {"EndBit", 9}}, json{{"StartBit", 17}}, json{{"EndBit", 17}},
                          json{{"StartBit", -1}}}) {
    EXPECT_FALSE(ParseWith("Sensors", json::array({Binary(bad)}))) << bad;
    EXPECT_EQ(Errors(), Texts{"Sensor \"S\": incorrect start or end bit number"}) << bad;
  }
  json noCategory = Binary({});
  noCategory.erase("EventCategory");
  EXPECT_FALSE(ParseWith("Sensors", json::array({noCategory})));
  EXPECT_EQ(Errors(), Texts{"Sensor \"S\": event category not defined or defined incorrectly"});
}

TEST_F(JsonParse, DiscreteSensorStateValues) {
  json base = Binary({});
  base["Type"] = "Discrete";
  json values = json::array();
  // Sixteen values, 0 to 15, are the most that is accepted; the one pushed below makes seventeen.
  for (int i = 0; i < 16; ++i) values.push_back(i);
  base["StateValues"] = values;
  EXPECT_TRUE(ParseWith("Sensors", json::array({base})));
  base["StateValues"].push_back(16);
  EXPECT_FALSE(ParseWith("Sensors", json::array({base})));
  EXPECT_EQ(Errors(), Texts{"Sensor \"S\": too many State Values - maximum 16 are allowed"});
  // Values are converted to 16 bits rather than refused: 2.9 loses its fraction and becomes 2, and
  // -1 wraps to 65535.
  base["StateValues"] = {1, 2.9, -1};
  ASSERT_TRUE(ParseWith("Sensors", json::array({base})));
  EXPECT_EQ(parser_.Sensors().at(0).StateValues, (std::vector<uint16_t>{1, 2, 65535}));
  base.erase("StateValues");
  EXPECT_FALSE(ParseWith("Sensors", json::array({base})));
  EXPECT_EQ(Errors(), Texts{"Sensor \"S\": StateValues are missing for a Discrete sensor"});
}

TEST_F(JsonParse, RangeSensorRegisters) {
  // Builds a sensor that starts at holding register 10; the parameter is the end in whichever JSON
  // form a case needs.
  const auto range = [](json end) {
    return json{{"Name", "R"}, {"Type", "Range"}, {"SensorType", "Temperature"}, {"EventCategory", "State"},
                {"RegisterStart", 10}, {"RegisterEnd", end}};
  };
  // 10 to 25 is sixteen registers with both ends counted, the largest range accepted. 26 would
  // make seventeen and is refused below.
  ASSERT_TRUE(ParseWith("Sensors", json::array({range(25)})));
  EXPECT_EQ(parser_.Sensors().at(0).Register, 10);
  // For a range sensor EndBit holds the number of the last register, not a bit.
  EXPECT_EQ(parser_.Sensors().at(0).EndBit, 25u);
  struct Case {
    json end;
    const char* error;
  };
  // 9 lies before the start. Input 12 is 0x1000C, in another table than holding register 10, so
  // the two cannot form a range. A faulty end has messages of its own that say "end register".
  const Case cases[] = {
      {26, "Sensor \"R\": incorrect register range"},
      {9, "Sensor \"R\": incorrect register range"},
      {json{{"Type", "Input"}, {"Value", 12}}, "Sensor \"R\": incorrect register range"},
      {true, "Sensor \"R\": Modbus end register value has invalid type"},
      {"12", "Sensor \"R\": Modbus end register value has invalid type"},
      {json{{"Type", "Tape"}, {"Value", 12}}, "Sensor \"R\": Modbus end register type defined incorrectly"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseWith("Sensors", json::array({range(c.end)}))) << c.end;
    EXPECT_EQ(Errors(), Texts{c.error}) << c.end;
  }
  // The end given here does not matter, as the key is removed at once.
  json noEnd = range(0);
  noEnd.erase("RegisterEnd");
  EXPECT_FALSE(ParseWith("Sensors", json::array({noEnd})));
  EXPECT_EQ(Errors(), Texts{"Sensor \"R\": Modbus end register not defined"});
}

// A group is read as one block from its lowest to its highest register, so its span counts and not
// the number of sensors. The protocol limits one read to 125 registers or 2000 coils: 1 to 125 is
// exactly 125, and 0x20000 to 0x207CF is exactly 2000.
TEST_F(JsonParse, SensorGroupsMustFitOneRead) {
  const auto grouped = [](const char* name, int group, json reg) {
    return Temperature(name, {{"Register", reg}, {"Group", group}});
  };
  // Holding 1 and 125, coils 0x20000 and 0x207CF: one read each.
  EXPECT_TRUE(ParseWith("Sensors", json::array({grouped("A", 1, 1), grouped("B", 1, 125), grouped("C", 2, 0x20000),
                                               grouped("D", 2, 0x207CF), grouped("E", 0, 5000)})));
  // Two sensors, but a block from 1 to 200, which exceeds 125 registers.
  EXPECT_FALSE(ParseWith("Sensors", json::array({grouped("A", 1, 1), grouped("B", 1, 200)})));
  EXPECT_EQ(Errors(), Texts{"Sensor group 1: register block too large or in two tables"});
  // The group check fails the parse without removing the sensors, unlike a fault in a single
  // sensor.
  EXPECT_EQ(parser_.Sensors().size(), 2u);
  // Holding register 1 and input register 1 are in different tables, and one read cannot cover
  // both.
  EXPECT_FALSE(ParseWith("Sensors", json::array({grouped("A", 3, 1), grouped("B", 3, 0x10001)})));
  EXPECT_EQ(Errors(), Texts{"Sensor group 3: register block too large or in two tables"});
  // An expression sensor's registers count for its group.
  EXPECT_FALSE(ParseWith("Sensors", json::array({grouped("A", 4, 1), Temperature("X", {{"Expression", "Reg_2 + Reg_300"},
                                                                                       {"Group", 4}})})));
  // The expression's Reg_300 stretches the block to 1 through 300, although sensor A alone would
  // fit.
  EXPECT_EQ(Errors(), Texts{"Sensor group 4: register block too large or in two tables"});
}

TEST_F(JsonParse, ControlsAndTheirChecks) {
  // Control B uses bits 15 and 16, the last place where two bits fit. The states of M are numbered
  // from 0, so the default "Low" becomes 1 and the highest state, "High", gives a maximum of 2.
  const json controls = json::array({
      {{"Name", "Fan"}, {"ControlType", "Digital"}, {"Register", {{"Type", "Coil"}, {"Value", 3}}}},
      {{"Name", "P"}, {"ControlType", "DigitalPulseOn"}, {"Register", 2}},
      {{"Name", "B"}, {"ControlType", "Digital"}, {"Register", 1}, {"StartBit", 15}, {"BitCount", 2},
       {"DefaultValue", "on"}},
      {{"Name", "M"}, {"ControlType", "Discrete"}, {"Register", 4}, {"States", {"Off", "Low", "High"}},
       {"DefaultValue", "Low"}},
      {{"Name", "A"}, {"ControlType", "Analog"}, {"Register", 5}, {"Range", {{"Min", 0}}},
       {"Multiplier", "Reg_7 / 10.0"}},
  });
  // Makes the multiplier of A 5 / 10.0 = 0.5. The same value stays for the refused cases below,
  // where "Reg_7 - 5" comes to 0.
  parser_.Registers[7] = 5;
  // The message is evaluated only when the assertion fails, so at(0) is not reached with an empty
  // list.
  ASSERT_TRUE(ParseWith("Controls", controls)) << Errors().at(0);
  const auto& c = parser_.Controls();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].Register, 0x20003);
  EXPECT_EQ(c[0].Default, 0.0);
  // The pulse type sets both flags by itself, which is why the key "WriteOnly" is refused for it
  // in the cases below.
  EXPECT_TRUE(c[1].Pulse && c[1].WriteOnly);
  EXPECT_EQ(c[1].ControlType, 0);
  EXPECT_EQ(c[2].BitCount, 2);
  EXPECT_EQ(c[2].Default, 1.0);
  EXPECT_EQ(c[3].Max, 2.0);
  EXPECT_EQ(c[3].Default, 1.0);
  EXPECT_EQ(c[4].Multiplier, 0.5);
  // A range with just "Min" leaves the maximum at 0.
  EXPECT_EQ(c[4].Max, 0.0);

  struct Case {
    json control;
    const char* error;
  };
  // The message shows the first and last bit, last being start + count - 1: 16 and 2 give (16,17).
  // A count left out is 1, so start 17 gives (17,17). A multiplier of 0 is refused both as a
  // constant and as the result of an expression.
  const Case cases[] = {
      {{{"Name", "C"}, {"ControlType", "Digital"}, {"Register", 1}, {"StartBit", 16}, {"BitCount", 2}},
       "Control \"C\": Bit field: (16,17) is beyond Modbus register size!"},
      {{{"Name", "C"}, {"ControlType", "Digital"}, {"Register", 1}, {"StartBit", 17}},
       "Control \"C\": Bit field: (17,17) is beyond Modbus register size!"},
      {{{"Name", "C"}, {"ControlType", "Digital"}, {"Register", "5"}},
       "Control \"C\": Modbus register value has invalid type"},
      {{{"Name", "C"}, {"ControlType", "Digital"}, {"Register", -3}},
       "Control \"C\": Modbus register value has invalid type"},
      {{{"Name", "C"}, {"ControlType", "Digital"}}, "Control \"C\": Modbus register not defined"},
      {{{"Name", "C"}, {"ControlType", "DigitalPulseOn"}, {"Register", 1}, {"WriteOnly", true}},
       "Control \"C\": key \"WriteOnly\" invalid for control type \"DigitalPulseOn\""},
      {{{"Name", "C"}, {"ControlType", "Text"}, {"Register", 1}}, "Control \"C\": control type not supported"},
      {{{"Name", "C"}, {"ControlType", "Digital"}, {"Register", 1}, {"DefaultValue", "Open"}},
       "Control \"C\": incorrect default value for a digital control:Open"},
      {{{"Name", "C"}, {"ControlType", "Discrete"}, {"Register", 1}, {"States", {"a"}}, {"DefaultValue", -1}},
       "Control \"C\": default value has incorrect format"},
      {{{"Name", "C"}, {"ControlType", "Discrete"}, {"Register", 1}, {"States", {"a", 1}}},
       "Control \"C\": not a string in the list of states"},
      {{{"Name", "C"}, {"ControlType", "Discrete"}, {"Register", 1}, {"States", {"a"}}, {"Range", {{"Min", "b"}}}},
       "Control \"C\": \"b\": not found in the list of states"},
      {{{"Name", "C"}, {"ControlType", "Analog"}, {"Register", 1}, {"Multiplier", 0}},
       "Control \"C\": incorrect multiplier or resolution"},
      {{{"Name", "C"}, {"ControlType", "Analog"}, {"Register", 1}, {"Multiplier", "Reg_7 - 5"}},
       "Control \"C\": incorrect multiplier or resolution"},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(ParseWith("Controls", json::array({k.control}))) << k.control;
    EXPECT_EQ(Errors(), Texts{k.error}) << k.control;
    // A refused control must not stay in the list, not even with the fields read before the fault.
    EXPECT_TRUE(parser_.Controls().empty());
  }
}

// Integer fields are checked before they are converted: 1e12 fits no
// 32-bit field, and a float beyond the target type is no number at all.
TEST_F(JsonParse, IntegersBeyondTheirFieldsAreRefused) {
  const json control = {{"Name", "C"}, {"ControlType", "Digital"}, {"Register", 1}};
  // Takes the item by value, so each case extends a fresh copy and the shared control stays as it
  // is.
  auto with = [](json item, json extra) {
    item.update(extra);
    return item;
  };
  struct Case {
    json document;
    const char* error;
  };
  // Each number is beyond its field, and the message names the field. The last case differs: a
  // count of -1 fits the integer and passes that check, then fails as a bit field because its last
  // bit is 2 + -1 - 1 = 0.
  const Case cases[] = {
      {{{"ResourceName", "D"}, {"ResourceFirmwareVersion", {{"Major", 1e12}}}}, "Major value out of range"},
      {{{"ResourceName", "D"}, {"ResourceFirmwareVersion", {{"Minor", -5e9}}}}, "Minor value out of range"},
      {{{"ResourceName", "D"}, {"SensorTypes", {{{"Name", "T"}, {"Id", 1e12}}}}},
       "Sensor type \"T\": sensor type Id out of range"},
      {{{"ResourceName", "D"},
        {"Sensors", {Temperature("N", {{"Register", 5}, {"EntityPath", {{{"Type", "Rack"}, {"Instance", 1e12}}}}})}}},
       "Sensor \"N\": Instance value out of range"},
      {{{"ResourceName", "D"}, {"Sensors", {Temperature("N", {{"Register", 5}, {"Group", 1e30}})}}},
       "Sensor \"N\": group number out of range"},
      {{{"ResourceName", "D"}, {"Sensors", {Temperature("N", {{"Register", 5}, {"BaseUnitsModifier", -1e12}})}}},
       "Sensor \"N\": BaseUnitsModifier value out of range"},
      {{{"ResourceName", "D"}, {"Sensors", {Binary({{"StartBit", 1e12}})}}}, "Sensor \"S\": StartBit value out of range"},
      {{{"ResourceName", "D"}, {"Sensors", {Binary({{"StartBit", 1}, {"EndBit", 1e19}})}}},
       "Sensor \"S\": EndBit value out of range"},
      {{{"ResourceName", "D"}, {"Controls", {with(control, {{"StartBit", 2}, {"BitCount", 1e12}})}}},
       "Control \"C\": BitCount value out of range"},
      {{{"ResourceName", "D"}, {"Controls", {with(control, {{"StartBit", -1e12}})}}},
       "Control \"C\": StartBit value out of range"},
      // A negative count must not wrap back into the register.
      {{{"ResourceName", "D"}, {"Controls", {with(control, {{"StartBit", 2}, {"BitCount", -1}})}}},
       "Control \"C\": Bit field: (2,0) is beyond Modbus register size!"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Parse(c.document)) << c.document;
    EXPECT_EQ(Errors(), Texts{c.error}) << c.document;
  }
  // Both readings of 32 bits, and a fraction cut off.
  ASSERT_TRUE(Parse({{"ResourceName", "D"},
                     {"ResourceFirmwareVersion", {{"Major", 4294967295.0}, {"Minor", 2.9}}},
                     {"Sensors", {Temperature("N", {{"Register", 5}, {"EntityPath", {{{"Type", "Rack"}, {"Instance", -1}}}}})}}}))
      << Errors().at(0);
  // 4294967295 is 0xFFFFFFFF, which the signed field holds as -1. The instance below goes the
  // other way: -1 lands in an unsigned field as 0xFFFFFFFF.
  EXPECT_EQ(parser_.Resource().FirmwareMajor, -1);
  EXPECT_EQ(parser_.Resource().FirmwareMinor, 2);
  EXPECT_EQ(parser_.Sensors().at(0).EntityPath.Entry[0].EntityLocation, 0xFFFFFFFFu);
}

TEST_F(JsonParse, ConditionsSkipItemsSilently) {
  parser_.Registers = {{1, 0}, {2, 1}};
  // "Zero" sees 0 and is skipped, "One" sees 1 and is kept. "Half" is skipped too: a condition of
  // 0.5 does not count as true, although it is not zero.
  ASSERT_TRUE(ParseWith("Sensors", json::array({Temperature("Zero", {{"Register", 5}, {"Condition", "Reg_1"}}),
                                               Temperature("One", {{"Register", 5}, {"Condition", "Reg_2"}}),
                                               Temperature("Half", {{"Register", 5}, {"Condition", "0.5"}}),
                                               Temperature("Empty", {{"Register", 5}, {"Condition", ""}})})));
  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(parser_.Sensors().size(), 2u);
  EXPECT_EQ(parser_.Sensors()[0].Name, "One");
  EXPECT_EQ(parser_.Sensors()[1].Name, "Empty");
  // Register 3 is not in the table. A condition that cannot be evaluated is an error, in contrast
  // to one that is false.
  EXPECT_FALSE(ParseWith("Sensors", json::array({Temperature("Gone", {{"Register", 5}, {"Condition", "Reg_3"}})})));
  EXPECT_EQ(Errors(), Texts{"Sensor \"Gone\": Cannot evaluate expression \"Reg_3\""});
}

// Descriptions are evaluated during discovery: nothing in them may change
// state outside the expression, and the refusal comes before any read.
TEST_F(JsonParse, ConditionsThatChangeStateAreRefusedBeforeEvaluation) {
  // Variables are reached through free functions and not through the fixture, so a value left by
  // another test could upset the checks at the end.
  HpdlClearVariables();
  root_.Write("/var/nvdata/lua_src/a.lua", "return 1\n");  // a script that would run
  struct Case {
    const char* condition;
    const char* refused;
  };
  // A single "=" assigns, also after CONTROL(...); comparison is "==". The message lists the
  // refused parts: the operator, an indexed "$$" variable or a function name. Plain variables such
  // as "$x" or the arguments of pid are not listed themselves.
  const Case cases[] = {
      {"CONTROL(\"PDU\", 1) = 0", "="},
      {"$$x[0] = 1", "$$x[],="},
      {"$x = Reg_1", "="},
      {"Reg_1 + $$y[Reg_2]", "$$y[]"},
      {"lua(\"a.lua\")", "lua"},
      {"pid(Reg_1, 2, $a, $b, $c, 6, 7, 8)", "pid"},
  };
  // Both registers can be read, so a failed read cannot be the cause of the errors below.
  parser_.Registers = {{1, 1}, {2, 2}};
  for (const Case& c : cases) {
    json sensor = Temperature("S", {{"Register", 5}, {"Condition", c.condition}});
    EXPECT_FALSE(ParseWith("Sensors", json::array({sensor}))) << c.condition;
    EXPECT_EQ(Errors(), Texts{std::string("Sensor \"S\": In expression \"") + c.condition +
                              "\": cannot resolve symbols: " + c.refused});
  }
  // Covers all the cases at once: even those that name Reg_1 or Reg_2 were refused before a read.
  EXPECT_TRUE(parser_.Reads.empty());
  cAmbHpiSensorReadingT value;
  // The error text alone would not show that the assignments had no effect, so the variables are
  // looked up as well.
  EXPECT_FALSE(HpdlVariableGet("$x", &value));
  EXPECT_FALSE(HpdlVariableGet("$$x[0]", &value));
  // Looks in the stored file too, so that a value written there would not go unnoticed.
  EXPECT_FALSE(root_.Read("/var/nvdata/config/persistent_variables.json").find("x[0]") != std::string::npos);
}

TEST_F(JsonParse, ReadOnlyExpressionItemsStillResolve) {
  struct Case {
    const char* text;
    bool resolves;
    const char* unresolved;
  };
  // Register prefixes match in either case and accept a leading zero. The last case collects names
  // that look similar but do not resolve: too large a number, no digits, a trailing letter, no
  // prefix or an unknown one. All are reported in order of use, not just the first. Words such as
  // "severity" inside the ALARM_ functions are not taken for registers.
  const Case cases[] = {
      {"Reg_7 + reg_7 + REG_7 + Input_07 + SignedReg_65535", true, ""},
      {"min(Coil_1, InputBit_2) ? select(Reg_1, 2, 3) : asfloat32(Reg_4)", true, ""},
      {"ALARM_EXISTS(severity == 1) + ALARM_COUNT(sensor_type == 2)", true, ""},
      {"Reg_123456 + Reg_ + Reg_7a + _7 + Holding_1 + Temp", false, "Reg_123456,Reg_,Reg_7a,_7,Holding_1,Temp"},
  };
  for (const Case& c : cases) {
    // Works on the expression class without a parser. The builder has to fill the expression
    // before Resolve can look at its names.
    cAmbModbusJsonExpression e(c.text);
    cHpdlExpressionBuilder builder(&e, c.text, false);
    int errorCount = 0, warningCount = 0;
    std::string buildErrors, buildWarnings;
    // Building checks the syntax only, so it succeeds even for the case whose names do not
    // resolve.
    ASSERT_TRUE(builder.Build(&errorCount, &warningCount, &buildErrors, &buildWarnings)) << c.text << buildErrors;
    std::string unresolved;
    EXPECT_EQ(e.Resolve(unresolved), c.resolves) << c.text;
    EXPECT_EQ(unresolved, c.unresolved) << c.text;
  }
  cAmbModbusJsonExpression e("Reg_7 + reg_7 + Input_07");
  cHpdlExpressionBuilder builder(&e, "Reg_7 + reg_7 + Input_07", false);
  int ec = 0, wc = 0;
  std::string et, wt;
  ASSERT_TRUE(builder.Build(&ec, &wc, &et, &wt));
  std::string unresolved;
  ASSERT_TRUE(e.Resolve(unresolved));
  // A register used twice is listed twice: spelling and leading zeros are normalised, but repeats
  // are not merged.
  EXPECT_EQ(e.Registers(), (std::vector<int32_t>{7, 7, 0x10007}));
}

TEST_F(JsonParse, InventoryTexts) {
  parser_.Registers = {{10, 1}, {11, 2}, {12, 0xFFFF}, {1, 42}};
  // "Expressions" may be a list or a single string, and a field may also be plain text. The same
  // register 12 prints as ffff when read unsigned, while "SignedReg_12 / 4.0" is -1 / 4.0 = -0.25.
  // "%c" turns 65 + 1 into the letter B, and "%%" stands for one percent sign.
  const json inventory = {
      {"BoardInformation", {{"Manufacturer", "Acme"}, {"SerialNumber", {{"Format", "%04x-%c"}, {"Expressions", {"Reg_12", "65 + 1"}}}}}},
      {"ProductInformation",
       {{"ProductVersion", {{"Format", "V%d.%d"}, {"Expressions", {"Reg_10", "Reg_11"}}}},
        {"PartNumber", {{"Format", "100%% %d"}, {"Expressions", "Reg_1"}}},
        {"ProductName", {{"Format", "%.2f"}, {"Expressions", {"SignedReg_12 / 4.0"}}}},
        {"Colour", "red"}}},
      {"Chassis", json::object()},
  };
  ASSERT_TRUE(ParseWith("Inventory", inventory)) << Errors().at(0);
  const cAmbModbusJsonInventory& i = parser_.Inventory();
  EXPECT_EQ(i.ProductVersion, "V1.2");
  EXPECT_EQ(i.ProductPartNumber, "100% 42");
  EXPECT_EQ(i.ProductName, "-0.25");
  EXPECT_EQ(i.BoardManufacturer, "Acme");
  EXPECT_EQ(i.BoardSerialNumber, "ffff-B");
  EXPECT_EQ(i.FileName, root_("/d.json"));
  // An unknown section and an unknown key inside a known section are both just warnings, each with
  // its own wording.
  EXPECT_EQ(Warnings(), (Texts{"Unknown (possibly wrong) key in the inventory section: \"Chassis\"",
                               "Unknown(possibly wrong) key in the inventory \"ProductInformation\" section: \"Colour\""}));

  // "ProductName" is a known key in the wrong section, and that is an error, whereas a key known
  // nowhere, such as "Colour" above, is a warning.
  EXPECT_FALSE(ParseWith("Inventory", {{"BoardInformation", {{"ProductName", "X"}}}}));
  EXPECT_EQ(Errors(), Texts{"Inventory: key \"ProductName\" invalid for section \"BoardInformation\""});
  EXPECT_EQ(parser_.Inventory().FileName, "");
}

TEST_F(JsonParse, InventoryFormatErrorsEndTheParse) {
  parser_.Registers = {{1, 1}};
  struct Case {
    json value;
    const char* error;  // null: Boost.Format's own text
  };
  // Width and precision are limited, and the positional form "%1$..." is covered as well. The last
  // two cases do not match the number of values: "%u" has none to print, and "%d" gets two.
  // Boost.Format reports these itself.
  const Case cases[] = {
      {{{"Format", "%256d"}, {"Expressions", {"Reg_1"}}}, "format width or precision too large"},
      {{{"Format", "%.300f"}, {"Expressions", {"Reg_1"}}}, "format width or precision too large"},
      {{{"Format", "%1$999999999d"}, {"Expressions", {"Reg_1"}}}, "format width or precision too large"},
      {{{"Format", "%u"}}, nullptr},
      {{{"Format", "%d"}, {"Expressions", {"Reg_1", "Reg_1"}}}, nullptr},
  };
  for (const Case& c : cases) {
    // The sensor is valid and is read before the inventory, so it must outlive the inventory's
    // failure.
    const json doc = {{"ResourceName", "D"},
                      {"Sensors", json::array({Temperature("T", {{"Register", 1}})})},
                      {"Inventory", {{"ProductInformation", {{"ProductName", c.value}}}}}};
    EXPECT_FALSE(Parse(doc)) << c.value;
    ASSERT_EQ(errors_.size(), 1u) << c.value;
    if (c.error != nullptr) {
      EXPECT_EQ(errors_.front(), c.error);
    } else {
      // Boost's wording is not pinned; a "boost::" in the text is enough to show where the message
      // came from.
      EXPECT_NE(errors_.front().find("boost::"), std::string::npos) << errors_.front();
    }
    EXPECT_EQ(parser_.Sensors().size(), 1u) << "what was read before stays";
  }
  // 255 is the largest width accepted, one below the first refused case.
  EXPECT_TRUE(ParseWith("Inventory", {{"ProductInformation", {{"ProductName", {{"Format", "%255d|"}, {"Expressions", {"Reg_1"}}}}}}}));
  // A number is neither a text nor an object with "Format". The library's exception must again
  // come back as a single message.
  EXPECT_FALSE(ParseWith("Inventory", {{"ProductInformation", {{"ProductName", 5}}}}));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_.front().find("[json.exception."), std::string::npos) << errors_.front();
}

}  // namespace
