// The "Sensors" collection of a chassis or power distribution unit: the
// Sensor resources of its controller sensors, at the parent's "@odata.id" +
// "/Sensors". The backend adds and removes the members.
#pragma once

#include <memory>

#include "redfish/resource_collection.h"
#include "redfish/sensor.h"

class SensorCollection : public ResourceCollection<SensorCollection, Sensor, false> {
 public:
  explicit SensorCollection(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {
    Name = "Sensor Collection";
  }

  std::string GetOdataType() const override { return "SensorCollection.SensorCollection"; }
  // Empty once the parent is gone.
  std::string GetOdataId() const override {
    const std::shared_ptr<RedfishEntity> parent = parent_.lock();
    return parent ? parent->GetOdataId() + "/Sensors" : std::string();
  }

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
