// The controller on the simulated board finding described devices through
// the API: discovery requests naming a description of the configuration
// directory, the resource and sensor types the API then shows, and the
// remembered map member. The Modbus-TCP peer is a libmodbus server of this
// test on port 502 of its own 127.0.0.N (root only).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "common/testsupport/ambc_process.h"
#include "controller/modbus/drivers/tests/modbus_cooler_peer.h"
#include "controller/modbus/json/tests/modbus_dev_description.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using amb::testsupport::ReadFile;
using modbustest::DevDescription;
using nlohmann::json;

class JsonOnBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a server on port 502 needs root";
    peer_ = std::make_unique<modbustest::CoolerPeer>(30 + getpid() % 150);
    ASSERT_TRUE(peer_->ok()) << "no free 127.0.0.N:502";
    chmod(root_.path().c_str(), 0755);
    json board = modbustest::PduBoard();
    board["modbus"] = {{"framing", "rtu"}, {"slave", 5}};  // the TCP peer is this test's
    json types = DevDescription();
    types["SensorTypes"] = json::parse(R"([{"Name":"X","Id":322,"States":[{"Name":"A"}]},
                                           {"Name":"X","Id":330,"States":[{"Name":"A"}]}])");
    board["config_files"] = {{"dev.json", DevDescription()},
                             {"types.json", types},
                             {"modbus_device_map.cfg", {{"Interface8", peer_->Address()}}}};
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    serial_ = modbustest::BoardPeer(root_.path());
    ASSERT_TRUE(serial_->WaitFor("listening")) << serial_->Output();
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "modbus initialized=", 120)) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) modbustest::StopAmbc(pid_);
  }
  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }
  // The answer once it holds `text` (up to 30 s), else the last one.
  std::string CallUntil(const std::string& args, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string answer;
    for (;;) {
      answer = Call(args);
      if (answer.find(text) != std::string::npos || std::chrono::steady_clock::now() > deadline) break;
      usleep(100000);
    }
    return answer;
  }

  amb::testsupport::TempRoot root_{"ambmodbusjson"};
  const std::string sock_ = root_.path() + "/tmp/AmbrelController";
  const std::string log_ = root_.path() + "/ambc.log";
  std::unique_ptr<modbustest::CoolerPeer> peer_;
  std::unique_ptr<modbustest::Child> serial_;
  pid_t pid_ = -1;
};

TEST_F(JsonOnBoard, DiscoveryAtANamedDescriptionAddsAndRemembersTheDevice) {
  const std::string found = Call("ambHpiDiscoverAt t:Modbus t:8:1:dev.json");
  ASSERT_NE(found.find("result=0"), std::string::npos) << found << ReadFile(log_);
  EXPECT_NE(ReadFile(log_).find("cAmbModbusSubsystem::ProbeJSONDevice: dev.json, probe OK"), std::string::npos);

  // The API services learn of the resource from its "added" event.
  const std::string rpt = CallUntil("saHpiRptEntryGetByResourceId 2000", "result=0");
  EXPECT_NE(rpt.find("Data=\"Dev/8:1\""), std::string::npos) << rpt;
  EXPECT_NE(rpt.find("(0x4000020b)"), std::string::npos) << rpt;
  EXPECT_NE(rpt.find("{[{2 (0x2), 2049 (0x801)}, "), std::string::npos) << rpt;
  const json map = json::parse(ReadFile(root_.path() + "/var/nvdata/config/modbus_device_map.cfg"));
  EXPECT_EQ(map.value("2049:dev.json-Dev/8:1", -1), 0) << map.dump();

  const std::string inventory = Call("saHpiIdrFieldGet 2000 0 0 7 0");
  EXPECT_NE(inventory.find("Data=\"/var/nvdata/config/dev.json\""), std::string::npos) << inventory;
}

TEST_F(JsonOnBoard, DescriptionCannotReplaceTheControllersSensorTypes) {
  const std::string found = Call("ambHpiDiscoverAt t:Modbus t:8:2:types.json");
  ASSERT_NE(found.find("result=0"), std::string::npos) << found << ReadFile(log_);
  const std::string reserved = Call("ambHpiSensorUserTypeInfoGet 322");
  EXPECT_NE(reserved.find("QHV Errors 1"), std::string::npos) << reserved;
  const std::string own = Call("ambHpiSensorUserTypeInfoGet 330");
  EXPECT_NE(own.find("Data=\"X\""), std::string::npos) << own;
}

}  // namespace
