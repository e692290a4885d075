// Security calls: the packet-filter firewalls, the role-based firewalls,
// the login restrictions and a user's failed-login lock, the web server's
// HTTPS-only mode and its certificate. Each checks its arguments, then the
// caller's right (the certificate: the right first), then calls one
// operation of cAmbSecurityRuntimeConfig, which changes the system and the
// "security" or "ssl_certificate" section.
//
// The role-based rule calls carry their texts as the client library sends
// them: the role list, the start address, the end address.
#include <mutex>
#include <string>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/system/security_config.h"
#include "controller/system/user_role_list.h"

namespace {

// Each right is one bit of the mask given to HasPrivilege. The values are separate bits, so a call
// that accepts either of two rights tests them in two calls joined by &&, as
// ambHpiLoginRestrictionsGet does.
constexpr uint64_t kPrivNetwork = 0x100;            // net
constexpr uint64_t kPrivPassword = 0x200;           // pwd
constexpr uint64_t kPrivChangeSecurity = 0x400;     // ch_scr
constexpr uint64_t kPrivChangeUsers = 0x1000;       // ch_user
constexpr uint64_t kPrivViewSecurity = 0x100000;    // v_scr
constexpr uint64_t kPrivViewUsers = 0x400000;       // v_user
// Policies arrive unsigned, so one upper bound checks the whole range: 0 to 2 pass here and 3 is
// refused. The role-based rules accept only 0 and 1, because their value is turned into a bool
// before it is passed on.
constexpr SaHpiUint32T kMaxFirewallPolicy = 2;      // reject
constexpr SaHpiUint32T kMaxRoleBasedPolicy = 1;     // deny

using Security = cAmbSecurityRuntimeConfig;

// A text argument that names something: present and not empty.
bool Missing(const SaHpiTextBufferT* text) { return text == nullptr || text->DataLength == 0; }

// Bridges the two result styles of the Security operations. Those that return bool come through
// here and lose the cause of a failure; those that return an error code are passed back unchanged
// by their callers.
SaErrorT Boolean(bool ok, SaErrorT failure = SA_ERR_HPI_INTERNAL_ERROR) { return ok ? SA_OK : failure; }

// A switch read by `get` into `out`.
SaErrorT GetSwitch(bool (*get)(bool, bool&), bool ipv6, SaHpiUint8T* out) {
  // The getter writes to a local, so the caller's byte changes only after a successful read and is
  // then exactly 0 or 1.
  bool enabled = false;
  if (!get(ipv6, enabled)) return SA_ERR_HPI_INTERNAL_ERROR;
  *out = enabled ? 1 : 0;
  return SA_OK;
}

// The role-based rule edits by number.
using RoleBasedEdit = int (*)(bool, unsigned, const std::string&, const std::string&, const std::string&, bool);

}  // namespace

// ---- packet filter ----

SaErrorT cAmbHpiGlobal::ambHpiFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T* Out1) {
  // The output pointer is tested before the right, so a null pointer gives the parameter error
  // whatever the session may do. The calls that follow this order must keep it if clients are to
  // see the same error codes.
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // In1 picks the address family throughout these calls: zero is IPv4 and any other value is IPv6.
  // The comparison with 0 reduces the byte to the bool that the configuration class expects.
  return GetSwitch(&Security::GetFirewallEnable, In1 != 0, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T In2) {
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Neither byte can be out of range, since any nonzero value counts as true. That is why this
  // setter has no parameter check and starts with the right.
  return Boolean(Security::SetFirewallEnable(In1 != 0, In2 != 0, true));
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                       SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The policy is read into a local of the configuration class's own type and copied out only on
  // success, so a failed read leaves *Out1 as the caller had it.
  Security::FirewallPolicy policy = 0;
  if (!Security::GetDefaultFirewallPolicy(In1 != 0, policy)) return SA_ERR_HPI_INTERNAL_ERROR;
  *Out1 = policy;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2) {
  // The range is checked here, before the right and before anything is changed: 2 goes through, 3
  // returns SA_ERR_HPI_INVALID_PARAMS. The operation's own error code is then returned as it is.
  if (In2 > kMaxFirewallPolicy) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Security::SetDefaultFirewallPolicy(In1 != 0, In2, true);
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2,
                                                     SaHpiTextBufferT* Out1, SaHpiUint32T* Out2) {
  // Rule numbers start at 1, so 0 is an argument error and not an empty result. A client can list
  // the rules by counting up from 1 until SA_ERR_HPI_NOT_PRESENT comes back.
  if (In2 == 0 || Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string source;
  Security::FirewallPolicy policy = 0;
  // A failed lookup is reported as a missing rule, whatever its cause, and returns before either
  // output is written.
  if (!Security::GetFirewallRuleByIndex(In1 != 0, In2, source, policy)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, source);
  *Out2 = policy;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T In1, const SaHpiTextBufferT* In2,
                                              SaHpiUint32T In3) {
  // Missing must come before TextOf in each rule call, because TextOf is given the dereferenced
  // pointer. It also refuses a text of length 0, so a rule cannot be added without a source.
  if (In3 > kMaxFirewallPolicy || Missing(In2)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Security::AddFirewallRule(In1 != 0, TextOf(*In2), In3, true);
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2,
                                                 const SaHpiTextBufferT* In3, SaHpiUint32T In4) {
  // Besides the checks of an added rule, the number must not be 0. Whether a nonzero number fits
  // the present rule list is left to InsertFirewallRuleByIndex, whose error code is returned.
  if (In4 > kMaxFirewallPolicy || In2 == 0 || Missing(In3)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Security::InsertFirewallRuleByIndex(In1 != 0, In2, TextOf(*In3), In4);
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2,
                                                 const SaHpiTextBufferT* In3, SaHpiUint32T In4) {
  // Modify takes the source and the policy together, so a client that wants to change one of them
  // has to send the other again.
  if (In4 > kMaxFirewallPolicy || In2 == 0 || Missing(In3)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Security::ModifyFirewallRuleByIndex(In1 != 0, In2, TextOf(*In3), In4);
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2) {
  if (In2 == 0) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Only 0 is refused above. A number past the end of the list reaches DeleteFirewallRule, and its
  // result is the answer to the client.
  return Security::DeleteFirewallRule(In1 != 0, In2);
}

// ---- role-based firewall ----

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                         SaHpiUint8T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return GetSwitch(&Security::GetRoleBasedFirewallEnable, In1 != 0, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                         SaHpiUint8T In2) {
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // This setter answers with a bool where the rule edits answer with an error code, so a failure
  // shows as SA_ERR_HPI_INTERNAL_ERROR.
  return Boolean(Security::SetRoleBasedFirewallEnable(In1 != 0, In2 != 0));
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                                SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  unsigned policy = 0;
  if (!Security::GetRoleBasedFirewallDefaultPolicy(In1 != 0, policy)) return SA_ERR_HPI_INTERNAL_ERROR;
  *Out1 = policy;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                                SaHpiUint32T In2) {
  if (In2 > kMaxRoleBasedPolicy) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The range check above matters because of this conversion: without it a policy of 2 would
  // silently become true and be stored as deny.
  return Boolean(Security::SetRoleBasedFirewallDefaultPolicy(In1 != 0, In2 != 0));
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                              SaHpiUint32T In2, SaHpiTextBufferT* Out1,
                                                              SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3,
                                                              SaHpiUint32T* Out4) {
  // All four outputs are required, even if the client wants only one of them. They are tested
  // together before the right and before the lookup.
  if (In2 == 0 || Out1 == nullptr || Out2 == nullptr || Out3 == nullptr || Out4 == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!HasPrivilege(SessionId, kPrivViewSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string first, last, roles;
  unsigned policy = 0;
  if (!Security::GetRoleBasedFirewallRuleByIndex(In1 != 0, In2, first, last, roles, policy)) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleByIndexGet: Index=%d, fw_policy=%d, Policy=%d\n",
          static_cast<int>(In2), static_cast<int>(policy), static_cast<int>(policy));
  // The configuration class returns first address, last address, roles, while the client expects
  // roles, first, last. The reordering happens in these three lines, so a change to either order
  // must be made here too.
  SetText(Out1, roles);
  SetText(Out2, first);
  SetText(Out3, last);
  *Out4 = policy;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                       const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3,
                                                       const SaHpiTextBufferT* In4, SaHpiUint32T In5) {
  if (In5 > kMaxRoleBasedPolicy || Missing(In2) || Missing(In3) || Missing(In4)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The arguments arrive as roles (In2), first address (In3), last address (In4) and are passed on
  // as first, last, roles. All three are strings, so the compiler would not notice a swap.
  return Security::AddRoleBasedFirewallRule(In1 != 0, TextOf(*In3), TextOf(*In4), TextOf(*In2), In5 != 0);
}

namespace {

// Shared body of the insert and modify calls, which differ only in the operation passed as edit.
// It is a free function, so it reaches the session check through api, and it does the same
// reordering as the add call: the role list comes in first and goes out last.
SaErrorT EditRoleBasedRule(cAmbHpiGlobal& api, RoleBasedEdit edit, SaHpiSessionIdT session, SaHpiUint8T ipv6,
                           SaHpiUint32T index, const SaHpiTextBufferT* roles, const SaHpiTextBufferT* first,
                           const SaHpiTextBufferT* last, SaHpiUint32T policy) {
  if (policy > kMaxRoleBasedPolicy || index == 0 || Missing(roles) || Missing(first) || Missing(last)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!api.HasPrivilege(session, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return edit(ipv6 != 0, index, cAmbHpiGlobal::TextOf(*first), cAmbHpiGlobal::TextOf(*last),
              cAmbHpiGlobal::TextOf(*roles), policy != 0);
}

}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                          SaHpiUint32T In2, const SaHpiTextBufferT* In3,
                                                          const SaHpiTextBufferT* In4, const SaHpiTextBufferT* In5,
                                                          SaHpiUint32T In6) {
  // The member pointer's signature must match RoleBasedEdit exactly. In3, In4 and In5 are the role
  // list, the first address and the last address, in the client's order.
  return EditRoleBasedRule(*this, &Security::InsertRoleBasedFirewallRule, SessionId, In1, In2, In3, In4, In5, In6);
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                          SaHpiUint32T In2, const SaHpiTextBufferT* In3,
                                                          const SaHpiTextBufferT* In4, const SaHpiTextBufferT* In5,
                                                          SaHpiUint32T In6) {
  return EditRoleBasedRule(*this, &Security::ModifyRoleBasedFirewallRule, SessionId, In1, In2, In3, In4, In5, In6);
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                          SaHpiUint32T In2) {
  if (In2 == 0) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Security::DeleteRoleBasedFirewallRule(In1 != 0, In2);
}

// Answers whether a user may log in from an address: SA_OK lets the login go on, SA_ERR_HPI_ERROR
// means a rule denies it, and other codes report a failed check or an unknown user. In1 selects
// the IPv4 or IPv6 rules.
SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallUserVerify(SaHpiSessionIdT SessionId, SaHpiUint8T In1,
                                                          const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3) {
  if (Missing(In2) || Missing(In3)) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string user = TextOf(*In2);
  const std::string address = TextOf(*In3);
  // Session 0 skips the check of rights. Any other session needs the view right or may ask only
  // about its own name; if that name cannot be found, the call is refused as well.
  if (SessionId != 0 && !HasPrivilege(SessionId, kPrivViewSecurity)) {
    std::string own;
    if (!GetSessionUserName(SessionId, own) || own != user) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }
  // The name comes from the caller, so the log lines use its printable form. The comparisons and
  // lookups keep using the unchanged text.
  const std::string shown = eal_printable(user);
  bool configured = false;
  {
    // The configuration mutex covers only the walk over the users. It is released before the
    // account lookup and the rule check, so neither runs with it held by this function.
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    for (const cAmbUserConfig& u : g_AmbConfig.Users) configured |= u.Name == user;
  }
  if (!configured) {
    eal_log(EAL_ZONE_INFO,
            "cAmbHpiGlobal::ambHpiRoleBasedFirewallUserVerify not present:  username=%s; still may be a super-user\n",
            shown.c_str());
    // A user who is not in the configuration passes only if the system account of that name has
    // uid 0; the rules are then not consulted. Starting from 1 keeps an unset value from reading
    // as uid 0.
    uint32_t uid = 1;
    if (!AmbAccountUid(user, &uid) || uid != 0) return SA_ERR_HPI_NOT_PRESENT;
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiRoleBasedFirewallUserVerify:  user %s IS a super-user\n",
            shown.c_str());
    return SA_OK;
  }
  bool allowed = true;
  const int result = Security::VerifyUserAgainstRoleBasedFirewall(m_UserRoleList, In1 != 0, user, address, allowed);
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiRoleBasedFirewallUserVerify: user=%s, ip=%s, allowed=%d, err=%d\n",
          shown.c_str(), eal_printable(address).c_str(), allowed ? 1 : 0, result);
  // No rule decides (no file, or no match and no default): the login goes on.
  if (result == SA_ERR_HPI_NOT_PRESENT) return SA_OK;
  // The order of these tests matters: allowed has a meaning only when the check itself succeeded,
  // so errors return first. A denial then gets SA_ERR_HPI_ERROR, which keeps it apart from missing
  // rights.
  if (result != SA_OK) return result;
  return allowed ? SA_OK : SA_ERR_HPI_ERROR;
}

// ---- login restrictions and lock ----

SaErrorT cAmbHpiGlobal::ambHpiLoginRestrictionsGet(SaHpiSessionIdT SessionId, AmbHpiLoginRestrictionsT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Either right is enough, so the call is refused only when both tests fail.
  if (!HasPrivilege(SessionId, kPrivViewSecurity) && !HasPrivilege(SessionId, kPrivPassword)) {
    return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }
  return Boolean(Security::GetLoginRestrictions(*Out1));
}

SaErrorT cAmbHpiGlobal::ambHpiLoginRestrictionsSet(SaHpiSessionIdT SessionId, const AmbHpiLoginRestrictionsT* In1) {
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Security::SetLoginRestrictions(*In1, true);
}

SaErrorT cAmbHpiGlobal::ambHpiIsUserLocked(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                           SaHpiUint8T* Out1) {
  if (Missing(In1) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivViewUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  bool locked = false;
  const int result = Security::IsUserLocked(TextOf(*In1), locked);
  // The flag is written only when the lookup succeeded. On an error the caller's byte is unchanged
  // and must not be read as "not locked".
  if (result == SA_OK) *Out1 = locked ? 1 : 0;
  return result;
}

SaErrorT cAmbHpiGlobal::ambHpiUnlockUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (Missing(In1)) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivChangeUsers)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Boolean(Security::UnlockUser(TextOf(*In1)));
}

// ---- web server ----

SaErrorT cAmbHpiGlobal::ambHpiEnforceHTTPSGet(SaHpiSessionIdT, SaHpiUint8T* Out1) {
  // The session parameter is unnamed because this read does not consult it. The setter below does,
  // and asks for the network right where the firewall setters ask for the security right.
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool enforced = false;
  if (!Security::GetEnforceHttps(enforced)) return SA_ERR_HPI_INTERNAL_ERROR;
  *Out1 = enforced ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiEnforceHTTPSSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return Boolean(Security::SetEnforceHttps(In1 != 0, true));
}

SaErrorT cAmbHpiGlobal::ambHpiInstallSSLCertificate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  // The right comes before the argument here, so a session without it gets the privilege error
  // even for a null or empty text.
  if (!HasPrivilege(SessionId, kPrivChangeSecurity)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (Missing(In1)) return SA_ERR_HPI_INVALID_PARAMS;
  // The file is read as its caller could read it: their own (root: any).
  uint32_t uid = 0;
  // The uid of the process behind the session goes along with the file name. Without it the file
  // could not be read on that user's behalf, so a session with no known peer is turned away and
  // the initial 0 is never used.
  if (!GetSessionPeerUid(SessionId, uid)) return SA_ERR_HPI_INVALID_SESSION;
  return Security::InstallSSLCertificate(TextOf(*In1), true, true, uid);
}
