// The MQTT client's contract against a private mosquitto broker and the WSS
// capture server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "controller/cloud/aws_tls_diagnosis.h"
#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using namespace amb::cloudtest;
using namespace awsiotsdk;
using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;
using C = ConfigCommon;

// Checks the MQTT client's answer for each outcome of connecting, subscribing, publishing and
// disconnecting, and what the log says when TLS fails. The fixture gives each test a broker of its
// own and loads the configuration whose static values (C::) the connections are built from. Most
// tests make a client over a chosen connection, drive it with ConnectWithConfig, and then compare
// its response code with a second witness: the broker's log, the capture server's records or the
// lines in an Inbox. What arrives in an Inbox comes from the client's threads, so tests wait for
// it and keep the Inbox alive longer than the client.
class MqttClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The broker exists before LoadConfig runs, and the tests take ports from it and paths from
    // C::, so both must be in place before a connection is built.
    broker_ = std::make_unique<Broker>(root_);
    ASSERT_EQ(LoadConfig(), ResponseCode::SUCCESS);
  }
  void TearDown() override { util::Logging::ShutdownAWSLogging(); }

  // The default argument is evaluated at each call, so every plain Client() gets a new
  // TlsConnection() rather than sharing one with an earlier client.
  std::unique_ptr<MqttClient> Client(std::shared_ptr<NetworkConnection> connection = TlsConnection(),
                                     std::chrono::milliseconds timeout = C::mqtt_command_timeout_) {
    return MqttClient::Create(std::move(connection), timeout);
  }
  // An empty `cert` also drops the key path, so that the client offers no certificate at all
  // instead of a key without one.
  std::shared_ptr<NetworkConnection> Tls(const std::string& endpoint, uint16_t port, const std::string& cert) {
    return std::make_shared<network::OpenSSLConnection>(
        endpoint, port, C::root_ca_path_, cert, cert.empty() ? "" : C::client_key_path_, C::tls_handshake_timeout_,
        C::tls_read_timeout_, C::tls_write_timeout_, true);
  }
  // A WebSocket connection signed with fixed example credentials. It serves for the capture server
  // as well as for the broker's own WSS port; the caller picks by `port`.
  std::shared_ptr<NetworkConnection> AwsWss(uint16_t port) {
    return std::make_shared<network::WebSocketConnection>("localhost", port, C::root_ca_path_, "us-east-1",
                                                          "AKIDEXAMPLE", kTestSecret, "", C::tls_handshake_timeout_,
                                                          C::tls_read_timeout_, C::tls_write_timeout_, true, false);
  }

  // Declared before the broker, so it is constructed first and destroyed last: the directory
  // outlasts the broker that works in it.
  TempRoot root_;
  std::unique_ptr<Broker> broker_;
};

// Follows one client through its whole life, then takes a new client for each way of failing. A
// failed connect must give its own code, come back in bounded time and leave the client not
// connected.
TEST_F(MqttClientTest, ConnectAnswersAcceptedOrOneCodePerFailure) {
  uint16_t id = 0;
  auto client = Client();
  // No handle before the first connect: nothing can go out.
  EXPECT_EQ(client->PublishAsync(Utf8String::Create("x"), mqtt::QoS::QOS0, "p", id),
            ResponseCode::NETWORK_DISCONNECTED_ERROR);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(client->Disconnect(C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  EXPECT_FALSE(client->IsConnected());

  // A listener that never answers the TLS handshake.
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0 from the zero initialisation, so bind picks a free one and getsockname below
  // reads which. Nothing ever calls accept: the kernel completes the TCP connection from the
  // backlog, and the client's TLS handshake then waits for an answer that does not come.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 8), 0);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t silent_port = ntohs(address.sin_port);

  const struct {
    const char* what;
    std::shared_ptr<NetworkConnection> connection;
    ResponseCode expected;
    // Only the silent listener needs a short limit; a handshake that fails
    // may take longer than that on a loaded machine.
    std::chrono::milliseconds limit = 5000ms;
  } failures[] = {
      {"no client certificate", Tls("localhost", broker_->tls, ""), ResponseCode::NETWORK_CONNECT_ERROR},
      {"nothing listening", Tls("localhost", 1, C::client_cert_path_), ResponseCode::NETWORK_CONNECT_ERROR},
      {"host name not in the certificate", Tls("127.0.0.1", broker_->tls, C::client_cert_path_),
       ResponseCode::NETWORK_CONNECT_ERROR},
      {"no answer", Tls("localhost", silent_port, C::client_cert_path_), ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR,
       1000ms},
      {"endpoint with a path", Tls("localhost/x?y", broker_->tls, C::client_cert_path_),
       ResponseCode::NETWORK_INVALID_ENDPOINT_ERROR},
      {"port 0", Tls("localhost", 0, C::client_cert_path_), ResponseCode::NETWORK_INVALID_ENDPOINT_ERROR},
  };
  // Each row gets a new client, so no state of an earlier failure can colour the next result.
  for (const auto& f : failures) {
    auto failing = Client(f.connection);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectWithConfig(*failing, f.limit), f.expected) << f.what;
    // The connect may overrun its limit by 7 s at most: the silent listener's row must end within
    // 1 + 7 = 8 s, the others within 5 + 7 = 12 s. A connect that hangs on the handshake would
    // show here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, f.limit + 7s) << f.what;
    EXPECT_FALSE(failing->IsConnected()) << f.what;
  }
  // Closed after the loop because the "no answer" row needs the listener open; without it the
  // connect would be refused and give another code.
  close(silent);
  // Initialize() is called directly, without a client: a host name with a space is refused even
  // with empty paths and zero time-outs.
  EXPECT_EQ(network::OpenSSLConnection("a b", 8883, "", "", "", {}, {}, {}, true).Initialize(),
            ResponseCode::NETWORK_INVALID_ENDPOINT_ERROR);

  // Each refusal in a CONNACK has a code of its own.
  const ResponseCode refusals[] = {ResponseCode::MQTT_CONNACK_UNACCEPTABLE_PROTOCOL_VERSION_ERROR,
                                   ResponseCode::MQTT_CONNACK_IDENTIFIER_REJECTED_ERROR,
                                   ResponseCode::MQTT_CONNACK_SERVER_UNAVAILABLE_ERROR,
                                   ResponseCode::MQTT_CONNACK_BAD_USERDATA_ERROR,
                                   ResponseCode::MQTT_CONNACK_NOT_AUTHORIZED_ERROR,
                                   ResponseCode::MQTT_CONNACK_UNKNOWN_ERROR};
  // One server for all of them (a server's start is slow on a loaded
  // machine).
  CaptureServer server(*broker_, root_("/capture"), 6, "1,2,3,4,5,6");
  // The server gives its codes in the order of the connections, so the loop must connect exactly
  // once per code. Code 4, for example, is the fourth connection and refusals[3], bad user data.
  // MQTT 3.1.1 defines refusals 1 to 5; 6 stands for any code beyond them and must come back as
  // the unknown error.
  for (int code = 1; code <= 6; ++code) {
    auto refused = Client(AwsWss(server.port));
    EXPECT_EQ(ConnectWithConfig(*refused), refusals[code - 1]) << code;
    EXPECT_FALSE(refused->IsConnected());
  }
}

// The library reports every failed TLS connect alike; the log names the
// cause: OpenSSL's verification result of the server's certificate, the
// handshake's refusal, or the connection's error.
TEST_F(MqttClientTest, TlsFailuresNameTheirCause) {
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO);
  // A second broker whose certificate has already run out, with a CA file of its own, so that
  // expiry is the one thing wrong in its row.
  Broker expired(root_("/expired"), "", -1);
  const std::string other = root_("/other-ca");
  // A self-signed certificate that has signed nothing the broker uses. Trusting it alone makes the
  // broker's chain end in a root the client does not know.
  CommandOutput("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + other + ".key -out " + other +
                ".crt -days 30 -subj /CN=Another\\ CA 2>&1");
  // Like the fixture's Tls(), but with the trusted CA open to choice, which the "expired" and
  // "another CA" rows need.
  const auto tls = [&](const std::string& endpoint, uint16_t port, const std::string& rootCa, bool withCert) {
    return std::make_shared<network::OpenSSLConnection>(
        endpoint, port, rootCa, withCert ? C::client_cert_path_ : "", withCert ? C::client_key_path_ : "",
        C::tls_handshake_timeout_, C::tls_read_timeout_, C::tls_write_timeout_, true);
  };
  const std::string tlsPort = std::to_string(broker_->tls);
  const struct {
    const char* what;
    std::shared_ptr<NetworkConnection> connection;
    // The text expected in the log. Where it names host and port, they are those the client
    // dialled, not those in the certificate.
    std::string cause;
  } failures[] = {
      {"expired", tls("localhost", expired.tls, expired.Dir() + "/ca.crt", true),
       "Server certificate refused: certificate has expired (localhost:" + std::to_string(expired.tls) + ")"},
      {"another host", tls("127.0.0.1", broker_->tls, C::root_ca_path_, true),
       "Server certificate refused: IP address mismatch (127.0.0.1:" + tlsPort + ")"},
      {"another CA", tls("localhost", broker_->tls, other + ".crt", true),
       "Server certificate refused: self-signed certificate in certificate chain (localhost:" + tlsPort + ")"},
      {"no client certificate", tls("localhost", broker_->tls, C::root_ca_path_, false), "certificate required"},
      {"dead broker", tls("localhost", 1, C::root_ca_path_, true), "Cannot connect: Connection refused (localhost:1)"},
  };
  for (const auto& f : failures) {
    // Without this, a cause logged for an earlier row could satisfy a later one.
    LogCapture::Clear();
    auto client = Client(f.connection);
    EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::NETWORK_CONNECT_ERROR) << f.what;
    EXPECT_TRUE(LogCapture::Contains("[AWS_LIB] " + f.cause) || LogCapture::Contains(f.cause))
        << f.what << "\n" << LogCapture::Text();
  }
  // What the library hands over from OpenSSL is logged as its reason.
  LogCapture::Clear();
  // The response code was checked in the loop above; this connect is made for its log line alone.
  // The line feed in the expected text shows that nothing follows the reason.
  auto client = Client(tls("localhost", broker_->tls, other + ".crt", true));
  ConnectWithConfig(*client);
  EXPECT_TRUE(LogCapture::Contains("[AWS_LIB] TLS error: certificate verify failed\n")) << LogCapture::Text();
  // The reason is the field after the function name and before the source file. Text without that
  // layout, as in the next check, comes back whole except for its line feed.
  EXPECT_EQ(network::OpenSslErrorReason("4057:error:0A000086:SSL routines:tls_post_process_server_certificate:"
                                        "certificate verify failed:../ssl/statem/statem_clnt.c:1889:\n"),
            "certificate verify failed");
  EXPECT_EQ(network::OpenSslErrorReason("something else\n"), "something else");
}

// The TLS check runs once for a streak of failed connects, and again once
// a connect has succeeded in between.
TEST_F(MqttClientTest, TlsCheckRunsOncePerStreakOfFailures) {
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO);
  const std::string refused = "Cannot connect: Connection refused (localhost:" + std::to_string(broker_->tls) + ")";
  // Counts the refusal lines in the log. Each run of the check leaves one such line, so the count
  // tells how often it ran.
  const auto checks = [&] {
    const std::string text = LogCapture::Text();
    int n = 0;
    for (size_t at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1)) ++n;
    return n;
  };
  // Both streaks use this one client; a new one for the second streak would not show that a
  // success in between starts the count afresh.
  auto client = Client();
  broker_->Kill();
  LogCapture::Clear();
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::NETWORK_CONNECT_ERROR) << attempt;
  // Three failures, one check: the second and third attempts belong to the streak the first one
  // opened.
  EXPECT_EQ(checks(), 1) << LogCapture::Text();

  // The client keeps the connection it was built with, so the broker has to come back on the same
  // port for the next connect to succeed.
  ASSERT_TRUE(broker_->Start());
  ASSERT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_EQ(client->Disconnect(C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  broker_->Kill();
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::NETWORK_CONNECT_ERROR) << attempt;
  // The log is not cleared between the streaks, so the count is the sum: one check for the first
  // three failures and one for the last two.
  EXPECT_EQ(checks(), 2) << LogCapture::Text();
}

// Does without the fixture, whose broker would carry a matching name. The order is the same as in
// SetUp: broker first, then the configuration.
TEST(MqttClientNames, WrongBrokerNameIsRefused) {
  TempRoot root;
  Broker wrong(root, "wrong.example");
  ASSERT_EQ(LoadConfig(), ResponseCode::SUCCESS);
  auto client = MqttClient::Create(TlsConnection(), C::mqtt_command_timeout_);
  const ResponseCode rc = ConnectWithConfig(*client);
  // SUCCESS and CONNECTION_ACCEPTED are different codes, and either would mean that the wrong name
  // got through, so both are excluded before the exact code is checked.
  EXPECT_NE(rc, ResponseCode::SUCCESS);
  EXPECT_NE(rc, ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  EXPECT_EQ(rc, ResponseCode::NETWORK_CONNECT_ERROR);
}

// Connects with four sets of credentials and reads the CONNECT packets as the server received
// them. A missing value must leave its flag clear: user and password with a clean session give
// 0x80 + 0x40 + 0x02 = 0xC2, the user alone 0x82.
TEST_F(MqttClientTest, ConnectCarriesOnlyTheGivenCredentials) {
  const struct {
    bool clean;
    const char* user;
    const char* password;
    int flags;  // CONNECT flags: user name 0x80, password 0x40, will 0x04, clean session 0x02
  } cases[] = {
      {true, "", "", 0x02},
      {false, "", "", 0x00},
      {true, "hub.azure-devices.net/t1", "", 0x82},
      {true, "user", "pass word", 0xC2},
  };
  CaptureServer server(*broker_, root_("/capture"), 4);
  for (const auto& c : cases) {
    auto client = Client(AwsWss(server.port));
    // An empty string in the table becomes a null pointer here, which is how a caller says that
    // there is no user name or password.
    EXPECT_EQ(client->Connect(C::mqtt_command_timeout_, c.clean, mqtt::Version::MQTT_3_1_1, std::chrono::seconds(45),
                              Utf8String::Create("dev-7"), *c.user ? Utf8String::Create(c.user) : nullptr,
                              *c.password ? Utf8String::Create(c.password) : nullptr),
              ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
    EXPECT_EQ(client->Disconnect(C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  }
  // The records may lag behind the client's disconnect. The assertion also guards the loop below,
  // which indexes four records.
  ASSERT_TRUE(WaitUntil([&] { return server.Records().size() == 4; }));
  const auto records = server.Records();
  // Records stand in the order of the connections, so record i belongs to cases[i]. Level 4 is the
  // protocol level of MQTT 3.1.1.
  for (size_t i = 0; i < 4; ++i) {
    const auto& connect = records[i]["connect"];
    EXPECT_EQ(connect["flags"], cases[i].flags) << i;
    EXPECT_EQ(connect["level"], 4) << i;
    EXPECT_EQ(connect["keepalive"], 45) << i;
    EXPECT_EQ(connect["client_id"], "dev-7") << i;
  }
  // The handle belongs to its first client id.
  auto client = Client(AwsWss(broker_->wss));
  // This goes to the real broker's WSS port, as the capture server was started for just the four
  // connections above.
  EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  EXPECT_EQ(client->Connect(C::mqtt_command_timeout_, true, mqtt::Version::MQTT_3_1_1, std::chrono::seconds(30),
                            Utf8String::Create("another"), nullptr, nullptr),
            ResponseCode::MQTT_INVALID_DATA_ERROR);
}

TEST_F(MqttClientTest, SubscribeAndUnsubscribeInOneRequestEach) {
  Inbox inbox;  // outlives the client, whose threads deliver into it
  auto client = Client();
  ASSERT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  // Three filters in one call must travel in one packet: the broker's log then yields {3}, where a
  // packet per filter would yield {1, 1, 1}.
  EXPECT_EQ(client->Subscribe({inbox.Subscription("x/a"), inbox.Subscription("x/b"), inbox.Subscription("y/#")},
                              C::mqtt_command_timeout_),
            ResponseCode::SUCCESS);
  EXPECT_EQ(SubscribeBatches(broker_->Log()), std::vector<int>{3});
  EXPECT_EQ(client->Subscribe({}, C::mqtt_command_timeout_), ResponseCode::MQTT_INVALID_DATA_ERROR);
  EXPECT_EQ(client->Subscribe({nullptr}, C::mqtt_command_timeout_), ResponseCode::MQTT_INVALID_DATA_ERROR);

  PublishFromOutside(*broker_, "x/a", "one");
  // An Inbox line is the filter, the topic and the payload, so it also tells which subscription
  // took the message.
  EXPECT_TRUE(WaitUntil([&] { return inbox.Has("x/a x/a one"); }));

  // Filled with push_back because an initializer list would have to copy the unique_ptr elements.
  std::vector<std::unique_ptr<Utf8String>> topics;
  topics.push_back(Utf8String::Create("x/a"));
  EXPECT_EQ(client->Unsubscribe(std::move(topics), C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  EXPECT_EQ(Count(broker_->Log(), "Received UNSUBSCRIBE from t1"), 1);
  // That "two" does not arrive is shown by order, not by a fixed wait: "after" is published later
  // under a filter still subscribed, so once it is here "two" would have been too.
  PublishFromOutside(*broker_, "x/a", "two");
  PublishFromOutside(*broker_, "y/z", "after");
  ASSERT_TRUE(WaitUntil([&] { return inbox.Has("y/# y/z after"); }));
  EXPECT_FALSE(inbox.Has("x/a x/a two"));
}

TEST_F(MqttClientTest, PublishingConnectedStalledAndDisconnected) {
  Inbox inbox;
  auto client = Client();
  ASSERT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_EQ(client->Subscribe({inbox.Subscription("p/#")}, C::mqtt_command_timeout_), ResponseCode::SUCCESS);

  // Each start value is one the call must change: QoS 0 has no packet id, so 99 has to become 0,
  // and QoS 1 has to replace the 0.
  uint16_t id0 = 99, id1 = 0;
  EXPECT_EQ(client->PublishAsync(Utf8String::Create("p/0"), mqtt::QoS::QOS0, "zero", id0), ResponseCode::SUCCESS);
  EXPECT_EQ(id0, 0);
  EXPECT_EQ(client->PublishAsync(Utf8String::Create("p/1"), mqtt::QoS::QOS1, "one", id1), ResponseCode::SUCCESS);
  EXPECT_NE(id1, 0);
  EXPECT_EQ(client->Publish(Utf8String::Create("p/2"), mqtt::QoS::QOS1, "two", C::mqtt_command_timeout_),
            ResponseCode::SUCCESS);
  EXPECT_TRUE(
      WaitUntil([&] { return inbox.Has("p/# p/0 zero") && inbox.Has("p/# p/1 one") && inbox.Has("p/# p/2 two"); }));
  EXPECT_EQ(client->PublishAsync(nullptr, mqtt::QoS::QOS0, "x", id0), ResponseCode::MQTT_INVALID_DATA_ERROR);

  // A stalled broker: no PUBACK in time, then the library's queue fills.
  broker_->Pause(true);
  // The paused broker keeps its connection open but sends no PUBACK, so the failure is a time-out
  // and not a lost connection.
  EXPECT_EQ(client->Publish(Utf8String::Create("p/3"), mqtt::QoS::QOS1, "three", std::chrono::milliseconds(500)),
            ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR);
  // 16 KiB a message lets the socket buffers fill soon, after which messages stay in the library's
  // queue. The loop's cap of 20000 keeps a queue that never fills from running on for ever.
  const std::string payload(16384, 'q');
  ResponseCode rc = ResponseCode::SUCCESS;
  int taken = 0;
  for (; taken < 20000 && rc == ResponseCode::SUCCESS; ++taken)
    rc = client->PublishAsync(Utf8String::Create("p/fill"), mqtt::QoS::QOS0, payload, id0);
  EXPECT_EQ(rc, ResponseCode::ACTION_QUEUE_FULL) << "after " << taken;
  // The loop also counts the refused call, so a count above the limit means that at least
  // kMaxQueuedMessages messages were accepted before it.
  EXPECT_GT(taken, MqttClient::kMaxQueuedMessages);
  // The broker must answer again before the disconnect below, which is expected to succeed.
  broker_->Pause(false);

  EXPECT_EQ(client->Disconnect(C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client->PublishAsync(Utf8String::Create("p/4"), mqtt::QoS::QOS0, "four", id0),
            ResponseCode::NETWORK_DISCONNECTED_ERROR);
  EXPECT_EQ(client->Publish(Utf8String::Create("p/4"), mqtt::QoS::QOS1, "four", C::mqtt_command_timeout_),
            ResponseCode::NETWORK_DISCONNECTED_ERROR);
  // At once, not after a command's time-out (half of it: a loaded machine's slack).
  EXPECT_LT(std::chrono::steady_clock::now() - started, C::mqtt_command_timeout_ / 2);
  // No reconnect follows a disconnect: the broker sees no new connection.
  EXPECT_FALSE(WaitUntil([&] { return Count(broker_->Log(), "New client connected") > 1; }, 2s));
}

TEST_F(MqttClientTest, MessagesGoToTheFirstMatchingFilterAndHandlersMayOnlyPublish) {
  Inbox inbox;
  // Guards in_handler, which the client's thread writes and the test's thread reads. These locals
  // are declared before the client so that they are destroyed after it.
  std::mutex mutex;
  std::vector<ResponseCode> in_handler;
  auto client = Client();
  ASSERT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  MqttClient* raw = client.get();
  auto answering = mqtt::Subscription::Create(
      Utf8String::Create("a/#"), mqtt::QoS::QOS0, [&, raw](std::string topic, std::string payload) {
        uint16_t id = 0;
        std::vector<ResponseCode> codes;
        // The one call that does not wait. The five after it would wait for an answer that arrives
        // on this very thread, so each must be refused at once instead of blocking.
        codes.push_back(raw->PublishAsync(Utf8String::Create("reply/x"), mqtt::QoS::QOS0, topic + "=" + payload, id));
        codes.push_back(raw->Publish(Utf8String::Create("reply/y"), mqtt::QoS::QOS1, "p", C::mqtt_command_timeout_));
        codes.push_back(raw->Subscribe({inbox.Subscription("z/#")}, C::mqtt_command_timeout_));
        std::vector<std::unique_ptr<Utf8String>> topics;
        topics.push_back(Utf8String::Create("reply/#"));
        codes.push_back(raw->Unsubscribe(std::move(topics), C::mqtt_command_timeout_));
        codes.push_back(ConnectWithConfig(*raw));
        codes.push_back(raw->Disconnect(C::mqtt_command_timeout_));
        std::lock_guard<std::mutex> lock(mutex);
        in_handler = codes;
        return ResponseCode::SUCCESS;
      });
  // Sort order decides between matching filters, not the order in this list: by character code '#'
  // (0x23) comes before '+' (0x2B), and '+' before 'x' (0x78).
  ASSERT_EQ(client->Subscribe(
                {answering, inbox.Subscription("a/+/c"), inbox.Subscription("b/+/c"), inbox.Subscription("b/x/c"),
                 inbox.Subscription("devicebound/#"), inbox.Subscription("reply/#")},
                C::mqtt_command_timeout_),
            ResponseCode::SUCCESS);

  PublishFromOutside(*broker_, "a/b/c", "hello");  // a/# sorts before a/+/c
  // The reply is delivered on the handler's own thread, hence after the handler has returned, so
  // in_handler is filled by the time this line is seen.
  ASSERT_TRUE(WaitUntil([&] { return inbox.Has("reply/# reply/x a/b/c=hello"); }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<ResponseCode> expected{ResponseCode::SUCCESS,
                                             ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR,
                                             ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR,
                                             ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR,
                                             ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR,
                                             ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR};
    EXPECT_EQ(in_handler, expected);
  }
  // The refused Disconnect in the handler must not have taken the connection down.
  EXPECT_TRUE(client->IsConnected());

  // Sent before "first", so that when "first" has arrived this one has already been through the
  // matcher.
  PublishFromOutside(*broker_, "devicebound", "none");  // delivered by the broker, matched by no filter
  PublishFromOutside(*broker_, "b/x/c", "first");       // b/+/c sorts before b/x/c
  ASSERT_TRUE(WaitUntil([&] { return inbox.Has("b/+/c b/x/c first"); }));
  // Comparing the whole inbox also proves the absences: nothing under a/+/c, b/x/c or
  // devicebound/#, and no message delivered twice.
  const std::vector<std::string> expected{"reply/# reply/x a/b/c=hello", "b/+/c b/x/c first"};
  EXPECT_EQ(inbox.Lines(), expected);
}

}  // namespace
