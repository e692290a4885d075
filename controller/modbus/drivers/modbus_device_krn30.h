// The "QHV30" driver: a liquid-cooled rack heat exchanger (air-to-water
// cooler with up to seven fans and a water valve) on an RS-485 interface
// with RTU framing, at 19200 baud or faster.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceKRN30 : public cAmbModbusDevice {
 public:
  // The unit is recognised by "HV30" in holding registers 2 to 5 (register
  // 1 is free); the explicit request changes nothing.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceKRN30(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceKRN30() override = default;

  // Holding registers 11 to 20 as read at construction: 12 is the fan
  // count, 18 and 19 the set-temperature limits in tenths of a degree.
  uint16_t Configuration[10] = {};
};
