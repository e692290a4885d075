// Controllers of the fixed documents: the version document "/redfish", the
// OData service document and the schema file ("$metadata"). Each serves one
// media type to GET only; nothing lies below them.
#pragma once

#include <string>

#include "redfish/json.h"
#include "redfish/resource_controller.h"

class SimpleController : public ResourceController {
 public:
  explicit SimpleController(std::string contentType) : contentType_(std::move(contentType)) {}

  std::shared_ptr<ResourceController> GetController(const HttpContextPtr& context,
                                                    const std::string& segment) override;
  // The Accept check with the controller's media type.
  void ProcessHeaders(const HttpContextPtr& context) override;
  // Every '$' option is refused (501).
  void ProcessQuery(const HttpContextPtr& context) override;
  bool HasBodyStage() const override { return false; }
  // GET only: status 200 and the controller's Content-Type.
  void ProcessRequest(const HttpContextPtr& context) override;
  std::string GetAllowedMethods() const override { return "GET"; }

 protected:
  std::string contentType_;
};

// A JSON document built for the request.
class SimpleJsonController : public SimpleController {
 public:
  SimpleJsonController(std::string contentType, Json document)
      : SimpleController(std::move(contentType)), document_(std::move(document)) {}
  void ProcessRequest(const HttpContextPtr& context) override;

 private:
  Json document_;
};

// A file served byte for byte; one that cannot be read gives 500.
class SimpleFileController : public SimpleController {
 public:
  SimpleFileController(std::string contentType, std::string path)
      : SimpleController(std::move(contentType)), path_(std::move(path)) {}
  void ProcessRequest(const HttpContextPtr& context) override;

 private:
  std::string path_;
};
