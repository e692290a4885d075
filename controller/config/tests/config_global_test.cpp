/*
 * Checks how the global and host name sections are read from JSON files and written back, mostly
 * by saving text through the fixture, loading it into a fresh object and comparing fields and log
 * messages. Errors are handled at two levels. A bad value inside a nested object costs only that
 * object its settings and the load still succeeds, whereas a bad top-level key ends the load with
 * false and keeps what was read before it. Writing is compared as exact text, so key order,
 * indentation and the choice of omitted keys are part of the contract.
 */
#include "controller/config/tests/cfgstore_fixture.h"

namespace cfgstore {
namespace {

using GlobalTest = StoreTest;

// Each row gives one file and the values expected after loading it. A unit name that isn't known
// affects only that unit: with "Kelvin" the temperature stays 0 while "ENGLISH" and "psi" still
// give 1, whatever their case. A value of the wrong type throws, is logged by the nested object
// and does not stop its siblings: with MeasurementUnits set to 3, the Web timeout of 30 still
// arrives.
TEST_F(GlobalTest, NestedObjectsFallBackToTheirDefaults) {
  struct Case {
    const char* file;
    uint32_t temperature, length, pressure;
    int32_t idleTimeout;
    bool luaEnabled;
    const char* logged;
  };
  const Case cases[] = {
      {R"({"MeasurementUnits": {"TemperatureUnits": "fahrenheit"}})", 1, 0, 0, 600, true, nullptr},
      {R"({"MeasurementUnits": {"TemperatureUnits": "Kelvin", "LengthUnits": "ENGLISH", "PressureUnits": "psi"}})",
       0, 1, 1, 600, true, "cAmbMeasurementUnitsConfig::Load: Incorrect temperature units: Kelvin\n"},
      {R"({"MeasurementUnits": {"PressureUnits": "bar"}})", 0, 0, 0, 600, true,
       "cAmbMeasurementUnitsConfig::Load: Incorrect pressure units: bar\n"},
      {R"({"MeasurementUnits": 3, "Web": {"IdleTimeout": 30}})", 0, 0, 0, 30, true,
       "Exception caught in cAmbMeasurementUnitsConfig::Load"},
      {R"({"MeasurementUnits": {"LengthUnits": 1}})", 0, 0, 0, 600, true,
       "Exception caught in cAmbMeasurementUnitsConfig::Load"},
      {R"({"Web": {"IdleDetectionEnabled": false, "IdleTimeout": "x"}})", 0, 0, 0, 600, true,
       "Exception caught in cAmbWebParametersConfig::Load"},
      {R"({"Lua": {"LuaEnabled": false, "ExecutionTimeout": 100}})", 0, 0, 0, 600, false, nullptr},
      {R"({"Lua": {"LuaEnabled": 0}})", 0, 0, 0, 600, true, "Exception caught in cAmbLuaParametersConfig::Load"},
  };
  for (const Case& c : cases) {
    ClearLog();
    Write("global", c.file);
    // A fresh object per row, so that a value left by the previous file can't pass for a default.
    cAmbGlobalConfig g;
    EXPECT_TRUE(LoadConfItemFromFile(g, dir_, "global")) << c.file;
    EXPECT_EQ(g.MeasurementUnits.TemperatureUnits, c.temperature) << c.file;
    EXPECT_EQ(g.MeasurementUnits.LengthUnits, c.length) << c.file;
    EXPECT_EQ(g.MeasurementUnits.PressureUnits, c.pressure) << c.file;
    EXPECT_EQ(g.Web.IdleTimeout, c.idleTimeout) << c.file;
    // Holds even for the row that sets this flag to false beside an IdleTimeout of "x": after a
    // failure the nested object has its defaults, not a half-read mix.
    EXPECT_TRUE(g.Web.IdleDetectionEnabled) << c.file;
    EXPECT_EQ(g.Lua.LuaEnabled, c.luaEnabled) << c.file;
    EXPECT_EQ(g.Lua.MemoryLimit, 4096) << c.file;
    // Rows without a message are the ones that load without complaint.
    if (c.logged) {
      EXPECT_EQ(Logged(c.logged), 1) << c.file;
    }
    EXPECT_EQ(Logged("Failed to load global"), 0) << c.file;
  }
}

// DebugLevel holds a string and throws. Language, the units and the Z coordinate are read before
// it and keep their new values; Web, Lua, W1PollDelay and IotUseWebSockets come later and stay at
// their defaults, although the file has valid values for them. The order is that of the loader, so
// moving a key there changes these expectations.
TEST_F(GlobalTest, BadTopLevelKeyStopsTheLoad) {
  Write("global", R"({"Language": 9, "MeasurementUnits": {"TemperatureUnits": "Fahrenheit"},
      "ExternalSensorZCoordinate": 2, "DebugLevel": "high", "Web": {"IdleTimeout": 1},
      "Lua": {"LuaEnabled": false}, "W1PollDelay": 50, "IotUseWebSockets": true})");
  cAmbGlobalConfig g;
  EXPECT_FALSE(LoadConfItemFromFile(g, dir_, "global"));
  EXPECT_EQ(g.Language, 9u);
  EXPECT_EQ(g.MeasurementUnits.TemperatureUnits, 1u);
  EXPECT_EQ(g.ExternalSensorZCoordinate, 2u);
  EXPECT_EQ(g.DebugLevel, 7);
  EXPECT_EQ(g.Web.IdleTimeout, 600);
  EXPECT_TRUE(g.Lua.LuaEnabled);
  EXPECT_EQ(g.W1PollDelay, 1000);
  EXPECT_FALSE(g.IotUseWebSockets);
  EXPECT_EQ(Logged("Exception caught in cAmbGlobalConfig::Load: "), 1);

  // A flag refuses a number, a number accepts a fraction (truncated).
  Write("global", R"({"IotUseWebSockets": 1})");
  EXPECT_FALSE(LoadConfItemFromFile(g, dir_, "global"));
  // Fractions are cut toward zero: 2500.9 becomes 2500 and -1.5 becomes -1, not -2.
  Write("global", R"({"W1PollDelay": 2500.9, "TransientAlarmSeverity": -1.5})");
  EXPECT_TRUE(LoadConfItemFromFile(g, dir_, "global"));
  EXPECT_EQ(g.W1PollDelay, 2500);
  EXPECT_EQ(g.TransientAlarmSeverity, -1);
  // Far beyond what the integer field can hold, so the load fails instead of converting it.
  Write("global", R"({"W1PollDelay": 1e300})");
  EXPECT_FALSE(LoadConfItemFromFile(g, dir_, "global"));
}

TEST_F(GlobalTest, OptionalKeysAreWrittenOnlyWhenSetAndRoundTrip) {
  cAmbGlobalConfig g;
  g.Language = 36;
  // In each of the three units 1 is the non-default choice, written below as English, PSI and
  // Fahrenheit.
  g.MeasurementUnits = {1, 1, 1};
  g.DebugLevel = -1;
  // Positional values follow the order of the struct's fields, not the alphabetical order of the
  // file: flag, idle timeout 1200, disconnect delay 30, poll period 10.
  g.Web = {false, 1200, 30, 10};
  g.Lua = {250, false, 1024};
  // The top bit is set, so the file must show 2147483648; going through a signed 32-bit value
  // would give a negative number.
  g.FENNICKFlags = 0x80000000u;
  g.TransientAlarmSeverity = 2;
  g.TimeZone = "Europe/Oslo";
  g.AssetTag = "A1";
  g.Location = "Row 3";
  g.AzureUpgradeTag = "tag";
  g.Description = "PDU \"east\"";
  g.IotUseWebSockets = true;
  g.W1PollDelay = 250;
  ASSERT_TRUE(SaveConfItemToFile(g, dir_, "global"));
  EXPECT_EQ(Read("global"), R"({
    "AssetTag": "A1",
    "AzureUpgradeTag": "tag",
    "DebugLevel": -1,
    "Description": "PDU \"east\"",
    "ExternalSensorZCoordinate": 0,
    "FENNICKFlags": 2147483648,
    "IotUseWebSockets": true,
    "Language": 36,
    "Location": "Row 3",
    "Lua": {
        "ExecutionTimeout": 250,
        "LuaEnabled": false,
        "MemoryLimit": 1024
    },
    "MeasurementUnits": {
        "LengthUnits": "English",
        "PressureUnits": "PSI",
        "TemperatureUnits": "Fahrenheit"
    },
    "TimeZone": "Europe/Oslo",
    "TransientAlarmSeverity": 2,
    "W1PollDelay": 250,
    "Web": {
        "DelayBeforeDisconnect": 30,
        "EventLogQueryPollPeriod": 10,
        "IdleDetectionEnabled": false,
        "IdleTimeout": 1200
    }
})");
  cAmbGlobalConfig back;
  ASSERT_TRUE(LoadConfItemFromFile(back, dir_, "global"));
  // Comparing the JSON forms covers each key the writer emits, so a key that is saved but not read
  // back shows up here.
  AmbJson a, b;
  to_json(a, g);
  to_json(b, back);
  EXPECT_EQ(a, b);

  // Defaults of the optional keys write none of them.
  cAmbGlobalConfig plain;
  AmbJson j;
  to_json(j, plain);
  // These keys are left out while they have their default value; others, such as DebugLevel, are
  // not part of that rule.
  for (const char* key : {"TransientAlarmSeverity", "TimeZone", "AssetTag", "Location", "AzureUpgradeTag",
                          "Description", "IotUseWebSockets"})
    EXPECT_FALSE(j.contains(key)) << key;
}

TEST_F(GlobalTest, HostNameIsAlwaysWritten) {
  Write("hostname", R"({"HostName": ""})");
  cAmbHostNameConfig h;
  // Starts with another value, so the empty name can only have come from the file.
  h.HostName = "x";
  EXPECT_TRUE(LoadConfItemFromFile(h, dir_, "hostname"));
  EXPECT_EQ(h.HostName, "");
  ASSERT_TRUE(SaveConfItemToFile(h, dir_, "hostname"));
  // Unlike the optional strings of the global section, an empty host name is still written.
  EXPECT_EQ(Read("hostname"), "{\n    \"HostName\": \"\"\n}");
  Write("hostname", R"({"HostName": 5})");
  EXPECT_FALSE(LoadConfItemFromFile(h, dir_, "hostname"));
  EXPECT_EQ(Logged("Exception caught in cAmbHostNameConfig::Load"), 1);
}

}  // namespace
}  // namespace cfgstore
