// The context of one request, handed as a shared pointer to every stage,
// controller and object operation: the request, the response being built,
// the caller, the objects met on the way along the path, and the body.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "redfish/http_message.h"
#include "redfish/json.h"
#include "redfish/redfish_object.h"

class RedfishService;

class HttpContext {
 public:
  HttpRequest request;
  HttpResponse response;
  // True when the request came over https (its URI or "X-Forwarded-Proto").
  bool secure = false;
  std::string host;  // the "Host" header
  std::shared_ptr<HttpQueryOptions> queryOptions;  // a GET of a collection only
  std::shared_ptr<RedfishResource> account;  // the authenticated account
  std::shared_ptr<RedfishResource> session;  // the session of "X-Auth-Token"
  RedfishService* service = nullptr;
  std::shared_ptr<ResourceController> controller;
  // Every resource met while resolving the path; the last is the target.
  std::vector<std::shared_ptr<RedfishResource>> resources;
  Json body;  // the request body, null until parsed
  // When the request arrived, and whether it carried credentials that were
  // refused (its answer then waits, see RedfishService::handle_request).
  std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
  bool credentialsRefused = false;
};
