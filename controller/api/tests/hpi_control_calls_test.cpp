// Control calls through the API services: privileges by resource range and
// outlet bits, the user event of a power-unit set, analog states in the
// session user's units and as floating-point values.
#include "controller/api/tests/instrument_fixture.h"
#include "controller/core/resource0/groups.h"

namespace apitest {
namespace {

SaHpiCtrlStateT Digital(SaHpiCtrlStateDigitalT d) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_DIGITAL;
  s.StateUnion.Digital = d;
  return s;
}

SaHpiCtrlStateT Analog(SaHpiCtrlStateAnalogT a) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_ANALOG;
  s.StateUnion.Analog = a;
  return s;
}

std::shared_ptr<StoredControl> Switch(uint32_t outlet, const std::string& name) {
  return std::make_shared<StoredControl>(nullptr, SAHPI_CTRL_TYPE_DIGITAL, outlet, name);
}

// Subsystems in the start-up order, so that their resources get the global
// ids of the real device: 1001 (1-Wire) with analog set points of one and
// of minus one decimal digits, 2001 (Modbus), 3001 (GPIO), and the power
// unit: 4000 (inlet), 4003 with the switch of outlet 3 and one of outlet 4,
// 4004 with the switch of outlet 4.
class ControlCalls : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    setpoint_ = MakeAnalogCelsius(nullptr, 1, 215);
    coarse_ = MakeAnalogCelsius(nullptr, static_cast<uint32_t>(-1), 10);
    w1_.Add(1, {setpoint_, coarse_, Switch(0, "Relay")});
    modbus_.Add(1, {Switch(0, "Cooler")});
    gpio_.Add(1, {Switch(0, "Buzzer")});
    inlet_ = Switch(0, "Inlet relay");
    outlet3_ = Switch(3, "Outlet 3");
    stray4_ = Switch(4, "Outlet 4 (stray)");
    outlet4_ = Switch(4, "Outlet 4");
    // Switches naming outlet 3 around the outlet resources 4002..4009: beside
    // the inlet relay on 4000, and alone on 4001, 4002, 4009 and 4010.
    inletOutlet3_ = Switch(3, "Outlet 3 on the inlet");
    power_.Add(0, {inlet_, inletOutlet3_});
    power_.Add(3, {outlet3_, stray4_});
    power_.Add(4, {outlet4_});
    for (uint32_t local : {1u, 2u, 9u, 10u}) {
      around_.push_back(Switch(3, "Outlet 3 at " + std::to_string(4000 + local)));
      power_.Add(local, {around_.back()});
    }
    services_.RegisterLowInterface(&w1_, 1);
    services_.RegisterLowInterface(&modbus_, 1);
    services_.RegisterLowInterface(&gpio_, 1);
    services_.RegisterLowInterface(&power_, 1);
    events_.Take();
  }
  InstrumentSubsystem w1_{"CtlW1", 1}, modbus_{"CtlModbus", 2}, gpio_{"CtlGpio", 3}, power_{"CtlPower", 4};
  std::shared_ptr<StoredControl> setpoint_, coarse_, inlet_, outlet3_, stray4_, outlet4_, inletOutlet3_;
  std::vector<std::shared_ptr<StoredControl>> around_;  // on 4001, 4002, 4009, 4010
};

TEST_F(ControlCalls, OutletBitAdmitsOnlyItsOwnOutlet) {
  const SaHpiCtrlStateT on = Digital(SAHPI_CTRL_STATE_ON);
  struct Case {
    SaHpiResourceIdT resource;
    SaHpiCtrlNumT control;
    SaErrorT want;
  };
  const Case cases[] = {
      {4003, 0, SA_OK},                               // outlet 3
      {4003, 1, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},  // Oem 4 on the same resource
      {4004, 0, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},  // outlet 4
      {4000, 0, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},  // the inlet
      {2001, 0, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},  // Modbus needs qhv
      {1001, 2, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},  // others need ext_sen
      {4099, 0, SA_ERR_HPI_NOT_PRESENT},
      {0, 0, SA_ERR_HPI_NOT_PRESENT},                 // resource 0 has no controls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services_.saHpiControlSet(out3_, c.resource, c.control, SAHPI_CTRL_MODE_MANUAL, &on), c.want)
        << c.resource << "/" << c.control;
    SaHpiUint32T mode = 0;
    SaHpiCtrlStateT state{};
    // Reading outside the power unit needs no privilege.
    const SaErrorT read = c.resource / 1000 == 4 ? c.want : c.resource == 0 || c.resource == 4099
                                                              ? SA_ERR_HPI_NOT_PRESENT
                                                              : SA_OK;
    EXPECT_EQ(services_.saHpiControlGet(out3_, c.resource, c.control, &mode, &state), read)
        << c.resource << "/" << c.control;
  }
  EXPECT_EQ(outlet3_->Sets, 1);
  EXPECT_EQ(outlet3_->State.StateUnion.Digital, SAHPI_CTRL_STATE_ON);
  EXPECT_EQ(stray4_->Sets + outlet4_->Sets + inlet_->Sets, 0);

  // ch_ipdu admits every power-unit control; session 0 passes every check.
  EXPECT_EQ(services_.saHpiControlSet(cel_, 4004, 0, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  EXPECT_EQ(services_.saHpiControlSet(0, 2001, 0, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  EXPECT_EQ(services_.saHpiControlSet(cel_, 2001, 0, SAHPI_CTRL_MODE_MANUAL, &on),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);

  // Argument checks come first, even for session 0.
  EXPECT_EQ(services_.saHpiControlSet(0, 4003, 0, 2, &on), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiControlSet(0, 4003, 0, SAHPI_CTRL_MODE_MANUAL, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiControlSet(0, 4003, 0, SAHPI_CTRL_MODE_AUTO, nullptr), SA_OK);
  SaHpiUint32T type = 0;
  EXPECT_EQ(services_.saHpiControlTypeGet(out3_, 0, 0, &type), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.ambHpiControlDiscreteStatesGet(out3_, 4099, 0, nullptr, nullptr, nullptr),
            SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.ambHpiControlDiscreteStatesGet(out3_, 4003, 0, nullptr, nullptr, nullptr),
            SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(ControlCalls, OutletBitHoldsOnlyInsideTheOutletResources) {
  struct Case {
    SaHpiResourceIdT resource;
    SaHpiCtrlNumT control;
    SaErrorT want;
  };
  const Case cases[] = {
      {4000, 1, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES}, {4001, 0, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},
      {4002, 0, SA_OK},
      {4009, 0, SA_OK},
      {4010, 0, SA_ERR_HPI_INSUFFICIENT_PRIVILEGES},
  };
  const SaHpiCtrlStateT on = Digital(SAHPI_CTRL_STATE_ON);
  for (const Case& c : cases) {
    EXPECT_EQ(services_.saHpiControlSet(out3_, c.resource, c.control, SAHPI_CTRL_MODE_MANUAL, &on), c.want)
        << c.resource;
  }
  EXPECT_EQ(inletOutlet3_->Sets, 0);
  EXPECT_EQ(around_[0]->Sets + around_[3]->Sets, 0);  // 4001, 4010
  EXPECT_EQ(around_[1]->Sets, 1);                     // 4002
  EXPECT_EQ(around_[2]->Sets, 1);                     // 4009
}

TEST_F(ControlCalls, GroupWorkerStopsWhenItsSessionCloses) {
  // A user who may use groups and set every power-unit control.
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    g_AmbConfig.Roles.push_back(Role("GroupOps", 0x1 | 0x4000 | 0x2000000, 0));
    cAmbUserConfig u;
    u.Name = "grp";
    u.Enabled = true;
    u.Roles = {"GroupOps"};
    g_AmbConfig.Users.push_back(u);
  }
  std::filesystem::remove(amb::SysPath("/etc/ambc_roles"));  // the roles are read again from the configuration
  users_.LoadFromFiles();
  cAmbGroupList groups(&services_);
  services_.SetGroupList(&groups);
  SaHpiTextBufferT name = Text("Row 1");
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &name), SA_OK);
  for (auto [resource, control] : {std::pair{4003u, 0u}, {4004u, 0u}, {4003u, 1u}}) {
    ASSERT_EQ(services_.ambHpiGroupControlAdd(0, &name, resource, control, 300), SA_OK);
  }
  SaHpiSessionIdT grp = 0;
  ASSERT_EQ(Open(services_, Peer(1005, 1005), "grp", &grp), SA_OK);
  const SaHpiCtrlStateT on = Digital(SAHPI_CTRL_STATE_ON);
  ASSERT_EQ(services_.ambHpiGroupControlStateAssignAsynchronous(grp, &name, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  // The first member is set (its event is posted), the worker pauses.
  bool first = false;
  for (int i = 0; i < 200 && !first; ++i) {
    first = !events_.Take().empty();
    if (!first) usleep(5000);
  }
  ASSERT_TRUE(first);
  // The user's session closes; root opens the next session under the same id.
  ASSERT_EQ(services_.CloseSession(grp), SA_OK);
  SaHpiSessionIdT root = 0;
  ASSERT_EQ(Open(services_, Peer(0, 0), "root", &root), SA_OK);
  ASSERT_EQ(root, grp);
  usleep(1000 * 1000);  // three pauses of the members
  groups.FindByName("Row 1")->JoinWorker();
  EXPECT_EQ(outlet3_->Sets, 1);
  EXPECT_EQ(outlet4_->Sets + stray4_->Sets, 0);  // nothing after the close
  EXPECT_TRUE(events_.Take().empty());
  SaHpiUint32T done = 0, total = 0;
  SaHpiInt32T result = 0;
  ASSERT_EQ(services_.ambHpiGroupControlGetProgressAsynchronous(root, &name, &done, &total, &result), SA_OK);
  EXPECT_EQ(result, SA_ERR_HPI_INVALID_SESSION);
  services_.SetGroupList(nullptr);
}

TEST_F(ControlCalls, PowerUnitSetsPostTheUserEvent) {
  const SaHpiCtrlStateT on = Digital(SAHPI_CTRL_STATE_ON);
  ASSERT_EQ(services_.saHpiControlSet(out3_, 4003, 0, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  ASSERT_EQ(services_.saHpiControlSet(0, 4000, 0, SAHPI_CTRL_MODE_AUTO, nullptr), SA_OK);
  ASSERT_EQ(services_.saHpiControlSet(0, 1001, 2, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);  // not the power unit
  EXPECT_EQ(services_.saHpiControlSet(out3_, 4004, 0, SAHPI_CTRL_MODE_MANUAL, &on),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);  // refused: no event
  const auto posted = events_.Take();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].Event.EventType, SAHPI_ET_HPI_SW);
  EXPECT_EQ(posted[0].Event.Source, 0u);
  EXPECT_EQ(posted[0].Event.Severity, SAHPI_INFORMATIONAL);
  EXPECT_EQ(posted[0].Event.EventDataUnion.HpiSwEvent.Type, SAHPI_HPIE_AUDIT);
  EXPECT_EQ(EventRecorder::Text(posted[0].Event), "114: User: out3 set Outlet 3 (on outlet 3) to ON");
  EXPECT_EQ(EventRecorder::Text(posted[1].Event), "114: User: (none) set Inlet relay to Automatic mode");
}

TEST_F(ControlCalls, AnalogStatesInTheUsersUnitsAndAsFloats) {
  // 21.5 °C (215, one decimal) reads 70.7 °F (707) for the Fahrenheit user.
  SaHpiUint32T mode = 9;
  SaHpiCtrlStateT state{};
  ASSERT_EQ(services_.saHpiControlGet(fahr_, 1001, 0, &mode, &state), SA_OK);
  EXPECT_EQ(mode, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_EQ(state.StateUnion.Analog, 707);
  ASSERT_EQ(services_.saHpiControlGet(cel_, 1001, 0, &mode, &state), SA_OK);
  EXPECT_EQ(state.StateUnion.Analog, 215);
  // Writing 707 from that user stores 215.
  setpoint_->State = Analog(0);
  const SaHpiCtrlStateT f707 = Analog(707);
  ASSERT_EQ(services_.saHpiControlSet(fahr_, 1001, 0, SAHPI_CTRL_MODE_MANUAL, &f707), SA_OK);
  EXPECT_EQ(setpoint_->State.StateUnion.Analog, 215);

  // Floats: rounded half away from zero into the fixed-point state.
  struct Case {
    SaHpiCtrlNumT control;
    double value;
    SaHpiCtrlStateAnalogT stored;
  };
  const Case cases[] = {{0, 0.04, 0}, {0, 2.25, 23}, {1, 250.0, 25}, {0, -2.25, -23}};
  for (const Case& c : cases) {
    ASSERT_EQ(services_.ambHpiControlAnalogFloatSet(cel_, 1001, c.control, SAHPI_CTRL_MODE_MANUAL, c.value), SA_OK)
        << c.value;
    EXPECT_EQ((c.control == 0 ? setpoint_ : coarse_)->State.StateUnion.Analog, c.stored) << c.value;
  }
  double value = 0;
  ASSERT_EQ(services_.ambHpiControlAnalogFloatGet(cel_, 1001, 0, &mode, &value), SA_OK);
  EXPECT_DOUBLE_EQ(value, -2.3);
  EXPECT_EQ(services_.ambHpiControlAnalogFloatSet(cel_, 1001, 0, SAHPI_CTRL_MODE_MANUAL, 1e300),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiControlAnalogFloatGet(cel_, 1001, 2, &mode, &value), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiControlAnalogFloatSet(cel_, 1001, 2, SAHPI_CTRL_MODE_MANUAL, 1.0),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiControlAnalogFloatSet(viewer_, 1001, 0, SAHPI_CTRL_MODE_MANUAL, 1.0),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  // Auto mode needs no state; a mode above 1 is refused.
  ASSERT_EQ(services_.ambHpiControlAnalogFloatSet(cel_, 1001, 0, SAHPI_CTRL_MODE_AUTO, 0), SA_OK);
  EXPECT_EQ(setpoint_->Mode, SAHPI_CTRL_MODE_AUTO);
  EXPECT_EQ(services_.ambHpiControlAnalogFloatSet(cel_, 1001, 0, 2, 0), SA_ERR_HPI_INVALID_PARAMS);

  // The range in the user's units: Max 100.0 °C reads 212.0 °F.
  double min = 0, max = 0, def = 0;
  ASSERT_EQ(services_.ambHpiControlAnalogRangeFloatGet(fahr_, 1001, 0, &min, &max, &def), SA_OK);
  EXPECT_DOUBLE_EQ(max, 212.0);
  EXPECT_DOUBLE_EQ(min, 32.0);
  EXPECT_DOUBLE_EQ(def, 68.0);
  ASSERT_EQ(services_.ambHpiControlAnalogRangeFloatGet(cel_, 1001, 0, &min, &max, &def), SA_OK);
  EXPECT_DOUBLE_EQ(max, 100.0);
}

}  // namespace
}  // namespace apitest
