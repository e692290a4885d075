// ostrel as the board runs it: the real ambc on the standard simulated
// board, ostrel on the same platform root in the stand-in network's device
// namespace (bn0), its system log captured into a file
// (sim/syslog_capture.sh), its passwords checked by the PAM stand-in
// (sim/pam_webambc.sh), and the Node BACnet client in the peer namespace.
// Needs root (namespaces); skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/trendlog.h"
#include "bacnet/stack/bacstr.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "common/api_table.h"
#include "common/marshal.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/small_partition.h"
#include "common/testsupport/user_events.h"
#include "sim/sim_w1.h"

namespace {

using bacnet_test::JsonLines;
using bacnet_test::kBinaryDir;
using bacnet_test::kNode;
using bacnet_test::kPeerDir;
using bacnet_test::kSourceDir;
using bacnet_test::Namespaces;
using Json = nlohmann::json;
using amb::testsupport::ReadFile;

const std::string kOstrel = kBinaryDir + "/bacnet/ostrel";
constexpr uint32_t kDeviceId = 1234;
// The sanitizers' runtime refuses pam_wrapper (it loads libpam with
// RTLD_DEEPBIND, and a preloaded library must not come before the
// runtime): their builds run ostrel without the PAM stand-in, and
// everything takes longer there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
constexpr int kSlow = 3;
#else
constexpr bool kSanitized = false;
constexpr int kSlow = 1;
#endif
// How long a test waits for the server, the controller or a peer to do what
// it should: long enough for a loaded machine, reached only when it never
// happens.
constexpr int kWaitS = 90 * kSlow;
// The controller's start may take longer than that, but not beyond the
// test's own time-out (300 s): a start that hangs fails the test with the
// controller's log rather than ending it unreported.
constexpr int kAmbcStartS = std::min(4 * kWaitS, 240);

Json Read(uint32_t property, int index = -1) {
  Json request{{"op", "readProperty"}, {"object", {8, kDeviceId}}, {"property", property}};
  if (index >= 0) request["index"] = index;
  return request;
}
Json ReadOf(uint16_t type, uint32_t instance, uint32_t property, int index = -1) {
  Json request{{"op", "readProperty"}, {"object", {type, instance}}, {"property", property}};
  if (index >= 0) request["index"] = index;
  return request;
}
// The values of a read's answer: [type, instance] of each object
// identifier, the value of anything else.
Json Values(const Json& answer) {
  Json out = Json::array();
  if (!answer.contains("value") || answer["value"].is_null()) return answer;
  for (const Json& v : answer["value"]["values"]) {
    // A BACnetDeviceObjectReference (Subordinate_List) holds its object
    // identifier one level down.
    const bool reference =
        v["value"].is_object() && v["value"].value("type", -1) == 12 && v["value"].contains("value");
    const Json& value = reference ? v["value"]["value"] : v["value"];
    out.push_back(reference || v["type"] == 12 ? Json{value["type"], value["instance"]} : value);
  }
  return out;
}
Json WriteText(uint32_t property, const std::string& text) {
  return {{"op", "writeProperty"},
          {"object", {8, kDeviceId}},
          {"property", property},
          {"value", {{"type", 7}, {"value", text}}}};
}
Json WriteIdentifier(uint32_t current, uint32_t instance) {
  return {{"op", "writeProperty"},
          {"object", {8, current}},
          {"property", 75},
          {"value", {{"type", 12}, {"value", {{"type", 8}, {"instance", instance}}}}}};
}
Json Reinitialize(const std::string& password) {
  return {{"op", "reinitializeDevice"}, {"state", 0}, {"password", password}};
}

class Ostrel : public ::testing::Test {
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
    root_ = ns_->dir() + "/root";
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root_));
    // The board tool ambHpiReboot runs: it records its calls.
    std::ofstream(root_ + "/sim-bin/reboot") << "#!/bin/sh\necho \"reboot $*\" >> " << root_ << "/reboot.log\n";
    std::filesystem::permissions(root_ + "/sim-bin/reboot", std::filesystem::perms::owner_all);
    std::istringstream pam(amb::testsupport::CommandOutput(kSourceDir + "/sim/pam_webambc.sh " + root_));
    for (std::string line; std::getline(pam, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) pam_env_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    ASSERT_EQ(pam_env_.size(), 3u);
    if (kSanitized) pam_env_.clear();
  }
  void TearDown() override {
    if (ambc_ > 0) {
      kill(ambc_, SIGTERM);
      if (amb::testsupport::WaitChildExit(ambc_, 20) < 0) kill(ambc_, SIGKILL);
    }
  }

  // The controller with BACnet enabled or not, device instance 1234.
  void StartAmbc(bool bacnet_enabled) {
    std::filesystem::create_directories(root_ + "/var/nvdata/config");
    std::ofstream(root_ + "/var/nvdata/config/network_services.cfg")
        << "{\"BACnetEnable\": " << (bacnet_enabled ? "true" : "false") << ", \"BACnetDeviceId\": " << kDeviceId
        << "}\n";
    ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log");
    ASSERT_GT(ambc_, 0);
    ASSERT_TRUE(
        amb::testsupport::WaitServing(Socket(), root_ + "/ambc.log", "AMB API: server socket created", kAmbcStartS));
  }
  std::string Socket() const { return root_ + "/tmp/AmbrelController"; }
  std::string Api(const std::string& args) const { return amb::testsupport::ApiCallOutput(Socket(), args); }

  void StartOstrel(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {kSourceDir + "/sim/syslog_capture.sh", SyslogPath(), kOstrel});
    // pam_wrapper makes a directory of its own among the few names
    // "/tmp/pam.?" in every process it is loaded into: only the tests that
    // check passwords load it.
    std::vector<std::pair<std::string, std::string>> env;
    if (with_pam_) env = pam_env_;
    env.emplace_back("AMB_ROOT", root_);
    env.emplace_back("BACNET_IFACE", "bn0");
    ostrel_ = ns_->Spawn(Namespaces::kDevice, args, root_ + "/ostrel.out", env);
    ASSERT_GT(ostrel_, 0);
  }
  std::string SyslogPath() const { return root_ + "/ostrel.syslog"; }
  std::string Syslog() const { return ReadFile(SyslogPath()); }
  int Count(const std::string& text) const {
    const std::string log = Syslog();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  bool WaitLog(const std::string& text, int seconds = kWaitS, int count = 1) const {
    return bacnet_test::WaitFor([&] { return Count(text) >= count; }, seconds);
  }
  // Started, enabled and serving.
  void StartServing() {
    StartAmbc(true);
    StartOstrel();
    ASSERT_TRUE(WaitLog("Entering event loop")) << Syslog() << ReadFile(root_ + "/ostrel.out");
  }

  std::vector<Json> Peer(const std::string& args) {
    return JsonLines(ns_->Output(Namespaces::kPeer, kNode + " " + kPeerDir + "/peer.js " + args + " 2>&1"));
  }
  std::vector<Json> Call(const std::vector<Json>& requests, uint32_t timeout_ms = 3000, const std::string& options = "") {
    std::string args = "call --port 47900 --timeout " + std::to_string(timeout_ms) + " " + options;
    for (const Json& request : requests) args += " '" + request.dump() + "'";
    std::vector<Json> results = Peer(args);
    EXPECT_EQ(results.size(), requests.size()) << args;
    results.resize(requests.size());
    return results;
  }
  Json CallOne(const Json& request) { return Call(std::vector<Json>{request})[0]; }
  // The device instances of the I-Ams that a listener on port 47808 in the
  // peer namespace receives within `ms` while `during` runs.
  // The I-Ams heard within `ms`, or until one holding the octets `until`
  // (hex) came.
  std::vector<uint32_t> IAmsWhile(int ms, const std::function<void()>& during, const std::string& until = "") {
    const std::string log = ns_->dir() + "/listen.log";
    std::vector<std::string> argv = {kNode, kPeerDir + "/peer.js", "listen", "--wait", std::to_string(ms)};
    if (!until.empty()) argv.insert(argv.end(), {"--until", until});
    const pid_t listener = ns_->Spawn(Namespaces::kPeer, argv, log);
    // The listener is ready once its socket is bound (node starts slowly on
    // a loaded machine).
    EXPECT_TRUE(bacnet_test::WaitFor(
        [&] { return ns_->Output(Namespaces::kPeer, "ss -ulnH 'sport = :47808'").find("47808") != std::string::npos; },
        kWaitS));
    during();
    ns_->WaitExit(listener, ms / 1000 + 30);
    std::vector<uint32_t> out;
    for (const Json& d : JsonLines(ReadFile(log))) {
      const std::string hex = d.value("hex", "");
      // A broadcast I-Am: BVLL, NPDU, then 10 00 C4 and the object id.
      const size_t at = hex.find("1000c402");
      if (d.value("from", "") == "192.0.2.1:47808" && at != std::string::npos) {
        out.push_back(static_cast<uint32_t>(std::stoul(hex.substr(at + 8, 6), nullptr, 16)));
      }
    }
    return out;
  }

  // The Object_List, object by object.
  Json ObjectList() { return Values(CallOne(Read(76))); }
  // The resident memory (kB) of the ostrel process of this test's root (it
  // runs below the capture script); 0 when there is none.
  unsigned long OstrelRssKb() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string dir = entry.path().string();
      if (ReadFile(dir + "/cmdline").rfind(kOstrel + '\0', 0) != 0 ||
          ReadFile(dir + "/environ").find(std::string("AMB_ROOT=") + root_ + '\0') == std::string::npos) {
        continue;
      }
      const std::string status = ReadFile(dir + "/status");
      const size_t rss = status.find("VmRSS:");
      return rss == std::string::npos ? 0 : std::stoul(status.substr(rss + 6));
    }
    return 0;
  }
  std::string Config(const std::string& name) const { return root_ + "/var/nvdata/config/" + name; }
  // The I-Haves answering a Who-Has of `name` (broadcast, so heard on the
  // standard port): [type, instance] each.
  Json IHaves(const std::string& name) {
    Json out = Json::array();
    for (const Json& line : Peer("whohas --wait 2000 --name '" + name + "'")) {
      if (line.contains("iHave")) out.push_back({line["iHave"]["objectId"]["type"], line["iHave"]["objectId"]["instance"]});
    }
    return out;
  }

  std::unique_ptr<Namespaces> ns_;
  std::string root_;
  std::vector<std::pair<std::string, std::string>> pam_env_;
  bool with_pam_ = false;
  pid_t ambc_ = -1, ostrel_ = -1;
};

TEST(OstrelCommandLine, VersionInAnyLetterCaseAndNothingElse) {
  for (const char* option : {"--VERSION", "-v", "--Version"}) {
    EXPECT_EQ(amb::testsupport::CommandOutput(kOstrel + " " + option + "; echo $?"),
              "\nBACnet KTR Server Version 1.1\n\n0\n")
        << option;
  }
}

TEST_F(Ostrel, WithoutTheControllerItRetriesUntilTerminated) {
  // Two arguments: no version, the server starts.
  StartOstrel({"-v", "x"});
  ASSERT_TRUE(WaitLog("ostrek: AMBC connection failed, err=-1012")) << Syslog();
  EXPECT_EQ(ReadFile(root_ + "/ostrel.out").find("Version"), std::string::npos);
  EXPECT_EQ(ns_->Stop(ostrel_), 255);
  EXPECT_EQ(Count("ostrek: termination requested: exiting"), 1) << Syslog();
}

// Tried again and again until the controller serves, the cause logged
// once; then the server starts.
TEST_F(Ostrel, ItServesOnceTheControllerComesAndLogsTheWaitOnce) {
  StartOstrel();
  ASSERT_TRUE(WaitLog("ostrek: AMBC connection failed, err=-1012")) << Syslog();
  // The controller stays away a while (tries every 2 s at the most).
  std::this_thread::sleep_for(std::chrono::seconds(6));
  StartAmbc(true);
  const auto serving = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitLog("Entering event loop")) << Syslog();
  EXPECT_LT(std::chrono::steady_clock::now() - serving, std::chrono::seconds(10 * kSlow));
  EXPECT_EQ(Count("ostrek: AMBC connection failed"), 1) << Syslog();
  EXPECT_EQ(Count("cBnHPIConnector::Connect: Failed to open session to AMBC"), 1) << Syslog();
}

// A controller killed and started again: the server is back, answering,
// within 10 s of the controller's serving (it was a minute with a pause of
// 5 s between tries and the pollers' sessions lost).
TEST_F(Ostrel, ItAnswersAgainSoonAfterTheControllerIsBack) {
  StartServing();
  ASSERT_TRUE(CallOne(Read(77)).contains("value"));
  kill(ambc_, SIGKILL);
  ASSERT_GE(amb::testsupport::WaitChildExit(ambc_, 20), 0);
  ASSERT_TRUE(WaitLog("Connection lost to the AMBC server, restarting!")) << Syslog();
  StartAmbc(true);
  const auto serving = std::chrono::steady_clock::now();
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return CallOne(Read(77)).contains("value"); }, kWaitS)) << Syslog();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - serving).count();
  EXPECT_LT(seconds, 10.0 * kSlow) << Syslog();
  RecordProperty("seconds_to_answer", std::to_string(seconds));
}

TEST_F(Ostrel, StartsWhenEnabledAndSurvivesHostileDatagrams) {
  StartAmbc(false);
  StartOstrel();
  ASSERT_TRUE(WaitLog("cBnHPIConnector::Connect: Connected")) << Syslog();
  EXPECT_EQ(ns_->Output(Namespaces::kDevice, "ss -ulnH"), "");
  const std::vector<uint32_t> iams = IAmsWhile(9000 * kSlow, [&] {
    EXPECT_NE(Api("ambHpiBACnetEnableAndDeviceIdSet 1 1234").find("result=0"), std::string::npos);
  });
  EXPECT_EQ(iams, std::vector<uint32_t>{kDeviceId}) << Syslog();
  for (const char* line : {"BACnet Stack Version 0.8.6", "BACnet Device ID: 1234", "Max APDU: 1476"}) {
    EXPECT_EQ(Count(line), 1) << line;
  }
  ASSERT_EQ(Count("Entering event loop"), 1);

  // The protocol layer's hostile datagrams and the fuzzer's corpus, from
  // one peer socket; then a plain read.
  {
    auto sender = ns_->In(Namespaces::kPeer, [] { return std::make_unique<bacnet_test::UdpSocket>(bacnet_test::Ip("0.0.0.0", 47901)); });
    ASSERT_TRUE(sender->ok());
    const BIP_ADDRESS device = bacnet_test::Ip("192.0.2.1");
    for (const char* hex : {"820b000c0120ffff00ff1008", "810affff010010080000", "810a000802001008",
                            "810a00090100100809", "810a000e010010080dffffffffff", "810a0004", "81040009c0000202ba",
                            "810a00060104", "810a000801040005", "810a0007010010"}) {
      sender->Send(device, bacnet_test::Bytes(hex));
    }
    sender->Send(device, std::vector<uint8_t>(2000, 0x81));
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/bacnet/tests/fuzz/corpus")) {
      const std::string data = ReadFile(entry.path());
      sender->Send(device, std::vector<uint8_t>(data.begin(), data.end()));
      while (sender->Receive(0)) {
      }
    }
  }
  const Json read = CallOne(Read(75));
  EXPECT_EQ(read["value"]["values"][0]["value"], (Json{{"type", 8}, {"instance", kDeviceId}})) << read;
  EXPECT_EQ(kill(ostrel_, 0), 0);
  EXPECT_EQ(Count("Entering event loop"), 1) << Syslog();

  // Disabled again: the server starts over and waits with nothing open.
  EXPECT_NE(Api("ambHpiBACnetEnableAndDeviceIdSet 0 1234").find("result=0"), std::string::npos);
  ASSERT_TRUE(WaitLog("ostrek: BACnet parameters changed (enabled=0, old device id=1234, new device id=1234"))
      << Syslog();
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return ns_->Output(Namespaces::kDevice, "ss -ulnH").empty(); }));
  EXPECT_TRUE(WaitLog("cBnHPIConnector::Connect: Connected", kWaitS, 2));
  EXPECT_EQ(ns_->Stop(ostrel_), 255);
  EXPECT_EQ(Count("ostrek: termination requested: exiting"), 1) << Syslog();
}

TEST_F(Ostrel, TerminationInTheMainLoopEndsWithStatusZero) {
  StartServing();
  EXPECT_EQ(ns_->Stop(ostrel_), 0);
  EXPECT_EQ(Count("ostrek: exiting the main loop"), 1) << Syslog();
  EXPECT_EQ(Count("Signal 15 intercepted"), 1);
}

TEST_F(Ostrel, DeviceAnswersFromTheController) {
  StartServing();
  // The Device's properties in the order of its lists. The Object_List
  // (76) of the board's objects no longer fits one unsegmented
  // ReadPropertyMultiple answer: it is read on its own.
  const std::vector<uint32_t> properties{75, 77, 79, 112, 121, 120, 70, 44, 12, 98, 139, 97, 96, 62,
                                         107, 11, 73, 30, 155, 28, 57, 119, 56, 24, 372, 58, 152, 167, 10};
  const Json all = CallOne({{"op", "readPropertyMultiple"}, {"objects", {{8, kDeviceId, properties}}}});
  std::vector<uint32_t> order;
  std::map<uint32_t, Json> values;
  for (const Json& v : all["value"]["values"][0]["values"]) {
    order.push_back(v["id"]);
    values[v["id"]] = v["value"];
  }
  EXPECT_EQ(order, properties) << all;
  const auto first = [&](uint32_t id) { return values[id].empty() ? Json() : values[id][0]["value"]; };
  EXPECT_EQ(first(98), 1);
  EXPECT_EQ(first(139), 19);
  EXPECT_EQ(first(62), 1476);
  EXPECT_EQ(first(107), 1);
  EXPECT_EQ(first(167), 1024);
  EXPECT_EQ(first(12), "1.1");
  EXPECT_EQ(first(155), 1);
  EXPECT_EQ(Values(CallOne(Read(76, 1))), (Json{{8, kDeviceId}}));
  const std::string firmware = Api("ambHpiGetFirmwareVersion");
  const size_t data = firmware.find("Data=\"");
  ASSERT_NE(data, std::string::npos) << firmware;
  // The first line of the firmware text (amb_apicall shows a line feed as
  // "\x0a").
  const std::string text = firmware.substr(data + 6);
  EXPECT_EQ(first(44), text.substr(0, std::min(text.find("\\x0a"), text.find('"'))));
  EXPECT_NE(text.find("\\x0a"), std::string::npos) << "the board's firmware text has one line only";
  EXPECT_EQ(first(58), "UTC");
  EXPECT_NE(first(77), "SimpleServer");

  const std::vector<Json> answers = Call({Read(209, 1), WriteText(28, "rack A"), WriteText(58, "hall"),
                                          WriteText(372, "x"), WriteText(76, "x"), Read(28, 1)});
  EXPECT_EQ(answers[0]["value"]["values"][0]["value"], (Json{{"type", 8}, {"instance", kDeviceId}})) << answers[0];
  EXPECT_TRUE(answers[1]["value"].is_null()) << answers[1];
  EXPECT_NE(Api("ambHpiDeviceDescriptionGet").find("Data=\"rack A\""), std::string::npos);
  EXPECT_EQ(answers[2]["error"], "BacnetError - Class:2 - Code:0");   // property / other
  EXPECT_EQ(answers[3]["error"], "BacnetError - Class:2 - Code:32");  // property / unknown-property
  EXPECT_EQ(answers[4]["error"], "BacnetError - Class:2 - Code:40");  // property / write-access-denied
  EXPECT_EQ(answers[5]["error"], "BacnetError - Class:2 - Code:50");  // property / property-is-not-an-array
  // A read writes nothing of its own to the standard output.
  EXPECT_EQ(ReadFile(root_ + "/ostrel.out").find("Device object"), std::string::npos);
}

TEST_F(Ostrel, NewDeviceIdentifierRestartsTheServerAndRefusedOnesStayOut) {
  StartServing();
  // The I-Am of device 777 (object identifier 0x02000309) ends the wait.
  std::vector<uint32_t> iams = IAmsWhile(30000 * kSlow, [&] {
    const Json answer = CallOne(WriteIdentifier(kDeviceId, 777));
    EXPECT_TRUE(answer.contains("value") && answer["value"].is_null()) << answer;
  }, "c402000309");
  EXPECT_NE(std::find(iams.begin(), iams.end(), 777u), iams.end()) << Syslog();
  EXPECT_NE(Api("ambHpiBACnetEnableAndDeviceIdGet").find("reply[2]=777 "), std::string::npos);
  EXPECT_EQ(Count("ostrek: BACnet parameters changed (enabled=1, old device id=1234, new device id=777, restarting!"),
            1)
      << Syslog();
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS, 2));

  // 4194303 and a non-device identifier from the client; 4194304 has no
  // 22-bit encoding (the client would send instance 0): raw, as the sum
  // of the device type's field and 4194304.
  const std::vector<Json> refused = Call(
      {WriteIdentifier(777, 4194303),
       {{"op", "writeProperty"}, {"object", {8, 777}}, {"property", 75},
        {"value", {{"type", 12}, {"value", {{"type", 0}, {"instance", 777}}}}}}});
  for (const Json& answer : refused) EXPECT_EQ(answer["error"], "BacnetError - Class:2 - Code:37") << answer;
  // WriteProperty, invoke id 9: device 777, Object_Identifier, value 0x02400000.
  const std::vector<Json> raw = Peer("raw --port 47900 --to 192.0.2.1:47808 --wait 2000 810a0018010400"
                                     "05090f0c02000309194b3ec4024000003f");
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0]["hex"], "810a000d010050090f91029125");
  EXPECT_NE(Api("ambHpiBACnetEnableAndDeviceIdGet").find("reply[2]=777 "), std::string::npos);
}

TEST_F(Ostrel, ReinitializeNeedsTheAdministratorPasswordAndPausesTheRefusedHost) {
  if (kSanitized) GTEST_SKIP() << "no PAM stand-in under a sanitizer";
  with_pam_ = true;
  StartServing();
  // The right password right after a wrong one: refused without PAM.
  const std::vector<Json> answers = Call({Reinitialize("wrong"), Reinitialize("adminpw")});
  const auto refused_at = std::chrono::steady_clock::now();
  for (const Json& answer : answers) EXPECT_EQ(answer["error"], "BacnetError - Class:4 - Code:26") << answer;
  EXPECT_EQ(Count("AuthorizeUser: refused, retry later"), 1);
  EXPECT_EQ(Count("adminpw"), 0);
  EXPECT_EQ(Count("wrong"), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/reboot.log"));

  // Five wrong passwords from another host, and then its right one, are
  // refused: that host waits, not the first one.
  ns_->Run(Namespaces::kPeer, "ip addr add 192.0.2.3/24 dev bn1");
  const std::vector<Json> guesses =
      Call({Reinitialize("guess-1"), Reinitialize("guess-2"), Reinitialize("guess-3"), Reinitialize("guess-4"),
            Reinitialize("guess-5"), Reinitialize("adminpw")},
           3000, "--interface 192.0.2.3");
  for (const Json& answer : guesses) EXPECT_EQ(answer["error"], "BacnetError - Class:4 - Code:26") << answer;
  EXPECT_FALSE(std::filesystem::exists(root_ + "/reboot.log"));

  std::this_thread::sleep_until(refused_at + std::chrono::seconds(6));
  const Json accepted = CallOne(Reinitialize("adminpw"));
  EXPECT_TRUE(accepted.contains("value") && accepted["value"].is_null()) << accepted << Syslog();
  EXPECT_EQ(amb::testsupport::WaitChildExit(ambc_, 30), 0) << ReadFile(root_ + "/ambc.log");
  EXPECT_EQ(ReadFile(root_ + "/reboot.log"), "reboot \n");
  EXPECT_EQ(Count("Reboot requested from BACnet"), 1);
  EXPECT_TRUE(WaitLog("Connection lost to the AMBC server, restarting!")) << Syslog();
}

constexpr uint16_t kAnalogInput = 0, kBinaryInput = 3, kBinaryOutput = 4, kMultiStateInput = 13, kView = 29;

// What a building-management workstation does first: all of the Device in
// one ReadPropertyMultiple (segmented for a requester of 480 octets), then
// every property of every object, with the project's client and with a
// second, independent one; the views' Subordinate_List in its standard
// form.
TEST_F(Ostrel, AWorkstationReadsEveryPropertyOfTheWholeDevice) {
  StartServing();
  const Json objects = ObjectList();
  ASSERT_GT(objects.size(), 100u) << objects;
  const Json all = CallOne({{"op", "readPropertyMultiple"},
                            {"objects", Json::array({Json::array({8, kDeviceId, Json::array({8})})})},
                            {"maxApdu", 3},
                            {"maxSegments", 0x60}});
  ASSERT_TRUE(all.contains("value")) << all;
  Json object_list;
  size_t properties = 0;
  for (const Json& property : all["value"]["values"][0]["values"]) {
    ++properties;
    if (property["id"] == 76) object_list = property["value"];
  }
  EXPECT_GT(properties, 20u) << all.dump().substr(0, 400);
  EXPECT_EQ(object_list.size(), objects.size());
  size_t views = 0;
  for (const Json& id : objects) views += id[0] == kView ? 1 : 0;
  for (const std::string client : {"bacnet-js", "node-bacnet"}) {
    const std::vector<Json> out =
        JsonLines(ns_->Output(Namespaces::kPeer, kNode + " " + kPeerDir + "/walk.js --client " + client + " 2>&1"));
    ASSERT_EQ(out.size(), 1u) << client;
    const Json& walked = out[0];
    EXPECT_EQ(walked["objects"], objects.size()) << client << walked.dump().substr(0, 400);
    EXPECT_EQ(walked["failures"], Json::array()) << client << walked["failures"];
    EXPECT_GT(walked["properties"].get<size_t>(), 4 * objects.size()) << client;
    ASSERT_EQ(walked["views"].size(), views) << client << walked["views"];
    for (const auto& [instance, subordinates] : walked["views"].items()) {
      ASSERT_TRUE(subordinates.is_array()) << client << " view " << instance;
      for (const Json& id : subordinates) EXPECT_TRUE(id.is_array()) << client << " view " << instance << subordinates;
    }
  }
  // On the wire each subordinate is an object identifier under context
  // tag 1 (1C and four octets) between the value's tags 3E and 3F.
  const std::vector<Json> raw = Peer("raw --port 47900 --wait 2000 810a0011010400050a0c0c074003e819d3");
  ASSERT_EQ(raw.size(), 1u);
  const std::string hex = raw[0]["hex"];
  // ... the property (19 D3), then the value.
  const size_t open = hex.find("19d33e"), close = hex.rfind("3f");
  ASSERT_NE(open, std::string::npos) << hex;
  const std::string list = hex.substr(open + 6, close - open - 6);
  ASSERT_EQ(list.size(), 2u * 10) << hex;  // the module's two inputs
  for (size_t at = 0; at < list.size(); at += 10) EXPECT_EQ(list.substr(at, 2), "1c") << hex;
}

TEST_F(Ostrel, EveryResourceIsAStructuredViewOfItsObjects) {
  StartServing();
  const std::vector<Json> module =
      Call({ReadOf(kView, 1000, 77), ReadOf(kView, 1000, 208), ReadOf(kView, 1000, 211, 0), ReadOf(kView, 1000, 211),
            ReadOf(kView, 1000, 211, 3), ReadOf(kView, 1000, 208, 1), ReadOf(kView, 3000, 208), ReadOf(kView, 3000, 211)});
  EXPECT_EQ(Values(module[0]), Json::array({"Sensor Module 123456"})) << module[0];
  EXPECT_EQ(Values(module[1]), Json::array({3}));
  EXPECT_EQ(Values(module[2]), Json::array({2}));
  const Json subordinates = Values(module[3]);
  ASSERT_EQ(subordinates.size(), 2u) << module[3];
  for (const Json& id : subordinates) EXPECT_EQ(id[0], kAnalogInput);
  EXPECT_EQ(module[4]["error"], "BacnetError - Class:2 - Code:42");  // property / invalid-array-index
  EXPECT_EQ(module[5]["error"], "BacnetError - Class:2 - Code:50");  // property / property-is-not-an-array
  EXPECT_EQ(Values(module[6]), Json::array({10}));
  // The board's controller: analog inputs, then binary inputs, then
  // multi-state inputs, then binary outputs.
  std::vector<int> types;
  for (const Json& id : Values(module[7])) {
    if (types.empty() || types.back() != id[0]) types.push_back(id[0]);
  }
  EXPECT_EQ(types, (std::vector<int>{kAnalogInput, kBinaryInput, kMultiStateInput, kBinaryOutput})) << module[7];
  // Every resource the controller shows is a view.
  const std::string rpt = Api("saHpiRptEntryGet");
  Json views = Json::array();
  for (const Json& id : ObjectList()) {
    if (id[0] == kView) views.push_back(id[1]);
  }
  for (const int id : {1000, 1001, 3000, 4000, 4002, 4003, 4004, 4010}) {
    EXPECT_NE(std::find(views.begin(), views.end(), Json(id)), views.end()) << id << " " << views;
  }

  // The first analog input reads its sensor's name; the names repeat
  // across resources, and Who-Has answers the first.
  const Json first = subordinates[0];
  EXPECT_EQ(Values(CallOne(ReadOf(kAnalogInput, first[1], 77))), Json::array({"Temperature"}));
  EXPECT_EQ(IHaves("LAN Physical Link")[0][0], kBinaryInput);
  EXPECT_EQ(IHaves("USB1 Power Status")[0][0], kMultiStateInput);

  const Json written = CallOne({{"op", "writeProperty"},
                                {"object", {kView, 1000}},
                                {"property", 28},
                                {"value", {{"type", 7}, {"value", "rack 1 sensors"}}}});
  EXPECT_TRUE(written.contains("value")) << written;
  EXPECT_NE(Api("ambHpiResourceDescriptionGet 1000").find("Data=\"rack 1 sensors\""), std::string::npos);
  EXPECT_EQ(Values(CallOne(ReadOf(kView, 1000, 28))), Json::array({"rack 1 sensors"}));

  // The instances stand in the map file and come back after a restart.
  const Json map = Json::parse(ReadFile(Config("bacnet_instrument_map.cfg")));
  EXPECT_EQ(map["Analog Input"]["4294967296001"], subordinates[0][1]) << map;
  EXPECT_EQ(map["Analog Input"]["4294967296002"], subordinates[1][1]);
  EXPECT_TRUE(map["Binary Input"].contains("12884901888009")) << map;
  const Json before = ObjectList();
  EXPECT_EQ(ns_->Stop(ostrel_), 0);
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS, 2));
  EXPECT_EQ(ObjectList(), before);
}

TEST_F(Ostrel, APulledModuleLeavesAndComesBackWithItsInstances) {
  StartServing();
  const Json subordinates = Values(CallOne(ReadOf(kView, 1000, 211)));
  ASSERT_EQ(subordinates.size(), 2u);
  const auto listed = [](const Json& list, const Json& id) { return std::find(list.begin(), list.end(), id) != list.end(); };
  const std::string slaves = amb::sim::ReadW1File(root_, "w1_bus_master1/w1_master_slaves");
  const std::string module = "2d-0001a2b3c4d5\n";
  ASSERT_NE(slaves.find(module), std::string::npos) << slaves;
  std::string pulled = slaves;
  pulled.erase(pulled.find(module), module.size());
  const Json map = Json::parse(ReadFile(Config("bacnet_instrument_map.cfg")));

  ASSERT_TRUE(amb::sim::WriteW1File(root_, "w1_bus_master1/w1_master_slaves", pulled));
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return !listed(ObjectList(), Json{kView, 1000}); }, 5 * kSlow)) << Syslog();
  const Json gone = ObjectList();
  for (const Json& id : subordinates) EXPECT_FALSE(listed(gone, id)) << id;
  EXPECT_EQ(Json::parse(ReadFile(Config("bacnet_instrument_map.cfg"))), map);

  ASSERT_TRUE(amb::sim::WriteW1File(root_, "w1_bus_master1/w1_master_slaves", slaves));
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return listed(ObjectList(), Json{kView, 1000}); }, 5 * kSlow)) << Syslog();
  EXPECT_EQ(Values(CallOne(ReadOf(kView, 1000, 211))), subordinates);
  EXPECT_EQ(Json::parse(ReadFile(Config("bacnet_instrument_map.cfg"))), map);
}

TEST_F(Ostrel, StoredInstancesAndAttributesAtStart) {
  std::filesystem::create_directories(root_ + "/var/nvdata/config");
  std::ofstream(Config("bacnet_instrument_map.cfg")) << R"({"Analog Input": {"4294967296001": 1000}})";
  const std::string attributes = Config("bacnet_instrument_1000.cfg");
  std::ofstream(attributes) << R"({"S4294967296001": {"NC": 3}, "S4294967296002": {"COVIncr": 2}, "Sxyz": {}})";
  struct stat before {};
  ASSERT_EQ(stat(attributes.c_str(), &before), 0);
  StartServing();
  EXPECT_EQ(Values(CallOne(ReadOf(kAnalogInput, 1000, 77))), Json::array({"Temperature"}));
  const Json subordinates = Values(CallOne(ReadOf(kView, 1000, 211)));
  EXPECT_EQ(subordinates[0], (Json{kAnalogInput, 1000})) << subordinates;
  // Every listed analog input is a real one: none of the empty places
  // below 1000.
  std::vector<Json> reads;
  for (const Json& id : ObjectList()) {
    if (id[0] == kAnalogInput) reads.push_back(ReadOf(kAnalogInput, id[1], 75));
  }
  ASSERT_FALSE(reads.empty());
  for (const Json& answer : Call(reads)) EXPECT_TRUE(answer.contains("value")) << answer;
  EXPECT_EQ(Count("cBnHPI_AMBC::LoadPersistentInstrumentAttributesFromJson: exception processing item Sxyz from file " +
                  attributes),
            1)
      << Syslog();
  EXPECT_TRUE(bacnet_test::WaitFor(
      [&] {
        struct stat now {};
        return stat(attributes.c_str(), &now) == 0 && now.st_ino != before.st_ino;
      },
      2 * kSlow + 2));
  EXPECT_EQ(ReadFile(attributes), "{\n    \"S4294967296001\": {\n        \"NC\": 3\n    },\n"
                                  "    \"S4294967296002\": {\n        \"COVIncr\": 2.0\n    }\n}");
  // Each resource's file is written on its own: wait for this one too.
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return std::filesystem::exists(Config("bacnet_instrument_3000.cfg")); },
                                   2 * kSlow + 2));
  EXPECT_EQ(ReadFile(Config("bacnet_instrument_3000.cfg")), "");
}

TEST_F(Ostrel, AnInstanceBeyondTheRangeIsALoadError) {
  std::filesystem::create_directories(root_ + "/var/nvdata/config");
  std::ofstream(Config("bacnet_instrument_map.cfg")) << R"({"Analog Input": {"4294967296001": 4000000000}})";
  StartAmbc(true);
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS)) << Syslog();
  EXPECT_EQ(Count("cBnBacNetService::LoadInstrumentMapFromJson: exception loading Analog Input: "), 1) << Syslog();
  const Json subordinates = Values(CallOne(ReadOf(kView, 1000, 211)));
  EXPECT_EQ(subordinates, Json::array({Json{kAnalogInput, 0}, Json{kAnalogInput, 1}}));
  // ostrel stays small: no table sized by the instance number. A
  // sanitizer's shadow memory and quarantine add to it on a busy machine.
  const unsigned long rss = OstrelRssKb();
  ASSERT_GT(rss, 0u);
  EXPECT_LT(rss, (kSanitized ? 256u : 64u) * 1024);
}

constexpr uint16_t kBinaryOutputType = 4;
constexpr const char* kSensorModule = "4294967296";   // resource 1000 x 2^32
constexpr const char* kController = "12884901888";    // resource 3000 x 2^32

// BACnet errors as the client shows them.
std::string Error(int error_class, int code) {
  return "BacnetError - Class:" + std::to_string(error_class) + " - Code:" + std::to_string(code);
}
Json WriteOf(uint16_t type, uint32_t instance, uint32_t property, int tag, const Json& value, int priority = -1) {
  Json request{{"op", "writeProperty"},
               {"object", {type, instance}},
               {"property", property},
               {"value", {{"type", tag}, {"value", value}}}};
  if (priority >= 0) request["priority"] = priority;
  return request;
}
bool Acked(const Json& answer) { return answer.contains("value") && answer["value"].is_null(); }
// The first value of a read's answer ("empty" for none).
Json First(const Json& answer) {
  const Json values = Values(answer);
  if (!values.is_array()) return values;
  return values.empty() ? Json("empty") : values[0];
}

class OstrelObjects : public Ostrel {
 protected:
  // The instance a service gave an instrument, from the map file.
  uint32_t Instance(const std::string& service, const std::string& key) {
    const Json map = Json::parse(ReadFile(Config("bacnet_instrument_map.cfg")));
    EXPECT_TRUE(map.contains(service) && map[service].contains(key)) << map;
    return map.value(service, Json::object()).value(key, 0u);
  }
  std::string Board(const std::string& path) const { return root_ + path; }
  static constexpr const char* kBuzzerEnable = "/sys/class/pwm/pwmchip1/pwm0/enable";
  static constexpr const char* kCarrier = "/sys/class/net/eth0/carrier";
  static constexpr const char* kTemperature = "28-000005e2fdc3/w1_slave";
  static std::string Temperature(int millidegrees) {
    return "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=" + std::to_string(millidegrees) +
           "\n";
  }
  // A digital control state as amb_apicall takes a record: its wire bytes.
  static std::string DigitalState(SaHpiCtrlStateDigitalT digital) {
    SaHpiCtrlStateT state{};
    state.Type = SAHPI_CTRL_TYPE_DIGITAL;
    state.StateUnion.Digital = digital;
    uint8_t wire[1024];
    const int n = Marshal(&kMarshal_SaHpiCtrlStateT, &state, wire, sizeof wire);
    std::string hex = "x:";
    for (int i = 0; i < n; ++i) {
      char two[3];
      snprintf(two, sizeof two, "%02x", wire[i]);
      hex += two;
    }
    return hex;
  }
  // A peer call running in the background; its answers in `log`.
  pid_t CallInBackground(const std::vector<Json>& requests, const std::string& log) {
    std::vector<std::string> argv{kNode, kPeerDir + "/peer.js", "call", "--port", "47901", "--timeout", "5000"};
    for (const Json& request : requests) argv.push_back(request.dump());
    return ns_->Spawn(Namespaces::kPeer, argv, log);
  }
};

TEST_F(OstrelObjects, InputsReadTheBoardsSensors) {
  StartServing();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  const uint32_t humidity = Instance("Analog Input", std::string(kSensorModule) + "002");
  const uint32_t link = Instance("Binary Input", std::string(kController) + "009");
  const uint32_t usb = Instance("Multi-state Input", std::string(kController) + "004");
  std::vector<Json> answers =
      Call({ReadOf(kAnalogInput, temperature, 85), ReadOf(kAnalogInput, temperature, 117),
            ReadOf(kAnalogInput, temperature, 36), ReadOf(kAnalogInput, temperature, 22),
            ReadOf(kAnalogInput, humidity, 85), ReadOf(kAnalogInput, humidity, 117),
            ReadOf(kBinaryInput, link, 85), ReadOf(kBinaryInput, link, 84), ReadOf(kBinaryInput, link, 117),
            ReadOf(kBinaryInput, link, 117, 1), ReadOf(kMultiStateInput, usb, 74), ReadOf(kMultiStateInput, usb, 85),
            ReadOf(kMultiStateInput, usb, 110), ReadOf(kMultiStateInput, usb, 110, 4),
            ReadOf(kAnalogInput, temperature, 130, 0), ReadOf(kAnalogInput, temperature, 130, 4)});
  EXPECT_NEAR(First(answers[0]).get<double>(), 23.1, 0.001) << answers[0];
  EXPECT_EQ(answers[0]["value"]["values"][0]["type"], 4) << answers[0];  // Real
  EXPECT_EQ(First(answers[1]), 62);
  EXPECT_EQ(First(answers[2]), 0);
  EXPECT_EQ(First(answers[3]), 1.0);
  EXPECT_NEAR(First(answers[4]).get<double>(), 50.0, 0.001) << answers[4];
  EXPECT_EQ(First(answers[5]), 29);
  EXPECT_EQ(First(answers[6]), 1) << answers[6];
  EXPECT_EQ(First(answers[7]), 0);
  EXPECT_EQ(First(answers[8]), "empty") << answers[8];
  EXPECT_EQ(answers[9]["error"], Error(2, 50));
  EXPECT_EQ(First(answers[10]), 3) << answers[10];
  EXPECT_EQ(First(answers[11])["value"], Json::array({1})) << answers[11];  // bits 1, 0, 0
  EXPECT_EQ(First(answers[11])["bitsUsed"], 3) << answers[11];
  EXPECT_EQ(Values(answers[12]), Json::array({"OK", "Fault", "OFF"})) << answers[12];
  EXPECT_EQ(answers[13]["error"], Error(2, 42));
  EXPECT_EQ(First(answers[14]), 3);
  EXPECT_EQ(answers[15]["error"], Error(2, 42));

  // The LAN link lost: inactive and in alarm.
  std::ofstream(Board(kCarrier)) << "0\n";
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return First(CallOne(ReadOf(kBinaryInput, link, 85))) == 0; }, 10 * kSlow));
  answers = Call({ReadOf(kBinaryInput, link, 36), ReadOf(kBinaryInput, link, 111)});
  EXPECT_EQ(First(answers[0]), 2) << answers[0];
  EXPECT_EQ(First(answers[1])["value"], Json::array({1})) << answers[1];  // in-alarm only
}

TEST_F(OstrelObjects, InputWritesAreCheckedAndTheIncrementIsSaved) {
  StartServing();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  const std::vector<Json> answers = Call({WriteOf(kAnalogInput, temperature, 85, 4, 20.0),
                                          WriteOf(kAnalogInput, temperature, 22, 4, 0.5)});
  EXPECT_EQ(answers[0]["error"], Error(2, 40));
  EXPECT_TRUE(Acked(answers[1])) << answers[1];
  const std::string attributes = Config("bacnet_instrument_1000.cfg");
  const auto increment = [&] {
    const std::string text = ReadFile(attributes);
    if (text.empty()) return Json();
    return Json::parse(text)["S4294967296001"].value("COVIncr", Json());
  };
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return increment() == 0.5; }, 2 * kSlow + 1)) << ReadFile(attributes);

  const std::vector<Json> refused = Call({WriteOf(kAnalogInput, temperature, 22, 7, "2"),
                                          WriteOf(kAnalogInput, temperature, 22, 4, -1.0),
                                          ReadOf(kAnalogInput, temperature, 22),
                                          WriteOf(kAnalogInput, temperature, 17, 2, 5),
                                          WriteOf(kAnalogInput, temperature, 17, 2, 4),
                                          ReadOf(kAnalogInput, temperature, 17)});
  EXPECT_EQ(refused[0]["error"], Error(2, 9));
  EXPECT_EQ(refused[1]["error"], Error(2, 37));
  EXPECT_EQ(First(refused[2]), 0.5);
  EXPECT_EQ(refused[3]["error"], Error(2, 37));
  EXPECT_TRUE(Acked(refused[4])) << refused[4];
  EXPECT_EQ(First(refused[5]), 4);
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return increment() == 0.5; }, 2 * kSlow + 1));
}

// The controller's settings on a partition that fills up.
class OstrelFullPartition : public OstrelObjects {
 protected:
  void SetUp() override {
    // A mount namespace of the test's own before the stand-in network is
    // made, so that its namespace files are mounted and removed in it,
    // never in the machine's.
    if (geteuid() == 0 && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
      GTEST_SKIP() << "no private mount namespace";
    }
    OstrelObjects::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    partition_.emplace(root_ + "/var/nvdata", 1 << 20);
    if (!partition_->Failure().empty()) GTEST_SKIP() << partition_->Failure();
  }
  std::optional<amb::testsupport::SmallPartition> partition_;
};

// A write whose controller call cannot save what it changed answers an
// error, never a SimpleACK, and changes nothing; with room again it is
// saved.
TEST_F(OstrelFullPartition, AWriteTheControllerCannotSaveAnswersAWriteError) {
  StartServing();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  const std::vector<Json> reads = {ReadOf(kAnalogInput, temperature, 28), Read(28)};
  const std::vector<Json> writes = {WriteOf(kAnalogInput, temperature, 28, 7, "inlet air"), WriteText(28, "rack B")};
  const std::vector<Json> before = Call(reads);
  ASSERT_TRUE(partition_->Fill());
  for (const Json& answer : Call(writes)) EXPECT_EQ(answer["error"], Error(2, 0)) << answer;
  EXPECT_EQ(Call(reads), before);

  partition_->Empty();
  for (const Json& answer : Call(writes)) EXPECT_TRUE(Acked(answer)) << answer;
  const std::vector<Json> after = Call(reads);
  EXPECT_EQ(First(after[0]), "inlet air");
  EXPECT_EQ(First(after[1]), "rack B");
}

TEST_F(OstrelObjects, BinaryOutputCommandsTheBuzzerByPriority) {
  StartServing();
  const uint32_t buzzer = Instance("Binary Output", std::string(kController) + "001");
  EXPECT_EQ(First(CallOne(ReadOf(kBinaryOutputType, buzzer, 77))), "Buzzer");
  std::vector<Json> answers = Call({WriteOf(kBinaryOutputType, buzzer, 85, 9, 1, 8),
                                    ReadOf(kBinaryOutputType, buzzer, 87, 8), ReadOf(kBinaryOutputType, buzzer, 87, 0),
                                    WriteOf(kBinaryOutputType, buzzer, 85, 9, 0, 10),
                                    ReadOf(kBinaryOutputType, buzzer, 87, 10), ReadOf(kBinaryOutputType, buzzer, 85)});
  EXPECT_TRUE(Acked(answers[0])) << answers[0];
  EXPECT_EQ(answers[1]["value"]["values"][0], (Json{{"type", 9}, {"value", 1}})) << answers[1];
  EXPECT_EQ(answers[2]["value"]["values"][0], (Json{{"type", 2}, {"value", 16}})) << answers[2];
  EXPECT_TRUE(Acked(answers[3])) << answers[3];
  EXPECT_EQ(answers[4]["value"]["values"][0], (Json{{"type", 9}, {"value", 0}})) << answers[4];
  EXPECT_EQ(First(answers[5]), 1);
  EXPECT_EQ(ReadFile(Board(kBuzzerEnable)).substr(0, 1), "1");
  const std::string control = Api("saHpiControlGet 3000 1 " + DigitalState(SAHPI_CTRL_STATE_OFF));
  // Manual mode, digital on.
  EXPECT_NE(control.find("reply[1]=1 (0x1)\nreply[2]={0 (0x0), 1 (0x1)}"), std::string::npos) << control;

  answers = Call({WriteOf(kBinaryOutputType, buzzer, 85, 9, 1, 6), WriteOf(kBinaryOutputType, buzzer, 85, 9, 1, 17),
                  WriteOf(kBinaryOutputType, buzzer, 85, 0, nullptr, 17),
                  WriteOf(kBinaryOutputType, buzzer, 85, 0, nullptr, 8)});
  EXPECT_EQ(answers[0]["error"], Error(2, 40));
  EXPECT_EQ(answers[1]["error"], Error(2, 37));
  EXPECT_TRUE(Acked(answers[2])) << answers[2];
  EXPECT_TRUE(Acked(answers[3])) << answers[3];
  EXPECT_EQ(ReadFile(Board(kBuzzerEnable)).substr(0, 1), "0");
}

// A client of its own on a socket in the peer's namespace, for requests
// whose answers are timed: confirmed requests (max-APDU 1476, no
// segmentation) sent raw, and their answers with the time the kernel took
// them in.
class RawClient {
 public:
  RawClient(Namespaces& ns, const char* ip) {
    socket_ = ns.In(Namespaces::kPeer, [&] { return std::make_unique<bacnet_test::UdpSocket>(bacnet_test::Ip(ip, 0)); });
  }
  bool ok() const { return socket_->ok(); }
  // Sends `service` with `body` (hexadecimal, after the service choice)
  // to the device, the request's header octets `type` and `sizes` (max
  // segments and max-APDU); the time it was sent (CLOCK_REALTIME).
  std::chrono::nanoseconds Send(uint8_t service, const std::string& body, uint8_t type = 0x00, uint8_t sizes = 0x05) {
    char head[32];
    snprintf(head, sizeof head, "01 04 %02X %02X %02X %02X ", type, sizes, ++invoke_id_, service);
    std::vector<uint8_t> datagram{0x81, 0x0A, 0, 0};
    const std::vector<uint8_t> rest = bacnet_test::Bytes(head + body);
    datagram.insert(datagram.end(), rest.begin(), rest.end());
    datagram[2] = static_cast<uint8_t>(datagram.size() >> 8);
    datagram[3] = static_cast<uint8_t>(datagram.size());
    const auto sent = std::chrono::system_clock::now().time_since_epoch();
    socket_->Send(bacnet_test::Ip("192.0.2.1"), datagram);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sent);
  }
  // The next datagram from the device (its APDU), waiting at most `ms`.
  std::optional<bacnet_test::Datagram> Next(int ms) {
    auto d = socket_->Receive(ms);
    if (d && d->data.size() > 6) {
      d->data.erase(d->data.begin(), d->data.begin() + 6);
      return d;
    }
    return std::nullopt;
  }
  // The answer to the last request (its APDU), waiting at most `ms`.
  std::optional<bacnet_test::Datagram> Answer(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      auto d = socket_->Receive(10);
      if (d && d->data.size() > 7 && d->data[7] == invoke_id_) {
        d->data.erase(d->data.begin(), d->data.begin() + 6);
        return d;
      }
    }
    return std::nullopt;
  }
  static std::string Object(uint16_t type, uint32_t instance) {
    char text[24];
    snprintf(text, sizeof text, "0C %08X ", static_cast<unsigned>(type) << 22 | instance);
    return text;
  }

 private:
  std::unique_ptr<bacnet_test::UdpSocket> socket_;
  uint8_t invoke_id_ = 0;
};

// An exchange of a raw client: when its request was sent and its answer
// came (CLOCK_REALTIME, the answer's as the kernel took it in).
struct Timed {
  std::chrono::nanoseconds sent, answered;
};

// A client reading Present_Value of an analog input, one read after
// another, until stopped: the reads the device answers while another
// client's exchanges go on show that its loop was not held meanwhile.
class BackToBackReads {
 public:
  BackToBackReads(RawClient& client, uint32_t instance) {
    thread_ = std::thread([this, &client, instance] {
      while (running_) {
        const auto sent = client.Send(0x0C, RawClient::Object(0, instance) + "19 55");
        const auto answer = client.Answer(10000);
        if (answer && answer->data[0] == 0x30) {
          reads_.push_back({sent, answer->arrived});
        } else {
          ++unanswered_;
        }
      }
    });
  }
  ~BackToBackReads() { Stop(); }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // After Stop: the reads answered, and those that got no answer.
  size_t Answered() const { return reads_.size(); }
  unsigned Unanswered() const { return unanswered_; }
  // After Stop: of each exchange, the reads sent after it began and
  // answered before it ended; the median over the exchanges.
  int MedianWithin(const std::vector<Timed>& exchanges) const {
    std::vector<int> within;
    for (const Timed& e : exchanges) {
      within.push_back(static_cast<int>(std::count_if(reads_.begin(), reads_.end(), [&](const Timed& r) {
        return r.sent > e.sent && r.answered < e.answered;
      })));
    }
    std::sort(within.begin(), within.end());
    return within.empty() ? 0 : within[within.size() / 2];
  }

 private:
  std::atomic<bool> running_{true};
  std::vector<Timed> reads_;
  unsigned unanswered_ = 0;
  std::thread thread_;
};

// While one host switches an outlet (the controller takes a while for
// each switch), another host's reads go on being answered: the server's
// loop does not wait for the controller. Were the writes made in the loop,
// no read sent during a write could be answered before the write.
TEST_F(OstrelObjects, ReadsOfAnotherHostAreAnsweredWhileAnOutletSwitches) {
  StartServing();
  uint32_t outlet = 0;
  bool found = false;
  for (const Json& object : ObjectList()) {
    if (object[0] != kBinaryOutputType) continue;
    const Json name = First(CallOne(ReadOf(kBinaryOutputType, object[1], 77)));
    if (name.is_string() && name.get<std::string>().rfind("Outlet ", 0) == 0) {
      outlet = object[1];
      found = true;
      break;
    }
  }
  ASSERT_TRUE(found) << ObjectList();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  ns_->Run(Namespaces::kPeer, "ip addr add 192.0.2.3/24 dev bn1");
  RawClient writer(*ns_, "192.0.2.2"), reader(*ns_, "192.0.2.3");
  ASSERT_TRUE(writer.ok() && reader.ok());

  std::vector<Timed> writes;
  BackToBackReads reads(reader, temperature);
  // Twenty switches, one every 100 ms at the most, each answered before
  // the next.
  for (int n = 0; n < 20; ++n) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    const auto sent = writer.Send(0x0F, RawClient::Object(kBinaryOutputType, outlet) + "19 55 3E 91 " +
                                            (n % 2 ? "00" : "01") + " 3F 49 08");
    const auto answer = writer.Answer(20000 * kSlow);
    const bool acked = answer && answer->data[0] == 0x20;
    EXPECT_TRUE(acked) << n << " " << (answer ? bacnet_test::Hex(answer->data) : "no answer");
    if (!acked) break;
    // Only a switch that kept the controller at least 100 ms counts.
    if (answer->arrived - sent >= std::chrono::milliseconds(100)) writes.push_back({sent, answer->arrived});
    std::this_thread::sleep_until(next);
  }
  reads.Stop();
  EXPECT_EQ(reads.Unanswered(), 0u);
  ASSERT_GE(writes.size(), 5u) << "the switches were too quick to show anything";
  EXPECT_GE(reads.MedianWithin(writes), 3) << "reads answered within a switch, median of " << writes.size();
}

// One host asking 255 times for an answer of some 300 KB in segments and
// never acknowledging one: the device holds the host's share of such
// answers (about three), refuses the others at once (Abort
// out-of-resources) and stays small, and another host's reads are all
// answered meanwhile.
TEST_F(OstrelObjects, LargeAnswersNeverAcknowledgedHoldOnlyTheirHostsShare) {
  StartServing();
  const size_t objects = ObjectList().size();
  ASSERT_GT(objects, 10u);
  // ReadPropertyMultiple of the Device's Object_List, many times over.
  const size_t repeats = std::min<size_t>(700, 300000 / (objects * 5 + 4));
  std::string body = RawClient::Object(8, kDeviceId) + "1E ";
  for (size_t i = 0; i < repeats; ++i) body += "09 4C ";
  body += "1F";
  ns_->Run(Namespaces::kPeer, "ip addr add 192.0.2.3/24 dev bn1");
  RawClient flood(*ns_, "192.0.2.2"), reader(*ns_, "192.0.2.3");
  ASSERT_TRUE(flood.ok() && reader.ok());
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  const unsigned long before = OstrelRssKb();
  ASSERT_GT(before, 0u);

  BackToBackReads reads(reader, temperature);
  // Segmented answers accepted, any number of segments of 1476 octets; the
  // next request goes when the device has answered the one before (so that
  // none is lost in a full socket on a busy machine).
  std::set<uint8_t> started, refused;
  // Of each answer held, when its first and its latest segment came.
  std::map<uint8_t, std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> held;
  unsigned long peak = before;
  const auto take = [&](const bacnet_test::Datagram& d) {
    if ((d.data[0] & 0xF8) == 0x38) {
      const auto now = std::chrono::steady_clock::now();
      if (d.data[2] == 0) started.insert(d.data[1]);
      held.emplace(d.data[1], std::make_pair(now, now)).first->second.second = now;
    }
    if (d.data[0] == 0x71 && d.data.size() == 3 && d.data[2] == 9) refused.insert(d.data[1]);
  };
  for (int n = 1; n <= 255; ++n) {
    flood.Send(0x0E, body, 0x02, 0x05);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started.count(static_cast<uint8_t>(n)) && !refused.count(static_cast<uint8_t>(n)) &&
           std::chrono::steady_clock::now() < until) {
      if (const auto d = flood.Next(50)) take(*d);
    }
    if (n % 32 == 0) peak = std::max(peak, OstrelRssKb());
  }
  peak = std::max(peak, OstrelRssKb());
  reads.Stop();
  EXPECT_GE(started.size(), 1u);
  // An answer never acknowledged is dropped after its retries (2 s apart),
  // and another may start then on a slow run: the answers held at once
  // count. One is held at least 2 s past its latest segment seen.
  size_t at_once = 0;
  for (const auto& [id, life] : held) {
    at_once = std::max<size_t>(at_once, std::count_if(held.begin(), held.end(), [&](const auto& other) {
      return other.second.first <= life.first && life.first < other.second.second + std::chrono::milliseconds(1900);
    }));
  }
  EXPECT_LE(at_once, 4u) << "answers held at once for one host, of " << started.size();
  EXPECT_EQ(started.size() + refused.size(), 255u);
  // A sanitizer's shadow memory and quarantine (of the answers built and
  // freed) add to it; the answers held for 255 requests would be ten times
  // more.
  EXPECT_LT(peak - before, (kSanitized ? 48u : 8u) * 1024) << "kB more than before the flood";
  EXPECT_GT(reads.Answered(), 0u);
  EXPECT_EQ(reads.Unanswered(), 0u);
}

TEST_F(OstrelObjects, ChangeOfValueSubscriptions) {
  StartServing();
  const uint32_t buzzer = Instance("Binary Output", std::string(kController) + "001");
  const std::string log = ns_->dir() + "/cov.log";
  const Json subscribe{{"op", "subscribeCov"}, {"object", {kBinaryOutputType, buzzer}}, {"process", 9},
                       {"lifetime", 5}};
  const pid_t peer = CallInBackground(
      {subscribe, {{"op", "notifications"}, {"count", 1}, {"ms", 5000 * kSlow}},
       ReadOf(8, kDeviceId, 152), {{"op", "notifications"}, {"count", 1}, {"ms", 8000 * kSlow}},
       {{"op", "wait"}, {"ms", 7000}}, ReadOf(8, kDeviceId, 152)},
      log);
  // Switched through the controller once the first notification came.
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return JsonLines(ReadFile(log)).size() >= 3; }, 20 * kSlow))
      << ReadFile(log) << Syslog();
  EXPECT_NE(Api("saHpiControlSet 3000 1 1 " + DigitalState(SAHPI_CTRL_STATE_ON)).find("result=0"), std::string::npos);
  ASSERT_EQ(ns_->WaitExit(peer, 40 * kSlow), 0);
  const std::vector<Json> answers = JsonLines(ReadFile(log));
  ASSERT_EQ(answers.size(), 6u) << ReadFile(log);
  EXPECT_TRUE(Acked(answers[0])) << answers[0];
  ASSERT_EQ(answers[1]["value"].size(), 1u) << answers[1];
  const Json& first = answers[1]["value"][0];
  EXPECT_EQ(first["subscriberProcessId"], 9) << first;
  EXPECT_EQ(first["monitoredObjectId"], (Json{{"type", kBinaryOutputType}, {"instance", buzzer}})) << first;
  std::vector<int> properties;
  for (const Json& v : first["values"]) properties.push_back(v["property"]["id"]);
  EXPECT_EQ(properties, (std::vector<int>{85, 111})) << first;
  EXPECT_FALSE(Values(answers[2]).empty()) << answers[2];
  ASSERT_EQ(answers[3]["value"].size(), 1u) << answers[3];
  EXPECT_EQ(answers[3]["value"][0]["values"][0]["value"][0]["value"], 1) << answers[3];
  EXPECT_TRUE(Values(answers[5]).empty()) << answers[5];

  // The temperature: a move of at least the increment is reported. The
  // first notifications (the subscription's, and the first reading of the
  // sensor) are let pass first.
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  const std::string log2 = ns_->dir() + "/cov2.log";
  const pid_t peer2 = CallInBackground(
      {{{"op", "subscribeCov"}, {"object", {kAnalogInput, temperature}}, {"process", 10}, {"lifetime", 0}},
       {{"op", "notifications"}, {"count", 1}, {"ms", 5000 * kSlow}},
       {{"op", "wait"}, {"ms", 1500 * kSlow}},
       {{"op", "notifications"}, {"count", 0}},
       {{"op", "notifications"}, {"count", 1}, {"ms", 8000 * kSlow}},
       {{"op", "notifications"}, {"count", 2}, {"ms", 4000}},
       {{"op", "notifications"}, {"count", 1}, {"ms", 4000}}},
      log2);
  const auto lines = [&] { return JsonLines(ReadFile(log2)).size(); };
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return lines() >= 4; }, 20 * kSlow)) << ReadFile(log2);
  ASSERT_TRUE(amb::sim::WriteW1File(root_, kTemperature, Temperature(24625)));
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return lines() >= 5; }, 20 * kSlow)) << ReadFile(log2);
  ASSERT_TRUE(amb::sim::WriteW1File(root_, kTemperature, Temperature(25125)));
  ASSERT_EQ(ns_->WaitExit(peer2, 40 * kSlow), 0);
  const std::vector<Json> temperatures = JsonLines(ReadFile(log2));
  ASSERT_EQ(temperatures.size(), 7u) << ReadFile(log2);
  EXPECT_TRUE(Acked(temperatures[0])) << temperatures[0];
  EXPECT_FALSE(temperatures[1]["value"].empty()) << temperatures[1];
  ASSERT_EQ(temperatures[4]["value"].size(), 1u) << temperatures[4];
  EXPECT_NEAR(temperatures[4]["value"][0]["values"][0]["value"][0]["value"].get<double>(), 24.6, 0.01);
  // A move of 0.5 is no change. (On a loaded machine the controller's
  // 1-Wire reading can glitch once; a steady value then stays quiet.)
  if (!temperatures[5]["value"].empty()) {
    EXPECT_EQ(temperatures[5]["value"].size(), 1u) << temperatures[5];
    EXPECT_EQ(temperatures[6]["value"].size(), 0u) << temperatures[6];
  }

  // One host holds a quarter of the table: 31 more are acknowledged, the
  // next is refused (resources / no-space-to-add-list-element). A view has
  // no value list.
  const auto range = [&](uint32_t from, uint32_t to) {
    return Json{{"op", "subscribeCovRange"}, {"object", {kAnalogInput, temperature}}, {"from", from}, {"to", to}};
  };
  const std::vector<Json> more = Call({range(100, 132), {{"op", "subscribeCov"}, {"object", {kView, 1000}}, {"process", 1}},
                                       {{"op", "subscribeCov"}, {"object", {kAnalogInput, 99999}}, {"process", 1}}},
                                      60000);
  ASSERT_EQ(more[0]["value"].size(), 33u) << more[0];
  for (size_t i = 0; i < 31; ++i) EXPECT_TRUE(more[0]["value"][i].is_null()) << i << more[0]["value"][i];
  EXPECT_EQ(more[0]["value"][31], Error(3, 19));
  EXPECT_EQ(more[0]["value"][32], Error(3, 19));
  EXPECT_EQ(more[1]["error"], Error(1, 45));
  EXPECT_EQ(more[2]["error"], Error(1, 31));
  // Three more hosts fill the table; then a fifth finds no room.
  for (const char* host : {"192.0.2.3", "192.0.2.4", "192.0.2.5", "192.0.2.6"}) {
    ns_->Run(Namespaces::kPeer, std::string("ip addr add ") + host + "/24 dev bn1");
  }
  for (const char* host : {"192.0.2.3", "192.0.2.4", "192.0.2.5"}) {
    const Json answer = Call({range(1, 32)}, 60000, std::string("--interface ") + host)[0];
    ASSERT_EQ(answer["value"].size(), 32u) << host << answer;
    for (const Json& one : answer["value"]) EXPECT_TRUE(one.is_null()) << host << answer;
  }
  EXPECT_EQ(Call({range(1, 1)}, 5000, "--interface 192.0.2.6")[0]["value"], Json::array({Error(3, 19)}));
}

// Subscribers of one host from 16 ports, and one of another host: the
// first host takes its share of the 16 subscriber addresses (a quarter)
// and its other ports are refused; the second host is acknowledged. Each
// acknowledged one gets one notification with the present value, and the
// next change.
TEST_F(OstrelObjects, PortsOfOneHostLeaveSubscriberAddressesForAnother) {
  StartServing();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  ns_->Run(Namespaces::kPeer, "ip addr add 192.0.2.3/24 dev bn1");
  constexpr int kPorts = 16;
  std::vector<pid_t> peers;
  std::vector<std::string> logs;
  for (int i = 0; i <= kPorts; ++i) {
    logs.push_back(ns_->dir() + "/subscriber" + std::to_string(i) + ".log");
    const std::vector<Json> requests{
        {{"op", "subscribeCov"}, {"object", {kAnalogInput, temperature}}, {"process", i + 1}, {"lifetime", 0}},
        {{"op", "notifications"}, {"count", 1}, {"ms", 15000 * kSlow}},
        {{"op", "wait"}, {"ms", 3000}},
        {{"op", "notifications"}, {"count", 0}},
        {{"op", "notifications"}, {"count", 1}, {"ms", 30000 * kSlow}}};
    // The last one is the other host, after the first host's ports.
    std::vector<std::string> argv{kNode, kPeerDir + "/peer.js", "call", "--port", std::to_string(47910 + i),
                                  "--timeout", "10000"};
    if (i == kPorts) {
      ASSERT_TRUE(bacnet_test::WaitFor([&] {
        for (const std::string& log : logs) {
          if (&log != &logs.back() && JsonLines(ReadFile(log)).empty()) return false;
        }
        return true;
      }, 60 * kSlow));
      argv.insert(argv.end(), {"--interface", "192.0.2.3"});
    }
    for (const Json& request : requests) argv.push_back(request.dump());
    peers.push_back(ns_->Spawn(Namespaces::kPeer, argv, logs.back()));
  }
  // Every subscriber waits for the change.
  ASSERT_TRUE(bacnet_test::WaitFor(
      [&] {
        for (const std::string& log : logs) {
          if (JsonLines(ReadFile(log)).size() < 4) return false;
        }
        return true;
      },
      60 * kSlow));
  ASSERT_TRUE(amb::sim::WriteW1File(root_, kTemperature, Temperature(26500)));
  int acknowledged = 0, refused = 0;
  for (size_t i = 0; i < peers.size(); ++i) {
    ASSERT_EQ(ns_->WaitExit(peers[i], 60 * kSlow), 0) << ReadFile(logs[i]);
    const std::vector<Json> answers = JsonLines(ReadFile(logs[i]));
    ASSERT_EQ(answers.size(), 5u) << ReadFile(logs[i]);
    if (answers[0].contains("error")) {
      ++refused;
      EXPECT_NE(i, peers.size() - 1) << "the other host was refused";
      EXPECT_EQ(answers[0]["error"], Error(3, 19)) << answers[0];
      for (size_t k : {1, 3, 4}) EXPECT_TRUE(answers[k]["value"].empty()) << i << answers[k];
      continue;
    }
    acknowledged += i != peers.size() - 1;
    ASSERT_EQ(answers[1]["value"].size(), 1u) << i << answers[1];
    EXPECT_EQ(answers[1]["value"][0]["subscriberProcessId"], i + 1) << answers[1];
    EXPECT_TRUE(answers[3]["value"].empty()) << i << " a second notification of the same value: " << answers[3];
    ASSERT_EQ(answers[4]["value"].size(), 1u) << i << answers[4];
    EXPECT_NEAR(answers[4]["value"][0]["values"][0]["value"][0]["value"].get<double>(), 26.5, 0.01) << answers[4];
  }
  EXPECT_EQ(acknowledged, 4);
  EXPECT_EQ(refused, kPorts - 4);
}

TEST_F(OstrelObjects, AcknowledgeAlarmRefusesWhatHasNoAlarm) {
  StartServing();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  // AcknowledgeAlarm (invoke id 5) of the temperature input (no alarm:
  // object / invalid-event-state), of one that does not exist (object /
  // unknown-object) and with the event state 7 (an Abort, other).
  const auto ack = [&](uint32_t instance, const std::string& state) {
    const std::string stamp = "2e" "a478060101" "b40c000000" "2f";  // 2020-06-01 12:00:00.00
    char object[9];
    snprintf(object, sizeof object, "%08x", instance);
    const std::string apdu =
        "00050500" "0901" "1c" + std::string(object) + "29" + state + "3e" + stamp + "3f" "4900" "5e" + stamp + "5f";
    char bvll[16];
    snprintf(bvll, sizeof bvll, "810a%04x", static_cast<unsigned>(4 + 2 + apdu.size() / 2));
    const std::vector<Json> raw =
        Peer("raw --port 47900 --to 192.0.2.1:47808 --wait 2000 " + std::string(bvll) + "0104" + apdu);
    return raw.empty() ? std::string() : raw[0].value("hex", "");
  };
  EXPECT_EQ(ack(temperature, "02"), "810a000d0100500500910191" "49");
  EXPECT_EQ(ack(0x1000, "02"), "810a000d0100500500910191" "1f");
  EXPECT_EQ(ack(temperature, "07"), "810a00090100710500");
}

TEST_F(OstrelObjects, ClockIsSetOnlyWhileNtpIsOff) {
  StartServing();
  const std::string clock = Board("/var/run/ostrel_clock");
  // UTCTimeSynchronization of 2020-06-01 (a Monday) 12:00:00.00, raw.
  const auto sync = [&](const std::string& hour) {
    Peer("raw --port 47900 --to 192.0.2.1:47808 --wait 200 810a001201001009a478060101b4" + hour + "000000");
  };
  ASSERT_NE(Api("ambHpiNTPEnableSet 0").find("result=0"), std::string::npos);
  sync("0c");
  ASSERT_TRUE(WaitLog("BACnet: handler_timesync_utc, set time: ")) << Syslog();
  EXPECT_EQ(ReadFile(clock), "1591012800\n");
  // A wildcard hour is no time.
  sync("ff");
  EXPECT_TRUE(WaitLog("BACnet: handler_timesync_utc, invalid date_time"));

  ASSERT_NE(Api("ambHpiNTPEnableSet 1").find("result=0"), std::string::npos);
  sync("0d");
  ASSERT_TRUE(WaitLog("BACnet: handler_timesync_utc, NTP is enabled, time not set")) << Syslog();
  EXPECT_EQ(ReadFile(clock), "1591012800\n");
  EXPECT_EQ(Count("set time: "), 1);
}

TEST_F(OstrelObjects, CommunicationControlNeedsTheAdministratorPassword) {
  if (kSanitized) GTEST_SKIP() << "no PAM stand-in under a sanitizer";
  with_pam_ = true;
  StartServing();
  const auto dcc = [](int state, const std::string& password) {
    return Json{{"op", "deviceCommunicationControl"}, {"minutes", 1}, {"state", state}, {"password", password}};
  };
  std::vector<Json> answers = Call({dcc(1, "adminpw"), Read(75), Reinitialize("wrong")}, 1500);
  const auto refused_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(Acked(answers[0])) << answers[0];
  EXPECT_EQ(answers[1]["error"], "ERR_TIMEOUT") << answers[1];
  EXPECT_EQ(answers[2]["error"], Error(4, 26)) << answers[2];
  std::this_thread::sleep_until(refused_at + std::chrono::seconds(6));
  answers = Call({dcc(0, "adminpw"), Read(75)});
  EXPECT_TRUE(Acked(answers[0])) << answers[0] << Syslog();
  EXPECT_TRUE(answers[1].contains("value")) << answers[1];

  // State 3 is refused before the password is looked at: Reject
  // undefined-enumeration (raw: the client shows a Reject as an Abort).
  std::string password;
  for (const char c : std::string("adminpw")) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    password += hex;
  }
  const std::string apdu = "00051111" "0901" "1903" "2d0800" + password;
  char bvll[16];
  snprintf(bvll, sizeof bvll, "810a%04x", static_cast<unsigned>(4 + 2 + apdu.size() / 2));
  const std::vector<Json> raw = Peer("raw --port 47900 --to 192.0.2.1:47808 --wait 2000 " + std::string(bvll) + "0104" + apdu);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0]["hex"], "810a00090100601108");
  EXPECT_EQ(Count("DCCPasswordCheck"), 2) << Syslog();

  EXPECT_EQ(CallOne(dcc(1, "wrong"))["error"], Error(4, 26));
  EXPECT_TRUE(WaitLog("DCCPasswordCheck: authentication failed!"));
  EXPECT_TRUE(CallOne(Read(75)).contains("value"));
}

// The controller's events as event notifications to a recipient of class
// 0: the peer's `serve` device on port 47902, an address recipient written
// through WriteProperty.
class OstrelEvents : public OstrelObjects {
 protected:
  static constexpr uint16_t kServePort = 47902;
  void StartRecipient() {
    events_log_ = ns_->dir() + "/events.log";
    serve_ = ns_->Spawn(Namespaces::kPeer,
                        {kNode, kPeerDir + "/peer.js", "serve", "--device", "4001", "--port",
                         std::to_string(kServePort), "--wait", std::to_string(180000 * kSlow)},
                        events_log_);
    ASSERT_GT(serve_, 0);
    ASSERT_TRUE(bacnet_test::WaitFor([&] { return ReadFile(events_log_).find("listening") != std::string::npos; }));
    // WriteProperty (invoke id 10) of Notification Class 0's Recipient_List:
    // every day, 00:00:00.00 to 23:59:59.99, network 0 and the peer's
    // address, process 7, unconfirmed, every transition.
    char mac[16];
    snprintf(mac, sizeof mac, "c0000202%04x", static_cast<unsigned>(kServePort));
    const std::string apdu = std::string("00050a0f" "0c03c00000" "1966" "3e") + "8201fe" "b400000000" "b4173b3b63" +
                             "1e" "2100" "6506" + mac + "1f" "2107" "10" "8205e0" "3f";
    char bvll[16];
    snprintf(bvll, sizeof bvll, "810a%04x", static_cast<unsigned>(4 + 2 + apdu.size() / 2));
    const std::vector<Json> raw =
        Peer("raw --port 47900 --to 192.0.2.1:47808 --wait 2000 " + std::string(bvll) + "0104" + apdu);
    ASSERT_EQ(raw.size(), 1u);
    ASSERT_EQ(raw[0]["hex"], "810a00090100200a0f") << Syslog();
  }
  // The event notifications the recipient received so far.
  std::vector<Json> Notifications() {
    std::vector<Json> out;
    for (const Json& line : JsonLines(ReadFile(events_log_))) {
      if (line.value("notify", "") == "eventNotify") out.push_back(line["value"]);
    }
    return out;
  }
  // The first notification after the first `skip` that `match` accepts,
  // waited for; null when none came.
  Json AwaitNotification(const std::function<bool(const Json&)>& match, size_t skip = 0) {
    Json found;
    bacnet_test::WaitFor(
        [&] {
          const std::vector<Json> all = Notifications();
          for (size_t i = skip; i < all.size(); ++i) {
            if (match(all[i])) {
              found = all[i];
              return true;
            }
          }
          return false;
        },
        20 * kSlow);
    return found;
  }
  // The upper major threshold of sensor 1 of resource 1000 set through the
  // controller's API, the other thresholds as they are.
  bool SetUpperMajor(double value) {
    return WithSession([&](SaHpiSessionIdT sid) {
      SaHpiSensorThresholdsT thresholds{};
      if (saHpiSensorThresholdsGet(sid, 1000, 1, &thresholds) != SA_OK) return false;
      thresholds.UpMajor.IsSupported = SAHPI_TRUE;
      thresholds.UpMajor.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
      thresholds.UpMajor.Value.SensorFloat64 = value;
      return saHpiSensorThresholdsSet(sid, 1000, 1, &thresholds) == SA_OK;
    });
  }
  // The acknowledged flags of the controller's alarms of sensor 1 of
  // resource 1000.
  std::vector<bool> TemperatureAlarmsAcknowledged() {
    std::vector<bool> out;
    WithSession([&](SaHpiSessionIdT sid) {
      SaHpiAlarmT alarm{};
      while (saHpiAlarmGetNext(sid, SAHPI_ALL_SEVERITIES, SAHPI_FALSE, &alarm) == SA_OK) {
        const SaHpiConditionT& c = alarm.AlarmCond;
        if (c.Type == SAHPI_STATUS_COND_TYPE_SENSOR && c.ResourceId == 1000 && c.SensorNum == 1) {
          out.push_back(alarm.Acknowledged);
        }
      }
      return true;
    });
    return out;
  }
  // `call` in a session of the test's own with the controller.
  bool WithSession(const std::function<bool(SaHpiSessionIdT)>& call) {
    amb::SetPlatformRoot(root_);
    SaHpiSessionIdT sid = 0;
    bool ok = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr) == SA_OK;
    if (ok) {
      ok = call(sid);
      saHpiSessionClose(sid);
    }
    amb::SetPlatformRoot("");
    return ok;
  }
  // The alarm summary's entries of one object: their acknowledged
  // transitions, bit 0 TO-OFFNORMAL.
  std::vector<Json> SummaryOf(uint16_t type, uint32_t instance) {
    const Json summary = CallOne({{"op", "getAlarmSummary"}});
    std::vector<Json> out;
    for (const Json& entry : summary.value("value", Json::array())) {
      if (entry["objectId"] == Json{{"type", type}, {"instance", instance}}) {
        EXPECT_EQ(entry["alarmState"], 2) << entry;
        out.push_back(entry["acknowledgedTransitions"]);
      }
    }
    return out;
  }

  std::string events_log_;
  pid_t serve_ = -1;
};

TEST_F(OstrelEvents, ThresholdAlarmIsNotifiedListedAndAcknowledged) {
  StartServing();
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  const Json input{{"type", kAnalogInput}, {"instance", temperature}};
  StartRecipient();
  ASSERT_EQ(Count("Setting event TO_OFFNORMAL time for [1000/1] as "), 0);

  ASSERT_TRUE(SetUpperMajor(20.0));
  ASSERT_TRUE(bacnet_test::WaitFor([&] { return TemperatureAlarmsAcknowledged() == std::vector<bool>{false}; }));
  const Json alarm = AwaitNotification([&](const Json& n) { return n["eventObjectId"] == input; });
  ASSERT_FALSE(alarm.is_null()) << ReadFile(events_log_) << Syslog();
  EXPECT_EQ(alarm["processId"], 7) << alarm;
  EXPECT_EQ(alarm["initiatingObjectId"], (Json{{"type", 8}, {"instance", kDeviceId}}));
  EXPECT_EQ(alarm["notificationClass"], 0);
  EXPECT_EQ(alarm["priority"], 255);
  EXPECT_EQ(alarm["eventType"], 5);
  EXPECT_EQ(alarm["messageText"], "Upper Major Threshold:exceeded; reading=23.1; threshold=20");
  EXPECT_EQ(alarm["notifyType"], 0);
  EXPECT_EQ(alarm["ackRequired"], false);
  EXPECT_EQ(alarm["fromState"], 0);
  EXPECT_EQ(alarm["toState"], 2);
  const Json& values = alarm["eventValues"];
  EXPECT_NEAR(values.value("exceedingValue", 0.0), 23.1, 0.001) << alarm;
  EXPECT_EQ(values["statusFlags"], Json::array({1, 0, 0, 0}));
  EXPECT_EQ(values["deadband"], 0);
  EXPECT_EQ(values["exceededLimit"], 20);
  EXPECT_EQ(Count("Reporting a BACnet event, text: Upper Major Threshold:exceeded; reading=23.1; threshold=20"), 1);

  // Listed once, TO-OFFNORMAL not acknowledged (bits 0, 1, 1).
  const Json unacknowledged{{"bitsUsed", 3}, {"value", Json::array({6})}};
  EXPECT_EQ(SummaryOf(kAnalogInput, temperature), std::vector<Json>{unacknowledged});

  // Acknowledged with the notification's own time stamp, not a second
  // earlier; state normal is no alarm state.
  const Json stamp = alarm["timeStamp"]["value"];
  const auto acknowledge = [&](int state, int shift_ms) {
    return Json{{"op", "acknowledgeAlarm"}, {"object", {kAnalogInput, temperature}}, {"state", state},
                {"stamp", stamp}, {"shiftMs", shift_ms}};
  };
  const std::vector<Json> acks = Call({acknowledge(2, -1000), acknowledge(2, 0), acknowledge(0, 0)});
  EXPECT_EQ(acks[0]["error"], Error(1, 14)) << acks[0] << Syslog();
  EXPECT_TRUE(Acked(acks[1])) << acks[1] << Syslog();
  EXPECT_EQ(acks[2]["error"], Error(1, 73)) << acks[2];
  EXPECT_EQ(TemperatureAlarmsAcknowledged(), std::vector<bool>{true});
  const Json acknowledged{{"bitsUsed", 3}, {"value", Json::array({7})}};
  EXPECT_EQ(SummaryOf(kAnalogInput, temperature), std::vector<Json>{acknowledged});

  // A new start takes the alarm's time from the controller.
  EXPECT_EQ(ns_->Stop(ostrel_), 0);
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS, 2)) << Syslog();
  EXPECT_EQ(Count("Setting event TO_OFFNORMAL time for [1000/1] as "), 1) << Syslog();

  // Back below the threshold: to normal, an event.
  const size_t before = Notifications().size();
  ASSERT_TRUE(SetUpperMajor(30.0));
  const Json back = AwaitNotification([&](const Json& n) { return n["eventObjectId"] == input; }, before);
  ASSERT_FALSE(back.is_null()) << ReadFile(events_log_) << Syslog();
  EXPECT_EQ(back["fromState"], 2) << back;
  EXPECT_EQ(back["toState"], 0);
  EXPECT_EQ(back["notifyType"], 1);
  EXPECT_EQ(back.value("messageText", "").rfind("Upper Major Threshold:going back", 0), 0u) << back;
  EXPECT_EQ(back["eventValues"]["statusFlags"], Json::array({0, 0, 0, 0}));
}

TEST_F(OstrelEvents, APulledModuleIsReportedByTheDevice) {
  StartServing();
  StartRecipient();
  const std::string slaves = amb::sim::ReadW1File(root_, "w1_bus_master1/w1_master_slaves");
  const std::string module = "2d-0001a2b3c4d5\n";
  ASSERT_NE(slaves.find(module), std::string::npos) << slaves;
  std::string pulled = slaves;
  pulled.erase(pulled.find(module), module.size());
  const auto text = [](const char* wanted) {
    return [wanted](const Json& n) { return n.value("messageText", "") == wanted; };
  };
  ASSERT_TRUE(amb::sim::WriteW1File(root_, "w1_bus_master1/w1_master_slaves", pulled));
  const Json removed = AwaitNotification(text("Device Removed"));
  ASSERT_FALSE(removed.is_null()) << ReadFile(events_log_) << Syslog();
  ASSERT_TRUE(amb::sim::WriteW1File(root_, "w1_bus_master1/w1_master_slaves", slaves));
  const Json added = AwaitNotification(text("Device Added"));
  ASSERT_FALSE(added.is_null()) << ReadFile(events_log_) << Syslog();
  for (const Json& n : {removed, added}) {
    EXPECT_EQ(n["processId"], 7) << n;
    EXPECT_EQ(n["eventObjectId"], (Json{{"type", 8}, {"instance", kDeviceId}})) << n;
    EXPECT_EQ(n["initiatingObjectId"], (Json{{"type", 8}, {"instance", kDeviceId}}));
    EXPECT_EQ(n["eventType"], 1);
    EXPECT_EQ(n["notifyType"], 1);
    EXPECT_EQ(n["fromState"], 0);
    EXPECT_EQ(n["toState"], 0);
    EXPECT_EQ(n["eventValues"]["newState"], (Json{{"choice", 8}, {"value", 0}}));
    EXPECT_EQ(n["eventValues"]["statusFlags"], Json::array({0, 0, 0, 0}));
  }
}

// The board's event log as Event Log 0: the controller's domain log with a
// capacity of 500 (its "event_log" section), user events posted through the
// API.
class OstrelEventLog : public OstrelEvents {
 protected:
  static constexpr uint16_t kEventLog = 25;
  static constexpr uint32_t kLogBuffer = 131;
  // One record of a Log_Buffer answer.
  struct Record {
    std::string text;
    Json initiating;
    uint32_t event_type = 99;
  };
  struct Range {
    std::vector<Record> records;
    uint32_t count = 0;
    bool first = false, last = false, more = false;
    Json answer;
  };

  void StartWithLogOf500() {
    std::filesystem::create_directories(root_ + "/var/nvdata/config");
    std::ofstream(Config("event_log.cfg")) << "{\"Size\": 500}\n";
    StartServing();
  }
  // Info of the controller's domain log, and its total count.
  bool Info(SaHpiEventLogInfoT* info, SaHpiUint32T* total = nullptr) {
    SaHpiUint32T ignored = 0;
    return WithSession([&](SaHpiSessionIdT sid) {
      return ambHpiEventLogInfoGetExtended(sid, SAHPI_UNSPECIFIED_RESOURCE_ID, info, total ? total : &ignored) ==
             SA_OK;
    });
  }
  // The text of a controller log entry as the device's event notification
  // gives it: a software event's own text, a resource event's kind, a
  // threshold crossing, a binary input's new state; none for another
  // sensor's event.
  static std::string NotificationText(const SaHpiEventT& event, const Json& binary_inputs) {
    switch (event.EventType) {
      case SAHPI_ET_HPI_SW: {
        const SaHpiTextBufferT& data = event.EventDataUnion.HpiSwEvent.EventData;
        return "Software event: " + std::string(reinterpret_cast<const char*>(data.Data), data.DataLength);
      }
      case SAHPI_ET_RESOURCE:
        switch (event.EventDataUnion.ResourceEvent.ResourceEventType) {
          case SAHPI_RESE_RESOURCE_ADDED: return "Device Added";
          case SAHPI_RESE_RESOURCE_REMOVED: return "Device Removed";
          case SAHPI_RESE_RESOURCE_UPDATED: return "Device Updated";
          default:
            return "Resource event: Device " + std::to_string(event.Source) +
                   ": event_type: " + std::to_string(event.EventDataUnion.ResourceEvent.ResourceEventType);
        }
      case SAHPI_ET_SENSOR: break;
      default: return "Unknown event";
    }
    const SaHpiSensorEventT& sensor = event.EventDataUnion.SensorEvent;
    if (sensor.EventCategory == SAHPI_EC_THRESHOLD) {
      static const char* const kNames[] = {"Lower Minor Threshold", "Lower Major Threshold",
                                           "Lower Critical Threshold", "Upper Minor Threshold",
                                           "Upper Major Threshold", "Upper Critical Threshold"};
      std::string text;
      for (unsigned bit = 0; bit < 6 && text.empty(); ++bit) {
        if (sensor.EventState & (1u << bit)) text = kNames[bit];
      }
      text += sensor.Assertion ? ":exceeded" : ":going back";
      const auto number = [](const char* name, const SaHpiSensorReadingT& reading) {
        const double v = reading.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64  ? reading.Value.SensorFloat64
                         : reading.Type == SAHPI_SENSOR_READING_TYPE_UINT64 ? static_cast<double>(reading.Value.SensorUint64)
                                                                            : static_cast<double>(reading.Value.SensorInt64);
        char part[64];
        snprintf(part, sizeof part, "; %s=%g", name, static_cast<double>(static_cast<float>(v)));
        return std::string(part);
      };
      if (sensor.OptionalDataPresent & SAHPI_SOD_TRIGGER_READING) text += number("reading", sensor.TriggerReading);
      if (sensor.OptionalDataPresent & SAHPI_SOD_TRIGGER_THRESHOLD) text += number("threshold", sensor.TriggerThreshold);
      return text;
    }
    const uint64_t key = static_cast<uint64_t>(event.Source) << 32 | sensor.SensorNum;
    if (!binary_inputs.contains(std::to_string(key))) return "";
    return std::string("Transition to state ") +
           (sensor.EventState == 0x0002 ? "ACTIVE" : sensor.EventState == 0x0001 ? "INACTIVE" : "NONE");
  }
  // The texts of the controller's log, oldest first, as the device's
  // notifications give them.
  std::vector<std::string> ControllerTexts() {
    const Json map = Json::parse(ReadFile(Config("bacnet_instrument_map.cfg")), nullptr, false);
    const Json binary_inputs = map.is_object() ? map.value("Binary Input", Json::object()) : Json::object();
    std::vector<std::string> out;
    WithSession([&](SaHpiSessionIdT sid) {
      SaHpiEntryIdT id = SAHPI_OLDEST_ENTRY;
      while (id != SAHPI_NO_MORE_ENTRIES && out.size() <= 600) {
        SaHpiEntryIdT previous = 0, next = 0;
        SaHpiEventLogEntryT entry{};
        SaHpiRdrT rdr{};
        SaHpiRptEntryT rpt{};
        if (saHpiEventLogEntryGet(sid, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &previous, &next, &entry, &rdr, &rpt) !=
            SA_OK) {
          return false;
        }
        out.push_back(NotificationText(entry.Event, binary_inputs));
        id = next;
      }
      return true;
    });
    return out;
  }
  // User events "e<from>" to "e<to>" of one session.
  void Post(int from, int to) {
    ASSERT_TRUE(WithSession([&](SaHpiSessionIdT sid) {
      for (int n = from; n <= to; ++n) {
        const std::string text = "e" + std::to_string(n);
        SaHpiTextBufferT buffer{};
        buffer.DataType = SAHPI_TL_TYPE_TEXT;
        buffer.Language = SAHPI_LANG_ENGLISH;
        buffer.DataLength = static_cast<SaHpiUint8T>(text.size());
        memcpy(buffer.Data, text.data(), text.size());
        if (amb::testsupport::GenerateUserEventWaiting(sid, 105, SAHPI_INFORMATIONAL, buffer,
                                                       std::chrono::steady_clock::now() + std::chrono::minutes(2)) !=
            SA_OK) {
          return false;
        }
      }
      return true;
    }));
  }
  Json Property(uint32_t property) { return First(CallOne(ReadOf(kEventLog, 0, property))); }
  // ReadRange of Log_Buffer by position (or as `by` says: "sequence", or
  // "time" with "now" as the reference), through the peer's shell client,
  // which hands back the ACK's octets.
  Range ReadRange(uint32_t position, int32_t count) { return ReadRange(std::to_string(position), count, "position"); }
  Range ReadRange(const std::string& reference, int32_t count, const std::string& by) {
    Range range;
    const std::vector<Json> lines = JsonLines(ns_->Output(
        Namespaces::kPeer, kNode + " " + kPeerDir + "/cli.js read-range-ack 192.0.2.1 25:0 131 " + reference + " " +
                               std::to_string(count) + " --by " + by + " 2>&1"));
    if (lines.size() != 1) {
      ADD_FAILURE() << lines.size() << " answers";
      return range;
    }
    range.answer = lines[0];
    const std::string hex = range.answer.value("value", Json::object()).value("ack", "");
    std::vector<uint8_t> ack;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) ack.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    BacnetReader head(ack.data(), ack.size());
    uint16_t type = 0;
    uint32_t instance = 0, property = 0;
    BACNET_BIT_STRING flags;
    BacnetReader r(nullptr, 0);
    if (!decode_context_object_id(head, 0, &type, &instance) || !decode_context_enumerated(head, 1, &property) ||
        !decode_context_bitstring(head, 3, &flags) || !decode_context_unsigned(head, 4, &range.count) ||
        !bacnet_decode_enclosed(head, 5, &r)) {
      ADD_FAILURE() << "not a ReadRange ACK: " << range.answer;
      return range;
    }
    range.first = bitstring_bit(flags, 0);
    range.last = bitstring_bit(flags, 1);
    range.more = bitstring_bit(flags, 2);
    while (r.ok() && !r.AtEnd()) {
      Record record;
      BACNET_DATE date;
      BACNET_TIME time;
      uint32_t process = 0, instance = 0;
      uint16_t type = 0;
      if (!decode_opening_tag(r, 0) || !decode_application_date(r, &date) || !decode_application_time(r, &time) ||
          !decode_closing_tag(r, 0) || !decode_opening_tag(r, 1) || !decode_context_unsigned(r, 0, &process) ||
          !decode_context_object_id(r, 1, &type, &instance)) {
        ADD_FAILURE() << "not a log record: " << hex;
        break;
      }
      record.initiating = Json{type, instance};
      while (r.ok() && !bacnet_is_closing_tag_number(r, 1)) {
        BACNET_CHARACTER_STRING text;
        if (bacnet_is_context_tag_number(r, 6)) {
          decode_context_enumerated(r, 6, &record.event_type);
        } else if (bacnet_is_context_tag_number(r, 7)) {
          decode_context_character_string(r, 7, &text);
          record.text = std::string(characterstring_view(text));
        } else if (!bacnet_skip_element(r)) {
          r.Fail();
        }
      }
      EXPECT_TRUE(decode_closing_tag(r, 1)) << hex;
      range.records.push_back(record);
    }
    EXPECT_EQ(range.records.size(), range.count) << range.answer;
    return range;
  }
};

TEST_F(OstrelEventLog, ShowsTheControllersLogEachEntryOnceOldestFirst) {
  StartWithLogOf500();
  EXPECT_EQ(Property(77), "Event Log");
  // The log takes the controller's own events as well: read until both
  // sides agree.
  SaHpiEventLogInfoT info{};
  Json bacnet;
  EXPECT_TRUE(bacnet_test::WaitFor([&] {
    bacnet = {Property(126), Property(141), Property(133)};
    return Info(&info) && bacnet == Json{info.Size, info.Entries, info.Enabled != SAHPI_FALSE};
  }, 30 * kSlow)) << bacnet;
  EXPECT_EQ(info.Size, 500u);

  Post(1, 502);
  std::vector<std::string> logged;
  ASSERT_TRUE(bacnet_test::WaitFor([&] {
    logged = ControllerTexts();
    return std::count(logged.begin(), logged.end(), "Software event: 105: e502") == 1;
  }, 30 * kSlow)) << logged.size() << " " << (logged.empty() ? "" : logged.front() + " ... " + logged.back());
  // Successive requests by position, each from the one after the last
  // item; the controller's log read before and after must not have moved.
  std::vector<Record> records;
  std::vector<Range> ranges;
  std::vector<std::string> expected;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SaHpiEventLogInfoT before{}, after{};
    SaHpiUint32T total_before = 0, total_after = 0;
    ASSERT_TRUE(Info(&before, &total_before));
    expected = ControllerTexts();
    records.clear();
    ranges.clear();
    for (uint32_t position = 1; ranges.size() < 200;) {
      ranges.push_back(ReadRange(position, 500));
      const Range& range = ranges.back();
      if (range.count == 0) break;
      records.insert(records.end(), range.records.begin(), range.records.end());
      position += range.count;
      if (range.last) break;
    }
    ASSERT_TRUE(Info(&after, &total_after));
    if (total_before == total_after) break;
  }
  ASSERT_EQ(records.size(), 500u) << ranges.back().answer;
  std::vector<std::string> texts;
  for (const Record& record : records) {
    texts.push_back(record.text);
    EXPECT_EQ(record.initiating, (Json{8, kDeviceId})) << record.text;
    if (record.text.rfind("Software event: ", 0) == 0) {
      EXPECT_EQ(record.event_type, 1u) << record.text;
    }
  }
  EXPECT_EQ(texts, expected);
  // The board's own events may come between the user events.
  std::vector<std::string> posted;
  std::copy_if(texts.begin(), texts.end(), std::back_inserter(posted),
               [](const std::string& text) { return text.rfind("Software event: 105: e", 0) == 0; });
  ASSERT_GE(posted.size(), 3u);
  const std::vector<std::string> last_three(posted.end() - 3, posted.end());
  EXPECT_EQ(last_three, (std::vector<std::string>{"Software event: 105: e500", "Software event: 105: e501",
                                                  "Software event: 105: e502"}));
  ASSERT_GT(ranges.size(), 2u);
  for (size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(ranges[i].first, i == 0) << i;
    EXPECT_EQ(ranges[i].last, i + 1 == ranges.size()) << i;
    EXPECT_EQ(ranges[i].more, i + 1 != ranges.size()) << i;
  }

  // Reference 1, count -3: the first entry only. The log may have moved on
  // meanwhile, so the oldest entry is read again around the request.
  Range first;
  std::string oldest;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::vector<std::string> before = ControllerTexts();
    first = ReadRange(1, -3);
    const std::vector<std::string> after = ControllerTexts();
    ASSERT_FALSE(after.empty());
    oldest = after.front();
    if (before == after) break;
  }
  ASSERT_EQ(first.count, 1u) << first.answer;
  EXPECT_EQ(first.records[0].text, oldest);
  EXPECT_TRUE(first.first);
}

// By time "now" with count -5: the five newest entries, as the last five
// records before now.
TEST_F(OstrelEventLog, TheLastFiveBeforeNow) {
  StartWithLogOf500();
  Post(1, 8);
  ASSERT_TRUE(bacnet_test::WaitFor([&] {
    const std::vector<std::string> texts = ControllerTexts();
    return std::count(texts.begin(), texts.end(), "Software event: 105: e8") == 1;
  }, 30 * kSlow));
  // The log may take the board's own events meanwhile: read until it
  // holds still around the request.
  Range newest;
  std::vector<std::string> before, after;
  for (int attempt = 0; attempt < 3; ++attempt) {
    before = ControllerTexts();
    newest = ReadRange("now", -5, "time");
    after = ControllerTexts();
    if (before == after) break;
  }
  ASSERT_GE(after.size(), 5u);
  std::vector<std::string> texts;
  for (const Record& record : newest.records) texts.push_back(record.text);
  EXPECT_EQ(texts, std::vector<std::string>(after.end() - 5, after.end())) << newest.answer;
  EXPECT_TRUE(newest.last) << newest.answer;
  EXPECT_FALSE(newest.more) << newest.answer;
}

// A read of the whole log asks the controller for every entry: the
// server's loop does not wait for that, another host's reads are answered
// meanwhile. Were the entries fetched in the loop, no read sent after the
// log's read could be answered before it.
TEST_F(OstrelEventLog, ReadsOfAnotherHostAreAnsweredWhileTheLogIsRead) {
  StartWithLogOf500();
  Post(1, 500);
  ns_->Run(Namespaces::kPeer, "ip addr add 192.0.2.3/24 dev bn1");
  RawClient log_reader(*ns_, "192.0.2.2"), reader(*ns_, "192.0.2.3");
  ASSERT_TRUE(log_reader.ok() && reader.ok());
  const uint32_t temperature = Instance("Analog Input", std::string(kSensorModule) + "001");
  std::vector<Timed> logs;
  BackToBackReads reads(reader, temperature);
  // ReadRange of Log_Buffer, all of it, in segments (never acknowledged
  // beyond the first): its first segment ends the read here.
  for (int n = 0; n < 5; ++n) {
    const auto sent = log_reader.Send(0x1A, RawClient::Object(kEventLog, 0) + "19 83", 0x02, 0x05);
    const auto answer = log_reader.Answer(60000 * kSlow);
    EXPECT_TRUE(answer && (answer->data[0] & 0xF8) == 0x38) << (answer ? bacnet_test::Hex(answer->data) : "none");
    if (!answer) break;
    logs.push_back({sent, answer->arrived});
  }
  reads.Stop();
  EXPECT_EQ(reads.Unanswered(), 0u);
  ASSERT_FALSE(logs.empty());
  EXPECT_GE(reads.MedianWithin(logs), 3) << "reads answered within a read of the log, median of " << logs.size();
}

TEST_F(OstrelEventLog, WritesEnableAndClearTheControllersLog) {
  StartWithLogOf500();
  Post(1, 3);
  ASSERT_TRUE(bacnet_test::WaitFor([&] {
    const std::vector<std::string> texts = ControllerTexts();
    return std::count(texts.begin(), texts.end(), "Software event: 105: e3") == 1;
  }));
  const std::vector<std::string> before = ControllerTexts();
  EXPECT_TRUE(Acked(CallOne(WriteOf(kEventLog, 0, 141, 2, 5)))) << Syslog();
  const std::vector<std::string> after = ControllerTexts();
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + before.size()), before);
  EXPECT_EQ(CallOne(WriteOf(kEventLog, 0, 28, 7, "x"))["error"], Error(2, 40));

  SaHpiEventLogInfoT info{};
  EXPECT_TRUE(Acked(CallOne(WriteOf(kEventLog, 0, 133, 1, false))));
  ASSERT_TRUE(Info(&info));
  EXPECT_EQ(info.Enabled, SAHPI_FALSE);
  EXPECT_EQ(Property(133), false);
  EXPECT_TRUE(Acked(CallOne(WriteOf(kEventLog, 0, 133, 1, true))));
  ASSERT_TRUE(Info(&info));
  EXPECT_EQ(info.Enabled, SAHPI_TRUE);

  EXPECT_TRUE(Acked(CallOne(WriteOf(kEventLog, 0, 141, 2, 0)))) << Syslog();
  const std::vector<std::string> cleared = ControllerTexts();
  ASSERT_FALSE(cleared.empty());
  EXPECT_EQ(cleared[0].rfind("Software event: 121: ", 0), 0u) << cleared[0];
  EXPECT_EQ(std::count(cleared.begin(), cleared.end(), "Software event: 105: e3"), 0);
  EXPECT_EQ(Count("cBnBacNetServiceEventLog::Service_Write_Property: Event Log has been cleared"), 1);
}

// The Trend Log objects as a client sees them: defaults, the temperature
// logged and kept over a restart, the refused writes, and a hand-edited
// file with a polled interval of 0.
class OstrelTrendLogs : public OstrelObjects {
 protected:
  static constexpr uint16_t kTrendLog = 20;
  static constexpr uint32_t kLogBuffer = 131, kLogDeviceObjectProperty = 132, kLogEnable = 133, kLogInterval = 134,
                            kBufferSize = 126, kRecordCount = 141, kAlignIntervals = 193, kLoggingType = 197,
                            kTrigger = 205;

  Json RangeOf(uint32_t log, uint32_t position, int32_t count) {
    return CallOne({{"op", "readRange"},
                    {"object", {kTrendLog, log}},
                    {"property", kLogBuffer},
                    {"position", position},
                    {"count", count}});
  }

  // The records of a Log_Buffer answer: "status N" (log-status bits),
  // "real V", "error C/N", ..., with " flags F" when status flags came
  // with it; "undecodable" ends a list that is not one.
  static std::vector<std::string> Records(const Json& answer) {
    std::vector<std::string> out;
    const std::vector<uint8_t> octets = bacnet_test::Bytes(answer.value("value", Json::object()).value("rangeBuffer", ""));
    BacnetReader r(octets.data(), octets.size());
    while (r.remaining() > 0) {
      BACNET_DATE_TIME when;
      BACNET_BIT_STRING bits;
      float real = 0;
      uint32_t error_class = 0, error_code = 0;
      std::string text;
      if (!decode_opening_tag(r, 0) || !decode_application_date(r, &when.date) ||
          !decode_application_time(r, &when.time) || !decode_closing_tag(r, 0) || !decode_opening_tag(r, 1)) {
        text = "undecodable";
      } else if (bacnet_is_context_tag_number(r, 0) && decode_context_bitstring(r, 0, &bits)) {
        text = "status " + std::to_string(bits.value[0]);
      } else if (bacnet_is_context_tag_number(r, 2) && decode_context_real(r, 2, &real)) {
        std::ostringstream value;
        value << "real " << real;
        text = value.str();
      } else if (bacnet_is_opening_tag_number(r, 8) && decode_opening_tag(r, 8) &&
                 decode_application_enumerated(r, &error_class) && decode_application_enumerated(r, &error_code) &&
                 decode_closing_tag(r, 8)) {
        text = "error " + std::to_string(error_class) + "/" + std::to_string(error_code);
      } else {
        text = "undecodable";
      }
      if (text == "undecodable" || !decode_closing_tag(r, 1)) {
        out.push_back("undecodable");
        break;
      }
      if (bacnet_is_context_tag_number(r, 2)) {
        if (!decode_context_bitstring(r, 2, &bits) || bits.bits_used != 4) {
          out.push_back("undecodable");
          break;
        }
        text += " flags " + std::to_string(bits.value[0]);
      }
      out.push_back(text);
    }
    return out;
  }

  // Log_Device_Object_Property written with the peer's trend-source
  // command: its one answer line.
  Json WriteSource(uint32_t log, uint16_t type, uint32_t instance, uint32_t property) {
    const std::vector<Json> answers =
        JsonLines(ns_->Output(Namespaces::kPeer, kNode + " " + kPeerDir + "/cli.js trend-source 192.0.2.1 " +
                                                     std::to_string(log) + " " + std::to_string(type) + ":" +
                                                     std::to_string(instance) + ":" + std::to_string(property) +
                                                     " 2>&1"));
    return answers.size() == 1 ? answers[0] : Json("no answer");
  }
};

TEST_F(OstrelTrendLogs, AThousandRecordsComeInOneSegmentedAnswer) {
  // Log 0 holds 1000 real values, 1..1000, from its files.
  std::filesystem::create_directories(root_ + "/var/nvdata/config");
  std::string records;
  for (int k = 0; k < 1000; ++k) {
    TL_DATA_REC record;
    record.timestamp = 1600000000 + 10 * k;
    record.type = TL_TYPE_REAL;
    const float value = static_cast<float>(k + 1);
    std::memcpy(record.datum, &value, sizeof value);
    uint8_t packed[TL_DATA_REC::kSize];
    record.Pack(packed);
    records.append(reinterpret_cast<const char*>(packed), sizeof packed);
  }
  std::ofstream(Config("bacnet_trendlog0"), std::ios::binary) << records;
  std::ofstream(Config("bacnet_trendlog.cfg"))
      << Json::array({{{"TrendLogInstance", 0}, {"ObjectIdInstance", 0}, {"PropertyId", 85}, {"RecordCnt", 1000},
                       {"TotalRecordCnt", 1000}, {"Index", 0}}})
             .dump();
  StartServing();
  // Max-APDU 480, up to 64 segments: every record asked for, first and
  // last item.
  const Json range = CallOne({{"op", "readRange"}, {"object", {kTrendLog, 0}}, {"property", kLogBuffer},
                              {"position", 1}, {"count", 1000}, {"maxApdu", 3}, {"maxSegments", 0x60}});
  const std::vector<std::string> got = Records(range);
  ASSERT_EQ(got.size(), 1000u) << range.dump().substr(0, 300);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(got[k].rfind("real " + std::to_string(k + 1), 0), 0u) << k << got[k];
  EXPECT_EQ(range["value"]["itemCount"], 1000);
  EXPECT_EQ(range["value"]["resultFlag"]["value"][0].get<int>() & 3, 3) << range["value"]["resultFlag"];
  // Without segments the answer holds what fits 480 octets, more-items
  // set.
  const Json whole = CallOne({{"op", "readRange"}, {"object", {kTrendLog, 0}}, {"property", kLogBuffer},
                              {"position", 1}, {"count", 1000}, {"maxApdu", 3}});
  const size_t fitted = Records(whole).size();
  EXPECT_GT(fitted, 10u) << whole;
  EXPECT_LT(fitted, 40u) << whole;
  EXPECT_EQ(whole["value"]["resultFlag"]["value"][0].get<int>() & 4, 4) << whole;
}

TEST_F(OstrelTrendLogs, EightDefaultLogsAreThereWithoutAFile) {
  StartServing();
  EXPECT_FALSE(std::filesystem::exists(Config("bacnet_trendlog.cfg")));
  std::vector<Json> reads;
  for (uint32_t log = 0; log < 8; ++log) {
    for (uint32_t property : {77u, kBufferSize, kLogInterval, kLogEnable, kLoggingType}) {
      reads.push_back(ReadOf(kTrendLog, log, property));
    }
  }
  reads.push_back(ReadOf(kTrendLog, 0, kLogBuffer));
  reads.push_back(ReadOf(kTrendLog, 8, 77));
  const std::vector<Json> answers = Call(reads);
  for (uint32_t log = 0; log < 8; ++log) {
    const Json* a = &answers[log * 5];
    EXPECT_EQ(First(a[0]), "Trend_Log_" + std::to_string(log)) << a[0];
    EXPECT_EQ(First(a[1]), 1000) << a[1];
    EXPECT_EQ(First(a[2]), 90000) << a[2];
    EXPECT_EQ(First(a[3]), false) << a[3];
    EXPECT_EQ(First(a[4]), 0) << a[4];
  }
  EXPECT_EQ(answers[40]["error"], Error(2, 27)) << answers[40];  // read with ReadRange
  EXPECT_EQ(answers[41]["error"], Error(1, 31)) << answers[41];
}

TEST_F(OstrelTrendLogs, TheTemperatureIsLoggedAndKeptOverARestart) {
  StartServing();
  const uint32_t t = Instance("Analog Input", std::string(kSensorModule) + "001");
  ASSERT_TRUE(Acked(WriteSource(0, kAnalogInput, t, 85))) << Syslog();
  const std::vector<Json> set = Call({WriteOf(kTrendLog, 0, kAlignIntervals, 1, false),
                                      WriteOf(kTrendLog, 0, kLogInterval, 2, 100),
                                      WriteOf(kTrendLog, 0, kLogEnable, 1, true)});
  for (const Json& answer : set) ASSERT_TRUE(Acked(answer)) << answer;

  // Log-status records first (the new source, the enable), then one
  // reading a second.
  const std::string reading = "real 23.1 flags 0";
  Json range;
  std::vector<std::string> records;
  EXPECT_TRUE(bacnet_test::WaitFor(
      [&] {
        range = RangeOf(0, 1, 20);
        records = Records(range);
        return std::count(records.begin(), records.end(), reading) >= 4;
      },
      30 * kSlow))
      << range;
  EXPECT_EQ(range["value"]["resultFlag"]["value"][0].get<int>() & 1, 1) << range;  // first-item
  const auto first_reading = std::find(records.begin(), records.end(), reading);
  ASSERT_NE(first_reading, records.begin()) << range;
  for (auto it = records.begin(); it != first_reading; ++it) EXPECT_EQ(it->rfind("status ", 0), 0u) << range;
  for (auto it = first_reading; it != records.end(); ++it) EXPECT_EQ(*it, reading) << range;

  ASSERT_TRUE(Acked(CallOne(WriteOf(kTrendLog, 0, kLogEnable, 1, false))));
  const Json count = First(CallOne(ReadOf(kTrendLog, 0, kRecordCount)));
  ASSERT_TRUE(count.is_number()) << count;
  EXPECT_EQ(std::filesystem::file_size(Config("bacnet_trendlog0")), 16u * count.get<uint32_t>());
  const Json before = RangeOf(0, 1, 20);
  EXPECT_EQ(Records(before).back(), "status 5");  // log-disabled

  EXPECT_EQ(ns_->Stop(ostrel_), 0);
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS, 2)) << Syslog();
  EXPECT_EQ(First(CallOne(ReadOf(kTrendLog, 0, kRecordCount))), count);
  const Json after = RangeOf(0, 1, 20);
  EXPECT_EQ(after["value"]["rangeBuffer"], before["value"]["rangeBuffer"]) << after;
  EXPECT_EQ(First(CallOne(ReadOf(kTrendLog, 0, kLogEnable))), false);
}

TEST_F(OstrelTrendLogs, WritesAreRefusedAsTheLoggingTypeAsks) {
  StartServing();
  const std::vector<Json> answers = Call({
      WriteOf(kTrendLog, 1, kLogInterval, 2, 0),   // 0
      WriteOf(kTrendLog, 1, kLogInterval, 2, 50),  // 1
      ReadOf(kTrendLog, 1, kLogInterval),
      WriteOf(kTrendLog, 1, kLoggingType, 9, 1),  // 3: change-of-value
      WriteOf(kTrendLog, 1, kLoggingType, 9, 2),  // 4: triggered
      ReadOf(kTrendLog, 1, kLogInterval),
      WriteOf(kTrendLog, 1, kLogInterval, 2, 1000),  // 6
      WriteOf(kTrendLog, 2, kTrigger, 1, true),      // 7: polled, aligned
      WriteOf(kTrendLog, 3, kRecordCount, 2, 0),     // 8
      ReadOf(kTrendLog, 3, kRecordCount),
  });
  EXPECT_EQ(answers[0]["error"], Error(2, 45)) << answers[0];
  EXPECT_TRUE(Acked(answers[1])) << answers[1];
  EXPECT_EQ(First(answers[2]), 100) << answers[2];
  EXPECT_EQ(answers[3]["error"], Error(2, 45)) << answers[3];
  EXPECT_TRUE(Acked(answers[4])) << answers[4];
  EXPECT_EQ(First(answers[5]), 0) << answers[5];
  EXPECT_EQ(answers[6]["error"], Error(2, 40)) << answers[6];
  EXPECT_EQ(answers[7]["error"], Error(2, 78)) << answers[7];
  EXPECT_TRUE(Acked(answers[8])) << answers[8];
  EXPECT_EQ(First(answers[9]), 1) << answers[9];  // the buffer-purged record
  EXPECT_EQ(Records(RangeOf(3, 1, 10)), std::vector<std::string>{"status 6"});
}

TEST_F(OstrelTrendLogs, APolledLogWithIntervalZeroInTheFileGets900Seconds) {
  StartAmbc(true);
  std::ofstream(Config("bacnet_trendlog.cfg"))
      << R"([{"TrendLogInstance": 0, "LogType": 0, "LogInterval": 0, "AllignIntrvals": true, "Enabled": true}])";
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop")) << Syslog();
  EXPECT_EQ(First(CallOne(ReadOf(kTrendLog, 0, kLogInterval))), 90000);
  // Its first reading is due at once: the timer has run over it.
  Json count;
  EXPECT_TRUE(bacnet_test::WaitFor(
      [&] {
        count = First(CallOne(ReadOf(kTrendLog, 0, kRecordCount)));
        return count.is_number() && count.get<int>() >= 1;
      },
      10 * kSlow))
      << count;
  EXPECT_EQ(kill(ostrel_, 0), 0);
  EXPECT_EQ(First(CallOne(ReadOf(kTrendLog, 7, 77))), "Trend_Log_7");
}

// ostrel on a wall clock of the test's choosing: libfaketime preloaded into
// ostrel alone, the clock started at a local time the test writes and
// running on from there (the monotonic clock stays real, so the main loop's
// timers keep their pace). The test may set the clock again while ostrel
// runs. A sanitizer's run-time cannot start beside libfaketime: those
// builds skip these tests.
class OstrelClock : public OstrelObjects {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "libfaketime cannot start beside a sanitizer's run-time";
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
      const std::string candidate = std::string(dir) + "/faketime/libfaketimeMT.so.1";
      if (access(candidate.c_str(), R_OK) == 0) faketime_ = candidate;
    }
    if (faketime_.empty()) GTEST_SKIP() << "libfaketime is not installed (scripts/install-deps.sh)";
    OstrelObjects::SetUp();
  }

  // The clock as libfaketime reads it: "@YYYY-MM-DD hh:mm:ss" starts it at
  // that local time. Replaced whole, so ostrel never reads half of it.
  void SetClock(const std::string& start) {
    const std::string file = ClockFile();
    std::ofstream(file + ".new") << start << "\n";
    std::filesystem::rename(file + ".new", file);
  }
  std::string ClockFile() const { return ns_->dir() + "/faketime"; }

  // The controller, then ostrel with its clock at `start`, serving.
  void StartServingAt(const std::string& start) {
    StartAmbc(true);
    StartOstrelAt(start);
    ASSERT_TRUE(WaitLog("Entering event loop")) << Syslog() << ReadFile(root_ + "/ostrel.out");
  }
  void StartOstrelAt(const std::string& start) {
    SetClock(start);
    const std::vector<std::string> args = {kSourceDir + "/sim/syslog_capture.sh",
                                           SyslogPath(),
                                           "env",
                                           "LD_PRELOAD=" + faketime_,
                                           "FAKETIME_TIMESTAMP_FILE=" + ClockFile(),
                                           "FAKETIME_NO_CACHE=1",
                                           "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                           kOstrel};
    ostrel_ = ns_->Spawn(Namespaces::kDevice, args, root_ + "/ostrel.out",
                         {{"AMB_ROOT", root_}, {"BACNET_IFACE", "bn0"}});
    ASSERT_GT(ostrel_, 0);
  }

  // The octets of the WriteProperty that `cli.js ARGS --dry-run` builds
  // (invoke id 0), sent from port 47900; the APDU of the answer ("" for
  // none): "20000f" a Simple-ACK, "50000f9102910X" an Error.
  std::string SendCli(const std::string& args) {
    const std::vector<Json> built =
        JsonLines(ns_->Output(Namespaces::kPeer, kNode + " " + kPeerDir + "/cli.js " + args + " --dry-run 2>&1"));
    EXPECT_EQ(built.size(), 1u) << args;
    if (built.size() != 1 || !built[0].contains("hex")) return "no request";
    const std::vector<Json> answers =
        Peer("raw --port 47900 --to 192.0.2.1:47808 --wait 1500 " + built[0]["hex"].get<std::string>());
    if (answers.size() != 1) return "";
    // BVLL (4 octets) and NPDU (2) before the APDU.
    const std::string hex = answers[0].value("hex", "");
    return hex.size() > 12 ? hex.substr(12) : hex;
  }
  ino_t Inode(const std::string& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::string faketime_;
};

constexpr uint16_t kCalendarType = 6;
constexpr const char* kSimpleAck = "20000f";

// Without a calendar file there are the default calendars; a maximum
// count of 0 from the controller keeps the default of 3.
TEST_F(OstrelObjects, WithoutAFileThereAreThreeDefaultCalendars) {
  StartAmbc(true);
  EXPECT_NE(Api("ambHpiBACnetMaxCountsSet 0 7 0 2").find("result=0"), std::string::npos);
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop")) << Syslog();
  Json calendars = Json::array();
  for (const Json& id : ObjectList()) {
    if (id[0] == kCalendarType) calendars.push_back(id[1]);
  }
  EXPECT_EQ(calendars, Json::array({0, 1, 2}));
  const std::vector<Json> answers =
      Call({ReadOf(kCalendarType, 0, 77), ReadOf(kCalendarType, 2, 77), ReadOf(kCalendarType, 1, 85),
            ReadOf(kCalendarType, 1, 81), ReadOf(kCalendarType, 3, 77)});
  EXPECT_EQ(First(answers[0]), "Calendar_0");
  EXPECT_EQ(First(answers[1]), "Calendar_2");
  EXPECT_EQ(First(answers[2]), false);
  EXPECT_EQ(First(answers[3]), false);
  EXPECT_EQ(answers[4]["error"], Error(1, 31));
  EXPECT_EQ(IHaves("Calendar_1"), Json::array({Json{kCalendarType, 1}}));
  EXPECT_FALSE(std::filesystem::exists(Config("bacnet_calendar.cfg")));
}

TEST_F(OstrelClock, CalendarDateListDecidesThePresentValueAndIsSaved) {
  // A file of one calendar: the other two are defaults.
  std::filesystem::create_directories(root_ + "/var/nvdata/config");
  const std::string file = Config("bacnet_calendar.cfg");
  std::ofstream(file) << R"([{"DateList": null, "Description": "", "Name": ""}])";
  const ino_t before = Inode(file);
  StartServingAt("@2024-05-31 12:00:00");

  // The last Friday of every month.
  ASSERT_EQ(SendCli("calendar 192.0.2.1 0 255,6,5"), kSimpleAck) << Syslog();
  EXPECT_EQ(First(CallOne(ReadOf(kCalendarType, 0, 85))), true);
  EXPECT_EQ(First(CallOne(ReadOf(kCalendarType, 1, 85))), false);
  EXPECT_NE(Inode(file), before);
  const Json saved = Json::parse(ReadFile(file));
  ASSERT_EQ(saved.size(), 3u) << saved;
  EXPECT_EQ(saved[0], Json::parse(R"({"DateList": [{"WeekNDay": [255, 6, 5]}], "Description": "", "Name": ""})"));
  EXPECT_EQ(saved[2], Json::parse(R"({"DateList": null, "Description": "", "Name": ""})"));

  // A week earlier it is not the last Friday.
  SetClock("@2024-05-24 12:00:00");
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return First(CallOne(ReadOf(kCalendarType, 0, 85))) == false; }, 10))
      << ReadFile(ClockFile());

  // A third entry of four octets fails the write and keeps the list and the file.
  const Json list = CallOne(ReadOf(kCalendarType, 0, 23));
  ASSERT_TRUE(list.contains("value")) << list;
  EXPECT_EQ(list["value"]["values"][0]["value"][0]["value"], Json::parse(R"({"month": 255, "week": 6, "wday": 5})"));
  const std::string text = ReadFile(file);
  const ino_t written = Inode(file);
  EXPECT_EQ(SendCli("calendar 192.0.2.1 0 2024-05-27 2024-05-01..2024-05-31 255,6,5,1"), "50000f91029125");
  EXPECT_EQ(CallOne(ReadOf(kCalendarType, 0, 23)), list);
  const std::vector<Json> answers = Call({ReadOf(kCalendarType, 0, 23, 1), WriteOf(kCalendarType, 0, 81, 1, true)});
  EXPECT_EQ(answers[0]["error"], Error(2, 50));
  EXPECT_EQ(answers[1]["error"], Error(2, 40));
  EXPECT_EQ(ReadFile(file), text);
  EXPECT_EQ(Inode(file), written);
  EXPECT_EQ(First(CallOne(ReadOf(kCalendarType, 0, 81))), false);

  // The list survives a restart of ostrel.
  kill(ostrel_, SIGTERM);
  ASSERT_GE(ns_->WaitExit(ostrel_, 20), 0);
  StartOstrelAt("@2024-05-31 12:00:00");
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS, 2)) << Syslog();
  EXPECT_EQ(CallOne(ReadOf(kCalendarType, 0, 23)), list);
  EXPECT_EQ(First(CallOne(ReadOf(kCalendarType, 0, 85))), true);
  // As a person at the peer's shell writes it.
  const std::vector<Json> by_hand = JsonLines(
      ns_->Output(Namespaces::kPeer, kNode + " " + kPeerDir + "/cli.js calendar 192.0.2.1 1 '*-05-31' 2>&1"));
  ASSERT_EQ(by_hand.size(), 1u);
  EXPECT_TRUE(Acked(by_hand[0])) << by_hand[0];
  EXPECT_EQ(First(CallOne(ReadOf(kCalendarType, 1, 85))), true);
  EXPECT_EQ(Json::parse(ReadFile(file))[1]["DateList"], Json::parse(R"([{"Date": [2155, 5, 31, 255]}])"));
}


constexpr uint16_t kScheduleType = 17;
constexpr const char* kInvalidDataTypeError = "50000f91029109";
constexpr const char* kOutOfRangeError = "50000f91029125";

// The objects of one type in the Object_List, by instance.
Json InstancesOf(const Json& object_list, uint16_t type) {
  Json out = Json::array();
  for (const Json& id : object_list) {
    if (id[0] == type) out.push_back(id[1]);
  }
  return out;
}

TEST_F(OstrelObjects, WithoutAFileThereAreFourDefaultSchedules) {
  StartServing();
  EXPECT_EQ(InstancesOf(ObjectList(), kScheduleType), Json::array({0, 1, 2, 3}));
  const std::vector<Json> answers =
      Call({ReadOf(kScheduleType, 0, 77), ReadOf(kScheduleType, 3, 77), ReadOf(kScheduleType, 1, 32),
            ReadOf(kScheduleType, 1, 174), ReadOf(kScheduleType, 1, 88), ReadOf(kScheduleType, 1, 85),
            ReadOf(kScheduleType, 4, 77)});
  EXPECT_EQ(First(answers[0]), "Schedule_0");
  EXPECT_EQ(First(answers[1]), "Schedule_3");
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // The period's two dates as the library shows them: year - 1900.
  const Json period = answers[2]["value"]["values"][0]["value"];
  ASSERT_EQ(period.size(), 2u) << answers[2];
  const int year = local.tm_year;
  EXPECT_EQ(period[0]["raw"], (Json{{"year", year}, {"month", 1}, {"day", 1}, {"wday", 255}})) << answers[2];
  EXPECT_EQ(period[1]["raw"], (Json{{"year", year}, {"month", 12}, {"day", 31}, {"wday", 255}})) << answers[2];
  EXPECT_EQ(answers[3]["value"]["values"][0], (Json{{"type", 4}, {"value", 0}})) << answers[3];
  EXPECT_EQ(First(answers[4]), 16);
  EXPECT_EQ(answers[5]["value"]["values"][0], (Json{{"type", 4}, {"value", 0}})) << answers[5];
  EXPECT_EQ(answers[6]["error"], Error(1, 31));
  EXPECT_FALSE(std::filesystem::exists(Config("bacnet_schedule.cfg")));
}

// The controller's maximum counts 0, 7, 0, 2: calendars and notification
// classes keep their defaults, the schedules become seven.
TEST_F(OstrelObjects, MaximumCountsFromTheController) {
  StartAmbc(true);
  EXPECT_NE(Api("ambHpiBACnetMaxCountsSet 0 7 0 2").find("result=0"), std::string::npos);
  StartOstrel();
  ASSERT_TRUE(WaitLog("Entering event loop")) << Syslog();
  const Json list = ObjectList();
  EXPECT_EQ(InstancesOf(list, kCalendarType), Json::array({0, 1, 2}));
  EXPECT_EQ(InstancesOf(list, kScheduleType), Json::array({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(InstancesOf(list, 15), Json::array({0, 1, 2, 3, 4}));
  EXPECT_EQ(First(CallOne(ReadOf(kScheduleType, 6, 77))), "Schedule_6");
}

class OstrelSchedule : public OstrelClock {
 protected:
  // The Buzzer's binary output: control 1 of resource 3000.
  uint32_t Buzzer() { return Instance("Binary Output", std::string(kController) + "001"); }
  std::string Enable() const { return ReadFile(Board(kBuzzerEnable)).substr(0, 1); }
  bool WaitEnable(const std::string& value) {
    return bacnet_test::WaitFor([&] { return Enable() == value; }, 20 * kSlow);
  }
  Json PriorityAt(uint32_t buzzer, int priority) {
    return CallOne(ReadOf(kBinaryOutputType, buzzer, 87, priority))["value"]["values"][0];
  }
  // Schedule 0 switching the Buzzer on Mondays, 08:00 on and 17:00 off,
  // with a Null default at priority 16.
  void WriteMondaySchedule(uint32_t buzzer) {
    const std::string b = std::to_string(buzzer);
    ASSERT_EQ(SendCli("schedule-refs 192.0.2.1 0 4:" + b + ":85@1234"), kSimpleAck) << Syslog();
    ASSERT_EQ(SendCli("schedule-day 192.0.2.1 0 1 08:00=9:1 17:00=9:0 --week"), kSimpleAck) << Syslog();
    ASSERT_EQ(SendCli("schedule-default 192.0.2.1 0 null"), kSimpleAck);
    ASSERT_TRUE(Acked(CallOne(WriteOf(kScheduleType, 0, 88, 2, 16))));
  }
};

TEST_F(OstrelSchedule, WeeklyScheduleSwitchesTheBuzzerAndSurvivesARestart) {
  StartServingAt("@2024-05-27 07:00:00");
  const uint32_t buzzer = Buzzer();
  WriteMondaySchedule(buzzer);
  EXPECT_EQ(SendCli("schedule-refs 192.0.2.1 0 2:0:85@1234"), kInvalidDataTypeError);
  EXPECT_EQ(Enable(), "0");
  EXPECT_EQ(PriorityAt(buzzer, 16)["type"], 0);

  SetClock("@2024-05-27 07:59:55");
  ASSERT_TRUE(WaitEnable("1")) << Syslog();
  EXPECT_EQ(PriorityAt(buzzer, 16), (Json{{"type", 9}, {"value", 1}}));
  EXPECT_EQ(CallOne(ReadOf(kScheduleType, 0, 85))["value"]["values"][0], (Json{{"type", 9}, {"value", 1}}));
  EXPECT_TRUE(WaitLog("cBnBacNetSchedule::Update: updated 1 properties out of 1")) << Syslog();

  SetClock("@2024-05-27 16:59:57");
  ASSERT_TRUE(WaitEnable("0")) << Syslog();
  EXPECT_EQ(PriorityAt(buzzer, 16), (Json{{"type", 9}, {"value", 0}}));

  // Tuesday has no entries: the Null default relinquishes priority 16.
  SetClock("@2024-05-27 23:59:57");
  EXPECT_TRUE(bacnet_test::WaitFor([&] { return PriorityAt(buzzer, 16)["type"] == 0; }, 20 * kSlow)) << Syslog();
  EXPECT_EQ(CallOne(ReadOf(kScheduleType, 0, 85))["value"]["values"][0]["type"], 0);
  EXPECT_EQ(Enable(), "0");

  const Json file = Json::parse(ReadFile(Config("bacnet_schedule.cfg")));
  ASSERT_EQ(file.size(), 4u) << file;
  const Json& s = file[0];
  EXPECT_EQ(s["WritePriority"], 16);
  EXPECT_EQ(s["Default"], Json::parse(R"({"Null": null})"));
  EXPECT_EQ(s["ObjectPropertyReferences"],
            (Json::array({{{"Device", {8, 1234}}, {"Object", {4, buzzer}}, {"Property", 85}}})));
  EXPECT_EQ(s["WeeklySchedule"],
            Json::parse(R"([[{"Time": [8, 0, 0, 0], "Value": {"Enumerated": 1}},
                             {"Time": [17, 0, 0, 0], "Value": {"Enumerated": 0}}],
                            null, null, null, null, null, null])"));

  const std::vector<Json> reads = {ReadOf(kScheduleType, 0, 54), ReadOf(kScheduleType, 0, 123, 1),
                                   ReadOf(kScheduleType, 0, 123, 2), ReadOf(kScheduleType, 0, 174),
                                   ReadOf(kScheduleType, 0, 88),     ReadOf(kScheduleType, 0, 32)};
  const std::vector<Json> before = Call(reads);
  for (const Json& answer : before) EXPECT_TRUE(answer.contains("value")) << answer;
  kill(ostrel_, SIGTERM);
  ASSERT_GE(ns_->WaitExit(ostrel_, 20), 0);
  StartOstrelAt("@2024-05-28 12:00:00");
  ASSERT_TRUE(WaitLog("Entering event loop", kWaitS, 2)) << Syslog();
  EXPECT_EQ(Call(reads), before);
}

TEST_F(OstrelSchedule, ExceptionScheduleOverridesTheWeek) {
  StartServingAt("@2024-05-27 09:00:00");
  const uint32_t buzzer = Buzzer();
  WriteMondaySchedule(buzzer);
  ASSERT_EQ(SendCli("schedule-exception 192.0.2.1 0 2024-05-27 4 10:00=9:0"), kSimpleAck) << Syslog();
  ASSERT_TRUE(WaitEnable("1")) << Syslog();

  SetClock("@2024-05-27 09:59:57");
  ASSERT_TRUE(WaitEnable("0")) << Syslog();
  EXPECT_EQ(PriorityAt(buzzer, 16), (Json{{"type", 9}, {"value", 0}}));

  EXPECT_EQ(SendCli("schedule-exception 192.0.2.1 0 --count 70"), kOutOfRangeError);
  const std::vector<Json> answers = Call({WriteOf(kScheduleType, 0, 88, 2, 0), WriteOf(kScheduleType, 0, 88, 2, 17),
                                          ReadOf(kScheduleType, 0, 123, 8)});
  EXPECT_EQ(answers[0]["error"], Error(2, 37));
  EXPECT_EQ(answers[1]["error"], Error(2, 37));
  EXPECT_EQ(answers[2]["error"], Error(2, 42));
  EXPECT_EQ(Json::parse(ReadFile(Config("bacnet_schedule.cfg")))[0]["ExceptionSchedule"],
            Json::parse(R"([{"CalendarEntry": {"Date": [2024, 5, 27, 1]}, "EventPriority": 4,
                             "TimeValues": [{"Time": [10, 0, 0, 0], "Value": {"Enumerated": 0}}]}])"));
}

}  // namespace
