// PID loops, outlet groups and the conformance walk as a client sees them
// in the board's sandbox, where the controller runs as root with its Modbus
// peers: the described device 2009 offers an analog setpoint (0 to 100)
// that a loop over module 1000's temperature drives. The loop is one
// periodic expression of the controller, read back when redfish starts
// again and removed by DELETE; a name that would carry syntax into the
// expression is refused.
#include <regex>

#include <gtest/gtest.h>

#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;
using redfishtest::WaitFor;

const std::string kPdu = "/redfish/v1/PowerEquipment/RackPDUs/IPDU";
const std::string kLoops = "/redfish/v1/Chassis/IPDU/Oem/Quenda/VirtualEffecters";
const std::string kSensor = "/redfish/v1/Chassis/1000/Sensors/1";

class PidLoopSandbox : public redfishtest::RedfishProcess {
 protected:
  PidLoopSandbox() { sandboxed_ = true; }
  // The board's Modbus peers (among them the described device of 2009),
  // listening before the controller looks for them.
  void BeforeController() override {
    Write("/modbus-peer.log", "");
    peers_ = fork();
    if (peers_ == 0) {
      const std::string log = root_ + "/modbus-peer.log";
      if (freopen(log.c_str(), "a", stdout) == nullptr || dup2(1, 2) < 0) _exit(126);
      execl(kPeerProgram.c_str(), kPeerProgram.c_str(), "board", root_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(peers_, 0);
    ASSERT_TRUE(WaitFor([&] { return Read("/modbus-peer.log").find("listening") != std::string::npos; }))
        << Read("/modbus-peer.log");
  }
  void TearDown() override {
    RedfishProcess::TearDown();
    StopByPid(peers_);
  }
  std::vector<std::string> Members(const std::string& path) {
    std::vector<std::string> ids;
    const Json body = Body(path);
    if (const Json* members = body.find("Members"))
      for (const Json& m : members->elements()) ids.push_back(m.at("@odata.id").as_string());
    return ids;
  }
  // The effecter of 2009 named "Hot Aisle Temperature Setpoint".
  std::string Setpoint() {
    for (const std::string& id : Members("/redfish/v1/Chassis/2009/Oem/Quenda/Effecters"))
      if (Body(id).at("Name").as_string() == "Hot Aisle Temperature Setpoint") return id;
    return "";
  }
  // Whether a chassis of the board shows a fan in its Thermal.
  bool HasFans() {
    for (const std::string& chassis : Members("/redfish/v1/Chassis")) {
      const Answer a = Get(chassis + "/Thermal");
      if (a.status != 200) continue;
      const Json thermal = Json::Parse(a.body);
      if (const Json* fans = thermal.find("Fans"); fans != nullptr && !fans->elements().empty()) return true;
    }
    return false;
  }
  // The controller's rule `name` ("<result>" when it has none).
  std::string Rule(const std::string& name) {
    const std::string out = Api("ambHpiEventFilterGet 't:" + name + "'");
    if (out.find("result=0") == std::string::npos) return "<none>";
    return ControllerText("ambHpiEventFilterGet 't:" + name + "'") + " period " +
           (std::regex_search(out, std::regex(R"(reply\[2\]=3\b)")) ? "3" : "?");
  }
  void RestartRedfish() {
    StopByPid(redfish_);
    StartRedfish();
  }

  const std::string kPeerProgram = redfishtest::kAmbBinaryDir + "/amb_modbus_peer";
  pid_t peers_ = -1;
};

TEST_F(PidLoopSandbox, ALoopIsStoredReadBackAndRemoved) {
  StartRedfish();
  std::string setpoint;
  ASSERT_TRUE(WaitFor([&] { return !(setpoint = Setpoint()).empty(); }, 60)) << Members("/redfish/v1/Chassis").size();
  const std::string control = setpoint.substr(setpoint.rfind('/') + 1);
  const std::string post = R"({"Name":"fan1","Numeric":{"ValueType":"Temperature","ValueUnits":"Cel","Value":25},)"
                           R"("PidExtension":{"Kp":1,"Ki":0.5,"Kd":0},"ReportingSensor":")" + kSensor +
                           R"(","RelatedEffecters":[")" + setpoint + R"("]})";
  Answer a = Send("POST", kLoops, post);
  ASSERT_EQ(a.status, 201) << a.body << Log();
  EXPECT_EQ(a.headers.Get("Location"), kLoops + "/fan1");
  Json body = Json::Parse(a.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#QuendaVirtualEffecter.v1_0_0.VirtualEffecter");
  EXPECT_EQ(body.at("@odata.id").as_string(), kLoops + "/fan1");
  EXPECT_EQ(body.at("PidExtension").at("Kp").as_double(), 1);
  EXPECT_EQ(body.at("PidExtension").at("Ki").as_double(), 0.5);
  EXPECT_EQ(body.at("PidExtension").at("Kd").as_double(), 0);
  EXPECT_EQ(body.at("ReportingSensor").Serialize(), R"({"@odata.id":")" + kSensor + R"("})");
  EXPECT_EQ(body.at("Numeric").at("Value").as_double(), 25);
  const std::string stored = "CONTROL(2009," + control +
                             ")=$PID_fan1_LowLevel=MAX(0.000000,MIN(100.000000,PID(25.000000, SENSOR(1000,1),"
                             "$PID_fan1_Error,$PID_fan1_Int,$PID_fan1_Deriv,1.000000,0.500000,0.000000)))";
  EXPECT_EQ(Rule("fan1"), stored + " period 3");
  EXPECT_EQ(Send("POST", kLoops, post).status, 400);

  // Names that would carry syntax into the expression, or take over a rule.
  ASSERT_NE(Api("ambHpiPeriodicExpressionCreate 't:keep' 't:$KEEP=1' 3").find("result=0"), std::string::npos);
  for (const std::string& name : {std::string("x\\n)+CONTROL(4002,400"), std::string("a b"), std::string("keep"),
                                  std::string(33, 'a'), std::string("")}) {
    std::string bad = post;
    bad.replace(bad.find("fan1"), 4, name);
    a = Send("POST", kLoops, bad);
    EXPECT_EQ(a.status, 400) << name << " " << a.body;
    EXPECT_EQ(a.ErrorMessage(), "Bad request") << name;
  }
  EXPECT_EQ(Rule("keep"), "$KEEP=1 period 3");
  EXPECT_EQ(Members(kLoops), std::vector<std::string>{kLoops + "/fan1"});

  // A PATCH of one gain rewrites the loop with the others in place.
  a = Send("PATCH", kLoops + "/fan1", R"({"PidExtension":{"Kd":2}})");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(Rule("fan1"), std::regex_replace(stored, std::regex("0\\.000000\\)\\)\\)$"), "2.000000)))") + " period 3");

  // An outlet group beside it, and the whole service passes the walk.
  a = Send("POST", kPdu + "/OutletGroups",
           R"({"Id":"g1","Links":{"Outlets":[{"@odata.id":")" + kPdu + R"(/Outlets/1"}]}})");
  EXPECT_EQ(a.status, 201) << a.body;
  // The scan of the serial line reaches the fan controller (slave 9) some
  // time after the start; the walk waits for its fans.
  ASSERT_TRUE(WaitFor([&] { return HasFans(); }, 180)) << Members("/redfish/v1/Chassis").size();
  // Without DMTF's schemas the walk is left out: the rest is still checked,
  // and the test ends skipped.
  const std::string walk = ConformanceWalk();
  const bool walked = walk.find("exit 77") == std::string::npos;
  if (walked) {
    EXPECT_NE(walk.find("exit 0"), std::string::npos) << walk;
    for (const char* path : {"/Outlets/1 ", "/OutletGroups/g1 ", "/OutletGroups "})
      EXPECT_EQ(walk.find(kPdu + path + "FAIL"), std::string::npos) << walk;
    // The fans of the board's devices: a member of a Thermal's "Fans" was
    // checked against the Thermal version it names, the one that defines
    // what it carries.
    EXPECT_TRUE(std::regex_search(walk, std::regex(R"(\nok   /redfish/v1/Chassis/\w+/Thermal#/Fans/\d+  Thermal\.v1_1_0\.json\n)")))
        << walk;
  }

  // Read back at the next start; DELETE removes it for good.
  RestartRedfish();
  const std::vector<std::string> kept = {kLoops + "/fan1"};
  EXPECT_TRUE(WaitFor([&] { return Members(kLoops) == kept; }, 60)) << Members(kLoops).size();
  body = Body(kLoops + "/fan1");
  EXPECT_EQ(body.at("PidExtension").at("Kd").as_double(), 2);
  EXPECT_EQ(body.at("RelatedEffecters").Serialize(), R"([{"@odata.id":")" + setpoint + R"("}])");
  a = Send("DELETE", kLoops + "/fan1", "");
  EXPECT_EQ(a.status, 204) << a.body;
  EXPECT_EQ(Rule("fan1"), "<none>");
  EXPECT_EQ(Get(kLoops + "/fan1").status, 404);
  RestartRedfish();
  EXPECT_TRUE(Members(kLoops).empty());
  if (!walked) GTEST_SKIP() << walk;
}

}  // namespace
