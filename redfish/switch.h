// The Switch resource: a network or fabric switch held by a resource, at
// the parent's "@odata.id" + "/Switches/" + Id, with its identity texts,
// type, power state, log services and links. The object model offers the
// type for a backend that has switches; this system's backend makes none.
// GET only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"
#include "redfish/status.h"

class Switch : public RedfishResourceImpl<false, false, false> {
 public:
  // "ManagedBy" (always; null for a manager that is gone) and "Chassis"
  // (only while that chassis exists).
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Switch.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<RedfishEntity>> ManagedBy;
    std::weak_ptr<RedfishEntity> Chassis;
  };

  enum SwitchTypeValue : int16_t {
    UpstreamSwitch, DownstreamSwitch, InterswitchSwitch, ManagementSwitch, BidirectionalSwitch, UnconfiguredSwitch
  };
  enum PowerStateValue : int16_t { PowerUnknown, On, Off, PoweringOn, PoweringOff };

  explicit Switch(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "Switch.v1_1_0.Switch"; }
  // Empty once the parent is gone.
  std::string GetOdataId() const override;
  // "LogServices" when set.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  Links& GetLinks() { return links_; }

  int16_t SwitchType = UnconfiguredSwitch;
  std::string Manufacturer, Model, SKU, SerialNumber, PartNumber, AssetTag;
  int64_t DomainID = 0;
  bool IsManaged = false;
  int64_t TotalSwitchWidth = 0;
  int16_t PowerState = Off;
  std::shared_ptr<RedfishResource> LogServices;
  Status status;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  Links links_;
};
