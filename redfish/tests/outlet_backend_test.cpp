// The outlet, outlet-group and PID-loop backends in this process on a real
// controller (standard simulated board): the controls and sensors the
// outlets take from the module records, how SetMembers edits a controller
// group, how the group collection follows the controller's groups, and the
// loop expressions that the PID source stores and reads back.
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "common/hpi_text.h"
#include "redfish/backend/ambc_outlet_group.h"
#include "redfish/backend/ambc_outlet_source.h"
#include "redfish/backend/ambc_pid_effecter.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/chassis.h"
#include "redfish/outlet_group_collection.h"
#include "redfish/tests/in_process_backend.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/virtual_effecter_collection.h"

namespace {

std::vector<std::string> IdsOf(const std::vector<std::shared_ptr<OutletGroup>>& groups) {
  std::vector<std::string> ids;
  for (const auto& g : groups) ids.push_back(g->GetId());
  return ids;
}

class OutletBackend : public redfishtest::InProcessBackend {
 protected:
  void SetUp() override {
    InProcessBackend::SetUp();
    ASSERT_TRUE(backend_.Init(service_, session_, stop_));
    pdu_ = backend_.GetRackPDU();
    ASSERT_NE(pdu_, nullptr);
    groups_ = std::dynamic_pointer_cast<OutletGroupCollection>(pdu_->OutletGroups);
    ASSERT_NE(groups_, nullptr);
  }
  // The controls of controller group `name` as (resource, control, delay).
  std::vector<std::tuple<SaHpiUint32T, SaHpiUint32T, SaHpiUint32T>> ControllerGroup(const std::string& name) {
    const SaHpiTextBufferT buffer = HpiTextBufferOf(name);
    std::vector<std::tuple<SaHpiUint32T, SaHpiUint32T, SaHpiUint32T>> controls;
    for (SaHpiUint32T i = 0; i != SAHPI_LAST_ENTRY;) {
      SaHpiUint32T next = 0, resource = 0, control = 0, delay = 0;
      if (ambHpiGroupControlGet(session_, &buffer, i, &next, &resource, &control, &delay) != SA_OK) break;
      controls.emplace_back(resource, control, delay);
      i = next;
    }
    return controls;
  }
  void MakeGroup(const std::string& name, const std::vector<SaHpiUint32T>& controls) {
    const SaHpiTextBufferT buffer = HpiTextBufferOf(name);
    ASSERT_EQ(ambHpiGroupCreate(session_, &buffer), SA_OK);
    for (SaHpiUint32T control : controls) ASSERT_EQ(ambHpiGroupControlAdd(session_, &buffer, 4002, control, 5), SA_OK);
  }
  std::vector<std::weak_ptr<Outlet>> Outlets(const std::vector<int>& numbers) {
    std::vector<std::weak_ptr<Outlet>> list;
    for (int n : numbers) list.push_back(FindOutlet(*pdu_, n));
    return list;
  }
  std::string Rule(const std::string& name) {
    const SaHpiTextBufferT buffer = HpiTextBufferOf(name);
    SaHpiTextBufferT text{};
    SaHpiUint32T period = 0;
    if (ambHpiEventFilterGet(session_, &buffer, &text, &period) != SA_OK) return "<none>";
    return HpiTextBufferString(text) + " period " + std::to_string(period);
  }

  std::shared_ptr<AmbcRackPDU> pdu_;
  std::shared_ptr<OutletGroupCollection> groups_;
};

TEST_F(OutletBackend, OutletsTakeTheirRelayResetsAndSensorsFromTheModules) {
  const std::shared_ptr<Outlet> outlet = FindOutlet(*pdu_, 3);
  ASSERT_NE(outlet, nullptr);
  EXPECT_EQ(FindOutlet(*pdu_, 25), nullptr);
  EXPECT_EQ(FindOutlet(*pdu_, 0), nullptr);
  const std::shared_ptr<AmbcOutletSource> source = OutletSourceOf(outlet);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->LinkedControl(AmbcOutletSource::SwitchControl), (LinkedInstrument{4002, 400}));
  EXPECT_EQ(source->LinkedControl(AmbcOutletSource::FirstResetControl), (LinkedInstrument{4002, 401}));
  EXPECT_EQ(source->LinkedControl(AmbcOutletSource::SecondResetControl), (LinkedInstrument{4002, 402}));
  EXPECT_EQ(outlet->MeasurementSensor(Measurement::Power).lock(),
            collection_->FindMember("4002")->GetSensors()->FindMember("414"));
  // The relay is open at start: a refresh says so, at most once a second.
  outlet->Update(true);
  EXPECT_EQ(outlet->PowerStateValue, PowerState::Off);
  outlet->PowerStateValue = PowerState::On;
  outlet->Update(false);
  EXPECT_EQ(outlet->PowerStateValue, PowerState::On);

  // An outlet whose relay no record links: no state, and no switching.
  AmbcOutletSource unlinked(backend_);
  Outlet bare(pdu_);
  bare.SetId("3");
  unlinked.Update(bare, true);
  EXPECT_EQ(bare.PowerStateValue, PowerState::NotSet);
  EXPECT_THROW(unlinked.SetPowerState(0), Http::NotImplemented);
  EXPECT_THROW(unlinked.ResetMetrics(), Http::NotImplemented);
}

TEST_F(OutletBackend, SetMembersKeepsWhatIsInPlaceAndAppendsTheRest) {
  MakeGroup("g", {200, 300, 400});
  AmbcOutletGroupSource source(backend_, HpiTextBufferOf("g"));
  EXPECT_EQ(source.SetMembers(Outlets({3, 1})), SA_OK);
  using Control = std::tuple<SaHpiUint32T, SaHpiUint32T, SaHpiUint32T>;
  EXPECT_EQ(ControllerGroup("g"), (std::vector<Control>{{4002, 400, 5}, {4002, 200, 1000}}));
  EXPECT_EQ(source.SetMembers(Outlets({3, 1, 2})), SA_OK);
  EXPECT_EQ(ControllerGroup("g"), (std::vector<Control>{{4002, 400, 5}, {4002, 200, 1000}, {4002, 300, 1000}}));
  EXPECT_EQ(source.SetMembers({}), SA_OK);
  EXPECT_TRUE(ControllerGroup("g").empty());
  // A non-outlet control in the way goes too.
  const SaHpiTextBufferT g = HpiTextBufferOf("g");
  ASSERT_EQ(ambHpiGroupControlAdd(session_, &g, 4002, 201, 5), SA_OK);
  EXPECT_EQ(source.SetMembers(Outlets({2})), SA_OK);
  EXPECT_EQ(ControllerGroup("g"), (std::vector<Control>{{4002, 300, 1000}}));
  source.Delete();
  EXPECT_THROW(source.Delete(), Http::InternalGenericError);
}

// A switching that is still under way: a short one is waited for with the
// request mutex let go (other requests go on meanwhile), and the answer is
// 503 once the wait is over; a long one is 503 at once; a group without
// members is no switching to wait for.
TEST_F(OutletBackend, ASwitchingUnderWayIsWaitedForWithoutTheRequestMutex) {
  MakeGroup("empty", {});
  AmbcOutletGroupSource empty(backend_, HpiTextBufferOf("empty"));
  {
    std::lock_guard<TreeMutex> lock(service_.RequestMutex());
    EXPECT_NO_THROW(empty.SetPowerState(static_cast<int>(PowerState::On)));
  }

  const SaHpiTextBufferT slow = HpiTextBufferOf("slow");
  ASSERT_EQ(ambHpiGroupCreate(session_, &slow), SA_OK);
  for (SaHpiUint32T control : {200u, 300u}) ASSERT_EQ(ambHpiGroupControlAdd(session_, &slow, 4002, control, 3000), SA_OK);
  AmbcOutletGroupSource source(backend_, slow);
  ASSERT_EQ(source.SetPowerState(static_cast<int>(PowerState::On)), SA_OK);

  std::atomic<bool> inside{false};
  std::atomic<int> status{0};
  std::thread waiter([&] {
    std::lock_guard<TreeMutex> lock(service_.RequestMutex());
    inside = true;
    try {
      source.SetPowerState(static_cast<int>(PowerState::Off));
    } catch (const Http::TryLater& e) {
      status = e.GetStatus();
    }
    inside = false;
  });
  while (!inside) std::this_thread::yield();
  bool takenWhileWaiting = false;
  for (;;) {
    if (service_.RequestMutex().try_lock()) {
      takenWhileWaiting = inside;
      service_.RequestMutex().unlock();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_TRUE(takenWhileWaiting);
  EXPECT_EQ(status.load(), 503);
}

TEST_F(OutletBackend, TheCollectionFollowsTheControllersOutletGroups) {
  MakeGroup("A", {200});
  MakeGroup("B", {300, 400});
  MakeGroup("mixed", {500, 501});
  MakeGroup("empty", {});
  groups_->Update(true);
  EXPECT_EQ(IdsOf(groups_->Members()), (std::vector<std::string>{"A", "B"}));
  const std::shared_ptr<OutletGroup> b = groups_->FindMember("B");
  std::vector<std::string> members;
  for (const auto& m : b->GetLinks().Outlets) members.push_back(m.lock()->GetId());
  EXPECT_EQ(members, (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(b->GetOdataId(), "/redfish/v1/PowerEquipment/RackPDUs/IPDU/OutletGroups/B");

  // Within a second nothing is asked; forced, the controller's list holds.
  const SaHpiTextBufferT a = HpiTextBufferOf("A");
  ASSERT_EQ(ambHpiGroupDelete(session_, &a), SA_OK);
  MakeGroup("C", {600});
  groups_->Update(false);
  EXPECT_EQ(IdsOf(groups_->Members()), (std::vector<std::string>{"A", "B"}));
  groups_->Update(true);
  EXPECT_EQ(IdsOf(groups_->Members()), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(groups_->FindMember("B"), b);

  // A new group may not take the name of any controller group.
  AmbcOutletGroupFactory factory(backend_);
  for (const char* name : {"B", "mixed", "empty"}) EXPECT_THROW(factory.CreateOutletGroup(name), Http::BadRequest);
  EXPECT_NE(factory.CreateOutletGroup("D"), nullptr);
}

// A chassis "4001" with effecter 5 and sensor 20, served without a
// listener: the loop of the documented example reads back and is written
// again byte for byte.
TEST(PidExpression, TheExampleReadsBackAndIsWrittenAgainByteForByte) {
  RedfishService service("http://127.0.0.1:1/redfish", "");
  auto chassisCollection = std::make_shared<ChassisCollection>();
  service.AddService(chassisCollection);
  auto chassis = std::make_shared<Chassis>();
  chassis->SetId("4001");
  chassisCollection->AppendMember(chassis);
  chassis->SetEffecters(std::make_shared<EffecterCollection>(chassis));
  auto output = std::make_shared<Effecter>(chassis);
  output->SetId("5");
  chassis->GetEffecters()->AppendMember(output);
  chassis->SetSensors(std::make_shared<SensorCollection>(chassis));
  auto sensor = std::make_shared<Sensor>(chassis);
  sensor->SetId("20");
  auto reading = std::make_shared<redfishtest::ScriptedSource>();
  reading->units = "Cel";
  reading->type = "Temperature";
  sensor->SetSource(reading);
  chassis->GetSensors()->AppendMember(sensor);
  AmbcRedfishBackend backend;  // no controller: every store fails

  const std::string example =
      "CONTROL(4001,5)=$PID_fan1_LowLevel=MAX(0.000000,MIN(100.000000,PID(25.000000, SENSOR(4001,20),"
      "$PID_fan1_Error,$PID_fan1_Int,$PID_fan1_Deriv,1.000000,0.500000,0.000000)))";
  VirtualEffecter effecter(chassis);
  AmbcPidEffecterSource source(backend);
  ASSERT_TRUE(source.InitializeFromExpression(service, effecter, example + " trailing"));
  EXPECT_EQ(source.GetLoopName(), "fan1");
  EXPECT_EQ(source.BuildExpression(), example);
  EXPECT_EQ(source.ValueUnits, "Cel");
  EXPECT_EQ(source.ValueType, "Temperature");
  double value = 0;
  ASSERT_TRUE(source.GetValueAs(value));
  EXPECT_EQ(value, 25);
  // A new gain is written with both clamps in their places; the refused
  // store is reported.
  EXPECT_FALSE(source.SetKp(2));
  EXPECT_EQ(source.BuildExpression(),
            "CONTROL(4001,5)=$PID_fan1_LowLevel=MAX(0.000000,MIN(100.000000,PID(25.000000, SENSOR(4001,20),"
            "$PID_fan1_Error,$PID_fan1_Int,$PID_fan1_Deriv,2.000000,0.500000,0.000000)))");

  const std::string unclamped = "CONTROL(4001,5)=$PID_x_LowLevel=PID(-1.500000, SENSOR(4001,20),$PID_x_Error,"
                                "$PID_x_Int,$PID_x_Deriv,1.000000,1.000000,1.000000)";
  AmbcPidEffecterSource plain(backend);
  VirtualEffecter plainEffecter(chassis);
  ASSERT_TRUE(plain.InitializeFromExpression(service, plainEffecter, unclamped));
  EXPECT_EQ(plain.BuildExpression(), unclamped);

  // Texts that are not a loop of this service.
  const std::pair<const char*, std::string> kNotLoops[] = {
      {"no control", example.substr(example.find('$'))},
      {"unknown output", std::regex_replace(example, std::regex("4001,5"), "4001,6")},
      {"unknown sensor", std::regex_replace(example, std::regex("4001,20"), "4001,21")},
      {"cut", example.substr(0, example.size() - 1)},
      {"other variables", std::regex_replace(example, std::regex("fan1_Int"), "fan2_Int")},
      {"no number", std::regex_replace(example, std::regex("0.500000"), "x")},
      {"order", "CONTROL(4001,5)=_LowLevel=$PID_a"},
      {"empty", ""}};
  for (const auto& [what, text] : kNotLoops) {
    AmbcPidEffecterSource other(backend);
    VirtualEffecter otherEffecter(chassis);
    EXPECT_FALSE(other.InitializeFromExpression(service, otherEffecter, text)) << what;
  }
}

TEST_F(OutletBackend, APidLoopIsStoredUnderItsNameAndRemovedOnlyByDelete) {
  const std::shared_ptr<Chassis>& top = backend_.GetTopChassis();
  ASSERT_NE(top, nullptr);
  const auto loops = std::dynamic_pointer_cast<VirtualEffecterCollection>(top->GetVirtualEffecters());
  ASSERT_NE(loops, nullptr);
  AmbcPidEffecterFactory factory(backend_, service_);
  const std::string relay = "/redfish/v1/Chassis/4002/Oem/Quenda/Effecters/200";
  auto body = [&](const std::string& name, int outputs) {
    std::string related;
    for (int i = 0; i < outputs; ++i) related += std::string(i ? "," : "") + "\"" + relay + "\"";
    return Json::Parse(R"({"Name":")" + name + R"(","Numeric":{"ValueType":"Voltage","ValueUnits":"V","Value":200},)"
                       R"("ReportingSensor":"/redfish/v1/Chassis/4002/Sensors/412","RelatedEffecters":[)" + related +
                       "]}");
  };
  // A relay is not analog: no clamps; the gains are 1 without a PidExtension.
  std::shared_ptr<VirtualEffecter> loop = factory.CreateVirtualEffecter(top, body("v1", 1));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(Rule("v1"),
            "CONTROL(4002,200)=$PID_v1_LowLevel=PID(200.000000, SENSOR(4002,412),$PID_v1_Error,$PID_v1_Int,"
            "$PID_v1_Deriv,1.000000,1.000000,1.000000) period 3");
  double error = 0;
  ASSERT_TRUE(loop->GetPidSource()->GetError(error));
  SaHpiSensorReadingT reading{};
  ASSERT_EQ(saHpiSensorReadingGet(session_, 4002, 412, &reading, nullptr), SA_OK);
  EXPECT_NEAR(error, reading.Value.SensorFloat64 - 200, 5);

  // A rule of that name exists (the loop's own, or any other): refused.
  EXPECT_THROW(factory.CreateVirtualEffecter(top, body("v1", 1)), Http::BadRequest);
  EXPECT_THROW(factory.CreateVirtualEffecter(top, body("v2", 0)), Http::BadRequest);
  // A text longer than a text buffer is not stored cut.
  EXPECT_EQ(factory.CreateVirtualEffecter(top, body("v2", 12)), nullptr);
  EXPECT_EQ(Rule("v2"), "<none>");

  // Letting go of a loop leaves its rule; DELETE removes it.
  std::weak_ptr<VirtualEffecter> gone = loop;
  loop.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_NE(Rule("v1"), "<none>");
  loop = factory.CreateVirtualEffecter(top, body("v3", 1));
  ASSERT_NE(loop, nullptr);
  loops->AppendMember(loop);
  EXPECT_TRUE(loop->Delete(nullptr, Json()).is_null());
  EXPECT_EQ(Rule("v3"), "<none>");
  EXPECT_EQ(loops->FindMember("v3"), nullptr);
}

}  // namespace
