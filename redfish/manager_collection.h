// The collection of managers, "/redfish/v1/Managers": one per process,
// registered as a top-level service when the backend starts.
#pragma once

#include <memory>

#include "redfish/manager.h"
#include "redfish/resource_collection.h"

class ManagerCollection : public ResourceCollection<ManagerCollection, Manager, false> {
 public:
  ManagerCollection();
  // The one collection, made on the first call.
  static std::shared_ptr<ManagerCollection> Instance();

  std::string GetOdataType() const override { return "ManagerCollection.ManagerCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/Managers"; }
};
