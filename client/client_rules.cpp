// Rule, action and expression calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 150
SaErrorT ambHpiEventFilterCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const SaHpiTextBufferT* Expression) {
  // No index comes back from the creation. The name is the handle: ambHpiEventFilterGet and
  // ambHpiEventFilterRemove both take it to find the entry.
  return amb::ClientCall(150, {&SessionId, Name, Expression}, {});
}

// 404
SaErrorT ambHpiPeriodicExpressionCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const SaHpiTextBufferT* Expression, SaHpiUint32T Period) {
  // Differs from ambHpiEventFilterCreate by the Period input at the end, which is a plain value
  // and therefore sent by address.
  return amb::ClientCall(404, {&SessionId, Name, Expression, &Period}, {});
}

// 153
SaErrorT ambHpiEventFilterRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name) {
  return amb::ClientCall(153, {&SessionId, Name}, {});
}

// 152
SaErrorT ambHpiEventFilterGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId, SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression) {
  // Nothing about the walk is remembered here. The caller passes the returned NextEntryId as
  // EntryId in the next step, so it must keep that value between calls.
  return amb::ClientCall(152, {&SessionId, &EntryId}, {NextEntryId, Name, Expression});
}

// 405
SaErrorT ambHpiPeriodicExpressionGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId, SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression, SaHpiUint32T* Period) {
  return amb::ClientCall(405, {&SessionId, &EntryId}, {NextEntryId, Name, Expression, Period});
}

// 151
SaErrorT ambHpiEventFilterGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression, SaHpiUint32T* Period) {
  // Looks up by name instead of by entry number, and returns a Period that
  // ambHpiEventFilterGetNext does not supply.
  return amb::ClientCall(151, {&SessionId, Name}, {Expression, Period});
}

// 154
SaErrorT ambHpiExpressionEvaluate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Expression, SaHpiSensorReadingT* Value, SaHpiTextBufferT* Text, SaHpiUint8T* IsText) {
  // There is room for a numeric and a text result at once. Check IsText before picking Value or
  // Text.
  return amb::ClientCall(154, {&SessionId, Expression}, {Value, Text, IsText});
}

// 155
SaErrorT ambHpiEventActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T Disposition, SaHpiUint32T ActionType, const SaHpiTextBufferT* Parameters, SaHpiUint32T* ActionIndex) {
  // Disposition and ActionType are both 32-bit values, so a swap would go unnoticed by the
  // compiler. The returned ActionIndex, together with the rule name, addresses the action later.
  return amb::ClientCall(155, {&SessionId, RuleName, &Disposition, &ActionType, Parameters}, {ActionIndex});
}

// 156
SaErrorT ambHpiEventActionGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T ActionIndex, SaHpiUint32T* NextIndex, SaHpiUint32T* Disposition, SaHpiUint32T* ActionType, SaHpiTextBufferT* Parameters) {
  return amb::ClientCall(156, {&SessionId, RuleName, &ActionIndex}, {NextIndex, Disposition, ActionType, Parameters});
}

// 157
SaErrorT ambHpiEventActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T ActionIndex) {
  return amb::ClientCall(157, {&SessionId, RuleName, &ActionIndex}, {});
}

// 158
SaErrorT ambHpiEventActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T ActionIndex, SaHpiUint32T Disposition, SaHpiUint32T ActionType, const SaHpiTextBufferT* Parameters) {
  // Sends the complete action. ActionIndex comes right after the rule name, and the remaining
  // inputs keep the order of ambHpiEventActionAdd.
  return amb::ClientCall(158, {&SessionId, RuleName, &ActionIndex, &Disposition, &ActionType, Parameters}, {});
}
