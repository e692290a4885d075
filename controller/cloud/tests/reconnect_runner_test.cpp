// The MQTT client's reconnect runner against a broker that is killed and
// started again, and the files of its extended debugging.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "controller/cloud/aws_keepalive_runner.h"
#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using namespace amb::cloudtest;
using namespace awsiotsdk;
using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;
using C = ConfigCommon;
using Clock = std::chrono::steady_clock;

int FiltersSubscribed(const Broker& broker) {
  int n = 0;
  for (const int batch : SubscribeBatches(broker.Log())) n += batch;
  return n;
}

class ReconnectRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_INFO);
    broker_ = std::make_unique<Broker>(root_);
    ASSERT_EQ(LoadConfig(), ResponseCode::SUCCESS);
    mkdir(root_("/tmp").c_str(), 0755);
    client_ = MqttClient::Create(TlsConnection(), C::mqtt_command_timeout_);
    ASSERT_EQ(ConnectWithConfig(*client_), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  }
  void TearDown() override {
    // The client's log tells a failure's story.
    if (HasFailure()) printf("%s", LogCapture::Text().c_str());
    client_.reset();
    util::Logging::ShutdownAWSLogging();
    C::extended_debug_enabled_ = false;
  }

  static bool Logged(const std::string& text) { return LogCapture::Contains("[AWS_LIB] " + text + "\n"); }
  static bool WaitLogged(const std::string& text, std::chrono::seconds limit = 60s) {
    return WaitUntil([&] { return Logged(text); }, limit);
  }

  TempRoot root_;
  LogCapture log_;
  std::unique_ptr<Broker> broker_;
  Inbox inbox_;  // outlives the client, whose threads deliver into it
  std::unique_ptr<MqttClient> client_;
};

TEST_F(ReconnectRunnerTest, BackoffDoublesThenSeventeenFiltersComeBackInBatchesOfEight) {
  C::extended_debug_enabled_ = true;
  std::vector<std::shared_ptr<mqtt::Subscription>> subscriptions;
  for (int i = 0; i < 17; ++i) subscriptions.push_back(inbox_.Subscription("f/" + std::to_string(100 + i)));
  ASSERT_EQ(client_->Subscribe(subscriptions, C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  ASSERT_EQ(SubscribeBatches(broker_->Log()), std::vector<int>{17});

  broker_->Kill();
  ASSERT_TRUE(WaitLogged("Updated value of reconnect timer : 8!!"));
  EXPECT_TRUE(Logged("Initial value of reconnect timer : 1!!"));
  EXPECT_TRUE(Logged("Max backoff value : 128!!"));
  EXPECT_TRUE(Logged("Updated value of reconnect timer : 2!!"));
  EXPECT_TRUE(Logged("Updated value of reconnect timer : 4!!"));
  EXPECT_EQ(LogCapture::Count("Initial value of reconnect timer"), 1);
  EXPECT_TRUE(Logged("Reconnect failed. Unable to reach the server (TCP, TLS or WebSocket handshake failed)"));
  EXPECT_FALSE(client_->IsConnected());

  // Nothing is kept for later while the connection is down.
  uint16_t id = 0;
  const auto started = Clock::now();
  EXPECT_EQ(client_->PublishAsync(Utf8String::Create("f/100"), mqtt::QoS::QOS0, "lost", id),
            ResponseCode::NETWORK_DISCONNECTED_ERROR);
  // At once, not after a command's time-out (half of it: a loaded machine's slack).
  EXPECT_LT(Clock::now() - started, C::mqtt_command_timeout_ / 2);

  ASSERT_TRUE(broker_->Start());
  ASSERT_TRUE(WaitLogged("Resubscribe finished, rc=0"));
  EXPECT_TRUE(Logged("Reconnection ok"));
  EXPECT_TRUE(client_->IsConnected());
  // The SUBACKs are not waited for: the broker logs the SUBSCRIBEs when it reads them.
  EXPECT_TRUE(WaitUntil([&] { return FiltersSubscribed(*broker_) == 17; }));
  EXPECT_EQ(SubscribeBatches(broker_->Log()), (std::vector<int>{8, 8, 1}));
  PublishFromOutside(*broker_, "f/116", "back");
  EXPECT_TRUE(WaitUntil([&] { return inbox_.Has("f/116 f/116 back"); }));

  struct stat st;
  ASSERT_EQ(lstat(root_("/tmp/mqtt_reconnection.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string entries = root_.Read("/tmp/mqtt_reconnection.log");
  // The attempts as the runner wrote them down (whole seconds): the fourth
  // finds the broker back, unless its start took longer than the 8 s before
  // it (a loaded machine); then a later one does.
  std::vector<time_t> attempts;
  std::istringstream lines(entries);
  std::string when;
  for (std::string line; std::getline(lines, line); when = line) {
    if (line != ":Attempting Reconnect") continue;
    struct tm fields {};
    ASSERT_NE(strptime(when.c_str(), "%a %b %d %H:%M:%S %Y", &fields), nullptr) << when;
    fields.tm_isdst = -1;
    attempts.push_back(mktime(&fields));
  }
  ASSERT_GE(attempts.size(), 4u) << entries;
  // 2, 4, 8 (, 16 ...) s apart (the attempts themselves fail at once).
  for (size_t i = 1; i < attempts.size(); ++i) {
    const time_t gap = attempts[i] - attempts[i - 1];
    const time_t expected = time_t{1} << i;
    EXPECT_GE(gap, expected - 1) << i;
    EXPECT_LE(gap, expected + 3) << i;
  }
  EXPECT_EQ(Count(entries, "\n:Reconnection failed\n"), static_cast<int>(attempts.size()) - 1);
  EXPECT_EQ(Count(entries, "\n:Reconnection ok\n"), 1);
  EXPECT_EQ(Count(entries, "\n:Resubscribe finished\n"), 1);
}

TEST_F(ReconnectRunnerTest, WithoutExtendedDebugNoFileAndAnEmptyTableNeedsNoResubscription) {
  broker_->Kill();
  ASSERT_TRUE(WaitLogged("Reconnection failed"));
  ASSERT_TRUE(broker_->Start());
  ASSERT_TRUE(WaitLogged("No need in resubscribe"));
  EXPECT_TRUE(Logged("Reconnection ok"));
  EXPECT_TRUE(client_->IsConnected());
  // "Subscribe needed" outlives that branch: the recovery has nothing to send.
  EXPECT_TRUE(WaitLogged("Subscribtion recover call finished, rc=0"));
  EXPECT_FALSE(LogCapture::Contains("subscribe: WriteToNetworkBuffer"));
  EXPECT_TRUE(SubscribeBatches(broker_->Log()).empty());
  struct stat st;
  EXPECT_NE(lstat(root_("/tmp/mqtt_reconnection.log").c_str(), &st), 0);
}

// The TLS connection of the configuration, open only to the connects of
// the thread that made it: the runner's attempts fail whenever they come,
// so that the connection comes back by the test's own connect however the
// threads are scheduled.
class OwnThreadConnection : public NetworkConnection {
 public:
  ResponseCode PrepareConnect(ConnectTarget& target) override {
    if (std::this_thread::get_id() != owner_) return ResponseCode::NETWORK_CONNECT_ERROR;
    return tls_->PrepareConnect(target);
  }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  const std::shared_ptr<NetworkConnection> tls_ = TlsConnection();
};

TEST_F(ReconnectRunnerTest, ConnectionBackByAnotherConnectIsResubscribedByRecovery) {
  client_ = MqttClient::Create(std::make_shared<OwnThreadConnection>(), C::mqtt_command_timeout_);
  ASSERT_EQ(ConnectWithConfig(*client_), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_EQ(client_->Subscribe({inbox_.Subscription("r/1"), inbox_.Subscription("r/2")}, C::mqtt_command_timeout_),
            ResponseCode::SUCCESS);
  broker_->Kill();
  // A failed attempt of the runner: the subscriptions are due once the
  // connection is back.
  ASSERT_TRUE(WaitLogged("Reconnection failed"));
  ASSERT_TRUE(broker_->Start());
  EXPECT_EQ(ConnectWithConfig(*client_), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_TRUE(WaitLogged("Subscribtion recover call finished, rc=0"));
  EXPECT_FALSE(LogCapture::Contains("Resubscribe finished"));
  // The broker takes the filters once it answered their SUBSCRIBE.
  const std::string client_id = C::base_client_id_;
  EXPECT_TRUE(WaitUntil([&] { return broker_->Log().find("Sending SUBACK to " + client_id) != std::string::npos; }, 60s));
  EXPECT_EQ(SubscribeBatches(broker_->Log()), std::vector<int>{2});
  PublishFromOutside(*broker_, "r/2", "recovered");
  EXPECT_TRUE(WaitUntil([&] { return inbox_.Has("r/2 r/2 recovered"); }, 60s));
  EXPECT_TRUE(client_->IsConnected());
}

// The TLS connection of the configuration, for a runner attempt that waits
// behind the test's connect: the runner's attempts fail until the test's
// connect has begun; with `hold` set, the test's connect (holding the
// client's connect lock) waits until the runner has begun an attempt, which
// then waits for the lock.
class HeldConnection : public NetworkConnection {
 public:
  ResponseCode PrepareConnect(ConnectTarget& target) override {
    if (std::this_thread::get_id() != owner_) {
      if (!released_) return ResponseCode::NETWORK_CONNECT_ERROR;
    } else if (hold) {
      const int attempts = LogCapture::Count("[AWS_LIB] Attempting Reconnect\n");
      WaitUntil([&] { return LogCapture::Count("[AWS_LIB] Attempting Reconnect\n") > attempts; }, 60s);
      released_ = true;
    }
    return tls_->PrepareConnect(target);
  }
  std::atomic<bool> hold{false};

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  const std::shared_ptr<NetworkConnection> tls_ = TlsConnection();
  std::atomic<bool> released_{false};
};

// An attempt of the runner that began while another connect brought the
// connection back leaves that connection alone (replacing it would drop its
// subscriptions at the broker); the recovery resubscribes.
TEST_F(ReconnectRunnerTest, AnAttemptBehindAnotherConnectLeavesItsConnection) {
  const auto connection = std::make_shared<HeldConnection>();
  client_ = MqttClient::Create(connection, C::mqtt_command_timeout_);
  ASSERT_EQ(ConnectWithConfig(*client_), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_EQ(client_->Subscribe({inbox_.Subscription("r/1")}, C::mqtt_command_timeout_), ResponseCode::SUCCESS);
  broker_->Kill();
  ASSERT_TRUE(WaitLogged("Reconnection failed"));
  ASSERT_TRUE(broker_->Start());
  connection->hold = true;
  EXPECT_EQ(ConnectWithConfig(*client_), ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED);
  ASSERT_TRUE(WaitLogged("Subscribtion recover call finished, rc=0"));
  EXPECT_FALSE(Logged("Reconnection ok"));
  EXPECT_FALSE(LogCapture::Contains("Resubscribe finished"));
  const std::string client_id = C::base_client_id_;
  EXPECT_TRUE(WaitUntil([&] { return broker_->Log().find("Sending SUBACK to " + client_id) != std::string::npos; }, 60s));
  EXPECT_EQ(Count(broker_->Log(), "New client connected"), 1) << broker_->Log();
  PublishFromOutside(*broker_, "r/1", "kept");
  EXPECT_TRUE(WaitUntil([&] { return inbox_.Has("r/1 r/1 kept"); }, 60s));
}

TEST(ReconnectionFiles, WrittenOnlyAsOwnRegularFiles) {
  TempRoot root;
  mkdir(root("/tmp").c_str(), 0755);
  mkdir(root("/var").c_str(), 0755);
  mkdir(root("/var/log").c_str(), 0755);
  const std::string log = root("/tmp/mqtt_reconnection.log");
  const std::string copy = root("/tmp/messages.copy.aws");
  const std::string victim = root("/victim");

  C::extended_debug_enabled_ = false;
  mqtt::WriteReconnectionLog("off");
  struct stat st;
  EXPECT_NE(lstat(log.c_str(), &st), 0);

  C::extended_debug_enabled_ = true;
  // A planted symbolic link is not followed.
  root.Write("/victim", "keep");
  ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
  root.Write("/var/log/messages", "system log\n");
  mqtt::WriteReconnectionLog("through the link");
  mqtt::CopySystemLogForDebug();
  EXPECT_EQ(root.Read("/victim"), "keep");
  unlink(log.c_str());
  unlink(copy.c_str());

  // A fifo is neither waited on nor written, with or without a reader.
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  mqtt::WriteReconnectionLog("into the fifo");
  const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  mqtt::WriteReconnectionLog("to the reader");
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
  unlink(log.c_str());

  // A second link to another file (a hard link) is refused.
  ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
  mqtt::WriteReconnectionLog("through a hard link");
  EXPECT_EQ(root.Read("/victim"), "keep");
  unlink(log.c_str());

  if (geteuid() == 0) {
    // A file of another user is left alone.
    root.Write("/tmp/mqtt_reconnection.log", "theirs");
    ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
    mqtt::WriteReconnectionLog("into their file");
    EXPECT_EQ(root.Read("/tmp/mqtt_reconnection.log"), "theirs");
    unlink(log.c_str());
  }

  // An own file: created 0600, appended to; the copy replaces its old text.
  mqtt::WriteReconnectionLog("first");
  mqtt::WriteReconnectionLog("second");
  const std::string entries = root.Read("/tmp/mqtt_reconnection.log");
  EXPECT_EQ(Count(entries, "\n:first\n"), 1);
  EXPECT_EQ(Count(entries, "\n:second\n"), 1);
  EXPECT_LT(entries.find(":first"), entries.find(":second"));
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  root.Write("/tmp/messages.copy.aws", "an older and longer copy of the log\n");
  mqtt::CopySystemLogForDebug();
  EXPECT_EQ(root.Read("/tmp/messages.copy.aws"), "system log\n");
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  C::extended_debug_enabled_ = false;
}

}  // namespace
