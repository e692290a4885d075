// The built-in Modbus device drivers: one probe function each, registered
// with the Modbus subsystem at start-up in a fixed order. Each driver lives
// in controller/modbus/drivers/ with its own header.
#pragma once

#include "controller/modbus/drivers/modbus_device_brisald.h"
#include "controller/modbus/drivers/modbus_device_brisald_pvlt.h"
#include "controller/modbus/drivers/modbus_device_carel.h"
#include "controller/modbus/drivers/modbus_device_inrowcooler.h"
#include "controller/modbus/drivers/modbus_device_krn30.h"
#include "controller/modbus/drivers/modbus_device_leak_detection.h"
#include "controller/modbus/drivers/modbus_device_omron.h"
#include "controller/modbus/drivers/modbus_device_tolvane.h"
#include "controller/modbus/drivers/modbus_device_yeeka_lock.h"

class cAmbModbusSubsystem;

// Registers the built-in drivers with `modbus` in the start-up's order (the
// order decides which driver finds a unit).
void AmbRegisterModbusDrivers(cAmbModbusSubsystem& modbus);
