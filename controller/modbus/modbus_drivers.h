// The built-in Modbus device drivers: one probe function each, registered
// with the Modbus subsystem at start-up in a fixed order.
#pragma once

#include <cstdint>
#include <memory>

class cAmbLocalDevice;

#define AMB_MODBUS_DRIVER(Class)                                                      \
  class Class {                                                                       \
   public:                                                                            \
    static std::shared_ptr<cAmbLocalDevice> Probe(uint32_t interfaceIndex, uint8_t address); \
  };
AMB_MODBUS_DRIVER(cAmbModbusDeviceKRN30)
AMB_MODBUS_DRIVER(cAmbModbusDeviceLeakDetection)
AMB_MODBUS_DRIVER(cAmbModbusDeviceOmron)
AMB_MODBUS_DRIVER(cAmbModbusDeviceTolvane)
AMB_MODBUS_DRIVER(cAmbModbusDeviceInRowCooler)
AMB_MODBUS_DRIVER(cAmbModbusDeviceBrisaldPVLTValue)
AMB_MODBUS_DRIVER(cAmbModbusDeviceBrisald)
AMB_MODBUS_DRIVER(cAmbModbusDeviceCarel)
AMB_MODBUS_DRIVER(cAmbModbusDeviceYeekaLock15xx)
#undef AMB_MODBUS_DRIVER
