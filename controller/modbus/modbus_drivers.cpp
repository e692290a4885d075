// Probe functions of the built-in drivers. Each driver's own source replaces
// its line here when the driver is written; until then it finds no device.
#include "controller/modbus/modbus_drivers.h"

#define AMB_MODBUS_NO_DEVICE(Class)                                                                    \
  std::shared_ptr<cAmbModbusDevice> Class::Probe(cAmbModbusSubsystem*, uint32_t, int32_t, bool, bool&) { \
    return nullptr;                                                                                    \
  }
AMB_MODBUS_NO_DEVICE(cAmbModbusDeviceInRowCooler)
AMB_MODBUS_NO_DEVICE(cAmbModbusDeviceBrisald)
AMB_MODBUS_NO_DEVICE(cAmbModbusDeviceCarel)
