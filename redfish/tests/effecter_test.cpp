// The Effecter resource and its collection over a scripted output, through
// the service's request handling: the discrete and numeric bodies, and PATCH
// with its modes, values, state names and refusals.
#include <gtest/gtest.h>

#include "redfish/chassis_collection.h"
#include "redfish/http_context.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::ErrorIdOf;
using redfishtest::ScriptedEffecter;

// The position in the list is the number of the state, so Off is 0 and PulseOn is 3.
const std::vector<std::string> kRelayStates = {"Off", "On", "PulseOff", "PulseOn"};

// The fixture builds the path from the service through the collection, the chassis and its
// effecters down to one effecter, whose values come from a scripted source. Tests set the source,
// send a request through Call, and check the answer and the calls the source recorded.
class EffecterResource : public ::testing::Test {
 protected:
  // The ids set here make up the address that Call uses by default, with 4002 for the chassis and
  // 400 for the effecter.
  void SetUp() override {
    chassis_->SetId("4002");
    chassis_->SetEffecters(effecters_);
    effecter_->SetId("400");
    effecter_->SetSource(source_);
    effecters_->AddMember(effecter_);
    collection_->AddMember(chassis_);
    service_.AddService(collection_);
  }
  HttpResponse Call(const std::string& method, const std::string& body = "",
                    const std::string& path = "/redfish/v1/Chassis/4002/Oem/Quenda/Effecters/400") {
    return redfishtest::Call(service_, method, path, body);
  }
  Json Body() {
    const HttpResponse r = Call("GET");
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::Parse(r.body);
  }
  // Relay and Analog set just the fields of their own kind and leave the rest of the source as it
  // was. After a switch the old states or value are still there, so the body has to follow numeric
  // alone.
  void Relay() {
    source_->numeric = 0;
    source_->states = kRelayStates;
    source_->state = 0;
  }
  void Analog() {
    source_->numeric = 1;
    source_->value = 20;
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<ChassisCollection> collection_ = std::make_shared<ChassisCollection>();
  std::shared_ptr<Chassis> chassis_ = std::make_shared<Chassis>();
  // Members are initialised in the order of their declaration, so chassis_ must stay above the two
  // that are built from it.
  std::shared_ptr<EffecterCollection> effecters_ = std::make_shared<EffecterCollection>(chassis_);
  std::shared_ptr<Effecter> effecter_ = std::make_shared<Effecter>(chassis_);
  std::shared_ptr<ScriptedEffecter> source_ = std::make_shared<ScriptedEffecter>();
};

TEST_F(EffecterResource, DiscreteAndNumericBodies) {
  Relay();
  // Mode 1 is written as Manual and mode 0 as Automatic, while the state numbers are looked up in
  // the list of names, so 1 becomes On.
  source_->mode = 1;
  source_->defaultMode = 0;
  source_->defaultState = 1;
  Json body = Body();
  EXPECT_EQ(body.at("@odata.type").as_string(), "#QuendaEffecter.v1_0_0.Effecter");
  EXPECT_EQ(body.at("@odata.id").as_string(), "/redfish/v1/Chassis/4002/Oem/Quenda/Effecters/400");
  EXPECT_EQ(body.at("EffecterType").as_string(), "Discrete");
  EXPECT_EQ(body.at("Mode").as_string(), "Manual");
  EXPECT_EQ(body.at("DefaultMode").as_string(), "Automatic");
  EXPECT_EQ(body.at("Discrete").Serialize(),
            R"({"DefaultState":"On","State":"Off","States":["Off","On","PulseOff","PulseOn"]})");
  EXPECT_FALSE(body.has_field("Numeric"));
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  // A state without a name, or any state of an output without names, is its
  // number; a list that cannot be read gives no "States".
  source_->state = 7;
  EXPECT_EQ(Body().at("Discrete").at("State").as_string(), "7");
  // An empty list means that the output has no names, and a reset one that the names could not be
  // read. Both leave out States, but a PATCH tells them apart: the first takes numbers, the second
  // fails with status 500.
  source_->states = std::vector<std::string>{};
  source_->state = -2;
  EXPECT_EQ(Body().at("Discrete").Serialize(), R"({"DefaultState":"1","State":"-2"})");
  source_->states.reset();
  EXPECT_FALSE(Body().at("Discrete").has_field("States"));

  Analog();
  source_->rangeMin = 0;
  source_->rangeMax = 100;
  source_->units = "Percent";
  source_->type = "Temperature";
  source_->defaultValue = 22.5;
  body = Body();
  EXPECT_EQ(body.at("EffecterType").as_string(), "Numeric");
  EXPECT_EQ(body.at("Numeric").Serialize(),
            R"({"DefaultValue":22.5,"Value":20,"ValueRangeMax":100,"ValueRangeMin":0,"ValueType":"Temperature",)"
            R"("ValueUnits":"Percent"})");
  // The source still holds the discrete states from before, yet they must not appear for a numeric
  // output.
  EXPECT_FALSE(body.has_field("Discrete"));

  // Without a source: the resource properties and the status.
  effecter_->SetSource(nullptr);
  body = Body();
  for (const char* absent : {"EffecterType", "Mode", "Numeric", "Discrete"}) EXPECT_FALSE(body.has_field(absent));
  EXPECT_TRUE(body.has_field("Status"));
}

TEST_F(EffecterResource, PatchSetsOneThingOrNothing) {
  // A refusal is described by its error id or message text, and calls lists what must have reached
  // the output. For the refused bodies that list is empty, which shows that nothing was applied
  // before the error was found.
  struct Case {
    bool numeric;
    std::string body;
    int status;
    std::string message;  // empty for 200
    std::vector<std::string> calls;
  } cases[] = {
      {false, R"({"Discrete":{"State":"PulseOn"}})", 200, "", {"state 3"}},
      {false, R"({"Mode":"Manual","Discrete":{"State":"Off"}})", 200, "", {"state 0"}},
      {false, R"({"Mode":"Automatic"})", 200, "", {"automatic"}},
      {true, R"({"Numeric":{"Value":20.5}})", 200, "", {"value 20.5"}},
      {true, R"({"Mode":"Automatic","Numeric":{"Value":3}})", 400, "Bad request", {}},
      {false, R"({"Mode":"Automatic","Discrete":{"State":"On"}})", 400, "Bad request", {}},
      {false, R"({"Mode":"manual","Discrete":{"State":"On"}})", 400, "Bad request", {}},
      {false, R"({"Mode":1})", 400, "PropertyValueTypeError", {}},
      {false, R"({"Discrete":{"State":"Sideways"}})", 400, "Bad request", {}},
      {false, R"({"Discrete":{"State":"on"}})", 400, "Bad request", {}},
      {false, R"({"Discrete":{"State":1}})", 400, "PropertyValueTypeError", {}},
      {false, R"({"Discrete":"On"})", 400, "PropertyValueTypeError", {}},
      {false, R"({"Discrete":{}})", 400, "Key not found", {}},
      {false, R"({"Numeric":{"Value":20.5}})", 400, "Key not found", {}},
      {true, R"({"Numeric":{"Value":"20"}})", 400, "PropertyValueTypeError", {}},
      {true, R"({"Discrete":{"State":"On"}})", 400, "Key not found", {}},
      {false, R"([1])", 400, "Bad request", {}},
      {false, R"("On")", 400, "Bad request", {}},
  };
  for (const Case& c : cases) {
    // The source adds each call to its record, so the record is emptied to let a case see its own
    // calls only.
    source_->calls.clear();
    if (c.numeric)
      Analog();
    else
      Relay();
    const HttpResponse r = Call("PATCH", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << r.body;
    if (c.status == 200)
      EXPECT_EQ(Json::Parse(r.body).at("Id").as_string(), "400") << c.body;
    else
      EXPECT_EQ(ErrorIdOf(r), c.message) << c.body;
    // Manual mode together with a state gives the single call state 0, with no separate call for
    // the mode. Automatic mode without a state gives the single call automatic.
    EXPECT_EQ(source_->calls, c.calls) << c.body;
  }
}

// An output without state names takes a state number only when the whole
// text is one that the controller's 32-bit state holds.
TEST_F(EffecterResource, StatesWithoutNamesTakeWholeNumbersOnly) {
  source_->numeric = 0;
  source_->states = std::vector<std::string>{};
  // A missing value means refusal with status 400 and no call. Both ends of the 32-bit range are
  // accepted and 2147483648, one above it, is refused. Spaces, trailing letters, hex and empty
  // text are refused rather than read in part.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"12", "state 12"},         {"-3", "state -3"},     {"2147483647", "state 2147483647"},
      {"-2147483648", "state -2147483648"},
      {"1x", std::nullopt},       {"x", std::nullopt},    {"", std::nullopt},
      {" 7", std::nullopt},       {"7 ", std::nullopt},   {"2147483648", std::nullopt},
      {"99999999999", std::nullopt}, {"0x10", std::nullopt}};
  for (const auto& [text, call] : cases) {
    source_->calls.clear();
    // JsonQuote sends the number as a JSON string. A bare number would be refused for its type, as
    // the State of 1 in the test above shows.
    const HttpResponse r = Call("PATCH", R"({"Discrete":{"State":)" + JsonQuote(text) + "}}");
    EXPECT_EQ(r.status, call ? 200 : 400) << text << r.body;
    EXPECT_EQ(source_->calls, call ? std::vector<std::string>{*call} : std::vector<std::string>{}) << text;
  }
}

TEST_F(EffecterResource, RefusalsOfTheOutput) {
  Relay();
  // The source now turns down what it is asked to set, so well-formed requests can fail at the
  // output.
  source_->accept = false;
  struct Case {
    bool numeric;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      // What the output refuses to take is the request's fault.
      {false, R"({"Discrete":{"State":"On"}})", 400, "PropertyNotWritable"},
      {false, R"({"Mode":"Automatic"})", 400, "PropertyNotWritable"},
      {true, R"({"Numeric":{"Value":1e300}})", 400, "Bad request"},
  };
  for (const Case& c : cases) {
    // Relay is not called for the other cases, because it ran before the loop and the numeric case
    // comes last. A discrete case added after it would need Relay again.
    if (c.numeric) Analog();
    const HttpResponse r = Call("PATCH", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    // The value 1e300 gets a different error from the two discrete cases, Bad request instead of
    // PropertyNotWritable, although the source refuses here too.
    EXPECT_EQ(ErrorIdOf(r), c.message) << c.body;
  }
  Relay();
  // If the names cannot be read, the service cannot tell whether On is valid. That is not the
  // fault of the request, so the status is 500 and not 400.
  source_->states.reset();
  EXPECT_EQ(Call("PATCH", R"({"Discrete":{"State":"On"}})").status, 500);
  // A PATCH without a source fails with status 500, while a GET in the same condition still
  // returns a reduced body.
  effecter_->SetSource(nullptr);
  EXPECT_EQ(Call("PATCH", R"({"Discrete":{"State":"On"}})").status, 500);
  for (const char* method : {"POST", "DELETE"}) EXPECT_EQ(Call(method, "{}").status, 405) << method;
}

TEST_F(EffecterResource, CollectionUnderTheChassisOem) {
  const std::string path = "/redfish/v1/Chassis/4002/Oem/Quenda/Effecters";
  const HttpResponse r = Call("GET", "", path);
  ASSERT_EQ(r.status, 200) << r.body;
  const Json body = Json::Parse(r.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#QuendaEffecterCollection.EffecterCollection");
  EXPECT_EQ(body.at("Name").as_string(), "Effecter Collection");
  EXPECT_EQ(body.at("Members").Serialize(), R"([{"@odata.id":"/redfish/v1/Chassis/4002/Oem/Quenda/Effecters/400"}])");
  // The text begins with the quote itself, so this is a strong ETag, without the W/ of a weak one.
  EXPECT_EQ(r.headers.Get("ETag").rfind("\"", 0), 0u);
  // The address with Members at its end leads to the same collection and gives the same body.
  EXPECT_EQ(Call("GET", "", path + "/Members").body, r.body);
  EXPECT_EQ(Call("GET", "", path + "/401").status, 404);
  for (const char* method : {"PATCH", "POST", "DELETE"}) EXPECT_EQ(Call(method, "{}", path).status, 405) << method;

  // The fixture still holds the effecter, so the 404 comes from its absence in the collection and
  // not from its end.
  effecters_->RemoveMember(effecter_);
  EXPECT_EQ(Call("GET").status, 404);
  // The collection has to let go of the chassis first, otherwise the reset below would not release
  // the last reference to it.
  collection_->RemoveMember(chassis_);
  chassis_.reset();
  // The effecter and its collection do not keep their chassis alive. Once it is gone they have no
  // address left and return an empty text.
  EXPECT_EQ(effecter_->GetOdataId(), "");
  EXPECT_EQ(effecters_->GetOdataId(), "");
}

}  // namespace
