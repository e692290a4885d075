// Default bodies of the API services object: every call answers
// SA_ERR_HPI_UNSUPPORTED_API until its family is implemented.
#include "controller/api/hpi_global.h"

#include "controller/config/config_store.h"

SaErrorT cAmbHpiGlobal::SaveDebugLevel(SaHpiUint32T Level) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  // Nothing to store into before the configuration has been loaded.
  if (g_AmbConfig.Directory().empty()) return SA_ERR_HPI_INVALID_STATE;
  g_AmbConfig.Global.DebugLevel = static_cast<int32_t>(Level);
  return g_AmbConfig.SaveGlobal() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

