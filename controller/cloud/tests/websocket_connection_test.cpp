// MQTT over a secure WebSocket: the presigned path, the upgrade requests the
// client sends (captured), and the broker's WebSocket listeners.
#include <gtest/gtest.h>

#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using namespace amb::cloudtest;
using namespace awsiotsdk;
using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;
using C = ConfigCommon;

// The token holds the three characters that a query value must escape here: + becomes %2B, /
// becomes %2F and = becomes %3D. A value sent raw would differ from the encoded one, so the tests
// can tell the two apart.
const std::string kToken = "FQo+ab/c=";
const std::string kEncodedToken = "FQo%2Bab%2Fc%3D";

TEST(WebSocketPresign, TokenAfterTheSignatureEncodedAndDatesChecked) {
  // The inputs are fixed, so the whole path, signature included, is a constant. The same base
  // serves for each token below, which shows that the token is appended after signing and does not
  // change the signature.
  const std::string base =
      "/mqtt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20261212%2Fus-east-1%2Fiotdata%2F"
      "aws4_request&X-Amz-Date=20261212T183359Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="
      "1633f4ba0d978d8e853d6e0eed5ca66d6f5af176450417e34d835184de0a5346";
  // An empty token adds no parameter at all. In the last case the space must become %20, not a
  // plus sign, while ~ _ . - and the digit stay as they are.
  const struct {
    std::string token;
    std::string suffix;
  } cases[] = {
      {"", ""}, {kToken, "&X-Amz-Security-Token=" + kEncodedToken}, {"a b~_.-9", "&X-Amz-Security-Token=a%20b~_.-9"}};
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(network::WebSocketConnection::PresignedPath("us-east-1", "AKIDEXAMPLE", kTestSecret, c.token, "localhost",
                                                          "20261212T183359Z", path),
              ResponseCode::SUCCESS);
    EXPECT_EQ(path, base + c.suffix) << c.token;
  }
  // The bad dates are an empty one, one without the T, one with a letter among the digits and one
  // without the final Z. The preset path shows that a refused date leaves the output argument
  // alone.
  for (const char* date : {"", "20261212183359Z", "2026121xT183359Z", "20261212T183359"}) {
    std::string path = "unchanged";
    EXPECT_EQ(network::WebSocketConnection::PresignedPath("us-east-1", "AKIDEXAMPLE", kTestSecret, "", "localhost",
                                                          date, path),
              ResponseCode::WEBSOCKET_GET_UTC_TIME_FAILED)
        << date;
    EXPECT_EQ(path, "unchanged");
  }
}

class WebSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_INFO | EAL_ZONE_VERBOSE);
    broker_ = std::make_unique<Broker>(root_);
    ASSERT_EQ(LoadConfig(util::Logging::LogLevel::Debug), ResponseCode::SUCCESS);
  }
  // Runs before the members are destroyed, so the library's logging ends while the log capture and
  // the temporary root still exist.
  void TearDown() override { util::Logging::ShutdownAWSLogging(); }

  std::shared_ptr<NetworkConnection> AwsKeys(uint16_t port, const std::string& token) {
    return std::make_shared<network::WebSocketConnection>("localhost", port, C::root_ca_path_, "us-east-1",
                                                          "AKIDEXAMPLE", kTestSecret, token, C::tls_handshake_timeout_,
                                                          C::tls_read_timeout_, C::tls_write_timeout_, true, false);
  }
  std::shared_ptr<NetworkConnection> Azure(uint16_t port) {
    return std::make_shared<network::WebSocketConnection>("localhost", port, C::root_ca_path_, C::client_cert_path_,
                                                          C::client_key_path_, C::tls_handshake_timeout_,
                                                          C::tls_read_timeout_, C::tls_write_timeout_, true, true);
  }
  // A failed connect is recorded but the client is still returned, so callers need no null check
  // for that case and fail at their own later steps.
  std::unique_ptr<MqttClient> Connected(std::shared_ptr<NetworkConnection> connection) {
    auto client = MqttClient::Create(std::move(connection), C::mqtt_command_timeout_);
    EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
    return client;
  }
  // Has a separate Python script check the signature of captured request number `index`, counted
  // from 0. The script's error output is merged in, so a failure shows its reason in the
  // comparison with "ok".
  bool SignatureChecks(const std::string& capture, int index) {
    const std::string out =
        CommandOutput("python3 " + kSourceDir + "/controller/cloud/tests/sigv4_verify.py us-east-1 '" + kTestSecret +
                      "' " + capture + " " + std::to_string(index) + " 2>&1");
    EXPECT_EQ(out, "ok\n");
    return out == "ok\n";
  }

  // Members are destroyed in reverse order: the broker goes first, and the root it was built on
  // goes last.
  TempRoot root_;
  LogCapture log_;
  std::unique_ptr<Broker> broker_;
};

// The value of the query parameter `name` in an upgrade request.
std::string Parameter(const std::string& request, const std::string& name) {
  const size_t at = request.find(name + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 1;
  // The value ends at the next & or, for the last parameter, at the space before HTTP/1.1. Without
  // either, the count is larger than what remains and substr returns the rest. The value stays
  // percent-encoded.
  return request.substr(start, request.find_first_of("& ", start) - start);
}

TEST_F(WebSocketTest, AwsKeysSignTheHostTheLibrarySendsAnewAtEveryConnect) {
  const std::string capture = root_("/capture");
  CaptureServer server(*broker_, capture, 2);
  auto client = Connected(AwsKeys(server.port, kToken));
  ASSERT_EQ(client->Disconnect(C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  // The record may appear later than the client's calls return, so poll for it. The assertion also
  // keeps the index below from reaching into an empty list.
  ASSERT_TRUE(WaitUntil([&] { return server.Records().size() == 1; }));
  const std::string first = server.Records()[0]["request"];
  // The host is a signed header, so the port must be in the signed text exactly as in the Host
  // line, or the signature check fails.
  const std::string host = "localhost:" + std::to_string(server.port);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(first.rfind("GET /mqtt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F", 0), 0u) << first;
  EXPECT_NE(first.find("&X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="), std::string::npos);
  // The HTTP version right after the token shows that it is the last parameter.
  EXPECT_NE(first.find("&X-Amz-Security-Token=" + kEncodedToken + " HTTP/1.1\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\r\nHost: " + host + "\r\n"), std::string::npos) << first;
  EXPECT_FALSE(server.Records()[0]["client_certificate"].get<bool>());
  EXPECT_TRUE(SignatureChecks(capture, 0));

  // Credentials never reach the log, not even its debug lines.
  const std::string signature = Parameter(first, "X-Amz-Signature");
  // An HMAC-SHA256 value is 32 bytes, so 64 hex digits. An empty result must stop the test here,
  // because an empty string is found in every log.
  ASSERT_EQ(signature.size(), 64u);
  const std::string log = LogCapture::Text();
  // These two lines must be present; otherwise the search for secrets below would also pass on a
  // log that recorded nothing.
  EXPECT_NE(log.find("[AWS_LIB] Connecting to wss://" + host + "/mqtt?X-Amz-Algorithm="), std::string::npos);
  EXPECT_NE(log.find("[AWS_LIB] CanonicalRequest: GET"), std::string::npos);
  for (const std::string& secret : {signature, kTestSecret, kToken, kEncodedToken})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;

  // The next connect signs anew: wait for the next second of the clock.
  const std::string first_date = Parameter(first, "X-Amz-Date");
  // The date counts whole seconds. Two connects within one second would sign the same input and
  // give the same signature, and the comparisons below would fail.
  ASSERT_TRUE(WaitUntil([&] {
    char now[32];
    const time_t t = time(nullptr);
    struct tm utc;
    strftime(now, sizeof now, "%Y%m%dT%H%M%SZ", gmtime_r(&t, &utc));
    return first_date != now;
  }));
  // The same client and connection object are used again, so a path signed once at construction
  // would show up here as an unchanged date.
  EXPECT_EQ(ConnectWithConfig(*client), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_TRUE(WaitUntil([&] { return server.Records().size() == 2; }));
  const std::string second = server.Records()[1]["request"];
  EXPECT_NE(Parameter(second, "X-Amz-Date"), first_date);
  EXPECT_NE(Parameter(second, "X-Amz-Signature"), signature);
  EXPECT_TRUE(SignatureChecks(capture, 1));
}

TEST_F(WebSocketTest, AzureGoesToTheHubPathWithTheDeviceCertificate) {
  CaptureServer server(*broker_, root_("/capture"));
  auto client = Connected(Azure(server.port));
  ASSERT_TRUE(WaitUntil([&] { return server.Records().size() == 1; }));
  const auto record = server.Records()[0];
  const std::string request = record["request"];
  EXPECT_EQ(request.rfind("GET /$iothub/websocket HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_EQ(request.find("X-Amz"), std::string::npos);
  // The device is identified by its certificate during the TLS handshake, which is why the request
  // carries no signing parameters.
  EXPECT_TRUE(record["client_certificate"].get<bool>());
}

TEST_F(WebSocketTest, BrokerWebSocketListenersCarryMqtt) {
  Inbox inbox;
  auto aws = Connected(AwsKeys(broker_->wss, ""));
  auto azure = MqttClient::Create(Azure(broker_->wsscert), C::mqtt_command_timeout_);
  // Another client id: the broker keeps one session per id.
  EXPECT_EQ(azure->Connect(C::mqtt_command_timeout_, true, mqtt::Version::MQTT_3_1_1, std::chrono::seconds(30),
                           Utf8String::Create("t1-azure"), nullptr, nullptr),
            ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  // Subscribe before the publish, since the broker does not hand an ordinary message to later
  // subscribers. The message enters through one listener and leaves through the other.
  ASSERT_EQ(aws->Subscribe({inbox.Subscription("devices/t1/#")}, C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  ASSERT_EQ(azure->Publish(Utf8String::Create("devices/t1/messages/events/"), mqtt::QoS::QOS1, "over wss",
                           C::mqtt_command_timeout_),
            ResponseCode::SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return inbox.Has("devices/t1/# devices/t1/messages/events/ over wss"); }));

  // The certificate listener refuses a client without one.
  auto without = MqttClient::Create(AwsKeys(broker_->wsscert, ""), C::mqtt_command_timeout_);
  // The keys-only connection presents no certificate, so the failure is a network error and not an
  // MQTT refusal code.
  EXPECT_EQ(ConnectWithConfig(*without), ResponseCode::NETWORK_CONNECT_ERROR);
}

}  // namespace
