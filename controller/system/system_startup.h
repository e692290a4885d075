// Bringing the operating system in line with the stored configuration at
// start-up: network interfaces and firewalls.
#pragma once

#include "controller/config/config_network.h"
#include "controller/config/config_users.h"

class cAmbNetConfig {
 public:
  // Applies the stored settings of one interface (addresses, DHCP, DNS,
  // domains, preference, speed) to the system; true on success.
  static bool UpdateFromConfig(cAmbNetworkConfig interfaceConfig);
};

class cAmbSecurityRuntimeConfig {
 public:
  // Rebuilds the IPv4 and IPv6 firewalls from the "security" section.
  static void UpdateFromConfig(const cAmbSecurityConfig& security);
};
