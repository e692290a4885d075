// JSON-described devices through the subsystem's named probe: the driver
// parses a description of the configuration directory for one address,
// probes it and builds the device, over the in-memory bus (exact requests,
// chosen failures).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/modbus/drivers/modbus_device_json.h"
#include "controller/modbus/drivers/modbus_json_driver.h"
#include "controller/modbus/json/tests/modbus_dev_description.h"
#include "controller/modbus/json/tests/modbus_inventory_text.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::DevDescription;
using modbustest::FakeBus;
using modbustest::Find;
using modbustest::InventoryAreas;
using modbustest::Request;
using nlohmann::json;

// Fixture for probing devices described in JSON. A test writes a description into the
// configuration directory under a temporary root with Describe, then has the bus probe it by name
// through Probe. What follows is checked on the device, on the requests the bus recorded and on
// the captured log. Take hands over the recorded requests, so tests call it before a step to look
// at that step's traffic alone. known_ remembers the devices already returned, which is how Probe
// tells a new one from an old one.
class JsonDevice : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so neither the driver nor a parsed description
  // carries over from one test to another.
  void SetUp() override { bus_.SetJsonDriver(std::make_shared<cAmbModbusJsonDriver>(&bus_)); }
  void Describe(const std::string& name, const json& description) {
    root_.Write("/var/nvdata/config/" + name, description.dump());
  }
  // The named probe at interface 8, address 1; the device it added, or null.
  std::shared_ptr<cAmbModbusDevice> Probe(const std::string& name) {
    // A refused probe returns null without a test failure, because several tests expect it. A
    // probe that succeeds but leaves no new device is reported as a failure below.
    if (!bus_.ProbeJSONDevice(8, 1, name)) return nullptr;
    // The search covers ids 0 to 15; a test that needed higher ids would have to widen it.
    for (uint32_t id = 0; id < 16; ++id) {
      auto device = std::dynamic_pointer_cast<cAmbModbusDevice>(bus_.FindDevice(id));
      // insert reports true for a pointer not seen before. Devices are told apart by address, so a
      // test that removes one should keep its shared_ptr: a freed address could be reused and the
      // new device taken for the old.
      if (device != nullptr && known_.insert(device.get()).second) return device;
    }
    ADD_FAILURE() << "no new device";
    return nullptr;
  }
  // Looks at id 0 alone, which is enough while no device has been added in the test.
  bool NoDevice() { return bus_.FindDevice(0) == nullptr; }

  // Members are built from the top down and destroyed in reverse, so the temporary root and the
  // log capture are there for the whole life of the bus.
  amb::testsupport::TempRoot root_{"modbusjsondev"};
  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
  // Raw pointers, used for identity and not dereferenced.
  std::set<cAmbModbusDevice*> known_;
};

// The plain path from start to end: probe, resource entry, both signals, inventory, then one
// reading.
TEST_F(JsonDevice, DescribedDeviceIsProbedAtHoldingZeroAndBuiltFromTheDescription) {
  Describe("dev.json", DevDescription());
  auto device = Probe("dev.json");
  ASSERT_NE(device, nullptr);
  // The request is function 3, read holding registers, at register 0 for one register: the probe
  // used when the description has no ResourceProbe.
  EXPECT_EQ(bus_.Take().front(), (Request{3, 0, 1, {}})) << "probe register";
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusSubsystem::ProbeJSONDevice: dev.json, probe OK"), 1);
  EXPECT_EQ(device->DriverName, "dev.json");
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Dev/8:1");
  EXPECT_EQ(device->RptEntry.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityType, 2u);
  // 2049 is 8 * 256 + 1, made from interface 8 and address 1.
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityLocation, 2049u);
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[1].EntityType, SAHPI_ENT_ROOT);

  auto sensor = std::dynamic_pointer_cast<cAmbModbusSensorSignal>(Find(*device, SAHPI_SENSOR_RDR, 1));
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(sensor->Name(), "T");
  // A bare number in the description means a holding register, whose table part is 0, so the id
  // equals the number.
  EXPECT_EQ(sensor->RegisterId, 5u);
  auto control = std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(*device, SAHPI_CTRL_RDR, 1));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Name(), "P");
  // DigitalPulseOn ends up as an ordinary digital control that can be written but not read back.
  EXPECT_EQ(control->CtrlRec().Type, SAHPI_CTRL_TYPE_DIGITAL);
  EXPECT_EQ(control->CtrlRec().WriteOnly, SAHPI_TRUE);
  EXPECT_EQ(control->RegisterId, AMB_MODBUS_BIT + 3);

  EXPECT_EQ(modbustest::InventoryText(device->Inventory),
            (InventoryAreas{{SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                             {{SAHPI_IDR_FIELDTYPE_FILE_ID, "/var/nvdata/config/dev.json"},
                              {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "8:1"}}}}));

  // The sensor reads holding register 5 of the device.
  bus_.Registers[5] = 215;
  // The description gives neither Multiplier nor Bias, so the raw 215 comes back unscaled.
  SaHpiSensorReadingT reading{};
  ASSERT_EQ(sensor->GetSensorReading(&reading, nullptr), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 215);
}

// Three settings of ResourceProbe are tried: absent, -1 and a named register. The first two run
// while the bus times out on every request.
TEST_F(JsonDevice, ProbeRegisterDecidesOnASilentAddress) {
  bus_.AlwaysFail = ETIMEDOUT;
  json description = DevDescription();
  Describe("dev.json", description);
  EXPECT_EQ(Probe("dev.json"), nullptr);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusSubsystem::ProbeJSONDevice failed for dev.json"), 1);
  EXPECT_TRUE(NoDevice());

  // -1 switches the probe read off, so the device is accepted although the bus still fails.
  description["ResourceProbe"] = -1;
  Describe("silent.json", description);
  // Drops the requests of the failed probe, so that the empty check below speaks for the second
  // one alone.
  bus_.Take();
  auto device = Probe("silent.json");
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(bus_.Take().empty()) << "accepted without a read";

  // Any answer accepts, 0 included; the probe register may be named.
  bus_.AlwaysFail = 0;
  // Type Input makes the probe use function 4, read input registers, here at register 7. The fake
  // register was not set, so the answer accepted is 0.
  description["ResourceProbe"] = json{{"Type", "Input"}, {"Value", 7}};
  Describe("input.json", description);
  bus_.Take();
  ASSERT_NE(Probe("input.json"), nullptr);
  EXPECT_EQ(bus_.Take().front(), (Request{4, 7, 1, {}}));
}

// Every name tried here must fail before anything reaches the bus. The files themselves hold valid
// descriptions, so the refusal comes from where or what they are and not from their content.
TEST_F(JsonDevice, DescriptionIsReadOnlyFromTheConfigurationDirectoryWithoutFollowingLinks) {
  const std::string outside = root_.path() + "/elsewhere/dev.json";
  root_.Write("/elsewhere/dev.json", DevDescription().dump());
  // A directory whose name looks like a description, to show that existing under the right name is
  // not enough.
  std::filesystem::create_directories(root_("/var/nvdata/config/dir.json"));
  std::filesystem::create_symlink(outside, root_("/var/nvdata/config/link.json"));
  // A good description, one byte beyond the limit.
  const std::string good = DevDescription().dump();
  // Trailing spaces are legal in JSON, so this text would still parse. The padding brings it to
  // exactly kMaxDescriptionBytes + 1, which leaves the size as the one reason to refuse it.
  root_.Write("/var/nvdata/config/big.json",
              good + std::string(static_cast<size_t>(cAmbModbusJsonDriver::kMaxDescriptionBytes) + 1 - good.size(), ' '));
  // A link, a directory, a path that climbs out, a missing file, an empty name and an oversized
  // file.
  for (const char* name : {"link.json", "dir.json", "../../../elsewhere/dev.json", "missing.json", "", "big.json"}) {
    EXPECT_FALSE(bus_.ProbeJSONDevice(8, 1, name)) << name;
  }
  EXPECT_TRUE(NoDevice());
  EXPECT_TRUE(bus_.Take().empty()) << "nothing probed";
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "cAmbModbusSubsystem::ParseJSONFile: link.json: error: Cannot open file /var/nvdata/config/link.json: "
                "a symbolic link"),
            1);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("ParseJSONFile: dir.json: error: Cannot open file"), 1);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("ParseJSONFile: missing.json: error: Cannot open file"), 1);
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "ParseJSONFile: big.json: error: Cannot open file /var/nvdata/config/big.json: too large"),
            1);

  // A driver reads nothing outside the directory either, whatever it is given.
  cAmbModbusJsonDriver driver(&bus_);
  // The driver is called directly here, without the subsystem in front of it. The first path lies
  // outside the directory; the second starts with the directory's own path and climbs out through
  // \"..\".
  AmbJsonMessages errors, warnings;
  EXPECT_FALSE(driver.ParseFile(outside, errors, warnings));
  EXPECT_FALSE(driver.ParseFile("/var/nvdata/config/../../../elsewhere/dev.json", errors, warnings));
}

// A bad sensor comes before a control whose range needs a register read. The messages must all be
// logged, and the read must not happen once an error is known.
TEST_F(JsonDevice, FailedParseReportsEveryMessageAndStopsReadingTheDevice) {
  json description = DevDescription();
  description["Extra"] = 1;  // a warning
  // Nonsense matches no row of AmbJsonSensorKindTable, so CheckSensorKeys rejects this sensor with
  // \"invalid type\".
  description["Sensors"].push_back({{"Name", "Bad"}, {"Type", "Nonsense"}, {"SensorType", "Temperature"}, {"Register", 1}});
  // Reg_9 as a minimum would have to be read from the device, which makes this control the probe
  // for stray bus traffic.
  description["Controls"].push_back({{"Name", "A"}, {"ControlType", "Analog"}, {"Register", 2},
                                     {"Range", {{"Min", "Reg_9"}, {"Max", 10}}}});
  Describe("bad.json", description);
  EXPECT_EQ(Probe("bad.json"), nullptr);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusSubsystem::ParseJSONFile: bad.json: error: "), 2)
      << amb::testsupport::LogCapture::Text();
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "cAmbModbusSubsystem::ParseJSONFile: bad.json: warning: Resource \"Dev\": unknown (possibly wrong) key: "
                "\"Extra\""),
            1);
  // An empty list also shows that the probe register was not read: parsing fails before the device
  // is probed.
  EXPECT_TRUE(bus_.Take().empty()) << "the expression after the error reached the bus";
}

// Three declared sensor types with three outcomes: 322 already belongs to the controller and stays
// unchanged, 330 is added, and 500 is not added although its sensor still carries the id.
TEST_F(JsonDevice, SensorTypesOfTheControllerStayAsTheyAre) {
  cAmbSensorUserTypeList& types = AmbSensorUserTypeList();
  // 322 is also the value AmbJsonSensorTypeTable gives QHVErrors1. The 15 states set here differ
  // from the single state the description declares, so an overwrite would show.
  ASSERT_EQ(types.AddPredefinedSensorType(322, "QHV Errors 1", std::vector<SaHpiSeverityT>(15, SAHPI_MAJOR)), SA_OK);
  json description = DevDescription();
  // State A of type 330 has no Severity, which exercises the default; B names one.
  description["SensorTypes"] = json::parse(R"([{"Name":"X","Id":322,"States":[{"Name":"A"}]},
                                               {"Name":"Y","Id":330,"States":[{"Name":"A"},{"Name":"B","Severity":"Critical"}]},
                                               {"Name":"Z","Id":500,"States":[{"Name":"A"}]}])");
  // Binary sensors have no default event category, so both records must state one. X and Z are not
  // in the built-in table; BuildSensor gets them from the parser.
  description["Sensors"] = json::parse(R"([{"Name":"E","Type":"Binary","SensorType":"X","EventCategory":"Generic","Register":1},
                                           {"Name":"Z","Type":"Binary","SensorType":"Z","EventCategory":"Generic","Register":2}])");
  Describe("types.json", description);
  auto device = Probe("types.json");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 1)->SensorRec().Type, 322u) << "the sensor keeps the id";
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 2)->SensorRec().Type, 500u);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("sensor type 322 (X) is the controller's own, not registered"), 1);

  // id is taken by value because the call receives its address and may write to it; the following
  // id it reports is not needed and is dropped.
  auto lookup = [&](uint32_t id, std::string* name, std::vector<std::string>* states,
                    std::vector<SaHpiSeverityT>* severities) {
    uint32_t next = 0;
    return types.GetSensorUserType(&id, name, states, severities, &next);
  };
  std::string name;
  std::vector<std::string> states;
  std::vector<SaHpiSeverityT> severities;
  ASSERT_EQ(lookup(322, &name, &states, &severities), SA_OK);
  EXPECT_EQ(name, "QHV Errors 1");
  EXPECT_EQ(states.size(), 15u);
  ASSERT_EQ(lookup(330, &name, &states, &severities), SA_OK);
  EXPECT_EQ(name, "Y");
  EXPECT_EQ(states, (std::vector<std::string>{"A", "B"}));
  // A state without a Severity is registered as Informational.
  EXPECT_EQ(severities, (std::vector<SaHpiSeverityT>{SAHPI_INFORMATIONAL, SAHPI_CRITICAL}));
  EXPECT_NE(lookup(500, &name, &states, &severities), SA_OK);
}

// One description with several signal kinds, so that each record can be matched with the signal
// class and the fields it produces. Signals are found by number, which follows the order of the
// records within Sensors and within Controls.
TEST_F(JsonDevice, SignalKindsControlsAndInventoryAreasComeFromTheRecords) {
  // ResourceProbe is -1, so the device is accepted without a read and the test does not depend on
  // the bus answering.
  const json description = json::parse(R"({
    "ResourceName": "Rich", "ResourceFirmwareVersion": {"Major": 258, "Minor": 7}, "ResourceProbe": -1,
    "Sensors": [
      {"Name":"Sum","Type":"Regular","SensorType":"Temperature","Expression":"Reg_3+SignedInput_4","Resolution":0.5,
       "EntityPath":[{"Type":"CoolingDevice","Instance":4},{"Type":"Fan","Instance":2}]},
      {"Name":"Biased","Type":"Regular","SensorType":"Temperature","Register":6,"Multiplier":0.1,"Bias":-2},
      {"Name":"Long","Type":"LongWord","SensorType":"Current","Register":8,"ReverseHalfwords":true},
      {"Name":"Range","Type":"Range","SensorType":"Temperature","EventCategory":"Generic","RegisterStart":10,"RegisterEnd":12}],
    "Controls": [
      {"Name":"D3","ControlType":"Discrete","Register":20,"States":["a","b","c"],"Range":{"Min":-5,"Max":10}},
      {"Name":"D0","ControlType":"Discrete","Register":21,"AutomaticMode":true},
      {"Name":"Bits","ControlType":"Analog","Register":22,"StartBit":3,"BitCount":4,"Range":{"Min":0,"Max":15},
       "OutputType":"Oem","Units1":"Kpa","Percentage":true,"BaseUnitsModifier":-3},
      {"Name":"Wide","ControlType":"Analog","Register":24,"LongWord":true,"ReverseHalfwords":true,"Range":{"Min":0,"Max":1000}}],
    "Inventory": {"BoardInformation": {"Manufacturer":"M","SerialNumber":"S1"}, "ProductInformation": {"ProductName":"P","ProductVersion":"1.0"}}})");
  Describe("rich.json", description);
  auto device = Probe("rich.json");
  ASSERT_NE(device, nullptr);
  // 258 is 0x102, so the low byte is 2.
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 2) << "low 8 bits";
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, 7);

  // The expression sensor reads the two registers resolution found.
  auto sum = std::dynamic_pointer_cast<cAmbModbusExpressionSensorSignal>(Find(*device, SAHPI_SENSOR_RDR, 1));
  ASSERT_NE(sum, nullptr);
  // Reg_3 is holding register 3, and SignedInput_4 is input register 4 with its table part added.
  EXPECT_EQ(sum->Registers, (std::vector<uint32_t>{3, AMB_MODBUS_INPUT_REGISTER + 4}));
  EXPECT_EQ(sum->Rdr.Entity.Entry[0].EntityType, SAHPI_ENT_COOLING_DEVICE) << "file order";
  EXPECT_EQ(sum->Rdr.Entity.Entry[0].EntityLocation, 4u);
  EXPECT_EQ(sum->Rdr.Entity.Entry[1].EntityType, SAHPI_ENT_FAN);
  EXPECT_EQ(sum->Rdr.Entity.Entry[2].EntityType, 2u) << "then the device's own path";
  EXPECT_EQ(sum->Rdr.Entity.Entry[2].EntityLocation, 2049u);
  // The readings are stored in the signal directly, in place of a polling cycle, so the expression
  // has values to work on.
  sum->SetRegReading(3, 10);
  sum->SetRegReading(AMB_MODBUS_INPUT_REGISTER + 4, 0xFFFE);  // -2
  SaHpiSensorReadingT reading{};
  ASSERT_EQ(sum->GetSensorReading(&reading, nullptr), SA_OK);
  ASSERT_TRUE(reading.IsSupported);
  // 10 + (-2) = 8. The Resolution of 0.5 is not multiplied into the reading, and the result is an
  // integer.
  EXPECT_EQ(reading.Value.SensorInt64, 8);

  auto biased = std::dynamic_pointer_cast<cAmbModbusSensorSignal>(Find(*device, SAHPI_SENSOR_RDR, 2));
  ASSERT_NE(biased, nullptr);
  EXPECT_DOUBLE_EQ(biased->Bias, -2);
  auto wide = std::dynamic_pointer_cast<cAmbModbusLongWordSensorSignal>(Find(*device, SAHPI_SENSOR_RDR, 3));
  ASSERT_NE(wide, nullptr);
  // ReverseHalfwords in the description arrives as LowWordFirst, for sensors as well as for long
  // word controls.
  EXPECT_TRUE(wide->LowWordFirst);
  auto range = std::dynamic_pointer_cast<cAmbModbusRangeSensorSignal>(Find(*device, SAHPI_SENSOR_RDR, 4));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->LastRegister, 12u);

  // What differs between the two discrete controls: signal number, expected maximum, number of
  // state names and default mode.
  struct DiscreteCase {
    uint32_t number;
    uint32_t max;
    size_t states;
    SaHpiCtrlModeT mode;
  };
  // D3 has three states, so its maximum is 3 - 1 = 2 and not the 10 of its Range. D0 has neither
  // states nor a range and ends at 0; its AutomaticMode selects the automatic default mode.
  for (const DiscreteCase& c : {DiscreteCase{1, 2, 3, SAHPI_CTRL_MODE_MANUAL}, DiscreteCase{2, 0, 0, SAHPI_CTRL_MODE_AUTO}}) {
    auto control = std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(*device, SAHPI_CTRL_RDR, c.number));
    ASSERT_NE(control, nullptr) << c.number;
    EXPECT_DOUBLE_EQ(control->Minimum, 0) << "a negative minimum becomes 0";
    EXPECT_DOUBLE_EQ(control->Maximum, c.max) << c.number;
    EXPECT_EQ(control->StateNames.size(), c.states);
    EXPECT_EQ(control->CtrlRec().DefaultMode.Mode, c.mode);
  }
  auto bits = std::dynamic_pointer_cast<cAmbModbusBitmaskControlSignal>(Find(*device, SAHPI_CTRL_RDR, 3));
  ASSERT_NE(bits, nullptr);
  // Four bits from bit 3 hold 0 to 15, which is the range the record gives.
  EXPECT_EQ(bits->FirstBit, 3u);
  EXPECT_EQ(bits->BitCount, 4u);
  // The low byte 0x0A is Oem, value 10 in the output type table, and the next byte 0x0E is kPa,
  // value 14. The record writes \"Kpa\", which the lookup accepts because it ignores case.
  EXPECT_EQ(bits->CtrlRec().OutputType, 0xEC000E0Au) << "OEM, kPa, percentage, 10^-3";
  auto longWord = std::dynamic_pointer_cast<cAmbModbusLongWordControlSignal>(Find(*device, SAHPI_CTRL_RDR, 4));
  ASSERT_NE(longWord, nullptr);
  EXPECT_TRUE(longWord->LowWordFirst);

  // The driver adds the file path and the asset tag behind the fields the description gives for
  // the product area; the board area is left as described.
  EXPECT_EQ(modbustest::InventoryText(device->Inventory),
            (InventoryAreas{{SAHPI_IDR_AREATYPE_BOARD_INFO,
                             {{SAHPI_IDR_FIELDTYPE_MANUFACTURER, "M"}, {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, "S1"}}},
                            {SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                             {{SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "P"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "1.0"},
                              {SAHPI_IDR_FIELDTYPE_FILE_ID, "/var/nvdata/config/rich.json"},
                              {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "8:1"}}}}));
}

// Two descriptions are parsed one after the other by the same driver. The first device must keep
// its own tag, signals and inventory, and the second must start with nothing left over from the
// first.
TEST_F(JsonDevice, EmptyDescriptionAndALaterParseLeaveEarlierDevicesAlone) {
  Describe("empty.json", {{"ResourceName", "E"}});
  Describe("dev.json", DevDescription());
  auto dev = Probe("dev.json");
  ASSERT_NE(dev, nullptr);
  // Both probes use interface 8, address 1, so the first device is removed before the second is
  // added. dev still owns the object, which keeps it readable for the checks at the end.
  ASSERT_TRUE(bus_.RemoveDevice(dev->ResourceId));
  auto empty = Probe("empty.json");
  ASSERT_NE(empty, nullptr);
  // The described device of the first test has 0x4000020B; the bits 0x203 missing here are those
  // that come with its sensor and control.
  EXPECT_EQ(empty->RptEntry.ResourceCapabilities, 0x40000008u);
  EXPECT_TRUE(empty->Signals.empty());
  EXPECT_EQ(modbustest::InventoryText(empty->Inventory),
            (InventoryAreas{{SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                             {{SAHPI_IDR_FIELDTYPE_FILE_ID, "/var/nvdata/config/empty.json"},
                              {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "8:1"}}}}));
  EXPECT_EQ(HpiTextBufferString(dev->RptEntry.ResourceTag), "Dev/8:1");
  EXPECT_EQ(dev->Signals.size(), 2u);
  EXPECT_EQ(modbustest::InventoryText(dev->Inventory)[0].second[0].second, "/var/nvdata/config/dev.json");
}

// A discovery request can name a description file. The device map must then hold the file name, so
// that the same request finds the device again without a probe.
TEST_F(JsonDevice, DiscoveryRequestNamingADescriptionRemembersTheFile) {
  // The configuration is global and outlives the fixture, so it is cleared before and after. The
  // clearing at the end is skipped when an ASSERT fails, which is why a test should not rely on
  // finding the map empty.
  g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
  Describe("dev.json", DevDescription());
  SaHpiTextBufferT request{};
  // The request reads interface, address and file name, separated by colons.
  AmbSetTextBuffer(request, "8:1:dev.json");
  ASSERT_EQ(bus_.DiscoverAt(&request), SA_OK);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusSubsystem::ProbeJSONDevice: dev.json, probe OK"), 1);
  auto device = std::dynamic_pointer_cast<cAmbModbusDevice>(bus_.FindDevice(0));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Dev/8:1");
  AmbJson stored;
  to_json(stored, g_AmbConfig.ModbusDeviceMap);
  // The key joins 2049, which is 8 * 256 + 1, with the file name and the resource tag. The value 0
  // is the id the device was found under above; -1 would mean that the key is missing.
  EXPECT_EQ(stored.value("2049:dev.json-Dev/8:1", -1), 0) << stored.dump();
  // Known now: a second request finds it present and probes nothing.
  bus_.Take();
  // The requests were cleared just before, so an empty list now shows that this second discovery
  // sent nothing.
  ASSERT_EQ(bus_.DiscoverAt(&request), SA_OK);
  EXPECT_TRUE(bus_.Take().empty());
  g_AmbConfig.ModbusDeviceMap = cAmbModbusDeviceMapConfig();
}

}  // namespace
