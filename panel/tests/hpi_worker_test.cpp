// The event thread against a controller model: what each kind of event
// does to the cache, the software events passed on, the first
// synchronisation that fails, and the stops. The cache is process-wide:
// every test runs in a process of its own (as CTest runs them).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "panel/data/hpi_tracker.h"
#include "panel/data/hpi_worker.h"
#include "panel/tests/panel_fake_model.h"

namespace panel_test {
namespace {

using Nums = QList<SaHpiUint32T>;
using Ids = QList<SaHpiResourceIdT>;

class HpiWorkerTest : public FakeModelTest {
 protected:
  // Starts the event thread; its software events are recorded.
  void Start() {
    tracker_ = std::make_unique<HpiTracker>();
    QObject::connect(HpiTracker::worker(), &HpiWorker::softwareEvent, [this](const QString& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      texts_.push_back(text.toStdString());
    });
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  // Posts the events and waits until the event thread has taken them all.
  void Apply(std::initializer_list<SaHpiEventT> events) {
    for (const SaHpiEventT& e : events) model_.Post(e);
    ASSERT_TRUE(model_.WaitEventsTaken()) << log_.Text();
  }

  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::unique_ptr<HpiTracker> tracker_;
};

TEST_F(HpiWorkerTest, AppliesResourceEventsAndPassesSoftwareEventsOn) {
  model_.SetResources({
      {1000, {SAHPI_CAPABILITY_SENSOR, "Sensor Module", {SensorRdr(1), SensorRdr(2)}}},
      {4003, {SAHPI_CAPABILITY_SENSOR, "OutletModule2", {SensorRdr(910), ControlRdr(900)}}},
  });
  Start();
  ASSERT_TRUE(WaitFor([] { return HpiTracker::isSynchronized(); })) << log_.Text();
  ASSERT_TRUE(model_.WaitEventsTaken());
  EXPECT_EQ(model_.Count(kSubscribe), 1);
  EXPECT_EQ(HpiTracker::getResource(4003)->getSensorNums(), Nums());

  // "Added" and "updated" both fetch the resource with all its RDRs.
  Apply({FakeHpiModel::ResourceEvent(4003, SAHPI_RESE_RESOURCE_ADDED)});
  EXPECT_EQ(HpiTracker::getResource(4003)->getSensorNums(), Nums({910}));
  EXPECT_EQ(HpiTracker::getResource(4003)->getControlNums(), Nums({900}));
  model_.SetResources({
      {1000, {SAHPI_CAPABILITY_SENSOR, "Sensor Module", {SensorRdr(1)}}},
      {4003, {SAHPI_CAPABILITY_SENSOR, "OutletModule2", {SensorRdr(910), SensorRdr(911), ControlRdr(900)}}},
  });
  Apply({FakeHpiModel::ResourceEvent(1000, SAHPI_RESE_RESOURCE_UPDATED),
         FakeHpiModel::ResourceEvent(4003, SAHPI_RESE_RESOURCE_UPDATED)});
  EXPECT_EQ(HpiTracker::getResource(1000)->getSensorNums(), Nums({1}));
  EXPECT_EQ(HpiTracker::getResource(4003)->getSensorNums(), Nums({910, 911}));

  Apply({FakeHpiModel::ResourceEvent(1000, SAHPI_RESE_RESOURCE_REMOVED),
         FakeHpiModel::ResourceEvent(555, SAHPI_RESE_RESOURCE_REMOVED),
         FakeHpiModel::ResourceEvent(4003, SAHPI_RESE_RESOURCE_FAILURE)});
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({4003}));
  for (const char* line : {"resource added event: rid = 4003", "resource updated event: rid = 1000",
                           "resource removed event: rid = 1000", "resource removed event: rid = 555",
                           "unsupported resource event: 4003"}) {
    EXPECT_EQ(log_.CountEnding(line), 1) << line << "\n" << log_.Text();
  }
  EXPECT_EQ(log_.CountEnding("resource not found"), 1);
  EXPECT_EQ(log_.CountEnding("new resource event"), 6);

  SaHpiEventT sensorEvent{};
  sensorEvent.EventType = SAHPI_ET_SENSOR;
  const int syncs = log_.CountEnding("synchronizong all resources/sensors...");
  Apply({FakeHpiModel::SoftwareEvent("global parameters changed"), FakeHpiModel::SoftwareEvent(""),
         FakeHpiModel::SoftwareEvent("115: User: root changed name for outlet 12 to \"Pump\""),
         FakeHpiModel::SoftwareEvent("9: global parameters changed by root"), sensorEvent,
         FakeHpiModel::SoftwareEvent("Global parameters changed")});
  EXPECT_EQ(log_.CountEnding("synchronizong all resources/sensors..."), syncs + 2);
  EXPECT_EQ(log_.CountEnding("unsupported event type: 2"), 1);
  EXPECT_EQ(log_.CountEnding("event data: \"global parameters changed\""), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"", "115: User: root changed name for outlet 12 to \"Pump\"",
                                                "Global parameters changed"}));

  // A regular exit: the destructor closes the worker's session, which ends
  // its wait for events.
  tracker_.reset();
  EXPECT_FALSE(HpiTracker::isRunning());
  EXPECT_EQ(log_.CountEnding("HPI[\"HpiWorker\"]: INVALID SESSION, DISCONNECTING!"), 1) << log_.Text();
  EXPECT_EQ(log_.CountEnding("error while getting events, connection lost???"), 1);
  EXPECT_EQ(log_.CountEnding("HpiTracker: EXITING!"), 1);
}

// A failed first synchronisation ends the thread before it subscribes.
TEST_F(HpiWorkerTest, FailedFirstSynchronisationEndsTheThread) {
  model_.SetResources({{1000, {SAHPI_CAPABILITY_SENSOR, "Sensor Module", {SensorRdr(1)}}}});
  model_.Fail(kRptEntryGet, SA_ERR_HPI_INVALID_SESSION);
  Start();
  ASSERT_TRUE(WaitFor([] { return !HpiTracker::isRunning(); })) << log_.Text();
  EXPECT_EQ(log_.CountEnding("failed to synchronize resources"), 1);
  EXPECT_EQ(log_.CountEnding("HpiTracker: EXITING!"), 1);
  EXPECT_EQ(model_.Count(kSubscribe), 0);
  EXPECT_FALSE(HpiTracker::isSynchronized());
}

// A stop before the worker has connected: it ends as soon as it has,
// closing its own session, without synchronising.
TEST_F(HpiWorkerTest, StopBeforeTheSessionIsOpenEndsTheWorkerAtOnce) {
  model_.SetResources({{1000, {SAHPI_CAPABILITY_SENSOR, "Sensor Module", {SensorRdr(1)}}}});
  const int opens = model_.Count(kSessionOpen);
  model_.HoldSessionOpens();
  Start();
  ASSERT_TRUE(WaitFor([&] { return model_.Count(kSessionOpen) > opens; }));
  HpiWorker::stop();
  model_.ReleaseSessionOpens();
  ASSERT_TRUE(WaitFor([] { return !HpiTracker::isRunning(); })) << log_.Text();
  EXPECT_EQ(model_.Count(kRptEntryGet), 0);
  EXPECT_EQ(model_.Count(kSessionClose), 1);
  EXPECT_EQ(log_.CountEnding("HpiTracker: EXITING!"), 1);
}

}  // namespace
}  // namespace panel_test
