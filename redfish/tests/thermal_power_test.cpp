// The Thermal and Power resources of a chassis over scripted sensor sources:
// their bodies, the numbering of their members when members come and go,
// what each member writes from its source, the power supplies' links to the
// chassis they feed, and the power-control objects' writers.
#include <gtest/gtest.h>

#include "redfish/chassis_collection.h"
#include "redfish/http_context.h"
#include "redfish/power.h"
#include "redfish/power_limit.h"
#include "redfish/thermal.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::ScriptedSource;

// For calling Get on a member directly, without a request through the service.
HttpContextPtr Context() { return std::make_shared<HttpContext>(); }

// The member names of a body, in the order written.
std::vector<std::string> Keys(const Json& body) {
  // Comparing the whole list catches a property too many as well as a missing one, and pins the
  // order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.members()) keys.push_back(key);
  return keys;
}

// With "@odata.id" as the key it collects the members' paths instead of their numbers. Each
// element must have the key as a string.
std::vector<std::string> Ids(const Json& array, const char* key = "MemberId") {
  std::vector<std::string> ids;
  for (const Json& e : array.elements()) ids.push_back(e.at(key).as_string());
  return ids;
}

// The owner is given at construction but the member is not yet listed there. The caller still has
// to pass it to the owner's Add method, which gives it its number. A null source is allowed and
// leaves the member with its own properties alone.
template <class M>
std::shared_ptr<M> Member(const std::shared_ptr<RedfishEntity>& owner, std::shared_ptr<SensorSource> source = nullptr) {
  auto member = std::make_shared<M>(owner);
  member->SetSource(std::move(source));
  return member;
}

// A chassis "7" with its Thermal and Power, served by a service without a
// listener.
class ChassisMembers : public ::testing::Test {
 protected:
  // The id "7" is what the paths in the tests are built from. The chassis is reached through the
  // collection, so both have to be joined before a request can find Thermal or Power.
  void SetUp() override {
    chassis_->SetId("7");
    chassis_->SetThermal(thermal_);
    chassis_->SetPower(power_);
    collection_->AddMember(chassis_);
    service_.AddService(collection_);
  }
  Json Body(const std::string& path) {
    const HttpResponse r = redfishtest::Call(service_, "GET", path);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::Parse(r.body);
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<ChassisCollection> collection_ = std::make_shared<ChassisCollection>();
  // Declared ahead of thermal_ and power_, whose initializers take it as their owner; members are
  // initialized in the order of declaration.
  std::shared_ptr<Chassis> chassis_ = std::make_shared<Chassis>();
  std::shared_ptr<Thermal> thermal_ = std::make_shared<Thermal>(chassis_);
  std::shared_ptr<Power> power_ = std::make_shared<Power>(chassis_);
};

TEST_F(ChassisMembers, ThermalNumbersItsArraysEachByItself) {
  const HttpResponse fresh = redfishtest::Call(service_, "GET", "/redfish/v1/Chassis/7/Thermal");
  // rfind with position 0 can match at the start alone, so this is a prefix test for a weak tag.
  EXPECT_EQ(fresh.headers.Get("ETag").rfind("W/\"", 0), 0u) << fresh.headers.Get("ETag");
  Json body = Json::Parse(fresh.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#Thermal.v1_1_0.Thermal");
  EXPECT_EQ(body.at("@odata.id").as_string(), "/redfish/v1/Chassis/7/Thermal");
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"Id", R"("Thermal")"}, {"Name", R"("Thermal")"}, {"Description", R"("")"}, {"Fans", "[]"},
           {"Temperatures", "[]"}, {"Status", R"({"Health":"OK","State":"Enabled"})"}})
    EXPECT_EQ(body.at(key).Serialize(), text) << key;
  // The chassis writes a link to Thermal and not its body.
  EXPECT_EQ(Body("/redfish/v1/Chassis/7").at("Thermal").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/7/Thermal"})");

  std::vector<std::shared_ptr<Temperature>> temperatures;
  for (int i = 0; i < 3; ++i) {
    temperatures.push_back(Member<Temperature>(thermal_));
    thermal_->AddTemperature(temperatures.back());
  }
  // The fan gets number 0 although three temperatures came before it, because each array counts
  // from zero by itself.
  thermal_->AddFan(Member<Fan>(thermal_));
  body = Body("/redfish/v1/Chassis/7/Thermal");
  EXPECT_EQ(Ids(body.at("Temperatures")), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Ids(body.at("Fans")), std::vector<std::string>{"0"});
  // A member's id is a place within the owner's document, given after the '#', and not a path of
  // its own. That is why asking for ".../Thermal/Temperatures" at the end of the test gives 404.
  EXPECT_EQ(body.at("Fans").at(0).at("@odata.id").as_string(), "/redfish/v1/Chassis/7/Thermal#/Fans/0");

  const std::string tag = thermal_->GetETag();
  // Taking out the first of three moves the others down: what was 1 becomes 0 and what was 2
  // becomes 1. A member's id therefore holds only until the next removal. The tag changes as well,
  // so a client sees that the numbering may have moved.
  thermal_->RemoveTemperature(temperatures[0]);
  body = Body("/redfish/v1/Chassis/7/Thermal");
  EXPECT_EQ(Ids(body.at("Temperatures"), "@odata.id"),
            (std::vector<std::string>{"/redfish/v1/Chassis/7/Thermal#/Temperatures/0",
                                      "/redfish/v1/Chassis/7/Thermal#/Temperatures/1"}));
  EXPECT_EQ(temperatures[2]->GetId(), "1");
  EXPECT_NE(thermal_->GetETag(), tag);
  // A member that is not listed changes nothing but the tag.
  const std::string before = Body("/redfish/v1/Chassis/7/Thermal").at("Temperatures").Serialize();
  const std::string tag2 = thermal_->GetETag();
  // The same member a second time, now no longer in the list.
  thermal_->RemoveTemperature(temperatures[0]);
  EXPECT_EQ(Body("/redfish/v1/Chassis/7/Thermal").at("Temperatures").Serialize(), before);
  EXPECT_NE(thermal_->GetETag(), tag2);

  for (const char* method : {"PATCH", "POST", "DELETE"})
    EXPECT_EQ(redfishtest::Call(service_, method, "/redfish/v1/Chassis/7/Thermal", "{}").status, 405) << method;
  EXPECT_EQ(redfishtest::Call(service_, "GET", "/redfish/v1/Chassis/7/Thermal/Temperatures").status, 404);
}

TEST_F(ChassisMembers, TemperaturesAndVoltagesWriteWhatTheirSourceHas) {
  // This source has a value for everything, so that the key list below shows the full set a
  // voltage can write from it.
  auto full = std::make_shared<ScriptedSource>();
  full->number = 412;
  full->reading = 230.1;
  full->rangeMin = 0;
  full->rangeMax = 345;
  // The mask 0x3F marks all six thresholds as present. The values run from the upper non-critical,
  // 1, to the lower fatal, 6, as checked below.
  full->thresholds = SensorThresholds{0x3F, {1, 2, 3, 4, 5, 6}};
  power_->AddVoltage(Member<Voltage>(power_, full));
  const Json voltage = Body("/redfish/v1/Chassis/7/Power").at("Voltages").at(0);
  EXPECT_EQ(Keys(voltage),
            (std::vector<std::string>{"@odata.context", "@odata.id", "@odata.type", "LowerThresholdCritical",
                                      "LowerThresholdFatal", "LowerThresholdNonCritical", "MaxReadingRange",
                                      "MemberId", "MinReadingRange", "PhysicalContext", "ReadingVolts",
                                      "SensorNumber", "Status", "UpperThresholdCritical", "UpperThresholdFatal",
                                      "UpperThresholdNonCritical"}));
  // The text is searched, not the parsed number, so that a reading written with stray digits, such
  // as 230.09999999999999, would fail.
  EXPECT_EQ(voltage.Serialize().find(R"("ReadingVolts":230.1)") != std::string::npos, true)
      << voltage.Serialize();
  EXPECT_EQ(voltage.at("PhysicalContext").as_string(), "VoltageRegulator");
  EXPECT_EQ(voltage.at("@odata.type").as_string(), "#Power.v1_0_0.Voltage");
  EXPECT_EQ(voltage.at("UpperThresholdNonCritical").as_double(), 1);
  EXPECT_EQ(voltage.at("LowerThresholdFatal").as_double(), 6);

  // Threshold masks: only their own bits; no thresholds at all when the
  // source has none, and no reading when it has none (not null).
  struct Case {
    std::optional<SensorThresholds> thresholds;
    std::vector<std::string> written;
  } cases[] = {{SensorThresholds{0x09, {1, 2, 3, 4, 5, 6}}, {"LowerThresholdNonCritical", "UpperThresholdNonCritical"}},
               {SensorThresholds{0x10 | 0xC0, {1, 2, 3, 4, 5, 6}}, {"UpperThresholdCritical"}},
               {std::nullopt, {}}};
  // Mask bits and values are not in the same order: 0x10, the fifth bit, selects the upper
  // critical threshold, whose value is the second in the list. 0x09 has two bits and gives the two
  // non-critical ones. The 0xC0 bits belong to no threshold and add nothing.
  for (const Case& c : cases) {
    auto source = std::make_shared<ScriptedSource>();
    source->thresholds = c.thresholds;
    auto temperature = Member<Temperature>(thermal_, source);
    thermal_->AddTemperature(temperature);
    // Read from the member itself, which gives the same kind of object as an element of the
    // owner's array.
    const Json body = temperature->Get(Context());
    std::vector<std::string> thresholds;
    for (const std::string& key : Keys(body))
      if (key.find("Threshold") != std::string::npos) thresholds.push_back(key);
    EXPECT_EQ(thresholds, c.written);
    EXPECT_FALSE(body.has_field("ReadingCelsius"));
    EXPECT_EQ(body.at("PhysicalContext").as_string(), "CoolingSubsystem");
    // Removed again so that the temperature after the loop is the sole one and gets number 0.
    thermal_->RemoveTemperature(temperature);
  }
  auto source = std::make_shared<ScriptedSource>();
  source->reading = 23.1;
  // With just the upper end of the range set, the lower one is left out of the body. A temperature
  // writes it as "MaxReadingRangeTemp", where a voltage and a fan use "MaxReadingRange".
  source->rangeMax = 128;
  auto temperature = Member<Temperature>(thermal_, source);
  thermal_->AddTemperature(temperature);
  EXPECT_EQ(temperature->Get(Context()).Serialize(),
            R"({"@odata.context":"/redfish/v1/$metadata#Thermal.Temperature",)"
            R"("@odata.id":"/redfish/v1/Chassis/7/Thermal#/Temperatures/0","@odata.type":"#Thermal.v1_0_0.Temperature",)"
            R"("MaxReadingRangeTemp":128,"MemberId":"0","PhysicalContext":"CoolingSubsystem",)"
            R"("ReadingCelsius":23.1,"Status":{"Health":"OK","State":"Enabled"}})");
  // Without a source: only the member's own properties.
  EXPECT_EQ(Keys(Member<Voltage>(power_)->Get(Context())),
            (std::vector<std::string>{"@odata.context", "@odata.id", "@odata.type", "MemberId", "PhysicalContext",
                                      "Status"}));
}

// A fan takes its values from the integer members of the source: 1200 is written although the
// reading beside it is 1200.7.
TEST_F(ChassisMembers, FansWriteWholeNumbersAndTheSchemasUnits) {
  // Units are matched as exact text, case included, so even "RPM" is not known as an input.
  // Revolutions per hour are not converted to a rate per minute; they simply have no name.
  const std::pair<std::string, std::optional<std::string>> units[] = {
      {"rpm", "RPM"}, {"revolutions/minute", "RPM"}, {"%", "Percent"},
      {"revolutions/hour", std::nullopt}, {"Kilorpm", std::nullopt}, {"RPM", std::nullopt}};
  for (const auto& [text, name] : units) EXPECT_EQ(FanReadingUnits(text), name) << text;

  auto source = std::make_shared<ScriptedSource>();
  source->integerReading = 1200;
  source->reading = 1200.7;
  source->units = "revolutions/minute";
  // The bit 0x10 again selects the upper critical threshold, so the body holds the second value,
  // 2, and no other threshold.
  source->integerThresholds = SensorIntegerThresholds{0x10, {1, 2, 3, 4, 5, 6}};
  source->integerRangeMin = 0;
  source->integerRangeMax = 6000;
  auto fan = Member<Fan>(thermal_, source);
  thermal_->AddFan(fan);
  const Json body = Body("/redfish/v1/Chassis/7/Thermal").at("Fans").at(0);
  EXPECT_EQ(body.Serialize(),
            R"({"@odata.context":"/redfish/v1/$metadata#Thermal.Fan","@odata.id":"/redfish/v1/Chassis/7/Thermal#/Fans/0",)"
            R"("@odata.type":"#Thermal.v1_1_0.Fan","MaxReadingRange":6000,"MemberId":"0","MinReadingRange":0,)"
            R"("PhysicalContext":"CoolingSubsystem","Reading":1200,"ReadingUnits":"RPM",)"
            R"("Status":{"Health":"OK","State":"Enabled"},"UpperThresholdCritical":2})");
  // The source is asked anew on each Get, so a change after the fan was added shows at once. A
  // unit without a schema name leaves the property out instead of writing null.
  source->units = "degrees_k";
  EXPECT_FALSE(fan->Get(Context()).has_field("ReadingUnits"));
}

TEST_F(ChassisMembers, PowerNumbersVoltagesAndLinksItsSupplies) {
  const HttpResponse fresh = redfishtest::Call(service_, "GET", "/redfish/v1/Chassis/7/Power");
  EXPECT_EQ(fresh.headers.Get("ETag").rfind("W/\"", 0), 0u) << fresh.headers.Get("ETag");
  Json body = Json::Parse(fresh.body);
  // Unlike Thermal, Power itself writes no "Status"; its voltages and supplies each have their
  // own.
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"@odata.context", "@odata.etag", "@odata.id", "@odata.type",
                                                  "Description", "Id", "Name", "PowerControl", "PowerSupplies",
                                                  "Voltages"}));
  for (const char* empty : {"PowerControl", "PowerSupplies", "Voltages"}) EXPECT_EQ(body.at(empty).Serialize(), "[]");
  EXPECT_EQ(body.at("Id").as_string(), "Power");
  for (const char* method : {"PATCH", "POST", "DELETE"})
    EXPECT_EQ(redfishtest::Call(service_, method, "/redfish/v1/Chassis/7/Power", "{}").status, 405) << method;

  std::vector<std::shared_ptr<Voltage>> voltages;
  for (int i = 0; i < 3; ++i) {
    voltages.push_back(Member<Voltage>(power_));
    power_->AddVoltage(voltages.back());
  }
  // Removing the middle one leaves the first at 0 and moves the third from 2 to 1.
  power_->RemoveVoltage(voltages[1]);
  EXPECT_EQ(Ids(Body("/redfish/v1/Chassis/7/Power").at("Voltages"), "@odata.id"),
            (std::vector<std::string>{"/redfish/v1/Chassis/7/Power#/Voltages/0", "/redfish/v1/Chassis/7/Power#/Voltages/1"}));
  EXPECT_EQ(voltages[2]->GetId(), "1");

  // Two supplies of an inlet module: one feeds the unit's chassis too.
  auto top = std::make_shared<Chassis>();
  top->SetId("IPDU");
  collection_->AddMember(top);
  auto first = std::make_shared<PowerSupply>(power_);
  first->PowerSupplyType = PowerSupply::AC;
  first->LineInputVoltageType = PowerSupply::AC240V;
  // The link between a supply and a chassis has two sides, each set by its own call: the supply's
  // related items here, and the chassis's PoweredBy below. The supply belongs to chassis 7, and so
  // do the paths that point to it.
  first->AddRelatedItem(chassis_);
  first->AddRelatedItem(top);
  top->AddPoweredBy(first);
  power_->AddPowerSupply(first);
  // A supply with nothing filled in, to check the numbering and that an unset type is written as
  // "Unknown".
  power_->AddPowerSupply(std::make_shared<PowerSupply>(power_));
  body = Body("/redfish/v1/Chassis/7/Power");
  EXPECT_EQ(body.at("PowerSupplies").at(0).Serialize(),
            R"({"@odata.context":"/redfish/v1/$metadata#Power.PowerSupply",)"
            R"("@odata.id":"/redfish/v1/Chassis/7/Power#/PowerSupplies/0","@odata.type":"#Power.v1_2_0.PowerSupply",)"
            R"("FirmwareVersion":"","LastPowerOutputWatts":0,"LineInputVoltage":0,"LineInputVoltageType":"AC240V",)"
            R"("Manufacturer":"","MemberId":"0","Model":"","PartNumber":"","PowerCapacityWatts":0,"PowerSupplyType":"AC",)"
            R"("RelatedItem":[{"@odata.id":"/redfish/v1/Chassis/7"},{"@odata.id":"/redfish/v1/Chassis/IPDU"}],)"
            R"("SerialNumber":"","SparePartNumber":"","Status":{"Health":"OK","State":"Enabled"}})");
  EXPECT_EQ(body.at("PowerSupplies").at(1).at("@odata.id").as_string(), "/redfish/v1/Chassis/7/Power#/PowerSupplies/1");
  EXPECT_EQ(body.at("PowerSupplies").at(1).at("PowerSupplyType").as_string(), "Unknown");
  // The other chassis names the supply by its place within chassis 7's Power document.
  EXPECT_EQ(Body("/redfish/v1/Chassis/IPDU").at("Links").at("PoweredBy").Serialize(),
            R"([{"@odata.id":"/redfish/v1/Chassis/7/Power#/PowerSupplies/0"}])");

  // The unit's chassis leaves the collection: the supply no longer relates
  // to it.
  collection_->RemoveMember(top);
  EXPECT_EQ(first->Get(Context()).at("RelatedItem").Serialize(), R"([{"@odata.id":"/redfish/v1/Chassis/7"}])");
  // The module's chassis leaves: its supply no longer feeds the unit.
  first->AddRelatedItem(top);
  collection_->RemoveMember(chassis_);
  // This side is cleared through the chassis that owns the supply, even though top is itself no
  // longer in the collection.
  EXPECT_TRUE(top->GetLinks().PoweredBy.empty());
  // A related chassis that is gone is written as null.
  top.reset();
  // Chassis 7 has left the collection too but is still held by the fixture, so it keeps its path.
  // The entry for the gone chassis stays in the array as null and is not dropped.
  EXPECT_EQ(first->Get(Context()).at("RelatedItem").Serialize(), R"([{"@odata.id":"/redfish/v1/Chassis/7"},null])");
}

TEST_F(ChassisMembers, MembersOfAGoneChassisHaveNoId) {
  auto voltage = Member<Voltage>(power_);
  power_->AddVoltage(voltage);
  auto temperature = Member<Temperature>(thermal_);
  thermal_->AddTemperature(temperature);
  collection_->RemoveMember(chassis_);
  // Leaving the collection is not enough, as the fixture holds the chassis as well. With this last
  // pointer gone the members cannot keep it alive, and their ids, which are built on its path,
  // become empty.
  chassis_.reset();
  for (const std::shared_ptr<RedfishEntity>& entity :
       std::vector<std::shared_ptr<RedfishEntity>>{power_, thermal_, voltage, temperature})
    EXPECT_EQ(entity->GetOdataId(), "") << entity->GetOdataType();
}

// These writers take plain records, so no chassis or service is needed. The keys come out in
// alphabetical order, whatever the order of the assignments.
TEST(PowerControlObjects, LimitAndMetricsWriters) {
  PowerLimit limit;
  limit.LimitInWatts = 1500.5;
  limit.LimitException = PowerLimit::LogEventOnly;
  limit.CorrectionInMs = 1000;
  EXPECT_EQ(PowerLimitToJson(limit).Serialize(),
            R"({"CorrectionInMs":1000,"LimitException":"LogEventOnly","LimitInWatts":1500.5})");
  // A number that has no name is written as null, so the key stays in the body.
  limit.LimitException = 4;
  EXPECT_TRUE(PowerLimitToJson(limit).at("LimitException").is_null());
  PowerMetricsRecord metrics;
  metrics.IntervalInMin = 5;
  metrics.MinConsumedWatts = 0.1;
  // Whole values come out without a decimal point, 2300 and not 2300.0, and 0.1 without extra
  // digits.
  metrics.MaxConsumedWatts = 2300;
  metrics.AverageConsumedWatts = 1150.25;
  EXPECT_EQ(PowerMetricsToJson(metrics).Serialize(),
            R"({"AverageConsumedWatts":1150.25,"IntervalInMin":5,"MaxConsumedWatts":2300,)"
            R"("MinConsumedWatts":0.1})");
}

}  // namespace
