#include "controller/modbus/modbus_subsystem.h"

#include "common/eal_log.h"

cAmbModbusSubsystem::cAmbModbusSubsystem() : cAmbLocalSubsystem("Modbus") { m_storeSettings = true; }

cAmbModbusSubsystem::~cAmbModbusSubsystem() { Terminate(); }

void cAmbModbusSubsystem::RegisterDriver(const std::string& name, AmbModbusProbeFunction probe,
                                         uint8_t notProbedByAddress) {
  m_Drivers.push_back({name, probe, notProbedByAddress});
}

bool cAmbModbusSubsystem::Init(const std::string& device, const char* attributes1, const char* attributes2,
                               const char* attributes3, const cAmbModbusDeviceMapConfig&, bool) {
  m_Device = device;
  m_SerialAttributes[0] = attributes1 != nullptr ? attributes1 : "";
  // An interface without attributes of its own takes interface 1's.
  m_SerialAttributes[1] = attributes2 != nullptr ? attributes2 : m_SerialAttributes[0];
  m_SerialAttributes[2] = attributes3 != nullptr ? attributes3 : m_SerialAttributes[0];
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Init: device=%s, serial attributes=%s, %s, %s, drivers=%zu\n",
          m_Device.c_str(), m_SerialAttributes[0].c_str(), m_SerialAttributes[1].c_str(),
          m_SerialAttributes[2].c_str(), m_Drivers.size());
  m_Initialized = 1;
  return true;
}

void cAmbModbusSubsystem::Terminate() {
  m_Initialized = 0;
  cAmbLocalSubsystem::Terminate();
}

cAmbModbusSubsystem& AmbModbusSubsystem() {
  static cAmbModbusSubsystem subsystem;
  return subsystem;
}
