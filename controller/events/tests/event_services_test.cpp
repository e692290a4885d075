// The local event service: events accepted before a stop are dispatched,
// a restart keeps what was queued while it was stopped, and callers' user
// events are bounded and go after the controller's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/eal_log.h"
#include "common/testsupport/hold_gate.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_actions.h"
#include "controller/events/event_dispatcher.h"
#include "controller/events/event_log.h"
#include "controller/events/event_services.h"
#include "controller/events/rule_list.h"
#include "controller/events/tests/event_test_support.h"

namespace {

// A local event service with its dispatcher, event log, rules and alarm
// table under a private root.
class EventServiceLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(amb::DefaultConfigDir());
    std::filesystem::create_directories(root("/var/nvdata"));
    g_AmbConfig.Load(amb::DefaultConfigDir());
  }
  void TearDown() override {
    service.Stop();
    table.Stop();
  }
  uint32_t entries() {
    SaHpiEventLogInfoT info{};
    log.GetInfo(&info, nullptr);
    return info.Entries;
  }
  // Every entry the log has taken (it keeps fewer).
  uint32_t added() {
    SaHpiEventLogInfoT info{};
    uint32_t total = 0;
    log.GetInfo(&info, &total);
    return total;
  }
  // The texts of the log's user events, oldest first.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    SaHpiEventLogEntryIdT id = SAHPI_OLDEST_ENTRY;
    while (id != SAHPI_NO_MORE_ENTRIES) {
      SaHpiEventLogEntryIdT prev = 0, next = 0;
      SaHpiEventLogEntryT entry{};
      if (log.GetLogEntry(id, &prev, &next, &entry, nullptr, nullptr) != SA_OK) break;
      const SaHpiTextBufferT& t = entry.Event.EventDataUnion.UserEvent.UserEventData;
      out.emplace_back(reinterpret_cast<const char*>(t.Data), t.DataLength);
      id = next;
    }
    return out;
  }
  SaErrorT user(uint32_t uid, const std::string& text = "u") {
    return service.PostUserEvent(uid, eventtest::UserEvent(text), rdr, rpt);
  }

  amb::testsupport::TempRoot root{"evsvc"};
  cAmbRuleList rules;
  cAmbEventLog log;
  cAmbAlarmTable table;
  cAmbEventDispatcher dispatcher{rules, log, table};
  cAmbEventServiceLocal service{dispatcher};
  const SaHpiRdrT rdr{};
  const SaHpiRptEntryT rpt{};
};

TEST_F(EventServiceLocal, NoAcceptedEventIsLostAcrossStopAndStart) {
  EXPECT_FALSE(service.Stop());
  // Queued while stopped: dispatched once started.
  for (int i = 0; i < 3; ++i) service.PostEvent(eventtest::SensorEvent(5, 3, SAHPI_MINOR, true, 0x20), rdr, rpt);
  EXPECT_TRUE(service.Start());
  EXPECT_FALSE(service.Start());
  // Queued before the stop: dispatched before Stop returns.
  for (int i = 0; i < 20; ++i) service.PostEvent(eventtest::SensorEvent(5, 3, SAHPI_MINOR, i % 2 == 0, 0x20), rdr, rpt);
  EXPECT_TRUE(service.Stop());
  EXPECT_EQ(entries(), 23u);
}

// Each user id holds at most its share of the waiting user events, all of
// them together at most the limit; a refused event leaves no trace, and a
// dispatched one frees its place. The controller's own events are never
// refused.
TEST_F(EventServiceLocal, UserEventsAreBoundedPerUserIdAndInAll) {
  constexpr size_t kShare = cAmbEventServiceLocal::kUserEventShare;
  constexpr size_t kLimit = cAmbEventServiceLocal::kUserEventLimit;
  static_assert(kLimit % kShare == 0 && kLimit / kShare > 2);
  constexpr uint32_t kOthers = kLimit / kShare - 1;  // with 65534's and 0's share more than the limit
  size_t accepted = 0;
  for (size_t i = 0; i < kShare; ++i) accepted += user(65534) == SA_OK;
  EXPECT_EQ(accepted, kShare);
  EXPECT_EQ(user(65534), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(user(0), SA_OK);
  // Other user ids up to the limit: then every user id is refused.
  for (uint32_t i = 0; accepted + 1 < kLimit && i < 2 * kLimit; ++i) accepted += user(1 + i % kOthers) == SA_OK;
  EXPECT_EQ(accepted + 1, kLimit);
  EXPECT_EQ(user(0), SA_ERR_HPI_OUT_OF_SPACE);
  EXPECT_EQ(user(4242), SA_ERR_HPI_OUT_OF_SPACE);
  for (int i = 0; i < 5; ++i) service.PostEvent(eventtest::SensorEvent(5, 3, SAHPI_MINOR, true, 0x20), rdr, rpt);
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(service.Stop());
  EXPECT_EQ(added(), kLimit + 5);
  // Dispatched: the places are free again.
  for (size_t i = 0; i < kShare; ++i) ASSERT_EQ(user(65534), SA_OK) << i;
  EXPECT_EQ(user(65534), SA_ERR_HPI_OUT_OF_SPACE);
}

// The controller's own events go before every waiting user event.
TEST_F(EventServiceLocal, ControllerEventsGoBeforeWaitingUserEvents) {
  EXPECT_EQ(user(65534, "first"), SA_OK);
  EXPECT_EQ(user(0, "second"), SA_OK);
  service.PostEvent(eventtest::UserEvent("own"), rdr, rpt);
  EXPECT_EQ(user(65534, "third"), SA_OK);
  service.PostEvent(eventtest::UserEvent("own too"), rdr, rpt);
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(service.Stop());
  EXPECT_EQ(texts(), (std::vector<std::string>{"own", "own too", "first", "second", "third"}));
}

// Holds the dispatch of the event whose text is `text` in its MQTT step
// until released (the dispatcher is busy meanwhile).
class HoldingPublisher : public cAmbEventMqttPublisher {
 public:
  explicit HoldingPublisher(const std::string& text) : quoted_('"' + text + '"') {}
  std::string GetTopicPrefix() override { return "t"; }
  bool PublishAsync(const std::string&, const std::string& payload, int) override {
    if (payload.find(quoted_) != std::string::npos) gate_.Hold();
    return true;
  }
  void RequestInstrumentPopulationUpdate(uint32_t) override {}
  bool WaitHeld() { return gate_.WaitHeld(); }
  void Release() { gate_.Release(); }

 private:
  const std::string quoted_;
  amb::testsupport::HoldGate gate_;
};

// True once the thread `tid` of this process sleeps (state S in its stat).
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

// An event that a device's event service hands the dispatcher while the
// service thread dispatches a user event goes right after that one: the
// waiting user events never stream past it.
TEST_F(EventServiceLocal, DeviceEventsGoBeforeTheNextUserEvent) {
  HoldingPublisher publisher("u0");
  AmbSetEventMqttPublisher(&publisher);
  constexpr int kUserEvents = 8;
  for (int i = 0; i < kUserEvents; ++i) EXPECT_EQ(user(65534, "u" + std::to_string(i)), SA_OK);
  EXPECT_TRUE(service.Start());
  const bool held = publisher.WaitHeld();
  std::atomic<pid_t> deviceTid{0};
  std::thread device([&] {
    deviceTid = eal_gettid();
    dispatcher.DispatchEvent(eventtest::UserEvent("device"), &rdr, &rpt);
  });
  // The device's event waits for the dispatcher.
  bool waiting = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (held && !waiting && std::chrono::steady_clock::now() < deadline) {
    waiting = deviceTid != 0 && Sleeping(deviceTid);
    if (!waiting) usleep(1000);
  }
  publisher.Release();
  device.join();
  service.Stop();
  AmbSetEventMqttPublisher(nullptr);
  ASSERT_TRUE(held);
  ASSERT_TRUE(waiting);
  const std::vector<std::string> logged = texts();
  ASSERT_EQ(logged.size(), kUserEvents + 1u);
  EXPECT_EQ(logged[0], "u0");
  // Right after "u0"; one more place for a thread seen asleep before it
  // reached the dispatcher.
  const auto at = std::find(logged.begin(), logged.end(), "device") - logged.begin();
  EXPECT_LE(at, 2) << testing::PrintToString(logged);
}

}  // namespace
