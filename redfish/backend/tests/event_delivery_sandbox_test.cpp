// Events as a subscriber on the board's network receives them: the real
// controller and redfish in the board's sandbox, subscribers (the python
// listener) on an address of the sandbox's lo. Test events with their
// headers and body, the retry policies of a failing subscriber, a
// destination whose name is the loopback address, controller events
// (a pulled module, a new user) and the controller's log as the manager's
// log service.
#include <fstream>

#include <gtest/gtest.h>

#include "redfish/backend/tests/event_listener.h"
#include "redfish/tests/redfish_fixture.h"
#include "sim/sim_w1.h"

namespace {

using eventtest::Listener;
using redfishtest::Answer;
using redfishtest::WaitFor;

const std::string kService = "/redfish/v1/EventService";
const std::string kSubscriptions = kService + "/Subscriptions";
const std::string kSubmit = kService + "/Actions/EventService.SubmitTestEvent";
const std::string kLog = "/redfish/v1/Managers/AMBC/LogServices/Log";
const std::string kSlaves = "w1_bus_master1/w1_master_slaves";
const std::string kModuleLine = "2d-0001a2b3c4d5\n";  // resource 1000

class EventDeliverySandbox : public redfishtest::RedfishProcess {
 protected:
  EventDeliverySandbox() { sandboxed_ = true; }
  void BeforeController() override { ASSERT_TRUE(eventtest::PrepareNetwork()); }
  // A subscription to `destination`; its Id.
  std::string Subscribe(const std::string& destination, const std::string& extra = "") {
    const Answer a = Send("POST", kSubscriptions,
                          R"({"Destination":")" + destination +
                              R"(","Protocol":"Redfish","Context":"c1","HttpHeaders":[{"X-Token":"s3cr3t"}])" + extra +
                              "}");
    EXPECT_EQ(a.status, 201) << a.body;
    return a.status == 201 ? Json::Parse(a.body).at("Id").as_string() : "";
  }
  Answer Submit(const std::string& messageId) {
    return Send("POST", kSubmit, R"({"Severity":"Critical","MessageId":")" + messageId + R"("})");
  }
  std::unique_ptr<Listener> StartListener(int port, const std::string& name) {
    auto listener = std::make_unique<Listener>(eventtest::kSubscriberAddress, port, root_ + "/" + name);
    EXPECT_TRUE(listener->Ready());
    return listener;
  }
  // The MessageIds of the records a listener received, in order.
  static std::vector<std::string> MessageIds(const Listener& listener) {
    std::vector<std::string> ids;
    for (const Json& body : listener.Bodies()) ids.push_back(body.at("Events").at(0).at("MessageId").as_string());
    return ids;
  }
  // Waits for the post whose first record is `messageId`: the board's own
  // events (a threshold crossed on a busy machine) may reach the subscriber
  // first. False when none came within `seconds`.
  static bool WaitForPost(const Listener& listener, const std::string& messageId, Json& post, int seconds = 20) {
    return WaitFor([&] {
      for (const Json& p : listener.Posts()) {
        if (Json::Parse(p.at("body").as_string()).at("Events").at(0).at("MessageId").as_string() == messageId) {
          post = p;
          return true;
        }
      }
      return false;
    }, seconds);
  }
  static size_t Count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), item));
  }
};

TEST_F(EventDeliverySandbox, ATestEventReachesTheSubscriberAsAnEventDocument) {
  auto listener = StartListener(9000, "listener");
  StartRedfish();
  ASSERT_EQ(Subscribe("http://192.0.2.2:9000/ev"), "1");
  const Answer a = Submit("Test.1.0.Hi");
  EXPECT_EQ(a.status, 204) << a.body;
  Json post;
  ASSERT_TRUE(WaitForPost(*listener, "Test.1.0.Hi", post)) << Log();
  EXPECT_EQ(post.at("path").as_string(), "/ev");
  EXPECT_EQ(Listener::Header(post, "Content-Type"), "application/json");
  EXPECT_EQ(Listener::Header(post, "X-Token"), "s3cr3t");
  const std::string text = post.at("body").as_string();
  // The members in byte order of their names.
  size_t at = 0;
  for (const char* member :
       {R"("@odata.context":"/redfish/v1/$metadata#Event.Event")", R"("@odata.etag":)",
        R"("@odata.id":"/redfish/v1/EventService/Events/)", R"("@odata.type":"#Event.v1_4_1.Event")",
        R"("Context":"c1")", R"("Description":"")", R"("Events":)", R"("Id":)", R"("Name":"")"}) {
    const size_t found = text.find(member, at);
    ASSERT_NE(found, std::string::npos) << member << " in " << text;
    at = found;
  }
  const Json body = Json::Parse(text);
  EXPECT_EQ(body.at("@odata.id").as_string(), "/redfish/v1/EventService/Events/" + body.at("Id").as_string());
  const Json record = body.at("Events").at(0);
  EXPECT_EQ(record.at("MemberId").as_string(), "0");
  EXPECT_FALSE(record.at("EventId").as_string().empty());
  EXPECT_EQ(record.at("EventTimestamp").as_string().back(), 'Z');
  EXPECT_EQ(record.at("MessageSeverity").as_string(), "Critical");
  EXPECT_EQ(record.at("Message").as_string(), "");
  EXPECT_EQ(record.at("MessageId").as_string(), "Test.1.0.Hi");
  EXPECT_EQ(record.at("MessageArgs").Serialize(), "[]");
  EXPECT_EQ(record.at("OriginOfCondition").Serialize(), R"({"@odata.id":""})");
  // The header's value never reaches the log.
  EXPECT_EQ(Log().find("s3cr3t"), std::string::npos);
}

// A subscriber at https://NAME:PORT/ whose certificate names NAME (the
// name resolves through the sandbox's hosts file, the certificate comes from
// the test's own authority, which the service is told to trust): the test
// event arrives, asked for by that name in the handshake and the "Host".
TEST_F(EventDeliverySandbox, AnHttpsSubscriberGivenByNameReceivesTheTestEvent) {
  const std::string dir = root_ + "/tls";
  std::string made;
  ASSERT_TRUE(eventtest::MakeTestCertificates(dir, made)) << made;
  std::ofstream("/etc/hosts", std::ios::app) << eventtest::kSubscriberAddress << " subscriber.test\n";
  Listener listener(eventtest::kSubscriberAddress, 9443, root_ + "/tls-listener", dir + "/s.crt", dir + "/s.key");
  ASSERT_TRUE(listener.Ready());
  setenv("SSL_CERT_FILE", (dir + "/ca.crt").c_str(), 1);
  StartRedfish();
  unsetenv("SSL_CERT_FILE");
  ASSERT_EQ(Subscribe("https://subscriber.test:9443/ev"), "1");
  EXPECT_EQ(Submit("Test.1.0.Hi").status, 204);
  Json post;
  ASSERT_TRUE(WaitForPost(listener, "Test.1.0.Hi", post, 60)) << Log();
  EXPECT_EQ(post.at("sni").Serialize(), R"("subscriber.test")");
  EXPECT_EQ(Listener::Header(post, "Host"), "subscriber.test:9443");
  EXPECT_EQ(Listener::Header(post, "X-Token"), "s3cr3t");
  EXPECT_EQ(Json::Parse(post.at("body").as_string()).at("Events").at(0).at("MessageId").as_string(), "Test.1.0.Hi");
  EXPECT_EQ(Get(kSubscriptions + "/1").status, 200) << "a delivered subscription stays";
}

TEST_F(EventDeliverySandbox, ANameOfTheLoopbackAddressIsNeverPosted) {
  Listener local("127.0.0.1", 9000, root_ + "/local");
  ASSERT_TRUE(local.Ready());
  StartRedfish();
  ASSERT_EQ(Send("PATCH", kService, R"({"DeliveryRetryAttempts":2})").status, 200);
  const std::string id = Subscribe("http://lo.test:9000/ev");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Submit("Test.1.0.Hi").status, 204);
  ASSERT_TRUE(WaitFor([&] { return Get(kSubscriptions + "/" + id).status == 404; })) << Log();
  EXPECT_TRUE(local.Posts().empty());
  EXPECT_NE(Log().find("caught exception: Refused to post to the local address 127.0.0.1 of lo.test"),
            std::string::npos)
      << Log();
}

TEST_F(EventDeliverySandbox, AFailingSubscriberIsRetriedThenRemoved) {
  auto listener = StartListener(9000, "listener");
  listener->Answer(500);
  StartRedfish();
  ASSERT_EQ(Subscribe("http://192.0.2.2:9000/ev"), "1");
  ASSERT_TRUE(std::filesystem::exists(root_ + "/var/nvdata/config/subscriptions/1"));
  EXPECT_EQ(Submit("Test.1.0.Hi").status, 204);
  ASSERT_TRUE(WaitFor([&] { return Get(kSubscriptions + "/1").status == 404; }, 60)) << Log();
  const std::vector<Json> bodies = listener->Bodies();
  ASSERT_EQ(bodies.size(), 5u);
  for (const Json& body : bodies) EXPECT_EQ(body.at("Id").as_string(), bodies[0].at("Id").as_string());
  EXPECT_FALSE(std::filesystem::exists(root_ + "/var/nvdata/config/subscriptions/1"));
}

TEST_F(EventDeliverySandbox, RetryPoliciesAndARenewedQueue) {
  auto suspended = StartListener(9000, "suspended");
  auto forever = StartListener(9001, "forever");
  auto healthy = StartListener(9002, "healthy");
  suspended->Answer(500);
  forever->Answer(500);
  StartRedfish();
  ASSERT_EQ(Send("PATCH", kService, R"({"DeliveryRetryAttempts":2})").status, 200);
  ASSERT_FALSE(Subscribe("http://192.0.2.2:9000/ev", R"(,"DeliveryRetryPolicy":"SuspendRetries")").empty());
  ASSERT_FALSE(Subscribe("http://192.0.2.2:9001/ev", R"(,"DeliveryRetryPolicy":"RetryForever")").empty());
  ASSERT_FALSE(Subscribe("http://192.0.2.2:9002/ev").empty());
  EXPECT_EQ(Submit("Test.1.0.First").status, 204);
  EXPECT_EQ(Submit("Test.1.0.Second").status, 204);
  // RetryForever: each event gets its attempts, the subscription stays.
  ASSERT_TRUE(WaitFor([&] { return Count(MessageIds(*forever), "Test.1.0.Second") == 2; }, 60)) << Log();
  EXPECT_EQ(Count(MessageIds(*forever), "Test.1.0.First"), 2u);
  EXPECT_EQ(Get(kSubscriptions + "/2").status, 200);
  // SuspendRetries: the first event's attempts, then nothing.
  ASSERT_TRUE(WaitFor([&] { return MessageIds(*healthy).size() == 2; })) << Log();
  EXPECT_EQ(MessageIds(*suspended), (std::vector<std::string>{"Test.1.0.First", "Test.1.0.First"}));
  EXPECT_EQ(Get(kSubscriptions + "/1").status, 200);

  // Enabling the enabled service renews the stuck queue only: events that
  // wait for a slow subscriber are all still delivered.
  suspended->Answer(200);
  healthy->Answer(200, 2);
  EXPECT_EQ(Submit("Test.1.0.Third").status, 204);
  EXPECT_EQ(Submit("Test.1.0.Fourth").status, 204);
  ASSERT_EQ(Send("PATCH", kService, R"({"ServiceEnabled":true})").status, 200);
  EXPECT_EQ(Submit("Test.1.0.Fifth").status, 204);
  ASSERT_TRUE(WaitFor([&] { return MessageIds(*healthy).size() == 5; }, 60)) << Log();
  EXPECT_EQ(MessageIds(*healthy), (std::vector<std::string>{"Test.1.0.First", "Test.1.0.Second", "Test.1.0.Third",
                                                           "Test.1.0.Fourth", "Test.1.0.Fifth"}));
  ASSERT_TRUE(WaitFor([&] { return Count(MessageIds(*suspended), "Test.1.0.Fifth") == 1; })) << Log();
  EXPECT_EQ(Count(MessageIds(*suspended), "Test.1.0.Second"), 0u);
}

TEST_F(EventDeliverySandbox, ControllerEventsAndTheControllersLog) {
  auto listener = StartListener(9000, "listener");
  StartRedfish();
  ASSERT_EQ(Subscribe("http://192.0.2.2:9000/ev"), "1");

  // The log service below the manager, its tag following the controller's
  // log.
  const Json manager = Body("/redfish/v1/Managers/AMBC");
  EXPECT_EQ(manager.at("LogServices").Serialize(), R"({"@odata.id":"/redfish/v1/Managers/AMBC/LogServices"})");
  // The controller may still be logging its start: the tag holds once two
  // reads in a row agree.
  Answer a;
  ASSERT_TRUE(WaitFor([&] {
    a = Get(kLog);
    return a.status == 200 && Get(kLog).headers.Get("ETag") == a.headers.Get("ETag");
  })) << a.body;
  const std::string etag = a.headers.Get("ETag");
  EXPECT_EQ(etag.rfind("W/\"", 0), 0u) << etag;
  Json log = Json::Parse(a.body);
  EXPECT_EQ(log.at("@odata.type").as_string(), "#LogService.v1_0_2.LogService");
  EXPECT_EQ(log.at("Id").as_string(), "Log");
  EXPECT_EQ(log.at("Name").as_string(), "System Log Service");
  EXPECT_EQ(log.at("Entries").Serialize(), R"({"@odata.id":")" + kLog + R"(/Entries"})");
  EXPECT_EQ(log.at("Actions").Serialize(),
            R"({"#LogService.ClearLog":{"target":")" + kLog + R"(/Actions/LogService.ClearLog"}})");

  // A pulled module: a ResourceRemoved event and a log entry about it.
  std::string slaves = amb::sim::ReadW1File(root_, kSlaves);
  ASSERT_NE(slaves.find(kModuleLine), std::string::npos);
  slaves.erase(slaves.find(kModuleLine), kModuleLine.size());
  ASSERT_TRUE(amb::sim::WriteW1File(root_, kSlaves, slaves));
  const std::string removed = "ResourceEvent.1.2.1.ResourceRemoved";
  ASSERT_TRUE(WaitFor([&] { return Count(MessageIds(*listener), removed) > 0; }, 60)) << Log();
  for (const Json& body : listener->Bodies()) {
    const Json record = body.at("Events").at(0);
    if (record.at("MessageId").as_string() != removed) continue;
    EXPECT_EQ(record.at("Message").as_string(), "The resource has been removed successfully.");
    EXPECT_EQ(record.at("OriginOfCondition").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/1000"})");
  }
  ASSERT_TRUE(WaitFor([&] { return Get(kLog).headers.Get("ETag") != etag; })) << Log();

  // The entries: a page, the count of all, the removal's entry.
  // The controller may log an event of its own between the two reads: read
  // both again until they agree on the count.
  Json all, page;
  ASSERT_TRUE(WaitFor([&] {
    all = Body(kLog + "/Entries");
    page = Body(kLog + "/Entries?$skip=1&$top=2");
    return page.at("Members@odata.count").as_integer() == all.at("Members@odata.count").as_integer();
  })) << Log();
  const int64_t count = all.at("Members@odata.count").as_integer();
  ASSERT_GE(count, 3);
  EXPECT_EQ(all.at("Members").elements().size(), static_cast<size_t>(count));
  EXPECT_EQ(page.at("Members").elements().size(), 2u);
  EXPECT_EQ(page.at("Members@odata.count").as_integer(), count);
  EXPECT_EQ(page.at("Members").at(0).Serialize(), all.at("Members").at(1).Serialize());
  bool found = false;
  for (const Json& member : all.at("Members").elements()) {
    const std::string path = member.at("@odata.id").as_string();
    a = Get(path);
    ASSERT_EQ(a.status, 200) << path << " " << a.body;
    const Json entry = Json::Parse(a.body);
    EXPECT_EQ(entry.at("@odata.id").as_string(), path);
    EXPECT_EQ(entry.at("@odata.type").as_string(), "#LogEntry.v1_1_0.LogEntry");
    EXPECT_EQ(entry.at("EntryType").as_string(), "Event");
    EXPECT_EQ(a.headers.Get("ETag"), "\"" + entry.at("Created").as_string() + "\"");
    if (!entry.has_field("MessageId") || entry.at("MessageId").as_string() != removed) continue;
    if (entry.at("Links").Serialize() != R"({"OriginOfCondition":{"@odata.id":"/redfish/v1/Chassis/1000"}})") continue;
    found = true;
  }
  EXPECT_TRUE(found) << all.Serialize();
  for (const char* bad : {"abc", "99999999999", "x7"}) EXPECT_EQ(Get(kLog + "/Entries/" + bad).status, 404) << bad;
  const std::string first = all.at("Members").at(0).at("@odata.id").as_string();
  const std::string number = first.substr(first.rfind('/') + 1);
  EXPECT_EQ(Get(kLog + "/Entries/" + number + "abc").status, 200);

  // The log's resources against their schemas.
  const std::string walk = ConformanceWalk();
  if (walk.find("exit 77") == std::string::npos) {
    EXPECT_NE(walk.find("exit 0"), std::string::npos) << walk;
    for (const std::string line :
         {std::string("ok   /redfish/v1/Managers/AMBC/LogServices  LogServiceCollection.json"),
          "ok   " + kLog + "  LogService.v1_0_2.json", "ok   " + kLog + "/Entries  LogEntryCollection.json",
          "ok   " + first + "  LogEntry.v1_1_0.json"})
      EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }

  // A user made on the controller: a ResourceCreated event about its
  // account.
  EXPECT_NE(Api("ambHpiUserCreate t:bob 't:Secr3t!x' 0 't:Bob B' t:123 t:b@x 1 t:UserRole t: 0").find("result=0"),
            std::string::npos);
  ASSERT_TRUE(WaitFor([&] {
    for (const Json& body : listener->Bodies()) {
      const Json record = body.at("Events").at(0);
      if (record.at("MessageId").as_string() == "ResourceEvent.1.2.1.ResourceCreated" &&
          record.at("OriginOfCondition").at("@odata.id").as_string() == "/redfish/v1/AccountService/Accounts/bob")
        return true;
    }
    return false;
  }, 60)) << Log();

  // Clearing: 204, and the count drops to what the controller logs after.
  a = Send("POST", kLog + "/Actions/LogService.ClearLog", "{}");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_LT(Body(kLog + "/Entries").at("Members@odata.count").as_integer(), count);
}

}  // namespace
