// The delivery in-process: which subscriptions a record reaches (the
// subscription filters), and one subscription's queue over a sender that
// answers as the test says: order, the retry policies and the bound of a
// queue whose subscriber does not take its events.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "redfish/event_destination.h"
#include "redfish/event_destination_collection.h"
#include "redfish/event_queue.h"
#include "redfish/event_service.h"
#include "redfish/generic_event_service_provider.h"
#include "redfish/http_context.h"
#include "redfish/http_listener.h"
#include "redfish/redfish_service.h"
#include "redfish/tests/redfish_fixture.h"
#include "redfish/tests/test_resources.h"

namespace {

using Result = EventSender::SendResult;
using redfishtest::WaitFor;

// A sender that records the MessageId of each event it is handed and
// answers `answer` on the pool, or keeps the completion while `hold` is set.
class ScriptedSender : public EventSender {
 public:
  void Send(std::shared_ptr<RedfishResource> event, std::function<void(Result)> done) override {
    const Json body = event->Get(std::make_shared<HttpContext>());
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(body.at("Events").at(0).at("MessageId").as_string());
    if (hold) {
      held.push_back(std::move(done));
      return;
    }
    boost::asio::post(HttpIoService(), [done = std::move(done), r = answer] { done(r); });
  }
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }
  // Answers the held posts.
  void Release(Result r) {
    std::vector<std::function<void(Result)>> done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done.swap(held);
      hold = false;
      answer = r;
    }
    for (auto& d : done) d(r);
  }

  std::mutex mutex;
  std::vector<std::string> sent;
  std::vector<std::function<void(Result)>> held;
  Result answer = Result::Success;
  bool hold = false;
};

std::shared_ptr<EventRecord> Record(const std::string& messageId, const std::string& origin = "") {
  auto record = std::make_shared<EventRecord>();
  record->MessageId = messageId;
  record->OriginOfCondition = origin;
  return record;
}

class EventQueueTest : public ::testing::Test {
 protected:
  // A subscription of the service with `extra` members; numbered by it.
  std::shared_ptr<EventDestination> Subscription(const std::string& extra = "") {
    auto s = std::make_shared<EventDestination>(service_.get());
    s->Create(Json::Parse(R"({"Protocol":"Redfish","Context":"c1","Destination":"http://192.0.2.2/ev")" + extra + "}"));
    service_->AddSubscription(s);
    return s;
  }
  void Settings(const std::string& body) { service_->Patch(std::make_shared<HttpContext>(), Json::Parse(body)); }
  std::vector<std::string> Times(const std::string& id, size_t n) { return std::vector<std::string>(n, id); }

  std::shared_ptr<EventService> service_ = std::make_shared<EventService>();
  std::shared_ptr<ScriptedSender> sender_ = std::make_shared<ScriptedSender>();
};

TEST_F(EventQueueTest, EventsWaitForTheStartThenGoInOrder) {
  auto queue = std::make_shared<EventQueue>(Subscription(), sender_, service_);
  for (const char* id : {"A", "B", "C"}) queue->Push(Record(id), false);
  EXPECT_EQ(queue->Size(), 3u);
  EXPECT_TRUE(sender_->Sent().empty());
  queue->Startoff();
  ASSERT_TRUE(WaitFor([&] { return queue->Size() == 0; }));
  queue->Push(Record("D"), true);
  ASSERT_TRUE(WaitFor([&] { return sender_->Sent().size() == 4; }));
  EXPECT_EQ(sender_->Sent(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(EventQueueTest, ExhaustedAttemptsFollowThePolicy) {
  Settings(R"({"DeliveryRetryAttempts":2,"DeliveryRetryIntervalSeconds":1})");
  sender_->answer = Result::Failure;
  // None given and TerminateAfterRetry: the subscription goes.
  for (const char* policy : {"", R"(,"DeliveryRetryPolicy":"TerminateAfterRetry")"}) {
    const std::shared_ptr<EventDestination> s = Subscription(policy);
    auto sender = std::make_shared<ScriptedSender>();
    sender->answer = Result::Failure;
    auto queue = std::make_shared<EventQueue>(s, sender, service_);
    queue->Push(Record("A"), true);
    ASSERT_TRUE(WaitFor([&] { return !service_->GetSubscriptions()->FindMember(s->GetId()); })) << policy;
    EXPECT_EQ(sender->Sent(), Times("A", 2)) << policy;
  }
  // RetryForever: the next event gets attempts of its own.
  auto forever = std::make_shared<EventQueue>(Subscription(R"(,"DeliveryRetryPolicy":"RetryForever")"), sender_, service_);
  forever->Push(Record("A"), true);
  forever->Push(Record("B"), true);
  ASSERT_TRUE(WaitFor([&] { return forever->Size() == 0; }));
  EXPECT_EQ(sender_->Sent(), (std::vector<std::string>{"A", "A", "B", "B"}));
  // SuspendRetries: the head stays, nothing more is posted.
  auto stuck = std::make_shared<ScriptedSender>();
  stuck->answer = Result::Failure;
  auto suspended = std::make_shared<EventQueue>(Subscription(R"(,"DeliveryRetryPolicy":"SuspendRetries")"), stuck, service_);
  suspended->Push(Record("A"), true);
  ASSERT_TRUE(WaitFor([&] { return suspended->Suspended(); }));
  suspended->Push(Record("B"), true);
  EXPECT_EQ(suspended->Size(), 2u);
  EXPECT_EQ(stuck->Sent(), Times("A", 2));
}

TEST_F(EventQueueTest, AFullQueueDropsItsOldestWaitingEvent) {
  sender_->hold = true;
  auto queue = std::make_shared<EventQueue>(Subscription(), sender_, service_);
  queue->Push(Record("head"), true);
  ASSERT_TRUE(WaitFor([&] { return sender_->Sent().size() == 1; }));
  for (size_t i = 1; i < EventQueue::kMaxEvents + 2; ++i) queue->Push(Record(std::to_string(i)), true);
  EXPECT_EQ(queue->Size(), EventQueue::kMaxEvents);
  // The head on its way stays; events 1 and 2 made room.
  sender_->Release(Result::Success);
  ASSERT_TRUE(WaitFor([&] { return queue->Size() == 0; }));
  const std::vector<std::string> sent = sender_->Sent();
  ASSERT_EQ(sent.size(), EventQueue::kMaxEvents);
  EXPECT_EQ(sent[0], "head");
  EXPECT_EQ(sent[1], "3");
  EXPECT_EQ(sent.back(), std::to_string(EventQueue::kMaxEvents + 1));
}

// The filters, seen as the queue lengths of a provider that has not
// started (nothing is posted).
TEST(EventFilters, WhichSubscriptionsARecordReaches) {
  RedfishService service{"http://127.0.0.1:1/redfish", ""};
  service.AddService(std::make_shared<redfishtest::TaskServiceStub>());
  auto events = std::make_shared<EventService>();
  auto provider = std::make_shared<GenericEventServiceProvider>(&service, events);
  struct Case {
    const char* filter;
    std::vector<size_t> counts;  // for each record below
  };
  const std::vector<std::shared_ptr<EventRecord>> records = {
      Record("ResourceEvent.1.2.1.ResourceChanged", "/redfish/v1/Chassis/7"),
      Record("ResourceEvent.1.2.1.ResourceChanged", "/redfish/v1/Chassis/7/Sensors/3"),
      Record("TaskStarted", "/redfish/v1/TaskService"),
      Record("Test.1.0.Hi", "/redfish/v1/Nowhere"),
      // Not below Chassis/7, though its path starts with that text.
      Record("ResourceEvent.1.2.1.ResourceChanged", "/redfish/v1/Chassis/70")};
  const Case kCases[] = {
      {"", {1, 1, 1, 1, 1}},
      {R"("OriginResources":["/redfish/v1/Chassis/7"])", {1, 0, 0, 0, 0}},
      {R"("OriginResources":["/redfish/v1/Chassis/7"],"SubordinateResources":true)", {1, 1, 0, 0, 0}},
      {R"("ResourceTypes":["TaskService"])", {0, 0, 1, 0, 0}},
      {R"("ResourceTypes":["TaskService.v1_1_0.TaskService"])", {0, 0, 1, 0, 0}},
      {R"("RegistryPrefixes":["ResourceEvent"])", {1, 1, 0, 0, 1}},
      {R"("RegistryPrefixes":["TaskStarted"])", {0, 0, 1, 0, 0}},
      {R"("MessageIds":["Test.1.0.Hi"])", {0, 0, 0, 1, 0}},
      {R"("EventFormatType":"MetricReport")", {0, 0, 0, 0, 0}},
  };
  std::vector<std::shared_ptr<EventDestination>> subscriptions;
  for (const Case& c : kCases) {
    auto s = std::make_shared<EventDestination>(events.get());
    s->Create(Json::Parse(std::string(R"({"Protocol":"Redfish","Destination":"http://192.0.2.2/ev")") +
                          (*c.filter ? "," : "") + c.filter + "}"));
    provider->AddSubscription(s);
    subscriptions.push_back(s);
  }
  for (size_t r = 0; r < records.size(); ++r) {
    provider->SendEvent(records[r]);
    for (size_t i = 0; i < std::size(kCases); ++i) {
      size_t expected = 0;
      for (size_t k = 0; k <= r; ++k) expected += kCases[i].counts[k];
      EXPECT_EQ(provider->QueueOf(subscriptions[i])->Size(), expected) << kCases[i].filter << " record " << r;
    }
  }
  // A second taking into delivery keeps the queue and its events.
  const std::shared_ptr<EventQueue> queue = provider->QueueOf(subscriptions[0]);
  provider->AddSubscription(subscriptions[0]);
  EXPECT_EQ(provider->QueueOf(subscriptions[0]), queue);
  EXPECT_EQ(queue->Size(), records.size());
  provider->RemoveSubscription(subscriptions[0]);
  EXPECT_EQ(provider->QueueOf(subscriptions[0]), nullptr);
}

}  // namespace
