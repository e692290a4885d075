// The service root "/redfish/v1": its body, and the start of URL resolution
// below it (the OData service document, "$metadata", then the registered
// top-level services by Id).
#pragma once

#include "redfish/simple_controller.h"

class RedfishService;

class ServiceRootController : public SimpleController {
 public:
  explicit ServiceRootController(RedfishService* service)
      : SimpleController("application/json;charset=utf-8"), service_(service) {}

  std::shared_ptr<ResourceController> GetController(const HttpContextPtr& context,
                                                    const std::string& segment) override;
  void ProcessRequest(const HttpContextPtr& context) override;

 private:
  RedfishService* service_;
};

// The service root's fixed "UUID".
inline constexpr const char* kServiceRootUuid = "6F1E8A52-3C47-4B19-9D2E-A5B7C0D4E813";
