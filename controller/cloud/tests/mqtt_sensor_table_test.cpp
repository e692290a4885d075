// The cloud's sensor subscription table: which subscription decides a
// sensor's interval, when a reading is due, what the subscription list
// holds, and that a polling thread handing over a reading never waits for
// the cloud connection.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "common/testsupport/test_env.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/cloud/mqtt_sensor_table.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The table's clock, moved by the tests.
Clock::time_point g_now{};
Clock::time_point TestNow() { return g_now; }

class SensorTable : public ::testing::Test {
 protected:
  SensorTable() { g_now = Clock::time_point{} + 1000s; }
  // Readings of (resource, sensor) offered every `step` over `span`; the
  // offsets (from now) at which they were due.
  std::vector<Clock::duration> DueOver(uint32_t resource, uint32_t sensor, Clock::duration span,
                                       Clock::duration step) {
    std::vector<Clock::duration> due;
    const auto start = g_now;
    for (auto t = Clock::duration::zero(); t <= span; t += step) {
      g_now = start + t;
      if (table_.IsPublishDue(resource, sensor)) due.push_back(t);
    }
    return due;
  }
  cAmbMQTTSensorTable table_{&TestNow};
};

TEST_F(SensorTable, TheNarrowestSubscriptionSetsTheIntervalAndTimesSurviveUnsubscribing) {
  EXPECT_FALSE(table_.IsPublishDue(1001, 3));  // nothing subscribed
  table_.SubscribeAll(60);
  table_.SubscribeSensor(1001, 3, 10);
  EXPECT_EQ(DueOver(1001, 3, 30s, 100ms), (std::vector<Clock::duration>{0s, 10s, 20s, 30s}));
  // 9.9 s after the last publication of a 10 s subscription: not yet.
  g_now += 9900ms;
  EXPECT_FALSE(table_.IsPublishDue(1001, 3));
  g_now += 100ms;
  EXPECT_TRUE(table_.IsPublishDue(1001, 3));
  // Back to the all-sensors interval, from the last publication.
  EXPECT_TRUE(table_.UnsubscribeSensor(1001, 3));
  EXPECT_FALSE(table_.UnsubscribeSensor(1001, 3));
  g_now += 59s;
  EXPECT_FALSE(table_.IsPublishDue(1001, 3));
  g_now += 1s;
  EXPECT_TRUE(table_.IsPublishDue(1001, 3));
  EXPECT_EQ(DueOver(1001, 4, 70s, 1s), (std::vector<Clock::duration>{0s, 60s}));
  // A resource subscription rules its sensors; ended, the all interval again.
  table_.SubscribeResource(2001, 30);
  EXPECT_EQ(DueOver(2001, 1, 60s, 1s), (std::vector<Clock::duration>{0s, 30s, 60s}));
  EXPECT_TRUE(table_.UnsubscribeResource(2001));
  g_now += 30s;
  EXPECT_FALSE(table_.IsPublishDue(2001, 1));
}

TEST_F(SensorTable, SubscriptionListAndUnsubscribeResults) {
  std::vector<std::pair<std::string, int32_t>> list{{"stale", 1}};
  EXPECT_FALSE(table_.UnsubscribeAll());
  table_.GetSubscriptionList(list);
  EXPECT_TRUE(list.empty());
  table_.SubscribeAll(60);
  table_.SubscribeResource(2001, 30);
  table_.SubscribeSensor(1001, 3, 10);
  table_.GetSubscriptionList(list);
  EXPECT_EQ(list, (std::vector<std::pair<std::string, int32_t>>{{"1001/3", 10}, {"2001/all", 30}, {"all", 60}}));
  // Ending a resource ends its sensors' entries too; an ended entry still
  // counts for a second UnsubscribeResource.
  table_.SubscribeSensor(2001, 4, 20);
  EXPECT_TRUE(table_.UnsubscribeResource(2001));
  EXPECT_TRUE(table_.UnsubscribeResource(2001));
  table_.GetSubscriptionList(list);
  EXPECT_EQ(list, (std::vector<std::pair<std::string, int32_t>>{{"1001/3", 10}, {"all", 60}}));
  EXPECT_TRUE(table_.UnsubscribeAll());
  EXPECT_FALSE(table_.UnsubscribeAll());
  table_.GetSubscriptionList(list);
  EXPECT_TRUE(list.empty());
}

// API services whose sensor-reading handler runs `during` (as a direct
// method does, under the dispatcher's mutex).
class HandlerServices : public cAmbHpiGlobal {
 public:
  SaErrorT MQTTGetSensorReading(const std::string&) override {
    if (during) during();
    return SA_OK;
  }
  std::function<void()> during;
};

// A polling thread hands over a due reading while a direct method holds
// the dispatcher's mutex and waits for that polling thread's subsystem: the
// hand-over must return at once, and the reading is published after.
TEST(SensorTablePublisher, HandingOverAReadingNeverWaitsForTheDispatcher) {
  amb::testsupport::LogCapture log{EAL_ZONE_ERROR | EAL_ZONE_INFO};
  HandlerServices services;
  cAmbMQTTDispatcher dispatcher(services);
  cAmbMQTTSensorTable table;
  services.SetMQTTDispatcher(&dispatcher);
  table.Start(services);
  table.SubscribeSensor(7, 3, 10);
  bool handedOver = false;
  std::promise<void> done;
  std::thread polling;
  services.during = [&] {
    polling = std::thread([&] {
      SaHpiSensorReadingT reading{};
      table.HandleSensorReading(7, 3, reading, 0, SA_OK);
      done.set_value();
    });
    handedOver = done.get_future().wait_for(10s) == std::future_status::ready;
  };
  EXPECT_EQ(dispatcher.DirectMethod("sensor.7.3.get", "1", ""), SA_OK);
  polling.join();
  EXPECT_TRUE(handedOver);
  // The publisher thread tried it once the mutex was free (there is no
  // connection, so it was not sent).
  const auto deadline = Clock::now() + 20s;
  while (!log.Contains("cAmbHpiGlobal::MQTTPublishSensorReading: failed to publish sensor reading") &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(log.Contains("cAmbHpiGlobal::MQTTPublishSensorReading: failed to publish sensor reading")) << log.Text();
  table.Stop();
  services.SetMQTTDispatcher(nullptr);
}

}  // namespace
