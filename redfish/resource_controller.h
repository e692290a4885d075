// Request controllers: once the URL is resolved, the controller of the
// target runs the stages of the request in a fixed order (body, headers,
// query, request). RedfishController serves every object of the Redfish
// tree; the checks below are shared by every controller.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "redfish/redfish_object.h"

class ResourceController {
 public:
  virtual ~ResourceController() = default;

  // The controller of the next path segment, or empty (404).
  virtual std::shared_ptr<ResourceController> GetController(const HttpContextPtr& context,
                                                            const std::string& segment) = 0;
  virtual void ProcessHeaders(const HttpContextPtr& context) = 0;
  virtual void ProcessQuery(const HttpContextPtr& context) = 0;
  // False when the controller reads no request body (its body stage is
  // skipped).
  virtual bool HasBodyStage() const { return true; }
  virtual void ProcessBody(const HttpContextPtr& context);
  // True when the controller without a body stage reads the body itself,
  // as it arrives, in its request stage (after authorization).
  virtual bool StreamsBody() const { return false; }
  virtual void ProcessRequest(const HttpContextPtr& context) = 0;
  // The methods the target serves, as the "Allow" header of a 405 lists
  // them.
  virtual std::string GetAllowedMethods() const = 0;
};

// The largest request body the service reads.
inline constexpr size_t kMaxRequestBody = 64 * 1024;

// Checks that every controller may use; each throws an Http error.
void CheckMethod(const HttpContextPtr& context, const std::string& allowed);  // 405
void CheckODataVersion(const HttpContextPtr& context);                         // 412
void CheckAccept(const HttpContextPtr& context, const std::string& mediaType);  // 406
void CheckContentType(const HttpContextPtr& context, const std::string& mediaType);  // 415
void CheckIfMatch(const HttpContextPtr& context, const std::string& etag);      // 412
void CheckIfNoneMatch(const HttpContextPtr& context, const std::string& etag);  // 304

// Query options: a handler per option name; any other name that begins
// with '$' is refused with 501.
using QueryHandler = std::function<void(const HttpContextPtr& context, const std::string& value)>;
using QueryHandlerTable = std::map<std::string, QueryHandler, std::less<>>;
void ProcessQueryOptions(const HttpContextPtr& context, const QueryHandlerTable& handlers);
// The name/value pairs of a query, percent-decoded, in their order.
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query);

// Reads the request body as JSON into the context's body: a Content-Type
// other than JSON 415, more than kMaxRequestBody bytes 413, a body that
// does not arrive in time 408, a text that is not JSON 400 (the parser's
// text). Without a Content-Type, or with an empty body, the body is null.
void ReadJsonBody(const HttpContextPtr& context);

// Adds "Link: <https://redfish.dmtf.org/schemas/v1/FILE>; rel=describedby"
// for the schema file of `odataType` (none for OEM types).
void AddDescribedBy(const HttpContextPtr& context, const std::string& odataType);

class RedfishController : public ResourceController {
 public:
  explicit RedfishController(std::shared_ptr<RedfishObject> object) : object_(std::move(object)) {}

  std::shared_ptr<ResourceController> GetController(const HttpContextPtr& context,
                                                    const std::string& segment) override;
  void ProcessHeaders(const HttpContextPtr& context) override;
  void ProcessQuery(const HttpContextPtr& context) override;
  void ProcessBody(const HttpContextPtr& context) override;
  void ProcessRequest(const HttpContextPtr& context) override;
  std::string GetAllowedMethods() const override { return object_->GetAllowedMethods(); }

  const std::shared_ptr<RedfishObject>& Object() const { return object_; }

 private:
  std::shared_ptr<RedfishObject> object_;
};
