// The Sensor resource over a scripted source, through the service's request
// handling: the numeric and discrete bodies with their number formatting,
// the excerpt, and PATCH of thresholds with its refusals.
#include <optional>

#include <gtest/gtest.h>

#include "redfish/chassis_collection.h"
#include "redfish/http_context.h"
#include "redfish/redfish_service.h"
#include "redfish/sensor.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::ErrorIdOf;
using redfishtest::ScriptedSource;

// Thresholds with `mask` and the values 1 to 6 in source order.
SensorThresholds Thresholds(uint8_t mask) {
  SensorThresholds t;
  t.mask = mask;
  // Values and mask bits are ordered differently. Index 0 is upper caution, 1 upper critical and 3
  // lower caution, while bit 0 is lower caution, bit 3 upper caution and bit 4 upper critical. So
  // mask 0x10 shows the value at index 1, which is 2. All values are filled whatever the mask, so
  // one shown without its bit would be noticed.
  for (int i = 0; i < SensorThresholds::kCount; ++i) t.value[i] = i + 1;
  return t;
}

// Serves one sensor from a RedfishService inside the test program. A test sets fields of
// `source_`, sends a request through Call, and checks the answer or what reached
// `source_->written`. The source is read anew for each request, so a field changed between two
// calls shows in the next body; fields stay set until the test changes them, and later steps build
// on earlier ones.
class SensorResource : public ::testing::Test {
 protected:
  // Links the chain that a request follows: service, chassis collection, chassis, its sensor
  // collection, sensor, source. The two ids must match the path in Call.
  void SetUp() override {
    chassis_->SetId("7");
    chassis_->SetSensors(std::make_shared<SensorCollection>(chassis_));
    sensor_->SetId("412");
    sensor_->SetSource(source_);
    chassis_->GetSensors()->AddMember(sensor_);
    collection_->AddMember(chassis_);
    service_.AddService(collection_);
  }

  HttpResponse Call(const std::string& method, const std::string& body = "") {
    return redfishtest::Call(service_, method, "/redfish/v1/Chassis/7/Sensors/412", body);
  }
  Json Body() {
    const HttpResponse r = Call("GET");
    // EXPECT and not ASSERT, since gtest's fatal checks return without a value and so fit only
    // void functions.
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::Parse(r.body);
  }
  // Whether the body as written holds "name":text (followed by ',' or
  // '}'): numbers are compared as the service writes them.
  ::testing::AssertionResult Writes(const std::string& name, const std::string& text) {
    const HttpResponse r = Call("GET");
    const std::string member = "\"" + name + "\":" + text;
    // Goes on to later matches because a name such as "Reading" also occurs inside the thresholds.
    // The character after the match rules out a longer number: "Reading":230 is not found in
    // "Reading":230.46, where a '.' follows.
    for (size_t at = r.body.find(member); at != std::string::npos; at = r.body.find(member, at + 1)) {
      const char next = r.body[at + member.size()];
      if (next == ',' || next == '}') return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << r.body;
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<ChassisCollection> collection_ = std::make_shared<ChassisCollection>();
  std::shared_ptr<Chassis> chassis_ = std::make_shared<Chassis>();
  // Must stay below `chassis_`: members are initialised in the order of their declaration, and
  // this one takes the chassis.
  std::shared_ptr<Sensor> sensor_ = std::make_shared<Sensor>(chassis_);
  std::shared_ptr<ScriptedSource> source_ = std::make_shared<ScriptedSource>();
};

TEST_F(SensorResource, NumbersCarryTheSensorsPrecision) {
  source_->reading = 230.456;
  source_->thresholds = Thresholds(0x10);
  source_->thresholds->value[SensorThresholds::UpperCritical] = 250;
  source_->precision = 2;
  // Two decimals round 230.456 to 230.46, and pad the threshold 250 to 250.00 below.
  EXPECT_TRUE(Writes("Reading", "230.46"));
  EXPECT_TRUE(Writes("Precision", "2"));
  EXPECT_TRUE(Writes("Thresholds", R"({"UpperCritical":{"Activation":"Increasing","Reading":250.00}})"));
  // A negative precision is reported as it is, and the reading is then written without a decimal
  // point.
  source_->precision = -1;
  source_->reading = 230;
  EXPECT_TRUE(Writes("Precision", "-1"));
  EXPECT_TRUE(Writes("Reading", "230"));
  source_->precision.reset();
  source_->reading = 230.1;
  EXPECT_TRUE(Writes("Reading", "230.1"));
  // Without a count of decimals: no float noise.
  source_->reading = 1.1 * 230;
  // In binary floating point 1.1 * 230 comes out slightly above 253; the excess must not show in
  // the body.
  EXPECT_TRUE(Writes("Reading", "253"));
  EXPECT_FALSE(Body().has_field("Precision"));
  source_->interval = 1500;
  // The interval counts thousandths of the written unit: 1500 / 1000 = 1.5.
  EXPECT_TRUE(Writes("SensingFrequency", "1.5"));
}

TEST_F(SensorResource, NumericBodyLeavesOutWhatTheSourceLacks) {
  source_->precision = 1;
  source_->apparent = 3.3;
  source_->units = "Kilowatts";
  source_->thresholds = Thresholds(0x09);
  const Json body = Body();
  // A numeric sensor without a reading keeps the member as null, whereas the other unanswered
  // properties below are left out altogether.
  EXPECT_TRUE(body.at("Reading").is_null());
  EXPECT_TRUE(Writes("ApparentVA", "3.3"));
  EXPECT_EQ(body.at("ReadingUnits").as_string(), "Kilowatts");
  for (const char* absent : {"ReadingType", "ReadingRangeMin", "ReadingRangeMax", "Accuracy", "SensingFrequency",
                             "ReactiveVAR", "PowerFactor"})
    EXPECT_FALSE(body.has_field(absent)) << absent;
  // Mask 0x09 picks the two cautions, with the values 4 and 1 from the helper, each with the one
  // decimal of the precision. Activation follows from the side: lower is Decreasing, upper is
  // Increasing.
  EXPECT_TRUE(Writes("Thresholds", R"({"LowerCaution":{"Activation":"Decreasing","Reading":4.0},)"
                                   R"("UpperCaution":{"Activation":"Increasing","Reading":1.0}})"));
  EXPECT_EQ(body.at("PhysicalContext").as_string(), "Chassis");
  EXPECT_EQ(body.at("Oem").Serialize(),
            R"({"Quenda":{"@odata.type":"#QuendaSensor.v1_0_0.Sensor"}})");  // IsNumeric unanswered
  // The excerpt has no null reading.
  EXPECT_EQ(sensor_->GetExcerpt(nullptr).Serialize(),
            R"({"DataSourceUri":"/redfish/v1/Chassis/7/Sensors/412","ApparentVA":3.3})");
  source_->reading = 1.26;
  // The excerpt uses the same precision as the full body: 1.26 becomes 1.3.
  EXPECT_EQ(sensor_->GetExcerpt(nullptr).Serialize(),
            R"({"DataSourceUri":"/redfish/v1/Chassis/7/Sensors/412","Reading":1.3,"ApparentVA":3.3})");

  // Without a source only the resource properties.
  sensor_->SetSource(nullptr);
  const Json bare = Body();
  for (const char* absent : {"Status", "Oem", "PhysicalContext", "Reading"}) EXPECT_FALSE(bare.has_field(absent));
}

TEST_F(SensorResource, DiscreteStatesByMaskBit) {
  source_->numeric = false;
  // Set although the sensor is discrete, to show that the body leaves Reading out even when the
  // source has one.
  source_->reading = 1;
  source_->possible = std::vector<std::string>{"Open", "Closed"};
  struct Case {
    uint64_t mask;
    // Each set bit names the possible state at its position: 0x2 is bit 1, "Closed". A bit beyond
    // the list is written as its number, so 0x5, bits 0 and 2, gives "Open" and "2". The ULL is
    // needed because shifting a 32-bit int by 40 is undefined.
    std::string states;
  } cases[] = {{0x2, R"(["Closed"])"}, {0x5, R"(["Open","2"])"}, {1ULL << 40, R"(["40"])"}, {0, "[]"}};
  for (const Case& c : cases) {
    source_->stateMask = c.mask;
    const Json body = Body();
    EXPECT_FALSE(body.has_field("Reading"));
    const Json& oem = body.at("Oem").at("Quenda");
    EXPECT_EQ(oem.at("SensorType").as_string(), "Discrete");
    EXPECT_EQ(oem.at("PossibleStates").Serialize(), R"(["Open","Closed"])");
    EXPECT_EQ(oem.at("CurrentStates").Serialize(), c.states) << c.mask;
  }
  // States the source names itself win over the mask, which is still 0 from the last case and
  // would give an empty list.
  source_->current = std::vector<std::string>{"Given"};
  EXPECT_EQ(Body().at("Oem").at("Quenda").at("CurrentStates").Serialize(), R"(["Given"])");
}

TEST_F(SensorResource, PatchWritesTheNamedThresholdsOnly) {
  source_->thresholds = Thresholds(0x3F);
  source_->precision = 1;
  // Only Reading counts within a threshold: the Activation sent here has no effect, and an entry
  // that is not an object, like LowerFatal, is passed over.
  const HttpResponse r = Call("PATCH", R"({"Thresholds":{"UpperCritical":{"Reading":40,"Activation":"Decreasing"},)"
                                       R"("LowerFatal":"ignored"}})");
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(source_->written.size(), 1u);
  const SensorThresholds& w = source_->written[0];
  EXPECT_EQ(w.mask, 0x3F);
  // The source receives the complete set, not just the change: the present thresholds are read,
  // index 1 goes from 2 to 40 and the rest is written back as it was.
  EXPECT_EQ(std::vector<double>(w.value, w.value + 6), (std::vector<double>{1, 40, 3, 4, 5, 6}));
  EXPECT_NE(r.body.find(R"("UpperCritical":{"Activation":"Increasing","Reading":40.0})"), std::string::npos) << r.body;
}

TEST_F(SensorResource, PatchRefusalsWriteNothing) {
  source_->thresholds = Thresholds(0x12);  // lower critical and upper critical
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {R"({"Thresholds":{"UpperCritical":{"Reading":"250"}}})", 400, "PropertyValueTypeError"},
      {R"({"Thresholds":{"UpperCritical":{}}})", 400, "Key not found"},
      {R"({})", 400, "Key not found"},
      {R"([1])", 400, "Bad request"},
      {R"({"Thresholds":[1]})", 400, "PropertyValueTypeError"},
      // A threshold the sensor does not have, beside one it has.
      {R"({"Thresholds":{"LowerCritical":{"Reading":200},"UpperCaution":{"Reading":240}}})", 400,
       "PropertyNotWritable"},
  };
  for (const Case& c : cases) {
    const HttpResponse r = Call("PATCH", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(ErrorIdOf(r), c.message) << c.body;
  }
  // This includes the last case: LowerCritical alone would be accepted, but the refusal of
  // UpperCaution stops the whole request before any write.
  EXPECT_TRUE(source_->written.empty());
  EXPECT_EQ(Call("PATCH").status, 400);  // no body at all
  // The message names the property and shows the value.
  const Json info = Json::Parse(Call("PATCH", cases[0].body).body).at("error").at("@Message.ExtendedInfo").at(size_t{0});
  EXPECT_EQ(info.at("MessageId").as_string(), "Base.1.13.0.PropertyValueTypeError");
  // The value is shown as JSON, so the string keeps its quotes and can be told from the number
  // 250; the property is given as its path in the body.
  EXPECT_EQ(info.at("MessageArgs").Serialize(), R"(["\"250\"","Thresholds/UpperCritical/Reading"])");

  // Thresholds the source cannot write, or that the sensor lacks, are the
  // request's fault, not the service's.
  source_->acceptSet = false;
  const HttpResponse refused = Call("PATCH", R"({"Thresholds":{"UpperCritical":{"Reading":1}}})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(ErrorIdOf(refused), "PropertyNotWritable");
  // Now the sensor has no thresholds at all, and even an empty Thresholds object is refused.
  source_->thresholds.reset();
  EXPECT_EQ(Call("PATCH", R"({"Thresholds":{}})").status, 400);
  EXPECT_EQ(Call("DELETE").status, 405);
  EXPECT_EQ(Call("POST", "{}").status, 405);
}

}  // namespace
