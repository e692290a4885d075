// The capability word read from the real controller's system IDR, with
// system FRU images that differ from the standard board's in one field of
// the iPDU configuration record each; and the panel-function flags read
// at each check. The word is process-wide: every case runs in a process of
// its own (as CTest runs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/amb_client.h"
#include "panel/data/capabilities.h"
#include "panel/tests/panel_fixture.h"
#include "sim/sim_board.h"
#include "sim/sim_fru_image.h"

namespace panel_test {
namespace {

using Records = std::vector<amb::sim::FruMultiRecord>;

nlohmann::json StandardBoard() {
  return nlohmann::json::parse(amb::testsupport::ReadFile(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json"));
}

// The standard board's system FRU image, as a description.
amb::sim::FruImagePlacement StandardSystemFru() {
  const nlohmann::json board = StandardBoard();
  amb::sim::FruImagePlacement placement;
  for (const nlohmann::json& device : board["i2c"]) {
    if (device.contains("fru") && device["fru"].value("system_file", false)) {
      std::string error;
      EXPECT_TRUE(amb::sim::ParseFruImageDescription(device["fru"], &placement, &error)) << error;
    }
  }
  return placement;
}

// Bytes of an OEM multirecord's data: manufacturer id (3), record id,
// version, then the record's own data.
constexpr size_t kRecordId = 3;
constexpr size_t kVersion = 4;
constexpr size_t kWord = 5 + 6;

// The iPDU configuration record among the records.
amb::sim::FruMultiRecord& ConfigRecord(Records& records) {
  for (amb::sim::FruMultiRecord& r : records)
    if (r.type == 0xC0 && r.data.at(kRecordId) == 0x40) return r;
  ADD_FAILURE() << "no iPDU configuration record";
  return records.front();
}

void SetWord(amb::sim::FruMultiRecord& r, uint16_t word) {
  r.data.at(kWord) = static_cast<uint8_t>(word);
  r.data.at(kWord + 1) = static_cast<uint8_t>(word >> 8);
}

// A configuration record of version 1 holding `data` (the word at 6-7 when
// it is long enough).
amb::sim::FruMultiRecord ExtraConfigRecord(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> payload(2 + data.size());
  payload[0] = 0x40;
  payload[1] = 1;
  std::copy(data.begin(), data.end(), payload.begin() + 2);
  return {0xC0, 2, amb::sim::FruOemRecordData(AMB_MANUFACTURER_ID, payload)};
}

struct CapabilityCase {
  const char* name;
  // Changes the standard image; null: no system IDR at all (no system FRU
  // file, and the EEPROMs the controller would read instead fail).
  std::function<void(Records&)> change;
  int loaded;                            // loadCapabilities' answer
  quint16 word;
  const char* logLine;                   // the line the load ends with
  std::vector<std::pair<quint32, bool>> masks;
};

const CapabilityCase kCases[] = {
    {"StandardBoard", [](Records&) {}, 0, 0x3F, "LCD flags = 63",
     {{0, true}, {0x30, true}, {0x10030, true}, {0x40, false}, {0x10040, false}, {0x10070, true}}},
    {"OtherWord", [](Records& r) { SetWord(ConfigRecord(r), 0x1234); }, 0, 0x1234, "LCD flags = 4660",
     {{0x1234, true}, {0x1235, false}, {0x10001, false}, {0x10005, true}}},
    {"Version2", [](Records& r) { ConfigRecord(r).data.at(kVersion) = 2; }, 0, 0, "LCD flags not found, setting to 0",
     {{0, true}, {0x30, false}, {0x10030, false}}},
    {"OtherRecordId", [](Records& r) { ConfigRecord(r).data.at(kRecordId) = 0x45; }, 0, 0,
     "LCD flags not found, setting to 0", {{0x10030, false}}},
    {"OtherMaker",
     [](Records& r) {
       amb::sim::FruMultiRecord& config = ConfigRecord(r);
       config.data.at(0) = static_cast<uint8_t>((AMB_MANUFACTURER_ID + 1) & 0xFF);
     },
     0, 0, "LCD flags not found, setting to 0", {{0x10030, false}}},
    {"FirstOfTwoRecordsCounts",
     [](Records& r) { r.insert(r.begin(), ExtraConfigRecord({0xA0, 0xA0, 0, 16, 0xE6, 0, 0x05, 0x00, 50})); }, 0, 0x05,
     "LCD flags = 5", {{0x10030, false}, {0x5, true}}},
    // Too short to hold the word: not the record, the walk goes on.
    {"ShortRecordIsPassedOver", [](Records& r) { r.insert(r.begin(), ExtraConfigRecord({0xA0, 0xA0, 0, 16, 0xE6, 0, 0x05})); },
     0, 0x3F, "LCD flags = 63", {{0x30, true}}},
    {"NoSystemFru", nullptr, -1, 0, "HPI[\"test\"]: saHpiIdrInfoGet(rid, iid, &idr_info) failed: -1011",
     {{0, true}, {0x10030, false}}},
};

void PrintTo(const CapabilityCase& c, std::ostream* out) { *out << c.name; }

class CapabilitiesTest : public PanelRoot, public ::testing::WithParamInterface<CapabilityCase> {
 protected:
  void TearDown() override {
    hpiDisconnect();
    ResetThreadSession("test");
    PanelRoot::TearDown();
  }
  // The controller on a system FRU file changed by `change` (none when null).
  void StartWithSystemFru(const std::function<void(Records&)>& change) {
    const std::string file = root_ + "/var/nvdata/system_fru_info";
    if (change) {
      amb::sim::FruImagePlacement placement = StandardSystemFru();
      change(placement.content.multirecords);
      std::vector<uint8_t> image;
      std::string error;
      ASSERT_TRUE(amb::sim::BuildFruImage(placement.content, &image, &error)) << error;
      Write("/var/nvdata/system_fru_info", std::string(image.begin(), image.end()));
    } else {
      nlohmann::json board = StandardBoard();
      for (nlohmann::json& device : board["i2c"])
        if (device.value("type", "") == "eeprom") device["fault"] = 5;
      std::string error;
      ASSERT_TRUE(amb::sim::BuildBoard(root_, board, &error)) << error;
      ASSERT_EQ(std::remove(file.c_str()), 0);
    }
    StartAmbc();
    ResetThreadSession("test");
    ASSERT_EQ(hpiConnect(), 0);
  }

  DebugLog log_;
};

TEST_P(CapabilitiesTest, WordFromTheIpduConfigurationRecord) {
  const CapabilityCase& c = GetParam();
  StartWithSystemFru(c.change);
  if (HasFatalFailure()) return;
  EXPECT_EQ(loadCapabilities(), c.loaded);
  EXPECT_EQ(getCapabilities(), c.word);
  const std::string log = log_.Text();
  EXPECT_GE(log.size(), std::string(c.logLine).size() + 1);
  EXPECT_EQ(log.substr(log.size() - std::string(c.logLine).size() - 1), std::string(c.logLine) + "\n") << log;
  for (const auto& [mask, passes] : c.masks) EXPECT_EQ(hasCapabilities(mask), passes) << std::hex << mask;
}

INSTANTIATE_TEST_SUITE_P(Fru, CapabilitiesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CapabilityCase>& info) { return info.param.name; });

using PanelFunctionTest = PanelBoard;

// The flags are read from the controller at every check; a failed read
// refuses.
TEST_F(PanelFunctionTest, FlagsAreReadAtEveryCheck) {
  ASSERT_EQ(hpiConnect(), 0);
  SaHpiUint32T flags = 99;
  EXPECT_EQ(getPanelFunctionFlags(flags), SA_OK);
  EXPECT_EQ(flags, 0u);
  EXPECT_FALSE(panelFunctionAllowed(PANEL_ALARM_ACKNOWLEDGE));
  ASSERT_EQ(ambHpiCurrentFENNICKFlagsSet(hpiSession()->sid, PANEL_ALARM_ACKNOWLEDGE), SA_OK);
  EXPECT_TRUE(panelFunctionAllowed(PANEL_ALARM_ACKNOWLEDGE));
  EXPECT_FALSE(panelFunctionAllowed(PANEL_OUTLET_SWITCHING));
  ASSERT_EQ(ambHpiCurrentFENNICKFlagsSet(hpiSession()->sid, PANEL_OUTLET_SWITCHING | PANEL_CONFIG_LOAD), SA_OK);
  EXPECT_TRUE(panelFunctionAllowed(PANEL_OUTLET_SWITCHING));
  EXPECT_TRUE(panelFunctionAllowed(PANEL_CONFIG_LOAD));
  EXPECT_FALSE(panelFunctionAllowed(PANEL_ALARM_ACKNOWLEDGE));
  hpiDisconnect();
  EXPECT_FALSE(panelFunctionAllowed(PANEL_OUTLET_SWITCHING));
}

}  // namespace
}  // namespace panel_test
