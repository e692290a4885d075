/*
 * Turns log records into Redfish JSON and resolves URL segments to them. The collection asks its
 * log source for a page of entry numbers and writes each as a reference; following one takes the
 * number back out of the segment, fetches that entry from the same source and ties it to the
 * collection, which gives the entry its address. Entry and collection both hold their parent
 * weakly, so addresses depend on the parent still being alive. Number-coded fields become text
 * through the tables at the top, where the position is the code.
 */
#include "redfish/log_entry.h"

#include <cerrno>
#include <cstdlib>

#include "common/eal_log.h"
#include "redfish/date_time.h"
#include "redfish/http_context.h"
#include "redfish/log_service.h"

// Indexed by Severity, so reordering or inserting a text changes what existing entries report.
const char* const LogEntry::s_severities[4] = {"Unknown", "OK", "Warning", "Critical"};
const char* const LogEntry::s_entry_types[3] = {"Event", "SEL", "Oem"};
// Indexed by SensorType. The length 44 is repeated as a bound in LogEntry::Serialize, so both must
// change together.
const char* const LogEntry::s_sensor_types[44] = {
    "None", "Temperature", "Voltage", "Current", "Fan", "Physical Chassis Security",
    "Platform Security Violation Attempt", "Processor", "Power Supply/Converter", "PowerUnit", "CoolingDevice",
    "Other Units-based Sensor", "Memory", "Drive Slot/Bay", "POST Memory Resize", "System Firmware Progress",
    "Event Logging Disabled", "System Event", "Critical Interrupt", "Button/Switch", "Module/Board",
    "Microcontroller/Coprocessor", "Add-in Card", "Chassis", "Chipset", "Other FRU", "Cable/Interconnect",
    "Terminator", "System Boot/Restart", "Boot Error", "BaseOSBoot/InstallationStatus", "OS Stop/Shutdown",
    "Slot/Connector", "System ACPI Power State", "Watchdog", "Platform Alert", "Entity Presence", "Monitor ASIC/IC",
    "LAN", "Management Subsystem Health", "Battery", "Session Audit", "Version Change", "FRUState"};
// The text at position k belongs to bit k of EntryCode; the 64 texts cover the whole 64-bit mask.
const char* const LogEntry::s_entry_codes[64] = {
    "None", "Assert", "Deassert", "Lower Non-critical - going low", "Lower Non-critical - going high",
    "Lower Critical - going low", "Lower Critical - going high", "Lower Non-recoverable - going low",
    "Lower Non-recoverable - going high", "Upper Non-critical - going low", "Upper Non-critical - going high",
    "Upper Critical - going low", "Upper Critical - going high", "Upper Non-recoverable - going low",
    "Upper Non-recoverable - going high", "Transition to Idle", "Transition to Active", "Transition to Busy",
    "State Deasserted", "State Asserted", "Predictive Failure Deasserted", "Predictive Failure Asserted",
    "Limit Not Exceeded", "Limit Exceeded", "Performance Met", "Performance Lags", "Transition to OK",
    "Transition to Non-Critical from OK", "Transition to Critical from less severe",
    "Transition to Non-recoverable from less severe", "Transition to Non-Critical from more severe",
    "Transition to Critical from Non-recoverable", "Transition to Non-recoverable", "Monitor", "Informational",
    "Device Removed / Device Absent", "Device Inserted / Device Present", "Device Disabled", "Device Enabled",
    "Transition to Running", "Transition to In Test", "Transition to Power Off", "Transition to On Line",
    "Transition to Off Line", "Transition to Off Duty", "Transition to Degraded", "Transition to Power Save",
    "Install Error", "Fully Redundant", "Redundancy Lost", "Redundancy Degraded",
    "Non-redundant:Sufficient Resources from Redundant",
    "Non-redundant:Sufficient Resources from Insufficent Resources", "Non-redundant:Insufficent Resources",
    "Redundancy Degraded from Fully Redundant", "Redundancy Degraded from Non-redundant", "D0 Power State",
    "D1 Power State", "D2 Power State", "D3 Power State", "Unknown", "OK", "Warning", "Critical"};

bool ParseEntryNumber(const std::string& segment, int64_t& number) {
  const char* text = segment.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would reject a good number.
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  // An end still at the start means no digits were read. "3000000000" fits 64 bits but exceeds
  // 2147483647, so it is refused here. On failure the caller's number keeps its old value.
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  number = value;
  return true;
}

Json LogEntry::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  // With no condition the member is left out, rather than written as a reference to an empty
  // address.
  if (!OriginOfCondition.empty()) {
    Json origin = MakeJsonObject();
    origin["@odata.id"] = OriginOfCondition;
    body["OriginOfCondition"] = std::move(origin);
  }
  return body;
}

LogEntry::LogEntry() { Name = "LogEntry"; }

std::string LogEntry::GetOdataId() const {
  // Empty until SetParent has run, and again once the collection is gone; the locked pointer keeps
  // the parent alive during the call.
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  return parent ? parent->GetOdataId() + "/" + Id : std::string();
}

std::string LogEntry::GetETag() { return "\"" + FormatUtcTicks(Created) + "\""; }

// Fills only the four message fields; Created, EntryType, EventId and the sensor fields keep what
// they had.
void LogEntry::SetMessage(const Http::Message& message) {
  MessageId = message.MessageId;
  Message = message.Text;
  Severity = message.MessageSeverity;
  MessageArgs = message.MessageArgs;
}

// Adds the entry's own members to those of the base class. Optional fields still at their unset
// value (0, -1 or empty, depending on the field) are omitted instead of being sent as
// placeholders.
Json LogEntry::Serialize(const HttpContextPtr& context) {
  eal_log(EAL_ZONE_VERBOSE, "LogEntry: GetValue called on %p\n", static_cast<void*>(this));
  Json body = RedfishResource::Serialize(context);
  eal_log(EAL_ZONE_VERBOSE, "LogEntry: entry=%p\n", static_cast<void*>(&body));
  body["Severity"] = EnumToJson(s_severities, Severity);
  body["Created"] = FormatUtcTicks(Created);
  // The range check keeps this trace from reading beyond the three texts.
  eal_log(EAL_ZONE_VERBOSE, "Setting Entry type to %d, \"%s\"\n", static_cast<int>(EntryType),
          EntryType >= 0 && EntryType < 3 ? s_entry_types[EntryType] : "");
  body["EntryType"] = EnumToJson(s_entry_types, EntryType);
  if (EntryCode != 0) {
    Json codes = Json::Array();
    // Lowest bit first: an EntryCode of 6 has bits 1 and 2 set and gives "Assert", "Deassert".
    for (int bit = 0; bit < 64; ++bit)
      if ((EntryCode >> bit) & 1) codes.push_back(s_entry_codes[bit]);
    body["EntryCode"] = std::move(codes);
  }
  if (!OemRecordFormat.empty()) body["OemRecordFormat"] = OemRecordFormat;
  // 0 ("None") and codes outside the table add no member; 1 gives "Temperature" and 43 gives
  // "FRUState".
  if (SensorType > 0 && SensorType < 44) {
    eal_log(EAL_ZONE_VERBOSE, "Setting sensor type to %d, \"%s\"\n", static_cast<int>(SensorType),
            s_sensor_types[SensorType]);
    body["SensorType"] = s_sensor_types[SensorType];
  }
  // Only -1 means no sensor, so sensor number 0 is written.
  if (SensorNumber != -1) body["SensorNumber"] = SensorNumber;
  if (!Message.empty()) body["Message"] = Message;
  if (!MessageId.empty()) body["MessageId"] = MessageId;
  if (!MessageArgs.empty()) body["MessageArgs"] = StringsToJsonArray(MessageArgs);
  // Type 0 is "Event"; the other types do not get these two members. EventId is written here even
  // when empty.
  if (EntryType == 0) {
    eal_log(EAL_ZONE_VERBOSE, "Setting event attributes\n");
    body["EventId"] = EventId;
    body["EventTimestamp"] = FormatUtcTicks(EventTimestamp);
  }
  body["Links"] = links.Get(context);
  eal_log(EAL_ZONE_VERBOSE, "LogEntry: GetValue complete\n");
  return body;
}

LogEntryCollection::LogEntryCollection(const std::shared_ptr<LogService>& parent, std::shared_ptr<LogSource> source)
    : parent_(parent), source_(std::move(source)) {
  Name = "Log Entry Collection";
}

std::string LogEntryCollection::GetOdataId() const {
  const std::shared_ptr<LogService> parent = parent_.lock();
  return parent ? parent->GetOdataId() + "/Entries" : std::string("Entries");
}

std::string LogEntryCollection::GetETag() {
  const std::shared_ptr<LogService> parent = parent_.lock();
  return parent ? parent->GetETag() : std::string();
}

// The argument is ignored and false is passed on; without a living service nothing happens.
void LogEntryCollection::Update(bool) {
  if (const std::shared_ptr<LogService> parent = parent_.lock()) parent->Update(false);
}

Json LogEntryCollection::Get(const HttpContextPtr& context, const HttpQueryOptions* window) {
  Json body = RedfishResource::Serialize(context);
  const HttpQueryOptions all;
  // A caller that gives no window gets the default-constructed paging options.
  const HttpQueryOptions& page = window ? *window : all;
  const std::string prefix = GetOdataId() + "/";
  Json members = Json::Array();
  // Entry number 7 becomes the collection's address followed by "/7", whose last segment Navigate
  // can parse again.
  for (int64_t number : source_->GetEntryIds(page.skip, page.top)) {
    Json reference = MakeJsonObject();
    reference["@odata.id"] = prefix + std::to_string(number);
    members.push_back(std::move(reference));
  }
  body["Members"] = std::move(members);
  // Counts the records of the log, not the references on this page, so it can exceed the length of
  // "Members".
  body["Members@odata.count"] = source_->GetNumberOfRecords();
  return body;
}

std::shared_ptr<RedfishObject> LogEntryCollection::Navigate(const std::string& segment) {
  if (segment == "Members") return EmbeddedObject(*this, *this);
  int64_t number = 0;
  if (!ParseEntryNumber(segment, number)) return nullptr;
  std::shared_ptr<LogEntry> entry = source_->GetLogEntry(number);
  if (!entry) return nullptr;
  // Without this the entry's GetOdataId would be empty. shared_from_this requires the collection
  // itself to be owned by a shared_ptr.
  entry->SetParent(std::static_pointer_cast<RedfishEntity>(shared_from_this()));
  return entry;
}
