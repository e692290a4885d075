// The password checks of ReinitializeDevice and DeviceCommunicationControl:
// the administrator's password, checked by PAM (service "webambc", user
// "admin"). Under a platform root other than "/" a password is checked only
// with the PAM stand-in (pam_wrapper) preloaded, never against the
// machine's own accounts.
#pragma once

#include <chrono>
#include <cstdint>

#include "bacnet/stack/bacdef.h"

// 1 when the password from the requester `source` is the administrator's,
// else 0. After a refusal every check from the same host is refused
// without PAM for a while (5 s; 300 s after five refusals in a row), so the
// one thread of the server is not held by a guessing peer; other hosts are
// checked as usual. The pauses of at most kAuthorizeHosts hosts are kept
// (a new host takes the place of the one whose pause ends first).
int AuthorizeUser(const char* password, const BACNET_ADDRESS& source);
inline constexpr unsigned kAuthorizeHosts = 64;
// The reinitialize callback of the Device: authorises, then asks the main
// loop for a reboot (coldstart) or a restart of the controller (warmstart).
bool DoRebootRestart(uint32_t state, const char* password, const BACNET_ADDRESS& source, void* connector);
bool DCCPasswordCheck(const char* password, const BACNET_ADDRESS& source, void* connector);

// What the main loop carries out at its next once-per-second step.
struct ReinitializeRequests {
  bool reboot = false;
  bool restart = false;
};
ReinitializeRequests& PendingReinitialize();

// Test hook: the clock the refusal pause is measured on (setting it forgets
// every host's refusals).
using AuthorizeClock = std::chrono::steady_clock::time_point (*)();
void AuthorizeSetClock(AuthorizeClock clock);
