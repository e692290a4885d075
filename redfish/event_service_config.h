// The event service's store: its settings in
// "/var/nvdata/config/event_service.cfg" and one file per subscription,
// named by its Id, in "/var/nvdata/config/subscriptions" (0700; the files
// are 0600, since they hold header values and SNMP keys). Documents are
// compact JSON, replaced whole through a temporary file.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "redfish/event_service.h"

class GenericEventServiceConfig : public EventServiceConfig {
 public:
  GenericEventServiceConfig();

  // The settings through the service's PATCH, then each stored
  // subscription through the POST of its "Subscriptions"; a file that
  // cannot be read or is refused is logged and skipped.
  void Load(RedfishObject& service) override;
  void SaveSettings(const Json& body) override;
  // The next number, above every one tried in this run, that names no file
  // and no restored subscription.
  void AddSubscription(Json& body) override;
  void UpdateSubscription(const Json& body) override;
  void DeleteSubscription(const std::string& id) override;

 private:
  // Replaces `path` with the compact document; 500 "Internal error"
  // (logged) when it cannot be saved.
  static void Store(const std::string& path, const Json& body, int mode);
  std::string SubscriptionPath(const std::string& id) const;

  const std::string settingsPath_;
  const std::string directory_;
  std::mutex mutex_;
  uint32_t counter_ = 0;
  std::set<std::string> restoredIds_;
};
