// The request pipeline over real HTTP (curl against the service's own
// listener, in this process): URL resolution, the stages of the Redfish
// controller with their refusals, the fixed documents and the wire format
// of every answer.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/test_env.h"
#include "redfish/chassis_collection.h"
#include "redfish/redfish_service.h"
#include "redfish/service_root.h"
#include "redfish/tests/redfish_fixture.h"
#include "redfish/tests/test_resources.h"

namespace {

using redfishtest::Answer;
using redfishtest::Curl;
using redfishtest::RawClient;

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    schema_ = root_("/etc/redfish_schema.xml");
    root_.Write("/etc/redfish_schema.xml", "<x>\xff\n</x>\r\n");
    widgets_->AddMember(widget_);
    StartService();
  }
  void TearDown() override { service_.reset(); }

  // A service on a free port; `configure` sets it up before its listener
  // serves (the listener's threads read the settings without a lock).
  void StartService(const std::function<void(RedfishService&)>& configure = {}) {
    service_.reset();
    for (int attempt = 0; attempt < 5 && !service_; ++attempt) {
      port_ = redfishtest::FreeLoopbackPort();
      service_ = std::make_unique<RedfishService>("http://127.0.0.1:" + std::to_string(port_) + "/redfish", schema_);
      service_->AddService(widgets_);
      service_->AddService(ChassisCollection::Instance());
      service_->AddService(std::make_shared<redfishtest::Broken>());
      service_->SetCorsAllowedOrigins({"https://ok.example"});
      if (configure) configure(*service_);
      if (!service_->Start()) service_.reset();
    }
    ASSERT_TRUE(service_);
  }

  // Runs `access` on what the listener's threads change, under the lock
  // they change it under.
  template <class F>
  auto Locked(F access) {
    std::lock_guard<TreeMutex> lock(service_->RequestMutex());
    return access();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  Answer Get(const std::string& path, const std::vector<std::string>& args = {}) { return Curl(Url(path), args); }
  Answer Patch(const std::string& path, const std::string& body, std::vector<std::string> args = {}) {
    args.insert(args.end(), {"-X", "PATCH", "-H", "Content-Type: application/json", "--data-binary", body});
    return Curl(Url(path), args);
  }

  // Every answer's wire format; errors carry the JSON error body.
  static void ExpectWireFormat(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.headers.Get("OData-Version"), "4.0") << what;
    EXPECT_EQ(a.headers.Get("Cache-Control"), "no-cache") << what;
    if (a.status >= 400) {
      EXPECT_EQ(a.headers.Get("Content-Type"), "application/json") << what;
      const Json body = Json::Parse(a.body);
      EXPECT_EQ(body.at("error").at("code").as_string(), "Base.1.13.0.GeneralError") << what;
      EXPECT_EQ(body.at("error").at("@Message.ExtendedInfo").Serialize(), "[]") << what;
    }
  }

  amb::testsupport::TempRoot root_{"amb_redfish_pipeline"};
  std::string schema_;
  int port_ = 0;
  std::unique_ptr<RedfishService> service_;
  std::shared_ptr<redfishtest::WidgetCollection> widgets_ = std::make_shared<redfishtest::WidgetCollection>();
  std::shared_ptr<redfishtest::Widget> widget_ = std::make_shared<redfishtest::Widget>("1");
};

// What arrives up to a blank line: an interim answer, when nothing else
// can follow it yet.
std::string ReadInterim(RawClient& client) {
  std::string interim;
  while (interim.find("\r\n\r\n") == std::string::npos) {
    const std::string piece = client.Receive();
    if (piece.empty()) break;
    interim += piece;
  }
  return interim;
}

// A listener of `handler` opened on a free loopback port (another is tried
// when one was taken meanwhile), its port in `*port`; null when none opened.
std::unique_ptr<HttpListener> OpenOnFreePort(int* port, HttpListener::Handler handler) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    *port = redfishtest::FreeLoopbackPort();
    auto listener =
        std::make_unique<HttpListener>("http://127.0.0.1:" + std::to_string(*port) + "/redfish", handler);
    try {
      listener->Open();
      return listener;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

TEST_F(Pipeline, RefusalsAnswerTheirStatusWithTheErrorBody) {
  struct Case {
    std::string path;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"/redfish/v1", {"-X", "PUT"}, 501, "Not implemented"},
      {"/redfish/v1", {"-X", "OPTIONS"}, 501, "Not implemented"},
      {"/redfish/v2", {}, 404, "Not found"},
      {"/redfish/v1/Nothing", {}, 404, "Not found"},
      {"/redfishx/v1", {}, 404, "Not found"},
      {"/other", {}, 404, "Not found"},
      {"/redfish/v1/$metadata/x", {}, 404, "Not found"},
      {"/redfish/v1/Widgets/1/x", {}, 404, "Not found"},
      {"/redfish/v1/Widgets/1", {"-H", "OData-Version: 4.01"}, 412, "Precondition failed"},
      {"/redfish/v1/Widgets/1", {"-H", "Accept: text/html"}, 406,
       "Expected media type is not supported for this resource. Use media type: application/json"},
      {"/redfish/v1/$metadata", {"-H", "Accept: application/json"}, 406,
       "Expected media type is not supported for this resource. Use media type: application/xml;charset=utf-8"},
      {"/redfish/v1/Widgets/1", {"-H", "If-Match: \"x\""}, 412, "Precondition failed"},
      {"/redfish/v1/Widgets?$filter=x", {}, 501, "Not implemented"},
      {"/redfish/v1/Widgets/1?$top=1", {}, 501, "Not implemented"},
      {"/redfish/v1?$top=1", {}, 501, "Not implemented"},
      {"/redfish/v1/Widgets?%24filter=x", {}, 501, "Not implemented"},
      {"/redfish/v1/Broken", {}, 500, "Caught exception : source failed"},
      {"/redfish/v1/Broken", {"-X", "PATCH", "-H", "Content-Type: application/json", "-d", "{}"}, 500,
       "Internal error"},
  };
  for (const Case& c : cases) {
    const Answer a = Get(c.path, c.args);
    const std::string what = c.path + " " + (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(a.status, c.status) << what << "\n" << a.body;
    EXPECT_EQ(a.ErrorMessage(), c.message) << what;
    EXPECT_FALSE(a.headers.Has("WWW-Authenticate")) << what;
    ExpectWireFormat(a, what);
  }
}

TEST_F(Pipeline, MethodNotAllowedListsWhatTheTargetServes) {
  struct Case {
    std::string path;
    std::vector<std::string> args;
    std::string allow;
  } cases[] = {
      {"/redfish/v1", {"-I"}, "GET"},
      {"/redfish", {"-X", "DELETE"}, "GET"},
      {"/redfish/v1/odata", {"-X", "POST", "-d", "{}"}, "GET"},
      {"/redfish/v1/Chassis", {"-X", "PATCH", "-H", "Content-Type: application/json", "-d", "{}"}, "GET, HEAD"},
      {"/redfish/v1/Widgets", {"-X", "DELETE"}, "GET, HEAD, POST"},
      {"/redfish/v1/Widgets/1", {"-X", "POST", "-H", "Content-Type: application/json", "-d", "{}"},
       "GET, HEAD, PATCH, DELETE"},
  };
  for (const Case& c : cases) {
    const Answer a = Get(c.path, c.args);
    EXPECT_EQ(a.status, 405) << c.path;
    EXPECT_EQ(a.headers.Get("Allow"), c.allow) << c.path;
    if (c.args.front() != "-I") {
      EXPECT_EQ(a.ErrorMessage(), "Method not allowed") << c.path;
      ExpectWireFormat(a, c.path);
    }
  }
}

// A client that pools connections learns that the one it asked to close is
// gone.
TEST_F(Pipeline, ClosingTheConnectionIsAnnounced) {
  EXPECT_EQ(Get("/redfish/v1", {"-H", "Connection: close"}).headers.Get("Connection"), "close");
  EXPECT_EQ(Get("/redfish/v9", {"-H", "Connection: TE, Close "}).headers.Get("Connection"), "close");
  EXPECT_FALSE(Get("/redfish/v1").headers.Has("Connection"));
  EXPECT_FALSE(Get("/redfish/v1", {"-H", "Connection: closed"}).headers.Has("Connection"));
}

TEST_F(Pipeline, VersionDocumentAndServiceRoot) {
  for (const char* path : {"/redfish", "/redfish/"}) {
    const Answer a = Get(path);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"v1":"/redfish/v1"})");
    EXPECT_EQ(a.headers.Get("Content-Type"), "application/json;charset=utf-8");
    ExpectWireFormat(a, path);
  }
  const Answer root = Get("/redfish/v1/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, std::string(R"({"@odata.context":"/redfish/v1/$metadata#ServiceRoot",)") +
                           R"("@odata.type":"#ServiceRoot.v1_6_0.ServiceRoot","@odata.id":"/redfish/v1/",)" +
                           R"("Id":"ServiceRoot","Name":"Service Root","RedfishVersion":"1.6.0","UUID":")" +
                           kServiceRootUuid + R"(","Vendor":"Quenda/Valtrop",)" +
                           R"("Widgets":{"@odata.id":"/redfish/v1/Widgets"},"Chassis":{"@odata.id":"/redfish/v1/Chassis"},)" +
                           R"("Broken":{"@odata.id":"/redfish/v1/Broken"}})");
  EXPECT_EQ(root.headers.Get("Link"), "<https://redfish.dmtf.org/schemas/v1/ServiceRoot.v1_6_0.json>; rel=describedby");
  EXPECT_FALSE(root.headers.Has("ETag"));
  ExpectWireFormat(root, "root");
  EXPECT_EQ(Get("/redfish/v1//").body, root.body);
  EXPECT_EQ(Get("/redfish/v1?x=1").status, 200);

  const Answer odata = Get("/redfish/v1/odata");
  EXPECT_EQ(odata.body,
            R"({"@odata.context":"/redfish/v1/$metadata","value":[)"
            R"({"name":"Widgets","kind":"Singleton","url":"/redfish/v1/Widgets"},)"
            R"({"name":"Chassis","kind":"Singleton","url":"/redfish/v1/Chassis"},)"
            R"({"name":"Broken","kind":"Singleton","url":"/redfish/v1/Broken"}]})");
  ExpectWireFormat(odata, "odata");

  // The task service is the root's "Tasks"; the service document keeps its Id.
  service_->AddService(std::make_shared<redfishtest::TaskServiceStub>());
  EXPECT_NE(Get("/redfish/v1").body.find(R"("Tasks":{"@odata.id":"/redfish/v1/TaskService"})"), std::string::npos);
  EXPECT_NE(Get("/redfish/v1/odata").body.find(R"({"name":"TaskService","kind":"Singleton")"), std::string::npos);
  EXPECT_EQ(Get("/redfish/v1/TaskService").status, 200);
}

TEST_F(Pipeline, MetadataIsTheSchemaFileByteForByte) {
  Answer a = Get("/redfish/v1/$metadata");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, root_.Read("/etc/redfish_schema.xml"));
  EXPECT_EQ(a.headers.Get("Content-Type"), "application/xml;charset=utf-8");
  ExpectWireFormat(a, "$metadata");
  EXPECT_EQ(Get("/redfish/v1/%24metadata").body, a.body);
  std::filesystem::remove(schema_);
  a = Get("/redfish/v1/$metadata");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.ErrorMessage(), "Caught exception : " + schema_ + ": No such file or directory");
  ExpectWireFormat(a, "missing schema");
}

TEST_F(Pipeline, EntityTagPreconditions) {
  const Answer first = Get("/redfish/v1/Widgets/1");
  const std::string tag = first.headers.Get("ETag");
  ASSERT_TRUE(tag.starts_with("W/\"")) << tag;
  EXPECT_EQ(Json::Parse(first.body).at("@odata.etag").as_string(), tag);
  EXPECT_EQ(first.headers.Get("Link"), "<https://redfish.dmtf.org/schemas/v1/Widget.v1_0_0.json>; rel=describedby");
  const std::string bare = tag.substr(2);
  struct Case {
    std::string header;
    int status;
  } cases[] = {
      {"If-None-Match: " + tag, 304},
      {"If-None-Match: *", 304},
      {"If-None-Match: " + bare, 304},  // a weak tag's entry without its "W/"
      {"If-None-Match: \"other\"", 200},
      {"If-Match: " + tag, 200},
      {"If-Match: " + bare, 200},
      {"If-Match: *", 200},
      {"If-Match: " + tag + ", \"x\"", 412},
      {"If-Match;", 200},  // an empty list
      {"OData-Version: 4.0", 200},
      {"Accept: */*", 200},
      {"Accept: application/*", 200},
      {"Accept: text/html, application/json;q=0.9", 200},
  };
  for (const Case& c : cases) {
    const Answer a = Get("/redfish/v1/Widgets/1", {"-H", c.header});
    EXPECT_EQ(a.status, c.status) << c.header;
    if (c.status == 304) {
      EXPECT_EQ(a.body, "") << c.header;
    }
    ExpectWireFormat(a, c.header);
  }
  // A change renews the tag; the old one no longer matches.
  widget_->SetModifyFlag(false, false);
  EXPECT_EQ(Get("/redfish/v1/Widgets/1", {"-H", "If-None-Match: " + tag}).status, 200);
}

TEST_F(Pipeline, CollectionPagingWithTopAndSkip) {
  for (int i = 2; i <= 5; ++i) widgets_->AddMember(std::make_shared<redfishtest::Widget>(std::to_string(i)));
  struct Case {
    std::string query;
    std::string members;
  } cases[] = {
      {"?$top=2&$skip=1", "2,3"},
      {"?$top=x", ""},
      {"?$skip=4", "5"},
      {"?$top=-1", "1,2,3,4,5"},
      {"?only=1", "1,2,3,4,5"},
  };
  for (const Case& c : cases) {
    const Json body = Json::Parse(Get("/redfish/v1/Widgets" + c.query).body);
    std::string members;
    for (const Json& m : body.at("Members").elements())
      members += (members.empty() ? "" : ",") + m.at("@odata.id").as_string().substr(20);
    EXPECT_EQ(members, c.members) << c.query;
    EXPECT_EQ(body.at("Members@odata.count").as_integer(), 5);
  }
  EXPECT_EQ(Get("/redfish/v1/Widgets?$top=1", {"-I"}).status, 501);
}

TEST_F(Pipeline, PostPatchDeleteAndTheirHeaders) {
  Answer a = Curl(Url("/redfish/v1/Widgets"),
                  {"-X", "POST", "-H", "Content-Type: application/json", "-d", R"({"Id":"9"})"});
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.headers.Get("Location"), "/redfish/v1/Widgets/9");
  EXPECT_EQ(a.headers.Get("ETag"), widgets_->GetETag());
  EXPECT_EQ(a.headers.Get("Content-Type"), "application/json");
  ExpectWireFormat(a, "POST");

  const std::string before = widget_->GetETag();
  a = Patch("/redfish/v1/Widgets/1", R"({"Value":5})");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(Json::Parse(a.body).at("Value").as_integer(), 5);
  EXPECT_NE(a.headers.Get("ETag"), before);  // read after the change
  EXPECT_EQ(a.headers.Get("ETag"), widget_->GetETag());

  // Without a Content-Type the object gets null.
  a = Curl(Url("/redfish/v1/Widgets/1"), {"-X", "PATCH", "-H", "Content-Type:", "-d", R"({"Value":6})"});
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(Locked([&] { return widget_->lastBody.is_null(); }));

  a = Curl(Url("/redfish/v1/Widgets/1"), {"-X", "DELETE"});
  EXPECT_EQ(a.status, 204);
  EXPECT_FALSE(a.headers.Has("ETag"));
  EXPECT_EQ(a.body, "");
  ExpectWireFormat(a, "DELETE");

  a = Get("/redfish/v1/Widgets/1", {"-I"});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
  EXPECT_EQ(a.headers.Get("ETag"), widget_->GetETag());
  EXPECT_EQ(a.headers.Get("Link"), "<https://redfish.dmtf.org/schemas/v1/Widget.v1_0_0.json>; rel=describedby");
  ExpectWireFormat(a, "HEAD");
}

TEST_F(Pipeline, RequestBodiesAreCheckedBeforeTheObjectSeesThem) {
  Answer a = Patch("/redfish/v1/Widgets/1", "{bad");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.ErrorMessage(), "* Line 1, Column 3 Syntax error: Malformed token");
  ExpectWireFormat(a, "bad JSON");

  a = Patch("/redfish/v1/Widgets/1", R"({"Value":"x"})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.ErrorMessage(), "not a number");

  a = Curl(Url("/redfish/v1/Widgets/1"), {"-X", "PATCH", "-H", "Content-Type: text/plain", "-d", "x"});
  EXPECT_EQ(a.status, 415);
  EXPECT_EQ(a.ErrorMessage(), "Unsupported content-type for this resource. Use media type: application/json");
  ExpectWireFormat(a, "text/plain");

  const std::string padding(64 * 1024 - 14, ' ');
  a = Patch("/redfish/v1/Widgets/1", R"({"Value":7})" + padding + "   ");  // exactly 64 KiB
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(Locked([&] { return widget_->value; }), 7);
  a = Patch("/redfish/v1/Widgets/1", R"({"Value":8})" + padding + "    ");
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(a.ErrorMessage(), "Payload too large");
  EXPECT_EQ(Locked([&] { return widget_->value; }), 7);
  // Without a length (chunked) the limit holds as well.
  a = Patch("/redfish/v1/Widgets/1", R"({"Value":9})" + padding + "    ", {"-H", "Transfer-Encoding: chunked"});
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(Locked([&] { return widget_->value; }), 7);
}

TEST_F(Pipeline, CrossOriginHeadersAndChangesOnlyForTheOwnSiteOrListedOrigins) {
  Answer a = Get("/redfish/v1/Widgets/1", {"-H", "Origin: http://evil.example"});
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(a.headers.Has("Access-Control-Allow-Origin"));
  a = Get("/redfish/v1/Widgets/1", {"-H", "Origin: https://ok.example"});
  EXPECT_EQ(a.headers.Get("Access-Control-Allow-Origin"), "https://ok.example");
  EXPECT_EQ(a.headers.Get("Access-Control-Allow-Credentials"), "true");

  const std::string host = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::vector<std::string> headers;
    int status;
  } cases[] = {
      {{"Origin: http://evil.example"}, 403},
      {{"Origin: null"}, 403},
      {{"Origin: https://ok.example"}, 200},
      {{"Origin: http://" + host}, 200},
      {{"Origin: https://pdu.example", "X-Forwarded-Host: pdu.example"}, 200},
      {{"Origin: https://" + host, "X-Forwarded-Host: pdu.example"}, 403},
      {{}, 200},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& h : c.headers) args.insert(args.end(), {"-H", h});
    Locked([&] { widget_->lastBody = Json(); });
    a = Patch("/redfish/v1/Widgets/1", R"({"Value":3})", args);
    EXPECT_EQ(a.status, c.status) << (c.headers.empty() ? "" : c.headers.front());
    if (c.status == 403) {
      EXPECT_EQ(a.ErrorMessage(), "Forbidden");
      EXPECT_TRUE(Locked([&] { return widget_->lastBody.is_null(); }));  // refused before the object
    }
  }
}

TEST_F(Pipeline, LogHidesCredentialsAndSecrets) {
  amb::testsupport::LogCapture capture(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_TRACE);
  Curl(Url("/redfish/v1"), {"-u", "x:y", "-H", "X-Auth-Token: tok123", "-H", "Cookie: c=secret1"});
  Patch("/redfish/v1/Widgets/1", R"({"Value":1,"Password":"hunter2","Oem":{"EncryptionKey":"k3y"}})");
  const std::string log = capture.Text();
  EXPECT_NE(log.find("handle_request: Authorization = <redacted>"), std::string::npos) << log;
  EXPECT_NE(log.find("do_process_request: "), std::string::npos) << log;
  for (const char* secret : {"eDp5", "tok123", "secret1", "hunter2", "k3y"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  // A path segment's line feed never starts a line of its own.
  Curl(Url("/redfish/v1/a%0Aforged%20line"));
  EXPECT_EQ(capture.Text().find("\nforged line"), std::string::npos) << capture.Text();
}

// Requests on the listener's threads while another thread changes the tree,
// as the backend's event thread does.
TEST_F(Pipeline, RequestsRunWhileTheTreeChanges) {
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    for (int i = 0; !stop; ++i) {
      auto w = std::make_shared<redfishtest::Widget>("c" + std::to_string(i % 4));
      widgets_->AddMember(w);
      {
        // Properties change under the request mutex; membership and ETags
        // have locks of their own.
        std::lock_guard<TreeMutex> lock(service_->RequestMutex());
        widget_->status.Set(*widget_, Status(Status::Enabled, i % 2 ? Status::OK : Status::Warning));
      }
      widgets_->RemoveMember(w);
    }
  });
  std::string command = "curl -s -Z --parallel-max 8 -w '%{http_code}\\n'";
  for (int i = 0; i < 24; ++i)
    command += " -o /dev/null " + Url(i % 2 ? "/redfish/v1/Widgets" : "/redfish/v1/Widgets/1");
  const std::string codes = amb::testsupport::CommandOutput(command);
  stop = true;
  changer.join();
  std::string expected;
  for (int i = 0; i < 24; ++i) expected += "200\n";
  EXPECT_EQ(codes, expected);
}

// Redirects a request that did not come over https; records what it saw
// (authorization runs on the listener's threads outside the request lock).
class HttpsOnly : public AuthorizationService {
 public:
  void Authorize(const HttpContextPtr& context) override {
    std::lock_guard<std::mutex> lock(mutex_);
    secure_ = context->secure;
    body_ = context->body;
    if (!secure_) throw Http::MovedPermanently();
  }
  bool Secure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return secure_;
  }
  std::string Body() {
    std::lock_guard<std::mutex> lock(mutex_);
    return body_.Serialize();
  }

 private:
  std::mutex mutex_;
  bool secure_ = false;
  Json body_;
};

TEST_F(Pipeline, AuthorizationRunsAfterTheBodyAndCanRedirectToHttps) {
  auto authorization = std::make_shared<HttpsOnly>();
  StartService([&](RedfishService& s) { s.SetAuthorization(authorization); });
  // The request's own "Host" is never echoed: the device's configured
  // address or name (here none: the listener's address).
  Answer a = Get("/redfish/v1/Widgets/1?a=1", {"-H", "Host: evil.example:8080"});
  EXPECT_EQ(a.status, 301);
  EXPECT_EQ(a.headers.Get("Location"), "https://127.0.0.1/redfish/v1/Widgets/1?a=1");
  EXPECT_EQ(a.ErrorMessage(), "Moved permanently");
  std::mutex configuredMutex;
  std::string configured;
  StartService([&](RedfishService& s) {
    s.SetAuthorization(authorization);
    s.SetRedirectHost([&] {
      std::lock_guard<std::mutex> lock(configuredMutex);
      return configured;
    });
  });
  const std::pair<std::string, std::string> kHosts[] = {
      {"pdu.example", "https://pdu.example/redfish/v1/Widgets/1"},
      {"192.0.2.7", "https://192.0.2.7/redfish/v1/Widgets/1"},
      {"fd00::7", "https://[fd00::7]/redfish/v1/Widgets/1"},
      {"evil.example/x?", "https://127.0.0.1/redfish/v1/Widgets/1"},  // no host a URI carries
  };
  for (const auto& [host, location] : kHosts) {
    {
      std::lock_guard<std::mutex> lock(configuredMutex);
      configured = host;
    }
    EXPECT_EQ(Get("/redfish/v1/Widgets/1", {"-H", "Host: evil.example"}).headers.Get("Location"), location) << host;
  }
  EXPECT_EQ(Get("/redfish/v1/Widgets/1", {"-H", "X-Forwarded-Proto: HTTPS"}).status, 301);
  // A target in absolute form that names https is still asked over this
  // plain connection.
  RawClient absolute(port_, 30);
  ASSERT_TRUE(absolute.Send("GET https://127.0.0.1/redfish/v1/Widgets/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string redirected = absolute.ReadAnswer();
  EXPECT_EQ(redirected.rfind("HTTP/1.1 301", 0), 0u) << redirected;
  a = Patch("/redfish/v1/Widgets/1", R"({"Value":4})", {"-H", "X-Forwarded-Proto: https"});
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(authorization->Secure());
  EXPECT_EQ(authorization->Body(), R"({"Value":4})");
}

// The host a redirect names is asked once for the time it is kept; it asks
// the controller, which an I/O thread never waits for: the request is then
// served on a worker, and nothing of the try is kept.
TEST_F(Pipeline, TheRedirectHostIsAskedOnceForTheTimeItIsKept) {
  auto authorization = std::make_shared<HttpsOnly>();
  std::atomic<int> asked{0};
  StartService([&](RedfishService& s) {
    s.SetAuthorization(authorization);
    s.SetRedirectHost(
        [&] {
          // As a controller call there.
          if (HttpListener::OnIoThread()) throw HttpListener::WouldWait();
          ++asked;
          return std::string("pdu.example");
        },
        std::chrono::hours(1));
  });
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Get("/redfish/v1/Widgets/1").headers.Get("Location"), "https://pdu.example/redfish/v1/Widgets/1") << i;
  EXPECT_EQ(asked.load(), 1);
}

// Clients that announce a body and send nothing hold no worker: a GET is
// answered while they wait, each of them gets 408 once the body deadline
// has passed and its connection closes; a length that could never be taken
// is refused at once, before a byte of the body.
TEST_F(Pipeline, ClientsThatHoldBackTheirBodyHoldNoWorker) {
  constexpr int kDeadlineSeconds = 10;
  HttpListener::SetBodyTimeout(std::chrono::seconds(kDeadlineSeconds));
  const std::string head = "PATCH /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/json\r\nContent-Length: 1024\r\n\r\n";
  std::vector<std::unique_ptr<redfishtest::RawClient>> silent;
  for (int i = 0; i < 50; ++i) {
    silent.push_back(std::make_unique<redfishtest::RawClient>(port_, kDeadlineSeconds + 30));
    ASSERT_TRUE(silent.back()->Send(head)) << i;
  }
  const auto sent = std::chrono::steady_clock::now();
  const Answer root = Get("/redfish/v1");
  const double rootSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(root.status, 200) << root.body;
  size_t answeredBefore = 0;
  for (auto& c : silent) answeredBefore += c->Pending().empty() ? 0 : 1;
  EXPECT_EQ(answeredBefore, 0u) << "the GET took " << rootSeconds << " s";
  std::cerr << "GET of the service root beside 50 silent bodies: " << rootSeconds << " s\n";

  RawClient huge(port_, 30);
  ASSERT_TRUE(huge.Send("PATCH /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Content-Length: 1000000000\r\n\r\n"));
  // 413, not the 408 of a body waited for: refused before its body.
  const std::string refused = huge.ReadAnswer();
  EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused;

  for (auto& c : silent) {
    bool closed = false;
    const std::string answer = c->ReadToClose(&closed);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
    EXPECT_NE(answer.find("Request timeout"), std::string::npos) << answer;
    EXPECT_TRUE(closed);
  }
  const auto waited = std::chrono::steady_clock::now() - sent;
  EXPECT_GE(waited, std::chrono::seconds(kDeadlineSeconds) - std::chrono::milliseconds(500));
  EXPECT_EQ(Locked([&] { return widget_->value; }), 0) << "no PATCH went through";
  HttpListener::SetBodyTimeout(std::chrono::seconds(5));
}

// A declared length over the limit is refused by either stage on its own,
// before a byte of the body: by the service's first stage (as the answer,
// without a second stage), and by the listener for any handler whose plan
// sets the limit (its second stage sees TooLarge at once).
TEST_F(Pipeline, ADeclaredLengthOverTheLimitIsRefusedByEitherStage) {
  HttpRequest head;
  head.method = "PATCH";
  head.uri = head.path = "/redfish/v1/Widgets/1";
  head.headers.Set("Content-Type", "application/json");
  head.headers.Set("Content-Length", "1000000000");
  HttpResponse response;
  HttpBodyPlan plan;
  EXPECT_FALSE(service_->Admit(head, response, plan));
  EXPECT_EQ(response.status, 413);
  EXPECT_EQ(plan.kind, HttpBodyPlan::Kind::None);

  HttpListener::SetBodyTimeout(std::chrono::seconds(20));
  std::atomic<int> seen{-1};
  int port = 0;
  std::unique_ptr<HttpListener> listener = OpenOnFreePort(
      &port,
      [&seen](const HttpRequest&, HttpResponse&, HttpBodyPlan& p) -> HttpListener::Continuation {
        p.kind = HttpBodyPlan::Kind::Read;
        p.limit = 1024;
        return [&seen](const HttpRequest& request, HttpResponse& answer) {
          std::string body;
          const HttpRequest::BodyStatus status = request.ReadBody(1024, body);
          seen = static_cast<int>(status);
          answer.status = status == HttpRequest::BodyStatus::TooLarge ? 413 : 200;
        };
      });
  ASSERT_TRUE(listener);
  // TooLarge, not the Failed of a body waited for until its deadline.
  RawClient client(port, 30);
  ASSERT_TRUE(client.Send("PATCH /redfish/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\n"));
  const std::string answer = client.ReadAnswer();
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  EXPECT_EQ(seen.load(), static_cast<int>(HttpRequest::BodyStatus::TooLarge));
  listener.reset();
  HttpListener::SetBodyTimeout(std::chrono::seconds(5));
}

// Closing the listener ends a stage that reads a streamed body from a
// client that has stopped sending: its reads fail rather than wait for the
// body deadline.
TEST_F(Pipeline, CloseFailsTheBodyReadsOfARunningStage) {
  HttpListener::SetBodyTimeout(std::chrono::seconds(120));
  std::atomic<bool> reading{false};
  std::atomic<long> last{1};
  int port = 0;
  std::unique_ptr<HttpListener> listener = OpenOnFreePort(
      &port,
      [&](const HttpRequest&, HttpResponse&, HttpBodyPlan& p) -> HttpListener::Continuation {
        p.kind = HttpBodyPlan::Kind::Stream;
        return [&](const HttpRequest& request, HttpResponse& answer) {
          const HttpRequest::BodyStream read = request.OpenBodyStream();
          char piece[1];
          long n = 0;
          while ((n = read(piece, sizeof piece)) > 0) reading = true;
          last = n;
          answer.status = 200;
        };
      });
  ASSERT_TRUE(listener);
  RawClient client(port, 30);
  ASSERT_TRUE(client.Send("PUT /redfish/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n0123456789"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reading && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(reading);
  auto closed = std::async(std::launch::async, [&] { listener->Close(); });
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  closed.wait();
  EXPECT_EQ(last.load(), -1);
  listener.reset();
  HttpListener::SetBodyTimeout(std::chrono::seconds(5));
}

// One client address may keep its whole share of connections open after
// their answers (a monitoring system behind one NAT address polling on
// many connections): none of their answers says "Connection: close", and
// each connection serves its next request. A further connection of the
// address makes room by closing the oldest of them, which has sent nothing
// since its answer.
TEST_F(Pipeline, OneClientKeepsItsWholeShareOfConnectionsOpen) {
  // Idle connections wait longer for their next head than the test takes:
  // only the share can close one.
  HttpListener::SetKeepAliveTimeout(std::chrono::seconds(120));
  const std::string get = "GET /redfish/v1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::unique_ptr<RawClient>> clients;
  for (size_t i = 0; i < HttpListener::kMaxPerClient; ++i)
    clients.push_back(std::make_unique<RawClient>(port_, 30, "127.0.0.2"));
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < clients.size(); ++i) {
      ASSERT_TRUE(clients[i]->Send(get)) << round << " " << i;
      const std::string answer = clients[i]->ReadAnswer();
      ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << round << " " << i << ": " << answer;
      EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << round << " " << i;
    }
  RawClient further(port_, 30, "127.0.0.2");
  ASSERT_TRUE(further.Send(get));
  EXPECT_EQ(further.ReadAnswer().rfind("HTTP/1.1 200", 0), 0u);
  bool closed = false;
  EXPECT_EQ(clients.front()->ReadToClose(&closed), "");
  EXPECT_TRUE(closed) << "the oldest idle connection makes room";
  ASSERT_TRUE(clients.back()->Send(get));
  EXPECT_EQ(clients.back()->ReadAnswer().rfind("HTTP/1.1 200", 0), 0u);
  HttpListener::SetKeepAliveTimeout(std::chrono::seconds(75));
}

// Each raw request gets one answer of its status as RFC 9112 frames it,
// with a Date; after a refusal of its framing, and after a body left
// unread, the connection closes: what follows could otherwise be read as a
// next request (a smuggled GET in a gzip body, a request in a GET's body).
TEST_F(Pipeline, RequestsAreFramedAsHttpSays) {
  const std::string patch = "PATCH /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const std::string smuggled = "GET /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string value = R"({"Value":7})";
  struct Case {
    const char* what;
    std::string request;
    const char* status;  // the answer's status line begins so
    bool closes;
  };
  const Case cases[] = {
      {"gzip coding", "POST /redfish/v1/Widgets HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled,
       "HTTP/1.1 400", true},
      {"identity coding", "POST /redfish/v1/Widgets HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n" + smuggled,
       "HTTP/1.1 400", true},
      {"chunked twice", patch + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n" + smuggled, "HTTP/1.1 400", true},
      {"gzip, then chunked", patch + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501", true},
      {"bad chunk size", patch + "Transfer-Encoding: chunked\r\n\r\nZZ\r\n" + value + "\r\n0\r\n\r\n", "HTTP/1.1 400", true},
      {"no Host", "GET /redfish/v1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400", true},
      {"two Hosts", "GET /redfish/v1 HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "HTTP/1.1 400", true},
      {"HTTP/1.0 without Host", "GET /redfish/v1 HTTP/1.0\r\n\r\n", "HTTP/1.0 200", true},
      {"HTTP/1.2", "GET /redfish/v1 HTTP/1.2\r\nHost: x\r\n\r\n", "HTTP/1.1 200", false},
      {"HTTP/2.0", "GET /redfish/v1 HTTP/2.0\r\nHost: x\r\n\r\n", "HTTP/1.1 505", true},
      {"two equal lengths", patch + "Content-Length: 11\r\nContent-Length: 11\r\n\r\n" + value, "HTTP/1.1 200", false},
      {"a list of equal lengths", patch + "Content-Length: 11, 11\r\n\r\n" + value, "HTTP/1.1 200", false},
      {"different lengths", patch + "Content-Length: 11\r\nContent-Length: 12\r\n\r\n" + value + " ", "HTTP/1.1 400",
       true},
      {"a request in an unread body", "GET /redfish/v1 HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                          std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       "HTTP/1.1 200", true},
  };
  for (const Case& c : cases) {
    Locked([&] { return widget_->value = 0; });
    RawClient client(port_, 15);
    ASSERT_TRUE(client.Send(c.request)) << c.what;
    std::string answers;
    bool closed = false;
    if (c.closes) {
      answers = client.ReadToClose(&closed);
    } else {
      answers = client.ReadAnswer();
      // Still open: it serves the next request.
      ASSERT_TRUE(client.Send("GET /redfish/v1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")) << c.what;
      answers += client.ReadToClose(&closed);
    }
    EXPECT_EQ(answers.rfind(c.status, 0), 0u) << c.what << "\n" << answers;
    EXPECT_TRUE(closed) << c.what;
    size_t count = 0;
    for (size_t at = answers.find("HTTP/1."); at != std::string::npos; at = answers.find("HTTP/1.", at + 1)) ++count;
    EXPECT_EQ(count, c.closes ? 1u : 2u) << c.what << "\n" << answers;
    EXPECT_TRUE(std::regex_search(answers, std::regex("\r\nDate: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} "
                                                      "\\d\\d:\\d\\d:\\d\\d GMT\r\n")))
        << c.what << "\n" << answers;
    if (std::string(c.what).find("equal lengths") != std::string::npos) {
      EXPECT_EQ(Locked([&] { return widget_->value; }), 7) << c.what;
    }
  }
}

// A HEAD answer has the headers of its GET, its length included, and no
// body.
TEST_F(Pipeline, AHeadAnswerHasTheLengthOfItsGet) {
  for (const char* path : {"/redfish/v1/Widgets", "/redfish/v1/Widgets/1"}) {
    const Answer get = Get(path);
    const Answer head = Get(path, {"-I"});
    ASSERT_EQ(get.status, 200) << path;
    EXPECT_EQ(head.status, 200) << path;
    EXPECT_NE(get.headers.Get("Content-Length"), "0") << path;
    EXPECT_EQ(head.headers.Get("Content-Length"), get.headers.Get("Content-Length")) << path;
    EXPECT_EQ(head.headers.Get("Content-Type"), get.headers.Get("Content-Type")) << path;
    EXPECT_EQ(head.body, "") << path;
  }
}

// A client that waits for "100 Continue" before it sends its body gets it
// (and then its answer); it never sends its body unasked.
TEST_F(Pipeline, AClientExpectingContinueIsAskedForItsBody) {
  RawClient client(port_, 15);
  ASSERT_TRUE(client.Send("PATCH /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Expect: 100-continue\r\nContent-Length: 11\r\n\r\n"));
  ASSERT_EQ(ReadInterim(client), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.Send(R"({"Value":5})"));
  const std::string answer = client.ReadAnswer();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(Locked([&] { return widget_->value; }), 5);
}

// A whole head must come within the head time-out of the connect, however
// steadily its bytes trickle in; the connection then closes unanswered.
TEST_F(Pipeline, AHeadMustComeWholeWithinItsTime) {
  HttpListener::SetHeadTimeout(std::chrono::seconds(2));
  RawClient client(port_, 30);
  const std::string head = "GET /redfish/v1 HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(400, 'a') + "\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  size_t sent = 0;
  while (sent < head.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (!client.Send(head.substr(sent, 1))) break;
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!client.Pending().empty()) break;
  }
  bool closed = false;
  const std::string answer = client.ReadToClose(&closed);
  HttpListener::SetHeadTimeout(std::chrono::seconds(15));
  EXPECT_LT(sent, head.size()) << "the whole head went through";
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(closed);
}

// One client address holds at most HttpListener::kMaxPerClient connections
// in every state. A further one of the client makes room by closing its
// own oldest connection that has sent nothing; when all of them have a
// request under way (here: bodies awaited) it is closed itself, and none
// of those is cut. Other clients are served meanwhile. Behind the front
// (the listener's front address, 127.0.0.1 by default) a connection
// counts for the address its "X-Forwarded-For" ends with; from any other
// address that header counts for nothing.
TEST_F(Pipeline, OneClientsConnectionsAreBoundedInEveryState) {
  HttpListener::SetBodyTimeout(std::chrono::seconds(30));
  // Only a bound closes a connection here, before the test has seen it.
  HttpListener::SetHeadTimeout(std::chrono::seconds(60));
  // Each body waits for "100 Continue": once it comes, the head has been
  // read and counted.
  const std::string patch = "PATCH /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: 11\r\nExpect: 100-continue\r\n";
  const std::string get = "GET /redfish/v1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const size_t share = HttpListener::kMaxPerClient;
  auto continued = [](RawClient& client) { return ReadInterim(client) == "HTTP/1.1 100 Continue\r\n\r\n"; };
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (size_t i = 0; i < share; ++i) {
    waiting.push_back(std::make_unique<RawClient>(port_, 30, "127.0.0.2"));
    ASSERT_TRUE(waiting.back()->Send(patch + "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n\r\n")) << i;
    ASSERT_TRUE(continued(*waiting.back())) << i;
  }
  // (It sends nothing: a request sent to a socket closed unread would be
  // answered by a reset.)
  RawClient over(port_, 10, "127.0.0.2");
  bool closed = false;
  EXPECT_EQ(over.ReadToClose(&closed), "");
  EXPECT_TRUE(closed);
  RawClient other(port_, 30, "127.0.0.3");
  ASSERT_TRUE(other.Send(get));
  EXPECT_EQ(other.ReadAnswer().rfind("HTTP/1.1 200", 0), 0u);
  for (size_t i = 0; i < waiting.size(); ++i) {
    ASSERT_TRUE(waiting[i]->Send(R"({"Value":3})")) << i;
    EXPECT_EQ(waiting[i]->ReadAnswer().rfind("HTTP/1.1 200", 0), 0u) << i;
  }
  waiting.clear();

  // Connections that have sent nothing make room for their own client.
  std::vector<std::unique_ptr<RawClient>> quiet;
  for (size_t i = 0; i < share; ++i) quiet.push_back(std::make_unique<RawClient>(port_, 30, "127.0.0.4"));
  RawClient busy(port_, 30, "127.0.0.4");
  ASSERT_TRUE(busy.Send(get));
  EXPECT_EQ(busy.ReadAnswer().rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(quiet.front()->ReadToClose(&closed), "");
  EXPECT_TRUE(closed) << "the oldest that sent nothing is closed";
  quiet.clear();

  // Through the front: the forwarded client's share, answered 503.
  std::vector<std::unique_ptr<RawClient>> forwarded;
  for (size_t i = 0; i < share; ++i) {
    forwarded.push_back(std::make_unique<RawClient>(port_, 30));
    ASSERT_TRUE(forwarded.back()->Send(patch + "X-Forwarded-For: 6.6.6.6, 10.0.0.9\r\n\r\n")) << i;
    ASSERT_TRUE(continued(*forwarded.back())) << i;
  }
  RawClient refused(port_, 30);
  ASSERT_TRUE(refused.Send("GET /redfish/v1 HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 10.0.0.9\r\n\r\n"));
  const std::string busyAnswer = refused.ReadAnswer();
  EXPECT_EQ(busyAnswer.rfind("HTTP/1.1 503", 0), 0u) << busyAnswer;
  EXPECT_NE(busyAnswer.find("Retry-After: "), std::string::npos) << busyAnswer;
  RawClient served(port_, 30);
  ASSERT_TRUE(served.Send("GET /redfish/v1 HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 10.0.0.9, 10.0.0.8\r\n\r\n"));
  EXPECT_EQ(served.ReadAnswer().rfind("HTTP/1.1 200", 0), 0u);
  forwarded.clear();
  HttpListener::SetBodyTimeout(std::chrono::seconds(5));
  HttpListener::SetHeadTimeout(std::chrono::seconds(15));
}

// A streamed body is waited for as long as its bytes keep coming: one sent
// at 8,000 bytes a second, slower than a piece fills within the body
// deadline, is read whole; one that stops is failed once its pause reaches
// the deadline.
TEST_F(Pipeline, AStreamedBodyIsCutOnlyWhenItStops) {
  HttpListener::SetBodyTimeout(std::chrono::seconds(2));
  std::mutex mutex;
  std::vector<std::pair<std::string, long>> seen;  // the body read, the last read's result
  int port = 0;
  std::unique_ptr<HttpListener> listener = OpenOnFreePort(
      &port, [&](const HttpRequest&, HttpResponse&, HttpBodyPlan& p) -> HttpListener::Continuation {
        p.kind = HttpBodyPlan::Kind::Stream;
        return [&](const HttpRequest& request, HttpResponse& answer) {
          const HttpRequest::BodyStream read = request.OpenBodyStream();
          std::string body;
          char piece[70000];
          long n = 0;
          while ((n = read(piece, sizeof piece)) > 0) body.append(piece, static_cast<size_t>(n));
          std::lock_guard<std::mutex> lock(mutex);
          seen.emplace_back(body, n);
          answer.status = 200;
        };
      });
  ASSERT_TRUE(listener);
  const std::string body(24000, 'b');
  for (const bool stops : {false, true}) {
    RawClient client(port, 30);
    ASSERT_TRUE(client.Send("PUT /redfish/x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n"));
    // 1,000 bytes every 125 ms; the one that stops sends a third.
    const size_t until = stops ? body.size() / 3 : body.size();
    auto next = std::chrono::steady_clock::now();
    for (size_t at = 0; at < until; at += 1000) {
      ASSERT_TRUE(client.Send(body.substr(at, 1000)));
      next += std::chrono::milliseconds(125);
      std::this_thread::sleep_until(next);
    }
    const std::string answer = client.ReadAnswer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  }
  listener.reset();
  HttpListener::SetBodyTimeout(std::chrono::seconds(5));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, body);
  EXPECT_EQ(seen[0].second, 0);
  EXPECT_EQ(seen[1].first, body.substr(0, body.size() / 3));
  EXPECT_EQ(seen[1].second, -1);
}

// A GET is answered on the I/O thread that read it when its stages need not
// wait; a stage that would wait there runs again on a worker, both stages
// anew, and only that run's answer goes out. A request that may change
// something (one with a body, a DELETE) runs on a worker, and an answer
// larger than the socket takes at once arrives whole.
TEST_F(Pipeline, AnAnswerThatNeedsNoWaitIsMadeOnTheThreadThatReadItsRequest) {
  std::mutex mutex;
  std::vector<std::string> runs;  // stage, path and thread of each run
  std::string big(8 << 20, ' ');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  auto note = [&](const char* stage, const HttpRequest& request) {
    std::lock_guard<std::mutex> lock(mutex);
    runs.push_back(stage + request.path + (HttpListener::OnIoThread() ? " io" : " worker"));
  };
  int port = 0;
  std::unique_ptr<HttpListener> listener = OpenOnFreePort(
      &port, [&](const HttpRequest& head, HttpResponse&, HttpBodyPlan& plan) -> HttpListener::Continuation {
        note("1", head);
        if (head.path == "/redfish/first" && HttpListener::OnIoThread()) throw HttpListener::WouldWait();
        if (head.method == "POST") {
          plan.kind = HttpBodyPlan::Kind::Read;
          plan.limit = 100;
        }
        return [&](const HttpRequest& request, HttpResponse& answer) {
          note("2", request);
          if (request.path == "/redfish/second" && HttpListener::OnIoThread()) throw HttpListener::WouldWait();
          answer.status = 200;
          answer.body = request.path == "/redfish/big" ? big
                                                       : (HttpListener::OnIoThread() ? "io " : "worker ") + request.body;
        };
      });
  ASSERT_TRUE(listener);
  RawClient client(port, 30);
  auto body = [](const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); };
  for (const char* path : {"/redfish/here", "/redfish/first", "/redfish/second"})
    ASSERT_TRUE(client.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(body(client.ReadAnswer()), "io ");
  EXPECT_EQ(body(client.ReadAnswer()), "worker ");
  EXPECT_EQ(body(client.ReadAnswer()), "worker ");
  ASSERT_TRUE(client.Send("POST /redfish/post HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"));
  EXPECT_EQ(body(client.ReadAnswer()), "worker abc");
  ASSERT_TRUE(client.Send("DELETE /redfish/delete HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(body(client.ReadAnswer()), "worker ");
  ASSERT_TRUE(client.Send("GET /redfish/big HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  bool closed = false;
  const std::string answer = client.ReadToClose(&closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(body(answer) == big) << "the large answer arrived with " << body(answer).size() << " bytes";
  listener.reset();
  const std::vector<std::string> expected = {
      "1/redfish/here io",        "2/redfish/here io",       "1/redfish/first io",  "1/redfish/first worker",
      "2/redfish/first worker",   "1/redfish/second io",     "2/redfish/second io", "1/redfish/second worker",
      "2/redfish/second worker",  "1/redfish/post worker",   "2/redfish/post worker", "1/redfish/delete worker",
      "2/redfish/delete worker",  "1/redfish/big io",        "2/redfish/big io"};
  EXPECT_EQ(runs, expected);
}

// A GET whose stage would wait for the tree (a change holds it) waits on a
// worker, not on its I/O thread: the other connections of every I/O thread
// are answered meanwhile, and the GET is answered once the change is done.
TEST_F(Pipeline, AReadThatWaitsForTheTreeHoldsNoIoThread) {
  std::unique_lock<TreeMutex> change(service_->RequestMutex());
  RawClient waiting(port_, 30);
  ASSERT_TRUE(waiting.Send("GET /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Answered without the tree: refused for their OData version. Twice as
  // many connections as I/O threads, so that some share the waiting one's.
  for (size_t i = 0; i < 2 * HttpListener::kMaxIoThreads; ++i) {
    RawClient other(port_, 10);
    ASSERT_TRUE(other.Send("GET /redfish/v1/Widgets/1 HTTP/1.1\r\nHost: x\r\nOData-Version: 5.0\r\n\r\n"));
    const std::string answer = other.ReadAnswer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 412", 0), 0u) << i << ": " << answer;
  }
  EXPECT_EQ(waiting.Pending(), "");
  change.unlock();
  const std::string answer = waiting.ReadAnswer();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

// GET and HEAD answers name the methods of their target; an OData version
// other than 4.0 is refused everywhere, the fixed documents included.
TEST_F(Pipeline, AnswersCarryAllowAndRefuseOtherODataVersions) {
  const std::pair<std::string, std::string> kAllow[] = {
      {"/redfish/v1", "GET"}, {"/redfish/v1/$metadata", "GET"}, {"/redfish/v1/odata", "GET"},
      {"/redfish/v1/Widgets", "GET, HEAD, POST"}, {"/redfish/v1/Widgets/1", "GET, HEAD, PATCH, DELETE"}};
  for (const auto& [path, allow] : kAllow) {
    const Answer a = Get(path);
    EXPECT_EQ(a.status, 200) << path;
    EXPECT_EQ(a.headers.Get("Allow"), allow) << path;
  }
  EXPECT_EQ(Get("/redfish/v1/Widgets/1", {"-I"}).headers.Get("Allow"), "GET, HEAD, PATCH, DELETE");
  for (const char* path : {"/redfish/v1", "/redfish/v1/$metadata", "/redfish/v1/Widgets/1"})
    for (const char* version : {"4.1", "4.01", "3.0", "4"}) {
      const Answer a = Get(path, {"-H", std::string("OData-Version: ") + version});
      EXPECT_EQ(a.status, 412) << path << " " << version;
    }
  EXPECT_EQ(Get("/redfish/v1", {"-H", "OData-Version: 4.0"}).status, 200);
}

TEST_F(Pipeline, SessionModeWithoutAuthenticationServesNobody) {
  StartService([](RedfishService& s) { s.SetSessionMode(true); });
  const Answer a = Get("/redfish/v1/Widgets/1");
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(a.headers.Get("WWW-Authenticate"), "Basic realm=\"world\"");
  EXPECT_EQ(a.ErrorMessage(), "Authorization failed");
}

}  // namespace

namespace {

// Readers of the tree share it; a change that waits gets it although
// readers keep coming, and readers that come while it waits wait for it.
TEST(TreeMutexTest, ReadersShareAndAWaitingChangeIsServed) {
  TreeMutex tree;
  tree.lock_shared();
  EXPECT_TRUE(tree.try_lock_shared());
  EXPECT_FALSE(tree.try_lock());
  tree.unlock_shared();
  tree.unlock_shared();

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        std::shared_lock<TreeMutex> lock(tree);
        ++reads;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
      }
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reads < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  std::promise<void> changed;
  std::future<void> done = changed.get_future();
  std::thread writer([&] {
    std::lock_guard<TreeMutex> lock(tree);
    changed.set_value();
  });
  const bool served = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  stop = true;
  writer.join();
  for (std::thread& t : readers) t.join();
  EXPECT_TRUE(served) << "a change waited 20 s behind readers";
}

}  // namespace
