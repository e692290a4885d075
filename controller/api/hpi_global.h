// The API services object: one method per API function that the controller
// serves, named like the function. Arguments: the caller's session id first
// (for every function whose request carries one), then the inputs in their
// C order (scalars by value, records by pointer to the decoded copy), then
// the outputs as pointers to storage that the dispatcher encodes into the
// reply; an input-output argument is one pointer at its output place.
// Result: SaErrorT, 0 on success; outputs are only used when it is 0.
//
// Sessions and privileges: hpi_global_sessions.cpp. User, role and unit
// lookups: hpi_global_users.cpp. Unit conversion: hpi_global_units.cpp.
// Resource map, event queues and discovery: hpi_global_resources.cpp.
// Service settings (web server, telnet, SSH, SNMP agent and traps, mail,
// Redfish): hpi_global_services.cpp.
// Every other method answers SA_ERR_HPI_UNSUPPORTED_API until its family is
// implemented: an implementation replaces the default body in
// hpi_global_unsupported.cpp. The methods are virtual so that tests can stand
// in for single calls.
//
// Session 0 is the controller's own caller: it is never valid on the socket,
// passes every privilege check and has no user name.
//
// Locking: m_Mutex (recursive) guards the session table, the low-interface
// registry, the resource map, the counters and the event queues. Calls into
// a low interface or the managed-sensor list are made with it released,
// except during RegisterLowInterface (start-up). The event dispatcher's mutex
// comes before it; the user and role list's and the configuration's after.
#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"
#include "common/api_server.h"
#include "common/eal_condvar.h"
#include "common/refusal_log.h"
#include "controller/api/caller_rate.h"
#include "controller/api/hpi_event_types.h"
#include "controller/api/hpi_service_links.h"
#include "controller/api/hpi_sessions.h"
#include "controller/cloud/cloud_service_links.h"
#include "controller/core/resource0/groups.h"
#include "controller/core/device/low_interface.h"

class cAmbUserRoleList;
struct AmbUserEntry;
class cAmbSensorList;
class cAmbSensorLog;
class cAmbSensorUserTypeList;
class cAmbEventLog;
class cAmbAlarmTable;
class cAmbRuleList;
class cAmbServerReachabilityTable;
class cAmbWlanConfig;
class cHpdlExpression;
class cAmbMQTTDispatcher;
class cAmbMQTTSensorTable;
class cAmbAwsShadow;
class cAmbAwsJob;

// Privilege bits of PrivilegeMask1 checked by the calls of this folder.
constexpr uint64_t kAmbPrivExtSensors = 0x40;     // ext_sen
constexpr uint64_t kAmbPrivPassword = 0x200;      // pwd
constexpr uint64_t kAmbPrivChangeUsers = 0x1000;  // ch_user
constexpr uint64_t kAmbPrivUpdate = 0x10000;      // update (firmware upgrades)
constexpr uint64_t kAmbPrivViewUsers = 0x400000;  // v_user

// What the API services need of the local event service: posting a
// controller event to the event dispatcher.
class cAmbHpiEventPoster {
 public:
  virtual void PostEvent(const AmbHpiEventRecord& record) = 0;
  // An event that is already in the event log (the clearing event, which
  // the cleared log takes as its first entry): every consumer but the log.
  virtual void PostLoggedEvent(const AmbHpiEventRecord& record) { PostEvent(record); }
  // An event that a caller with user id `uid` posts (a user event, or one
  // that tells of the caller's change), in two steps: a place of the
  // caller's share of the queue is taken before the change (SA_OK, or
  // SA_ERR_HPI_OUT_OF_SPACE with nothing taken while that share is used up
  // or the queue is full); the event fills it once the change is made, or
  // the place is given back.
  virtual SaErrorT ReserveCallerEvent(uint32_t /*uid*/) { return SA_OK; }
  virtual void PostReservedCallerEvent(const AmbHpiEventRecord& record, uint32_t /*uid*/) { PostEvent(record); }
  virtual void CancelCallerEvent(uint32_t /*uid*/) {}

 protected:
  ~cAmbHpiEventPoster() = default;
};

// What the API services need of the managed-sensor list, which owns
// resource 0 (the controller's own resource).
class cAmbHpiSensorListLink {
 public:
  // Resource 0's RPT entry.
  virtual void GetRptEntry(SaHpiRptEntryT* rpt) = 0;
  // Replaces resource 0's tag; an empty tag restores the list's default.
  virtual void SetRptTag(const SaHpiTextBufferT& tag) = 0;
  virtual void SetRptSeverity(SaHpiSeverityT severity) = 0;
  // A low interface's resource appeared / went away (called without the API
  // services lock). `path`: the resource's path before the root path of its
  // interface was appended.
  virtual void OnResourceAdded(SaHpiSessionIdT lowSession, cAmbLowInterface* lowInterface,
                               SaHpiResourceIdT localId, const SaHpiEntityPathT& path,
                               const SaHpiRptEntryT& rpt) = 0;
  virtual void OnResourceDeleted(SaHpiSessionIdT lowSession, cAmbLowInterface* lowInterface,
                                 SaHpiResourceIdT localId) = 0;

 protected:
  ~cAmbHpiSensorListLink() = default;
};

// A change that a call makes for a caller (cAmbHpiGlobal::BeginCallerChange):
// the caller's rate and, when the change posts an event, a place of the
// caller's share of the user-event queue are taken before the change, so
// that a refusal changes nothing and a change never goes without its event.
class cAmbCallerChange {
 public:
  cAmbCallerChange() = default;
  // An event that was not posted gives its place back.
  ~cAmbCallerChange();
  cAmbCallerChange(const cAmbCallerChange&) = delete;
  cAmbCallerChange& operator=(const cAmbCallerChange&) = delete;
  // Posts the change's event: the caller's own place in the queue of user
  // events, or the controller's own queue for session 0. Once.
  void Post(const AmbHpiEventRecord& record);

 private:
  friend class cAmbHpiGlobal;
  cAmbHpiEventPoster* m_Service = nullptr;
  uint32_t m_Uid = 0;
  bool m_Caller = false;    // a session's change, not the controller's own
  bool m_Reserved = false;  // a place of the caller's share is held
};

class cAmbHpiGlobal : public cAmbLowInterfaceOwner,
                      public cAmbGroupServices,
                      public cAmbHpiEventSink,
                      public cAmbHpiExpressionServices,
                      public cAmbCloudRequestServices,
                      public cAmbCloudSensorPublisher,
                      public cAmbCloudShadowServices,
                      public cAmbCloudJobServices {
 public:
  static constexpr uint32_t kEventQueueLimit = 300;

  cAmbHpiGlobal();
  virtual ~cAmbHpiGlobal();
  cAmbHpiGlobal(const cAmbHpiGlobal&) = delete;
  cAmbHpiGlobal& operator=(const cAmbHpiGlobal&) = delete;

  // The process-wide object (the controller's, or a tool's substitute).
  static cAmbHpiGlobal& Instance();

  // ---- sessions (hpi_global_sessions.cpp) ----
  // True when `SessionId` (1 to 128) is in use and was opened by a peer
  // matching this one (for a local peer: the same user and group id).
  // Session 0 is never valid here: it is the controller's own caller.
  virtual bool ValidateSession(SaHpiSessionIdT SessionId, const uint8_t* PeerAddress,
                               const AmbPeerCredentials& Credentials);
  // 1: opens the lowest free session for the peer and stores its address,
  // credentials and user name (null: none). When every slot is taken,
  // sessions whose opening process has gone are closed first; -1007 when
  // none is free then. The domain id is not used.
  virtual SaErrorT saHpiSessionOpen(SaHpiDomainIdT DomainId, const uint8_t* PeerAddress,
                                    const AmbPeerCredentials& Credentials,
                                    const SaHpiTextBufferT* UserName, SaHpiSessionIdT* SessionId);
  // 2: closes an open session (-1009 for an id not in use); a close by
  // another process than the opener is recorded.
  virtual SaErrorT saHpiSessionClose(SaHpiSessionIdT SessionId,
                                     const AmbPeerCredentials& Credentials);
  // Closes an open session without looking at the caller (-1009 for an id
  // not in use).
  SaErrorT CloseSession(SaHpiSessionIdT SessionId);
  // True when the session may use a call needing all of `Bits` in
  // PrivilegeMask1 (`admin` passes every test; session 0 passes).
  bool HasPrivilege(SaHpiSessionIdT SessionId, uint64_t Bits);
  // The same test on a session record looked up under the object lock
  // (null: the slot is free).
  static bool HasPrivilege(const cAmbHpiSession* Session, SaHpiSessionIdT SessionId, uint64_t Bits);
  // True when PrivilegeMask2 holds all of `OutletBits` (session 0 passes).
  bool HasOutletPrivilege(SaHpiSessionIdT SessionId, uint64_t OutletBits);
  // The session's user name; false (emptied) for session 0.
  bool GetSessionUserName(SaHpiSessionIdT SessionId, std::string& Name);
  // The user id of the session's peer (0 for session 0, the controller's
  // own caller); false for a session that is not open.
  bool GetSessionPeerUid(SaHpiSessionIdT SessionId, uint32_t& Uid);
  // A fenced id of the open session (cAmbHpiSessionTable::Fenced): work that
  // goes on for the session after its call (group workers) carries it, so
  // that it keeps this session's rights and loses them when it closes.
  SaHpiSessionIdT FencedSessionId(SaHpiSessionIdT SessionId);
  // True while `SessionId` (plain or fenced) names an open session; session 0 always.
  bool SessionOpen(SaHpiSessionIdT SessionId) override;
  // Begins a change that the session's call makes (`PostsEvent`: the
  // change is told with an event, which `Change` posts). SA_OK, or -1007
  // (SA_ERR_HPI_OUT_OF_SPACE) while the caller's rate is used up
  // (cAmbCallerRate; not for root) or, for a change with an event, while its
  // share of the user-event queue is full; -1014 for a session that is not
  // open. Session 0 is never refused. A setter asks for it once it knows
  // that the call changes something: a call that changes nothing writes
  // nothing, posts nothing and is not counted.
  SaErrorT BeginCallerChange(SaHpiSessionIdT SessionId, bool PostsEvent, cAmbCallerChange& Change);
  // The rate of callers' changes (tests set its clock).
  cAmbCallerRate& CallerRate() { return m_CallerRate; }
  // An informational software event "%d: %s" of resource 0, stamped now,
  // with an empty RDR and RPT entry (the user events a call posts).
  static AmbHpiEventRecord UserEventRecord(uint32_t Code, const std::string& Text);

  // ---- services attached at start-up ----
  void SetLocalEventService(cAmbHpiEventPoster* service) { m_LocalEventService = service; }
  void SetUserRoleList(cAmbUserRoleList* list) { m_UserRoleList = list; }
  // Attaches the managed-sensor list (resource 0) and gives its RPT entry
  // the configured name of resource 0.
  void SetSensorList(cAmbHpiSensorListLink* list);
  // Registries of resource 0 and the groups (hpi_global_managed.cpp,
  // hpi_global_groups.cpp); each is set once at start-up.
  void SetManagedSensorList(cAmbSensorList* list) { m_ManagedSensors = list; }
  void SetSensorLog(cAmbSensorLog* log) { m_SensorLog = log; }
  void SetSensorUserTypeList(cAmbSensorUserTypeList* types) { m_SensorUserTypes = types; }
  // The sensor user types (null before they are attached).
  cAmbSensorUserTypeList* GetSensorUserTypeListPtr() const { return m_SensorUserTypes; }
  void SetGroupList(cAmbGroupList* groups) { m_GroupList = groups; }
  // The group of that name; empty without a group list or such a group.
  std::shared_ptr<cAmbGroup> FindGroupByName(const std::string& Name) override;

  // ---- resource map (hpi_global_resources.cpp) ----
  // Registers a device subsystem: its root path, discovery and its
  // resources under global ids SubsystemNumber x 1000 + local id.
  void RegisterLowInterface(cAmbLowInterface* Interface, SaHpiSessionIdT LowSession);
  SaErrorT MapResourceId(SaHpiResourceIdT GlobalId, cAmbLowInterface** Interface,
                         SaHpiSessionIdT* LowSession, SaHpiEntityPathT* RootPath,
                         SaHpiResourceIdT* LocalId);
  SaErrorT FindGlobalResourceId(SaHpiResourceIdT LocalId, cAmbLowInterface* Interface,
                                SaHpiResourceIdT* GlobalId);
  bool ReverseMapResourceId(cAmbLowInterface* Interface, SaHpiResourceIdT LocalId,
                            SaHpiResourceIdT* GlobalId);
  bool FindLowInterfaceByName(const std::string& Name, cAmbLowInterface** Interface,
                              SaHpiSessionIdT* LowSession);
  // Bus-device calls (hpi_global_busdevices.cpp): the low interface and
  // local id of a global id, also for a remembered device that is not
  // present (the subsystem whose block of 1000 ids holds it); -1011: none.
  SaErrorT ResolveBusResource(SaHpiResourceIdT GlobalId, cAmbLowInterface** Interface,
                              SaHpiSessionIdT* LowSession, SaHpiResourceIdT* LocalId);
  // Gives a subsystem's event global ids and paths; false: drop it.
  bool TranslateEvent(cAmbLowInterface* Interface, AmbHpiEventRecord& Record) override;
  // Appends the event to the queue of every subscribed session.
  void DistributeEvent(const AmbHpiEventRecord& Record) override;
  bool FindResourceByTag(SaHpiResourceIdT* Id, const std::string& Name) override;
  SaErrorT PostFumiStartEvent(SaHpiSessionIdT SessionId);
  SaErrorT PostFumiEvent(SaHpiSessionIdT SessionId, SaHpiSeverityT Severity, SaHpiUint32T UpgradeStatus) override;
  bool UpgradeInProgress();
  // cAmbLowInterfaceOwner: polled readings (the cloud sensor table, when
  // there is one, takes them).
  void OnSensorPolled(cAmbLowInterface* lowInterface, SaHpiResourceIdT localResourceId,
                      SaHpiSensorNumT sensorNum, const SaHpiSensorReadingT& reading,
                      SaHpiEventStateT eventState, SaErrorT readResult) override;

  // ---- units (hpi_global_units.cpp) ----
  // Converts a sensor reading between the device's unit (the RDR's
  // BaseUnits) and the session user's units; true when it changed it.
  // `Difference`: a hysteresis (no temperature offset).
  bool ConvertReading(SaHpiSessionIdT SessionId, SaHpiSensorReadingT* Reading, const SaHpiRdrT& Rdr,
                      bool ToDevice, bool Difference);
  static bool ConvertReadingForUnits(SaHpiSensorReadingT* Reading, const SaHpiRdrT& Rdr,
                                     const AmbHpiMeasurementUnitsT& Units, bool ToDevice, bool Difference);
  // The integer state of an analog control (unit in bits 8-15 of
  // OutputType, decimal digits in Oem).
  bool ConvertAnalogState(SaHpiSessionIdT SessionId, SaHpiCtrlStateAnalogT* State, const SaHpiRdrT& Rdr,
                          bool ToDevice);
  // A sensor or analog control RDR for reading by the session's user.
  bool ConvertRdr(SaHpiSessionIdT SessionId, SaHpiRdrT* Rdr);
  // The user's own units, else the controller-wide ones; -1011 when the
  // user has no element in the "users" section.
  SaErrorT GetUserMeasurementUnits(const std::string& UserName, AmbHpiMeasurementUnitsT* Units);

  // ---- users and preferences (hpi_global_users.cpp, hpi_global_user_changes.cpp,
  // hpi_global_preferences.cpp) ----
  // Own-user rule with `Privilege` and empty-name rule: the user a call acts
  // on (the session's own for an empty name, -1009 without one), or -1050
  // when the session lacks `Privilege` for another user.
  SaErrorT TargetUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, uint64_t Privilege, std::string& User);
  // The user whose password or SSH keys a call changes: the session's own
  // for an empty name (-1009 without one). The own user needs `pwd`,
  // another `ch_user` (-1050). `Call` names the call in the trace lines.
  SaErrorT OwnSecretTarget(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const char* Call,
                           std::string& User);
  // Event 125 (enabled) or 126 (disabled) of the user.
  static AmbHpiEventRecord EnabledChangeEvent(const std::string& User, bool Enabled);
  // A single-text setter of a user (own-user rule with ch_user).
  SaErrorT SetUserText(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const SaHpiTextBufferT* Value,
                       std::string AmbUserEntry::*Field,
                       int (cAmbUserRoleList::*Setter)(const std::string&, const std::string&));
  template <class Merge>
  SaErrorT ChangeRolePrivileges(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, Merge merge);
  // The user a language call acts on: the name as given (another user's
  // needs `Privilege`), else the session's user (-1011 for session 0).
  SaErrorT LanguageUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, uint64_t Privilege,
                        std::string& User);
  // Stores the units (non-zero as 1) and saves the section; the global ones
  // post event 117, a user's event 116. -1011 for a user without an element
  // in the "users" section, -1004 when the save failed. Units as they are
  // change nothing: nothing is saved or posted. A change is one of the
  // session's caller (BeginCallerChange: -1007 while refused).
  SaErrorT SetGlobalMeasurementUnits(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* Units);
  SaErrorT SetUserMeasurementUnits(SaHpiSessionIdT SessionId, const std::string& UserName,
                                   const AmbHpiMeasurementUnitsT* Units);
  // The same for web-session parameters (-1009 for parameters that are not
  // valid; no event); a user's are its own, else the global ones.
  SaErrorT SetGlobalWebParameters(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* Parameters);
  SaErrorT SetUserWebParameters(SaHpiSessionIdT SessionId, const std::string& UserName,
                                const AmbHpiWebParametersT* Parameters);
  SaErrorT GetUserWebParameters(const std::string& UserName, AmbHpiWebParametersT* Parameters);

  // ---- text helpers ----
  static std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static std::string MakeString(const char* text) { return text != nullptr ? text : ""; }
  static std::string TextOf(const SaHpiTextBufferT& text);
  // True when the configuration store can write the text (null: nothing to
  // store). Setters that keep a client's text answer -1009 for any other
  // text before they change anything.
  static bool StorableText(const SaHpiTextBufferT* text);
  static void SetText(SaHpiTextBufferT* buffer, const std::string& text);
  static SaHpiTextBufferT ConcatTextBuffers(const SaHpiTextBufferT& a, const SaHpiTextBufferT& b);

  // ---- expressions (hpi_global_expressions.cpp) ----
  // The number of the resource's instrument of `RdrType` (sensor or
  // control) whose IdString equals `Name`; false when there is none.
  bool FindInstrumentByName(SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType, const std::string& Name,
                            SaHpiInstrumentIdT* Num) override;
  // The alarm table that alarm_exists and alarm_count walk (null: none).
  cAmbAlarmTable* AlarmTable() const override { return m_AlarmTable; }

  // ---- calls with a signature of their own ----
  // 131: reading of a managed sensor by its data number (served by the
  // managed-sensor list).
  virtual SaErrorT ambSensorReadingGet(SaHpiUint32T SensorDataNum, SaHpiSensorReadingT* Reading,
                                       SaHpiEventStateT* EventState);
  // 172: the flag makes the third coordinate be stored as a number when its
  // text is a decimal integer; texts may be absent (null).
  virtual SaErrorT ambHpiSensorCoordinatesSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorDataNum,
                                              const SaHpiTextBufferT* X, const SaHpiTextBufferT* Y,
                                              const SaHpiTextBufferT* Z, SaHpiUint8T ZAsNumber);

  // ---- services of the debug request (ambApiDebug) ----
  // Stores the debug level in the "global" configuration section.
  virtual SaErrorT SaveDebugLevel(SaHpiUint32T Level);

  // ---- every other served function, by id ----
  // 3: (none) -> (none)
  virtual SaErrorT saHpiDiscover(SaHpiSessionIdT SessionId);
  // 4: (none) -> (SaHpiDomainInfoT)
  virtual SaErrorT saHpiDomainInfoGet(SaHpiSessionIdT SessionId, SaHpiDomainInfoT* Out1);
  // 7: (uint32) -> (uint32, SaHpiRptEntryT)
  virtual SaErrorT saHpiRptEntryGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiRptEntryT* Out2);
  // 8: (uint32) -> (SaHpiRptEntryT)
  virtual SaErrorT saHpiRptEntryGetByResourceId(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiRptEntryT* Out1);
  // 9: (uint32, uint32) -> (none)
  virtual SaErrorT saHpiResourceSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 10: (uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT saHpiResourceTagSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2);
  // 12: (SaHpiEntityPathT, uint32, uint32) -> (uint32, uint32, uint32, uint32)
  virtual SaErrorT saHpiGetIdByEntityPath(SaHpiSessionIdT SessionId, const SaHpiEntityPathT* In1, SaHpiUint32T In2, SaHpiUint32T* InOut1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4);
  // 15: (uint32) -> (SaHpiEventLogInfoT)
  virtual SaErrorT saHpiEventLogInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiEventLogInfoT* Out1);
  // 16: (uint32) -> (uint32)
  virtual SaErrorT saHpiEventLogCapabilitiesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 17: (uint32, uint32) -> (uint32, uint32, SaHpiEventLogEntryT, SaHpiRdrT, SaHpiRptEntryT)
  virtual SaErrorT saHpiEventLogEntryGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiEventLogEntryT* Out3, SaHpiRdrT* Out4, SaHpiRptEntryT* Out5);
  // 18: (uint32, SaHpiEventT) -> (none)
  virtual SaErrorT saHpiEventLogEntryAdd(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiEventT* In2);
  // 19: (uint32) -> (none)
  virtual SaErrorT saHpiEventLogClear(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 20: (uint32) -> (int64)
  virtual SaErrorT saHpiEventLogTimeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiInt64T* Out1);
  // 21: (uint32, int64) -> (none)
  virtual SaErrorT saHpiEventLogTimeSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiInt64T In2);
  // 22: (uint32) -> (uint8)
  virtual SaErrorT saHpiEventLogStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1);
  // 23: (uint32, uint8) -> (none)
  virtual SaErrorT saHpiEventLogStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2);
  // 24: (uint32) -> (none)
  virtual SaErrorT saHpiEventLogOverflowReset(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 25: (none) -> (none)
  virtual SaErrorT saHpiSubscribe(SaHpiSessionIdT SessionId);
  // 26: (none) -> (none)
  virtual SaErrorT saHpiUnsubscribe(SaHpiSessionIdT SessionId);
  // 27: (int64) -> (SaHpiEventT, SaHpiRdrT, SaHpiRptEntryT, uint32)
  virtual SaErrorT saHpiEventGet(SaHpiSessionIdT SessionId, SaHpiInt64T In1, SaHpiEventT* Out1, SaHpiRdrT* Out2, SaHpiRptEntryT* Out3, SaHpiUint32T* Out4);
  // 29: (uint32, uint8, SaHpiAlarmT) -> (SaHpiAlarmT)
  virtual SaErrorT saHpiAlarmGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2, SaHpiAlarmT* InOut1);
  // 30: (uint32) -> (SaHpiAlarmT)
  virtual SaErrorT saHpiAlarmGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiAlarmT* Out1);
  // 31: (uint32, uint32) -> (none)
  virtual SaErrorT saHpiAlarmAcknowledge(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 33: (uint32, uint32) -> (none)
  virtual SaErrorT saHpiAlarmDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 34: (uint32, uint32) -> (uint32, SaHpiRdrT)
  virtual SaErrorT saHpiRdrGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiRdrT* Out2);
  // 35: (uint32, uint32, uint32) -> (SaHpiRdrT)
  virtual SaErrorT saHpiRdrGetByInstrumentId(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiRdrT* Out1);
  // 36: (uint32, uint32) -> (SaHpiSensorReadingT, uint16)
  virtual SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiSensorReadingT* Out1, SaHpiUint16T* Out2);
  // 37: (uint32, uint32) -> (SaHpiSensorThresholdsT)
  virtual SaErrorT saHpiSensorThresholdsGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiSensorThresholdsT* Out1);
  // 38: (uint32, uint32, SaHpiSensorThresholdsT) -> (none)
  virtual SaErrorT saHpiSensorThresholdsSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, const SaHpiSensorThresholdsT* In3);
  // 39: (uint32, uint32) -> (uint32, uint8)
  virtual SaErrorT saHpiSensorTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiUint8T* Out2);
  // 40: (uint32, uint32) -> (uint8)
  virtual SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T* Out1);
  // 41: (uint32, uint32, uint8) -> (none)
  virtual SaErrorT saHpiSensorEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T In3);
  // 42: (uint32, uint32) -> (uint8)
  virtual SaErrorT saHpiSensorEventEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T* Out1);
  // 43: (uint32, uint32, uint8) -> (none)
  virtual SaErrorT saHpiSensorEventEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T In3);
  // 44: (uint32, uint32, uint16, uint16) -> (uint16, uint16)
  virtual SaErrorT saHpiSensorEventMasksGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T* InOut1, SaHpiUint16T* InOut2);
  // 45: (uint32, uint32, uint32, uint16, uint16) -> (none)
  virtual SaErrorT saHpiSensorEventMasksSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint16T In4, SaHpiUint16T In5);
  // 46: (uint32, uint32) -> (uint32)
  virtual SaErrorT saHpiControlTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 47: (uint32, uint32, SaHpiCtrlStateT) -> (uint32, SaHpiCtrlStateT)
  virtual SaErrorT saHpiControlGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiCtrlStateT* InOut2);
  // 48: (uint32, uint32, uint32, SaHpiCtrlStateT) -> (none)
  virtual SaErrorT saHpiControlSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, const SaHpiCtrlStateT* In4);
  // 49: (uint32, uint32) -> (SaHpiIdrInfoT)
  virtual SaErrorT saHpiIdrInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiIdrInfoT* Out1);
  // 50: (uint32, uint32, uint32, uint32) -> (uint32, SaHpiIdrAreaHeaderT)
  virtual SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4, SaHpiUint32T* Out1, SaHpiIdrAreaHeaderT* Out2);
  // 51: (uint32, uint32, uint32) -> (uint32)
  virtual SaErrorT saHpiIdrAreaAdd(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T* Out1);
  // 52: (uint32, uint32, uint32, uint32) -> (none)
  virtual SaErrorT saHpiIdrAreaAddById(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4);
  // 53: (uint32, uint32, uint32) -> (none)
  virtual SaErrorT saHpiIdrAreaDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 54: (uint32, uint32, uint32, uint32, uint32) -> (uint32, SaHpiIdrFieldT)
  virtual SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4, SaHpiUint32T In5, SaHpiUint32T* Out1, SaHpiIdrFieldT* Out2);
  // 55: (uint32, uint32, SaHpiIdrFieldT) -> (SaHpiIdrFieldT)
  virtual SaErrorT saHpiIdrFieldAdd(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiIdrFieldT* InOut1);
  // 56: (uint32, uint32, SaHpiIdrFieldT) -> (SaHpiIdrFieldT)
  virtual SaErrorT saHpiIdrFieldAddById(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiIdrFieldT* InOut1);
  // 57: (uint32, uint32, SaHpiIdrFieldT) -> (none)
  virtual SaErrorT saHpiIdrFieldSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, const SaHpiIdrFieldT* In3);
  // 58: (uint32, uint32, uint32, uint32) -> (none)
  virtual SaErrorT saHpiIdrFieldDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4);
  // 105: (uint32) -> (uint32)
  virtual SaErrorT saHpiResourcePowerStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 106: (uint32, uint32) -> (none)
  virtual SaErrorT saHpiResourcePowerStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 117: (uint32) -> (uint32)
  virtual SaErrorT saHpiRdrUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 134: (uint32, uint32) -> (uint32)
  virtual SaErrorT ambHpiSensorPollIntervalGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 135: (uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiSensorPollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 136: (uint32, uint32) -> (uint32)
  virtual SaErrorT ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 137: (uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 138: (uint32, uint32, uint16) -> (AmbHpiSensorStateSeveritiesT)
  virtual SaErrorT ambHpiSensorStateSeverityGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T In3, AmbHpiSensorStateSeveritiesT* Out1);
  // 139: (uint32, uint32, uint16, AmbHpiSensorStateSeveritiesT) -> (none)
  virtual SaErrorT ambHpiSensorStateSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T In3, const AmbHpiSensorStateSeveritiesT* In4);
  // 140: (uint32, uint32, uint32) -> (AmbHpiExtendedSensorRdrT, uint32)
  virtual SaErrorT ambHpiExtendedSensorRdrGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, AmbHpiExtendedSensorRdrT* Out1, SaHpiUint32T* Out2);
  // 141: (uint32, uint32) -> (none)
  virtual SaErrorT ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 142: (none) -> (uint8)
  virtual SaErrorT ambHpiSensorLogEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 143: (uint8) -> (none)
  virtual SaErrorT ambHpiSensorLogEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 144: (none) -> (uint32)
  virtual SaErrorT ambHpiSensorLogAccumPeriodGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 145: (uint32) -> (none)
  virtual SaErrorT ambHpiSensorLogAccumPeriodSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 146: (none) -> (uint32)
  virtual SaErrorT ambHpiSensorLogSizeGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 147: (none) -> (uint32, uint32)
  virtual SaErrorT ambHpiSensorLogFirstLastGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1, SaHpiUint32T* Out2);
  // 148: (uint32) -> (int64, uint32)
  virtual SaErrorT ambHpiSensorLogTimestampGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiInt64T* Out1, SaHpiUint32T* Out2);
  // 149: (uint32, uint32) -> (AmbHpiSensorLogEntryT)
  virtual SaErrorT ambHpiSensorLogEntryGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, AmbHpiSensorLogEntryT* Out1);
  // 150: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiEventFilterCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 151: (SaHpiTextBufferT) -> (SaHpiTextBufferT, uint32)
  virtual SaErrorT ambHpiEventFilterGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1, SaHpiUint32T* Out2);
  // 152: (uint32) -> (uint32, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiEventFilterGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3);
  // 153: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiEventFilterRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 154: (SaHpiTextBufferT) -> (SaHpiSensorReadingT, SaHpiTextBufferT, uint8)
  virtual SaErrorT ambHpiExpressionEvaluate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiSensorReadingT* Out1, SaHpiTextBufferT* Out2, SaHpiUint8T* Out3);
  // 155: (SaHpiTextBufferT, uint32, uint32, SaHpiTextBufferT) -> (uint32)
  virtual SaErrorT ambHpiEventActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, const SaHpiTextBufferT* In4, SaHpiUint32T* Out1);
  // 156: (SaHpiTextBufferT, uint32) -> (uint32, uint32, uint32, SaHpiTextBufferT)
  virtual SaErrorT ambHpiEventActionGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiTextBufferT* Out4);
  // 157: (SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiEventActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2);
  // 158: (SaHpiTextBufferT, uint32, uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiEventActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4, const SaHpiTextBufferT* In5);
  // 159: (SaHpiTextBufferT, uint32, uint32, uint32, uint32, uint32, uint8) -> (uint32)
  virtual SaErrorT ambServerReachabilityAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4, SaHpiUint32T In5, SaHpiUint32T In6, SaHpiUint8T In7, SaHpiUint32T* Out1);
  // 160: (uint32, SaHpiTextBufferT, uint32, uint32, uint32, uint32, uint32, uint8) -> (none)
  virtual SaErrorT ambServerReachabilitySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2, SaHpiUint32T In3, SaHpiUint32T In4, SaHpiUint32T In5, SaHpiUint32T In6, SaHpiUint32T In7, SaHpiUint8T In8);
  // 161: (none) -> (uint32)
  virtual SaErrorT ambServerReachabilityGetCount(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 162: (uint32) -> (none)
  virtual SaErrorT ambServerReachabilityDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 163: (uint32, uint8) -> (none)
  virtual SaErrorT ambServerReachabilitySetEnabled(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2);
  // 164: (uint32) -> (SaHpiTextBufferT, uint32, uint32, uint32, uint32, uint32, uint8, uint8, uint8)
  virtual SaErrorT ambServerReachabilityGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4, SaHpiUint32T* Out5, SaHpiUint32T* Out6, SaHpiUint8T* Out7, SaHpiUint8T* Out8, SaHpiUint8T* Out9);
  // 165: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSensorNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 166: (uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSensorNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2);
  // 167: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSensorDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 168: (uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSensorDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2);
  // 169: (uint32) -> (SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiSensorUserTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2);
  // 170: (uint32, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSensorUserTypeSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3);
  // 171: (uint32) -> (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiSensorCoordinatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3);
  // 173: (uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiSensorAttach(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 174: (uint32) -> (none)
  virtual SaErrorT ambHpiSensorDetach(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 175: (uint32) -> (uint32, uint32, uint32, SaHpiEntityPathT)
  virtual SaErrorT ambHpiSensorAttachStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiEntityPathT* Out4);
  // 176: (uint32, uint32, uint8) -> (uint32)
  virtual SaErrorT ambHpiSensorManage(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T In3, SaHpiUint32T* Out1);
  // 177: (uint32, uint32) -> (uint32)
  virtual SaErrorT ambHpiSensorManagedNumGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 178: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiAdapterNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 179: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiMACAddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 180: (uint32) -> (uint8, uint8, int16)
  virtual SaErrorT ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1, SaHpiUint8T* Out2, SaHpiInt16T* Out3);
  // 181: (uint32, uint8, uint8, int16) -> (none)
  virtual SaErrorT ambHpiInterfaceModeAndSpeedSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2, SaHpiUint8T In3, SaHpiInt16T In4);
  // 182: (uint32) -> (uint8)
  virtual SaErrorT ambHpiIPv4DHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1);
  // 183: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv4AddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 184: (uint32, uint8, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiIPv4AddressSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4);
  // 185: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv4GatewayGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 186: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv4DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 187: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiIPv4DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 188: (uint32, uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiTextBufferT* Out1);
  // 189: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv6AddressesPrefixesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 190: (uint32, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiIPv6AddressesPrefixesGatewaySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3);
  // 191: (uint32, uint32) -> (SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv6RoutesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2);
  // 192: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv6DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 193: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiIPv6DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 194: (none) -> (uint8)
  virtual SaErrorT ambHpiDNSPreferenceGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 195: (uint8) -> (none)
  virtual SaErrorT ambHpiDNSPreferenceSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 196: (none) -> (uint16)
  virtual SaErrorT ambHpiHTTPPortGet(SaHpiSessionIdT SessionId, SaHpiUint16T* Out1);
  // 197: (uint16) -> (none)
  virtual SaErrorT ambHpiHTTPPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T In1);
  // 198: (none) -> (uint16)
  virtual SaErrorT ambHpiHTTPSPortGet(SaHpiSessionIdT SessionId, SaHpiUint16T* Out1);
  // 199: (uint16) -> (none)
  virtual SaErrorT ambHpiHTTPSPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T In1);
  // 200: (none) -> (uint8, uint16)
  virtual SaErrorT ambHpiTelnetEnableAndPortGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint16T* Out2);
  // 201: (uint8, uint16) -> (none)
  virtual SaErrorT ambHpiTelnetEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint16T In2);
  // 202: (none) -> (uint8, uint16)
  virtual SaErrorT ambHpiSSHEnableAndPortGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint16T* Out2);
  // 203: (uint8, uint16) -> (none)
  virtual SaErrorT ambHpiSSHEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint16T In2);
  // 204: (none) -> (uint8)
  virtual SaErrorT ambHpiSSHAuthMethodGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 205: (uint8) -> (none)
  virtual SaErrorT ambHpiSSHAuthMethodSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 206: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSMTPOwnAddressGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 207: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSMTPOwnAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 208: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSMTPServerGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 209: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSMTPServerSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 210: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSMTPDefaultRecipientsGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 211: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSMTPDefaultRecipientsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 212: (none) -> (uint8, uint8)
  virtual SaErrorT ambHpiSNMPEnablesGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint8T* Out2);
  // 213: (uint8, uint8) -> (none)
  virtual SaErrorT ambHpiSNMPEnablesSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T In2);
  // 214: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSNMPReadCommunityGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 215: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSNMPReadCommunitySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 216: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSNMPWriteCommunityGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 217: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSNMPWriteCommunitySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 218: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSNMPSysNameGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 219: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSNMPSysNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 220: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSNMPSysContactGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 221: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSNMPSysContactSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 222: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSNMPSysLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 223: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSNMPSysLocationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 224: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiSNMPTrapDestinationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 225: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSNMPTrapDestinationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 226: (none) -> (uint8)
  virtual SaErrorT ambHpiSNMPTrapV2EnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 227: (uint8) -> (none)
  virtual SaErrorT ambHpiSNMPTrapV2EnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 228: (none) -> (uint8)
  virtual SaErrorT ambHpiNTPEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 229: (uint8) -> (none)
  virtual SaErrorT ambHpiNTPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 230: (none) -> (uint8)
  virtual SaErrorT ambHpiNTPFromDHCPEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 231: (uint8) -> (none)
  virtual SaErrorT ambHpiNTPFromDHCPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 232: (none) -> (SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiNTPServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2);
  // 233: (SaHpiTextBufferT, SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiNTPServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, SaHpiUint8T In3);
  // 234: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiGroupCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 235: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiGroupDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 236: (uint32) -> (uint32, SaHpiTextBufferT)
  virtual SaErrorT ambHpiGroupGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2);
  // 237: (SaHpiTextBufferT, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiGroupSensorAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 238: (SaHpiTextBufferT, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiGroupSensorDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 239: (SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiGroupSensorDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2);
  // 240: (SaHpiTextBufferT, uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiGroupControlAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4);
  // 241: (SaHpiTextBufferT, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiGroupControlDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3);
  // 242: (SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiGroupControlDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2);
  // 243: (SaHpiTextBufferT, uint32) -> (uint32, uint32, uint32)
  virtual SaErrorT ambHpiGroupSensorGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3);
  // 244: (SaHpiTextBufferT, uint32) -> (uint32, uint32, uint32, uint32)
  virtual SaErrorT ambHpiGroupControlGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4);
  // 245: (SaHpiTextBufferT, SaHpiSensorReadingT) -> (none)
  virtual SaErrorT ambHpiGroupControlReadingAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiSensorReadingT* In2);
  // 246: (SaHpiTextBufferT, SaHpiSensorReadingT) -> (none)
  virtual SaErrorT ambHpiGroupControlReadingAssignAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiSensorReadingT* In2);
  // 247: (SaHpiTextBufferT, uint32, SaHpiCtrlStateT) -> (none)
  virtual SaErrorT ambHpiGroupControlStateAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, const SaHpiCtrlStateT* In3);
  // 248: (SaHpiTextBufferT, uint32, SaHpiCtrlStateT) -> (none)
  virtual SaErrorT ambHpiGroupControlStateAssignAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, const SaHpiCtrlStateT* In3);
  // 249: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiGroupControlCancelAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 250: (SaHpiTextBufferT) -> (uint32, uint32, int32)
  virtual SaErrorT ambHpiGroupControlGetProgressAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiInt32T* Out3);
  // 251: (SaHpiTextBufferT, uint32) -> (SaHpiSensorReadingT, uint16)
  virtual SaErrorT ambHpiGroupSensorReadingAggregateGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiSensorReadingT* Out1, SaHpiUint16T* Out2);
  // 252: (none) -> (uint64, uint64)
  virtual SaErrorT ambHpiCurrentPrivilegeMaskGet(SaHpiSessionIdT SessionId, SaHpiUint64T* Out1, SaHpiUint64T* Out2);
  // 253: (none) -> (AmbHpiMeasurementUnitsT)
  virtual SaErrorT ambHpiCurrentMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Out1);
  // 254: (AmbHpiMeasurementUnitsT) -> (none)
  virtual SaErrorT ambHpiCurrentMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* In1);
  // 255: (SaHpiTextBufferT) -> (AmbHpiMeasurementUnitsT)
  virtual SaErrorT ambHpiUserMeasurementUnitsGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, AmbHpiMeasurementUnitsT* Out1);
  // 256: (SaHpiTextBufferT, AmbHpiMeasurementUnitsT) -> (none)
  virtual SaErrorT ambHpiUserMeasurementUnitsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const AmbHpiMeasurementUnitsT* In2);
  // 257: (none) -> (AmbHpiMeasurementUnitsT)
  virtual SaErrorT ambHpiGlobalMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Out1);
  // 258: (AmbHpiMeasurementUnitsT) -> (none)
  virtual SaErrorT ambHpiGlobalMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* In1);
  // 259: (none) -> (AmbHpiWebParametersT)
  virtual SaErrorT ambHpiCurrentWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Out1);
  // 260: (AmbHpiWebParametersT) -> (none)
  virtual SaErrorT ambHpiCurrentWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* In1);
  // 261: (SaHpiTextBufferT) -> (AmbHpiWebParametersT)
  virtual SaErrorT ambHpiUserWebParametersGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, AmbHpiWebParametersT* Out1);
  // 262: (SaHpiTextBufferT, AmbHpiWebParametersT) -> (none)
  virtual SaErrorT ambHpiUserWebParametersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const AmbHpiWebParametersT* In2);
  // 263: (none) -> (AmbHpiWebParametersT)
  virtual SaErrorT ambHpiGlobalWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Out1);
  // 264: (AmbHpiWebParametersT) -> (none)
  virtual SaErrorT ambHpiGlobalWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* In1);
  // 265: (none) -> (uint32)
  virtual SaErrorT ambHpiCurrentLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 266: (uint32) -> (none)
  virtual SaErrorT ambHpiCurrentLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 267: (none) -> (uint32)
  virtual SaErrorT ambHpiCurrentFENNICKFlagsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 268: (uint32) -> (none)
  virtual SaErrorT ambHpiCurrentFENNICKFlagsSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 269: (uint32) -> (uint32, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint8, uint8)
  virtual SaErrorT ambHpiUserInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiTextBufferT* Out4, SaHpiTextBufferT* Out5, SaHpiUint8T* Out6, SaHpiUint8T* Out7);
  // 270: (SaHpiTextBufferT) -> (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint8, uint8, uint32)
  virtual SaErrorT ambHpiUserInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiUint8T* Out4, SaHpiUint8T* Out5, SaHpiUint32T* Out6);
  // 271: (SaHpiTextBufferT, SaHpiTextBufferT, uint8, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint8, SaHpiTextBufferT, SaHpiTextBufferT, uint8) -> (uint32)
  virtual SaErrorT ambHpiUserCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, SaHpiUint8T In3, const SaHpiTextBufferT* In4, const SaHpiTextBufferT* In5, const SaHpiTextBufferT* In6, SaHpiUint8T In7, const SaHpiTextBufferT* In8, const SaHpiTextBufferT* In9, SaHpiUint8T In10, SaHpiUint32T* Out1);
  // 272: (SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiUserDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2);
  // 273: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiUserInfoSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4, SaHpiUint8T In5);
  // 274: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserFullNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 275: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserPhoneNumberSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 276: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserEmailAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 277: (SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiUserEnabledSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2);
  // 278: (SaHpiTextBufferT, SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiUserPasswordChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, SaHpiUint8T In3);
  // 279: (SaHpiTextBufferT) -> (SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiUserRolesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2);
  // 280: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserRolesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3);
  // 281: (SaHpiTextBufferT) -> (uint64, uint64)
  virtual SaErrorT ambHpiUserPrivilegesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint64T* Out1, SaHpiUint64T* Out2);
  // 282: (uint32) -> (uint32, SaHpiTextBufferT, SaHpiTextBufferT, uint64, uint64)
  virtual SaErrorT ambHpiRoleInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiUint64T* Out4, SaHpiUint64T* Out5);
  // 283: (SaHpiTextBufferT) -> (SaHpiTextBufferT, uint64, uint64, uint32)
  virtual SaErrorT ambHpiRoleInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1, SaHpiUint64T* Out2, SaHpiUint64T* Out3, SaHpiUint32T* Out4);
  // 284: (SaHpiTextBufferT, SaHpiTextBufferT, uint64, uint64) -> (uint32)
  virtual SaErrorT ambHpiRoleCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, SaHpiUint64T In3, SaHpiUint64T In4, SaHpiUint32T* Out1);
  // 285: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiRoleDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 286: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiRoleDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 287: (SaHpiTextBufferT, uint64, uint64) -> (none)
  virtual SaErrorT ambHpiRolePrivilegesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint64T In2, SaHpiUint64T In3);
  // 288: (SaHpiTextBufferT, uint64, uint64) -> (none)
  virtual SaErrorT ambHpiRolePrivilegesAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint64T In2, SaHpiUint64T In3);
  // 289: (SaHpiTextBufferT, uint64, uint64) -> (none)
  virtual SaErrorT ambHpiRolePrivilegesRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint64T In2, SaHpiUint64T In3);
  // 290: (SaHpiTextBufferT, uint32, uint8, uint32, SaHpiTextBufferT, uint8, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiLDAPConfigurationEnable(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint8T In3, SaHpiUint32T In4, const SaHpiTextBufferT* In5, SaHpiUint8T In6, const SaHpiTextBufferT* In7, const SaHpiTextBufferT* In8, const SaHpiTextBufferT* In9, const SaHpiTextBufferT* In10, const SaHpiTextBufferT* In11, const SaHpiTextBufferT* In12, const SaHpiTextBufferT* In13);
  // 291: (none) -> (none)
  virtual SaErrorT ambHpiLDAPConfigurationDisable(SaHpiSessionIdT SessionId);
  // 292: (none) -> (uint8, SaHpiTextBufferT, uint32, uint8, uint32, SaHpiTextBufferT, uint8, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiLDAPConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2, SaHpiUint32T* Out3, SaHpiUint8T* Out4, SaHpiUint32T* Out5, SaHpiTextBufferT* Out6, SaHpiUint8T* Out7, SaHpiTextBufferT* Out8, SaHpiTextBufferT* Out9, SaHpiTextBufferT* Out10, SaHpiTextBufferT* Out11, SaHpiTextBufferT* Out12, SaHpiTextBufferT* Out13, SaHpiTextBufferT* Out14);
  // 293: (uint8) -> (uint8)
  virtual SaErrorT ambHpiFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T* Out1);
  // 294: (uint8, uint8) -> (none)
  virtual SaErrorT ambHpiFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T In2);
  // 295: (uint8) -> (uint32)
  virtual SaErrorT ambHpiFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T* Out1);
  // 296: (uint8, uint32) -> (none)
  virtual SaErrorT ambHpiFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2);
  // 297: (uint8, uint32) -> (SaHpiTextBufferT, uint32)
  virtual SaErrorT ambHpiFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2, SaHpiTextBufferT* Out1, SaHpiUint32T* Out2);
  // 298: (uint8, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T In1, const SaHpiTextBufferT* In2, SaHpiUint32T In3);
  // 299: (uint8, uint32, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3, SaHpiUint32T In4);
  // 300: (uint8, uint32, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3, SaHpiUint32T In4);
  // 301: (uint8, uint32) -> (none)
  virtual SaErrorT ambHpiFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2);
  // 302: (none) -> (uint8)
  virtual SaErrorT ambHpiEnforceHTTPSGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 303: (uint8) -> (none)
  virtual SaErrorT ambHpiEnforceHTTPSSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 304: (none) -> (AmbHpiLoginRestrictionsT)
  virtual SaErrorT ambHpiLoginRestrictionsGet(SaHpiSessionIdT SessionId, AmbHpiLoginRestrictionsT* Out1);
  // 305: (AmbHpiLoginRestrictionsT) -> (none)
  virtual SaErrorT ambHpiLoginRestrictionsSet(SaHpiSessionIdT SessionId, const AmbHpiLoginRestrictionsT* In1);
  // 306: (uint8) -> (uint8)
  virtual SaErrorT ambHpiRoleBasedFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T* Out1);
  // 307: (uint8, uint8) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint8T In2);
  // 308: (uint8) -> (uint32)
  virtual SaErrorT ambHpiRoleBasedFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T* Out1);
  // 309: (uint8, uint32) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2);
  // 310: (uint8, uint32) -> (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint32)
  virtual SaErrorT ambHpiRoleBasedFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiUint32T* Out4);
  // 311: (uint8, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4, SaHpiUint32T In5);
  // 312: (uint8, uint32, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4, const SaHpiTextBufferT* In5, SaHpiUint32T In6);
  // 313: (uint8, uint32, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4, const SaHpiTextBufferT* In5, SaHpiUint32T In6);
  // 314: (uint8, uint32) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2);
  // 315: (uint8, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiRoleBasedFirewallUserVerify(SaHpiSessionIdT SessionId, SaHpiUint8T In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3);
  // 316: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetDeviceName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 317: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSetDeviceName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 318: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetDeviceModel(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 319: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetHardwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 320: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetFirmwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 321: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetSerialNumber(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 322: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetUTCOffset(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 323: (uint32) -> (AmbHpiIpduInstrumentsT)
  virtual SaErrorT ambHpiFindOutletInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T In1, AmbHpiIpduInstrumentsT* Out1);
  // 324: (uint32) -> (AmbHpiIpduInstrumentsT, AmbHpiIpduInstrumentsT)
  virtual SaErrorT ambHpiFindBranchInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T In1, AmbHpiIpduInstrumentsT* Out1, AmbHpiIpduInstrumentsT* Out2);
  // 325: (none) -> (AmbHpiIpduInstrumentsT, AmbHpiIpduInstrumentsT)
  virtual SaErrorT ambHpiFindPlugInstruments(SaHpiSessionIdT SessionId, AmbHpiIpduInstrumentsT* Out1, AmbHpiIpduInstrumentsT* Out2);
  // 326: (uint32) -> (AmbHpiIpduInstrumentsT, AmbHpiIpduInstrumentsT, AmbHpiIpduInstrumentsT)
  virtual SaErrorT ambHpiFindPhaseInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T In1, AmbHpiIpduInstrumentsT* Out1, AmbHpiIpduInstrumentsT* Out2, AmbHpiIpduInstrumentsT* Out3);
  // 327: (none) -> (uint32, uint32, uint32, uint32, uint32, uint32)
  virtual SaErrorT ambHpiIpduCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4, SaHpiUint32T* Out5, SaHpiUint32T* Out6);
  // 328: (uint32) -> (uint32)
  virtual SaErrorT ambHpiFindBranchForOutlet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 329: (uint32) -> (uint32, uint32)
  virtual SaErrorT ambHpiFindPlugPhaseForBranch(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiUint32T* Out2);
  // 330: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiOutletUserNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 331: (uint32, SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiOutletUserNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2, SaHpiUint8T In3);
  // 332: (uint32) -> (uint32)
  virtual SaErrorT ambHpiOutletTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 333: (uint32) -> (uint32, AmbHpiOutletStartupEntryT[64])
  virtual SaErrorT ambHpiOutletStartupSequenceGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, AmbHpiOutletStartupEntryT* Out2);
  // 334: (uint32, AmbHpiOutletStartupEntryT[64]) -> (none)
  virtual SaErrorT ambHpiOutletStartupSequenceSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const AmbHpiOutletStartupEntryT* In2);
  // 335: (uint32) -> (uint32)
  virtual SaErrorT ambHpiOutletInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 336: (uint32, uint32) -> (none)
  virtual SaErrorT ambHpiOutletInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 337: (none) -> (uint32)
  virtual SaErrorT ambHpiOutletDefaultInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 338: (uint32) -> (none)
  virtual SaErrorT ambHpiOutletDefaultInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 339: (SaHpiTextBufferT) -> (uint8, uint8, uint32, uint32)
  virtual SaErrorT ambHpiUserSNMPv3AttributesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T* Out1, SaHpiUint8T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4);
  // 340: (SaHpiTextBufferT, uint8, uint8, uint32, uint32, uint8, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserSNMPv3AttributesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2, SaHpiUint8T In3, SaHpiUint32T In4, SaHpiUint32T In5, SaHpiUint8T In6, const SaHpiTextBufferT* In7, const SaHpiTextBufferT* In8);
  // 341: (SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiUserSNMPv3EnableChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2);
  // 342: (SaHpiTextBufferT, uint8, SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserSNMPv3PassphraseChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4);
  // 343: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUserSSHPublicKeySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 344: (uint32) -> (AmbHpiSessionInfoT)
  virtual SaErrorT ambHpiSessionInfoGet(SaHpiUint32T In1, AmbHpiSessionInfoT* Out1);
  // 345: (none) -> (none)
  virtual SaErrorT ambHpiRestart(SaHpiSessionIdT SessionId);
  // 346: (none) -> (none)
  virtual SaErrorT ambHpiReset(SaHpiSessionIdT SessionId);
  // 347: (uint32, uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiInstrumentNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, const SaHpiTextBufferT* In4);
  // 348: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetFirmwareImageVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 349: (uint32, uint32) -> (uint32)
  virtual SaErrorT ambHpiInstrumentCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 350: (uint32) -> (uint32)
  virtual SaErrorT ambHpiTotalInstrumentCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1);
  // 351: (none) -> (uint32)
  virtual SaErrorT ambHpiExternalSensorCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 352: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiHostNameGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 353: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiHostNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 354: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiFQDNGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 355: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiDefaultDomainGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 356: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiDefaultDomainSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 357: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiDomainSearchPathGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 358: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiDomainSearchPathSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 359: (int32) -> (int32)
  virtual SaErrorT ambHpiForcedConfigWriteStart(SaHpiSessionIdT SessionId, SaHpiInt32T In1, SaHpiInt32T* Out1);
  // 360: (int32) -> (uint8)
  virtual SaErrorT ambHpiForcedConfigWriteCompleted(SaHpiSessionIdT SessionId, SaHpiInt32T In1, SaHpiUint8T* Out1);
  // 361: (none) -> (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiDateTimeGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3);
  // 362: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiDateTimeSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 363: (none) -> (uint32)
  virtual SaErrorT ambHpiTransientAlarmSeverityGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 364: (uint32) -> (none)
  virtual SaErrorT ambHpiTransientAlarmSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 365: (none) -> (uint32)
  virtual SaErrorT ambHpiExternalSensorZCoordGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 366: (uint32) -> (none)
  virtual SaErrorT ambHpiExternalSensorZCoordSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 367: (SaHpiTextBufferT) -> (uint8)
  virtual SaErrorT ambHpiIsUserLocked(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T* Out1);
  // 368: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUnlockUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 369: (SaHpiTextBufferT, SaHpiSensorThresholdsT) -> (none)
  virtual SaErrorT ambHpiGroupSensorThresholdsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiSensorThresholdsT* In2);
  // 370: (none) -> (uint32, uint32, uint32, uint32)
  virtual SaErrorT ambHpiIpduNominalVoltageFrequencyGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4);
  // 371: (uint32, uint32) -> (none)
  virtual SaErrorT ambHpiIpduNominalVoltageFrequencySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2);
  // 372: (SaHpiTextBufferT) -> (int32, uint8)
  virtual SaErrorT ambHpiUserPasswordExpirationGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiInt32T* Out1, SaHpiUint8T* Out2);
  // 373: (none) -> (none)
  virtual SaErrorT ambHpiReboot(SaHpiSessionIdT SessionId);
  // 374: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv4DHCPRejectedServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 375: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiIPv4DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 376: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiIPv6DHCPRejectedServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 377: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiIPv6DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 382: (none) -> (none)
  virtual SaErrorT ambHpiMQTTGetJobs(SaHpiSessionIdT SessionId);
  // 383: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiMQTTDescribeJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 384: (none) -> (none)
  virtual SaErrorT ambHpiMQTTStartNewJob(SaHpiSessionIdT SessionId);
  // 385: (SaHpiTextBufferT, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiMQTTFinishJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3);
  // 386: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT) -> (uint8, SaHpiTextBufferT)
  virtual SaErrorT ambHpiPopulateAwsConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2);
  // 387: (uint32, uint32, uint8, uint8) -> (none)
  virtual SaErrorT ambHpiUpgradeReportProgress(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T In3, SaHpiUint8T In4);
  // 388: (none) -> (uint8)
  virtual SaErrorT ambHpiWlanEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 389: (uint8) -> (none)
  virtual SaErrorT ambHpiWlanEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 390: (none) -> (none)
  virtual SaErrorT ambHpiWlanScanRequest(SaHpiSessionIdT SessionId);
  // 391: (uint32) -> (SaHpiTextBufferT, SaHpiTextBufferT, uint32, int32)
  virtual SaErrorT ambHpiWlanScanResultGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2, SaHpiUint32T* Out3, SaHpiInt32T* Out4);
  // 392: (none) -> (uint8, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiWlanCurrentGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3);
  // 393: (uint32) -> (SaHpiTextBufferT, uint32)
  virtual SaErrorT ambHpiWlanStoredNetworkGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiUint32T* Out2);
  // 394: (SaHpiTextBufferT) -> (uint32)
  virtual SaErrorT ambHpiWlanStoredInfoGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1);
  // 395: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiWlanSsidAddConnect(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 396: (SaHpiTextBufferT, uint8) -> (none)
  virtual SaErrorT ambHpiWlanSsidEnableSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T In2);
  // 397: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiWlanSsidRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 398: (SaHpiTextBufferT) -> (uint32)
  virtual SaErrorT ambHpiAdapterIndexGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1);
  // 399: (SaHpiTextBufferT) -> (uint32)
  virtual SaErrorT ambHpiUserSSHPublicKeyCountGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1);
  // 400: (SaHpiTextBufferT, uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiUserSSHPublicKeySourceGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiTextBufferT* Out1);
  // 401: (uint32) -> (uint8, uint8)
  virtual SaErrorT ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1, SaHpiUint8T* Out2);
  // 402: (uint32, uint8) -> (none)
  virtual SaErrorT ambHpiIPv6AutoDHCPSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2);
  // 403: (uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiGenerateUserEvent(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3);
  // 404: (SaHpiTextBufferT, SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiPeriodicExpressionCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, SaHpiUint32T In3);
  // 405: (uint32) -> (uint32, SaHpiTextBufferT, SaHpiTextBufferT, uint32)
  virtual SaErrorT ambHpiPeriodicExpressionGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiUint32T* Out4);
  // 406: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiDiscoverAt(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 407: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiInstallSSLCertificate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 408: (uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambModbusSerialAttributesSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2);
  // 409: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambModbusSerialAttributesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 410: (uint32, uint8) -> (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiSensorStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2, SaHpiTextBufferT* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3);
  // 411: (uint32, uint32, uint32, uint8, uint16, AmbHpiSensorStateSeveritiesT) -> (none)
  virtual SaErrorT ambHpiSensorTypeSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint8T In4, SaHpiUint16T In5, const AmbHpiSensorStateSeveritiesT* In6);
  // 412: (uint32) -> (SaHpiTextBufferT, uint32, SaHpiTextBufferT, SaHpiTextBufferT, AmbHpiSensorStateSeveritiesT, uint32)
  virtual SaErrorT ambHpiSensorUserTypeInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiUint32T* Out2, SaHpiTextBufferT* Out3, SaHpiTextBufferT* Out4, AmbHpiSensorStateSeveritiesT* Out5, SaHpiUint32T* Out6);
  // 413: (SaHpiTextBufferT) -> (uint32, SaHpiTextBufferT, SaHpiTextBufferT, AmbHpiSensorStateSeveritiesT)
  virtual SaErrorT ambHpiSensorUserTypeInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, AmbHpiSensorStateSeveritiesT* Out4);
  // 414: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint16, AmbHpiSensorStateSeveritiesT) -> (uint32)
  virtual SaErrorT ambHpiSensorUserTypeAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, SaHpiUint16T In4, const AmbHpiSensorStateSeveritiesT* In5, SaHpiUint32T* Out1);
  // 415: (uint32) -> (none)
  virtual SaErrorT ambHpiSensorUserTypeDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 416: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSensorUserTypeDeleteByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 417: (uint32, SaHpiTextBufferT, SaHpiTextBufferT, uint16, AmbHpiSensorStateSeveritiesT) -> (none)
  virtual SaErrorT ambHpiSensorUserTypeUpdate(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, SaHpiUint16T In4, const AmbHpiSensorStateSeveritiesT* In5);
  // 418: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, uint16, AmbHpiSensorStateSeveritiesT) -> (none)
  virtual SaErrorT ambHpiSensorUserTypeUpdateByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, SaHpiUint16T In4, const AmbHpiSensorStateSeveritiesT* In5);
  // 419: (uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiSensorTypeSetByName(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3);
  // 422: (uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT saHpiRdrListGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, const SaHpiTextBufferT* In3);
  // 423: (none) -> (uint32)
  virtual SaErrorT ambHpiCurrentUserLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 424: (uint32) -> (none)
  virtual SaErrorT ambHpiCurrentUserLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 425: (SaHpiTextBufferT) -> (uint32)
  virtual SaErrorT ambHpiUserLanguageGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1);
  // 426: (SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiUserLanguageSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2);
  // 427: (uint32, uint32, uint8, uint16) -> (SaHpiSensorReadingT, uint16, SaHpiSensorThresholdsT, AmbHpiSensorStateSeveritiesT)
  virtual SaErrorT ambHpiSensorReadingThresholdsSeverityGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint8T In3, SaHpiUint16T In4, SaHpiSensorReadingT* Out1, SaHpiUint16T* Out2, SaHpiSensorThresholdsT* Out3, AmbHpiSensorStateSeveritiesT* Out4);
  // 428: (none) -> (uint8, SaHpiTextBufferT, int32)
  virtual SaErrorT ambHpiAwsIsConnected(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2, SaHpiInt32T* Out3);
  // 429: (none) -> (uint8, uint32)
  virtual SaErrorT ambHpiBACnetEnableAndDeviceIdGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint32T* Out2);
  // 430: (uint8, uint32) -> (none)
  virtual SaErrorT ambHpiBACnetEnableAndDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2);
  // 431: (uint32, uint32, uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiInstrumentNameSetDefault(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiTextBufferT* Out1);
  // 432: (uint32, uint32) -> (uint32, SaHpiTextBufferT, SaHpiTextBufferT)
  virtual SaErrorT ambHpiControlDiscreteStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3);
  // 433: (uint32) -> (uint32, uint32, SaHpiTextBufferT)
  virtual SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiTextBufferT* Out3);
  // 434: (uint32) -> (none)
  virtual SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 435: (uint32) -> (SaHpiTextBufferT, uint8)
  virtual SaErrorT ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1, SaHpiUint8T* Out2);
  // 436: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetManufacturer(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 437: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiNamedActionListCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 438: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiNamedActionListRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 439: (uint32) -> (uint32, SaHpiTextBufferT)
  virtual SaErrorT ambHpiNamedActionListGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2);
  // 440: (SaHpiTextBufferT) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiEventActionListNameGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1);
  // 441: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiEventActionListSetNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 442: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiEventActionListSetAnonymous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 443: (SaHpiTextBufferT, uint32, uint32, SaHpiTextBufferT) -> (uint32)
  virtual SaErrorT ambHpiNamedActionListActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, const SaHpiTextBufferT* In4, SaHpiUint32T* Out1);
  // 444: (SaHpiTextBufferT, uint32) -> (uint32, uint32, uint32, SaHpiTextBufferT)
  virtual SaErrorT ambHpiNamedActionListActionGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiTextBufferT* Out4);
  // 445: (SaHpiTextBufferT, uint32) -> (none)
  virtual SaErrorT ambHpiNamedActionListActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2);
  // 446: (SaHpiTextBufferT, uint32, uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiNamedActionListActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4, const SaHpiTextBufferT* In5);
  // 447: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetProductName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 448: (uint32) -> (SaHpiEventLogInfoT, uint32)
  virtual SaErrorT ambHpiEventLogInfoGetExtended(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiEventLogInfoT* Out1, SaHpiUint32T* Out2);
  // 449: (SaHpiTextBufferT, uint32, uint32) -> (uint8)
  virtual SaErrorT ambHpiVerifyExpressionForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint8T* Out1);
  // 450: (SaHpiTextBufferT, uint32, uint32) -> (uint8)
  virtual SaErrorT ambHpiVerifyFilterForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint8T* Out1);
  // 451: (uint32) -> (none)
  virtual SaErrorT ambHpiResourceRemove(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 452: (SaHpiTextBufferT, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiEventActionListConvertToNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2);
  // 453: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiAssetTagGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 454: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiAssetTagSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 455: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 456: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiLocationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 457: (none) -> (uint8, uint16)
  virtual SaErrorT ambHpiRedFishEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint16T* Out2);
  // 458: (uint8, uint16) -> (none)
  virtual SaErrorT ambHpiRedFishEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint16T In2);
  // 459: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT) -> (uint8, SaHpiTextBufferT)
  virtual SaErrorT ambHpiPopulateAzureConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2);
  // 460: (none) -> (uint8, SaHpiTextBufferT, SaHpiTextBufferT, int32)
  virtual SaErrorT ambHpiIotIsConnected(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3, SaHpiInt32T* Out4);
  // 461: (none) -> (uint8)
  virtual SaErrorT ambHpiIotUseWebSocketsGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1);
  // 462: (uint8) -> (none)
  virtual SaErrorT ambHpiIotUseWebSocketsSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1);
  // 463: (SaHpiTextBufferT) -> (uint8)
  virtual SaErrorT ambHpiIsOutletGroup(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint8T* Out1);
  // 464: (SaHpiTextBufferT, uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiGroupSensorInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4);
  // 465: (SaHpiTextBufferT, uint32, uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiGroupControlInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4, SaHpiUint32T In5);
  // 466: (none) -> (uint32)
  virtual SaErrorT ambHpiW1PollIntervalGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 467: (uint32) -> (none)
  virtual SaErrorT ambHpiW1PollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 468: (uint32, uint32) -> (uint32[16])
  virtual SaErrorT ambHpiSensorAssertionDelayGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 469: (uint32, uint32, uint16, uint32[16]) -> (none)
  virtual SaErrorT ambHpiSensorAssertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T In3, const SaHpiUint32T* In4);
  // 470: (none) -> (uint8, uint32)
  virtual SaErrorT ambHpiLuaConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Out1, SaHpiUint32T* Out2);
  // 471: (uint8, uint32) -> (none)
  virtual SaErrorT ambHpiLuaConfigurationSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1, SaHpiUint32T In2);
  // 472: (SaHpiTextBufferT, uint32) -> (uint32, SaHpiTextBufferT)
  virtual SaErrorT ambHpiSupportedDriverListGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiTextBufferT* Out2);
  // 473: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiUnconfigureIot(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 474: (SaHpiTextBufferT) -> (SaHpiTextBufferT, uint8)
  virtual SaErrorT ambHpiLuaVerifyScript(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1, SaHpiUint8T* Out2);
  // 475: (uint32, uint32, uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiInstrumentDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, const SaHpiTextBufferT* In4);
  // 476: (uint32, uint32, uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiInstrumentDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiTextBufferT* Out1);
  // 477: (uint32, SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiResourceDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, const SaHpiTextBufferT* In2);
  // 478: (uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiResourceDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiTextBufferT* Out1);
  // 479: (SaHpiTextBufferT) -> (none)
  virtual SaErrorT ambHpiDeviceDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1);
  // 480: (none) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiDeviceDescriptionGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Out1);
  // 481: (uint32) -> (none)
  virtual SaErrorT ambHpiBACnetDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1);
  // 482: (uint32, uint32, uint32, uint32) -> (none)
  virtual SaErrorT ambHpiBACnetMaxCountsSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4);
  // 483: (none) -> (uint32, uint32, uint32, uint32)
  virtual SaErrorT ambHpiBACnetMaxCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4);
  // 484: (SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT, SaHpiTextBufferT) -> (uint8, SaHpiTextBufferT)
  virtual SaErrorT ambHpiPopulateGreengrassConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, const SaHpiTextBufferT* In2, const SaHpiTextBufferT* In3, const SaHpiTextBufferT* In4, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2);
  // 485: (uint32, uint32) -> (uint32[16])
  virtual SaErrorT ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1);
  // 486: (uint32, uint32, uint16, uint32[16]) -> (none)
  virtual SaErrorT ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T In3, const SaHpiUint32T* In4);
  // 487: (uint32, uint32, uint32) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiGetResourceInventoryField(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiTextBufferT* Out1);
  // 488: (uint32, uint32) -> (float64)
  virtual SaErrorT ambHpiSensorOffsetGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiFloat64T* Out1);
  // 489: (uint32, uint32, float64) -> (none)
  virtual SaErrorT ambHpiSensorOffsetSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiFloat64T In3);
  // 490: (uint32, uint32, uint32) -> (uint32)
  virtual SaErrorT saHpiInstrumentUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T* Out1);
  // 491: (none) -> (uint32)
  virtual SaErrorT ambHpiConfigUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Out1);
  // 492: (uint32, uint32) -> (uint32, float64)
  virtual SaErrorT ambHpiControlAnalogFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T* Out1, SaHpiFloat64T* Out2);
  // 493: (uint32, uint32, uint32, float64) -> (none)
  virtual SaErrorT ambHpiControlAnalogFloatSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint32T In3, SaHpiFloat64T In4);
  // 494: (uint32, uint32) -> (float64, float64, float64)
  virtual SaErrorT ambHpiControlAnalogRangeFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiFloat64T* Out1, SaHpiFloat64T* Out2, SaHpiFloat64T* Out3);
  // 495: (uint32, uint32, uint16) -> (SaHpiTextBufferT)
  virtual SaErrorT ambHpiAlarmGetName(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T In3, SaHpiTextBufferT* Out1);

  // ---- sensors, RDRs, inventory and controls (hpi_global_sensors.cpp,
  // hpi_global_inventory.cpp, hpi_global_controls.cpp) ----
  // Resource 0's calls go to the managed-sensor registry (m_ManagedSensors;
  // not attached: they answer -1011).
  // The RDR as its owner gives it (a device resource's entity path gets the
  // resource's root path appended); no unit conversion, no privilege.
  SaErrorT saHpiRdrGetByInstrumentIdInternal(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId,
                                             SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId, SaHpiRdrT* Rdr);
  // Routed reads in the device's units, without privilege.
  SaErrorT saHpiSensorReadingGetInternal(SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                         SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState);
  SaErrorT saHpiSensorThresholdsGetInternal(SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum,
                                            SaHpiSensorThresholdsT* Thresholds);
  // The text of the first field of a type in the first area of a type of the
  // controller's own inventory: the power unit's (4000), else resource 0's.
  SaErrorT GetInventoryField(SaHpiSessionIdT SessionId, SaHpiIdrAreaTypeT AreaType, SaHpiIdrFieldTypeT FieldType,
                             SaHpiTextBufferT* Text) override;
  // Number of the resource's RDRs of a type, as counted when it entered the map.
  SaErrorT CountInstrumentsOfType(SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType, SaHpiUint32T* Count);
  // Resource 0 is in the RPT (a sensor list is attached).
  bool HasResource0();
  // The RDRs of a type of every device resource, as counted when each entered the map.
  SaHpiUint32T DeviceInstrumentCount(SaHpiRdrTypeT RdrType);
  // Control get and set with their privilege rules (and, for a set, the user
  // event); states in the device's units. `State` may be null in auto mode.
  SaErrorT saHpiControlGetInternal(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                   SaHpiCtrlModeT* Mode, SaHpiCtrlStateT* State);
  SaErrorT saHpiControlSetInternal(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                   SaHpiCtrlModeT Mode, const SaHpiCtrlStateT* State);
  SaErrorT saHpiControlGetAnalogFloat(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                      SaHpiUint32T* Mode, SaHpiFloat64T* Value);

  // ---- cloud requests (hpi_global_cloud_requests.cpp) ----
  // The cloud connection (null while there is none: every cloud publisher
  // then answers -1002). Set after the dispatcher's Init succeeded.
  void SetMQTTDispatcher(cAmbMQTTDispatcher* Dispatcher) { m_MQTTDispatcher.store(Dispatcher); }
  cAmbMQTTDispatcher* GetMQTTDispatcher() const { return m_MQTTDispatcher.load(); }
  // Request handlers, called as session 0 with the request's topic (as
  // received; on Azure as mapped) and payload. Each reads the instrument's
  // address from the last levels of the topic (.../control/R/N/get), answers
  // -1009 for another layout, a level that is not a number or a payload of
  // the wrong form, and publishes its answer on the matching response topic.
  virtual SaErrorT MQTTGetControl(const std::string& Topic, const std::string& Payload);
  // Publishes nothing itself: the set publishes the new value.
  virtual SaErrorT MQTTSetControl(const std::string& Topic, const std::string& Payload);
  virtual SaErrorT MQTTGetSensorReading(const std::string& Topic);
  virtual SaErrorT MQTTGetSensorThresholds(const std::string& Topic, const std::string& Payload);
  // Sets only the thresholds the payload names and publishes those.
  virtual SaErrorT MQTTSetSensorThresholds(const std::string& Topic, const std::string& Payload);
  // Publishers: 0, -1002 without a cloud connection, -1004 when the
  // document was not sent.
  SaErrorT MQTTReadControlValue(SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum);
  SaErrorT MQTTPublishControlValue(SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiCtrlModeT Mode,
                                   const SaHpiCtrlStateT& State);
  // -1011 (nothing published) for a sensor that does not exist; another
  // read error travels in the document.
  SaErrorT MQTTReadSensorReading(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum) override;
  // -1022 once the controller stops.
  SaErrorT MQTTPublishSensorReading(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                    const SaHpiSensorReadingT& Reading, SaHpiEventStateT EventState,
                                    SaErrorT ReadResult) override;
  SaErrorT MQTTPublishSensorThresholds(SaHpiUint32T ResourceId, SaHpiUint32T SensorNum,
                                       const SaHpiSensorThresholdsT& Thresholds);
  // The cloud's sensor subscriptions (null while there is no cloud
  // connection: subscribe and unsubscribe requests then answer -1011).
  // Registered after the dispatcher's Init succeeded; the polling hands it
  // every reading while it is.
  void SetMQTTSensorTable(cAmbMQTTSensorTable* Table) { m_MQTTSensorTable.store(Table); }
  cAmbMQTTSensorTable* GetMQTTSensorTable() const { return m_MQTTSensorTable.load(); }
  // The cloud jobs (null while there is no cloud connection: the routing
  // then ignores job messages).
  void SetAwsJob(cAmbAwsJob* Job) { m_AwsJob.store(Job); }
  cAmbAwsJob* GetAwsJob() const override { return m_AwsJob.load(); }
  // Subscriptions (hpi_global_cloud_subscriptions.cpp): sensor/subscribe,
  // sensor/R/subscribe, sensor/R/N/subscribe with {"Interval": seconds}
  // (at least 10), and the same layouts with unsubscribe. Nothing is
  // published for them.
  virtual SaErrorT MQTTUnsubscribe(const std::string& Topic, const std::string& Payload);
  virtual SaErrorT MQTTSubscribe(const std::string& Topic, const std::string& Payload);
  virtual SaErrorT MQTTPublishSensorSubscriptionList();
  // Lists and bulk reads (hpi_global_cloud_lists.cpp): sensor/R/list, control/R/list,
  // sensor/R/bulkread and control/R/bulkread with a list of numbers.
  virtual SaErrorT MQTTListSensors(const std::string& Topic, const std::string& Payload);
  virtual SaErrorT MQTTBulkReadSensors(const std::string& Topic, const std::string& Payload);
  virtual SaErrorT MQTTListControls(const std::string& Topic, const std::string& Payload);
  virtual SaErrorT MQTTBulkReadControls(const std::string& Topic, const std::string& Payload);
  // `WithValues`: each instrument's value document goes out before the list.
  SaErrorT MQTTPublishSensorList(SaHpiUint32T ResourceId, bool WithValues) override;
  SaErrorT MQTTPublishControlList(SaHpiUint32T ResourceId, bool WithValues) override;
  SaErrorT MQTTPublishBulkSensorReadings(SaHpiUint32T ResourceId, const std::vector<SaHpiUint32T>& Numbers);
  SaErrorT MQTTPublishBulkControlValues(SaHpiUint32T ResourceId, const std::vector<SaHpiUint32T>& Numbers);
  // The reading in the caller's units with its event state and, for a
  // non-zero event state, the names of the asserted states (comma-separated,
  // split over the two texts at 255 bytes) and their most severe severity
  // (255: none configured).
  SaErrorT ambHpiSensorReadingStatesSeverityGetInternal(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                        SaHpiUint32T SensorNum, SaHpiSensorReadingT* Reading,
                                                        SaHpiEventStateT* EventState, SaHpiTextBufferT* States,
                                                        SaHpiTextBufferT* States2, SaHpiSeverityT* Severity);
  // Resources and documents (hpi_global_cloud_information.cpp): resource/list, the
  // general and IPDU information and the job information.
  virtual SaErrorT MQTTListResources(const std::string& Topic, const std::string& Payload);
  // `WithLists`: every resource's sensor and control list (`WithValues`:
  // with their values) go out before the resource list.
  SaErrorT MQTTPublishResourceList(bool WithLists, bool WithValues) override;
  virtual SaErrorT MQTTPublishGeneralInformation();
  virtual SaErrorT MQTTPublishIPDUInformation();
  // -1002 while no job service is registered.
  virtual SaErrorT MQTTPublishJobInformation();
  // Cloud provisioning (hpi_global_cloud_provisioning.cpp). A configuration directory a
  // caller names: absolute, resolving to the controller's configuration
  // directory or "/etc/config" under the platform root (`Path`: resolved).
  static bool CloudConfigDirectory(const std::string& Typed, std::string* Path);
  enum class CloudProvider { kAws, kAzure, kGreengrass };
  // Asks the certificate service at `ServiceUrl` and writes the files into
  // `Directory` (resolved): 0, or an HPI error with `Error` set for the
  // failures a caller is told about.
  SaErrorT PopulateCloudConfigurationFilesInternal(const std::string& ServiceUrl, const std::string& RootCaUrl,
                                                   const std::string& Directory, const std::string& Serial,
                                                   const std::string& Mac, bool Greengrass, const std::string& Core,
                                                   std::string* Error);
  SaErrorT PopulateCloudConfigs(const char* Name, CloudProvider Provider, SaHpiSessionIdT SessionId,
                                const SaHpiTextBufferT* DirectoryText, const SaHpiTextBufferT* SerialText,
                                const SaHpiTextBufferT* MacText, const SaHpiTextBufferT* CoreText,
                                SaHpiUint8T* Success, SaHpiTextBufferT* ErrorText);
  // The device shadow's accepted updates: switches the outlets named in the
  // desired state (hpi_global_cloud_shadow_desired.cpp). 0, the error of the last
  // outlet that failed, or -1009 for a payload of another form.
  virtual SaErrorT MQTTProcessShadowUpdateAccepted(const std::string& Topic, const std::string& Payload);
  // The device shadow, handed over with the dispatcher (null without one).
  void SetAwsShadow(cAmbAwsShadow* Shadow) { m_AwsShadow.store(Shadow); }
  cAmbAwsShadow* GetAwsShadow() const { return m_AwsShadow.load(); }

 protected:
  struct LowInterfaceRecord {
    SaHpiSessionIdT LowSession = 0;
    uint32_t SubsystemNumber = 0;
    SaHpiEntityPathT RootPath{};
  };
  struct ResourceRecord {
    cAmbLowInterface* Interface = nullptr;
    LowInterfaceRecord Low;
    SaHpiRptEntryT RptEntry{};  // local ResourceId, merged path
  };
  // A subscribed session's queue. One event is kept once for every queue
  // that holds it; a full queue drops its oldest event for the new one, so
  // that all queues together hold no more than the last Limit events,
  // however many sessions never read theirs.
  struct EventQueue {
    std::deque<std::shared_ptr<const AmbHpiEventRecord>> Events;
    uint32_t Limit = kEventQueueLimit;
    bool Overflow = false;
  };

  // The object lock (recursive: an open closes dead sessions under it).
  std::recursive_mutex m_Mutex;
  cAmbHpiSessionTable m_Sessions;
  cAmbCallerRate m_CallerRate;
  // Callers refused by the session check, the session table, a close of
  // another process's session and the rate.
  cAmbRefusalLog m_SessionRefusals;
  cAmbRefusalLog m_OpenRefusals;
  cAmbRefusalLog m_CloseRefusals;
  cAmbRefusalLog m_RateRefusals;

  // Services (never owned).
  cAmbHpiEventPoster* m_LocalEventService = nullptr;
  cAmbHpiSensorListLink* m_SensorList = nullptr;
  cAmbUserRoleList* m_UserRoleList = nullptr;
  cAmbSensorList* m_ManagedSensors = nullptr;
  cAmbSensorLog* m_SensorLog = nullptr;
  cAmbSensorUserTypeList* m_SensorUserTypes = nullptr;
  cAmbGroupList* m_GroupList = nullptr;
  std::atomic<cAmbMQTTDispatcher*> m_MQTTDispatcher{nullptr};
  std::atomic<cAmbMQTTSensorTable*> m_MQTTSensorTable{nullptr};
  std::atomic<cAmbAwsShadow*> m_AwsShadow{nullptr};
  std::atomic<cAmbAwsJob*> m_AwsJob{nullptr};

  // Resource map.
  std::map<cAmbLowInterface*, LowInterfaceRecord> m_LowInterfaces;
  std::vector<cAmbLowInterface*> m_LowInterfaceOrder;  // registration order
  std::map<SaHpiResourceIdT, ResourceRecord> m_Resources;
  // (low interface, local resource id) -> global id, for the polling
  // threads: they hold their subsystem's lock, which m_Mutex's holders take
  // (discovery), so they read this copy under its own lock, which is held
  // around nothing else.
  std::map<std::pair<cAmbLowInterface*, SaHpiResourceIdT>, SaHpiResourceIdT> m_PolledIds;
  std::mutex m_PolledIdsMutex;
  void NotePolledId(cAmbLowInterface* Interface, SaHpiResourceIdT LocalId, SaHpiResourceIdT GlobalId, bool add);
  // The instrument counts of every device resource by RDR type, taken when
  // the resource enters the map or is updated: a count answers from here,
  // never through the subsystem, whose lock a probe holds while it waits on
  // its bus. Under its own lock, which is held around nothing else.
  using InstrumentCounts = std::array<SaHpiUint32T, SAHPI_FUMI_RDR + 1>;
  std::map<SaHpiResourceIdT, InstrumentCounts> m_InstrumentCounts;
  std::mutex m_InstrumentCountsMutex;
  static InstrumentCounts CountLowInstruments(cAmbLowInterface* Interface, SaHpiSessionIdT LowSession,
                                              SaHpiResourceIdT LocalId);
  void NoteInstrumentCounts(SaHpiResourceIdT GlobalId, const InstrumentCounts* Counts);
  uint32_t m_RegisteredInterfaces = 0;
  uint32_t m_RelocationCounter = 0;
  uint32_t m_RptUpdateCount = 0;
  SaHpiTimeT m_RptUpdateTimestamp = 0;
  bool m_UpgradeInProgress = false;

  // Event queues of subscribed sessions and their wake-up.
  std::map<SaHpiSessionIdT, EventQueue> m_EventQueues;
  condition_variable_with_handler m_EventCondition;

 private:
  SaErrorT CloseSessionLocked(SaHpiSessionIdT SessionId, const AmbPeerCredentials* Closer);
  // Lock held: a global id for a new resource of subsystem `number`.
  SaHpiResourceIdT AllocateGlobalId(SaHpiResourceIdT localId, uint32_t number);
  // Lock held: the configured name and severity of `id` into `rpt`.
  static void ApplyResourceConfig(SaHpiResourceIdT id, SaHpiRptEntryT* rpt);
  void RaiseRptUpdateCount();
  SaErrorT PostEventRecord(const AmbHpiEventRecord& record);
  void PostResourceUpdatedEvent(SaHpiResourceIdT id);
  SaErrorT LowInterfaceOf(SaHpiResourceIdT id, ResourceRecord* out);

  // ---- event log and alarm table (hpi_global_eventlog.cpp) ----
 public:
  // The domain event log and the alarm table; without them their calls
  // answer -1002.
  void SetEventLog(cAmbEventLog* log) { m_EventLog = log; }
  void SetAlarmTable(cAmbAlarmTable* table) { m_AlarmTable = table; }

 private:
  template <class Domain, class Low>
  SaErrorT EventLogCall(SaHpiResourceIdT ResourceId, Domain domain, Low low);
  template <class One, class BySeverity>
  SaErrorT AlarmUserChange(SaHpiSessionIdT SessionId, SaHpiUint32T AlarmId, SaHpiUint32T Severity, uint32_t Code,
                           const char* OneText, const char* SeverityText, bool unacknowledgedOnly, One one,
                           BySeverity bySeverity);

  cAmbEventLog* m_EventLog = nullptr;
  cAmbAlarmTable* m_AlarmTable = nullptr;

  // ---- rules and server reachability (hpi_global_rules.cpp,
  // hpi_global_reachability.cpp) ----
 public:
  // Without a rule list the rule calls answer -1022; without a reachability
  // table the reachability calls answer -1002.
  void SetRuleList(cAmbRuleList* rules) { m_RuleList = rules; }
  void SetReachabilityTable(cAmbServerReachabilityTable* table) { m_Reachability = table; }

 private:
  SaErrorT CreateRule(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const SaHpiTextBufferT* Expression,
                      SaHpiUint32T Period, bool Periodic);
  SaErrorT RuleGetNext(SaHpiUint32T Entry, bool Periodic, SaHpiUint32T* NextEntry, SaHpiTextBufferT* Name,
                       SaHpiTextBufferT* Expression, SaHpiUint32T* Period);
  SaErrorT ActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, bool Named, SaHpiUint32T Disposition,
                     SaHpiUint32T Type, const SaHpiTextBufferT* Parameters, SaHpiUint32T* Number);
  SaErrorT ActionGet(const SaHpiTextBufferT* Name, bool Named, SaHpiUint32T Number, SaHpiUint32T* Next,
                     SaHpiUint32T* Disposition, SaHpiUint32T* Type, SaHpiTextBufferT* Parameters);
  SaErrorT ActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, bool Named, SaHpiUint32T Number);
  SaErrorT ActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, bool Named, SaHpiUint32T Number,
                     SaHpiUint32T Disposition, SaHpiUint32T Type, const SaHpiTextBufferT* Parameters);
  SaErrorT VerifyForSensor(SaHpiSessionIdT SessionId, cHpdlExpression& Expression, SaHpiResourceIdT ResourceId,
                           SaHpiSensorNumT SensorNum, SaHpiUint8T* Valid);

  cAmbRuleList* m_RuleList = nullptr;
  cAmbServerReachabilityTable* m_Reachability = nullptr;

  // ---- wireless LAN (hpi_global_wlan.cpp) ----
 public:
  // Without it the wireless calls answer -1022.
  void SetWlanConfig(cAmbWlanConfig* wlan) { m_Wlan = wlan; }

 private:
  // The wireless LAN when present and (`enabled`) up; else -1022.
  SaErrorT WlanFor(bool enabled, cAmbWlanConfig** wlan);

  cAmbWlanConfig* m_Wlan = nullptr;
};
