// The "BrisaldPVLTValue" driver: the Brisald PVLT Value rack air
// conditioner on an RS-485 interface, recognised by its device-type text
// "PVLTVALUE AC" and a software revision of 51 or later.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_device.h"

class cAmbModbusDeviceBrisaldPVLTValue : public cAmbModbusDevice {
 public:
  static constexpr uint16_t kMinimumRevision = 51;

  // Serial interfaces only; an explicit request runs the same tests.
  static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex,
                                                 int32_t address, bool explicitRequest, bool& timedOut);

  cAmbModbusDeviceBrisaldPVLTValue(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, uint8_t address);
  ~cAmbModbusDeviceBrisaldPVLTValue() override = default;
};

// A write-only request for a one-shot action: switching it on (or pulsing
// it on) writes 1 to its coil; the unit clears the coil itself. Reading it
// gives its default state without a bus exchange.
class cAmbModbusPulseOnControl : public cAmbModbusControlSignal {
 public:
  cAmbModbusPulseOnControl(cAmbModbusDevice& device, const std::string& name, uint32_t coil);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  int ControlBusWords() const override { return 0; }  // read by GetControlValue
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;
};
