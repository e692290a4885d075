// The Chassis resource, "/redfish/v1/Chassis/<Id>": a physical enclosure or
// module, its identity texts, type, power and indicator state, status, the
// links that place it among other chassis, and the sub-resources below it
// ("Thermal", "Power", "Sensors", and the product's effecters under
// "Oem"/"Quenda"). The backend's subclass fills and refreshes the properties.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/effecter_collection.h"
#include "redfish/redfish_object.h"
#include "redfish/sensor_collection.h"
#include "redfish/status.h"

class ComputerSystem;
class Manager;
class Power;
class PowerSupply;
class Thermal;

// The "Quenda" part of a chassis' "Oem": its effecter collections.
class ChassisOem : public RedfishComplex {
 public:
  std::string GetOdataType() const override { return "QuendaChassis.v1_0_0.Chassis"; }
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  std::shared_ptr<EffecterCollection> Effecters;
  std::shared_ptr<RedfishResource> VirtualEffecters;
};

class Chassis : public RedfishResourceImpl<false, false, false> {
 public:
  // "Links": the chassis this one contains, the one that contains it, the
  // power supplies that feed it, its managers, the managers it houses and
  // its computer systems. Changed by the backend while it holds the request
  // mutex.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Chassis.v1_0_0.Links"; }
    // Each member only when it has entries; an entry whose chassis is gone
    // is written as null, an expired "ContainedBy" not at all.
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<Chassis>> Contains;
    std::weak_ptr<Chassis> ContainedBy;
    std::vector<std::weak_ptr<PowerSupply>> PoweredBy;
    std::vector<std::weak_ptr<Manager>> ManagedBy;
    std::vector<std::weak_ptr<Manager>> ManagersInChassis;
    std::vector<std::weak_ptr<ComputerSystem>> ComputerSystems;
  };

  enum ChassisTypeValue : int16_t { RackMount = 4, Module = 15, Other = 17 };
  enum PowerStateValue : int32_t { On = 0, Off, PoweringOn, PoweringOff };
  enum IndicatorLEDValue : int16_t { LedUnknown = 0, Lit, Blinking, LedOff };

  Chassis();

  // The first version of the schema with "Sensors" and "ManagersInChassis".
  std::string GetOdataType() const override { return "Chassis.v1_9_0.Chassis"; }
  std::string GetOdataId() const override { return "/redfish/v1/Chassis/" + Id; }
  // "Thermal", "Power", "Sensors" (when set) and "Oem".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  // Replace the child and mark the chassis modified.
  void SetThermal(std::shared_ptr<Thermal> thermal);
  void SetPower(std::shared_ptr<Power> power);
  void SetSensors(std::shared_ptr<SensorCollection> sensors);
  const std::shared_ptr<Thermal>& GetThermal() const { return thermal_; }
  const std::shared_ptr<Power>& GetPower() const { return power_; }
  const std::shared_ptr<SensorCollection>& GetSensors() const { return sensors_; }
  // The effecter collections under "Oem"/"Quenda" (made on first use); the
  // chassis is not marked modified.
  void SetEffecters(std::shared_ptr<EffecterCollection> effecters);
  void SetVirtualEffecters(std::shared_ptr<RedfishResource> effecters);
  std::shared_ptr<EffecterCollection> GetEffecters() const;
  std::shared_ptr<RedfishResource> GetVirtualEffecters() const;

  // Copies `status`, marking the chassis modified when it differs.
  void SetStatus(const Status& status);
  // The name as a refresh on a request thread may be writing it.
  std::string GetNameLocked() const;

  Links& GetLinks() { return links_; }
  // Makes `contained` a member of this chassis' "Contains" and names this
  // chassis its "ContainedBy"; both are marked modified.
  void AddContained(const std::shared_ptr<Chassis>& contained);
  // Lists `supply` in "PoweredBy"; removes the entry of that supply
  // (nothing when it is not listed). Both mark the chassis modified.
  void AddPoweredBy(const std::shared_ptr<PowerSupply>& supply);
  void RemovePoweredBy(const PowerSupply* supply);
  // Drops the references that other chassis, power supplies and managers
  // hold to this one (marking the chassis modified) and runs the unlink
  // hooks of its Thermal and Power; run when the chassis leaves the
  // collection. Its own links stay.
  void Unlink();

 protected:
  // Guards the properties below and the status: the backend refreshes them
  // on the request threads' header stage, beside bodies being written.
  mutable std::mutex propertiesMutex_;
  int16_t ChassisType = Other;
  std::string Manufacturer, Model, SKU, SerialNumber, PartNumber, AssetTag;
  int32_t PowerState = On;
  int16_t IndicatorLED = LedUnknown;
  Status status_;

 private:
  std::shared_ptr<ChassisOem> FindOem() const;
  std::shared_ptr<ChassisOem> MakeOem();

  Links links_;
  std::shared_ptr<Thermal> thermal_;
  std::shared_ptr<Power> power_;
  std::shared_ptr<SensorCollection> sensors_;
  RedfishOem oem_;
};
