// Every call that needs a privilege, called through the dispatch table by a
// session that holds every right except exactly that one: -1050, whatever
// the call's arguments (zero, or one where zero is refused first; texts "x").
#include <map>
#include <vector>

#include "common/api_table.h"
#include "controller/api/api_dispatch.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/core/resource0/groups.h"
#include "controller/system/user_role_list.h"

namespace apitest {
namespace {

// Runs a table of API calls against sessions that each lack a chosen right and checks that they
// are refused. FindByName turns a call's name into its descriptor, Invoke builds the arguments
// from the descriptor's type lists and calls the method, and SessionWithout opens a session short
// of the given bits. The fixture keeps one session per bit mask, and each new one adds a role and
// a user to the shared configuration. A second test removes the SNMP agent's directory to see
// which calls then answer unsupported. Each constant here is a single bit, so masks can be ORed
// together.
constexpr uint64_t kDt = 0x8, kExtSen = 0x40, kNet = 0x100, kPwd = 0x200, kChScr = 0x400, kChSnmp = 0x800, kChUser = 0x1000,
                   kChIpdu = 0x4000, kUpdate = 0x10000, kReset = 0x20000, kViewScr = 0x100000, kViewSnmp = 0x200000,
                   kViewUsers = 0x400000, kUseGrp = 0x2000000, kChGrp = 0x4000000, kFactory = 0x8000000,
                   kExpConf = 0x20000000;

// Bits ORed in one row are taken away together: kChGrp | kUseGrp is 0x6000000, and the session
// lacks both. A call that must be refused for each of two missing rights separately has two rows
// instead, as ambHpiGroupSensorThresholdsSet does with kUseGrp and kExtSen.
struct Row {
  const char* call;
  uint64_t needs;     // a session without any of these bits is refused
  bool ones = false;  // its numbers are 1 (a rule number 0 is refused before the rights)
};

// Names must match the descriptor table exactly, since an unknown one stops the test at that row.
// The row with kAmbPrivAdmin gets a session that holds everything except the administrator bit,
// because SessionWithout clears that bit in each role anyway.
const Row kRows[] = {
    {"ambHpiDateTimeSet", kDt},
    {"ambHpiSetDeviceName", kNet},
    {"ambHpiAssetTagSet", kNet},
    {"ambHpiLocationSet", kNet},
    {"ambHpiDeviceDescriptionSet", kNet},
    {"ambHpiUnconfigureIot", kNet},
    {"ambHpiPopulateAwsConfigs", kNet},
    {"ambHpiPopulateAzureConfigs", kNet},
    {"ambHpiPopulateGreengrassConfigs", kNet},
    {"ambHpiMQTTGetJobs", kUpdate},
    {"ambHpiMQTTDescribeJob", kUpdate},
    {"ambHpiMQTTStartNewJob", kUpdate},
    {"ambHpiMQTTFinishJob", kUpdate},
    {"ambHpiUpgradeReportProgress", kUpdate},
    {"ambHpiCurrentFENNICKFlagsSet", kChUser},
    {"ambHpiForcedConfigWriteStart", kExpConf},
    {"ambHpiRestart", kReset},
    {"ambHpiReboot", kReset},
    {"ambHpiReset", kFactory},
    {"ambHpiUserInfoGetByName", kViewUsers},
    {"ambHpiUserPrivilegesGet", kViewUsers},
    {"ambHpiRoleInfoGetByName", kViewUsers},
    {"ambHpiTransientAlarmSeveritySet", kExtSen},
    {"ambHpiExternalSensorZCoordSet", kExtSen},
    {"ambHpiIotUseWebSocketsSet", kExtSen},
    {"ambHpiSensorNameSet", kExtSen},
    {"ambHpiSensorDescriptionSet", kExtSen},
    {"ambHpiSensorUserTypeSet", kExtSen},
    {"ambHpiSensorAttach", kExtSen},
    {"ambHpiSensorDetach", kExtSen},
    {"ambHpiSensorManage", kExtSen},
    {"ambHpiSensorLogEnableSet", kExtSen},
    {"ambHpiSensorLogAccumPeriodSet", kExtSen},
    {"ambHpiSensorUserTypeAdd", kExtSen},
    {"ambHpiSensorUserTypeDelete", kExtSen},
    {"ambHpiSensorUserTypeDeleteByName", kExtSen},
    {"ambHpiSensorUserTypeUpdate", kExtSen},
    {"ambHpiSensorTypeSetByName", kExtSen},
    {"saHpiDiscover", kExtSen},
    {"ambHpiDiscoverAt", kExtSen},
    {"saHpiResourceTagSet", kExtSen},
    {"saHpiResourceSeveritySet", kExtSen},
    {"ambHpiResourceDescriptionSet", kExtSen},
    {"ambHpiResourceRemove", kExtSen},
    {"saHpiResourcePowerStateSet", kExtSen},
    {"saHpiSensorThresholdsSet", kExtSen},
    {"saHpiSensorEnableSet", kExtSen},
    {"saHpiSensorEventEnableSet", kExtSen},
    {"saHpiSensorEventMasksSet", kExtSen},
    {"ambHpiSensorPollIntervalSet", kExtSen},
    {"ambHpiSensorAssertionDelayCountSet", kExtSen},
    {"ambHpiSensorAssertionDelaySet", kExtSen},
    {"ambHpiSensorDeassertionDelaySet", kExtSen},
    {"ambHpiSensorStateSeveritySet", kExtSen},
    {"ambHpiSensorResetEraseConfiguration", kExtSen},
    {"ambHpiSensorOffsetSet", kExtSen},
    {"ambHpiSensorTypeSet", kExtSen},
    {"ambHpiInstrumentNameSet", kExtSen},
    {"ambHpiInstrumentNameSetDefault", kExtSen},
    {"ambHpiInstrumentDescriptionSet", kExtSen},
    {"ambHpiGroupCreate", kChGrp},
    {"ambHpiGroupDelete", kChGrp},
    {"ambHpiGroupSensorAdd", kChGrp},
    {"ambHpiGroupSensorInsert", kChGrp},
    {"ambHpiGroupSensorDelete", kChGrp},
    {"ambHpiGroupSensorDeleteByIndex", kChGrp},
    {"ambHpiGroupControlAdd", kChGrp},
    {"ambHpiGroupControlInsert", kChGrp},
    {"ambHpiGroupControlDelete", kChGrp},
    {"ambHpiGroupControlDeleteByIndex", kChGrp},
    {"ambHpiGroupGet", kChGrp | kUseGrp},
    {"ambHpiGroupSensorGet", kUseGrp},
    {"ambHpiGroupControlGet", kUseGrp},
    {"ambHpiGroupControlReadingAssign", kUseGrp},
    {"ambHpiGroupControlReadingAssignAsynchronous", kUseGrp},
    {"ambHpiGroupControlStateAssign", kUseGrp},
    {"ambHpiGroupControlStateAssignAsynchronous", kUseGrp},
    {"ambHpiGroupControlCancelAsynchronous", kUseGrp},
    {"ambHpiGroupControlGetProgressAsynchronous", kUseGrp},
    {"ambHpiGroupSensorReadingAggregateGet", kUseGrp},
    {"ambHpiGroupSensorThresholdsSet", kUseGrp},
    {"ambHpiGroupSensorThresholdsSet", kExtSen},
    {"ambHpiIsOutletGroup", kUseGrp},
    {"ambHpiPersistentResourceDelete", kExtSen},
    {"ambHpiW1PollIntervalSet", kExtSen},
    {"ambHpiHTTPPortSet", kNet},
    {"ambHpiHTTPSPortSet", kNet},
    {"ambHpiTelnetEnableAndPortSet", kNet},
    {"ambHpiSSHEnableAndPortSet", kNet},
    {"ambHpiSSHAuthMethodSet", kNet},
    {"ambHpiSMTPOwnAddressSet", kNet},
    {"ambHpiSMTPServerSet", kNet},
    {"ambHpiSMTPDefaultRecipientsSet", kNet},
    {"ambHpiSNMPEnablesGet", kViewSnmp},
    {"ambHpiSNMPEnablesSet", kChSnmp},
    {"ambHpiSNMPReadCommunityGet", kViewSnmp},
    {"ambHpiSNMPReadCommunitySet", kChSnmp},
    {"ambHpiSNMPWriteCommunityGet", kViewSnmp},
    {"ambHpiSNMPWriteCommunitySet", kChSnmp},
    {"ambHpiSNMPSysNameGet", kViewSnmp},
    {"ambHpiSNMPSysNameSet", kChSnmp},
    {"ambHpiSNMPSysContactGet", kViewSnmp},
    {"ambHpiSNMPSysContactSet", kChSnmp},
    {"ambHpiSNMPSysLocationGet", kViewSnmp},
    {"ambHpiSNMPSysLocationSet", kChSnmp},
    {"ambHpiSNMPTrapDestinationGet", kViewSnmp},
    {"ambHpiSNMPTrapDestinationSet", kChSnmp},
    {"ambHpiSNMPTrapV2EnableGet", kViewSnmp},
    {"ambHpiSNMPTrapV2EnableSet", kChSnmp},
    {"ambHpiRedFishEnableSet", kNet},
    {"ambHpiNTPEnableSet", kNet},
    {"ambHpiNTPFromDHCPEnableSet", kNet},
    {"ambHpiNTPServersSet", kNet},
    {"ambHpiInterfaceModeAndSpeedSet", kNet},
    {"ambHpiIPv4AddressSet", kNet},
    {"ambHpiIPv4DNSServersSet", kNet},
    {"ambHpiIPv6AddressesPrefixesGatewaySet", kNet},
    {"ambHpiIPv6DNSServersSet", kNet},
    {"ambHpiIPv6AutoDHCPSet", kNet},
    {"ambHpiDNSPreferenceSet", kNet},
    {"ambHpiHostNameSet", kNet},
    {"ambHpiDefaultDomainSet", kNet},
    {"ambHpiDomainSearchPathSet", kNet},
    {"ambHpiIPv4DHCPRejectedServersSet", kNet},
    {"ambHpiIPv6DHCPRejectedServersSet", kNet},
    {"ambHpiLDAPConfigurationEnable", kChScr},
    {"ambHpiLDAPConfigurationDisable", kChScr},
    {"ambHpiLDAPConfigurationGet", kViewScr},
    {"ambHpiBACnetEnableAndDeviceIdSet", kNet},
    {"ambHpiBACnetDeviceIdSet", kAmbPrivAdmin},
    {"ambHpiBACnetMaxCountsSet", kNet},
    {"ambHpiLuaConfigurationSet", kChIpdu},
    {"ambHpiUserCreate", kChUser},
    {"ambHpiUserDelete", kChUser},
    {"ambHpiUserInfoSet", kChUser},
    {"ambHpiUserFullNameSet", kChUser},
    {"ambHpiUserPhoneNumberSet", kChUser},
    {"ambHpiUserEmailAddressSet", kChUser},
    {"ambHpiUserEnabledSet", kChUser},
    {"ambHpiUserPasswordChange", kChUser},
    {"ambHpiUserRolesGet", kViewUsers},
    {"ambHpiUserRolesSet", kChUser},
    {"ambHpiUserPasswordExpirationGet", kViewUsers},
    {"ambHpiRoleInfoGetByIndex", kViewUsers},
    {"ambHpiRoleCreate", kChUser},
    {"ambHpiRoleDelete", kChUser},
    {"ambHpiRoleDescriptionSet", kChUser},
    {"ambHpiRolePrivilegesSet", kChUser},
    {"ambHpiRolePrivilegesAdd", kViewUsers},
    {"ambHpiRolePrivilegesRemove", kViewUsers},
    {"ambHpiUserMeasurementUnitsGet", kViewUsers},
    {"ambHpiUserMeasurementUnitsSet", kChUser},
    {"ambHpiGlobalMeasurementUnitsSet", kChUser},
    {"ambHpiUserWebParametersGet", kViewUsers},
    {"ambHpiUserWebParametersSet", kChUser},
    {"ambHpiGlobalWebParametersSet", kChUser},
    {"ambHpiCurrentLanguageSet", kChUser, true},
    {"ambHpiUserLanguageGet", kViewUsers},
    {"ambHpiUserLanguageSet", kChUser, true},
    {"ambHpiUserSSHPublicKeySet", kChUser},
    {"ambHpiUserSSHPublicKeyCountGet", kViewUsers},
    {"ambHpiUserSSHPublicKeySourceGet", kViewUsers},
    {"ambHpiUserSNMPv3AttributesGet", kViewUsers},
    {"ambHpiUserSNMPv3AttributesSet", kChUser},
    {"ambHpiUserSNMPv3EnableChange", kChUser},
    {"ambHpiUserSNMPv3PassphraseChange", kChUser},
    {"ambHpiFirewallEnableGet", kViewScr},
    {"ambHpiFirewallEnableSet", kChScr},
    {"ambHpiFirewallDefaultPolicyGet", kViewScr},
    {"ambHpiFirewallDefaultPolicySet", kChScr},
    {"ambHpiFirewallRuleByIndexGet", kViewScr, true},
    {"ambHpiFirewallRuleAdd", kChScr},
    {"ambHpiFirewallRuleInsert", kChScr, true},
    {"ambHpiFirewallRuleModify", kChScr, true},
    {"ambHpiFirewallRuleDelete", kChScr, true},
    {"ambHpiEnforceHTTPSSet", kNet},
    {"ambHpiLoginRestrictionsGet", kViewScr | kPwd},
    {"ambHpiLoginRestrictionsSet", kChScr},
    {"ambHpiRoleBasedFirewallEnableGet", kViewScr},
    {"ambHpiRoleBasedFirewallEnableSet", kChScr},
    {"ambHpiRoleBasedFirewallDefaultPolicyGet", kViewScr},
    {"ambHpiRoleBasedFirewallDefaultPolicySet", kChScr},
    {"ambHpiRoleBasedFirewallRuleByIndexGet", kViewScr, true},
    {"ambHpiRoleBasedFirewallRuleAdd", kChScr},
    {"ambHpiRoleBasedFirewallRuleInsert", kChScr, true},
    {"ambHpiRoleBasedFirewallRuleModify", kChScr, true},
    {"ambHpiRoleBasedFirewallRuleDelete", kChScr, true},
    {"ambHpiRoleBasedFirewallUserVerify", kViewScr},
    {"ambHpiIsUserLocked", kViewUsers},
    {"ambHpiUnlockUser", kChUser},
    {"ambHpiInstallSSLCertificate", kChScr},
    {"ambHpiWlanEnableSet", kNet},
    {"ambHpiWlanSsidAddConnect", kNet},
    {"ambHpiWlanSsidEnableSet", kNet},
    {"ambHpiWlanSsidRemove", kNet},
};

// Scans the whole id range, both ends included, and returns the first descriptor whose name has
// the same text, or nullptr if there is none.
const ApiDescriptor* FindByName(const char* name) {
  for (uint32_t id = kApiFirstId; id <= kApiLastId; ++id) {
    // An id in the range may have no descriptor, or one without a name, so both are tested before
    // the name is compared.
    const ApiDescriptor* d = FindApiDescriptor(id);
    if (d != nullptr && d->name != nullptr && std::string(d->name) == name) return d;
  }
  return nullptr;
}

// Counts the entries before the terminating null pointer. The list itself must not be null and
// must end with that null, or the loop runs past its end.
size_t CountList(const MarshalType* const* list) {
  size_t n = 0;
  while (list[n] != nullptr) ++n;
  return n;
}

// Calls `d`'s method as the dispatcher does, with the session first and
// zero-filled storage for every other parameter (texts "x", value 0, or 1
// with `ones`).
SaErrorT Invoke(cAmbHpiGlobal& services, const ApiDescriptor* d, SaHpiSessionIdT session, bool ones = false) {
  // A call without a method answers with a code other than the privilege error, so a table row
  // naming it fails instead of passing unnoticed.
  const AmbApiMethod& method = FindApiMethod(d->id);
  if (method.invoke == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  const size_t nreq = CountList(d->request);
  const size_t nrep = CountList(d->reply);
  // The in-out pairs further down count request parameters without the session, so their index is
  // shifted by this amount to find the entry in req.
  const size_t first = d->has_session ? 1 : 0;
  // Owns the memory of all arguments until the method has returned; req, rep and args only hold
  // raw pointers into it. Elements of uint64_t keep each block aligned for 8-byte members.
  std::vector<std::vector<uint64_t>> store;
  auto slot = [&store, ones](const MarshalType* type) {
    // The division rounds down and the 8 extra words cover the remainder: a 12-byte type gets 1 +
    // 8 = 9 words, or 72 bytes, and a 1-byte type gets 64.
    store.emplace_back(MarshalMemorySize(type) / sizeof(uint64_t) + 8, 0);
    void* p = store.back().data();
    // Texts name something ("x"): calls check a name before the session's rights.
    if (type == &kMarshal_SaHpiTextBufferT) *static_cast<SaHpiTextBufferT*>(p) = Text("x");
    // The width of a simple type varies, so only its lowest byte is written: a 4-byte integer
    // becomes 01 00 00 00. Structures are left zero even with `ones`.
    if (ones && IsSimpleType(type->kind)) *static_cast<uint8_t*>(p) = 1;  // little-endian: the value 1
    return p;
  };
  // At most one block is made per request and reply entry, so the outer vector never has to grow
  // while pointers into its blocks are in use.
  store.reserve(nreq + nrep);
  std::vector<void*> req(nreq), rep(nrep);
  // Marks request parameters that are also replies, so that they are passed once and not twice.
  std::vector<bool> inout(nreq, false);
  for (size_t i = 0; i < nreq; ++i) req[i] = slot(d->request[i]);
  // Request entry 0 must be the session; the table test asserts has_session before it comes here.
  // The copy must follow the loop above, which has filled this slot with 0 or 1.
  std::memcpy(req[0], &session, sizeof session);
  // Starts at 1 because reply entry 0 is not passed as a parameter: the status comes back as the
  // return value of invoke.
  for (size_t j = 1; j < nrep; ++j) {
    rep[j] = nullptr;
    for (uint16_t pair : d->inout) {
      // The low byte of a pair is the request index without the session, the high byte the reply
      // index without entry 0, and 0xFFFF marks an unused pair. For example 0x0102 ties reply 1 +
      // 1 = 2 to request 2 + 1 = 3 when there is a session.
      if (pair != 0xFFFF && (pair >> 8) + 1u == j) {
        const size_t r = (pair & 0xFF) + first;
        // Both directions share one block, so the method reads its input and writes its result
        // through the same pointer.
        rep[j] = req[r];
        inout[r] = true;
      }
    }
    // A reply that no pair claimed is a pure output and gets a block of its own.
    if (rep[j] == nullptr) rep[j] = slot(d->reply[j]);
  }
  // The order must be that of the method's parameters: pure inputs first, then the replies, with
  // in-out parameters at their reply position. Request {session, a, b} and reply {status, b, c}
  // give session, a, b, c.
  std::vector<void*> args;
  for (size_t i = 0; i < nreq; ++i) {
    if (!inout[i]) args.push_back(req[i]);
  }
  for (size_t j = 1; j < nrep; ++j) args.push_back(rep[j]);
  // The method reads its arguments from a bare pointer array, so a wrong count is caught here
  // before it could read past the end or take one argument for another.
  if (args.size() != method.arg_count) return SA_ERR_HPI_INTERNAL_ERROR;
  return method.invoke(services, args.data());
}

// GoogleTest builds a new fixture object for each test, so the session cache starts empty and no
// session is carried from one test to the next.
class PrivilegeTable : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Gives the group calls in the table a group list to work with.
    services_.SetGroupList(&groups_);
    // The SNMP agent is there: its calls check the caller's rights.
    std::filesystem::create_directories(root_ + "/service/snmpd");
  }
  void TearDown() override {
    // The list is detached first because groups_ is destroyed before services_, which would
    // otherwise still hold a pointer to it.
    services_.SetGroupList(nullptr);
    ApiTest::TearDown();
  }
  // A session of a user whose role holds every right but `lacks` (and the
  // administrator bit, which passes every test).
  SaHpiSessionIdT SessionWithout(uint64_t lacks) {
    // Many rows share a mask, so the user and session are made once per distinct mask and reused
    // afterwards.
    auto it = sessions_.find(lacks);
    if (it != sessions_.end()) return it->second;
    // The cache grows by one with each new mask, which makes the name unique: lacks0, lacks1 and
    // so on. Role and user share it.
    const std::string name = "lacks" + std::to_string(sessions_.size());
    {
      // The configuration lists are changed under their mutex, and the block ends the lock before
      // the users are loaded again.
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      // The first mask has all bits set but the missing ones and the administrator bit; the second
      // has all 64 set, so no right there can cause the refusal.
      g_AmbConfig.Roles.push_back(Role(name.c_str(), ~(lacks | kAmbPrivAdmin), ~uint64_t{0}));
      cAmbUserConfig u;
      u.Name = name;
      u.Enabled = true;
      u.Roles = {name};
      g_AmbConfig.Users.push_back(u);
    }
    std::filesystem::remove(amb::SysPath("/etc/ambc_roles"));  // the roles are read again from the configuration
    // Must come after the new role and user are in the configuration and the roles file is gone,
    // and before Open, which logs in under the new name.
    users_.LoadFromFiles();
    services_.SetUserRoleList(&users_);
    SaHpiSessionIdT sid = 0;
    // Uses the same counter as the name, so each session comes from a different peer user: 2000,
    // 2001 and so on.
    const uint32_t uid = 2000 + static_cast<uint32_t>(sessions_.size());
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a session id.
    EXPECT_EQ(Open(services_, Peer(uid, uid), name, &sid), SA_OK);
    SaHpiUint64T mask1 = 0, mask2 = 0;
    // Reads the rights back from the open session. Were more of them missing than asked for, a
    // refusal would not show which right the call had checked.
    EXPECT_EQ(services_.ambHpiCurrentPrivilegeMaskGet(sid, &mask1, &mask2), SA_OK);
    EXPECT_EQ(mask1, ~(lacks | kAmbPrivAdmin)) << name;
    // The session is stored even if a check above failed, so such a failure is reported once per
    // mask and not for each row.
    return sessions_[lacks] = sid;
  }
  // Must be declared before groups_, whose constructor takes its address.
  cAmbHpiGlobal services_;
  cAmbGroupList groups_{&services_};
  cAmbUserRoleListFile users_;
  // Maps the mask of missing rights to the session opened for it.
  std::map<uint64_t, SaHpiSessionIdT> sessions_;
};

TEST_F(PrivilegeTable, EveryPrivilegedCallRefusesASessionWithoutItsRight) {
  for (const Row& row : kRows) {
    const ApiDescriptor* d = FindByName(row.call);
    ASSERT_NE(d, nullptr) << row.call;
    // Invoke writes the session into the first request slot, so a call without one must not get
    // that far.
    ASSERT_TRUE(d->has_session) << row.call;
    // EXPECT lets the loop go on after a wrong answer, so one run lists all the calls that fail.
    EXPECT_EQ(Invoke(services_, d, SessionWithout(row.needs), row.ones), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES)
        << row.call;
  }
  // The one call the dispatcher decodes by hand (its texts may be absent).
  const SaHpiTextBufferT x = Text("x");
  EXPECT_EQ(services_.ambHpiSensorCoordinatesSet(SessionWithout(kExtSen), 1, &x, &x, &x, 0),
            SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
}

// Without the SNMP agent its calls are not there, whatever the caller lacks.
TEST_F(PrivilegeTable, AbsentSnmpAgentComesBeforeTheRights) {
  // Undoes what SetUp created. It has to happen before the calls below, as the directory stands
  // for the agent.
  std::filesystem::remove_all(root_ + "/service/snmpd");
  const ApiDescriptor* d = FindByName("ambHpiSNMPSysNameGet");
  ASSERT_NE(d, nullptr);
  // Agent and right are both missing here, so the code returned shows which of the two is checked
  // first.
  EXPECT_EQ(Invoke(services_, d, SessionWithout(kViewSnmp)), SA_ERR_HPI_UNSUPPORTED_API);
  d = FindByName("ambHpiSNMPTrapDestinationGet");
  // This call still answers with the privilege error although the directory is gone, so its result
  // does not depend on the agent.
  EXPECT_EQ(Invoke(services_, d, SessionWithout(kViewSnmp)), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  // A user's SNMPv3 settings too.
  for (const char* call : {"ambHpiUserSNMPv3AttributesGet", "ambHpiUserSNMPv3AttributesSet",
                           "ambHpiUserSNMPv3EnableChange", "ambHpiUserSNMPv3PassphraseChange"}) {
    d = FindByName(call);
    ASSERT_NE(d, nullptr) << call;
    // Lacks both user rights (0x1000 | 0x400000 = 0x401000), so that one session is short of the
    // right for the reading call as well as for the changing ones.
    EXPECT_EQ(Invoke(services_, d, SessionWithout(kChUser | kViewUsers)), SA_ERR_HPI_UNSUPPORTED_API) << call;
  }
}

}  // namespace
}  // namespace apitest
