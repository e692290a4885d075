// A collection of circuits below the rack PDU ("Mains", "Branches"): its
// Name is also its URI segment, so it is at the parent's "@odata.id" + "/" +
// Name. The power tree appends the members once.
#pragma once

#include <memory>
#include <string>

#include "redfish/circuit.h"
#include "redfish/resource_collection.h"

class CircuitCollection : public ResourceCollection<CircuitCollection, Circuit, false> {
 public:
  CircuitCollection(std::weak_ptr<RedfishEntity> parent, std::string name) : parent_(std::move(parent)) {
    Name = std::move(name);
  }

  std::string GetOdataType() const override { return "CircuitCollection.CircuitCollection"; }
  // The parent's "@odata.id" ("" once it is gone) + "/" + Name.
  std::string GetOdataId() const override {
    const std::shared_ptr<RedfishEntity> parent = parent_.lock();
    return (parent ? parent->GetOdataId() : std::string()) + "/" + Name;
  }

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
