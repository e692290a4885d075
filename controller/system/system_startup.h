// Bringing the operating system in line with the stored configuration at
// start-up: network interfaces (net_config.h), and firewalls and login
// restrictions (security_config.h).
#pragma once

#include "controller/system/net_config.h"
#include "controller/system/security_config.h"
