/*
 * Fills the driver table of a Modbus subsystem, pairing driver names with probe functions. The
 * order of the calls matters: it decides which driver finds a unit when a request names none, so
 * moving a line can change the result.
 */
#include "controller/modbus/modbus_drivers.h"
#include "controller/modbus/modbus_subsystem.h"

void AmbRegisterModbusDrivers(cAmbModbusSubsystem& modbus) {
  modbus.RegisterDriver("QHV30", &cAmbModbusDeviceKRN30::Probe, 0);
  modbus.RegisterDriver("PELIX", &cAmbModbusDeviceLeakDetection::Probe, 0);
  modbus.RegisterDriver("Omron", &cAmbModbusDeviceOmron::Probe, 0);
  modbus.RegisterDriver("Tolvane", &cAmbModbusDeviceTolvane::Probe, 0);
  modbus.RegisterDriver("InRowCooler", &cAmbModbusDeviceInRowCooler::Probe, 0);
  modbus.RegisterDriver("BrisaldPVLTValue", &cAmbModbusDeviceBrisaldPVLTValue::Probe, 0);
  modbus.RegisterDriver("Brisald", &cAmbModbusDeviceBrisald::Probe, 0);
  modbus.RegisterDriver("Carel", &cAmbModbusDeviceCarel::Probe, 0);
  modbus.RegisterDriver("Yeeka15xx", &cAmbModbusDeviceYeekaLock15xx::Probe, 0);
}
