// The Thermal resource of a chassis, "<chassis>/Thermal": its temperature
// and fan members as full bodies in the arrays "Temperatures" and "Fans",
// each numbered by position. The backend adds and removes the members under
// the service's request mutex (or before requests are served); the ETag
// follows the membership, not the readings.
#pragma once

#include <memory>
#include <vector>

#include "redfish/fan.h"
#include "redfish/redfish_object.h"
#include "redfish/status.h"
#include "redfish/temperature.h"

class Thermal : public RedfishResourceImpl<false, false, true> {
 public:
  explicit Thermal(std::weak_ptr<RedfishEntity> chassis);

  std::string GetOdataType() const override { return "Thermal.v1_1_0.Thermal"; }
  // The chassis' id + "/Thermal"; empty once the chassis is gone.
  std::string GetOdataId() const override;
  // The resource properties, "Fans", "Status" and "Temperatures".
  Json Serialize(const HttpContextPtr& context) override;

  // Number the member by its position, append it and mark the Thermal
  // modified.
  void AddTemperature(std::shared_ptr<Temperature> temperature);
  void AddFan(std::shared_ptr<Fan> fan);
  // Remove the member (nothing when it is not listed), renumber the ones
  // behind it and mark the Thermal modified.
  void RemoveTemperature(const std::shared_ptr<Temperature>& temperature);
  void RemoveFan(const std::shared_ptr<Fan>& fan);
  // Run when the chassis leaves the collection: the members refer to no
  // other resource, so nothing is dropped.
  void Unlink() {}

  const std::vector<std::shared_ptr<Temperature>>& Temperatures() const { return temperatures_; }
  const std::vector<std::shared_ptr<Fan>>& Fans() const { return fans_; }

 private:
  std::weak_ptr<RedfishEntity> chassis_;
  std::vector<std::shared_ptr<Temperature>> temperatures_;
  std::vector<std::shared_ptr<Fan>> fans_;
  Status status_;
};
