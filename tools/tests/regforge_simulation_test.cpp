// The simulation file: its reading into register blocks and their dump.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/regforge_simulation.h"
#include "tools/tests/regforge_test_support.h"

namespace {

struct Loaded {
  bool ok = false;
  std::string dump;
  AmbJsonMessages errors;
};

// Dumps the blocks after a failure too, so a test can see what stayed loaded.
Loaded Load(const regforgetest::WorkDir& dir, const std::string& text, cAmbModbusJsonConverterToText* converter) {
  Loaded loaded;
  loaded.ok = ReadSimulationFile(*converter, dir.Write("sim.json", text), loaded.errors);
  std::ostringstream dump;
  PrintSimulation(*converter, dump);
  loaded.dump = dump.str();
  return loaded;
}

// Member names sort as text, so "100" comes before "20". The row of numbers shows the cut to 16
// bits: 70000 - 65536 is 4464, -1 has all bits set and gives 65535, and -2.5 gives 0. "0x20zz"
// starts at 32, and "012" is octal for 10. A null makes a block without values, which is still
// printed, as 9: {}.
TEST(RegforgeSimulation, BlocksComeInNameOrderWithTheirValues) {
  regforgetest::WorkDir dir;
  const struct {
    const char* file;
    const char* dump;
  } cases[] = {
      {R"({"Registers": {"100": [1, 2, 3], "0x10": 7}})", "Registers\n16: {7 }\n100: {1 2 3 }\n"},
      {R"({"Registers": {"20": 5, "100": [1]}})", "Registers\n100: {1 }\n20: {5 }\n"},
      // Kinds in the order Registers, Inputs, Coils, InputBits; others ignored.
      {R"({"InputBits": {"1": 1}, "Coils": {"2": 0}, "Inputs": {"3": 4}, "Registers": {"5": 6}, "Other": 1})",
       "Registers\n5: {6 }\nInputs\n3: {4 }\nCoils\n2: {0 }\nInputBits\n1: {1 }\n"},
      // Names and texts read like strtoul with base 0; only a numeric
      // beginning counts.
      {R"({"Registers": {"010": "0x11", "0x20zz": ["012", "7 apples"]}})", "Registers\n8: {17 }\n32: {10 7 }\n"},
      // Low 16 bits; fractions toward zero, negative fractions 0.
      {R"({"Registers": {"1": [70000, -1, 3.9, -2.5, 65535.5]}})", "Registers\n1: {4464 65535 3 0 65535 }\n"},
      // An object's values in the order of its member names; null: no register.
      {R"({"Registers": {"1": {"b": 2, "a": 1}, "9": null}})", "Registers\n1: {1 2 }\n9: {}\n"},
      // No object at the top, or empty sections: nothing, and no error.
      {R"([1, 2])", ""},
      {R"({"Registers": [], "Inputs": {}, "Coils": null})", ""},
  };
  for (const auto& c : cases) {
    // A new converter per row, so the dump shows only that row's blocks.
    cAmbModbusJsonConverterToText converter;
    const Loaded loaded = Load(dir, c.file, &converter);
    EXPECT_TRUE(loaded.ok) << c.file << ": " << (loaded.errors.empty() ? "" : loaded.errors.front());
    EXPECT_EQ(loaded.dump, c.dump) << c.file;
  }
}

// Loading stops at the first bad value. In the third row block 1 is already stored when the inner
// array of block 2 throws, so 1 stays and 2 is missing entirely, its good first value included.
// The missing brace in the last row fails while the text is parsed, before a block is made.
TEST(RegforgeSimulation, WrongShapesFailWithTheLibrarysMessageAndKeepEarlierBlocks) {
  regforgetest::WorkDir dir;
  const struct {
    const char* file;
    const char* error;
    const char* dump;  // what stays loaded
  } cases[] = {
      {R"({"Registers": {"1": 1}, "Inputs": [5]})", "cannot use key() for non-object iterators", "Registers\n1: {1 }\n"},
      {R"({"Registers": 3})", "cannot use key() for non-object iterators", ""},
      {R"({"Registers": {"1": 1, "2": [1, [2]]}})", "type must be number, but is array", "Registers\n1: {1 }\n"},
      {R"({"Registers": {"1": [null]}})", "type must be number, but is null", ""},
      {R"({"Registers": {"1": {"a": true}}})", "type must be number, but is boolean", ""},
      {R"({"Registers": {"1": false}})", "type must be number, but is boolean", ""},
      {R"({"Registers": {"one": 1}})", "stoul", ""},
      {R"({"Registers": {"1": "x1"}})", "stoul", ""},
      {R"({"Registers": {"99999999999999999999999": 1}})", "stoul", ""},
      {R"({"Registers": {"1": 1})", "parse error", ""},
  };
  for (const auto& c : cases) {
    cAmbModbusJsonConverterToText converter;
    const Loaded loaded = Load(dir, c.file, &converter);
    EXPECT_FALSE(loaded.ok) << c.file;
    // Fatal, because front() below needs an element; it also shows that one failure gives one
    // message.
    ASSERT_EQ(loaded.errors.size(), 1u) << c.file;
    // Looks for a part only, as the library puts its exception name and number in front.
    EXPECT_NE(loaded.errors.front().find(c.error), std::string::npos) << c.file << ": " << loaded.errors.front();
    EXPECT_EQ(loaded.dump, c.dump) << c.file;
  }

  cAmbModbusJsonConverterToText converter;
  AmbJsonMessages errors;
  EXPECT_FALSE(ReadSimulationFile(converter, dir.path() + "/nosuch.json", errors));
  // This message is the tool's own, so it is compared whole.
  EXPECT_EQ(errors, AmbJsonMessages{"Cannot open simulation file " + dir.path() + "/nosuch.json"});
}

// The old block is of a kind that the new file does not mention. It still goes, because all four
// lists are cleared before the sections are read.
TEST(RegforgeSimulation, AFileTakesThePlaceOfSimZerosAndOfEarlierBlocks) {
  regforgetest::WorkDir dir;
  cAmbModbusJsonConverterToText converter;
  converter.SetSimZeros(true);
  converter.Blocks(1).push_back({7, {1}});
  const Loaded loaded = Load(dir, R"({"Coils": {"3": 1}})", &converter);
  EXPECT_TRUE(loaded.ok);
  EXPECT_FALSE(converter.SimZeros());
  EXPECT_EQ(loaded.dump, "Coils\n3: {1 }\n");

  // Even a file that cannot be read ends sim-zeros.
  converter.SetSimZeros(true);
  AmbJsonMessages errors;
  EXPECT_FALSE(ReadSimulationFile(converter, dir.path() + "/nosuch.json", errors));
  EXPECT_FALSE(converter.SimZeros());
}

}  // namespace
