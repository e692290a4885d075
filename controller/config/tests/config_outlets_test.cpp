/*
 * Checks how the outlet, power and upgrade sections of cfg_ are read from and written to files in
 * a test directory. Most tests write section files, load them, and compare the resulting fields
 * and the logged messages; several then save and compare the exact file text. cfg_ lives through a
 * whole test, so a later step starts from what the earlier ones left in it. A load has to come
 * before a save, because the load gives the configuration its directory.
 */
#include "controller/config/tests/cfgrule_fixture.h"

namespace {

using cfgrule::SectionTest;

class OutletSectionTest : public SectionTest {};

// With no files the load still has to give usable values. A nominal voltage or frequency of 0
// stands for "not stored", which is why a save of such parameters writes no member for them.
TEST_F(OutletSectionTest, DefaultsWithoutFiles) {
  LoadAll();
  EXPECT_TRUE(cfg_.OutletNameMap.Map.empty());
  EXPECT_TRUE(cfg_.OutletState.Map.empty());
  EXPECT_TRUE(cfg_.AccumulatedEnergies.Map.empty());
  EXPECT_TRUE(cfg_.OutletStartupSequence.empty());
  EXPECT_EQ(cfg_.OutletInitialDisposition.IpduDefault, AMB_OUTLET_INITIAL_LAST_KNOWN);
  EXPECT_TRUE(cfg_.OutletInitialDisposition.Outlets.empty());
  EXPECT_EQ(cfg_.IpduParameters.NominalVoltage, 0u);
  EXPECT_EQ(cfg_.IpduParameters.Frequency, 0u);
  EXPECT_EQ(cfg_.IpduParameters.StartupDelayLimitMs, 600000u);  // ten minutes
  EXPECT_EQ(cfg_.UpgradeInfo.Status, "OPERATION_NOT_STARTED");
  EXPECT_FALSE(cfg_.UpgradeInfo.Active);
  EXPECT_FALSE(cfg_.UpgradeInfo.Forced);
  EXPECT_TRUE(cfg_.UpgradeInfo.Operation.empty());
}

// In memory the outlets are ordered by number, but in the file the keys are text and sort byte by
// byte, so "10" comes before "2".
TEST_F(OutletSectionTest, OutletMapsAreKeyedByDecimalTextInByteOrder) {
  cfg_.Load(dir_);
  cfg_.OutletNameMap.Map = {{1, "Server A"}, {2, "Switch"}, {10, "Fan"}};
  ASSERT_TRUE(cfg_.SaveOutletNameMap());
  EXPECT_EQ(Read("outlet_name_map"), R"({
    "1": "Server A",
    "10": "Fan",
    "2": "Switch"
})");
  cfg_.OutletState.Map = {{3, "off"}, {1, "on"}};
  ASSERT_TRUE(cfg_.SaveOutletState());

  // A second object reads the files, so the comparison cannot pass on values that merely stayed in
  // memory.
  cAmbConfig again;
  again.Load(dir_);
  EXPECT_EQ(again.OutletNameMap.Map, cfg_.OutletNameMap.Map);
  EXPECT_EQ(again.OutletState.Map, cfg_.OutletState.Map);
}

// Both maps get the same text because they follow the same reading rules. Members are visited in
// key order, and the first one that fails ends the reading; those before it stay.
TEST_F(OutletSectionTest, OutletMapReadingErrors) {
  // Keys go through std::stoi, so "07" gives 7 and " +3" gives 3. In the last case "04" sorts
  // before "4": outlet 4 first gets "new", and "old" then overwrites it. An empty array loads
  // quietly because there is no element whose key could be asked for, while ["a"] has one and
  // throws.
  struct Case {
    const char* text;
    std::map<int32_t, std::string> names;
    const char* error;  // nullptr: loads
  } cases[] = {
      {R"({"07": "seven", " +3": "three"})", {{7, "seven"}, {3, "three"}}, nullptr},
      {R"({"1": "a", "2": "b", "x9": "c", "y": "d"})", {{1, "a"}, {2, "b"}}, "stoi"},
      {R"({"1": "a", "2": true})", {{1, "a"}}, "type must be string, but is boolean"},
      {"null", {}, nullptr},
      {"[]", {}, nullptr},
      {R"(["a"])", {}, "cannot use key() for non-object iterators"},
      {R"({"4": "old", "04": "new"})", {{4, "old"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, a message logged by an earlier case would satisfy or spoil the checks of the
    // current one.
    ClearLog();
    Write("outlet_name_map", c.text);
    Write("outlet_state", c.text);
    LoadAll();
    // A load has to start from an empty map: the "null" case follows one that left outlet 1 behind
    // and still expects nothing.
    EXPECT_EQ(cfg_.OutletNameMap.Map, c.names);
    EXPECT_EQ(cfg_.OutletState.Map, c.names);
    if (c.error) {
      EXPECT_TRUE(Logged("Exception caught in cAmbOutletNameConfig::Load: "));
      EXPECT_TRUE(Logged("Exception caught in cAmbOutletStateConfig::Load: "));
      EXPECT_TRUE(Logged(c.error));
    } else {
      EXPECT_FALSE(Logged("Exception caught in"));
    }
  }
}

TEST_F(OutletSectionTest, EnergiesStartupSequenceDispositionAndNominalValues) {
  // Energies are kept as text and not converted, so 123456789012, which does not fit in 32 bits,
  // comes through unchanged.
  Write("accumulated_energies", R"({"1_2_3": "123456789012", "L1": "-5"})");
  // An entry is an outlet number and a delay. Of these six, [2], "x" and null are dropped and
  // logged, 1500.7 is cut to 1500, and the extra 9 in the last entry is ignored, which leaves
  // three.
  Write("outlet_startup_sequence", R"([[3, 1500.7], [1, 0], [2], "x", null, [4, 250, 9]])");
  Write("outlet_initial_disposition", R"({"Outlets": {"1": 0, "2": 3.0, "12": 1}})");
  Write("ipdu_parameters", R"({"Nominal Voltage": 230})");
  LoadAll();

  EXPECT_EQ(cfg_.AccumulatedEnergies.Map.at("1_2_3"), "123456789012");
  EXPECT_EQ(cfg_.AccumulatedEnergies.Map.at("L1"), "-5");

  // The indexed checks below would read past the end of a shorter list, so a wrong size has to
  // stop the test here.
  ASSERT_EQ(cfg_.OutletStartupSequence.size(), 3u);
  EXPECT_EQ(cfg_.OutletStartupSequence[0].OutletNumber, 3u);
  EXPECT_EQ(cfg_.OutletStartupSequence[0].DelayMs, 1500u);
  EXPECT_EQ(cfg_.OutletStartupSequence[1].OutletNumber, 1u);
  EXPECT_EQ(cfg_.OutletStartupSequence[2].OutletNumber, 4u);
  EXPECT_TRUE(Logged("Exception caught in cAmbHpiOutletStartupSequenceConfig::Load: "));

  // The file has no "IPDU Default", so the default stays. The save further down does write it out,
  // as 2.
  EXPECT_EQ(cfg_.OutletInitialDisposition.IpduDefault, AMB_OUTLET_INITIAL_LAST_KNOWN);
  EXPECT_EQ(cfg_.OutletInitialDisposition.Outlets,
            (std::map<int32_t, uint32_t>{{1, 0}, {2, 3}, {12, 1}}));
  EXPECT_EQ(cfg_.IpduParameters.NominalVoltage, 230u);
  EXPECT_EQ(cfg_.IpduParameters.Frequency, 0u);

  ASSERT_TRUE(cfg_.SaveAccumulatedEnergies());
  ASSERT_TRUE(cfg_.SaveOutletStartupSequence());
  ASSERT_TRUE(cfg_.SaveOutletInitialDisposition());
  ASSERT_TRUE(cfg_.SaveIpduParameters());
  EXPECT_EQ(Read("accumulated_energies"), R"({
    "1_2_3": "123456789012",
    "L1": "-5"
})");
  EXPECT_EQ(Read("outlet_startup_sequence"), R"([
    [
        3,
        1500
    ],
    [
        1,
        0
    ],
    [
        4,
        250
    ]
])");
  EXPECT_EQ(Read("outlet_initial_disposition"), R"({
    "IPDU Default": 2,
    "Outlets": {
        "1": 0,
        "12": 1,
        "2": 3
    }
})");
  EXPECT_EQ(Read("ipdu_parameters"), R"({
    "Nominal Voltage": 230
})");

  cfg_.OutletInitialDisposition.Outlets.clear();
  cfg_.OutletInitialDisposition.IpduDefault = AMB_OUTLET_INITIAL_OFF;
  // Assigning {} also brings back the default start-up delay limit. Were it left at 0, the save
  // would store it and the file would not be "{}".
  cfg_.IpduParameters = {};
  ASSERT_TRUE(cfg_.SaveOutletInitialDisposition());
  ASSERT_TRUE(cfg_.SaveIpduParameters());
  EXPECT_EQ(Read("outlet_initial_disposition"), "{\n    \"IPDU Default\": 1\n}");
  EXPECT_EQ(Read("ipdu_parameters"), "{}");
  // The start-up limit is stored only when it is not the default.
  cfg_.IpduParameters.StartupDelayLimitMs = 800;
  ASSERT_TRUE(cfg_.SaveIpduParameters());
  EXPECT_EQ(Read("ipdu_parameters"), "{\n    \"Startup Delay Limit\": 800\n}");
  LoadAll();
  EXPECT_EQ(cfg_.IpduParameters.StartupDelayLimitMs, 800u);
}

// Each file holds one value of the wrong type. What was read before that value stays, and what it
// should have set keeps its default.
TEST_F(OutletSectionTest, BadValuesFallBackToDefaults) {
  Write("outlet_initial_disposition", R"({"IPDU Default": "on"})");
  Write("ipdu_parameters", R"({"Nominal Voltage": 230, "Frequency": true})");
  Write("accumulated_energies", R"({"a": "1", "b": 2})");
  // Active is 1 here, a number and not a boolean, so it stays false while Operation is kept.
  Write("upgrade_info", R"({"Operation": "FIRMWARE_UPGRADE", "Active": 1})");
  LoadAll();
  EXPECT_EQ(cfg_.OutletInitialDisposition.IpduDefault, AMB_OUTLET_INITIAL_LAST_KNOWN);
  EXPECT_TRUE(Logged("Exception caught in cAmbOutletInitialDispositionConfig::Load: "));
  EXPECT_EQ(cfg_.IpduParameters.NominalVoltage, 230u);  // read before the failure
  EXPECT_EQ(cfg_.IpduParameters.Frequency, 0u);
  EXPECT_TRUE(Logged("Exception caught in cAmbIpduParametersConfig::Load: "));
  EXPECT_EQ(cfg_.AccumulatedEnergies.Map, (std::map<std::string, std::string>{{"a", "1"}}));
  EXPECT_TRUE(Logged("Exception caught in cAmbAccumulatedEnergiesConfig::Load: "));
  EXPECT_EQ(cfg_.UpgradeInfo.Operation, "FIRMWARE_UPGRADE");
  EXPECT_FALSE(cfg_.UpgradeInfo.Active);
  EXPECT_TRUE(Logged("Exception caught in cAmbUpgradeInfoConfig::Load: "));
  EXPECT_TRUE(Logged("Failed to load upgrade_info data from " + Path("upgrade_info")));
}

// Covers the shortest form, one with each member set, and one with an empty status.
TEST_F(OutletSectionTest, UpgradeInfoForms) {
  // From an empty object a save writes just Active and Status; the empty texts and a false Forced
  // are left out.
  Write("upgrade_info", "{}");
  LoadAll();
  EXPECT_EQ(cfg_.UpgradeInfo.Status, "OPERATION_NOT_STARTED");
  ASSERT_TRUE(cfg_.SaveUpgradeInfo());
  EXPECT_EQ(Read("upgrade_info"), R"({
    "Active": false,
    "Status": "OPERATION_NOT_STARTED"
})");

  // The members stand in the sorted order and indentation the save uses, so the saved text can be
  // compared as a whole.
  const std::string full = R"({
    "Active": true,
    "CurrentPhase": "INSTALL_INITIATED",
    "ErrorMessage": "none yet",
    "Forced": true,
    "LastUpdateTime": "2024-05-01T10:00:05Z",
    "Operation": "FIRMWARE_UPGRADE",
    "StartTime": "2024-05-01T10:00:00Z",
    "Status": "IN_PROGRESS",
    "URL": "https://example.invalid/fw.bin"
})";
  Write("upgrade_info", full);
  cAmbConfig again;
  again.Load(dir_);
  EXPECT_TRUE(again.UpgradeInfo.Forced);
  EXPECT_EQ(again.UpgradeInfo.CurrentPhase, "INSTALL_INITIATED");
  // With the input gone, the text read next can come only from the save.
  std::remove(Path("upgrade_info").c_str());
  ASSERT_TRUE(again.SaveUpgradeInfo());
  EXPECT_EQ(Read("upgrade_info"), full);

  // An empty status is left out and reads back as the default.
  again.UpgradeInfo.SetDefaults();
  again.UpgradeInfo.Status.clear();
  ASSERT_TRUE(again.SaveUpgradeInfo());
  EXPECT_EQ(Read("upgrade_info"), "{\n    \"Active\": false\n}");
}

}  // namespace
