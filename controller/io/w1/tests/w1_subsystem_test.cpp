// The 1-Wire subsystem on a simulated 1-Wire tree: a sensor module with a
// DS18B20 and a DS2438, readings from the chip files, modules plugged and
// pulled, remembered resource ids and the polling thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/io/w1/w1_composite_device.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/io/w1/tests/w1_test_board.h"
#include "sim/sim_board.h"

namespace {

// Runs the 1-Wire subsystem against a temporary sysfs tree holding one module and its two chips.
// The tests rewrite chip files or the master's slave list, then call UpdateReading() or
// UpdateW1BusStructure() themselves, so a change shows only after that call. The polling test
// alone starts the thread through Discover() and has to wait for results. Resource ids are checked
// both in g_AmbConfig and in the configuration stored on disk.
constexpr const char* kModule = "2d-0001a2b3c4d5";
constexpr const char* kThermometer = "28-000005e2fdc3";
constexpr const char* kHygrometer = "26-00000a0b0c0d";
constexpr const char* kSlaves = "w1_bus_master1/w1_master_slaves";
constexpr SaHpiSessionIdT kSession = 1;

// Builds the two-line w1_slave text: the verdict ends the first line and the temperature in
// thousandths of a degree follows "t=" on the second. The hexadecimal bytes stay the same whatever
// is passed, so a changed reading can come only from "t=".
std::string W1Slave(const std::string& verdict, const std::string& milli) {
  return "72 01 4b 46 7f ff 0e 10 57 : crc=57 " + verdict + "\n72 01 4b 46 7f ff 0e 10 57 t=" + milli + "\n";
}

class W1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module's data lists its chips as eight-byte ROM ids, lowest serial byte first, while the
    // directories are named highest byte first: 28 C3 FD E2 05 00 00 E9 is 28-000005e2fdc3. The
    // two must agree for the module to find its chips.
    const nlohmann::json board = amb::w1test::Board(nlohmann::json::array(
        {amb::w1test::Module(kModule, "Sensor Module", "123456AB", 1,
                             "28 C3 FD E2 05 00 00 E9 26 0D 0C 0B 0A 00 00 F4"),
         {{"id", kThermometer}, {"files", {{"w1_slave", W1Slave("YES", "23125")}}}},
         {{"id", kHygrometer}, {"files", {{"vad", "250\n"}}}}}));
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    amb::w1test::LoadConfig();
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }

  void WriteW1(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), relative, text));
  }
  // Replaces the whole slave list, one id per line. Chip directories stay in place, so a module is
  // pulled or plugged by its list entry alone, and the subsystem notices at its next scan.
  void SetSlaves(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) text += id + "\n";
    WriteW1(kSlaves, text);
  }

  static std::shared_ptr<cAmbW1Signal> Sensor(cAmbW1Subsystem& w1, uint32_t resource, uint32_t number) {
    return amb::w1test::FindSensor(w1, resource, number);
  }
  static bool Present(cAmbW1Subsystem& w1, uint32_t resource) {
    std::lock_guard<amb::cAmbRecursiveLock> lock(w1.Lock());
    return w1.FindDevice(resource) != nullptr;
  }
  // The signal's cached value; NaN when it has none.
  static double Cached(cAmbW1Signal& s) {
    SaHpiSensorReadingT r{};
    s.GetSensorReading(&r, nullptr);
    // NaN equals nothing, so a comparison with an expected value can't succeed before the first
    // good read.
    return r.IsSupported ? r.Value.SensorFloat64 : NAN;
  }
  static std::string Name(const SaHpiTextBufferT& t) { return HpiTextBufferString(t); }

  amb::testsupport::TempRoot root_{"w1"};
  amb::testsupport::LogCapture log_;
};

TEST_F(W1Test, ModuleBecomesOneResourceWithItsChipsAsSensors) {
  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));
  // A second Init() on a running subsystem is refused.
  EXPECT_FALSE(w1.Init(g_AmbConfig.W1ResourceMap));
  ASSERT_TRUE(w1.UpdateW1BusStructure());

  SaHpiRptEntryT rpt{};
  ASSERT_EQ(w1.saHpiRptEntryGetByResourceId(kSession, 0, &rpt), SA_OK);
  // The tag and the map key S123456 carry only the first six characters of the serial 123456AB.
  EXPECT_EQ(Name(rpt.ResourceTag), "Sensor Module 123456");
  EXPECT_EQ(rpt.ResourceCapabilities, 0x4000020Bu);
  EXPECT_FALSE(rpt.ResourceFailed);

  struct Expected {
    uint32_t number;
    const char* name;
    SaHpiSensorTypeT type;
    bool percentage;
  };
  for (const Expected& e : {Expected{1, "Temperature", SAHPI_TEMPERATURE, false}, Expected{2, "Humidity", 256, true}}) {
    auto s = Sensor(w1, 0, e.number);
    ASSERT_TRUE(s) << e.name;
    EXPECT_EQ(s->Name(), e.name);
    EXPECT_EQ(s->SensorRec().Type, e.type);
    EXPECT_EQ(s->SensorRec().DataFormat.Percentage != 0, e.percentage);
    EXPECT_EQ(s->PollingInterval, 1000u);
    // The module's signal wraps the chip's own one, and both must carry the same interval.
    EXPECT_EQ(std::dynamic_pointer_cast<cAmbW1CompositeDeviceSignal>(s)->Inner()->PollingInterval, 1000u);
  }
  // A chip read through the module's EEPROM directory of all 48 serial bits.
  EXPECT_TRUE(log_.Contains("Slave 2d-0001a2b3c4d5 added to master 1"));
  EXPECT_FALSE(log_.Contains("failed to populate product name"));

  EXPECT_EQ(g_AmbConfig.W1ResourceMap.Map, (std::map<std::string, uint32_t>{{"S123456", 0}}));
  // Loading a fresh object from the configuration directory proves the new id was saved, not just
  // kept in memory.
  cAmbConfig stored;
  stored.Load(amb::DefaultConfigDir());
  EXPECT_EQ(stored.W1ResourceMap.Map, (std::map<std::string, uint32_t>{{"S123456", 0}}));

  // Starting id at 99 shows that the 0 below was really written by the call.
  SaHpiUint32T next = 0, id = 99;
  SaHpiTextBufferT name{};
  ASSERT_EQ(w1.ambHpiPersistentResourcesGet(kSession, 0, &next, &id, &name), SA_OK);
  EXPECT_EQ(Name(name), "1-wire Sensor 123456");
  EXPECT_EQ(id, 0u);
  // This value ends the listing; a single remembered module is both the first and the last entry.
  EXPECT_EQ(next, 0xFFFFFFFFu);
  // The id of a module that is present can't be forgotten, and the refused call must leave the map
  // entry alone.
  EXPECT_EQ(w1.ambHpiPersistentResourceDelete(kSession, 0), SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(g_AmbConfig.W1ResourceMap.Map.count("S123456"), 1u);
  w1.Terminate();
  EXPECT_FALSE(Present(w1, 0));
  EXPECT_EQ(w1.m_Initialized, 0);
}

TEST_F(W1Test, ChipOfAFamilyWithoutADeviceClassIsSkippedWithAWarning) {
  // A DS2405 switch (family 0x05, no device class) listed before the thermometer.
  amb::sim::FruImageContent content;
  content.product = amb::sim::FruProductArea{};
  content.product->product_name = "Sensor Module";
  content.product->serial_number = "123456AB";
  // After the two leading bytes come two eight-byte ROM ids, the first of family 0x05 and the
  // second the thermometer's.
  const std::vector<uint8_t> record = {0x44, 1, 0x05, 1, 2, 3, 4, 5, 6, 7, 0x28, 0xC3, 0xFD, 0xE2, 0x05, 0, 0, 0xE9};
  content.multirecords.push_back({0xC0, 2, amb::sim::FruOemRecordData(AMB_MANUFACTURER_ID, record)});
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildFruImage(content, &image, &error)) << error;
  // The image replaces the fixture's EEPROM before the first scan reads it. Building the string
  // from iterators keeps the zero bytes, which a C string would cut off.
  WriteW1(std::string(kModule) + "/eeprom", std::string(image.begin(), image.end()));

  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  EXPECT_TRUE(log_.Contains("cAmbW1CompositeDevice::cAmbW1CompositeDevice: unknown device type 0x05"));
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(w1.saHpiRptEntryGetByResourceId(kSession, 0, &rpt), SA_OK);
  // The module is flagged as failed but still becomes a resource, with its known chip working.
  EXPECT_TRUE(rpt.ResourceFailed);
  // A skipped chip uses up no sensor number: the thermometer is listed second yet becomes sensor
  // 1, and there is no sensor 2.
  auto s = Sensor(w1, 0, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Name(), "Temperature");
  EXPECT_FALSE(Sensor(w1, 0, 2));
}

TEST_F(W1Test, TemperatureIsTakenOnlyBehindAConfirmedCrc) {
  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  auto s = Sensor(w1, 0, 1);
  ASSERT_TRUE(s);
  EXPECT_TRUE(std::isnan(Cached(*s)));  // never read

  const std::string file = std::string(kThermometer) + "/w1_slave";
  struct Row {
    std::string text;
    bool taken;
    double value;  // the cached value afterwards
  };
  // The rows depend on their order. The refused ones expect -1.25, left in the cache by the second
  // row, so a wrongly accepted 30000 would show up as 30.
  const Row rows[] = {
      {W1Slave("YES", "23125"), true, 23.125},
      {W1Slave("YES", "-1250"), true, -1.25},
      {W1Slave("NO", "30000"), false, -1.25},
      {"72 01 4b 46 7f ff 0e 10 57 t=30000\n", false, -1.25},  // the verdict line missing
      {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n", false, -1.25},  // no reading
  };
  for (const Row& row : rows) {
    WriteW1(file, row.text);
    EXPECT_EQ(s->UpdateReading(), row.taken) << row.text;
    EXPECT_DOUBLE_EQ(Cached(*s), row.value) << row.text;
  }
  WriteW1(file, W1Slave("YES", "23125"));
  ASSERT_TRUE(s->UpdateReading());
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(w1.saHpiSensorReadingGet(kSession, 0, 1, &reading, &state), SA_OK);
  // The API gives the value to one decimal, 23.1, while the cache keeps 23.125, as the check after
  // the file's removal shows.
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 23.1);

  std::filesystem::remove(root_("/sys/bus/w1/devices/") + file);
  EXPECT_FALSE(s->UpdateReading());
  EXPECT_DOUBLE_EQ(Cached(*s), 23.125);
  EXPECT_TRUE(log_.Contains("cAmbW1ThermalDevice::ReadValue: failed to open"));
}

TEST_F(W1Test, HumidityFromTheVadVoltageIsClampedAndKeptOverBadReads) {
  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  auto s = Sensor(w1, 0, 2);
  ASSERT_TRUE(s);
  const std::string file = std::string(kHygrometer) + "/vad";
  for (const auto& [vad, humidity] : std::vector<std::pair<std::string, double>>{
           {"100\n", 12.5}, {"0\n", 0.0}, {"500\n", 100.0}, {"250\n", 50.0}}) {
    WriteW1(file, vad);
    EXPECT_TRUE(s->UpdateReading()) << vad;
    EXPECT_DOUBLE_EQ(Cached(*s), humidity) << vad;
  }
  WriteW1(file, "abc\n");
  EXPECT_FALSE(s->UpdateReading());
  EXPECT_EQ(log_.Count("cAmbW1DS2438Device::ReadValue: wrong value has been read abc"), 1);
  EXPECT_DOUBLE_EQ(Cached(*s), 50.0);
}

TEST_F(W1Test, ModulePulledAndPluggedBackKeepsItsIdAndStoredThresholds) {
  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  // Subscribing before the module is pulled lets the session receive the removal event that is
  // looked for below.
  ASSERT_EQ(w1.saHpiSubscribe(kSession), SA_OK);

  SaHpiSensorThresholdsT t{};
  t.UpMajor.IsSupported = SAHPI_TRUE;
  t.UpMajor.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  t.UpMajor.Value.SensorFloat64 = 30.0;
  ASSERT_EQ(w1.saHpiSensorThresholdsSet(kSession, 0, 1, &t), SA_OK);

  // A second module whose serial differs only in bit 33 is a second slave.
  SetSlaves({kModule, kThermometer, kHygrometer, "2d-0002a2b3c4d5"});
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  EXPECT_TRUE(log_.Contains("Slave 2d-0002a2b3c4d5 added to master 1"));
  EXPECT_TRUE(Present(w1, 0));
  // Id 0 is taken, so the second module gets 1, although the test writes no EEPROM file for it.
  EXPECT_TRUE(Present(w1, 1));

  SetSlaves({kThermometer, kHygrometer, "2d-0002a2b3c4d5"});
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  EXPECT_FALSE(Present(w1, 0));
  EXPECT_TRUE(Present(w1, 1));
  EXPECT_TRUE(log_.Contains("Slave 2d-0001a2b3c4d5 deleted from master 1"));
  // Pulling the module removes the resource but not its map entry, which is what gives it the same
  // id again later.
  EXPECT_EQ(g_AmbConfig.W1ResourceMap.Map.at("S123456"), 0u);
  bool removedSeen = false;
  // Drains the queue without waiting, until no event is left. Other events may be queued as well,
  // so the flag collects a match from any position.
  for (;;) {
    SaHpiEventT event{};
    if (w1.saHpiEventGet(kSession, SAHPI_TIMEOUT_IMMEDIATE, &event, nullptr, nullptr, nullptr) != SA_OK) break;
    removedSeen |= event.EventType == SAHPI_ET_RESOURCE && event.Source == 0 &&
                   event.EventDataUnion.ResourceEvent.ResourceEventType == SAHPI_RESE_RESOURCE_REMOVED;
  }
  EXPECT_TRUE(removedSeen);

  SetSlaves({kModule, kThermometer, kHygrometer, "2d-0002a2b3c4d5"});
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  EXPECT_TRUE(log_.Contains("w1:AddDevice: found res=0"));
  ASSERT_TRUE(Present(w1, 0));
  // The device was gone in between, so the 30.0 has to come from stored settings rather than from
  // the old signal.
  SaHpiSensorThresholdsT back{};
  ASSERT_EQ(w1.saHpiSensorThresholdsGet(kSession, 0, 1, &back), SA_OK);
  EXPECT_TRUE(back.UpMajor.IsSupported);
  EXPECT_DOUBLE_EQ(back.UpMajor.Value.SensorFloat64, 30.0);

  // The master going away takes every module of it in the same pass.
  std::filesystem::remove_all(root_("/sys/bus/w1/devices/w1_bus_master1"));
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  EXPECT_TRUE(log_.Contains("Master 1 deleted"));
  EXPECT_FALSE(Present(w1, 0));
  EXPECT_FALSE(Present(w1, 1));
}

TEST_F(W1Test, RememberedKeysAreListedAndForgotten) {
  // Set before Init(), which takes the map over. The keys are a ROM id text with CRC, an "S"
  // serial key and one that is neither; the last must not be listed.
  g_AmbConfig.W1ResourceMap.Map = {{"28-0000AB12CD34-7F", 5}, {"SAB1234", 7}, {"not a key", 9}};
  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));

  struct Entry {
    uint32_t id;
    const char* name;
    SaHpiUint32T next;
  };
  // Entries come in key order, so "28-..." precedes "SAB1234". A ROM id key is shown without its
  // CRC, a serial key with a prefix in place of the "S".
  const Entry expected[] = {{5, "28-0000AB12CD34", 1}, {7, "1-wire Sensor AB1234", 0xFFFFFFFFu}};
  for (SaHpiUint32T entry = 0; entry < 2; ++entry) {
    SaHpiUint32T next = 0, id = 0;
    SaHpiTextBufferT name{};
    ASSERT_EQ(w1.ambHpiPersistentResourcesGet(kSession, entry, &next, &id, &name), SA_OK);
    EXPECT_EQ(id, expected[entry].id);
    EXPECT_EQ(Name(name), expected[entry].name);
    EXPECT_EQ(next, expected[entry].next);
  }
  SaHpiUint32T next = 0, id = 0;
  EXPECT_EQ(w1.ambHpiPersistentResourcesGet(kSession, 2, &next, &id, nullptr), SA_ERR_HPI_NOT_PRESENT);

  // A new module takes the smallest id that no remembered key holds.
  ASSERT_TRUE(w1.UpdateW1BusStructure());
  EXPECT_TRUE(Present(w1, 0));

  EXPECT_EQ(w1.ambHpiPersistentResourceDelete(kSession, 7), SA_OK);
  // The second call finds nothing, so the first one really removed the key.
  EXPECT_EQ(w1.ambHpiPersistentResourceDelete(kSession, 7), SA_ERR_HPI_NOT_PRESENT);
  cAmbConfig stored;
  stored.Load(amb::DefaultConfigDir());
  EXPECT_EQ(stored.W1ResourceMap.Map.count("SAB1234"), 0u);
  EXPECT_EQ(stored.W1ResourceMap.Map.count("28-0000AB12CD34-7F"), 1u);
}

TEST_F(W1Test, PollingThreadFollowsTheBusAndStopsPromptly) {
  cAmbW1Subsystem w1;
  ASSERT_TRUE(w1.Init(g_AmbConfig.W1ResourceMap));
  // Set before Discover() so that the thread starts with short pauses and the waits below end
  // quickly.
  w1.SetPollDelay(20);
  ASSERT_EQ(w1.Discover(), SA_OK);
  ASSERT_TRUE(Present(w1, 0));  // the first scan comes with the discovery
  auto temperature = Sensor(w1, 0, 1);
  ASSERT_TRUE(temperature);
  // Tries the condition every 10 ms for up to 30 s. The final call outside the loop counts a
  // condition that came true during the last sleep.
  auto waitFor = [](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  // An exact comparison works here because 23.125 has an exact binary form.
  EXPECT_TRUE(waitFor([&] { return Cached(*temperature) == 23.125; }));
  SetSlaves({kThermometer, kHygrometer});
  EXPECT_TRUE(waitFor([&] { return !Present(w1, 0); }));

  w1.SetPollDelay(cAmbW1Subsystem::kMaxPollDelay);
  // The sleep outlasts the earlier 20 ms pause, giving the thread time to pick up the long one.
  // Terminate() must then wake it; waiting the pause out would take about 10 s and break the 5 s
  // limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the thread is most likely in its long pause
  const auto start = std::chrono::steady_clock::now();
  w1.Terminate();
  // Well before the 10 s pause ends, with a loaded machine's slack.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(cAmbW1Subsystem::kMaxPollDelay / 2));
}

}  // namespace
