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

// The controller is reached through its local socket, whatever the
// configuration's REMOTE_IP holds.
bool StartBackend(RedfishService& service, Config&, StopState& stop, std::chrono::milliseconds poll) {
  SaHpiSessionIdT session = 0;
  SaErrorT rv = saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr);
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "Failed to open a session, error=%d\n", rv);
    return false;
  }
  while (!stop.Requested()) {
    SaHpiUint8T enabled = 0;
    SaHpiUint16T port = 0;
    rv = ambHpiRedFishEnableGet(session, &enabled, &port);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "Failed to retrieve redfish service enable flag from AMBC, error=%d\n", rv);
      if (rv != SA_ERR_HPI_NO_RESPONSE) saHpiSessionClose(session);
      return false;
    }
    if (enabled) break;
    eal_log(EAL_ZONE_WARNING, "Redfish is disabled in ambc, waiting until it gets enabled\n");
    stop.WaitFor(poll);
  }
  service.AddService(ChassisCollection::Instance());
  service.AddService(ManagerCollection::Instance());
  // Every plain-HTTP request is redirected, and the look-up walks the
  // controller's adapters: what it found is kept for a few seconds.
  service.SetRedirectHost([] { return DeviceHost(AmbcBackend()); }, std::chrono::seconds(5));
  return AmbcBackend().Init(service, session, stop);
}

void StopBackend() { AmbcBackend().Stop(); }
