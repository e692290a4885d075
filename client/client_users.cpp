// User, role and security calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 269
SaErrorT ambHpiUserInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T UserIndex, SaHpiUint32T* NextIndex, SaHpiTextBufferT* UserName, SaHpiTextBufferT* FullName, SaHpiTextBufferT* Phone, SaHpiTextBufferT* Email, SaHpiUint8T* Enabled, SaHpiUint8T* External) {
  // The first list holds inputs and the second outputs, both in signature order. By-value
  // parameters go in by address, so those pointers are good only until this function returns. No
  // cursor is kept here: the caller passes the returned NextIndex back as UserIndex to step on.
  return amb::ClientCall(269, {&SessionId, &UserIndex}, {NextIndex, UserName, FullName, Phone, Email, Enabled, External});
}

// 270
SaErrorT ambHpiUserInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiTextBufferT* FullName, SaHpiTextBufferT* Phone, SaHpiTextBufferT* Email, SaHpiUint8T* Enabled, SaHpiUint8T* External, SaHpiUint32T* UserNumber) {
  // UserName is an input here, so it moves to the first list, while the index call returns it.
  // UserNumber comes last among the outputs, unlike NextIndex, which leads in 269.
  return amb::ClientCall(270, {&SessionId, UserName}, {FullName, Phone, Email, Enabled, External, UserNumber});
}

// 271
SaErrorT ambHpiUserCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* Password, SaHpiUint8T ForcePasswordChange, const SaHpiTextBufferT* FullName, const SaHpiTextBufferT* Phone, const SaHpiTextBufferT* Email, SaHpiUint8T Enabled, const SaHpiTextBufferT* RolesFirstPart, const SaHpiTextBufferT* RolesSecondPart, SaHpiUint8T External, SaHpiUint32T* UserNumber) {
  // Eleven inputs go in and one number comes out. ForcePasswordChange, Enabled and External are
  // plain bytes and need the address operator; the text buffers are already pointers. Seven of the
  // inputs share the text buffer type, so swapping two of them would still compile.
  return amb::ClientCall(271, {&SessionId, UserName, Password, &ForcePasswordChange, FullName, Phone, Email, &Enabled, RolesFirstPart, RolesSecondPart, &External}, {UserNumber});
}

// 272
SaErrorT ambHpiUserDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T RemoveHomeDirectory) {
  // The empty second list means there is no output data, so the returned SaErrorT is the only sign
  // of how the call went.
  return amb::ClientCall(272, {&SessionId, UserName, &RemoveHomeDirectory}, {});
}

// 273
SaErrorT ambHpiUserInfoSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* FullName, const SaHpiTextBufferT* Phone, const SaHpiTextBufferT* Email, SaHpiUint8T Enabled) {
  // Carries in one call the fields that 274 to 277 set one at a time. All four values must be
  // supplied, so a caller changing just one either reads the rest first or uses the single-field
  // call. Password, roles and External are not part of it.
  return amb::ClientCall(273, {&SessionId, UserName, FullName, Phone, Email, &Enabled}, {});
}

// 274
SaErrorT ambHpiUserFullNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* FullName) {
  return amb::ClientCall(274, {&SessionId, UserName, FullName}, {});
}

// 275
SaErrorT ambHpiUserPhoneNumberSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* PhoneNumber) {
  return amb::ClientCall(275, {&SessionId, UserName, PhoneNumber}, {});
}

// 276
SaErrorT ambHpiUserEmailAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* EmailAddress) {
  return amb::ClientCall(276, {&SessionId, UserName, EmailAddress}, {});
}

// 277
SaErrorT ambHpiUserEnabledSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T Enabled) {
  return amb::ClientCall(277, {&SessionId, UserName, &Enabled}, {});
}

// 278
SaErrorT ambHpiUserPasswordChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* NewPassword, SaHpiUint8T ForcePasswordChange) {
  // The account is picked by UserName and the inputs hold only the new password, so a caller has
  // no place to pass the old one. ForcePasswordChange has the same type as in 271.
  return amb::ClientCall(278, {&SessionId, UserName, NewPassword, &ForcePasswordChange}, {});
}

// 343
SaErrorT ambHpiUserSSHPublicKeySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* KeyFilePath) {
  // Passes on the text of the path, not the key itself; this function opens no file. An
  // SaHpiTextBufferT holds at most 255 data bytes, which also bounds the path length.
  return amb::ClientCall(343, {&SessionId, UserName, KeyFilePath}, {});
}

// 399
SaErrorT ambHpiUserSSHPublicKeyCountGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T* KeyCount) {
  // Gives the number of keys for a user, which a caller can use to bound the KeyIndex values it
  // then passes to 400.
  return amb::ClientCall(399, {&SessionId, UserName}, {KeyCount});
}

// 400
SaErrorT ambHpiUserSSHPublicKeySourceGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T KeyIndex, SaHpiTextBufferT* KeyText) {
  // KeyIndex is passed on as given, with no range check at this level, so an index that does not
  // fit has to show up in the returned error code. One call fetches one key.
  return amb::ClientCall(400, {&SessionId, UserName, &KeyIndex}, {KeyText});
}

// 339
SaErrorT ambHpiUserSNMPv3AttributesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T* SNMPv3Enabled, SaHpiUint8T* ReadWrite, SaHpiUint32T* AuthenticationProtocol, SaHpiUint32T* PrivacyProtocol) {
  // Reads back the first four settings that 340 takes, in the same order. The passphrases and the
  // flag for sharing them are not among the outputs, so a read followed by a set still needs those
  // from the caller.
  return amb::ClientCall(339, {&SessionId, UserName}, {SNMPv3Enabled, ReadWrite, AuthenticationProtocol, PrivacyProtocol});
}

// 340
SaErrorT ambHpiUserSNMPv3AttributesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T SNMPv3Enabled, SaHpiUint8T ReadWrite, SaHpiUint32T AuthenticationProtocol, SaHpiUint32T PrivacyProtocol, SaHpiUint8T AuthenticationPassPhraseAlsoForPrivacy, const SaHpiTextBufferT* AuthenticationPassPhrase, const SaHpiTextBufferT* PrivacyPassPhrase) {
  // Both passphrase pointers are handed over whatever the sharing flag says; this function does
  // not replace or drop PrivacyPassPhrase when the flag is set. The five scalars after UserName go
  // by address, the two passphrases as the caller's own pointers.
  return amb::ClientCall(340, {&SessionId, UserName, &SNMPv3Enabled, &ReadWrite, &AuthenticationProtocol, &PrivacyProtocol, &AuthenticationPassPhraseAlsoForPrivacy, AuthenticationPassPhrase, PrivacyPassPhrase}, {});
}

// 341
SaErrorT ambHpiUserSNMPv3EnableChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T Enabled) {
  return amb::ClientCall(341, {&SessionId, UserName, &Enabled}, {});
}

// 342
SaErrorT ambHpiUserSNMPv3PassphraseChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T WhichPassPhrase, const SaHpiTextBufferT* AuthenticationPassPhrase, const SaHpiTextBufferT* PrivacyPassPhrase) {
  return amb::ClientCall(342, {&SessionId, UserName, &WhichPassPhrase, AuthenticationPassPhrase, PrivacyPassPhrase}, {});
}

// 279
SaErrorT ambHpiUserRolesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiTextBufferT* RolesFirstPart, SaHpiTextBufferT* RolesSecondPart) {
  // The role list is spread over two buffers because one holds at most 255 data bytes; together
  // they carry up to 510. A caller needs both to see the full list, and this function does not
  // join them.
  return amb::ClientCall(279, {&SessionId, UserName}, {RolesFirstPart, RolesSecondPart});
}

// 280
SaErrorT ambHpiUserRolesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* RolesFirstPart, const SaHpiTextBufferT* RolesSecondPart) {
  // Takes the list in the same two parts that 279 returns, so what was read can be edited and
  // passed back. The parts must keep their order in the input list.
  return amb::ClientCall(280, {&SessionId, UserName, RolesFirstPart, RolesSecondPart}, {});
}

// 281
SaErrorT ambHpiUserPrivilegesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2) {
  // The privileges come back as two 64-bit words, 128 bits in all. They stay separate values
  // through every call here that uses them, so the first must not be swapped with the second.
  return amb::ClientCall(281, {&SessionId, UserName}, {PrivilegeMask1, PrivilegeMask2});
}

// 282
SaErrorT ambHpiRoleInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T RoleIndex, SaHpiUint32T* NextIndex, SaHpiTextBufferT* RoleName, SaHpiTextBufferT* Description, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2) {
  // Works like 269 for roles: the caller feeds NextIndex into the next call as RoleIndex, and no
  // position is remembered between calls.
  return amb::ClientCall(282, {&SessionId, &RoleIndex}, {NextIndex, RoleName, Description, PrivilegeMask1, PrivilegeMask2});
}

// 283
SaErrorT ambHpiRoleInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiTextBufferT* Description, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2, SaHpiUint32T* RoleId) {
  return amb::ClientCall(283, {&SessionId, RoleName}, {Description, PrivilegeMask1, PrivilegeMask2, RoleId});
}

// 284
SaErrorT ambHpiRoleCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, const SaHpiTextBufferT* Description, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2, SaHpiUint32T* RoleId) {
  return amb::ClientCall(284, {&SessionId, RoleName, Description, &PrivilegeMask1, &PrivilegeMask2}, {RoleId});
}

// 285
SaErrorT ambHpiRoleDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName) {
  return amb::ClientCall(285, {&SessionId, RoleName}, {});
}

// 286
SaErrorT ambHpiRoleDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, const SaHpiTextBufferT* Description) {
  return amb::ClientCall(286, {&SessionId, RoleName, Description}, {});
}

// 287
SaErrorT ambHpiRolePrivilegesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2) {
  // Calls 287, 288 and 289 send identical argument lists, so the number alone selects set, add or
  // remove. A wrong number here would compile and run with the wrong effect on the masks.
  return amb::ClientCall(287, {&SessionId, RoleName, &PrivilegeMask1, &PrivilegeMask2}, {});
}

// 288
SaErrorT ambHpiRolePrivilegesAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2) {
  // The masks go out exactly as given. There is no read of the current privileges and no merging
  // on this side, so the caller passes just the bits to add.
  return amb::ClientCall(288, {&SessionId, RoleName, &PrivilegeMask1, &PrivilegeMask2}, {});
}

// 289
SaErrorT ambHpiRolePrivilegesRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2) {
  return amb::ClientCall(289, {&SessionId, RoleName, &PrivilegeMask1, &PrivilegeMask2}, {});
}

// 290
SaErrorT ambHpiLDAPConfigurationEnable(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* URI, SaHpiUint32T ServerType, SaHpiUint8T UseSSL, SaHpiUint32T Port, const SaHpiTextBufferT* CACertificate, SaHpiUint8T AnonymousBind, const SaHpiTextBufferT* BindDN, const SaHpiTextBufferT* BindPassword, const SaHpiTextBufferT* SearchBase, const SaHpiTextBufferT* LoginAttribute, const SaHpiTextBufferT* ObjectClass, const SaHpiTextBufferT* Subfilter, const SaHpiTextBufferT* Extra) {
  // Fourteen inputs: the session, four scalars by address (ServerType, UseSSL, Port,
  // AnonymousBind) and nine text buffers. BindDN and BindPassword are passed even when
  // AnonymousBind is set.
  return amb::ClientCall(290, {&SessionId, URI, &ServerType, &UseSSL, &Port, CACertificate, &AnonymousBind, BindDN, BindPassword, SearchBase, LoginAttribute, ObjectClass, Subfilter, Extra}, {});
}

// 291
SaErrorT ambHpiLDAPConfigurationDisable(SaHpiSessionIdT SessionId) {
  // Needs only the session. Turning LDAP on again goes through 290, whose signature asks for the
  // whole configuration, so a caller may want to read it with 292 beforehand.
  return amb::ClientCall(291, {&SessionId}, {});
}

// 292
SaErrorT ambHpiLDAPConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiTextBufferT* URI, SaHpiUint32T* ServerType, SaHpiUint8T* UseSSL, SaHpiUint32T* Port, SaHpiTextBufferT* CACertificate, SaHpiUint8T* AnonymousBind, SaHpiTextBufferT* BindDN, SaHpiTextBufferT* BindPassword, SaHpiTextBufferT* SearchBase, SaHpiTextBufferT* LoginAttribute, SaHpiTextBufferT* ObjectClass, SaHpiTextBufferT* Subfilter, SaHpiTextBufferT* Extra) {
  // Enabled leads the outputs; the other thirteen follow the order of the inputs of 290 after the
  // session, so the two lists should be changed together.
  return amb::ClientCall(292, {&SessionId}, {Enabled, URI, ServerType, UseSSL, Port, CACertificate, AnonymousBind, BindDN, BindPassword, SearchBase, LoginAttribute, ObjectClass, Subfilter, Extra});
}

// 293
SaErrorT ambHpiFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T* Enabled) {
  // IPv6 is an input selector, present in all the firewall calls, so the IPv4 and IPv6 settings
  // are read and written by separate calls.
  return amb::ClientCall(293, {&SessionId, &IPv6}, {Enabled});
}

// 294
SaErrorT ambHpiFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T Enabled) {
  return amb::ClientCall(294, {&SessionId, &IPv6, &Enabled}, {});
}

// 295
SaErrorT ambHpiFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T* Policy) {
  return amb::ClientCall(295, {&SessionId, &IPv6}, {Policy});
}

// 296
SaErrorT ambHpiFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T Policy) {
  // Policy is 32 bits wide while IPv6 is one byte. Since values travel by address, the parameter
  // type fixes what lies behind each pointer, and changing it here changes what ClientCall is
  // given.
  return amb::ClientCall(296, {&SessionId, &IPv6, &Policy}, {});
}

// 297
SaErrorT ambHpiFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, SaHpiTextBufferT* Destination, SaHpiUint32T* Policy) {
  return amb::ClientCall(297, {&SessionId, &IPv6, &RuleNumber}, {Destination, Policy});
}

// 298
SaErrorT ambHpiFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, const SaHpiTextBufferT* Destination, SaHpiUint32T Policy) {
  // No rule number is taken, unlike 299, so the caller cannot choose a position with this call.
  return amb::ClientCall(298, {&SessionId, &IPv6, Destination, &Policy}, {});
}

// 299
SaErrorT ambHpiFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* Destination, SaHpiUint32T Policy) {
  // Has the same argument list as 300; only the number separates inserting a rule from changing
  // the one at RuleNumber.
  return amb::ClientCall(299, {&SessionId, &IPv6, &RuleNumber, Destination, &Policy}, {});
}

// 300
SaErrorT ambHpiFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* Destination, SaHpiUint32T Policy) {
  return amb::ClientCall(300, {&SessionId, &IPv6, &RuleNumber, Destination, &Policy}, {});
}

// 301
SaErrorT ambHpiFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber) {
  return amb::ClientCall(301, {&SessionId, &IPv6, &RuleNumber}, {});
}

// 302
SaErrorT ambHpiEnforceHTTPSGet(SaHpiSessionIdT SessionId, SaHpiUint8T* HTTPSOnly) {
  return amb::ClientCall(302, {&SessionId}, {HTTPSOnly});
}

// 303
SaErrorT ambHpiEnforceHTTPSSet(SaHpiSessionIdT SessionId, SaHpiUint8T HTTPSOnly) {
  return amb::ClientCall(303, {&SessionId, &HTTPSOnly}, {});
}

// 304
SaErrorT ambHpiLoginRestrictionsGet(SaHpiSessionIdT SessionId, AmbHpiLoginRestrictionsT* Restrictions) {
  return amb::ClientCall(304, {&SessionId}, {Restrictions});
}

// 305
SaErrorT ambHpiLoginRestrictionsSet(SaHpiSessionIdT SessionId, const AmbHpiLoginRestrictionsT* Restrictions) {
  // The whole structure is passed as one input, so there is no way to set a single field. Read it
  // with 304, change the field, then pass it back.
  return amb::ClientCall(305, {&SessionId, Restrictions}, {});
}

// 367
SaErrorT ambHpiIsUserLocked(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T* Locked) {
  // Two results must be kept apart: the return code tells whether the query worked, and Locked
  // holds the answer. Check the code before using Locked.
  return amb::ClientCall(367, {&SessionId, UserName}, {Locked});
}

// 368
SaErrorT ambHpiUnlockUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName) {
  return amb::ClientCall(368, {&SessionId, UserName}, {});
}

// 372
SaErrorT ambHpiUserPasswordExpirationGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiInt32T* DaysUntilExpiry, SaHpiUint8T* Warn) {
  // DaysUntilExpiry is the only signed output in these calls, so callers should be ready for
  // values below zero and not store it in an unsigned variable.
  return amb::ClientCall(372, {&SessionId, UserName}, {DaysUntilExpiry, Warn});
}

// 306
SaErrorT ambHpiRoleBasedFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T* Enabled) {
  // The role-based calls 306 to 314 mirror 293 to 301 in order, each number 13 higher: 293 + 13 =
  // 306 here, and rule insert 299 becomes 312.
  return amb::ClientCall(306, {&SessionId, &IPv6}, {Enabled});
}

// 307
SaErrorT ambHpiRoleBasedFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T Enabled) {
  return amb::ClientCall(307, {&SessionId, &IPv6, &Enabled}, {});
}

// 308
SaErrorT ambHpiRoleBasedFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T* Policy) {
  return amb::ClientCall(308, {&SessionId, &IPv6}, {Policy});
}

// 309
SaErrorT ambHpiRoleBasedFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T Policy) {
  return amb::ClientCall(309, {&SessionId, &IPv6, &Policy}, {});
}

// 310
SaErrorT ambHpiRoleBasedFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, SaHpiTextBufferT* RoleList, SaHpiTextBufferT* StartAddress, SaHpiTextBufferT* EndAddress, SaHpiUint32T* Policy) {
  // Where 297 returns one Destination, this returns a role list and a start and end address, so a
  // rule is described by a range and by roles.
  return amb::ClientCall(310, {&SessionId, &IPv6, &RuleNumber}, {RoleList, StartAddress, EndAddress, Policy});
}

// 311
SaErrorT ambHpiRoleBasedFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, const SaHpiTextBufferT* RoleList, const SaHpiTextBufferT* StartAddress, const SaHpiTextBufferT* EndAddress, SaHpiUint32T Policy) {
  return amb::ClientCall(311, {&SessionId, &IPv6, RoleList, StartAddress, EndAddress, &Policy}, {});
}

// 312
SaErrorT ambHpiRoleBasedFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* RoleList, const SaHpiTextBufferT* StartAddress, const SaHpiTextBufferT* EndAddress, SaHpiUint32T Policy) {
  return amb::ClientCall(312, {&SessionId, &IPv6, &RuleNumber, RoleList, StartAddress, EndAddress, &Policy}, {});
}

// 313
SaErrorT ambHpiRoleBasedFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* RoleList, const SaHpiTextBufferT* StartAddress, const SaHpiTextBufferT* EndAddress, SaHpiUint32T Policy) {
  // Replaces all parts of the rule in one call: roles, both addresses and policy are all inputs,
  // so unchanged values must be supplied too.
  return amb::ClientCall(313, {&SessionId, &IPv6, &RuleNumber, RoleList, StartAddress, EndAddress, &Policy}, {});
}

// 314
SaErrorT ambHpiRoleBasedFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber) {
  return amb::ClientCall(314, {&SessionId, &IPv6, &RuleNumber}, {});
}

// 315
SaErrorT ambHpiRoleBasedFirewallUserVerify(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* PeerAddress) {
  // There is no output for a verdict, so the outcome reaches the caller only through the returned
  // SaErrorT; unlike 367, no separate flag tells a refusal from a failed call.
  return amb::ClientCall(315, {&SessionId, &IPv6, UserName, PeerAddress}, {});
}
