// The backend of outlet groups: an OutletGroupSource carries one group's
// changes to the device, an OutletGroupFactory creates groups and keeps the
// group collection in line with the groups the device has.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Outlet;
class OutletGroup;
class OutletGroupCollection;

class OutletGroupSource {
 public:
  virtual ~OutletGroupSource() = default;

  // Makes the device's group hold exactly these outlets, in this order; the
  // controller's result code. May throw Http errors, and then the group
  // keeps its old members.
  virtual int SetMembers(const std::vector<std::weak_ptr<Outlet>>& members) = 0;
  // Switches every outlet of the group: 0 on, 1 off; the controller's
  // result code.
  virtual int SetPowerState(int state) = 0;
  // Removes the group from the device; throws an Http error when it cannot.
  virtual void Delete() = 0;
};

class OutletGroupFactory {
 public:
  virtual ~OutletGroupFactory() = default;

  // A new group named `name`, created on the device, with its source and no
  // members; throws an Http error when the device refuses (empty: 500).
  virtual std::shared_ptr<OutletGroup> CreateOutletGroup(const std::string& name) = 0;
  // Brings the collection's members in line with the device's groups;
  // `force` skips an interval of its own.
  virtual void Update(OutletGroupCollection& collection, bool force) = 0;
};
