// The device shadow of a real controller against the private broker, with
// mosquitto_sub and mosquitto_pub as the cloud: the first pass 30 s after
// the start, passes at once after an outlet switch with only what changed,
// the desired state switching outlets, a fragment lost while the broker is
// down reported after it is back, Azure's twin, and a board without a
// power unit.
//
// The board: the standard one with serial number 1234 and a power unit of
// 3 phases, 3 branches (branch n on phase n) and 6 outlets (two per
// branch), all off at the start.
#include <gtest/gtest.h>

#include <map>

#include "controller/cloud/tests/mqtt_test_support.h"
#include "sim/sim_board.h"

namespace {

using namespace amb::cloudtest;
using amb::testsupport::ApiCallOutput;
using amb::testsupport::TempRoot;

const std::string kUpdate = "$aws/things/t1/shadow/update";
const std::string kKeepalive = "ambc/1234/keepalive";
const std::string kResponse = "ambc/1234/response/";
const std::string kRequest = "ambc/1234/request/";
const std::string kAzureUpdate = "$iothub/twin/PATCH/properties/reported/?$rid=1";

class CloudShadow : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }
  // The board (`ipduRecord`: none for a board without a power unit), the
  // broker, the cloud on `update` (the fragments), the keepalive and the
  // responses, then the controller, connected, and its outlets' relays.
  void Start(const std::string& ipduRecord = kTestIpduRecord, const std::string& update = kUpdate,
             const std::string& keepalive = kKeepalive) {
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), CloudTestBoard(ipduRecord), &error)) << error;
    if (!broker_) broker_ = std::make_unique<Broker>(root_);
    update_ = update;
    keepalive_ = keepalive;
    filters_ = {update_, update == kUpdate ? keepalive_ : "devices/1234/messages/events/#"};
    if (update == kUpdate) filters_.push_back("ambc/1234/response/#");
    Watch();
    log_ = root_("/ambc.log");
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, "cAmbMQTTDispatcher::Connect: subscribed", 60)) << ReadFile(log_);
    if (ipduRecord.empty()) return;
    // The outlets' relays, as the unit's information document names them.
    const std::string information =
        update == kUpdate ? kResponse + "ipdu_information" : "devices/1234/messages/events/subtopic=response.ipdu_information";
    const auto documents = cloud_->WaitPayloads(information, 1, 60s);
    ASSERT_FALSE(documents.empty());
    layout_ = nlohmann::json::parse(documents[0]);
    for (const auto& [phaseName, phase] : layout_.items())
      for (const auto& [branchName, branch] : phase.items())
        for (const auto& [outletName, outlet] : branch.items())
          if (outletName.rfind("Outlet ", 0) == 0)
            relays_[outlet["Id"].get<int>()] = {outlet["Resource"].get<int>(), outlet["StateControl"].get<int>()};
    ASSERT_EQ(relays_.size(), 6u) << layout_;
  }
  // The relay control of outlet `n`: "control/R/C/".
  std::string Relay(int n) {
    return "control/" + std::to_string(relays_[n].first) + "/" + std::to_string(relays_[n].second) + "/";
  }
  void Watch() {
    cloud_.reset();
    cloud_ = std::make_unique<CloudSubscriber>(*broker_, root_("/cloud.json"), filters_);
  }
  void Config(const std::string& key, const std::string& value) {
    if (!broker_) broker_ = std::make_unique<Broker>(root_);
    nlohmann::json config = ReadConfig(root_);
    config[key] = value;
    WriteConfig(root_, config);
  }
  // The messages of each pass: what arrived up to and with each keepalive.
  std::vector<std::vector<CloudSubscriber::Message>> Passes() const {
    std::vector<std::vector<CloudSubscriber::Message>> passes(1);
    for (const auto& m : cloud_->Messages()) {
      passes.back().push_back(m);
      if (m.topic == keepalive_) passes.emplace_back();
    }
    passes.pop_back();
    return passes;
  }
  // The fragments of pass `index`.
  std::vector<std::string> Fragments(const std::vector<CloudSubscriber::Message>& pass) const {
    std::vector<std::string> fragments;
    for (const auto& m : pass)
      if (m.topic == update_) fragments.push_back(m.payload);
    return fragments;
  }
  // Runs `action`, then waits for the next pass that publishes something
  // and returns its fragments (passes that publish nothing, such as one
  // woken by a step of the clock, are skipped).
  std::vector<std::string> PassAfter(const std::function<void()>& action, std::chrono::seconds limit = 30s) {
    const size_t before = Passes().size();
    action();
    std::vector<std::string> fragments;
    WaitUntil(
        [&] {
          const auto passes = Passes();
          for (size_t i = before; i < passes.size(); ++i) {
            fragments = Fragments(passes[i]);
            if (!fragments.empty()) return true;
          }
          return false;
        },
        limit);
    return fragments;
  }
  // Switches outlet `n` through the cloud's control request.
  void Switch(int n, bool on) {
    PublishFromOutside(*broker_, kRequest + Relay(n) + "set",
                       std::string(R"({"State": {"Type": "Digital", "State": ")") + (on ? "on" : "off") + "\"}}");
  }
  // Switches outlet `n` through the API (manual mode): the API's answer.
  std::string SwitchByApi(int n, bool on) {
    return ApiCall("saHpiControlSet " + std::to_string(relays_[n].first) + " " + std::to_string(relays_[n].second) +
                   " 1 x:00000000" + (on ? "01000000" : "00000000"));
  }
  std::string ApiCall(const std::string& args) { return ApiCallOutput(root_("/tmp/AmbrelController"), args); }
  // The relay of outlet `n` as its value document says.
  nlohmann::json RelayValue(int n) {
    const std::string topic = kResponse + Relay(n) + "value";
    const size_t before = cloud_->Payloads(topic).size();
    PublishFromOutside(*broker_, kRequest + Relay(n) + "get", "");
    const auto values = cloud_->WaitPayloads(topic, before + 1);
    return values.size() > before ? nlohmann::json::parse(values[before]) : nlohmann::json();
  }

  TempRoot root_;
  std::unique_ptr<Broker> broker_;
  std::unique_ptr<CloudSubscriber> cloud_;
  std::string update_, keepalive_;
  std::vector<std::string> filters_;
  nlohmann::json layout_;
  std::map<int, std::pair<int, int>> relays_;  // outlet: resource, control
  std::string log_;
  pid_t pid_ = -1;
};

std::string Reported(const std::string& ipdu) { return R"({"state":{"reported":{"Ipdu":)" + ipdu + "}}}"; }

TEST_F(CloudShadow, FirstPassAfterThirtySecondsThenOnlyChangesAndTheDesiredState) {
  Start();
  const auto startedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return !Passes().empty(); }, 120s)) << ReadFile(log_);
  EXPECT_GE(std::chrono::steady_clock::now() - startedAt, 25s);
  const auto pass = Passes()[0];
  const auto fragments = Fragments(pass);
  ASSERT_EQ(fragments.size(), 9u);
  std::vector<nlohmann::json> ipdu;
  for (const auto& text : fragments) {
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;  // compact
    EXPECT_EQ(text.find("\": "), std::string::npos) << text;
    const auto document = nlohmann::json::parse(text);
    ASSERT_EQ(document.size(), 1u) << text;
    ASSERT_EQ(document["state"].size(), 1u) << text;
    ASSERT_EQ(document["state"]["reported"].size(), 1u) << text;
    ipdu.push_back(document["state"]["reported"]["Ipdu"]);
  }
  EXPECT_EQ(ipdu[0]["ThingName"], "t1");
  EXPECT_EQ(ipdu[0]["SerialNumber"], "1234");
  EXPECT_TRUE(ipdu[0]["Frequency"].is_number()) << ipdu[0];
  for (const char* azureOnly : {"DNS", "IPv6Addresses", "IPv6Routes", "IPv6AddressSource", "DNSv6", "DNSPreference"})
    EXPECT_FALSE(ipdu[0].contains(azureOnly)) << azureOnly;
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(ipdu[0]["Phase " + std::to_string(n)], nlohmann::json({{"Id", n}}));
  EXPECT_EQ(ipdu[0]["Branch 1"]["Id"], 1);
  EXPECT_EQ(ipdu[0]["Branch 1"]["Phase"], 1);
  for (int b = 2; b <= 3; ++b) {
    ASSERT_EQ(ipdu[b - 1].size(), 1u) << ipdu[b - 1];
    EXPECT_EQ(ipdu[b - 1]["Branch " + std::to_string(b)]["Phase"], b);
  }
  for (int o = 1; o <= 6; ++o) {
    const auto& outlet = ipdu[2 + o]["Outlet " + std::to_string(o)];
    ASSERT_EQ(ipdu[2 + o].size(), 1u) << ipdu[2 + o];
    EXPECT_EQ(outlet["Id"], o);
    EXPECT_EQ(outlet["Branch"], (o + 1) / 2);
    EXPECT_TRUE(outlet["Name"].is_string()) << outlet;
    EXPECT_EQ(outlet["State"], "Off") << outlet;
  }
  // The metering readings of every phase, branch and outlet, as the unit's
  // information document numbers them, came with the pass; the keepalive
  // after the last fragment.
  std::vector<std::string> readings;
  const auto meter = [&](const nlohmann::json& object) {
    for (const char* key : {"Voltage RMS", "Current RMS", "Active Power"}) {
      readings.push_back(kResponse + "sensor/" + std::to_string(object["Resource"].get<int>()) + "/" +
                         std::to_string(object[key].get<int>()) + "/reading");
    }
  };
  for (const auto& [phaseName, phase] : layout_.items()) {
    if (phaseName.rfind("Phase", 0) != 0) continue;
    meter(phase);
    for (const auto& [branchName, branch] : phase.items()) {
      if (branchName.rfind("Branch", 0) != 0) continue;
      meter(branch);
      for (const auto& [outletName, outlet] : branch.items())
        if (outletName.rfind("Outlet", 0) == 0) meter(outlet);
    }
  }
  ASSERT_EQ(readings.size(), 36u);
  // The pass begins after the instrument population, which ends with the
  // resource list (and published readings of its own).
  size_t from = 0;
  for (size_t i = 0; i < pass.size() && pass[i].topic != kUpdate; ++i)
    if (pass[i].topic == kResponse + "resource/list") from = i + 1;
  ASSERT_GT(from, 0u);
  for (const auto& topic : readings) {
    bool seen = false;
    for (size_t i = from; i < pass.size(); ++i) seen = seen || pass[i].topic == topic;
    EXPECT_TRUE(seen) << topic;
  }
  EXPECT_EQ(pass.back().payload, "{}");
  EXPECT_EQ(pass[pass.size() - 2].topic, kUpdate);
  // Each fragment also went to the console, indented.
  EXPECT_NE(ReadFile(log_).find("{\n    \"Ipdu\": {\n        \"Outlet 6\": {"), std::string::npos);

  // Outlet 5 switched on, then off: each time a pass at once, with that
  // alone.
  EXPECT_EQ(PassAfter([&] { Switch(5, true); }), std::vector<std::string>{Reported(R"({"Outlet 5":{"State":"On"}})")});
  EXPECT_EQ(PassAfter([&] { Switch(5, false); }), std::vector<std::string>{Reported(R"({"Outlet 5":{"State":"Off"}})")});
  EXPECT_TRUE(amb::testsupport::WaitLogLine(log_, "cAmbAwsShadow::ServiceThread: outlet mask=10"));
  // A new name goes with the next pass, after the switched outlet.
  ASSERT_EQ(ApiCall("ambHpiOutletUserNameSet 2 't:Rack A' 0"), "session=1\nresult=0\n");
  EXPECT_EQ(PassAfter([&] { Switch(4, true); }),
            (std::vector<std::string>{Reported(R"({"Outlet 4":{"State":"On"}})"),
                                      Reported(R"({"Outlet 2":{"Name":"Rack A"}})")}));

  // The desired state: a state text other than "On" or "Off" switches
  // nothing; "Off" switches the relay off in manual mode.
  const std::string accepted = kUpdate + "/accepted";
  EXPECT_EQ(PassAfter([&] {
              PublishFromOutside(*broker_, accepted, R"({"state":{"desired":{"Ipdu":{"Outlet_3":{"State":"On"}}}}})");
            }),
            std::vector<std::string>{Reported(R"({"Outlet 3":{"State":"On"}})")});
  PublishFromOutside(*broker_, accepted, R"({"state":{"desired":{"Ipdu":{"Outlet 3":{"State":"off"}}}}})");
  EXPECT_TRUE(amb::testsupport::WaitLogLine(log_, "New state incorrect or empty (off) for outlet 3"));
  EXPECT_EQ(RelayValue(3)["State"]["State"], "on");
  EXPECT_EQ(PassAfter([&] {
              PublishFromOutside(*broker_, accepted, R"({"state":{"desired":{"Ipdu":{"Outlet 3":{"State":"Off"}}}}})");
            }),
            std::vector<std::string>{Reported(R"({"Outlet 3":{"State":"Off"}})")});
  const auto relay = RelayValue(3);
  EXPECT_EQ(relay["Mode"], "manual");
  EXPECT_EQ(relay["State"]["State"], "off");
  // The answer to a reported state (no "desired"): nothing, no report.
  const int results = Count(ReadFile(log_), "Callback result: 0");
  PublishFromOutside(*broker_, accepted, R"({"state":{"reported":{"Ipdu":{"Outlet 1":{"State":"On"}}}}})");
  EXPECT_TRUE(WaitUntil([&] { return Count(ReadFile(log_), "Callback result: 0") > results; }));
  EXPECT_EQ(RelayValue(1)["State"]["State"], "off");
  EXPECT_TRUE(cloud_->Payloads(kResponse + "error").empty());
}

// A fragment published while the broker is away is lost; it is reported
// again at the first pass after the broker is back.
TEST_F(CloudShadow, FragmentLostInAnOutageIsReportedAfterIt) {
  Start();
  ASSERT_EQ(PassAfter([&] { Switch(6, true); }).size(), 9u);
  broker_->Kill();
  ASSERT_EQ(SwitchByApi(2, true), "session=1\nresult=0\n");
  ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, "cAmbAwsShadow::ServiceThread: publish for fragment 3 returns 0", 30))
      << ReadFile(log_);
  ASSERT_TRUE(broker_->Start());
  Watch();
  ASSERT_TRUE(WaitUntil([&] { return Count(broker_->Log(), "Sending SUBACK to t1") > 0; }, 60s)) << ReadFile(log_);
  EXPECT_EQ(PassAfter([&] { Switch(4, true); }),
            (std::vector<std::string>{Reported(R"({"Outlet 4":{"State":"On"}})"),
                                      Reported(R"({"Outlet 2":{"State":"On"}})")}));
}

TEST_F(CloudShadow, AzureTwinReportedProperties) {
  Config("username", "hub1.azure-devices.net/1234/?api-version=2021-04-12");
  Start(kTestIpduRecord, kAzureUpdate, "devices/1234/messages/events/subtopic=keepalive");
  // The first pass at once, woken by a switch through the API.
  const auto first = PassAfter([&] { ASSERT_EQ(SwitchByApi(6, true), "session=1\nresult=0\n"); });
  ASSERT_EQ(first.size(), 9u);
  const auto general = nlohmann::json::parse(first[0])["Ipdu"];
  EXPECT_TRUE(general.contains("IPv6Addresses")) << general;
  EXPECT_TRUE(general.contains("IPv6Routes")) << general;
  EXPECT_FALSE(general.contains("DNS6")) << general;
  EXPECT_EQ(general["Phase_1"], nlohmann::json({{"Id", 1}}));
  EXPECT_EQ(PassAfter([&] { ASSERT_EQ(SwitchByApi(5, true), "session=1\nresult=0\n"); }),
            std::vector<std::string>{R"({"Ipdu":{"Outlet_5":{"State":"On"}}})"});
  EXPECT_EQ(PassAfter([&] { ASSERT_EQ(SwitchByApi(5, false), "session=1\nresult=0\n"); }),
            std::vector<std::string>{R"({"Ipdu":{"Outlet_5":{"State":"Off"}}})"});
}

TEST_F(CloudShadow, BoardWithoutAPowerUnitReportsItsGeneralInformation) {
  Start("");
  ASSERT_TRUE(WaitUntil([&] { return !Passes().empty(); }, 120s)) << ReadFile(log_);
  const auto fragments = Fragments(Passes()[0]);
  ASSERT_EQ(fragments.size(), 1u);
  const auto document = nlohmann::json::parse(fragments[0]);
  EXPECT_EQ(document["state"]["reported"].size(), 1u);
  EXPECT_EQ(document["state"]["reported"]["Pallenor"]["SerialNumber"], "1234");
}

}  // namespace
