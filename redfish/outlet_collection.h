// The outlets of one rack PDU, at the PDU's "@odata.id" + "/Outlets". The
// power tree appends the members once.
#pragma once

#include <memory>
#include <string>

#include "redfish/outlet.h"
#include "redfish/resource_collection.h"

class OutletCollection : public ResourceCollection<OutletCollection, Outlet, false> {
 public:
  explicit OutletCollection(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {}

  std::string GetOdataType() const override { return "OutletCollection.OutletCollection"; }
  // The parent's "@odata.id" ("" once it is gone) + "/Outlets".
  std::string GetOdataId() const override {
    const std::shared_ptr<RedfishEntity> parent = parent_.lock();
    return (parent ? parent->GetOdataId() : std::string()) + "/Outlets";
  }

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
