#include "controller/system/wlan_config.h"

void cAmbWlanConfig::StartMonitor(cAmbEventServiceLocal& events) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Events = &events;
}

void cAmbWlanConfig::StopMonitor() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Events = nullptr;
}

cAmbWlanConfig& AmbWlanConfig() {
  static cAmbWlanConfig config;
  return config;
}
