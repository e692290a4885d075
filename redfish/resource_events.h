// The resource events of the service: the messages of the standard
// ResourceEvent registry that the backend, the log entries and the account
// collection use, the controller's alarm name as an OEM part of a record,
// and the hand-over of records to the event service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "redfish/event_record.h"
#include "redfish/http_error.h"
#include "redfish/redfish_object.h"

// "ResourceEvent.1.2.1." + name.
std::string MakeResourceEventMessageId(const std::string& name);

// "ResourceCreated", "ResourceRemoved", "ResourceChanged": no arguments.
Http::Message MakeResourceCreatedMessage(int16_t severity);
Http::Message MakeResourceRemovedMessage(int16_t severity);
Http::Message MakeResourceChangedMessage(int16_t severity);
// "ResourceStatusChanged" + the severity's name, with the resource name and
// the Status State name of `state` as arguments.
Http::Message MakeResourceStatusChangedMessage(const std::string& resource, int16_t severity, int state);
// The four threshold messages: exceeded (`asserted`) or cleared, the error
// ones for a `critical` crossing; arguments the property path and value.
Http::Message MakeThresholdMessage(bool asserted, bool critical, const std::string& path, const std::string& value);
// "ResourceErrorsDetected" (asserted) or "ResourceErrorsCorrected".
Http::Message MakeErrorsMessage(bool asserted, const std::string& path, const std::string& alarm);

// The record of a ResourceCreated or ResourceRemoved event about `origin`
// (severity OK).
std::shared_ptr<EventRecord> MakeResourceCreatedEvent(std::string origin);
std::shared_ptr<EventRecord> MakeResourceRemovedEvent(std::string origin);

// The controller's alarm name of an event: "Oem": {"Quenda": {...}}.
class ResourceEventOem : public RedfishComplex {
 public:
  explicit ResourceEventOem(std::string alarmName) : AlarmName(std::move(alarmName)) {}
  std::string GetOdataType() const override { return "QuendaEvent.v1_0_0.Event"; }
  Json Serialize(const HttpContextPtr& context) override;

  std::string AlarmName;
};

// Stores `oem` in the record's Oem under `key` (replacing an earlier one).
void AddEventOem(EventRecord& record, const std::string& key, std::shared_ptr<RedfishObject> oem);

// Hands the record to the event service of the process.
void SendEventRecord(const std::shared_ptr<EventRecord>& record);
