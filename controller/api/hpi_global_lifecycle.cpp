// The calls that end the controller: restart, reboot and factory reset.
// Each sets its flag of the control state and sends SIGTERM to the
// controller process; the main program carries the ending out after its
// shutdown.
#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/api/controller_hooks.h"

namespace {
constexpr uint64_t kPrivReset = 0x20000;         // reboot and restart
constexpr uint64_t kPrivFactoryReset = 0x8000000;  // factory reset
}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiRestart(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivReset)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(4, "cAmbHpiGlobal::ambHpiRestart: restart requested\n");
  AmbHookMarkRestart();
  return AmbHookSignalController() == 0 ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiReboot(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivReset)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(4, "cAmbHpiGlobal::ambHpiReboot: reboot requested\n");
  AmbHookMarkReboot();
  return AmbHookSignalController() == 0 ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiReset(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivFactoryReset)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(4, "cAmbHpiGlobal::ambHpiReset: factory reset requested\n");
  AmbHookMarkReboot();
  g_AmbConfig.EraseAll();
  amb::RunBoardTool({"fw_setenv", "erase_config", "1"});
  return AmbHookSignalController() == 0 ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}
