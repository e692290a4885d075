// The Power resource of a chassis, "<chassis>/Power": its voltage members and
// power supplies as full bodies in the arrays "Voltages" and
// "PowerSupplies", each numbered by position; "PowerControl" is always empty
// here. The backend adds and removes the members under the service's request
// mutex (or before requests are served); the ETag follows the membership,
// not the readings.
#pragma once

#include <memory>
#include <vector>

#include "redfish/power_supply.h"
#include "redfish/redfish_object.h"
#include "redfish/voltage.h"

class Power : public RedfishResourceImpl<false, false, true> {
 public:
  explicit Power(std::weak_ptr<RedfishEntity> chassis);

  std::string GetOdataType() const override { return "Power.v1_2_0.Power"; }
  // The chassis' id + "/Power"; empty once the chassis is gone.
  std::string GetOdataId() const override;
  // The resource properties, "PowerControl", "Voltages" and "PowerSupplies".
  // No version of the Power schema has a "PhysicalContext" of its own, so
  // the resource writes none (its members do).
  Json Serialize(const HttpContextPtr& context) override;

  // Number the member by its position, append it and mark the Power
  // modified.
  void AddVoltage(std::shared_ptr<Voltage> voltage);
  void AddPowerSupply(std::shared_ptr<PowerSupply> supply);
  // Remove the voltage (nothing when it is not listed), renumber the ones
  // behind it and mark the Power modified. A supply stays until its Power
  // goes with the chassis.
  void RemoveVoltage(const std::shared_ptr<Voltage>& voltage);
  // Run when the chassis leaves the collection: every supply leaves the
  // "PoweredBy" links of the chassis it feeds.
  void Unlink();

  const std::vector<std::shared_ptr<Voltage>>& Voltages() const { return voltages_; }
  const std::vector<std::shared_ptr<PowerSupply>>& PowerSupplies() const { return supplies_; }

 private:
  std::weak_ptr<RedfishEntity> chassis_;
  std::vector<std::shared_ptr<Voltage>> voltages_;
  std::vector<std::shared_ptr<PowerSupply>> supplies_;
};
