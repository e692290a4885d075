/*
 * Builds the JSON of one login and ends it. Delete only sets the closed flag, and
 * SessionCollection::Sweep removes the member later.
 */
#include "redfish/session.h"

Session::Session(std::string id, std::string token, std::shared_ptr<ManagerAccount> account, Clock::time_point now)
    : token_(std::move(token)), account_(std::move(account)), lastAccess_(now.time_since_epoch().count()) {
  Id = std::move(id);
  Name = "User Session";
}

Json Session::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  // A session without an account shows an empty "UserName".
  body["UserName"] = account_ ? account_->GetId() : std::string();
  body["Password"] = nullptr;
  return body;
}

Json Session::Delete(const HttpContextPtr&, const Json&) {
  Close();
  return nullptr;
}
