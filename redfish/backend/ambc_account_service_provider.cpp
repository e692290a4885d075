/*
 * Fills the account service from the controller through HPI calls and passes password changes
 * back. Roles and accounts are read by walking the controller's indexed lists into a local list,
 * which is then handed to the collection in one step. The lock-out and password rules are read on
 * request and written under the service's rules mutex. HPI results pass through the backend's
 * Checked before they are acted on.
 */
#include "redfish/backend/ambc_account_service_provider.h"

#include <string.h>

#include "client/amb_client.h"
#include "common/AmbHpi.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/redfish_authorization.h"

namespace {

// The controller privileges behind each Redfish privilege.
struct PrivilegeMapping {
  uint64_t controllerBits;  // any of them (0: always)
  uint32_t privileges;
};
// Rows add up: a mask gets the privileges of each row it matches, so one privilege may be reached
// by several rows.
constexpr PrivilegeMapping kPrivilegeMappings[] = {
    {0, kPrivilegeLogin},
    {0x1 | 0x2 | 0x200, kPrivilegeConfigureSelf},  // user, admin, pwd
    {0x2, kPrivilegeConfigureManager | kPrivilegeConfigureUsers | kPrivilegeConfigureComponents},  // admin
    {0x1000, kPrivilegeConfigureUsers},  // ch_user
    {0x40 | 0x80 | 0x2000 | 0x4000, kPrivilegeConfigureComponents},  // ext_sen, qhv, ch_wcam, ch_ipdu
};

}  // namespace

// For example, mask 0x1001 matches the rows for 0x1 and 0x1000 as well as the unconditional one,
// giving Login, ConfigureSelf and ConfigureUsers. Mask 0 still gives Login.
uint32_t RolePrivileges(uint64_t mask) {
  uint32_t privileges = 0;
  for (const PrivilegeMapping& m : kPrivilegeMappings)
    if (m.controllerBits == 0 || (mask & m.controllerBits) != 0) privileges |= m.privileges;
  return privileges;
}

void AmbcAccountServiceProvider::Load(const std::shared_ptr<AccountService>& service) {
  if (!service) return;
  service->GetAccounts()->ClearMembers();
  service->GetRoles()->ClearMembers();
  // Roles are loaded before accounts, because LoadAccounts looks up each account's role names in
  // the role collection.
  LoadRoles(service);
  LoadAccounts(service);
}

void AmbcAccountServiceProvider::LoadRoles(const std::shared_ptr<AccountService>& service) {
  if (!service) return;
  RoleCollection& roles = *service->GetRoles();
  std::vector<std::shared_ptr<Role>> list;
  for (SaHpiUint32T index = 0;;) {
    SaHpiUint32T next = 0;
    SaHpiTextBufferT name{}, description{};
    SaHpiUint64T mask1 = 0, mask2 = 0;
    const SaErrorT rv = backend_.Checked(
        ambHpiRoleInfoGetByIndex(backend_.SessionId(), index, &next, &name, &description, &mask1, &mask2));
    // Any error ends the walk, and the roles read up to then are still put in the collection.
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_INFO, "Roles read: %zu (then %d)\n", list.size(), static_cast<int>(rv));
      break;
    }
    const std::string id = HpiTextBufferString(name);
    // A role already in the collection is updated in place, so holders of the object see the new
    // values.
    std::shared_ptr<Role> role = roles.FindMember(id);
    if (!role) role = std::make_shared<Role>(id);
    const std::string text = HpiTextBufferString(description);
    if (role->GetDescription() != text) role->SetDescription(text);
    role->SetPrivileges(RolePrivileges(mask1));
    list.push_back(std::move(role));
    // The last entry is the one whose next index is its own; without this test it would be read
    // forever. Indexes 0 to 4 and 4 to 4 give two roles.
    if (next == index) break;
    index = next;
  }
  roles.SetRoles(list);
}

void AmbcAccountServiceProvider::LoadAccounts(const std::shared_ptr<AccountService>& service) {
  if (!service) return;
  ManagerAccountCollection& accounts = *service->GetAccounts();
  const RoleCollection& roles = *service->GetRoles();
  std::vector<std::shared_ptr<ManagerAccount>> list;
  for (SaHpiUint32T index = 0;;) {
    SaHpiUint32T next = 0;
    SaHpiTextBufferT name{}, fullName{}, phone{}, email{};
    SaHpiUint8T enabled = 0, external = 0;
    const SaErrorT rv = backend_.Checked(ambHpiUserInfoGetByIndex(backend_.SessionId(), index, &next, &name, &fullName,
                                                                  &phone, &email, &enabled, &external));
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_INFO, "Users read: %zu (then %d)\n", list.size(), static_cast<int>(rv));
      break;
    }
    const std::string id = HpiTextBufferString(name);
    std::shared_ptr<ManagerAccount> account = accounts.FindMember(id);
    if (!account) account = std::make_shared<ManagerAccount>(id);
    account->SetFullName(HpiTextBufferString(fullName));
    account->SetEnabled(enabled != 0);
    SaHpiTextBufferT first{}, second{};
    // An account whose roles cannot be read is still listed; only its role is left as it was.
    if (backend_.Checked(ambHpiUserRolesGet(backend_.SessionId(), &name, &first, &second)) == SA_OK) {
      std::string names = HpiTextBufferString(first);
      if (second.DataLength > 0) names += "," + HpiTextBufferString(second);
      // The first name that is a known role wins, since an account here has one role. From "a,b"
      // and "c" the names are a, b, c; if only c is known, c is taken. An empty first buffer gives
      // ",c", whose empty part is skipped.
      for (const std::string& roleName : SplitText(names, ',')) {
        if (roleName.empty()) continue;
        if (std::shared_ptr<Role> role = roles.FindMember(roleName)) {
          account->SetRoleId(roleName);
          account->SetRole(role);
          break;
        }
      }
    }
    list.push_back(std::move(account));
    if (next == index) break;
    index = next;
  }
  accounts.SetAccounts(list);
}

int AmbcAccountServiceProvider::GetLoginRestrictions(AccountService& service) {
  AmbHpiLoginRestrictionsT r{};
  // The controller is asked before the rules mutex is taken, so a slow answer does not hold up a
  // reader of the rules. On an error the rules stay untouched.
  const SaErrorT rv = backend_.Checked(ambHpiLoginRestrictionsGet(backend_.SessionId(), &r));
  if (rv != SA_OK) return rv;
  std::lock_guard<std::mutex> lock(service.RulesMutex());
  // This value is fixed here and not read from the controller.
  service.AuthFailureLoggingThreshold = 1;
  service.MinPasswordLength = static_cast<int16_t>(r.MinStrongPasswordLength);
  service.MaxPasswordLength = static_cast<int16_t>(r.MaxStrongPasswordLength);
  service.AccountLockoutThreshold = static_cast<int16_t>(r.LockAfterFailedAttempts);
  service.AccountLockoutDuration = static_cast<int32_t>(r.LockTime);
  return 0;
}

int AmbcAccountServiceProvider::ChangePassword(const std::string& user, const std::string& password) {
  const SaHpiTextBufferT name = HpiTextBufferOf(user);
  SaHpiTextBufferT secret = HpiTextBufferOf(password);
  const SaErrorT rv = backend_.Checked(ambHpiUserPasswordChange(backend_.SessionId(), &name, &secret, 0));
  // The local copy of the password is wiped before the result is looked at, so it happens on
  // success and failure alike. Unlike a plain memset, explicit_bzero is not optimized away.
  explicit_bzero(secret.Data, sizeof secret.Data);
  switch (rv) {
    case SA_OK: return kChanged;
    case SA_ERR_HPI_INSUFFICIENT_PRIVILEGES: return kForbidden;
    case SA_ERR_HPI_INVALID_PARAMS:
    case SA_ERR_HPI_INVALID_DATA: return kInvalid;
    default: return kFailed;
  }
}
