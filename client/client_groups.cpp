// Group calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 234
SaErrorT ambHpiGroupCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName) {
  // ClientCall takes untyped pointers, so the compiler would also accept &GroupName and the
  // address of the pointer would be taken for the text. Structures go in as they are, by-value
  // numbers by address.
  return amb::ClientCall(234, {&SessionId, GroupName}, {});
}

// 235
SaErrorT ambHpiGroupDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName) {
  return amb::ClientCall(235, {&SessionId, GroupName}, {});
}

// 236
SaErrorT ambHpiGroupGet(SaHpiSessionIdT SessionId, SaHpiUint32T GroupIndex, SaHpiUint32T* NextIndex, SaHpiTextBufferT* GroupName) {
  // NextIndex is a destination of its own and GroupIndex a copy, so the caller's index does not
  // move by itself; to walk the groups it passes NextIndex into the following call.
  return amb::ClientCall(236, {&SessionId, &GroupIndex}, {NextIndex, GroupName});
}

// 237
SaErrorT ambHpiGroupSensorAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Sensor) {
  return amb::ClientCall(237, {&SessionId, GroupName, &Resource, &Sensor}, {});
}

// 464
SaErrorT ambHpiGroupSensorInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T Resource, SaHpiUint32T Sensor) {
  // Position comes before Resource and Sensor. All three are 32-bit numbers, so a wrong order
  // would compile and address another sensor.
  return amb::ClientCall(464, {&SessionId, GroupName, &Position, &Resource, &Sensor}, {});
}

// 238
SaErrorT ambHpiGroupSensorDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Sensor) {
  return amb::ClientCall(238, {&SessionId, GroupName, &Resource, &Sensor}, {});
}

// 239
SaErrorT ambHpiGroupSensorDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position) {
  // Names the member by its position in the group, where ambHpiGroupSensorDelete names it by
  // resource and sensor. A position read earlier may be stale if the group was changed since.
  return amb::ClientCall(239, {&SessionId, GroupName, &Position}, {});
}

// 240
SaErrorT ambHpiGroupControlAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T DelayMs) {
  return amb::ClientCall(240, {&SessionId, GroupName, &Resource, &Control, &DelayMs}, {});
}

// 465
SaErrorT ambHpiGroupControlInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T DelayMs) {
  // Same slots as ambHpiGroupControlAdd with Position put in after the name; DelayMs stays last in
  // both.
  return amb::ClientCall(465, {&SessionId, GroupName, &Position, &Resource, &Control, &DelayMs}, {});
}

// 241
SaErrorT ambHpiGroupControlDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Control) {
  return amb::ClientCall(241, {&SessionId, GroupName, &Resource, &Control}, {});
}

// 242
SaErrorT ambHpiGroupControlDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position) {
  return amb::ClientCall(242, {&SessionId, GroupName, &Position}, {});
}

// 243
SaErrorT ambHpiGroupSensorGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T* NextPosition, SaHpiUint32T* Resource, SaHpiUint32T* Sensor) {
  return amb::ClientCall(243, {&SessionId, GroupName, &Position}, {NextPosition, Resource, Sensor});
}

// 244
SaErrorT ambHpiGroupControlGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T* NextPosition, SaHpiUint32T* Resource, SaHpiUint32T* Control, SaHpiUint32T* DelayMs) {
  // Returns one member per call, with NextPosition first in the reply. All four destinations are
  // required, DelayMs included.
  return amb::ClientCall(244, {&SessionId, GroupName, &Position}, {NextPosition, Resource, Control, DelayMs});
}

// 245
SaErrorT ambHpiGroupControlReadingAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, const SaHpiSensorReadingT* Value) {
  return amb::ClientCall(245, {&SessionId, GroupName, Value}, {});
}

// 246
SaErrorT ambHpiGroupControlReadingAssignAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, const SaHpiSensorReadingT* Value) {
  // Value is only needed until this returns. SA_OK answers the request itself; how far the work
  // has come is read with ambHpiGroupControlGetProgressAsynchronous.
  return amb::ClientCall(246, {&SessionId, GroupName, Value}, {});
}

// 247
SaErrorT ambHpiGroupControlStateAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Mode, const SaHpiCtrlStateT* State) {
  // Mode is a copy on this stack and goes in by address, whereas State is the caller's structure
  // and goes in directly.
  return amb::ClientCall(247, {&SessionId, GroupName, &Mode, State}, {});
}

// 248
SaErrorT ambHpiGroupControlStateAssignAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Mode, const SaHpiCtrlStateT* State) {
  return amb::ClientCall(248, {&SessionId, GroupName, &Mode, State}, {});
}

// 249
SaErrorT ambHpiGroupControlCancelAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName) {
  return amb::ClientCall(249, {&SessionId, GroupName}, {});
}

// 250
SaErrorT ambHpiGroupControlGetProgressAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T* Done, SaHpiUint32T* Total, SaHpiInt32T* Result) {
  // Result is the outcome the controller reports for the group's work, not for this exchange. Both
  // have to be looked at: the return value first, then Result.
  return amb::ClientCall(250, {&SessionId, GroupName}, {Done, Total, Result});
}

// 251
SaErrorT ambHpiGroupSensorReadingAggregateGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Operation, SaHpiSensorReadingT* Aggregate, SaHpiUint16T* EventState) {
  // EventState is a 16-bit destination, unlike the 32-bit numbers of the other group calls, so a
  // wider variable must not be put in its slot by a cast.
  return amb::ClientCall(251, {&SessionId, GroupName, &Operation}, {Aggregate, EventState});
}

// 369
SaErrorT ambHpiGroupSensorThresholdsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, const SaHpiSensorThresholdsT* Thresholds) {
  return amb::ClientCall(369, {&SessionId, GroupName, Thresholds}, {});
}

// 463
SaErrorT ambHpiIsOutletGroup(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint8T* OutletGroup) {
  // The answer is in OutletGroup and not in the return value, so an error must not be read as
  // "no".
  return amb::ClientCall(463, {&SessionId, GroupName}, {OutletGroup});
}
