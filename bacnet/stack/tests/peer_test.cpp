// The test device (bacnet_testdev, device 1234 "testdev" on bn0 with
// analog input 1 "AI_1") against real peers in the other namespace: the
// Node BACnet client (bacnet/tests/peer), plain datagrams over Node's
// dgram, and tshark, which dissects what the device sent.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bacnet/stack/bacenum.h"
#include "bacnet/stack/tests/bacnet_test.h"

namespace {

using bacnet_test::JsonLines;
using bacnet_test::kBinaryDir;
using bacnet_test::kNode;
using bacnet_test::kPeerDir;
using bacnet_test::kSourceDir;
using bacnet_test::Namespaces;
using Json = nlohmann::json;

const std::string kTable = kSourceDir + "/bacnet/tests/testdev/device.json";

class BacnetPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = bacnet_test::NamespacesUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (const std::string peer = bacnet_test::NodePeerUnavailable(); !peer.empty()) {
      if (bacnet_test::NodePeerRequired()) FAIL() << peer;
      GTEST_SKIP() << peer;
    }
    ns_ = std::make_unique<Namespaces>();
    ASSERT_TRUE(ns_->ok());
  }

  std::string Log(const std::string& name) const { return ns_->dir() + "/" + name + ".log"; }

  // Starts the test device with these variables (BACNET_IFACE bn0 unless
  // given) and waits until it listens; its process id, or -1 when it ended.
  pid_t StartDevice(std::vector<std::pair<std::string, std::string>> env = {}, const std::string& table = kTable) {
    env.insert(env.begin(), {"BACNET_IFACE", "bn0"});
    // Later settings of a variable win (setenv in order).
    const pid_t pid = ns_->Spawn(Namespaces::kDevice, {kBinaryDir + "/bacnet_testdev", table}, Log("device"), env);
    const bool ready = bacnet_test::WaitFor([&] {
      return amb::testsupport::ReadFile(Log("device")).find("bacnet_testdev: ready") != std::string::npos ||
             kill(pid, 0) != 0;
    }, 60);
    return ready && kill(pid, 0) == 0 ? pid : -1;
  }

  // Runs peer.js with `args` in the peer's namespace; its JSON lines.
  std::vector<Json> Peer(const std::string& args) {
    return JsonLines(ns_->Output(Namespaces::kPeer, kNode + " " + kPeerDir + "/peer.js " + args + " 2>&1"));
  }

  // The client's requests (peer.js call), one JSON object each, from port
  // 47900 (47808 may be another peer's); their results.
  std::vector<Json> Call(const std::vector<Json>& requests, const std::string& options = "") {
    std::string args = "call --port 47900 " + options;
    for (const Json& request : requests) args += " '" + request.dump() + "'";
    std::vector<Json> results = Peer(args);
    EXPECT_EQ(results.size(), requests.size()) << args;
    results.resize(requests.size());
    return results;
  }
  Json CallOne(const Json& request, const std::string& options = "") {
    return Call(std::vector<Json>{request}, options)[0];
  }

  // The I-Ams answering one Who-Is: all that the device at `device_port`
  // sent before it answered a probe sent right after (peer.js whois
  // --probe), so no time window decides.
  std::vector<Json> IAms(const std::string& args, int device_port = 47808) {
    std::vector<Json> out;
    for (const Json& j : Peer("whois --wait 60000 --probe 192.0.2.1:" + std::to_string(device_port) + " " + args)) {
      if (j.contains("iAm")) out.push_back(j["iAm"]);
    }
    return out;
  }

  // A capture on bn1 from now until StopCapture: dumpcap alone, which
  // starts quickly however loaded the machine is (tshark loads every
  // dissector first); tshark dissects the file afterwards.
  void StartCapture() {
    capture_ = ns_->Spawn(Namespaces::kPeer, {"dumpcap", "-i", "bn1", "-f", "udp", "-w", ns_->dir() + "/bn1.pcap"},
                          Log("dumpcap"));
    ASSERT_TRUE(bacnet_test::WaitFor(
        [&] { return amb::testsupport::ReadFile(Log("dumpcap")).find("Capturing on") != std::string::npos; }, 120))
        << amb::testsupport::ReadFile(Log("dumpcap"));
  }
  // The dissected summary lines of what the device sent.
  std::string StopCapture() {
    ns_->Stop(capture_);
    return amb::testsupport::CommandOutput("tshark -n -r " + ns_->dir() + "/bn1.pcap -Y 'ip.src==192.0.2.1' 2>&1");
  }

  std::unique_ptr<Namespaces> ns_;
  pid_t capture_ = -1;
};

void ExpectIAm(const Json& iam, const std::string& address) {
  EXPECT_EQ(iam["address"], address);
  EXPECT_EQ(iam["deviceId"], 1234);
  EXPECT_EQ(iam["maxApdu"], 1476);
  EXPECT_EQ(iam["segmentation"], 1);  // segmented-transmit: answers go out in segments
  EXPECT_EQ(iam["vendorId"], 999);    // the table's vendor identifier
}

TEST_F(BacnetPeer, GlobalWhoIsGetsExactlyOneIAmAndRangesAreHonoured) {
  ASSERT_GT(StartDevice(), 0);
  StartCapture();
  std::vector<Json> iams = IAms("");
  ASSERT_EQ(iams.size(), 1u);
  ExpectIAm(iams[0], "192.0.2.1:47808");
  iams = IAms("--low 1000 --high 2000");
  ASSERT_EQ(iams.size(), 1u);
  ExpectIAm(iams[0], "192.0.2.1:47808");
  EXPECT_TRUE(IAms("--low 1 --high 100").empty());

  const std::string dissected = StopCapture();
  EXPECT_NE(dissected.find("i-Am device,1234"), std::string::npos) << dissected;
  EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
}

TEST_F(BacnetPeer, PortAndInterfaceComeFromTheEnvironment) {
  ASSERT_GT(StartDevice({{"BACNET_IP_PORT", "47809"}}), 0);
  const std::vector<Json> iams = IAms("--port 47809", 47809);
  ASSERT_EQ(iams.size(), 1u);
  ExpectIAm(iams[0], "192.0.2.1:47809");

  const pid_t pid = ns_->Spawn(Namespaces::kDevice, {kBinaryDir + "/bacnet_testdev", kTable}, Log("nosuch"),
                               {{"BACNET_IFACE", "nosuch"}});
  EXPECT_EQ(ns_->WaitExit(pid, 10), 1);
  EXPECT_NE(amb::testsupport::ReadFile(Log("nosuch")).find("no interface nosuch"), std::string::npos);
}

TEST_F(BacnetPeer, ForeignDeviceRegistrationReachesTheBbmdAndIsRenewed) {
  // A stand-in BBMD in the peer's namespace records what reaches it.
  const pid_t bbmd = ns_->Spawn(Namespaces::kPeer, {kNode, kPeerDir + "/peer.js", "listen", "--wait", "200000"}, Log("bbmd"));
  ASSERT_TRUE(bacnet_test::WaitFor(
      [&] { return amb::testsupport::ReadFile(Log("bbmd")).find("listening") != std::string::npos; }, 60));
  ASSERT_GT(StartDevice({{"BACNET_BBMD_ADDRESS", "192.0.2.2"},
                         {"BACNET_BBMD_PORT", "47808"},
                         {"BACNET_BBMD_TIMETOLIVE", "60"}}),
            0);

  // The table comes from the environment only.
  const std::vector<Json> answer = Peer("raw --port 47811 --wait 60000 --until 810000060010 8101000ec0000207bac0ffffffff");
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["from"], "192.0.2.1:47808");
  EXPECT_EQ(answer[0]["hex"], "810000060010");

  std::vector<int64_t> registrations;
  ASSERT_TRUE(bacnet_test::WaitFor(
      [&] {
        registrations.clear();
        for (const Json& j : JsonLines(amb::testsupport::ReadFile(Log("bbmd")))) {
          if (j.value("hex", "") == "81050006003c") {
            EXPECT_EQ(j["from"], "192.0.2.1:47808");
            registrations.push_back(j["t"].get<int64_t>());
          }
        }
        return registrations.size() >= 2;
      },
      180))
      << amb::testsupport::ReadFile(Log("bbmd"));
  EXPECT_LT(registrations[1] - registrations[0], 60000);
  ns_->Stop(bbmd);
}

TEST_F(BacnetPeer, HostileDatagramsGetNoReplyAndTheNextWhoIsIsAnswered) {
  const pid_t device = StartDevice();
  ASSERT_GT(device, 0);
  StartCapture();
  // Each hostile datagram, then a plain Who-Is: only its I-Am comes back.
  // The probe last: what the device sent for the datagrams before came
  // before its Reject.
  const std::vector<Json> received = Peer(
      "raw --wait 60000 --until 810a00090100605509"
      " 820b000c0120ffff00ff1008"        // BVLC type 0x82
      " 810affff010010080000"            // length 0xFFFF in a 10-octet datagram
      " 810a000802001008"                // NPDU version 2
      " 810a00090100100809"              // Who-Is whose range tag is cut short
      " 810a000e010010080dffffffffff"    // a context tag claiming 2^32-1 octets
      " 810a000801001008"
      " 810a000a01040005550a");
  ASSERT_EQ(received.size(), 2u) << received.size();
  EXPECT_EQ(received[0]["from"], "192.0.2.1:47808");
  EXPECT_EQ(received[0]["hex"], "810b00190120ffff00ff1000c4020004d22205c491012203e7");
  EXPECT_EQ(received[1]["hex"], "810a00090100605509");
  EXPECT_EQ(kill(device, 0), 0);

  const std::vector<Json> iams = IAms("");
  ASSERT_EQ(iams.size(), 1u);
  ExpectIAm(iams[0], "192.0.2.1:47808");
  const std::string dissected = StopCapture();
  EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
}

Json ReadProperty(uint32_t type, uint32_t instance, uint32_t property) {
  return Json{{"op", "readProperty"}, {"object", {type, instance}}, {"property", property}};
}
Json ReadPropertyMultiple(uint32_t type, uint32_t instance, std::vector<uint32_t> properties) {
  return Json{{"op", "readPropertyMultiple"}, {"objects", Json::array({Json::array({type, instance, properties})})}};
}
Json Reinitialize(int state, const std::string& password) {
  return Json{{"op", "reinitializeDevice"}, {"state", state}, {"password", password}};
}

// The property identifiers of a ReadPropertyMultiple result, each with
// "!class/code" when it is an error.
std::string Properties(Json result) {
  std::string out;
  for (Json property : result["value"]["values"][0]["values"]) {
    out += " " + std::to_string(property["id"].get<int>());
    Json first = property["value"][0];
    if (first["value"].is_object() && first["value"].contains("errorClass")) {
      out += "!" + std::to_string(first["value"]["errorClass"].get<int>()) + "/" +
             std::to_string(first["value"]["errorCode"].get<int>());
    }
  }
  return out;
}

const std::string kRequired = " 75 77 79 112 120 98 139 97 76 62 107 11 73 30 155";

TEST_F(BacnetPeer, PropertiesAreReadAndWrittenByTheClient) {
  ASSERT_GT(StartDevice(), 0);
  const std::vector<Json> reads = Call({ReadProperty(8, 1234, 77), ReadProperty(8, 4194303, 77),
                                        ReadProperty(0, 99, 77), ReadProperty(8, 1234, 9999)});
  for (int i : {0, 1}) {
    EXPECT_EQ(reads[i]["value"]["values"][0]["value"], "testdev") << reads[i];
    EXPECT_EQ(reads[i]["value"]["objectId"]["instance"], 1234) << reads[i];
  }
  EXPECT_EQ(reads[2]["error"], "BacnetError - Class:1 - Code:31");  // object / unknown-object
  EXPECT_EQ(reads[3]["error"], "BacnetError - Class:2 - Code:32");  // property / unknown-property

  const std::vector<Json> multiple = Call({ReadPropertyMultiple(8, 1234, {PROP_ALL}),
                                           ReadPropertyMultiple(8, 1234, {PROP_REQUIRED}),
                                           ReadPropertyMultiple(8, 1234, {PROP_OBJECT_NAME, 9999})});
  EXPECT_EQ(Properties(multiple[0]), kRequired + " 28") << multiple[0];  // then the optional Description
  EXPECT_EQ(Properties(multiple[1]), kRequired) << multiple[1];
  EXPECT_EQ(Properties(multiple[2]), " 77 9999!2/32") << multiple[2];
  EXPECT_EQ(multiple[2]["value"]["values"][0]["values"][0]["value"][0]["value"], "testdev");

  // Present_Value of AI_1 keeps the write's priority (property 512).
  const std::vector<Json> written =
      Call({{{"op", "writeProperty"}, {"object", {0, 1}}, {"property", 85}, {"value", {{"type", 4}, {"value", 42.5}}},
             {"priority", 8}},
            ReadProperty(0, 1, 85), ReadProperty(0, 1, 512)});
  EXPECT_TRUE(written[0]["value"].is_null()) << written[0];
  EXPECT_EQ(written[1]["value"]["values"][0]["value"], 42.5) << written[1];
  EXPECT_EQ(written[2]["value"]["values"][0]["value"], 8) << written[2];
}

TEST_F(BacnetPeer, RefusedRequestsCarryTheirInvokeIdAndTheNextIsAnswered) {
  ASSERT_GT(StartDevice(), 0);
  // BVLL and NPDU (expecting a reply) around each confirmed request.
  const auto request = [](const std::string& apdu) {
    char length[24];
    snprintf(length, sizeof length, "%04zx", 6 + apdu.size() / 2);
    return "810a" + std::string(length) + "0104" + apdu;
  };
  const std::vector<Json> answers = Peer("raw --port 47900 --wait 2000 " +
                                         request("00052a0a") +                    // CreateObject
                                         " " + request("00052b1d") +              // GetEventInformation
                                         " " + request("08052c00010c0c020004d2194d") +  // segmented
                                         " " + request("00052d0c0c0200") +        // cut in its identifier
                                         " " + request("00052e0c0c020004d2194d"));
  std::vector<std::string> apdus;
  for (const Json& answer : answers) apdus.push_back(answer["hex"].get<std::string>().substr(12));
  EXPECT_EQ(apdus, (std::vector<std::string>{"602a09", "602b09", "712c04", "602d05",
                                             "302e0c0c020004d2194d3e750800746573746465763f"}));
}

TEST_F(BacnetPeer, WhoHasOfANameGetsAnIHave) {
  ASSERT_GT(StartDevice(), 0);
  const std::vector<Json> answers = Peer("whohas --name AI_1 --wait 2000");
  ASSERT_EQ(answers.size(), 1u);
  const Json& ihave = answers[0]["iHave"];
  EXPECT_EQ(ihave["address"], "192.0.2.1:47808");
  EXPECT_EQ(ihave["deviceId"], (Json{{"type", 8}, {"instance", 1234}}));
  EXPECT_EQ(ihave["objectId"], (Json{{"type", 0}, {"instance", 1}}));
  EXPECT_EQ(ihave["objectName"], "AI_1");
}

// A BACnetAddressBinding as the client decodes it: device, network 0, MAC.
Json Binding(uint32_t device, std::vector<int> mac) {
  return {{{"type", 12}, {"value", {{"type", 8}, {"instance", device}}}},
          {{"type", 2}, {"value", 0}},
          {{"type", 6}, {"value", mac}}};
}

TEST_F(BacnetPeer, ABindRequestIsAnsweredByTheIAmOfTheDeviceItAsksFor) {
  // A table that asks to bind device 77, which the peer plays.
  Json table = Json::parse(amb::testsupport::ReadFile(kTable));
  table["bind_devices"] = {77};
  std::ofstream(ns_->dir() + "/bind.json") << table.dump();
  const pid_t device77 =
      ns_->Spawn(Namespaces::kPeer, {kNode, kPeerDir + "/peer.js", "answer-whois", "--device", "77", "--wait", "300000"},
                 Log("device77"));
  ASSERT_TRUE(bacnet_test::WaitFor(
      [&] { return amb::testsupport::ReadFile(Log("device77")).find("listening") != std::string::npos; }, 60));
  ASSERT_GT(StartDevice({}, ns_->dir() + "/bind.json"), 0);

  // The device's Who-Is for 77 alone reached the peer, whose I-Am binds it.
  ASSERT_TRUE(bacnet_test::WaitFor([&] {
    for (const Json& j : JsonLines(amb::testsupport::ReadFile(Log("device77")))) {
      const Json who_is_77 = {{"address", "192.0.2.1:47808"}, {"lowLimit", 77}, {"highLimit", 77}};
      if (j.contains("whoIs") && j["whoIs"] == who_is_77) return true;
    }
    return false;
  }, 60)) << amb::testsupport::ReadFile(Log("device77"));
  const Json binding77 = Binding(77, {192, 0, 2, 2, 186, 192});  // MAC C0 00 02 02 BA C0
  const auto listed = [&] { return CallOne(ReadProperty(8, 1234, PROP_DEVICE_ADDRESS_BINDING))["value"]["values"]; };
  Json last;
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return (last = listed()) == binding77; }, 60)) << last;

  const Json range = CallOne(Json{{"op", "readRange"}, {"object", {8, 1234}}, {"property", PROP_DEVICE_ADDRESS_BINDING},
                                  {"position", 1}, {"count", 10}})["value"];
  EXPECT_EQ(range["itemCount"], 1) << range;
  EXPECT_EQ(range["resultFlag"]["value"], Json::array({3})) << range;  // first-item and last-item
  EXPECT_EQ(range["rangeBuffer"], "c40200004d21006506c0000202bac0") << range;
  ns_->Stop(device77);
}

TEST_F(BacnetPeer, AStaticBindingIsListedRightAfterStart) {
  std::ofstream(ns_->dir() + "/address_cache") << "# static bindings\n88 192.0.2.9:47808\n";
  ASSERT_GT(StartDevice(), 0);
  EXPECT_EQ(CallOne(ReadProperty(8, 1234, PROP_DEVICE_ADDRESS_BINDING))["value"]["values"],
            Binding(88, {192, 0, 2, 9, 186, 192}));
}

TEST_F(BacnetPeer, ReinitializeDeviceAsksThePasswordAndIsTheOneAnswerWhileCommunicationIsDisabled) {
  ASSERT_GT(StartDevice(), 0);
  const std::vector<Json> reinit = Call({Reinitialize(1, "Test-Pass-1"), Reinitialize(1, "another")});
  EXPECT_TRUE(reinit[0]["value"].is_null()) << reinit[0];                      // Simple-ACK
  EXPECT_EQ(reinit[1]["error"], "BacnetError - Class:4 - Code:26") << reinit[1];  // security / password-failure

  const Json disable = {
      {"op", "deviceCommunicationControl"}, {"state", 1}, {"minutes", 1}, {"password", "Test-Pass-1"}};
  ASSERT_TRUE(CallOne(disable)["value"].is_null());
  const auto disabled_at = std::chrono::steady_clock::now();
  const std::vector<Json> while_disabled =
      Call({ReadProperty(8, 1234, 77), Reinitialize(1, "another")}, "--timeout 2000");
  EXPECT_EQ(while_disabled[0]["error"], "ERR_TIMEOUT") << while_disabled[0];
  EXPECT_EQ(while_disabled[1]["error"], "BacnetError - Class:4 - Code:26") << while_disabled[1];

  // After the minute ReadProperty is answered again.
  Json read;
  ASSERT_TRUE(bacnet_test::WaitFor(
      [&] { return (read = CallOne(ReadProperty(8, 1234, 77), "--timeout 2000")).contains("value"); }, 100))
      << read;
  EXPECT_GE(std::chrono::steady_clock::now() - disabled_at, std::chrono::seconds(55));
  EXPECT_EQ(read["value"]["values"][0]["value"], "testdev");
}

// A table of the test device with 2000 analog inputs (and `extra`
// members), written into the temporary folder.
std::string BigTable(const std::string& dir, const Json& extra = Json::object()) {
  Json table = Json::parse(amb::testsupport::ReadFile(kTable));
  table["analog_inputs"] = Json::array();
  for (unsigned i = 1; i <= 2000; ++i) {
    table["analog_inputs"].push_back({{"instance", i}, {"name", "AI_" + std::to_string(i)}});
  }
  table.update(extra);
  const std::string path = dir + "/big.json";
  std::ofstream(path) << table.dump();
  return path;
}

TEST_F(BacnetPeer, ObjectListOfTwoThousandInputsReachesTheClientInSegments) {
  ASSERT_GT(StartDevice({}, BigTable(ns_->dir())), 0);
  // Max-APDU 480, 64 segments, segmented-response-accepted.
  const Json result = CallOne({{"op", "readProperty"}, {"object", {8, 1234}}, {"property", 76}, {"maxApdu", 3},
                               {"maxSegments", 0x60}});
  const Json& values = result["value"]["values"];
  ASSERT_EQ(values.size(), 2001u) << result.dump().substr(0, 300);
  EXPECT_EQ(values[0]["value"], (Json{{"type", 8}, {"instance", 1234}}));
  for (unsigned i = 1; i <= 2000; ++i) ASSERT_EQ(values[i]["value"], (Json{{"type", 0}, {"instance", i}})) << i;
  // The client always accepts segments: without, over dgram, the answer
  // is Abort segmentation-not-supported (4).
  const std::vector<Json> whole = Peer("raw --port 47900 810a001101040053210c0c020004d2194c");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0]["hex"], "810a000901007121" "04");
}

// The test device and, in the peer's namespace, a Node device 4321 that
// takes notifications (peer.js serve).
class BacnetNotifications : public BacnetPeer {
 protected:
  void StartPeerDevice(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{kNode, kPeerDir + "/peer.js", "serve", "--device", "4321", "--wait", "300000"};
    argv.insert(argv.end(), options.begin(), options.end());
    ns_->Spawn(Namespaces::kPeer, argv, Log("peer"));
    ASSERT_TRUE(bacnet_test::WaitFor(
        [&] { return amb::testsupport::ReadFile(Log("peer")).find("listening") != std::string::npos; }, 60));
  }
  // Writes one line to the device's control FIFO.
  void Control(const std::string& line) {
    const int fd = open((ns_->dir() + "/control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string text = line + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  std::vector<Json> Notifications() {
    std::vector<Json> out;
    for (const Json& j : JsonLines(amb::testsupport::ReadFile(Log("peer")))) {
      if (j.contains("notify")) out.push_back(j);
    }
    return out;
  }
  // The device's unconfirmed example event, sent until the capture holds it
  // (the capture may start listening a little after it says so); the capture's
  // dissection of it.
  std::string EventUntilCaptured() {
    const std::string read_capture =
        "tshark -n -V -r " + ns_->dir() + "/bn1.pcap -Y 'ip.src==192.0.2.1 && bacapp.unconfirmed_service==3' 2>&1";
    std::string detail;
    EXPECT_TRUE(bacnet_test::WaitFor([&] {
      Control("event unconfirmed 192.0.2.2:47808");
      return bacnet_test::WaitFor([&] {
        return (detail = amb::testsupport::CommandOutput(read_capture)).find("exceeded-limit") != std::string::npos;
      }, 2);
    }, 180)) << detail;
    return detail;
  }
  std::vector<Json> Notifications(const std::string& service) {
    std::vector<Json> out;
    for (const Json& j : Notifications()) {
      if (j["notify"] == service) out.push_back(j);
    }
    return out;
  }
  bool DeviceSaid(const std::string& text) {
    return amb::testsupport::ReadFile(Log("device")).find(text) != std::string::npos;
  }

};

TEST_F(BacnetNotifications, AnUnconfirmedEventNotificationDecodesFieldByField) {
  StartPeerDevice();
  ASSERT_GT(StartDevice(), 0);
  StartCapture();
  const std::string detail = EventUntilCaptured();
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return !Notifications().empty(); }, 60))
      << amb::testsupport::ReadFile(Log("peer"));
  const std::string dissected = StopCapture();
  const Json n = Notifications()[0];
  EXPECT_EQ(n["notify"], "eventNotify");
  const Json& v = n["value"];
  EXPECT_EQ(v["processId"], 7);
  EXPECT_EQ(v["initiatingObjectId"], (Json{{"type", 8}, {"instance", 1234}}));
  EXPECT_EQ(v["eventObjectId"], (Json{{"type", 0}, {"instance", 0}}));
  EXPECT_EQ(v["timeStamp"]["type"], 2);  // date-time
  EXPECT_EQ(v["notificationClass"], 0);
  EXPECT_EQ(v["priority"], 255);
  EXPECT_EQ(v["eventType"], 5);
  EXPECT_EQ(v["messageText"], "Upper Major Threshold:exceeded; reading=45.5; threshold=45");
  EXPECT_EQ(v["notifyType"], 0);
  EXPECT_EQ(v["ackRequired"], false);
  EXPECT_EQ(v["fromState"], 0);
  EXPECT_EQ(v["toState"], 2);
  // The event values, which the client does not decode: tshark does.
  EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
  EXPECT_EQ(detail.find("Malformed"), std::string::npos) << detail;
  for (const char* field : {"unconfirmedEventNotification (3)", "Date: May 17, 2024", "Time: 10:20:30.0",
                            "notification parameters (5) out-of-range", "exceeding-value: 45.500000 (Real)",
                            "status-flags: (Bit String) (TFFF)", "deadband: 0.000000 (Real)",
                            "exceeded-limit: 45.000000 (Real)"}) {
    EXPECT_NE(detail.find(field), std::string::npos) << field << "\n" << detail;
  }
}

TEST_F(BacnetNotifications, AConfirmedCovNotificationGoesSegmentedToAPeerOfMaxApdu206) {
  StartPeerDevice({"--max-apdu", "206"});
  ASSERT_GT(StartDevice({}, BigTable(ns_->dir(), {{"bind_devices", {4321}}})), 0);
  StartCapture();
  EventUntilCaptured();
  // The device binds 4321 at start; until its I-Am arrived nothing is sent.
  ASSERT_TRUE(bacnet_test::WaitFor([&] {
    Control("cov device 4321 60");
    usleep(200000);
    return DeviceSaid("sent cov device 4321 60 invoke id");
  }, 90)) << amb::testsupport::ReadFile(Log("device"));
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return DeviceSaid(" done") || DeviceSaid(" failed"); }, 90))
      << amb::testsupport::ReadFile(Log("device"));
  EXPECT_FALSE(DeviceSaid(" failed"));
  const std::vector<Json> notes = Notifications("covNotify");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["value"]["values"].size(), 60u) << notes[0].dump().substr(0, 400);

  // While initiation is disabled nothing leaves the device but the answer.
  const Json disable = {
      {"op", "deviceCommunicationControl"}, {"state", 2}, {"minutes", 0}, {"password", "Test-Pass-1"}};
  ASSERT_TRUE(CallOne(disable)["value"].is_null());
  const size_t events = Notifications("eventNotify").size();
  Control("cov device 4321 60");
  Control("event unconfirmed 192.0.2.2:47808");
  Control("event device 4321");
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return DeviceSaid("not sent event device 4321"); }, 60));
  EXPECT_TRUE(DeviceSaid("not sent cov device 4321 60"));
  EXPECT_TRUE(DeviceSaid("not sent event unconfirmed"));
  const std::string dissected = StopCapture();
  EXPECT_EQ(Notifications("covNotify").size(), 1u);
  EXPECT_EQ(Notifications("eventNotify").size(), events);
  EXPECT_EQ(dissected.find("Malformed"), std::string::npos) << dissected;
  // The request went out in segments, each within the peer's 206 octets.
  const std::string detail = amb::testsupport::CommandOutput(
      "tshark -n -T fields -e bacapp.type -e bacapp.sequence_number -e udp.length -r " + ns_->dir() +
      "/bn1.pcap -Y 'ip.src==192.0.2.1 && bacapp.confirmed_service==1' 2>/dev/null");
  EXPECT_NE(detail.find("0\t3\t"), std::string::npos) << detail;  // the fourth segment
  std::istringstream lines(detail);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(std::stoul(line.substr(line.rfind('\t') + 1)), 8u + 4 + 2 + 206) << line;
  }
}

}  // namespace

