// Sensor and control sections: the files, the setters the device framework
// calls, the count-based assertion delay across a restart, and the shared
// JSON forms.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "controller/config/tests/cfgstore_fixture.h"
#include "common/testsupport/readings.h"

namespace cfgstore {
namespace {

constexpr auto Float = amb::testsupport::FloatReading;

class SensorSectionTest : public SectionStoreTest {
 protected:
  // Looks up a record in the loaded map itself, without going through GetSensorConfig. Gives
  // nullptr when the interface or the record is missing. The pointer leads into cfg_, so fetch it
  // again after a load or an erase.
  const cAmbSensorConfig* Stored(const std::string& infix, uint32_t res, uint32_t num) {
    auto m = cfg_.SensorMaps.find(infix);
    if (m == cfg_.SensorMaps.end()) return nullptr;
    // The interface is part of the key, so a record in this file that names another interface is
    // not found here.
    auto r = m->second.Records.find(cAmbInstrumentKey{infix, res, num});
    return r == m->second.Records.end() ? nullptr : &r->second;
  }
};

// Uses most of the members a sensor record can have, to show that a load followed by a save loses
// none of them.
TEST_F(SensorSectionTest, RealisticRecordRoundTrips) {
  const std::string text = R"([
    {
        "AssertionMaskClear": 2,
        "AssertionMaskSet": 16,
        "DeassertionDelays": [
            0,
            0,
            0,
            0,
            5000,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0
        ],
        "AssertionDelays": [
            1000,
            0,
            0,
            0,
            2000,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0
        ],
        "Description": "Cold aisle, top",
        "Enabled": true,
        "EventCategory": 1,
        "EventsEnabled": false,
        "Interface": "1Wire",
        "Offset": -0.5,
        "PollingInterval": 2000,
        "ResourceId": 3,
        "SensorName": "Inlet temp",
        "SensorNumber": 1,
        "SensorType": 449,
        "Severities": [
            0,
            0,
            0,
            0,
            1,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0
        ],
        "SeveritiesMask": 16,
        "Thresholds": {
            "LowCritical": 5,
            "NegativeHysteresis": 0.5,
            "UpperCritical": 40.5,
            "UpperMajor": -3
        }
    }
])";
  Write("sensors-1Wire", text);
  LoadAll();
  const cAmbSensorConfig* s = Stored("1Wire", 3, 1);
  ASSERT_NE(s, nullptr);
  // The Set flags tell a stored false from a member that was absent. Without them a save could not
  // know whether to write "EventsEnabled": false.
  EXPECT_TRUE(s->EnabledSet && s->Enabled);
  EXPECT_TRUE(s->EventsEnabledSet && !s->EventsEnabled);
  // The way a number is written picks the reading type: 5 is unsigned, -3 signed and 40.5 floating
  // point. Keeping the type lets the save write 5 again and not 5.0.
  EXPECT_EQ(s->Thresholds.LowCritical.Type, SAHPI_SENSOR_READING_TYPE_UINT64);
  EXPECT_EQ(s->Thresholds.UpMajor.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(s->Thresholds.UpCritical.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  // A threshold missing from the file is marked as not supported, and the save leaves it out.
  EXPECT_FALSE(s->Thresholds.LowMajor.IsSupported);
  EXPECT_EQ(s->AssertionDelays[4], 2000);
  EXPECT_TRUE(s->HasAnyAssertionDelay());
  EXPECT_TRUE(Logged("cAmbSensorConfig::Load: found thresholds:UpCritical=FLOAT64: 40.500000"));

  ASSERT_TRUE(cfg_.SaveSensors("1Wire"));
  // Keys come out sorted: "AssertionDelays" sorts before "DeassertionDelays".
  AmbJson expected = AmbJson::parse(text);
  EXPECT_EQ(Read("sensors-1Wire"), expected.dump(4));
  EXPECT_EQ(AmbJson::parse(Read("sensors-1Wire")), expected);
}

// Each record shows one rule, and a bad one must cost no more than itself. Sensors 3 and 8 are
// dropped; the records around them still load.
TEST_F(SensorSectionTest, FileEdgeCases) {
  Write("sensors-Modbus", R"([
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 2, "SensorName": "first"},
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 2, "SensorName": "second"},
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 3,
     "Thresholds": {"LowMajor": "high"}},
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 4,
     "AssertionDelay": 3, "PollingInterval": 1000},
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 5, "AssertionDelay": 3},
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 6, "AssertionDelay": 3,
     "PollingInterval": 1000, "AssertionDelays": [7, 8, 9]},
    {"Interface": "Modbus", "ResourceId": 1, "SensorNumber": 7,
     "AssertionDelays": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20],
     "Severities": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]},
    {"Interface": "GPIO", "ResourceId": 9, "SensorNumber": 1, "SensorName": "stray"},
    {"Interface": "Modbus", "ResourceId": "1", "SensorNumber": 8}
  ])");
  LoadAll();
  // The later of two records with one key wins.
  ASSERT_NE(Stored("Modbus", 1, 2), nullptr);
  EXPECT_EQ(Stored("Modbus", 1, 2)->SensorName, "second");
  // A bad threshold value drops that record only.
  EXPECT_EQ(Stored("Modbus", 1, 3), nullptr);
  EXPECT_EQ(Logged("Incorrect JSON value for the Low Major threshold in cAmbSensorConfig::Load, "
                   "sensor #3"),
            1);
  EXPECT_EQ(Stored("Modbus", 1, 8), nullptr);
  EXPECT_EQ(Logged("Exception caught in cAmbSensorConfig::Load: "), 1);
  // Two records were dropped, yet the message for the file is expected once.
  EXPECT_EQ(Logged("Failed to load sensors-Modbus data from"), 1);
  // Count x stored interval, or 0 without a stored interval.
  for (int i = 0; i < 16; ++i) {
    // Sensor 4 has a count of 3 and an interval of 1000 ms, so each of its 16 states gets 3000 ms.
    // Sensor 5 has no interval to multiply by.
    EXPECT_EQ(Stored("Modbus", 1, 4)->AssertionDelays[i], 3000);
    EXPECT_EQ(Stored("Modbus", 1, 5)->AssertionDelays[i], 0);
  }
  // The count is kept although no delay could be worked out, so the delays can still be computed
  // once the interval is known.
  EXPECT_EQ(Stored("Modbus", 1, 5)->AssertionDelay, 3);
  // Per-state delays override the count from index 0 on.
  const cAmbSensorConfig* six = Stored("Modbus", 1, 6);
  // The count first fills all 16 states with 3 x 1000 = 3000, then 7, 8 and 9 replace the first
  // three. The count is dropped to 0, or a later change of interval would overwrite the delays
  // given for single states.
  EXPECT_EQ(six->AssertionDelay, 0);
  EXPECT_EQ(six->AssertionDelays[0], 7);
  EXPECT_EQ(six->AssertionDelays[2], 9);
  EXPECT_EQ(six->AssertionDelays[3], 3000);
  EXPECT_EQ(six->AssertionDelays[15], 3000);
  // Arrays longer than 16 use their first 16.
  EXPECT_EQ(Stored("Modbus", 1, 7)->AssertionDelays[15], 16);
  EXPECT_EQ(Stored("Modbus", 1, 7)->Severities[15], 16);
  // A record naming another interface stays under its own key, is not found
  // by that interface's lookups and is written back unchanged.
  cAmbSensorConfig out;
  // A marker: a lookup that fails must leave the caller's record as it was.
  out.SensorName = "untouched";
  EXPECT_FALSE(cfg_.GetSensorConfig({"Modbus", 9, 1}, out));
  EXPECT_EQ(out.SensorName, "untouched");
  // This lookup searches the GPIO section, but the record came from the Modbus file and stays in
  // that section.
  EXPECT_FALSE(cfg_.GetSensorConfig({"GPIO", 9, 1}, out));
  EXPECT_EQ(cfg_.SensorMaps["Modbus"].Records.count(cAmbInstrumentKey{"GPIO", 9, 1}), 1u);
  // Saving goes by section and not by the Interface member, so the stray record returns to the
  // file it came from.
  ASSERT_TRUE(cfg_.SaveSensors("Modbus"));
  EXPECT_NE(Read("sensors-Modbus").find("\"SensorName\": \"stray\""), std::string::npos);
}

// Follows one record from its creation by a setter to its removal. The steps build on each other,
// so a change to one also changes what the later ones expect.
TEST_F(SensorSectionTest, NameOnlyRecordAndSetters) {
  LoadAll();  // sets the configuration directory
  const cAmbInstrumentKey key{"GPIO", 2, 5};
  // The count is shared by all configurations in the process, so only the difference from this
  // value means anything.
  const uint32_t before = cAmbConfig::UpdateCount();
  cfg_.SetSensorName(key, "Door contact");
  // A record made by a setter holds its key and the one value that was set. Members that were not
  // set are left out, so they do not pose as stored settings.
  EXPECT_EQ(Read("sensors-GPIO"), R"([
    {
        "Interface": "GPIO",
        "ResourceId": 2,
        "SensorName": "Door contact",
        "SensorNumber": 5
    }
])");
  EXPECT_EQ(cAmbConfig::UpdateCount() - before, 1u);

  // No-op calls change nothing and write nothing.
  EXPECT_FALSE(cfg_.SetSensorEventMasks(key, 0, 0, 0, 0));
  EXPECT_FALSE(cfg_.SetSensorThresholds(key, SaHpiSensorThresholdsT{}));
  const int32_t sev[2] = {1, 2};
  // The mask picks the states, so a mask of 0 picks none, and the severities passed along are not
  // used.
  EXPECT_FALSE(cfg_.SetSensorStateSeverities(key, sev, 0));
  // Sensor 6 has no record, so there is nothing to erase.
  EXPECT_FALSE(cfg_.EraseSensorConfig({"GPIO", 2, 6}));
  EXPECT_EQ(cAmbConfig::UpdateCount() - before, 1u);

  // Masks: a bit added against a stored clear bit drops out of both.
  cfg_.SetSensorEventMasks(key, 0, 0x0001, 0, 0);
  // The call before stored bit 0x0001 as a clear bit. Adding it as a set bit now cancels it, so it
  // ends up in neither mask, while 0x0010 has no counterpart and is stored. The deassertion pair
  // is handled separately.
  cfg_.SetSensorEventMasks(key, 0x0001 | 0x0010, 0, 0x0004, 0x0008);
  cAmbSensorConfig got;
  ASSERT_TRUE(cfg_.GetSensorConfig(key, got));
  EXPECT_EQ(got.AssertionMaskSet, 0x0010);
  EXPECT_EQ(got.AssertionMaskClear, 0);
  EXPECT_EQ(got.DeassertionMaskSet, 0x0004);
  EXPECT_EQ(got.DeassertionMaskClear, 0x0008);
  EXPECT_EQ(got.Interface, "GPIO");
  EXPECT_EQ(got.SensorNumber, 5u);

  // Thresholds are replaced as a whole set.
  SaHpiSensorThresholdsT t{};
  t.LowMinor = Float(1);
  t.UpMinor = Float(2);
  cfg_.SetSensorThresholds(key, t);
  SaHpiSensorThresholdsT only{};
  only.UpCritical = Float(50);
  // This set holds the upper critical threshold alone. LowMinor and UpMinor from the call before
  // must go; if the sets were merged, a removed threshold would stay active.
  cfg_.SetSensorThresholds(key, only);
  ASSERT_TRUE(cfg_.GetSensorConfig(key, got));
  EXPECT_TRUE(got.Thresholds.UpCritical.IsSupported);
  EXPECT_FALSE(got.Thresholds.LowMinor.IsSupported);
  EXPECT_FALSE(got.Thresholds.UpMinor.IsSupported);

  // Severities: one per set bit, ascending; the mask accumulates.
  cfg_.SetSensorStateSeverities(key, sev, 0x0005);
  ASSERT_TRUE(cfg_.GetSensorConfig(key, got));
  EXPECT_EQ(got.Severities[0], 1);
  EXPECT_EQ(got.Severities[2], 2);
  EXPECT_EQ(got.SeveritiesMask, 0x0005);

  // An offset that is not finite is refused: it would make the record
  // unreadable at the next start.
  EXPECT_FALSE(cfg_.SetSensorOffset(key, std::numeric_limits<double>::quiet_NaN()));
  cfg_.SetSensorOffset(key, 1.25);

  // What was stored survives a restart.
  cAmbConfig again;
  ASSERT_TRUE(again.Load(dir_));
  cAmbSensorConfig reloaded;
  ASSERT_TRUE(again.GetSensorConfig(key, reloaded));
  EXPECT_EQ(reloaded.SensorName, "Door contact");
  EXPECT_EQ(reloaded.AssertionMaskSet, 0x0010);
  EXPECT_TRUE(reloaded.Thresholds.UpCritical.IsSupported);
  // The threshold was set as a floating-point reading and must still be one after the reload. Read
  // back as an integer, its value would sit in another member of the union.
  EXPECT_DOUBLE_EQ(reloaded.Thresholds.UpCritical.Value.SensorFloat64, 50);
  EXPECT_EQ(reloaded.Severities[2], 2);
  EXPECT_DOUBLE_EQ(reloaded.Offset, 1.25);

  EXPECT_TRUE(cfg_.EraseSensorConfig(key));
  EXPECT_FALSE(cfg_.GetSensorConfig(key, got));
  // Erasing the last record leaves a file with an empty array; the file itself stays.
  EXPECT_EQ(Read("sensors-GPIO"), "[]");
}

// A setter whose save fails answers false and puts the record back (a
// record it made is gone again), so the next save of the interface writes
// none of the refused changes.
TEST_F(SensorSectionTest, ASetterWhoseSaveFailsLeavesTheRecord) {
  LoadAll();  // sets the configuration directory
  // One sensor that has a record, one that has none yet, and a control, so that changing, creating
  // and erasing are each tried with a failing save.
  const cAmbInstrumentKey kept{"GPIO", 2, 5}, made{"GPIO", 2, 6}, control{"GPIO", 2, 1};
  ASSERT_TRUE(cfg_.SetSensorName(kept, "Door contact"));
  ASSERT_TRUE(cfg_.SetControlName(control, "Relay"));
  // Taken before the limit is set, to show that a failed save leaves the old files whole and not
  // cut short.
  const std::string sensors = Read("sensors-GPIO"), controls = Read("controls-GPIO");
  SaHpiSensorThresholdsT t{};
  t.UpMinor = Float(40);
  t.PosThdHysteresis = Float(2);
  {
    // The limit must end with this block, because the saves further down have to succeed.
    amb::testsupport::FileSizeLimit full(1);  // as on a full partition
    EXPECT_FALSE(cfg_.SetSensorName(kept, "Window"));
    EXPECT_FALSE(cfg_.SetSensorThresholds(made, t));
    EXPECT_FALSE(cfg_.EraseSensorConfig(kept));
    EXPECT_FALSE(cfg_.SetControlName(control, "Fan"));
  }
  EXPECT_EQ(Read("sensors-GPIO"), sensors);
  EXPECT_EQ(Read("controls-GPIO"), controls);
  cAmbSensorConfig got;
  ASSERT_TRUE(cfg_.GetSensorConfig(kept, got));
  EXPECT_EQ(got.SensorName, "Door contact");
  // The thresholds were refused, so the record the setter had made for them must be gone as well.
  EXPECT_FALSE(cfg_.GetSensorConfig(made, got));
  cAmbControlConfig c;
  ASSERT_TRUE(cfg_.GetControlConfig(control, c));
  EXPECT_EQ(c.ControlName, "Relay");

  // A save writes the whole section. Setting another sensor therefore writes out anything the
  // refused calls might have left in memory, and the fresh load below would find it.
  ASSERT_TRUE(cfg_.SetSensorOffset({"GPIO", 2, 7}, 0.5));
  ASSERT_TRUE(cfg_.SetControlDescription(control, "Main relay"));
  cAmbConfig restarted;
  ASSERT_TRUE(restarted.Load(dir_));
  ASSERT_TRUE(restarted.GetSensorConfig(kept, got));
  EXPECT_EQ(got.SensorName, "Door contact");
  EXPECT_FALSE(restarted.GetSensorConfig(made, got));
  ASSERT_TRUE(restarted.GetControlConfig(control, c));
  EXPECT_EQ(c.ControlName, "Relay");
}

// A delay given as a count of polls depends on the interval, which may be known only to the
// running driver. The count is therefore what is stored, and the times are worked out from it.
TEST_F(SensorSectionTest, DelayCountSurvivesRestartWithLiveInterval) {
  LoadAll();  // sets the configuration directory
  // The sensor polls at the driver's 1500 ms: no interval is stored.
  const cAmbInstrumentKey key{"InletOutlet", 4, 2};
  // The third argument is the live interval. It is used to compute 2 x 1500 = 3000 ms and is not
  // stored as the sensor's own interval.
  cfg_.SetSensorAssertionDelayCount(key, 2, 1500);
  cAmbSensorConfig got;
  ASSERT_TRUE(cfg_.GetSensorConfig(key, got));
  EXPECT_EQ(got.AssertionDelay, 2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got.AssertionDelays[i], 3000);

  // After a restart the file gives the count; the framework recomputes the
  // delays from the interval the sensor runs with.
  cAmbConfig restarted;
  ASSERT_TRUE(restarted.Load(dir_));
  ASSERT_TRUE(restarted.GetSensorConfig(key, got));
  EXPECT_EQ(got.AssertionDelay, 2);
  // Right after the load the times are not usable, as no interval was stored. The count alone has
  // to make this true, or a caller would take the sensor for one without delays.
  EXPECT_TRUE(got.HasAnyAssertionDelay());
  EXPECT_TRUE(got.RecomputeAssertionDelays(1500));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got.AssertionDelays[i], 3000);

  // A stored interval change moves count-based delays with it.
  restarted.SetSensorPollInterval(key, 1000);
  ASSERT_TRUE(restarted.GetSensorConfig(key, got));
  // The count is still 2, so the new interval gives 2 x 1000 = 2000 ms.
  EXPECT_EQ(got.AssertionDelays[7], 2000);

  // Per-state delays clear the count and are not recomputed.
  int32_t delays[16] = {};
  delays[1] = 700;
  // All 16 entries are taken as they are, zeros included, and the count goes to 0.
  restarted.SetSensorAssertionDelays(key, delays);
  ASSERT_TRUE(restarted.GetSensorConfig(key, got));
  EXPECT_EQ(got.AssertionDelay, 0);
  // With a count of 0 there is nothing to multiply. The call answers false and leaves the 700 ms
  // alone.
  EXPECT_FALSE(got.RecomputeAssertionDelays(5000));
  EXPECT_EQ(got.AssertionDelays[1], 700);
  EXPECT_EQ(got.AssertionDelays[0], 0);

  // No overflow for absurd values.
  cAmbSensorConfig big;
  // 2^20 x 2^20 is 2^40, far above the largest int32_t, so the product is held at that maximum.
  // Signed overflow would be undefined and could give a negative delay.
  big.AssertionDelay = 1 << 20;
  big.RecomputeAssertionDelays(1 << 20);
  EXPECT_EQ(big.AssertionDelays[0], std::numeric_limits<int32_t>::max());
}

TEST_F(SensorSectionTest, ControlsFile) {
  // Control 2 has a number as its description and is dropped; control 1 still loads.
  Write("controls-Modbus", R"([
    {"Interface": "Modbus", "ResourceId": 2, "ControlNumber": 1, "ControlName": "Fan"},
    {"Interface": "Modbus", "ResourceId": 2, "ControlNumber": 2, "Description": 5}
  ])");
  LoadAll();
  cAmbControlConfig c;
  ASSERT_TRUE(cfg_.GetControlConfig({"Modbus", 2, 1}, c));
  EXPECT_EQ(c.ControlName, "Fan");
  EXPECT_FALSE(cfg_.GetControlConfig({"Modbus", 2, 2}, c));
  EXPECT_EQ(Logged("Exception caught in cAmbControlConfig::Load: "), 1);

  // No file exists for 1Wire controls, so the setter makes both the record and the file.
  cfg_.SetControlDescription({"1Wire", 7, 3}, "Relay");
  EXPECT_EQ(Read("controls-1Wire"), R"([
    {
        "ControlNumber": 3,
        "Description": "Relay",
        "Interface": "1Wire",
        "ResourceId": 7
    }
])");
  // GPIO2 is not an interface with a control section here, so the save answers false.
  EXPECT_FALSE(cfg_.SaveControls("GPIO2"));
}

// Covers how single readings and whole threshold sets are turned into JSON and back. The form of
// the JSON number decides the reading type: 10 gives unsigned, -10 signed and 10.5 floating point.
TEST(SharedJsonForms, ReadingValues) {
  SaHpiSensorReadingT r{};
  ASSERT_TRUE(ReadingValueFromJson(r, AmbJson::parse("10")));
  EXPECT_EQ(r.Type, SAHPI_SENSOR_READING_TYPE_UINT64);
  EXPECT_TRUE(r.IsSupported);
  ASSERT_TRUE(ReadingValueFromJson(r, AmbJson::parse("-10")));
  EXPECT_EQ(r.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(r.Value.SensorInt64, -10);
  ASSERT_TRUE(ReadingValueFromJson(r, AmbJson::parse("10.5")));
  EXPECT_EQ(r.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  // Copied so that the refused text "10" can be shown to leave the earlier value in place.
  SaHpiSensorReadingT keep = r;
  EXPECT_FALSE(ReadingValueFromJson(r, AmbJson::parse("\"10\"")));
  EXPECT_EQ(r.Value.SensorFloat64, keep.Value.SensorFloat64);

  AmbJson j;
  ASSERT_TRUE(ReadingValueToJson(Float(230.1), j));
  EXPECT_EQ(j.dump(), "230.1");
  // JSON has no NaN. The call still succeeds and gives null, so true does not mean that the JSON
  // holds a number.
  ASSERT_TRUE(ReadingValueToJson(Float(std::nan("")), j));
  EXPECT_TRUE(j.is_null());
  SaHpiSensorReadingT buffer{};
  buffer.IsSupported = SAHPI_TRUE;
  // A buffer reading is not a number, so it is refused although it is marked as supported.
  buffer.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  EXPECT_FALSE(ReadingValueToJson(buffer, j));

  AmbJson state = AmbJson::object();
  // With a reading present, the event state of 0 is not written. Without one, the event state is
  // written even when it is 0, so the object is not left empty.
  SensorReadingStateToJson(Float(1.5), 0, state);
  EXPECT_EQ(state.dump(), R"({"Reading":1.5})");
  state = AmbJson::object();
  SensorReadingStateToJson(SaHpiSensorReadingT{}, 0, state);
  EXPECT_EQ(state.dump(), R"({"EventState":0})");

  SaHpiSensorThresholdsT t{};
  t.UpCritical = Float(40);
  AmbJson cloud = AmbJson::object();
  EXPECT_TRUE(SensorThresholdsToJson(t, cloud));
  // The key is "UpCritical" here but "UpperCritical" in the sensor files. The two forms cannot be
  // swapped.
  EXPECT_EQ(cloud.dump(), R"({"UpCritical":40.0})");
  SaHpiSensorThresholdsT back{};
  // Set beforehand to show that reading replaces the whole set: LowMinor is absent from the JSON
  // and must end up as not supported.
  back.LowMinor = Float(1);
  // The text for UpMinor is skipped and the call still succeeds. The sensor files are stricter:
  // there a bad threshold drops the record.
  EXPECT_TRUE(SensorThresholdsFromJson(back, AmbJson::parse(R"({"UpCritical": 40.0, "UpMinor": "x"})")));
  EXPECT_TRUE(back.UpCritical.IsSupported);
  EXPECT_FALSE(back.LowMinor.IsSupported);
  EXPECT_FALSE(back.UpMinor.IsSupported);
}

TEST(SharedJsonForms, EntityPaths) {
  SaHpiEntityPathT p{};
  // An empty array is a valid path that consists of the root alone.
  EXPECT_TRUE(EntityPathFromJson(p, AmbJson::array()));
  EXPECT_EQ(p.Entry[0].EntityType, SAHPI_ENT_ROOT);

  // A path has room for 16 entries. The 17th makes the call fail, but the first 16 are already
  // filled in, so entry 15 holds type 16. A caller must therefore check the result before using
  // the path.
  AmbJson seventeen = AmbJson::array();
  for (int i = 0; i < 17; ++i) seventeen.push_back({{"Type", i + 1}, {"Location", i}});
  EXPECT_FALSE(EntityPathFromJson(p, seventeen));
  EXPECT_EQ(p.Entry[15].EntityType, 16u);
  EXPECT_FALSE(EntityPathFromJson(p, AmbJson::object()));

  SaHpiEntityPathT q{};
  q.Entry[0] = {SAHPI_ENT_COOLING_DEVICE, 2};
  q.Entry[1] = {SAHPI_ENT_ROOT, 0};
  // Comes after the root entry, which ends the path, so it must not show up in the output.
  q.Entry[2] = {7, 7};
  AmbJson arr;
  EntityPathToJson(q, arr);
  EXPECT_EQ(arr.dump(), R"([{"Location":2,"Type":29},{"Location":0,"Type":65535}])");

  AmbJson obj = AmbJson::object();
  // A missing key answers false but still leaves a defined path, the bare root.
  EXPECT_FALSE(EntityPathFromJsonKey(p, obj, "EntityPath"));
  EXPECT_EQ(p.Entry[0].EntityType, SAHPI_ENT_ROOT);
}

TEST(SharedJsonForms, ControlStates) {
  // Starts as auto so that the change to manual is visible: a state given without "Mode" means
  // manual.
  SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_AUTO;
  SaHpiCtrlStateT st{};
  ASSERT_TRUE(ControlStateFromJson(mode, st, AmbJson::parse(R"({"State": {"Type": "Analog", "State": -5}})")));
  EXPECT_EQ(mode, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_EQ(st.Type, SAHPI_CTRL_TYPE_ANALOG);
  EXPECT_EQ(st.StateUnion.Analog, -5);

  // Words must match in case, so "ON" and "Auto" are refused. The others lack a state, name a type
  // this form does not take, or give a value that does not fit the type: Discrete is unsigned, and
  // "5" is text.
  const char* bad[] = {
      R"({"State": {"Type": "Digital", "State": "ON"}})",
      R"({"Mode": "Auto", "State": {"Type": "Digital", "State": "on"}})",
      R"({"Mode": "auto"})",
      R"({"State": {"Type": "Stream", "State": 1}})",
      R"({"State": {"Type": "Discrete"}})",
      R"({"State": {"Type": "Discrete", "State": -1}})",
      R"({"State": {"Type": "Analog", "State": "5"}})",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(ControlStateFromJson(mode, st, AmbJson::parse(text))) << text;
  }

  SaHpiCtrlStateT digital{};
  digital.Type = SAHPI_CTRL_TYPE_DIGITAL;
  digital.StateUnion.Digital = SAHPI_CTRL_STATE_PULSE_ON;
  AmbJson out = AmbJson::object();
  // The state is written in auto mode too, so the output can be read back; a mode without a state
  // was refused above.
  ControlStateToJson(SAHPI_CTRL_MODE_AUTO, digital, out);
  EXPECT_EQ(out.dump(), R"({"Mode":"auto","State":{"State":"pulse_on","Type":"Digital"}})");
  ASSERT_TRUE(ControlStateFromJson(mode, st, out));
  EXPECT_EQ(mode, SAHPI_CTRL_MODE_AUTO);
  EXPECT_EQ(st.StateUnion.Digital, SAHPI_CTRL_STATE_PULSE_ON);

  // A text control has no state in this form.
  SaHpiCtrlStateT text{};
  text.Type = SAHPI_CTRL_TYPE_TEXT;
  AmbJson noState = AmbJson::object();
  ControlStateToJson(SAHPI_CTRL_MODE_MANUAL, text, noState);
  EXPECT_EQ(noState.dump(), R"({"Mode":"manual"})");
}

// Discrete and analog states take any number in their range, a fraction
// cut toward zero.
TEST(SharedJsonForms, NumericControlStatesAreCutTowardZeroWithinTheirRange) {
  // The limits are tried from both sides. Analog is signed 32-bit, so -2147483648 fits and
  // 2147483648 is one too many; Discrete is unsigned, so 4294967295 fits and 4294967296 does not.
  // For 1e300 the range has to be checked before the conversion, because turning an out-of-range
  // double into an integer is undefined in C++.
  const struct {
    const char* json;
    bool valid;
    SaHpiCtrlTypeT type;
    int64_t state;
  } cases[] = {
      {R"({"Type": "Analog", "State": 12.9})", true, SAHPI_CTRL_TYPE_ANALOG, 12},
      {R"({"Type": "Analog", "State": -12.9})", true, SAHPI_CTRL_TYPE_ANALOG, -12},
      {R"({"Type": "Analog", "State": -2147483648})", true, SAHPI_CTRL_TYPE_ANALOG, INT32_MIN},
      {R"({"Type": "Analog", "State": 2147483648})", false, 0, 0},
      {R"({"Type": "Discrete", "State": 3.7})", true, SAHPI_CTRL_TYPE_DISCRETE, 3},
      {R"({"Type": "Discrete", "State": 4294967295})", true, SAHPI_CTRL_TYPE_DISCRETE, UINT32_MAX},
      {R"({"Type": "Discrete", "State": 4294967296})", false, 0, 0},
      {R"({"Type": "Discrete", "State": -1})", false, 0, 0},
      {R"({"Type": "Discrete", "State": 1e300})", false, 0, 0},
  };
  for (const auto& c : cases) {
    SaHpiCtrlStateT st{};
    ASSERT_EQ(ControlStateValueFromJson(st, AmbJson::parse(c.json)), c.valid) << c.json;
    // A refused value leaves no state to compare, so the type and state given in those cases are
    // only fillers.
    if (!c.valid) continue;
    EXPECT_EQ(st.Type, c.type) << c.json;
    // The type decides which union member holds the value. Both are widened to 64 bits, as neither
    // 32-bit type can hold both INT32_MIN and UINT32_MAX.
    const int64_t got = c.type == SAHPI_CTRL_TYPE_ANALOG ? int64_t{st.StateUnion.Analog}
                                                         : int64_t{st.StateUnion.Discrete};
    EXPECT_EQ(got, c.state) << c.json;
  }
}

}  // namespace
}  // namespace cfgstore
