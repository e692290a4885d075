/*
 * Describes the update service to clients and hands the work on: an upload goes to a new
 * MultipartUpdateController, StartUpdate to the manager set at start. ParseUpdateParameters turns
 * the JSON sent with an upload into the struct that a manager's Start takes.
 */
#include "redfish/update_service.h"

#include "redfish/http_error.h"
#include "redfish/multipart_update_controller.h"
#include "redfish/status.h"

namespace {

// The position of a name is its OperationApplyTime value, since the index is cast to the enum:
// "OnReset" at 1 is OnReset. Keep both in the same order and the nullptr at the end.
const char* const kApplyTimeNames[] = {"Immediate", "OnReset", "AtMaintenanceWindowStart",
                                       "InMaintenanceWindowOnReset", "OnStartUpdateRequest", nullptr};

}  // namespace

void ParseUpdateParameters(const Json& value, UpdateParameters& out) {
  // Clears what a reused struct held. After an exception `out` may be partly filled.
  out = UpdateParameters();
  if (!value.is_object()) throw JsonError("not an object");
  if (const Json* targets = value.find("Targets"))
    for (const Json& target : targets->elements()) out.Targets.push_back(target.as_string());
  if (const Json* applyTime = value.find("@Redfish.OperationApplyTime"))
    out.ApplyTime = static_cast<OperationApplyTime>(StringToEnum(applyTime->as_string(), kApplyTimeNames));
  if (const Json* force = value.find("ForceUpdate")) out.ForceUpdate = force->as_bool();
}

void UpdateService_StartUpdate::Invoke(const Json&) {
  // Without a manager the action does nothing.
  if (const std::shared_ptr<UpgradeManager>& manager = service_->GetManager()) manager->Activate();
}

UpdateService::UpdateService() : actions_(std::make_shared<UpdateServiceActions>(this)) {
  Id = "UpdateService";
  Name = "Update Service";
  Description = "Update Service";
  // The action keeps a plain pointer to this service, which owns it through actions_.
  actions_->AddAction(std::make_shared<UpdateService_StartUpdate>(this));
}

std::shared_ptr<UpdateService> UpdateService::Instance() {
  static const std::shared_ptr<UpdateService> instance = std::make_shared<UpdateService>();
  return instance;
}

std::shared_ptr<RedfishObject> UpdateService::Navigate(const std::string& segment) {
  return segment == "Actions" ? EmbeddedObject(*this, *actions_) : nullptr;
}

std::shared_ptr<ResourceController> UpdateService::Route(const HttpContextPtr&, const std::string& segment) {
  if (segment == "multipart-update") return std::make_shared<MultipartUpdateController>("application/json");
  return nullptr;
}

// "Targets" is left out: UpdateService.v1_11_1 has no such property (the
// manager's targets still serve the upload's check).
Json UpdateService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["Actions"] = actions_->Get(context);
  body["ServiceEnabled"] = true;
  body["Status"] = Status(Status::Enabled, Status::OK).Get(context);
  body["MultipartHttpPushUri"] = GetOdataId() + "/multipart-update";
  return body;
}
