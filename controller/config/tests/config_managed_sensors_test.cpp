// Managed-sensor, sensor-type and data-log sections.
#include <string>

#include "controller/config/tests/cfgstore_fixture.h"

namespace cfgstore {
namespace {

// Drives the store through its files: a case writes JSON text into a section file, loads
// everything, then checks the records in cfg_, the log counts and the exact text that a save
// writes back. Records are judged one at a time, so a bad one costs only itself and leaves log
// lines behind, while its neighbours load. The cases reload into the same cfg_, and a later load
// has to replace what an earlier load or the test itself put there. Saving needs a load first,
// because loading is what sets the directory.
class ManagedSensorSectionTest : public SectionStoreTest {};

// Five records, of which the first and third are usable. The second has no EntityPath, the fourth
// has a word where a threshold number belongs, and the fifth has a bare number as a path element.
TEST_F(ManagedSensorSectionTest, RealisticListRoundTripsAndBadRecordsDrop) {
  Write("managed_sensors", R"([
    {"Number": 1, "Name": "Rack 4 inlet", "Description": "front door", "UserDefinedType": "temp",
     "UserDefinedSubtype": "air", "UniqueID": "28-0000075a1b2c", "AttachmentState": 2,
     "MappedSensor": {"Interface": "1Wire", "ResourceId": 3, "SensorNumber": 1,
                      "PollingInterval": 2000, "Thresholds": {"UpperCritical": 35.5}},
     "SensorType": 1, "X": "4", "Y": "B", "Z": "2", "IsNumericZ": true, "NameFromSignal": false,
     "EntityPath": [{"Type": 39, "Location": 3}, {"Type": 65535, "Location": 0}]},
    {"Number": 2, "Name": "no path"},
    {"Number": 3, "EntityPath": []},
    {"Number": 4, "MappedSensor": {"Thresholds": {"LowMinor": "cold"}}, "EntityPath": []},
    {"Number": 5, "EntityPath": [7]}
  ])");
  LoadAll();
  ASSERT_EQ(cfg_.ManagedSensors.size(), 2u);
  const cAmbManagedSensorConfig& m = cfg_.ManagedSensors[0];
  EXPECT_EQ(m.MappedSensor.Interface, "1Wire");
  // Only the threshold named in the file becomes supported, and the save below writes that one
  // alone.
  EXPECT_TRUE(m.MappedSensor.Thresholds.UpCritical.IsSupported);
  EXPECT_EQ(m.EntityPath.Entry[0].EntityType, 39u);
  // The number 65535 in the file is the root type, which ends the path.
  EXPECT_EQ(m.EntityPath.Entry[1].EntityType, SAHPI_ENT_ROOT);
  // An empty path reads as the root-only path.
  EXPECT_EQ(cfg_.ManagedSensors[1].Number, 3u);
  EXPECT_EQ(cfg_.ManagedSensors[1].EntityPath.Entry[0].EntityType, SAHPI_ENT_ROOT);
  EXPECT_EQ(Logged("Syntax error for enity path in cAmbManagedSensorConfig::Load"), 1);
  EXPECT_EQ(Logged("Incorrect JSON value for the Low Minor threshold in cAmbSensorConfig::Load"), 1);
  // The failure climbs through the levels: the bad threshold fails the mapped sensor, and that
  // fails the whole managed sensor, with a log line at each step.
  EXPECT_EQ(Logged("Incorrect JSON value for the Mapped sensor record in "
                   "cAmbManagedSensorConfig::Load, sensor #4"),
            1);
  EXPECT_EQ(Logged("Exception caught in cAmbManagedSensorConfig::Load: "), 1);
  // One line per dropped record: numbers 2, 4 and 5.
  EXPECT_EQ(Logged("Failed to load managed_sensors item data from"), 3);

  // Removes number 3, so the expected text holds only the full record.
  cfg_.ManagedSensors.pop_back();
  ASSERT_TRUE(cfg_.SaveManagedSensors());
  // The text is compared byte for byte: keys come out sorted, not in the order of the input, with
  // four spaces of indent.
  EXPECT_EQ(Read("managed_sensors"), R"([
    {
        "AttachmentState": 2,
        "Description": "front door",
        "EntityPath": [
            {
                "Location": 3,
                "Type": 39
            },
            {
                "Location": 0,
                "Type": 65535
            }
        ],
        "IsNumericZ": true,
        "MappedSensor": {
            "Interface": "1Wire",
            "PollingInterval": 2000,
            "ResourceId": 3,
            "SensorNumber": 1,
            "Thresholds": {
                "UpperCritical": 35.5
            }
        },
        "Name": "Rack 4 inlet",
        "NameFromSignal": false,
        "Number": 1,
        "SensorType": 1,
        "UniqueID": "28-0000075a1b2c",
        "UserDefinedSubtype": "air",
        "UserDefinedType": "temp",
        "X": "4",
        "Y": "B",
        "Z": "2"
    }
])");
}

TEST_F(ManagedSensorSectionTest, DetachedSensorKeepsItsZeroPath) {
  LoadAll();  // sets the configuration directory
  cAmbManagedSensorConfig detached;  // all-zero path, no root element
  detached.Number = 9;
  cfg_.ManagedSensors.push_back(detached);
  ASSERT_TRUE(cfg_.SaveManagedSensors());
  const AmbJson saved = AmbJson::parse(Read("managed_sensors"));
  // With no root element to end it, the path is written to the full length of its array, 16
  // entries, where the two-entry path of the previous case stopped at its root.
  ASSERT_EQ(saved[0]["EntityPath"].size(), 16u);
  EXPECT_EQ(saved[0]["EntityPath"][15], AmbJson::parse(R"({"Location": 0, "Type": 0})"));
  // SensorType 0 and an empty mapped record are written as documented.
  EXPECT_FALSE(saved[0].contains("SensorType"));
  // Whole-object equality also proves that no polling interval or thresholds are written for an
  // empty mapped sensor.
  EXPECT_EQ(saved[0]["MappedSensor"],
            AmbJson::parse(R"({"Interface": "", "ResourceId": 0, "SensorNumber": 0})"));
  LoadAll();
  ASSERT_EQ(cfg_.ManagedSensors.size(), 1u);
  // Sixteen zero entries must stay zero on reading. Turning them into a root-only path, as happens
  // for an empty array, would make a detached sensor look attached to the root.
  for (const SaHpiEntityT& e : cfg_.ManagedSensors[0].EntityPath.Entry) {
    EXPECT_EQ(e.EntityType, 0u);
    EXPECT_EQ(e.EntityLocation, 0u);
  }
}

// The number among the state names of "Bad" drops that type alone; "Valve" and "Pump" keep their
// order.
TEST_F(ManagedSensorSectionTest, UserTypes) {
  Write("sensor_user_types", R"([
    {"Name": "Valve", "Type": 448, "States": ["closed", "open", "stuck"], "Severities": [4, 0, 1]},
    {"Name": "Bad", "Type": 449, "States": ["a", 2]},
    {"Name": "Pump", "Type": 450}
  ])");
  LoadAll();
  ASSERT_EQ(cfg_.SensorUserTypes.size(), 2u);
  EXPECT_EQ(Logged("Exception caught in cAmbSensorUserTypeConfig::Load: "), 1);
  EXPECT_EQ(cfg_.SensorUserTypes[0].States[2], "stuck");
  // Leaves two severities for three states: the save writes both lists as they stand and does not
  // pad or trim either one.
  cfg_.SensorUserTypes[0].Severities = {4, 0};
  ASSERT_TRUE(cfg_.SaveSensorUserTypes());
  // Lists missing from the input, as for "Pump", are written as empty arrays, not left out.
  EXPECT_EQ(Read("sensor_user_types"), R"([
    {
        "Name": "Valve",
        "Severities": [
            4,
            0
        ],
        "States": [
            "closed",
            "open",
            "stuck"
        ],
        "Type": 448
    },
    {
        "Name": "Pump",
        "Severities": [],
        "States": [],
        "Type": 450
    }
])");
}

TEST_F(ManagedSensorSectionTest, DataLogSettings) {
  LoadAll();
  EXPECT_EQ(cfg_.SensorDataLog.Size, 16);
  EXPECT_EQ(cfg_.SensorDataLog.Interval, 30);
  EXPECT_TRUE(cfg_.SensorDataLog.DefaultEnableAllSensors);

  // A file with one key changes that setting only; the size stays 16 and logging stays enabled for
  // all sensors.
  Write("sensor_data_log", R"({"Interval": 60})");
  LoadAll();
  EXPECT_EQ(cfg_.SensorDataLog.Size, 16);
  EXPECT_EQ(cfg_.SensorDataLog.Interval, 60);
  ASSERT_TRUE(cfg_.SaveSensorDataLog());
  EXPECT_EQ(Read("sensor_data_log"), R"({
    "DefaultEnableAllSensors": true,
    "Interval": 60,
    "Sensors": [],
    "Size": 16
})");

  // Text in place of the number raises an exception inside the loader, which is caught and logged,
  // and the size ends up at 16.
  Write("sensor_data_log", R"({"Sensors": [3, 1], "Size": "big"})");
  LoadAll();
  EXPECT_EQ(cfg_.SensorDataLog.Size, 16);
  EXPECT_EQ(Logged("Exception caught in cAmbSensorDataLogConfig::Load: "), 1);
}

}  // namespace
}  // namespace cfgstore
