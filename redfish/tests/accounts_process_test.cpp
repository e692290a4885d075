// The service in session mode against a real controller: logins through
// PAM (pam_matrix under the test's root), the privilege registry, the
// account service and the sessions, as a client over HTTPS sees them (the
// front's "X-Forwarded-Proto: https").
#include <future>
#include <memory>
#include <set>
#include <sstream>

#include "redfish/redfish_authentication.h"
#include "redfish/session_collection.h"
#include "redfish/tests/pam_stack.h"
#include "redfish/tests/redfish_fixture.h"

namespace redfishtest {
namespace {

const std::vector<std::string> kHttps = {"-H", "X-Forwarded-Proto: https"};

const std::vector<std::pair<std::string, std::string>> kUsers = {
    {"admin", "adminpw"}, {"user", "userpw"}, {"guest", "guestpw"}};

// GETs over one connection kept open (opened again when the service closes
// it), for a walk that asks for every resource: a curl per request spends
// more on starting processes than the service spends on answering.
class KeptConnection {
 public:
  KeptConnection(int port, std::vector<std::string> headers) : port_(port), headers_(std::move(headers)) {}

  Answer Get(const std::string& path) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    for (const std::string& h : headers_) request += h + "\r\n";
    request += "\r\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!client_) {
        client_ = std::make_unique<RawClient>(port_);
        pending_.clear();
      }
      Answer answer;
      if (client_->Send(request) && Read(answer)) {
        if (EqualsIgnoreCase(answer.headers.Get("Connection"), "close")) client_.reset();
        return answer;
      }
      client_.reset();
    }
    return Answer();
  }

 private:
  bool Read(Answer& answer) {
    size_t end = 0;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!More()) return false;
    std::istringstream head(pending_.substr(0, end));
    std::string line;
    std::getline(head, line);
    if (line.rfind("HTTP/1.1 ", 0) != 0) return false;
    answer.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(':');
      const size_t value = line.find_first_not_of(' ', colon + 1);
      if (colon != std::string::npos)
        answer.headers.Set(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
    pending_.erase(0, end + 4);
    const size_t length = std::stoul("0" + answer.headers.Get("Content-Length"));
    while (pending_.size() < length)
      if (!More()) return false;
    answer.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return true;
  }
  bool More() {
    const std::string piece = client_->Receive();
    pending_ += piece;
    return !piece.empty();
  }

  int port_;
  std::vector<std::string> headers_;
  std::unique_ptr<RawClient> client_;
  std::string pending_;
};

class SessionMode : public RedfishProcess {
 protected:
  void BeforeController() override { SetBoardPasswords(root_, kUsers); }
  void SetUp() override {
    if (PamMatrixModule().empty()) GTEST_SKIP() << "needs libpam-wrapper";
    RedfishProcess::SetUp();
    if (HasFatalFailure()) return;
    WritePamMatrixStack(root_, kUsers);
    StartRedfish({});
    ASSERT_TRUE(WaitFor([&] { return Https("/redfish/v1/AccountService/Accounts/guest", Basic("admin", "adminpw")).status == 200; }, 60))
        << Log();
  }

  void TearDown() override {
    StopByPid(front_);
    RedfishProcess::TearDown();
  }

  static std::vector<std::string> Basic(const std::string& user, const std::string& password) {
    return {"-u", user + ":" + password};
  }
  static std::vector<std::string> Token(const std::string& token) { return {"-H", "X-Auth-Token: " + token}; }
  static std::vector<std::string> JsonBody(const std::string& method, const std::string& body) {
    return {"-X", method, "-H", "Content-Type: application/json", "--data-binary", body};
  }
  Answer Https(const std::string& path, std::vector<std::string> args = {}) {
    args.insert(args.end(), kHttps.begin(), kHttps.end());
    return Get(path, args);
  }
  pid_t front_ = -1;  // the HTTPS front, when a test starts it

  // Starts the board's HTTPS front before the service; its port (0 when it
  // cannot start).
  int StartFront() {
    const int https = FreeLoopbackPort();
    const std::string started = amb::testsupport::CommandOutput(std::string(AMB_SOURCE_DIR) + "/sim/redfish_front.sh " +
                                                                ShellQuote(root_) + " " + std::to_string(https) + " " +
                                                                std::to_string(port_) + " 2>&1");
    std::smatch m;
    if (!std::regex_search(started, m, std::regex(R"(pid=(\d+))"))) {
      ADD_FAILURE() << started;
      return 0;
    }
    front_ = std::stoi(m[1]);
    return https;
  }

  Answer Login(const std::string& user, const std::string& password) {
    return Https("/redfish/v1/SessionService/Sessions",
                 JsonBody("POST", R"({"UserName":")" + user + R"(","Password":")" + password + R"("})"));
  }
};

TEST_F(SessionMode, LoginGivesARandomTokenAndTheSession) {
  const Answer first = Login("admin", "adminpw");
  ASSERT_EQ(first.status, 201) << first.body << Log();
  const std::string token = first.headers.Get("X-Auth-Token");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9A-F]{32}"))) << token;
  const Json session = Json::Parse(first.body);
  EXPECT_EQ(first.headers.Get("Location"), "/redfish/v1/SessionService/Sessions/" + session.at("Id").as_string());
  EXPECT_EQ(session.at("@odata.type").as_string(), "#Session.v1_0_2.Session");
  EXPECT_EQ(session.at("UserName").as_string(), "admin");
  EXPECT_TRUE(session.at("Password").is_null());
  const Answer second = Login("admin", "adminpw");
  EXPECT_NE(second.headers.Get("X-Auth-Token"), token);
  EXPECT_NE(Json::Parse(second.body).at("Id").as_string(), session.at("Id").as_string());
  EXPECT_EQ(Log().find(token), std::string::npos);
  EXPECT_EQ(Log().find("adminpw"), std::string::npos);

  for (const char* body : {R"({"UserName":"admin"})", R"({"UserName":"admin","Password":7})", "[]"})
    EXPECT_EQ(Https("/redfish/v1/SessionService/Sessions", JsonBody("POST", body)).status, 400) << body;

  EXPECT_EQ(Https("/redfish/v1/Chassis", Token(token)).status, 200);
  // Over plain HTTP an allowed request is sent to HTTPS, a refused one
  // looks absent.
  const Answer plain = Get("/redfish/v1/Chassis", Token(token));
  EXPECT_EQ(plain.status, 301);
  EXPECT_EQ(plain.headers.Get("Location").rfind("https://", 0), 0u) << plain.headers.Get("Location");
  EXPECT_EQ(Get("/redfish/v1/Chassis").status, 404);

  const std::string path = "/redfish/v1/SessionService/Sessions/" + session.at("Id").as_string();
  EXPECT_EQ(Https(path, {"-X", "DELETE", "-H", "X-Auth-Token: " + token}).status, 204);
  EXPECT_EQ(Https("/redfish/v1/Chassis", Token(token)).status, 401);
  EXPECT_TRUE(WaitFor([&] {
    return Https("/redfish/v1/SessionService/Sessions", Basic("admin", "adminpw")).body.find(path) == std::string::npos;
  }, 10));
}

// Logins and logouts in a row never run into the bound of one account's
// sessions; open sessions do, and the refusal says when to try again.
TEST_F(SessionMode, LoginsAfterLogoutsAreTakenAndABoundSaysWhenToRetry) {
  for (int i = 0; i < 20; ++i) {
    const Answer login = Login("user", "userpw");
    ASSERT_EQ(login.status, 201) << i << " " << login.body;
    const std::string token = login.headers.Get("X-Auth-Token");
    EXPECT_EQ(Https(login.headers.Get("Location"), {"-X", "DELETE", "-H", "X-Auth-Token: " + token}).status, 204);
  }
  for (size_t i = 0; i < SessionCollection::kMaxSessionsPerAccount; ++i) ASSERT_EQ(Login("user", "userpw").status, 201);
  const Answer over = Login("user", "userpw");
  EXPECT_EQ(over.status, 503);
  const std::string retry = over.headers.Get("Retry-After");
  EXPECT_TRUE(!retry.empty() && std::stoi(retry) >= 1 && std::stoi(retry) <= 300) << retry;
}

TEST_F(SessionMode, OnlyThePublicDocumentsAnswerWithoutCredentials) {
  for (const char* path : {"/redfish", "/redfish/v1", "/redfish/v1/odata", "/redfish/v1/$metadata"})
    EXPECT_EQ(Https(path).status, 200) << path;
  const Answer account = Https("/redfish/v1/AccountService/Accounts/guest", Basic("admin", "adminpw"));
  for (const char* path : {"/redfish/v1/Chassis", "/redfish/v1/AccountService", "/redfish/v1/AccountService/Roles",
                           "/redfish/v1/SessionService", "/redfish/v1/SessionService/Sessions", "/redfish/v1/Managers/AMBC",
                           "/redfish/v1/PowerEquipment/RackPDUs/IPDU"}) {
    const Answer refused = Https(path);
    EXPECT_EQ(refused.status, 401) << path;
    EXPECT_EQ(refused.headers.Get("WWW-Authenticate"), "Basic realm=\"world\"") << path;
  }
  // An ETag does not let a caller without credentials learn that nothing
  // changed.
  EXPECT_EQ(Https("/redfish/v1/AccountService/Accounts/guest", {"-H", "If-None-Match: " + account.headers.Get("ETag")}).status,
            401);
  // Not Base64: no credentials, not an error.
  EXPECT_EQ(Https("/redfish/v1/Chassis", {"-H", "Authorization: Basic YW%%Y2U6"}).status, 401);
  const Json root = Json::Parse(Https("/redfish/v1").body);
  EXPECT_EQ(root.at("Links").at("Sessions").at("@odata.id").as_string(), "/redfish/v1/SessionService/Sessions");
  EXPECT_EQ(root.at("AccountService").at("@odata.id").as_string(), "/redfish/v1/AccountService");
}

TEST_F(SessionMode, RefusedCredentialsAreAnsweredAlikeAfterTheDelay) {
  const std::string token = Login("user", "userpw").headers.Get("X-Auth-Token");
  std::vector<Answer> refused(3);
  std::vector<double> seconds(3);
  std::vector<std::chrono::steady_clock::time_point> answered(3);
  const std::pair<std::string, std::string> tries[] = {{"guest", "wrong"}, {"nosuch", "any"}, {"guest", ""}};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 3; ++i)
    threads.emplace_back([&, i] {
      const auto start = std::chrono::steady_clock::now();
      refused[i] = Login(tries[i].first, tries[i].second);
      answered[i] = std::chrono::steady_clock::now();
      seconds[i] = std::chrono::duration<double>(answered[i] - start).count();
    });
  // Meanwhile a session's request is answered without waiting for the
  // refused ones: no worker is held for their delay. (Their order, not a
  // time bound, tells it: on a loaded machine any request may be slow.)
  EXPECT_EQ(Https("/redfish/v1/Chassis", Token(token)).status, 200);
  const auto sessionAnswered = std::chrono::steady_clock::now();
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(refused[i].status, 401) << tries[i].first;
    EXPECT_GE(seconds[i], 2.0) << tries[i].first;
    EXPECT_LT(sessionAnswered, answered[i]) << tries[i].first;
    EXPECT_EQ(refused[i].body, refused[0].body);
    refused[i].headers.Remove("Date");
    EXPECT_EQ(refused[i].headers.Fields(), refused[0].headers.Fields());
  }
  EXPECT_EQ(refused[0].ErrorMessage(), "Authorization failed");
  EXPECT_EQ(refused[0].headers.Get("WWW-Authenticate"), "Basic realm=\"world\"");
  // Basic credentials are refused the same way.
  const auto basicStart = std::chrono::steady_clock::now();
  EXPECT_EQ(Https("/redfish/v1/Chassis", Basic("nosuch", "x")).status, 401);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - basicStart).count(), 2.0);
}

TEST_F(SessionMode, AccountServiceShowsTheControllersRolesUsersAndRules) {
  const std::vector<std::string> admin = Basic("admin", "adminpw");
  const Json service = Json::Parse(Https("/redfish/v1/AccountService", admin).body);
  EXPECT_EQ(service.at("@odata.type").as_string(), "#AccountService.v1_0_2.AccountService");
  EXPECT_EQ(service.at("AuthFailureLoggingThreshold").as_integer(), 1);
  std::smatch m;
  const std::string rules = Api("ambHpiLoginRestrictionsGet");
  // The record's eighth field is MinStrongPasswordLength.
  ASSERT_TRUE(std::regex_search(rules, m, std::regex(R"(reply\[1\]=\{(?:\d+ \(0x[0-9a-f]+\), ){7}(\d+) )"))) << rules;
  EXPECT_EQ(service.at("MinPasswordLength").as_integer(), std::stoi(m[1]));
  EXPECT_EQ(Https("/redfish/v1/AccountService", JsonBody("PATCH", R"({"MinPasswordLength":8})")).status, 401);
  EXPECT_EQ(Https("/redfish/v1/AccountService", [&] {
              auto a = JsonBody("PATCH", R"({"MinPasswordLength":8})");
              a.insert(a.end(), admin.begin(), admin.end());
              return a;
            }()).status,
            405);

  const Json roles = Json::Parse(Https("/redfish/v1/AccountService/Roles", admin).body);
  std::set<std::string> listed;
  for (const Json& member : roles.at("Members").elements()) listed.insert(member.at("@odata.id").as_string());
  const std::pair<const char*, const char*> expected[] = {
      {"AdministratorRole", R"(["Login","ConfigureManager","ConfigureUsers","ConfigureSelf","ConfigureComponents"])"},
      {"UserRole", R"(["Login","ConfigureSelf","ConfigureComponents"])"},
      {"ReadOnlyUserRole", R"(["Login","ConfigureSelf"])"},
      {"ExternalUserRole", R"(["Login","ConfigureSelf"])"}};
  EXPECT_EQ(listed.size(), std::size(expected));
  for (const auto& [id, privileges] : expected) {
    EXPECT_TRUE(listed.count(std::string("/redfish/v1/AccountService/Roles/") + id)) << id;
    const Json role = Json::Parse(Https(std::string("/redfish/v1/AccountService/Roles/") + id, admin).body);
    EXPECT_EQ(role.at("AssignedPrivileges").Serialize(), privileges) << id;
    EXPECT_FALSE(role.at("IsPredefined").as_bool());
  }
  const Json guest = Json::Parse(Https("/redfish/v1/AccountService/Accounts/guest", admin).body);
  EXPECT_TRUE(guest.at("Password").is_null());
  EXPECT_EQ(guest.at("RoleId").as_string(), "ReadOnlyUserRole");
  EXPECT_TRUE(guest.at("Enabled").as_bool());
  EXPECT_EQ(guest.at("Links").at("Role").at("@odata.id").as_string(), "/redfish/v1/AccountService/Roles/ReadOnlyUserRole");
}

TEST_F(SessionMode, PrivilegesDecideWritesAndAccountReads) {
  std::vector<std::string> guest = Basic("guest", "guestpw");
  std::vector<std::string> admin = Basic("admin", "adminpw");
  const std::string sensor = "/redfish/v1/Chassis/4002/Sensors/412";
  const std::string before = Https(sensor, admin).body;
  const std::string patch = R"({"Thresholds":{"UpperCritical":{"Reading":250}}})";
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  EXPECT_EQ(Https("/redfish/v1/Chassis/4002", guest).status, 200);
  const Answer forbidden = Https(sensor, with(JsonBody("PATCH", patch), guest));
  EXPECT_EQ(forbidden.status, 403);
  EXPECT_EQ(forbidden.ErrorMessage(), "Forbidden");
  EXPECT_EQ(Json::Parse(Https(sensor, admin).body).at("Thresholds").Serialize(),
            Json::Parse(before).at("Thresholds").Serialize());
  EXPECT_EQ(Https(sensor, with(JsonBody("PATCH", patch), admin)).status, 200) << Log();

  // An account is read and changed by its own user or a user manager.
  EXPECT_EQ(Https("/redfish/v1/AccountService/Accounts/guest", guest).status, 200);
  EXPECT_EQ(Https("/redfish/v1/AccountService/Accounts/admin", guest).status, 403);
  EXPECT_EQ(Https("/redfish/v1/AccountService/Accounts/admin", with(JsonBody("PATCH", R"({"Password":"x1Y!x1Y!"})"), guest)).status,
            403);
  const std::string calls = Read("/ambc.log");
  for (const std::string& body : {std::string(R"({"RoleId":"Operator"})"),
                                  R"({"Password":")" + std::string(256, 'a') + R"("})", std::string(R"({"Password":7})"),
                                  std::string(R"({"Password":"N3w-pass!\u0000tail"})")}) {
    const Answer bad = Https("/redfish/v1/AccountService/Accounts/guest", with(JsonBody("PATCH", body), admin));
    EXPECT_EQ(bad.status, 400) << body;
  }
  EXPECT_EQ(Read("/ambc.log").find("ambHpiUserPasswordChange", calls.size()), std::string::npos);
}

TEST_F(SessionMode, DisabledUsersLoseTheirSessions) {
  const std::string token = Login("guest", "guestpw").headers.Get("X-Auth-Token");
  ASSERT_EQ(Https("/redfish/v1/Chassis", Token(token)).status, 200);
  ASSERT_NE(Api("ambHpiUserEnabledSet t:guest 0").find("result=0"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] {
    return Https("/redfish/v1/AccountService/Accounts/guest", Basic("admin", "adminpw")).body.find(R"("Enabled":false)") !=
           std::string::npos;
  }));
  EXPECT_EQ(Https("/redfish/v1/Chassis", Token(token)).status, 401);
  EXPECT_EQ(Login("guest", "guestpw").status, 401);
  EXPECT_EQ(Https("/redfish/v1/Chassis", Basic("guest", "guestpw")).status, 401);
}

TEST_F(SessionMode, ConformanceWalkWithASession) {
  const std::string token = Login("admin", "adminpw").headers.Get("X-Auth-Token");
  const std::string out = ConformanceWalk({"X-Forwarded-Proto: https", "X-Auth-Token: " + token});
  if (out.find("exit 77") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
  for (const char* line : {"ok   /redfish/v1/SessionService/Sessions/0  Session.v1_0_2.json",
                           "ok   /redfish/v1/AccountService/Accounts/admin  ManagerAccount.v1_0_2.json",
                           "ok   /redfish/v1/AccountService/Roles/ReadOnlyUserRole  Role.v1_0_2.json"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Behind the board's HTTPS front (lighttpd with mod_openssl), as a client
// reaches the service.
TEST_F(SessionMode, EndToEndBehindTheHttpsFront) {
  if (amb::testsupport::CommandOutput("command -v lighttpd").empty()) GTEST_SKIP() << "needs lighttpd";
  const int https = StartFront();
  ASSERT_GT(https, 0);
  const std::string f = "https://127.0.0.1:" + std::to_string(https);
  const Answer login = Curl(f + "/redfish/v1/SessionService/Sessions",
                            {"-k", "-H", "Content-Type: application/json", "-d", R"({"UserName":"admin","Password":"adminpw"})"});
  ASSERT_EQ(login.status, 201) << login.body;
  const std::string token = login.headers.Get("X-Auth-Token");
  EXPECT_EQ(Curl(f + "/redfish/v1/Chassis", {"-k", "-H", "X-Auth-Token: " + token}).status, 200);
  EXPECT_EQ(Curl(f + "/redfish/v1/Chassis", {"-k"}).status, 401);
  EXPECT_EQ(Curl(f + "/redfish/v1", {"-k"}).status, 200);
  // The same token straight at the service, without the front: sent there,
  // to the device's own address, whatever "Host" the request names.
  const Answer moved = Get("/redfish/v1/Chassis", {"-H", "X-Auth-Token: " + token, "-H", "Host: evil.example:81"});
  EXPECT_EQ(moved.status, 301);
  const std::string location = moved.headers.Get("Location");
  EXPECT_TRUE(std::regex_match(location, std::regex(R"(https://[0-9A-Za-z.:\[\]-]+/redfish/v1/Chassis)"))) << location;
  EXPECT_EQ(location.find("evil"), std::string::npos) << location;
  const std::string redfishtool = amb::testsupport::CommandOutput(
      "command -v redfishtool >/dev/null && redfishtool -r 127.0.0.1:" + std::to_string(https) +
      " -S Always -A Session -u admin -p adminpw AccountService 2>&1");
  if (!redfishtool.empty()) {
    EXPECT_NE(redfishtool.find("#AccountService.v1_0_2.AccountService"), std::string::npos) << redfishtool;
  }
}

// Runs redfish/tests/client_storm.py KIND against 127.0.0.1:`port` in a
// process of its own, beside the test's own clients; its result.
std::future<std::string> Storm(const std::string& kind, int port, const std::vector<std::string>& options) {
  std::string command =
      "/usr/bin/python3 " + std::string(AMB_SOURCE_DIR) + "/redfish/tests/client_storm.py " + kind + " 127.0.0.1 " +
      std::to_string(port);
  for (const std::string& o : options) command += " " + ShellQuote(o);
  return std::async(std::launch::async, [command] { return amb::testsupport::CommandOutput(command + " 2>&1"); });
}

Json StormResult(std::future<std::string>& storm) {
  const std::string out = storm.get();
  std::cerr << out;
  try {
    return Json::Parse(out);
  } catch (const JsonError&) {
    ADD_FAILURE() << out;
    return Json::OrderedObject();
  }
}

// A sanitizer's build on a busy machine is given three times the time,
// and ten times for a median of 50 ms (still far under the seconds that a
// read held behind a password check or a refusal takes).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlack = 3;
constexpr double kMedianSlack = 10;
#else
constexpr double kSlack = 1;
constexpr double kMedianSlack = 1;
#endif

const std::vector<std::string> kHttpsHeader = {"--header", "X-Forwarded-Proto: https"};

std::vector<std::string> Options(std::vector<std::string> options, const std::vector<std::string>& more = {}) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Reads of a session from two other addresses, one straight at the
// service and one through the front, for `seconds`; both results.
std::pair<Json, Json> ReadsBeside(int port, int https, const std::string& token, const std::string& path,
                                  const std::string& seconds) {
  auto direct = Storm("reads", port, Options({"--source", "127.0.0.3", "--token", token, "--path", path,
                                              "--seconds", seconds}, kHttpsHeader));
  auto front = Storm("reads", https, {"--source", "127.0.0.4", "--tls", "--token", token, "--path", path,
                                      "--seconds", seconds});
  return {StormResult(direct), StormResult(front)};
}

void ExpectServedWithin(const Json& reads, double seconds, const std::string& what) {
  EXPECT_GE(reads.at("reads").as_integer(), 10) << what;
  EXPECT_EQ(reads.at("read_statuses").Serialize(), "[200]") << what;
  EXPECT_LT(reads.at("read_max").as_double(), seconds * kSlack) << what;
  EXPECT_EQ(reads.at("error_count").as_integer(), 0) << what;
}

const std::string kOutlet = "/redfish/v1/PowerEquipment/RackPDUs/IPDU/Outlets/1";

// 600 connections of one address that announce a login body and send none
// (each opened again once answered or closed): a session's reads from
// other addresses, straight at the service and through the front, are all
// answered within 1 s. The service logs its share's bound once a minute
// with the address.
TEST_F(SessionMode, ConnectionsOfOneAddressLeaveOtherClientsServed) {
  if (amb::testsupport::CommandOutput("command -v lighttpd").empty()) GTEST_SKIP() << "needs lighttpd";
  const int https = StartFront();
  ASSERT_GT(https, 0);
  const std::string token = Login("admin", "adminpw").headers.Get("X-Auth-Token");
  ASSERT_FALSE(token.empty());
  auto flood = Storm("bodies", port_, Options({"--clients", "600", "--seconds", "12", "--source", "127.0.0.2"},
                                              kHttpsHeader));
  const auto [direct, front] = ReadsBeside(port_, https, token, kOutlet, "10");
  const Json bodies = StormResult(flood);
  ExpectServedWithin(direct, 1.0, "reads straight at the service");
  ExpectServedWithin(front, 1.0, "reads through the front");
  EXPECT_GT(bodies.at("connections").as_integer(), 600);
  const std::string log = Log();
  const std::regex line("HTTP: connections closed at the share of one client \\(32\\): \\d+ since the last such line, "
                        "the last from 127\\.0\\.0\\.2");
  const auto lines = std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
  EXPECT_GE(lines, 1) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  EXPECT_LE(lines, 2) << "one a minute";
}

// 600 clients loop wrong passwords through the front: a session's reads
// through the front are answered in a median under 50 ms; every refusal
// still comes after its delay, or is a 503 with Retry-After.
TEST_F(SessionMode, RefusedLoginsDoNotStallTheService) {
  if (amb::testsupport::CommandOutput("command -v lighttpd").empty()) GTEST_SKIP() << "needs lighttpd";
  const int https = StartFront();
  ASSERT_GT(https, 0);
  const std::string token = Login("admin", "adminpw").headers.Get("X-Auth-Token");
  ASSERT_FALSE(token.empty());
  auto storm = Storm("logins", https, {"--clients", "600", "--seconds", "15", "--source", "127.0.0.2", "--tls"});
  auto reads = Storm("reads", https, {"--source", "127.0.0.3", "--tls", "--token", token, "--path", kOutlet,
                                      "--seconds", "15"});
  const Json logins = StormResult(storm);
  const Json read = StormResult(reads);
  EXPECT_GT(logins.at("answers").as_integer(), 0);
  for (const Json& status : logins.at("statuses").elements())
    EXPECT_TRUE(status.as_integer() == 401 || status.as_integer() == 503) << logins.Serialize();
  if (logins.at("answers").as_integer() > logins.at("busy").as_integer()) {
    EXPECT_GE(logins.at("refused_min").as_double(), 2.0);
  }
  EXPECT_EQ(logins.at("busy_without_retry_after").as_integer(), 0);
  EXPECT_GE(read.at("reads").as_integer(), 10);
  EXPECT_EQ(read.at("read_statuses").Serialize(), "[200]");
  EXPECT_LT(read.at("read_median").as_double(), 0.05 * kMedianSlack);
  EXPECT_EQ(read.at("error_count").as_integer(), 0);
}

// With a PAM step of 3 s (a slow directory server), 100 clients of four
// addresses loop wrong passwords straight at the service: the checks run
// on their own pool, so a session's reads (which check no password) keep
// a median under 50 ms; a login is refused after its delay, or answered
// 503 with Retry-After when there is no room for its check.
TEST_F(SessionMode, SlowPasswordChecksHoldNoWorker) {
  const std::string token = Login("admin", "adminpw").headers.Get("X-Auth-Token");
  ASSERT_FALSE(token.empty());
  WritePamMatrixStack(root_, kUsers, "auth optional pam_exec.so quiet /bin/sleep 3\n");
  std::vector<std::future<std::string>> storms;
  for (const char* source : {"127.0.0.2", "127.0.0.5", "127.0.0.6", "127.0.0.7"})
    storms.push_back(Storm("logins", port_, Options({"--clients", "25", "--seconds", "12", "--source", source},
                                                    kHttpsHeader)));
  auto reads = Storm("reads", port_, Options({"--source", "127.0.0.3", "--token", token, "--path", kOutlet,
                                              "--seconds", "12"}, kHttpsHeader));
  std::set<int> statuses;
  for (auto& storm : storms) {
    const Json logins = StormResult(storm);
    EXPECT_GE(logins.at("answers").as_integer(), 25);
    for (const Json& status : logins.at("statuses").elements()) statuses.insert(status.as_integer());
    if (logins.at("answers").as_integer() > logins.at("busy").as_integer()) {
      EXPECT_GE(logins.at("refused_min").as_double(), 2.0);
    }
    EXPECT_EQ(logins.at("busy_without_retry_after").as_integer(), 0);
  }
  EXPECT_EQ(statuses, (std::set<int>{401, 503}));
  const Json read = StormResult(reads);
  EXPECT_GE(read.at("reads").as_integer(), 10);
  EXPECT_EQ(read.at("read_statuses").Serialize(), "[200]");
  EXPECT_LT(read.at("read_median").as_double(), 0.05 * kMedianSlack);
}

// During a flood of 2,000 connections that send nothing from one address,
// a client of another address whose head comes 300 ms after its connect
// (over a WAN) is served, every time.
TEST_F(SessionMode, AClientWhoseHeadComesLateIsServedDuringAFlood) {
  const std::string token = Login("admin", "adminpw").headers.Get("X-Auth-Token");
  ASSERT_FALSE(token.empty());
  auto flood = Storm("silent", port_, {"--clients", "2000", "--seconds", "15", "--source", "127.0.0.2"});
  // The flood is under way once it meets its share.
  ASSERT_TRUE(WaitFor([&] { return Log().find("the last from 127.0.0.2") != std::string::npos; }, 60)) << Log();
  for (int i = 0; i < 10; ++i) {
    RawClient client(port_, 30, "127.0.0.3");
    ASSERT_TRUE(client.Connected());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client.Send("GET " + kOutlet + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-Proto: https\r\n"
                            "X-Auth-Token: " + token + "\r\n\r\n"));
    const std::string answer = client.ReadAnswer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i << ": " << answer;
  }
  const Json silent = StormResult(flood);
  EXPECT_GT(silent.at("connections").as_integer(), 2000);
}

// 32 clients of one address loop GETs of an outlet on kept connections for
// 5 s: no connection is closed with a request on it, every request is
// answered (a connection the service does not keep says so in its answer).
TEST_F(SessionMode, KeptConnectionsAreNeverClosedUnderARequest) {
  const std::string token = Login("admin", "adminpw").headers.Get("X-Auth-Token");
  ASSERT_FALSE(token.empty());
  auto loops = Storm("keepalive", port_, Options({"--clients", "32", "--seconds", "5", "--source", "127.0.0.2",
                                                  "--token", token, "--path", kOutlet}, kHttpsHeader));
  const Json kept = StormResult(loops);
  EXPECT_GT(kept.at("requests").as_integer(), 32);
  EXPECT_EQ(kept.at("lost").as_integer(), 0) << [&] {
    std::string lines;
    std::istringstream log(Log());
    for (std::string line; std::getline(log, line);)
      if (line.find("HTTP:") != std::string::npos) lines += line + "\n";
    return lines;
  }();
  EXPECT_EQ(kept.at("answered").as_integer(), kept.at("requests").as_integer());
  EXPECT_EQ(kept.at("statuses").Serialize(), "[200]");
  EXPECT_EQ(kept.at("error_count").as_integer(), 0);
}

// Refused credentials waiting for their delay are bounded per client
// address: one more is answered 503 with Retry-After at once, unchecked,
// while another client's refusal still waits its delay and its right
// password is taken.
TEST_F(SessionMode, RefusalsWaitingForTheirDelayAreBoundedPerClient) {
  const std::string get = "GET /redfish/v1/Chassis HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-Proto: https\r\n"
                          "Authorization: Basic YWRtaW46d3Jvbmc=\r\n\r\n";  // admin:wrong
  std::vector<std::unique_ptr<RawClient>> refused;
  for (size_t i = 0; i < RedfishService::kPendingRefusalsPerClient; ++i) {
    refused.push_back(std::make_unique<RawClient>(port_, 30, "127.0.0.2"));
    ASSERT_TRUE(refused.back()->Send(get)) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RawClient over(port_, 30, "127.0.0.2");
  ASSERT_TRUE(over.Send(get));
  const std::string busy = over.ReadAnswer();
  EXPECT_EQ(busy.rfind("HTTP/1.1 503", 0), 0u) << busy;
  EXPECT_NE(busy.find("Retry-After: 2\r\n"), std::string::npos) << busy;
  // Answered before the refusals it waited behind.
  EXPECT_EQ(refused.front()->Pending(), "");
  RawClient other(port_, 30, "127.0.0.3");
  ASSERT_TRUE(other.Send(get));
  for (auto& client : refused) EXPECT_EQ(client->ReadAnswer().rfind("HTTP/1.1 401", 0), 0u);
  EXPECT_EQ(other.ReadAnswer().rfind("HTTP/1.1 401", 0), 0u);
  EXPECT_EQ(Https("/redfish/v1/Chassis", Basic("admin", "adminpw")).status, 200);
}

// A request without credentials is refused before a byte of its body is
// read (a login excepted, which needs its body).
TEST_F(SessionMode, NoCredentialsNoBodyRead) {
  RawClient client(port_, 30);
  ASSERT_TRUE(client.Send("PATCH /redfish/v1/AccountService/Accounts/guest HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "X-Forwarded-Proto: https\r\nContent-Type: application/json\r\nContent-Length: 1024\r\n\r\n"));
  const std::string answer = client.ReadAnswer();
  EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << answer;
  RawClient login(port_, 30);
  ASSERT_TRUE(login.Send("POST /redfish/v1/SessionService/Sessions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "X-Forwarded-Proto: https\r\nContent-Type: application/json\r\nContent-Length: 1024\r\n\r\n"));
  std::string body = R"({"UserName":"admin","Password":"adminpw"})";
  body.resize(1024, ' ');
  ASSERT_TRUE(login.Send(body));
  const std::string created = login.ReadAnswer();
  EXPECT_EQ(created.rfind("HTTP/1.1 201", 0), 0u) << created;
}

// Every type the service serves has its entry in the shipped registry,
// with every method: nothing falls back to the defaults.
TEST_F(SessionMode, RegistryCoversEveryServedTypeAndMethod) {
  const Json registry = Json::Parse(Read("/etc/redfish_privileges.json"));
  std::map<std::string, std::set<std::string>> mapped;
  for (const Json& m : registry.at("Mappings").elements())
    for (const auto& [method, sets] : m.at("OperationMap").members()) mapped[m.at("Entity").as_string()].insert(method);
  std::vector<std::string> queue = {"/redfish/v1/"};
  std::set<std::string> seen;
  std::string skipped;
  const Answer login = Login("admin", "adminpw");
  ASSERT_EQ(login.status, 201) << login.body << Log();
  const std::string session = Json::Parse(login.body).at("@odata.id").as_string();
  // The session's token, not a password check per request: the walk asks
  // for every resource, and a loaded machine makes each PAM check slow.
  KeptConnection admin(port_, {"X-Auth-Token: " + login.headers.Get("X-Auth-Token"), "X-Forwarded-Proto: https"});
  while (!queue.empty()) {
    const std::string uri = queue.back();
    queue.pop_back();
    if (!seen.insert(uri).second) continue;
    // A slow service (a sanitizer build under load) may fail an answer
    // now and then: asked again, it is what the walk judges.
    Answer a = admin.Get(uri);
    for (int again = 0; again < 3 && (a.status == 0 || a.status >= 500); ++again) a = admin.Get(uri);
    if (a.status != 200) {
      skipped += uri + " " + std::to_string(a.status) + "\n";
      continue;
    }
    const Json body = Json::Parse(a.body);
    if (uri != "/redfish/v1/") {
      const std::string type = body.at("@odata.type").as_string();
      const std::string entity = type.substr(type.rfind('.') + 1);
      for (const char* m : {"GET", "PATCH", "POST", "DELETE"})
        EXPECT_TRUE(mapped[entity].count(m)) << entity << " " << m << " (" << uri << ")";
    }
    std::vector<const Json*> stack = {&body};
    while (!stack.empty()) {
      const Json* j = stack.back();
      stack.pop_back();
      if (j->is_object()) {
        for (const auto& [key, value] : j->members()) {
          if (key == "@odata.id" && value.is_string() && value.as_string().find('#') == std::string::npos)
            queue.push_back(value.as_string());
          stack.push_back(&value);
        }
      } else if (j->is_array()) {
        for (const Json& e : j->elements()) stack.push_back(&e);
      }
    }
  }
  EXPECT_GT(seen.size(), 30u);
  EXPECT_TRUE(seen.count(session)) << session << "\nnot answered 200:\n" << skipped;
}

// Firmware uploads and StartUpdate need ConfigureManager: refused before a
// byte of the image is read.
TEST_F(SessionMode, FirmwareUpdatesNeedConfigureManager) {
  const std::string upload = "/redfish/v1/UpdateService/multipart-update";
  const std::string start = "/redfish/v1/UpdateService/Actions/UpdateService.StartUpdate";
  const std::vector<std::string> form = {"-H", "Expect:", "-F", "UpdateParameters={};type=application/json", "-F",
                                         "UpdateFile=x;type=application/octet-stream"};
  EXPECT_EQ(Https(upload, form).status, 401);
  EXPECT_EQ(Https(start, JsonBody("POST", "{}")).status, 401);
  for (const char* user : {"guest", "user"}) {
    std::vector<std::string> args = Basic(user, std::string(user) + "pw");
    args.insert(args.end(), form.begin(), form.end());
    EXPECT_EQ(Https(upload, args).status, 403) << user;
    args = Basic(user, std::string(user) + "pw");
    const std::vector<std::string> body = JsonBody("POST", "{}");
    args.insert(args.end(), body.begin(), body.end());
    EXPECT_EQ(Https(start, args).status, 403) << user;
  }
  std::vector<std::string> args = Basic("admin", "adminpw");
  const std::vector<std::string> body = JsonBody("POST", "{}");
  args.insert(args.end(), body.begin(), body.end());
  EXPECT_EQ(Https(start, args).status, 204);
  EXPECT_EQ(Https("/redfish/v1/UpdateService", Basic("guest", "guestpw")).status, 200);
}

}  // namespace
}  // namespace redfishtest
