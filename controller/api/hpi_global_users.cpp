// User, role and privilege lookups and the measurement units of a session.
#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/system/user_role_list.h"

namespace {

// Only a stored 1 survives as 1; any other value, such as 2, becomes 0, so callers see just 0 or 1
// in these three fields. The rest of the result stays zero from the initializer.
AmbHpiMeasurementUnitsT UnitsOf(const cAmbMeasurementUnitsConfig& c) {
  AmbHpiMeasurementUnitsT u{};
  u.TemperatureUnits = c.TemperatureUnits == 1 ? 1 : 0;
  u.LengthUnits = c.LengthUnits == 1 ? 1 : 0;
  u.PressureUnits = c.PressureUnits == 1 ? 1 : 0;
  return u;
}

// The lock is held while the settings are read, and the result is a copy, so the caller can use it
// after the lock is released.
AmbHpiMeasurementUnitsT GlobalUnits() {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  return UnitsOf(g_AmbConfig.Global.MeasurementUnits);
}

}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiUserInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                SaHpiTextBufferT* FullName, SaHpiTextBufferT* PhoneNumber,
                                                SaHpiTextBufferT* EmailAddress, SaHpiUint8T* Enabled,
                                                SaHpiUint8T* External, SaHpiUint32T* Index) {
  // All outputs are required and are tested before any lookup; they are written only once the user
  // has been found, so a failed call leaves them untouched.
  if (FullName == nullptr || PhoneNumber == nullptr || EmailAddress == nullptr || Enabled == nullptr ||
      External == nullptr || Index == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  std::string own;
  GetSessionUserName(SessionId, own);
  std::string name = Name != nullptr ? TextOf(*Name) : std::string();
  if (name.empty()) {
    // The session's own user; the controller's own caller has none.
    if (own.empty()) return SA_ERR_HPI_INVALID_PARAMS;
    name = own;
  }
  // A session without the right to view users may still read its own entry. The name is not empty
  // by now, so a session without a user name cannot pass by matching an empty own name.
  if (!HasPrivilege(SessionId, kAmbPrivViewUsers) && name != own) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  AmbUserEntry user;
  const int index = m_UserRoleList->GetUserByName(name, &user);
  // The lookup returns one number for two purposes: a negative value is the error code to pass on,
  // while zero or more is the user's index, handed out below.
  if (index < 0) return static_cast<SaErrorT>(index);
  SetText(FullName, user.FullName);
  SetText(PhoneNumber, user.PhoneNumber);
  SetText(EmailAddress, user.EmailAddress);
  *Enabled = user.Enabled;
  *External = user.ExternalUser;
  *Index = static_cast<SaHpiUint32T>(index);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserPrivilegesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                SaHpiUint64T* Mask1, SaHpiUint64T* Mask2) {
  if (Name == nullptr || Mask1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string name = TextOf(*Name);
  if (!HasPrivilege(SessionId, kAmbPrivViewUsers)) {
    std::string own;
    GetSessionUserName(SessionId, own);
    if (name != own) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::vector<std::string> roles;
  const int rv = m_UserRoleList->GetUserRoles(name, &roles);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  uint64_t m1 = 0, m2 = 0;
  // The user's privileges are the union of the roles' masks: roles with first masks 0x1 and 0x4
  // give 0x5. A user without roles gets 0.
  for (const std::string& role : roles) {
    SaHpiTextBufferT roleName{}, description{};
    SetText(&roleName, role);
    SaHpiUint64T r1 = 0, r2 = 0;
    SaHpiUint32T index = 0;
    // Session 0 is passed instead of the caller's, because the role lookup tests the right to view
    // users itself and a caller reading its own privileges may lack it.
    const SaErrorT err = ambHpiRoleInfoGetByName(0, &roleName, &description, &r1, &r2, &index);
    if (err != SA_OK) {
      eal_log(1, "Failed to obtain information for role %s, err=%d\n", role.c_str(), static_cast<int>(err));
      // A role that cannot be looked up adds no bits, and the call still succeeds with the masks
      // of the others.
      continue;
    }
    m1 |= r1;
    m2 |= r2;
  }
  *Mask1 = m1;
  // The second mask is optional here, unlike in the role lookup, which demands both.
  if (Mask2 != nullptr) *Mask2 = m2;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                SaHpiTextBufferT* Description, SaHpiUint64T* Mask1,
                                                SaHpiUint64T* Mask2, SaHpiUint32T* Index) {
  if (Name == nullptr || Description == nullptr || Mask1 == nullptr || Mask2 == nullptr || Index == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!HasPrivilege(SessionId, kAmbPrivViewUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  AmbRoleEntry role;
  const int index = m_UserRoleList->GetRoleByName(TextOf(*Name), &role);
  // As with users, a negative result is an error code and anything else is the role's index.
  if (index < 0) return static_cast<SaErrorT>(index);
  SetText(Description, role.Description);
  *Mask1 = role.PrivilegeMask1;
  *Mask2 = role.PrivilegeMask2;
  *Index = static_cast<SaHpiUint32T>(index);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::GetUserMeasurementUnits(const std::string& UserName, AmbHpiMeasurementUnitsT* Units) {
  if (Units == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  // The first entry with this name decides. If it has no units of its own, the global ones are
  // returned with SA_OK, so SA_ERR_HPI_NOT_PRESENT means that no entry has the name.
  for (const cAmbUserConfig& user : g_AmbConfig.Users) {
    if (user.Name != UserName) continue;
    *Units = UnitsOf(user.HasMeasurementUnits ? user.MeasurementUnits : g_AmbConfig.Global.MeasurementUnits);
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Units) {
  if (Units == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (SessionId != 0) {
    std::string name;
    GetSessionUserName(SessionId, name);
    // A failure is not reported: a session whose user has no entry in the configuration falls
    // through to the global units, as session 0 does.
    if (GetUserMeasurementUnits(name, Units) == SA_OK) return SA_OK;
  }
  *Units = GlobalUnits();
  return SA_OK;
}

// The session plays no part, so a user's own units never affect this result.
SaErrorT cAmbHpiGlobal::ambHpiGlobalMeasurementUnitsGet(SaHpiSessionIdT, AmbHpiMeasurementUnitsT* Units) {
  if (Units == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Units = GlobalUnits();
  return SA_OK;
}
