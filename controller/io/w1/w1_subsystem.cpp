#include "controller/io/w1/w1_subsystem.h"

#include "common/eal_log.h"

cAmbW1Subsystem::cAmbW1Subsystem() : cAmbLocalSubsystem("1Wire") { m_storeSettings = true; }

cAmbW1Subsystem::~cAmbW1Subsystem() { Terminate(); }

bool cAmbW1Subsystem::Init(const cAmbW1ResourceMapConfig&) {
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::Init: poll delay %u ms\n", m_PollDelay.load());
  m_Initialized = 1;
  return true;
}

void cAmbW1Subsystem::Terminate() {
  m_Initialized = 0;
  cAmbLocalSubsystem::Terminate();
}

cAmbW1Subsystem& AmbW1Subsystem() {
  static cAmbW1Subsystem subsystem;
  return subsystem;
}
