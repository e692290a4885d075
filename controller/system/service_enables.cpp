// Services of the product that the configuration switches on and off (the
// Redfish service and the BACnet server), and the configured values their
// callers report.
#include <mutex>

#include "controller/config/config_store.h"
#include "controller/system/service_config.h"

bool cAmbServiceConfig::GetRedfishEnable(bool& enabled) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  enabled = g_AmbConfig.NetworkServices.RedFishEnable;
  return true;
}

bool cAmbServiceConfig::GetConfiguredHttpsPort(uint16_t& port) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  port = static_cast<uint16_t>(g_AmbConfig.NetworkServices.HTTPSPort);
  return true;
}

bool cAmbServiceConfig::SetRedfishEnable(bool enable, bool apply) {
  const bool saved = amb::CfgChangeSaved(&cAmbConfig::NetworkServices, &cAmbConfig::SaveNetworkServices,
                                         [enable](cAmbNetworkServiceConfig& s) { s.RedFishEnable = enable; });
  if (saved && apply) ControlService("redfish", !enable, enable);
  return saved;
}

bool cAmbServiceConfig::GetBacnetEnable(bool& enabled) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  enabled = g_AmbConfig.NetworkServices.BACnetEnable;
  return true;
}

bool cAmbServiceConfig::GetBacnetDeviceId(unsigned& deviceId) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  deviceId = static_cast<unsigned>(g_AmbConfig.NetworkServices.BACnetDeviceId);
  return true;
}

bool cAmbServiceConfig::SetBacnetEnableAndDeviceId(bool enable, unsigned deviceId, bool apply) {
  const bool keepId = deviceId == kKeepBacnetDeviceId;
  const bool saved = amb::CfgChangeSaved(&cAmbConfig::NetworkServices, &cAmbConfig::SaveNetworkServices,
                                         [&](cAmbNetworkServiceConfig& s) {
                                           s.BACnetEnable = enable;
                                           if (!keepId) s.BACnetDeviceId = static_cast<int32_t>(deviceId);
                                         });
  if (!saved) return false;
  // A new device instance restarts a running server; the same one only
  // starts or stops it.
  if (apply) ControlService("ostrel", !keepId || !enable, enable);
  return true;
}
