// The request service of the redfish program: it owns the HTTP listener,
// serves every request (context, authentication, URL resolution, the
// controller's stages, the error answer), keeps the registry of top-level
// services and resolves Redfish URIs to objects.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "redfish/http_listener.h"
#include "redfish/redfish_object.h"

// The lock over the resource tree: shared for reads, exclusive for
// changes. A change that waits keeps readers that come after it waiting
// too (they pass its gate first), so that a steady stream of reads never
// starves a change; while no change waits, readers go straight to the
// tree and never meet each other on the gate. Not recursive, in either
// mode.
class TreeMutex {
 public:
  // On an I/O thread (HttpListener::OnIoThread) only at once, or
  // HttpListener::WouldWait.
  void lock() {
    if (HttpListener::OnIoThread()) {
      if (!try_lock()) throw HttpListener::WouldWait();
      return;
    }
    std::lock_guard<std::mutex> gate(gate_);
    waiting_.fetch_add(1);
    tree_.lock();
    waiting_.fetch_sub(1);
  }
  bool try_lock() {
    std::unique_lock<std::mutex> gate(gate_, std::try_to_lock);
    return gate.owns_lock() && tree_.try_lock();
  }
  void unlock() { tree_.unlock(); }
  void lock_shared() {
    if (HttpListener::OnIoThread()) {
      if (!try_lock_shared()) throw HttpListener::WouldWait();
      return;
    }
    if (waiting_.load() != 0) {
      std::lock_guard<std::mutex> gate(gate_);
    }
    tree_.lock_shared();
  }
  bool try_lock_shared() {
    if (waiting_.load() != 0) {
      std::unique_lock<std::mutex> gate(gate_, std::try_to_lock);
      if (!gate.owns_lock()) return false;
    }
    return tree_.try_lock_shared();
  }
  void unlock_shared() { tree_.unlock_shared(); }

 private:
  std::mutex gate_;  // held by a change while it waits for the tree
  std::atomic<int> waiting_{0};  // changes that hold the gate and wait
  std::shared_mutex tree_;
};

// Lets go of the tree lock that this thread holds exclusively, for the
// life of the object (a change that waits for something slow, so that the
// others are served meanwhile).
class RequestMutexRelease {
 public:
  explicit RequestMutexRelease(TreeMutex& mutex) : mutex_(mutex) { mutex_.unlock(); }
  ~RequestMutexRelease() { mutex_.lock(); }
  RequestMutexRelease(const RequestMutexRelease&) = delete;
  RequestMutexRelease& operator=(const RequestMutexRelease&) = delete;

 private:
  TreeMutex& mutex_;
};

// The authentication stage: fills the context's account and session, or
// refuses (401, 403).
class AuthenticationService {
 public:
  virtual ~AuthenticationService() = default;
  virtual void Authenticate(const HttpContextPtr& context) = 0;
};

// The authorization stage: checks the caller's privileges for the request.
class AuthorizationService {
 public:
  virtual ~AuthorizationService() = default;
  virtual void Authorize(const HttpContextPtr& context) = 0;
  // The check before the body is read: refuses (as Authorize does) a
  // request that no body could make allowed; lets every other one on.
  virtual void AuthorizeBeforeBody(const HttpContextPtr&) {}
};

// The password check of Basic authentication.
class UserAuthenticator {
 public:
  virtual ~UserAuthenticator() = default;
  virtual bool Authenticate(const std::string& user, const std::string& password) = 0;
};

// The refused credentials whose answers wait for their delay (each holds
// its connection meanwhile), per client address and in all.
class PendingRefusals {
 public:
  PendingRefusals(size_t perClient, size_t total) : perClient_(perClient), total_(total) {}
  // Whether `client` may have one more credential checked.
  bool HasRoom(const std::string& client);
  // A refusal of `client` answered at `until`.
  void Add(const std::string& client, std::chrono::steady_clock::time_point until);

 private:
  void Prune(std::chrono::steady_clock::time_point now);

  size_t perClient_;
  size_t total_;
  std::mutex mutex_;
  std::multimap<std::chrono::steady_clock::time_point, std::string> byEnd_;
  std::unordered_map<std::string, size_t> byClient_;
};

class RedfishService {
 public:
  // Password checks run on a pool of their own (HttpListener::SlowStages)
  // of this many threads, at most kPasswordChecksWaiting of them queued,
  // kPasswordChecksPerClient of one client queued or running, each to
  // start within kPasswordCheckStart of its request's arrival.
  static constexpr size_t kPasswordCheckThreads = 4;
  static constexpr size_t kPasswordChecksWaiting = 32;
  static constexpr size_t kPasswordChecksPerClient = 4;
  static constexpr std::chrono::seconds kPasswordCheckStart{10};
  // Refused credentials waiting for their delay: a request with
  // credentials beyond these is answered 503 at once, unchecked.
  static constexpr size_t kPendingRefusalsPerClient = 8;
  static constexpr size_t kPendingRefusals = 128;

  // `listenerAddress`: "http://127.0.0.1:" + port + "/redfish"; the listener
  // stays closed until Start.
  RedfishService(std::string listenerAddress, std::string schemaFile);
  ~RedfishService();
  RedfishService(const RedfishService&) = delete;
  RedfishService& operator=(const RedfishService&) = delete;

  // Opens the listener; false (logged) when it cannot.
  bool Start();
  void Stop();

  // Serves one request completely, its body at hand (`body` or its
  // reader); never throws. The listener runs the same stages in two parts
  // (Admit, then the continuation it returns).
  void handle_request(const HttpRequest& request, HttpResponse& response);
  // The stages that need no body: the checks of the head, authentication,
  // URL resolution and, for a request with a body, its declared length and
  // the caller's rights, so that a refused request is answered before a
  // byte of its body is read. Returns the stages that follow once the body
  // is in (the plan says how much of it), or nothing when `response` is
  // the answer. Never throws.
  HttpListener::Continuation Admit(const HttpRequest& request, HttpResponse& response, HttpBodyPlan& plan);

  // The registry of top-level services, keyed by class. A second object of
  // a class already registered is not stored.
  template <class T>
  void AddService(std::shared_ptr<T> service) {
    AddServiceAs(typeid(T), std::move(service));
  }
  template <class T>
  std::shared_ptr<T> GetService() const {
    return std::static_pointer_cast<T>(GetServiceAs(typeid(T)));
  }
  // The services in registry order (the order of registration).
  std::vector<std::shared_ptr<RedfishResource>> Services() const;
  // The first registered service whose Id is `id`, or empty.
  std::shared_ptr<RedfishResource> FindServiceById(const std::string& id) const;
  // The object of a Redfish URI ("/redfish/v1/Chassis/1"), or empty. Takes
  // no lock of its own.
  std::shared_ptr<RedfishObject> FindObject(const std::string& uri) const;

  // The lock over the resource tree: URL resolution and reads (GET, HEAD)
  // hold it shared, so that they never wait for each other; changes (PATCH,
  // POST, DELETE) and the backend's changes of the tree hold it exclusive.
  TreeMutex& RequestMutex() { return requestMutex_; }

  const std::string& GetSchemaFile() const { return schemaFile_; }
  const std::string& GetListenerUri() const { return listener_.Uri(); }

  // The settings below are made before Start: the listener's threads read
  // them without a lock.
  //
  // Session mode: every request must pass the authentication service; while
  // none is set, requests are refused (401).
  void SetSessionMode(bool on) { sessionMode_ = on; }
  // The HTTPS front's address (HttpListener::SetFrontAddress); by default
  // the loopback address it proxies from on the board.
  void SetFrontAddress(std::string address) { frontAddress_ = std::move(address); }
  bool GetSessionMode() const { return sessionMode_; }
  void SetAuthentication(std::shared_ptr<AuthenticationService> s) { authentication_ = std::move(s); }
  void SetAuthorization(std::shared_ptr<AuthorizationService> s) { authorization_ = std::move(s); }
  void SetUserAuthenticator(std::shared_ptr<UserAuthenticator> a) { userAuthenticator_ = std::move(a); }
  const std::shared_ptr<UserAuthenticator>& GetUserAuthenticator() const { return userAuthenticator_; }

  // Origins (as a browser sends them in "Origin") that may call the service
  // from another site: they get the cross-origin headers, and their POST,
  // PATCH and DELETE requests are served.
  void SetCorsAllowedOrigins(std::vector<std::string> origins) { corsOrigins_ = std::move(origins); }
  bool IsCorsAllowed(const std::string& origin) const;

  // The host that the redirect of a plain-HTTP request to HTTPS names (the
  // device's configured address or name), asked under the request mutex;
  // the request's own "Host" is never echoed. Without it, or when it gives
  // nothing, the listener's address. What it gives is kept for `keep`:
  // the redirects in that time do not ask again.
  void SetRedirectHost(std::function<std::string()> host,
                       std::chrono::steady_clock::duration keep = std::chrono::steady_clock::duration::zero()) {
    redirectHost_ = std::move(host);
    redirectKeep_ = keep;
    redirectAsked_.reset();
  }

 private:
  void AddServiceAs(std::type_index type, std::shared_ptr<RedfishResource> service);
  std::shared_ptr<RedfishResource> GetServiceAs(std::type_index type) const;

  void CheckOrigin(const HttpContextPtr& context);
  void Authenticate(const HttpContextPtr& context);
  void FindController(const HttpContextPtr& context);
  HttpBodyPlan PlanBody(const HttpContextPtr& context);
  void Authorize(const HttpContextPtr& context);
  // The stages after the body is in.
  void Serve(const HttpContextPtr& context);
  // Runs `stages`; a refusal becomes the context's answer. False when one
  // refused.
  bool Guarded(const HttpContextPtr& context, const std::function<void()>& stages);
  // The common headers, the delay of a refused credential; the answer
  // moves into `response`.
  void Finish(const HttpContextPtr& context, HttpResponse& response);
  std::string RedirectHost();
  // Whether the head carries Basic credentials for the password check.
  bool CarriesPassword(const HttpRequest& head) const;
  // Whether the request is a login (POST to the sessions), which checks
  // the password in its body.
  static bool IsLogin(const HttpContextPtr& context);
  // Throws the refusal of a password check that is not to run: 503 when
  // the client waits for too many refusals or the pool had no room, a
  // refused credential when it could not start in time.
  void CheckPasswordCheckRoom(const HttpContextPtr& context);

  mutable std::mutex registryMutex_;
  std::vector<std::pair<std::type_index, std::shared_ptr<RedfishResource>>> registry_;
  std::string schemaFile_;
  std::shared_ptr<UserAuthenticator> userAuthenticator_;
  std::shared_ptr<AuthenticationService> authentication_;
  std::shared_ptr<AuthorizationService> authorization_;
  bool sessionMode_ = false;
  std::string frontAddress_ = "127.0.0.1";
  PendingRefusals refusals_{kPendingRefusalsPerClient, kPendingRefusals};
  HttpBoundLog refusalsLog_{"credentials answered 503 unchecked at the bound of refusals waiting (" +
                            std::to_string(kPendingRefusalsPerClient) + " per client, " +
                            std::to_string(kPendingRefusals) + " in all)"};
  HttpBoundLog checksFullLog_{"credentials answered 503 unchecked: the password checks' pool was full"};
  HttpBoundLog checksLateLog_{"credentials refused unchecked: their check could not start within " +
                              std::to_string(kPasswordCheckStart.count()) + " s"};
  std::vector<std::string> corsOrigins_;
  std::function<std::string()> redirectHost_;
  std::chrono::steady_clock::duration redirectKeep_{};
  std::mutex redirectMutex_;  // guards the two below
  std::string redirectFound_;
  std::optional<std::chrono::steady_clock::time_point> redirectAsked_;
  HttpListener listener_;
  TreeMutex requestMutex_;
};
