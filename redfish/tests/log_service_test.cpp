// The manager's log service in-process over a scripted log source: the
// service's body and tag, the entries' pages and bodies, the entry
// segments, the clear action's answer, and the controller log's numbering
// and entry codes.
#include <gtest/gtest.h>

#include "redfish/backend/ambc_events.h"
#include "redfish/backend/hpi_log_source.h"
#include "redfish/http_context.h"
#include "redfish/log_entry.h"
#include "redfish/log_service.h"
#include "redfish/resource_events.h"
#include "redfish/status.h"
#include "redfish/manager_collection.h"
#include "redfish/tests/test_resources.h"

namespace {

// The "AMBC" segment must match the id that SetUp gives the manager, or the requests built on this
// path find nothing.
const std::string kLog = "/redfish/v1/Managers/AMBC/LogServices/Log";

// A log of `entries` entries numbered 1..entries; entry n was made n
// seconds (and a quarter for n = 2) after 2026-01-01.
class ScriptedLogSource : public LogSource {
 public:
  // The returned counter feeds the service's ETag: the tests raise it to make the tag change and
  // leave it alone to see the tag stay.
  uint64_t Update(bool) override { return counter; }
  bool IsServiceEnabled() override { return true; }
  uint64_t GetMaxNumberOfRecords() override { return 100; }
  uint64_t GetNumberOfRecords() override { return entries; }
  int GetOverWritePolicy() override { return policy; }
  int64_t GetDateTime() override { return kBase; }
  int64_t GetDateTimeOffset() override { return 0; }
  std::vector<int64_t> GetEntryIds(uint64_t skip, uint64_t top) override {
    // The oldest entry is number 1 here, so the ids don't wrap: skip 1 and top 2 of five entries
    // give 2 and 3. Wrapping is tested on EntryIdRing directly.
    return EntryIdRing(1, entries, skip, top);
  }
  std::shared_ptr<LogEntry> GetLogEntry(int64_t number) override {
    // A null entry is how the source reports an unknown number; the service turns it into a 404.
    if (number < 1 || number > static_cast<int64_t>(entries)) return nullptr;
    auto entry = std::make_shared<LogEntry>();
    entry->SetId(std::to_string(number));
    // Times are in ticks of 100 ns, so 10000000 make a second. Entry 2 lies 20000000 + 2500000
    // ticks after the base, which is 2.25 s.
    entry->Created = kBase + number * 10000000 + (number == 2 ? 2500000 : 0);
    if (number == 1) {
      // Bit positions index LogEntry::s_entry_codes: bit 1 is "Assert" and bit 3 is "Lower
      // Non-critical - going low".
      entry->EntryCode = (1ULL << 1) | (1ULL << 3);
      entry->SensorType = SensorTypeIndex(35);
      entry->SensorNumber = 412;
      entry->SetMessage(Http::Message("ResourceEvent.1.2.1.ResourceErrorThresholdExceeded", "text",
                                      Http::Message::Critical, "Thresholds/UpperCritical", "1.000000"));
      entry->links.OriginOfCondition = "/redfish/v1/Chassis/4002/Sensors/412";
    }
    // The other entries keep the default type. This one differs so that the members left out for
    // "SEL" can be checked.
    if (number == 3) entry->EntryType = 1;  // "SEL"
    return entry;
  }
  bool ClearLog() override {
    // A refused clear must leave the entries in place, since the test counts them again after the
    // 500.
    if (clearable) entries = 0;
    return clearable;
  }

  // Ticks of 100 ns since 1601-01-01 UTC. Less the 116444736000000000 ticks up to 1970 this leaves
  // 17672256000000000, or 1767225600 seconds of Unix time.
  static constexpr int64_t kBase = 134116992000000000LL;  // 2026-01-01T00:00:00Z
  uint64_t counter = 1;
  uint64_t entries = 5;
  int policy = 1;
  bool clearable = true;
};

class LogServiceResource : public ::testing::Test {
 protected:
  // Builds the chain a request walks: service, manager collection, manager, log service
  // collection, log service. The manager has its id before it joins the collection, and the log
  // service has its manager and source before a request can reach it.
  void SetUp() override {
    manager_->SetId("AMBC");
    ManagerCollection::Instance()->AppendMember(manager_);
    service_.AddService(ManagerCollection::Instance());
    logService_->Initialize(manager_, source_);
    auto collection = std::make_shared<LogServiceCollection>(manager_);
    collection->AppendMember(logService_);
    manager_->LogServices = collection;
  }
  // `target` may carry a query.
  HttpResponse Send(const std::string& method, const std::string& target, const std::string& body = "") {
    HttpRequest request;
    request.method = method;
    request.uri = target;
    // handle_request is called directly, without a socket, so the target is split here as a server
    // would do it. "/Entries?$skip=1&$top=2" gives a path ending in "/Entries" and the query
    // "$skip=1&$top=2". Without a '?' substr takes the whole target as the path.
    const size_t mark = target.find('?');
    request.path = target.substr(0, mark);
    if (mark != std::string::npos) request.query = target.substr(mark + 1);
    if (!body.empty()) {
      request.headers.Set("Content-Type", "application/json");
      request.body = body;
    }
    HttpResponse response;
    service_.handle_request(request, response);
    return response;
  }
  Json Body(const std::string& path) {
    const HttpResponse r = Send("GET", path);
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    // After a wrong status the parse still runs, and throws if the body isn't JSON.
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return Json::Parse(r.body);
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<Manager> manager_ = std::make_shared<Manager>();
  // The tests steer the answers by changing this object's fields between requests; the log service
  // works on the same object, so the next request sees the change.
  std::shared_ptr<ScriptedLogSource> source_ = std::make_shared<ScriptedLogSource>();
  std::shared_ptr<LogService> logService_ = std::make_shared<LogService>();
};

TEST_F(LogServiceResource, TheServiceItsTagAndItsPolicyNames) {
  EXPECT_EQ(Body("/redfish/v1/Managers/AMBC").at("LogServices").Serialize(),
            R"({"@odata.id":"/redfish/v1/Managers/AMBC/LogServices"})");
  const Json collection = Body("/redfish/v1/Managers/AMBC/LogServices");
  EXPECT_EQ(collection.at("Name").as_string(), "LogService Collection");
  EXPECT_EQ(collection.at("Members").Serialize(), R"([{"@odata.id":")" + kLog + R"("}])");
  HttpResponse r = Send("GET", kLog);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string etag = r.headers.Get("ETag");
  const Json body = Json::Parse(r.body);
  EXPECT_EQ(body.at("DateTime").as_string(), "2026-01-01T00:00:00Z");
  EXPECT_EQ(body.at("MaxNumberOfRecords").as_integer(), 100);
  EXPECT_EQ(body.at("ServiceEnabled").as_bool(), true);
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  // An unchanged counter must give the same tag on a second GET; the raised one below must give a
  // new tag although nothing else in the source changed.
  EXPECT_EQ(Send("GET", kLog).headers.Get("ETag"), etag);
  source_->counter = 2;
  EXPECT_NE(Send("GET", kLog).headers.Get("ETag"), etag);
  for (const auto& [policy, name] : std::vector<std::pair<int, std::string>>{
           {0, "Unknown"}, {1, "WrapsWhenFull"}, {2, "NeverOverWrites"}}) {
    // The policy is read anew for each request, so one service can show the three names in turn. 0
    // has a name of its own, "Unknown", and isn't an error.
    source_->policy = policy;
    EXPECT_EQ(Body(kLog).at("OverWritePolicy").as_string(), name);
  }
  EXPECT_EQ(Send("GET", kLog + "/Oops").status, 404);
}

TEST_F(LogServiceResource, EntryPagesSegmentsAndBodies) {
  Json page = Body(kLog + "/Entries?$skip=1&$top=2");
  EXPECT_EQ(page.at("Name").as_string(), "Log Entry Collection");
  EXPECT_EQ(page.at("Members").Serialize(),
            R"([{"@odata.id":")" + kLog + R"(/Entries/2"},{"@odata.id":")" + kLog + R"(/Entries/3"}])");
  // The count is that of the whole log, not of the page: two members are listed, yet it stays 5.
  EXPECT_EQ(page.at("Members@odata.count").as_integer(), 5);
  // A skip equal to the number of entries is a valid, empty page and not a 404.
  EXPECT_EQ(Body(kLog + "/Entries?$skip=5").at("Members").Serialize(), "[]");
  EXPECT_EQ(Body(kLog + "/Entries/Members").at("Members").elements().size(), 5u);

  // Segments: a leading number finds its entry; anything else is not found.
  const struct {
    const char* segment;
    // "1abc" is read as 1. "9" is a number, but past the five entries. The long ones lie just
    // outside the 32-bit signed range on both sides, and beyond 64 bits; they must end as not
    // found, without wrapping round to an existing entry.
    int status;
  } kSegments[] = {{"1", 200}, {"1abc", 200}, {"abc", 404}, {"9", 404}, {"2147483648", 404},
                   {"-2147483649", 404}, {"99999999999999999999", 404}};
  for (const auto& c : kSegments)
    EXPECT_EQ(Send("GET", kLog + "/Entries/" + c.segment).status, c.status) << c.segment;

  HttpResponse r = Send("GET", kLog + "/Entries/1");
  const Json first = Json::Parse(r.body);
  EXPECT_EQ(first.at("@odata.id").as_string(), kLog + "/Entries/1");
  EXPECT_EQ(first.at("EntryCode").Serialize(), R"(["Assert","Lower Non-critical - going low"])");
  EXPECT_EQ(first.at("SensorType").as_string(), "Watchdog");
  EXPECT_EQ(first.at("SensorNumber").as_integer(), 412);
  EXPECT_EQ(first.at("Severity").as_string(), "Critical");
  EXPECT_EQ(first.at("MessageArgs").Serialize(), R"(["Thresholds/UpperCritical","1.000000"])");
  EXPECT_EQ(first.at("Links").Serialize(),
            R"({"OriginOfCondition":{"@odata.id":"/redfish/v1/Chassis/4002/Sensors/412"}})");
  EXPECT_EQ(first.at("Created").as_string(), "2026-01-01T00:00:01Z");
  // An entry's tag is its Created text in quotes, unlike the service's tag, which follows the
  // source's counter.
  EXPECT_EQ(r.headers.Get("ETag"), "\"2026-01-01T00:00:01Z\"");
  // For the default entry type an unset EventId is written as an empty string; the "SEL" entry
  // below leaves the member out altogether.
  EXPECT_EQ(first.at("EventId").as_string(), "");

  const Json second = Body(kLog + "/Entries/2");
  // The fraction is written without trailing zeros, and whole seconds such as entry 1's have none.
  EXPECT_EQ(second.at("Created").as_string(), "2026-01-01T00:00:02.25Z");
  // Entry 2 sets just its id and time. Unset members are left out instead of written as null,
  // while "Links" stays as an empty object.
  for (const char* absent : {"EntryCode", "SensorType", "SensorNumber", "Message", "MessageId", "MessageArgs"})
    EXPECT_FALSE(second.has_field(absent)) << absent;
  EXPECT_EQ(second.at("Links").Serialize(), "{}");
  const Json sel = Body(kLog + "/Entries/3");
  EXPECT_EQ(sel.at("EntryType").as_string(), "SEL");
  EXPECT_FALSE(sel.has_field("EventId"));
  EXPECT_FALSE(sel.has_field("EventTimestamp"));
}

TEST_F(LogServiceResource, ClearingAnswersWhatTheSourceDid) {
  const std::string action = kLog + "/Actions/LogService.ClearLog";
  // The refusal comes first, while there are still five entries to lose; the same action then
  // succeeds and the count drops to 0.
  source_->clearable = false;
  HttpResponse r = Send("POST", action, "{}");
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(redfishtest::ErrorOf(r), "Internal error");
  EXPECT_EQ(Body(kLog + "/Entries").at("Members@odata.count").as_integer(), 5);
  source_->clearable = true;
  r = Send("POST", action, "{}");
  EXPECT_EQ(r.status, 204) << r.body;
  EXPECT_EQ(Body(kLog + "/Entries").at("Members@odata.count").as_integer(), 0);
}

TEST(ControllerLog, EntryNumbersRunRoundTheRing) {
  // Ids run from 1 to `entries`, starting at the oldest and wrapping after the highest. With
  // oldest 4 of 5 and skip 1, the start is (4 - 1 + 1) % 5 + 1 = 5, then 1, 2, 3. The last rows
  // guard the unsigned arithmetic: a skip beyond the entries, an empty ring that must not divide
  // by zero, and a top so large that adding to it would overflow.
  const struct {
    uint64_t oldest, entries, skip, top;
    std::vector<int64_t> ids;
  } kCases[] = {
      {4, 5, 1, 10, {5, 1, 2, 3}},
      {4, 5, 3, 10, {2, 3}},  // a skip past the ring's end wraps too
      {4, 5, 0, 2, {4, 5}},
      {1, 5, 6, 10, {}},
      {1, 0, 0, 10, {}},
      {1, 3, 0, UINT64_MAX, {1, 2, 3}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(EntryIdRing(c.oldest, c.entries, c.skip, c.top), c.ids) << c.oldest << " " << c.skip;
}

TEST(ControllerLog, EntryCodesSensorTypesAndPaths) {
  // Turns a bit set into names in ascending bit order, so the expected lists begin with "Assert"
  // or "Deassert", whose bits lie below those of the states.
  auto names = [](uint64_t bits) {
    std::vector<std::string> out;
    for (int b = 0; b < 64; ++b)
      if ((bits >> b) & 1) out.push_back(LogEntry::s_entry_codes[b]);
    return out;
  };
  // The event category decides what a state bit means. 0x09 has bits 0 and 3 set, which for
  // thresholds are the lower and upper non-critical states; bit 0 in category 8 below is "Device
  // Removed / Device Absent" instead.
  EXPECT_EQ(names(EntryCodeBits(true, SAHPI_EC_THRESHOLD, 0x09)),
            (std::vector<std::string>{"Assert", "Lower Non-critical - going low", "Upper Non-critical - going high"}));
  EXPECT_EQ(names(EntryCodeBits(false, SAHPI_EC_THRESHOLD, 0x20)),
            (std::vector<std::string>{"Deassert", "Upper Non-recoverable - going high"}));
  EXPECT_EQ(names(EntryCodeBits(true, 8, 0x03)),  // presence
            (std::vector<std::string>{"Assert", "Device Removed / Device Absent", "Device Inserted / Device Present"}));
  EXPECT_EQ(names(EntryCodeBits(true, 11, 0x80)), (std::vector<std::string>{"Assert", "Redundancy Degraded from Non-redundant"}));
  const struct {
    SaHpiSensorTypeT type;
    // Numbers in the gaps (17, 44, 0xC0) must map to the "None" slot, as the index is used on the
    // name table without a further check.
    const char* name;
  } kTypes[] = {{1, "Temperature"}, {16, "Event Logging Disabled"}, {17, "None"}, {18, "System Event"},
                {35, "Watchdog"},   {43, "Version Change"},         {44, "None"}, {0xC0, "None"}};
  for (const auto& t : kTypes) EXPECT_STREQ(LogEntry::s_sensor_types[SensorTypeIndex(t.type)], t.name) << t.type;
  SaHpiEntityPathT path{};
  // An HPI path lists the innermost entity first and ends at the root entry, while the text runs
  // from the outside in, so the rack comes first. A type without a name is written in hex.
  path.Entry[0] = {0x9D, 3};
  path.Entry[1] = {0x10000, 1};
  path.Entry[2] = {SAHPI_ENT_ROOT, 0};
  EXPECT_EQ(EntityPathText(path), "{RACK,1}{0x9d,3}");
  // HPI time 0 is the start of 1970, which lies 11644473600 seconds, at 10000000 ticks each, after
  // 1601.
  EXPECT_EQ(HpiTimeToTicks(0), 116444736000000000LL);
  // The unit's chassis is "IPDU", not its resource number.
  EXPECT_EQ(ChassisUriOf(0), "/redfish/v1/Chassis/IPDU");
  EXPECT_EQ(ChassisUriOf(1000), "/redfish/v1/Chassis/1000");
}

TEST(ControllerEvents, ThresholdMessagesAndTheAlarmName) {
  SaHpiSensorReadingT reading{};
  // Type tells which member of the value union is read, so the two are set together. Floats get
  // six decimals, integers none, and a buffer reading gives an empty text.
  reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  reading.Value.SensorFloat64 = 231.5;
  EXPECT_EQ(ReadingText(reading), "231.500000");
  reading.Type = SAHPI_SENSOR_READING_TYPE_INT64;
  reading.Value.SensorInt64 = -3;
  EXPECT_EQ(ReadingText(reading), "-3");
  reading.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  EXPECT_EQ(ReadingText(reading), "");
  EXPECT_STREQ(ThresholdPropertyPath(0x20), "Thresholds/UpperCritical");
  EXPECT_STREQ(ThresholdPropertyPath(0x01), "Thresholds/LowerCaution");
  // 0x30 is two threshold bits at once (0x10 and 0x20). A property path exists for a single
  // threshold, so the combination gives "Unknown".
  EXPECT_STREQ(ThresholdPropertyPath(0x30), "Unknown");
  const struct {
    // The two flags choose the id independently: `critical` picks Error or Warning, `asserted`
    // picks Exceeded or Cleared. Severity follows `critical` just while asserted; a cleared
    // threshold is "OK" in both cases.
    bool asserted, critical;
    const char* id;
    const char* severity;
  } kCases[] = {{true, true, "ResourceErrorThresholdExceeded", "Critical"},
                {true, false, "ResourceWarningThresholdExceeded", "Warning"},
                {false, true, "ResourceErrorThresholdCleared", "OK"},
                {false, false, "ResourceWarningThresholdCleared", "OK"}};
  for (const auto& c : kCases) {
    const Http::Message m = MakeThresholdMessage(c.asserted, c.critical, "Thresholds/UpperCritical", "231.500000");
    EXPECT_EQ(m.MessageId, std::string("ResourceEvent.1.2.1.") + c.id);
    EXPECT_STREQ(Http::SeverityName(m.MessageSeverity), c.severity) << c.id;
    EXPECT_EQ(m.MessageArgs, (std::vector<std::string>{"Thresholds/UpperCritical", "231.500000"}));
  }
  EXPECT_EQ(MessageSeverityOf(SAHPI_CRITICAL), Http::Message::Critical);
  EXPECT_EQ(MessageSeverityOf(SAHPI_MINOR), Http::Message::Warning);
  EXPECT_EQ(MessageSeverityOf(SAHPI_INFORMATIONAL), Http::Message::OK);
  // The severity becomes the ending of the message id, and the state goes into the arguments by
  // its name.
  const Http::Message status = MakeResourceStatusChangedMessage("Outlet 3", Http::Message::Critical, Status::UnavailableOffline);
  EXPECT_EQ(status.MessageId, "ResourceEvent.1.2.1.ResourceStatusChangedCritical");
  EXPECT_EQ(status.MessageArgs, (std::vector<std::string>{"Outlet 3", "UnavailableOffline"}));

  auto record = MakeEventRecord(MakeThresholdMessage(true, true, "Thresholds/UpperCritical", "1"),
                                "/redfish/v1/Chassis/4002/Sensors/412");
  // The vendor name becomes the key under "Oem", and the object brings its own "@odata.type", so
  // the alarm name stays apart from the record's standard members.
  AddEventOem(*record, "Quenda", std::make_shared<ResourceEventOem>("Overvoltage"));
  EXPECT_EQ(record->Get(std::make_shared<HttpContext>()).at("Oem").Serialize(),
            R"({"Quenda":{"@odata.type":"#QuendaEvent.v1_0_0.Event","AlarmName":"Overvoltage"}})");
}

}  // namespace
