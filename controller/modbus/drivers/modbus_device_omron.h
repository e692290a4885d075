// The "Omron" driver: an Omron E5CC or E5EC digital temperature controller
// on an RS-485 interface. Its process value is a temperature sensor, its
// status bits are state sensors and 48 of its setting parameters are
// controls, all under Omron's own parameter names and register addresses.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceOmron : public cAmbModbusDevice {
 public:
  // Any answer to holding register 0x2000 on interfaces 1 to 3 is taken as
  // the instrument; the explicit request changes nothing.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceOmron(cAmbModbusSubsystem* subsystem, int interfaceIndex, int address);
  ~cAmbModbusDeviceOmron() override = default;
};
