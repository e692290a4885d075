// The outlet groups of one rack PDU, at the PDU's "@odata.id" +
// "/OutletGroups". A GET lets the factory bring the members in line with the
// device's groups first; a POST creates a group through the factory.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "redfish/outlet_group.h"
#include "redfish/resource_collection.h"

class OutletGroupCollection : public ResourceCollection<OutletGroupCollection, OutletGroup, true> {
 public:
  OutletGroupCollection(std::weak_ptr<RedfishEntity> parent, std::shared_ptr<OutletGroupFactory> factory);

  std::string GetOdataType() const override { return "OutletGroupCollection.OutletGroupCollection"; }
  // The parent's "@odata.id" ("" once it is gone) + "/OutletGroups".
  std::string GetOdataId() const override;
  void Update(bool force) override;
  // {"Id": name, "Links": {"Outlets": [references]}}: a new group with
  // these members. 400 for an Id that is listed already or a missing or
  // empty "Outlets"; 405 without a factory. A group whose members cannot be
  // set is deleted again. Answers the new group's body.
  Json Post(const HttpContextPtr& context, const Json& body) override;

  // The factory's refresh edits the member list through these, each under
  // the collection's mutex: the member at `position` becomes `group` (moved
  // from further down the list, or inserted); RemoveFrom drops every member
  // from `position` on.
  void PlaceAt(size_t position, const std::shared_ptr<OutletGroup>& group);
  void RemoveFrom(size_t position);

 private:
  std::weak_ptr<RedfishEntity> parent_;
  std::shared_ptr<OutletGroupFactory> factory_;
  // One POST at a time checks a name, creates the group and appends it.
  std::mutex postMutex_;
};
