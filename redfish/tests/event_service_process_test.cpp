// The event and task services as a client sees them: the redfish program
// with a real controller on the standard simulated board, asked with curl.
// Settings and subscriptions are stored under the root and come back after
// a restart; secrets are stored but never answered or logged; destinations
// that would make the device post to itself are refused.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;

// Runs the whole program over a root folder and compares what a client is answered with what lies
// on disk. A test starts the program, changes something with POST or PATCH, then looks at the
// answer, the stored file and the log. A restart over the same root then shows which of it was
// really read back from the files. Order matters within a test, since Ids, tags and stored text
// taken at one step are compared at later ones.
const std::string kService = "/redfish/v1/EventService";
const std::string kSubscriptions = kService + "/Subscriptions";
// A path as the program sees it. Read() and Write() take it as it stands, while direct filesystem
// calls need root_ in front.
const std::string kFolder = "/var/nvdata/config/subscriptions";
// Nothing listens at these destinations while the controller's events are
// delivered: a subscription that would end after its failed attempts is
// suspended instead, so that it stays for the checks.
const std::string kCreate =
    R"({"Destination":"http://192.0.2.2:9000/ev","Protocol":"Redfish","Context":"c1","HttpHeaders":[{"X-Token":"s3cr3t"}],)"
    R"("DeliveryRetryPolicy":"SuspendRetries"})";

class EventServiceProcess : public redfishtest::RedfishProcess {
 protected:
  // The permission bits of a file under the root, or -1 when stat fails, so a missing file cannot
  // match an expected mode. The mask drops the file type: 0100600 becomes 0600.
  int Mode(const std::string& absolute) const {
    struct stat st {};
    return stat((root_ + absolute).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
  // The iterator gives no fixed order, so the names are sorted, as text: "10" would come before
  // "2". It throws when the folder does not exist, so a subscription has to be stored first.
  std::vector<std::string> StoredIds() const {
    std::vector<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator(root_ + kFolder)) ids.push_back(e.path().filename());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The root is left alone between the two calls, so what the new run knows of the old one comes
  // from the stored files.
  void Restart() {
    StopByPid(redfish_);
    StartRedfish();
  }
};

TEST_F(EventServiceProcess, SettingsAreServedCheckedAndStored) {
  StartRedfish();
  Answer a = Get(kService);
  ASSERT_EQ(a.status, 200) << a.body;
  Json body = Json::Parse(a.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#EventService.v1_0_2.EventService");
  EXPECT_EQ(body.at("Id").as_string(), "EventService");
  EXPECT_EQ(body.at("Name").as_string(), "Event Service");
  EXPECT_TRUE(body.at("ServiceEnabled").as_bool());
  // The root holds no settings yet, so these are the defaults.
  EXPECT_EQ(body.at("DeliveryRetryAttempts").as_integer(), 5);
  EXPECT_EQ(body.at("DeliveryRetryIntervalSeconds").as_integer(), 1);
  // Serialized text is compared, so the order of the members counts as well as their values.
  EXPECT_EQ(body.at("Status").Serialize(), R"({"Health":"OK","State":"Enabled"})");
  EXPECT_EQ(body.at("Actions").Serialize(),
            R"({"#EventService.SubmitTestEvent":{"target":"/redfish/v1/EventService/Actions/EventService.SubmitTestEvent"}})");
  EXPECT_EQ(body.at("Subscriptions").Serialize(), R"({"@odata.id":"/redfish/v1/EventService/Subscriptions"})");
  const Json root = Body("/redfish/v1/");
  EXPECT_EQ(root.at("EventService").Serialize(), R"({"@odata.id":"/redfish/v1/EventService"})");
  EXPECT_EQ(root.at("Tasks").Serialize(), R"({"@odata.id":"/redfish/v1/TaskService"})");

  // Kept now because `a` is overwritten by the PATCH, whose tag must differ from this one.
  const std::string etag = a.headers.Get("ETag");
  // A fraction is cut off, not rounded: 2.9 is taken as 2.
  a = Send("PATCH", kService, R"({"DeliveryRetryAttempts":2.9})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(Json::Parse(a.body).at("DeliveryRetryAttempts").as_integer(), 2);
  EXPECT_NE(a.headers.Get("ETag"), etag);
  // Kept for the check after the refusals that the file is still the same.
  const std::string stored = Read("/var/nvdata/config/event_service.cfg");
  EXPECT_EQ(stored, Json::Parse(a.body).Serialize());
  // An unchanged value keeps the tag: If-None-Match then answers 304.
  const std::string changed = a.headers.Get("ETag");
  EXPECT_EQ(Get(kService, {"-H", "If-None-Match: " + changed}).status, 304);

  // A wrong type, an interval below 1, a negative count, and a good member next to a bad one. The
  // last shows that a PATCH is taken whole or not at all: the 7 must not stay.
  for (const char* refused : {R"({"ServiceEnabled":"yes"})", R"({"DeliveryRetryIntervalSeconds":0})",
                              R"({"DeliveryRetryAttempts":-1})", R"({"DeliveryRetryAttempts":7,"ServiceEnabled":1})"}) {
    a = Send("PATCH", kService, refused);
    EXPECT_EQ(a.status, 400) << refused << " " << a.body;
  }
  EXPECT_EQ(Send("PATCH", kService, R"({"DeliveryRetryIntervalSeconds":0})").ErrorMessage(), "Bad request");
  EXPECT_EQ(Body(kService).at("DeliveryRetryAttempts").as_integer(), 2);
  EXPECT_EQ(Read("/var/nvdata/config/event_service.cfg"), stored);

  // Severity is matched with its letter case: "Critical" is taken, "critical" is refused.
  EXPECT_EQ(Send("POST", kService + "/Actions/EventService.SubmitTestEvent", R"({"Severity":"Critical"})").status, 204);
  a = Send("POST", kService + "/Actions/EventService.SubmitTestEvent", R"({"Severity":"critical"})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.ErrorMessage(), "Bad request");
  // The bodies of events carry an @odata.id below this path, yet nothing is served there.
  EXPECT_EQ(Get(kService + "/Events").status, 404);

  Restart();
  // The default is 5, so a 2 can only have come from the file.
  EXPECT_EQ(Body(kService).at("DeliveryRetryAttempts").as_integer(), 2);
}

TEST_F(EventServiceProcess, SubscriptionsAreCreatedStoredAndRefused) {
  StartRedfish();
  Answer a = Send("POST", kSubscriptions, kCreate);
  ASSERT_EQ(a.status, 201) << a.body;
  EXPECT_EQ(a.headers.Get("Location"), kSubscriptions + "/1");
  Json body = Json::Parse(a.body);
  EXPECT_EQ(body.at("@odata.type").as_string(), "#EventDestination.v1_7_0.EventDestination");
  EXPECT_EQ(body.at("Id").as_string(), "1");
  EXPECT_EQ(body.at("SubscriptionType").as_string(), "RedfishEvent");
  EXPECT_EQ(body.at("EventFormatType").as_string(), "Event");
  EXPECT_EQ(body.at("Context").as_string(), "c1");
  // The header given in kCreate is stored, but the answer shows an empty list in its place.
  EXPECT_EQ(body.at("HttpHeaders").Serialize(), "[]");
  EXPECT_EQ(body.at("SNMP").Serialize(), R"({"AuthenticationKey":null,"EncryptionKey":null,"TrapCommunity":null})");
  EXPECT_EQ(Mode(kFolder), 0700);
  EXPECT_EQ(Mode(kFolder + "/1"), 0600);
  // The stored file must hold the real header, or deliveries after a restart would lack it.
  EXPECT_NE(Read(kFolder + "/1").find(R"("HttpHeaders":[{"X-Token":"s3cr3t"}])"), std::string::npos);
  EXPECT_EQ(Get(kSubscriptions + "/1").body.find("s3cr3t"), std::string::npos);

  // A destination not yet in use, so that a refusal below comes from the other members and not
  // from a duplicate.
  const std::string kOther = R"("Destination":"http://192.0.2.3/ev")";
  const std::string refused[] = {
      R"({"Destination":"http://192.0.2.3/ev"})",
      "{" + kOther + R"(,"Protocol":"SNMPv2c"})",
      "{" + kOther + R"(,"Protocol":"redfish"})",
      "{" + kOther + R"(,"Protocol":"FTP"})",
      "{" + kOther + R"(,"Protocol":"Redfish","SubscriptionType":"SSE"})",
      kCreate,
      R"({"Destination":"ftp://192.0.2.2/x","Protocol":"Redfish"})",
      "{" + kOther + R"(,"Protocol":"Redfish","HttpHeaders":[{"Host":"a"}]})",
      "{}",
      R"({"Destination":"http://127.0.0.1:9000/ev","Protocol":"Redfish"})",
      R"({"Destination":"http://127.1.2.3/x","Protocol":"Redfish"})",
      R"({"Destination":"http://[::1]/x","Protocol":"Redfish"})",
      R"({"Destination":"http://[::ffff:127.0.0.1]/x","Protocol":"Redfish"})",
      R"({"Destination":"http://0.0.0.0/x","Protocol":"Redfish"})",
      R"({"Destination":"http://localhost/x","Protocol":"Redfish"})",
  };
  for (const std::string& request : refused) {
    a = Send("POST", kSubscriptions, request);
    EXPECT_EQ(a.status, 400) << request << " " << a.body;
    EXPECT_EQ(a.ErrorMessage(), "Bad request") << request;
  }
  // A refusal leaves neither a file nor a member behind.
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"1"});
  EXPECT_EQ(Body(kSubscriptions).at("Members@odata.count").as_integer(), 1);

  a = Send("POST", kSubscriptions, R"({"Destination":"https://192.168.1.50/Destination1","Protocol":"Redfish"})");
  ASSERT_EQ(a.status, 201) << a.body;
  const std::string location = a.headers.Get("Location");
  // The fifteen refused requests used up no number.
  EXPECT_EQ(location, kSubscriptions + "/2");
  EXPECT_EQ(Get(location, {"-X", "DELETE"}).status, 204);
  EXPECT_EQ(StoredIds(), std::vector<std::string>{"1"});

  const std::string etag = Get(kSubscriptions + "/1").headers.Get("ETag");
  a = Send("PATCH", kSubscriptions + "/1", R"({"Context":"c2"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(Json::Parse(a.body).at("Context").as_string(), "c2");
  EXPECT_NE(a.headers.Get("ETag"), etag);
  EXPECT_NE(Read(kFolder + "/1").find(R"("Context":"c2")"), std::string::npos);
  // By now the secret has passed through a create, a store and a PATCH.
  EXPECT_EQ(Log().find("s3cr3t"), std::string::npos) << Log();

  // A file that is no document is logged and skipped; the rest comes back.
  Write(kFolder + "/7", "");
  Restart();
  EXPECT_NE(Log().find("caught exception: "), std::string::npos) << Log();
  body = Body(kSubscriptions + "/1");
  EXPECT_EQ(body.at("Context").as_string(), "c2");
  // The client's Id "77" is ignored. "2" is free again because its file was deleted and the new
  // run counts from what is stored.
  a = Send("POST", kSubscriptions, R"({"Destination":"http://192.0.2.4/ev","Protocol":"Redfish","Id":"77","DeliveryRetryPolicy":"SuspendRetries"})");
  ASSERT_EQ(a.status, 201) << a.body;
  EXPECT_EQ(Json::Parse(a.body).at("Id").as_string(), "2");
  // The unreadable "7" is skipped but not deleted.
  EXPECT_EQ(StoredIds(), (std::vector<std::string>{"1", "2", "7"}));

  EXPECT_EQ(Get(kSubscriptions + "/1", {"-X", "DELETE"}).status, 204);
  EXPECT_FALSE(std::filesystem::exists(root_ + kFolder + "/1"));
  EXPECT_EQ(Get(kSubscriptions + "/1").status, 404);
  // Checked again because the restart read the secret back from the file.
  EXPECT_EQ(Log().find("s3cr3t"), std::string::npos) << Log();
}

TEST_F(EventServiceProcess, TaskServiceAndConformance) {
  StartRedfish();
  const Json body = Body("/redfish/v1/TaskService");
  EXPECT_EQ(body.at("@odata.type").as_string(), "#TaskService.v1_2_0.TaskService");
  EXPECT_EQ(body.at("Id").as_string(), "TaskService");
  EXPECT_EQ(body.at("Name").as_string(), "Task Service");
  EXPECT_EQ(body.at("CompletedTaskOverWritePolicy").as_string(), "Manual");
  EXPECT_EQ(body.at("TaskAutoDeleteTimeoutMinutes").as_integer(), 30);
  EXPECT_EQ(body.at("Tasks").Serialize(), R"({"@odata.id":"/redfish/v1/TaskService/Tasks"})");
  const Json tasks = Body("/redfish/v1/TaskService/Tasks");
  EXPECT_EQ(tasks.at("Name").as_string(), "Tasks");
  EXPECT_EQ(tasks.at("Members").Serialize(), "[]");
  EXPECT_EQ(tasks.at("Members@odata.count").as_integer(), 0);

  // The walk needs a member, or Subscriptions/1 would not be among its lines.
  ASSERT_EQ(Send("POST", kSubscriptions, kCreate).status, 201);
  const std::string walk = ConformanceWalk();
  // A walk that ends with 77 skips the test instead of failing it; the checks above have run by
  // then.
  if (walk.find("exit 77") != std::string::npos) GTEST_SKIP() << walk;
  EXPECT_NE(walk.find("exit 0"), std::string::npos) << walk;
  for (const char* line : {"ok   /redfish/v1/EventService  EventService.v1_0_2.json",
                           "ok   /redfish/v1/EventService/Subscriptions/1  EventDestination.v1_7_0.json",
                           "ok   /redfish/v1/TaskService  TaskService.v1_2_0.json",
                           "ok   /redfish/v1/TaskService/Tasks  TaskCollection.json"})
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
}

}  // namespace
