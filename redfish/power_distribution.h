// The PowerDistribution resource: one piece of power-distribution equipment
// (here the rack PDU, a member of "/redfish/v1/PowerEquipment/RackPDUs"), at
// its collection's "@odata.id" + "/" + Id. It carries the equipment's
// identity texts and status and leads to its circuits, outlets, sensors and
// metrics; the backend's subclass assigns those and refreshes the texts.
// Nothing is settable.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"
#include "redfish/status.h"

class CircuitCollection;
class PowerDistributionMetrics;
class SensorCollection;

class PowerDistribution : public RedfishResourceImpl<true, false, false> {
 public:
  // "Chassis" (the chassis that belong to the equipment) and "ManagedBy",
  // both always written, an entry whose resource is gone as null.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "PowerDistribution.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<RedfishEntity>> Chassis;
    std::vector<std::weak_ptr<RedfishEntity>> ManagedBy;
  };

  enum EquipmentTypeValue : int32_t { RackPDU, FloorPDU, ManualTransferSwitch, AutomaticTransferSwitch, SwitchGear };

  explicit PowerDistribution(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "PowerDistribution.v1_0_1.PowerDistribution"; }
  // The parent's "@odata.id" ("" once it is gone) + "/" + Id.
  std::string GetOdataId() const override;
  // The assigned collections and the metrics by their property names, and
  // "Actions"; nothing else ("Links" and "Status" are not resources).
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;
  // Nothing is settable: '{}' answers the body, anything else 400.
  Json Patch(const HttpContextPtr& context, const Json& body) override;

  // Lists `chassis` in "Links"/"Chassis"; removes its entry (nothing when
  // it is not listed). Both mark the resource modified.
  void AddChassis(const std::shared_ptr<RedfishEntity>& chassis);
  void RemoveChassis(const RedfishEntity* chassis);
  // Replaces "Links"/"ManagedBy".
  void SetManagedBy(const std::vector<std::shared_ptr<RedfishEntity>>& managers);

  int32_t EquipmentType = RackPDU;
  // Assigned by the creator before the resource is published.
  std::shared_ptr<SensorCollection> Sensors;
  std::shared_ptr<CircuitCollection> Mains, Branches, Feeders, Subfeeds;
  std::shared_ptr<RedfishResource> Outlets, OutletGroups;
  std::shared_ptr<PowerDistributionMetrics> Metrics;

 protected:
  // Guards the texts and the status: the subclass refreshes them on the
  // request threads' header stage, beside bodies being written.
  mutable std::mutex propertiesMutex_;
  std::string Model, Manufacturer, SerialNumber, PartNumber, Version, FirmwareVersion, ProductionDate, AssetTag, UUID;
  Status status_;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  Links links_;
  RedfishActions actions_{this, "PowerDistribution.v1_0_0.Actions"};
};
