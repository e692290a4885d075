// The user and role calls that list, create, change and delete: they check
// the caller's rights, hand the work to the user and role list and post the
// user events.
#include <libintl.h>

#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/system/security_config.h"
#include "controller/system/service_config.h"
#include "controller/system/user_role_list.h"

namespace {

constexpr SaHpiUint32T kLastIndex = 0xFFFFFFFF;
// A roles text holds at most this many characters.
constexpr size_t kRolesTextLimit = 255;

constexpr uint32_t kUserCreatedCode = 123;
constexpr uint32_t kUserDeletedCode = 124;
constexpr uint32_t kUserEnabledCode = 125;
constexpr uint32_t kUserDisabledCode = 126;
constexpr uint32_t kUserRolesChangedCode = 127;
constexpr uint32_t kRoleCreatedCode = 128;
constexpr uint32_t kRoleDeletedCode = 129;

// A missing text becomes an empty one, so the code below handles both cases alike.
std::string Text(const SaHpiTextBufferT* t) { return t != nullptr ? cAmbHpiGlobal::TextOf(*t) : std::string(); }

// The list answers 0 when no entry follows; the API tells its callers so with kLastIndex.
SaHpiUint32T NextIndex(int next) { return next == 0 ? kLastIndex : static_cast<SaHpiUint32T>(next); }

}  // namespace

// Settles whose record a call works on. An empty or missing name means the session's own user, who
// needs no privilege; another user's record needs Privilege. Session 0 has no user of its own, so
// it must give a name, and then passes the privilege test. On SA_OK User is never empty.
SaErrorT cAmbHpiGlobal::TargetUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, uint64_t Privilege,
                                   std::string& User) {
  std::string own;
  GetSessionUserName(SessionId, own);
  User = Text(Name);
  if (User.empty()) {
    if (own.empty()) return SA_ERR_HPI_INVALID_PARAMS;
    User = own;
  }
  if (User != own && !HasPrivilege(SessionId, Privilege)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SA_OK;
}

// Stricter than TargetUser: even the session's own user needs a right, kAmbPrivPassword, and
// another user's secret needs kAmbPrivChangeUsers. The privilege is tested before an empty name is
// resolved, so a caller without the right gets INSUFFICIENT_PRIVILEGES whether or not its session
// has a user name.
SaErrorT cAmbHpiGlobal::OwnSecretTarget(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const char* Call,
                                        std::string& User) {
  User = Text(Name);
  std::string own;
  uint64_t privilege = kAmbPrivChangeUsers;
  if (User.empty()) {
    eal_log(4, "cAmbHpiGlobal::%s: no user name\n", Call);
    privilege = kAmbPrivPassword;
  } else {
    const bool haveOwn = GetSessionUserName(SessionId, own);
    const int compare = User.compare(own);
    if (haveOwn) {
      eal_log(4, "cAmbHpiGlobal::%s: GetSessionUserName succeeded, compare=%d\n", Call, compare);
      if (compare == 0) privilege = kAmbPrivPassword;
    }
    eal_log(4, "cAmbHpiGlobal::%s: username=%s (%d), session_username=%s (%d), compare=%d, privilege=%lld\n", Call,
            User.c_str(), static_cast<int>(User.size()), own.c_str(), static_cast<int>(own.size()), compare,
            static_cast<long long>(privilege));
  }
  if (!HasPrivilege(SessionId, privilege)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Only now is an empty name replaced by the session's. The second test is needed because
  // GetSessionUserName returns true with an empty name for a session that has none.
  if (User.empty() && (!GetSessionUserName(SessionId, User) || User.empty())) return SA_ERR_HPI_INVALID_PARAMS;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Users
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiUserInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                 SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3,
                                                 SaHpiTextBufferT* Out4, SaHpiTextBufferT* Out5, SaHpiUint8T* Out6,
                                                 SaHpiUint8T* Out7) {
  if (Out1 == nullptr || Out2 == nullptr || Out3 == nullptr || Out4 == nullptr || Out5 == nullptr ||
      Out6 == nullptr || Out7 == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  AmbUserEntry user;
  // A negative answer is an error code and is passed on; otherwise it is the index to ask for
  // next, with 0 after the last.
  const int next = m_UserRoleList->GetUserByIndex(In1, &user);
  if (next < 0) return static_cast<SaErrorT>(next);
  std::string own;
  GetSessionUserName(SessionId, own);
  // The right can be judged only once the entry's name is known, so this test follows the lookup;
  // the outputs are still untouched when it refuses. Users may read their own entry without the
  // right.
  if (user.Name != own && !HasPrivilege(SessionId, kAmbPrivViewUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  *Out1 = NextIndex(next);
  SetText(Out2, user.Name);
  SetText(Out3, user.FullName);
  SetText(Out4, user.PhoneNumber);
  SetText(Out5, user.EmailAddress);
  *Out6 = user.Enabled;
  *Out7 = user.ExternalUser;
  return SA_OK;
}

// Creates a local account or, with In10 set, an external one. Rights and texts are checked first,
// then BeginCallerChange admits the change, the list makes it, and the event is posted last. A
// failure on the way returns early, and the destructor of the cAmbCallerChange gives the reserved
// event back. The other calls that post events keep the same order.
SaErrorT cAmbHpiGlobal::ambHpiUserCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                         const SaHpiTextBufferT* In2, SaHpiUint8T In3, const SaHpiTextBufferT* In4,
                                         const SaHpiTextBufferT* In5, const SaHpiTextBufferT* In6, SaHpiUint8T In7,
                                         const SaHpiTextBufferT* In8, const SaHpiTextBufferT* In9, SaHpiUint8T In10,
                                         SaHpiUint32T* Out1) {
  // The password In2 may be missing only when In3 or In10 is set; the external branch below does
  // not use it.
  if (In1 == nullptr || In8 == nullptr || (In2 == nullptr && In3 == 0 && In10 == 0) || Out1 == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string name = Text(In1);
  AmbUserEntry entry;
  entry.FullName = Text(In4);
  entry.PhoneNumber = Text(In5);
  entry.EmailAddress = Text(In6);
  entry.Enabled = In7 != 0 ? 1 : 0;
  // The texts become fields of the account files, read back split at
  // commas: no separator, no control character.
  if (name.find(':') != std::string::npos || !AmbUserTextValid(entry.FullName) ||
      !AmbUserTextValid(entry.PhoneNumber) || !AmbUserTextValid(entry.EmailAddress)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  std::vector<std::string> roles;
  // Both texts feed one list, the counterpart of ambHpiUserRolesGet, which spreads a list too long
  // for one text over two.
  SplitNameList(roles, Text(In8));
  SplitNameList(roles, Text(In9));
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const int index = In10 != 0 ? m_UserRoleList->AddExternalUser(name, entry, roles)
                              : m_UserRoleList->CreateUser(name, entry, Text(In2), In3 != 0, roles);
  if (index < 0) return static_cast<SaErrorT>(index);
  *Out1 = static_cast<SaHpiUint32T>(index);
  // The positional %1$s lets a translation place the name where its language needs it.
  caller.Post(UserEventRecord(
      kUserCreatedCode,
      StringFormat(In10 != 0 ? gettext("%1$s: external user created") : gettext("%1$s: user created"),
                   name.c_str())));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2) {
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string name = Text(In1);
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  // The SNMPv3 entry is removed only after this succeeds, so a failed delete leaves that access in
  // place.
  const int rv = m_UserRoleList->DeleteUser(name, In2 != 0);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  // The user's SNMPv3 access goes with it, where it had one.
  cAmbServiceConfig::DeleteSnmpv3User(name, true, true);
  caller.Post(UserEventRecord(kUserDeletedCode, StringFormat(gettext("%1$s: user deleted"), name.c_str())));
  return SA_OK;
}

// Shared by ambHpiUserInfoSet and ambHpiUserEnabledSet, so both report a change of the flag with
// the same code and text.
AmbHpiEventRecord cAmbHpiGlobal::EnabledChangeEvent(const std::string& User, bool Enabled) {
  return UserEventRecord(Enabled ? kUserEnabledCode : kUserDisabledCode,
                         StringFormat(Enabled ? gettext("%1$s: user enabled") : gettext("%1$s: user disabled"),
                                      User.c_str()));
}

// Sets three texts and the enabled flag in one step. The present entry is read first, for the
// fields the caller cannot give and to find out whether anything changes; an event is posted only
// when the flag does.
SaErrorT cAmbHpiGlobal::ambHpiUserInfoSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                          const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3,
                                          const SaHpiTextBufferT* In4, SaHpiUint8T In5) {
  if (In2 == nullptr || In3 == nullptr || In4 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string name;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivChangeUsers, name); rv != SA_OK) return rv;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  AmbUserEntry entry;
  entry.FullName = Text(In2);
  entry.PhoneNumber = Text(In3);
  entry.EmailAddress = Text(In4);
  if (!AmbUserTextValid(entry.FullName) || !AmbUserTextValid(entry.PhoneNumber) ||
      !AmbUserTextValid(entry.EmailAddress)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  uint8_t wasEnabled = 0;
  AmbUserEntry current;
  const int found = m_UserRoleList->GetUserByName(name, &current);
  if (found < 0) return static_cast<SaErrorT>(found);
  m_UserRoleList->GetUserEnabled(name, &wasEnabled);
  entry.Name = name;
  // SetUserInfo takes a whole entry, so the location and password hash, for which this call has no
  // parameters, are carried over from the present one; otherwise they would be handed over empty.
  entry.Location = current.Location;
  entry.PasswordHash = current.PasswordHash;
  entry.Enabled = In5 != 0 ? 1 : 0;
  // True when the flag changes either way, from 1 to 0 as well as from 0 to 1. Both sides are
  // reduced to booleans, so a stored 2 would equal a given 1.
  const bool enabling = (wasEnabled != 0) != (entry.Enabled != 0);
  // An unchanged entry returns before BeginCallerChange, so it costs the caller none of its rate
  // and writes nothing.
  if (!enabling && entry.FullName == current.FullName && entry.PhoneNumber == current.PhoneNumber &&
      entry.EmailAddress == current.EmailAddress) {
    return SA_OK;
  }
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, enabling, caller); rv != SA_OK) return rv;
  const int rv = m_UserRoleList->SetUserInfo(entry);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  if (enabling) caller.Post(EnabledChangeEvent(name, entry.Enabled != 0));
  return SA_OK;
}

// The single-text setters: full name, phone number, e-mail address.
SaErrorT cAmbHpiGlobal::SetUserText(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                    const SaHpiTextBufferT* Value, std::string AmbUserEntry::*Field,
                                    int (cAmbUserRoleList::*Setter)(const std::string&, const std::string&)) {
  std::string name;
  if (const SaErrorT rv = TargetUser(SessionId, Name, kAmbPrivChangeUsers, name); rv != SA_OK) return rv;
  if (Value == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string text = TextOf(*Value);
  if (!AmbUserTextValid(text)) return SA_ERR_HPI_INVALID_PARAMS;
  AmbUserEntry current;
  // Field reads the present value and Setter writes the new one, so both must stand for the same
  // text. An unchanged value returns here without charging the rate; a failed lookup falls
  // through, and the setter's answer is returned.
  if (m_UserRoleList->GetUserByName(name, &current) >= 0 && current.*Field == text) return SA_OK;
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, false, caller); rv != SA_OK) return rv;
  return static_cast<SaErrorT>((m_UserRoleList->*Setter)(name, text));
}

SaErrorT cAmbHpiGlobal::ambHpiUserFullNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                              const SaHpiTextBufferT* In2) {
  return SetUserText(SessionId, In1, In2, &AmbUserEntry::FullName, &cAmbUserRoleList::SetUserFullName);
}

SaErrorT cAmbHpiGlobal::ambHpiUserPhoneNumberSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 const SaHpiTextBufferT* In2) {
  return SetUserText(SessionId, In1, In2, &AmbUserEntry::PhoneNumber, &cAmbUserRoleList::SetUserPhoneNumber);
}

SaErrorT cAmbHpiGlobal::ambHpiUserEmailAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                  const SaHpiTextBufferT* In2) {
  return SetUserText(SessionId, In1, In2, &AmbUserEntry::EmailAddress, &cAmbUserRoleList::SetUserEmailAddress);
}

SaErrorT cAmbHpiGlobal::ambHpiUserEnabledSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2) {
  std::string name;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivChangeUsers, name); rv != SA_OK) return rv;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  uint8_t enabled = 0;
  const int found = m_UserRoleList->GetUserEnabled(name, &enabled);
  if (found != SA_OK) return static_cast<SaErrorT>(found);
  // Setting the flag to what it already is counts as success and posts no event; a stored 1 and an
  // In2 of 5 are equal here.
  if ((enabled != 0) == (In2 != 0)) return SA_OK;
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const int rv = m_UserRoleList->SetUserEnabled(name, In2 != 0);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  caller.Post(EnabledChangeEvent(name, In2 != 0));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserPasswordChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 const SaHpiTextBufferT* In2, SaHpiUint8T In3) {
  std::string name;
  // The name comes from OwnSecretTarget rather than TargetUser, so changing one's own password
  // needs kAmbPrivPassword too.
  if (const SaErrorT rv = OwnSecretTarget(SessionId, In1, "ambHpiUserPasswordChange", name); rv != SA_OK) return rv;
  if (In2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  cAmbCallerChange caller;
  // No comparison with the old password is made, so each call that gets this far is charged to the
  // caller's rate; no event is reserved.
  if (const SaErrorT rv = BeginCallerChange(SessionId, false, caller); rv != SA_OK) return rv;
  return static_cast<SaErrorT>(m_UserRoleList->ChangeUserPassword(name, TextOf(*In2), In3 != 0));
}

// Packs the role names, separated by commas, into Out1 and, once the next name does not fit, into
// Out2. The order is kept and a name is not split; once the second text has begun, no later name
// goes back into the first, even a shorter one. OUT_OF_SPACE can come after Out1 has been written,
// so the outputs count only on SA_OK.
SaErrorT cAmbHpiGlobal::ambHpiUserRolesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                           SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2) {
  if (In1 == nullptr || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string name = TextOf(*In1);
  std::string own;
  GetSessionUserName(SessionId, own);
  if (name != own && !HasPrivilege(SessionId, kAmbPrivViewUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // Cleared early so that the caller does not find an old text there when all roles fit into Out1.
  if (Out2 != nullptr) SetText(Out2, "");
  std::vector<std::string> roles;
  const int rv = m_UserRoleList->GetUserRoles(name, &roles);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  std::string accumulated;
  bool useSecond = false;
  for (const std::string& role : roles) {
    eal_log(4, "next_role: %s\n", role.c_str());
    // The limit less 1 leaves room for the comma: with 200 characters gathered, a name of 54 fits
    // (200 + 1 + 54 = 255) and one of 55 does not.
    const bool fits = accumulated.empty() ? role.size() <= kRolesTextLimit
                                          : accumulated.size() + role.size() <= kRolesTextLimit - 1;
    if (fits) {
      accumulated += (accumulated.empty() ? "" : ",") + role;
      continue;
    }
    // There is no third text: the call fails if the second is already in use, was not given, or
    // could not hold this name even alone.
    if (useSecond || Out2 == nullptr || role.size() > kRolesTextLimit) return SA_ERR_HPI_OUT_OF_SPACE;
    // The full first text is delivered, and gathering starts again with the name that did not fit.
    SetText(Out1, accumulated);
    accumulated = role;
    useSecond = true;
  }
  eal_log(4, "use_second=%d, accumulated=%s\n", useSecond ? 1 : 0, accumulated.c_str());
  // Writes whichever text is still being gathered; a user without roles gets an empty Out1.
  SetText(useSecond ? Out2 : Out1, accumulated);
  return SA_OK;
}

// Replaces the user's whole role list by the two texts taken together; two missing texts hand over
// an empty list.
SaErrorT cAmbHpiGlobal::ambHpiUserRolesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                           const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3) {
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string name = TextOf(*In1);
  std::vector<std::string> roles;
  SplitNameList(roles, Text(In2));
  SplitNameList(roles, Text(In3));
  std::vector<std::string> current;
  // The comparison includes the order, so the same roles in another order count as a change. A
  // failed lookup goes on to SetUserRoles, whose answer is returned.
  if (m_UserRoleList->GetUserRoles(name, &current) == SA_OK && current == roles) return SA_OK;
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const int rv = m_UserRoleList->SetUserRoles(name, roles);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  caller.Post(UserEventRecord(kUserRolesChangedCode, StringFormat(gettext("%1$s: user roles changed"), name.c_str())));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserPasswordExpirationGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                        SaHpiInt32T* Out1, SaHpiUint8T* Out2) {
  if (In1 == nullptr || Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string name = TextOf(*In1);
  std::string own;
  GetSessionUserName(SessionId, own);
  // Users may ask about themselves without kAmbPrivViewUsers. Unlike in TargetUser, an empty name
  // is not replaced by the session's own.
  if (name != own && !HasPrivilege(SessionId, kAmbPrivViewUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  int32_t days = 0;
  bool warn = false;
  const int rv = cAmbSecurityRuntimeConfig::GetUserPasswordExpirationParams(name, days, warn);
  // The results pass through locals, so the outputs stay untouched on failure.
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  *Out1 = days;
  *Out2 = warn ? 1 : 0;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Roles
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiRoleInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                 SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiUint64T* Out4,
                                                 SaHpiUint64T* Out5) {
  if (Out1 == nullptr || Out2 == nullptr || Out3 == nullptr || Out4 == nullptr || Out5 == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // A role is not tied to the session's user, so there is no exception for an own entry as with
  // users, and the right can be tested before the lookup.
  if (!HasPrivilege(SessionId, kAmbPrivViewUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  AmbRoleEntry role;
  const int next = m_UserRoleList->GetRoleByIndex(In1, &role);
  if (next < 0) return static_cast<SaErrorT>(next);
  *Out1 = NextIndex(next);
  SetText(Out2, role.Name);
  SetText(Out3, role.Description);
  *Out4 = role.PrivilegeMask1;
  *Out5 = role.PrivilegeMask2;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                         const SaHpiTextBufferT* In2, SaHpiUint64T In3, SaHpiUint64T In4,
                                         SaHpiUint32T* Out1) {
  if (In1 == nullptr || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // A missing description is passed on as an empty one; the two masks go in as given, In3 first
  // and In4 second.
  const AmbRoleEntry role{TextOf(*In1), Text(In2), In3, In4};
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const int index = m_UserRoleList->AddRole(role);
  if (index < 0) return static_cast<SaErrorT>(index);
  *Out1 = static_cast<SaHpiUint32T>(index);
  caller.Post(UserEventRecord(kRoleCreatedCode, StringFormat(gettext("%1$s: role created"), role.Name.c_str())));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  const std::string name = TextOf(*In1);
  // Declared before the delete so that each early return below releases the event reserved by
  // BeginCallerChange.
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  const int rv = m_UserRoleList->DeleteRole(name);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  caller.Post(UserEventRecord(kRoleDeletedCode, StringFormat(gettext("%1$s: role deleted"), name.c_str())));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 const SaHpiTextBufferT* In2) {
  if (In1 == nullptr || In2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  return static_cast<SaErrorT>(m_UserRoleList->SetRoleDescription(TextOf(*In1), TextOf(*In2)));
}

// Replaces both masks whole, so bits missing from In2 and In3 are lost. The Add and Remove calls
// end here too, so their callers also need kAmbPrivChangeUsers.
SaErrorT cAmbHpiGlobal::ambHpiRolePrivilegesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                SaHpiUint64T In2, SaHpiUint64T In3) {
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  return static_cast<SaErrorT>(m_UserRoleList->SetRolePrivileges(TextOf(*In1), In2, In3));
}

// Reads the role's masks with the caller's session, then sets what `merge`
// makes of them with it.
template <class Merge>
SaErrorT cAmbHpiGlobal::ChangeRolePrivileges(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, Merge merge) {
  if (Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiTextBufferT description{};
  SaHpiUint64T mask1 = 0, mask2 = 0;
  SaHpiUint32T index = 0;
  const SaErrorT rv = ambHpiRoleInfoGetByName(SessionId, Name, &description, &mask1, &mask2, &index);
  // A failed read returns before the merge, so the zeroed masks above do not reach the role.
  if (rv != SA_OK) return rv;
  merge(mask1, mask2);
  return ambHpiRolePrivilegesSet(SessionId, Name, mask1, mask2);
}

SaErrorT cAmbHpiGlobal::ambHpiRolePrivilegesAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                SaHpiUint64T In2, SaHpiUint64T In3) {
  // With mask 0011 and an In2 of 0100 the role ends with 0111; bits it already has stay.
  return ChangeRolePrivileges(SessionId, In1, [&](SaHpiUint64T& m1, SaHpiUint64T& m2) {
    m1 |= In2;
    m2 |= In3;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiRolePrivilegesRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                   SaHpiUint64T In2, SaHpiUint64T In3) {
  // Only the named bits are cleared: 0111 without 0101 leaves 0010, and naming a bit the role does
  // not hold makes no difference.
  return ChangeRolePrivileges(SessionId, In1, [&](SaHpiUint64T& m1, SaHpiUint64T& m2) {
    m1 &= ~In2;
    m2 &= ~In3;
  });
}
