// The start of the backend: the controller session, the wait until the
// controller enables the Redfish service, the registration of the chassis
// and manager collections, and the backend's discovery.
#pragma once

#include <chrono>

#include "common/SaHpi.h"

class Config;
class RedfishService;
class StopState;

// Opens the controller session, polls the controller's Redfish-enabled flag
// (every `poll`) until it is set or a stop is requested, registers the
// collections and starts the backend on the session. False when the session
// cannot be opened, the flag cannot be read (both logged) or the backend
// does not start.
bool StartBackend(RedfishService& service, Config& config, StopState& stop,
                  std::chrono::milliseconds poll = std::chrono::seconds(5));
// Stops the backend and closes the controller session.
void StopBackend();
// The backend's controller session id (0: none).
SaHpiSessionIdT BackendSessionId();
