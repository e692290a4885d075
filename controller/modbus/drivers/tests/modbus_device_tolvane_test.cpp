// The Tolvane WRD-20 heat-tracing controller over the in-memory bus: probe,
// identification, resource, readings and inventory.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/modbus/drivers/modbus_device_tolvane.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::FakeBus;
using modbustest::Request;

// Loads a complete identification block before each test, then probes at address 7 without an
// explicit request. Log capture covers errors, warnings and information, since some results can be
// seen only in the log.
class Tolvane : public ::testing::Test {
 protected:
  void SetUp() override {
    // 256 is the signature 0x0100 that the probe looks for. Then come version 2.5.1, the date
    // 2019-07-14 and the serial number as two words, high word first: 1 * 65536 + 2 = 65538.
    const uint16_t id[] = {256, 2, 5, 1, 2019, 7, 14, 1, 2, 0, 0};
    // The flag ORed into the key keeps input registers apart from holding registers of the same
    // number in the fake's map. The driver's reads of them show up as function 4.
    for (uint32_t i = 0; i < 11; ++i) bus_.Registers[AMB_MODBUS_INPUT_REGISTER | i] = id[i];
  }
  std::shared_ptr<cAmbModbusDevice> Probe(uint32_t interfaceIndex, bool* timedOut) {
    return cAmbModbusDeviceTolvane::Probe(&bus_, interfaceIndex, 7, false, *timedOut);
  }
  // Returns null when no sensor has the number. Controls are skipped by record type, so a control
  // with the same number can't be picked up by mistake.
  static cAmbModbusSignal* Sensor(cAmbModbusDevice& d, uint32_t number) {
    for (const auto& s : d.Signals) {
      if (s->Rdr.RdrType == SAHPI_SENSOR_RDR && s->Number == number) return dynamic_cast<cAmbModbusSignal*>(s.get());
    }
    return nullptr;
  }
  static double Reading(cAmbModbusDevice& d, uint32_t number) {
    SaHpiSensorReadingT reading{};
    // The state pointer may be null when just the value is wanted.
    EXPECT_EQ(Sensor(d, number)->GetSensorReading(&reading, nullptr), SA_OK);
    return reading.Value.SensorFloat64;
  }

  std::string Field(SaHpiIdrFieldTypeT type) {
    SaHpiIdrFieldT field{};
    SaHpiEntryIdT next = 0;
    if (bus_.saHpiIdrFieldGet(0, 0, 0, 0, type, SAHPI_FIRST_ENTRY, &next, &field) != SA_OK) return "<none>";
    return HpiTextBufferString(field.Field);
  }

  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
};

TEST_F(Tolvane, ProbeReadsTheSignatureOnSerialInterfacesOnly) {
  bool timedOut = true;
  EXPECT_EQ(Probe(9, &timedOut), nullptr);
  EXPECT_TRUE(bus_.Take().empty());

  // One off the expected 0x0100. The device answered, so it is rejected without a timeout, and
  // after a single one-register read.
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER] = 0x0101;
  EXPECT_EQ(Probe(2, &timedOut), nullptr);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{4, 0, 1, {}}}));

  bus_.ReadErrors = {EMBXILADD};
  EXPECT_EQ(Probe(2, &timedOut), nullptr);
  EXPECT_FALSE(timedOut);
  bus_.ReadErrors = {ETIMEDOUT};
  EXPECT_EQ(Probe(2, &timedOut), nullptr);
  EXPECT_TRUE(timedOut);

  bus_.Registers[AMB_MODBUS_INPUT_REGISTER] = 0x0100;
  // Discards the requests of the two failed probes, so that the next check sees just the
  // successful one.
  bus_.Take();
  auto device = Probe(2, &timedOut);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(device->DriverName.empty());  // the subsystem names it when it adds it
  // The one-register read is the signature check; the read of 11 registers fetches the
  // identification block once the signature has matched.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{4, 0, 1, {}}, {4, 0, 11, {}}}));
}

TEST_F(Tolvane, IdentificationResourceReadingsAndInventory) {
  bool timedOut = false;
  auto device = Probe(2, &timedOut);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("cAmbModbusDeviceTolvane::cAmbModbusDeviceTolvane: version=2.5.1"), 1);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Tolvane WRD-20/2:7");
  // 2 * 256 + 7 = 519, interface and address in one number.
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityLocation, 519u);
  EXPECT_EQ(device->RptEntry.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 2);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, 5);

  const char* names[] = {"Control Temperature", "Temperature Sensor 1", "Temperature Sensor 2",
                         "Temperature Source 1", "Temperature Source 2", "Load Current",
                         "Instantaneous Ground Fault Current", "Voltage", "Power Consumption", "Tracing Resistance"};
  for (uint32_t n = 1; n <= 10; ++n) {
    ASSERT_NE(Sensor(*device, n), nullptr) << n;
    EXPECT_EQ(Sensor(*device, n)->SignalName, names[n - 1]);
  }
  EXPECT_EQ(Sensor(*device, 7)->Extended.Field3, -3);
  EXPECT_EQ(Sensor(*device, 6)->Extended.Field3, 0);

  // Raw values and their scales: 1234 is in hundredths and gives 12.34, 300 is in tenths and gives
  // 30.0, and 0xFF38 is signed, -200 tenths, so -20.0. Registers 66 and 67 form one 32-bit value,
  // high word first: 1 * 65536 + 2 = 65538.
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER | 62] = 1234;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER | 63] = 300;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER | 50] = 0xFF38;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER | 66] = 1;
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER | 67] = 2;
  EXPECT_DOUBLE_EQ(Reading(*device, 6), 12.34);
  EXPECT_DOUBLE_EQ(Reading(*device, 7), 30.0);
  EXPECT_DOUBLE_EQ(Reading(*device, 1), -20.0);
  EXPECT_DOUBLE_EQ(Reading(*device, 9), 65538.0);

  // The inventory is read through the subsystem, which can find the device only after this call.
  ASSERT_TRUE(bus_.AddDevice(device, cAmbLocalSubsystem::kAnyIndex));
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_MANUFACTURER), "Tolvane");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME), "Tolvane WRD-20");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_MFG_DATETIME), "2019-07-14");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION), "Firmware version: 2.5.1");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER), "65538");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_ASSET_TAG), "2:7");
}

TEST_F(Tolvane, SilentIdentificationStillMakesADeviceWithThreeInventoryFields) {
  bool timedOut = false;
  // The leading 0 lets the signature read succeed; the timeouts queued behind it hit the
  // identification read, including any repeats. The device must still be made, and the failure
  // logged once.
  bus_.ReadErrors = {0, ETIMEDOUT, ETIMEDOUT, ETIMEDOUT, ETIMEDOUT, ETIMEDOUT};
  auto device = Probe(2, &timedOut);
  ASSERT_NE(device, nullptr);
  // With no identification the revision stays 0 instead of holding stale or invented numbers.
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 0);
  EXPECT_EQ(amb::testsupport::LogCapture::Count("Failed to read revision registers"), 1);
  ASSERT_TRUE(bus_.AddDevice(device, cAmbLocalSubsystem::kAnyIndex));
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME), "Tolvane WRD-20");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_ASSET_TAG), "2:7");
  // Fields that depend on the identification block are left out altogether, not stored empty,
  // while the product name and the address tag need no answer from the device.
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_MFG_DATETIME), "<none>");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER), "<none>");
}

}  // namespace
