/*
 * Answers the root of the Redfish tree and picks the controller for the path segment below it.
 * Both the root body and the OData service document are built from the list of registered
 * services, so a newly registered service appears in them without a change here. GetController
 * finds a service by its Id, and ProcessRequest writes the root itself.
 */
#include "redfish/service_root.h"

#include "common/eal_log.h"
#include "redfish/http_context.h"
#include "redfish/redfish_service.h"
#include "redfish/session_service.h"

namespace {

constexpr const char* kServiceRootType = "ServiceRoot.v1_6_0.ServiceRoot";

// The service root names each service after its Id, except where the
// ServiceRoot schema names the member otherwise.
std::string RootMemberName(const std::string& id) { return id == "TaskService" ? "Tasks" : id; }

// The OData service document: one singleton per registered service.
Json ServiceDocument(const RedfishService& service) {
  Json value = Json::Array();
  for (const std::shared_ptr<RedfishResource>& s : service.Services()) {
    Json entry = Json::OrderedObject();
    // The plain Id is used here, so the task service is "TaskService" in this document but "Tasks"
    // in the root body.
    entry["name"] = s->GetId();
    entry["kind"] = "Singleton";
    entry["url"] = s->GetOdataId();
    value.push_back(std::move(entry));
  }
  Json document = Json::OrderedObject();
  document["@odata.context"] = "/redfish/v1/$metadata";
  document["value"] = std::move(value);
  return document;
}

}  // namespace

std::shared_ptr<ResourceController> ServiceRootController::GetController(const HttpContextPtr& context,
                                                                         const std::string& segment) {
  // The two fixed names are tested before the services, so a service with one of these Ids would
  // not be reached.
  if (segment == "odata") {
    eal_log(EAL_ZONE_TRACE, "handle_request: create /redfish/odata controller\n");
    return std::make_shared<SimpleJsonController>("application/json;charset=utf-8", ServiceDocument(*service_));
  }
  if (segment == "$metadata") {
    eal_log(EAL_ZONE_TRACE, "handle_request: create /redfish/$metadata controller\n");
    return std::make_shared<SimpleFileController>("application/xml;charset=utf-8", service_->GetSchemaFile());
  }
  std::shared_ptr<RedfishResource> found = service_->FindServiceById(segment);
  // An unknown segment gives nullptr, which leaves the answer to the caller.
  if (!found) return nullptr;
  // The context records the resource found for this segment, and the controller gets the same
  // object.
  context->resources.push_back(found);
  return std::make_shared<RedfishController>(found);
}

void ServiceRootController::ProcessRequest(const HttpContextPtr& context) {
  SimpleController::ProcessRequest(context);
  Json root = Json::OrderedObject();
  root["@odata.context"] = "/redfish/v1/$metadata#ServiceRoot";
  root["@odata.type"] = std::string("#") + kServiceRootType;
  root["@odata.id"] = "/redfish/v1/";
  root["Id"] = "ServiceRoot";
  root["Name"] = "Service Root";
  root["RedfishVersion"] = "1.6.0";
  root["UUID"] = kServiceRootUuid;
  root["Vendor"] = "Quenda/Valtrop";
  // The object keeps insertion order, so the services follow the fixed members in the order in
  // which the list gives them.
  for (const std::shared_ptr<RedfishResource>& s : service_->Services())
    root[RootMemberName(s->GetId())] = GetOdataReference(s);
  // "Links" is left out when no session service is registered.
  if (std::shared_ptr<SessionService> sessions = service_->GetService<SessionService>()) {
    Json links = Json::OrderedObject();
    links["Sessions"] = GetOdataReference(sessions->GetSessions());
    root["Links"] = std::move(links);
  }
  context->response.body = root.Serialize();
  // Uses the same constant as "@odata.type" above, so the two cannot name different schema
  // versions.
  AddDescribedBy(context, kServiceRootType);
}
