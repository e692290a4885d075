// The start of the backend: the controller session, the wait until the
// controller enables the Redfish service, the registration of the chassis
// and manager collections, and the backend's discovery.
#pragma once

#include <chrono>

#include "common/SaHpi.h"

class Config;
class RedfishService;
class StopState;

// Registers the collections, opens the controller session, polls the
// controller's Redfish-enabled flag (every `poll`) until it is set and
// starts the backend on the session; a session that cannot be opened, a
// flag that cannot be read and a start that fails are tried again (logged)
// until the backend runs. False only when a stop is requested first.
bool StartBackend(RedfishService& service, Config& config, StopState& stop,
                  std::chrono::milliseconds poll = std::chrono::seconds(5));
// Stops the backend and closes the controller session.
void StopBackend();
// The backend's controller session id (0: none).
SaHpiSessionIdT BackendSessionId();
