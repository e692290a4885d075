#include "controller/power/inlet_outlet_subsystem.h"

#include "common/eal_log.h"

cAmbInletOutletSubsystem::cAmbInletOutletSubsystem() : cAmbLocalSubsystem("InletOutlet") { m_storeSettings = true; }

cAmbInletOutletSubsystem::~cAmbInletOutletSubsystem() { Terminate(); }

bool cAmbInletOutletSubsystem::LoadIpduConfiguration() {
  // The PDU configuration record is not read yet: no inlet/outlet hardware.
  m_HaveConfiguration = false;
  return m_HaveConfiguration;
}

bool cAmbInletOutletSubsystem::Init(bool firstStartAfterPowerOn) {
  eal_log(EAL_ZONE_INFO, "cAmbInletOutletSubsystem::Init: first start after power-on=%d\n",
          firstStartAfterPowerOn ? 1 : 0);
  return m_HaveConfiguration;
}

void cAmbInletOutletSubsystem::Terminate() { cAmbLocalSubsystem::Terminate(); }

cAmbInletOutletSubsystem& AmbInletOutletSubsystem() {
  static cAmbInletOutletSubsystem subsystem;
  return subsystem;
}
