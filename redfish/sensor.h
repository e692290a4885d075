// The Sensor resource: one sensor of the controller under the chassis (or
// power distribution unit) that holds it, at the parent's "@odata.id" +
// "/Sensors/" + Id. Every value comes from its SensorSource at the moment of
// the request; PATCH writes thresholds. The product's numeric or discrete
// form and the state names are under "Oem"/"Quenda" (SensorOem).
#pragma once

#include <memory>
#include <string>

#include "redfish/redfish_object.h"
#include "redfish/sensor_source.h"
#include "redfish/status.h"

class Sensor : public RedfishResourceImpl<true, false, true> {
 public:
  explicit Sensor(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "Sensor.v1_0_0.Sensor"; }
  // The parent's id + "/Sensors/" + Id; empty once the parent is gone.
  std::string GetOdataId() const override;
  Json Serialize(const HttpContextPtr& context) override;
  // "DataSourceUri", then "Reading", "ApparentVA", "ReactiveVAR" and
  // "PowerFactor" where the source has them (insertion order).
  Json GetExcerpt(const HttpContextPtr& context) override;
  // {"Thresholds": {NAME: {"Reading": number}, ...}}: writes the named
  // thresholds through the source and answers the new body. A body or
  // "Thresholds" that is not an object, or a threshold the sensor does not
  // have, is refused (400 "Bad request") with nothing written; thresholds
  // that cannot be read or written give 500.
  Json Patch(const HttpContextPtr& context, const Json& body) override;

  void SetSource(std::shared_ptr<SensorSource> source) { source_ = std::move(source); }
  const std::shared_ptr<SensorSource>& GetSource() const { return source_; }
  // The chassis or unit that holds the sensor, empty once it is gone.
  std::shared_ptr<RedfishEntity> GetParent() const { return parent_.lock(); }
  Status& GetStatus() { return status_; }

 private:
  std::weak_ptr<RedfishEntity> parent_;
  std::shared_ptr<SensorSource> source_;
  Status status_;
  RedfishOem oem_;
};

// The "Quenda" part of a sensor's "Oem": "SensorType" and, for a discrete
// sensor, "PossibleStates" and "CurrentStates".
class SensorOem : public RedfishComplex {
 public:
  explicit SensorOem(Sensor& sensor) : sensor_(sensor) {}
  std::string GetOdataType() const override { return "QuendaSensor.v1_0_0.Sensor"; }
  Json Serialize(const HttpContextPtr& context) override;

 private:
  Sensor& sensor_;
};
