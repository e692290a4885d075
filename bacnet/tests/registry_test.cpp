// Instruments (the change-of-value decision, units), the object services'
// instrument lists and instance maps, and the registry with its map and
// attribute files, on a recording stand-in of the controller connection:
// resources 1000 (two analog sensors) and 3000 (a binary sensor and a
// digital control).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bacnet/tests/connector_standins.h"
#include "bacnet/bn_hpi_ambc.h"
#include "bacnet/bn_service_io.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace {

using bnstandin::SetText;
using bnstandin::Close;
using bnstandin::Open;
using bnstandin::NoControlStates;
using bnstandin::NoStates;

using amb::testsupport::LogCapture;
using amb::testsupport::ReadFile;
using Json = nlohmann::json;

// The stand-in controller.
struct StandIn {
  // When set, the walk over the resources yields only 3000.
  bool resource_1000_gone = false;
  std::vector<std::string> calls;
};
StandIn g_standin;


// Walks two entries: 0 is resource 1000 and points to 1, which is resource 3000 and ends the walk.
SaErrorT RptEntryGet(SaHpiSessionIdT, SaHpiEntryIdT entry, SaHpiEntryIdT* next, SaHpiRptEntryT* rpt) {
  g_standin.calls.push_back("rpt " + std::to_string(entry));
  // Treating entry 0 as entry 1 makes the first answer 3000 with no successor, so the walk is one
  // entry long.
  if (entry == 0 && g_standin.resource_1000_gone) entry = 1;
  rpt->ResourceId = entry == 0 ? 1000 : 3000;
  SetText(&rpt->ResourceTag, entry == 0 ? "Sensor Module 123456" : "MCB");
  *next = entry == 0 ? 1 : SAHPI_LAST_ENTRY;
  return SA_OK;
}
SaErrorT RdrGet(SaHpiSessionIdT, SaHpiResourceIdT resource, SaHpiEntryIdT entry, SaHpiEntryIdT* next,
                SaHpiRdrT* rdr) {
  // Each resource has exactly two records, entries 0 and 1.
  if (entry >= 2) return SA_ERR_HPI_NOT_PRESENT;
  *next = entry == 1 ? SAHPI_LAST_ENTRY : entry + 1;
  *rdr = SaHpiRdrT{};
  if (resource == 1000) {
    rdr->RdrType = SAHPI_SENSOR_RDR;
    // Entries 0 and 1 become sensors 1 and 2, the numbers that end the keys in the map file.
    rdr->RdrTypeUnion.SensorRec.Num = entry + 1;
    rdr->RdrTypeUnion.SensorRec.Category = SAHPI_EC_THRESHOLD;
    // A supported data format makes these sensors analog inputs. Sensor 9 below leaves it unset
    // and ends up as a binary input.
    rdr->RdrTypeUnion.SensorRec.DataFormat.IsSupported = SAHPI_TRUE;
    SetText(&rdr->IdString, entry == 0 ? "Temperature" : "Humidity");
  } else if (entry == 0) {
    rdr->RdrType = SAHPI_SENSOR_RDR;
    rdr->RdrTypeUnion.SensorRec.Num = 9;
    rdr->RdrTypeUnion.SensorRec.Category = 0x6F;
    SetText(&rdr->IdString, "LAN Physical Link");
  } else {
    rdr->RdrType = SAHPI_CTRL_RDR;
    rdr->RdrTypeUnion.CtrlRec.Num = 1;
    rdr->RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_DIGITAL;
    SetText(&rdr->IdString, "Outlet 1");
  }
  return SA_OK;
}
// Binary sensor 9 supports exactly the two binary states.
SaErrorT RdrGetBinary(SaHpiSessionIdT sid, SaHpiResourceIdT resource, SaHpiEntryIdT entry, SaHpiEntryIdT* next,
                      SaHpiRdrT* rdr) {
  const SaErrorT result = RdrGet(sid, resource, entry, next, rdr);
  // The record type is checked first, because SensorRec shares its storage with the control record
  // and its number means nothing there.
  if (result == SA_OK && rdr->RdrType == SAHPI_SENSOR_RDR && rdr->RdrTypeUnion.SensorRec.Num == 9) {
    // Bits 0 and 1 are the two states.
    rdr->RdrTypeUnion.SensorRec.Events = 0x0003;
  }
  return result;
}

// The last two entries, reading and setting a control, are null: nothing here commands the digital
// control.
const cBnHPIConnectorApi kStandIn{Open, Close, RptEntryGet, RdrGetBinary, NoStates, NoControlStates, nullptr, nullptr};

SaHpiSensorReadingT Float(double value) {
  SaHpiSensorReadingT reading{};
  // Support and type are set along with the value, since the type says which member of the union
  // holds it.
  reading.IsSupported = SAHPI_TRUE;
  reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  reading.Value.SensorFloat64 = value;
  return reading;
}

// A resource with one sensor (analog) or one control, off any controller.
struct Loose {
  // Never connected, so a read through it fails; the tests pass values to DecideCOV directly.
  cBnHPIConnector connector{kStandIn};
  std::shared_ptr<cBnHPI_Resource> resource = std::make_shared<cBnHPI_Resource>(5, SaHpiRptEntryT{});
  // The sensor's number is passed to the constructor only. The sensor is not added to the
  // resource, so the caller holds it.
  std::shared_ptr<cBnHPI_Sensor> Sensor(SaHpiUint32T number) {
    SaHpiRdrT rdr{};
    rdr.RdrType = SAHPI_SENSOR_RDR;
    rdr.RdrTypeUnion.SensorRec.DataFormat.IsSupported = SAHPI_TRUE;
    return std::make_shared<cBnHPI_Sensor>(connector, *resource, number, rdr);
  }
  ~Loose() { resource->Clear(); }
};

TEST(BnInstrument, SensorChangeOfValueCountsFromTheLastReportedValue) {
  Loose loose;
  auto sensor = loose.Sensor(1);
  SaHpiEventStateT state = 0;
  const SaHpiSensorReadingT first = Float(20.0);
  sensor->DecideCOV(&first, &state);
  // The qualified call answers the stored flag alone. The sensor's own GetCOVFlag() may read the
  // controller first, which would mix a failed read into the result.
  EXPECT_TRUE(sensor->cBnHPI_Instrument::GetCOVFlag());
  // Step by step, the flag cleared before each: the reading, the event
  // state, whether it is a change.
  struct Case {
    double reading;
    SaHpiEventStateT state;
    bool change;
  };
  // With the default increment of 1.0: 20.9 is 0.9 from the reported 20.0, no change; 21.0 is 1.0
  // away, a change, and becomes the new reference. So 20.1 is no change and 20.0 is one. Then the
  // event state alone changes, then the reading by 1.0, and 19.5 is only 0.5 from 19.0.
  for (const Case& c : {Case{20.9, 0, false}, Case{21.0, 0, true}, Case{20.1, 0, false}, Case{20.0, 0, true},
                        Case{20.0, 0x2, true}, Case{19.0, 0x2, true}, Case{19.5, 0x2, false}}) {
    // Clears the flag only; the last reported value stays the reference for the next step.
    sensor->ClearCOVFlag();
    const SaHpiSensorReadingT reading = Float(c.reading);
    SaHpiEventStateT event_state = c.state;
    sensor->DecideCOV(&reading, &event_state);
    EXPECT_EQ(sensor->cBnHPI_Instrument::GetCOVFlag(), c.change) << c.reading << " " << c.state;
  }
  // A buffer reading: a change of type once, then never.
  SaHpiSensorReadingT buffer{};
  buffer.IsSupported = SAHPI_TRUE;
  buffer.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  sensor->ClearCOVFlag();
  // The event state may be null, in which case the reading alone decides.
  sensor->DecideCOV(&buffer, nullptr);
  EXPECT_TRUE(sensor->cBnHPI_Instrument::GetCOVFlag());
  sensor->ClearCOVFlag();
  // The buffer's content differs now, but contents are not compared, so no change is flagged.
  buffer.Value.SensorBuffer[0] = 9;
  sensor->DecideCOV(&buffer, nullptr);
  EXPECT_FALSE(sensor->cBnHPI_Instrument::GetCOVFlag());
}

TEST(BnInstrument, AFailedReadLeavesTheDecisionAsItWas) {
  Loose loose;  // never connected: every read fails
  auto sensor = loose.Sensor(1);
  SaHpiSensorReadingT reading = Float(20.0);
  SaHpiEventStateT state = 0;
  // Nothing seen yet: a failed read is no first value.
  EXPECT_FALSE(sensor->ReadValue(&reading, &state));
  EXPECT_FALSE(sensor->cBnHPI_Instrument::GetCOVFlag());
  EXPECT_FALSE(sensor->GetCOVFlag());
  // The first value that is really seen: 20.0 becomes the reference.
  sensor->DecideCOV(&reading, &state);
  sensor->ClearCOVFlag();
  // The buffers hold zeros after a failed read: no change, and 20.0 stays
  // the last reported value.
  reading = Float(0.0);
  EXPECT_FALSE(sensor->ReadValue(&reading, &state));
  EXPECT_FALSE(sensor->cBnHPI_Instrument::GetCOVFlag());
  reading = Float(20.5);
  // 0.5 from 20.0 is below the increment. Had the failed read replaced the reference by 0.0, 20.5
  // would count as a change.
  sensor->DecideCOV(&reading, &state);
  EXPECT_FALSE(sensor->cBnHPI_Instrument::GetCOVFlag());
}

TEST(BnInstrument, ControlChangeOfValueByIncrement) {
  Loose loose;
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_CTRL_RDR;
  for (const double increment : {1.0, 2.0}) {
    // A new control for each increment, so that its first state is again a first value.
    cBnHPI_Control control(loose.connector, *loose.resource, 1, rdr);
    control.SetCOVIncrement(increment);
    SaHpiCtrlStateT state{};
    state.Type = SAHPI_CTRL_TYPE_DISCRETE;
    state.StateUnion.Discrete = 2;
    control.DecideCOV(state);
    EXPECT_TRUE(control.cBnHPI_Instrument::GetCOVFlag());
    control.ClearCOVFlag();
    state.StateUnion.Discrete = 3;
    control.DecideCOV(state);
    // From 2 to 3 is a step of 1, which reaches an increment of 1.0 but not one of 2.0.
    EXPECT_EQ(control.cBnHPI_Instrument::GetCOVFlag(), increment == 1.0);
    // A failed read (not connected) changes nothing.
    control.ClearCOVFlag();
    EXPECT_FALSE(control.GetCOVFlag());
  }
}

TEST(BnInstrument, UnitsOfTheHpiUnitDescription) {
  struct Case {
    SaHpiSensorUnitsT base, modifier;
    // How the modifier joins the base: 1 divides by it, as in litres per minute, and 2 multiplies
    // by it, as in watt hours.
    SaHpiSensorModUnitUseT use;
    bool percentage;
    SaHpiSensorTypeT type;
    // The power of ten of the reading. It selects among units of one base: watts give 48 at 3 and
    // 132 at -3.
    int exponent;
    int units;  // -1: none
  };
  // Percentages have no base unit, and there the sensor type decides: 256 gives 29, where type 1
  // gives 98. Watts per minute and a sensor without any unit have no match.
  const Case cases[] = {
      {SAHPI_SU_DEGREES_C, 0, 0, false, 1, 0, 62},   {SAHPI_SU_VOLTS, 0, 0, false, 2, -3, 124},
      {SAHPI_SU_VOLTS, 0, 0, false, 2, 0, 5},        {SAHPI_SU_AMPS, 0, 0, false, 3, -3, 2},
      {SAHPI_SU_WATTS, 0, 0, false, 0, 3, 48},       {SAHPI_SU_WATTS, 0, 0, false, 0, -3, 132},
      {SAHPI_SU_VA, 0, 0, false, 0, 3, 9},           {SAHPI_SU_WATTS, SAHPI_SU_HOUR, 2, false, 0, 3, 19},
      {SAHPI_SU_WATTS, SAHPI_SU_HOUR, 2, false, 0, 0, 18},
      {SAHPI_SU_REVOLUTIONS, SAHPI_SU_MINUTE, 1, false, 0, 0, 104},
      {SAHPI_SU_LITERS, SAHPI_SU_MINUTE, 1, false, 0, 0, 88}, {SAHPI_SU_WATTS, SAHPI_SU_MINUTE, 1, false, 0, 0, -1},
      {0, 0, 0, true, 256, 0, 29},                   {0, 0, 0, true, 1, 0, 98},
      {0, 0, 0, false, 1, 0, -1},                    {SAHPI_SU_OHMS, 0, 0, false, 0, 0, 4},
  };
  for (const Case& c : cases) {
    uint32_t units = 0;
    const bool found = BnHpiUnitsToBacnet(c.base, c.modifier, c.use, c.percentage, c.type, c.exponent, &units);
    // A failed lookup is compared as -1, because `units` alone could not tell it from a unit
    // numbered 0.
    EXPECT_EQ(found ? static_cast<int>(units) : -1, c.units) << c.base << "/" << c.modifier << "/" << c.exponent;
  }
}

// The key of sensor n of the loose resource 5.
uint64_t Key(uint32_t n) { return (uint64_t{5} << 32) + n; }

TEST(BnBacNetService, StoredPositionsSharedPositionsAndReturns) {
  Loose loose;
  cBnBacNetServiceAnalogInput service;
  // The map has to be loaded before the first AddInstrument, which looks up the stored position
  // there. The keys are decimal text, since JSON member names are strings.
  ASSERT_TRUE(service.LoadInstrumentMapFromJson(
      Json{{std::to_string(Key(4)), 7}, {std::to_string(Key(5)), 1}, {std::to_string(Key(6)), 1}}));
  std::vector<std::shared_ptr<cBnHPI_Sensor>> sensors;
  for (uint32_t n = 1; n <= 6; ++n) sensors.push_back(loose.Sensor(n));
  // 1, 2 and 3 are new (0, 1, 2); 4 is stored at 7, beyond the list; 5 and
  // 6 share 1, which sensor 2 holds: both are appended.
  for (const auto& sensor : sensors) EXPECT_TRUE(service.AddInstrument(sensor));
  // Positions 0 to 2, then 7 for sensor 4, which leaves 3 to 6 empty, then 8 and 9: ten places for
  // six sensors.
  EXPECT_EQ(service.Instruments().size(), 10u);
  EXPECT_EQ(service.Instruments()[7], sensors[3]);
  // The map takes over the position really given, so the 1 that was stored for sensors 5 and 6 is
  // replaced.
  EXPECT_EQ(service.InstanceMap().at(Key(5)), 8u);
  EXPECT_EQ(service.InstanceMap().at(Key(6)), 9u);
  for (uint32_t empty : {3u, 4u, 5u, 6u}) EXPECT_FALSE(service.Service_Valid_Instance(empty));
  EXPECT_EQ(service.Service_Count(), 6u);
  std::vector<unsigned> walk;
  // ~0u is both the start and the end of the walk: passed in, it asks for the first instance;
  // returned, it says there are no more. Empty places are skipped.
  for (unsigned i = service.Service_Iterator(~0u); i != ~0u; i = service.Service_Iterator(i)) walk.push_back(i);
  EXPECT_EQ(walk, (std::vector<unsigned>{0, 1, 2, 7, 8, 9}));

  // Deleted and added again: the same instance; a deleted name is gone.
  EXPECT_TRUE(service.DeleteInstrument(sensors[0]));
  // The place is already empty, so a second delete reports that nothing was found.
  EXPECT_FALSE(service.DeleteInstrument(sensors[0]));
  BACNET_CHARACTER_STRING name;
  EXPECT_FALSE(service.Service_Object_Name(0, &name));
  EXPECT_EQ(service.Service_Iterator(~0u), 1u);
  EXPECT_TRUE(service.AddInstrument(sensors[0]));
  // The map kept 0 for this sensor while it was deleted, so it returns there instead of being
  // appended at 10.
  EXPECT_EQ(service.Instruments()[0], sensors[0]);

  Json saved;
  ASSERT_TRUE(service.SaveInstrumentMapToJson(saved));
  EXPECT_EQ(saved[std::to_string(Key(4))], 7);
  EXPECT_EQ(saved.size(), 6u);
  cBnBacNetServiceBinaryInput empty;
  Json untouched;
  // A service without instances has nothing to save: it answers false and does not even create an
  // empty object.
  EXPECT_FALSE(empty.SaveInstrumentMapToJson(untouched));
  EXPECT_TRUE(untouched.is_null());
}

TEST(BnBacNetService, MapLoadErrorsKeepWhatWasReadBefore) {
  LogCapture log(EAL_ZONE_ERROR);
  cBnBacNetServiceAnalogInput service;
  // A null value counts as an empty map and is no error.
  EXPECT_TRUE(service.LoadInstrumentMapFromJson(Json()));
  EXPECT_TRUE(service.InstanceMap().empty());
  EXPECT_TRUE(service.LoadInstrumentMapFromJson(Json{{"12", 3.7}}));
  // A fractional instance is cut to its whole part, 3.7 to 3, not refused.
  EXPECT_EQ(service.InstanceMap().at(12), 3u);
  // Each fails and logs; the members before the bad one stay.
  struct Case {
    Json value;
    // Entries left after the failure. Each load starts from an empty map, which is why the 12
    // loaded above is not counted.
    size_t kept;
  };
  // Members are visited in the order of their names, so a good "1" is stored before the bad one is
  // met. The bad ones are a name that is no number, a text as instance, instances out of range on
  // either side, and a name too large for 64 bits.
  const Case cases[] = {
      {Json::array({1}), 0},
      {Json{{"1", 1}, {"x", 2}}, 1},
      {Json{{"1", 1}, {"2", "three"}}, 1},
      {Json{{"1", 1}, {"4294967296001", 4000000000u}}, 1},
      {Json{{"1", 4194303}}, 0},
      {Json{{"1", -1}}, 0},
      {Json{{"99999999999999999999", 1}}, 0},
  };
  for (const Case& c : cases) {
    LogCapture::Clear();
    EXPECT_FALSE(service.LoadInstrumentMapFromJson(c.value)) << c.value;
    EXPECT_EQ(service.InstanceMap().size(), c.kept) << c.value;
    EXPECT_EQ(LogCapture::Count("cBnBacNetService::LoadInstrumentMapFromJson: exception loading Analog Input: "), 1)
        << c.value;
  }
  // 4194302 is the highest instance an object may have; 4194303, refused above, is BACnet's
  // wildcard.
  EXPECT_TRUE(service.LoadInstrumentMapFromJson(Json{{"1", 4194302}}));
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    g_standin = StandIn{};
    // The tests write their files here before the registry runs, so the directory has to exist
    // first.
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    ASSERT_TRUE(connector_.Connect());
  }
  void TearDown() override { registry_.Clear(); }
  // Services registered, maps loaded, every resource added: the start-up.
  void Start() {
    // Emptying the registry first lets a test call Start again as a restart: the instruments go,
    // the files stay.
    registry_.Clear();
    for (const auto& service : Services()) registry_.AddService(service);
    view_->SetRegistry(&registry_);
    // Loaded after the services are registered, as each takes its own section, and before any
    // resource is added; otherwise new instruments could take numbers that are stored for others.
    registry_.LoadInstrumentMapsFromJson();
    connector_.UpdateResources([&](const std::shared_ptr<cBnHPI_Resource>& r) { registry_.AddResource(r); });
  }
  std::vector<std::shared_ptr<cBnBacNetService>> Services() {
    // The first three are the fixture's own, kept for the tests to look into. The last two are
    // created anew on each call, so after a restart they know only what the map file says.
    return {view_, analog_, binary_, std::make_shared<cBnBacNetServiceMultiStateInput>(),
            std::make_shared<cBnBacNetServiceBinaryOutput>()};
  }
  // Turns the object identifiers into plain pairs of type and instance, which compare and print
  // directly.
  std::vector<std::pair<uint16_t, uint32_t>> Subordinates(SaHpiResourceIdT id) {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    for (const BACNET_OBJECT_ID& o : view_->Subordinates(id)) out.emplace_back(o.type, o.instance);
    return out;
  }

  // Declared first and so destroyed last, after everything that works with files below it.
  amb::testsupport::TempRoot root_{"bnregistry"};
  cBnHPIConnector connector_{kStandIn};
  cBnHPI_AMBC registry_{connector_};
  std::shared_ptr<cBnBacNetServiceStructuredView> view_ = std::make_shared<cBnBacNetServiceStructuredView>();
  std::shared_ptr<cBnBacNetService> analog_ = std::make_shared<cBnBacNetServiceAnalogInput>();
  std::shared_ptr<cBnBacNetService> binary_ = std::make_shared<cBnBacNetServiceBinaryInput>();
};

TEST_F(Registry, InstancesSurviveRestartsAndResourcesThatComeAndGo) {
  // A stored map: analog sensor 2 of 1000 at 5; sensor 1 is new and
  // takes the end of the then empty list.
  std::ofstream(BnInstrumentMapPath()) << R"({"Analog Input": {"4294967296002": 5}})";
  Start();
  EXPECT_EQ(view_->Service_Count(), 2u);
  // Sensor 1 gets 0 and sensor 2 its stored 5. In the pairs here, type 0 is an analog input, 3 a
  // binary input and 4 a binary output.
  EXPECT_EQ(Subordinates(1000), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 5}}));
  EXPECT_EQ(Subordinates(3000), (std::vector<std::pair<uint16_t, uint32_t>>{{3, 0}, {4, 0}}));
  const Json map = Json::parse(ReadFile(BnInstrumentMapPath()));
  // A key is the resource number times 2^32 plus the instrument's number: 1000 gives
  // 4294967296000, so sensor 2 ends in 002; 3000 gives 12884901888000. Start has already written
  // the new instruments back, and services without instruments have no section.
  EXPECT_EQ(map, (Json{{"Analog Input", {{"4294967296001", 0}, {"4294967296002", 5}}},
                       {"Binary Input", {{"12884901888009", 0}}},
                       {"Binary Output", {{"12884901888001", 0}}}}));

  // Removed: the view and the objects go, the map keeps the instances.
  SaHpiEventT event{};
  event.Source = 1000;
  event.EventType = SAHPI_ET_RESOURCE;
  event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_REMOVED;
  EXPECT_EQ(registry_.HandleResourceEvents(event), 1);
  EXPECT_EQ(view_->FindResource(1000), -1);
  EXPECT_EQ(analog_->Service_Count(), 0u);
  EXPECT_EQ(Json::parse(ReadFile(BnInstrumentMapPath())), map);
  // The event is reused with only its kind changed; the source is still resource 1000.
  event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_ADDED;
  registry_.HandleResourceEvents(event);
  // Both sensors return to their numbers because the map outlived the removal.
  EXPECT_EQ(Subordinates(1000), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 5}}));

  // A restart reads the same numbers back.
  Start();
  EXPECT_EQ(Subordinates(1000), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 5}}));
  EXPECT_EQ(Json::parse(ReadFile(BnInstrumentMapPath())), map);

  // An update of a resource the controller no longer has: it leaves the
  // registry and the view.
  g_standin.resource_1000_gone = true;
  event.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_UPDATED;
  registry_.HandleResourceEvents(event);
  // The update looks the resource up again, does not find it, and so ends like a removal.
  EXPECT_EQ(registry_.Resources().count(1000), 0u);
  EXPECT_EQ(view_->FindResource(1000), -1);
  EXPECT_EQ(view_->Service_Count(), 1u);
  EXPECT_EQ(analog_->Service_Count(), 0u);
}

TEST_F(Registry, AttributeFilesAreReadItemByItemAndReplacedWhole) {
  LogCapture log(EAL_ZONE_ERROR);
  const std::string path = BnInstrumentAttributesPath(1000);
  // Members are named by the letter S for a sensor or C for a control, then the key. Two entries
  // are good; Sxyz has no number, C12 names no control of this resource, and the last is a list
  // instead of an object. None of the bad ones keeps the good ones from being applied.
  std::ofstream(path) << R"({"S4294967296001": {"NC": 3}, "S4294967296002": {"COVIncr": 2}, "Sxyz": {},)"
                      << R"( "C12": {"NC": 4}, "S4294967296003": [1]})";
  Start();
  EXPECT_EQ(LogCapture::Count("cBnHPI_AMBC::LoadPersistentInstrumentAttributesFromJson: exception processing item "
                              "Sxyz from file " + path + ": "),
            1)
      << LogCapture::Text();
  EXPECT_EQ(LogCapture::Count("exception processing item S4294967296003"), 1);
  const auto temperature = registry_.FindInstrument(1000, SAHPI_SENSOR_RDR, 1);
  const auto humidity = registry_.FindInstrument(1000, SAHPI_SENSOR_RDR, 2);
  EXPECT_EQ(temperature->NotificationClass(), 3u);
  // The file gives only a notification class for this sensor, so the increment stays at its
  // default.
  EXPECT_EQ(temperature->GetCOVIncrement(), 1.0);
  EXPECT_EQ(humidity->GetCOVIncrement(), 2.0);
  EXPECT_TRUE(BnInstrumentAttributesDirty());

  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_TRUE(registry_.SaveAllPersistentAttrs());
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A different inode shows that a new file took the place of the old one, rather than the old one
  // being rewritten, so a reader never meets half a file.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Only values that differ from the defaults are saved, and only for instruments that exist, so
  // the bad entries and C12 are gone.
  EXPECT_EQ(ReadFile(path), "{\n    \"S4294967296001\": {\n        \"NC\": 3\n    },\n"
                            "    \"S4294967296002\": {\n        \"COVIncr\": 2.0\n    }\n}");
  EXPECT_TRUE(std::filesystem::exists(BnInstrumentAttributesPath(3000)));
  // All of resource 3000's attributes are at their defaults: its file is created, but with no
  // content at all.
  EXPECT_EQ(ReadFile(BnInstrumentAttributesPath(3000)), "");
  // Back at the defaults: the entry goes; an increment that is not finite
  // is null.
  temperature->SetNotificationClass(0);
  humidity->SetCOVIncrement(NAN);
  registry_.SavePersistentAttrs(1000);
  // The temperature sensor is back at its defaults and has no entry. Humidity keeps one, because
  // NaN is not the default increment, and JSON can write it only as null.
  EXPECT_EQ(Json::parse(ReadFile(path)), (Json{{"S4294967296002", {{"COVIncr", nullptr}}}}));
  // No file left behind but the two.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_("/var/nvdata/config"))) {
    // rfind from position 0 tests whether the name begins with the prefix.
    files += entry.path().filename().string().rfind("bacnet_", 0) == 0 ? 1 : 0;
  }
  // The attribute files of the two resources and the instrument map; a temporary file with this
  // prefix would raise the count.
  EXPECT_EQ(files, 3u);
}

TEST_F(Registry, AMapFileThatCannotBeParsedNumbersFromZero) {
  LogCapture log(EAL_ZONE_ERROR);
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // Start. This is valid JSON, and only the instance is out of range, so the service reports the
  // error and not the registry.
  std::ofstream(BnInstrumentMapPath()) << "{\"Analog Input\": {\"4294967296001\": 4000000000}}";
  Start();
  EXPECT_EQ(LogCapture::Count("cBnBacNetService::LoadInstrumentMapFromJson: exception loading Analog Input: "), 1);
  // Sensor 1 lost its stored number and counts as new, so both are numbered in the order they are
  // found.
  EXPECT_EQ(Subordinates(1000), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 1}}));
  // Cut off in the middle, so parsing itself fails and no service gets a section; the message now
  // comes from the registry.
  std::ofstream(BnInstrumentMapPath()) << "{\"Analog Input\": ";
  Start();
  EXPECT_EQ(LogCapture::Count("cBnHPI_AMBC::LoadInstrumentMapsFromJson: exception loading JSON from file "), 1);
  EXPECT_EQ(Subordinates(1000), (std::vector<std::pair<uint16_t, uint32_t>>{{0, 0}, {0, 1}}));
}

}  // namespace
