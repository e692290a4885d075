// Group calls: user-defined groups of sensors and controls (the group list
// attached with SetGroupList). The API services object is also the groups'
// way to the controls and sensors (cAmbGroupServices): the group calls the
// services' own control and sensor methods with the caller's session.
#include <cstring>
#include <vector>

#include "common/eal_log.h"
#include "common/reading_value.h"
#include "controller/api/hpi_global.h"

namespace {

// Covers reading members, assigning controls and using the sensors of a group; creating, deleting
// and changing groups needs the other bit.
constexpr uint64_t kPrivUseGroups = 0x2000000;     // use_grp
constexpr uint64_t kPrivChangeGroups = 0x4000000;  // ch_grp
// Returned as the next index after the last entry, and refused by ambHpiGroupGet as an index to
// read.
constexpr uint32_t kEndOfList = 0xFFFFFFFFu;

// Outlet-module resources of the inlet/outlet subsystem.
constexpr SaHpiResourceIdT kFirstOutletResource = 4002;
// Both ends belong to the range, which makes eight resource ids.
constexpr SaHpiResourceIdT kLastOutletResource = 4009;

// The null test comes first, so the data type is read from a real buffer.
bool IsGroupName(const SaHpiTextBufferT* name) { return name != nullptr && name->DataType == SAHPI_TL_TYPE_TEXT; }

}  // namespace

// The member is read once into a local, so the tested pointer is also the one used. Null means
// either no group list or no such group; a caller that must tell them apart needs LookupGroup.
std::shared_ptr<cAmbGroup> cAmbHpiGlobal::FindGroupByName(const std::string& Name) {
  cAmbGroupList* list = m_GroupList;
  if (list == nullptr) return nullptr;
  return list->FindByName(Name);
}

namespace {

// The group a call names: -1009 for a missing or non-text name, -1022
// without a group list, -1011 for an unknown name.
SaErrorT LookupGroup(cAmbGroupList* list, const SaHpiTextBufferT* name, std::shared_ptr<cAmbGroup>* group) {
  // The order of the tests fixes the error: a bad name is reported even when there is no group
  // list.
  if (!IsGroupName(name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (list == nullptr) return SA_ERR_HPI_INVALID_STATE;
  *group = list->FindByName(cAmbHpiGlobal::TextOf(*name));
  // On success the shared pointer is not null, so callers use it without another test; holding it
  // keeps the group alive for the rest of their call.
  return *group ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

// A member change of the named group by a caller that may (`allowed`) change
// groups: `change` gives the call's result; the group list is saved when
// the change took.
template <typename Change>
SaErrorT ChangeMembers(bool allowed, cAmbGroupList* list, const SaHpiTextBufferT* name, Change change) {
  // The privilege is evaluated by the caller and tested first, so a session without it learns
  // nothing about whether the group exists.
  if (!allowed) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  SaErrorT err = LookupGroup(list, name, &group);
  // `change` runs only on a group that was found, and its error goes back unchanged.
  if (err == SA_OK) err = change(*group);
  // SA_OK here implies that LookupGroup has already seen a list that isn't null. A refused change,
  // such as a duplicate, causes no save.
  if (err == SA_OK) list->SaveToConfig();
  return err;
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiGroupCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name) {
  if (!IsGroupName(Name)) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbGroupList* list = m_GroupList;
  if (list == nullptr) return SA_ERR_HPI_INVALID_STATE;
  if (!HasPrivilege(SessionId, kPrivChangeGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Comes after the privilege check and before the list is touched, so a text refused here leaves
  // the list as it was.
  if (!StorableText(Name)) return SA_ERR_HPI_INVALID_PARAMS;
  std::shared_ptr<cAmbGroup> group = list->Create(TextOf(*Name));
  // The save runs whether or not a group was created; SA_OK needs both a group and a successful
  // save.
  const bool saved = list->SaveToConfig();
  return !group ? SA_ERR_HPI_INTERNAL_ERROR : saved ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name) {
  if (!IsGroupName(Name)) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbGroupList* list = m_GroupList;
  if (list == nullptr) return SA_ERR_HPI_INVALID_STATE;
  if (!HasPrivilege(SessionId, kPrivChangeGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Deletion and save are separate steps: the answer depends on whether the name was found, not on
  // the save.
  const bool deleted = list->Delete(TextOf(*Name));
  list->SaveToConfig();
  return deleted ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupGet(SaHpiSessionIdT SessionId, SaHpiUint32T Index, SaHpiUint32T* NextIndex,
                                       SaHpiTextBufferT* Name) {
  // NextIndex may be null for a caller that wants a single name; Name is required.
  if (Index == kEndOfList || Name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbGroupList* list = m_GroupList;
  if (list == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // Either privilege is enough, so a session that may change groups but not use them can still
  // list them.
  if (!HasPrivilege(SessionId, kPrivChangeGroups) && !HasPrivilege(SessionId, kPrivUseGroups)) {
    return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }
  bool last = false;
  std::shared_ptr<cAmbGroup> group = list->GetByIndex(Index, &last);
  if (!group) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Name, group->Name());
  // With three groups, index 0 gives 1, index 1 gives 2, and index 2 gives 0xFFFFFFFF, which ends
  // the walk.
  if (NextIndex != nullptr) *NextIndex = last ? kEndOfList : Index + 1;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiGroupSensorAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                             SaHpiUint32T ResourceId, SaHpiUint32T SensorNum) {
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    // The current member count is the position just past the last sensor, so the new one is
    // appended.
    const uint32_t end = static_cast<uint32_t>(group.SensorMembers().size());
    // A refused insert is reported as a duplicate, since the position comes from the list itself.
    return group.InsertSensor(end, ResourceId, SensorNum) ? SA_OK : SA_ERR_HPI_DUPLICATE;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupSensorInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                SaHpiUint32T Position, SaHpiUint32T ResourceId,
                                                SaHpiUint32T SensorNum) {
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    // A position equal to the count is allowed and appends: with three sensors 0 to 3 pass and 4
    // is refused. Testing it first keeps a bad position from being reported as a duplicate.
    if (Position > group.SensorMembers().size()) return SA_ERR_HPI_INVALID_PARAMS;
    return group.InsertSensor(Position, ResourceId, SensorNum) ? SA_OK : SA_ERR_HPI_DUPLICATE;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupSensorDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                SaHpiUint32T ResourceId, SaHpiUint32T SensorNum) {
  // The member is found by its resource and sensor number together, as sensor numbers are given
  // per resource.
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    return group.RemoveSensor(ResourceId, SensorNum) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupSensorDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                       SaHpiUint32T Position) {
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    // A position without a member answers "not present" here, whereas the insert call treats a bad
    // position as an invalid parameter.
    return group.RemoveSensorByIndex(Position) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupSensorGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                             SaHpiUint32T Position, SaHpiUint32T* NextIndex,
                                             SaHpiUint32T* ResourceId, SaHpiUint32T* SensorNum) {
  if (ResourceId == nullptr || SensorNum == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  const SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  // Size test, log line and outputs work on this one local list, so they agree with each other
  // even if the group changes meanwhile.
  const std::vector<cAmbGroup::SensorMember> members = group->SensorMembers();
  const bool ok = Position < members.size();
  const bool last = ok && Position + 1 == members.size();
  // With three members, position 1 gives 2 and position 2 gives the end marker. For a position out
  // of range the value goes to the log alone.
  const uint32_t next = last ? kEndOfList : Position + 1;
  // Logged before the error return so that a failed read shows up too; -1 stands in for the
  // member, which must not be indexed when `ok` is false.
  eal_log(4,
          "cAmbHpiGlobal::ambHpiGroupSensorGet: Group: \"%s\", Resource=%d, Sensor=%d, Index=%d, next=%d, last=%d, "
          "ok=%d\n",
          group->Name().c_str(), ok ? static_cast<int>(members[Position].ResourceId) : -1,
          ok ? static_cast<int>(members[Position].SensorNumber) : -1, static_cast<int>(Position),
          static_cast<int>(next), last ? 1 : 0, ok ? 1 : 0);
  if (!ok) return SA_ERR_HPI_NOT_PRESENT;
  *ResourceId = members[Position].ResourceId;
  *SensorNum = members[Position].SensorNumber;
  if (NextIndex != nullptr) *NextIndex = next;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                              SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiUint32T DelayMs) {
  // Works as for sensors, but each control also carries its delay in milliseconds, stored with the
  // member and returned by ambHpiGroupControlGet.
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    const uint32_t end = static_cast<uint32_t>(group.Controls().size());
    return group.InsertControl(end, ResourceId, CtrlNum, DelayMs) ? SA_OK : SA_ERR_HPI_DUPLICATE;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                 SaHpiUint32T Position, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum,
                                                 SaHpiUint32T DelayMs) {
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    // The same rule as for sensors: the count itself is a valid position and appends, and anything
    // beyond it is refused before the insert.
    if (Position > group.Controls().size()) return SA_ERR_HPI_INVALID_PARAMS;
    return group.InsertControl(Position, ResourceId, CtrlNum, DelayMs) ? SA_OK : SA_ERR_HPI_DUPLICATE;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                 SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum) {
  // The delay plays no part in finding the member; resource and control number are enough.
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    return group.RemoveControl(ResourceId, CtrlNum) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                        SaHpiUint32T Position) {
  return ChangeMembers(HasPrivilege(SessionId, kPrivChangeGroups), m_GroupList, Name, [&](cAmbGroup& group) {
    return group.RemoveControlByIndex(Position) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                              SaHpiUint32T Position, SaHpiUint32T* NextIndex,
                                              SaHpiUint32T* ResourceId, SaHpiUint32T* CtrlNum,
                                              SaHpiUint32T* DelayMs) {
  eal_log(4, "cAmbHpiGlobal::ambHpiGroupControlGet called\n");
  // The three member outputs are required, while NextIndex may be null.
  if (ResourceId == nullptr || CtrlNum == nullptr || DelayMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  const SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  // A local list for the same reason as in ambHpiGroupSensorGet: the bounds test has to hold for
  // the elements read after it.
  const std::vector<cAmbGroup::ControlMember> members = group->Controls();
  const bool ok = Position < members.size();
  const bool last = ok && Position + 1 == members.size();
  const uint32_t next = last ? kEndOfList : Position + 1;
  eal_log(4,
          "cAmbHpiGlobal::ambHpiGroupControlGet: Group: \"%s\", Resource=%d, Ctrl=%d, Index=%d, next=%d, last=%d, "
          "ok=%d\n",
          group->Name().c_str(), ok ? static_cast<int>(members[Position].ResourceId) : -1,
          ok ? static_cast<int>(members[Position].ControlNumber) : -1, static_cast<int>(Position),
          static_cast<int>(next), last ? 1 : 0, ok ? 1 : 0);
  if (!ok) return SA_ERR_HPI_NOT_PRESENT;
  *ResourceId = members[Position].ResourceId;
  *CtrlNum = members[Position].ControlNumber;
  *DelayMs = members[Position].DelayMs;
  if (NextIndex != nullptr) *NextIndex = next;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Control assignment
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiGroupControlReadingAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                        const SaHpiSensorReadingT* Value) {
  // Checked before the privilege and the group, because the value is dereferenced for the
  // assignment below.
  if (Value == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  err = SA_OK;
  // The session goes along so that the control writes run as the caller, not as session 0.
  if (group->AssignToControlGroup(SessionId, cAmbHpiSensorReadingT(*Value), &err)) return SA_OK;
  // The group reports failure by its return value and the detail in `err`. If it fails without a
  // detail, an internal error is returned, so a failure is not taken for SA_OK.
  return err != SA_OK ? err : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlReadingAssignAsynchronous(SaHpiSessionIdT SessionId,
                                                                    const SaHpiTextBufferT* Name,
                                                                    const SaHpiSensorReadingT* Value) {
  if (Value == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  err = SA_OK;
  // SA_OK here doesn't tell how the controls answered; progress and final result are fetched with
  // ambHpiGroupControlGetProgressAsynchronous.
  if (group->AssignToControlGroupAsynchronous(SessionId, cAmbHpiSensorReadingT(*Value), &err)) return SA_OK;
  return err != SA_OK ? err : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlStateAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                      SaHpiUint32T Mode, const SaHpiCtrlStateT* State) {
  // A state is needed in manual mode alone; in automatic mode (0) a null state is accepted and
  // handed on. Modes above manual (1) are refused.
  if (Mode > SAHPI_CTRL_MODE_MANUAL || (Mode == SAHPI_CTRL_MODE_MANUAL && State == nullptr)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  err = SA_OK;
  if (group->AssignToControlGroup(SessionId, Mode, State, &err)) return SA_OK;
  // The same fallback as for readings: a failure without a detail becomes an internal error.
  return err != SA_OK ? err : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlStateAssignAsynchronous(SaHpiSessionIdT SessionId,
                                                                  const SaHpiTextBufferT* Name, SaHpiUint32T Mode,
                                                                  const SaHpiCtrlStateT* State) {
  // Must accept the same modes and states as the synchronous call, so that the two can be
  // exchanged.
  if (Mode > SAHPI_CTRL_MODE_MANUAL || (Mode == SAHPI_CTRL_MODE_MANUAL && State == nullptr)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  err = SA_OK;
  if (group->AssignStateToControlGroupAsynchronous(SessionId, Mode, State, &err)) return SA_OK;
  return err != SA_OK ? err : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlCancelAsynchronous(SaHpiSessionIdT SessionId,
                                                             const SaHpiTextBufferT* Name) {
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  const SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  // A cancel that the group refuses is reported as an invalid state, which sets it apart from an
  // unknown group.
  return group->CancelAsynchronous() ? SA_OK : SA_ERR_HPI_INVALID_STATE;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupControlGetProgressAsynchronous(SaHpiSessionIdT SessionId,
                                                                  const SaHpiTextBufferT* Name, SaHpiUint32T* Done,
                                                                  SaHpiUint32T* Total, SaHpiInt32T* Result) {
  if (Done == nullptr || Total == nullptr || Result == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  const SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  // Starting at zero gives the outputs defined values even where the group leaves one of these
  // untouched.
  uint32_t done = 0;
  uint32_t total = 0;
  // While an assignment runs the group leaves the result alone: report 0
  // until Done reaches Total.
  SaErrorT result = SA_OK;
  group->GetAsynchronousProgress(&done, &total, &result);
  *Done = done;
  *Total = total;
  *Result = result;
  // SA_OK says that the query worked; an error of the assignment itself is found in Result.
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Sensors of a group
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiGroupSensorReadingAggregateGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                             SaHpiUint32T Operation, SaHpiSensorReadingT* Reading,
                                                             SaHpiUint16T* EventState) {
  // Operations up to kAmbGroupOpStateCount yield a reading and those above it an event state, so
  // the output that must not be null depends on the operation. The order of these constants is
  // part of the rule.
  if (Operation <= kAmbGroupOpStateCount ? Reading == nullptr : EventState == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  const SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  // Tested after the lookup, so an unknown group is reported ahead of an unknown operation.
  if (Operation > kAmbGroupOpStateXor) return SA_ERR_HPI_INVALID_DATA;
  cAmbHpiSensorReadingT result;
  // An operation that the group can't evaluate gives the same error as an unknown one.
  if (!group->EvaluateSensorGroup(&result, Operation, SessionId)) return SA_ERR_HPI_INVALID_DATA;
  if (Operation <= kAmbGroupOpStateCount) {
    *Reading = static_cast<const SaHpiSensorReadingT&>(result);
    // The output that doesn't belong to the operation is optional; when given, it is zeroed so
    // that no stale value stays in it.
    if (EventState != nullptr) *EventState = 0;
  } else {
    *EventState = static_cast<SaHpiUint16T>(result.Value.SensorInt64);
    // The state bits travel in the integer field of the result and are cut to 16 bits for
    // EventState; a reading buffer, if given, is cleared as a whole.
    if (Reading != nullptr) std::memset(Reading, 0, sizeof *Reading);
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiGroupSensorThresholdsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                                       const SaHpiSensorThresholdsT* Thresholds) {
  if (Thresholds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups | kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  const std::vector<cAmbGroup::SensorMember> members = group->SensorMembers();
  // Without this test an empty group would pass through the loop with `err` still SA_OK and look
  // like a success.
  if (members.empty()) return SA_ERR_HPI_NOT_PRESENT;
  bool anyTook = false;
  // A sensor that refuses the thresholds doesn't stop the others from being set.
  for (const cAmbGroup::SensorMember& m : members) {
    // Session 0: the privilege was checked above for the whole group.
    err = saHpiSensorThresholdsSet(0, m.ResourceId, m.SensorNumber, Thresholds);
    if (err == SA_OK) anyTook = true;
  }
  // One success is enough: if the second of three sensors fails, the call still answers SA_OK.
  // When none took the thresholds, the error of the last sensor is returned.
  return anyTook ? SA_OK : err;
}

SaErrorT cAmbHpiGlobal::ambHpiIsOutletGroup(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                            SaHpiUint8T* IsOutletGroup) {
  eal_log(4, "cAmbHpiGlobal::ambHpiIsOutletGroup called\n");
  // A null name is refused before the privilege check; a name of another data type is refused
  // later, by LookupGroup.
  if (Name == nullptr || IsOutletGroup == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivUseGroups)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::shared_ptr<cAmbGroup> group;
  const SaErrorT err = LookupGroup(m_GroupList, Name, &group);
  if (err != SA_OK) return err;
  const std::vector<cAmbGroup::ControlMember> members = group->Controls();
  // An empty group starts out as false, because the loop below can only take the answer away.
  bool outlets = !members.empty();
  for (size_t i = 0; i < members.size(); ++i) {
    const cAmbGroup::ControlMember& m = members[i];
    eal_log(4, "cAmbHpiGlobal::ambHpiIsOutletGroup: control %d: %d, %d\n", static_cast<int>(i),
            static_cast<int>(m.ResourceId), static_cast<int>(m.ControlNumber));
    // Outlet controls have numbers that are multiples of 100: in resource 4002, control 200 passes
    // and 201 does not. This test needs no call to the subsystem, so it comes first.
    bool outlet = m.ResourceId >= kFirstOutletResource && m.ResourceId <= kLastOutletResource &&
                  m.ControlNumber % 100 == 0;
    if (outlet) {
      cAmbLowInterface* low = nullptr;
      SaHpiSessionIdT lowSession = 0;
      SaHpiResourceIdT localId = 0;
      SaHpiRdrT rdr{};
      // Each step depends on the one before: the id is mapped to a subsystem and a local id, then
      // the control's record is read there, and its Oem field must be nonzero. A failure at one of
      // these steps makes the control not an outlet.
      outlet = MapResourceId(m.ResourceId, &low, &lowSession, nullptr, &localId) == SA_OK && low != nullptr &&
               low->saHpiRdrGetByInstrumentId(lowSession, localId, SAHPI_CTRL_RDR, m.ControlNumber, &rdr) ==
                   SA_OK &&
               rdr.RdrTypeUnion.CtrlRec.Oem != 0;
    }
    // A single control that is not an outlet decides for the whole group, so the remaining members
    // aren't looked up.
    if (!outlet) {
      eal_log(4, "cAmbHpiGlobal::ambHpiIsOutletGroup: Not an outlet control\n");
      outlets = false;
      break;
    }
    eal_log(4, "cAmbHpiGlobal::ambHpiIsOutletGroup: Outlet control\n");
  }
  *IsOutletGroup = outlets ? 1 : 0;
  // "Not an outlet group" is a normal answer, given through IsOutletGroup with SA_OK, even when
  // reading a control's record failed.
  return SA_OK;
}
