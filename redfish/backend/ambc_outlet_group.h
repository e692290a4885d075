// The backend of outlet groups. The controller keeps groups of controls;
// an outlet group is one whose controls are all outlet switches.
// AmbcOutletGroupFactory creates such groups and keeps the collection in
// line with the controller's list; AmbcOutletGroupSource sets one group's
// outlets, switches them together and deletes the group.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "redfish/outlet_group_source.h"

class HpiRedfishBackend;

class AmbcOutletGroupSource : public OutletGroupSource {
 public:
  AmbcOutletGroupSource(HpiRedfishBackend& backend, const SaHpiTextBufferT& name) : backend_(backend), name_(name) {}

  // Keeps the switches that are already in place and in order, deletes the
  // others and adds the missing ones behind (1000 ms delay each). A
  // controller error stops it where it happens: 500 (400 for an outlet that
  // the controller does not know). 0 when the group holds exactly the list.
  int SetMembers(const std::vector<std::weak_ptr<Outlet>>& members) override;
  // Switches the group's outlets in the background, with their delays.
  int SetPowerState(int state) override;
  // 500 "Internal error" when the controller cannot delete the group.
  void Delete() override;

 private:
  // Makes position `position` of the group hold outlet `outlet`'s switch;
  // the position after it (SAHPI_LAST_ENTRY when it is the last).
  SaHpiUint32T PlaceMember(SaHpiUint32T outlet, SaHpiUint32T position);

  HpiRedfishBackend& backend_;
  SaHpiTextBufferT name_;
};

class AmbcOutletGroupFactory : public OutletGroupFactory {
 public:
  explicit AmbcOutletGroupFactory(HpiRedfishBackend& backend)
      : backend_(backend), nextRefresh_(std::chrono::steady_clock::now()) {}

  // The group on the controller, which must not have a group of that name
  // already (its rules may use it): 400 "Bad request" then, and when the
  // controller refuses.
  std::shared_ptr<OutletGroup> CreateOutletGroup(const std::string& name) override;
  // At most once per s_update_interval unless forced: the collection lists
  // exactly the controller's outlet groups, in its order; a group listed
  // already stays the same object.
  void Update(OutletGroupCollection& collection, bool force) override;

  // Seconds between two refreshes.
  static int64_t s_update_interval;

 private:
  // A group of the controller's group `name` with its outlets.
  std::shared_ptr<OutletGroup> MakeOutletGroup(const std::shared_ptr<OutletGroupCollection>& collection,
                                               const SaHpiTextBufferT& name);

  HpiRedfishBackend& backend_;
  std::mutex refreshMutex_;
  std::chrono::steady_clock::time_point nextRefresh_;
};
