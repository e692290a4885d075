// A collection of power distribution equipment below
// "/redfish/v1/PowerEquipment": its Name ("RackPDUs") is also its URI
// segment. The power tree appends the members once.
#pragma once

#include <string>

#include "redfish/power_distribution.h"
#include "redfish/resource_collection.h"

class PowerDistributionCollection : public ResourceCollection<PowerDistributionCollection, PowerDistribution, false> {
 public:
  explicit PowerDistributionCollection(std::string name) {
    Name = std::move(name);
    Description = "Power Distribution Collection";
  }

  std::string GetOdataType() const override { return "PowerDistributionCollection.PowerDistributionCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/PowerEquipment/" + Name; }
};
