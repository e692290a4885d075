// The "InRowCooler" driver: an in-row cooler with up to six fans and a
// cooling valve, on Modbus-TCP only, recognised by its model number. Its
// on/off control is also the resource's power control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceInRowCooler : public cAmbModbusDevice {
 public:
  // Modbus-TCP interfaces only; models 1 to 5, also when the request names
  // this driver.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceInRowCooler(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceInRowCooler() override = default;

  // The name of a model number (models 0 to 5 by name, others in decimal).
  static std::string ModelName(int model);
};
