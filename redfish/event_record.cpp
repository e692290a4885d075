/*
 * Builds records and the events that carry them, and turns both into JSON. A record gets its
 * number and time when it is made, and its member number when an event takes it in.
 * Event::Serialize puts its own context text and the records' bodies on top of the resource's
 * common members.
 */
#include "redfish/event_record.h"

#include "redfish/date_time.h"

const char* const kEventSeverityNames[5] = {"Unknown", "OK", "Warning", "Critical", nullptr};

namespace {

// Records and events are numbered per run, from 1, by whichever thread
// makes them.
std::atomic<uint32_t> g_recordCounter{0};
std::atomic<uint32_t> g_eventCounter{0};

// The increment is atomic and yields the new value, so two threads never share a number until the
// 32-bit counter wraps, when 4294967295 is followed by "0".
std::string NextNumber(std::atomic<uint32_t>& counter) { return std::to_string(++counter); }

}  // namespace

EventRecord::EventRecord() : RedfishReferenceableObject({}), EventId(NextNumber(g_recordCounter)),
                             EventTimestamp(UtcNowTicks()) {}

// The delegated constructor has already set the number and the time; the message and origin are
// moved from and left without their texts.
EventRecord::EventRecord(Http::Message&& message, std::string&& origin) : EventRecord() {
  MessageId = std::move(message.MessageId);
  Message = std::move(message.Text);
  MessageSeverity = message.MessageSeverity;
  MessageArgs = std::move(message.MessageArgs);
  OriginOfCondition = std::move(origin);
}

void EventRecord::SetMemberId(std::string id) {
  std::lock_guard<std::mutex> lock(memberIdMutex_);
  Id = std::move(id);
}

std::string EventRecord::GetMemberId() const {
  std::lock_guard<std::mutex> lock(memberIdMutex_);
  return Id;
}

Json EventRecord::Serialize(const HttpContextPtr& context) {
  Json body = Json::OrderedObject();
  body["MemberId"] = GetMemberId();
  body["EventId"] = EventId;
  body["EventTimestamp"] = FormatUtcTicks(EventTimestamp);
  body["MessageSeverity"] = Http::SeverityName(MessageSeverity);
  body["Message"] = Message;
  body["MessageId"] = MessageId;
  body["MessageArgs"] = StringsToJsonArray(MessageArgs);
  Json origin = Json::OrderedObject();
  origin["@odata.id"] = OriginOfCondition;
  body["OriginOfCondition"] = std::move(origin);
  Json oem = Oem.Serialize(context);
  if (oem.size() > 0) body["Oem"] = std::move(oem);
  return body;
}

std::shared_ptr<EventRecord> MakeEventRecord(Http::Message&& message, std::string&& origin) {
  return std::make_shared<EventRecord>(std::move(message), std::move(origin));
}

Event::Event() { Id = NextNumber(g_eventCounter); }

Json Event::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["Context"] = Context;
  Json records = Json::Array();
  for (const std::shared_ptr<EventRecord>& record : Events) records.push_back(GetObjectJson(record, context));
  body["Events"] = std::move(records);
  return body;
}

void Event::AddRecord(std::shared_ptr<EventRecord> record) {
  // Must precede the append, while the size still equals the record's position: a third record
  // finds two and becomes "2". The next line also empties the pointer.
  record->SetMemberId(std::to_string(Events.size()));
  Events.push_back(std::move(record));
}
