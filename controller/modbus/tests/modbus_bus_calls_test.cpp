// The bus-device calls of a controller on the simulated board (the 1-Wire
// modules and the Modbus line of sim/boards/pdu.json): the driver list, a
// named discovery request and the remembered devices, through the API.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "common/testsupport/ambc_process.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using amb::testsupport::ReadFile;

class ModbusBusCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root_.path().c_str(), 0755);
    nlohmann::json board = modbustest::PduBoard();
    // Port 502 is the TCP tests': no TCP peers, and no TCP interfaces
    // connecting to whatever listens at the stored addresses.
    board["modbus"].erase("tcp");
    board["config_files"].erase("modbus_device_map.cfg");
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    peer_ = modbustest::BoardPeer(root_.path());
    ASSERT_TRUE(peer_->WaitFor("listening")) << peer_->Output();
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "modbus initialized=1", 120)) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      EXPECT_GE(modbustest::StopAmbc(pid_), 0);
    }
  }
  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }

  amb::testsupport::TempRoot root_{"ambbuscalls"};
  const std::string sock_ = root_.path() + "/tmp/AmbrelController";
  const std::string log_ = root_.path() + "/ambc.log";
  std::unique_ptr<modbustest::Child> peer_;
  pid_t pid_ = -1;
};

TEST_F(ModbusBusCalls, DriverListNamedDiscoveryAndRememberedDevices) {
  const char* drivers[] = {"QHV30", "PELIX", "Omron", "Tolvane", "InRowCooler", "BrisaldPVLTValue", "Brisald", "Carel",
                           "Yeeka15xx"};
  for (int i = 0; i <= 8; ++i) {
    const std::string got = Call("ambHpiSupportedDriverListGet t:modbus " + std::to_string(i));
    EXPECT_NE(got.find("result=0"), std::string::npos) << got;
    EXPECT_NE(got.find("Data=\"" + std::string(drivers[i]) + "\""), std::string::npos) << got;
    const std::string next = i < 8 ? std::to_string(i + 1) + " (0x" + std::to_string(i + 1) + ")" : "4294967295";
    EXPECT_NE(got.find("reply[1]=" + next), std::string::npos) << got;
  }
  EXPECT_NE(Call("ambHpiSupportedDriverListGet t:modbus 9").find("result=-1011"), std::string::npos);
  EXPECT_NE(Call("ambHpiSupportedDriverListGet t:nothing 0").find("result=-1011"), std::string::npos);
  EXPECT_NE(Call("ambHpiSupportedDriverListGet t:GPIO 0").find("result=-1002"), std::string::npos);

  // Named before the start-up scan reaches 2:5 (it scans address 1 first).
  std::string got = Call("ambHpiDiscoverAt t:Modbus t:2:5:Tolvane");
  ASSERT_NE(got.find("result=0"), std::string::npos) << got << ReadFile(log_);
  EXPECT_NE(ReadFile(log_).find("cAmbModbusSubsystem::Discover: using iface=2, address=5, driver=Tolvane"),
            std::string::npos);
  EXPECT_NE(root_.Read("/var/nvdata/config/modbus_device_map.cfg").find("\"517:Tolvane-Tolvane WRD-20/2:5\": 0"),
            std::string::npos)
      << root_.Read("/var/nvdata/config/modbus_device_map.cfg");
  EXPECT_NE(Call("ambHpiDiscoverAt t:Modbus t:3:Tolvane").find("result=-1009"), std::string::npos);

  got = Call("ambHpiPersistentResourceDriverNameGet 2000");
  EXPECT_NE(got.find("Data=\"Tolvane\""), std::string::npos) << got;
  EXPECT_NE(got.find("reply[2]=1 "), std::string::npos) << got;
  EXPECT_NE(Call("ambHpiPersistentResourceDelete 2000").find("result=-1022"), std::string::npos);

  // The 1-Wire module's entry first, then the Modbus device, then the end.
  got = Call("ambHpiPersistentResourcesGet 0");
  ASSERT_NE(got.find("reply[2]=1000 "), std::string::npos) << got;
  std::vector<uint32_t> ids;
  std::string entry = "0";
  for (int guard = 0; guard < 10 && entry != "4294967295"; ++guard) {
    got = Call("ambHpiPersistentResourcesGet " + entry);
    ASSERT_NE(got.find("result=0"), std::string::npos) << got;
    const size_t n = got.find("reply[1]=") + 9, r = got.find("reply[2]=") + 9;
    entry = got.substr(n, got.find(' ', n) - n);
    ids.push_back(static_cast<uint32_t>(std::stoul(got.substr(r, got.find(' ', r) - r))));
  }
  EXPECT_EQ(entry, "4294967295");
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids.front(), 1000u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 2000u), ids.end());
}

// The leak module's ranges file is read while the Modbus locks are held: a
// FIFO in its place must hold neither discovery, nor other Modbus calls, nor
// the controller's stop.
TEST_F(ModbusBusCalls, FifoAtTheLeakModulesRangesFileHoldsNothing) {
  std::filesystem::create_directories(root_("/mnt/var/config"));
  ASSERT_EQ(mkfifo(root_("/mnt/var/config/pelix-ranges-3-5.cfg").c_str(), 0644), 0);
  // The module answers in ASCII at 9600 baud.
  ASSERT_NE(Call("ambModbusSerialAttributesSet 3 t:9600:N:8:1:ascii").find("result=0"), std::string::npos);
  const auto started = std::chrono::steady_clock::now();
  std::string got = amb::testsupport::ApiCallOutput(sock_, "ambHpiDiscoverAt t:Modbus t:3:5:PELIX", "timeout 20 ");
  EXPECT_NE(got.find("result=0"), std::string::npos) << got << ReadFile(log_);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_NE(ReadFile(log_).find("pelix-ranges-3-5.cfg: not a regular file"), std::string::npos) << ReadFile(log_);
  got = amb::testsupport::ApiCallOutput(sock_, "ambHpiDiscoverAt t:Modbus t:2:5:Tolvane", "timeout 20 ");
  EXPECT_NE(got.find("result=0"), std::string::npos) << got;
  // Within about 2 s on a quiet machine (the stop waits for a scan probe's
  // time-out at most); the bound leaves room for a loaded one.
  kill(pid_, SIGTERM);
  EXPECT_EQ(amb::testsupport::WaitChildExit(pid_, 5), 0) << ReadFile(log_);
}

}  // namespace
