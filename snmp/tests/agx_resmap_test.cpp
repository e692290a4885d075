// The resource map, the index builder, the maker's devices, the control
// states and the event thread against a recording stand-in of the
// controller.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/amb_client.h"
#include "snmp/agx_devices.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_workers.h"
#include "snmp/tests/agx_variable.h"
#include "snmp/tests/fake_hpi.h"
#include "snmp/tests/model_rows.h"

namespace snmptest {
namespace {

using Vector = std::vector<uint32_t>;
using Clock = std::chrono::steady_clock;

// Every row of a model (its index values without the column), in walk order.
std::vector<Vector> Rows(const AgxTableIndex& model) {
  std::vector<Vector> rows;
  for (const Vector& v : WalkColumn1(model)) rows.push_back(Vector(v.begin() + 1, v.end()));
  return rows;
}

class Resmap : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lock = hpi_.Lock();
    auto& r = hpi_.resources;
    r[0] = {};
    r[1000].sensors = {0, 3};
    r[2100].product_name = "QHV30 heat exchanger";
    r[2100].sensors = {1, 2};
    r[2100].controls = {{1, {SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)}},
                        {2, {SAHPI_CTRL_MODE_MANUAL, Analog(20)}},
                        {3, {SAHPI_CTRL_MODE_AUTO, Analog(40)}},
                        {4, {SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_OFF)}}};
    r[2101].inventory = false;  // counts as the maker's
    r[2200].product_name = "Other cooler";
    r[3000].controls = {{0, {}}, {7, {}}};
    r[3100].product_name = "QHV outside the device range";
    r[3100].sensors = {1};
    r[3200].capabilities = 0;  // left out
    r[3200].sensors = {4};
  }
  void TearDown() override {
    hpi_.Release();
    AgxWorkersIdle(Clock::now() + std::chrono::seconds(10));
  }
  static SaHpiSessionIdT Session() {
    SaHpiSessionIdT s = 0;
    EXPECT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
    return s;
  }
  static SaHpiCtrlStateT State(uint32_t resource, uint32_t control) {
    SaHpiCtrlStateT s{};
    EXPECT_EQ(AgxResmapGetControlState(0, resource, control, &s), SA_OK);
    return s;
  }
  static bool Idle() { return AgxWorkersIdle(Clock::now() + std::chrono::seconds(10)); }

  amb::testsupport::TempRoot root_{"agxmap"};
  FakeHpi hpi_{root_.path()};
};

TEST_F(Resmap, BuilderFillsTheModelsFromTheMap) {
  AgxResmapFill();
  AgxBuildTableIndexes();
  // Resource 3200 has no capabilities: in no list and no table.
  EXPECT_EQ(AgxResmapResourceCount(), 7u);
  EXPECT_EQ(AgxResmapDeviceCount(), 2u);
  EXPECT_EQ(Rows(g_AgxQhvConfigTable.index), (std::vector<Vector>{{2100}, {2101}}));
  // A device without sensors keeps its key; the walk steps into it with the
  // first number of the list it carried from (a row its accessors refuse).
  EXPECT_EQ(Rows(g_AgxQhvSensorTable.index), (std::vector<Vector>{{2100, 1}, {2100, 2}, {2101, 1}}));
  // Resource 0 is left out of the resource tables; sensor and control 0 are 65536.
  EXPECT_EQ(Rows(g_AgxExternalSensorTable.index),
            (std::vector<Vector>{{1000, 3}, {1000, kAgxIndexZero}, {2100, 1}, {2100, 2}, {3100, 1}}));
  EXPECT_EQ(Rows(g_AgxCommonMeasurementsTable.index), Rows(g_AgxExternalSensorTable.index));
  EXPECT_EQ(Rows(g_AgxControlsTable.index),
            (std::vector<Vector>{{2100, 1}, {2100, 2}, {2100, 3}, {2100, 4}, {3000, 7}, {3000, kAgxIndexZero}}));
  EXPECT_EQ(Rows(g_AgxControlSensorTable.index), Rows(g_AgxControlsTable.index));
  // Resource 0 without sensors still has the row of its sensor 0.
  EXPECT_EQ(Rows(g_AgxManagedSensorTable.index), (std::vector<Vector>{{kAgxIndexZero}}));
  EXPECT_EQ(Rows(g_AgxSensorLogTable.index).size(), 16u);
  EXPECT_EQ(Rows(g_AgxNetworkTable.index).size(), 5u);  // no adapters counted yet
  EXPECT_EQ(Rows(g_AgxReachabilityTable.index).size(), 16u);
  EXPECT_EQ(Rows(g_AgxPlugsTable.index), (std::vector<Vector>{{1}, {2}}));
  EXPECT_EQ(Rows(g_AgxPhasesTable.index), (std::vector<Vector>{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(Rows(g_AgxOutletsTable.index).size(), 8u);
  EXPECT_EQ(AgxIpduCurrent().outlets, 8u);
  // A control's state comes with the map.
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 20);
  EXPECT_EQ(AgxResmapGetControlState(0, 3200, 4, nullptr), SA_ERR_HPI_NOT_PRESENT);

  // Resource events change one resource at a time.
  {
    auto lock = hpi_.Lock();
    hpi_.resources[2100].sensors = {1, 2, 9};
  }
  const SaHpiSessionIdT s = Session();
  AgxResmapUpdateResource(s, 2100);
  AgxResmapRemoveResource(1000);
  AgxBuildTableIndexes();
  EXPECT_EQ(AgxResmapResourceCount(), 6u);
  EXPECT_EQ(Rows(g_AgxExternalSensorTable.index), (std::vector<Vector>{{2100, 1}, {2100, 2}, {2100, 9}, {3100, 1}}));
  EXPECT_EQ(Rows(g_AgxQhvConfigTable.index), (std::vector<Vector>{{2100}, {2101}}));
}

TEST_F(Resmap, MakerDevicesAndTheirNumbers) {
  {
    auto lock = hpi_.Lock();
    auto& zizaz = hpi_.resources[2300];
    zizaz.product_name = "Zizaz ZX-7";
    zizaz.controls = {{1, {SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_OFF)}},
                      {2, {SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)}},
                      {4, {SAHPI_CTRL_MODE_MANUAL, Analog(22)}},
                      {11, {SAHPI_CTRL_MODE_MANUAL, Analog(55)}}};
    zizaz.reading.IsSupported = SAHPI_TRUE;
    zizaz.reading.Type = SAHPI_SENSOR_READING_TYPE_UINT64;
    zizaz.reading.Value.SensorUint64 = 0x100000005ull;
    hpi_.resources[2400].product_name = "Valtrop Glacivex";
    hpi_.resources[2500].product_name = "KRN-2";
    hpi_.resources[2600].product_name = "Zizaz";
    hpi_.resources[2100].asset_tag = "3:17";
    hpi_.resources[2101].asset_tag = "317";
    hpi_.resources[2200].asset_tag = "x:5";
  }
  const SaHpiSessionIdT s = Session();
  struct Case {
    uint32_t resource;
    bool maker, brand;
  };
  const Case cases[] = {{2100, true, false}, {2101, true, true},  {2200, false, false}, {2300, true, true},
                        {2400, true, true},  {2500, true, false}, {3100, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(AgxIsMakerDevice(s, c.resource), c.maker) << c.resource;
    EXPECT_EQ(AgxIsBrandDevice(s, c.resource), c.brand) << c.resource;
  }
  uint32_t ids[2] = {};
  uint32_t count = 0;
  ASSERT_EQ(AgxMakerDeviceList(s, 2, ids, &count), SA_OK);
  EXPECT_EQ(count, 6u);  // 2100, 2101, 2300, 2400, 2500, 2600; never 3100
  EXPECT_EQ(ids[0], 2100u);
  EXPECT_EQ(ids[1], 2101u);
  EXPECT_EQ(AgxMakerDeviceList(s, 2, nullptr, &count), SA_ERR_HPI_INVALID_PARAMS);

  // A brand's device answers with its own numbers.
  bool on = true;
  ASSERT_EQ(AgxDevDigital1Get(s, 2300, &on), SA_OK);
  EXPECT_FALSE(on);
  ASSERT_EQ(AgxDevDigitalCGet(s, 2300, &on), SA_OK);  // control 2
  EXPECT_TRUE(on);
  int32_t value = 0;
  ASSERT_EQ(AgxDevAnalogAGet(s, 2300, &value), SA_OK);  // control 4
  EXPECT_EQ(value, 22);
  ASSERT_EQ(AgxDevAnalogBGet(s, 2300, &value), SA_OK);  // control 11
  EXPECT_EQ(value, 55);
  uint32_t reading = 0;
  ASSERT_EQ(AgxDevSensorValueGet(s, 2300, &reading), SA_OK);  // sensor 11, low 32 bits
  EXPECT_EQ(reading, 5u);
  EXPECT_EQ(hpi_.Count("saHpiSensorReadingGet 2300 11"), 1u);
  ASSERT_EQ(AgxDevAnalogASet(s, 2300, 35), SA_OK);
  ASSERT_EQ(AgxDevDigitalCOff(s, 2300), SA_OK);
  EXPECT_EQ(hpi_.Calls("saHpiControlSet"),
            (std::vector<std::string>{"saHpiControlSet 2300 4 1 35", "saHpiControlSet 2300 2 1 0"}));
  // The heat exchanger's family: controls 2, 3, 4 and sensor 1.
  ASSERT_EQ(AgxDevAnalogBGet(s, 2100, &value), SA_OK);
  EXPECT_EQ(value, 40);
  ASSERT_EQ(AgxDevDigitalCGet(s, 2100, &on), SA_OK);
  EXPECT_FALSE(on);
  EXPECT_EQ(AgxDevAnalogAGet(s, 2100, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // A control of another type than the operation's, a reading of another type.
  {
    auto lock = hpi_.Lock();
    hpi_.resources[2100].controls[2].state = Digital(SAHPI_CTRL_STATE_ON);
  }
  EXPECT_EQ(AgxDevAnalogAGet(s, 2100, &value), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(AgxDevSensorValueGet(s, 2100, &reading), SA_ERR_HPI_INVALID_DATA);  // not an unsigned reading

  // Out-of-range analog values are refused before any call.
  const size_t calls = hpi_.Calls().size();
  EXPECT_EQ(AgxDevAnalogASet(s, 2300, 14), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(AgxDevAnalogASet(s, 2300, 36), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(AgxDevAnalogBSet(s, 2300, 29), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(AgxDevAnalogBSet(s, 2300, 101), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(hpi_.Calls().size(), calls);

  // The bus position is the asset tag "A:B".
  uint8_t a = 0, b = 0;
  ASSERT_EQ(AgxDevBusPositionGet(s, 2100, &a, &b), SA_OK);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 17);
  EXPECT_EQ(AgxDevBusPositionGet(s, 2101, &a, &b), SA_ERR_HPI_NOT_PRESENT);  // no inventory
  {
    auto lock = hpi_.Lock();
    hpi_.resources[2101].inventory = true;
  }
  EXPECT_EQ(AgxDevBusPositionGet(s, 2101, &a, &b), SA_ERR_HPI_INVALID_DATA);  // "317": no colon
  EXPECT_EQ(AgxDevBusPositionGet(s, 2200, &a, &b), SA_ERR_HPI_INVALID_DATA);  // "x:5"
}

// The device columns wait for the field bus when they ask the controller:
// a request answers the controls and inventory the map holds, and a SET of
// a control is what the next GET answers.
TEST_F(Resmap, DeviceColumnsAnswerWhatTheMapHolds) {
  AgxResmapFill();
  const auto columns = AgxQhvConfigColumns();
  const auto get = [&](size_t column) {
    AgxVariable v;
    const int rc = v.Run(MODE_GET, columns[column - 1], {static_cast<uint32_t>(column), 2100}, Session());
    return rc == SNMP_ERR_NOERROR ? v.Answer() : "error " + std::to_string(rc);
  };
  // A control read from the controller would not come back while the
  // test runs (a refresh behind may start, and waits harmlessly); the
  // inventory is not read again.
  {
    auto lock = hpi_.Lock();
    hpi_.hold_control_reads = true;
  }
  const auto deviceReads = [&] { return hpi_.Calls("saHpiIdr").size(); };
  const size_t reads = deviceReads();
  const std::pair<size_t, std::string> answers[] = {
      {2, "INTEGER: 1"},   // control 1 on
      {4, "INTEGER: 20"},  // control 2
      {5, "INTEGER: 40"},  // control 3
      {6, "INTEGER: 2"},   // control 4 off
      {8, "STRING: \"QHV30 heat exchanger\""},
  };
  for (const auto& [column, answer] : answers) EXPECT_EQ(get(column), answer) << column;
  EXPECT_EQ(deviceReads(), reads);
  AgxVariable set;
  set.Set(ASN_INTEGER, 25L);
  ASSERT_EQ(set.SetAll(columns[3], {4, 2100}, Session()), SNMP_ERR_NOERROR);
  EXPECT_EQ(hpi_.Calls("saHpiControlSet"), (std::vector<std::string>{"saHpiControlSet 2100 2 1 25"}));
  EXPECT_EQ(get(4), "INTEGER: 25");
}

// A walk asks the states of many controls: their reads share the agent's
// few workers and the workers' sessions, however long the controller takes.
TEST_F(Resmap, ControlReadsShareTheWorkersAndTheirSessions) {
  {
    auto lock = hpi_.Lock();
    for (SaHpiResourceIdT r = 5000; r < 5200; ++r)
      hpi_.resources[r].controls = {{1, {SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)}}};
  }
  AgxResmapFill();
  const size_t threads = Threads();
  const size_t opened = hpi_.Count("saHpiSessionOpen");
  {
    auto lock = hpi_.Lock();
    hpi_.hold_control_reads = true;
  }
  for (uint32_t r = 5000; r < 5200; ++r) EXPECT_EQ(State(r, 1).StateUnion.Digital, SAHPI_CTRL_STATE_ON);
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return hpi_.Count("saHpiControlGet 5") > 200; }));
  EXPECT_LE(Threads(), threads + kAgxWorkers);
  hpi_.Release();
  ASSERT_TRUE(Idle());
  EXPECT_LE(hpi_.Count("saHpiSessionOpen"), opened + kAgxWorkers);
  // Each control read once with the map, and once behind the request.
  for (uint32_t r = 5000; r < 5200; ++r) EXPECT_EQ(hpi_.Count("saHpiControlGet " + std::to_string(r) + " 1"), 2u) << r;
}

TEST_F(Resmap, ControlStatesAnswerAtOnceAndRefreshBehind) {
  AgxResmapFill();
  {
    auto lock = hpi_.Lock();
    hpi_.resources[2100].controls[2].state = Analog(25);  // changed in the controller
    hpi_.hold_control_reads = true;
  }
  const size_t before = hpi_.Count("saHpiControlGet 2100 2");
  // Two reads in quick succession: both answer the known state, one read starts.
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 20);
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 20);
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return hpi_.Count("saHpiControlGet 2100 2") == before + 1; }));
  hpi_.Release();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(hpi_.Count("saHpiControlGet 2100 2"), before + 1);
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 25);
  ASSERT_TRUE(Idle());

  // A set answers at once; a read meanwhile sees the new state.
  const SaHpiCtrlStateT thirty = Analog(30);
  ASSERT_EQ(AgxResmapSetControlState(0, 2100, 2, &thirty), SA_OK);
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 30);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(hpi_.Calls("saHpiControlSet"), (std::vector<std::string>{"saHpiControlSet 2100 2 1 30"}));
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 30);
  ASSERT_TRUE(Idle());

  // A set the controller refuses: the next read answers the state before it.
  {
    auto lock = hpi_.Lock();
    hpi_.resources[2100].controls[2].set_result = SA_ERR_HPI_INVALID_PARAMS;
  }
  const SaHpiCtrlStateT fortyfive = Analog(45);
  ASSERT_EQ(AgxResmapSetControlState(0, 2100, 2, &fortyfive), SA_OK);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 30);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(AgxResmapSetControlStateSync(Session(), 2100, 2, SAHPI_CTRL_MODE_MANUAL, fortyfive, true),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(State(2100, 2).StateUnion.Analog, 30);
  EXPECT_EQ(AgxResmapSetControlStateSync(Session(), 2100, 99, SAHPI_CTRL_MODE_MANUAL, fortyfive, true),
            SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(AgxResmapSetControlState(0, 2100, 99, &fortyfive), SA_ERR_HPI_NOT_PRESENT);
}

// The counts are read under the map's lock while the map is rebuilt (the
// ThreadSanitizer build checks it).
TEST_F(Resmap, CountsWhileTheMapIsRebuilt) {
  std::atomic<bool> done{false};
  std::thread rebuilds([&] {
    for (int i = 0; i < 5; ++i) AgxResmapFill();
    done = true;
  });
  size_t seen = 0;
  while (!done) seen = std::max(seen, AgxResmapResourceCount() + AgxResmapDeviceCount());
  rebuilds.join();
  EXPECT_LE(seen, 9u);
  EXPECT_EQ(AgxResmapResourceCount(), 7u);
}

TEST_F(Resmap, EventThreadFollowsTheControllerAcrossARestart) {
  AgxStartEventThread();
  // The first subscription rebuilds everything.
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return hpi_.Count("saHpiRptEntryGet 0") == 1; }));
  // Then the models, the network table's with the adapters counted.
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return Rows(g_AgxNetworkTable.index) == std::vector<Vector>{{1}, {2}}; }));
  EXPECT_EQ(AgxNetworkAdapterCount(), 2u);
  // Waits that end without an event are no failure: one subscription.
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return hpi_.Count("saHpiEventGet") >= 3; }));
  EXPECT_EQ(hpi_.Count("saHpiSubscribe"), 1u);

  // A resource event changes that resource.
  {
    auto lock = hpi_.Lock();
    hpi_.resources[1500].sensors = {1};
    SaHpiEventT added{};
    added.Source = 1500;
    added.EventType = SAHPI_ET_RESOURCE;
    added.EventDataUnion.ResourceEvent.ResourceEventType = SAHPI_RESE_RESOURCE_ADDED;
    hpi_.events.push_back(added);
  }
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return AgxResmapResourceCount() == 8; }));
  EXPECT_EQ(hpi_.Count("saHpiRptEntryGet 0"), 1u);

  // The controller restarted: the session is gone, and so are resources
  // that sent no event. The new session rebuilds the whole map.
  {
    auto lock = hpi_.Lock();
    hpi_.resources.erase(1000);
    hpi_.resources.erase(1500);
    hpi_.event_results.push_back(SA_ERR_HPI_INVALID_SESSION);
  }
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return hpi_.Count("saHpiRptEntryGet 0") == 2; }));
  ASSERT_TRUE(FakeHpi::WaitFor([&] { return AgxResmapResourceCount() == 6; }));
  EXPECT_EQ(hpi_.Count("saHpiSubscribe"), 2u);
  AgxStopEventThread();
  EXPECT_EQ(hpi_.Count("saHpiUnsubscribe"), hpi_.Count("saHpiSubscribe") + 1);  // the stop's own
}

}  // namespace
}  // namespace snmptest
