// The collection of every chassis, "/redfish/v1/Chassis": one per process,
// registered as a top-level service when the backend starts.
#pragma once

#include <memory>

#include "redfish/chassis.h"
#include "redfish/resource_collection.h"

class ChassisCollection : public ResourceCollection<ChassisCollection, Chassis, false> {
 public:
  ChassisCollection();
  // The one collection, made on the first call.
  static std::shared_ptr<ChassisCollection> Instance();

  std::string GetOdataType() const override { return "ChassisCollection.ChassisCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/Chassis"; }

  // Takes the chassis out of the collection, then drops the references
  // that other chassis hold to it (Chassis::Unlink).
  void RemoveMember(const std::shared_ptr<Chassis>& chassis);
};
