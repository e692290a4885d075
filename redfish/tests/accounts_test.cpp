// Accounts, roles, sessions and the password checks in this process: the
// privilege decision over a registry of its own, the registry's loading,
// session tokens, bounds and expiry on an injected clock, the PAM
// conversation and pam_matrix under a temporary root, the role mapping, and
// the MD5 digests.
#include <security/pam_appl.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "common/eal_log.h"
#include "common/testsupport/test_env.h"
#include "redfish/account_service.h"
#include "redfish/backend/ambc_account_service_provider.h"
#include "redfish/http_context.h"
#include "redfish/md5.h"
#include "redfish/pam_authenticator.h"
#include "redfish/redfish_authentication.h"
#include "redfish/redfish_authorization.h"
#include "redfish/session_service.h"
#include "redfish/tests/pam_stack.h"

namespace {

// A resource of any type and URI.
class Thing : public RedfishResourceImpl<true, true, false> {
 public:
  // Id is set from the member uri_, because the parameter uri has already been moved from when the
  // constructor body runs.
  Thing(std::string type, std::string uri) : type_(std::move(type)), uri_(std::move(uri)) { Id = uri_; }
  std::string GetOdataType() const override { return type_; }
  std::string GetOdataId() const override { return uri_; }

 private:
  std::string type_, uri_;
};

// Accepts exactly one password per user.
class FixedPasswords : public UserAuthenticator {
 public:
  bool Authenticate(const std::string& user, const std::string& password) override {
    // Counted before the comparison, so a failed check counts too. BasicCredentialsAndTokens
    // compares two readings to show that no check took place.
    ++checks;
    return (user == "alice" && password == "pw-a") || (user == "bob" && password == "pw-b");
  }
  std::atomic<int> checks{0};
};

// A service (never started) with its own account and session services:
// alice is an administrator, bob a read-only user, carol has no role.
class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.AddService(accounts_);
    service_.AddService(sessions_);
    service_.SetUserAuthenticator(passwords_);
    // 31 is 1+2+4+8+16, the five privilege bits together; PrivilegesToJson(31) names them.
    admin_->SetPrivileges(31);
    reader_->SetPrivileges(kPrivilegeLogin | kPrivilegeConfigureSelf);
    accounts_->GetRoles()->SetRoles({admin_, reader_});
    // The pairs must have one common type for the braced list, which is why carol gets an
    // explicitly typed empty shared_ptr instead of nullptr. The test on role below then leaves her
    // account without one, though enabled like the others.
    for (const auto& [name, role] : {std::pair{"alice", admin_}, std::pair{"bob", reader_}, std::pair{"carol", std::shared_ptr<Role>()}}) {
      auto account = std::make_shared<ManagerAccount>(name);
      account->SetEnabled(true);
      if (role) account->SetRole(role);
      accounts_->GetAccounts()->AddMember(account);
    }
  }

  std::shared_ptr<ManagerAccount> Account(const std::string& name) { return accounts_->GetAccounts()->FindMember(name); }

  // Builds a request as it looks after routing: chain runs from the outermost resource to the
  // target, so {box, widget} asks for the widget below the box. A null account stands for a
  // request without valid credentials, and an empty chain for one that names no resource.
  HttpContextPtr Context(const std::string& method, std::vector<std::shared_ptr<RedfishResource>> chain,
                         std::shared_ptr<ManagerAccount> account = nullptr, Json body = Json()) {
    auto context = std::make_shared<HttpContext>();
    context->service = &service_;
    context->request.method = method;
    context->resources = std::move(chain);
    context->account = std::move(account);
    context->body = std::move(body);
    // HTTPS is the default here, since Authorize answers plain HTTP with 404 or 301 whatever the
    // privileges say. Tests of those answers clear the flag themselves.
    context->secure = true;
    return context;
  }
  // Leaves account and session unset, so whatever a test finds there afterwards was put there by
  // RedfishAuthentication.
  HttpContextPtr Request(const std::vector<std::pair<std::string, std::string>>& headers) {
    auto context = Context("GET", {});
    for (const auto& [name, value] : headers) context->request.headers.Set(name, value);
    return context;
  }
  // Calls CreateSession with the service's request mutex held. The result is null for a wrong
  // password or an unknown user, while a reached session bound leaves as Http::TryLater; the guard
  // releases the mutex in either case.
  std::shared_ptr<Session> Login(const std::string& user, const std::string& password) {
    std::lock_guard<TreeMutex> lock(service_.RequestMutex());
    return sessions_->GetSessions()->CreateSession(Context("POST", {}), user, password);
  }

  // Declared first, so it is constructed before the shared pointers below and destroyed after
  // them.
  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<AccountService> accounts_ = std::make_shared<AccountService>();
  std::shared_ptr<SessionService> sessions_ = std::make_shared<SessionService>();
  std::shared_ptr<FixedPasswords> passwords_ = std::make_shared<FixedPasswords>();
  std::shared_ptr<Role> admin_ = std::make_shared<Role>("Admin");
  std::shared_ptr<Role> reader_ = std::make_shared<Role>("Reader");
};

// The entries of an operation's list are alternatives, one of which is enough. Widget appears
// twice on purpose: the second mapping adds ConfigureSelf as a further PATCH alternative to
// ConfigureComponents from the first. DELETE with an empty list and POST with an empty Privilege
// array are two spellings of "open", whereas PUT is left out and therefore refused.
const char* kRegistry = R"({"Mappings": [
  {"Entity": "Widget", "OperationMap": {"GET": [{"Privilege": ["Login"]}], "PATCH": [{"Privilege": ["ConfigureComponents"]}],
   "DELETE": [], "POST": [{"Privilege": []}]},
   "PropertyOverrides": [{"Targets": ["Secret"], "OperationMap": {"PATCH": [{"Privilege": ["ConfigureManager"]}]}},
                         {"Targets": ["Label"], "OperationMap": {"PATCH": [{"Privilege": ["Login"]}]}}],
   "SubordinateOverrides": [{"Targets": ["Box"], "OperationMap": {"GET": [{"Privilege": ["ConfigureUsers"]}]}}],
   "ResourceUriOverrides": [{"Targets": ["/w/open"], "OperationMap": {"GET": [{"Privilege": ["NoAuth"]}]}}]},
  {"Entity": "Widget", "OperationMap": {"PATCH": [{"Privilege": ["ConfigureSelf"]}]}},
  {"Entity": "ManagerAccount", "OperationMap": {"GET": [{"Privilege": ["ConfigureUsers"]}, {"Privilege": ["ConfigureSelf"]}],
   "PATCH": [{"Privilege": ["ConfigureUsers"]}, {"Privilege": ["ConfigureSelf"]}]}},
  {"Entity": "Session", "OperationMap": {"DELETE": [{"Privilege": ["ConfigureManager"]}, {"Privilege": ["ConfigureSelf"]}]}}
]})";

TEST_F(Accounts, PrivilegeDecisionFollowsTheRegistry) {
  const RedfishAuthorization registry(Json::Parse(kRegistry));
  auto widget = std::make_shared<Thing>("Widget.v1_0_0.Widget", "/w/1");
  auto open = std::make_shared<Thing>("Widget.v1_0_0.Widget", "/w/open");
  auto box = std::make_shared<Thing>("Box.v1_0_0.Box", "/b");
  auto other = std::make_shared<Thing>("Other.v1_0_0.Other", "/o");
  auto alice = Account("alice"), bob = Account("bob"), carol = Account("carol");
  // Made directly and not through the collection, because the decision needs only a session whose
  // account is bob.
  auto bobSession = std::make_shared<Session>("7", "T", bob, Session::Clock::now());
  // Property overrides are chosen by the names in the request body, so these bodies bring in the
  // Secret and the Label override of Widget.
  const Json secret = Json::Parse(R"({"Secret":1})"), label = Json::Parse(R"({"Label":1})");
  struct Case {
    const char* what;
    HttpContextPtr context;
    bool allowed;
  };
  // Some rows rest on more than one rule. Alice's PATCH passes through ConfigureComponents of the
  // first Widget mapping, since ConfigureSelf does not count on a widget; the second mapping thus
  // has not replaced the first. Bob's Label PATCH meets the override's Login but not the
  // operation's ConfigureComponents, and both must hold. Below a Box, GET on a widget needs
  // ConfigureUsers in place of Login, which stops bob but not alice. NoAuth is held only without a
  // role, so bob is refused on /w/open where an anonymous request passes.
  const Case cases[] = {
      {"GET needs Login", Context("GET", {widget}, bob), true},
      {"HEAD reads as GET", Context("HEAD", {widget}, bob), true},
      {"no account holds only NoAuth", Context("GET", {widget}), false},
      {"an account without a role holds only NoAuth", Context("GET", {widget}, carol), false},
      {"NoAuth alternative is met without an account", Context("GET", {open}), true},
      {"NoAuth alternative is not met with a role", Context("GET", {open}, bob), false},
      {"merged mappings: a second alternative", Context("PATCH", {widget}, alice), true},
      {"ConfigureSelf counts only on the own account", Context("PATCH", {widget}, bob), false},
      {"an empty list is open to all", Context("DELETE", {widget}), true},
      {"an empty alternative is open to all", Context("POST", {widget}), true},
      {"absent method is refused", Context("PUT", {widget}, alice), false},
      {"subordinate override below its parent", Context("GET", {box, widget}, bob), false},
      {"subordinate override met", Context("GET", {box, widget}, alice), true},
      {"property override narrows", Context("PATCH", {widget}, Account("alice"), secret), true},
      {"property override fails the request", Context("PATCH", {widget}, bob, secret), false},
      {"property override cannot widen", Context("PATCH", {widget}, bob, label), false},
      {"unknown entity: GET needs Login", Context("GET", {other}, bob), true},
      {"unknown entity: writes need ConfigureComponents", Context("PATCH", {other}, bob), false},
      {"unknown entity: HEAD reads as GET", Context("HEAD", {other}, bob), true},
      {"own account through ConfigureSelf", Context("GET", {bob}, bob), true},
      {"another account", Context("GET", {alice}, bob), false},
      {"user manager reads any account", Context("GET", {bob}, alice), true},
      {"own session through ConfigureSelf", Context("DELETE", {bobSession}, bob), true},
      {"another's session", Context("DELETE", {bobSession}, carol), false},
  };
  for (const Case& c : cases) EXPECT_EQ(registry.CheckPrivileges(c.context), c.allowed) << c.what;

  // The answers: over HTTPS 401 without and 403 with an account; over
  // HTTP 404 for a refusal and 301 for a request that may go on.
  auto refusedAnonymous = Context("GET", {widget});
  EXPECT_THROW(const_cast<RedfishAuthorization&>(registry).Authorize(refusedAnonymous), Http::Unauthorized);
  auto refused = Context("PATCH", {widget}, bob);
  EXPECT_THROW(const_cast<RedfishAuthorization&>(registry).Authorize(refused), Http::Forbidden);
  // The same refused request again, now over HTTP: it must look like a missing resource, not like
  // a forbidden one.
  refused->secure = false;
  EXPECT_THROW(const_cast<RedfishAuthorization&>(registry).Authorize(refused), Http::NotFound);
  auto allowed = Context("GET", {widget}, bob);
  allowed->secure = false;
  EXPECT_THROW(const_cast<RedfishAuthorization&>(registry).Authorize(allowed), Http::MovedPermanently);
  // With no resource in the chain there is nothing to check privileges against, so even a request
  // without an account goes on.
  auto root = Context("GET", {});
  EXPECT_NO_THROW(const_cast<RedfishAuthorization&>(registry).Authorize(root));
  // Property overrides need a JSON object to look names up in. For an array the check throws
  // instead of returning false, so callers must expect an exception besides the two answers.
  EXPECT_THROW(registry.CheckPrivileges(Context("PATCH", {widget}, alice, Json::Parse("[1]"))), JsonError);
}

// Loading is all or nothing: one fault anywhere gives a null registry, never one that lacks the
// faulty entry and decides by the remainder.
TEST(PrivilegeRegistry, ABadFileOrAnUnknownPrivilegeLoadsNothing) {
  amb::testsupport::TempRoot root("amb_registry");
  // Each text has a single fault: "Logon" for "Login", an object where GET needs an array of
  // alternatives, a missing OperationMap, and a text that breaks off.
  const std::pair<const char*, const char*> bad[] = {
      {"misspelt privilege", R"({"Mappings":[{"Entity":"A","OperationMap":{"GET":[{"Privilege":["Logon"]}]}}]})"},
      {"wrong type", R"({"Mappings":[{"Entity":"A","OperationMap":{"GET":{"Privilege":["Login"]}}}]})"},
      {"no OperationMap", R"({"Mappings":[{"Entity":"A"}]})"},
      {"not JSON", R"({"Mappings":[)"},
  };
  for (const auto& [what, text] : bad) {
    root.Write("/etc/r.json", text);
    EXPECT_EQ(RedfishAuthorization::Load(root("/etc/r.json")), nullptr) << what;
  }
  EXPECT_EQ(RedfishAuthorization::Load(root("/etc/none.json")), nullptr);
  // An empty list must survive loading as an entry of its own. It means open to all, while an
  // absent method is refused, so dropping it would turn one into the other; at("GET") throws if
  // the key is gone.
  root.Write("/etc/r.json", R"({"Mappings":[{"Entity":"A","OperationMap":{"GET":[]}}]})");
  auto registry = RedfishAuthorization::Load(root("/etc/r.json"));
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->Entities().at("A").operations.at("GET").empty());
  // The shipped registry loads.
  EXPECT_NE(RedfishAuthorization::Load(std::string(AMB_SOURCE_DIR) + "/redfish/redfish_privileges.json"), nullptr);
  // The names come in a fixed order, and no privileges give an empty array, not null.
  EXPECT_EQ(PrivilegesToJson(31).Serialize(),
            R"(["Login","ConfigureManager","ConfigureUsers","ConfigureSelf","ConfigureComponents"])");
  EXPECT_EQ(PrivilegesToJson(0).Serialize(), "[]");
}

// Authenticate reports through the context, not by throwing: account and session are filled in on
// success, and credentialsRefused tells failed credentials from absent or malformed ones.
TEST_F(Accounts, BasicCredentialsAndTokens) {
  RedfishAuthentication authentication;
  struct Case {
    const char* what;
    std::string value;
    const char* account;  // "" none
  };
  const Case cases[] = {
      {"compact", "Basic YWxpY2U6cHctYQ==", "alice"},
      {"blanks anywhere", "  Basic   YWxp Y2U6cHctYQ== ", "alice"},
      {"wrong password", "Basic YWxpY2U6eA==", ""},
      {"other scheme", "Bearer YWxpY2U6cHctYQ==", ""},
      {"not Base64", "Basic YW%%Y2U6", ""},
      {"bad length", "Basic YWxpY2U6cHctYQ=", ""},
  };
  for (const Case& c : cases) {
    auto context = Request({{"Authorization", c.value}});
    EXPECT_NO_THROW(authentication.Authenticate(context)) << c.what;
    EXPECT_EQ(context->account ? context->account->GetId() : "", c.account) << c.what;
    // Works out the expected flag from the row. Only "wrong password" gives true: it has no
    // account, uses the Basic scheme and is readable Base64. The two malformed rows are excluded
    // by name, the Bearer row by its scheme. The names are wrapped in std::string to compare text,
    // not pointers.
    EXPECT_EQ(context->credentialsRefused, std::string(c.account).empty() && c.value.find("Basic") != std::string::npos &&
                                                std::string(c.what) != "not Base64" && std::string(c.what) != "bad length")
        << c.what;
  }
  // Disabled accounts are refused before the password is tried.
  Account("bob")->SetEnabled(false);
  // An unchanged count afterwards proves that the authenticator was not called; the refusal alone
  // would not tell a skipped check from a failed one.
  const int before = passwords_->checks;
  auto disabled = Request({{"Authorization", "Basic Ym9iOnB3LWI="}});
  authentication.Authenticate(disabled);
  EXPECT_EQ(disabled->account, nullptr);
  EXPECT_TRUE(disabled->credentialsRefused);
  EXPECT_EQ(passwords_->checks, before);
  Account("bob")->SetEnabled(true);

  std::shared_ptr<Session> bob = Login("bob", "pw-b");
  ASSERT_NE(bob, nullptr);
  // A valid token wins over Basic credentials; an unknown one leaves them.
  auto both = Request({{"Authorization", "Basic YWxpY2U6cHctYQ=="}, {"X-Auth-Token", bob->GetToken()}});
  authentication.Authenticate(both);
  EXPECT_EQ(both->account, Account("bob"));
  EXPECT_EQ(both->session, bob);
  auto unknown = Request({{"Authorization", "Basic YWxpY2U6cHctYQ=="}, {"X-Auth-Token", std::string(32, '0')}});
  authentication.Authenticate(unknown);
  EXPECT_EQ(unknown->account, Account("alice"));
  // An account that is disabled, or no longer listed, ends its sessions.
  Account("bob")->SetEnabled(false);
  // Presenting the token is what closes the session here: authentication finds its account
  // disabled, gives no account and closes it.
  auto afterDisable = Request({{"X-Auth-Token", bob->GetToken()}});
  authentication.Authenticate(afterDisable);
  EXPECT_EQ(afterDisable->account, nullptr);
  EXPECT_TRUE(bob->IsClosed());
  Account("bob")->SetEnabled(true);
  // The earlier session is closed by now, so the next case needs a fresh one.
  std::shared_ptr<Session> again = Login("bob", "pw-b");
  // The new list holds a different object under the name bob. The session still belongs to the old
  // object, and an equal name must not carry its token over to the new one.
  accounts_->GetAccounts()->SetAccounts({Account("alice"), std::make_shared<ManagerAccount>("bob")});
  auto replaced = Request({{"X-Auth-Token", again->GetToken()}});
  authentication.Authenticate(replaced);
  EXPECT_EQ(replaced->session, nullptr);
}

// A password check that takes long holds up no other request.
TEST_F(Accounts, SlowPasswordChecksStallNoOtherRequest) {
  // Blocks inside the password check until the test sets released. There is no time limit, so the
  // test must release it on every path before it joins the thread.
  class Slow : public UserAuthenticator {
   public:
    bool Authenticate(const std::string&, const std::string&) override {
      std::unique_lock<std::mutex> lock(mutex);
      entered = true;
      changed.notify_all();
      // The wait gives up the mutex, which lets the test read entered and set released. The
      // predicate covers spurious wake-ups and a release that comes before the wait starts.
      changed.wait(lock, [&] { return released; });
      return false;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
  };
  // This login has to come before Slow is installed; CreateSession checks the password as well and
  // would block here with the request mutex held.
  std::shared_ptr<Session> session = Login("alice", "pw-a");
  ASSERT_NE(session, nullptr);
  auto slow = std::make_shared<Slow>();
  service_.SetUserAuthenticator(slow);
  service_.SetAuthentication(std::make_shared<RedfishAuthentication>());
  auto request = [](std::vector<std::pair<std::string, std::string>> headers) {
    HttpRequest r;
    r.method = "GET";
    // handle_request is called directly, without a server parsing a request line, so uri and path
    // are both set by hand.
    r.uri = r.path = "/redfish/v1/AccountService";
    for (const auto& [name, value] : headers) r.headers.Set(name, value);
    return r;
  };
  // The credentials must name an enabled account, because a disabled one is refused before the
  // authenticator is reached and entered would never become true.
  std::thread basic([&] {
    HttpResponse response;
    service_.handle_request(request({{"Authorization", "Basic Ym9iOng="}}), response);
  });
  {
    // Waits until the password check is really under way. Without this the token request could
    // finish first, and the test would pass without the two ever overlapping.
    std::unique_lock<std::mutex> lock(slow->mutex);
    slow->changed.wait(lock, [&] { return slow->entered; });
  }
  HttpResponse response;
  // Runs on a thread of its own so that a stalled request can be timed. response is declared
  // before the future and therefore outlives the task that writes to it.
  std::future<void> token = std::async(std::launch::async, [&] {
    service_.handle_request(request({{"X-Auth-Token", session->GetToken()}}), response);
  });
  // The outcome is only stored at this point. A failing ASSERT would return while basic is still
  // joinable, which ends the process, so the check waits until both threads are finished.
  const bool answered = token.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  {
    std::lock_guard<std::mutex> lock(slow->mutex);
    slow->released = true;
  }
  slow->changed.notify_all();
  basic.join();
  // Waiting for the task also makes its writes to response visible before the status is read.
  token.wait();
  EXPECT_TRUE(answered) << "the token request waited for the password check";
  EXPECT_EQ(response.status, 200) << response.body;
}

TEST_F(Accounts, SessionsHaveRandomTokensBoundsAndExpiry) {
  std::shared_ptr<SessionCollection> sessions = sessions_->GetSessions();
  auto now = Session::Clock::now();
  sessions->SetClock([&] { return now; });
  std::set<std::string> tokens;
  std::shared_ptr<Session> first = Login("alice", "pw-a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetId(), "0");
  // Failed logins give null and use up no id: the next successful one in the loop below still gets
  // "1".
  EXPECT_EQ(Login("alice", "wrong"), nullptr);
  EXPECT_EQ(Login("nobody", "pw-a"), nullptr);
  for (size_t i = 1; i < SessionCollection::kMaxSessionsPerAccount; ++i) {
    std::shared_ptr<Session> s = Login("alice", "pw-a");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetId(), std::to_string(i));
    EXPECT_TRUE(std::regex_match(s->GetToken(), std::regex("[0-9A-F]{32}")));
    tokens.insert(s->GetToken());
    EXPECT_EQ(sessions->FindSessionByToken(s->GetToken()), s);
  }
  // A repeated token would collapse in the set. The count is one short of the bound because the
  // token of first was not inserted.
  EXPECT_EQ(tokens.size(), SessionCollection::kMaxSessionsPerAccount - 1);
  // A reached bound throws, unlike wrong credentials, which give null; the password here is
  // correct.
  EXPECT_THROW(Login("alice", "pw-a"), Http::TryLater);
  // Adds one account for each place still free, so that every one of them needs a single session
  // and the bound per account cannot interfere.
  for (size_t i = SessionCollection::kMaxSessionsPerAccount; i < SessionCollection::kMaxSessions; ++i) {
    // Other accounts may still log in, up to the bound of all sessions.
    accounts_->GetAccounts()->AddMember([&] {
      auto a = std::make_shared<ManagerAccount>("u" + std::to_string(i));
      a->SetEnabled(true);
      return a;
    }());
  }
  // FixedPasswords knows only alice and bob, so the new accounts need an authenticator that
  // accepts them.
  class Anyone : public UserAuthenticator {
   public:
    bool Authenticate(const std::string&, const std::string&) override { return true; }
  };
  service_.SetUserAuthenticator(std::make_shared<Anyone>());
  for (size_t i = SessionCollection::kMaxSessionsPerAccount; i < SessionCollection::kMaxSessions; ++i)
    ASSERT_NE(Login("u" + std::to_string(i), "x"), nullptr) << i;
  // Bob has no session yet, so it can only be the bound of all sessions that refuses him.
  EXPECT_THROW(Login("bob", "pw-b"), Http::TryLater);

  // Idle time counts on the steady clock from the last use.
  now += std::chrono::seconds(299);
  first->Touch(now);
  sessions->Sweep(now);
  EXPECT_EQ(sessions->Members().size(), SessionCollection::kMaxSessions);
  now += std::chrono::seconds(1);
  sessions->Sweep(now);
  EXPECT_EQ(sessions->Members().size(), 1u);
  EXPECT_EQ(sessions->Members().front(), first);
  // A closed session is removed by the next sweep however recently it was used.
  first->Close();
  sessions->Sweep(now);
  EXPECT_TRUE(sessions->Members().empty());
  // Ids are not reused.
  EXPECT_EQ(Login("bob", "pw-b")->GetId(), std::to_string(SessionCollection::kMaxSessions));
  // The collection has dropped this session, but the shared pointer keeps it readable. Password is
  // present in the body as null, so the resource never shows it.
  const Json body = first->Get(Context("GET", {first}));
  EXPECT_TRUE(body.at("Password").is_null());
  EXPECT_EQ(body.at("UserName").as_string(), "alice");
}

// Only open sessions count against the bounds: logouts and idle time-outs
// free their places at once, not at the sweeper's next pass; a refusal
// tells when the first place frees.
TEST_F(Accounts, ClosedSessionsFreeTheirPlacesAtOnce) {
  std::shared_ptr<SessionCollection> sessions = sessions_->GetSessions();
  // The sweeper thread reads the clock too, until the collection is gone.
  auto ticks = std::make_shared<std::atomic<Session::Clock::rep>>(Session::Clock::now().time_since_epoch().count());
  auto advance = [&](std::chrono::seconds by) {
    *ticks += std::chrono::duration_cast<Session::Clock::duration>(by).count();
  };
  sessions->SetClock([ticks] { return Session::Clock::time_point(Session::Clock::duration(ticks->load())); });
  // If closed sessions still counted, these logins would run into alice's bound.
  for (int i = 0; i < 20; ++i) {
    std::shared_ptr<Session> s = Login("alice", "pw-a");
    ASSERT_NE(s, nullptr) << i;
    s->Close();  // the logout
  }
  // Sweep is not called here, so it is the logins that clear closed sessions away. The last one
  // closed may remain, as no login followed it.
  EXPECT_LE(sessions->Members().size(), 1u);
  std::vector<std::shared_ptr<Session>> held;
  for (size_t i = 0; i < SessionCollection::kMaxSessionsPerAccount; ++i) held.push_back(Login("alice", "pw-a"));
  advance(std::chrono::seconds(100));
  // Gives the newest session a later last use than the others, so that the refusal must pick the
  // right one for its waiting time.
  held.back()->Touch(sessions->Now());
  // Written as try and catch because the exception's status and waiting time are checked too,
  // which EXPECT_THROW does not allow.
  try {
    Login("alice", "pw-a");
    ADD_FAILURE() << "a login over the bound";
  } catch (const Http::TryLater& e) {
    EXPECT_EQ(e.GetStatus(), 503);
    // The untouched sessions have been idle for 100 of 300 seconds, which leaves 200. Counting
    // from the touched one would give 300.
    EXPECT_EQ(e.GetRetryAfter(), 200);  // the oldest's idle time-out
  }
  // A session that timed out frees its place before the sweeper runs.
  advance(std::chrono::seconds(200));
  EXPECT_NE(Login("alice", "pw-a"), nullptr);
}

// A password changed through the service ends the account's other
// sessions; the session that changed it stays.
TEST_F(Accounts, APasswordChangeEndsTheAccountsOtherSessions) {
  // Reports success for each change without storing anything, so FixedPasswords goes on accepting
  // the old passwords and bob can log in again below.
  class Changer : public AccountServiceProvider {
   public:
    int GetLoginRestrictions(AccountService&) override { return 0; }
    int ChangePassword(const std::string&, const std::string&) override { return kChanged; }
  };
  // Puts the provider back in its destructor, so it is restored even when an ASSERT leaves the
  // test early. The object must exist before SetProvider is called, since its member records the
  // provider in place at that moment.
  struct ProviderSwap {
    std::shared_ptr<AccountServiceProvider> before = AccountService::Instance()->GetProvider();
    ~ProviderSwap() { AccountService::Instance()->SetProvider(before); }
  } swap;
  AccountService::Instance()->SetProvider(std::make_shared<Changer>());
  std::shared_ptr<Session> admin = Login("alice", "pw-a");
  std::shared_ptr<Session> bob1 = Login("bob", "pw-b");
  std::shared_ptr<Session> bob2 = Login("bob", "pw-b");
  ASSERT_TRUE(admin && bob1 && bob2);
  auto byAdmin = Context("PATCH", {Account("bob")}, Account("alice"), Json::Parse(R"({"Password":"n3w"})"));
  // The context's session marks who makes the change. Alice's belongs to another account and
  // stays, while both of bob's are closed.
  byAdmin->session = admin;
  EXPECT_NO_THROW(Account("bob")->Patch(byAdmin, byAdmin->body));
  EXPECT_TRUE(bob1->IsClosed());
  EXPECT_TRUE(bob2->IsClosed());
  EXPECT_FALSE(admin->IsClosed());
  std::shared_ptr<Session> again = Login("bob", "pw-b");
  auto bySelf = Context("PATCH", {Account("bob")}, Account("bob"), Json::Parse(R"({"Password":"n3w2"})"));
  // This time the session making the change belongs to the changed account itself, and it is the
  // one spared.
  bySelf->session = again;
  EXPECT_NO_THROW(Account("bob")->Patch(bySelf, bySelf->body));
  EXPECT_FALSE(again->IsClosed());
  EXPECT_FALSE(admin->IsClosed());
}

// Login is given for any mask, even 0. The bits 0x1, 0x4000 and 0x1000 add one privilege each, and
// 0x2 alone gives all five. A mask with every bit set still yields 31, nothing beyond the known
// privileges.
TEST(RoleMapping, ControllerPrivilegesGiveRedfishPrivileges) {
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, kPrivilegeLogin},
      {0x1, kPrivilegeLogin | kPrivilegeConfigureSelf},
      {0x4000, kPrivilegeLogin | kPrivilegeConfigureComponents},
      {0x1000, kPrivilegeLogin | kPrivilegeConfigureUsers},
      {0x2, 31},
      {0xFFFFFFFFFFFFFFFFull, 31},
  };
  for (const auto& [mask, privileges] : cases) EXPECT_EQ(RolePrivileges(mask), privileges) << mask;
  auto role = std::make_shared<Role>("R");
  role->SetPrivileges(1);
  // The ETag follows the value, not the call: setting 1 again keeps it, setting 3 changes it.
  const std::string tag = role->GetETag();
  role->SetPrivileges(1);
  EXPECT_EQ(role->GetETag(), tag);
  role->SetPrivileges(3);
  EXPECT_NE(role->GetETag(), tag);
}

TEST(RoleCollectionMembers, SetRolesKeepsObjectsAndOrder) {
  RoleCollection roles;
  auto a = std::make_shared<Role>("a"), b = std::make_shared<Role>("b"), c = std::make_shared<Role>("c");
  roles.SetRoles({a, b, c});
  const std::string tag = roles.GetETag();
  // The same roles in another order count as no change: the members keep their first order and the
  // ETag stays. The vectors compare shared pointers, so this also shows that the objects
  // themselves are kept.
  roles.SetRoles({c, b, a});
  EXPECT_EQ(roles.Members(), (std::vector<std::shared_ptr<Role>>{a, b, c}));
  EXPECT_EQ(roles.GetETag(), tag);
  roles.SetRoles({a, c});
  EXPECT_EQ(roles.Members(), (std::vector<std::shared_ptr<Role>>{a, c}));
  roles.SetRoles({});
  EXPECT_TRUE(roles.Members().empty());
}

// The conversation, called as PAM calls it.
struct Conversation {
  std::vector<pam_message> messages;
  pam_response* replies = nullptr;
  // PAM passes an array of pointers to messages, so one is built here. The password is handed over
  // by address as the application data and has to live only for the duration of the call.
  int Run(std::string password) {
    std::vector<const pam_message*> pointers;
    for (const pam_message& m : messages) pointers.push_back(&m);
    return PamConversationVP(static_cast<int>(messages.size()), pointers.data(), &replies, &password);
  }
  // Under PAM's contract the caller releases the reply array and each text in it with free, so the
  // conversation must allocate them with malloc or its kin. There is one reply per message, and
  // freeing a null resp does nothing.
  ~Conversation() {
    if (replies == nullptr) return;
    for (size_t i = 0; i < messages.size(); ++i) free(replies[i].resp);
    free(replies);
  }
};

TEST(PamCheck, ConversationAnswersEveryPromptWithThePassword) {
  Conversation twice{{{PAM_PROMPT_ECHO_OFF, "Password: "}, {PAM_PROMPT_ECHO_ON, "Again: "}}};
  ASSERT_EQ(twice.Run("s3cret"), PAM_SUCCESS);
  EXPECT_STREQ(twice.replies[0].resp, "s3cret");
  EXPECT_STREQ(twice.replies[1].resp, "s3cret");
  // Messages that ask nothing succeed with a null text, so the password is not given out in reply
  // to them.
  Conversation texts{{{PAM_TEXT_INFO, "hello"}, {PAM_ERROR_MSG, "careful"}}};
  ASSERT_EQ(texts.Run("s3cret"), PAM_SUCCESS);
  EXPECT_EQ(texts.replies[0].resp, nullptr);
  EXPECT_EQ(texts.replies[1].resp, nullptr);
  Conversation none{};
  EXPECT_EQ(none.Run("x"), PAM_CONV_ERR);
  // 77 is no PAM message style. It comes after a valid prompt, so a reply may already have been
  // prepared; on failure none of it may reach the caller, and replies stays null.
  Conversation odd{{{PAM_PROMPT_ECHO_OFF, "Password: "}, {77, "?"}}};
  EXPECT_EQ(odd.Run("x"), PAM_CONV_ERR);
  EXPECT_EQ(odd.replies, nullptr);
}

TEST(PamCheck, PamMatrixUnderTheRootDecides) {
  if (redfishtest::PamMatrixModule().empty()) GTEST_SKIP() << "needs libpam-wrapper";
  amb::testsupport::TempRoot root("amb_pam");
  redfishtest::WritePamMatrixStack(root.path(), {{"alice", "pw-a"}, {"bob", ""}});
  PamAuthenticator pam;
  EXPECT_TRUE(pam.Authenticate("alice", "pw-a"));
  EXPECT_FALSE(pam.Authenticate("alice", "pw-b"));
  EXPECT_FALSE(pam.Authenticate("nosuch", "pw-a"));
  // The list gives bob an empty password, so the values match, and still an empty password must
  // not log anyone in.
  EXPECT_FALSE(pam.Authenticate("bob", ""));
  // The account stage refuses although the password is right.
  redfishtest::WritePamMatrixStack(root.path(), {{"alice", "pw-a"}}, "account requisite pam_deny.so\n");
  EXPECT_FALSE(pam.Authenticate("alice", "pw-a"));
  // A root without the service's stack: PAM's fallback "other", never the
  // machine's "webambc".
  std::filesystem::remove(root("/etc/pam.d/webambc"));
  EXPECT_FALSE(pam.Authenticate("alice", "pw-a"));
}

std::string Hex(const uint8_t digest[16]) {
  std::string text;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    // Two digits with a leading zero keep the text at 32 characters: a byte of 12 gives "0c", not
    // "c". The buffer holds the two digits and the terminator.
    snprintf(b, sizeof b, "%02x", digest[i]);
    text += b;
  }
  return text;
}

std::string Md5(const std::string& text) {
  uint8_t d[16];
  ComputeMd5(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), d);
  return Hex(d);
}

TEST(Md5Digest, RfcVectors) {
  // The reference inputs of RFC 1321, from the empty string to one of 80 characters, which is
  // longer than a 64-byte block.
  const std::pair<std::string, const char*> rfc1321[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : rfc1321) EXPECT_EQ(Md5(text), digest) << text;
  // In pieces as at once, across the padding's edges.
  for (size_t n : {55, 56, 63, 64, 65, 130}) {
    const std::string text(n, 'x');
    Md5Context c;
    Md5Init(&c);
    // Pieces of 7 do not divide 64, so for the longer texts one piece straddles the block
    // boundary: the tenth starts at 63. The last piece is cut to what is left, for 130 bytes 4
    // after 18 full ones.
    for (size_t i = 0; i < n; i += 7)
      Md5Update(&c, reinterpret_cast<const uint8_t*>(text.data() + i), static_cast<uint32_t>(std::min<size_t>(7, n - i)));
    uint8_t d[16];
    Md5Final(&c, d);
    EXPECT_EQ(Hex(d), Md5(text)) << n;
    Md5Final(&c, nullptr);  // no buffer: nothing written, no fault
  }
  struct Hmac {
    std::string key, text;
    const char* digest;
  };
  // The HMAC-MD5 cases of RFC 2202. The 80-byte keys exceed the 64-byte block and must be hashed
  // to 16 bytes before use, while the shorter ones are padded. The truncation case is compared
  // here with its full 16-byte digest.
  const Hmac rfc2202[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19",
       std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  for (const Hmac& h : rfc2202) {
    uint8_t d[16];
    HmacMd5(reinterpret_cast<const uint8_t*>(h.key.data()), static_cast<uint32_t>(h.key.size()),
            reinterpret_cast<const uint8_t*>(h.text.data()), static_cast<uint32_t>(h.text.size()), d);
    EXPECT_EQ(Hex(d), h.digest) << h.text;
  }
}

}  // namespace
