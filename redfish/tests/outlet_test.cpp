// Outlets and outlet groups without a controller, served by a service
// without a listener: an outlet's body, its actions and what they answer
// for each controller code, and a group's member edits, creation and
// deletion against scripted sources.
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "redfish/circuit_collection.h"
#include "redfish/outlet_collection.h"
#include "redfish/outlet_group_collection.h"
#include "redfish/power_equipment.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::Call;
using redfishtest::ErrorIdOf;
using redfishtest::ErrorOf;

// The path must match the tree that SetUp builds: "U1" is the Id given to `pdu_`. Every request
// path and every expected link in these tests starts with it.
const std::string kPdu = "/redfish/v1/PowerEquipment/RackPDUs/U1";
const std::string kGroups = kPdu + "/OutletGroups";

// Its refresh reads "the controller" through a gate the test can shut, and
// then switches the outlet On.
class ScriptedOutletSource : public OutletSource {
 public:
  // The gate is passed before ApplyRefresh, not inside its callback. While it is shut the refresh
  // hangs with nothing applied, and the outlet still shows no PowerState.
  void Update(Outlet& outlet, bool) override {
    controller.Pass();
    outlet.ApplyRefresh([&] { outlet.PowerStateValue = PowerState::On; });
  }
  // The state is recorded before the scripted result is returned, so a switch that is to fail
  // leaves its trace too. On arrives as 0 and Off as 1.
  int SetPowerState(int state) override {
    states.push_back(state);
    return result;
  }
  int ResetMetrics() override {
    ++resets;
    return result;
  }
  // One result serves both SetPowerState and ResetMetrics. 0 is success; the negative values stand
  // for controller codes, which the service turns into an HTTP status.
  int result = 0;
  std::vector<int> states;
  int resets = 0;
  // Open unless a test shuts it, so the other tests read outlet 1 without waiting.
  redfishtest::Gate controller;
};

// Records the member lists it is given (as outlet Ids) and what it is asked.
class ScriptedGroupSource : public OutletGroupSource {
 public:
  // Takes the whole new member list, not a difference. It can fail in two ways: by throwing
  // `refusal`, or by returning a nonzero `result`. An outlet that no longer exists is recorded as
  // "-".
  int SetMembers(const std::vector<std::weak_ptr<Outlet>>& members) override {
    std::vector<std::string> ids;
    for (const auto& m : members) ids.push_back(m.lock() ? m.lock()->GetId() : "-");
    // Recorded before the refusal is thrown, so an empty `calls` proves that the source was never
    // asked, not merely that it refused.
    calls.push_back(ids);
    if (refusal) throw *refusal;
    return result;
  }
  int SetPowerState(int state) override {
    states.push_back(state);
    return result;
  }
  // Counts the attempt first, so a refused deletion is counted as well.
  void Delete() override {
    ++deletes;
    if (deleteRefusal) throw *deleteRefusal;
  }
  int result = 0;
  // Each stays in force for every later call until the test resets it. The two are independent: a
  // source can refuse members and still accept the deletion that follows.
  std::optional<Http::MessageError> refusal, deleteRefusal;
  std::vector<std::vector<std::string>> calls;
  std::vector<int> states;
  int deletes = 0;
};

// Hands the same source to each group it makes, so a test can script how a group will answer
// before that group exists.
class ScriptedFactory : public OutletGroupFactory {
 public:
  // Gives the group its name as both Id and Name, and a source, but no members: those reach the
  // source separately through SetMembers, which may still refuse them.
  std::shared_ptr<OutletGroup> CreateOutletGroup(const std::string& name) override {
    created.push_back(name);
    auto group = std::make_shared<OutletGroup>();
    group->SetId(name);
    group->SetName(name);
    group->SetSource(source);
    return group;
  }
  // Only counts. It adds and removes no groups, so the collection holds just what the requests or
  // the fixture put there.
  void Update(OutletGroupCollection&, bool) override { ++updates; }
  std::shared_ptr<ScriptedGroupSource> source = std::make_shared<ScriptedGroupSource>();
  std::vector<std::string> created;
  int updates = 0;
};

// The path is relative to the unit and starts with a slash: Ref("/Branches/1") gives
// {"@odata.id":"/redfish/v1/PowerEquipment/RackPDUs/U1/Branches/1"}.
std::string Ref(const std::string& path) { return R"({"@odata.id":")" + kPdu + path + R"("})"; }

// The unit "U1" with outlets 1 to 3 (outlet 1 fed by branch 1) and an
// outlet-group collection over a scripted factory.
class Outlets : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerEquipment::Instance();
    equipment_->RackPDUs = rackPdus_;
    pdu_->SetId("U1");
    rackPdus_->AppendMember(pdu_);
    pdu_->Outlets = outlets_;
    pdu_->OutletGroups = groups_;
    pdu_->Branches = branches_;
    branch_->SetId("1");
    branches_->AppendMember(branch_);
    for (int n = 1; n <= 3; ++n) {
      auto outlet = std::make_shared<Outlet>(pdu_);
      outlet->SetId(std::to_string(n));
      outlets_->AppendMember(outlet);
    }
    // Outlet1() looks the outlet up in the collection, so this has to follow the loop. Outlets 2
    // and 3 get neither a source nor a branch circuit and serve as the bare case.
    Outlet1()->SetSource(outletSource_);
    Outlet1()->GetLinks().BranchCircuit = branch_;
    service_.AddService(equipment_);
  }
  // Looked up anew at each call; null once a test has removed outlet 1 from the collection.
  std::shared_ptr<Outlet> Outlet1() { return outlets_->FindMember("1"); }
  HttpResponse Send(const std::string& method, const std::string& path, const std::string& body = "") {
    return Call(service_, method, path, body);
  }
  // A status other than 200 is recorded as a failure but does not stop the helper: the body is
  // parsed anyway, and one that is not JSON throws.
  Json Body(const std::string& path) {
    const HttpResponse r = Send("GET", path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return Json::Parse(r.body);
  }
  // Makes group "g" holding `members` (outlet Ids) without the source.
  std::shared_ptr<OutletGroup> Group(const std::vector<std::string>& members) {
    auto group = std::make_shared<OutletGroup>();
    group->SetId("g");
    // This path bypasses the factory, so the parent and the source, which the tests need for the
    // group's path and its edits, are set by hand.
    group->SetParent(groups_);
    group->SetSource(factory_->source);
    // Written straight into the links, so the source's `calls` does not see these members.
    for (const std::string& id : members) group->GetLinks().Outlets.push_back(outlets_->FindMember(id));
    groups_->AppendMember(group);
    return group;
  }
  // What the group itself holds, to be compared with `calls`, which is what the source was asked
  // to set. "-" marks an outlet that is gone.
  std::vector<std::string> MemberIds(const std::shared_ptr<OutletGroup>& group) {
    std::vector<std::string> ids;
    for (const auto& m : group->GetLinks().Outlets) ids.push_back(m.lock() ? m.lock()->GetId() : "-");
    return ids;
  }

  // The order of these fields matters: they are initialized as declared, and later ones take
  // earlier ones as arguments (`pdu_` takes `rackPdus_`, `groups_` takes `pdu_` and `factory_`).
  // Moved up, a field would be built from a pointer that is not yet constructed.
  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<PowerEquipment> equipment_ = std::make_shared<PowerEquipment>();
  std::shared_ptr<PowerDistributionCollection> rackPdus_ = std::make_shared<PowerDistributionCollection>("RackPDUs");
  std::shared_ptr<PowerDistribution> pdu_ = std::make_shared<PowerDistribution>(rackPdus_);
  std::shared_ptr<OutletCollection> outlets_ = std::make_shared<OutletCollection>(pdu_);
  std::shared_ptr<CircuitCollection> branches_ = std::make_shared<CircuitCollection>(pdu_, "Branches");
  std::shared_ptr<Circuit> branch_ = std::make_shared<Circuit>(branches_);
  std::shared_ptr<ScriptedOutletSource> outletSource_ = std::make_shared<ScriptedOutletSource>();
  std::shared_ptr<ScriptedFactory> factory_ = std::make_shared<ScriptedFactory>();
  std::shared_ptr<OutletGroupCollection> groups_ = std::make_shared<OutletGroupCollection>(pdu_, factory_);
};

TEST_F(Outlets, AnOutletShowsItsDescriptionAndOnlyWhatIsSet) {
  Json body = Body(kPdu + "/Outlets/2");
  // Outlet 2 has had nothing set. These properties are left out of the body altogether, while
  // those in `kShown` appear even then, as zero, false, null or an empty object.
  for (const char* key : {"ElectricalContext", "PhaseWiringType", "VoltageType", "OutletType", "NominalVoltage",
                          "IndicatorLED", "PowerRestorePolicy", "PowerState"})
    EXPECT_FALSE(body.has_field(key)) << key;
  const std::pair<const char*, const char*> kShown[] = {
      {"RatedCurrentAmps", "0"}, {"PowerOnDelaySeconds", "0"}, {"PowerEnabled", "false"}, {"Voltage", "null"},
      {"CurrentAmps", "null"}, {"PowerWatts", "null"}, {"EnergykWh", "null"}, {"FrequencyHz", "null"},
      {"PolyPhaseVoltage", "{}"}, {"PolyPhaseCurrentAmps", "{}"}, {"Links", "{}"}};
  for (const auto& [key, text] : kShown) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  EXPECT_EQ(Body(kPdu + "/Outlets/1").at("Links").Serialize(), R"({"BranchCircuit":)" + Ref("/Branches/1") + "}");
  Outlet1()->OutletTypeValue = OutletType::IEC_60320_C13;
  EXPECT_EQ(Body(kPdu + "/Outlets/1").at("OutletType").as_string(), "IEC_60320_C13");
  // The branch circuit is gone: no link is left.
  branches_->RemoveMember(branch_);
  // The collection's reference and the fixture's both have to go. The outlet's link does not keep
  // the circuit alive, so it disappears with the last owner.
  branch_.reset();
  EXPECT_EQ(Body(kPdu + "/Outlets/1").at("Links").Serialize(), "{}");
  EXPECT_EQ(Body(kPdu + "/Outlets/Members").at("Members@odata.count").as_integer(), 3);
  EXPECT_EQ(Send("GET", kPdu + "/Outlets/1/Links").status, 404);
  EXPECT_EQ(Send("GET", kPdu + "/Outlets/4").status, 404);
  // Nothing is settable.
  const HttpResponse r = Send("PATCH", kPdu + "/Outlets/1", R"({"PowerState":"Off"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorIdOf(r), "PropertyNotWritable");
  EXPECT_EQ(Send("PATCH", kPdu + "/Outlets/1", "{}").status, 200);
}

TEST_F(Outlets, AReadIsAnsweredWhileAnotherWaitsForTheController) {
  outletSource_->controller.Set(false);
  const std::string path = kPdu + "/Outlets/1";
  // std::launch::async forces a thread of its own. A deferred call would not start before get(),
  // and nobody would arrive at the gate.
  auto slow = std::async(std::launch::async, [&] { return Send("GET", path); });
  // Makes sure that the first read is the one held at the gate before the second starts; otherwise
  // the second could be the one that refreshes.
  ASSERT_TRUE(outletSource_->controller.WaitForCallers(1));
  // The refresh is at the controller: another read answers with what the
  // outlet holds, without waiting for it.
  auto quick = std::async(std::launch::async, [&] { return Send("GET", path); });
  // The outcome is kept and the gate opened before anything is asserted. Returning with the gate
  // shut would hang the test, since the destructor of a future from std::async waits for its task.
  const bool answered = quick.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  outletSource_->controller.Set(true);
  ASSERT_TRUE(answered) << "a read waited behind the controller call of another";
  const HttpResponse held = quick.get();
  EXPECT_EQ(held.status, 200);
  // The held answer dates from before the refresh, so it has no PowerState yet; the slow read
  // below shows the On that its own refresh applied.
  EXPECT_FALSE(Json::Parse(held.body).has_field("PowerState")) << held.body;
  const HttpResponse refreshed = slow.get();
  EXPECT_EQ(refreshed.status, 200);
  EXPECT_EQ(Json::Parse(refreshed.body).at("PowerState").as_string(), "On");
}

TEST_F(Outlets, ActionsAnswerSuccessOnlyWhenTheControllerDidIt) {
  const std::string control = kPdu + "/Outlets/1/Actions/Outlet.PowerControl";
  const std::string reset = kPdu + "/Outlets/1/Actions/Outlet.ResetMetrics";
  struct Case {
    int result;
    int status;
  };
  // Only 0 answers 204. Of the failures, -1050 becomes 403, and -1004 and -1012 become 500, alike
  // for both actions. ResetMetrics accepts a body with an unknown property.
  for (const Case& c : {Case{0, 204}, Case{-1004, 500}, Case{-1050, 403}, Case{-1012, 500}}) {
    outletSource_->result = c.result;
    EXPECT_EQ(Send("POST", control, R"({"PowerState":"Off"})").status, c.status) << c.result;
    EXPECT_EQ(Send("POST", reset, R"({"anything":[1]})").status, c.status) << c.result;
  }
  EXPECT_EQ(outletSource_->resets, 4);
  // Drops the four Off entries of the loop above, so the check below sees only what follows.
  outletSource_->states.clear();
  outletSource_->result = 0;
  for (const char* state : {"on", "PoweringOn", "OFF"}) {
    const HttpResponse r = Send("POST", control, std::string(R"({"PowerState":")") + state + "\"}");
    EXPECT_EQ(r.status, 400) << state;
    EXPECT_EQ(ErrorOf(r), "Bad request");
  }
  EXPECT_EQ(Send("POST", control, R"({"PowerState":"On"})").status, 204);
  // A single 0, from the accepted On: the three refused names, wrong in case or not a state to
  // switch to, never reached the source.
  EXPECT_EQ(outletSource_->states, std::vector<int>{0});
  // An outlet without a source switches nothing and says so.
  EXPECT_EQ(Send("POST", kPdu + "/Outlets/2/Actions/Outlet.PowerControl", R"({"PowerState":"On"})").status, 204);
}

TEST_F(Outlets, APatchEditsTheMembersFromTheStartOrChangesNothing) {
  struct Case {
    std::vector<std::string> before;
    std::string outlets;  // the "Outlets" array
    std::vector<std::string> after;  // empty with `refused`
    bool refused = false;
  };
  const std::string r1 = Ref("/Outlets/1"), r2 = Ref("/Outlets/2"), r3 = Ref("/Outlets/3");
  // Each entry edits the member at its own position: {} keeps it, null removes it, a reference
  // replaces it or, past the end, adds one. So [{},null] on 1,2,3 keeps 1, removes 2 and leaves
  // the unmentioned 3, giving 1,3. Refused are a null past the end, a result with an outlet twice
  // ([2] on 1,2 would give 2,2), and anything that is not a reference to an existing outlet.
  const Case cases[] = {
      {{"1", "2", "3"}, "[{},null]", {"1", "3"}},
      {{"1"}, "[{}," + r2 + "," + r3 + "]", {"1", "2", "3"}},
      {{"1", "2"}, "[" + r3 + "]", {"3", "2"}},
      {{"1", "2"}, "[null,null]", {}},
      {{"1", "2"}, "[]", {"1", "2"}},
      {{"1"}, "[{},null]", {}, true},
      {{"1", "2"}, "[" + r2 + "]", {}, true},
      {{}, "[" + r1 + "," + r1 + "]", {}, true},
      {{"1"}, "[" + Ref("/Branches/1") + "]", {}, true},
      {{"1"}, "[" + Ref("/Outlets/9") + "]", {}, true},
      {{"1"}, R"(["/Outlets/2"])", {}, true},
      {{"1"}, R"({"a":1})", {}, true}};
  for (const Case& c : cases) {
    // Clears away the group of the previous case; in the first round there is none, which is no
    // error.
    groups_->RemoveMemberById("g");
    const std::shared_ptr<OutletGroup> group = Group(c.before);
    factory_->source->calls.clear();
    const HttpResponse r = Send("PATCH", kGroups + "/g", R"({"Links":{"Outlets":)" + c.outlets + "}}");
    if (c.refused) {
      EXPECT_EQ(r.status, 400) << c.outlets;
      EXPECT_EQ(ErrorOf(r), "Bad request");
      EXPECT_TRUE(factory_->source->calls.empty()) << c.outlets;
      EXPECT_EQ(MemberIds(group), c.before) << c.outlets;
    } else {
      EXPECT_EQ(r.status, 200) << c.outlets << " " << r.body;
      // Exactly one call with the complete resulting list. Even "[]", which changes nothing, sends
      // the members once more.
      EXPECT_EQ(factory_->source->calls, std::vector<std::vector<std::string>>{c.after}) << c.outlets;
      EXPECT_EQ(MemberIds(group), c.after) << c.outlets;
    }
  }
  // Without "Links"/"Outlets" nothing changes; a controller error keeps the
  // old members.
  const std::shared_ptr<OutletGroup> group = Group({"1"});
  factory_->source->calls.clear();
  EXPECT_EQ(Send("PATCH", kGroups + "/g", R"({"Links":{}})").status, 200);
  EXPECT_TRUE(factory_->source->calls.empty());
  // The source fails first by throwing and then, below, by returning a code; both have to end in a
  // 500.
  factory_->source->refusal = Http::InternalGenericError();
  EXPECT_EQ(Send("PATCH", kGroups + "/g", R"({"Links":{"Outlets":[)" + r2 + "]}}").status, 500);
  EXPECT_EQ(MemberIds(group), std::vector<std::string>{"1"});
  factory_->source->refusal.reset();
  factory_->source->result = -1004;
  EXPECT_EQ(Send("PATCH", kGroups + "/g", R"({"Links":{"Outlets":[)" + r2 + "]}}").status, 500);
  EXPECT_EQ(MemberIds(group), std::vector<std::string>{"1"});
  // An outlet that is gone shows as null.
  factory_->source->result = 0;
  // The group holds only weak pointers, so this ends the outlet. Its place in the list stays, and
  // the positions of the members do not shift.
  outlets_->RemoveMemberById("1");
  EXPECT_EQ(Body(kGroups + "/g").at("Links").at("Outlets").Serialize(), "[null]");
}

TEST_F(Outlets, APostCreatesAGroupOnlyWithItsMembers) {
  const std::string r1 = Ref("/Outlets/1"), r2 = Ref("/Outlets/2");
  HttpResponse r = Send("POST", kGroups, R"({"Id":"g1","Links":{"Outlets":[)" + r1 + "," + r2 + "]}}");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.headers.Get("Location"), kGroups + "/g1");
  EXPECT_EQ(Json::Parse(r.body).at("Links").Serialize(), R"({"Outlets":[)" + r1 + "," + r2 + "]}");
  EXPECT_EQ(factory_->created, std::vector<std::string>{"g1"});
  EXPECT_EQ(Body(kGroups).at("Members").Serialize(), R"([{"@odata.id":")" + kGroups + R"(/g1"}])");
  EXPECT_GT(factory_->updates, 0);

  // Refused before the factory is asked.
  for (const std::string& body :
       {R"({"Id":"g1","Links":{"Outlets":[)" + r1 + "]}}", std::string(R"({"Id":"g2","Links":{"Outlets":[]}})"),
        std::string(R"({"Id":"g2"})"), R"({"Links":{"Outlets":[)" + r1 + "]}}",
        R"({"Id":"g2","Links":{"Outlets":[)" + r1 + "," + r1 + "]}}",
        R"({"Id":"g2","Links":{"Outlets":[null,)" + r1 + "]}}"}) {
    // In order: a name already listed, an empty list, no links, no Id, an outlet twice, and a
    // null, which has no member to remove in a new group.
    r = Send("POST", kGroups, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(ErrorOf(r), "Bad request") << body;
  }
  // Still only "g1": none of the six bodies got as far as the factory.
  EXPECT_EQ(factory_->created.size(), 1u);

  // Members that the controller refuses: the new group is deleted again.
  factory_->source->refusal = Http::BadRequest();
  r = Send("POST", kGroups, R"({"Id":"g3","Links":{"Outlets":[)" + r1 + "]}}");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(factory_->source->deletes, 1);
  EXPECT_EQ(groups_->FindMember("g3"), nullptr);
  factory_->source->refusal.reset();

  // The group's action and its DELETE.
  const std::string action = kGroups + "/g1/Actions/OutletGroup.PowerControl";
  EXPECT_EQ(Send("POST", action, R"({"PowerState":"Off"})").status, 204);
  EXPECT_EQ(Send("POST", action, R"({"PowerState":"off"})").status, 400);
  factory_->source->result = -1050;
  EXPECT_EQ(Send("POST", action, R"({"PowerState":"On"})").status, 403);
  // Off, then the On that was answered with 403. The lower-case "off" between them was refused
  // before the source was asked.
  EXPECT_EQ(factory_->source->states, (std::vector<int>{1, 0}));
  // A group that the source fails to delete must stay listed, so that the client can repeat the
  // DELETE, as the next request does with success.
  factory_->source->deleteRefusal = Http::InternalGenericError();
  EXPECT_EQ(Send("DELETE", kGroups + "/g1").status, 500);
  EXPECT_NE(groups_->FindMember("g1"), nullptr);
  factory_->source->deleteRefusal.reset();
  r = Send("DELETE", kGroups + "/g1");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(Send("DELETE", kGroups + "/g1").status, 404);
  EXPECT_EQ(Body(kGroups).at("Members@odata.count").as_integer(), 0);
}

}  // namespace
