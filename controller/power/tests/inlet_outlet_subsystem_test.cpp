// Loading the PDU configuration record: the system FRU file first, the unit
// EEPROM (bus 6, 0x50, from 0x4000) when the file holds no usable record.
#include "controller/power/inlet_outlet_subsystem.h"

#include "common/testsupport/test_env.h"
#include "controller/power/oem_record.h"
#include "controller/power/tests/power_test_support.h"

namespace {

using powertest::Bytes;
using powertest::operator+;
using powertest::operator+=;

// A record of three phases, 230 V, 16 A, 50 Hz with one branch (1, module
// 0 on bus 2, slot 8) and, when `outlets`, one outlet (1, slot 0).
Bytes Record(bool outlets) {
  Bytes r{0xA0, 0xA0, 0x00, 0x10, 0xE6, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x01,
          0x01, 0x88, 0x00, 0xC0, 0x10, 0x01};
  if (outlets) r += Bytes{0x01, 0x80, 0x01, 0xE1};
  return r;
}

class IpduConfigurationLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    auto board = nlohmann::json::parse(R"({"i2c": [{"bus": 6, "address": "0x50", "type": "eeprom"}]})");
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }
  void Eeprom(const Bytes& image) { ASSERT_TRUE(amb::sim::PokeDevice(6, 0x50, 0x4000, image.data(), image.size())); }
  void SystemFile(const Bytes& image) {
    root_.Write("/var/nvdata/system_fru_info", std::string(image.begin(), image.end()));
  }

  amb::sim::TempRoot root_{"amb_ipdu_load"};
  amb::testsupport::LogCapture log_;
};

TEST_F(IpduConfigurationLoad, ShortRecordInTheFileFallsBackToTheEeprom) {
  // 18 bytes announce one branch and one outlet but hold no outlet entry.
  SystemFile(powertest::OemImage(kAmbOemIpduConfig, 1, Record(false)));
  Eeprom(powertest::OemImage(kAmbOemIpduConfig, 1, Record(true)));
  cAmbInletOutletSubsystem subsystem;
  ASSERT_TRUE(subsystem.LoadIpduConfiguration());
  EXPECT_TRUE(log_.Contains("AmbIpduConfig::AmbIpduConfig: Wrong length, N=1, len=18"));
  EXPECT_TRUE(log_.Contains("Branches (1):"));
  EXPECT_EQ(subsystem.GetOutletCount(), 1);
  EXPECT_EQ(subsystem.GetBranchCount(), 1);
}

TEST_F(IpduConfigurationLoad, UsableFileWinsOverTheEepromAndNeitherGivesNoHardware) {
  SystemFile(powertest::OemImage(kAmbOemIpduConfig, 1, Record(true)));
  Bytes two = Record(true) + Bytes{0x02, 0x81, 0x01, 0xE1};
  two[17] = 2;
  Eeprom(powertest::OemImage(kAmbOemIpduConfig, 1, two));
  {
    cAmbInletOutletSubsystem subsystem;
    ASSERT_TRUE(subsystem.LoadIpduConfiguration());
    EXPECT_EQ(subsystem.GetOutletCount(), 1);
  }
  std::filesystem::remove(root_("/var/nvdata/system_fru_info"));
  ASSERT_TRUE(amb::sim::SetDeviceFault(6, 0x50, 110));
  cAmbInletOutletSubsystem none;
  EXPECT_FALSE(none.LoadIpduConfiguration());
  EXPECT_TRUE(log_.Contains("cAmbInletOutletSubsystem::LoadIpduConfiguration: cannot access the EEPROM"));
}

}  // namespace
