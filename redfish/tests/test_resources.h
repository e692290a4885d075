// Resources for tests of the framework: a writable resource with a weak
// ETag, a collection that makes members on POST, and resources whose
// operations fail; and a request served by a service without its listener.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "redfish/http_context.h"
#include "redfish/redfish_service.h"
#include "redfish/resource_collection.h"
#include "redfish/status.h"

namespace redfishtest {

// PATCH sets "Value"; DELETE answers null.
class Widget : public RedfishResourceImpl<true, true, true> {
 public:
  explicit Widget(std::string id, std::string parentId = "/redfish/v1/Widgets") : parentId_(std::move(parentId)) {
    Id = std::move(id);
    Name = "Widget";
  }
  std::string GetOdataType() const override { return "Widget.v1_0_0.Widget"; }
  std::string GetOdataId() const override { return parentId_ + "/" + Id; }
  Json Serialize(const HttpContextPtr& context) override {
    Json body = RedfishResource::Serialize(context);
    body["Value"] = value;
    body["Status"] = status.Get(context);
    return body;
  }
  Json Patch(const HttpContextPtr& context, const Json& body) override {
    lastBody = body;
    if (body.is_object() && body.has_field("Value")) {
      value = body.at("Value").as_integer();
      SetModifyFlag(false, false);
    }
    return Get(context);
  }
  Json Delete(const HttpContextPtr&, const Json&) override { return Json(); }

  int value = 0;
  Status status;
  Json lastBody;

 private:
  std::string parentId_;
};

class WidgetCollection : public ResourceCollection<WidgetCollection, Widget, true> {
 public:
  WidgetCollection() {
    Id = "Widgets";
    Name = "Widget Collection";
  }
  std::string GetOdataType() const override { return "WidgetCollection.WidgetCollection"; }
  std::string GetOdataId() const override { return "/redfish/v1/Widgets"; }
  // A new member named by the body's "Id".
  Json Post(const HttpContextPtr& context, const Json& body) override {
    auto w = std::make_shared<Widget>(body.at("Id").as_string());
    AddMember(w);
    return w->Get(context);
  }
};

// GET fails with a standard exception, PATCH with something else.
class Broken : public RedfishResourceImpl<true, false, false> {
 public:
  Broken() { Id = "Broken"; }
  std::string GetOdataType() const override { return "Broken.v1_0_0.Broken"; }
  std::string GetOdataId() const override { return "/redfish/v1/Broken"; }
  Json Get(const HttpContextPtr&, const HttpQueryOptions*) override { throw std::runtime_error("source failed"); }
  Json Patch(const HttpContextPtr&, const Json&) override { throw 42; }
};

// A service whose Id the service root names otherwise ("Tasks").
class TaskServiceStub : public RedfishResourceImpl<false, false, true> {
 public:
  TaskServiceStub() { Id = "TaskService"; }
  std::string GetOdataType() const override { return "TaskService.v1_1_0.TaskService"; }
  std::string GetOdataId() const override { return "/redfish/v1/TaskService"; }
};

// `method` on `path` through the service's request handling, with a JSON
// body when one is given.
inline HttpResponse Call(RedfishService& service, const std::string& method, const std::string& path,
                         const std::string& body = "") {
  HttpRequest request;
  request.method = method;
  request.uri = request.path = path;
  if (!body.empty()) {
    request.headers.Set("Content-Type", "application/json");
    request.body = body;
  }
  HttpResponse response;
  service.handle_request(request, response);
  return response;
}

// The "message" of an error answer.
inline std::string ErrorOf(const HttpResponse& r) { return Json::Parse(r.body).at("error").at("message").as_string(); }
// The MessageId of an error answer's first extended message ("" without one).
inline std::string MessageIdOf(const HttpResponse& r) {
  const Json body = Json::Parse(r.body);
  const Json& info = body.at("error").at("@Message.ExtendedInfo");
  return info.size() > 0 ? info.at(size_t{0}).at("MessageId").as_string() : "";
}
// A Base message id, or the error text an answer is checked against.
inline std::string ErrorIdOf(const HttpResponse& r) {
  const std::string id = MessageIdOf(r);
  return id.empty() ? ErrorOf(r) : id.substr(id.rfind('.') + 1);
}

}  // namespace redfishtest
