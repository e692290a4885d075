// The ComputerSystem resource, "/redfish/v1/Systems/<Id>": a host system
// with its identity, boot settings, links to its managers and chassis and
// the reset action, and the collection of systems. The object model offers
// both types; this system has no host: nothing makes a system, and the
// collection is not a service of the root ("/redfish/v1/Systems" is not
// served). GET only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"
#include "redfish/resource_collection.h"
#include "redfish/status.h"

class Chassis;
class ComputerSystem;
class Manager;

class ComputerSystemActions : public RedfishActions {
 public:
  explicit ComputerSystemActions(RedfishEntity* owner) : RedfishActions(owner, "ComputerSystem.v1_0_0.Actions") {}
};

// "ComputerSystem.Reset": this system resets nothing, so the action reads
// no parameter and has no effect.
class ComputerSystem_Reset : public RedfishAction {
 public:
  explicit ComputerSystem_Reset(ComputerSystem* system) : RedfishAction("ComputerSystem.Reset"), system_(system) {}
  void Invoke(const Json&) override {}

 private:
  [[maybe_unused]] ComputerSystem* system_;  // owns the actions object, so outlives this
};

class ComputerSystem : public RedfishResourceImpl<false, false, false> {
 public:
  class Boot : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "ComputerSystem.v1_0_0.Boot"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::string BootSourceOverrideEnabled, BootSourceOverrideTarget, UEFITargetBootSourceOverride;
  };

  // Each list only when it has entries; an entry whose resource is gone as
  // null.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "ComputerSystem.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<Manager>> ManagedBy;
    std::vector<std::weak_ptr<Chassis>> InChassis;
  };

  enum SystemTypeValue : int16_t { Physical, Virtual, OS, PhysicallyPartitioned, VirtuallyPartitioned };
  enum IndicatorLEDValue : int16_t { LedUnknown, Lit, Blinking, LedOff };
  enum PowerStateValue : int16_t { PowerUnknown, On, Off, PoweringOn, PoweringOff };

  ComputerSystem();

  std::string GetOdataType() const override { return "ComputerSystem.v1_1_0.ComputerSystem"; }
  std::string GetOdataId() const override { return "/redfish/v1/Systems/" + Id; }
  // "Actions" and "LogServices".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // "LogServices" (the attached child's whole body) only when attached.
  Json Serialize(const HttpContextPtr& context) override;

  // Takes `system` out of its managers' and chassis' lists and out of the
  // collection.
  static void Unlink(const std::shared_ptr<ComputerSystem>& system);

  Links& GetLinks() { return links_; }

  std::string Manufacturer;
  int16_t SystemType = Physical;
  std::string Model, SKU, SerialNumber, PartNumber, AssetTag, UUID, BiosVersion, HostName;
  int16_t IndicatorLED = LedUnknown;
  Status status{Status::StateUnknown, Status::HealthUnknown, Status::HealthUnknown};
  int16_t PowerState = PowerUnknown;
  Boot boot;
  std::shared_ptr<RedfishResource> LogServices;

 private:
  Links links_;
  std::shared_ptr<ComputerSystemActions> actions_;
};

class ComputerSystemCollection : public ResourceCollection<ComputerSystemCollection, ComputerSystem, false> {
 public:
  ComputerSystemCollection();
  // The one collection, made on the first call.
  static std::shared_ptr<ComputerSystemCollection> Instance();

  std::string GetOdataType() const override { return "ComputerSystemCollection.ComputerSystemCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/Systems"; }
};
