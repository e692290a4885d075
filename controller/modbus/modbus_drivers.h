// The built-in Modbus device drivers: one probe function each, registered
// with the Modbus subsystem at start-up in a fixed order. A driver written
// in controller/modbus/drivers/ declares its class in its own header there;
// the others are declared here with their probe alone until they are written.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/modbus/drivers/modbus_device_brisald_pvlt.h"
#include "controller/modbus/drivers/modbus_device_krn30.h"
#include "controller/modbus/drivers/modbus_device_leak_detection.h"
#include "controller/modbus/drivers/modbus_device_omron.h"
#include "controller/modbus/drivers/modbus_device_tolvane.h"
#include "controller/modbus/drivers/modbus_device_yeeka_lock.h"

class cAmbModbusDevice;
class cAmbModbusSubsystem;

#define AMB_MODBUS_DRIVER(Class)                                                                          \
  class Class {                                                                                           \
   public:                                                                                                \
    static std::shared_ptr<cAmbModbusDevice> Probe(cAmbModbusSubsystem* subsystem, uint32_t interfaceIndex, \
                                                   int32_t address, bool explicitRequest, bool& timedOut);  \
  };
AMB_MODBUS_DRIVER(cAmbModbusDeviceInRowCooler)
AMB_MODBUS_DRIVER(cAmbModbusDeviceBrisald)
AMB_MODBUS_DRIVER(cAmbModbusDeviceCarel)
#undef AMB_MODBUS_DRIVER
