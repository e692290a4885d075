/*
 * Runs the stages of one HTTP request against an object of the Redfish tree, and holds the checks
 * and parsers these stages use. GetController resolves the URL one segment at a time; for the
 * object reached, the stages work through one shared context. ProcessBody leaves the parsed JSON
 * there and ProcessQuery the paging window, and ProcessRequest consumes both, so it has to come
 * last. A stage refuses a request by throwing an Http error, which ends it at that point.
 */
#include "redfish/resource_controller.h"

#include <cstdlib>

#include "common/eal_log.h"
#include "redfish/http_context.h"
#include "redfish/http_validate.h"
#include "redfish/log_redact.h"
#include "redfish/redfish_service.h"

void ResourceController::ProcessBody(const HttpContextPtr&) {}

void CheckMethod(const HttpContextPtr& context, const std::string& allowed) {
  ValidateMethod(context->request.method, allowed);
}

// A request without the header passes; the comparison is by exact text, so "4.01" is refused as
// well.
void CheckODataVersion(const HttpContextPtr& context) {
  const std::string* version = context->request.headers.Find("OData-Version");
  if (version != nullptr && *version != "4.0") throw Http::PreconditionFailed();
}

void CheckAccept(const HttpContextPtr& context, const std::string& mediaType) {
  if (const std::string* accept = context->request.headers.Find("Accept")) ValidateAccept(*accept, mediaType);
}

void CheckContentType(const HttpContextPtr& context, const std::string& mediaType) {
  if (const std::string* type = context->request.headers.Find("Content-Type")) ValidateContentType(*type, mediaType);
}

namespace {

// Whether the entity-tag list entry `entry` matches the current tag; a weak
// entry counts for If-None-Match only (weak comparison).
bool TagMatches(std::string_view entry, std::string_view etag, bool weakEntryMatches) {
  // A weak current tag also matches an entry that has only its quoted part, in both modes: the tag
  // W/"a1" matches the entry "a1".
  if (etag.starts_with("W/") && etag.substr(2) == entry) return true;
  // The mirror case, on for CheckIfNoneMatch alone: the tag "a1" matches the entry W/"a1".
  if (weakEntryMatches && entry.starts_with("W/") && entry.substr(2) == etag) return true;
  return entry == etag;
}

}  // namespace

void CheckIfMatch(const HttpContextPtr& context, const std::string& etag) {
  const std::string* list = context->request.headers.Find("If-Match");
  if (list == nullptr) return;
  for (std::string_view entry : SplitHeaderList(*list, ',')) {
    if (entry == "*") return;
    if (!TagMatches(entry, etag, false)) throw Http::PreconditionFailed();
  }
}

void CheckIfNoneMatch(const HttpContextPtr& context, const std::string& etag) {
  const std::string* list = context->request.headers.Find("If-None-Match");
  if (list == nullptr) return;
  for (std::string_view entry : SplitHeaderList(*list, ','))
    if (entry == "*" || TagMatches(entry, etag, true)) throw Http::NotModified();
}

std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::string_view item : SplitHeaderList(query, '&')) {
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    // Without '=', eq is npos and substr takes the whole item as the name, with an empty value.
    // Only the first '=' separates: "a=b=c" gives "a" and "b=c".
    std::string_view name = item.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    // Decoding comes after splitting, so that an encoded '&' or '=' stays part of its name or
    // value.
    pairs.emplace_back(PercentDecode(name), PercentDecode(value));
  }
  return pairs;
}

// Handlers run in query order, once per occurrence, so for "$top=5&$top=9" the 9 stays. Unknown
// names without '$' are ignored.
void ProcessQueryOptions(const HttpContextPtr& context, const QueryHandlerTable& handlers) {
  for (const auto& [name, value] : SplitQuery(context->request.query)) {
    auto handler = handlers.find(name);
    if (handler != handlers.end())
      handler->second(context, value);
    else if (name.starts_with('$'))
      throw Http::NotImplemented();
  }
}

void ReadJsonBody(const HttpContextPtr& context) {
  const std::string* type = context->request.headers.Find("Content-Type");
  // Checked before the body is read, so a wrong type is refused without reading it.
  if (type != nullptr) ValidateContentType(*type, "application/json");
  std::string text;
  switch (context->request.ReadBody(kMaxRequestBody, text)) {
    case HttpRequest::BodyStatus::TooLarge: throw Http::PayloadTooLarge();
    case HttpRequest::BodyStatus::Failed: throw Http::RequestTimeout();
    case HttpRequest::BodyStatus::Ok: break;
  }
  context->body = type == nullptr || text.empty() ? Json() : Json::Parse(text);
  // The zone is tested first because redacting and serializing the body costs time on each
  // request; secrets are redacted before the text reaches the log.
  if (eal_zone_enabled(EAL_ZONE_TRACE))
    eal_log(EAL_ZONE_TRACE, "do_process_request: %s\n", RedactSecrets(context->body).Serialize().c_str());
}

void AddDescribedBy(const HttpContextPtr& context, const std::string& odataType) {
  const std::string file = SchemaFileOf(odataType);
  if (!file.empty())
    context->response.headers.Set("Link", "<https://redfish.dmtf.org/schemas/v1/" + file + ">; rel=describedby");
}

std::shared_ptr<ResourceController> RedfishController::GetController(const HttpContextPtr& context,
                                                                     const std::string& segment) {
  // A child found by Navigate takes precedence; Route is asked only when there is none.
  if (std::shared_ptr<RedfishObject> child = object_->Navigate(segment)) {
    // Collects the resources passed on the way to the target; a child that is not a
    // RedfishResource gets a controller but no entry.
    if (auto resource = std::dynamic_pointer_cast<RedfishResource>(child)) context->resources.push_back(resource);
    return std::make_shared<RedfishController>(std::move(child));
  }
  return object_->Route(context, segment);
}

void RedfishController::ProcessHeaders(const HttpContextPtr& context) {
  const HttpHeaders& headers = context->request.headers;
  if (const std::string* host = headers.Find("Host")) context->host = *host;
  CheckODataVersion(context);
  if (const std::string* origin = headers.Find("Origin"); origin && context->service->IsCorsAllowed(*origin)) {
    // The origin itself is sent back instead of "*", since browsers refuse a wildcard on requests
    // with credentials.
    context->response.headers.Set("Access-Control-Allow-Origin", *origin);
    context->response.headers.Set("Access-Control-Allow-Credentials", "true");
  }
  CheckAccept(context, "application/json");
  CheckContentType(context, "application/json");
  if (auto resource = std::dynamic_pointer_cast<RedfishResource>(object_)) {
    // Update precedes GetETag, so that a change it brings in can show in the tag both conditions
    // are tested against.
    resource->Update(false);
    const std::string etag = resource->GetETag();
    CheckIfMatch(context, etag);
    CheckIfNoneMatch(context, etag);
  }
}

namespace {

// "$top" and "$skip" read as strtol reads them (no digits: 0), the sign
// widened, so -1 stands for no limit.
uint64_t QueryNumber(const std::string& value) {
  // Text after the digits is ignored: "10x" gives 10. "-1" becomes 18446744073709551615, the
  // largest uint64_t.
  return static_cast<uint64_t>(static_cast<int64_t>(strtol(value.c_str(), nullptr, 10)));
}

}  // namespace

// The options object must exist before the handlers run, as they write through it. For other
// methods and targets the table stays empty, so "$top" there ends in a 501.
void RedfishController::ProcessQuery(const HttpContextPtr& context) {
  QueryHandlerTable handlers;
  if (context->request.method == "GET" && object_->IsCollection()) {
    context->queryOptions = std::make_shared<HttpQueryOptions>();
    handlers["$top"] = [](const HttpContextPtr& c, const std::string& v) { c->queryOptions->top = QueryNumber(v); };
    handlers["$skip"] = [](const HttpContextPtr& c, const std::string& v) { c->queryOptions->skip = QueryNumber(v); };
  }
  ProcessQueryOptions(context, handlers);
}

void RedfishController::ProcessBody(const HttpContextPtr& context) {
  if (context->request.method != "GET") ReadJsonBody(context);
}

void RedfishController::ProcessRequest(const HttpContextPtr& context) {
  const std::string& method = context->request.method;
  // Reads share the tree; a change has it to itself.
  const bool reading = method == "GET" || method == "HEAD";
  // Both locks start unlocked and exactly one is taken below. It is held until the method returns,
  // so the ETag read at the end belongs to the same state of the tree as the answer.
  std::shared_lock<TreeMutex> shared(context->service->RequestMutex(), std::defer_lock);
  std::unique_lock<TreeMutex> exclusive(context->service->RequestMutex(), std::defer_lock);
  if (reading)
    shared.lock();
  else
    exclusive.lock();
  const HttpQueryOptions window = context->queryOptions ? *context->queryOptions : HttpQueryOptions();
  HttpResponse& response = context->response;
  response.status = 200;
  Json body;
  if (method == "GET") {
    body = object_->Get(context, &window);
  } else if (method == "POST") {
    // Set before the call, so Post can still replace the status through the context.
    response.status = 201;
    body = object_->Post(context, context->body);
  } else if (method == "PATCH") {
    body = object_->Patch(context, context->body);
  } else if (method == "DELETE") {
    body = object_->Delete(context, context->body);
  }
  // Reached only when the handler did not throw, and still under the exclusive lock.
  if (!reading) CountServiceChange();
  // HEAD calls no handler, so its body is null; without this test it would be answered 204 instead
  // of 200.
  if (method != "HEAD") {
    // A null result overrides the status set above: a POST that returns null ends as 204, not 201,
    // and so gets no Location below.
    if (body.is_null()) {
      response.status = 204;
      response.body.clear();
    } else {
      response.body = body.Serialize();
      if (!response.headers.Has("Content-Type")) response.headers.Set("Content-Type", "application/json");
    }
    response.headers.Set("Cache-Control", "no-cache");
    response.headers.Set("OData-Version", "4.0");
  }
  auto resource = std::dynamic_pointer_cast<RedfishResource>(object_);
  // Read after the handler, so a PATCH is answered with the tag that follows its change.
  if (method != "DELETE" && resource) response.headers.Set("ETag", resource->GetETag());
  if ((method == "GET" || method == "HEAD") && resource) AddDescribedBy(context, resource->GetOdataType());
  if (response.status == 201 && object_->IsCollection())
    if (const Json* id = body.find("@odata.id"); id && id->is_string()) response.headers.Set("Location", id->as_string());
}
