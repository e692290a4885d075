/*
 * Builds the messages and records of resource events and passes records on to the event service.
 * Message IDs are all formed by MakeResourceEventMessageId. Texts without arguments go through
 * MakeMessage; the others use the Http::Message constructor, with the arguments in the order of %1
 * and %2. A record is made from a message and an origin, can be given an OEM part by AddEventOem,
 * and leaves through SendEventRecord.
 */
#include "redfish/resource_events.h"

#include "redfish/event_service.h"
#include "redfish/status.h"

namespace {

Http::Message MakeMessage(const std::string& key, std::string text, int16_t severity) {
  Http::Message message;
  message.MessageId = MakeResourceEventMessageId(key);
  message.Text = std::move(text);
  message.MessageSeverity = severity;
  return message;
}

}  // namespace

// The registry version is part of each ID, as in "ResourceEvent.1.2.1.ResourceCreated", and is
// kept in this one place.
std::string MakeResourceEventMessageId(const std::string& name) { return "ResourceEvent.1.2.1." + name; }

Http::Message MakeResourceCreatedMessage(int16_t severity) {
  return MakeMessage("ResourceCreated", "The resource has been created successfully.", severity);
}

Http::Message MakeResourceRemovedMessage(int16_t severity) {
  return MakeMessage("ResourceRemoved", "The resource has been removed successfully.", severity);
}

Http::Message MakeResourceChangedMessage(int16_t severity) {
  return MakeMessage("ResourceChanged", "One or more resource properties have changed.", severity);
}

Http::Message MakeResourceStatusChangedMessage(const std::string& resource, int16_t severity, int state) {
  const char* name = StatusStateName(state);
  // The severity shapes the ID as well as the message's own severity. StatusStateName can give
  // null, so "Unknown" stands in for a state without a name.
  return Http::Message(MakeResourceEventMessageId(std::string("ResourceStatusChanged") + Http::SeverityName(severity)),
                       "The health of resource '%1' has changed to %2.", severity, resource, name ? name : "Unknown");
}

Http::Message MakeThresholdMessage(bool asserted, bool critical, const std::string& path, const std::string& value) {
  struct Text {
    const char* key;
    const char* text;
    int16_t severity;
  };
  // The first index is asserted, the second critical, so the order of rows and entries matters.
  // Cleared messages have severity OK whichever threshold was crossed.
  static const Text kTexts[2][2] = {
      {{"ResourceWarningThresholdCleared", "The resource property %1 has cleared the warning threshold of value %2.",
        Http::Message::OK},
       {"ResourceErrorThresholdCleared", "The resource property %1 has cleared the error threshold of value %2.",
        Http::Message::OK}},
      {{"ResourceWarningThresholdExceeded", "The resource property %1 has exceeded warning threshold of value %2.",
        Http::Message::Warning},
       {"ResourceErrorThresholdExceeded", "The resource property %1 has exceeded error threshold of value %2.",
        Http::Message::Critical}}};
  // For asserted true and critical false this picks kTexts[1][0], ResourceWarningThresholdExceeded
  // with severity Warning.
  const Text& t = kTexts[asserted ? 1 : 0][critical ? 1 : 0];
  return Http::Message(MakeResourceEventMessageId(t.key), t.text, t.severity, path, value);
}

Http::Message MakeErrorsMessage(bool asserted, const std::string& path, const std::string& alarm) {
  if (asserted)
    return Http::Message(MakeResourceEventMessageId("ResourceErrorsDetected"),
                         "The resource property %1 has detected errors of type '%2'.", Http::Message::Warning, path,
                         alarm);
  return Http::Message(MakeResourceEventMessageId("ResourceErrorsCorrected"),
                       "The resource property %1 has corrected errors of type '%2'.", Http::Message::OK, path, alarm);
}

// Only builds the record; nothing is sent until it is given to SendEventRecord.
std::shared_ptr<EventRecord> MakeResourceCreatedEvent(std::string origin) {
  return MakeEventRecord(MakeResourceCreatedMessage(Http::Message::OK), std::move(origin));
}

std::shared_ptr<EventRecord> MakeResourceRemovedEvent(std::string origin) {
  return MakeEventRecord(MakeResourceRemovedMessage(Http::Message::OK), std::move(origin));
}

Json ResourceEventOem::Serialize(const HttpContextPtr& context) {
  Json body = SerializeTyped(context);
  // Read when the record is serialized, so a later change of the public field still shows.
  body["AlarmName"] = AlarmName;
  return body;
}

void AddEventOem(EventRecord& record, const std::string& key, std::shared_ptr<RedfishObject> oem) {
  record.Oem.Register(key, std::move(oem));
}

void SendEventRecord(const std::shared_ptr<EventRecord>& record) { EventService::Instance()->SendEvent(record); }
