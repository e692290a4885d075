// The calls that end the controller: restart, reboot and factory reset.
// Each sets its flag of the control state and sends SIGTERM to the
// controller process; the main program carries the ending out after its
// shutdown.
#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/core/ambc_board.h"
#include "controller/core/control_state.h"

namespace {
constexpr uint64_t kPrivReset = 0x20000;         // reboot and restart
constexpr uint64_t kPrivFactoryReset = 0x8000000;  // factory reset
}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiRestart(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivReset)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(4, "cAmbHpiGlobal::ambHpiRestart: restart requested\n");
  g_AmbRestartFlag.store(true);
  return AmbControlSignalController() == 0 ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiReboot(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivReset)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(4, "cAmbHpiGlobal::ambHpiReboot: reboot requested\n");
  g_AmbRebootFlag.store(true);
  return AmbControlSignalController() == 0 ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiReset(SaHpiSessionIdT SessionId) {
  if (!HasPrivilege(SessionId, kPrivFactoryReset)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(4, "cAmbHpiGlobal::ambHpiReset: factory reset requested\n");
  g_AmbRebootFlag.store(true);
  g_AmbConfig.EraseAll();
  amb::RunBoardTool({"fw_setenv", "erase_config", "1"});
  return AmbControlSignalController() == 0 ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}
