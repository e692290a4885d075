// The power tree's resources without a controller, served by a service
// without a listener: resource actions and their answers, a circuit's body
// and the requests it refuses, the power distribution unit, its metrics and
// the PowerEquipment service, the Switch type and the date-time texts.
#include <stdlib.h>
#include <time.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "redfish/chassis.h"
#include "redfish/circuit_collection.h"
#include "redfish/date_time.h"
#include "redfish/http_context.h"
#include "redfish/power_distribution_metrics.h"
#include "redfish/power_equipment.h"
#include "redfish/sensor_collection.h"
#include "redfish/switch.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::Call;
using redfishtest::ErrorIdOf;
using redfishtest::ErrorOf;
using redfishtest::ScriptedSource;

const std::string kPdu = "/redfish/v1/PowerEquipment/RackPDUs/U1";
// These constants build on one another. Within one source file they are initialised in the order
// of their definition, so that order has to be kept.
const std::string kMainsA = kPdu + "/Mains/A";
const std::string kResetA = kMainsA + "/Actions/Circuit.ResetMetrics";

// Answers `result` (or throws `refusal`) and counts the resets. Its
// refresh reads "the controller" through a gate the test can shut, and then
// sets `breaker` when there is one.
class ScriptedCircuitSource : public CircuitSource {
 public:
  // The wait at the gate happens outside ApplyRefresh, and only the assignment runs inside it.
  // This lets a test hold a refresh at the controller while other reads of the same circuit go on.
  void Update(Circuit& circuit, bool) override {
    controller.Pass();
    circuit.ApplyRefresh([&] { redfishtest::Put(breaker, circuit.BreakerStateValue); });
  }
  int ResetMetrics() override {
    // Counted before anything can fail, so refused and failed attempts are included in the number.
    ++resets;
    if (refusal) throw *refusal;
    return result;
  }
  // 0 stands for success; the failure test sets negative results, which the action turns into HTTP
  // errors.
  int result = 0;
  // When set, it takes the place of any result, because it is thrown before the return is reached.
  std::optional<Http::MessageError> refusal;
  int resets = 0;
  // While this is empty the circuit's breaker state stays unset, and the served body has no
  // BreakerState key.
  std::optional<BreakerState> breaker;
  redfishtest::Gate controller;
};

// The caller has to keep the returned pointer, as circuits and metrics refer to their sensors
// weakly. With `parent` being the unit, the sensor's path becomes the unit's path plus "/Sensors/"
// and the id.
std::shared_ptr<Sensor> MakeSensor(const std::shared_ptr<RedfishEntity>& parent, const std::string& id,
                                   double reading) {
  auto sensor = std::make_shared<Sensor>(parent);
  sensor->SetId(id);
  auto source = std::make_shared<ScriptedSource>();
  source->reading = reading;
  sensor->SetSource(source);
  return sensor;
}

// PowerEquipment with the rack unit "U1" (Mains "A", Sensors, Metrics)
// registered in a service without a listener.
class PowerTree : public ::testing::Test {
 protected:
  // The members below already know their parents from construction; this adds the links downwards,
  // which requests follow. Mains is the only subordinate collection set here, so a test that reads
  // Metrics must assign it first.
  void SetUp() override {
    equipment_->RackPDUs = rackPdus_;
    pdu_->SetId("U1");
    rackPdus_->AppendMember(pdu_);
    pdu_->Mains = mains_;
    circuit_->SetId("A");
    circuit_->SetSource(source_);
    mains_->AppendMember(circuit_);
    service_.AddService(equipment_);
  }
  // The request goes straight into the service object, so status, headers and body can be checked
  // without a network connection.
  HttpResponse Send(const std::string& method, const std::string& path, const std::string& body = "") {
    return Call(service_, method, path, body);
  }
  Json Body(const std::string& path) {
    const HttpResponse r = Send("GET", path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return Json::Parse(r.body);
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<PowerEquipment> equipment_ = std::make_shared<PowerEquipment>();
  std::shared_ptr<PowerDistributionCollection> rackPdus_ = std::make_shared<PowerDistributionCollection>("RackPDUs");
  // Members are initialised in the order they are declared, and each parent is passed to its
  // child's constructor. The collection must therefore stay above the unit, the unit above its
  // mains, and the mains above the circuit.
  std::shared_ptr<PowerDistribution> pdu_ = std::make_shared<PowerDistribution>(rackPdus_);
  std::shared_ptr<CircuitCollection> mains_ = std::make_shared<CircuitCollection>(pdu_, "Mains");
  std::shared_ptr<Circuit> circuit_ = std::make_shared<Circuit>(mains_);
  // Shared with the circuit, so a test can change the script or read the counters while the tree
  // is in use.
  std::shared_ptr<ScriptedCircuitSource> source_ = std::make_shared<ScriptedCircuitSource>();
};

TEST_F(PowerTree, ResetMetricsAnswersNoContentOnlyWhenTheControllerDidIt) {
  EXPECT_EQ(Body(kMainsA).at("Actions").Serialize(),
            R"({"#Circuit.ResetMetrics":{"target":")" + kResetA + R"("}})");
  // The body is not read.
  for (const char* body : {"", "{}", R"({"ResetType":[1,2]})"}) {
    const HttpResponse r = Send("POST", kResetA, body);
    EXPECT_EQ(r.status, 204) << body;
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(r.headers.Has("ETag"));
    EXPECT_EQ(r.headers.Get("Cache-Control"), "no-cache");
    EXPECT_EQ(r.headers.Get("OData-Version"), "4.0");
  }
  // One reset for each of the three bodies, including the empty one and the one with a ResetType
  // of the wrong kind.
  EXPECT_EQ(source_->resets, 3);

  // Of these results only -1050 is reported to the client as a refusal, with 403; the other two
  // become a plain 500.
  const struct {
    int result;
    int status;
    const char* message;
  } kFailures[] = {{-1050, 403, "Forbidden"}, {-1012, 500, "Internal error"}, {-1002, 500, "Internal error"}};
  for (const auto& f : kFailures) {
    source_->result = f.result;
    const HttpResponse r = Send("POST", kResetA, "{}");
    EXPECT_EQ(r.status, f.status) << f.result;
    EXPECT_EQ(ErrorOf(r), f.message) << f.result;
  }
  // The source still holds the last failing result, -1002, but the exception comes first and
  // brings its own status, 501.
  source_->refusal = Http::NotImplemented();
  EXPECT_EQ(Send("POST", kResetA, "{}").status, 501);
  // A circuit without a source has nothing to reset, and the action still answers with success.
  circuit_->SetSource(nullptr);
  EXPECT_EQ(Send("POST", kResetA, "{}").status, 204);

  // Only POST reaches an action, and only by its exact name.
  for (const char* method : {"GET", "PATCH", "DELETE"}) {
    const HttpResponse r = Send(method, kResetA, "{}");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.headers.Get("Allow"), "POST") << method;
  }
  // "%23" is an encoded "#": the key in the Actions object carries that sign, but the URL must
  // not. Extra segments, a shortened name and non-action members are not found either.
  for (const char* path : {"/Actions/circuit.resetmetrics", "/Actions/%23Circuit.ResetMetrics",
                           "/Actions/Circuit.ResetMetrics/x", "/Actions/Circuit", "/Status", "/Links"})
    EXPECT_EQ(Send("POST", kMainsA + path, "{}").status, 404) << path;
}

// An action that reads "ResetType" and refuses "Bad".
class ReadingAction : public RedfishAction {
 public:
  // Only a reference to `seen` is kept, so the vector has to outlive the action.
  ReadingAction(std::string name, std::vector<std::string>& seen) : RedfishAction(std::move(name)), seen_(seen) {}
  void Invoke(const Json& body) override {
    // A missing key or a value that is not a string throws here and becomes a 400. The line that
    // records the call is reached only when the type was read and accepted, so `seen` lists
    // completed calls only.
    const std::string& type = body.at("ResetType").as_string();
    if (type == "Bad") throw Http::BadRequest();
    seen_.push_back(GetName() + " " + type);
  }

 private:
  std::vector<std::string>& seen_;
};

// A service whose actions object has an action of its own, one of the same
// name added later, and an OEM actions object.
class Gadget : public RedfishResourceImpl<false, false, false> {
 public:
  // The same name is added twice on purpose, to show which of the two runs. The OEM action sits in
  // a nested object but is reached through the same "/Actions/" path as the others.
  explicit Gadget(std::vector<std::string>& seen) {
    Id = "Gadget";
    actions_.AddAction(std::make_shared<ReadingAction>("Gadget.Reset", seen));
    actions_.AddAction(std::make_shared<ReadingAction>("Gadget.Reset", seen));
    auto oem = std::make_shared<RedfishActions>(this, "QuendaGadget.v1_0_0.Actions");
    oem->AddAction(std::make_shared<ReadingAction>("QuendaGadget.Secure", seen));
    actions_.Oem = oem;
  }
  // Action targets are built on this path: adding "/Actions/" and the name gives
  // "/redfish/v1/Gadget/Actions/Gadget.Reset".
  std::string GetOdataId() const override { return "/redfish/v1/Gadget"; }
  // A POST to an action passes through the "Actions" segment here before the name is looked up;
  // any other segment ends in nullptr.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override {
    return segment == "Actions" ? EmbeddedObject(*this, actions_) : nullptr;
  }
  // The base class supplies the common members, and the actions object is added here so that it
  // appears in the body.
  Json Serialize(const HttpContextPtr& context) override {
    Json body = RedfishResource::Serialize(context);
    body["Actions"] = actions_.Get(context);
    return body;
  }

 private:
  // This initialiser runs before the constructor's body, which is what allows actions to be added
  // there.
  RedfishActions actions_{this, "Gadget.v1_0_0.Actions"};
};

TEST(ResourceActions, BodyMembersAndRefusalsReachTheClient) {
  // Declared before the service so that it is destroyed after it; the registered actions hold a
  // reference to it.
  std::vector<std::string> seen;
  RedfishService service{"http://127.0.0.1:1/redfish", ""};
  service.AddService(std::make_shared<Gadget>(seen));
  const HttpResponse got = Call(service, "GET", "/redfish/v1/Gadget");
  // The duplicate name appears only once. The OEM entry is listed under "Oem", yet its target
  // contains no such segment.
  EXPECT_EQ(Json::Parse(got.body).at("Actions").Serialize(),
            R"({"#Gadget.Reset":{"target":"/redfish/v1/Gadget/Actions/Gadget.Reset"},)"
            R"("Oem":{"#QuendaGadget.Secure":{"target":"/redfish/v1/Gadget/Actions/QuendaGadget.Secure"}}})");

  // An empty message beside status 400 means that only the status is checked, as for the body that
  // is not valid JSON.
  const struct {
    const char* action;
    const char* body;
    int status;
    const char* message;
  } kCases[] = {{"Gadget.Reset", R"({"ResetType":"On"})", 204, ""},
                {"QuendaGadget.Secure", R"({"ResetType":"On"})", 204, ""},
                {"Gadget.Reset", "{}", 400, "Key not found"},
                {"Gadget.Reset", R"({"ResetType":1})", 400, "not a string"},
                {"Gadget.Reset", R"({"ResetType":"Bad"})", 400, "Bad request"},
                {"Gadget.Reset", "{", 400, ""}};
  for (const auto& c : kCases) {
    const HttpResponse r = Call(service, "POST", std::string("/redfish/v1/Gadget/Actions/") + c.action, c.body);
    EXPECT_EQ(r.status, c.status) << c.action << " " << c.body;
    if (c.status != 204 && *c.message != '\0') {
      EXPECT_EQ(ErrorOf(r), c.message) << c.body;
    }
  }
  // The first of two actions of one name runs.
  EXPECT_EQ(seen, (std::vector<std::string>{"Gadget.Reset On", "QuendaGadget.Secure On"}));

  // An owner without an id of its own.
  RedfishActions orphan(nullptr, "Test.v1_0_0.Actions");
  // Without an owner there is no path to put in front, so the target starts at "/Actions".
  orphan.AddAction(std::make_shared<ReadingAction>("Test.Do", seen));
  EXPECT_EQ(orphan.Get(nullptr).Serialize(), R"({"#Test.Do":{"target":"/Actions/Test.Do"}})");
}

TEST_F(PowerTree, ACircuitReadIsAnsweredWhileAnotherWaitsForTheController) {
  source_->breaker = BreakerState::Tripped;
  // With the gate shut, a refresh that reaches the source stays there until the test opens it
  // again.
  source_->controller.Set(false);
  auto slow = std::async(std::launch::async, [&] { return Send("GET", kMainsA); });
  // The second read may start only when the first is known to be waiting at the gate; otherwise
  // the second could become the one that refreshes.
  ASSERT_TRUE(source_->controller.WaitForCallers(1));
  // The refresh is at the controller: another read answers with what the
  // circuit holds, without waiting for it.
  auto quick = std::async(std::launch::async, [&] { return Send("GET", kMainsA); });
  // The time limit turns a read that is blocked into a failed check and not a test that hangs.
  const bool answered = quick.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The gate is opened before the result is asserted. The futures from std::async wait for their
  // threads when destroyed, so leaving the test with the gate shut would block for good.
  source_->controller.Set(true);
  ASSERT_TRUE(answered) << "a read waited behind the controller call of another";
  const HttpResponse held = quick.get();
  EXPECT_EQ(held.status, 200);
  // The quick answer shows the state from before the refresh, in which no breaker state had been
  // set. The slow answer below has the refreshed value, Tripped.
  EXPECT_FALSE(Json::Parse(held.body).has_field("BreakerState")) << held.body;
  const HttpResponse refreshed = slow.get();
  EXPECT_EQ(refreshed.status, 200);
  EXPECT_EQ(Json::Parse(refreshed.body).at("BreakerState").as_string(), "Tripped");
}

TEST_F(PowerTree, CircuitWritesItsDescriptionAndOnlyTheSensorsThatExist) {
  const HttpResponse fresh = Send("GET", kMainsA);
  EXPECT_EQ(fresh.headers.Get("ETag").rfind("W/\"", 0), 0u) << fresh.headers.Get("ETag");
  Json body = Json::Parse(fresh.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#Circuit.v1_0_0.Circuit");
  // Unset numbers are written as 0, unset measurements as null and the per-phase groups as empty
  // objects.
  const std::pair<const char*, const char*> kFresh[] = {
      {"CriticalCircuit", "false"}, {"RatedCurrentAmps", "0"}, {"PowerOnDelaySeconds", "0"},
      {"PowerOffDelaySeconds", "0"}, {"PowerCycleDelaySeconds", "0"}, {"PowerRestoreDelaySeconds", "0"},
      {"PowerEnabled", "false"}, {"Voltage", "null"}, {"CurrentAmps", "null"}, {"PowerWatts", "null"},
      {"EnergykWh", "null"}, {"FrequencyHz", "null"}, {"PolyPhaseVoltage", "{}"}, {"PolyPhaseCurrentAmps", "{}"},
      {"PolyPhasePowerWatts", "{}"}, {"PolyPhaseEnergykWh", "{}"}, {"Links", "{}"},
      {"Status", R"({"Health":"OK","State":"Enabled"})"}};
  for (const auto& [key, text] : kFresh) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  // Enumerated properties have no neutral value, so they are left out of the body until they are
  // set.
  for (const char* key : {"CircuitType", "ElectricalContext", "PhaseWiringType", "VoltageType", "PlugType",
                          "NominalVoltage", "IndicatorLED", "BreakerState", "PowerRestorePolicy", "PowerState"})
    EXPECT_FALSE(body.has_field(key)) << key;
  // Shows that the read really went through the source and did not just print the fields.
  EXPECT_GT(source_->controller.Callers(), 0);

  circuit_->PlugTypeValue = PlugType::Field_400V_3P5W_32A;
  circuit_->ElectricalContextValue = ElectricalContext::Total;
  circuit_->PowerStateValue = PowerState::PoweringOff;
  circuit_->RatedCurrentAmps = 32;
  // Holds the only lasting references to the line sensors. The circuit's slots are weak, so
  // without this vector the sensors would vanish at the end of each pass.
  std::vector<std::shared_ptr<Sensor>> lines;
  for (int line = 1; line <= 3; ++line) {
    lines.push_back(MakeSensor(pdu_, "L" + std::to_string(line), 230));
    *circuit_->PhaseSensor(Measurement::Voltage, line) = lines.back();
  }
  auto current = MakeSensor(pdu_, "I", 14.5);
  circuit_->MeasurementSensor(Measurement::Current) = current;
  // Frequency has no per-phase slots and there is no fourth line. Both give a null pointer, which
  // callers must check before they assign through it.
  EXPECT_EQ(circuit_->PhaseSensor(Measurement::Frequency, 1), nullptr);
  EXPECT_EQ(circuit_->PhaseSensor(Measurement::Voltage, 4), nullptr);
  body = Body(kMainsA);
  EXPECT_EQ(body.at("PlugType").as_string(), "Field_400V_3P5W_32A");
  EXPECT_EQ(body.at("ElectricalContext").as_string(), "Total");
  EXPECT_EQ(body.at("PowerState").as_string(), "PoweringOff");
  EXPECT_EQ(body.at("RatedCurrentAmps").Serialize(), "32");
  // Collected in the order of the body, so the comparison also fails if the lines are out of
  // sequence.
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.at("PolyPhaseVoltage").members()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Line1ToNeutral", "Line2ToNeutral", "Line3ToNeutral"}));
  EXPECT_EQ(body.at("PolyPhaseVoltage").at("Line2ToNeutral").Serialize(),
            R"({"DataSourceUri":")" + kPdu + R"(/Sensors/L2","Reading":230})");
  EXPECT_EQ(body.at("CurrentAmps").at("Reading").as_double(), 14.5);

  // Sensors that are gone: a null property, a line left out.
  lines[1].reset();
  current.reset();
  body = Body(kMainsA);
  // The two kinds of slot treat a lost sensor differently: a single measurement keeps its key with
  // null, while a line disappears from its group and the other lines remain.
  EXPECT_TRUE(body.at("CurrentAmps").is_null());
  EXPECT_FALSE(body.at("PolyPhaseVoltage").has_field("Line2ToNeutral"));
  EXPECT_TRUE(body.at("PolyPhaseVoltage").has_field("Line3ToNeutral"));
}

TEST_F(PowerTree, NothingIsSettableAndAPatchThatTriesIsRefused) {
  for (const std::string& path : {kPdu, kMainsA}) {
    const std::string before = Body(path).Serialize();
    // An empty object asks for no change, so it succeeds and returns the same body as a GET.
    const HttpResponse same = Send("PATCH", path, "{}");
    EXPECT_EQ(same.status, 200) << path;
    EXPECT_EQ(same.body, before) << path;
    // The refusal names the property only when the body is an object. An array, a string or null
    // is turned down as a whole, before any property is looked at.
    for (const auto& [body, error] : {std::pair{R"({"AssetTag":"x"})", "PropertyNotWritable"},
                                      std::pair{R"({"PowerState":"Off"})", "PropertyNotWritable"},
                                      std::pair{"[]", "Bad request"}, std::pair{R"("x")", "Bad request"},
                                      std::pair{"null", "Bad request"}}) {
      const HttpResponse r = Send("PATCH", path, body);
      EXPECT_EQ(r.status, 400) << path << " " << body;
      EXPECT_EQ(ErrorIdOf(r), error) << path << " " << body;
    }
    // Read again after the refusals to show that none of them had a partial effect.
    EXPECT_EQ(Body(path).Serialize(), before) << path;
    for (const char* method : {"POST", "DELETE"}) EXPECT_EQ(Send(method, path, "{}").status, 405) << method << path;
  }
  // The path has to lead to a resource for this check: without metrics it would answer 404 instead
  // of 405.
  pdu_->Metrics = std::make_shared<PowerDistributionMetrics>(pdu_);
  for (const std::string& path : {std::string("/redfish/v1/PowerEquipment"),
                                  std::string("/redfish/v1/PowerEquipment/RackPDUs"), kPdu + "/Mains", kPdu + "/Metrics"})
    EXPECT_EQ(Send("PATCH", path, "{}").status, 405) << path;
}

TEST_F(PowerTree, PowerDistributionLinksAndWhatIsNotAssigned) {
  mains_.reset();
  pdu_->Mains.reset();
  Json body = Body(kPdu);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#PowerDistribution.v1_0_1.PowerDistribution");
  // Parts that were not assigned are missing from the body altogether, while Links and its two
  // arrays are written even when empty.
  for (const char* key : {"Sensors", "Mains", "Branches", "Feeders", "Subfeeds", "Outlets", "OutletGroups",
                          "Metrics", "UUID", "ProductionDate"})
    EXPECT_FALSE(body.has_field(key)) << key;
  EXPECT_EQ(body.at("Links").Serialize(), R"({"Chassis":[],"ManagedBy":[]})");
  EXPECT_EQ(body.at("Actions").Serialize(), "{}");
  EXPECT_EQ(body.at("EquipmentType").as_string(), "RackPDU");
  EXPECT_EQ(body.at("AssetTag").as_string(), "");
  for (const char* path : {"/Mains", "/Outlets", "/Links", "/Status", "/Actions/PowerDistribution.Reset", "/mains"})
    EXPECT_EQ(Send("GET", kPdu + path).status, 404) << path;

  auto first = std::make_shared<Chassis>(), second = std::make_shared<Chassis>(), third = std::make_shared<Chassis>();
  first->SetId("1");
  second->SetId("2");
  third->SetId("3");
  // The unit keeps weak references, and the copies made for this loop end with it. The three
  // variables above are then what keeps the chassis alive.
  for (const auto& c : {first, second, third}) pdu_->AddChassis(c);
  const std::string tag = pdu_->GetETag();
  // Two ways for a chassis to go: the second simply expires and leaves null in its place, the
  // third is taken out explicitly and leaves no entry. From 1, 2, 3 the result is the link to 1
  // followed by null.
  second.reset();
  pdu_->RemoveChassis(third.get());
  EXPECT_NE(pdu_->GetETag(), tag);
  EXPECT_EQ(Body(kPdu).at("Links").at("Chassis").Serialize(), R"([{"@odata.id":"/redfish/v1/Chassis/1"},null])");
  auto manager = std::make_shared<Chassis>();
  pdu_->SetManagedBy({manager});
  // The manager link is weak as well, so the expired manager is shown as null and the array keeps
  // its length.
  manager.reset();
  EXPECT_EQ(Body(kPdu).at("Links").at("ManagedBy").Serialize(), "[null]");

  // Both strong references to the collection are dropped, and the unit's weak link to its parent
  // expires. Its path then begins at its own id.
  rackPdus_.reset();
  equipment_->RackPDUs.reset();
  EXPECT_EQ(pdu_->GetOdataId(), "/U1");
}

TEST_F(PowerTree, EquipmentAndMetricsShowWhatIsSet) {
  Json body = Body("/redfish/v1/PowerEquipment");
  const std::pair<const char*, const char*> kEquipment[] = {
      {"@odata.type", R"("#PowerEquipment.v1_0_0.PowerEquipment")"}, {"Id", R"("PowerEquipment")"},
      {"Name", R"("PowerEquipment")"}, {"Description", R"("Power Equipment")"},
      {"RackPDUs", R"({"@odata.id":"/redfish/v1/PowerEquipment/RackPDUs"})"}, {"Actions", "{}"},
      {"Links", R"({"ManagedBy":[]})"}};
  for (const auto& [key, text] : kEquipment) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  for (const char* key : {"FloorPDUs", "Switchgear", "TransferSwitches"}) {
    EXPECT_FALSE(body.has_field(key)) << key;
    EXPECT_EQ(Send("GET", std::string("/redfish/v1/PowerEquipment/") + key).status, 404) << key;
  }
  body = Body("/redfish/v1/PowerEquipment/RackPDUs");
  EXPECT_EQ(body.at("Description").as_string(), "Power Distribution Collection");
  EXPECT_EQ(body.at("Members").Serialize(), R"([{"@odata.id":")" + kPdu + R"("}])");
  auto manager = std::make_shared<Chassis>();
  manager->SetId("M");
  // The second chassis exists only until the end of this statement, as no one else owns it. The
  // body therefore shows null after the link to "M".
  equipment_->GetLinks().SetManagedBy({manager, std::make_shared<Chassis>()});
  EXPECT_EQ(Body("/redfish/v1/PowerEquipment").at("Links").Serialize(),
            R"({"ManagedBy":[{"@odata.id":"/redfish/v1/Chassis/M"},null]})");

  auto metrics = std::make_shared<PowerDistributionMetrics>(pdu_);
  pdu_->Metrics = metrics;
  // The metrics refer to both sensors weakly, so these two variables decide how long the readings
  // are available.
  auto power = MakeSensor(pdu_, "PduPowerWatts", 3.5);
  auto energy = MakeSensor(pdu_, "PduEnergykWh", 12);
  metrics->PowerWatts = power;
  metrics->EnergykWh = energy;
  body = Body(kPdu + "/Metrics");
  EXPECT_EQ(body.at("@odata.type").as_string(), "#PowerDistributionMetrics.v1_0_0.PowerDistributionMetrics");
  EXPECT_EQ(body.at("@odata.id").as_string(), kPdu + "/Metrics");
  EXPECT_EQ(body.at("Id").as_string(), "Metrics");
  EXPECT_EQ(body.at("Name").as_string(), "");
  EXPECT_EQ(body.at("PowerWatts").Serialize(),
            R"({"DataSourceUri":")" + kPdu + R"(/Sensors/PduPowerWatts","Reading":3.5})");
  EXPECT_EQ(body.at("Actions").Serialize(), "{}");
  // The actions object can be read on its own path, where it is empty. A named action below it and
  // a plain property such as PowerWatts do not resolve.
  EXPECT_EQ(Send("GET", kPdu + "/Metrics/Actions").body, "{}");
  for (const char* path : {"/Metrics/Actions/PowerDistributionMetrics.ResetMetrics", "/Metrics/PowerWatts"})
    EXPECT_EQ(Send("GET", kPdu + path).status, 404) << path;
  // The key stays in the body with null once its sensor has expired, as with a circuit's single
  // measurements.
  energy.reset();
  EXPECT_TRUE(Body(kPdu + "/Metrics").at("EnergykWh").is_null());
  // The fixture and the collection each own the unit, so both have to let go. The metrics survive
  // through the local pointer and fall back to a path without a parent.
  pdu_.reset();
  rackPdus_->RemoveMember(rackPdus_->Members().front());
  EXPECT_EQ(metrics->GetOdataId(), "/Metrics");
}

TEST(PowerEquipmentInstance, IsOneObjectForEveryThread) {
  // Each thread writes its own element, and the comparison waits for the join, so the two results
  // need no lock.
  std::shared_ptr<PowerEquipment> seen[2];
  std::thread other([&] { seen[1] = PowerEquipment::Instance(); });
  seen[0] = PowerEquipment::Instance();
  other.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->GetOdataId(), "/redfish/v1/PowerEquipment");
}

TEST(SwitchResource, DefaultsAndLinks) {
  // The parent gives the switch its path: chassis "7" and switch "S1" make
  // "/redfish/v1/Chassis/7/Switches/S1".
  auto parent = std::make_shared<Chassis>();
  parent->SetId("7");
  auto sw = std::make_shared<Switch>(parent);
  sw->SetId("S1");
  Json body = sw->Get(nullptr);
  const std::pair<const char*, const char*> kDefaults[] = {
      {"@odata.type", R"("#Switch.v1_1_0.Switch")"}, {"@odata.id", R"("/redfish/v1/Chassis/7/Switches/S1")"},
      {"Name", R"("Switch")"}, {"SwitchType", R"("UnconfiguredSwitch")"}, {"PowerState", R"("Off")"},
      {"IsManaged", "false"}, {"DomainID", "0"}, {"TotalSwitchWidth", "0"}, {"LogServices", "null"},
      {"Manufacturer", R"("")"}, {"AssetTag", R"("")"}, {"Links", R"({"ManagedBy":[]})"},
      {"Status", R"({"Health":"OK","State":"Enabled"})"}};
  for (const auto& [key, text] : kDefaults) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  auto manager = std::make_shared<Chassis>();
  manager->SetId("M");
  sw->GetLinks().ManagedBy = {manager};
  sw->GetLinks().Chassis = parent;
  EXPECT_EQ(sw->Get(nullptr).at("Links").Serialize(),
            R"({"Chassis":{"@odata.id":"/redfish/v1/Chassis/7"},"ManagedBy":[{"@odata.id":"/redfish/v1/Chassis/M"}]})");
  // Expired links differ by kind: the manager stays as null within its array, while the single
  // Chassis link is left out. Without its parent the switch has no path at all, not even its own
  // id.
  manager.reset();
  parent.reset();
  body = sw->Get(nullptr);
  EXPECT_EQ(body.at("Links").Serialize(), R"({"ManagedBy":[null]})");
  EXPECT_EQ(body.at("@odata.id").as_string(), "");
  // The body shows LogServices as null, so there must be nothing to navigate to either.
  EXPECT_EQ(sw->Navigate("LogServices"), nullptr);
}

TEST(DateTimeTexts, InventoryDatesBecomeDateTimesWithTheLocalOffset) {
  const char* const saved = getenv("TZ");
  // The value is copied at once because setenv may invalidate the text behind the pointer.
  // Afterwards `saved` only tells whether the variable was set.
  const std::string previous = saved != nullptr ? saved : "";
  // A fixed zone makes the offsets predictable: one hour ahead of UTC in winter and two in summer,
  // from the last Sunday of March to the last Sunday of October. So December gives +01:00 and July
  // +02:00.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // The format is strict: other separators, a trailing space or a missing time give an empty text.
  // So does 30 February, which plain calendar arithmetic would turn into a day in March.
  const std::pair<const char*, const char*> kCases[] = {
      {"2025.12.31 00:00:00", "2025-12-31T00:00:00+01:00"},
      {"2025.07.01 12:30:05", "2025-07-01T12:30:05+02:00"},
      {"", ""},
      {"2025-12-31 00:00:00", ""},
      {"2025.02.30 00:00:00", ""},
      {"2025.12.31 00:00:00 ", ""},
      {"2025.12.31", ""},
  };
  for (const auto& [inventory, expected] : kCases) EXPECT_EQ(InventoryDateToDateTime(inventory), expected) << inventory;
  setenv("TZ", "UTC", 1);
  tzset();
  // An offset of zero is written out as +00:00 and not shortened to "Z".
  EXPECT_EQ(FormatDateTime(0), "1970-01-01T00:00:00+00:00");
  // An unset zone and an empty one mean different things to the C library, so the variable is
  // removed again if it was not there before.
  if (saved != nullptr)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library keeps the zone it last loaded, so it has to be told to read the restored value
  // before other tests run.
  tzset();
}

}  // namespace
