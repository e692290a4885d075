// Outlets, outlet groups and PID loops as a client sees them: the redfish
// program with a real controller on the standard simulated board, asked
// with curl. The outlets' relays switch through their action (and a stuck
// relay fails it), groups are made, switched and deleted on the
// controller, and a PID loop lives on in the controller across restarts.
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;
using redfishtest::WaitFor;

const std::string kPdu = "/redfish/v1/PowerEquipment/RackPDUs/IPDU";

class OutletProcess : public redfishtest::RedfishProcess {
 protected:
  Answer Switch(const std::string& action, const std::string& state) {
    return Send("POST", action, R"({"PowerState":")" + state + R"("})");
  }
  // The voltage detector of outlet `n` (1 to 8, module 4002): 1 while its
  // relay is closed.
  std::string Detector(int n) { return Read("/sys/class/gpio/gpio" + std::to_string(271 + n) + "/value"); }
  bool DetectorIs(int n, const std::string& value) {
    return WaitFor([&] { return Detector(n).rfind(value, 0) == 0; });
  }
  // The controller's group `name` as "resource:control/delay" entries.
  std::vector<std::string> ControllerGroup(const std::string& name) {
    std::vector<std::string> controls;
    for (int i = 0; i < 30; ++i) {
      const std::string out = Api("ambHpiGroupControlGet 't:" + name + "' " + std::to_string(i));
      std::smatch m;
      if (!std::regex_search(out, m, std::regex(R"(result=0\s+reply\[1\]=.*\s+reply\[2\]=(\d+).*\s+)"
                                                R"(reply\[3\]=(\d+).*\s+reply\[4\]=(\d+))")))
        break;
      controls.push_back(std::string(m[1]) + ":" + std::string(m[2]) + "/" + std::string(m[3]));
    }
    return controls;
  }
  // Whether the group's switching in the background has ended.
  bool GroupIdle(const std::string& name) {
    const std::string out = Api("ambHpiGroupControlGetProgressAsynchronous 't:" + name + "'");
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(reply\[1\]=(\d+)[^\n]*\s+reply\[2\]=(\d+))")) && m[1] == m[2];
  }
};

TEST_F(OutletProcess, OutletsSwitchThroughTheirActionAndReportTheRelay) {
  StartRedfish();
  Json body = Body(kPdu + "/Outlets");
  EXPECT_EQ(body.at("Members@odata.count").as_integer(), 24);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#OutletCollection.OutletCollection");
  EXPECT_EQ(Body(kPdu).at("Outlets").Serialize(), R"({"@odata.id":")" + kPdu + R"(/Outlets"})");

  const std::string outlet = kPdu + "/Outlets/3";
  body = Body(outlet);
  const std::pair<const char*, std::string> kOutlet[] = {
      {"@odata.type", R"("#Outlet.v1_0_0.Outlet")"},
      {"Id", R"("3")"},
      {"Description", R"("Power outlet")"},
      {"RatedCurrentAmps", "16"},
      {"NominalVoltage", R"("AC240V")"},
      {"PowerEnabled", "true"},
      {"Links", R"({"BranchCircuit":{"@odata.id":")" + kPdu + R"(/Branches/1"}})"},
      {"Actions", R"({"#Outlet.PowerControl":{"target":")" + outlet + R"(/Actions/Outlet.PowerControl"},)"
                  R"("#Outlet.ResetMetrics":{"target":")" + outlet + R"(/Actions/Outlet.ResetMetrics"}})"}};
  for (const auto& [key, text] : kOutlet) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  EXPECT_EQ(body.at("PowerWatts").at("DataSourceUri").as_string(), "/redfish/v1/Chassis/4002/Sensors/414");
  EXPECT_EQ(Get(outlet + "/Links").status, 404);
  EXPECT_EQ(Get(kPdu + "/Outlets/25").status, 404);
  EXPECT_EQ(Send("POST", outlet, "{}").status, 405);

  // Nothing of an outlet is settable.
  const Answer patched = Send("PATCH", outlet, R"({"PowerState":"Off"})");
  EXPECT_EQ(patched.status, 400) << patched.body;
  EXPECT_EQ(patched.ErrorMessage(), "The property PowerState is a read only property and cannot be assigned a value.");
  EXPECT_EQ(Send("PATCH", outlet, "{}").status, 200);

  // The board starts with its relays open.
  const std::string action = outlet + "/Actions/Outlet.PowerControl";
  Answer a = Switch(action, "On");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_TRUE(DetectorIs(3, "1"));
  EXPECT_TRUE(WaitFor([&] { return Body(outlet).at("PowerState").as_string() == "On"; }));
  a = Switch(action, "Off");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_EQ(a.body, "");
  EXPECT_TRUE(DetectorIs(3, "0"));
  EXPECT_TRUE(WaitFor([&] { return Body(outlet).at("PowerState").as_string() == "Off"; }));
  EXPECT_EQ(Body(outlet).at("Status").Serialize(), R"({"Health":"Critical","State":"Disabled"})");
  for (const char* state : {"on", "PoweringOn"}) {
    a = Switch(action, state);
    EXPECT_EQ(a.status, 400) << state;
    EXPECT_EQ(a.ErrorMessage(), "Bad request");
  }
  EXPECT_EQ(Send("POST", action, R"({"State":"On"})").status, 400);
  EXPECT_EQ(Send("POST", outlet + "/Actions/Outlet.ResetMetrics", R"({"any":1})").status, 204);

  // Outlet 3's relay no longer moves: the switch fails, and says so.
  Json board = Json::Parse(Read("/sim/board.json"));
  board["relay_groups"][0]["stuck"] = Json::Array({Json(2)});
  Write("/sim/board.json", board.Serialize());
  ASSERT_TRUE(WaitFor([&] {
    a = Switch(action, "On");
    return a.status == 500;
  }, 30)) << a.status << " " << a.body;
  EXPECT_EQ(a.ErrorMessage(), "Internal error");
  EXPECT_EQ(Detector(3).substr(0, 1), "0");
}

// Sixteen readers and a writer on one outlet: every read answers the whole
// outlet, valid against its schema, and a read that starts after a switch
// was answered (and before the next is sent) shows the state it switched to.
TEST_F(OutletProcess, ConcurrentReadersSeeWholeOutletsAndTheLastSwitch) {
  StartRedfish();
  const std::string outlet = kPdu + "/Outlets/5";
  const std::string action = outlet + "/Actions/Outlet.PowerControl";
  auto request = [&](const std::string& method, const std::string& path, const std::string& body) {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty())
      text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
  };
  // Write k (from 1) switches On when odd, Off when even.
  std::atomic<int> sent{0}, answered{0};
  std::atomic<int> checked{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;  // guards the three below
  std::set<std::string> bodies;
  std::vector<std::string> faults;
  auto fault = [&](const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    if (faults.size() < 20) faults.push_back(text);
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 16; ++i)
    readers.emplace_back([&] {
      auto client = std::make_unique<redfishtest::RawClient>(port_);
      // One answer: its head and the body its length announces (read in
      // pieces, without a regular expression: sixteen threads at once).
      auto receive = [&] {
        std::string text;
        size_t end;
        while ((end = text.find("\r\n\r\n")) == std::string::npos) {
          const std::string piece = client->Receive();
          if (piece.empty()) return std::string();
          text += piece;
        }
        const size_t at = text.find("Content-Length: ");
        const size_t length = at < end ? std::strtoul(text.c_str() + at + 16, nullptr, 10) : 0;
        while (text.size() < end + 4 + length) {
          const std::string piece = client->Receive();
          if (piece.empty()) return std::string();
          text += piece;
        }
        return text;
      };
      while (!stop) {
        const int sentBefore = sent, answeredBefore = answered;
        std::string answer;
        // The service closes a peer's idle connections beyond its bound:
        // a client then connects again.
        for (int attempt = 0; attempt < 2 && answer.empty(); ++attempt) {
          if (attempt > 0) client = std::make_unique<redfishtest::RawClient>(port_);
          if (client->Send(request("GET", outlet, ""))) answer = receive();
        }
        const int sentAfter = sent;
        const size_t end = answer.find("\r\n\r\n");
        if (answer.rfind("HTTP/1.1 200", 0) != 0 || end == std::string::npos)
          return fault("answer: " + answer.substr(0, 200));
        const std::string body = answer.substr(end + 4);
        Json json;
        try {
          json = Json::Parse(body);
        } catch (const JsonError&) {
          return fault("not a whole document: " + body);
        }
        if (json.find("@odata.id") == nullptr || json.at("@odata.id").as_string() != outlet ||
            json.find("PowerState") == nullptr || json.find("Actions") == nullptr)
          return fault("not the whole outlet: " + body);
        if (sentBefore == answeredBefore && sentAfter == sentBefore && answeredBefore > 0) {
          const std::string expected = answeredBefore % 2 ? "On" : "Off";
          if (json.at("PowerState").as_string() != expected)
            fault("write " + std::to_string(answeredBefore) + " switched " + expected + ", a read after it shows " +
                  json.at("PowerState").as_string());
          ++checked;
        }
        std::lock_guard<std::mutex> lock(mutex);
        bodies.insert(body);
      }
    });
  for (int k = 1; k <= 6; ++k) {
    sent = k;
    const std::string state = k % 2 ? "On" : "Off";
    redfishtest::RawClient writer(port_);
    writer.Send(request("POST", action, R"({"PowerState":")" + state + "\"}"));
    const std::string answer = writer.ReadAnswer();
    if (answer.rfind("HTTP/1.1 204", 0) != 0) {
      ADD_FAILURE() << "switch " << k << ": " << answer;
      break;
    }
    answered = k;
    // Reads started after this answer.
    const int before = checked;
    EXPECT_TRUE(WaitFor([&] { return checked >= before + 32 || stop; }, 60));
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GE(checked.load(), 6 * 32);

  // Every distinct body read, against the outlet's schema.
  const std::string schemas = std::string(AMB_REDFISH_SCHEMAS).empty()
                                  ? std::string(AMB_SOURCE_DIR) + "/../shared/redfish"
                                  : std::string(AMB_REDFISH_SCHEMAS);
  if (!std::filesystem::is_directory(schemas + "/json-schema")) GTEST_SKIP() << "no DMTF schemas at " << schemas;
  Json all = Json::Array();
  for (const std::string& body : bodies) all.push_back(Json::Parse(body));
  Write("/bodies.json", all.Serialize());
  const std::string script = "import json, sys\n"
                             "sys.path.insert(0, sys.argv[1])\n"
                             "import redfish_walk as walk\n"
                             "report = walk.Report()\n"
                             "for body in json.load(open(sys.argv[3])):\n"
                             "    walk.check(body['@odata.id'], body, sys.argv[2], report)\n"
                             "print('\\n'.join(report.failures))\n"
                             "print('%d checked, %d failures' % (len(report.lines), len(report.failures)))\n";
  Write("/check.py", script);
  const std::string out = amb::testsupport::CommandOutput(
      "/usr/bin/python3 " + root_ + "/check.py " + std::string(AMB_SOURCE_DIR) + "/redfish/tests " +
      redfishtest::ShellQuote(schemas + "/json-schema") + " " + root_ + "/bodies.json 2>&1");
  EXPECT_NE(out.find(std::to_string(bodies.size()) + " checked, 0 failures"), std::string::npos) << out;
}

TEST_F(OutletProcess, GroupsAreMadeSwitchedAndDeletedOnTheController) {
  // A controller group of that name holds a sensor: not an outlet group.
  ASSERT_NE(Api("ambHpiGroupCreate 't:rules'").find("result=0"), std::string::npos);
  ASSERT_NE(Api("ambHpiGroupSensorAdd 't:rules' 4002 412").find("result=0"), std::string::npos);
  StartRedfish();
  const std::string groups = kPdu + "/OutletGroups";
  Json body = Body(groups);
  EXPECT_EQ(body.at("Name").as_string(), "Outlet Groups");
  EXPECT_EQ(body.at("Members@odata.count").as_integer(), 0);

  const std::string ref1 = R"({"@odata.id":")" + kPdu + R"(/Outlets/1"})";
  const std::string ref2 = R"({"@odata.id":")" + kPdu + R"(/Outlets/2"})";
  const std::string post = R"({"Id":"g1","Links":{"Outlets":[)" + ref1 + "," + ref2 + "]}}";
  Answer a = Send("POST", groups, post);
  ASSERT_EQ(a.status, 201) << a.body;
  EXPECT_EQ(a.headers.Get("Location"), groups + "/g1");
  body = Json::Parse(a.body);
  const std::pair<const char*, std::string> kGroup[] = {
      {"@odata.type", R"("#OutletGroup.v1_0_0.OutletGroup")"},
      {"Id", R"("g1")"},
      {"Name", R"("g1")"},
      {"Links", R"({"Outlets":[)" + ref1 + "," + ref2 + "]}"},
      {"Actions", R"({"#OutletGroup.PowerControl":{"target":")" + groups +
                      R"(/g1/Actions/OutletGroup.PowerControl"}})"}};
  for (const auto& [key, text] : kGroup) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  EXPECT_EQ(ControllerGroup("g1"), (std::vector<std::string>{"4002:200/1000", "4002:300/1000"}));
  EXPECT_EQ(Body(groups + "/g1").Serialize(), body.Serialize());

  // Refused before anything is made: a listed name, a controller group's
  // name (which keeps its members), an outlet twice, no outlets.
  const std::pair<std::string, std::string> kRefused[] = {
      {"listed", post},
      {"controller's", R"({"Id":"rules","Links":{"Outlets":[)" + ref1 + "]}}"},
      {"twice", R"({"Id":"g2","Links":{"Outlets":[)" + ref1 + "," + ref1 + "]}}"},
      {"empty", R"({"Id":"g2","Links":{"Outlets":[]}})"},
      {"not an outlet", R"({"Id":"g2","Links":{"Outlets":[{"@odata.id":")" + kPdu + R"(/Branches/1"}]}})"},
      {"no Id", R"({"Links":{"Outlets":[)" + ref1 + "]}}"}};
  for (const auto& [what, text] : kRefused) {
    a = Send("POST", groups, text);
    EXPECT_EQ(a.status, 400) << what << " " << a.body;
    EXPECT_EQ(a.ErrorMessage(), "Bad request") << what;
  }
  EXPECT_NE(Api("ambHpiGroupSensorGet 't:rules' 0").find("reply[3]=412"), std::string::npos);
  EXPECT_TRUE(ControllerGroup("rules").empty());
  EXPECT_NE(Api("ambHpiIsOutletGroup 't:g2'").find("result=-1011"), std::string::npos);
  EXPECT_EQ(Body(groups).at("Members@odata.count").as_integer(), 1);

  // A PATCH that would list an outlet twice, or remove past the end,
  // changes nothing.
  for (const std::string& outlets : {"[{}," + ref1 + "]", std::string("[{},{},null]")}) {
    a = Send("PATCH", groups + "/g1", R"({"Links":{"Outlets":)" + outlets + "}}");
    EXPECT_EQ(a.status, 400) << outlets;
  }
  EXPECT_EQ(ControllerGroup("g1"), (std::vector<std::string>{"4002:200/1000", "4002:300/1000"}));

  const std::string action = groups + "/g1/Actions/OutletGroup.PowerControl";
  a = Switch(action, "On");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_TRUE(DetectorIs(1, "1"));
  EXPECT_TRUE(DetectorIs(2, "1"));
  // Off as soon as the relays show On: the switching ended with its last
  // outlet.
  a = Switch(action, "Off");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_TRUE(DetectorIs(1, "0"));
  EXPECT_TRUE(DetectorIs(2, "0"));
  EXPECT_EQ(Switch(action, "off").status, 400);

  // A switching that goes on for long (twelve outlets, a second apart) is
  // no internal error for the next request: 503, and when to come back.
  std::string twelve;
  for (int n = 1; n <= 12; ++n)
    twelve += std::string(n == 1 ? "" : ",") + R"({"@odata.id":")" + kPdu + "/Outlets/" + std::to_string(n) + R"("})";
  ASSERT_EQ(Send("POST", groups, R"({"Id":"g12","Links":{"Outlets":[)" + twelve + "]}}").status, 201);
  const std::string long_action = groups + "/g12/Actions/OutletGroup.PowerControl";
  EXPECT_EQ(Switch(long_action, "On").status, 204);
  a = Switch(long_action, "Off");
  EXPECT_EQ(a.status, 503) << a.body;
  EXPECT_GE(std::atoi(a.headers.Get("Retry-After").c_str()), 1) << a.headers.Get("Retry-After");
  EXPECT_EQ(a.ErrorMessage(), "The outlet group is still switching its outlets; try again when they have switched");
  ASSERT_TRUE(WaitFor([&] { return GroupIdle("g12"); }, 60));
  EXPECT_EQ(Switch(long_action, "Off").status, 204);
  EXPECT_TRUE(WaitFor([&] { return GroupIdle("g12"); }, 60));
  EXPECT_EQ(Send("DELETE", groups + "/g12", "").status, 204);

  a = Send("DELETE", groups + "/g1", "");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_EQ(Send("DELETE", groups + "/g1", "").status, 404);
  EXPECT_NE(Api("ambHpiIsOutletGroup 't:g1'").find("result=-1011"), std::string::npos);
  EXPECT_EQ(Body(groups).at("Members@odata.count").as_integer(), 0);
}

}  // namespace

namespace {

// The controller's voltage thresholds are shares of the nominal voltage
// (110 % of 230 V is 253.00000000000003 as a double): served as the number
// they stand for, in a GET and in the answer to a PATCH of another
// threshold, and the text reads back as 253.
TEST_F(OutletProcess, ThresholdsReadBackWithoutConversionNoise) {
  StartRedfish();
  const std::string sensor = "/redfish/v1/Chassis/4002/Sensors/412";
  const std::string fatal = R"("UpperFatal":{"Activation":"Increasing","Reading":253})";
  const Answer before = Get(sensor);
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_NE(before.body.find(fatal), std::string::npos) << before.body;
  EXPECT_NE(before.body.find(R"("LowerFatal":{"Activation":"Decreasing","Reading":195.5})"), std::string::npos)
      << before.body;
  const Answer patched = Send("PATCH", sensor, R"({"Thresholds":{"UpperCritical":{"Reading":250}}})");
  ASSERT_EQ(patched.status, 200) << patched.body;
  EXPECT_NE(patched.body.find(fatal), std::string::npos) << patched.body;
  EXPECT_EQ(Json::Parse(patched.body).at("Thresholds").at("UpperFatal").at("Reading").as_double(), 253.0);
}

}  // namespace
