#include "redfish/backend_start.h"

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_ethernet_interface.h"
#include "redfish/chassis_collection.h"
#include "redfish/config.h"
#include "redfish/manager_collection.h"
#include "redfish/redfish_service.h"
#include "redfish/stop_state.h"

SaHpiSessionIdT BackendSessionId() { return AmbcBackend().SessionId(); }

namespace {

// Waits until the controller enables the service; false when the flag
// cannot be read (logged) or a stop is requested.
bool WaitUntilEnabled(SaHpiSessionIdT session, StopState& stop, std::chrono::milliseconds poll) {
  while (!stop.Requested()) {
    SaHpiUint8T enabled = 0;
    SaHpiUint16T port = 0;
    const SaErrorT rv = ambHpiRedFishEnableGet(session, &enabled, &port);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "Failed to retrieve redfish service enable flag from AMBC, error=%d\n", rv);
      return false;
    }
    if (enabled) return true;
    eal_log(EAL_ZONE_WARNING, "Redfish is disabled in ambc, waiting until it gets enabled\n");
    stop.WaitFor(poll);
  }
  return false;
}

}  // namespace

// The controller is reached through its local socket, whatever the
// configuration's REMOTE_IP holds. A controller that is not there yet, is
// restarting or has no session free is asked again until it serves.
bool StartBackend(RedfishService& service, Config&, StopState& stop, std::chrono::milliseconds poll) {
  service.AddService(ChassisCollection::Instance());
  service.AddService(ManagerCollection::Instance());
  // Every plain-HTTP request is redirected, and the look-up walks the
  // controller's adapters: what it found is kept for a few seconds.
  service.SetRedirectHost([] { return DeviceHost(AmbcBackend()); }, std::chrono::seconds(5));
  for (;;) {
    SaHpiSessionIdT session = 0;
    if (!HpiRedfishBackend::OpenSession(stop, session)) return false;
    if (WaitUntilEnabled(session, stop, poll)) {
      // A failed start has closed the session.
      if (AmbcBackend().Init(service, session, stop)) return true;
    } else {
      saHpiSessionClose(session);
    }
    if (stop.Requested() || stop.WaitFor(HpiRedfishBackend::kRetryMost)) return false;
  }
}

void StopBackend() { AmbcBackend().Stop(); }
