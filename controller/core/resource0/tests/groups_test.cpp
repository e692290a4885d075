// Control and sensor groups against a recording stand-in of the API
// services object.
#include <condition_variable>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "controller/config/config_store.h"
#include "controller/core/resource0/groups.h"
#include "controller/core/device/tests/local_test_subsystem.h"

using namespace devfw;

namespace {

// Records every call; controls and sensors are set up per test.
class RecordingServices : public cAmbGroupServices {
 public:
  // One attempt to set a control. The kind tells which of the two service functions was used:
  // "float" or "set".
  struct Call {
    std::string kind;
    SaHpiSessionIdT session;
    SaHpiResourceIdT resource;
    SaHpiCtrlNumT control;
    double value;
  };

  // A control missing from types is answered as not present. Type queries are not recorded, so the
  // call counts in the tests are counts of set attempts.
  SaErrorT saHpiControlTypeGet(SaHpiSessionIdT, SaHpiResourceIdT rid, SaHpiCtrlNumT num,
                               SaHpiCtrlTypeT* type) override {
    std::lock_guard<std::mutex> g(mutex);
    auto it = types.find({rid, num});
    if (it == types.end()) return SA_ERR_HPI_NOT_PRESENT;
    *type = it->second;
    return SA_OK;
  }
  SaErrorT saHpiControlSet(SaHpiSessionIdT sid, SaHpiResourceIdT rid, SaHpiCtrlNumT num, SaHpiCtrlModeT,
                           const SaHpiCtrlStateT* state) override {
    uint32_t word = 0;
    // Takes the first four bytes of the state union and reads them as signed, so an analog -2 is
    // recorded as -2. A null state, as used with automatic mode, is recorded as 0.
    if (state != nullptr) std::memcpy(&word, &state->StateUnion, sizeof(word));
    // Recorded before the failure is decided, so refused attempts show up in calls too.
    Record({"set", sid, rid, num, static_cast<double>(static_cast<int32_t>(word))});
    return failSet.count({rid, num}) ? SA_ERR_HPI_INVALID_REQUEST : SA_OK;
  }
  SaErrorT ambHpiControlAnalogFloatSet(SaHpiSessionIdT sid, SaHpiResourceIdT rid, SaHpiCtrlNumT num, SaHpiUint32T,
                                       SaHpiFloat64T value) override {
    Record({"float", sid, rid, num, value});
    return failFloat.count({rid, num}) ? SA_ERR_HPI_INVALID_DATA : SA_OK;
  }
  // A sensor without an entry in readings plays the one whose read fails.
  SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT, SaHpiResourceIdT rid, SaHpiSensorNumT num,
                                 SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    std::lock_guard<std::mutex> g(mutex);
    auto it = readings.find({rid, num});
    if (it == readings.end()) return SA_ERR_HPI_NOT_PRESENT;
    *reading = it->second.first;
    *state = it->second.second;
    return SA_OK;
  }

  void Record(const Call& c) {
    std::lock_guard<std::mutex> g(mutex);
    calls.push_back(c);
    changed.notify_all();
  }
  // Waits until `count` calls were made.
  void WaitForCalls(size_t count) {
    std::unique_lock<std::mutex> g(mutex);
    // The condition is tested before the first wait, so calls made earlier count as well.
    changed.wait(g, [&] { return calls.size() >= count; });
  }
  // Returns a copy, so a test can look through it while a worker thread is still adding calls.
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> g(mutex);
    return calls;
  }

  // Guards calls and the lookups in types and readings. The two fail sets are read without it, so
  // fill them before a run starts.
  std::mutex mutex;
  std::condition_variable changed;
  // Keyed by resource id and control number, as are the two fail sets.
  std::map<std::pair<uint32_t, uint32_t>, SaHpiCtrlTypeT> types;
  // Keyed by resource id and sensor number; holds the reading together with its event state.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<SaHpiSensorReadingT, SaHpiEventStateT>> readings;
  std::set<std::pair<uint32_t, uint32_t>> failSet;
  std::set<std::pair<uint32_t, uint32_t>> failFloat;
  std::vector<Call> calls;
};

class GroupsTest : public DevfwTest {
 protected:
  void SetUp() override {
    DevfwTest::SetUp();
    cfg_.Load(dir_);
  }
  cAmbConfig cfg_;
  RecordingServices services_;
};

}  // namespace

// Runs a table of readings through EvaluateSensorGroup, each reading served by a sensor of its
// own, and then checks the state operations on one fixed group.
TEST_F(GroupsTest, AggregatesFollowTheReadingValueRules) {
  cAmbGroupList list(&services_, &cfg_);
  // The text and type are compared only when ok is true; in the failing rows they are fillers.
  struct Case {
    const char* what;
    std::vector<cAmbHpiSensorReadingT> readings;
    uint32_t op;
    bool ok;
    const char* text;
    SaHpiSensorReadingTypeT type;
  };
  auto f = [](double v) { return cAmbHpiSensorReadingT::FromFloat64(v); };
  auto i = [](int64_t v) { return cAmbHpiSensorReadingT::FromInt64(v); };
  // Dispersion: the mean is 40 / 8 = 5, the squared deviations add up to 32, and 32 / 8 = 4.
  // Integer input stays integer, so the average of 1 and 2 is 1, but 1.5 for floats. The square
  // total is 9 + 16 = 25. With no readings, count and state_and still succeed with 0, while total
  // and average fail.
  const Case cases[] = {
      {"dispersion", {f(2), f(4), f(4), f(4), f(5), f(5), f(7), f(9)}, kAmbGroupOpDispersion, true, "4.000000",
       SAHPI_SENSOR_READING_TYPE_FLOAT64},
      {"integer average", {i(1), i(2)}, kAmbGroupOpAverage, true, "1", SAHPI_SENSOR_READING_TYPE_INT64},
      {"float average", {f(1), f(2)}, kAmbGroupOpAverage, true, "1.500000", SAHPI_SENSOR_READING_TYPE_FLOAT64},
      {"minimum", {i(4), i(-2), i(9)}, kAmbGroupOpMinimum, true, "-2", SAHPI_SENSOR_READING_TYPE_INT64},
      {"maximum", {i(4), i(-2), i(9)}, kAmbGroupOpMaximum, true, "9", SAHPI_SENSOR_READING_TYPE_INT64},
      {"square total", {i(3), i(4)}, kAmbGroupOpSquareTotal, true, "25", SAHPI_SENSOR_READING_TYPE_INT64},
      {"empty count", {}, kAmbGroupOpCount, true, "0", SAHPI_SENSOR_READING_TYPE_UINT64},
      {"empty state_and", {}, kAmbGroupOpStateAnd, true, "0", SAHPI_SENSOR_READING_TYPE_INT64},
      {"empty total", {}, kAmbGroupOpTotal, false, "", SAHPI_SENSOR_READING_TYPE_INT64},
      {"empty average", {}, kAmbGroupOpAverage, false, "", SAHPI_SENSOR_READING_TYPE_INT64},
      {"invalid code", {i(1)}, 11, false, "", SAHPI_SENSOR_READING_TYPE_INT64},
  };
  uint32_t rid = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Create returns an existing group unchanged, so each case needs a name of its own to start
    // empty.
    auto g = list.Create(std::string("agg-") + c.what);
    for (const auto& r : c.readings) {
      services_.readings[{rid, 1}] = {r.Reading(), 0};
      // The current member count is the position just past the end, which appends.
      ASSERT_TRUE(g->InsertSensor(static_cast<uint32_t>(g->SensorMembers().size()), rid, 1));
      ++rid;
    }
    cAmbHpiSensorReadingT out;
    EXPECT_EQ(g->EvaluateSensorGroup(&out, c.op, 0), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.ToString(), c.text);
      EXPECT_EQ(out.Type, c.type);
    }
  }
  // State operations over sensors read without error; failing reads are skipped.
  auto g = list.Create("states");
  // The states are 6 and 3: and gives 2, or gives 7, xor gives 5.
  services_.readings[{500, 1}] = {cAmbHpiSensorReadingT::FromInt64(0).Reading(), 0x6};
  services_.readings[{501, 1}] = {cAmbHpiSensorReadingT::FromInt64(0).Reading(), 0x3};
  // Sensor 502 has no reading set up, so its read fails; the results below must come out as if it
  // were not a member.
  for (uint32_t r : {500u, 501u, 502u}) g->InsertSensor(static_cast<uint32_t>(g->SensorMembers().size()), r, 1);
  const std::pair<uint32_t, const char*> states[] = {
      {kAmbGroupOpStateAnd, "2"}, {kAmbGroupOpStateOr, "7"}, {kAmbGroupOpStateXor, "5"}, {kAmbGroupOpStateCount, "2"}};
  for (const auto& [op, text] : states) {
    cAmbHpiSensorReadingT out;
    EXPECT_TRUE(g->EvaluateSensorGroup(&out, op, 0));
    EXPECT_EQ(out.ToString(), text) << op;
  }
  EXPECT_TRUE(LogContains("cHpdlExpression::EvaluateSensor: saHpiSensorReadingGet(502,1) returned -1011"));
}

// Follows one float value through a group with a control that takes floats, one that refuses them,
// a digital one and a member without a resource.
TEST_F(GroupsTest, ValueAssignmentUsesTheCallersSessionAndFallsBack) {
  cAmbGroupList list(&services_, &cfg_);
  auto g = list.Create("controls");
  services_.types[{1, 0}] = SAHPI_CTRL_TYPE_ANALOG;
  services_.types[{2, 0}] = SAHPI_CTRL_TYPE_ANALOG;
  services_.types[{3, 0}] = SAHPI_CTRL_TYPE_DIGITAL;
  services_.failFloat.insert({2, 0});
  for (uint32_t r : {1u, 2u, 3u}) ASSERT_TRUE(g->InsertControl(static_cast<uint32_t>(g->Controls().size()), r, 0, 0));
  // Inserting at position 1 moves controls 2 and 3 back, so the order is 1, unspecified, 2, 3.
  ASSERT_TRUE(g->InsertControl(1, SAHPI_UNSPECIFIED_RESOURCE_ID, 0, 0));
  // Resource and control number alone make a duplicate; the different delay of 500 does not help.
  EXPECT_FALSE(g->InsertControl(0, 3, 0, 500)) << "duplicate pair";
  EXPECT_FALSE(g->InsertControl(9, 4, 0, 0)) << "position past the end";

  SaErrorT err = SA_OK;
  // A reading that was never given a value is refused before any control is touched.
  EXPECT_FALSE(g->AssignToControlGroup(7, cAmbHpiSensorReadingT(), &err));
  EXPECT_EQ(err, SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_TRUE(services_.Calls().empty());

  // The unspecified member makes the whole assignment fail, yet the members after it are still
  // set.
  EXPECT_FALSE(g->AssignToControlGroup(7, cAmbHpiSensorReadingT::FromFloat64(-2.75), &err));
  EXPECT_EQ(err, SA_ERR_HPI_INVALID_STATE) << "the unspecified member";
  const auto calls = services_.Calls();
  // Control 1 takes one call, control 2 takes two (the float set and its fallback), control 3
  // takes one, and the unspecified member none.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, "float");
  EXPECT_EQ(calls[0].value, -2.75);
  EXPECT_EQ(calls[1].kind, "float");
  EXPECT_EQ(calls[2].kind, "set") << "integer fallback after the failed float set";
  // The fallback cuts -2.75 towards zero.
  EXPECT_EQ(calls[2].value, -2);
  EXPECT_EQ(calls[3].kind, "set");
  for (const auto& c : calls) EXPECT_EQ(c.session, 7u) << c.kind << " " << c.resource;
  uint32_t done = 0;
  uint32_t total = 0;
  SaErrorT result = 0;
  ASSERT_TRUE(g->GetAsynchronousProgress(&done, &total, &result));
  // The total counts members, including the one that could not be set.
  EXPECT_EQ(total, 4u);

  auto empty = list.Create("empty");
  EXPECT_FALSE(empty->AssignToControlGroup(0, SAHPI_CTRL_MODE_AUTO, nullptr, &err));
  EXPECT_EQ(err, SA_ERR_HPI_INVALID_STATE);
}

TEST_F(GroupsTest, AsynchronousRunReportsProgressAndCancelEndsThePauseAtOnce) {
  cAmbGroupList list(&services_, &cfg_);
  auto g = list.Create("async");
  for (uint32_t r : {1u, 2u, 3u}) services_.types[{r, 0}] = SAHPI_CTRL_TYPE_DIGITAL;
  ASSERT_TRUE(g->InsertControl(0, 1, 0, 1));
  ASSERT_TRUE(g->InsertControl(1, 2, 0, 1));
  ASSERT_TRUE(g->InsertControl(2, 3, 0, 0));

  SaErrorT err = SA_OK;
  ASSERT_TRUE(g->AssignToControlGroupAsynchronous(5, cAmbHpiSensorReadingT::FromInt64(1), &err));
  // Waits for the worker to end, so the progress read next is the final one.
  g->JoinWorker();
  uint32_t done = 0;
  uint32_t total = 0;
  SaErrorT result = -1;
  ASSERT_TRUE(g->GetAsynchronousProgress(&done, &total, &result));
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(result, SA_OK);
  EXPECT_EQ(services_.Calls().size(), 3u);

  // Member 2 pauses for ten minutes; the run is watched and cancelled there.
  auto slow = list.Create("slow");
  ASSERT_TRUE(slow->InsertControl(0, 1, 0, 0));
  ASSERT_TRUE(slow->InsertControl(1, 2, 0, 600000));
  ASSERT_TRUE(slow->InsertControl(2, 3, 0, 0));
  SaHpiCtrlStateT state{};
  state.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  ASSERT_TRUE(slow->AssignStateToControlGroupAsynchronous(5, SAHPI_CTRL_MODE_MANUAL, &state, &err));
  // The first group made three calls, so the fifth call is that of member 2, and its long pause
  // follows.
  services_.WaitForCalls(5);  // members 1 and 2 are set
  EXPECT_FALSE(slow->AssignStateToControlGroupAsynchronous(5, SAHPI_CTRL_MODE_MANUAL, &state, &err));
  EXPECT_EQ(err, SA_ERR_HPI_INVALID_STATE) << "a second start while running";
  ASSERT_TRUE(slow->GetAsynchronousProgress(&done, &total, &result));
  // Member 2 has been set but is not counted until its pause is over.
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(total, 3u);
  EXPECT_TRUE(slow->CancelAsynchronous());
  slow->JoinWorker();
  ASSERT_TRUE(slow->GetAsynchronousProgress(&done, &total, &result));
  // A cancelled run reports all members as done, so a caller polling for done == total stops. Only
  // the timeout result tells that member 3 was left out.
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(result, SA_ERR_HPI_TIMEOUT);
  EXPECT_EQ(services_.Calls().size(), 5u) << "member 3 is never set";
  EXPECT_FALSE(slow->CancelAsynchronous()) << "nothing runs any more";
  // A new start after the run has ended joins the old worker and runs.
  ASSERT_TRUE(slow->RemoveControlByIndex(1));
  ASSERT_TRUE(slow->AssignStateToControlGroupAsynchronous(5, SAHPI_CTRL_MODE_AUTO, nullptr, &err));
  slow->JoinWorker();
  // Members 1 and 3 remain and add two calls to the five made before.
  EXPECT_EQ(services_.Calls().size(), 7u);
}

// Watches the progress instead of joining the worker, because the point is that done reaches total
// without waiting out the last member's delay.
TEST_F(GroupsTest, ARunEndsWhenItsLastMemberHasSwitched) {
  cAmbGroupList list(&services_, &cfg_);
  auto g = list.Create("last");
  for (uint32_t r : {1u, 2u}) services_.types[{r, 0}] = SAHPI_CTRL_TYPE_DIGITAL;
  ASSERT_TRUE(g->InsertControl(0, 1, 0, 0));
  ASSERT_TRUE(g->InsertControl(1, 2, 0, 600000));  // a delay after the last member is none
  SaHpiCtrlStateT state{};
  state.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  SaErrorT err = SA_OK;
  ASSERT_TRUE(g->AssignStateToControlGroupAsynchronous(5, SAHPI_CTRL_MODE_MANUAL, &state, &err));
  uint32_t done = 0;
  uint32_t total = 0;
  SaErrorT result = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Progress is fetched before done and total are compared, so their starting zeros do not end the
  // loop. The 30 seconds are far below the ten-minute delay, so a run that waited for it would
  // fail the checks below.
  while (g->GetAsynchronousProgress(&done, &total, &result) && done != total &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(result, SA_OK);
  // The next run starts at once.
  EXPECT_TRUE(g->AssignStateToControlGroupAsynchronous(5, SAHPI_CTRL_MODE_MANUAL, &state, &err)) << err;
  // Ends the second run before the list and the services are destroyed.
  g->CancelAsynchronous();
  g->JoinWorker();
}

TEST_F(GroupsTest, SaveLoadAndConcurrentListUse) {
  {
    // This list lives only in the inner block, so the list built later gets its groups from cfg_
    // and not from shared memory.
    cAmbGroupList list(&services_, &cfg_);
    auto a = list.Create("A");
    EXPECT_EQ(list.Create("A"), a) << "existing group returned unchanged";
    a->InsertControl(0, 10, 1, 250);
    a->InsertSensor(0, 11, 2);
    list.Create("B");
    ASSERT_TRUE(list.SaveToConfig());
  }
  std::ifstream in(dir_ + "/groups.cfg");
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(ss.str());
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["Name"], "A");

  // A stored record listing the same control twice keeps one member.
  cfg_.Groups[0].Controls.push_back(cfg_.Groups[0].Controls[0]);
  cAmbGroupList list(&services_, &cfg_);
  // Loads from cfg_ in memory, which now holds the doubled control, and not from the file read
  // above.
  ASSERT_TRUE(list.LoadFromConfig());
  ASSERT_EQ(list.Count(), 2u);
  auto a = list.FindByName("A");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Controls().size(), 1u);
  EXPECT_EQ(a->Controls()[0].DelayMs, 250u);
  bool last = false;
  // The flag marks the last group, so a caller can stop there; an index past the end gives null.
  EXPECT_EQ(list.GetByIndex(1, &last)->Name(), "B");
  EXPECT_TRUE(last);
  EXPECT_EQ(list.GetByIndex(2, &last), nullptr);

  // Several threads create, change, enumerate and delete groups at once.
  std::vector<std::thread> threads;
  // Each thread cycles through five names of its own, so the threads compete for the list but not
  // for the same group, and "A" and "B" are left alone.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&list, t] {
      for (int k = 0; k < 200; ++k) {
        const std::string name = "T" + std::to_string(t) + "-" + std::to_string(k % 5);
        auto g = list.Create(name);
        g->InsertSensor(0, static_cast<uint32_t>(k), 0);
        bool lastOne = false;
        // Other threads may delete groups during the walk, so it runs until null comes back and
        // does not rely on a count taken earlier.
        for (uint32_t i = 0; list.GetByIndex(i, &lastOne); ++i) {
        }
        if (k % 3 == 0) list.Delete(name);
        // Saves at k = 0, 50, 100 and 150 while other threads change the list.
        if (k % 50 == 0) list.SaveToConfig();
      }
    });
  }
  for (auto& th : threads) th.join();
  // Group "A" must have outlived the threads, and it can be deleted only once.
  EXPECT_TRUE(list.Delete("A"));
  EXPECT_FALSE(list.Delete("A"));
}
