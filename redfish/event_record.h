// Events and their records. A record describes one thing that happened: a
// Redfish message, the resource it concerns, the time and a running number.
// Producers hand records to the event service; the delivery wraps each in
// an Event, the document posted to one subscriber.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/http_error.h"
#include "redfish/redfish_object.h"

// The names of Http::Message severities, null-terminated for StringToEnum.
extern const char* const kEventSeverityNames[5];

class EventRecord : public RedfishReferenceableObject {
 public:
  // Every member at its default: severity "OK", the current time.
  EventRecord();
  EventRecord(Http::Message&& message, std::string&& origin);

  std::string GetOdataType() const override { return "Event.v1_3_0.EventRecord"; }
  std::string GetArrayName() const override { return "Events"; }
  // The record body, members in their own order (no annotations).
  Json Serialize(const HttpContextPtr& context) override;

  // An event numbers its records; delivery threads read the number while
  // another subscriber's event sets it.
  void SetMemberId(std::string id);
  std::string GetMemberId() const;

  std::string EventId;
  std::string MessageId;
  std::string Message;
  int16_t MessageSeverity = Http::Message::OK;
  std::vector<std::string> MessageArgs;
  int64_t EventTimestamp = 0;  // 100 ns units since 1601, UTC
  int64_t EventGroupId = 0;
  std::string OriginOfCondition;
  RedfishOem Oem;

 private:
  mutable std::mutex memberIdMutex_;
};

std::shared_ptr<EventRecord> MakeEventRecord(Http::Message&& message, std::string&& origin);

// The document posted to one subscriber.
class Event : public RedfishResourceImpl<false, false, false> {
 public:
  Event();

  std::string GetOdataType() const override { return "Event.v1_4_1.Event"; }
  std::string GetOdataId() const override { return "/redfish/v1/EventService/Events/" + Id; }
  Json Serialize(const HttpContextPtr& context) override;

  // Numbers the record by its position ("0" for the first) and appends it.
  void AddRecord(std::shared_ptr<EventRecord> record);

  std::string Context;
  std::vector<std::shared_ptr<EventRecord>> Events;
};
