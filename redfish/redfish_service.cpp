/*
 * Turns an HTTP request into an answer in two parts: Admit works on the head alone, and the
 * continuation it returns runs once the body is in. Both parts share one HttpContext, which holds
 * the copied request, the resolved controller and the response. Their stages run inside Guarded,
 * where a thrown refusal becomes the error answer, and Finish completes it. A stage that would
 * block an I/O thread throws WouldWait, which passes through Guarded unanswered. The refusals_
 * table links separate requests: Finish fills it and CheckPasswordCheckRoom reads it before
 * another password is checked.
 */
#include "redfish/redfish_service.h"

#include <algorithm>
#include <optional>

#include "client/client_call.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "redfish/http_context.h"
#include "redfish/http_error.h"
#include "redfish/http_validate.h"
#include "redfish/log_redact.h"
#include "redfish/redfish_authentication.h"
#include "redfish/request_log.h"
#include "redfish/resource_controller.h"
#include "redfish/service_root.h"
#include "redfish/session_collection.h"
#include "redfish/simple_controller.h"

namespace {

// The comparison is case-sensitive, so "get" is not served and Admit answers it 501. The later
// stages compare against the same spellings.
bool IsServedMethod(const std::string& method) {
  for (const char* m : {"GET", "HEAD", "PATCH", "POST", "DELETE"})
    if (method == m) return true;
  return false;
}

// The segments of a path ("/v1//Chassis/" -> v1, Chassis), percent-decoded.
std::vector<std::string> PathSegments(std::string_view path) {
  std::vector<std::string> segments;
  // The path is split before it is decoded, so an encoded slash stays inside its segment:
  // "/v1/a%2Fb" gives "v1" and "a/b". Empty pieces from doubled or trailing slashes are dropped.
  for (std::string_view s : SplitHeaderList(path, '/'))
    if (!s.empty()) segments.push_back(PercentDecode(s));
  return segments;
}

// "GET HEAD DELETE" or "GET, HEAD, DELETE" -> "GET, HEAD, DELETE".
std::string AllowList(const std::string& words) {
  std::string list;
  // Splitting at commas and then at blanks takes both notations: "GET, HEAD" gives "GET" and "
  // HEAD", and the second splits again into an empty piece, skipped below, and "HEAD".
  for (std::string_view part : SplitHeaderList(words, ','))
    for (std::string_view w : SplitHeaderList(part, ' ')) {
      if (w.empty()) continue;
      if (!list.empty()) list += ", ";
      list += w;
    }
  return list;
}

void LogRequest(const HttpRequest& request) {
  // With tracing off this returns before the header loop, so an ordinary request does not pay for
  // it. With tracing on, the value of a secret header is replaced and only its name is logged.
  if (!eal_zone_enabled(EAL_ZONE_TRACE)) return;
  eal_log(EAL_ZONE_TRACE, "handle_request: %s\n", request.method.c_str());
  eal_log(EAL_ZONE_TRACE, "handle_request: %s\n", request.uri.c_str());
  eal_log(EAL_ZONE_TRACE, "handle_request: HTTP/%d.%d\n", request.versionMajor, request.versionMinor);
  for (const auto& [name, value] : request.headers.Fields())
    eal_log(EAL_ZONE_TRACE, "handle_request: %s = %s\n", name.c_str(), IsSecretHeader(name) ? kRedacted : value.c_str());
}

// The headers every answer carries.
void FinishResponse(HttpResponse& response) {
  response.headers.Set("OData-Version", "4.0");
  response.headers.Set("Cache-Control", "no-cache");
}

// On an I/O thread a stage never calls the controller: the call makes it
// wait (HttpListener::WouldWait) before it starts.
std::optional<amb::ClientCallGate> IoThreadGate() {
  // On other threads the result is empty and calls may block. The caller keeps the result in a
  // local for the whole stage. The gate is built in place, so it needs neither a copy nor a move.
  if (!HttpListener::OnIoThread()) return std::nullopt;
  return std::optional<amb::ClientCallGate>(std::in_place, [] { throw HttpListener::WouldWait(); });
}

}  // namespace

// Expired entries are pruned first, so only answers still held back count. With bounds of 8 and
// 128, a client with 7 waiting passes and one with 8 does not, and nobody passes once 128 wait in
// all. Nothing is reserved here: the entry is made by Add, after the check has failed.
bool PendingRefusals::HasRoom(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  Prune(std::chrono::steady_clock::now());
  const auto mine = byClient_.find(client);
  return byEnd_.size() < total_ && (mine == byClient_.end() || mine->second < perClient_);
}

void PendingRefusals::Add(const std::string& client, std::chrono::steady_clock::time_point until) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  Prune(now);
  // An answer that is already due holds no connection back, so it takes no place. This happens
  // when the check itself took longer than the delay.
  if (until <= now) return;
  byEnd_.emplace(until, client);
  ++byClient_[client];
}

// The caller holds mutex_. The entries are ordered by end time, so the loop stops at the first one
// still in the future. The rule kept here and in Add is that a client's count in byClient_ equals
// the number of its entries in byEnd_, so the find below cannot miss.
void PendingRefusals::Prune(std::chrono::steady_clock::time_point now) {
  while (!byEnd_.empty() && byEnd_.begin()->first <= now) {
    const auto mine = byClient_.find(byEnd_.begin()->second);
    // A count that reaches zero is erased, so the map does not grow with clients that have nothing
    // waiting. The byEnd_ entry goes last, because its string is the key of the look-up above.
    if (--mine->second == 0) byClient_.erase(mine);
    byEnd_.erase(byEnd_.begin());
  }
}

// The handler captures this, which is why the object can be neither copied nor moved. The listener
// calls Admit only after Start has opened it, when all members exist.
RedfishService::RedfishService(std::string listenerAddress, std::string schemaFile)
    : schemaFile_(std::move(schemaFile)),
      listener_(std::move(listenerAddress),
                [this](const HttpRequest& request, HttpResponse& response, HttpBodyPlan& plan) {
                  return Admit(request, response, plan);
                }) {}

// The listener is closed before any member is destroyed. Members go in reverse order of
// declaration, so requestMutex_ would otherwise disappear while the listener is still open.
RedfishService::~RedfishService() { Stop(); }

bool RedfishService::Start() {
  HttpListener::SlowStages checks;
  // Tells from the head whether Admit itself will check a password. A login's password comes with
  // the body, so its check is marked by plan.slow in Admit instead.
  checks.first = [this](const HttpRequest& head) { return CarriesPassword(head); };
  checks.threads = kPasswordCheckThreads;
  checks.waiting = kPasswordChecksWaiting;
  checks.perClient = kPasswordChecksPerClient;
  checks.startWithin = kPasswordCheckStart;
  listener_.SetSlowStages(std::move(checks));
  listener_.SetFrontAddress(frontAddress_);
  try {
    listener_.Open();
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Caught exception at service start: %s\n", e.what());
    return false;
  }
}

// The destructor calls this too, and an exception leaving a destructor would end the program;
// hence the exception is logged and not passed on.
void RedfishService::Stop() {
  try {
    listener_.Close();
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Caught exception at service stop: %s\n", e.what());
  }
}

// The first registration of a type wins; a later one is dropped silently. The key is the template
// argument of AddService, not the object's dynamic type: an object added as a base class is found
// only under that base. GetService relies on this for its static cast.
void RedfishService::AddServiceAs(std::type_index type, std::shared_ptr<RedfishResource> service) {
  std::lock_guard<std::mutex> lock(registryMutex_);
  for (const auto& entry : registry_)
    if (entry.first == type) return;
  registry_.emplace_back(type, std::move(service));
}

std::shared_ptr<RedfishResource> RedfishService::GetServiceAs(std::type_index type) const {
  std::lock_guard<std::mutex> lock(registryMutex_);
  for (const auto& entry : registry_)
    if (entry.first == type) return entry.second;
  return nullptr;
}

// Returns a copy, so the caller walks the services without the registry lock, and the shared
// pointers keep them alive meanwhile.
std::vector<std::shared_ptr<RedfishResource>> RedfishService::Services() const {
  std::lock_guard<std::mutex> lock(registryMutex_);
  std::vector<std::shared_ptr<RedfishResource>> services;
  for (const auto& entry : registry_) services.push_back(entry.second);
  return services;
}

// GetId runs under registryMutex_, which is not recursive, so an implementation must not call back
// into the registry.
std::shared_ptr<RedfishResource> RedfishService::FindServiceById(const std::string& id) const {
  std::lock_guard<std::mutex> lock(registryMutex_);
  for (const auto& entry : registry_)
    if (entry.second->GetId() == id) return entry.second;
  return nullptr;
}

std::shared_ptr<RedfishObject> RedfishService::FindObject(const std::string& uri) const {
  if (!uri.starts_with(listener_.Path())) return nullptr;
  // For "/redfish/v1/Chassis/1" the segments are redfish, v1, Chassis and 1: the third names the
  // registered service and each one after it is a Navigate step. A shorter URI, such as the
  // service root, gives no object.
  const std::vector<std::string> segments = PathSegments(uri);
  if (segments.size() < 3) return nullptr;
  std::shared_ptr<RedfishObject> object = FindServiceById(segments[2]);
  // The walk ends at the first step that finds nothing, and the empty pointer is the result. No
  // registry lock is held during these steps.
  for (size_t i = 3; object && i < segments.size(); ++i) object = object->Navigate(segments[i]);
  return object;
}

bool RedfishService::IsCorsAllowed(const std::string& origin) const {
  for (const std::string& o : corsOrigins_)
    if (o == origin) return true;
  return false;
}

// A browser sends "Origin" with a cross-site request; a request that changes
// something is served only when it comes from the site that addresses the
// service or from an origin the configuration allows.
void RedfishService::CheckOrigin(const HttpContextPtr& context) {
  const std::string& method = context->request.method;
  // GET and HEAD pass whatever their origin, and so does a change without an "Origin" header, as
  // clients other than browsers send it.
  if (method != "POST" && method != "PATCH" && method != "DELETE") return;
  const std::string* origin = context->request.headers.Find("Origin");
  if (origin == nullptr || IsCorsAllowed(*origin)) return;
  std::string addressed;
  // A forwarded host takes the place of "Host". Of a list the first entry counts: "a.example ,
  // b.example" gives "a.example" once the trailing blank is cut.
  if (const std::string* forwarded = context->request.headers.Find("X-Forwarded-Host")) {
    const std::vector<std::string_view> hosts = SplitHeaderList(*forwarded, ',');
    if (!hosts.empty()) addressed = std::string(hosts.front());
    while (!addressed.empty() && addressed.back() == ' ') addressed.pop_back();
  } else {
    addressed = context->request.headers.Get("Host");
  }
  const size_t scheme = origin->find("://");
  if (scheme != std::string::npos && !addressed.empty() && EqualsIgnoreCase(origin->substr(scheme + 3), addressed))
    return;
  throw Http::Forbidden();
}

// The account and session look-ups take their collections' mutexes; the
// request mutex is not held, so a slow password check stalls no other
// request.
void RedfishService::Authenticate(const HttpContextPtr& context) {
  // With an authentication service set, that service decides. With none set and session mode off,
  // every request goes on without an account.
  if (authentication_) {
    eal_log(EAL_ZONE_TRACE, "handle_request: authenticate\n");
    authentication_->Authenticate(context);
  } else if (sessionMode_) {
    // Session mode without its authentication service serves nobody.
    throw Http::Unauthorized();
  }
}

// As RedfishAuthentication reads the header: blanks removed, "Basic" first.
bool RedfishService::CarriesPassword(const HttpRequest& head) const {
  // Without both services no Basic password is checked, so the request needs no place in the pool.
  // The listener asks this before Admit, and Admit asks it again; both must get the same answer
  // for the same head.
  if (!authentication_ || !userAuthenticator_) return false;
  const std::string* authorization = head.headers.Find("Authorization");
  if (authorization == nullptr) return false;
  const size_t first = authorization->find_first_not_of(' ');
  // An empty or all-blank header gives npos and counts as no password. The match is
  // case-sensitive.
  return first != std::string::npos && std::string_view(*authorization).substr(first).starts_with("Basic");
}

// Looks at the resolved controller, so it gives true only after FindController has run. A
// controller that is no RedfishController makes the cast null and the answer false.
bool RedfishService::IsLogin(const HttpContextPtr& context) {
  const auto* controller = dynamic_cast<const RedfishController*>(context->controller.get());
  return context->request.method == "POST" && controller != nullptr &&
         std::dynamic_pointer_cast<SessionCollection>(controller->Object()) != nullptr;
}

void RedfishService::CheckPasswordCheckRoom(const HttpContextPtr& context) {
  const std::string& client = context->request.client;
  // A place taken by a refusal frees no later than this delay after its request's arrival, so a
  // client that waits this long finds the present refusals gone.
  const int retryAfter = static_cast<int>(kRefusedCredentialsDelay.count());
  if (context->request.slowStart == HttpRequest::SlowStart::NoRoom) {
    checksFullLog_.Note(client);
    throw Http::TryLater("Too many password checks are under way; try again later", retryAfter);
  }
  if (!refusals_.HasRoom(client)) {
    refusalsLog_.Note(client);
    throw Http::TryLater("Too many refused credentials are waiting for their answer; try again later", retryAfter);
  }
  // A check that started too late is answered like a wrong password: the flag makes Finish delay
  // the answer and count it in refusals_. That is why this case comes after the HasRoom test. The
  // two 503 answers above set no flag and are not delayed.
  if (context->request.slowStart == HttpRequest::SlowStart::Late) {
    checksLateLog_.Note(client);
    context->credentialsRefused = true;
    throw Http::Unauthorized();
  }
}

void RedfishService::FindController(const HttpContextPtr& context) {
  // The shared lock covers the whole walk and ends with this method. TreeMutex is not recursive,
  // so GetController must not take it again on this thread.
  std::shared_lock<TreeMutex> lock(requestMutex_);
  const std::string& path = context->request.path;
  const std::string root = listener_.Path();
  // The character after the root must be a slash or the end: with the root "/redfish",
  // "/redfish/v1" goes on while "/redfishes" is not found.
  if (!path.starts_with(root) || (path.size() > root.size() && path[root.size()] != '/')) throw Http::NotFound();
  const std::string relative = path.substr(root.size());
  eal_log(EAL_ZONE_TRACE, "handle_request: route %s\n", relative.c_str());
  const std::vector<std::string> segments = PathSegments(relative);
  std::shared_ptr<ResourceController> controller;
  // The bare root, with or without a trailing slash, answers with the list of versions.
  if (segments.empty()) {
    eal_log(EAL_ZONE_TRACE, "handle_request: create /redfish controller\n");
    Json document = Json::OrderedObject();
    document["v1"] = "/redfish/v1";
    controller = std::make_shared<SimpleJsonController>("application/json;charset=utf-8", std::move(document));
  } else {
    if (segments[0] != "v1") throw Http::NotFound();
    controller = std::make_shared<ServiceRootController>(this);
    // Each controller finds the next one: "/redfish/v1/Chassis/1" starts at the service root, asks
    // it for "Chassis" and asks that result for "1".
    for (size_t i = 1; i < segments.size(); ++i) {
      if (eal_zone_enabled(EAL_ZONE_TRACE))
        eal_log(EAL_ZONE_TRACE, "handle_request: navigate %s\n", eal_printable(segments[i]).c_str());
      controller = controller->GetController(context, segments[i]);
      if (!controller) throw Http::NotFound();
    }
  }
  // Set only when the whole path resolved. After a 404 or an earlier refusal it stays empty, which
  // is why Guarded and Finish test it before asking for the allowed methods.
  context->controller = std::move(controller);
}

void RedfishService::Authorize(const HttpContextPtr& context) {
  if (!authorization_) return;
  eal_log(EAL_ZONE_TRACE, "handle_request: authorize\n");
  authorization_->Authorize(context);
}

// A JSON body is read whole (at most kMaxRequestBody bytes); a controller
// that streams its body reads it itself, after authorization.
HttpBodyPlan RedfishService::PlanBody(const HttpContextPtr& context) {
  HttpBodyPlan plan;
  const std::string& method = context->request.method;
  if (method == "GET" || method == "HEAD") return plan;
  const ResourceController& controller = *context->controller;
  // A controller with a body stage gets its body read whole even if it also says that it streams.
  // One with neither keeps the default plan.
  if (controller.HasBodyStage()) {
    plan.kind = HttpBodyPlan::Kind::Read;
    plan.limit = kMaxRequestBody;
  } else if (controller.StreamsBody()) {
    plan.kind = HttpBodyPlan::Kind::Stream;
  }
  return plan;
}

// The first matching handler wins, so the refusals that need a header of their own stand before
// the general ones. The stages stop at the first throw, and the answer is left in the context for
// Finish.
bool RedfishService::Guarded(const HttpContextPtr& context, const std::function<void()>& stages) {
  const HttpRequest& request = context->request;
  HttpResponse& reply = context->response;
  try {
    stages();
    // WouldWait is no refusal: it is passed on without an answer, so that the work can be done on
    // a thread that may block.
    return true;
  } catch (const HttpListener::WouldWait&) {
    throw;
  } catch (const Http::MovedPermanently& e) {
    // RedirectHost can itself throw WouldWait. Thrown inside a handler, it is not caught by the
    // others here and leaves Guarded as it should.
    reply.headers.Set("Location", "https://" + RedirectHost() + request.uri);
    SetErrorResponse(reply, e.GetStatus(), e.GetMessage());
  } catch (const Http::MethodNotAllowed& e) {
    // The exception's own list comes first, then the controller's. When the path has not been
    // resolved and the exception has no list, no "Allow" is sent.
    const std::string allow =
        !e.GetAllow().empty() ? AllowList(e.GetAllow())
                              : context->controller ? AllowList(context->controller->GetAllowedMethods()) : std::string();
    if (!allow.empty()) reply.headers.Set("Allow", allow);
    SetErrorResponse(reply, e.GetStatus(), e.GetMessage());
  } catch (const Http::Unauthorized& e) {
    reply.headers.Set("WWW-Authenticate", "Basic realm=\"world\"");
    SetErrorResponse(reply, e.GetStatus(), e.GetMessage());
  } catch (const Http::TryLater& e) {
    // The header is at least 1, so a wait of 0 does not invite an immediate retry.
    reply.headers.Set("Retry-After", std::to_string(std::max(1, e.GetRetryAfter())));
    SetErrorResponse(reply, e.GetStatus(), e.GetMessage());
  } catch (const Http::MessageError& e) {
    SetErrorResponse(reply, e);
  } catch (const JsonError& e) {
    SetErrorResponse(reply, 400, e.what());
  } catch (const std::exception& e) {
    SetErrorResponse(reply, 500, std::string("Caught exception : ") + e.what());
  } catch (...) {
    SetErrorResponse(reply, 500, "Internal error");
  }
  return false;
}

void RedfishService::Finish(const HttpContextPtr& context, HttpResponse& response) {
  HttpResponse& reply = context->response;
  const std::string& method = context->request.method;
  // A GET or HEAD answer names the methods its target serves.
  if ((method == "GET" || method == "HEAD") && reply.status < 400 && context->controller && !reply.headers.Has("Allow")) {
    const std::string allow = AllowList(context->controller->GetAllowedMethods());
    if (!allow.empty()) reply.headers.Set("Allow", allow);
  }
  FinishResponse(reply);
  // Every refused credential is answered alike and no sooner than the
  // delay after its arrival, whatever the reason and however fast it was
  // found: the time of the answer tells no user names apart. The listener
  // holds the answer on a timer; no thread waits for it.
  if (context->credentialsRefused) {
    // Counted from the arrival, not from now, so the time already spent on the check is part of
    // the delay and does not show. The same moment ends the entry in refusals_.
    reply.notBefore = context->arrival + kRefusedCredentialsDelay;
    refusals_.Add(context->request.client, reply.notBefore);
  }
  // Logged before the move below, which empties the reply.
  LogAnswer(context->request, reply.status, context->arrival);
  response = std::move(reply);
}

std::string RedfishService::RedirectHost() {
  std::string host;
  if (redirectHost_) {
    const auto now = std::chrono::steady_clock::now();
    // Held while the host is asked for, so that simultaneous redirects ask once and share the
    // result. The order is redirectMutex_ first, then the tree lock; code holding the tree lock
    // exclusively must not call this.
    std::lock_guard<std::mutex> kept(redirectMutex_);
    if (redirectAsked_ && now - *redirectAsked_ < redirectKeep_) {
      host = redirectFound_;
    } else {
      std::shared_lock<TreeMutex> lock(requestMutex_);
      try {
        host = redirectHost_();
      } catch (const HttpListener::WouldWait&) {
        // Asked again on a worker: nothing is kept of this try.
        throw;
      } catch (...) {
        host.clear();
      }
      // A failed or empty answer is kept too, so a source that fails is not asked again until
      // redirectKeep_ has passed.
      redirectFound_ = host;
      redirectAsked_ = now;
    }
  }
  // Only a host a URI carries as it is.
  if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") != std::string::npos)
    host.clear();
  if (host.empty()) {
    UriParts parts;
    if (SplitUri(listener_.Uri(), parts)) host = parts.host;
  }
  // An IPv6 address needs brackets in a URI: "fe80::1" becomes "[fe80::1]". Any colon triggers
  // this, so the source must give a bare host without a port.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host;
}

HttpListener::Continuation RedfishService::Admit(const HttpRequest& request, HttpResponse& response,
                                                HttpBodyPlan& plan) {
  // Must live to the end of Admit: it is what keeps the stages below from waiting on an I/O
  // thread.
  const std::optional<amb::ClientCallGate> gate = IoThreadGate();
  LogRequest(request);
  plan = HttpBodyPlan();
  // Answered before a context exists, so Guarded and Finish are not used and the common headers
  // and the log entry are made here.
  if (!IsServedMethod(request.method)) {
    eal_log(EAL_ZONE_TRACE, "Unsupported method: %s\n", request.method.c_str());
    response = HttpResponse();
    SetErrorResponse(response, 501, "Not implemented");
    FinishResponse(response);
    LogAnswer(request, response.status, std::chrono::steady_clock::now());
    return nullptr;
  }
  auto context = std::make_shared<HttpContext>();
  // Copied because the continuation outlives this call and with it the caller's reference.
  context->request = request;
  context->arrival = request.arrival;
  context->host = request.headers.Get("Host");
  context->service = this;
  context->secure = request.scheme == "https" || request.headers.Get("X-Forwarded-Proto") == "https";
  bool login = false;
  // The order matters. The room for a password check is tested before Authenticate runs one, and
  // the path is resolved after it, so a caller refused there gets the same answer for existing and
  // missing paths.
  const bool admitted = Guarded(context, [&] {
    CheckODataVersion(context);
    CheckOrigin(context);
    if (CarriesPassword(request)) CheckPasswordCheckRoom(context);
    Authenticate(context);
    FindController(context);
    plan = PlanBody(context);
    // No body is wanted, so the early rights check is skipped; Serve still runs the full
    // authorization.
    if (plan.kind == HttpBodyPlan::Kind::None) return;
    // The declared length first: a body that could never be taken is
    // refused before anything else is looked at (the listener keeps one
    // value of repeated equal lengths).
    if (plan.kind == HttpBodyPlan::Kind::Read) {
      const std::string* length = request.headers.Find("Content-Length");
      // At most 19 digits are converted: the largest such number, 9999999999999999999, is below
      // 2^64, so stoull cannot overflow. An empty or non-numeric length is refused the same way. A
      // missing header passes here, and plan.limit bounds the reading.
      if (length != nullptr && (length->empty() || length->size() > 19 ||
                                length->find_first_not_of("0123456789") != std::string::npos ||
                                std::stoull(*length) > plan.limit))
        throw Http::PayloadTooLarge();
    }
    if (authorization_) authorization_->AuthorizeBeforeBody(context);
    // A login's password is in its body: its check runs among the slow
    // stages, once the client may have one more.
    if (IsLogin(context) && userAuthenticator_) {
      CheckPasswordCheckRoom(context);
      login = true;
      plan.slow = true;
    }
  });
  if (!admitted) {
    // A stage may have refused after PlanBody filled the plan; resetting it keeps the listener
    // from reading a body for a request already answered.
    plan = HttpBodyPlan();
    Finish(context, response);
    return nullptr;
  }
  // The captured pointer keeps the context alive until the body is in. The service is captured by
  // plain pointer and must outlive the continuation.
  return [this, context, login](const HttpRequest& full, HttpResponse& answer) {
    const std::optional<amb::ClientCallGate> gate = IoThreadGate();
    context->request.body = full.body;
    context->request.bodyReader = full.bodyReader;
    context->request.bodyStream = full.bodyStream;
    // Whether a login's check got its place in the pool is known only now, so this must be set
    // before CheckPasswordCheckRoom looks at it.
    context->request.slowStart = full.slowStart;
    // The result is not needed: served or refused, the answer is in the context and Finish sends
    // it.
    Guarded(context, [&] {
      // Asked a second time because other refusals of this client may have come in while the body
      // was read.
      if (login) CheckPasswordCheckRoom(context);
      Serve(context);
    });
    Finish(context, answer);
  };
}

void RedfishService::Serve(const HttpContextPtr& context) {
  const HttpRequest& request = context->request;
  ResourceController& controller = *context->controller;
  // The body is processed before Authorize because rights can depend on its content;
  // AuthorizeBeforeBody refused only what no body could make allowed.
  if (request.method != "GET" && request.method != "HEAD" && controller.HasBodyStage()) {
    eal_log(EAL_ZONE_TRACE, "handle_request: process body\n");
    controller.ProcessBody(context);
  }
  Authorize(context);
  eal_log(EAL_ZONE_TRACE, "handle_request: process headers\n");
  controller.ProcessHeaders(context);
  eal_log(EAL_ZONE_TRACE, "handle_request: process query\n");
  controller.ProcessQuery(context);
  eal_log(EAL_ZONE_TRACE, "handle_request: process request\n");
  controller.ProcessRequest(context);
  // A HEAD that passed its own checks is answered with its GET's headers,
  // the body's length above all (the listener sends no body).
  if (request.method == "HEAD" && context->response.status / 100 == 2) {
    context->request.method = "GET";
    context->response = HttpResponse();
    try {
      controller.ProcessRequest(context);
    } catch (...) {
      // The method is restored on failure too, so that Finish and the log see the HEAD that the
      // client sent.
      context->request.method = "HEAD";
      throw;
    }
    context->request.method = "HEAD";
  }
}

// Runs both parts on the calling thread. An empty continuation means that the response is already
// complete. The plan is meant for the listener and is not acted on here, so the caller supplies
// the body beforehand.
void RedfishService::handle_request(const HttpRequest& request, HttpResponse& response) {
  HttpBodyPlan plan;
  if (HttpListener::Continuation next = Admit(request, response, plan)) next(request, response);
}
