// The rear-door cooler over the in-memory bus: probe by application code,
// set-point limits, signal numbering, the computed flow sensor and the
// inventory.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "common/testsupport/test_env.h"
#include "controller/modbus/drivers/modbus_device_carel.h"
#include "controller/modbus/json/tests/modbus_inventory_text.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::FakeBus;
using modbustest::Find;
using modbustest::InventoryAreas;
using modbustest::Request;

// Checks the rear-door cooler driver on a fake bus, from the application code that the probe
// compares to the values the constructor derives from registers. Most tests construct the device
// directly, which skips the code check and makes the constructor's reads the first on the bus.
// That order matters: queued errors are used up read by read, the set-point limits coming first
// and the version second.
class Carel : public ::testing::Test {
 protected:
  void SetUp() override { Version(976, 35086, 5); }
  // The two words form one 32-bit code: 976 * 65536 + 35086 = 63998222. With the build number it
  // becomes "63998-222-5" in the inventory.
  void Version(uint16_t high, uint16_t low, uint16_t build) {
    bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 34] = high;
    bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 35] = low;
    bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 36] = build;
  }
  // Keeps the order of d.Signals, so comparing the result checks the sequence as well as the set
  // of numbers.
  static std::vector<uint32_t> Numbers(cAmbModbusDevice& d, SaHpiRdrTypeT type) {
    std::vector<uint32_t> out;
    for (const auto& s : d.Signals) {
      if (s->Rdr.RdrType == type) out.push_back(s->Number);
    }
    return out;
  }

  amb::testsupport::LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
};

TEST_F(Carel, ProbeAcceptsItsApplicationCodeOnModbusTcpOnly) {
  bool timedOut = true;
  // Being named does not help on interface 3; the interface is checked before the bus is used.
  EXPECT_EQ(cAmbModbusDeviceCarel::Probe(&bus_, 3, 1, true, timedOut), nullptr);
  EXPECT_TRUE(timedOut) << "left as it was";
  EXPECT_TRUE(bus_.Take().empty()) << "no exchange below interface 8";

  struct Case {
    uint16_t high, low;
    bool named, accepted;
  };
  // 35087 makes the code 63998223, one too high: refused when probing unnamed, accepted when
  // named. A high word of 0xFFFF must not pass either.
  for (const Case& c : {Case{976, 35086, false, true}, Case{976, 35087, false, false}, Case{976, 35087, true, true},
                        Case{0xFFFF, 0, false, false}}) {
    Version(c.high, c.low, 5);
    EXPECT_EQ(cAmbModbusDeviceCarel::Probe(&bus_, 8, 1, c.named, timedOut) != nullptr, c.accepted) << c.low;
    EXPECT_FALSE(timedOut);
    // Only the first request is compared, since an accepted probe adds the constructor's reads.
    EXPECT_EQ(bus_.Take().front(), (Request{4, 34, 3, {}}));
  }
  // Probes as named, so the foreign application code left behind by the last case does not decide
  // the outcome.
  modbustest::ExpectProbeFailures(
      bus_, [&](bool& failTimedOut) { return cAmbModbusDeviceCarel::Probe(&bus_, 8, 1, true, failTimedOut); });
}

TEST_F(Carel, ResourceSignalsAndInventory) {
  cAmbModbusDeviceCarel device(&bus_, 8, 1);
  EXPECT_EQ(HpiTextBufferString(device.RptEntry.ResourceTag), "Valtrop Glacivex Rear Door/8:1");
  EXPECT_EQ(device.RptEntry.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(device.RptEntry.ResourceInfo.FirmwareMajorRev, 1);
  EXPECT_EQ(device.RptEntry.ResourceInfo.FirmwareMinorRev, 0);
  EXPECT_EQ(device.RptEntry.ResourceEntity.Entry[0].EntityType, SAHPI_ENT_COOLING_UNIT);
  // Interface 8 and address 1 give 256 * 8 + 1.
  EXPECT_EQ(device.RptEntry.ResourceEntity.Entry[0].EntityLocation, 2049u);

  std::vector<uint32_t> sensors;
  for (uint32_t n = 1; n <= 29; ++n) sensors.push_back(n);
  EXPECT_EQ(Numbers(device, SAHPI_SENSOR_RDR), sensors);
  // Control numbers are not contiguous: 6 to 10 are left out, so a control's number is not its
  // position.
  EXPECT_EQ(Numbers(device, SAHPI_CTRL_RDR), (std::vector<uint32_t>{1, 2, 3, 4, 5, 11, 12, 13}));
  EXPECT_EQ(Find(device, SAHPI_CTRL_RDR, 11)->Name(), "Pressure Differential Setpoint");
  EXPECT_EQ(Find(device, SAHPI_CTRL_RDR, 11)->CtrlRec().OutputType, 0xE8000E0Au);
  EXPECT_EQ(Find(device, SAHPI_SENSOR_RDR, 29)->Name(), "Water Flow/Pressure");
  auto variable = std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(device, SAHPI_CTRL_RDR, 3));
  ASSERT_NE(variable, nullptr);
  // Six states go with a maximum of 5, as the values start at 0.
  EXPECT_EQ(variable->StateNames.size(), 6u);
  EXPECT_EQ(variable->CtrlRec().DefaultMode.Mode, SAHPI_CTRL_MODE_AUTO);
  EXPECT_DOUBLE_EQ(variable->Maximum, 5);

  EXPECT_EQ(modbustest::InventoryText(device.Inventory),
            (InventoryAreas{{SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                             {{SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Quenda/Valtrop"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Valtrop Glacivex Rear Door"},
                              {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "63998-222-5"},
                              {SAHPI_IDR_FIELDTYPE_ASSET_TAG, "8:1"}}}}));

  // The computed sensor: 2.8 x water flow / water pressure, both signed.
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 8] = 100;
  // 2.8 * 100 / -20 = -14. Taken as unsigned, the divisor would be 65516 and the result close to
  // zero.
  bus_.Registers[AMB_MODBUS_INPUT_REGISTER + 9] = static_cast<uint16_t>(-20);
  bus_.Take();
  // Fetches the two inputs; the sensor computes its value from them and has no register of its
  // own.
  ASSERT_TRUE(device.UpdateSignals(bus_.Lock()));
  SaHpiSensorReadingT reading{};
  ASSERT_EQ(Find(device, SAHPI_SENSOR_RDR, 29)->GetSensorReading(&reading, nullptr), SA_OK);
  ASSERT_TRUE(reading.IsSupported);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, -14);
}

TEST_F(Carel, SetpointLimitsComeFromHoldingTenAndEleven) {
  struct Case {
    int error;
    uint16_t max, min;
    double low, high;
  };
  // Register 10 is the maximum and 11 the minimum, in signed tenths: 350 and 150 give 35 and 15.
  // Two zeros or a failed read give the defaults 5 and 40. A single zero counts as a real limit,
  // and -55 becomes -5 as the fraction is dropped.
  for (const Case& c : {Case{0, 350, 150, 15, 35}, Case{0, 0, 0, 5, 40}, Case{0, static_cast<uint16_t>(-55), 0, 0, -5},
                        Case{EMBXILADD, 350, 150, 5, 40}}) {
    bus_.Registers[10] = c.max;
    bus_.Registers[11] = c.min;
    // A single entry is enough, because the limits are the constructor's first read; later reads
    // succeed.
    bus_.ReadErrors = {c.error};
    cAmbModbusDeviceCarel device(&bus_, 8, 1);
    auto setpoint = std::dynamic_pointer_cast<cAmbModbusControlSignal>(Find(device, SAHPI_CTRL_RDR, 4));
    ASSERT_NE(setpoint, nullptr);
    EXPECT_EQ(setpoint->Name(), "Temperature Setpoint");
    EXPECT_DOUBLE_EQ(setpoint->Minimum, c.low) << c.max << "/" << c.min;
    EXPECT_DOUBLE_EQ(setpoint->Maximum, c.high) << c.max << "/" << c.min;
  }
  // Only the failed read is logged; the case with two zeros falls back to the defaults silently.
  EXPECT_EQ(amb::testsupport::LogCapture::Count(
                "cAmbModbusDeviceCarel::cAmbModbusDeviceCarel: Failed to read max and min registers"),
            1);

  // No version: the product version reads 0-0-0.
  bus_.ReadErrors = {0, EMBXILADD};
  // The limits are read normally and the version read fails, so all three parts of the version
  // stay zero.
  cAmbModbusDeviceCarel device(&bus_, 8, 1);
  EXPECT_EQ(modbustest::InventoryText(device.Inventory)[0].second[2].second, "0-0-0");
}

}  // namespace
