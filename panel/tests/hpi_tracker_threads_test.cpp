// The event thread refreshing a resource while the user-interface thread
// reads its sensors, against the real controller. Built with the
// project's ThreadSanitizer set (AMB_SANITIZE=thread) it checks the
// cache's locking: each rename of outlet 12 with its instruments makes the
// event thread walk all RDRs of the outlet's module (4003) again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

using TrackerThreadsTest = PanelBoard;

// Renames outlet `outlet` `count` times with its instruments, on a session
// of its own: "Pump 0", "Pump 1", ...
void RenameOutlet(SaHpiUint32T outlet, int count) {
  SaHpiSessionIdT sid = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr), SA_OK);
  for (int k = 0; k < count; ++k) {
    const std::string name = "Pump " + std::to_string(k);
    SaHpiTextBufferT text{};
    text.DataType = SAHPI_TL_TYPE_TEXT;
    text.Language = SAHPI_LANG_ENGLISH;
    text.DataLength = static_cast<SaHpiUint8T>(name.size());
    std::memcpy(text.Data, name.data(), name.size());
    EXPECT_EQ(ambHpiOutletUserNameSet(sid, outlet, &text, 1), SA_OK);
  }
  saHpiSessionClose(sid);
}

TEST_F(TrackerThreadsTest, EventThreadRefreshesWhileTheGuiThreadReadsSensors) {
  EnsureQtApp();
  DebugLog log;
  ASSERT_EQ(hpiConnect(), 0);
  HpiTracker tracker;
  const auto waitFor = [](const std::function<bool()>& done) { return WaitFor(done, 120); };
  ASSERT_TRUE(waitFor([] { return HpiTracker::isSynchronized(); })) << log.Text();

  // Outlet 12's sensors: those of 1310 to 1319 on the second outlet module.
  std::vector<HpiSensor*> sensors;
  for (SaHpiSensorNumT num = 1310; num <= 1319; ++num)
    if (HpiSensor* sensor = HpiTracker::getHpiSensor(4003, num)) sensors.push_back(sensor);
  ASSERT_GE(sensors.size(), 5u) << log.Text();

  constexpr int kRenames = 3;
  std::atomic<bool> renamed{false};
  std::thread renamer([&] {
    RenameOutlet(12, kRenames);
    renamed = true;
  });
  // Read as screens do until the last rename has reached the cached objects.
  const std::string last = "Pump " + std::to_string(kRenames - 1);
  int rounds = 0;
  const bool refreshed = waitFor([&] {
    ++rounds;
    for (HpiSensor* sensor : sensors) {
      sensor->isValid();
      sensor->getReadingText(10);
      sensor->getSeverity();
    }
    HpiTracker::getResource(4003)->getSensorNums();
    HpiTracker::getResourceIds();
    HpiSensor* again = sensors[rounds % sensors.size()];
    EXPECT_EQ(HpiTracker::getHpiSensor(4003, again->getNum()), again);
    if (!renamed || log.Count("resource updated event: rid = 4003") < kRenames) return false;
    for (HpiSensor* sensor : sensors)
      if (!sensor->getName().contains(QString::fromStdString(last))) return false;
    return true;
  });
  renamer.join();
  ASSERT_TRUE(refreshed) << sensors.back()->getName().toStdString();
  for (HpiSensor* sensor : sensors) EXPECT_TRUE(sensor->isValid()) << sensor->getNum();
  EXPECT_EQ(log.Count("resource updated event: rid = 4003"), kRenames);
  EXPECT_GT(rounds, 1);
}

}  // namespace
}  // namespace panel_test
