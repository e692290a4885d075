// The "Carel" driver: the water-cooled rear-door heat exchanger, whose
// programmable controller is reached over Modbus-TCP only. Recognised by the
// application code in input registers 34 to 36.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceCarel : public cAmbModbusDevice {
 public:
  static constexpr uint32_t kApplicationCode = 63998222;

  // Modbus-TCP interfaces only; another application code is accepted when
  // the request names this driver.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceCarel(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceCarel() override = default;
};
