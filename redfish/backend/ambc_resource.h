// The product's resources: every controller resource becomes a Chassis with
// its Thermal, Power, Sensors and Effecters, contained in the unit's chassis
// and listed in the chassis collection. AmbcModule is a power module (outlet
// or inlet module, residual-current monitor): it is also a power supply,
// and its sensors and controls belong to the power tree.
#pragma once

#include <memory>

#include "redfish/backend/hpi_chassis.h"
#include "redfish/backend/hpi_effecter.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/power_supply.h"

class AmbcResource : public HpiResource {
 public:
  using HpiResource::HpiResource;
  ~AmbcResource() override;

  std::shared_ptr<Chassis> GetChassis() const override { return chassis_; }
  // The chassis with its Thermal, Power, sensor and effecter collections,
  // linked and listed, then the records.
  void Init() override;
  // The records, then the chassis leaves the collection.
  void Remove() override;
  // State changes refresh the chassis at once.
  void OnFailure() override;
  void OnRestored() override;
  void OnInaccessible() override;
  void SetRptEntry(const SaHpiRptEntryT& entry) override;
  // The controller's own identity texts for resource 0, where it has them.
  std::string GetInventoryText(SaHpiIdrFieldTypeT field) const override;
  // Sensors (none for the instruments a power sensor reports with it),
  // controls and inventory.
  std::unique_ptr<HpiResourceRecord> CreateRecord(const SaHpiRdrT& rdr) override;
  // The chassis that shows this resource: Id the resource id in decimal.
  virtual std::shared_ptr<HpiChassis> CreateChassis();

 protected:
  // The sensor source of a sensor RDR, or none for an instrument that the
  // element's power sensor reports.
  std::shared_ptr<SensorSource> CreateSensorSource(const SaHpiRdrT& rdr) const;
  // The effecter source of a control RDR.
  std::shared_ptr<HpiEffecter> CreateEffecterSource(const SaHpiRdrT& rdr) const;
  void RefreshChassis();

  std::shared_ptr<HpiChassis> chassis_;
};

class AmbcModule : public AmbcResource {
 public:
  using AmbcResource::AmbcResource;
  // The resource, then its power supply ("AC", "AC240V") in the chassis'
  // Power, related to the chassis; an inlet module's supply also feeds the
  // unit's chassis ("PoweredBy").
  void Init() override;
  // The resource; an inlet module's supply leaves the unit's chassis.
  void Remove() override;
  // Sensors get AmbcSensorRecord, controls AmbcEffecterRecord.
  std::unique_ptr<HpiResourceRecord> CreateRecord(const SaHpiRdrT& rdr) override;

  const std::shared_ptr<PowerSupply>& GetPowerSupply() const { return powerSupply_; }

 private:
  bool IsInletModule() const;

  std::shared_ptr<PowerSupply> powerSupply_;
};
