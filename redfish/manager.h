// The Manager resource, "/redfish/v1/Managers/<Id>": the controller as the
// manager of the unit, with its type, firmware version, clock, consoles, the
// links to what it manages, its Ethernet interfaces and its reset action.
// The class keeps every property in fields; the backend's subclass refreshes
// them and performs the reset. Nothing is settable.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "redfish/ethernet_interface.h"
#include "redfish/redfish_action.h"
#include "redfish/redfish_object.h"
#include "redfish/status.h"

class Chassis;
class ComputerSystem;
class Manager;

// The manager's "Actions": "#Manager.Reset", then the OEM actions under
// "Oem" when set.
class ManagerActions : public RedfishActions {
 public:
  explicit ManagerActions(RedfishEntity* owner) : RedfishActions(owner, "Manager.v1_1_0.Actions") {}
};

// "Manager.Reset": the manager's Reset. The action has no parameters; the
// request body is not read. A reset that the controller refuses is answered
// 403 "Forbidden" (insufficient privileges) or 500 "Internal error".
class Manager_Reset : public RedfishAction {
 public:
  explicit Manager_Reset(Manager* manager) : RedfishAction("Manager.Reset"), manager_(manager) {}
  void Invoke(const Json& body) override;

 private:
  Manager* manager_;  // owns the actions object, so outlives this
};

class Manager : public RedfishResourceImpl<false, false, true> {
 public:
  enum ManagerTypeValue : int16_t { ManagementController, EnclosureManager, BMC, RackManager, AuxiliaryController };
  enum PowerStateValue : int16_t { PowerUnknown, On, Off, PoweringOn, PoweringOff };
  enum class SerialCommandConnectType : int { SSH, Telnet, IPMI, Oem };
  enum class GraphicalConnectType : int { KVMIP, RDP, Oem };

  // A console's switch and session limit.
  class ManagerService : public RedfishComplex {
   public:
    bool ServiceEnabled = false;
    uint32_t MaxConcurrentSessions = 0;
  };

  // A console with its connect types, written in ascending order of value.
  template <class E>
  class ManagerServiceWithConnectTypes : public ManagerService {
   public:
    Json Serialize(const HttpContextPtr& context) override;

    std::set<E> ConnectTypesSupported;
  };

  class SerialConsole : public ManagerServiceWithConnectTypes<SerialCommandConnectType> {
   public:
    std::string GetOdataType() const override { return "Manager.v1_0_0.SerialConsole"; }
  };
  class CommandShell : public ManagerServiceWithConnectTypes<SerialCommandConnectType> {
   public:
    std::string GetOdataType() const override { return "Manager.v1_0_0.CommandShell"; }
  };
  class GraphicalConsole : public ManagerServiceWithConnectTypes<GraphicalConnectType> {
   public:
    std::string GetOdataType() const override { return "Manager.v1_0_0.GraphicalConsole"; }
  };

  // The systems and chassis the manager manages and the chassis that houses
  // it; each of those lists the manager in return. Changed by the backend
  // while it holds the request mutex.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Manager.v1_0_0.Links"; }
    // Each list only when it has entries (an entry whose resource is gone as
    // null); "ManagerInChassis" while that chassis exists.
    Json Serialize(const HttpContextPtr& context) override;
    // Takes `manager` out of the lists of the systems and chassis that are
    // still there; these lists stay.
    void Detach(const std::shared_ptr<Manager>& manager);

    std::vector<std::weak_ptr<ComputerSystem>> ManagerForServers;
    std::vector<std::weak_ptr<Chassis>> ManagerForChassis;
    std::weak_ptr<Chassis> ManagerInChassis;
  };

  Manager();

  std::string GetOdataType() const override { return "Manager.v1_1_0.Manager"; }
  std::string GetOdataId() const override { return "/redfish/v1/Managers/" + Id; }
  // "EthernetInterfaces", "NetworkProtocol", "LogServices" and "Actions"
  // when set; "RemoteAccountService" is not reached.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  // The clock texts; false leaves the property out. The base copies the
  // field and gives true.
  virtual bool GetDateTime(std::string& dateTime);
  virtual bool GetDateTimeOffset(std::string& offset);
  // Appends `interface` to the attached EthernetInterfaces collection
  // (without marking it).
  virtual void AddEthernetInterface(std::shared_ptr<EthernetInterface> interface);
  // Performs the reset; 0 when done, else the controller's code. The base
  // does nothing.
  virtual int Reset();

  // Takes `manager` out of its systems' and chassis' links and out of the
  // ManagerCollection.
  static void Remove(const std::shared_ptr<Manager>& manager);

  Links& GetLinks() { return links_; }
  ManagerActions& GetActions() { return *Actions; }
  // Lists `chassis` as managed by this manager, and this manager in the
  // chassis' "ManagedBy"; both are marked modified.
  void AddManagedChassis(const std::shared_ptr<Chassis>& chassis);
  // Makes `chassis` the one that houses the manager, and the manager one of
  // its "ManagersInChassis"; both are marked modified.
  void SetManagerInChassis(const std::shared_ptr<Chassis>& chassis);

  int16_t ManagerType = ManagementController;
  std::string Model, ServiceEntryPointUUID, UUID, DateTime, DateTimeLocalOffset, FirmwareVersion;
  SerialConsole serialConsole;
  CommandShell commandShell;
  GraphicalConsole graphicalConsole;
  Status status;
  // Kept for a later schema version: Manager.v1_1_0 has no "PowerState",
  // so the body does not write it.
  int16_t PowerState = PowerUnknown;
  std::shared_ptr<EthernetInterfaceCollection> EthernetInterfaces;
  std::shared_ptr<RedfishResource> NetworkProtocol, LogServices, RemoteAccountService;

 protected:
  // Guards Name and the texts above: a subclass refreshes them on the
  // request threads' header stage, beside bodies being written.
  mutable std::mutex propertiesMutex_;
  std::shared_ptr<ManagerActions> Actions;

 private:
  Links links_;
};
