// PowerEquipment, "/redfish/v1/PowerEquipment": the one top-level resource
// under which the service places its power distribution equipment. Of its
// four equipment collections the service fills only "RackPDUs"; its Links
// name the managers of the equipment. GET only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "redfish/power_distribution_collection.h"
#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"

class PowerEquipment : public RedfishResourceImpl<false, false, false> {
 public:
  // "ManagedBy": one reference per manager (null for one that is gone).
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "PowerEquipment.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;
    // Replaces the list; the owner is not marked modified.
    void SetManagedBy(const std::vector<std::shared_ptr<RedfishEntity>>& managers);

   private:
    std::vector<std::weak_ptr<RedfishEntity>> managedBy_;
  };

  PowerEquipment();
  // The one resource of the process, made on the first call.
  static std::shared_ptr<PowerEquipment> Instance();

  std::string GetOdataType() const override { return "PowerEquipment.v1_0_0.PowerEquipment"; }
  std::string GetOdataId() const override { return "/redfish/v1/PowerEquipment"; }
  // The collections that are set, and "Actions".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The collections that are set, "Links" and "Actions".
  Json Serialize(const HttpContextPtr& context) override;

  Links& GetLinks() { return links_; }

  // Set by the backend while it builds the power tree.
  std::shared_ptr<RedfishResource> FloorPDUs;
  std::shared_ptr<PowerDistributionCollection> RackPDUs;
  std::shared_ptr<RedfishResource> Switchgear, TransferSwitches;

 private:
  Links links_;
  RedfishActions actions_{this, "PowerEquipment.v1_0_0.Actions"};
};
