// The chassis of an HPI resource: its name, type, identity texts, power
// state and status come from the resource and the controller, refreshed at
// most once per s_update_interval when read (or at once when forced).
#pragma once

#include <chrono>
#include <cstdint>

#include "redfish/chassis.h"

class HpiResource;

class HpiChassis : public Chassis {
 public:
  explicit HpiChassis(HpiResource& resource) : resource_(&resource) {}

  void Update(bool force) override;
  // The resource is going away: the chassis keeps what it shows and no
  // longer refreshes. Waits for a refresh that is running.
  void ForgetResource();

  // Seconds between two refreshes.
  static int64_t s_update_interval;

 private:
  HpiResource* resource_;  // guarded by propertiesMutex_
  std::chrono::steady_clock::time_point nextRefresh_{};
};
