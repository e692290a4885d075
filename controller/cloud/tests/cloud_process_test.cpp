// The cloud connection of a real controller on the simulated board (product
// serial number 1234) against the private broker, with mosquitto_sub and
// mosquitto_pub on its plain listener as the cloud: subscriptions, the
// connection event and state, sensor and control requests with their
// answers and error reports, Azure IoT Hub's topics and direct methods, the
// orderly disconnect, and a controller without a cloud configuration.
#include <gtest/gtest.h>

#include <filesystem>

#include "controller/cloud/tests/mqtt_test_support.h"
#include "sim/sim_board.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::ApiCallOutput;
using amb::testsupport::TempRoot;

class CloudProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(kSourceDir + "/sim/boards/pdu.json");
    nlohmann::json board = nlohmann::json::parse(in);
    for (auto& device : board["i2c"])
      if (device.contains("fru") && device["fru"].contains("product")) device["fru"]["product"]["serial_number"] = "1234";
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    broker_ = std::make_unique<Broker>(root_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }

  // The cloud watching `filters`, then the controller, connected.
  void Start(const std::vector<std::string>& filters) {
    cloud_ = std::make_unique<CloudSubscriber>(*broker_, root_("/cloud.json"), filters);
    log_ = root_("/ambc.log");
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, "cAmbMQTTDispatcher::Connect: subscribed", 60))
        << ReadFile(log_);
  }
  void Config(const std::string& key, const std::string& value) {
    nlohmann::json config = ReadConfig(root_);
    config[key] = value;
    WriteConfig(root_, config);
  }
  void Publish(const std::string& topic, const std::string& payload) { PublishFromOutside(*broker_, topic, payload); }
  // The answer to a request: the next document on `topic`.
  std::string Answer(const std::string& request, const std::string& payload, const std::string& topic) {
    const size_t before = cloud_->Payloads(topic).size();
    Publish(request, payload);
    const auto payloads = cloud_->WaitPayloads(topic, before + 1);
    return payloads.size() > before ? payloads[before] : "(no answer on " + topic + ")";
  }
  std::string ApiCall(const std::string& args) { return ApiCallOutput(root_("/tmp/AmbrelController"), args); }

  TempRoot root_;
  std::unique_ptr<Broker> broker_;
  std::unique_ptr<CloudSubscriber> cloud_;
  std::string log_;
  pid_t pid_ = -1;
};

const std::string kError = "ambc/1234/response/error";
const std::string kRequest = "ambc/1234/request/";
const std::string kResponse = "ambc/1234/response/";

TEST_F(CloudProcess, AwsConnectsAnnouncesItselfAndDisconnectsInOrder) {
  Start({"ambc/1234/event/json"});
  const std::vector<std::string> filters{"ambc/1234/request/#", "$aws/things/t1/shadow/update",
                                         "$aws/things/t1/shadow/update/accepted",
                                         "$aws/things/t1/shadow/update/rejected", "$aws/things/t1/jobs/#"};
  EXPECT_EQ(BrokerPackets(broker_->Log(), "SUBSCRIBE", "t1"), std::vector<std::vector<std::string>>{filters});

  // The connection's user event, as every event: compact, on the event topic.
  std::string announced;
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& text : cloud_->Payloads("ambc/1234/event/json"))
      if (text.find("119: MQTT: connected as t1") != std::string::npos) announced = text;
    return !announced.empty();
  }));
  EXPECT_EQ(announced.find('\n'), std::string::npos) << announced;
  EXPECT_EQ(nlohmann::json::parse(announced).value("/Event/SoftwareEvent/EventData"_json_pointer, ""),
            "119: MQTT: connected as t1");
  const std::string state = ApiCall("ambHpiIotIsConnected");
  EXPECT_NE(state.find("result=0\nreply[1]=1 (0x1)\n"), std::string::npos) << state;
  EXPECT_NE(state.find("Data=\"AWS\""), std::string::npos) << state;
  EXPECT_NE(state.find("Data=\"localhost\""), std::string::npos) << state;

  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(amb::testsupport::WaitChildExit(pid_, 60), 0);
  EXPECT_EQ(BrokerPackets(broker_->Log(), "UNSUBSCRIBE", "t1"), std::vector<std::vector<std::string>>{filters});
  EXPECT_EQ(Count(broker_->Log(), "Received DISCONNECT from t1"), 1);
  EXPECT_NE(ReadFile(log_).find("cAmbMQTTDispatcher::Terminate completed"), std::string::npos);
}

TEST_F(CloudProcess, SensorAndControlRequestsAreAnsweredOrReported) {
  Start({"ambc/1234/response/#"});
  // A request no handler takes, reported with what came.
  EXPECT_EQ(Answer(kRequest + "control/7/toggle", "x", kError),
            "{\n    \"ErrorCode\": -1009,\n    \"ErrorString\": \"INVALID_PARAMS\",\n    \"Payload\": \"x\",\n"
            "    \"Topic\": \"ambc/1234/request/control/7/toggle\"\n}");
  // A sensor that does not exist: no reading, a report. The dispatcher
  // publishes in order over one connection, so a reading would have come
  // before the report.
  const auto missing = nlohmann::json::parse(Answer(kRequest + "sensor/4000/99/get", "", kError));
  EXPECT_EQ(missing["ErrorCode"], -1011);
  EXPECT_EQ(missing["ErrorString"], "NOT_PRESENT");
  EXPECT_TRUE(cloud_->Payloads(kResponse + "sensor/4000/99/reading").empty());
  const auto reading = nlohmann::json::parse(Answer(kRequest + "sensor/4000/80/get", "", kResponse + "sensor/4000/80/reading"));
  EXPECT_TRUE(reading["Reading"].is_number_float()) << reading;

  // Outlet 1's relay: switched off, its value published; malformed and
  // oversized requests to switch it on are refused and switch nothing.
  const std::string relay = "control/4002/200/";
  const std::string value = kResponse + relay + "value";
  const std::string off = "{\n    \"Mode\": \"manual\",\n    \"State\": {\n        \"State\": \"off\",\n"
                          "        \"Type\": \"Digital\"\n    }\n}";
  EXPECT_EQ(Answer(kRequest + relay + "set", R"({"State": {"Type": "Digital", "State": "off"}})", value), off);
  const std::string on = R"({"State": {"Type": "Digital", "State": "on"}, "Pad": ")";
  for (const std::string& bad : {std::string(R"({"Mode": "Auto", "State": {"Type": "Digital", "State": "on"}})"),
                                 std::string(R"({"State": {"Type": "digital", "State": "on"}})"),
                                 on + std::string(200 * 1024, ' ') + "\"}"}) {
    const auto report = nlohmann::json::parse(Answer(kRequest + relay + "set", bad, kError));
    EXPECT_EQ(report["ErrorCode"], -1009) << bad.substr(0, 80);
  }
  EXPECT_EQ(Answer(kRequest + relay + "get", "", value), off);

  // Thresholds: a set changes only the named one and answers with it.
  const std::string thresholds = "sensor/4000/80/thresholds/";
  const std::string thresholdsValue = kResponse + thresholds + "value";
  auto before = nlohmann::json::parse(Answer(kRequest + thresholds + "get", "", thresholdsValue));
  ASSERT_TRUE(before.contains("UpMajor")) << before;
  EXPECT_EQ(Answer(kRequest + thresholds + "set", R"({"UpCritical": 40})", thresholdsValue),
            "{\n    \"UpCritical\": 40\n}");
  before["UpCritical"] = 40;
  EXPECT_EQ(nlohmann::json::parse(Answer(kRequest + thresholds + "get", "", thresholdsValue)), before);
  EXPECT_EQ(nlohmann::json::parse(Answer(kRequest + thresholds + "set", "{}", kError))["ErrorCode"], -1009);
}

TEST_F(CloudProcess, AzureAnswersMessagesAndDirectMethods) {
  Config("username", "hub1.azure-devices.net/1234/?api-version=2021-04-12");
  Start({"devices/1234/messages/events/#", "$iothub/methods/res/#"});
  EXPECT_EQ(BrokerPackets(broker_->Log(), "SUBSCRIBE", "t1"),
            (std::vector<std::vector<std::string>>{
                {"devices/1234/messages/devicebound/#", "$iothub/methods/POST/#", "$iothub/twin/res/#"}}));
  const std::string events = "devices/1234/messages/events/subtopic=";
  const auto reading = nlohmann::json::parse(Answer("devices/1234/messages/devicebound/subtopic=request.sensor.4000.80.get",
                                                    "", events + "response.sensor.4000.80.reading"));
  EXPECT_TRUE(reading.contains("Reading")) << reading;
  const auto method =
      nlohmann::json::parse(Answer("$iothub/methods/POST/sensor.4000.80.get/?$rid=7", "", "$iothub/methods/res/200/?$rid=7"));
  EXPECT_TRUE(method.contains("Reading")) << method;
  EXPECT_EQ(Answer("$iothub/methods/POST/foo/?$rid=8", "", "$iothub/methods/res/400/?$rid=8"),
            "{\n    \"ErrorCode\": -1011,\n    \"ErrorString\": \"NOT_PRESENT\"\n}");
  // The firmware upgrade's methods: the record before any upgrade, and a
  // start without an image.
  const auto upgrade = nlohmann::json::parse(Answer("$iothub/methods/POST/firmware_upgrade.status/?$rid=9", "",
                                                    "$iothub/methods/res/200/?$rid=9"));
  EXPECT_EQ(upgrade["Active"], false) << upgrade;
  EXPECT_EQ(upgrade["Status"], "OPERATION_NOT_STARTED") << upgrade;
  EXPECT_EQ(Answer("$iothub/methods/POST/firmware_upgrade.start/?$rid=10", "{}", "$iothub/methods/res/400/?$rid=10"),
            "{\n    \"ErrorMessage\": \"No URL specified\"\n}");

  // Every method is answered: a subscription with itself, an unsubscribe
  // with no content, a refused interval with its error.
  EXPECT_EQ(Answer("$iothub/methods/POST/sensor.4000.80.subscribe/?$rid=11", R"({"Interval": 10})",
                   "$iothub/methods/res/200/?$rid=11"),
            "{\n    \"Interval\": 10,\n    \"Sensor\": \"4000/80\"\n}");
  EXPECT_EQ(Answer("$iothub/methods/POST/sensor.4000.80.unsubscribe/?$rid=12", "", "$iothub/methods/res/204/?$rid=12"),
            "");
  EXPECT_EQ(nlohmann::json::parse(Answer("$iothub/methods/POST/sensor.subscribe/?$rid=13", R"({"Interval": 5})",
                                         "$iothub/methods/res/400/?$rid=13"))["ErrorCode"],
            -1009);

  // A method without a request id and a twin response get no answer and no
  // report: the next answers on both topics are those of later requests.
  Publish("$iothub/methods/POST/sensor.4000.80.get", "");
  Publish("$iothub/twin/res/204/?$rid=1", "");
  EXPECT_EQ(nlohmann::json::parse(Answer("devices/1234/messages/devicebound/subtopic=request.control.7.toggle", "x",
                                         events + "response.error"))["Topic"],
            "request/control/7/toggle");
  EXPECT_EQ(cloud_->Payloads(events + "response.error").size(), 1u);
  size_t methodAnswers = 0;
  for (const auto& m : cloud_->Messages()) methodAnswers += m.topic.rfind("$iothub/methods/res/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(methodAnswers, 7u);
}

TEST_F(CloudProcess, ThingNameWithARequestWordKeepsJobsRepliesOutOfTheRequests) {
  Config("thing_name", "rack-sensor-1");
  Start({"ambc/1234/response/#"});
  Publish("$aws/things/rack-sensor-1/jobs/notify", "{}");
  EXPECT_TRUE(amb::testsupport::WaitLogLine(log_, "Notify received, payload: {}", 20));
  // The next report is the one of the next request.
  EXPECT_EQ(nlohmann::json::parse(Answer(kRequest + "control/7/toggle", "x", kError))["Topic"],
            kRequest + "control/7/toggle");
  EXPECT_EQ(cloud_->Payloads(kError).size(), 1u);
  const std::string log = ReadFile(log_);
  const size_t notify = log.find("Notify received, payload: {}");
  EXPECT_NE(log.find("Callback result: 0", notify), std::string::npos);
}

// Without MQTT.cfg and MQTT.json the controller runs without a cloud.
TEST(CloudProcessAlone, WithoutConfigurationTheDispatcherIsNotStarted) {
  TempRoot root;
  const std::string config = root("/cfg");
  for (const std::string& dir : {config, root("/tmp"), root("/var/nvdata")}) std::filesystem::create_directories(dir);
  const std::string log = root("/ambc.log");
  pid_t pid = amb::testsupport::SpawnAmbc(root.path(), log, {"-c", config});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(amb::testsupport::WaitServing(root("/tmp/AmbrelController"), log, "Starting API service thread", 60))
      << ReadFile(log);
  const std::string text = ReadFile(log);
  const size_t failed = text.find("cAmbMQTTDispatcher::Init: Failed to initialize configuration from " + config +
                                  "/MQTT.json with rc : -100");
  EXPECT_NE(failed, std::string::npos) << text;
  EXPECT_NE(text.find("Failed to initialize the MQTT dispatcher!", failed), std::string::npos);
  EXPECT_NE(ApiCallOutput(root("/tmp/AmbrelController"), "ambHpiIotIsConnected").find("result=-1022"),
            std::string::npos);
  kill(pid, SIGTERM);
  EXPECT_EQ(amb::testsupport::WaitChildExit(pid, 30), 0);
}

}  // namespace
