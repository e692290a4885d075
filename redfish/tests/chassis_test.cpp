// The Chassis resource: its body, navigation below it, its links between
// chassis and what taking a chassis out of the collection undoes.
#include <gtest/gtest.h>

#include "redfish/chassis_collection.h"
#include "redfish/http_context.h"

namespace {

// Each call makes a new context, so no body in these tests depends on an earlier one.
HttpContextPtr Context() { return std::make_shared<HttpContext>(); }

// Nothing but the id is set, so whatever else appears in the body is a default of the resource.
std::shared_ptr<Chassis> MakeChassis(const std::string& id) {
  auto c = std::make_shared<Chassis>();
  c->SetId(id);
  return c;
}

TEST(ChassisResource, FreshBodyAndNavigation) {
  auto chassis = MakeChassis("4000");
  Json body = chassis->Get(Context());
  EXPECT_EQ(body.at("@odata.type").as_string(), "#Chassis.v1_9_0.Chassis");
  EXPECT_EQ(body.at("@odata.id").as_string(), "/redfish/v1/Chassis/4000");
  EXPECT_EQ(body.at("Name").as_string(), "Chassis");
  // The expected values are JSON text, so a string keeps its quotes and an empty string is written
  // as two of them. Oem and Links are present as empty objects, unlike the properties checked
  // after the loop, which are absent until set.
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"ChassisType", R"("Other")"}, {"PowerState", R"("On")"}, {"IndicatorLED", R"("Unknown")"},
           {"Manufacturer", R"("")"}, {"AssetTag", R"("")"}, {"Oem", "{}"}, {"Links", "{}"},
           {"Status", R"({"Health":"OK","State":"Enabled"})"}})
    EXPECT_EQ(body.at(key).Serialize(), text) << key;
  for (const char* absent : {"Thermal", "Power", "Sensors", "LogServices"}) EXPECT_FALSE(body.has_field(absent));

  const std::string tag = chassis->GetETag();
  chassis->SetSensors(std::make_shared<SensorCollection>(chassis));
  EXPECT_NE(chassis->GetETag(), tag);
  EXPECT_EQ(chassis->Get(Context()).at("Sensors").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/4000/Sensors"})");
  EXPECT_EQ(chassis->Navigate("Sensors"), chassis->GetSensors());
  EXPECT_EQ(chassis->GetSensors()->GetOdataId(), "/redfish/v1/Chassis/4000/Sensors");
  // Links and Status are parts of the body and lead nowhere, Thermal has not been set, and sensors
  // fails because names are matched with their case.
  for (const char* none : {"Links", "Status", "Thermal", "sensors"}) EXPECT_EQ(chassis->Navigate(none), nullptr);

  // "Oem" resolves at once, "Quenda" below it once an effecter collection is set.
  std::shared_ptr<RedfishObject> oem = chassis->Navigate("Oem");
  ASSERT_NE(oem, nullptr);
  EXPECT_EQ(oem->Navigate("Quenda"), nullptr);
  auto effecters = std::make_shared<EffecterCollection>(chassis);
  auto virtualEffecters = MakeChassis("V");
  chassis->SetEffecters(effecters);
  chassis->SetVirtualEffecters(virtualEffecters);
  // The object in oem was fetched before the effecters were set and still finds them, so it must
  // look at the chassis at each call.
  ASSERT_NE(oem->Navigate("Quenda"), nullptr);
  EXPECT_EQ(oem->Navigate("Quenda")->Navigate("Effecters"), effecters);
  EXPECT_EQ(chassis->GetVirtualEffecters(), virtualEffecters);
  EXPECT_EQ(chassis->Get(Context()).at("Oem").Serialize(),
            R"({"Quenda":{"@odata.type":"#QuendaChassis.v1_0_0.Chassis","Effecters":{"@odata.id":"/redfish/v1/Chassis/4000/Oem/Quenda/Effecters"},)"
            R"("VirtualEffecters":{"@odata.id":"/redfish/v1/Chassis/V"}}})");
}

TEST(ChassisResource, RemovalFromTheCollectionUnlinks) {
  ChassisCollection collection;
  auto top = MakeChassis("IPDU");
  auto module = MakeChassis("4000");
  auto inner = MakeChassis("4001");
  for (const auto& c : {top, module, inner}) collection.AddMember(c);
  // One call links both sides: the container lists the chassis under Contains, and the chassis
  // names the container under ContainedBy.
  top->AddContained(module);
  module->AddContained(inner);
  EXPECT_EQ(top->Get(Context()).at("Links").Serialize(), R"({"Contains":[{"@odata.id":"/redfish/v1/Chassis/4000"}]})");
  EXPECT_EQ(module->Get(Context()).at("Links").at("ContainedBy").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/IPDU"})");
  const std::string topTag = top->GetETag();

  // The module sits in the middle, so its removal has to undo a link on each side: the entry in
  // top and the ContainedBy of inner. The ETag of top changes with its links.
  collection.RemoveMember(module);
  EXPECT_EQ(collection.FindMember("4000"), nullptr);
  EXPECT_EQ(top->Get(Context()).at("Links").Serialize(), "{}");
  EXPECT_NE(top->GetETag(), topTag);
  EXPECT_EQ(inner->Get(Context()).at("Links").Serialize(), "{}");
  // The removed chassis keeps its own links.
  EXPECT_EQ(module->GetLinks().Contains.size(), 1u);

  // A released container disappears; a released member is written as null.
  auto other = MakeChassis("4002");
  {
    // Links do not keep a chassis alive, so this one is released at the end of the block. It had
    // become the container of inner and a member of other, which covers both directions.
    auto gone = MakeChassis("4003");
    other->AddContained(gone);
    gone->AddContained(inner);
  }
  EXPECT_EQ(other->Get(Context()).at("Links").Serialize(), R"({"Contains":[null]})");
  EXPECT_FALSE(inner->Get(Context()).at("Links").has_field("ContainedBy"));
}

}  // namespace
