// The "Tolvane" driver: a Tolvane WRD-20 heat-tracing controller on an
// RS-485 interface. Five temperatures, the load and ground-fault currents,
// the supply voltage, the power consumption and the cable resistance are
// threshold sensors; the identification registers give the firmware
// revision and the inventory.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceTolvane : public cAmbModbusDevice {
 public:
  // Recognised by input register 0 holding 256; Modbus-TCP interfaces are
  // never probed. The explicit request changes nothing.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceTolvane(cAmbModbusSubsystem* subsystem, int interfaceIndex, int address);
  ~cAmbModbusDeviceTolvane() override = default;
};
