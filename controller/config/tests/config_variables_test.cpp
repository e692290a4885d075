/*
 * Checks how persistent variables are written to and read back from the configuration directory.
 * The first test fills the map with one value of each kind, compares the saved text exactly, then
 * loads it into a second cAmbConfig to see which types and values survive. The second feeds
 * hand-written documents to the loader and checks which names remain and whether a failure is
 * logged.
 */
#include <cmath>
#include <limits>

#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class VariableSectionTest : public SectionTest {};

// Built as an integer and then relabelled, so the payload stays 7 while Type says BUFFER; it is
// saved as 7.0 and comes back as FLOAT64.
cAmbHpiSensorReadingT Buffer(int64_t bits) {
  cAmbHpiSensorReadingT v = cAmbHpiSensorReadingT::FromInt64(bits);
  v.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  return v;
}

TEST_F(VariableSectionTest, SavedFormOfEachKindOfValue) {
  LoadAll();
  EXPECT_TRUE(cfg_.PersistentVariables.Variables.empty());
  auto& vars = cfg_.PersistentVariables.Variables;
  vars["$$count"] = cAmbHpiSensorReadingT::FromInt64(-42);
  vars["$$zero"] = cAmbHpiSensorReadingT::FromInt64(0);
  vars["$$zerof"] = cAmbHpiSensorReadingT::FromFloat64(0.0);
  vars["$$unsupported"] = cAmbHpiSensorReadingT();
  vars["$$nan"] = cAmbHpiSensorReadingT::FromFloat64(std::nan(""));
  vars["$$temp"] = cAmbHpiSensorReadingT::FromFloat64(21.5);
  vars["$$big"] = cAmbHpiSensorReadingT::FromUint64(std::numeric_limits<uint64_t>::max());
  vars["$$buf"] = Buffer(7);
  vars["$$empty"] = cAmbHpiSensorReadingT::FromText("");
  vars["$$name"] = cAmbHpiSensorReadingT::FromText("rack A");
  ASSERT_TRUE(cfg_.SavePersistentVariables());
  EXPECT_EQ(Read("persistent_variables"), R"({
    "$$big": 18446744073709551615,
    "$$buf": 7.0,
    "$$count": -42,
    "$$empty": "",
    "$$name": "rack A",
    "$$temp": 21.5
})");
  // The logged count is the size of the map before filtering: ten entries, of which the two zeros,
  // the unsupported value and the NaN are not written.
  EXPECT_TRUE(Logged("cAmbPersistentVariablesConfig::Save map_count=10\n"));

  cAmbConfig again;
  again.Load(dir_);
  const auto& back = again.PersistentVariables.Variables;
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(back.count("$$zero"), 0u);
  EXPECT_EQ(back.count("$$nan"), 0u);
  const cAmbHpiSensorReadingT& big = back.at("$$big");
  EXPECT_TRUE(big.IsSupported());
  EXPECT_EQ(big.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  // 18446744073709551615 is 2^64-1; read back as a signed 64-bit value, the same bits give -1.
  EXPECT_EQ(big.Value.SensorInt64, -1);
  EXPECT_EQ(back.at("$$buf").Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  EXPECT_EQ(back.at("$$buf").Value.SensorFloat64, 7.0);
  EXPECT_EQ(back.at("$$count").Value.SensorInt64, -42);
  EXPECT_EQ(back.at("$$temp").Value.SensorFloat64, 21.5);
  const cAmbHpiSensorReadingT& empty = back.at("$$empty");
  EXPECT_TRUE(empty.IsText);
  // Text is marked by IsText while IsSupported() stays false, so testing IsSupported() alone would
  // take a text for a missing value.
  EXPECT_FALSE(empty.IsSupported());
  EXPECT_EQ(empty.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(empty.Text, "");
  EXPECT_EQ(back.at("$$name").Text, "rack A");
  EXPECT_TRUE(Logged("cAmbPersistentVariablesConfig::Load var $$name\n"));
  EXPECT_TRUE(Logged("cAmbPersistentVariablesConfig::Load exit, 6 items\n"));
}

TEST_F(VariableSectionTest, LoadStopsAtAMemberOfAnotherType) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    bool loads;
  } cases[] = {
      {R"({"$$a": 1, "$$b": true, "$$c": 2})", {"$$a"}, false},
      {R"({"$$a": null})", {}, false},
      {R"({"$$x": [1], "$$a": 3})", {"$$a"}, false},
      {"null", {}, true},
      {"[]", {}, true},
      {"[1]", {}, false},
      {"7", {}, false},
  };
  // The cases share cfg_, so an empty expected list after a case that left $$a also shows that a
  // load drops the earlier variables.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearLog();
    Write("persistent_variables", c.text);
    LoadAll();
    std::vector<std::string> names;
    for (const auto& [name, value] : cfg_.PersistentVariables.Variables) names.push_back(name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(Logged("Exception caught in cAmbPersistentVariablesConfig::Load: "), !c.loads);
    EXPECT_EQ(Logged("Failed to load persistent_variables data from"), !c.loads);
  }
}

}  // namespace
