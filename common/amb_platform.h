// Platform root: every absolute path the system uses (sockets, /var/nvdata,
// /etc, /sys, /dev, ...) is built here, under the directory named by the
// environment variable AMB_ROOT (unset or empty: "/"). The simulated board and
// the tests point AMB_ROOT at a private tree, so nothing touches the real
// machine.
#pragma once

#include <string>
#include <string_view>

namespace amb {

// The root directory without a trailing slash ("" for the real root "/").
std::string PlatformRoot();

// True when the system runs on the real root.
bool IsDefaultRoot();

// Prefixes the absolute path `absolute` ("/var/nvdata/config/") with the
// platform root. A relative path is returned unchanged.
std::string SysPath(std::string_view absolute);

// Overrides AMB_ROOT for this process (tests); an empty text returns to the
// environment's value.
void SetPlatformRoot(std::string_view root);

// A program running with more rights than its caller (the setuid build)
// calls this first: unless its real user is root, AMB_ROOT and every other
// path setting from the environment is ignored from then on.
void PlatformRootDistrustEnvironment();
bool PlatformEnvironmentTrusted();

}  // namespace amb
