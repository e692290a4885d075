// The service's manager "AMBC": the controller itself as the unit's rack
// manager, with its Ethernet interface. Its name, firmware version and
// clock are refreshed from the controller at most every s_update_interval
// seconds when read; its reset reboots the controller, and its OEM action
// "QuendaManager.SecureModeRequest" restarts the board in secure mode.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "redfish/manager.h"

class HpiRedfishBackend;

// "QuendaManager.SecureModeRequest": runs the board's "reboot -c S". The
// request body is not read; a command that cannot start, is ended by a
// signal or exits non-zero is logged and answered 500 "Internal error".
class AmbcManager_SecureModeRequest : public RedfishAction {
 public:
  AmbcManager_SecureModeRequest() : RedfishAction("QuendaManager.SecureModeRequest") {}
  void Invoke(const Json& body) override;
};

// The manager's OEM actions, written under its "Actions"/"Oem".
class AmbcManagerActions : public RedfishActions {
 public:
  explicit AmbcManagerActions(RedfishEntity* owner);
};

class AmbcManager : public Manager {
 public:
  // Id "AMBC", a rack manager with its consoles (SSH) and OEM actions,
  // refreshed once.
  explicit AmbcManager(HpiRedfishBackend& backend);

  void Update(bool force) override;
  // The controller's reboot; its result code.
  int Reset() override;
  // Left out while the controller has given no valid text.
  bool GetDateTime(std::string& dateTime) override;
  bool GetDateTimeOffset(std::string& offset) override;

  // Seconds between two refreshes.
  static int64_t s_update_interval;

 private:
  HpiRedfishBackend* backend_;  // outlives the manager
  std::chrono::steady_clock::time_point nextRefresh_{};
};
