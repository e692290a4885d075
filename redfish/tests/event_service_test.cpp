// The event service's objects in-process: record and event bodies, the
// subscription tables, the store's Ids and files, the settings checks, and
// tasks with their states, events and expiry.
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/eal_log.h"
#include "common/testsupport/test_env.h"
#include "redfish/date_time.h"
#include "redfish/event_destination_collection.h"
#include "redfish/event_service_config.h"
#include "redfish/http_context.h"
#include "redfish/task_service.h"
#include "redfish/tests/redfish_fixture.h"

namespace {

// Exercises the service objects directly, with no server process in between. EventServiceTest
// gives its services a temporary root, and a second service attached to the same root stands for a
// new run that must find what the first one stored. TaskTest puts a recording provider into the
// process-wide EventService, so that the events of its tasks can be read back in order. It also
// moves the clock of all tasks, which has to be set back after a test.
const std::string kFolder = "/var/nvdata/config/subscriptions";
// Has no comma at either end; whoever joins it into a body adds them.
const std::string kRedfish = R"("Protocol":"Redfish")";

HttpContextPtr Context() { return std::make_shared<HttpContext>(); }

// A delivery that keeps what it is handed.
class RecordingProvider : public EventServiceProvider {
 public:
  void AddSubscription(const std::shared_ptr<EventDestination>& s) override {
    std::lock_guard<std::mutex> lock(mutex);
    served.push_back(s->GetId());
  }
  void RemoveSubscription(const std::shared_ptr<EventDestination>&) override {}
  // Keeps the shared record itself, so a test can build its body later.
  void SendEvent(const std::shared_ptr<EventRecord>& record) override {
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(record);
  }
  void Start() override {}
  // Returns a copy made under the lock, so a caller can go through it while further records
  // arrive.
  std::vector<std::shared_ptr<EventRecord>> Records() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
  }

  // Guards both lists below, as events may be sent from another thread than the test's.
  std::mutex mutex;
  std::vector<std::string> served;
  std::vector<std::shared_ptr<EventRecord>> records;
};

// The member names of an object in the order written.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [name, value] : object.members()) keys.push_back(name);
  return keys;
}

TEST(EventRecordTest, RecordAndEventBodies) {
  // Made before `second`, as the EventId check below relies on the order of construction.
  auto first = MakeEventRecord(Http::Message("Alert", "Too hot", Http::Message::Warning, "a1", "a2"), "/redfish/v1/Chassis/1");
  auto second = std::make_shared<EventRecord>();
  // Compared as numbers, because records draw from one running counter and "9" is followed by
  // "10".
  EXPECT_EQ(std::stoul(second->EventId), std::stoul(first->EventId) + 1);
  // 2024-05-06T07:08:09Z, then half a second and 0.1234567 s later.
  const int64_t whole = ParseUtcTicks("2024-05-06T07:08:09Z");
  // 0 is also the answer for text that cannot be read, so the offsets below would mean nothing
  // without this check.
  ASSERT_NE(whole, 0);
  // A tick is 100 ns, so 5'000'000 ticks are half a second and 100 ticks are 10 microseconds,
  // written .00001. Zeros at the end of the fraction are left out, and a whole second has no
  // fraction at all.
  for (const auto& [ticks, text] : std::vector<std::pair<int64_t, std::string>>{
           {whole, "2024-05-06T07:08:09Z"},
           {whole + 5'000'000, "2024-05-06T07:08:09.5Z"},
           {whole + 1'234'567, "2024-05-06T07:08:09.1234567Z"},
           {whole + 100, "2024-05-06T07:08:09.00001Z"},
           {0, "1601-01-01T00:00:00Z"}}) {
    EXPECT_EQ(FormatUtcTicks(ticks), text);
    // For the last pair this gives 0 both ways: the start of 1601 cannot be told from a failed
    // parse.
    EXPECT_EQ(ParseUtcTicks(text), ticks) << text;
  }
  EXPECT_EQ(ParseUtcTicks("2024-05-06"), ParseUtcTicks("2024-05-06T00:00:00Z"));
  EXPECT_EQ(ParseUtcTicks("yesterday"), 0);
  // An offset is not converted; text that ends in +01:00 counts as unreadable.
  EXPECT_EQ(ParseUtcTicks("2024-05-06T07:08:09+01:00"), 0);

  // A fixed time in place of the current one, so that the whole body can be compared as text.
  first->EventTimestamp = whole + 5'000'000;
  Event event;
  event.Context = "ctx";
  event.AddRecord(first);
  Json body = first->Get(Context());
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"MemberId", "EventId", "EventTimestamp", "MessageSeverity", "Message",
                                                  "MessageId", "MessageArgs", "OriginOfCondition"}));
  // EventId depends on how many records the process made before, so it is taken from the record.
  EXPECT_EQ(body.Serialize(), R"({"MemberId":"0","EventId":")" + first->EventId +
                                  R"(","EventTimestamp":"2024-05-06T07:08:09.5Z","MessageSeverity":"Warning",)"
                                  R"("Message":"Too hot","MessageId":"Alert","MessageArgs":["a1","a2"],)"
                                  R"("OriginOfCondition":{"@odata.id":"/redfish/v1/Chassis/1"}})");
  // A record with nothing set still writes its members: severity OK, an empty argument list and a
  // link with an empty path.
  const Json plain = second->Get(Context());
  EXPECT_EQ(plain.at("MessageSeverity").as_string(), "OK");
  EXPECT_EQ(plain.at("MessageArgs").Serialize(), "[]");
  EXPECT_EQ(plain.at("OriginOfCondition").Serialize(), R"({"@odata.id":""})");
  // Oem is missing from the key list of `first`; it appears, as the last member, once something is
  // registered in it.
  second->Oem.Register("Vendor", std::make_shared<Status>());
  EXPECT_EQ(Keys(second->Get(Context())).back(), "Oem");
  EXPECT_EQ(second->Get(Context()).at("Oem").Serialize(), R"({"Vendor":{"Health":"OK","State":"Enabled"}})");

  // Shows that events are numbered one after the other, and lets one record be part of two events.
  Event other;
  other.AddRecord(first);
  EXPECT_EQ(std::stoul(other.GetId()), std::stoul(event.GetId()) + 1);
  body = event.Get(Context());
  // The members of an event come in alphabetical order, unlike those of a record.
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"@odata.context", "@odata.etag", "@odata.id", "@odata.type", "Context",
                                                  "Description", "Events", "Id", "Name"}));
  EXPECT_EQ(body.at("@odata.context").as_string(), "/redfish/v1/$metadata#Event.Event");
  EXPECT_EQ(body.at("@odata.type").as_string(), "#Event.v1_4_1.Event");
  EXPECT_EQ(body.at("@odata.id").as_string(), "/redfish/v1/EventService/Events/" + event.GetId());
  EXPECT_EQ(body.at("Context").as_string(), "ctx");
  EXPECT_EQ(body.at("Events").at(0).at("MemberId").as_string(), "0");
}

class EventServiceTest : public ::testing::Test {
 protected:
  // A service of its own with the file store attached.
  std::shared_ptr<EventService> Attached() {
    // SetConfig reads the settings and subscriptions found under the root, so files a test wants
    // restored must be written before this call.
    auto service = std::make_shared<EventService>();
    service->SetConfig(std::make_shared<GenericEventServiceConfig>());
    return service;
  }
  // Goes through the collection's Post, with the same checks a client's request meets. It returns
  // the answered body and throws on a refusal.
  Json Create(EventService& service, const std::string& members) {
    return service.GetSubscriptions()->Post(Context(), Json::Parse("{" + members + "}"));
  }
  // The status of an operation's refusal (0: none).
  template <class F>
  static int Refusal(F operation) {
    // Parsing belongs inside the operation, since a JsonError counts as a 400 here. An exception
    // of another type is not caught and fails the test.
    try {
      operation();
    } catch (const Http::MessageError& e) {
      return e.GetStatus();
    } catch (const JsonError&) {
      return 400;
    }
    return 0;
  }
  std::vector<std::string> StoredIds() const {
    std::vector<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator(root_(kFolder))) ids.push_back(e.path().filename());
    // Sorted as text, so "10" comes before "2" in the expected lists.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // root_(path) gives the real place on disk for stat and the filesystem calls, while Read and
  // Write take the path as the service knows it.
  amb::testsupport::TempRoot root_{"amb_events"};
};

TEST_F(EventServiceTest, SubscriptionBodyAndRefusals) {
  // Has no store attached, so these checks touch no files.
  EventService service;
  // The client's Id and Status are ignored: the service numbers the subscription, and the empty
  // Status still answers as OK and Enabled.
  const Json body = Create(service, R"("Destination":"http://192.0.2.2/a",)" + kRedfish + R"(,"Id":"x","Status":{})");
  EXPECT_EQ(body.at("Id").as_string(), "1");  // never the client's
  EXPECT_EQ(body.at("Protocol").as_string(), "Redfish");
  EXPECT_EQ(body.at("SubscriptionType").as_string(), "RedfishEvent");
  EXPECT_EQ(body.at("EventFormatType").as_string(), "Event");
  EXPECT_FALSE(body.at("SubordinateResources").as_bool());
  EXPECT_EQ(body.at("Context").as_string(), "");
  // A member that was not given and has no default is left out instead of being answered as null.
  EXPECT_FALSE(body.has_field("DeliveryRetryPolicy"));
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  EXPECT_EQ(body.at("Name").as_string(), "Destination");

  // A destination that is free and valid, so that the member added to it is the reason for the
  // refusal.
  const std::string other = R"("Destination":"http://192.0.2.9/b")";
  const std::string refused[] = {
      "",
      R"("Context":"c",)" + kRedfish,
      other,
      other + R"(,"Protocol":"SNMPv2c")",
      other + R"(,"Protocol":"redfish")",
      other + "," + kRedfish + R"(,"SubscriptionType":"SSE")",
      other + "," + kRedfish + R"(,"DeliveryRetryPolicy":"Never")",
      other + "," + kRedfish + R"(,"SNMP":{"EncryptionProtocol":"AES"})",
      R"("Destination":"http://192.0.2.2/a",)" + kRedfish,
      R"("Destination":"not a uri",)" + kRedfish,
      R"("Destination":"mailto:a@b.c",)" + kRedfish,
      R"("Destination":"http:///x",)" + kRedfish,
      R"("Destination":"http://2130706433/x",)" + kRedfish,
      R"("Destination":"http://LocalHost./x",)" + kRedfish,
      R"("Destination":"http://[::]/x",)" + kRedfish,
      other + "," + kRedfish + R"(,"HttpHeaders":[{"content-length":"1"}])",
      other + "," + kRedfish + R"(,"HttpHeaders":[{"Bad Name":"1"}])",
      other + "," + kRedfish + R"(,"HttpHeaders":[{"X-A":"1\r\nX-B: 2"}])",
      other + "," + kRedfish + R"(,"HttpHeaders":[{}])",
      other + "," + kRedfish + R"(,"HttpHeaders":["X-A"])",
      other + "," + kRedfish + R"(,"Context":7)",
  };
  for (const std::string& members : refused)
    EXPECT_EQ(Refusal([&] { Create(service, members); }), 400) << members;
  // Still just the first subscription; no refusal left a member behind.
  EXPECT_EQ(service.GetSubscriptions()->Members().size(), 1u);
  // Letter case makes another destination.
  EXPECT_EQ(Create(service, R"("Destination":"http://192.0.2.2/A",)" + kRedfish).at("Id").as_string(), "2");
  // "Members" leads back to the collection itself, while an unknown Id gives null and does not
  // throw.
  EXPECT_EQ(service.GetSubscriptions()->Navigate("Members"), service.GetSubscriptions());
  EXPECT_EQ(service.GetSubscriptions()->Navigate("9"), nullptr);
}

// The log sink below captures nothing, so what it gathers has to live outside the test.
std::mutex g_logMutex;
std::string g_log;

TEST_F(EventServiceTest, HeadersJoinByNameAndStayOutOfTheLog) {
  // Turned on so that the line about an added subscription is written at all.
  dbg_print_mask = dbg_print_mask | EAL_ZONE_INFO;
  eal_log_set_syslog_sink([](int, const char* record) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log += record;
  });
  auto attached = Attached();
  EventService& service = *attached;
  // Sends two names in one element, one name in two elements, and an empty value.
  Create(service, R"("Destination":"http://192.0.2.2/a",)" + kRedfish +
                      R"(,"HttpHeaders":[{"B":"2","A":"1"},{"A":"3"},{"C":""},{"C":"4"}])");
  const auto s = service.GetSubscriptions()->FindMember("1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->HttpHeaders.Elements().size(), 4u);
  // Values of one name are joined in order, so "1" and "3" become "1, 3". The empty C adds nothing
  // and leaves "4". Of the first element just A remains; its B is in neither map nor file.
  EXPECT_EQ(s->GetHttpHeaders(), (std::map<std::string, std::string>{{"A", "1, 3"}, {"C", "4"}}));
  EXPECT_EQ(s->Get(Context()).at("HttpHeaders").Serialize(), "[]");
  // The stored body is a separate one from the answered body: it keeps the elements apart and in
  // order, even the empty one.
  EXPECT_EQ(s->StoredBody(Context()).at("HttpHeaders").Serialize(), R"([{"A":"1"},{"A":"3"},{"C":""},{"C":"4"}])");
  // Two kinds of secret in one request, a header value and an SNMP key, both looked for in the log
  // below.
  Create(service, R"("Destination":"http://192.0.2.3/a",)" + kRedfish +
                      R"(,"HttpHeaders":[{"X-Token":"s3cr3t"}],"SNMP":{"AuthenticationKey":"k3y"})");
  EXPECT_NE(root_.Read(kFolder + "/2").find("s3cr3t"), std::string::npos);
  // Taken out before the lock: a line logged by this thread while it holds g_logMutex would wait
  // for itself.
  eal_log_set_syslog_sink(nullptr);
  std::lock_guard<std::mutex> lock(g_logMutex);
  // Proves that the sink did receive the log; on an empty one the two checks below would pass
  // without meaning.
  EXPECT_NE(g_log.find("Add subscription:"), std::string::npos) << g_log;
  EXPECT_EQ(g_log.find("s3cr3t"), std::string::npos) << g_log;
  EXPECT_EQ(g_log.find("k3y"), std::string::npos) << g_log;
}

TEST_F(EventServiceTest, PatchOfASubscription) {
  auto service = Attached();
  // Sets a TrapCommunity so that the later PATCH of another SNMP member can show whether it
  // survives.
  Create(*service, R"("Destination":"http://192.0.2.2/a",)" + kRedfish + R"(,"SNMP":{"TrapCommunity":"pub"})");
  const auto s = service->GetSubscriptions()->FindMember("1");
  const std::string etag = s->GetETag();
  // Only what a PATCH may change is read; an unchanged body keeps the tag.
  Json body = s->Patch(Context(), Json::Parse(R"({"Destination":"http://192.0.2.3/"})"));
  // A PATCH that names a destination is not refused; the member is simply not read.
  EXPECT_EQ(body.at("Destination").as_string(), "http://192.0.2.2/a");
  EXPECT_EQ(s->GetETag(), etag);
  // A refused PATCH changes nothing, not even the members before the bad one.
  EXPECT_EQ(Refusal([&] { s->Patch(Context(), Json::Parse(R"({"Context":"c9","DeliveryRetryPolicy":"x"})")); }), 400);
  // Context was valid and came first, yet it is not kept because the policy after it was refused.
  EXPECT_EQ(s->GetContext(), "");
  body = s->Patch(Context(), Json::Parse(R"({"Context":"c2","SNMP":{"AuthenticationKey":"k"}})"));
  EXPECT_EQ(body.at("Context").as_string(), "c2");
  // The three secrets answer null whether they are set or not, so a client cannot tell from the
  // body which ones exist.
  EXPECT_EQ(body.at("SNMP").Serialize(), R"({"AuthenticationKey":null,"EncryptionKey":null,"TrapCommunity":null})");
  EXPECT_NE(s->GetETag(), etag);
  const Json stored = Json::Parse(root_.Read(kFolder + "/1"));
  // SNMP is merged member by member: the new key is added and "pub" stays. A secret that was never
  // set is stored as an empty string.
  EXPECT_EQ(stored.at("SNMP").Serialize(), R"({"AuthenticationKey":"k","EncryptionKey":"","TrapCommunity":"pub"})");
  EXPECT_EQ(stored.at("Context").as_string(), "c2");
}

TEST_F(EventServiceTest, StoredIdsFilesAndRestore) {
  // Files "1" and "3" are there: the next two are "2" and "4".
  root_.Write(kFolder + "/1", R"({"Id":"1","Destination":"http://192.0.2.1/",)" + kRedfish + "}");
  root_.Write(kFolder + "/3", R"({"Id":"3","Destination":"http://192.0.2.3/",)" + kRedfish + "}");
  // The Id inside the file counts, not the file's name, so this one comes back as "7".
  root_.Write(kFolder + "/9", R"({"Id":"7","Destination":"http://192.0.2.7/",)" + kRedfish + "}");
  // Four files that must not add an Id: an empty one, broken JSON, an Id that would lead out of
  // the folder when used as a file name, and an Id that file "3" has as well.
  root_.Write(kFolder + "/5", "");
  root_.Write(kFolder + "/6", "{not json");
  root_.Write(kFolder + "/8", R"({"Id":"../x","Destination":"http://192.0.2.8/",)" + kRedfish + "}");
  root_.Write(kFolder + "/10", R"({"Id":"3","Destination":"http://192.0.2.10/",)" + kRedfish + "}");
  // Only now, since attaching is what reads the files above.
  auto service = Attached();
  std::vector<std::string> ids;
  for (const auto& m : service->GetSubscriptions()->Members()) ids.push_back(m->GetId());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "3", "7"}));
  EXPECT_EQ(Create(*service, R"("Destination":"http://192.0.2.20/",)" + kRedfish).at("Id").as_string(), "2");
  EXPECT_EQ(Create(*service, R"("Destination":"http://192.0.2.21/",)" + kRedfish).at("Id").as_string(), "4");
  // A number is never handed out twice in a run, nor one a restored
  // subscription has (the "7" of file "9").
  service->RemoveSubscription("4");
  // Removing an Id that is already gone does nothing and does not throw.
  service->RemoveSubscription("4");
  for (const char* expected : {"11", "12"})
    EXPECT_EQ(Create(*service, R"("Destination":"http://192.0.2.)" + std::string(expected) + R"(/",)" + kRedfish)
                  .at("Id").as_string(), expected);
  // "4" is gone with its subscription, and "7" has no file yet because it still lives in "9". The
  // files that were not restored are left in place, which is why 5, 6, 8 and 10 are passed over
  // and the next numbers are 11 and 12.
  EXPECT_EQ(StoredIds(), (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "5", "6", "8", "9"}));
  struct stat st {};
  ASSERT_EQ(stat(root_(kFolder + "/11").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The folder was there before the service, and must still end up open to its owner alone.
  ASSERT_EQ(stat(root_(kFolder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Its next store writes the file its Id names.
  service->UpdateSubscription("7");
  EXPECT_TRUE(std::filesystem::exists(root_(kFolder + "/7")));

  // A store that cannot be written refuses, and nothing is kept.
  std::filesystem::remove_all(root_(kFolder));
  // A plain file where the folder should be makes the writes fail, whatever rights the test runs
  // with.
  root_.Write(kFolder, "");
  // 500 and not 400, as the request itself is good.
  EXPECT_EQ(Refusal([&] { Create(*service, R"("Destination":"http://192.0.2.30/",)" + kRedfish); }), 500);
  // These are 1, 2, 3, 7, 11 and 12.
  EXPECT_EQ(service->GetSubscriptions()->Members().size(), 6u);
  const auto s = service->GetSubscriptions()->FindMember("1");
  EXPECT_EQ(Refusal([&] { s->Patch(Context(), Json::Parse(R"({"Context":"lost"})")); }), 500);
  // The change in memory is undone too, so the object and its file cannot drift apart.
  EXPECT_EQ(s->GetContext(), "");
}

TEST_F(EventServiceTest, SettingsPatch) {
  auto service = Attached();
  Json body = service->Get(Context());
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  const std::string etag = service->GetETag();
  // No change: same tag, the settings stored all the same.
  service->Patch(Context(), Json::Parse(R"({"Other":1})"));
  EXPECT_EQ(service->GetETag(), etag);
  // The file holds the same text that a GET answers.
  EXPECT_EQ(root_.Read("/var/nvdata/config/event_service.cfg"), service->Get(Context()).Serialize());
  // An interval of 0.9 is cut to 0, which is below the least value of 1. Two of the bodies start
  // with a good 7, which must not be kept.
  for (const char* refused : {R"({"DeliveryRetryAttempts":7,"ServiceEnabled":1})", R"({"DeliveryRetryAttempts":-1})",
                              R"({"DeliveryRetryIntervalSeconds":0.9})", R"({"DeliveryRetryAttempts":7,"DeliveryRetryIntervalSeconds":-3})"})
    EXPECT_EQ(Refusal([&] { service->Patch(Context(), Json::Parse(refused)); }), 400) << refused;
  EXPECT_EQ(service->GetDeliveryRetryAttempts(), 5);
  // Zero attempts are allowed, unlike a zero interval. 1e300 does not fit into 64 bits and is held
  // at INT64_MAX instead of overflowing.
  body = service->Patch(Context(), Json::Parse(R"({"DeliveryRetryAttempts":0,"DeliveryRetryIntervalSeconds":1e300,"ServiceEnabled":false})"));
  EXPECT_EQ(service->GetDeliveryRetryAttempts(), 0);
  EXPECT_EQ(service->GetDeliveryRetryIntervalSeconds(), INT64_MAX);
  EXPECT_EQ(body.at("Status").at("State").as_string(), "Disabled");
  EXPECT_NE(service->GetETag(), etag);

  // Settings come back in a new run; disabled, nothing reaches a provider.
  auto again = Attached();
  EXPECT_FALSE(again->GetServiceEnabled());
  EXPECT_EQ(again->GetDeliveryRetryAttempts(), 0);
  auto provider = std::make_shared<RecordingProvider>();
  again->SetProvider(provider);
  // Sent while the restored settings have the service disabled, so it must stop before the
  // provider.
  again->SendEvent(std::make_shared<EventRecord>());
  EXPECT_TRUE(provider->Records().empty());
  again->Patch(Context(), Json::Parse(R"({"ServiceEnabled":true})"));
  auto actions = again->Navigate("Actions")->Navigate("EventService.SubmitTestEvent");
  ASSERT_TRUE(actions);
  // An unreadable timestamp is not refused but becomes 0 ticks, which prints as the start of 1601.
  // A wrong severity is refused.
  actions->Post(Context(), Json::Parse(R"({"Severity":"Critical","MessageId":"M1","EventType":"Alert","EventTimestamp":"bad"})"));
  EXPECT_EQ(Refusal([&] { actions->Post(Context(), Json::Parse(R"({"Severity":"critical"})")); }), 400);
  // One record in all: neither the event sent while disabled nor the refused one got through.
  ASSERT_EQ(provider->Records().size(), 1u);
  const Json record = provider->Records()[0]->Get(Context());
  EXPECT_EQ(record.at("MessageSeverity").as_string(), "Critical");
  EXPECT_EQ(record.at("MessageId").as_string(), "M1");
  EXPECT_EQ(record.at("EventTimestamp").as_string(), "1601-01-01T00:00:00Z");
}

class TaskTest : public ::testing::Test {
 protected:
  // Tasks send their events through the one service of the process, so each test puts in its own
  // provider and sees just its own events.
  void SetUp() override { EventService::Instance()->SetProvider(provider_); }
  // The clock is static and would otherwise stay moved for the tests that follow.
  void TearDown() override { Task::SetClock([] { return std::chrono::system_clock::now(); }); }

  // The MessageIds in the order of arrival, which shows the order of the state changes.
  std::vector<std::string> EventIds() {
    std::vector<std::string> ids;
    for (const auto& r : provider_->Records()) ids.push_back(r->MessageId);
    return ids;
  }

  std::shared_ptr<RecordingProvider> provider_ = std::make_shared<RecordingProvider>();
  std::shared_ptr<TaskService> service_ = std::make_shared<TaskService>();
};

TEST_F(TaskTest, StatesTimesStatusesAndEvents) {
  // What the task's work answers when asked to cancel; captured by reference, so the test can
  // change its mind later.
  bool stop = false;
  auto task = std::make_shared<SimpleTask>(service_, [&] { return stop; });
  service_->AddTask(task);
  // With no cancel function there is nothing to ask, so DELETE is not among the allowed methods
  // while the task is new.
  auto second = std::make_shared<SimpleTask>(service_, nullptr);
  service_->AddTask(second);
  EXPECT_EQ(task->GetId(), "1");
  EXPECT_EQ(second->GetId(), "2");
  EXPECT_EQ(second->GetAllowedMethods(), "GET, HEAD");
  EXPECT_EQ(task->GetAllowedMethods(), "GET, HEAD, DELETE");

  Json body = task->Get(Context());
  EXPECT_EQ(body.at("TaskState").as_string(), "New");
  // StartTime and TaskStatus are left out until there is something to say.
  EXPECT_FALSE(body.has_field("StartTime"));
  EXPECT_FALSE(body.has_field("TaskStatus"));
  EXPECT_EQ(body.at("TaskMonitor").as_string(), "/redfish/v1/TaskService/Tasks/1/monitor");
  EXPECT_TRUE(body.at("HidePayload").as_bool());
  std::string etag = task->GetETag();

  task->SetState(Running);
  // Setting the state it already has sends no second event; the list below has one TaskStarted.
  task->SetState(Running);
  EXPECT_NE(task->GetETag(), etag);
  etag = task->GetETag();
  task->SetPercentComplete(40);
  EXPECT_NE(task->GetETag(), etag);
  etag = task->GetETag();
  // The same percentage again keeps the tag, so a client's cached copy stays valid.
  task->SetPercentComplete(40);
  EXPECT_EQ(task->GetETag(), etag);
  task->SetMessages({Http::Message("Note", "n", Http::Message::OK, "1")});
  EXPECT_NE(task->GetETag(), etag);
  body = task->Get(Context());
  EXPECT_EQ(body.at("TaskState").as_string(), "Running");
  EXPECT_EQ(body.at("StartTime").as_string(), FormatUtcTicks(task->StartTime()));
  EXPECT_EQ(body.at("Messages").at(0).at("MessageId").as_string(), "Note");
  task->SetState(Suspended);
  // Running after Suspended is reported as TaskResumed, not as another TaskStarted.
  task->SetState(Running);
  // A cancel the work refuses leaves the task cancelling.
  EXPECT_FALSE(task->Cancel());
  // The task is not finished, so a later Cancel asks the work again.
  EXPECT_EQ(task->State(), Cancelling);
  stop = true;
  // The second request finds `stop` set, and the task ends as Canceled.
  EXPECT_TRUE(task->Cancel());
  body = task->Get(Context());
  EXPECT_EQ(body.at("TaskState").as_string(), "Canceled");
  EXPECT_EQ(body.at("TaskStatus").as_string(), "Critical");
  EXPECT_TRUE(body.has_field("EndTime"));
  // A cancelled task counts as failed: its status is Critical and its stored response a 500.
  EXPECT_EQ(task->GetResponse().status, 500);
  EXPECT_TRUE(task->Cancel());  // finished: nothing changes

  // Goes from New straight to Completed: the percentage jumps to 100, and TaskCompletedOK comes
  // without a TaskStarted before it.
  second->SetState(Completed);
  EXPECT_EQ(second->PercentComplete(), 100);
  EXPECT_EQ(second->Get(Context()).at("TaskStatus").as_string(), "OK");
  EXPECT_EQ(second->GetResponse().status, 200);
  // The first four come from `task`, the last from `second`. Entering Cancelling sends nothing of
  // its own.
  EXPECT_EQ(EventIds(), (std::vector<std::string>{"TaskStarted", "TaskPaused", "TaskResumed", "TaskCancelled",
                                                  "TaskCompletedOK"}));
  const Json event = provider_->Records()[0]->Get(Context());
  // The text keeps its %1; the task's Id travels in MessageArgs for the reader to fill in.
  EXPECT_EQ(event.at("Message").as_string(), "The task with id %1 has started.");
  EXPECT_EQ(event.at("MessageArgs").Serialize(), R"(["1"])");
  EXPECT_EQ(event.at("OriginOfCondition").at("@odata.id").as_string(), "/redfish/v1/TaskService/Tasks/1");

  // Deleting a finished task takes it out of the collection.
  second->Delete(Context(), Json());
  EXPECT_EQ(service_->GetTasks()->Members().size(), 1u);
  task->Delete(Context(), Json());
  EXPECT_TRUE(service_->GetTasks()->Members().empty());
}

TEST_F(TaskTest, AFinishedTaskLeavesAfterItsExpiry) {
  // One task finishes with its whole expiry ahead of it; the other with the
  // clock standing 30 minutes less 200 ms behind, so its expiry is near.
  auto kept = std::make_shared<SimpleTask>(service_, nullptr);
  auto done = std::make_shared<SimpleTask>(service_, nullptr);
  auto running = std::make_shared<SimpleTask>(service_, nullptr);
  service_->AddTask(kept);
  service_->AddTask(done);
  service_->AddTask(running);
  kept->SetState(Completed);
  Task::SetClock([] { return std::chrono::system_clock::now() - Task::kExpiry + std::chrono::milliseconds(200); });
  // Its end is now - 30 min + 200 ms, so its 30 minutes are over about 200 ms from now. The clock
  // has to be moved before this call, which takes the end time.
  done->SetState(Exception);
  // Started under the moved clock but not finished, so it has no expiry and must stay.
  running->SetState(Running);
  // The removal happens later and not in a call of the test, so the test waits for it.
  EXPECT_TRUE(redfishtest::WaitFor([&] { return service_->GetTasks()->Members().size() == 2; }));
  EXPECT_EQ(service_->GetTasks()->Members(), (std::vector<std::shared_ptr<Task>>{kept, running}));
  // A task gone before its expiry cancels the wait.
  Task::SetClock([] { return std::chrono::system_clock::now(); });
  auto early = std::make_shared<SimpleTask>(service_, nullptr);
  service_->AddTask(early);
  // Killed is a final state too and starts the wait for the expiry.
  early->SetState(Killed);
  service_->RemoveTask(early);
  // Gives up the test's own reference, so nothing here keeps the removed task alive.
  early.reset();
  // `kept` and `running` are untouched by the early removal.
  EXPECT_EQ(service_->GetTasks()->Members().size(), 2u);
}

}  // namespace
