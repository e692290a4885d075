// Modbus-TCP interfaces against a libmodbus TCP server on 127.0.0.N:502
// (port 502 needs root; each test takes its own N).
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "controller/config/config_store.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using modbustest::LogCount;

// Interface numbers count from 1, so interface 8 is Interfaces[7]. A device id is (interface << 8)
// + address: device 1 on interface 8 is 2049. The modbus_ member is declared last and so destroyed
// first, while the peers and the folder it works with still exist.
class TcpInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a server on port 502 needs root";
    // Yields N from 40 to 189, so test processes running side by side tend to get different
    // addresses.
    peer_ = std::make_unique<modbustest::TcpPeer>(root_.path(), 40 + getpid() % 150);
    ASSERT_TRUE(peer_->ok()) << "no free 127.0.0.N:502";
    root_.Link("/dev/ttymxc1", serial_.Device());
    map_.Interfaces.resize(8);
    map_.Interfaces[7] = peer_->Address();
    // A device remembered on interface 8, in a configuration folder of its own.
    map_.Devices[(8 << 8) + 1] = 3;
    map_.Types[(8 << 8) + 1] = "Omron";
    std::filesystem::create_directories(root_.path() + "/var/nvdata/config");
    g_AmbConfig.Load(root_.path() + "/var/nvdata/config");
    g_AmbConfig.ModbusDeviceMap = map_;
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1", "", nullptr, nullptr, map_, true));
  }
  // The global configuration outlives the test, so its map is put back to an empty one for the
  // next test.
  void TearDown() override { g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig(); }
  // The requests the server has seen, one "function=F address=A" per line.
  std::string Requests() const { return peer_->Output(); }

  modbustest::ModbusRoot root_;
  modbustest::TablePeer serial_;
  std::unique_ptr<modbustest::TcpPeer> peer_;
  cAmbModbusDeviceMapConfig map_;
  cAmbModbusSubsystem modbus_;
};

// The bits above the low 16 of a register id pick the table, and the low 16 are the address:
// 0x20005 becomes function 1, address 5, and a plain 5 goes to function 3.
TEST_F(TcpInterface, RegisterIdTableSelectsTheFunction) {
  struct Case {
    int32_t id;
    // The closing space stops "address=5 " from also matching address 50.
    const char* request;
  };
  const Case cases[] = {{0x10000, "function=4 address=0 "},
                        {0x20005, "function=1 address=5 "},
                        {0x30000, "function=2 address=0 "},
                        {5, "function=3 address=5 "}};
  for (const Case& c : cases) {
    uint16_t value[2] = {};
    int32_t count = 0, error = -1;
    EXPECT_TRUE(modbus_.ReadRegisters(8, 1, c.id, 1, value, &count, 0, &error)) << c.id;
    EXPECT_EQ(error, 0);
    EXPECT_NE(Requests().find(c.request), std::string::npos) << c.id << "\n" << Requests();
  }
}

TEST_F(TcpInterface, WritesToReadOnlyTablesAreRefusedAndCoilWritesUseFunction15) {
  int32_t error = 0;
  // 0x10001 is register 1 of a table that can only be read. The log shows the id in decimal and
  // hex.
  EXPECT_FALSE(modbus_.WriteSingleRegister(8, 1, 0x10001, 7, &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(LogCount("cAmbModbusSubsystem::WriteSingleRegister: modbus_write_register 8/1, reg 65537 (10001), "
                     "status=-1, errno="),
            1);
  const uint8_t bits[2] = {1, 0};
  int32_t status = 0;
  // The values here are bytes, one for each coil, passed through the uint16_t pointer.
  EXPECT_TRUE(modbus_.WriteRegisters(8, 1, 0x20000, 2, reinterpret_cast<const uint16_t*>(bits), &status, &error));
  EXPECT_EQ(status, 2);
  // The refused write above must not have reached the server at all.
  EXPECT_EQ(Requests().find("function=6 "), std::string::npos) << Requests();
  EXPECT_NE(Requests().find("function=15 address=0 "), std::string::npos) << Requests();

  SaHpiTextBufferT text{};
  ASSERT_EQ(modbus_.GetSerialAttributes(0, 8, &text), SA_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data), text.DataLength), peer_->Address());
}

TEST_F(TcpInterface, DisconnectedInterfaceIsRefusedUntilReset) {
  SaHpiTextBufferT off{};
  off.DataType = SAHPI_TL_TYPE_TEXT;
  off.DataLength = 7;
  memcpy(off.Data, "0.0.0.0", 7);
  uint16_t value = 0;
  int32_t count = 0, error = 0;
  ASSERT_EQ(modbus_.SetSerialAttributes(0, 8, &off), SA_OK);
  EXPECT_FALSE(modbus_.ReadRegisters(8, 1, 1, 1, &value, &count, 0, &error));
  EXPECT_FALSE(modbus_.ResetTcpConnection(8)) << "no address any more";
  EXPECT_EQ(modbus_.GetSerialAttributes(0, 8, &off), SA_ERR_HPI_NOT_PRESENT);
  // The interface's remembered devices are forgotten, also in the saved map.
  EXPECT_TRUE(modbus_.RememberedIds().empty());
  const std::string saved = amb::testsupport::ReadFile(root_.path() + "/var/nvdata/config/modbus_device_map.cfg");
  // Finding Interface1 proves the file was written, so the missing 2049 means the device was
  // dropped and not that the file is empty.
  EXPECT_NE(saved.find("Interface1"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("2049"), std::string::npos) << saved;
}

}  // namespace
