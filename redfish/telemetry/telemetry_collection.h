// The shapes shared by the telemetry tree: each member class names its
// collection's fixed "@odata.id", type and name, and its members live at the
// collection's id + "/" + Id. GET only, strong ETags, nothing refreshed.
#pragma once

#include <string>

#include "redfish/redfish_object.h"
#include "redfish/resource_collection.h"

template <class M>
class TelemetryCollection : public ResourceCollection<TelemetryCollection<M>, M, false> {
 public:
  TelemetryCollection() { this->Name = M::kCollectionName; }
  std::string GetOdataType() const override { return M::kCollectionType; }
  std::string GetOdataId() const override { return M::kCollectionPath; }
};

template <class M>
class TelemetryMember : public RedfishResourceImpl<false, false, false> {
 public:
  std::string GetOdataId() const override { return std::string(M::kCollectionPath) + "/" + Id; }
};
