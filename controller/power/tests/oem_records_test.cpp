// The maker's OEM records read from FRU images: the iPDU configuration
// (0x40), the meter calibrations (0x41, 0x42) and the 1-Wire composite
// identification (0x44).
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "common/testsupport/test_env.h"
#include "controller/power/ade7953.h"
#include "controller/power/calibration_data.h"
#include "controller/power/ipdu_config.h"
#include "controller/power/oem_record.h"
#include "controller/power/onewire_composite_id.h"
#include "controller/power/tests/power_test_support.h"

namespace {

using amb::testsupport::LogCapture;
using powertest::Bytes;
using powertest::ImageProvider;
using powertest::OemImage;
using powertest::operator+;
using powertest::operator+=;

// Checks how OEM records in FRU images become configuration, calibration and identification
// objects, and how unusable ones are refused. A test puts the data bytes together by hand,
// OemImage wraps them with a type and a version, and ImageProvider serves the image to the class
// under test. The results are read through IsLoaded and the getters, the reason for a refusal from
// the captured log. Many cases turn on a single byte of length, so the sizes given to the helpers
// matter.
class OemRecordTest : public ::testing::Test {
 protected:
  amb::sim::TempRoot root_;
  LogCapture log_{0xFF};
};

// Eleven leading bytes, followed in a record by the branch count. Byte 3 is the 16 A, byte 4 the
// 230 V (0xE6) and byte 8 the 50 Hz (0x32) that the dump prints.
const Bytes kConfigHead = {0xA0, 0xA0, 0x00, 0x10, 0xE6, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00};

// Lays out head, branch count, branches, outlet count and outlets. With empty lists that is 11 + 1
// + 1 = 13 bytes, the shortest record that loads. The counts come from the list sizes and so agree
// with the data; a case that needs a false count changes it afterwards.
Bytes Config(const std::vector<Bytes>& branches, const std::vector<Bytes>& outlets) {
  Bytes d = kConfigHead;
  d.push_back(static_cast<uint8_t>(branches.size()));
  for (const auto& b : branches) d.insert(d.end(), b.begin(), b.end());
  d.push_back(static_cast<uint8_t>(outlets.size()));
  for (const auto& o : outlets) d.insert(d.end(), o.begin(), o.end());
  return d;
}

TEST_F(OemRecordTest, ReadOemRecordJoinsContinuedRecordsAndIgnoresOthers) {
  // A FRU record holds at most 255 data bytes, so 300 must be split and joined again. The counting
  // pattern would show a lost or swapped piece.
  Bytes long_data(300);
  for (size_t i = 0; i < long_data.size(); ++i) long_data[i] = static_cast<uint8_t>(i);
  auto p = ImageProvider(root_, OemImage(0x41, 1, long_data));
  std::vector<uint8_t> data;
  // Starts at a value that neither outcome gives, so that both the 1 and the later 0 are seen to
  // be written.
  uint8_t version = 9;
  ASSERT_TRUE(ReadOemRecord(p.get(), 0x41, data, version));
  EXPECT_EQ(data, long_data);
  EXPECT_EQ(version, 1);
  // A failed read also clears the caller's outputs: the 300 bytes and version 1 from the call
  // before must be gone.
  EXPECT_FALSE(ReadOemRecord(p.get(), 0x40, data, version));
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(version, 0);
  // 64 bytes of 0xFF look like an erased EEPROM, without a valid header.
  auto blank = ImageProvider(root_, Bytes(64, 0xFF));
  EXPECT_FALSE(ReadOemRecord(blank.get(), 0x41, data, version));
}

TEST_F(OemRecordTest, IpduConfigDumpsTheMinimalRecord) {
  Bytes d = Config({}, {});
  ASSERT_EQ(d.size(), 13u);
  auto p = ImageProvider(root_, OemImage(0x40, 1, d));
  AmbIpduConfig c(p.get());
  ASSERT_TRUE(c.IsLoaded());
  // A second load is refused even though the record is good, and the dump that follows still shows
  // the first one.
  EXPECT_FALSE(c.Load(p.get()));  // loaded once
  c.Dump();
  for (const char* line :
       {"  Phases: 3, Power on: GREEN\n", "  Nominal Voltage: 230V, Maximum Current: 16A, Nominal Frequency: 50Hz\n",
        "  Plug: 1, MuxCh: 0, Phases order: 1,2,3,\n",
        "  Metering: Yes, Relay control: No, Voltage Detection: Yes, Second Plug: No\n", "Inlet 2: ABSENT\n",
        "RCM_1: ABSENT\n", "Outlet modules (0):\n"})
    EXPECT_EQ(LogCapture::Count(line), 1) << line << LogCapture::Text();
  // Inlets count from 0, phases and plugs from 1. A plug that no inlet has gives -1.
  EXPECT_TRUE(c.HasInletPhase(0, 3));
  EXPECT_FALSE(c.HasInletPhase(1, 1));
  EXPECT_EQ(c.GetInletByPlug(1), 0);
  EXPECT_EQ(c.GetInletByPlug(2), -1);
}

TEST_F(OemRecordTest, IpduConfigLengthRules) {
  const Bytes branch = {1, 0x00, 0x00, 0x80, 16};
  // A record needs 11 + 1 + 5 * M + 1 + 4 * N bytes. Twelve bytes lack the outlet count, and so do
  // two branches in 22; with it they make 23 and load. One branch and one announced outlet need 22
  // bytes, so 18 are too few.
  struct Case {
    const char* name;
    Bytes data;
    bool loads;
    const char* message;
    size_t branches;
  } cases[] = {
      {"12 bytes", kConfigHead + Bytes{0}, false,
       "AmbIpduConfig::AmbIpduConfig: Wrong length, len=12\n", 0},
      {"M=2 in 22 bytes", [&] { Bytes d = kConfigHead; d.push_back(2); d += branch; d += branch; return d; }(), false,
       "AmbIpduConfig::AmbIpduConfig: Wrong length, M=2, len=22\n", 0},
      {"M=2, N=0 in 23 bytes", Config({branch, Bytes{2, 0x01, 0x20, 0x80, 16}}, {}), true, nullptr, 2},
      // The branch is added before the outlets turn out to be cut short:
      // the failed load must not keep it.
      {"M=1, N=1 in 18 bytes", [&] { Bytes d = Config({branch}, {}); d.back() = 1; return d; }(), false,
       "AmbIpduConfig::AmbIpduConfig: Wrong length, N=1, len=18\n", 0},
  };
  for (const auto& c : cases) {
    // Without this the counts would include messages from the cases before.
    LogCapture::Clear();
    auto p = ImageProvider(root_, OemImage(0x40, 1, c.data));
    AmbIpduConfig config;
    EXPECT_EQ(config.Load(p.get()), c.loads) << c.name;
    EXPECT_EQ(config.GetBranchCount(), c.branches) << c.name;
    EXPECT_EQ(config.GetOutletCount(), 0u) << c.name;
    EXPECT_TRUE(config.OutletModules().empty() || c.loads) << c.name;
    if (c.message) {
      EXPECT_EQ(LogCapture::Count(c.message, LOG_ERR), 1) << c.name << LogCapture::Text();
    }
  }
  // Another version is not ours to read: silently not loaded.
  LogCapture::Clear();
  auto p = ImageProvider(root_, OemImage(0x40, 2, Config({}, {})));
  AmbIpduConfig config;
  EXPECT_FALSE(config.Load(p.get()));
  EXPECT_EQ(LogCapture::Count("AmbIpduConfig"), 0);
}

TEST_F(OemRecordTest, IpduConfigSkipsEntriesOutOfRange) {
  // Outlets 0, 1, 65; branches 0, 1; then outlets on nine modules (bus 1 and
  // 2, module 0..7): the ninth is refused.
  // Outlets 0, 1 and 65 and branches 0 and 1, then outlets 11..18 on modules
  // (2, 0)..(2, 7): with (1, 0) of branch 1 the last one is a ninth module.
  std::vector<Bytes> outlets = {{0, 0x00, 1, 0xE1}, {1, 0x01, 1, 0xE1}, {65, 0x02, 1, 0xE1}};
  // The second byte packs the place: the top bit is set for bus 2, bits 4 to 6 hold the module and
  // the low bits the slot. m = 7 gives 0xF0, which is module (2, 7).
  for (int m = 0; m < 8; ++m) outlets.push_back({static_cast<uint8_t>(11 + m), static_cast<uint8_t>(0x80 | m << 4), 1, 0});
  auto p = ImageProvider(root_, OemImage(0x40, 1, Config({{0, 0x00, 0, 0x80, 16}, {1, 0x00, 0, 0xC0, 16}}, outlets)));
  AmbIpduConfig c;
  ASSERT_TRUE(c.Load(p.get()));
  EXPECT_EQ(c.GetBranchCount(), 1u);
  EXPECT_EQ(c.Branches()[0].number, 1);
  // Eleven outlets were given; 0 and 65 are out of range and 18 sits on the ninth module, which
  // leaves 8.
  ASSERT_EQ(c.GetOutletCount(), 8u);
  EXPECT_EQ(c.Outlets()[0].number, 1);
  EXPECT_EQ(c.OutletModules().size(), 8u);
  EXPECT_EQ(LogCapture::Count("AmbIpduConfig::Load: branch 0, entry skipped\n", LOG_ERR), 1);
  EXPECT_EQ(LogCapture::Count("AmbIpduConfig::Load: outlet 0 out of range, entry skipped\n", LOG_ERR), 1);
  EXPECT_EQ(LogCapture::Count("AmbIpduConfig::Load: outlet 65 out of range, entry skipped\n", LOG_ERR), 1);
  EXPECT_EQ(LogCapture::Count("AmbIpduConfig::Load: outlet module 2:7 exceeds 8 modules, entry skipped\n", LOG_ERR),
            1)
      << LogCapture::Text();
  int bus = 0, module = 0, slot = 0;
  ASSERT_TRUE(c.FindBranch(1, &bus, &module, &slot));
  EXPECT_EQ(bus, 1);
  // A skipped entry cannot be looked up either.
  EXPECT_FALSE(c.FindBranch(0, &bus, &module, &slot));
}

// Builds a record with scale values from offset 0, the crystal at 40, the entry size at 48, the
// entry count at 49 and entries from 50. The length is a separate argument so that it can disagree
// with the count: ten entries need 50 + 10 * 40 = 450 bytes.
Bytes Calibration7953(int count, size_t length) {
  Bytes d(length, 0);
  powertest::PutDouble(d, 0, 3.8792e-05);
  powertest::PutDouble(d, 40, 3.579545);
  d[48] = 40;
  d[49] = static_cast<uint8_t>(count);
  return d;
}

TEST_F(OemRecordTest, Calibration7953LengthsAndEntryLimit) {
  {
    // One byte short: 449 - 50 leaves 399 where 400 are announced. The whole record is refused,
    // including its nine complete entries.
    auto p = ImageProvider(root_, OemImage(0x41, 1, Calibration7953(10, 449)));
    AmbIpdu7953CalibrationData cal(p.get());
    EXPECT_FALSE(cal.IsLoaded());
    EXPECT_EQ(LogCapture::Count("AmbIpdu7953CalibrationData::Load: Wrong length, len=449, entries_len=399, "
                                "entry_size=40, entry_count=10\n"),
              1);
    AmbAde7953Parameters p1;
    p1.SetDefaults();
    EXPECT_FALSE(cal.GetChannelCalibration(p1, 0));
    // A failed lookup leaves the caller's defaults as they were.
    EXPECT_EQ(p1.VRMS_LSB, 3.8792e-05);
  }
  LogCapture::Clear();
  // The full length is accepted, but 8 of the 10 entries are kept, which makes channel 7 the last
  // valid one.
  auto p = ImageProvider(root_, OemImage(0x41, 1, Calibration7953(10, 450)));
  AmbIpdu7953CalibrationData cal(p.get());
  ASSERT_TRUE(cal.IsLoaded());
  EXPECT_EQ(LogCapture::Count("AmbIpdu7953CalibrationData::Load: Too many entries, only first 8 will be loaded\n",
                              LOG_WARNING),
            1);
  EXPECT_EQ(LogCapture::Count("AmbIpdu7953CalibrationData::Load: ok\n"), 1);
  cal.Dump();
  EXPECT_EQ(LogCapture::Count("  Channels: 8\n"), 1);
  AmbAde7953Parameters params;
  params.SetDefaults();
  EXPECT_TRUE(cal.GetChannelCalibration(params, 7));
  EXPECT_FALSE(cal.GetChannelCalibration(params, 8));
  EXPECT_FALSE(cal.GetChannelCalibration(params, -1));

  LogCapture::Clear();
  // 91 is 50 + 41, so the length agrees with the false entry size and only the size check itself
  // can refuse the record.
  Bytes wrong = Calibration7953(1, 91);
  wrong[48] = 41;
  auto pw = ImageProvider(root_, OemImage(0x41, 1, wrong));
  EXPECT_FALSE(AmbIpdu7953CalibrationData(pw.get()).IsLoaded());
  EXPECT_EQ(LogCapture::Count("AmbIpdu7953CalibrationData::Load: Wrong entry size 41, expected 40\n"), 1);
}

TEST_F(OemRecordTest, Calibration7953ProgramsTheChip) {
  powertest::BuildMeterBoard(root_);
  Bytes d = Calibration7953(1, 90);
  powertest::PutLE(d, 50, 0x00400100, 4);          // VGAIN
  // In the record the value is a 16-bit two's complement number, 0xFFFB for -5; on the bus it must
  // appear in sign-and-magnitude form as 0x0205.
  powertest::PutLE(d, 50 + 36, 0xFFFB, 2);         // PHCALA -5
  auto p = ImageProvider(root_, OemImage(0x41, 1, d));
  AmbIpdu7953CalibrationData cal(p.get());
  AmbAde7953Parameters params;
  params.SetDefaults();
  ASSERT_TRUE(cal.GetChannelCalibration(params, 0));
  EXPECT_EQ(params.PHCALA, -5);
  EXPECT_EQ(params.AIGAIN, 0);  // from the record
  EXPECT_EQ(params.AVARGAIN, 0x400000);  // kept: the record has no value for it
  cAmbADE7953 chip(20, 0x38, params);
  const auto w = powertest::Written(root_, 20, "W");
  // The record's single VGAIN has to reach two registers, 0x381 and 0x38D.
  for (const char* bytes : {"01 08 02 05", "03 81 00 40 01 00", "03 8D 00 40 01 00"})
    EXPECT_NE(std::find(w.begin(), w.end(), bytes), w.end()) << bytes;
}

// Compares field by field. Exact equality suits the doubles because both sides are filled by the
// same SetDefaults, without arithmetic in between.
bool SameParameters(const AmbAde7868Parameters& a, const AmbAde7868Parameters& b) {
  return a.VRMS_LSB == b.VRMS_LSB && a.IRMS_LSB == b.IRMS_LSB && a.kWh_LSB == b.kWh_LSB && a.kW_LSB == b.kW_LSB &&
         a.kVA_LSB == b.kVA_LSB && a.XTAL == b.XTAL && a.WattThreshold == b.WattThreshold &&
         std::equal(std::begin(a.Registers), std::end(a.Registers), std::begin(b.Registers)) &&
         a.APHCAL == b.APHCAL && a.BPHCAL == b.BPHCAL && a.CPHCAL == b.CPHCAL;
}

TEST_F(OemRecordTest, Calibration7868SingleEntryLeavesChannelOneOnDefaults) {
  // 130 bytes are 56 before the entries plus one entry of 74: the threshold is at 48, the entry
  // size at 54, the count at 55 and the first gain at 56.
  Bytes d(130, 0);
  powertest::PutDouble(d, 0, 9e-05);
  powertest::PutLE(d, 48, 0x01020304, 4);
  d[54] = 74;
  d[55] = 1;
  powertest::PutLE(d, 56, 7, 4);  // AVGAIN
  auto p = ImageProvider(root_, OemImage(0x42, 1, d));
  AmbIpdu7868CalibrationData cal(p.get());
  ASSERT_TRUE(cal.IsLoaded());
  AmbAde7868Parameters params, defaults;
  params.SetDefaults();
  defaults.SetDefaults();
  // A channel beyond the record's entries must report failure and change nothing, so that a caller
  // can go on with its defaults.
  EXPECT_FALSE(cal.GetChannelCalibration(params, 1));
  EXPECT_TRUE(SameParameters(params, defaults));
  ASSERT_TRUE(cal.GetChannelCalibration(params, 0));
  EXPECT_EQ(params.Registers[cAmbADE7868::kAVGAIN], 7);
  EXPECT_EQ(params.WattThreshold, 0x01020304u);
  EXPECT_EQ(params.VRMS_LSB, 9e-05);

  LogCapture::Clear();
  // Dropping the last byte cuts the only entry short, which refuses the record.
  auto shortp = ImageProvider(root_, OemImage(0x42, 1, Bytes(d.begin(), d.end() - 1)));
  EXPECT_FALSE(AmbIpdu7868CalibrationData(shortp.get()).IsLoaded());
  EXPECT_EQ(LogCapture::Count("AmbIpdu7868CalibrationData::Load: Wrong length, len=129\n"), 1);
}

TEST_F(OemRecordTest, OneWireCompositeIdentification) {
  const Bytes id0 = {0x29, 1, 2, 3, 4, 5, 6, 0x70};
  const Bytes id1 = {0x29, 9, 8, 7, 6, 5, 4, 0x71};
  // Version 2 starts with the number of direction entries, here 2, each a device index and a
  // direction byte; the device ids follow. 1 + 2 * 2 + 2 * 8 = 21 bytes.
  Bytes v2 = {0x02, 0x01, 0x0F, 0x01, 0xF0};
  v2 += id0;
  v2 += id1;
  ASSERT_EQ(v2.size(), 21u);
  auto p = ImageProvider(root_, OemImage(0x44, 2, v2));
  Amb1WireCompositeDeviceIdentificationData rec(p.get());
  ASSERT_TRUE(rec.IsLoaded());
  EXPECT_EQ(rec.m_DeviceCount, 2);
  uint32_t dir = 0;
  ASSERT_TRUE(rec.GetIODirection(&dir, id1.data()));
  // Both entries belong to device 1. Its first byte, 0x0F, becomes the low byte and its second,
  // 0xF0, the next: 0xF00F.
  EXPECT_EQ(dir, 0xF00Fu);
  EXPECT_EQ(LogCapture::Count("Amb1WireCompositeDeviceIdentificationData::GetIODirection: GPIO idx=1, dir=0000F00F"),
            1);
  EXPECT_FALSE(rec.GetIODirection(&dir, id0.data()));  // no direction entry

  // Version 1 is nothing but ids of 8 bytes, so 24 bytes are three devices and there are no
  // directions to find.
  Bytes v1 = id0 + id1 + id0;
  auto p1 = ImageProvider(root_, OemImage(0x44, 1, v1));
  Amb1WireCompositeDeviceIdentificationData rec1(p1.get());
  ASSERT_TRUE(rec1.IsLoaded());
  EXPECT_EQ(rec1.m_DeviceCount, 3);
  uint8_t id[8];
  EXPECT_TRUE(rec1.GetDeviceId(id, 2));
  EXPECT_FALSE(rec1.GetDeviceId(id, 3));
  EXPECT_FALSE(rec1.GetIODirection(&dir, id0.data()));
  // The log was not cleared in this test, so the count covers both refused lookups and allows the
  // message for one of them.
  EXPECT_EQ(LogCapture::Count("GetIODirection: device hasn't been found!"), 1);

  auto p3 = ImageProvider(root_, OemImage(0x44, 3, v1));
  EXPECT_FALSE(Amb1WireCompositeDeviceIdentificationData(p3.get()).IsLoaded());
  EXPECT_EQ(LogCapture::Count("Amb1WireCompositeDeviceIdentificationData::Load: Unsupported version record (0x3)\n"),
            1);

  // Two devices have the indexes 0 and 1, so 2 is the first invalid one and refuses the whole
  // record.
  Bytes bad_index = {0x01, 0x02, 0x0F};
  bad_index += id0 + id1;
  auto pb = ImageProvider(root_, OemImage(0x44, 2, bad_index));
  EXPECT_FALSE(Amb1WireCompositeDeviceIdentificationData(pb.get()).IsLoaded());
  EXPECT_EQ(LogCapture::Count("Amb1WireCompositeDeviceIdentificationData::Load: Wrong GPIO device index 2\n"), 1);
}

}  // namespace
