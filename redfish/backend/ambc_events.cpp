// The product backend's handlers of controller events: resource and sensor
// events become ResourceEvent messages for the subscribers, FUMI events are
// logged, and every event then reaches the handlers added for its type.
#include "redfish/backend/ambc_events.h"

#include <cinttypes>
#include <cstdio>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/fumi_event.h"
#include "redfish/backend/hpi_sensor_record.h"
#include "redfish/status.h"

int16_t MessageSeverityOf(SaHpiSeverityT severity) {
  if (severity == SAHPI_CRITICAL) return Http::Message::Critical;
  if (severity == SAHPI_MAJOR || severity == SAHPI_MINOR) return Http::Message::Warning;
  return Http::Message::OK;
}

// The state is compared whole, not bit by bit: 0x20 gives "Thresholds/UpperCritical", but two bits
// together, such as 0x03, give "Unknown".
const char* ThresholdPropertyPath(SaHpiEventStateT state) {
  switch (state) {
    case 0x01: return "Thresholds/LowerCaution";
    case 0x02: return "Thresholds/LowerWarning";
    case 0x04: return "Thresholds/LowerCritical";
    case 0x08: return "Thresholds/UpperCaution";
    case 0x10: return "Thresholds/UpperWarning";
    case 0x20: return "Thresholds/UpperCritical";
    default: return "Unknown";
  }
}

// The zeroed buffer makes an unlisted type return "". "%f" writes six decimals, so 12.5 becomes
// "12.500000", and snprintf cuts a very large float at 63 characters instead of running past the
// buffer.
std::string ReadingText(const SaHpiSensorReadingT& reading) {
  char text[64] = {};
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      snprintf(text, sizeof text, "%lld", static_cast<long long>(reading.Value.SensorInt64));
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(reading.Value.SensorUint64));
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: snprintf(text, sizeof text, "%f", reading.Value.SensorFloat64); break;
    default: break;
  }
  return text;
}

std::string ChassisUriOf(SaHpiResourceIdT resource) {
  // The explicit std::string gives both branches one type. Resource 0 ends in "IPDU", resource 7
  // in "7".
  return "/redfish/v1/Chassis/" + (resource == 0 ? std::string("IPDU") : std::to_string(resource));
}

// `name` is emptied on failure, so a caller can test either the result or the text. `error` is
// optional and takes the call's code for callers that log it.
bool AmbcRedfishBackend::AlarmName(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiEventStateT state,
                                   std::string& name, SaErrorT* error) {
  SaHpiTextBufferT text{};
  const SaErrorT rv = Checked(ambHpiAlarmGetName(SessionId(), resource, sensor, static_cast<SaHpiUint16T>(state), &text));
  if (error != nullptr) *error = rv;
  name = rv == SA_OK ? HpiTextBufferString(text) : std::string();
  return rv == SA_OK;
}

// Adding a handler does not replace an earlier one of the same type, because emplace leaves
// existing entries alone.
void AmbcRedfishBackend::AddEventHandler(SaHpiEventTypeT type, ControllerEventHandler handler) {
  eventHandlers_.emplace(type, std::move(handler));
}

// Runs the handlers one after the other in the caller's thread, and does nothing for a type
// without any. A handler must not remove its own entry while it runs, since the loop still steps
// on from it.
void AmbcRedfishBackend::RunEventHandlers(const SaHpiEventT& event) {
  const auto [first, last] = eventHandlers_.equal_range(event.EventType);
  for (auto it = first; it != last; ++it) it->second(event);
}

void AmbcRedfishBackend::OnResourceEvent(const SaHpiEventT& event) {
  // The base runs before the lookup, so the name below comes from the resources as the base leaves
  // them. A resource that is not found is named by its number, for example "12".
  HpiRedfishBackend::OnResourceEvent(event);
  const SaHpiResourceIdT source = event.Source;
  std::string name;
  if (const HpiResource* resource = FindResource(source))
    name = HpiTextBufferString(resource->GetRptEntry().ResourceTag);
  else
    name = std::to_string(source);
  const SaHpiResourceEventTypeT type = event.EventDataUnion.ResourceEvent.ResourceEventType;
  Http::Message message;
  switch (type) {
    case SAHPI_RESE_RESOURCE_FAILURE:
    case SAHPI_RESE_RESOURCE_INACCESSIBLE:
      message = MakeResourceStatusChangedMessage(name, Http::Message::Critical, Status::UnavailableOffline);
      break;
    case SAHPI_RESE_RESOURCE_RESTORED:
      message = MakeResourceStatusChangedMessage(name, Http::Message::OK, Status::Enabled);
      break;
    case SAHPI_RESE_RESOURCE_ADDED: message = MakeResourceCreatedMessage(Http::Message::OK); break;
    case SAHPI_RESE_RESOURCE_REMOVED: message = MakeResourceRemovedMessage(Http::Message::OK); break;
    case SAHPI_RESE_RESOURCE_UPDATED: message = MakeResourceChangedMessage(Http::Message::OK); break;
    // Other resource event types send no message, but their handlers still run.
    default: RunEventHandlers(event); return;
  }
  // The event's own severity replaces the one the message was made with: a restored resource
  // reported with HPI major goes out as Warning, not OK.
  message.MessageSeverity = MessageSeverityOf(event.Severity);
  std::shared_ptr<EventRecord> record = MakeEventRecord(std::move(message), ChassisUriOf(source));
  std::string alarm;
  // Only a removal asks for an alarm name. When the controller has none, the event is sent without
  // the OEM part.
  if (type == SAHPI_RESE_RESOURCE_REMOVED && AlarmName(source, 0xFFFFFFFF, 0, alarm))
    AddEventOem(*record, "Quenda", std::make_shared<ResourceEventOem>(alarm));
  SendEvent(record);
  RunEventHandlers(event);
}

void AmbcRedfishBackend::OnSensorEvent(const SaHpiEventT& event) {
  const SaHpiSensorEventT& sensor = event.EventDataUnion.SensorEvent;
  const HpiResource* resource = FindResource(event.Source);
  const auto* record =
      resource ? dynamic_cast<const HpiSensorRecord*>(resource->FindRecord(SAHPI_SENSOR_RDR, sensor.SensorNum)) : nullptr;
  // The message needs the Sensor's URI as its origin. Without the resource, the record or the
  // Sensor nothing is sent, yet the added handlers still see the event.
  if (record == nullptr || !record->GetSensor()) {
    RunEventHandlers(event);
    return;
  }
  const std::string origin = record->GetSensor()->GetOdataId();
  std::string alarm;
  SaErrorT error = SA_OK;
  const bool named = AlarmName(event.Source, sensor.SensorNum, sensor.EventState, alarm, &error);
  const bool asserted = sensor.Assertion != SAHPI_FALSE;
  // The two branches treat a missing alarm name differently. A threshold message is complete
  // without it and gains it only as an OEM extra, whereas for other categories the name is the
  // message's argument, so without it the failure is logged and nothing is sent.
  if (sensor.EventCategory == SAHPI_EC_THRESHOLD) {
    std::shared_ptr<EventRecord> out =
        MakeEventRecord(MakeThresholdMessage(asserted, event.Severity == SAHPI_CRITICAL,
                                             ThresholdPropertyPath(sensor.EventState),
                                             ReadingText(sensor.TriggerThreshold)),
                        std::string(origin));
    if (!alarm.empty()) AddEventOem(*out, "Quenda", std::make_shared<ResourceEventOem>(alarm));
    SendEvent(out);
  } else if (!named) {
    eal_log(EAL_ZONE_INFO, "ambHpiAlarmGetName failed with %d\n", static_cast<int>(error));
  } else {
    std::shared_ptr<EventRecord> out =
        MakeEventRecord(MakeErrorsMessage(asserted, "Oem/Quenda/CurrentStates", alarm), std::string(origin));
    // For a discrete state the assertion alone decides: Critical when it sets in, OK when it
    // clears, whatever severity the event carries.
    out->MessageSeverity = asserted ? Http::Message::Critical : Http::Message::OK;
    SendEvent(out);
  }
  RunEventHandlers(event);
}

void AmbcRedfishBackend::OnFumiEvent(const SaHpiEventT& event) {
  // A null record means there is nothing to send; the added handlers run in both cases.
  if (std::shared_ptr<EventRecord> record = FumiEventRecord(event)) SendEvent(record);
  RunEventHandlers(event);
}
