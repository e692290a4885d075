// ambc: the controller daemon. Serves the API socket until a termination
// signal or an exit request.
#include "common/eal_log.h"
#include "controller/core/api_service.h"
#include "controller/api/hpi_global.h"
#include "controller/core/control_state.h"

int main() {
  AmbControlRecordPid();
  AmbControlInstallSignalHandlers();

  // Connection threads are detached and may outlive main: the services
  // object is never destroyed.
  auto* services = new cAmbHpiGlobal();
  cAmbApiService& service = cAmbApiService::GetInstance();
  service.SetServices(services);

  eal_log(4, "Starting API service thread\n");
  service.ServiceThreadProc();
  eal_log(4, "Completed API service thread\n");
  return 0;
}
