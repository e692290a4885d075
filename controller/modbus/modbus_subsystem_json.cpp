// The named probe of JSON-described devices. Until the JSON driver is part of
// the subsystem, no description finds a device.
#include "common/eal_log.h"
#include "controller/modbus/modbus_subsystem.h"

bool cAmbModbusSubsystem::ProbeJSONDevice(uint32_t, int32_t, const std::string& fileName) {
  eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ProbeJSONDevice failed for %s\n", fileName.c_str());
  return false;
}
