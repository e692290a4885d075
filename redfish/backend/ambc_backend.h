// The product backend: the class of each controller resource, the checks
// around discovery (a restart after a firmware upgrade, configured bus
// devices that the controller does not present) and the one backend object
// of the process.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "redfish/backend/hpi_backend.h"
#include "redfish/http_error.h"
#include "redfish/resource_events.h"

class AmbcAccountServiceProvider;
class AmbcRackPDU;
class LogService;

class AmbcRedfishBackend : public HpiRedfishBackend {
 public:
  ~AmbcRedfishBackend() override;

  // The unit's rack PDU, set when the power tree is built; the records of
  // later resources tie their sensors and controls into its tree.
  const std::shared_ptr<AmbcRackPDU>& GetRackPDU() const { return rackPdu_; }
  void SetRackPDU(std::shared_ptr<AmbcRackPDU> pdu) { rackPdu_ = std::move(pdu); }

  // Further handlers of controller events, keyed by event type (the FUMI
  // event's update-successful handler plugs in here): each runs after the
  // backend's own handling of an event of its type, on the event thread.
  // Added at start-up, before the event thread runs.
  using ControllerEventHandler = std::function<void(const SaHpiEventT&)>;
  void AddEventHandler(SaHpiEventTypeT type, ControllerEventHandler handler);

  // The controller's name of the alarm of (resource, sensor, event state);
  // false when it names none.
  bool AlarmName(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiEventStateT state, std::string& name,
                 SaErrorT* error = nullptr);

  // The manager's log service, when the controller's log could be read.
  const std::shared_ptr<LogService>& GetLogService() const { return logService_; }

 protected:
  // Resource 0: the unit (AmbcTopResource); outlet and inlet modules and
  // residual-current monitors: AmbcModule; everything else AmbcResource.
  std::unique_ptr<HpiResource> CreateResource(const SaHpiRptEntryT& entry) override;
  // Reads the reboot reason (after a firmware upgrade the update-successful
  // event goes out), then creates the manager.
  bool OnInit() override;
  // Rebuilds the PID loops that the controller keeps; then each configured
  // bus device that was not discovered gives a "ResourceRemoved" event;
  // false when the devices cannot be read.
  bool OnDiscovered() override;
  // The tree stays served while the process ends; the backend lets go of it.
  void OnStop() override { rackPdu_.reset(); }
  // The controller's audit events of user changes (123 to 127) reload the
  // accounts, those of role changes (128 to 130) the roles.
  void OnSoftwareEvent(const SaHpiEventT& event) override;
  // Resource and sensor events become ResourceEvent messages for the
  // subscribers; FUMI events are logged.
  void OnResourceEvent(const SaHpiEventT& event) override;
  void OnSensorEvent(const SaHpiEventT& event) override;
  void OnFumiEvent(const SaHpiEventT& event) override;

  // Hands an event of `message` about `origin` to the subscribers.
  virtual void SendEvent(const Http::Message& message, const std::string& origin);
  // The same for a ready record.
  virtual void SendEvent(const std::shared_ptr<EventRecord>& record);

 private:
  // The manager "AMBC" with its Ethernet interface, listed in the
  // ManagerCollection and made the backend's manager.
  void CreateManager();

  // Makes the account service's provider and fills its collections.
  void CreateAccountProvider();
  // The manager's "LogServices" with the log service "Log" over the
  // controller's domain event log; nothing when it cannot be read.
  void CreateLogService();
  void RunEventHandlers(const SaHpiEventT& event);
  // Reloads the accounts or roles that a controller audit event changed.
  void ReloadOnAudit(const SaHpiEventT& event);

  std::shared_ptr<AmbcRackPDU> rackPdu_;
  std::shared_ptr<AmbcAccountServiceProvider> accountProvider_;
  std::shared_ptr<LogService> logService_;
  std::multimap<SaHpiEventTypeT, ControllerEventHandler> eventHandlers_;
};

// The rack PDU of `backend` when it is the product backend and has built
// its power tree, else empty.
std::shared_ptr<AmbcRackPDU> RackPDUOf(const HpiRedfishBackend& backend);


// The backend of the process (never destroyed: its threads may outlive
// static destruction order).
AmbcRedfishBackend& AmbcBackend();
