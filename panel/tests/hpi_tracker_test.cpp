// The resource cache and the maintenance of its resources' instruments
// against a controller model: instruments refreshed in place, invalidated
// and revived; the full synchronisation with RPTs that change while they
// are walked; instruments asked for by screens; two threads adding one
// resource. The cache is process-wide: every test runs in a process of its
// own (as CTest runs them).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/tracked_resource.h"
#include "panel/tests/panel_fake_model.h"

namespace panel_test {
namespace {

using Nums = QList<SaHpiUint32T>;
using Ids = QList<SaHpiResourceIdT>;

SaHpiRptEntryT Entry(SaHpiResourceIdT rid) {
  SaHpiRptEntryT e{};
  e.ResourceId = rid;
  e.EntryId = rid;
  e.ResourceCapabilities = SAHPI_CAPABILITY_SENSOR;
  return e;
}

using TrackedResourceTest = FakeModelTest;

// A cached number keeps its object: refreshed when the controller reports
// it again, left in the map (invalid) when the refresh fails, and valid
// again with the next refresh that works.
TEST_F(TrackedResourceTest, AddingACachedNumberRefreshesTheSameObject) {
  TrackedResource resource(Entry(1000));
  WriteLocker locker(resource.lock);
  HpiSensor* sensor = addHpiSensor(&resource, SensorRdr(1, "Voltage"));
  ASSERT_NE(sensor, nullptr);
  EXPECT_TRUE(sensor->isValid());
  EXPECT_EQ(log_.CountEnding("addHpiSensor: rid = 1000, num = 1, name = \"Voltage\""), 1) << log_.Text();
  const int reads = model_.Count(kExtendedRdrGet);

  EXPECT_EQ(addHpiSensor(&resource, SensorRdr(1, "Renamed")), sensor);
  EXPECT_EQ(model_.Count(kExtendedRdrGet), reads + 1);
  EXPECT_EQ(sensor->getName(), "Renamed");
  EXPECT_EQ(log_.CountEnding("sensor already exists, updating..."), 1);

  model_.BreakSensor(1, true);
  EXPECT_EQ(addHpiSensor(&resource, SensorRdr(1, "Broken")), nullptr);
  EXPECT_EQ(log_.CountEnding("sensor->updateAll failed"), 1);
  EXPECT_EQ(resource.sensors.value(1), sensor);
  EXPECT_FALSE(sensor->isValid());

  model_.BreakSensor(1, false);
  EXPECT_EQ(addHpiSensor(&resource, SensorRdr(1, "Back")), sensor);
  EXPECT_TRUE(sensor->isValid());
  EXPECT_EQ(resource.sensors.size(), 1);

  HpiControl* control = addHpiControl(&resource, ControlRdr(7));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(addHpiControl(&resource, ControlRdr(7)), control);
  EXPECT_EQ(log_.CountEnding("addHpiControl for rid = 1000, num = 7"), 2);
  EXPECT_EQ(log_.CountEnding("control already exists, updating..."), 1);
}

// Deleting marks the instrument invalid (again and again: 0 each time); an
// unknown number is -1. The number lists hold the valid ones, ascending;
// a deleted instrument that the controller reports again is valid again.
TEST_F(TrackedResourceTest, DeletingMarksInvalidAndTheListsSkipIt) {
  TrackedResource resource(Entry(1000));
  {
    WriteLocker locker(resource.lock);
    for (SaHpiSensorNumT num : {3, 1, 2}) ASSERT_NE(addHpiSensor(&resource, SensorRdr(num)), nullptr);
    for (SaHpiCtrlNumT num : {9, 8}) ASSERT_NE(addHpiControl(&resource, ControlRdr(num)), nullptr);
    EXPECT_EQ(deleteHpiSensor(&resource, 2), 0);
    EXPECT_EQ(deleteHpiSensor(&resource, 2), 0);
    EXPECT_EQ(deleteHpiSensor(&resource, 4), -1);
    EXPECT_EQ(deleteHpiControl(&resource, 9), 0);
    EXPECT_EQ(deleteHpiControl(&resource, 10), -1);
  }
  EXPECT_EQ(log_.CountEnding("deleteHpiSensor for rid = 1000, num = 2"), 2);
  EXPECT_EQ(log_.CountEnding("sensor not found"), 1);
  EXPECT_EQ(log_.CountEnding("control not found"), 1);
  EXPECT_FALSE(resource.sensors.value(2)->isValid());
  EXPECT_EQ(resource.getSensorNums(), Nums({1, 3}));
  EXPECT_EQ(resource.getControlNums(), Nums({8}));

  WriteLocker locker(resource.lock);
  EXPECT_EQ(addHpiSensor(&resource, SensorRdr(2)), resource.sensors.value(2));
  locker.unlock();
  EXPECT_EQ(resource.getSensorNums(), Nums({1, 2, 3}));
}

using HpiTrackerTest = FakeModelTest;

// Only resources with sensors are cached; the power unit's (4000 to 4009)
// without their RDRs, which screens fetch one by one.
TEST_F(HpiTrackerTest, SyncCachesSensorResourcesAndLeavesThePowerUnitsRdrsForLater) {
  model_.SetResources({
      {5, {0, "No sensors", {SensorRdr(1)}}},
      {1000, {SAHPI_CAPABILITY_SENSOR, "Sensor Module", {SensorRdr(1), SensorRdr(2), ControlRdr(3)}}},
      {4002, {SAHPI_CAPABILITY_SENSOR, "OutletModule1", {SensorRdr(610), ControlRdr(600)}}},
  });
  EXPECT_FALSE(HpiTracker::isSynchronized());
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  EXPECT_TRUE(HpiTracker::isSynchronized());
  EXPECT_EQ(log_.CountEnding("synchronizong all resources/sensors..."), 1);
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({1000, 4002}));
  EXPECT_EQ(HpiTracker::getResource(5), nullptr);
  EXPECT_EQ(HpiTracker::getResource(1000)->getName(), "Sensor Module");
  EXPECT_EQ(HpiTracker::getResource(1000)->getSensorNums(), Nums({1, 2}));
  EXPECT_EQ(HpiTracker::getResource(1000)->getControlNums(), Nums({3}));
  EXPECT_EQ(model_.Count(kRdrGet), 3);  // 1000's three RDRs only
  TrackedResource* outlets = HpiTracker::getResource(4002);
  EXPECT_EQ(outlets->getSensorNums(), Nums());

  HpiSensor* sensor = HpiTracker::getHpiSensor(4002, 610);
  ASSERT_NE(sensor, nullptr);
  EXPECT_TRUE(sensor->isValid());
  EXPECT_EQ(HpiTracker::getHpiSensor(4002, 610), sensor);
  EXPECT_EQ(model_.Count(kRdrByInstrument), 1);
  EXPECT_EQ(outlets->getSensorNums(), Nums({610}));
  ASSERT_NE(HpiTracker::getHpiControl(4002, 600), nullptr);
  EXPECT_EQ(outlets->getControlNums(), Nums({600}));
  EXPECT_EQ(model_.Count(kRdrGet), 3);

  EXPECT_EQ(HpiTracker::getHpiSensor(4002, 999), nullptr);
  EXPECT_EQ(log_.CountEnding("ERROR GETTING RDR FOR SENSOR 4002/999"), 1) << log_.Text();
  EXPECT_EQ(log_.CountEnding("sensor not present"), 1);
  EXPECT_EQ(HpiTracker::getHpiControl(4002, 5), nullptr);
  EXPECT_EQ(log_.CountEnding("ERROR GETTING RDR FOR CONTROL 4002/5!"), 1);
  EXPECT_EQ(log_.CountEnding("control not present"), 1);
}

// A screen's instrument of a resource not cached yet: the resource is
// fetched without its RDRs, then that instrument alone.
TEST_F(HpiTrackerTest, InstrumentOfAnUncachedResourceAddsOnlyThatInstrument) {
  model_.SetResources({{1000, {SAHPI_CAPABILITY_SENSOR, "Sensor Module", {SensorRdr(1), SensorRdr(2)}}}});
  HpiSensor* sensor = HpiTracker::getHpiSensor(1000, 2);
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({1000}));
  EXPECT_EQ(HpiTracker::getResource(1000)->getSensorNums(), Nums({2}));
  EXPECT_EQ(model_.Count(kRptEntryGetById), 1);
  EXPECT_EQ(model_.Count(kRdrGet), 0);
  EXPECT_FALSE(HpiTracker::isSynchronized());

  EXPECT_EQ(HpiTracker::getHpiControl(77, 1), nullptr);
  EXPECT_EQ(log_.CountEnding("resource not found"), 1);
  EXPECT_EQ(log_.CountEnding("control not present"), 1);
  EXPECT_EQ(HpiTracker::deleteResource(77), -1);
  EXPECT_EQ(log_.CountEnding("resource not found"), 2);
}

// A resource that leaves the RPT stays cached, invalid with its
// instruments; when it comes back, the same record and instruments are
// valid again. An RDR walk that finds nothing leaves the resource valid
// with its old instruments invalid; one that fails marks the resource
// invalid.
TEST_F(HpiTrackerTest, ResourcesComeAndGoInTheSameRecords) {
  const FakeResource module{SAHPI_CAPABILITY_SENSOR, "Module", {SensorRdr(1), ControlRdr(2)}};
  model_.SetResources({{1000, module}, {1001, module}});
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  TrackedResource* gone = HpiTracker::getResource(1001);
  HpiSensor* sensor = HpiTracker::getHpiSensor(1001, 1);

  model_.SetResources({{1000, module}});
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({1000}));
  EXPECT_EQ(HpiTracker::getResource(1001), gone);
  EXPECT_FALSE(gone->isValid());
  EXPECT_FALSE(sensor->isValid());
  EXPECT_FALSE(gone->controls.value(2)->isValid());

  model_.SetResources({{1000, {SAHPI_CAPABILITY_SENSOR, "Module", {}}}, {1001, module}});
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({1000, 1001}));
  EXPECT_EQ(HpiTracker::getHpiSensor(1001, 1), sensor);
  EXPECT_TRUE(sensor->isValid());
  EXPECT_EQ(gone->getControlNums(), Nums({2}));
  TrackedResource* empty = HpiTracker::getResource(1000);
  EXPECT_TRUE(empty->isValid());
  EXPECT_EQ(empty->getSensorNums(), Nums());
  EXPECT_EQ(empty->sensors.size(), 1);

  model_.Fail(kRdrGet, SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(HpiTracker::addResourceById(1001, true), nullptr);
  EXPECT_EQ(log_.CountEnding("resource 1001 unavailable, will be added later"), 1);
  EXPECT_FALSE(gone->isValid());
  EXPECT_FALSE(sensor->isValid());
}

// An entry removed between two calls of the walk (-1011 for the entry the
// controller named): the walk starts again, and the resources after it
// stay in the cache, valid.
TEST_F(HpiTrackerTest, EntryGoneBetweenTwoCallsRestartsTheWalk) {
  const FakeResource module{SAHPI_CAPABILITY_SENSOR, "Module", {SensorRdr(1)}};
  model_.SetResources({{1000, module}, {1001, module}, {1002, module}});
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  ASSERT_EQ(HpiTracker::getResourceIds(), Ids({1000, 1001, 1002}));

  std::atomic<bool> removed{false};
  model_.OnRptEntryGet([&](SaHpiEntryIdT asked) {
    if (asked == 1001 && !removed.exchange(true)) model_.SetResources({{1000, module}, {1002, module}});
  });
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({1000, 1002}));
  EXPECT_TRUE(HpiTracker::getResource(1002)->isValid());
  EXPECT_EQ(log_.CountEnding("RPT entry 1001 is gone, walking the RPT again"), 1) << log_.Text();
}

// A walk that ends on another error has not seen the whole table: it
// marks nothing invalid, and counts as a finished synchronisation.
TEST_F(HpiTrackerTest, WalkEndedByAnotherErrorMarksNothingInvalid) {
  const FakeResource module{SAHPI_CAPABILITY_SENSOR, "Module", {SensorRdr(1)}};
  model_.SetResources({{1000, module}, {1001, module}, {1002, module}});
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  model_.OnRptEntryGet([&](SaHpiEntryIdT asked) {
    if (asked == 1001) model_.Fail(kRptEntryGet, SA_ERR_HPI_INTERNAL_ERROR);
  });
  ASSERT_EQ(HpiTracker::syncAll(), 0);
  EXPECT_EQ(HpiTracker::getResourceIds(), Ids({1000, 1001, 1002}));
}

// A lost connection ends the synchronisation unfinished.
TEST_F(HpiTrackerTest, LostConnectionLeavesTheCacheUnsynchronized) {
  model_.SetResources({{1000, {SAHPI_CAPABILITY_SENSOR, "Module", {SensorRdr(1)}}}});
  model_.Fail(kRptEntryGet, SA_ERR_HPI_INVALID_SESSION);
  EXPECT_EQ(HpiTracker::syncAll(), -1);
  EXPECT_FALSE(HpiTracker::isSynchronized());
  EXPECT_EQ(log_.CountEnding("synchronization failed, connection lost!"), 1);
}

// The user-interface thread and the event thread may add one resource at
// the same moment: both get the one record the cache keeps.
TEST_F(HpiTrackerTest, TwoThreadsAddingOneResourceShareOneRecord) {
  constexpr SaHpiResourceIdT kResources = 3000;
  std::vector<TrackedResource*> mine(kResources), theirs(kResources);
  std::atomic<SaHpiResourceIdT> ready{0};
  std::atomic<SaHpiResourceIdT> taken{0};
  std::thread other([&] {
    for (SaHpiResourceIdT rid = 1; rid < kResources; ++rid) {
      while (ready.load() != rid) std::this_thread::yield();
      taken = rid;
      theirs[rid] = HpiTracker::addResource(Entry(rid), false);
    }
  });
  for (SaHpiResourceIdT rid = 1; rid < kResources; ++rid) {
    ready = rid;
    while (taken.load() != rid) std::this_thread::yield();
    mine[rid] = HpiTracker::addResource(Entry(rid), false);
  }
  other.join();
  int differ = 0;
  for (SaHpiResourceIdT rid = 1; rid < kResources; ++rid) {
    if (mine[rid] != theirs[rid] || HpiTracker::getResource(rid) != mine[rid]) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace panel_test
