// The "Effecter Collection" of a chassis, at the chassis' "@odata.id" +
// "/Oem/Quenda/Effecters": the Effecter resources of its outputs. The backend
// adds and removes the members.
#pragma once

#include <memory>

#include "redfish/effecter.h"
#include "redfish/resource_collection.h"

class EffecterCollection : public ResourceCollection<EffecterCollection, Effecter, false> {
 public:
  explicit EffecterCollection(std::weak_ptr<RedfishEntity> chassis) : chassis_(std::move(chassis)) {
    Name = "Effecter Collection";
  }

  std::string GetOdataType() const override { return "QuendaEffecterCollection.EffecterCollection"; }
  // Empty once the chassis is gone.
  std::string GetOdataId() const override {
    const std::shared_ptr<RedfishEntity> chassis = chassis_.lock();
    return chassis ? chassis->GetOdataId() + "/Oem/Quenda/Effecters" : std::string();
  }

 private:
  std::weak_ptr<RedfishEntity> chassis_;
};
