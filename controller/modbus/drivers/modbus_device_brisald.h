// The "Brisald" driver: a rack air conditioner whose communication board
// speaks Modbus-TCP. The unit may switch its display between degrees Celsius
// and Fahrenheit at any time; its temperature sensors keep reporting in the
// unit in force when the device was built.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_signal.h"

class cAmbModbusDeviceBrisald : public cAmbModbusDevice {
 public:
  // Modbus-TCP interfaces only. Without an explicit request the unit must
  // show a hexadecimal communication-board revision and a model number of
  // plain characters.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceBrisald(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceBrisald() override = default;
};

// A temperature of the air conditioner, converted to the unit it was built
// with when the unit's display has been switched since.
class cAmbModbusCelsFahrTempSensor : public cAmbModbusSensorSignal {
 public:
  using cAmbModbusSensorSignal::cAmbModbusSensorSignal;
  ~cAmbModbusCelsFahrTempSensor() override = default;

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* eventState) override;

  int16_t m_fahrenheit = 0;  // 1: reports degrees Fahrenheit
  // The "Degrees Fahrenheit" signal of the same device: state bit 1 while
  // the unit displays Fahrenheit, bit 0 while it displays Celsius.
  std::shared_ptr<cAmbLocalSignal> m_unitSignal;
};
