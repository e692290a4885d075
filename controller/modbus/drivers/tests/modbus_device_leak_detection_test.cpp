// The PELIX leak-detection module on an ASCII slave behind a pty: probe by
// interface settings, identity by version, the status-word sensors, the
// leak location and its zones from the ranges files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/modbus/drivers/modbus_device_leak_detection.h"
#include "controller/modbus/drivers/tests/ascii_image_peer.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fixture.h"

namespace {

using modbustest::LogCount;

// Offset that marks an address as an input register. The tests add the module's own register
// number to it.
constexpr uint32_t kInput = AMB_MODBUS_INPUT_REGISTER;

// Runs the real subsystem against an ASCII slave at address 5. Most tests change the slave's
// registers or the ranges files, add the module again as resource 0 and then look at its sensors.
class Pelix : public ::testing::Test {
 protected:
  // Registers 0 to 4 are the values of the cyclic update: status word, leak location, resistance,
  // current and circuit length. Registers 9 and 10 hold version and part number, which are read
  // for the identity.
  void SetUp() override {
    for (uint32_t r = 0; r <= 10; ++r) peer_.Set(kInput + r, 0);
    peer_.Set(kInput + 1, 0xF000);  // no leak
    peer_.Set(kInput + 2, 1200);
    peer_.Set(kInput + 3, 150);
    peer_.Set(kInput + 4, 1280);
    peer_.Set(kInput + 9, 3012);
    peer_.Set(kInput + 10, 4711);
    // The link must be in place before Init is given this path.
    root_.Link("/dev/ttymxc1", peer_.Device());
    // Reads on demand: no update thread.
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1:3", "19200:E:8:1", "9600:N:8:1:ascii", nullptr, map_, false));
  }
  // The flag keeps this from removing a device that was never added, or whose probe returned
  // nothing.
  void TearDown() override {
    if (added_) modbus_.RemoveDevice(0);
  }
  // Probes interface 2, address 5 and adds the module as resource 0.
  std::shared_ptr<cAmbModbusDevice> Add(bool explicitRequest = false, uint32_t interfaceIndex = 2) {
    // Removes the earlier module first, so the new one gets resource number 0 again, which the
    // other helpers rely on. The flag is cleared before the probe, so a refused probe leaves
    // nothing to remove.
    if (added_) modbus_.RemoveDevice(0);
    added_ = false;
    bool timedOut = true;
    auto device = cAmbModbusDeviceLeakDetection::Probe(&modbus_, interfaceIndex, 5, explicitRequest, timedOut);
    EXPECT_FALSE(timedOut);
    if (device == nullptr) return nullptr;
    EXPECT_TRUE(modbus_.AddDevice(device, cAmbLocalSubsystem::kAnyIndex));
    EXPECT_EQ(device->ResourceId, 0u);
    added_ = true;
    return device;
  }
  // Reads the tag through the HPI call rather than from the device object, so it is the tag a
  // client would see.
  std::string Tag() {
    SaHpiRptEntryT rpt{};
    EXPECT_EQ(modbus_.saHpiRptEntryGetByResourceId(0, 0, &rpt), SA_OK);
    return HpiTextBufferString(rpt.ResourceTag);
  }
  std::string Field(SaHpiIdrFieldTypeT type) {
    SaHpiIdrFieldT field{};
    SaHpiEntryIdT next = 0;
    if (modbus_.saHpiIdrFieldGet(0, 0, 0, 0, type, SAHPI_FIRST_ENTRY, &next, &field) != SA_OK) return "<none>";
    return HpiTextBufferString(field.Field);
  }
  // The sensor numbers of resource 0 in list order.
  std::vector<uint32_t> SensorNumbers(const cAmbModbusDevice& device) {
    std::vector<uint32_t> numbers;
    for (const auto& s : device.Signals) numbers.push_back(s->Number);
    return numbers;
  }
  // The driver's reading and event state of sensor `number`.
  SaHpiEventStateT State(SaHpiSensorNumT number, SaHpiSensorReadingT* reading = nullptr) {
    // The signal is looked up and used under one lock, so it cannot be removed in between.
    std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
    auto signal = modbus_.FindSensorSignal(0, number);
    // ASSERT macros need a void function, so a missing sensor is recorded as a failure and a value
    // returned that matches none of the expected states.
    if (signal == nullptr) {
      ADD_FAILURE() << "no sensor " << number;
      return 0xFFFF;
    }
    SaHpiSensorReadingT r{};
    // Preset to a value the tests do not expect, so a state the driver leaves unset is noticed.
    SaHpiEventStateT state = 0xFFFF;
    EXPECT_EQ(signal->GetSensorReading(&r, &state), SA_OK) << number;
    if (reading != nullptr) *reading = r;
    return state;
  }
  // The reading as the API hands it out (offset and resolution applied).
  SaHpiSensorReadingT ApiReading(SaHpiSensorNumT number) {
    SaHpiSensorReadingT r{};
    SaHpiEventStateT state = 0;
    EXPECT_EQ(modbus_.saHpiSensorReadingGet(0, 0, number, &r, &state), SA_OK) << number;
    return r;
  }
  std::string SensorName(SaHpiSensorNumT number) {
    std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
    auto s = modbus_.FindSensorSignal(0, number);
    return s ? s->Name() : "<none>";
  }
  // Replaces an existing file. The temporary stream is closed at the end of its statement, so the
  // text is complete on disk before the next probe reads it.
  void WriteRanges(const std::string& name, const std::string& text) {
    const std::string dir = root_.path() + "/mnt/var/config";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name) << text;
  }
  // Removing a file that does not exist is no error here.
  void RemoveRanges(const std::string& name) { std::filesystem::remove(root_.path() + "/mnt/var/config/" + name); }

  modbustest::ModbusRoot root_;
  modbustest::AsciiImagePeer peer_{5};
  cAmbModbusDeviceMapConfig map_;
  cAmbModbusSubsystem modbus_;
  bool added_ = false;
};

TEST_F(Pelix, FoundOnlyAtNineThousandSixHundredAsciiAndNamedByItsVersion) {
  // Interface 1 runs at 19200 baud: a generic probe does not even ask.
  bool timedOut = true;
  EXPECT_EQ(cAmbModbusDeviceLeakDetection::Probe(&modbus_, 1, 5, false, timedOut), nullptr);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(peer_.Seen().empty());

  struct Case {
    uint16_t version;
    const char* tag;
    const char* productVersion;
    int major, minor;
  };
  // The version is split at the thousands: 3012 gives 3 and 12. For 2999 the minor part 999 is cut
  // to 8 bits, 999 - 3 * 256 = 231, while the inventory text keeps 2.999. 2999 and 3000 lie on
  // either side of the change of product name.
  for (const Case& c : {Case{3012, "PELIX-1A(2)/2:5", "3.012", 3, 12}, Case{2999, "PELIX-1/2:5", "2.999", 2, 231},
                        Case{3000, "PELIX-1A(2)/2:5", "3.000", 3, 0}}) {
    // The version is read while the device is built, so each case adds the module anew.
    peer_.Set(kInput + 9, c.version);
    auto device = Add();
    ASSERT_NE(device, nullptr) << c.version;
    EXPECT_EQ(Tag(), c.tag);
    EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, c.major) << c.version;
    EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, c.minor) << c.version << " (999 wraps in 8 bits)";
    EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION), c.productVersion);
    // The product name is the part of the tag before the slash.
    EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME), std::string(c.tag).substr(0, std::string(c.tag).find('/')));
  }
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_MANUFACTURER), "Lurabel");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PART_NUMBER), "4711");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_ASSET_TAG), "2:5");
  SaHpiRptEntryT rpt{};
  ASSERT_EQ(modbus_.saHpiRptEntryGetByResourceId(0, 0, &rpt), SA_OK);
  EXPECT_EQ(rpt.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(rpt.ResourceEntity.Entry[0].EntityType, SAHPI_ENT_EXTERNAL_ENVIRONMENT);
  EXPECT_EQ(rpt.ResourceEntity.Entry[0].EntityLocation, 2u * 256 + 5);
  // Every exchange went out as a well-formed ASCII frame for slave 5.
  for (const std::string& line : peer_.Seen()) EXPECT_EQ(line.substr(0, 3), ":05") << line;
}

// A failed version read does not reject the module. The version stays 0, which lies below 3000 and
// so gives the older product name, and neither sensors nor inventory are created.
TEST_F(Pelix, UnreadableVersionLeavesVersionZeroAndNoSignals) {
  peer_.Refuse(kInput + 9);  // the slave answers "illegal data address"
  auto device = Add();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(LogCount("cAmbModbusDeviceLeakDetection::cAmbModbusDeviceLeakDetection: Failed to read version register"),
            1);
  EXPECT_EQ(LogCount("PELIX version: 0"), 1);
  EXPECT_EQ(Tag(), "PELIX-1/2:5");
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 0);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, 0);
  EXPECT_TRUE(device->Signals.empty());
  EXPECT_EQ(device->Inventory, nullptr);
}

TEST_F(Pelix, StatusWordSensorsAndTheLeakLocation) {
  auto device = Add();
  ASSERT_NE(device, nullptr);
  // Number 9 belongs to the zone sensor and stays free without a ranges file; the resistance
  // sensor keeps number 10 either way.
  EXPECT_EQ(SensorNumbers(*device), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10})) << "no ranges file";
  const char* names[] = {"Leak",   "Contamination",     "Leak Location", "Cable Break", "Fault",
                         "Circuit Length", "Detection Current", "Status"};
  for (uint32_t n = 1; n <= 8; ++n) EXPECT_EQ(SensorName(n), names[n - 1]);
  EXPECT_EQ(SensorName(10), "Detection Resistance");

  // One status word with the event states expected for sensors 1, 2, 4 and 5, where 0x1 is the
  // normal state and 0x2 the reported condition.
  struct Case {
    uint16_t status;
    SaHpiEventStateT leak, contamination, cableBreak, fault;
  };
  const Case cases[] = {
      {0x0000, 0x1, 0x1, 0x1, 0x1},
      {0x0003, 0x2, 0x1, 0x1, 0x1},  // contamination is not reported beside a leak
      {0x0002, 0x1, 0x2, 0x1, 0x1},
      {0x0004, 0x1, 0x1, 0x2, 0x2},
      {0x0040, 0x1, 0x1, 0x1, 0x2},  // bit 6: a fault without a cable break
  };
  for (const Case& c : cases) {
    peer_.Set(kInput + 0, c.status);
    // Sensors return the values of the last update, so each new register value needs an update
    // before it is checked.
    ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
    EXPECT_EQ(State(1), c.leak) << c.status;
    EXPECT_EQ(State(2), c.contamination) << c.status;
    EXPECT_EQ(State(4), c.cableBreak) << c.status;
    EXPECT_EQ(State(5), c.fault) << c.status;
  }
  // The update reads registers 0 to 4 in one request.
  peer_.ClearSeen();
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  // Slave 05, function 04, start 0000, count 0005. The check byte is the two's complement of the
  // sum: 5 + 4 + 5 = 14 = 0x0E, which gives 0xF2.
  EXPECT_EQ(peer_.Seen(), std::vector<std::string>{":050400000005F2\r\n"});

  SaHpiSensorReadingT reading{};
  // A count is about 0.078 m, so 1280 gives 100.03 m. The current register counts hundredths: 1234
  // is 12.34.
  peer_.Set(kInput + 1, 1280);
  peer_.Set(kInput + 3, 1234);
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  reading = ApiReading(3);
  ASSERT_TRUE(reading.IsSupported);
  EXPECT_NEAR(reading.Value.SensorFloat64, 100.03, 1e-9);
  reading = ApiReading(7);
  EXPECT_NEAR(reading.Value.SensorFloat64, 12.34, 1e-9) << "milliamperes";
  // The list has no gap before number 9, so index 6 is sensor 7, the detection current.
  EXPECT_EQ(device->Signals[6]->Extended.Field3, -3);
  State(10, &reading);
  EXPECT_EQ(reading.Value.SensorUint64, 1200u);
  // These values all have the top bit set, which marks that there is no leak. The location then
  // has no reading and no event state, rather than a large distance.
  for (uint16_t noLeak : {0x8000, 0xEE48, 0xFFFF}) {
    peer_.Set(kInput + 1, noLeak);
    ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
    EXPECT_EQ(State(3, &reading), 0) << noLeak;
    EXPECT_FALSE(reading.IsSupported) << noLeak;
  }
}

TEST_F(Pelix, LocationRangeFromTheModulesOwnFileOrTheCommonOne) {
  // Two zones that meet at 10 m. Their position in the file gives the state bit: A is bit 0, B is
  // bit 1.
  const std::string zones = R"({"SensorType":330,"Ranges":[{"Min":0,"Max":10,"Name":"A"},{"Min":10,"Max":20,"Name":"B"}]})";
  // The module's own file carries interface and address in its name, here 2 and 5.
  WriteRanges("pelix-ranges-2-5.cfg", zones);
  peer_.Set(kInput + 1, 192);  // 15.005 m
  auto device = Add();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(SensorNumbers(*device), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(SensorName(9), "Location Range");
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
    auto range = modbus_.FindSensorSignal(0, 9);
    EXPECT_EQ(range->SensorRec().Type, 330u);
    EXPECT_EQ(range->SensorRec().Category, SAHPI_EC_SENSOR_SPECIFIC);
    // One event bit per zone, so two zones give 0x3.
    EXPECT_EQ(range->SensorRec().Events, 0x3);
    EXPECT_EQ(range->AssertEventMask, 0x3);
  }
  SaHpiSensorReadingT reading{};
  // 15.005 m lies in B, so bit 1 is set. The reading is the distance from the start of the zone:
  // 15.005 - 10 = 5.005.
  EXPECT_EQ(State(9, &reading), 0x0002);
  ASSERT_TRUE(reading.IsSupported);
  EXPECT_NEAR(reading.Value.SensorFloat64, 5.005, 0.001) << "metres into zone B";
  reading = ApiReading(9);
  ASSERT_TRUE(reading.IsSupported);
  EXPECT_NEAR(reading.Value.SensorFloat64, 5.0, 1e-9) << "to the reading step of 0.01";
  // Without the event state the driver gives no reading.
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
    // Preset to true, so the false below must come from the driver.
    reading.IsSupported = SAHPI_TRUE;
    EXPECT_EQ(modbus_.FindSensorSignal(0, 9)->GetSensorReading(&reading, nullptr), SA_OK);
    EXPECT_FALSE(reading.IsSupported);
  }
  peer_.Set(kInput + 1, 128);  // 10.003 m: zone B; 127 = 9.925 m: zone A
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  EXPECT_EQ(State(9), 0x0002);
  // One count less falls back across the border at 10 m into zone A.
  peer_.Set(kInput + 1, 127);
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  EXPECT_EQ(State(9), 0x0001);
  peer_.Set(kInput + 1, 300);  // 23.4 m: in no zone
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  // A valid location outside the zones looks the same as no leak at this sensor: no state and no
  // reading.
  EXPECT_EQ(State(9, &reading), 0);
  EXPECT_FALSE(reading.IsSupported);
  peer_.Set(kInput + 1, 0x9000);  // no leak
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  EXPECT_EQ(State(9, &reading), 0);
  EXPECT_FALSE(reading.IsSupported);

  uint32_t type = 330;
  std::string name;
  std::vector<std::string> states;
  // Loading the file also registers its sensor type, with the zone names as the state names.
  ASSERT_EQ(AmbSensorUserTypeList().GetSensorUserType(&type, &name, &states, nullptr, nullptr), SA_OK);
  EXPECT_EQ(name, "Leak Detection Range");
  EXPECT_EQ(states, (std::vector<std::string>{"A", "B"}));

  // The common file serves a module without its own.
  RemoveRanges("pelix-ranges-2-5.cfg");
  WriteRanges("pelix-ranges.cfg", zones);
  // The ranges are loaded when the device is built, so the changed files take effect with a new
  // one.
  device = Add();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(SensorName(9), "Location Range");

  // Nineteen zones: 15.005 m lies in the first and in the 17th, and the
  // first in the file takes it; the 19th zone has no state bit left but
  // still measures the distance into it.
  nlohmann::json many = {{"SensorType", 331}, {"Ranges", nlohmann::json::array()}};
  // Overlaps zone "15", which the loop below adds as the 17th. Both hold 15.005 m, so the result
  // shows which one is chosen.
  many["Ranges"].push_back({{"Min", 15}, {"Max", 15.1}, {"Name", "first"}});
  for (int i = 0; i < 18; ++i) many["Ranges"].push_back({{"Min", i}, {"Max", i + 1}, {"Name", std::to_string(i)}});
  WriteRanges("pelix-ranges.cfg", many.dump());
  peer_.Set(kInput + 1, 192);
  device = Add();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(State(9, &reading), 0x0001) << "15.005 m: the first zone that holds it";
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
    // The event mask has 16 bits, so it is full although the file has nineteen zones.
    EXPECT_EQ(modbus_.FindSensorSignal(0, 9)->SensorRec().Events, 0xFFFF);
  }
  peer_.Set(kInput + 1, 224);  // 17.505 m: zone "17", the 19th in the file
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  // No state bit, yet the reading is supported: 17.505 m is 0.505 m into the zone that starts at
  // 17.
  EXPECT_EQ(State(9, &reading), 0);
  ASSERT_TRUE(reading.IsSupported);
  EXPECT_NEAR(reading.Value.SensorFloat64, 0.5055, 0.0001);
}

// A rejected file costs the module its zone sensor and nothing else: it is still added, and sensor
// 10 keeps its number.
TEST_F(Pelix, RejectedRangesFilesAndTheStartupsOwnTypes) {
  struct Case {
    const char* text;
    const char* message;
  };
  // In order: text that breaks off, a type outside the accepted numbers, a missing type that
  // counts as 0, no zone list, a zone limit that is not a number, and a top level that is not an
  // object.
  const Case cases[] = {
      {R"({"SensorType":330,"Ranges":[)", "Exception reading PELIX data from"},
      {R"({"SensorType":100,"Ranges":[]})", "cAmbModbusDeviceLeakDetection::LoadRanges: incorrect sensor type: 100"},
      {R"({"Ranges":[]})", "cAmbModbusDeviceLeakDetection::LoadRanges: incorrect sensor type: 0"},
      {R"({"SensorType":330})", "cannot find Ranges array in the JSON data"},
      {R"({"SensorType":330,"Ranges":[{"Min":"low"}]})", "Exception caught in cAmbModbusDeviceLeakDetection::LoadRanges"},
      {R"([1,2])", "Exception caught in cAmbModbusDeviceLeakDetection::LoadRanges"},
  };
  for (const Case& c : cases) {
    WriteRanges("pelix-ranges-2-5.cfg", c.text);
    // The log is not cleared between the cases and two of them share a message, so the count is
    // compared with the one before.
    const int before = LogCount(c.message);
    auto device = Add();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(LogCount(c.message), before + 1) << c.text;
    EXPECT_EQ(SensorName(9), "<none>") << c.text;
    EXPECT_EQ(SensorName(10), "Detection Resistance") << c.text;
  }

  // A file that names a type of the start-up's keeps that type's name and
  // states; the sensor still carries the type.
  AmbSensorUserTypeList().AddPredefinedSensorType(322, "QHV Errors 1", std::vector<SaHpiSeverityT>(15, SAHPI_MAJOR));
  WriteRanges("pelix-ranges-2-5.cfg", R"({"SensorType":322,"Ranges":[{"Min":0,"Max":10,"Name":"A"}]})");
  auto device = Add();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(LogCount("sensor type 322 is the controller's own, not registered"), 1);
  uint32_t type = 322;
  std::string name;
  std::vector<std::string> states;
  ASSERT_EQ(AmbSensorUserTypeList().GetSensorUserType(&type, &name, &states, nullptr, nullptr), SA_OK);
  EXPECT_EQ(name, "QHV Errors 1");
  EXPECT_EQ(states.size(), 15u);
  std::lock_guard<amb::cAmbRecursiveLock> lock(modbus_.Lock());
  EXPECT_EQ(modbus_.FindSensorSignal(0, 9)->SensorRec().Type, 322u);
}

// The ranges file is read under the device and bus locks: what is not a
// plain file of its own is refused at once and the common file used.
TEST_F(Pelix, RangesFileThatIsNoPlainFileIsRefusedWithoutWaiting) {
  const std::string dir = root_.path() + "/mnt/var/config/";
  // The common file is valid, so sensor 9 must appear in each case although the module's own file
  // is refused.
  WriteRanges("pelix-ranges.cfg", R"({"SensorType":330,"Ranges":[{"Min":0,"Max":10,"Name":"A"}]})");
  // The target of the link is readable JSON, so the refusal has to come from the link itself and
  // not from its content.
  WriteRanges("elsewhere.cfg", R"({"SensorType":331,"Ranges":[]})");
  // The reason is the text expected at the end of the log message; the function creates the
  // matching obstacle at the given path.
  struct Case {
    const char* reason;
    std::function<void(const std::string&)> make;
  };
  // The oversized file is 65536 blanks and an empty object. That is still valid JSON, so its size
  // alone is the reason.
  const Case cases[] = {
      {"not a regular file", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a symbolic link", [&](const std::string& path) { std::filesystem::create_symlink(dir + "elsewhere.cfg", path); }},
      {"too large", [](const std::string& path) { std::ofstream(path) << std::string(1 << 16, ' ') << "{}"; }},
  };
  for (const Case& c : cases) {
    const std::string own = dir + "pelix-ranges-2-5.cfg";
    // Needed before each case, because a FIFO or a link cannot be created over an existing path.
    // Removing a link leaves its target alone.
    std::filesystem::remove(own);
    c.make(own);
    // Runs in a thread of its own, because opening a FIFO for reading can block until a writer
    // appears. The test can then report the wait instead of hanging with it.
    auto added = std::async(std::launch::async, [this] { return Add(); });
    if (added.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.reason << ": the probe waits on the file";
      close(open(own.c_str(), O_WRONLY | O_NONBLOCK));  // lets a reader of the FIFO go on
    }
    // Waits for the thread to finish, so the log and the sensors are checked after the module has
    // been added.
    ASSERT_NE(added.get(), nullptr) << c.reason;
    // The message names path and reason, so the count is separate for each case without clearing
    // the log.
    EXPECT_EQ(LogCount("Exception reading PELIX data from " + own + ": " + c.reason), 1) << c.reason;
    EXPECT_EQ(SensorName(9), "Location Range") << c.reason << ": the common file";
  }
}

// Calls the loader without a device or a bus. The table keeps all eighteen zones; the limit of 16
// state bits does not shorten it.
TEST(PelixRanges, MoreThanSixteenZonesAndAnEmptyList) {
  LeakRangeTable table;
  // A fractional type is cut, not rounded: 331.9 becomes 331.
  nlohmann::json many = {{"SensorType", 331.9}, {"Ranges", nlohmann::json::array()}};
  for (int i = 0; i < 18; ++i) many["Ranges"].push_back({{"Min", i}, {"Max", i + 1}, {"Name", std::to_string(i)}});
  ASSERT_TRUE(cAmbModbusDeviceLeakDetection::LoadRanges(table, many));
  EXPECT_EQ(table.SensorType, 331) << "the integer part";
  EXPECT_EQ(table.Ranges.size(), 18u);
  EXPECT_DOUBLE_EQ(table.Ranges[17].Max, 18);
  // Reuses the filled table: a load replaces the earlier zones instead of adding to them, and an
  // empty list is valid.
  ASSERT_TRUE(cAmbModbusDeviceLeakDetection::LoadRanges(table, {{"SensorType", 400}, {"Ranges", nlohmann::json::array()}}));
  EXPECT_TRUE(table.Ranges.empty());
  // A type that does not fit is refused with a false return rather than being cut to some other
  // number.
  EXPECT_FALSE(cAmbModbusDeviceLeakDetection::LoadRanges(table, {{"SensorType", 1e12}, {"Ranges", nlohmann::json::array()}}))
      << "a type beyond 32 bits";
}

}  // namespace
