/*
 * Turns the controller's event log into Redfish log entries and hangs the log service that serves
 * them under the manager. Resource entries are filled by the base and then given the alarm name;
 * sensor entries get the same threshold and error messages that OnSensorEvent sends live, with the
 * base as the fallback. CreateLogService joins source, service and collection, and needs the
 * manager to be set before it is called.
 */
#include "redfish/backend/ambc_log_source.h"

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "redfish/manager.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_events.h"
#include "redfish/log_entry.h"

// The backend is passed to the base and also kept under its product type, which AlarmName needs.
AmbcLogSource::AmbcLogSource(AmbcRedfishBackend& backend) : HpiLogSource(backend, 0xFFFFFFFF), product_(backend) {}

void AmbcLogSource::ResourceEventToMessage(const SaHpiEventT& event, LogEntry& entry) {
  // The base goes first, so the alarm name set below stands over whatever the base put in that
  // field.
  HpiLogSource::ResourceEventToMessage(event, entry);
  std::string alarm;
  if (event.EventDataUnion.ResourceEvent.ResourceEventType == SAHPI_RESE_RESOURCE_REMOVED &&
      product_.AlarmName(event.Source, 0xFFFFFFFF, 0, alarm))
    entry.OemRecordFormat = alarm;
}

void AmbcLogSource::SensorEventToMessage(const SaHpiEventT& event, LogEntry& entry) {
  const SaHpiSensorEventT& e = event.EventDataUnion.SensorEvent;
  std::string alarm;
  SaErrorT error = SA_OK;
  const bool named = product_.AlarmName(event.Source, e.SensorNum, e.EventState, alarm, &error);
  entry.EntryType = 0;
  // Built from the numbers in the event without a lookup, so an entry gets an origin even when its
  // resource is no longer known. Resource 3, sensor 5 ends in "Chassis/3/Sensors/5".
  entry.links.OriginOfCondition = ChassisUriOf(event.Source) + "/Sensors/" + std::to_string(e.SensorNum);
  const bool asserted = e.Assertion != SAHPI_FALSE;
  if (e.EventCategory == SAHPI_EC_THRESHOLD) {
    entry.SetMessage(MakeThresholdMessage(asserted, event.Severity == SAHPI_CRITICAL,
                                          ThresholdPropertyPath(e.EventState), ReadingText(e.TriggerThreshold)));
    if (!alarm.empty()) entry.OemRecordFormat = alarm;
  } else if (named) {
    entry.SetMessage(MakeErrorsMessage(asserted, "Oem/Quenda/CurrentStates", alarm));
    // Set after SetMessage, so that the assertion has the last word on the severity.
    entry.Severity = asserted ? Http::Message::Critical : Http::Message::OK;
  } else {
    eal_log(EAL_ZONE_INFO, "ambHpiAlarmGetName failed with %d\n", static_cast<int>(error));
    HpiLogSource::SensorEventToMessage(event, entry);
  }
}

void AmbcRedfishBackend::CreateLogService() {
  SaHpiEventLogInfoT info{};
  // The values are only logged, but a failed call also leaves the manager without a log service.
  if (Checked(saHpiEventLogInfoGet(SessionId(), 0xFFFFFFFF, &info)) != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "saHpiEventLogInfoGet failed on resource %d\n", -1);
    return;
  }
  eal_log(EAL_ZONE_INFO, "Event log information on resource %d\n", -1);
  eal_log(EAL_ZONE_INFO,
          "Entries = %d\nSize = %d\nUserEventMaxSize = %d\nEnabled = %d\nOverflowFlag = %d\nOverflowResetable = "
          "%d\nOverflowAction = %d\n\n",
          static_cast<int>(info.Entries), static_cast<int>(info.Size), static_cast<int>(info.UserEventMaxSize),
          static_cast<int>(info.Enabled), static_cast<int>(info.OverflowFlag), static_cast<int>(info.OverflowResetable),
          static_cast<int>(info.OverflowAction));
  const std::shared_ptr<Manager>& manager = GetManager();
  if (!manager) return;
  auto source = std::make_shared<AmbcLogSource>(*this);
  eal_log(EAL_ZONE_INFO, "Created HpiLogSource\n");
  logService_ = std::make_shared<LogService>();
  logService_->Initialize(manager, source);
  eal_log(EAL_ZONE_INFO, "Created LogService\n");
  auto collection = std::make_shared<LogServiceCollection>(manager);
  collection->AppendMember(logService_);
  // The collection is attached last, when the service is initialised and already a member of it.
  manager->LogServices = collection;
  eal_log(EAL_ZONE_INFO, "Added LogService to the manager\n");
}
