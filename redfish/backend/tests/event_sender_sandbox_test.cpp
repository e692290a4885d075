// The event sender against a real subscriber (the python listener) on the
// sandbox's own network: the result of each kind of answer, the headers and
// the path posted, the cancel of a post under way, and the refusal of a
// destination whose name resolves to the loopback address.
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "redfish/backend/tests/event_listener.h"
#include "redfish/event_destination.h"
#include "redfish/event_record.h"
#include "redfish/event_sender.h"
#include "redfish/event_service.h"

namespace {

using eventtest::Listener;
using Result = EventSender::SendResult;

// Calls RedfishEventSender directly, with no controller or redfish process: the tests build an
// EventDestination from JSON, post an event with one default record and compare the result with
// what the listener recorded. A sender reports through a callback; Post turns that into a blocking
// call, while the cancel test waits by hand because it must act during the post. SetUp has to
// prepare the network before a listener can bind the subscriber's address. The last test makes
// senders without posting and so needs no sandbox.
class EventSenderSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = amb::testsupport::SandboxRoot();
    // Skipping comes before PrepareNetwork, which would otherwise change the addresses and the
    // hosts file of the machine itself.
    if (root_.empty()) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    ASSERT_TRUE(eventtest::PrepareNetwork());
  }
  std::shared_ptr<EventDestination> Subscription(const std::string& destination, const std::string& headers = "[]") {
    auto s = std::make_shared<EventDestination>(service_.get());
    s->Create(Json::Parse(R"({"Protocol":"Redfish","Context":"c1","Destination":")" + destination +
                          R"(","HttpHeaders":)" + headers + "}"));
    return s;
  }
  static std::shared_ptr<Event> TestEvent() {
    auto event = std::make_shared<Event>();
    event->AddRecord(std::make_shared<EventRecord>());
    return event;
  }
  // Posts one event and waits for its result.
  static Result Post(EventSender& sender) {
    // The callback holds a share of the promise, so a result that comes after the timeout below
    // still finds it alive.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    sender.Send(TestEvent(), [promise](Result r) { promise->set_value(r); });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return static_cast<Result>(-1);
    return result.get();
  }

  std::string root_;
  std::shared_ptr<EventService> service_ = std::make_shared<EventService>();
};

TEST_F(EventSenderSandbox, OnlyAnAnswer200IsASuccess) {
  Listener listener(eventtest::kSubscriberAddress, 9000, root_ + "/listener");
  ASSERT_TRUE(listener.Ready());
  // The shared_ptr made here ends with the statement, so the sender must not depend on it for the
  // destination's lifetime in the posts that follow.
  RedfishEventSender sender(
      *Subscription("http://192.0.2.2:9000/ev/in?a=1&b=2", R"([{"X-Token":"1"},{"X-Token":"3"},{"X-Other":"o"}])"));
  const struct {
    int status;
    Result expected;
  } kCases[] = {{200, Result::Success}, {201, Result::Failure}, {204, Result::Failure},
                {302, Result::Failure}, {500, Result::Failure}};
  for (const auto& c : kCases) {
    listener.Answer(c.status);
    EXPECT_EQ(Post(sender), c.expected) << c.status;
  }
  const std::vector<Json> posts = listener.Posts();
  // One post per case, five in all: the sender reports a failure and does not try again itself.
  ASSERT_EQ(posts.size(), std::size(kCases));
  const Json& post = posts[0];
  EXPECT_EQ(post.at("path").as_string(), "/ev/in?a=1&b=2");
  // Header returns the first match only, so both values of the repeated name must stand in one
  // entry of the listener's record, in the order given.
  EXPECT_EQ(Listener::Header(post, "X-Token"), "1, 3");
  EXPECT_EQ(Listener::Header(post, "X-Other"), "o");
  EXPECT_EQ(Listener::Header(post, "Content-Type"), "application/json");
  EXPECT_EQ(Listener::Header(post, "Host"), "192.0.2.2:9000");
  EXPECT_EQ(Json::Parse(post.at("body").as_string()).at("@odata.type").as_string(), "#Event.v1_4_1.Event");
}

TEST_F(EventSenderSandbox, RefusedAndLocalDestinationsFail) {
  // Nothing listens on the subscriber's port: the connection is refused.
  RedfishEventSender refused(*Subscription("http://192.0.2.2:9001/ev"));
  EXPECT_EQ(Post(refused), Result::Failure);

  // A name of the loopback address: its listener never hears of the event.
  Listener local("127.0.0.1", 9000, root_ + "/local");
  // The listener must be up on the port the name points to; otherwise the empty list of posts
  // below would prove nothing.
  ASSERT_TRUE(local.Ready());
  RedfishEventSender named(*Subscription("http://lo.test:9000/ev"));
  EXPECT_EQ(Post(named), Result::Failure);
  EXPECT_TRUE(local.Posts().empty());
}

TEST_F(EventSenderSandbox, DestroyingTheSenderCancelsThePostUnderWay) {
  Listener listener(eventtest::kSubscriberAddress, 9000, root_ + "/listener");
  ASSERT_TRUE(listener.Ready());
  listener.Answer(200, 20);
  auto sender = std::make_unique<RedfishEventSender>(*Subscription("http://192.0.2.2:9000/ev"));
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> result = promise->get_future();
  sender->Send(TestEvent(), [promise](Result r) { promise->set_value(r); });
  // The post must have reached the listener before the sender goes, or the test would cancel
  // something not yet sent.
  ASSERT_TRUE(amb::testsupport::WaitFor([&] { return !listener.Posts().empty(); }, std::chrono::seconds(30)));
  sender.reset();
  // The limit of 15 seconds is shorter than the listener's delay of 20, so the result has to come
  // from the cancel and not from the answer.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_EQ(result.get(), Result::Cancelled);
}

// An https destination given by name: the name goes in the handshake and
// the certificate must name it (an address: must hold that address); the
// name resolves through the sandbox's hosts file.
TEST_F(EventSenderSandbox, HttpsChecksTheCertificateAgainstTheDestinationsName) {
  const std::string dir = root_ + "/tls";
  // The subjectAltName is put in the request and reaches the certificate only through
  // -copy_extensions; rc is the status of the whole && chain.
  const std::string made = amb::testsupport::CommandOutput(
      "mkdir -p " + dir + " && cd " + dir +
      " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key -out ca.crt"
      " && openssl req -newkey rsa:2048 -nodes -subj /CN=subscriber.test"
      " -addext subjectAltName=DNS:subscriber.test,IP:192.0.2.2 -keyout s.key -out s.csr"
      " && openssl x509 -req -in s.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -copy_extensions copy"
      " -out s.crt 2>&1; echo rc=$?");
  ASSERT_NE(made.find("rc=0"), std::string::npos) << made;
  setenv("SSL_CERT_FILE", (dir + "/ca.crt").c_str(), 1);
  // Both names lead to the same listener, so the name is the only difference between the post that
  // succeeds and the one that fails.
  std::ofstream("/etc/hosts", std::ios::app) << "192.0.2.2 subscriber.test\n192.0.2.2 other.test\n";
  Listener listener(eventtest::kSubscriberAddress, 9443, root_ + "/tls-listener", dir + "/s.crt", dir + "/s.key");
  ASSERT_TRUE(listener.Ready());
  RedfishEventSender byName(*Subscription("https://subscriber.test:9443/ev"));
  EXPECT_EQ(Post(byName), Result::Success);
  ASSERT_EQ(listener.Posts().size(), 1u);
  EXPECT_EQ(Listener::Header(listener.Posts()[0], "Host"), "subscriber.test:9443");
  RedfishEventSender byAddress(*Subscription("https://192.0.2.2:9443/ev"));
  EXPECT_EQ(Post(byAddress), Result::Success);
  // The same certificate does not name other.test.
  RedfishEventSender otherName(*Subscription("https://other.test:9443/ev"));
  EXPECT_EQ(Post(otherName), Result::Failure);
  // Still the two posts from before: the event must not go out when the certificate check fails.
  EXPECT_EQ(listener.Posts().size(), 2u);
  unsetenv("SSL_CERT_FILE");
}

TEST(EventSenderMaking, ProtocolsAndDestinations) {
  auto service = std::make_shared<EventService>();
  auto s = std::make_shared<EventDestination>(service.get());
  s->Create(Json::Parse(R"({"Protocol":"Redfish","Destination":"http://192.0.2.2/ev"})"));
  EXPECT_NE(MakeEventSender(s), nullptr);
  s->Protocol = 2;  // "SNMPv2c"
  EXPECT_THROW(MakeEventSender(s), Http::NotImplemented);
  // Protocol 2 would throw NotImplemented, so it is reset to leave the scheme as the cause of the
  // next error.
  s->Protocol = 0;
  s->Destination = "ftp://192.0.2.2/ev";
  try {
    MakeEventSender(s);
    ADD_FAILURE() << "an ftp destination was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "URI scheme must be 'http' or 'https'");
  }
  // Only the user info before the host goes: "bob:pw@" is cut, while the '@' in the query stays.
  EXPECT_EQ(UriWithoutUserInfo("https://bob:pw@host.test:8443/ev?x=@"), "https://host.test:8443/ev?x=@");
  EXPECT_EQ(UriWithoutUserInfo("http://host.test/ev"), "http://host.test/ev");
}

}  // namespace
