// ambModbusSerialAttributesSet and ambModbusSerialAttributesGet on an API
// services object with the Modbus subsystem registered, and what they keep
// in "modbus_device_map".
#include <filesystem>

#include "common/testsupport/ambc_process.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

using apitest::LogCount;
using apitest::Peer;
using apitest::Text;

constexpr uint64_t kQhv = 0x80;

// Derives from the API object to reach its session table. Grant replaces the whole mask instead of
// adding to it, so granting 0x40 also takes kQhv away.
class Services : public cAmbHpiGlobal {
 public:
  void Grant(SaHpiSessionIdT sid, uint64_t mask) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Sessions.Get(sid)->PrivilegeMask1 = mask;
  }
};

class ModbusAttributeCalls : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    services_.RegisterLowInterface(&modbus_, 1);
    ASSERT_EQ(Open(services_, Peer(1234, 2345), "alice", &sid_), SA_OK);
    services_.Grant(sid_, kQhv);
  }
  SaErrorT Set(uint32_t interfaceIndex, const std::string& text) {
    SaHpiTextBufferT t = Text(text);
    return services_.ambModbusSerialAttributesSet(sid_, interfaceIndex, &t);
  }
  // Folds a failure into the text "error <code>", so one string comparison covers both the status
  // and the value.
  std::string Get(uint32_t interfaceIndex) {
    SaHpiTextBufferT t{};
    const SaErrorT err = services_.ambModbusSerialAttributesGet(sid_, interfaceIndex, &t);
    return err == SA_OK ? cAmbHpiGlobal::TextOf(t) : "error " + std::to_string(err);
  }
  std::vector<std::string> Stored() {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    return g_AmbConfig.ModbusDeviceMap.Interfaces;
  }

  // Declared before services_ and therefore destroyed after it, because services_ is given a
  // pointer to this object.
  cAmbModbusSubsystem modbus_;
  Services services_;
  SaHpiSessionIdT sid_ = 0;
};

// Reading back gives the completed form, while the configuration keeps the text as it was passed.
// Empty or absent parts become 9600, N, 8 and 1: ":O" reads back as 9600:O:8:1, and "19200:E::2"
// as 19200:E:8:2.
TEST_F(ModbusAttributeCalls, AcceptedTextsAreAppliedStoredAndReadBackInTheirOwnForm) {
  const struct {
    const char* text;
    const char* readBack;
  } cases[] = {{"19200:E:8:1:ASCII", "19200:E:8:1:ascii"}, {"19200:", "19200:N:8:1"},
               {"19200:E:8:1:", "19200:E:8:1"},           {":O", "9600:O:8:1"},
               {"9600:N:8:2:ascii", "9600:N:8:2:ascii"},  {"19200:E::2", "19200:E:8:2"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Set(1, c.text), SA_OK) << c.text;
    EXPECT_EQ(Get(1), c.readBack) << c.text;
    // Interfaces count from 1 and the stored list from 0, so interface 1 is entry 0.
    EXPECT_EQ(Stored()[0], c.text);
  }
  // The file holds the text of the last case, with its empty part still empty.
  EXPECT_NE(amb::testsupport::ReadFile(dir_ + "/modbus_device_map.cfg").find("\"19200:E::2\""), std::string::npos);
}

TEST_F(ModbusAttributeCalls, RefusedTextsChangeNothing) {
  // Starts from settings that differ from the defaults, so a refused text that reset the interface
  // would show up as well.
  ASSERT_EQ(Set(2, "19200:E:8:1:ascii"), SA_OK);
  for (const char* text : {"0:E", "96x00", "19200:X", "", "19200:E:8:1:rtu", "99999999999", "19200:EE"}) {
    EXPECT_EQ(Set(2, text), SA_ERR_HPI_INVALID_PARAMS) << text;
    EXPECT_EQ(LogCount(std::string("cAmbModbusSubsystem::SetSerialAttributes: invalid attribute string: \"") + text +
                       "\"", EAL_ZONE_ERROR), 1)
        << text;
    EXPECT_EQ(Get(2), "19200:E:8:1:ascii") << text;
    EXPECT_EQ(Stored()[1], "19200:E:8:1:ascii") << text;
  }
  // The list has three entries here, so interface 5 is not present, and that is reported although
  // the text would suit a serial interface.
  EXPECT_EQ(Set(5, "9600"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(Get(5), "error " + std::to_string(SA_ERR_HPI_NOT_PRESENT));
  EXPECT_EQ(services_.ambModbusSerialAttributesSet(sid_, 1, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.ambModbusSerialAttributesGet(sid_, 1, nullptr), SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(ModbusAttributeCalls, TcpAddressNeedsQhvAndExtendsTheStoredListUpTo263) {
  // The mask without kQhv must stop the call before the list grows.
  services_.Grant(sid_, 0x40);
  EXPECT_EQ(Set(9, "127.0.0.9"), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(Stored().size(), 3u);
  services_.Grant(sid_, kQhv);
  EXPECT_EQ(Set(9, "127.0.0.300"), SA_ERR_HPI_INVALID_PARAMS);
  ASSERT_EQ(Set(9, "127.0.0.9"), SA_OK);
  std::vector<std::string> stored = Stored();
  // Setting interface 9 stretches the list from three to nine entries; interfaces 4 to 8, at
  // indexes 3 to 7, are filled with empty texts.
  ASSERT_EQ(stored.size(), 9u);
  for (size_t i = 3; i < 8; ++i) EXPECT_EQ(stored[i], "") << "Interface" << i + 1;
  EXPECT_EQ(stored[8], "127.0.0.9");
  EXPECT_EQ(Get(9), "127.0.0.9");
  EXPECT_EQ(Get(8), "") << "an empty entry before a used one";

  // 263 is the highest interface number accepted, and 264 is refused even though it would directly
  // extend the list.
  ASSERT_EQ(Set(263, "127.0.0.10"), SA_OK);
  EXPECT_EQ(Set(264, "127.0.0.11"), SA_ERR_HPI_NOT_PRESENT);
  // This address clears the interface: it reads back as empty, but the entry keeps its place and
  // its text in the stored list.
  ASSERT_EQ(Set(9, "0.0.0.0"), SA_OK);
  EXPECT_EQ(Get(9), "");
  EXPECT_EQ(Set(300, "0.0.0.0"), SA_ERR_HPI_NOT_PRESENT);

  // What a restart reads back.
  ASSERT_TRUE(g_AmbConfig.Load(dir_));
  stored = Stored();
  // The empty entries must survive the reload too, since an interface is found by its position:
  // 263 is still at index 262.
  ASSERT_EQ(stored.size(), 263u);
  EXPECT_EQ(stored[262], "127.0.0.10");
  EXPECT_EQ(stored[8], "0.0.0.0");
}

}  // namespace
