// The object model: ETags, resource bodies, collections with their paging
// window and navigation, Status, array members and the OEM object.
#include <gtest/gtest.h>

#include "redfish/chassis_collection.h"
#include "redfish/http_context.h"
#include "redfish/manager_collection.h"
#include "redfish/redfish_service.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::Widget;
using redfishtest::WidgetCollection;

// Each call makes a fresh context. A test that checks response headers must keep the one it passed
// in, because Get leaves its ETag in that context's response.
HttpContextPtr Context() { return std::make_shared<HttpContext>(); }

TEST(ObjectModel, ETagIsRenewedAtTheFirstReadAfterAChange) {
  auto w = std::make_shared<Widget>("1");
  auto context = Context();
  const Json first = w->Get(context);
  const std::string tag = first.at("@odata.etag").as_string();
  // Weak tag: "W/", the time stamp and counter 1.
  EXPECT_TRUE(tag.starts_with("W/\"")) << tag;
  EXPECT_TRUE(tag.ends_with("1\"")) << tag;
  EXPECT_EQ(context->response.headers.Get("ETag"), tag);
  // A second read with no change in between gives the same tag, so reading alone does not advance
  // the counter.
  EXPECT_EQ(w->Get(context).at("@odata.etag").as_string(), tag);
  // The flag only marks the widget as changed. The new tag, with counter 2, shows up at the next
  // read, and GetETag alone is enough for that, without a Get.
  w->SetModifyFlag(false, false);
  const std::string second = w->GetETag();
  EXPECT_NE(second, tag);
  EXPECT_TRUE(second.ends_with("2\"")) << second;
  // A strong tag has no prefix.
  EXPECT_EQ(std::make_shared<WidgetCollection>()->GetETag().substr(0, 1), "\"");
}

TEST(ObjectModel, StatusWritesEnumerationValuesAndSetChangesTheTagOnlyOnChange) {
  auto w = std::make_shared<Widget>("1");
  auto context = Context();
  EXPECT_EQ(w->Get(context).at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  const std::string tag = w->GetETag();
  // A default Status equals what the widget already holds (Enabled, OK), so this Set must leave
  // the tag alone.
  w->status.Set(*w, Status());
  EXPECT_EQ(w->GetETag(), tag);
  w->status.Set(*w, Status(Status::Enabled, Status::OK, Status::OK, true));  // the rollup flag alone
  EXPECT_NE(w->GetETag(), tag);
  // HealthRollup appears only now that the flag is set; the body at the top of the test had Health
  // and State alone.
  EXPECT_EQ(w->status.Serialize(context).Serialize(), R"({"Health":"OK","HealthRollup":"OK","State":"Enabled"})");
  // Values Redfish has no name for are left out; state 9 is "Deferring".
  EXPECT_EQ(Status(Status::StateUnknown, Status::HealthUnknown).Serialize(context).Serialize(), "{}");
  // Health 7 has no name and is dropped, but State is still written: each field is left out on its
  // own.
  EXPECT_EQ(Status(Status::Deferred, 7).Serialize(context).Serialize(), R"({"State":"Deferring"})");
}

TEST(ObjectModel, ResourceBodyStartsWithTheAnnotationsInNameOrder) {
  auto w = std::make_shared<Widget>("7");
  const std::string body = w->Get(Context()).Serialize();
  // The body is cut just before Description so that the four annotations can be compared exactly.
  // The widget does not change after the Get, so GetETag still returns the tag in the body.
  // JsonQuote is needed because the tag itself contains quotation marks.
  EXPECT_EQ(body.substr(0, body.find(",\"Description\"")),
            R"({"@odata.context":"/redfish/v1/$metadata#Widget.Widget","@odata.etag":)" + JsonQuote(w->GetETag()) +
                R"(,"@odata.id":"/redfish/v1/Widgets/7","@odata.type":"#Widget.v1_0_0.Widget")");
  EXPECT_NE(body.find(R"("Description":"","Id":"7","Name":"Widget")"), std::string::npos);
}

TEST(ObjectModel, CollectionWindowCountsEveryMember) {
  auto c = std::make_shared<WidgetCollection>();
  for (int i = 1; i <= 5; ++i) c->AddMember(std::make_shared<Widget>(std::to_string(i)));
  // With five members, skip 3 and top 10 leaves "4" and "5", as top may reach past the end. A skip
  // equal to the count (5) or beyond it (9) gives an empty list, not an error, and the largest
  // possible top lists everything.
  struct Case {
    uint64_t skip, top;
    std::vector<std::string> ids;
  } cases[] = {
      {3, 10, {"4", "5"}}, {5, 10, {}}, {9, 1, {}}, {1, 2, {"2", "3"}}, {0, UINT64_MAX, {"1", "2", "3", "4", "5"}},
  };
  for (const Case& k : cases) {
    // The options take top first and skip second, the reverse of Case.
    HttpQueryOptions window{k.top, k.skip};
    const Json body = c->Get(Context(), &window);
    std::vector<std::string> ids;
    // "/redfish/v1/Widgets/" is 20 characters long, so the rest is the member's Id.
    for (const Json& m : body.at("Members").elements()) ids.push_back(m.at("@odata.id").as_string().substr(20));
    EXPECT_EQ(ids, k.ids) << k.skip << " " << k.top;
    // The count is that of the whole collection, whatever the window shows.
    EXPECT_EQ(body.at("Members@odata.count").as_integer(), 5);
    EXPECT_FALSE(body.has_field("Id"));
  }
}

TEST(ObjectModel, CollectionNavigationAndRemoval) {
  auto c = std::make_shared<WidgetCollection>();
  auto a = std::make_shared<Widget>("a");
  auto b = std::make_shared<Widget>("b");
  c->AddMember(a);
  c->AddMember(b);
  // "Members" leads back to the collection itself, so a path may contain that segment and still
  // reach the members.
  EXPECT_EQ(c->Navigate("Members"), c);
  EXPECT_EQ(c->Navigate("b"), b);
  EXPECT_EQ(c->Navigate("c"), nullptr);
  const std::string tag = c->GetETag();
  c->RemoveMember(std::make_shared<Widget>("a"));  // same Id, another object: stays
  EXPECT_EQ(c->Members().size(), 2u);
  c->RemoveMember(a);
  EXPECT_EQ(c->Members(), std::vector<std::shared_ptr<Widget>>{b});
  EXPECT_NE(c->GetETag(), tag);
  EXPECT_EQ(c->FindMember("b"), b);
}

// Instance() returns one shared object, so a test in the same process that left a chassis in it
// would break the "[]" check here.
TEST(ObjectModel, TopLevelCollectionsAreEmptyAtStart) {
  const Json chassis = ChassisCollection::Instance()->Get(Context());
  EXPECT_EQ(chassis.at("@odata.id").as_string(), "/redfish/v1/Chassis");
  EXPECT_EQ(chassis.at("@odata.type").as_string(), "#ChassisCollection.ChassisCollection");
  EXPECT_EQ(chassis.at("Name").as_string(), "Chassis Collection");
  EXPECT_EQ(chassis.at("Members").Serialize(), "[]");
  EXPECT_EQ(ManagerCollection::Instance()->GetId(), "Managers");
  EXPECT_EQ(ManagerCollection::Instance()->Get(Context()).at("@odata.context").as_string(),
            "/redfish/v1/$metadata#ManagerCollection.ManagerCollection");
  EXPECT_EQ(ChassisCollection::Instance(), ChassisCollection::Instance());
}

// A minimal array member: the array name becomes the fragment of its URI, as in "#/Fans/0", and
// the type name gives "@odata.type" and, without its version, "@odata.context".
class Fan : public RedfishReferenceableObject {
 public:
  using RedfishReferenceableObject::RedfishReferenceableObject;
  std::string GetOdataType() const override { return "Thermal.v1_0_0.Fan"; }
  std::string GetArrayName() const override { return "Fans"; }
};

TEST(ObjectModel, ArrayMembersAndOem) {
  auto owner = std::make_shared<Widget>("1");
  auto fan = std::make_shared<Fan>(owner);
  fan->SetId("0");
  EXPECT_EQ(fan->Get(Context()).Serialize(),
            R"({"@odata.context":"/redfish/v1/$metadata#Thermal.Fan","@odata.id":"/redfish/v1/Widgets/1#/Fans/0",)"
            R"("@odata.type":"#Thermal.v1_0_0.Fan","MemberId":"0"})");
  RedfishArray<Fan> fans("Thermal.v1_0_0.Fan");
  // The same object may stand in the array twice. Skipping one and taking one then leaves a single
  // entry.
  fans.Elements() = {fan, fan};
  HttpQueryOptions window{1, 1};
  EXPECT_EQ(fans.Get(Context(), &window).size(), 1u);
  EXPECT_EQ(fans.GetOdataType(), "Collection(Thermal.v1_0_0.Fan)");
  // The fan does not keep its owner alive. Once the owner is gone there is no URI to build on, and
  // the result is an empty string.
  owner.reset();
  EXPECT_EQ(fan->GetOdataId(), "");

  RedfishOem oem;
  oem.Register("Quenda", std::make_shared<Status>());
  // A null object is accepted and written as null instead of being left out. The body lists the
  // names in sorted order, not in order of registration.
  oem.Register("Other", nullptr);
  EXPECT_EQ(oem.Get(Context()).Serialize(), R"({"Other":null,"Quenda":{"Health":"OK","State":"Enabled"}})");
  EXPECT_NE(oem.Navigate("Quenda"), nullptr);
  EXPECT_EQ(oem.Navigate("quenda"), nullptr);
}

TEST(ObjectModel, ReferencesAndSchemaFiles) {
  // Declared outside the block so that it outlives the widget, whose only owner is w.
  std::weak_ptr<RedfishEntity> gone;
  {
    auto w = std::make_shared<Widget>("1");
    gone = w;
    EXPECT_EQ(GetOdataReference(w).Serialize(), R"({"@odata.id":"/redfish/v1/Widgets/1"})");
  }
  EXPECT_TRUE(GetOdataReferenceWeak(gone).is_null());
  // The position in the table is the enumeration value, so "Off" gives 1. The match is
  // case-sensitive, and a text that is not found throws BadRequest.
  const char* const names[] = {"On", "Off", nullptr};
  EXPECT_EQ(StringToEnum("Off", names), 1);
  EXPECT_THROW(StringToEnum("off", names), Http::BadRequest);
  EXPECT_EQ(SchemaFileOf("ServiceRoot.v1_6_0.ServiceRoot"), "ServiceRoot.v1_6_0.json");
  EXPECT_EQ(SchemaFileOf("ChassisCollection.ChassisCollection"), "ChassisCollection.json");
  EXPECT_EQ(SchemaFileOf("QuendaSensor.v1_0_0.Sensor"), "");
}

TEST(ObjectModel, RegistryKeepsTheFirstObjectOfAClassAndResolvesUris) {
  RedfishService service("http://127.0.0.1:1/redfish", "");
  auto first = std::make_shared<WidgetCollection>();
  first->AddMember(std::make_shared<Widget>("1"));
  service.AddService(first);
  // A second object of a class already registered is ignored, so three calls leave two services.
  service.AddService(std::make_shared<WidgetCollection>());
  service.AddService(ChassisCollection::Instance());
  EXPECT_EQ(service.GetService<WidgetCollection>(), first);
  EXPECT_EQ(service.Services().size(), 2u);
  EXPECT_EQ(service.GetService<ManagerCollection>(), nullptr);
  EXPECT_EQ(service.FindObject("/redfish/v1"), nullptr);
  EXPECT_EQ(service.FindObject("/redfish/v1/Chassis/"), ChassisCollection::Instance());
  // The version segment is not compared, while a different first segment, as in the next check,
  // finds nothing.
  EXPECT_EQ(service.FindObject("/redfish/v9/Chassis"), ChassisCollection::Instance());
  EXPECT_EQ(service.FindObject("/other/v1/Chassis"), nullptr);
  EXPECT_EQ(service.FindObject("/redfish/v1/Widgets/1"), first->FindMember("1"));
  // A segment left over after the member makes the whole lookup fail; the widget found so far is
  // not returned.
  EXPECT_EQ(service.FindObject("/redfish/v1/Widgets/1/x"), nullptr);
}

}  // namespace
