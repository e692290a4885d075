// The dispatcher's routing of incoming messages, in this process against a
// private broker: API services that record which handler each message
// reached, mosquitto_pub as the cloud, and the error reports it receives.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "controller/api/hpi_global.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/cloud/tests/mqtt_test_support.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;

// API services whose cloud handlers record their name and the topic they
// were given, and answer what `results` names (else 0).
class RecordingServices : public cAmbHpiGlobal {
 public:
#define AMB_RECORDING_HANDLER(Name) \
  SaErrorT Name(const std::string& topic, const std::string&) override { return Record(#Name, topic); }
#define AMB_RECORDING_PUBLISHER(Name) \
  SaErrorT Name() override { return Record(#Name, ""); }
  AMB_RECORDING_HANDLER(MQTTGetControl)
  AMB_RECORDING_HANDLER(MQTTSetControl)
  AMB_RECORDING_HANDLER(MQTTGetSensorThresholds)
  AMB_RECORDING_HANDLER(MQTTSetSensorThresholds)
  AMB_RECORDING_HANDLER(MQTTUnsubscribe)
  AMB_RECORDING_HANDLER(MQTTSubscribe)
  AMB_RECORDING_HANDLER(MQTTListSensors)
  AMB_RECORDING_HANDLER(MQTTBulkReadSensors)
  AMB_RECORDING_HANDLER(MQTTListControls)
  AMB_RECORDING_HANDLER(MQTTBulkReadControls)
  AMB_RECORDING_HANDLER(MQTTListResources)
  AMB_RECORDING_HANDLER(MQTTProcessShadowUpdateAccepted)
  AMB_RECORDING_PUBLISHER(MQTTPublishSensorSubscriptionList)
  AMB_RECORDING_PUBLISHER(MQTTPublishGeneralInformation)
  AMB_RECORDING_PUBLISHER(MQTTPublishIPDUInformation)
  AMB_RECORDING_PUBLISHER(MQTTPublishJobInformation)
#undef AMB_RECORDING_HANDLER
#undef AMB_RECORDING_PUBLISHER
  SaErrorT MQTTGetSensorReading(const std::string& topic) override { return Record("MQTTGetSensorReading", topic); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  std::map<std::string, SaErrorT> results;
  // Runs in every handler, after the call is recorded.
  std::function<void()> during;
  // Sets what each handler runs, also while handlers already run.
  void SetDuring(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    during = std::move(action);
  }

 private:
  SaErrorT Record(const std::string& name, const std::string& topic) {
    SaErrorT result = SA_OK;
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(name + " " + topic);
      auto it = results.find(name);
      if (it != results.end()) result = it->second;
      action = during;
    }
    if (action) action();
    return result;
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class MqttRouting : public ::testing::Test {
 protected:
  // A connected dispatcher for thing `thing` with the topic prefix `prefix`.
  void Connect(const std::string& thing, const std::string& prefix, int commandTimeoutMs = 20000) {
    nlohmann::json config = ReadConfig(root_);
    config["thing_name"] = thing;
    config["mqtt_command_timeout_msecs"] = commandTimeoutMs;
    if (!prefix.empty()) config["mqtt_prefix"] = prefix;
    WriteConfig(root_, config);
    ASSERT_TRUE(dispatcher_.Init(root_("/var/nvdata/config"), "1234", false));
    ASSERT_TRUE(WaitUntil([&] { return log_.Contains("cAmbMQTTDispatcher::Connect: subscribed"); }));
    // The population thread's publications after the connection are not
    // requests.
    ASSERT_TRUE(WaitUntil([&] { return log_.Contains("InstrumentPopulationThread: started"); }));
    services_.Forget();
  }
  // Publishes each message and waits until the dispatcher has handled all.
  void Send(const std::vector<std::pair<std::string, std::string>>& messages) {
    const int before = log_.Count("Callback result: ");
    for (const auto& [topic, payload] : messages) PublishFromOutside(broker_, topic, payload);
    EXPECT_TRUE(WaitUntil([&] { return log_.Count("Callback result: ") == before + int(messages.size()); }))
        << log_.Text();
  }
  // The error reports received: "Topic ErrorCode Payload" each.
  std::vector<std::string> Reports(const std::string& errorTopic, size_t count) {
    std::vector<std::string> reports;
    for (const auto& text : cloud_->WaitPayloads(errorTopic, count)) {
      const auto j = nlohmann::json::parse(text);
      reports.push_back(j["Topic"].get<std::string>() + " " + std::to_string(j["ErrorCode"].get<int>()) + " " +
                        j["Payload"].get<std::string>());
    }
    return reports;
  }

  TempRoot root_;
  Broker broker_{root_};
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_INFO};
  RecordingServices services_;
  cAmbMQTTDispatcher dispatcher_{services_};
  std::unique_ptr<CloudSubscriber> cloud_;
};

// Neither a thing name nor a prefix with a request word ("sensor",
// "control") takes a message to another family: shadow and jobs replies are
// told by their topics, requests by the part after the device's levels.
TEST_F(MqttRouting, FamilyFirstThenTheRequestPartChoosesTheHandler) {
  Connect("rack-sensor-1", "control-room");
  cloud_ = std::make_unique<CloudSubscriber>(broker_, root_("/cloud.json"),
                                             std::vector<std::string>{"control-room/1234/response/error"});
  services_.results["MQTTListResources"] = SA_ERR_HPI_NOT_PRESENT;
  const std::string req = "control-room/1234/request/";
  const std::string thing = "$aws/things/rack-sensor-1/";
  Send({
      {req + "control/7/2/get", ""},
      {req + "sensor/7/3/thresholds/set", "{}"},
      {req + "sensor/7/unsubscribe", ""},
      {req + "sensor/7/3/get", ""},
      {req + "control/7/reset", ""},  // "reset" holds "set"
      {req + "control/7/toggle", "x"},
      {req + "general_information", ""},
      {req + "resource/list", ""},
      {req + "jobs/notify", ""},
      {thing + "shadow/update", "{}"},
      {thing + "shadow/update/accepted", "{\"state\": {}}"},
      {thing + "shadow/update/rejected", "{\"code\": 400}"},
      {thing + "jobs/notify", "{}"},
      {thing + "jobs/j1/update/accepted", "{}"},
      {thing + "jobs/j1/cancel", "{}"},
      // Job ids that hold the words of the jobs topics are levels like any
      // other: the device's own update comes back, the answers name the job.
      {thing + "jobs/notify-fw/update", "{}"},
      {thing + "jobs/start-next-1/update/accepted", "{}"},
      {thing + "jobs/update/update/rejected", "{}"},
      {thing + "jobs/start-next/accepted", "{}"},
      {thing + "jobs/notify-next", "{}"},
  });
  EXPECT_EQ(services_.Calls(), (std::vector<std::string>{
                                   "MQTTGetControl " + req + "control/7/2/get",
                                   "MQTTSetSensorThresholds " + req + "sensor/7/3/thresholds/set",
                                   "MQTTUnsubscribe " + req + "sensor/7/unsubscribe",
                                   "MQTTGetSensorReading " + req + "sensor/7/3/get",
                                   "MQTTSetControl " + req + "control/7/reset",
                                   "MQTTPublishGeneralInformation ",
                                   "MQTTListResources " + req + "resource/list",
                                   "MQTTProcessShadowUpdateAccepted " + thing + "shadow/update/accepted",
                               }));
  EXPECT_EQ(Reports("control-room/1234/response/error", 4),
            (std::vector<std::string>{req + "control/7/toggle -1009 x", req + "resource/list -1011 ",
                                      req + "jobs/notify -1009 ", thing + "jobs/j1/cancel -1009 {}"}));
  EXPECT_EQ(log_.Count("Update rejected, payload: {\"code\": 400}"), 1);
  EXPECT_EQ(log_.Count("Notify received, payload: {}"), 2);
  EXPECT_EQ(log_.Count("Update Job accepted, payload: {}"), 2);
  EXPECT_EQ(log_.Count("Update Job rejected, payload: {}"), 1);
  EXPECT_EQ(log_.Count("Start-Next Job accepted, payload: {}"), 1);
  EXPECT_EQ(log_.Count("MQTTPublishGeneralInformation: err=0"), 1);
}

// An empty level of a jobs topic is a level like any other: neither a
// trailing nor a doubled slash makes a reply of another topic.
TEST_F(MqttRouting, EmptyJobsTopicLevelsAreNotDropped) {
  Connect("t1", "");
  cloud_ = std::make_unique<CloudSubscriber>(broker_, root_("/cloud.json"),
                                             std::vector<std::string>{"ambc/1234/response/error"});
  const std::string jobs = "$aws/things/t1/jobs/";
  Send({{jobs + "start-next/accepted/", "{}"}, {jobs + "/notify", "{}"}, {jobs + "j1/update/accepted/", "{}"}});
  EXPECT_EQ(Reports("ambc/1234/response/error", 3),
            (std::vector<std::string>{jobs + "start-next/accepted/ -1009 {}", jobs + "/notify -1009 {}",
                                      jobs + "j1/update/accepted/ -1009 {}"}));
  EXPECT_EQ(log_.Count("Start-Next Job accepted"), 0);
  EXPECT_EQ(log_.Count("Notify received"), 0);
  EXPECT_EQ(log_.Count("Update Job accepted"), 0);
}

// Outside input never reaches a handler unchecked: a payload over 128 KiB
// is refused unread, and one that is not UTF-8 or holds line feeds is
// reported and logged as text that cannot forge a document or a log line.
TEST_F(MqttRouting, OversizedAndMalformedPayloadsAreReportedNotHandled) {
  Connect("t1", "");
  cloud_ = std::make_unique<CloudSubscriber>(broker_, root_("/cloud.json"),
                                             std::vector<std::string>{"ambc/1234/response/error"});
  const std::string set = "ambc/1234/request/control/4002/200/set";
  const std::string big = "{\"State\": {\"Type\": \"Digital\", \"State\": \"on\"}, \"Pad\": \"" +
                          std::string(cAmbMQTTDispatcher::kMaxPayload, ' ') + "\"}";
  Send({{set, big},
        {"ambc/1234/request/control/7/toggle", std::string("bad\xff\nforged", 11)},
        {"$aws/things/t1/shadow/update/rejected", "a\nforged line"}});
  EXPECT_TRUE(services_.Calls().empty());
  EXPECT_EQ(Reports("ambc/1234/response/error", 2),
            (std::vector<std::string>{set + " -1009 ", "ambc/1234/request/control/7/toggle -1009 bad\uFFFD\nforged"}));
  EXPECT_EQ(log_.Count("Update rejected, payload: a?forged line"), 1);
  EXPECT_EQ(log_.Count("\nforged"), 0);
}

// The client sends nothing while a handler runs, and its answers come on
// the handler's thread: a handler that publishes while the dispatcher
// disconnects must find the dispatcher's mutex free, or neither goes on.
TEST_F(MqttRouting, DisconnectDoesNotWaitForAHandlerThatPublishes) {
  Connect("t1", "", 30000);
  // The handlers may already run (the population thread).
  services_.SetDuring([&] {
    WaitUntil([&] { return log_.Contains("cAmbMQTTDispatcher::Terminate started"); });
    dispatcher_.PublishAsync("ambc/1234/event/json", "late", 0);
  });
  PublishFromOutside(broker_, "ambc/1234/request/resource/list", "");
  ASSERT_TRUE(WaitUntil([&] { return !services_.Calls().empty(); }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(dispatcher_.Terminate());
  // Well below the command time-out (30 s) that a wait for the handler
  // would last.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_FALSE(dispatcher_.Connected());
}

}  // namespace
