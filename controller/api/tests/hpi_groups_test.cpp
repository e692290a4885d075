// Group calls over the real group list; the controls and sensors the groups
// reach are stand-ins of the services' own control and sensor calls.
#include <atomic>
#include <chrono>
#include <thread>

#include "controller/api/tests/api_fixture.h"
#include "controller/core/resource0/groups.h"

namespace apitest {
namespace {

// Runs the group calls of a services object against a real group list, while the controls and
// sensors behind the group members answer with fixed results, so the outcome for given members is
// known in advance. The fixture links both directions: the list is built with the services'
// address, and the services get the list in SetUp. Most steps use session 0, which passes without
// privileges; the last test opens a guest session to be refused. The asynchronous test shares the
// set counter with the group's worker thread and joins that worker before the fixture goes.
class GroupServices : public cAmbHpiGlobal {
 public:
  SaErrorT saHpiControlTypeGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T* type) override {
    *type = SAHPI_CTRL_TYPE_DIGITAL;
    return SA_OK;
  }
  SaErrorT saHpiControlSet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T,
                           const SaHpiCtrlStateT*) override {
    // Atomic because the worker of an asynchronous assignment counts here while the test thread
    // may read the value.
    ++sets;
    return SA_OK;
  }
  SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T sensor, SaHpiSensorReadingT* reading,
                                 SaHpiUint16T* state) override {
    if (reading != nullptr) *reading = SaHpiSensorReadingT{};
    // One bit per sensor number: sensor 1 gives 0x02, sensor 2 gives 0x04, sensor 3 gives 0x08. An
    // OR over a group therefore shows which members were read.
    if (state != nullptr) *state = static_cast<SaHpiUint16T>(1u << sensor);
    return SA_OK;
  }
  SaErrorT saHpiSensorThresholdsSet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T sensor,
                                    const SaHpiSensorThresholdsT*) override {
    // A group of sensors 1 to 3 gets mixed results this way, one success among two refusals.
    return sensor == 2 ? SA_OK : SA_ERR_HPI_INVALID_CMD;
  }
  std::atomic<int> sets{0};
};

class Groups : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    services_.SetGroupList(&list_);
  }
  void TearDown() override {
    // The services hold a plain pointer to the list, and list_ is destroyed before services_, so
    // the link is cut first.
    services_.SetGroupList(nullptr);
    ApiTest::TearDown();
  }
  GroupServices services_;
  // Must stay below services_, whose address it takes.
  cAmbGroupList list_{&services_};
  SaHpiTextBufferT name_ = Text("Rack A");
};

TEST_F(Groups, MembersAreKeptInOrderAndSaved) {
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &name_), SA_OK);
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &name_), SA_OK);  // no second group
  SaHpiTextBufferT other = Text("Rack B");
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &other), SA_OK);
  SaHpiUint32T next = 0;
  SaHpiTextBufferT got{};
  // Index 0 answers with 1 as the next index, index 1 with the end mark 0xFFFFFFFF. Had the
  // repeated create made a second "Rack A", index 2 would exist.
  ASSERT_EQ(services_.ambHpiGroupGet(0, 0, &next, &got), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(got), "Rack A");
  EXPECT_EQ(next, 1u);
  ASSERT_EQ(services_.ambHpiGroupGet(0, 1, &next, &got), SA_OK);
  EXPECT_EQ(next, 0xFFFFFFFFu);
  EXPECT_EQ(services_.ambHpiGroupGet(0, 2, &next, &got), SA_ERR_HPI_NOT_PRESENT);

  ASSERT_EQ(services_.ambHpiGroupSensorAdd(0, &name_, 1001, 1), SA_OK);
  ASSERT_EQ(services_.ambHpiGroupSensorInsert(0, &name_, 1, 1001, 3), SA_OK);  // at the count: appends
  // The order grows from {1} to {1, 3} and, with this insert at the front, to {2, 1, 3}.
  ASSERT_EQ(services_.ambHpiGroupSensorInsert(0, &name_, 0, 1001, 2), SA_OK);
  // With three members, index 3 would still append; 4 would leave a gap.
  EXPECT_EQ(services_.ambHpiGroupSensorInsert(0, &name_, 4, 1001, 4), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiGroupSensorAdd(0, &name_, 1001, 3), SA_ERR_HPI_DUPLICATE);
  ASSERT_EQ(services_.ambHpiGroupControlAdd(0, &name_, 4002, 100, 0), SA_OK);
  // The differing last argument does not make it another member: resource and control number
  // decide.
  EXPECT_EQ(services_.ambHpiGroupControlAdd(0, &name_, 4002, 100, 50), SA_ERR_HPI_DUPLICATE);

  std::vector<SaHpiUint32T> sensors;
  SaHpiUint32T index = 0;
  // The same variable goes in as the index and comes back as the next one. A failed call leaves
  // the test through the ASSERT, so the loop cannot spin on an unchanged index.
  while (index != 0xFFFFFFFFu) {
    SaHpiUint32T rid = 0, num = 0;
    ASSERT_EQ(services_.ambHpiGroupSensorGet(0, &name_, index, &index, &rid, &num), SA_OK);
    sensors.push_back(num);
  }
  EXPECT_EQ(sensors, (std::vector<SaHpiUint32T>{2, 1, 3}));

  // No save was asked for: the file must already hold what the calls changed.
  std::ifstream in(dir_ + "/groups.cfg");
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("Rack B"), std::string::npos);
  EXPECT_NE(saved.find("4002"), std::string::npos);

  EXPECT_EQ(services_.ambHpiGroupSensorDeleteByIndex(0, &name_, 3), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(services_.ambHpiGroupSensorDelete(0, &name_, 1001, 2), SA_OK);
  ASSERT_EQ(services_.ambHpiGroupDelete(0, &other), SA_OK);
  EXPECT_EQ(services_.ambHpiGroupDelete(0, &other), SA_ERR_HPI_NOT_PRESENT);

  // How a group is named and found.
  SaHpiTextBufferT binary = name_;
  // The bytes still read "Rack A"; the data type alone gets the name refused.
  binary.DataType = SAHPI_TL_TYPE_BINARY;
  SaHpiTextBufferT unknown = Text("Rack Z");
  EXPECT_EQ(services_.ambHpiGroupSensorAdd(0, &binary, 1001, 9), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiGroupSensorAdd(0, &unknown, 1001, 9), SA_ERR_HPI_NOT_PRESENT);
  // Three sensors less the deleted one; the refused adds left nothing behind.
  EXPECT_EQ(services_.FindGroupByName("Rack A")->SensorMembers().size(), 2u);
  services_.SetGroupList(nullptr);
  EXPECT_EQ(services_.ambHpiGroupSensorAdd(0, &name_, 1001, 9), SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(services_.FindGroupByName("Rack A"), nullptr);
}

TEST_F(Groups, AsynchronousAssignmentCanBeCancelled) {
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &name_), SA_OK);
  SaHpiCtrlStateT on{};
  on.Type = SAHPI_CTRL_TYPE_DIGITAL;
  on.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  // Nothing to set yet; nothing running to cancel.
  EXPECT_EQ(services_.ambHpiGroupControlStateAssignAsynchronous(0, &name_, SAHPI_CTRL_MODE_MANUAL, &on),
            SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(services_.ambHpiGroupControlCancelAsynchronous(0, &name_), SA_ERR_HPI_INVALID_STATE);
  for (SaHpiUint32T outlet = 1; outlet <= 3; ++outlet) {
    ASSERT_EQ(services_.ambHpiGroupControlAdd(0, &name_, 4002, outlet * 100, 1000), SA_OK);
  }
  EXPECT_EQ(services_.ambHpiGroupControlStateAssign(0, &name_, SAHPI_CTRL_MODE_MANUAL, nullptr),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiGroupControlStateAssign(0, &name_, 2, &on), SA_ERR_HPI_INVALID_PARAMS);

  ASSERT_EQ(services_.ambHpiGroupControlStateAssignAsynchronous(0, &name_, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  // One assignment at a time for a group: the first is still running.
  EXPECT_EQ(services_.ambHpiGroupControlStateAssignAsynchronous(0, &name_, SAHPI_CTRL_MODE_MANUAL, &on),
            SA_ERR_HPI_INVALID_STATE);
  ASSERT_EQ(services_.ambHpiGroupControlCancelAsynchronous(0, &name_), SA_OK);

  // Unequal start values, so that done == total can only come from the call.
  SaHpiUint32T done = 0, total = 1;
  SaHpiInt32T result = 0;
  // Cancelling does not promise that the worker has ended, so the progress is polled, with a limit
  // against hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_EQ(services_.ambHpiGroupControlGetProgressAsynchronous(0, &name_, &done, &total, &result), SA_OK);
    if (done == total) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  // After a cancel the progress still reaches 3 of 3 although fewer controls were set. Equal
  // numbers mean finished; only the result tells that it was cut short.
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(result, SA_ERR_HPI_TIMEOUT);
  EXPECT_LT(services_.sets.load(), 3);  // stopped before the last control
  EXPECT_EQ(services_.ambHpiGroupControlCancelAsynchronous(0, &name_), SA_ERR_HPI_INVALID_STATE);
  SaHpiUint32T* none = nullptr;
  EXPECT_EQ(services_.ambHpiGroupControlGetProgressAsynchronous(0, &name_, none, &total, &result),
            SA_ERR_HPI_INVALID_PARAMS);
  // The worker works on the fixture's objects, so its thread has to end before they are destroyed.
  list_.FindByName("Rack A")->JoinWorker();
}

TEST_F(Groups, SensorAggregatesThresholdsAndOutletTest) {
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &name_), SA_OK);
  SaHpiSensorThresholdsT thresholds{};
  EXPECT_EQ(services_.ambHpiGroupSensorThresholdsSet(0, &name_, &thresholds), SA_ERR_HPI_NOT_PRESENT);
  // Starts at 1 so that the 0 below must have been written by the call.
  SaHpiUint8T outlets = 1;
  ASSERT_EQ(services_.ambHpiIsOutletGroup(0, &name_, &outlets), SA_OK);
  EXPECT_EQ(outlets, 0);

  for (SaHpiUint32T sensor = 1; sensor <= 3; ++sensor) {
    ASSERT_EQ(services_.ambHpiGroupSensorAdd(0, &name_, 1001, sensor), SA_OK);
  }
  // Only sensor 2 takes the thresholds: enough.
  EXPECT_EQ(services_.ambHpiGroupSensorThresholdsSet(0, &name_, &thresholds), SA_OK);

  SaHpiUint16T state = 0;
  ASSERT_EQ(services_.ambHpiGroupSensorReadingAggregateGet(0, &name_, kAmbGroupOpStateOr, nullptr, &state), SA_OK);
  // 0x02 | 0x04 | 0x08, the bits of sensors 1 to 3.
  EXPECT_EQ(state, 0x0E);
  // The null reading was fine for the OR of states but is refused for a minimum. An unknown
  // operation gets a different error, INVALID_DATA.
  EXPECT_EQ(services_.ambHpiGroupSensorReadingAggregateGet(0, &name_, kAmbGroupOpMinimum, nullptr, &state),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambHpiGroupSensorReadingAggregateGet(0, &name_, 11, nullptr, &state), SA_ERR_HPI_INVALID_DATA);

  // A control outside the outlet resources makes it no outlet group.
  ASSERT_EQ(services_.ambHpiGroupControlAdd(0, &name_, 1001, 100, 0), SA_OK);
  ASSERT_EQ(services_.ambHpiIsOutletGroup(0, &name_, &outlets), SA_OK);
  EXPECT_EQ(outlets, 0);
  // The answer was 0 for the empty group too; the log line, written once, shows that this time the
  // control was the reason.
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ambHpiIsOutletGroup: Not an outlet control\n"), 1);
}

TEST_F(Groups, GroupCallsNeedTheirPrivileges) {
  ASSERT_EQ(services_.ambHpiGroupCreate(0, &name_), SA_OK);
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(Open(services_, Peer(1234, 1234), "guest", &sid), SA_OK);  // default masks only
  SaHpiTextBufferT other = Text("Rack B");
  EXPECT_EQ(services_.ambHpiGroupCreate(sid, &other), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.ambHpiGroupControlAdd(sid, &name_, 4002, 100, 0), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  SaHpiUint32T next = 0;
  SaHpiTextBufferT got{};
  EXPECT_EQ(services_.ambHpiGroupGet(sid, 0, &next, &got), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  // Nothing is running, which would give INVALID_STATE, so the privilege is checked before the
  // state.
  EXPECT_EQ(services_.ambHpiGroupControlCancelAsynchronous(sid, &name_), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(list_.Count(), 1u);
}

}  // namespace
}  // namespace apitest
