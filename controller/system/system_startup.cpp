#include "controller/system/system_startup.h"

#include "common/eal_log.h"

bool cAmbNetConfig::UpdateFromConfig(cAmbNetworkConfig interfaceConfig) {
  // The interface set-up of the operating system is not driven from here
  // yet; the system keeps the settings it booted with.
  eal_log(EAL_ZONE_VERBOSE, "cAmbNetConfig::UpdateFromConfig: %s\n", interfaceConfig.Name.c_str());
  return true;
}

void cAmbSecurityRuntimeConfig::UpdateFromConfig(const cAmbSecurityConfig&) {
  eal_log(EAL_ZONE_VERBOSE, "cAmbSecurityRuntimeConfig::UpdateFromConfig\n");
}
