/*
 * Holds one user's account data for concurrent readers and carries out password changes. The
 * enabled and locked flags are atomics, while the role, its Id and the description share mutex_.
 * Patch checks the new password, hands it to the account service's provider, and only after
 * success closes the user's other sessions and returns the fresh body.
 */
#include "redfish/manager_account.h"

#include "redfish/account_service.h"
#include "redfish/http_context.h"
#include "redfish/redfish_service.h"
#include "redfish/role.h"
#include "redfish/session_service.h"

ManagerAccount::ManagerAccount(const std::string& userName) : userName_(userName) {
  Id = userName;
  Name = "User Account";
}

void ManagerAccount::SetEnabled(bool enabled) {
  // The exchange returns the old value in the same atomic step, so of two threads setting the same
  // new value only one marks the account modified.
  if (enabled_.exchange(enabled) != enabled) SetModifyFlag(false, false);
}

void ManagerAccount::SetRoleId(const std::string& roleId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (AssignChanged(roleId_, roleId)) SetModifyFlag(false, false);
}

std::string ManagerAccount::GetRoleId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return roleId_;
}

void ManagerAccount::SetRole(const std::shared_ptr<Role>& role) {
  std::lock_guard<std::mutex> lock(mutex_);
  role_ = role;
}

std::shared_ptr<Role> ManagerAccount::GetRole() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The account does not keep its role alive; once the role is destroyed this returns empty and
  // Serialize omits the link.
  return role_.lock();
}

void ManagerAccount::SetFullName(const std::string& fullName) {
  std::lock_guard<std::mutex> lock(mutex_);
  Description = fullName;
}

Json ManagerAccount::Serialize(const HttpContextPtr& context) {
  Json body;
  {
    // Covers the description, which SetFullName may be replacing. The lock must end with this
    // block, because GetRoleId and GetRole take the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    body = RedfishResource::Serialize(context);
  }
  body["UserName"] = userName_;
  body["Password"] = nullptr;
  body["RoleId"] = GetRoleId();
  body["Locked"] = IsLocked();
  body["Enabled"] = IsEnabled();
  Json links = MakeJsonObject();
  if (std::shared_ptr<Role> role = GetRole()) links["Role"] = GetOdataReference(role);
  body["Links"] = std::move(links);
  return body;
}

Json ManagerAccount::Patch(const HttpContextPtr& context, const Json& body) {
  const Json* password = body.find("Password");
  if (password == nullptr) throw Http::BadRequest();
  // The controller keeps at most 255 bytes and no NUL: a longer or cut
  // password would be answered as set while another one is stored.
  const std::string& text = PatchText(*password, "Password");
  // A password of 255 bytes passes and one of 256 is refused; the size counts bytes, not
  // characters.
  if (text.size() > kMaxPasswordLength || text.find('\0') != std::string::npos) throw Http::BadRequest();
  std::shared_ptr<AccountServiceProvider> provider = AccountService::Instance()->GetProvider();
  if (!provider) throw Http::NotImplemented();
  // Each listed failure throws, so a refused change leaves the sessions open.
  switch (provider->ChangePassword(Id, text)) {
    case AccountServiceProvider::kNotImplemented: throw Http::NotImplemented();
    case AccountServiceProvider::kForbidden: throw Http::Forbidden();
    case AccountServiceProvider::kInvalid: throw Http::BadRequest();
    case AccountServiceProvider::kFailed: throw Http::InternalGenericError();
    default: break;
  }
  // Whoever knew the old password is logged out; the session that changed
  // it stays.
  if (std::shared_ptr<SessionService> sessions = context && context->service
                                                      ? context->service->GetService<SessionService>()
                                                      : nullptr)
    sessions->GetSessions()->CloseSessionsOf(Id, std::dynamic_pointer_cast<Session>(context->session));
  return Get(context);
}
