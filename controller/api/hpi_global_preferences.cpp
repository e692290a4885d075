// Preferences: the measurement units, the web-session parameters and the
// language, controller-wide ("global" section) and per user (the user's
// element of the "users" section). A call answers 0 only when the section
// was saved.
#include <clocale>
#include <libintl.h>

#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"

namespace {

constexpr SaHpiUint32T kFirstLanguage = 1;
constexpr SaHpiUint32T kLastLanguage = 136;
constexpr uint32_t kUnitsChangedCode = 116;
constexpr uint32_t kGlobalUnitsChangedCode = 117;

// Both ends are included: 1 and 136 pass, 0 and 137 are refused. The test is on the number alone;
// whether a locale exists for it is a separate question, asked in ambHpiCurrentLanguageSet.
bool LanguageValid(SaHpiUint32T language) { return language >= kFirstLanguage && language <= kLastLanguage; }

// Answers the first element whose name matches exactly, case included, or null. The pointer goes
// straight into the vector, so it holds only while that vector is neither resized nor destroyed;
// for g_AmbConfig.Users that means while the configuration's mutex is held.
cAmbUserConfig* FindUser(std::vector<cAmbUserConfig>& users, const std::string& name) {
  for (cAmbUserConfig& u : users) {
    if (u.Name == name) return &u;
  }
  return nullptr;
}

// A change of a section for the session's caller (session 0: the
// controller's own). A change that leaves the section as it is writes
// nothing, posts nothing and answers 0. Otherwise the caller's change is
// begun (cAmbHpiGlobal::BeginCallerChange; `event` posts), the section is
// saved (-1004 when the save failed, the change undone) and the event
// posted. `change` answers 0 or the error of the call (-1011: no such
// element), with nothing changed then.
template <class Section, class Change>
SaErrorT ChangeForCaller(cAmbHpiGlobal& services, SaHpiSessionIdT session, Section cAmbConfig::*member,
                         bool (cAmbConfig::*save)(), Change change, const AmbHpiEventRecord* event) {
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    // A trial run on a copy: errors and changes without effect are found here, before the caller's
    // change is begun and without touching the live section. `change` runs a second time on the
    // save below, so it must give the same outcome when repeated and must not use up what it
    // captured.
    Section changed = g_AmbConfig.*member;
    if (const SaErrorT rv = change(changed); rv != SA_OK) return rv;
    // The sections are compared in their JSON form, so a field that AmbJson does not write out
    // would not count as a change.
    if (AmbJson(changed) == AmbJson(g_AmbConfig.*member)) return SA_OK;
  }
  // The caller's rate and share are taken without the configuration's lock
  // (which comes after the API services' lock).
  cAmbCallerChange caller;
  // The mutex was released at the end of the block above, so the section may change before the
  // save. That is why `change` is applied afresh below instead of storing the copy made earlier.
  if (const SaErrorT rv = services.BeginCallerChange(session, event != nullptr, caller); rv != SA_OK) return rv;
  SaErrorT result = SA_OK;
  // The lambda hands nothing back to CfgChangeSaved, so the answer of the second run travels out
  // through `result`. It can differ from the first: a user removed in between gives -1011 here
  // although the trial run found the element.
  if (!amb::CfgChangeSaved(member, save, [&](Section& s) { result = change(s); })) return SA_ERR_HPI_INTERNAL_ERROR;
  // Posted only after the save has succeeded and the second run has found its target, so no event
  // reports a change that was not made.
  if (result == SA_OK && event != nullptr) caller.Post(*event);
  return result;
}

// The same for the "users" element of `name`.
template <class Change>
SaErrorT ChangeUserElement(cAmbHpiGlobal& services, SaHpiSessionIdT session, const std::string& name,
                           Change change, const AmbHpiEventRecord* event = nullptr) {
  return ChangeForCaller(
      services, session, &cAmbConfig::Users, &cAmbConfig::SaveUsers,
      [&](std::vector<cAmbUserConfig>& users) {
        // The lookup has to stay inside the lambda. The two runs get different vectors, first the
        // copy and then the one being saved, and a pointer kept from the first run would point
        // into a copy that is gone.
        cAmbUserConfig* user = FindUser(users, name);
        if (user == nullptr) return SA_ERR_HPI_NOT_PRESENT;
        change(*user);
        return SA_OK;
      },
      event);
}

// The global section is always there, so unlike a user's element it needs no lookup: `change`
// returns nothing and the wrapper answers 0 for it.
template <class Change>
SaErrorT ChangeGlobal(cAmbHpiGlobal& services, SaHpiSessionIdT session, Change change,
                      const AmbHpiEventRecord* event = nullptr) {
  return ChangeForCaller(
      services, session, &cAmbConfig::Global, &cAmbConfig::SaveGlobal,
      [&](cAmbGlobalConfig& global) {
        change(global);
        return SA_OK;
      },
      event);
}

// Each unit is reduced to 0 or 1, so a request with 7 is stored as 1. Repeating it with 1 or 5
// then leaves the section equal and ends in ChangeForCaller as no change.
void StoreUnits(cAmbMeasurementUnitsConfig& c, const AmbHpiMeasurementUnitsT& u) {
  c.TemperatureUnits = u.TemperatureUnits != 0 ? 1 : 0;
  c.LengthUnits = u.LengthUnits != 0 ? 1 : 0;
  c.PressureUnits = u.PressureUnits != 0 ? 1 : 0;
}

// The poll period must be nonzero in every case, while the two idle times matter only with idle
// detection on. With detection off, times of 0 and 0 and a period of 5 pass; with it on, the same
// values are refused.
bool WebParametersValid(const AmbHpiWebParametersT& p) {
  if (p.EventLogQueryPollPeriod == 0) return false;
  return p.IdleDetectionEnabled == 0 || (p.IdleTimeout != 0 && p.DelayBeforeDisconnect != 0);
}

void StoreWeb(cAmbWebParametersConfig& c, const AmbHpiWebParametersT& p) {
  c.IdleDetectionEnabled = p.IdleDetectionEnabled != 0;
  c.IdleTimeout = static_cast<int32_t>(p.IdleTimeout);
  c.DelayBeforeDisconnect = static_cast<int32_t>(p.DelayBeforeDisconnect);
  c.EventLogQueryPollPeriod = static_cast<int32_t>(p.EventLogQueryPollPeriod);
}

// The reverse of StoreWeb: the configuration keeps signed numbers and the API unsigned ones, so a
// stored -1 would read as 4294967295. Starting from p{} leaves no field of the answer undefined.
AmbHpiWebParametersT WebOf(const cAmbWebParametersConfig& c) {
  AmbHpiWebParametersT p{};
  p.IdleDetectionEnabled = c.IdleDetectionEnabled ? 1 : 0;
  p.IdleTimeout = static_cast<SaHpiUint32T>(c.IdleTimeout);
  p.DelayBeforeDisconnect = static_cast<SaHpiUint32T>(c.DelayBeforeDisconnect);
  p.EventLogQueryPollPeriod = static_cast<SaHpiUint32T>(c.EventLogQueryPollPeriod);
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Measurement units
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::SetGlobalMeasurementUnits(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* Units) {
  if (Units == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string user;
  // The event names the user who made the change; with session 0, or a session without a name, a
  // translated placeholder stands in.
  if (SessionId == 0 || !GetSessionUserName(SessionId, user) || user.empty()) user = gettext("(unknown)");
  // The record is built before it is known whether anything changes; ChangeForCaller gets only its
  // address and decides whether to post it.
  const AmbHpiEventRecord event =
      UserEventRecord(kGlobalUnitsChangedCode, StringFormat(gettext("%1$s: changed global parameters"), user.c_str()));
  return ChangeGlobal(
      *this, SessionId, [&](cAmbGlobalConfig& g) { StoreUnits(g.MeasurementUnits, *Units); }, &event);
}

// No privilege is checked here, so the caller must have settled that UserName may be changed by
// this session. The event text names the user whose element changes, not the one who asked.
SaErrorT cAmbHpiGlobal::SetUserMeasurementUnits(SaHpiSessionIdT SessionId, const std::string& UserName,
                                                const AmbHpiMeasurementUnitsT* Units) {
  eal_log(4, "cAmbHpiGlobal::SetUserMeasurementUnits  entry:  username=%s\n", UserName.c_str());
  if (Units == nullptr) {
    eal_log(4, "cAmbHpiGlobal::SetUserMeasurementUnits  invalid  params:  username=%s\n", UserName.c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  const AmbHpiEventRecord event =
      UserEventRecord(kUnitsChangedCode, StringFormat(gettext("%1$s: parameters changed"), UserName.c_str()));
  const SaErrorT rv = ChangeUserElement(
      *this, SessionId, UserName,
      [&](cAmbUserConfig& u) {
        // The flag is set together with the values to mark them as the user's own. The web
        // parameters and the language work alike, and their getters use the global section while
        // the flag is unset.
        u.HasMeasurementUnits = true;
        StoreUnits(u.MeasurementUnits, *Units);
      },
      &event);
  if (rv == SA_ERR_HPI_NOT_PRESENT) {
    eal_log(4, "cAmbHpiGlobal::SetUserMeasurementUnits  not present:  username=%s\n", UserName.c_str());
  }
  if (rv != SA_OK) return rv;
  eal_log(4, "cAmbHpiGlobal::SetUserMeasurementUnits  exit:  username=%s\n", UserName.c_str());
  return SA_OK;
}

// Session 0 has no user element and goes to the global section instead. Any other session changes
// its own user's element, which takes no privilege check here.
SaErrorT cAmbHpiGlobal::ambHpiCurrentMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* In1) {
  if (SessionId == 0) return SetGlobalMeasurementUnits(SessionId, In1);
  std::string own;
  // The result is not looked at: a name without an element in the users section ends as -1011 in
  // ChangeUserElement.
  GetSessionUserName(SessionId, own);
  return SetUserMeasurementUnits(SessionId, own, In1);
}

// Without a name the call is about the session itself. With one, TargetUser settles the user
// against the privilege to view users, and its refusal is passed on before anything is read.
SaErrorT cAmbHpiGlobal::ambHpiUserMeasurementUnitsGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                      AmbHpiMeasurementUnitsT* Out1) {
  if (In1 == nullptr) return ambHpiCurrentMeasurementUnitsGet(SessionId, Out1);
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivViewUsers, user); rv != SA_OK) return rv;
  return GetUserMeasurementUnits(user, Out1);
}

// Follows the same path as the getter, but asks for the privilege to change users rather than to
// view them.
SaErrorT cAmbHpiGlobal::ambHpiUserMeasurementUnitsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                      const AmbHpiMeasurementUnitsT* In2) {
  if (In1 == nullptr) return ambHpiCurrentMeasurementUnitsSet(SessionId, In2);
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivChangeUsers, user); rv != SA_OK) return rv;
  return SetUserMeasurementUnits(SessionId, user, In2);
}

// The privilege comes before the parameter check, so a session lacking it gets that error even
// with a null pointer.
SaErrorT cAmbHpiGlobal::ambHpiGlobalMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* In1) {
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetGlobalMeasurementUnits(SessionId, In1);
}

// ---------------------------------------------------------------------------
// Web-session parameters
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::SetGlobalWebParameters(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* Parameters) {
  // Checked before the lambda is made, since it dereferences Parameters on both runs. No event is
  // passed, so a change of web parameters is saved without posting one, unlike a change of units.
  if (Parameters == nullptr || !WebParametersValid(*Parameters)) return SA_ERR_HPI_INVALID_PARAMS;
  return ChangeGlobal(*this, SessionId, [&](cAmbGlobalConfig& g) { StoreWeb(g.Web, *Parameters); });
}

SaErrorT cAmbHpiGlobal::SetUserWebParameters(SaHpiSessionIdT SessionId, const std::string& UserName,
                                             const AmbHpiWebParametersT* Parameters) {
  if (Parameters == nullptr || !WebParametersValid(*Parameters)) return SA_ERR_HPI_INVALID_PARAMS;
  return ChangeUserElement(*this, SessionId, UserName, [&](cAmbUserConfig& u) {
    // From here on the user no longer follows the global web parameters: GetUserWebParameters
    // reads this element as soon as the flag is set.
    u.HasWeb = true;
    StoreWeb(u.Web, *Parameters);
  });
}

// The answer is either the user's whole set or the whole global set, never a mix of fields. The
// lock covers both the lookup and the copy, because `u` points into the live vector. On an error
// the output stays untouched.
SaErrorT cAmbHpiGlobal::GetUserWebParameters(const std::string& UserName, AmbHpiWebParametersT* Parameters) {
  if (Parameters == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  const cAmbUserConfig* u = FindUser(g_AmbConfig.Users, UserName);
  if (u == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Parameters = WebOf(u->HasWeb ? u->Web : g_AmbConfig.Global.Web);
  return SA_OK;
}

// For session 0 the global parameters are the answer, matching where ambHpiCurrentWebParametersSet
// stores them.
SaErrorT cAmbHpiGlobal::ambHpiCurrentWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Out1) {
  if (SessionId == 0) return ambHpiGlobalWebParametersGet(SessionId, Out1);
  std::string own;
  GetSessionUserName(SessionId, own);
  return GetUserWebParameters(own, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* In1) {
  if (SessionId == 0) return SetGlobalWebParameters(SessionId, In1);
  std::string own;
  GetSessionUserName(SessionId, own);
  return SetUserWebParameters(SessionId, own, In1);
}

SaErrorT cAmbHpiGlobal::ambHpiUserWebParametersGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                   AmbHpiWebParametersT* Out1) {
  if (In1 == nullptr) return ambHpiCurrentWebParametersGet(SessionId, Out1);
  // Has to follow the null check, as the name is dereferenced for the log.
  eal_log(4, "cAmbHpiGlobal::ambHpiUserWebParametersGet: %s\n", TextOf(*In1).c_str());
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivViewUsers, user); rv != SA_OK) return rv;
  return GetUserWebParameters(user, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiUserWebParametersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                   const AmbHpiWebParametersT* In2) {
  if (In1 == nullptr) return ambHpiCurrentWebParametersSet(SessionId, In2);
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivChangeUsers, user); rv != SA_OK) return rv;
  return SetUserWebParameters(SessionId, user, In2);
}

// Open to every session: the session number is not used, and only the setter asks for a privilege.
SaErrorT cAmbHpiGlobal::ambHpiGlobalWebParametersGet(SaHpiSessionIdT, AmbHpiWebParametersT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  *Out1 = WebOf(g_AmbConfig.Global.Web);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiGlobalWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* In1) {
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SetGlobalWebParameters(SessionId, In1);
}

// ---------------------------------------------------------------------------
// Language
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiCurrentLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  // Despite its name this sets the controller-wide language; ambHpiCurrentUserLanguageSet is the
  // one for the session's user.
  if (!LanguageValid(In1)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  const char* locale = HpiLanguageLocale(static_cast<SaHpiLanguageT>(In1));
  // A number within the range may still have no locale, which is answered like a number outside
  // it.
  if (locale == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // setlocale acts on the whole process, not just this session. It runs before the store, so a
  // locale the system does not offer ends the call with the global section unchanged.
  if (setlocale(LC_ALL, locale) == nullptr) {
    eal_log(1, "cAmbHpiGlobal::ambHpiCurrentLanguageSet: failed to set locale \"%s\"\n", locale);
    return SA_ERR_HPI_INVALID_STATE;
  }
  return ChangeGlobal(*this, SessionId, [&](cAmbGlobalConfig& g) { g.Language = In1; });
}

// The user a language call acts on: the name as given (even an empty
// one), else the session's user (-1011 for the controller itself).
SaErrorT cAmbHpiGlobal::LanguageUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, uint64_t Privilege,
                                     std::string& User) {
  std::string own;
  GetSessionUserName(SessionId, own);
  if (Name == nullptr) {
    // Only the missing name is refused here. Whether the user has an element is found out later,
    // by the getter's lookup or by ChangeUserElement.
    if (SessionId == 0 || own.empty()) return SA_ERR_HPI_NOT_PRESENT;
    User = own;
    return SA_OK;
  }
  User = TextOf(*Name);
  // Giving one's own name needs no privilege: a session of "anna" may pass "anna" freely, but
  // needs `Privilege` for "ben" and also for an empty name.
  if (User != own && !HasPrivilege(SessionId, Privilege)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserLanguageGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                              SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string user;
  if (const SaErrorT rv = LanguageUser(SessionId, In1, kAmbPrivViewUsers, user); rv != SA_OK) return rv;
  // Taken only once LanguageUser has finished, so the session and privilege lookups run outside
  // the configuration's lock, in keeping with the lock order noted in ChangeForCaller.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  const cAmbUserConfig* u = FindUser(g_AmbConfig.Users, user);
  if (u == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = u->HasLanguage ? u->Language : g_AmbConfig.Global.Language;
  return SA_OK;
}

// Stores the number in the user's element and leaves the process locale alone, unlike
// ambHpiCurrentLanguageSet. No event is posted.
SaErrorT cAmbHpiGlobal::ambHpiUserLanguageSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                              SaHpiUint32T In2) {
  if (!LanguageValid(In2)) return SA_ERR_HPI_INVALID_PARAMS;
  std::string user;
  if (const SaErrorT rv = LanguageUser(SessionId, In1, kAmbPrivChangeUsers, user); rv != SA_OK) return rv;
  return ChangeUserElement(*this, SessionId, user, [&](cAmbUserConfig& u) {
    u.HasLanguage = true;
    u.Language = In2;
  });
}

// The null name makes LanguageUser pick the session's own user, so no privilege is needed; session
// 0 gets -1011 for a valid language.
SaErrorT cAmbHpiGlobal::ambHpiCurrentUserLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  return ambHpiUserLanguageSet(SessionId, nullptr, In1);
}
