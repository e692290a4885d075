// The meter-chip drivers against the simulated chips of a board root; the
// bytes on the bus are read back from the root's "sim/transfer.log".
#include <gtest/gtest.h>
#include <syslog.h>

#include <fcntl.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/test_env.h"
#include "controller/power/ade7868.h"
#include "controller/power/ade7953.h"
#include "controller/power/tests/power_test_support.h"

namespace {

using amb::testsupport::LogCapture;
using powertest::TransferLog;
using powertest::Written;

// Tests two metering-chip drivers on simulated I2C chips from both sides: the bytes they put on
// the bus, and the values they return after a register was changed behind their back. A driver
// programs its chip in its constructor, so the transfer log already holds writes before a test's
// first explicit call. Poke sets a register without going through the driver. A last test outside
// the fixture builds the standard board with amb_simboard and runs configuration records,
// calibration records and chips together.
class MeterChipTest : public ::testing::Test {
 protected:
  void SetUp() override { powertest::BuildMeterBoard(root_); }
  // The bytes are in bus order, most significant first. A failed assertion here leaves only this
  // helper: the test is marked as failed but runs on.
  void Poke(int bus, uint32_t reg, std::vector<uint8_t> bytes) {
    ASSERT_TRUE(amb::sim::PokeDevice(bus, 0x38, reg, bytes.data(), bytes.size()));
  }
  amb::sim::TempRoot root_;
};

TEST_F(MeterChipTest, Ade7953ProgramsPerformanceCalibrationAndPeaks) {
  AmbAde7953Parameters p;
  p.SetDefaults();
  // The two values that differ from the defaults must be recognisable on the bus: -5 in its
  // sign-and-magnitude form, 0x400123 in two gain registers.
  p.PHCALA = -5;
  p.AVGAIN = 0x400123;
  cAmbADE7953 chip(20, 0x38, p);

  const auto w = Written(root_, 20, "W");
  // Four set-up writes, then one for each register in regs. The assertion ends the test on a
  // mismatch because the indexes below would leave the vector.
  ASSERT_EQ(w.size(), 4u + 19u);
  // The write to 0x00FE unlocks 0x0120 for the write that follows, so these two must stay in this
  // order.
  EXPECT_EQ(w[0], "00 FE 00 AD");
  EXPECT_EQ(w[1], "01 20 00 30");
  // Bit 9 is the sign and the low bits are the size: 0x200 | 5 = 0x0205 for -5.
  EXPECT_EQ(w[2], "01 08 02 05");
  EXPECT_EQ(w[3], "01 09 00 00");
  const int regs[] = {0x380, 0x381, 0x382, 0x383, 0x384, 0x386, 0x388, 0x389, 0x38A, 0x38B,
                      0x38C, 0x38D, 0x38E, 0x38F, 0x390, 0x392, 0x395, 0x396, 0x397};
  for (int i = 0; i < 19; ++i) {
    // Two hex bytes with their blanks take six characters, seven with the terminator.
    char prefix[8];
    snprintf(prefix, sizeof prefix, "%02X %02X ", regs[i] >> 8, regs[i] & 0xFF);
    EXPECT_EQ(w[4 + i].rfind(prefix, 0), 0u) << w[4 + i];
    // Six bytes print as 12 digits and 5 blanks, which makes 17 characters.
    EXPECT_EQ(w[4 + i].size(), 17u) << w[4 + i];  // two address and four data bytes
  }
  EXPECT_EQ(w[4], "03 80 00 40 00 00");
  EXPECT_EQ(w[5], "03 81 00 40 01 23");
  // The index is 4 plus the register's place in regs: 0x38D is entry 11, hence w[15].
  EXPECT_EQ(w[15], "03 8D 00 40 01 23");  // BVGAIN carries AVGAIN
  EXPECT_EQ(w[12], "03 8A 00 00 00 00");  // AVAROS
  const auto r = Written(root_, 20, "R");
  // Peaks are cleared by reading their reset registers, so the set-up leaves two reads in the log
  // besides its writes.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], "03 29");
  EXPECT_EQ(r[1], "03 2B");

  // Phase calibration is sign and magnitude.
  EXPECT_TRUE(chip.WriteParameter(cAmbADE7953::kPHCALA, 300));
  // 300 is 0x12C and positive, so the sign bit stays clear.
  EXPECT_EQ(Written(root_, 20, "W").back(), "01 08 01 2C");
  // Index 46 names no parameter; writing and reading must both refuse it.
  EXPECT_FALSE(chip.WriteParameter(46, 1));
  int32_t v = 0;
  EXPECT_FALSE(chip.ReadParameter(46, &v));
}

TEST_F(MeterChipTest, Ade7953Readings) {
  AmbAde7953Parameters p;
  p.SetDefaults();
  cAmbADE7953 chip(20, 0x38, p);
  double v = 0;
  Poke(20, 0x10E, {0x11, 0x79});  // Period 4473
  ASSERT_TRUE(chip.GetFrequency(&v));
  // The period clock is 3.579545 MHz / 16 = 223721.6 Hz, and 223721.6 / (4473 + 1) = 50.0048.
  // Dividing by 4473 would give 50.016 and miss the tolerance.
  EXPECT_NEAR(v, 50.005, 0.0005);
  Poke(20, 0x10A, {0x7F, 0xFF});
  ASSERT_TRUE(chip.GetPowerFactor(0, &v));
  // The register is a signed fraction of 32768: 32767 / 32768 = 0.99997, and 0x8000 below is
  // exactly -1.
  EXPECT_NEAR(v, 0.99997, 0.000005);
  Poke(20, 0x10B, {0x80, 0x00});
  ASSERT_TRUE(chip.GetPowerFactor(1, &v));
  EXPECT_DOUBLE_EQ(v, -1.0);
  Poke(20, 0x31C, {0x00, 0x5A, 0x78, 0x00});
  ASSERT_TRUE(chip.GetVoltageRms(&v));
  // 0x5A7800 is 5928960, which times the step is about 229.996 V.
  EXPECT_NEAR(v, 0x5A7800 * 3.8792e-05, 1e-9);
  Poke(20, 0x313, {0xFF, 0xFF, 0xFF, 0x9C});  // BWATT -100
  ASSERT_TRUE(chip.GetActivePower(1, &v));
  EXPECT_NEAR(v, -100 * 2.316e-06, 1e-12);

  // Energy clears on read; the peak clears on a read of its reset register.
  Poke(20, 0x31E, {0, 0, 0x10, 0});
  int32_t e = 0;
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7953::kAENERGYA, &e));
  EXPECT_EQ(e, 0x1000);
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7953::kAENERGYA, &e));
  EXPECT_EQ(e, 0);
  Poke(20, 0x328, {0, 0, 0x20, 0});
  ASSERT_TRUE(chip.GetPeakCurrent(0, &v));
  // The step is an RMS step, so a sine's peak needs the square root of 2: 8192 * 3.559e-06 * 1.414
  // = 0.0412.
  EXPECT_NEAR(v, 0x2000 * 3.559e-06 * std::sqrt(2.0), 1e-9);
  ASSERT_TRUE(chip.ResetPeak(0));
  ASSERT_TRUE(chip.GetPeakCurrent(0, &v));
  EXPECT_EQ(v, 0.0);

  // A failed read is verbose only, with no retry.
  LogCapture log(0xFF);
  // Error 110 for a single transfer: the driver logs it as -110 and the access after it works
  // again.
  ASSERT_TRUE(amb::sim::SetDeviceFault(20, 0x38, 110, 1));
  const size_t before = TransferLog(root_).size();
  EXPECT_FALSE(chip.GetVoltageRms(&v));
  EXPECT_EQ(TransferLog(root_).size(), before + 1);
  EXPECT_EQ(LogCapture::Count("cAmbADE7953::ReadParameter: failed to read value bus:20 device:38 reg:31c, res=-110",
                              LOG_DEBUG),
            1)
      << LogCapture::Text();
  EXPECT_TRUE(chip.GetVoltageRms(&v));  // the fault healed after one transfer
}

TEST_F(MeterChipTest, Ade7868ProgramsAndVerifiesWithoutUnlocking) {
  LogCapture log(0xFF);
  AmbAde7868Parameters p;
  p.SetDefaults();
  p.Registers[cAmbADE7868::kAVGAIN] = -100;
  p.APHCAL = -5;
  cAmbADE7868 chip(10, 0x38, p);

  const auto w = Written(root_, 10, "W");
  ASSERT_GE(w.size(), 7u);
  // The exact opening of the programming sequence. 0x43AB and 0x43AC take one threshold in two
  // parts: 0x0220A860 is sent as 0x02 and 0x20A860. The last entry is AVGAIN, where -100 is cut to
  // 28 bits and becomes 0x0FFFFF9C.
  const std::vector<std::string> head = {"43 80 00 00 00 00", "43 82 00 00 00 00", "43 84 00 00 00 00",
                                         "43 86 00 00 00 00", "E2 28 00 01",        "43 AB 00 00 00 02",
                                         "43 AC 00 20 A8 60", "43 81 0F FF FF 9C"};
  EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + 8), head);
  // Writes to this memory pass through a pipeline in the chip; repeating the last one pushes it
  // through.
  EXPECT_EQ(std::count(w.begin(), w.end(), "43 A8 00 00 00 00"), 3);  // CFVAROS three times
  // Gives the place of a write in the log, or w.size() if it is not there; the check that no
  // unlock happened rests on that second case.
  auto at = [&](const std::string& bytes) { return std::find(w.begin(), w.end(), bytes) - w.begin(); };
  // Calibration has to arrive before 0xAD to 0xE7FE and 0x80 to 0xE7E3, which together switch the
  // write protection on.
  EXPECT_LT(at("E6 14 02 05"), at("E7 FE AD"));
  EXPECT_EQ(w[at("E7 FE AD") + 1], "E7 E3 80");
  EXPECT_EQ(at("E7 E3 00"), static_cast<long>(w.size()));  // never unlocked
  // The energy registers are read between the phase calibration and the lock.
  const auto all = TransferLog(root_);
  // An entry of just two bytes is the address part of a read, so E4 00 to E4 02 are energy
  // registers being read, which also empties them before metering starts.
  std::vector<std::string> order;
  for (const auto& t : all)
    if (t.written == "E6 16 00 00" || t.written == "E4 00" || t.written == "E4 01" || t.written == "E4 02" ||
        t.written == "E7 FE AD")
      order.push_back(t.written);
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
            (std::vector<std::string>{"E6 16 00 00", "E4 00", "E4 01", "E4 02", "E7 FE AD"}));

  EXPECT_EQ(LogCapture::Count("cAmbADE7868::VerifyRegisters: wrong value at"), 0) << LogCapture::Text();
  int32_t v = 0;
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7868::kAVGAIN, &v));
  EXPECT_EQ(v, -100);
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7868::kAPHCAL, &v));
  // The driver hands back the raw word and does not turn it into -5 again: 0x0205 with bits 10 to
  // 15 set as well is 0xFE05.
  EXPECT_EQ(v, 0xFE05);
}

TEST_F(MeterChipTest, Ade7868UnlocksWhenTheLockedChipKeepsOldValues) {
  AmbAde7868Parameters p;
  p.SetDefaults();
  { cAmbADE7868 first(10, 0x38, p); }  // leaves the chip write-protected
  LogCapture log(0xFF);
  p.Registers[cAmbADE7868::kBIGAIN] = 77;
  // One parameter differs from what the locked chip holds, so the first pass finds one mismatch: 0
  // read where 77 (0x4D) was written. The driver then writes 0 to 0xE7E3 and programs the chip
  // again.
  cAmbADE7868 second(10, 0x38, p);
  EXPECT_EQ(LogCapture::Count("cAmbADE7868::VerifyRegisters: wrong value at bus:10, device:0x38, signal:0x0002"
                              "(reg:0x4382): readout 0x00000000 != 0x0000004D (expected)"),
            1)
      << LogCapture::Text();
  const auto w = Written(root_, 10, "W");
  EXPECT_NE(std::find(w.begin(), w.end(), "E7 E3 00"), w.end());
  int32_t v = 0;
  ASSERT_TRUE(second.ReadParameter(cAmbADE7868::kBIGAIN, &v));
  EXPECT_EQ(v, 77);
}

TEST_F(MeterChipTest, Ade7868Readings) {
  AmbAde7868Parameters p;
  p.SetDefaults();
  cAmbADE7868 chip(10, 0x38, p);
  double v = 0;
  Poke(10, 0xE607, {0x13, 0xFF});  // PERIOD 5119
  // 256000 / (5119 + 1) is exactly 50, so no tolerance is needed.
  ASSERT_TRUE(chip.GetFrequency(&v));
  EXPECT_DOUBLE_EQ(v, 50.0);
  ASSERT_TRUE(chip.GetPowerFactor(cAmbADE7868::kANGLE0, &v));
  EXPECT_DOUBLE_EQ(v, 1.0);
  Poke(10, 0x43C0, {0x00, 0x12, 0x4F, 0x80});  // 1200000
  Poke(10, 0x43C2, {0x00, 0x0D, 0xBB, 0xA0});  // 900000
  Poke(10, 0x43C4, {0x00, 0x0D, 0xBB, 0xA0});
  // Deviation from the mean in percent: the mean of 1200000, 900000 and 900000 is 1000000, which
  // gives +20, -10 and -10.
  const double expected[] = {20, -10, -10};
  for (int phase = 1; phase <= 3; ++phase) {
    ASSERT_TRUE(chip.GetCurrentImbalance(phase, &v));
    EXPECT_NEAR(v, expected[phase - 1], 1e-9) << phase;
  }
  EXPECT_FALSE(chip.GetCurrentImbalance(4, &v));
  Poke(10, 0xE401, {0, 0, 1, 0});
  int32_t e = 0;
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7868::kBWATTHR, &e));
  EXPECT_EQ(e, 256);
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7868::kBWATTHR, &e));
  EXPECT_EQ(e, 0);  // clear on read
}

TEST_F(MeterChipTest, Ade7868RetriesOneBusyRead) {
  AmbAde7868Parameters p;
  p.SetDefaults();
  cAmbADE7868 chip(10, 0x38, p);
  LogCapture log(0xFF);
  Poke(10, 0x43C1, {0x00, 0x00, 0x01, 0x00});
  // Error 11 is "try again". The driver answers a first one with a pause and a second attempt.
  ASSERT_TRUE(amb::sim::SetDeviceFault(10, 0x38, 11, 1));
  int32_t v = 0;
  ASSERT_TRUE(chip.ReadParameter(cAmbADE7868::kAVRMS, &v));
  EXPECT_EQ(v, 256);
  EXPECT_EQ(LogCapture::Count("cAmbADE7868::ReadParameter: recovered from bus error, with res=0"), 1);
  const auto log_lines = TransferLog(root_);
  ASSERT_GE(log_lines.size(), 2u);
  // The last two log entries are taken as the refused transfer and its repeat, so nothing else may
  // use the bus between the read and this look.
  const auto& retry = log_lines.back();
  const auto& busy = log_lines[log_lines.size() - 2];
  EXPECT_EQ(busy.written, "43 C1");
  EXPECT_EQ(busy.rc, -11);
  EXPECT_EQ(retry.written, "43 C1");
  EXPECT_EQ(retry.rc, 0);
  // The repeat comes after a pause of at least 50 ms, seen from the log's own times.
  EXPECT_GE(retry.ms - busy.ms, 50);

  // Two busy answers in a row fail the read.
  ASSERT_TRUE(amb::sim::SetDeviceFault(10, 0x38, 11, 2));
  EXPECT_FALSE(chip.ReadParameter(cAmbADE7868::kAVRMS, &v));
  EXPECT_EQ(LogCapture::Count("cAmbADE7868::ReadParameter: failed to read value bus:10 device:0x38 reg:17345(43c1), "
                              "res=-11"),
            1);
}

}  // namespace

#include "common/testsupport/ambc_process.h"
#include "controller/power/calibration_data.h"
#include "controller/power/ipdu_config.h"

namespace {

// The standard board as amb_simboard lays it out: the unit EEPROM carries the
// configuration and calibration records, and the meters sit where the
// drivers look for them.
TEST(StandardBoardMeters, RecordsAndChipsOfTheStandardBoard) {
  amb::sim::TempRoot root;
  std::ifstream in(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json");
  nlohmann::json board = nlohmann::json::parse(in);
  // Has to be set before the board is built, because the checks at the end read the transfer log.
  board["transfer_log"] = true;
  root.Write("/tmp/board.json", board.dump());
  // Error output is merged in so that a failed assertion shows what the tool complained about.
  const std::string out = amb::testsupport::CommandOutput(std::string(AMB_BINARY_DIR) + "/amb_simboard " +
                                                          root.path() + " " + root("/tmp/board.json") + " 2>&1");
  ASSERT_NE(out.find("Simulated board"), std::string::npos) << out;

  LogCapture log(0xFF);
  // The same configuration must come out of the unit EEPROM and out of the system file.
  for (bool system_file : {false, true}) {
    std::unique_ptr<cHpiIdrProvider> p;
    if (system_file)
      p = std::make_unique<cHpiIdrFileProvider>(root("/var/nvdata/system_fru_info"),
                                                ::open(root("/var/nvdata/system_fru_info").c_str(), O_RDONLY));
    else
      p = std::make_unique<cHpiIdrEepromProvider>(6, 0x50, 0x4000, 32768);
    AmbIpduConfig config(p.get());
    ASSERT_TRUE(config.IsLoaded()) << system_file;
    EXPECT_EQ(config.GetPhaseCount(), 3);
    EXPECT_EQ(config.GetBranchCount(), 3u);
    EXPECT_EQ(config.GetOutletCount(), 24u);
    ASSERT_EQ(config.OutletModules().size(), 3u);
    EXPECT_EQ(config.OutletModules().front().bus, 2);
  }
  cHpiIdrEepromProvider unit(6, 0x50, 0x4000, 32768);
  AmbIpdu7953CalibrationData cal7953(&unit);
  AmbIpdu7868CalibrationData cal7868(&unit);
  ASSERT_TRUE(cal7953.IsLoaded());
  ASSERT_TRUE(cal7868.IsLoaded());
  EXPECT_EQ(cal7953.EntryCount(), 6);
  AmbAde7953Parameters p7953, d7953;
  p7953.SetDefaults();
  d7953.SetDefaults();
  // Channel 5 is the last of the six entries; its gain and crystal values equal the driver's
  // defaults.
  ASSERT_TRUE(cal7953.GetChannelCalibration(p7953, 5));
  EXPECT_EQ(p7953.AVGAIN, d7953.AVGAIN);
  EXPECT_EQ(p7953.XTAL, d7953.XTAL);
  AmbAde7868Parameters p7868;
  p7868.SetDefaults();
  ASSERT_TRUE(cal7868.GetChannelCalibration(p7868, 0));
  EXPECT_EQ(p7868.WattThreshold, 0x0220A860u);

  cAmbADE7868 inlet(10, 0x38, p7868);
  double v = 0;
  ASSERT_TRUE(inlet.GetVoltageRms(cAmbADE7868::kAVRMS, &v));
  EXPECT_NEAR(v, 230.0, 0.1);
  ASSERT_TRUE(inlet.GetFrequency(&v));
  EXPECT_DOUBLE_EQ(v, 50.0);
  for (int bus = 20; bus <= 25; ++bus) {
    cAmbADE7953 chip(bus, 0x38, p7953);
    ASSERT_TRUE(chip.GetVoltageRms(&v)) << bus;
    EXPECT_NEAR(v, 230.0, 0.1);
    EXPECT_EQ(Written(root, bus, "W").front(), "00 FE 00 AD") << bus;
  }
  const auto w = Written(root, 10, "W");
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.front(), "43 80 00 00 00 00");
  EXPECT_EQ(LogCapture::Count("VerifyRegisters"), 0) << LogCapture::Text();
}

}  // namespace
