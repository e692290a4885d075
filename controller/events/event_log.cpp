#include "controller/events/event_log.h"

#include <unistd.h>

#include "common/amb_platform.h"
#include "controller/config/config_store.h"

void cAmbEventLog::UpdateCapacityFromConfig() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const int32_t configured = g_AmbConfig.EventLog.Size;
  if (configured > 0 && static_cast<uint32_t>(configured) > m_Capacity) m_Capacity = static_cast<uint32_t>(configured);
}

bool cAmbEventLog::RestoreFromPersistent() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // No stored log yet is not a failure: the log starts empty.
  return access(amb::SysPath("/var/nvdata/sel.log").c_str(), F_OK) != 0;
}

cAmbEventLog& AmbEventLog() {
  static cAmbEventLog log;
  return log;
}
