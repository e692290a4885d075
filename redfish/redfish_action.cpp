/*
 * Resolves action names to callable wrappers and writes the matching targets. Navigate wraps the
 * action it finds, and the wrapper's Post runs Invoke; Serialize builds the target URIs from the
 * same names. RedfishActions extends both paths with the Oem object.
 */
#include "redfish/redfish_action.h"

#include "common/SaHpi.h"

std::shared_ptr<RedfishObject> RedfishActionsBase::Navigate(const std::string& segment) {
  for (const std::shared_ptr<RedfishAction>& action : actions_)
    if (action->GetName() == segment) return std::make_shared<ActionWrapper>(action);
  return nullptr;
}

Json RedfishActionsBase::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  const std::string owner = owner_ != nullptr ? owner_->GetOdataId() : std::string();
  for (const std::shared_ptr<RedfishAction>& action : actions_) {
    Json target = MakeJsonObject();
    target["target"] = owner + "/Actions/" + action->GetName();
    body["#" + action->GetName()] = std::move(target);
  }
  return body;
}

std::shared_ptr<RedfishObject> RedfishActions::Navigate(const std::string& segment) {
  // Own actions are searched first, so an Oem action of the same name is not reached through this
  // segment.
  if (std::shared_ptr<RedfishObject> own = RedfishActionsBase::Navigate(segment)) return own;
  return Oem ? Oem->Navigate(segment) : nullptr;
}

Json RedfishActions::Serialize(const HttpContextPtr& context) {
  Json body = RedfishActionsBase::Serialize(context);
  if (Oem) body["Oem"] = Oem->Get(context, nullptr);
  return body;
}

Json ActionWrapper::Get(const HttpContextPtr&, const HttpQueryOptions*) { throw Http::MethodNotAllowed(); }

Json ActionWrapper::Post(const HttpContextPtr&, const Json& body) {
  // Invoke reports failure by throwing, so reaching the return means success, and the null Json
  // stands for the answer without a body.
  action_->Invoke(body);
  return Json();
}

void CheckActionResult(int result) {
  if (result == SA_OK) return;
  if (result == SA_ERR_HPI_INSUFFICIENT_PRIVILEGES) throw Http::Forbidden();
  throw Http::InternalGenericError();
}
