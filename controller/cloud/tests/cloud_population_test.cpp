// What a real controller tells the cloud by itself and on request, against
// the private broker with mosquitto_sub and mosquitto_pub as the cloud: the
// instrument population after the connection and when a 1-Wire module comes
// and goes, the general and IPDU information and their updates, sensor
// subscriptions, bulk reads and lists.
//
// The board: the standard one with serial number 1234, an iPDU record of 3
// phases, 3 branches (branch n on phase n) and 6 outlets (two per branch,
// outlet 2 of type C19), and on 1-Wire only the sensor module (1000) at the
// start; the I/O module (1001) is plugged and pulled by the tests.
#include <gtest/gtest.h>

#include <regex>

#include "controller/cloud/tests/mqtt_test_support.h"
#include "sim/sim_board.h"
#include "sim/sim_w1.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::ApiCallOutput;
using amb::testsupport::TempRoot;

const std::string kResponse = "ambc/1234/response/";
const std::string kRequest = "ambc/1234/request/";
const std::string kSensorModule = "2d-0001a2b3c4d5\n28-000005e2fdc3\n26-00000a0b0c0d\n";
const std::string kIoModule = "2d-0002b3c4d5e6\n12-000000a1b2c3\n3a-000000112233\n19-000000c1d2e3\n";

class CloudPopulation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), CloudTestBoard(kTestIpduRecord), &error)) << error;
    ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), "w1_bus_master1/w1_master_slaves", kSensorModule));
    broker_ = std::make_unique<Broker>(root_);
    cloud_ = std::make_unique<CloudSubscriber>(*broker_, root_("/cloud.json"),
                                               std::vector<std::string>{"ambc/1234/response/#"});
    log_ = root_("/ambc.log");
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, "InstrumentPopulationThread: started", 120)) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (amb::testsupport::WaitChildExit(pid_, 60) < 0) kill(pid_, SIGKILL);
    }
  }
  std::string ApiCall(const std::string& args) { return ApiCallOutput(root_("/tmp/AmbrelController"), args); }
  void Publish(const std::string& topic, const std::string& payload) { PublishFromOutside(*broker_, topic, payload); }
  // The next document on `topic` after `request`.
  std::string Answer(const std::string& request, const std::string& payload, const std::string& topic) {
    const size_t before = cloud_->Payloads(topic).size();
    Publish(request, payload);
    const auto payloads = cloud_->WaitPayloads(topic, before + 1);
    return payloads.size() > before ? payloads[before] : "(no answer on " + topic + ")";
  }
  // The error code of the next error report after `request`.
  int Refused(const std::string& request, const std::string& payload) {
    const auto report = nlohmann::json::parse(Answer(request, payload, kResponse + "error"), nullptr, false);
    return report.is_object() ? report.value("ErrorCode", 0) : 0;
  }
  // The topics received from message `from` on, without the prefix.
  std::vector<std::string> Topics(size_t from = 0) const {
    std::vector<std::string> topics;
    const auto messages = cloud_->Messages();
    for (size_t i = from; i < messages.size(); ++i) topics.push_back(messages[i].topic.substr(kResponse.size()));
    return topics;
  }

  TempRoot root_;
  std::unique_ptr<Broker> broker_;
  std::unique_ptr<CloudSubscriber> cloud_;
  std::string log_;
  pid_t pid_ = -1;
};

// What a topic says about one resource's population: its kind (0 reading, 1
// sensor list, 2 control value, 3 control list) and the resource, or -1.
int PopulationKind(const std::string& topic, uint32_t* resource) {
  static const std::regex kinds[] = {std::regex("sensor/(\\d+)/\\d+/reading"), std::regex("sensor/(\\d+)/list"),
                                     std::regex("control/(\\d+)/\\d+/value"), std::regex("control/(\\d+)/list")};
  std::smatch m;
  for (int k = 0; k < 4; ++k) {
    if (std::regex_match(topic, m, kinds[k])) {
      *resource = static_cast<uint32_t>(std::stoul(m[1]));
      return k;
    }
  }
  return -1;
}

// The topics before the first resource list form, resource after resource
// in `order`, readings, sensor list, control values, control list.
void ExpectPopulationInOrder(const std::vector<std::string>& topics, const std::vector<uint32_t>& order) {
  size_t at = 0;
  for (uint32_t expected : order) {
    int last = -1;
    uint32_t resource = 0;
    for (; at < topics.size(); ++at) {
      const int kind = PopulationKind(topics[at], &resource);
      if (kind < 0 || resource != expected) break;
      EXPECT_GE(kind, last) << topics[at];
      last = kind;
    }
    EXPECT_GE(last, 1) << "resource " << expected << " has no sensor list before " << (at < topics.size() ? topics[at] : "");
    if (last == 3 || last == 1) continue;
  }
  ASSERT_LT(at, topics.size());
  EXPECT_EQ(topics[at], "resource/list");
}

std::vector<uint32_t> ListedResources(const std::string& document) {
  std::vector<uint32_t> ids;
  const auto list = nlohmann::json::parse(document)["List"];
  for (const auto& r : list) ids.push_back(r["ResourceId"].get<uint32_t>());
  return ids;
}

TEST_F(CloudPopulation, AfterConnectingAndAsResourcesAndSettingsChange) {
  const auto lists = cloud_->WaitPayloads(kResponse + "resource/list", 1, 120s);
  ASSERT_EQ(lists.size(), 1u);
  const auto topics = Topics();
  ASSERT_GE(topics.size(), 3u);
  EXPECT_EQ(topics[0], "general_information");
  EXPECT_EQ(topics[1], "ipdu_information");
  const auto resources = ListedResources(lists[0]);
  EXPECT_EQ(std::count(resources.begin(), resources.end(), 1000u), 1);
  EXPECT_EQ(std::count(resources.begin(), resources.end(), 1001u), 0);
  ExpectPopulationInOrder(std::vector<std::string>(topics.begin() + 2, topics.end()), resources);

  // The unit's layout.
  const auto ipdu = nlohmann::json::parse(cloud_->Payloads(kResponse + "ipdu_information").at(0));
  EXPECT_TRUE(ipdu.contains("Frequency")) << ipdu.dump(2);
  for (int n = 1; n <= 3; ++n) {
    const auto& phase = ipdu["Phase " + std::to_string(n)];
    ASSERT_TRUE(phase.is_object()) << n;
    const auto& branch = phase["Branch " + std::to_string(n)];
    ASSERT_TRUE(branch.is_object()) << n;
    int outlets = 0;
    for (const auto& [key, value] : branch.items()) outlets += key.rfind("Outlet ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(outlets, 2) << branch.dump(2);
  }
  const auto& outlet1 = ipdu["Phase 1"]["Branch 1"]["Outlet 1"];
  EXPECT_EQ(outlet1["Id"], 1);
  EXPECT_EQ(outlet1["Branch"], 1);
  EXPECT_EQ(outlet1["StateControl"], 200);
  EXPECT_EQ(outlet1["Voltage RMS"], 212);
  EXPECT_EQ(outlet1["Current RMS"], 213);
  EXPECT_EQ(outlet1["Active Power"], 214);
  EXPECT_EQ(ipdu["Phase 1"]["Branch 1"]["Outlet 2"]["Type"], "C19");

  // Settings the cloud shows.
  size_t before = cloud_->Payloads(kResponse + "general_information").size();
  EXPECT_EQ(ApiCall("ambHpiLocationSet 't:Room 4'"), "session=1\nresult=0\n");
  auto general = cloud_->WaitPayloads(kResponse + "general_information", before + 1);
  ASSERT_GT(general.size(), before);
  EXPECT_EQ(nlohmann::json::parse(general[before])["Location"], "Room 4");
  before = cloud_->Payloads(kResponse + "ipdu_information").size();
  EXPECT_EQ(ApiCall("ambHpiOutletUserNameSet 1 t:Printer 0"), "session=1\nresult=0\n");
  const auto renamed = cloud_->WaitPayloads(kResponse + "ipdu_information", before + 1);
  ASSERT_GT(renamed.size(), before);
  EXPECT_EQ(nlohmann::json::parse(renamed[before])["Phase 1"]["Branch 1"]["Outlet 1"]["Name"], "Printer");

  // The I/O module comes: after a pause, its instruments, then the list.
  before = cloud_->Messages().size();
  size_t listsBefore = cloud_->Payloads(kResponse + "resource/list").size();
  ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), "w1_bus_master1/w1_master_slaves", kSensorModule + kIoModule));
  ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, "One wire resource 1001, delaying 1.5 seconds", 60));
  auto added = cloud_->WaitPayloads(kResponse + "resource/list", listsBefore + 1, 60s);
  ASSERT_GT(added.size(), listsBefore);
  auto resourcesNow = ListedResources(added[listsBefore]);
  EXPECT_EQ(std::count(resourcesNow.begin(), resourcesNow.end(), 1001u), 1);
  std::vector<std::string> since;
  for (const auto& topic : Topics(before))
    if (topic.find("/1001/") != std::string::npos || topic == "resource/list") since.push_back(topic);
  ExpectPopulationInOrder(since, {1001});
  EXPECT_NE(std::find(since.begin(), since.end(), "control/1001/list"), since.end());

  // It goes: the resource list alone.
  before = cloud_->Messages().size();
  listsBefore = cloud_->Payloads(kResponse + "resource/list").size();
  ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), "w1_bus_master1/w1_master_slaves", kSensorModule));
  const auto removed = cloud_->WaitPayloads(kResponse + "resource/list", listsBefore + 1, 60s);
  ASSERT_GT(removed.size(), listsBefore);
  resourcesNow = ListedResources(removed[listsBefore]);
  EXPECT_EQ(std::count(resourcesNow.begin(), resourcesNow.end(), 1001u), 0);
  for (const auto& topic : Topics(before)) {
    if (topic == "resource/list") break;
    EXPECT_EQ(topic.find("list"), std::string::npos) << topic;
  }
}

TEST_F(CloudPopulation, SubscriptionsBulkReadsAndLists) {
  ASSERT_FALSE(cloud_->WaitPayloads(kResponse + "resource/list", 1, 120s).empty());
  // A subscribed sensor: its next reading at once, later ones 10 s apart.
  const std::string reading = kResponse + "sensor/1000/1/reading";
  const size_t before = cloud_->Payloads(reading).size();
  for (const std::string bad : {R"({"Interval": 9})", R"({"Interval": "60"})", "[60]"})
    EXPECT_EQ(Refused(kRequest + "sensor/1000/1/subscribe", bad), -1009) << bad;
  Publish(kRequest + "sensor/1000/1/subscribe", R"({"Interval": 10})");
  ASSERT_GT(cloud_->WaitPayloads(reading, before + 1).size(), before);
  const auto first = std::chrono::steady_clock::now();
  ASSERT_GT(cloud_->WaitPayloads(reading, before + 2, 40s).size(), before + 1);
  EXPECT_GE(std::chrono::steady_clock::now() - first, 9500ms);

  // The subscriptions in force, exactly.
  const std::string list = kResponse + "sensor/subscription_list";
  Publish(kRequest + "sensor/unsubscribe", "");
  Publish(kRequest + "sensor/1001/3/subscribe", R"({"Interval": 10})");
  Publish(kRequest + "sensor/2001/subscribe", R"({"Interval": 30})");
  EXPECT_EQ(Answer(kRequest + "sensor/subscription_list", "", list),
            "{\n    \"SubscriptionList\": [\n        {\n            \"Interval\": 10,\n            \"Sensor\": \"1001/3\"\n"
            "        },\n        {\n            \"Interval\": 30,\n            \"Sensor\": \"2001/all\"\n        }\n    ]\n}");
  Publish(kRequest + "sensor/unsubscribe", "");
  EXPECT_EQ(Answer(kRequest + "sensor/subscription_list", "", list), "{\n    \"SubscriptionList\": null\n}");

  // Bulk reads: a control that does not exist is left out, unreported; a
  // list that is not of numbers is refused with nothing read.
  const std::string bulk = kResponse + "control/4002/bulkdata";
  const auto data = nlohmann::json::parse(Answer(kRequest + "control/4002/bulkread", "[200, 300, 99]", bulk));
  ASSERT_EQ(data["List"].size(), 2u) << data.dump(2);
  EXPECT_EQ(data["List"][0]["Number"], 200);
  EXPECT_EQ(data["List"][1]["Number"], 300);
  EXPECT_TRUE(data["List"][0].contains("Mode"));
  EXPECT_EQ(Refused(kRequest + "control/4002/bulkread", R"(["1"])"), -1009);
  EXPECT_EQ(cloud_->Payloads(bulk).size(), 1u);
  // The one report so far is the refusal: the bulk read with 99 made none.
  EXPECT_EQ(cloud_->Payloads(kResponse + "error").size(), 4u);

  // A resource that does not exist has an empty list, and no report.
  EXPECT_EQ(Answer(kRequest + "sensor/42/list", "", kResponse + "sensor/42/list"), "{\n    \"List\": null\n}");
  EXPECT_EQ(Refused(kRequest + "control/7/toggle", "x"), -1009);
  EXPECT_EQ(cloud_->Payloads(kResponse + "error").size(), 5u);
}

}  // namespace
