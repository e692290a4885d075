// Discovery and the remembered-device map over the in-memory bus: the scan
// order, discovery requests and their refusals, resource ids and the
// operations on remembered devices.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/core/device/local_signal.h"
#include "controller/modbus/drivers/modbus_device_krn30.h"
#include "controller/modbus/drivers/modbus_device_omron.h"
#include "controller/modbus/drivers/modbus_device_tolvane.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using amb::testsupport::LogCapture;
using modbustest::FakeBus;

// Tests how the subsystem turns a request text or a scan into probes, gives found devices resource
// ids and keeps them in the device map. SetUp registers three drivers, DiscoverAt sends a text of
// the form interface:address:driver, and ProbeLines recovers the order of the probes from the log.
// A device's key is interface * 256 + address, so 2:5 is 517. The map belongs to the global
// g_AmbConfig, so it is emptied before and after each test.
SaHpiTextBufferT Text(const std::string& text) {
  SaHpiTextBufferT t{};
  AmbSetTextBuffer(t, text);
  return t;
}

// The probe lines of the log, in order.
std::vector<std::string> ProbeLines() {
  std::vector<std::string> lines;
  std::istringstream in(LogCapture::Text());
  for (std::string line; std::getline(in, line);) {
    // The search text includes "if=", which skips other messages of the same function; the shorter
    // prefix in the next line keeps "if=" in the result.
    const size_t at = line.find("cAmbModbusSubsystem::ProbeAddress: if=");
    if (at != std::string::npos) lines.push_back(line.substr(at + strlen("cAmbModbusSubsystem::ProbeAddress: ")));
  }
  return lines;
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // A configuration folder of its own: the remembered devices are saved.
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    // Saving the map later writes modbus_device_map.cfg into this folder, where a test reads it
    // back.
    g_AmbConfig.Load(root_("/var/nvdata/config"));
    g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
    // The drivers of this folder in their table order.
    bus_.RegisterDriver("QHV30", &cAmbModbusDeviceKRN30::Probe, 0);
    bus_.RegisterDriver("Omron", &cAmbModbusDeviceOmron::Probe, 0);
    bus_.RegisterDriver("Tolvane", &cAmbModbusDeviceTolvane::Probe, 0);
  }
  void TearDown() override { g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig(); }
  SaErrorT DiscoverAt(const std::string& request) {
    const SaHpiTextBufferT text = Text(request);
    return bus_.DiscoverAt(&text);
  }
  std::string StoredMap() {
    AmbJson j;
    to_json(j, g_AmbConfig.ModbusDeviceMap);
    return j.dump();
  }
  // The fake bus ignores interface and address, so these input registers answer at whichever
  // address a test probes.
  void TolvaneRegisters() {
    const uint16_t id[] = {256, 2, 5, 1, 2019, 7, 14, 1, 2, 0, 0};
    for (uint32_t i = 0; i < 11; ++i) bus_.Registers[AMB_MODBUS_INPUT_REGISTER | i] = id[i];
  }

  amb::testsupport::TempRoot root_{"modbusdiscovery"};
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
};

TEST_F(Discovery, FullScanProbesRememberedKeysFirstThenAddresses1To16OnInterfaces3To1) {
  bus_.AlwaysFail = ETIMEDOUT;
  for (bool remembered : {false, true}) {
    cAmbModbusDeviceMapConfig map;
    // The key 517 stands for 2:5; the value 0 is the resource id.
    if (remembered) map.Devices[517] = 0;
    bus_.RestoreRememberedDevices(map);
    LogCapture::Clear();
    bus_.Take();
    bus_.ProbeAllAddresses(false);

    std::vector<std::string> expected;
    if (remembered) expected.push_back("if=2, address=5");
    for (int a = 1; a <= 16; ++a) {
      // The address is the outer loop, so the scan starts 3:1, 2:1, 1:1, 3:2.
      for (int i = 3; i >= 1; --i) {
        // An address already probed as remembered is not probed again, so both rounds expect 48
        // probes: 16 * 3, or 1 + 47.
        if (!(remembered && i == 2 && a == 5)) expected.push_back("if=" + std::to_string(i) + ", address=" + std::to_string(a));
      }
    }
    EXPECT_EQ(ProbeLines(), expected) << remembered;
    EXPECT_EQ(LogCapture::Count("ProbeAllAddresses: started, probe_only_known_addresses=false"), 1);
    EXPECT_EQ(LogCapture::Count("ProbeAllAddresses: completed"), 1);
    // Silence ends the driver loop: one read per address.
    EXPECT_EQ(bus_.Take().size(), expected.size());
  }
}

TEST_F(Discovery, RequestsNamedUnnamedAndRefused) {
  TolvaneRegisters();
  ASSERT_EQ(DiscoverAt("2:5:Tolvane"), SA_OK);
  EXPECT_EQ(LogCapture::Count("cAmbModbusSubsystem::Discover: using iface=2, address=5, driver=Tolvane"), 1);
  // The stored key joins the number, the driver and the device name, and its value is the resource
  // id. This dump is compact, with no space after the colon.
  EXPECT_NE(StoredMap().find("\"517:Tolvane-Tolvane WRD-20/2:5\":0"), std::string::npos) << StoredMap();
  ASSERT_EQ(DiscoverAt("2:5:Tolvane"), SA_OK);
  EXPECT_EQ(LogCapture::Count("DiscoverAt: device exists at 2:5, no need to probe"), 1);

  struct Case {
    const char* request;
    SaErrorT result;
    const char* log;
  };
  // INVALID_PARAMS means the text gives no usable address, as with 99999999999, which does not fit
  // 32 bits. NOT_PRESENT means the text was understood but its driver, interface or description
  // name leads to no device.
  const Case cases[] = {
      {"3:Tolvane", SA_ERR_HPI_INVALID_PARAMS, "error in format: using iface=3, driver=Tolvane"},
      {"3:0", SA_ERR_HPI_INVALID_PARAMS, "modbus address==0 when parsing 3:0"},
      {"x", SA_ERR_HPI_INVALID_PARAMS, "cannot parse address: x"},
      {"", SA_ERR_HPI_INVALID_PARAMS, "cannot parse address: "},
      {"99999999999:1", SA_ERR_HPI_INVALID_PARAMS, "cannot parse address: 99999999999:1"},
      {"2:300:Tolvane", SA_ERR_HPI_INVALID_PARAMS, "cannot parse address: 2:300:Tolvane"},
      {"5:1", SA_ERR_HPI_INVALID_PARAMS, "cannot parse address: 5:1"},
      {"2:6:Nosuch", SA_ERR_HPI_NOT_PRESENT, "ProbeAddress: if=2, address=6, driver=Nosuch"},
      {"8:1:Omron", SA_ERR_HPI_NOT_PRESENT, "Discover: using iface=8, address=1, driver=Omron"},
      {"2:6:../x.json", SA_ERR_HPI_NOT_PRESENT, "refused description name \"../x.json\""},
      {"2:6:a/b.json", SA_ERR_HPI_NOT_PRESENT, "refused description name \"a/b.json\""},
      {"2:6:.json", SA_ERR_HPI_NOT_PRESENT, "refused description name \".json\""},
  };
  for (const Case& c : cases) {
    // The log is cleared for each case because the message expected for the empty request is also
    // the beginning of other cases' messages.
    LogCapture::Clear();
    bus_.Take();
    EXPECT_EQ(DiscoverAt(c.request), c.result) << c.request;
    EXPECT_EQ(LogCapture::Count(c.log), 1) << c.request << "\n" << LogCapture::Text();
    // Each of these requests must fail before anything is sent on the bus.
    EXPECT_TRUE(bus_.Take().empty()) << c.request;
    EXPECT_EQ(LogCapture::Count("ProbeJSONDevice"), 0) << c.request;
  }
  const SaHpiTextBufferT* none = nullptr;
  EXPECT_EQ(bus_.DiscoverAt(none), SA_ERR_HPI_INVALID_PARAMS);

  // The text is its DataLength bytes: what follows them is not read.
  SaHpiTextBufferT text = Text("2:7:TolvaneXYZ");
  // "2:7:Tolvane" is 11 characters, so XYZ lies beyond the text.
  text.DataLength = 11;
  EXPECT_EQ(bus_.DiscoverAt(&text), SA_OK);
  // The line end in the search text shows that nothing follows the driver name.
  EXPECT_EQ(LogCapture::Count("using iface=2, address=7, driver=Tolvane\n"), 1) << LogCapture::Text();
}

TEST_F(Discovery, StoredDescriptionNamesThatAreNotBareFileNamesAreNeverProbed) {
  cAmbModbusDeviceMapConfig map;
  // Loading accepts these names; they are refused only when the remembered devices are probed. The
  // keys 517 and 518 are 2:5 and 2:6.
  ASSERT_TRUE(map.Load(AmbJson::parse(R"({"517:../x.json-X": 0, "518:/etc/y.json-Y": 1})")));
  bus_.RestoreRememberedDevices(map);
  bus_.ProbeAllAddresses(true);
  EXPECT_EQ(LogCapture::Count("refused description name \"../x.json\""), 1) << LogCapture::Text();
  EXPECT_EQ(LogCapture::Count("refused description name \"/etc/y.json\""), 1);
  EXPECT_EQ(LogCapture::Count("ProbeJSONDevice"), 0);
  // A refused name does not fall back to trying the registered drivers, which would read from the
  // bus.
  EXPECT_TRUE(bus_.Take().empty());
}

TEST_F(Discovery, ResourceIdsDriverNamesAndForgetting) {
  TolvaneRegisters();
  // Found by trying every driver: Omron takes any answer of 0x2000.
  ASSERT_TRUE(bus_.ProbeAddress(3, 6));
  ASSERT_EQ(DiscoverAt("2:5:Tolvane"), SA_OK);

  SaHpiTextBufferT name{};
  // Starts at 9 so that the 0 expected below must have been written by the call. The device found
  // by trying drivers reports 0, the one requested by driver name reports 1.
  SaHpiUint8T remembered = 9;
  ASSERT_EQ(bus_.ambHpiPersistentResourceDriverNameGet(0, 0, &name, &remembered), SA_OK);
  EXPECT_EQ(HpiTextBufferString(name), "Omron");
  EXPECT_EQ(remembered, 0);
  ASSERT_EQ(bus_.ambHpiPersistentResourceDriverNameGet(0, 1, &name, &remembered), SA_OK);
  EXPECT_EQ(HpiTextBufferString(name), "Tolvane");
  EXPECT_EQ(remembered, 1);
  EXPECT_EQ(bus_.ambHpiPersistentResourceDriverNameGet(0, 7, &name, &remembered), SA_ERR_HPI_NOT_PRESENT);

  // Listed in key order: 517 (id 1) before 774 (id 0).
  SaHpiUint32T next = 0, id = 0;
  // The second argument is a position in the list, not a resource id. The call returns the next
  // position, or 0xFFFFFFFF after the last entry.
  ASSERT_EQ(bus_.ambHpiPersistentResourcesGet(0, 0, &next, &id, &name), SA_OK);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(HpiTextBufferString(name), "Tolvane WRD-20/2:5");
  EXPECT_EQ(next, 1u);
  ASSERT_EQ(bus_.ambHpiPersistentResourcesGet(0, 1, &next, &id, &name), SA_OK);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(next, 0xFFFFFFFFu);
  EXPECT_EQ(bus_.ambHpiPersistentResourcesGet(0, 2, &next, &id, &name), SA_ERR_HPI_NOT_PRESENT);

  // A present device is removed first; then its entry is gone with it and
  // the next new device takes the free id.
  EXPECT_EQ(bus_.ambHpiPersistentResourceDelete(0, 0), SA_ERR_HPI_INVALID_STATE);
  EXPECT_EQ(bus_.ambHpiPersistentResourceDelete(0, 5), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(bus_.ambHpiResourceRemove(0, 0), SA_OK);
  EXPECT_EQ(bus_.FindDevice(0), nullptr);
  EXPECT_EQ(bus_.RememberedIds(), (std::map<uint32_t, uint32_t>{{517, 1}}));
  EXPECT_EQ(bus_.ambHpiResourceRemove(0, 0), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(DiscoverAt("1:9:Tolvane"), SA_OK);
  // 1:9 has the key 256 + 9 = 265 and takes id 0, while 517 keeps id 1.
  EXPECT_EQ(bus_.RememberedIds(), (std::map<uint32_t, uint32_t>{{265, 0}, {517, 1}}));

  // A remembered device that is absent is forgotten, with its stored map entry.
  bus_.RemoveDevice(1);
  ASSERT_EQ(bus_.ambHpiPersistentResourceDelete(0, 1), SA_OK);
  EXPECT_EQ(StoredMap().find("517"), std::string::npos) << StoredMap();
  const std::string saved = root_.Read("/var/nvdata/config/modbus_device_map.cfg");
  EXPECT_EQ(saved.find("517"), std::string::npos) << saved;
  // The file is written with a space after the colon, unlike the compact text from StoredMap.
  EXPECT_NE(saved.find("\"265:Tolvane-Tolvane WRD-20/1:9\": 0"), std::string::npos) << saved;
}

TEST_F(Discovery, DriverListFollowsTheTable) {
  SaHpiTextBufferT name{};
  SaHpiUint32T next = 0;
  const char* names[] = {"QHV30", "Omron", "Tolvane"};
  for (SaHpiUint32T i = 0; i < 3; ++i) {
    ASSERT_EQ(bus_.SupportedDriverListGet(i, &next, &name), SA_OK);
    EXPECT_EQ(HpiTextBufferString(name), names[i]);
    // As in the device list, each call returns the next index, and 0xFFFFFFFF marks the last
    // driver; index 3 is already past the end.
    EXPECT_EQ(next, i < 2 ? i + 1 : 0xFFFFFFFFu);
  }
  EXPECT_EQ(bus_.SupportedDriverListGet(3, &next, &name), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(bus_.SupportedDriverListGet(0, &next, nullptr), SA_ERR_HPI_INVALID_PARAMS);
}

}  // namespace
