// The air conditioner over the in-memory bus: probe by revision and model
// number, identification with its fallbacks, numbering, and the readings
// converted after the unit's display was switched between C and F.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/modbus/drivers/modbus_device_brisald.h"
#include "controller/modbus/json/tests/modbus_inventory_text.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::FakeBus;
using modbustest::Find;
using modbustest::InventoryAreas;
using modbustest::Request;

// Checks the air conditioner driver against register contents held by a fake bus. The fixture
// fills in a full identification; the tests then probe, or construct the device directly when
// every constructor read must fail, and look at tag, inventory, set-point limits and log lines.
// The display unit matters twice: it is read at construction, where it fixes the sensor's unit,
// and again with a reading, which is converted if the two differ. Tests therefore set the unit bit
// before building the device and change it only afterwards.
class Brisald : public ::testing::Test {
 protected:
  void SetUp() override {
    Text(50, "BR-AC4000");
    Text(6, "Rack 7");
    Text(41, "U123");
    // The revision is two hexadecimal digits in ASCII, so 0x31 0x41 means 0x1A, which is 26 as the
    // firmware minor revision.
    bus_.Registers[36] = 0x3141;  // "1A"
    bus_.Registers[37] = 12;
    // These serial number registers carry the low byte first: 0x3412, 0x7856, 0xBC9A come out as
    // 123456789ABC, unlike the texts, which start with the high byte.
    bus_.Registers[38] = 0x3412;
    bus_.Registers[39] = 0x7856;
    bus_.Registers[40] = 0xBC9A;
    // Limits are signed tenths, the minimum before the maximum; -15 and 355 stand for -1.5 and
    // 35.5.
    bus_.Registers[32] = static_cast<uint16_t>(-15);
    bus_.Registers[33] = 355;
    bus_.Registers[34] = 100;
    bus_.Registers[35] = 300;
  }
  // Two characters per register, the first in the high byte; NUL padded.
  void Text(uint32_t first, const std::string& text, size_t registers = 8) {
    // All `registers` registers are written, so a text from an earlier case is wiped out to the
    // full length of the field.
    for (size_t i = 0; i < registers; ++i) {
      // The cast to unsigned char keeps a byte such as 0x80 from being sign-extended where char is
      // signed; as a low byte it would then overwrite the high one.
      const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
      bus_.Registers[first + static_cast<uint32_t>(i)] = static_cast<uint16_t>(at(2 * i) << 8 | at(2 * i + 1));
    }
  }
  // Usable only while the identification reads answer: the flag starts as true and must come back
  // false, for a refused device as well as for an accepted one.
  std::shared_ptr<cAmbModbusDevice> Probe(bool named = false) {
    bool timedOut = true;
    auto device = cAmbModbusDeviceBrisald::Probe(&bus_, 8, 1, named, timedOut);
    EXPECT_FALSE(timedOut);
    return device;
  }
  // The inlet temperature as the signal reports it.
  static double Inlet(cAmbModbusDevice& d) {
    // Goes through the sensor itself, without an UpdateSignals call first. The expectations do not
    // stop the function, so after a failed read it still returns whatever `reading` holds.
    SaHpiSensorReadingT reading{};
    EXPECT_EQ(Find(d, SAHPI_SENSOR_RDR, 1)->GetSensorReading(&reading, nullptr), SA_OK);
    EXPECT_TRUE(reading.IsSupported);
    return reading.Value.SensorFloat64;
  }

  // Declared ahead of bus_, so it is constructed first and destroyed last.
  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
};

TEST_F(Brisald, ProbeChecksRevisionAndModelNumberUnlessNamed) {
  bool timedOut = true;
  // Interface 1 is refused without a single request, even for a named device.
  EXPECT_EQ(cAmbModbusDeviceBrisald::Probe(&bus_, 1, 1, true, timedOut), nullptr);
  EXPECT_TRUE(timedOut) << "left as it was";
  EXPECT_TRUE(bus_.Take().empty());

  ASSERT_NE(Probe(), nullptr);
  // Index 1 is the second exchange; the first one fetched the model number.
  EXPECT_EQ(bus_.Take()[1], (Request{3, 36, 2, {}})) << "after the model number";
  struct Case {
    std::string model;
    bool accepted;
  };
  // An empty model number and one with a byte of 0x80 are refused. Two characters are enough, and
  // sixteen fill all eight registers without any terminating NUL.
  for (const Case& c : {Case{std::string(16, '\0'), false}, Case{"AB", true}, Case{"A\x80", false},
                        Case{"0123456789ABCDEF", true}}) {
    Text(50, c.model);
    // Clearing the log for each case allows an absolute count of 0 or 1 below.
    log_.Clear();
    EXPECT_EQ(Probe() != nullptr, c.accepted) << c.model;
    EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusDeviceBrisald::Probe: not a Brisald device"),
              c.accepted ? 0 : 1);
  }
  // The model number is still the valid one of the last case, so the refusal can only come from
  // the revision text.
  bus_.Registers[36] = 0x3147;  // "1G": no hexadecimal digit
  EXPECT_EQ(Probe(), nullptr);
  EXPECT_NE(Probe(true), nullptr) << "named: both reads answered is enough";
  // Stays in force for every later read, so it has to be the last step of this test. `timedOut` is
  // still true from the start, and a failed read must not clear it.
  bus_.AlwaysFail = ETIMEDOUT;
  EXPECT_EQ(cAmbModbusDeviceBrisald::Probe(&bus_, 8, 1, true, timedOut), nullptr);
  EXPECT_TRUE(timedOut);
}

TEST_F(Brisald, IdentificationNumberingAndInventory) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Brisald AC/8:1 (Rack 7)");
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 12);
  // 0x1A in decimal; the inventory below shows the same revision in hexadecimal.
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, 26);
  EXPECT_EQ(device->RptEntry.ResourceCapabilities, 0x4000020Bu);
  const char* const sensors[] = {"Inlet temperature", "Outlet temperature", "Degrees Fahrenheit", "Frost Alarm",
                                 "High Temp Alarm", "Low Temp Alarm", "Inlet Sensor Alarm", "Outlet Sensor Alarm",
                                 "Door/Smoke Alarm", "High Pressure Alarm", "Communication Failed"};
  for (uint32_t n = 1; n <= 11; ++n) {
    ASSERT_NE(Find(*device, SAHPI_SENSOR_RDR, n), nullptr) << n;
    EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, n)->Name(), sensors[n - 1]);
  }
  auto cool = std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(*device, SAHPI_CTRL_RDR, 1));
  ASSERT_NE(cool, nullptr);
  EXPECT_EQ(cool->Name(), "Cool Setpoint");
  // The fraction is dropped towards zero: -1.5 becomes -1 and 35.5 becomes 35.
  EXPECT_DOUBLE_EQ(cool->Minimum, -1);
  EXPECT_DOUBLE_EQ(cool->Maximum, 35);
  EXPECT_EQ(Find(*device, SAHPI_CTRL_RDR, 3)->Name(), "Heat Setpoint");
  EXPECT_EQ(Find(*device, SAHPI_CTRL_RDR, 6)->Name(), "Low Temp Alarm Setpoint");
  // The serial number field joins the unit's text and the commboard number with a slash. Areas and
  // fields are compared in order.
  EXPECT_EQ(modbustest::InventoryText(device->Inventory),
            (InventoryAreas{{SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                             {{SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Brisald"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Brisald Air Conditioner"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "Controller Rev.: 12; Commboard Rev.: 0x1A"},
                              {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, "U123/123456789ABC"},
                              {SAHPI_IDR_FIELDTYPE_PART_NUMBER, "BR-AC4000"},
                              {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "8:1"}}}}));

  // Device text reaches the tag and the log as printable characters only.
  Text(6, "A\x1b[2J\n", 4);
  device = Probe();
  ASSERT_NE(device, nullptr);
  // The escape character and the newline each turn into a question mark, while the printable "[2J"
  // between them stays.
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Brisald AC/8:1 (A?[2J?)");
}

TEST_F(Brisald, FailedIdentificationReadsFallBack) {
  // Reads in constructor order: revisions, name, cool, heat, unit, serial, model, board serial.
  bus_.ReadErrors = {EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD, EMBXILADD};
  // Constructed directly, because a probe would use up the first two queued errors on its own
  // reads.
  cAmbModbusDeviceBrisald device(&bus_, 8, 1);
  EXPECT_EQ(HpiTextBufferString(device.RptEntry.ResourceTag), "Brisald AC/8:1 ()");
  EXPECT_EQ(device.RptEntry.ResourceInfo.FirmwareMinorRev, 0);
  auto cool = std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(device, SAHPI_CTRL_RDR, 1));
  // The limits could not be read, so a default of 100 replaces the 35 taken from the registers.
  EXPECT_DOUBLE_EQ(cool->Maximum, 100);
  const auto fields = modbustest::InventoryText(device.Inventory)[0].second;
  EXPECT_EQ(fields[2].second, "Controller Rev.: 0; Commboard Rev.: 0x0");
  // With both serial reads failed the field is empty, without a lone slash.
  EXPECT_EQ(fields[3].second, "");
  for (const char* line : {"Failed to read revision registers", "failed to read device name!",
                           "Failed to read max and min cool registers", "Failed to read degreesF register",
                           "failed to read commboard serial number!"}) {
    EXPECT_EQ(amb::testsupport::LogCapture::Count(std::string("cAmbModbusDeviceBrisald::cAmbModbusDeviceBrisald: ") + line),
              1)
        << line;
  }
}

TEST_F(Brisald, ReadingsKeepTheUnitTheDeviceWasBuiltWith) {
  struct Case {
    uint16_t builtF, nowF, raw;
    double expected;
  };
  // Raw 700 is 70.0 F, and (70 - 32) * 5 / 9 = 21.111 for a device built in C. Raw 215 is 21.5 C,
  // and 21.5 * 9 / 5 + 32 = 70.7 for one built in F. With equal units the tenths pass unchanged.
  for (const Case& c : {Case{0, 1, 700, 21.111111}, Case{1, 0, 215, 70.7}, Case{1, 1, 215, 21.5},
                        Case{0, 0, 215, 21.5}}) {
    bus_.Registers[AMB_MODBUS_INPUT_BIT] = c.builtF;
    auto device = Probe();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 1)->SensorRec().DataFormat.BaseUnits,
              c.builtF != 0 ? SAHPI_SU_DEGREES_F : SAHPI_SU_DEGREES_C);
    // The two limits match each other: -128 C is -198.4 F, shown without its fraction.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(*device, SAHPI_CTRL_RDR, 2))->Minimum,
                     c.builtF != 0 ? -198 : -128);
    // Switched only after construction, so the device keeps its unit while the display reports the
    // other.
    bus_.Registers[AMB_MODBUS_INPUT_BIT] = c.nowF;
    bus_.Registers[30] = c.raw;
    EXPECT_NEAR(Inlet(*device), c.expected, 1e-6) << c.builtF << c.nowF;
  }
  // One line for each direction over all four cases: the two cases with equal units convert
  // nothing.
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusCelsFahrTempSensor::GetSensorReading: F->C conversion, "
                                                "old reading=70.000000, new reading=21.111111"),
            1);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusCelsFahrTempSensor::GetSensorReading: C->F conversion"), 1);

  // Through the API the reading is rounded to the sensor's tenths.
  bus_.Registers[AMB_MODBUS_INPUT_BIT] = 0;
  auto added = Probe();
  ASSERT_NE(added, nullptr);
  // The API call below finds the sensor by resource id, so the device has to be added to the bus
  // first.
  ASSERT_TRUE(bus_.AddDevice(added, cAmbLocalSubsystem::kAnyIndex));
  bus_.Registers[AMB_MODBUS_INPUT_BIT] = 1;
  bus_.Registers[30] = 700;
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(bus_.saHpiSensorReadingGet(0, added->ResourceId, 1, &reading, &state), SA_OK);
  EXPECT_NEAR(reading.Value.SensorFloat64, 21.1, 1e-9);

  // The display unit cannot be read: the value passes as read.
  bus_.Registers[AMB_MODBUS_INPUT_BIT] = 0;
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  bus_.Registers[AMB_MODBUS_INPUT_BIT] = 1;
  bus_.Registers[30] = 700;
  // The first read, the temperature, succeeds and the second, the display unit, fails. Without a
  // known unit no conversion takes place, so 70 is returned and not 21.1.
  bus_.ReadErrors = {0, EIO};
  EXPECT_NEAR(Inlet(*device), 70, 1e-9);
}

}  // namespace
