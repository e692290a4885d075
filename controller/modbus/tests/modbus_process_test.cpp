// The controller on the simulated board with its Modbus peer: the start-up
// on a pty (no RS-485 settings), the stored attributes, and an address of
// the last TCP interface kept over a restart.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "common/testsupport/ambc_process.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using amb::testsupport::ReadFile;

class ModbusBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root_.path().c_str(), 0755);
    nlohmann::json board = modbustest::PduBoard();
    ASSERT_TRUE(board.contains("modbus"));
    board["modbus"] = {{"framing", "rtu"}, {"slave", 5}};  // no TCP peers: port 502 is the TCP tests'
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    root_.Write("/var/nvdata/config/modbus_device_map.cfg",
                R"({"Interface1": "", "Interface2": "", "Interface3": ""})");
    peer_ = modbustest::BoardPeer(root_.path());
    ASSERT_TRUE(peer_->WaitFor("listening")) << peer_->Output();
  }
  void TearDown() override { Stop(); }
  void Start() {
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "modbus initialized=", 120)) << ReadFile(log_);
  }
  void Stop() {
    if (pid_ <= 0) return;
    EXPECT_GE(modbustest::StopAmbc(pid_), 0);
    // The next start is recognised by its own socket and log.
    std::filesystem::remove(sock_);
    std::filesystem::remove(log_);
  }
  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }

  amb::testsupport::TempRoot root_{"ambmodbus"};
  const std::string sock_ = root_.path() + "/tmp/AmbrelController";
  const std::string log_ = root_.path() + "/ambc.log";
  std::unique_ptr<modbustest::Child> peer_;
  pid_t pid_ = -1;
};

TEST_F(ModbusBoard, StartsOnThePeersPtyAndKeepsTheLastTcpInterfaceOverARestart) {
  Start();
  const std::string log = ReadFile(log_);
  const size_t rs485 = log.find("TIOGRS485 not supported");
  ASSERT_NE(rs485, std::string::npos) << log;
  EXPECT_GT(log.find("cAmbModbusSubsystem::Init OK"), rs485) << log;
  EXPECT_NE(log.find("modbus initialized=1"), std::string::npos) << log;
  EXPECT_NE(ReadFile(log_ + ".err").find("TIOCSRS485 not supported"), std::string::npos);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NE(Call("ambModbusSerialAttributesGet " + std::to_string(i)).find("9600:N:8:1"), std::string::npos) << i;
  }
  ASSERT_NE(Call("ambModbusSerialAttributesSet 263 t:127.0.0.251").find("result=0"), std::string::npos);
  Stop();
  Start();
  const std::string got = Call("ambModbusSerialAttributesGet 263");
  EXPECT_NE(got.find("127.0.0.251"), std::string::npos) << got << ReadFile(log_);
}

// Killed with the line open, the controller leaves its settings on the
// simulated line's pty; the next start opens it again, with parity.
TEST_F(ModbusBoard, OpensTheLineAgainAfterBeingKilled) {
  root_.Write("/var/nvdata/config/modbus_device_map.cfg", R"({"Interface1": "19200:E:8:1"})");
  Start();
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  std::filesystem::remove(sock_);
  std::filesystem::remove(log_);
  Start();
  EXPECT_NE(ReadFile(log_).find("modbus initialized=1"), std::string::npos) << ReadFile(log_);
}

}  // namespace
