// The metrics of a power distribution unit, at the unit's "@odata.id" +
// "/Metrics": the excerpts of the unit's total power and energy sensors,
// read at each request (so its ETag stays while the readings change).
#pragma once

#include <memory>
#include <string>

#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"
#include "redfish/sensor.h"

class PowerDistributionMetrics : public RedfishResourceImpl<false, false, true> {
 public:
  // Id "Metrics" (the URI's last segment); Name and Description empty.
  explicit PowerDistributionMetrics(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "PowerDistributionMetrics.v1_0_0.PowerDistributionMetrics"; }
  // The parent's "@odata.id" ("" once it is gone) + "/Metrics".
  std::string GetOdataId() const override;
  // "Actions" only.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // "PowerWatts" and "EnergykWh": the sensors' excerpts, null for a sensor
  // that is gone; "Actions" {}.
  Json Serialize(const HttpContextPtr& context) override;

  std::weak_ptr<Sensor> PowerWatts;
  std::weak_ptr<Sensor> EnergykWh;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  RedfishActions actions_{this, "PowerDistributionMetrics.v1_0_0.Actions"};
};
