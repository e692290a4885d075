// The Omron E5CC/E5EC temperature controller over the in-memory bus: probe,
// numbering, the two reads of an update cycle and the status-bit sensors.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "controller/modbus/drivers/modbus_device_omron.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::Count;
using modbustest::FakeBus;
using modbustest::Request;

// Drives the driver's static Probe at address 6 against a bus whose registers, errors and serial
// attributes the tests set. GoogleTest builds a new fixture for each test, so register images and
// recorded requests don't carry over.
class Omron : public ::testing::Test {
 protected:
  std::shared_ptr<cAmbModbusDevice> Probe(uint32_t interfaceIndex, bool explicitRequest, bool* timedOut) {
    return cAmbModbusDeviceOmron::Probe(&bus_, interfaceIndex, 6, explicitRequest, *timedOut);
  }
  static cAmbLocalSignal* Find(cAmbModbusDevice& d, SaHpiRdrTypeT type, uint32_t number) {
    for (const auto& s : d.Signals) {
      if (s->Rdr.RdrType == type && s->Number == number) return s.get();
    }
    return nullptr;
  }
  static std::string Name(cAmbLocalSignal* s) { return s ? dynamic_cast<cAmbModbusSignal*>(s)->SignalName : "<none>"; }

  FakeBus bus_;
};

TEST_F(Omron, ProbeAsksHoldingRegister2000OnSerialInterfacesAndAcceptsAnyAnswer) {
  bool timedOut = true;
  for (bool named : {false, true}) {
    EXPECT_EQ(Probe(8, named, &timedOut), nullptr);
    EXPECT_FALSE(timedOut);
  }
  // Index 8 is refused before any request goes out, with or without an explicit request, and the
  // refusal doesn't count as a timeout.
  EXPECT_TRUE(bus_.Take().empty());

  // An exception reply shows that something answered, so timedOut stays false although no device
  // is made. Silence gives the same null result but sets the flag, which is how a caller tells the
  // two apart.
  bus_.ReadErrors = {EMBXILADD};
  EXPECT_EQ(Probe(2, false, &timedOut), nullptr);
  EXPECT_FALSE(timedOut);
  bus_.ReadErrors = {ETIMEDOUT};
  EXPECT_EQ(Probe(2, false, &timedOut), nullptr);
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 0x2000, 1, {}}, {3, 0x2000, 1, {}}}));

  bus_.Attributes = {19200, 'E', 8, 1, false};
  auto device = Probe(2, false, &timedOut);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 0x2000, 1, {}}}));  // the constructor reads nothing
}

TEST_F(Omron, NumberingOneCycleOfTwoReadsAndTheStatusBits) {
  bool timedOut = false;
  auto device = Probe(2, false, &timedOut);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "Omron E5CC-E5EC/2:6");
  // Interface times 256 plus address: 2 * 256 + 6 = 518.
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityLocation, 518u);
  EXPECT_EQ(Count(*device, SAHPI_SENSOR_RDR), 29u);
  EXPECT_EQ(Count(*device, SAHPI_CTRL_RDR), 48u);
  EXPECT_EQ(Name(Find(*device, SAHPI_SENSOR_RDR, 1)), "Temperature");
  EXPECT_EQ(Name(Find(*device, SAHPI_SENSOR_RDR, 23)), "HS alarm (CT2)");
  EXPECT_EQ(Name(Find(*device, SAHPI_SENSOR_RDR, 29)), "Remote SP mode");
  EXPECT_EQ(Name(Find(*device, SAHPI_CTRL_RDR, 1)), "Alarm Value 1");
  EXPECT_EQ(Name(Find(*device, SAHPI_CTRL_RDR, 48)), "Monitor/Setting Item 2");

  // 0xFF38 is -200 as a signed 16-bit value. The sensor scales by a tenth, hence the -20.0
  // expected below; an unsigned reading would give 6533.6.
  bus_.Registers[0x2000] = 0xFF38;
  bus_.Registers[0x2407] = 0x8000;
  bus_.Registers[0x2408] = 0x0005;
  // Drops the requests made so far, so that the next Take shows the update cycle alone.
  bus_.Take();
  ASSERT_TRUE(device->UpdateSignals(bus_.Lock()));
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 0x2000, 2, {}}, {3, 0x2407, 3, {}}}));

  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 1)->GetSensorReading(&reading, &state), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, -20.0);
  // Sensors 9 to 23 each show one bit of 0x2407 as state 0 or 1. With 0x8000 the top bit is set,
  // and it belongs to sensor 23.
  for (uint32_t n = 9; n <= 23; ++n) {
    ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, n)->GetSensorReading(&reading, &state), SA_OK);
    EXPECT_EQ(state, n == 23 ? SAHPI_ES_STATE_01 : SAHPI_ES_STATE_00) << n;
  }
  // Sensor 24 returns the word of 0x2408 as its event state, so several bits can be set at once,
  // here 0 and 2.
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 24)->GetSensorReading(&reading, &state), SA_OK);
  EXPECT_EQ(state, 0x0005);
  EXPECT_TRUE(bus_.Take().empty());  // served from the cycle's values

  // Bit 15 of 0x2407 has no sensor.
  bus_.Registers[0x2407] = 0x4000;
  // The readings follow the registers only after another cycle. 0x4000 sets a single bit that none
  // of sensors 9 to 23 reports, and sensor 23 must fall back to state 0.
  ASSERT_TRUE(device->UpdateSignals(bus_.Lock()));
  for (uint32_t n = 9; n <= 23; ++n) {
    ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, n)->GetSensorReading(&reading, &state), SA_OK);
    EXPECT_EQ(state, SAHPI_ES_STATE_00) << n;
  }
}

}  // namespace
