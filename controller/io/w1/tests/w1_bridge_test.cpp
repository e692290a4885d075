// The DS28E17 bridge of a sensor module on a simulated 1-Wire tree and bus:
// finding its I2C adapter, probing the SM9336 behind it, the pressure and
// temperature it reads (one transfer per pass), and transfer failures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/io/w1/w1_bridged_sm9336.h"
#include "controller/io/w1/w1_composite_device.h"
#include "controller/io/w1/w1_ds28e17_device.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/io/w1/tests/w1_test_board.h"
#include "sim/sim_board.h"
#include "sim/sim_bus.h"

namespace {

constexpr const char* kModule = "2d-0004a2b3c4d5";
constexpr const char* kBridge = "19-000000c1d2e3";
// Must match the i2c-5 directory that Adapter5 creates.
constexpr int kBus = 5;
// 108 in decimal, which is how the transfer error below prints it.
constexpr int kAddress = 0x6C;
constexpr SaHpiSessionIdT kSession = 1;
constexpr SaHpiResourceIdT kModuleId = 0;
// The errno is the value the tests inject with SetDeviceFault; 110 is ETIMEDOUT on Linux.
constexpr const char* kTransferError =
    "cAmbBridgedI2CDevice::I2CReadWrite: failed at smb_i2c_rdwr_locked, bus=5, device=108, errno=110";

// Build creates the simulated board, scans it and keeps pointers to the module and its bridge.
// Pass then triggers bus reads, while Reading and Cached look at what those reads stored.
class W1BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    amb::w1test::LoadConfig();
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE);
  }

  // A module listing one bridge; `adapter` makes the bridge's directory
  // entries before the module is scanned.
  void Build(bool sensorPresent, const std::function<void(const std::string& bridgeDir)>& adapter) {
    nlohmann::json i2c = nlohmann::json::array();
    if (sensorPresent) {
      // These registers hold the counts 0x3E0F for temperature and 0x199A for pressure, low byte
      // first, which read as 0 degrees and about -250 Pa.
      i2c.push_back({{"bus", kBus},
                     {"address", kAddress},
                     {"type", "registers"},
                     {"image", "w1/sm9336.bin"},
                     {"registers", {{"0x2e", "0x0f"}, {"0x2f", "0x3e"}, {"0x30", "0x9a"}, {"0x31", "0x19"}}}});
    }
    nlohmann::json board = amb::w1test::Board(nlohmann::json::array(
        {amb::w1test::Module(kModule, "Air Module", "777777EF", 1, "19 E3 D2 C1 00 00 00 2C"), {{"id", kBridge}}}));
    board["buses"] = {kBus};
    // Transfers() depends on this counting being switched on.
    board["transfer_counts"] = true;
    board["i2c"] = i2c;
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    const std::string bridgeDir = root_("/sys/bus/w1/devices/") + kBridge;
    std::filesystem::create_directories(bridgeDir);
    // Has to run before the scan below, because the bridge looks for its adapter directory while
    // it is being constructed.
    adapter(bridgeDir);
    w1_ = std::make_unique<cAmbW1Subsystem>();
    ASSERT_TRUE(w1_->UpdateW1BusStructure());
    // Held while pointers are taken out of the subsystem's device tree.
    std::lock_guard<amb::cAmbRecursiveLock> lock(w1_->Lock());
    module_ = amb::w1test::FindModule(*w1_, kModuleId);
    ASSERT_TRUE(module_);
    ASSERT_EQ(module_->m_Members.size(), 1u);
    bridge_ = std::dynamic_pointer_cast<cAmbW1DS28E17Device>(module_->m_Members[0]);
    ASSERT_TRUE(bridge_);
  }
  static void Adapter5(const std::string& dir) { std::filesystem::create_directories(dir + "/i2c-5"); }

  // Casting to a reference throws if the bridged device has another type, and at() throws if there
  // is none, so a wrong setup cannot go on unnoticed.
  cAmbBridgedSM9336& Sensor() { return dynamic_cast<cAmbBridgedSM9336&>(*bridge_->m_Bridged.at(0)); }
  std::shared_ptr<cAmbW1Signal> Signal(uint32_t number) { return amb::w1test::FindSensor(*w1_, kModuleId, number); }
  // One 1-Wire pass over the module's sensors, as the polling thread makes it.
  bool Pass() {
    bool ok = true;
    // UpdateReading stands before ok so that the second sensor is still read when the first one
    // fails. With the operands swapped, the failure test would count one bus error instead of two.
    for (uint32_t n : {1u, 2u}) ok = Signal(n)->UpdateReading() && ok;
    return ok;
  }
  // The API reading; NaN when it is not supported.
  double Reading(uint32_t number) {
    SaHpiSensorReadingT reading{};
    EXPECT_EQ(w1_->saHpiSensorReadingGet(kSession, kModuleId, number, &reading, nullptr), SA_OK);
    return reading.IsSupported ? reading.Value.SensorFloat64 : NAN;
  }
  // Asks the signal directly and so gets the value before rounding: -249.995 here where Reading
  // gives -250.
  double Cached(uint32_t number) {
    SaHpiSensorReadingT reading{};
    Signal(number)->GetSensorReading(&reading, nullptr);
    return reading.IsSupported ? reading.Value.SensorFloat64 : NAN;
  }
  long Transfers() { return amb::sim::DeviceTransferCount(root_.path(), kBus, kAddress); }

  // Declared first and therefore destroyed last, after the subsystem and the devices that use
  // files below it.
  amb::testsupport::TempRoot root_{"w1bridge"};
  amb::testsupport::LogCapture log_;
  std::unique_ptr<cAmbW1Subsystem> w1_;
  std::shared_ptr<cAmbW1CompositeDevice> module_;
  std::shared_ptr<cAmbW1DS28E17Device> bridge_;
};

TEST_F(W1BridgeTest, BridgeFindsItsAdapterBusAndProbesTheSensor) {
  struct Case {
    const char* what;
    bool sensorPresent;
    std::function<void(const std::string&)> adapter;
    int bus;
    std::vector<const char*> logged;
  };
  // The bus is -1 when the name does not parse or the directory cannot be opened. Bus 0 parses but
  // still counts as not associated, so no sensor is probed. In the last case the bus is found and
  // the probe itself gets no answer.
  const Case cases[] = {
      {"adapter among other entries", true,
       [](const std::string& dir) {
         std::filesystem::create_directories(dir + "/driver");
         std::filesystem::create_directories(dir + "/i2c-5");
         std::ofstream(dir + "/name") << "19-000000c1d2e3\n";
       },
       5,
       {"cAmbW1DS28E17Device::cAmbW1DS28E17Device: associated with I2C bus 5",
        "cAmbW1DS28E17Device::AddKnownDevices: device Bridged SM9336 (5:0x6c) has been added",
        "cAmbW1DS28E17Device::cAmbW1DS28E17Device: add signal 2 from device Bridged SM9336"}},
      {"adapter name not a number", true,
       [](const std::string& dir) { std::filesystem::create_directories(dir + "/i2c-x"); },
       -1,
       {"cAmbW1DS28E17Device::TakeI2CBusNumber: failed to parse bus name:\"i2c-x\"",
        "cAmbW1DS28E17Device::cAmbW1DS28E17Device: failed to associate I2C bus number"}},
      {"bus 0", true, [](const std::string& dir) { std::filesystem::create_directories(dir + "/i2c-0"); }, 0,
       {"cAmbW1DS28E17Device::cAmbW1DS28E17Device: failed to associate I2C bus number"}},
      {"no bridge directory", true, [](const std::string& dir) { std::filesystem::remove_all(dir); }, -1,
       {"cAmbW1DS28E17Device::TakeI2CBusNumber: failed to open dir:"}},
      {"nothing at 0x6c", false, &Adapter5, 5,
       {"cAmbW1DS28E17Device::AddKnownDevices: device Bridged SM9336 (5:0x6c) not found!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise a line logged by an earlier case could satisfy this one.
    log_.Clear();
    Build(c.sensorPresent, c.adapter);
    // An ASSERT inside Build returns from Build alone, so the caller has to check before using
    // bridge_.
    if (HasFatalFailure()) return;
    EXPECT_EQ(bridge_->m_Bus, c.bus);
    for (const char* line : c.logged) EXPECT_TRUE(log_.Contains(line)) << line;
    std::vector<std::string> names;
    for (const auto& s : module_->Signals) names.push_back(s->Name());
    // Signals need both a usable bus and a sensor that answered the probe; the module passes on
    // those of its bridge.
    if (c.bus == 5 && c.sensorPresent) {
      EXPECT_EQ(names, (std::vector<std::string>{"Pressure", "Temperature"}));
      EXPECT_EQ(bridge_->Signals.size(), 2u);
      EXPECT_EQ(bridge_->Signals[1]->Number, 2u);
    } else {
      EXPECT_TRUE(names.empty());
      EXPECT_TRUE(bridge_->Signals.empty());
    }
    // The module lists the bridge either way.
    EXPECT_FALSE(module_->RptEntry.ResourceFailed);
    // Device pointers go before the subsystem that created them, and the tree goes last. Without
    // the removal, the i2c-5 directory of the first case would still be there when a later case
    // expects no bus.
    bridge_.reset();
    module_.reset();
    w1_.reset();
    std::filesystem::remove_all(root_("/sys"));
  }
}

TEST_F(W1BridgeTest, PressureAndTemperatureFromOneTransferPerPass) {
  Build(true, &Adapter5);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Sensor().GetDeviceName(), "Bridged SM9336");
  EXPECT_EQ(HpiTextBufferString(Sensor().RptEntry.ResourceTag), "00-000000006C05");
  EXPECT_EQ(Signal(1)->Extended.Field3, -3);  // the kPa base unit shown as Pa
  EXPECT_EQ(Signal(1)->SensorRec().DataFormat.BaseUnits, SAHPI_SU_KPA);
  EXPECT_EQ(Signal(2)->SensorRec().Type, SAHPI_TEMPERATURE);
  EXPECT_TRUE(std::isnan(Reading(1)));  // nothing read yet

  // The probe during construction is the one transfer so far, and it leaves no reading behind.
  const long probe = Transfers();
  EXPECT_EQ(probe, 1);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(Transfers(), probe + 1);  // the temperature came from the 500 ms cache
  EXPECT_TRUE(log_.Contains("cAmbBridgedSM9336::ReadValue: returned cached values"));
  EXPECT_TRUE(log_.Contains("cAmbBridgedSM9336::ReadValue: I2CReadWrite, buf:0F 3E 9A 19 00 00"));
  // 0x199A is 6554 counts, and 6554 * 625 / 65535 - 312.5 = -249.995.
  EXPECT_NEAR(Cached(1), -249.995, 0.001);
  EXPECT_NEAR(Cached(2), 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(Reading(1), -250.0);  // rounded to the 0.1 resolution
  EXPECT_DOUBLE_EQ(Reading(2), 0.0);

  // Counts: pressure low byte first at 0x30, temperature at 0x2E.
  struct Row {
    // In register order from 0x2E: temperature low and high byte, then pressure low and high byte.
    uint8_t bytes[4];
    double temperature;
    double pressure;
  };
  // Pressure runs from -312.5 at count 0 to 312.5 at 65535, so 0xE666 (58982) gives 250.00477 and
  // the middle count 0x8000 lands just above zero. Temperature is 0 at 0x3E0F; 0x8000 lies 16881
  // counts higher, at about 397.2 counts per degree, which makes 42.5021.
  const Row rows[] = {
      {{0x0F, 0x3E, 0x00, 0x80}, 0.0, 0.00477},
      {{0x00, 0x80, 0x66, 0xE6}, 42.5021, 250.00477},
      {{0x0F, 0x3E, 0x00, 0x00}, 0.0, -312.5},
      {{0x0F, 0x3E, 0xFF, 0xFF}, 0.0, 312.5},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(amb::sim::PokeDevice(kBus, kAddress, 0x2E, row.bytes, 4));
    // Moving the timestamp back expires the 500 ms cache without a sleep. Otherwise the pass would
    // return the previous row's values.
    Sensor().m_LastReadNs -= 600000000;  // the last read is 600 ms old
    const long before = Transfers();
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Transfers(), before + 1);
    EXPECT_NEAR(Cached(1), row.pressure, 0.0001);
    EXPECT_NEAR(Cached(2), row.temperature, 0.0001);
  }
}

TEST_F(W1BridgeTest, FailedTransfersKeepTheLastGoodReadings) {
  Build(true, &Adapter5);
  ASSERT_FALSE(HasFatalFailure());
  // Set after Build, so the probe has succeeded and the signals exist.
  ASSERT_TRUE(amb::sim::SetDeviceFault(kBus, kAddress, 110));
  EXPECT_FALSE(Pass());
  EXPECT_TRUE(std::isnan(Reading(1)));
  EXPECT_TRUE(std::isnan(Reading(2)));
  // Nothing good to serve from the cache: each sensor tried the bus.
  EXPECT_EQ(log_.Count(kTransferError), 2);
  EXPECT_EQ(log_.Count("cAmbBridgedSM9336::ReadValue: I2CReadWrite failed"), 2);

  ASSERT_TRUE(amb::sim::SetDeviceFault(kBus, kAddress, 0));
  // Needs no ageing of the timestamp: with no good reading stored yet, the cache has nothing to
  // offer and the bus is tried at once.
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(amb::sim::SetDeviceFault(kBus, kAddress, 110));
  // Without this the reading would come from the cache and succeed despite the fault.
  Sensor().m_LastReadNs -= 600000000;
  EXPECT_FALSE(Signal(1)->UpdateReading());
  EXPECT_EQ(log_.Count(kTransferError), 3);
  // The failed update returned false but did not overwrite the stored values, so the API still
  // shows them as supported.
  EXPECT_DOUBLE_EQ(Reading(1), -250.0);
  EXPECT_DOUBLE_EQ(Reading(2), 0.0);

  // A transfer with a negative count never reaches the bus.
  const long before = Transfers();
  // One byte is enough, since both calls are refused before the buffer is used. The write count
  // and the read count are each tried as the negative one.
  uint8_t buffer[1] = {0};
  EXPECT_FALSE(Sensor().I2CReadWrite(buffer, -1, buffer, 1));
  EXPECT_FALSE(Sensor().I2CReadWrite(buffer, 1, buffer, -1));
  EXPECT_EQ(Transfers(), before);
}

}  // namespace
