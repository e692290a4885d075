/*
 * Checks the lookups that fill a vector with state names for an event category or a sensor type,
 * and the routine that swaps a shared prefix in a list of instrument names. The lookup tests reuse
 * one output vector across calls, so each successful result also has to replace what the previous
 * call left. The prefix tests run on a fixture that reroutes the log into memory, because the
 * candidate groups and the chosen prefix are checked through the logged text as well as through
 * the renamed list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/event_state_names.h"

namespace {

using V = std::vector<std::string>;

TEST(EventStateNamesTest, ByCategory) {
  const cHpiEventStateNames& names = HpiEventStateNames();
  V out;
  ASSERT_TRUE(names.GetEventStateNamesByCategory(SAHPI_EC_THRESHOLD, out));
  EXPECT_EQ(out, (V{"Lower Minor Threshold", "Lower Major Threshold", "Lower Critical Threshold",
                    "Upper Minor Threshold", "Upper Major Threshold", "Upper Critical Threshold"}));
  ASSERT_TRUE(names.GetEventStateNamesByCategory(SAHPI_EC_AVAILABILITY, out));
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[3], "Online");  // bit of SAHPI_ES_ON_LINE
  EXPECT_EQ(out[6], "Degraded");
  ASSERT_TRUE(names.GetEventStateNamesByCategory(SAHPI_EC_REDUNDANCY, out));
  EXPECT_EQ(out.size(), 8u);
  EXPECT_EQ(out.back(), "Degraded From Non-Redundant");
  ASSERT_TRUE(names.GetEventStateNamesByCategory(SAHPI_EC_SEVERITY, out));
  EXPECT_EQ(out.size(), 9u);

  // The cast in the message is needed because the category is an 8-bit type and would otherwise
  // print as a character.
  for (SaHpiEventCategoryT category = 1; category <= SAHPI_EC_REDUNDANCY; ++category)
    EXPECT_TRUE(names.GetEventStateNamesByCategory(category, out)) << int(category);

  // A rejected category has to leave the caller's vector alone. The sentinel is put back before
  // each call, so every value is checked on its own. 12 is the first value past the range accepted
  // above, and 255 is the largest the 8-bit type holds.
  const V sentinel{"unchanged"};
  for (SaHpiEventCategoryT category : {0, 12, 126, 127, 255}) {
    out = sentinel;
    EXPECT_FALSE(names.GetEventStateNamesByCategory(category, out)) << int(category);
    EXPECT_EQ(out, sentinel);
  }
}

TEST(EventStateNamesTest, BySensorType) {
  const cHpiEventStateNames& names = HpiEventStateNames();
  V out;
  ASSERT_TRUE(names.GetEventStateNamesBySensorType(257, out));
  EXPECT_EQ(out.size(), 6u);
  EXPECT_EQ(out.back(), "Software Crash");
  ASSERT_TRUE(names.GetEventStateNamesBySensorType(258, out));
  EXPECT_EQ(out, (V{"OK", "Fault", "OFF"}));
  ASSERT_TRUE(names.GetEventStateNamesBySensorType(321, out));
  EXPECT_EQ(out, (V{"Closed", "Open"}));
  ASSERT_TRUE(names.GetEventStateNamesBySensorType(322, out));
  EXPECT_EQ(out.size(), 15u);
  EXPECT_EQ(out[14], "Fan 4");
  ASSERT_TRUE(names.GetEventStateNamesBySensorType(323, out));
  EXPECT_EQ(out.size(), 11u);
  EXPECT_EQ(out[9], "Temp.sensor OUT, bottom");

  const V sentinel{"unchanged"};
  // 256 and 324 lie directly outside the accepted codes 257 and 323 used above.
  for (SaHpiSensorTypeT type : {0u, 1u, 256u, 324u, 448u, 0xFFFFFFFFu}) {
    out = sentinel;
    EXPECT_FALSE(names.GetEventStateNamesBySensorType(type, out)) << type;
    EXPECT_EQ(out, sentinel);
  }
}

class PrefixTest : public ::testing::Test {
 protected:
  static void Sink(int, const char* record) { log().emplace_back(record); }
  // Static because the sink is a plain function with no fixture pointer. The list outlives each
  // test, hence the clear in SetUp.
  static V& log() {
    static V records;
    return records;
  }
  void SetUp() override {
    log().clear();
    // Both masks are globals, so they are saved before being overwritten and put back in TearDown.
    savedMask_ = dbg_print_mask;
    savedConsole_ = dbg_print_mask_console;
    dbg_print_mask = 7;
    dbg_print_mask_console = 0;  // records go to the sink only
    eal_log_set_syslog_sink(Sink);
  }
  void TearDown() override {
    eal_log_set_syslog_sink(nullptr);
    dbg_print_mask = savedMask_;
    dbg_print_mask_console = savedConsole_;
  }
  bool Logged(const std::string& text) {
    for (const auto& r : log())
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  int savedMask_ = 7;
  int savedConsole_ = -1;
};

TEST_F(PrefixTest, AllNamesShareThePrefix) {
  V names{"#1:A: Current", "#1:A: Voltage", "#1:A: Power", "#1:A: Energy"};
  std::vector<bool> changed;
  EXPECT_EQ(HpiReplaceInstrumentNamePrefix(names, changed, "#1:B: "), SA_OK);
  EXPECT_EQ(names, (V{"#1:B: Current", "#1:B: Voltage", "#1:B: Power", "#1:B: Energy"}));
  EXPECT_EQ(changed, (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(Logged("Equivalence classes:"));
  // Reads as prefix length, number of names, then their indexes: "#1:A: " has 6 characters and is
  // shared by names 0 to 3.
  EXPECT_TRUE(Logged("6: 4: { 0, 1, 2, 3 }"));
  EXPECT_TRUE(Logged("Prefix Search Result:"));
  EXPECT_TRUE(Logged("Prefix: #1:A: "));
}

// Two names share the 13 characters of "#1:A: Current", three share the 6 of "#1:A: ". The count
// decides, not the length or the product (26 against 18), so the shorter prefix is replaced.
TEST_F(PrefixTest, WidestClassWins) {
  V names{"#1:A: Current", "#1:A: Current peak", "#1:A: Voltage"};
  std::vector<bool> changed;
  EXPECT_EQ(HpiReplaceInstrumentNamePrefix(names, changed, "#1:Pump: "), SA_OK);
  EXPECT_EQ(names, (V{"#1:Pump: Current", "#1:Pump: Current peak", "#1:Pump: Voltage"}));
  EXPECT_TRUE(Logged("13: 2: { 0, 1 }"));
  EXPECT_TRUE(Logged("6: 3: { 0, 1, 2 }"));
}

// "#" is common to all six names, while "#2:X: " and "#3:Y: " cover three each, so one character
// is replaced and "2:X: a" stays.
TEST_F(PrefixTest, ShortCommonPartGathersMoreNames) {
  V names{"#2:X: a", "#2:X: b", "#2:X: c", "#3:Y: a", "#3:Y: b", "#3:Y: c"};
  std::vector<bool> changed;
  EXPECT_EQ(HpiReplaceInstrumentNamePrefix(names, changed, "@"), SA_OK);
  EXPECT_EQ(names, (V{"@2:X: a", "@2:X: b", "@2:X: c", "@3:Y: a", "@3:Y: b", "@3:Y: c"}));
  EXPECT_TRUE(Logged("Prefix: #"));
}

// A pair of names is not enough here, either alone or among four. On failure both vectors come
// back as they were, so changed starts non-empty to make a reset visible.
TEST_F(PrefixTest, NoPrefixChangesNothing) {
  const std::vector<bool> before{true};
  struct {
    V names;
  } cases[] = {
      {{"#1:A: Current", "#1:A: Voltage"}},
      {{"#1:A: Current", "#1:A: Voltage", "Power", "Energy"}},
      {{"#1:A: x"}},
      {{}},
      {{"", "", "", ""}},
  };
  for (auto& c : cases) {
    V names = c.names;
    std::vector<bool> changed = before;
    EXPECT_EQ(HpiReplaceInstrumentNamePrefix(names, changed, "#9:Z: "), SA_ERR_HPI_ERROR);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(changed, before);
  }
  // The log is not cleared between cases, so one case reporting an empty class is enough.
  EXPECT_TRUE(Logged("0: 0: {  }"));
}

TEST_F(PrefixTest, EmptyAndOtherNamesAreNotRenamed) {
  V names{"#1:A: Current", "", "#1:A: Voltage", "#1:A: Power", "Total"};
  std::vector<bool> changed;
  EXPECT_EQ(HpiReplaceInstrumentNamePrefix(names, changed, "#1:B: "), SA_OK);
  EXPECT_EQ(names, (V{"#1:B: Current", "", "#1:B: Voltage", "#1:B: Power", "Total"}));
  // One flag per input name, in input order: the blank entry and "Total" stay false at indexes 1
  // and 4.
  EXPECT_EQ(changed, (std::vector<bool>{true, false, true, true, false}));
}

}  // namespace
