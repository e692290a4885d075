// Standard HPI calls of the API client library.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 1
SaErrorT saHpiSessionOpen(SaHpiDomainIdT DomainId, SaHpiSessionIdT* SessionId, void* SecurityParams) {
  // Both tests run before any exchange. SessionId is needed for the result, and SecurityParams
  // must be null, so a caller that passes parameters gets an error and is not left to believe they
  // were used.
  if (SessionId == nullptr || SecurityParams != nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // DomainId is a by-value copy, so replacing it leaves the caller's variable alone. After this
  // line the request carries the default domain's id in place of the unspecified marker.
  if (DomainId == SAHPI_UNSPECIFIED_DOMAIN_ID) DomainId = SAHPI_DEFAULT_DOMAIN_ID;
  // The request has no session id, because this call creates it. The id written to SessionId is
  // what the session-based calls take as their first input.
  return amb::ClientCall(1, {&DomainId}, {SessionId});
}

// 2
SaErrorT saHpiSessionClose(SaHpiSessionIdT SessionId) {
  // After a successful close the id must not be used again. A new one comes from saHpiSessionOpen.
  return amb::ClientCall(2, {&SessionId}, {});
}

// 3
SaErrorT saHpiDiscover(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(3, {&SessionId}, {});
}

// 4
SaErrorT saHpiDomainInfoGet(SaHpiSessionIdT SessionId, SaHpiDomainInfoT* DomainInfo) {
  return amb::ClientCall(4, {&SessionId}, {DomainInfo});
}

// 7
SaErrorT saHpiRptEntryGet(SaHpiSessionIdT SessionId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId, SaHpiRptEntryT* RptEntry) {
  // SAHPI_LAST_ENTRY marks the end of a walk and is not an entry. A loop has to stop when
  // NextEntryId takes that value, because passing it back in gives an error instead of a quiet
  // end.
  if (NextEntryId == nullptr || RptEntry == nullptr || EntryId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(7, {&SessionId, &EntryId}, {NextEntryId, RptEntry});
}

// 8
SaErrorT saHpiRptEntryGetByResourceId(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiRptEntryT* RptEntry) {
  // The unspecified id names no single resource, so it is turned away here without a request.
  if (RptEntry == nullptr || ResourceId == SAHPI_UNSPECIFIED_RESOURCE_ID) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(8, {&SessionId, &ResourceId}, {RptEntry});
}

// 9
SaErrorT saHpiResourceSeveritySet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSeverityT Severity) {
  // IsSeverity runs first, so a bad severity costs no exchange and gives the same error as an
  // unspecified resource.
  if (ResourceId == SAHPI_UNSPECIFIED_RESOURCE_ID || !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(9, {&SessionId, &ResourceId, &Severity}, {});
}

// 10
SaErrorT saHpiResourceTagSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, const SaHpiTextBufferT* ResourceTag) {
  return amb::ClientCall(10, {&SessionId, &ResourceId, ResourceTag}, {});
}

// 12
SaErrorT saHpiGetIdByEntityPath(SaHpiSessionIdT SessionId, SaHpiEntityPathT EntityPath, SaHpiRdrTypeT InstrumentType, SaHpiUint32T* InstanceId, SaHpiResourceIdT* ResourceId, SaHpiInstrumentIdT* InstrumentId, SaHpiUint32T* RptUpdateCount) {
  // InstanceId is read as well as written, so its null test has to stand before the dereference in
  // the same condition. InstrumentId may be null just when InstrumentType is SAHPI_NO_RECORD,
  // since no instrument is looked for then.
  if (InstanceId == nullptr || ResourceId == nullptr || RptUpdateCount == nullptr || *InstanceId == SAHPI_LAST_ENTRY ||
      (InstrumentId == nullptr && InstrumentType != SAHPI_NO_RECORD)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // Takes the instrument id when the caller passed null, so that the reply still has a target in
  // that position.
  SaHpiInstrumentIdT instrument = 0;
  // InstanceId stands in both lists: its old value is the starting point of the search, and the
  // reply replaces it. A caller can repeat the call with the same variable until it holds
  // SAHPI_LAST_ENTRY. EntityPath is a by-value copy, so its address refers to this function's own
  // storage.
  return amb::ClientCall(12, {&SessionId, &EntityPath, &InstrumentType, InstanceId},
                         {InstanceId, ResourceId, InstrumentId != nullptr ? InstrumentId : &instrument, RptUpdateCount});
}

// 15
SaErrorT saHpiEventLogInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiEventLogInfoT* Info) {
  return amb::ClientCall(15, {&SessionId, &ResourceId}, {Info});
}

// 448
SaErrorT ambHpiEventLogInfoGetExtended(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiEventLogInfoT* Info, SaHpiUint32T* ChangeCounter) {
  // Sends the same two inputs as call 15 and returns one more value after the log information. It
  // is a separate call number, so the plain getter keeps its single output.
  return amb::ClientCall(448, {&SessionId, &ResourceId}, {Info, ChangeCounter});
}

// 16
SaErrorT saHpiEventLogCapabilitiesGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* EventLogCapabilities) {
  return amb::ClientCall(16, {&SessionId, &ResourceId}, {EventLogCapabilities});
}

// 17
SaErrorT saHpiEventLogEntryGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* PrevEntryId, SaHpiEntryIdT* NextEntryId, SaHpiEventLogEntryT* EventLogEntry, SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry) {
  // The three outputs tested here are required, while Rdr and RptEntry may be null.
  // SAHPI_NO_MORE_ENTRIES is what a walk ends on in either direction, so it cannot be asked for as
  // an entry.
  if (PrevEntryId == nullptr || NextEntryId == nullptr || EventLogEntry == nullptr || EntryId == SAHPI_NO_MORE_ENTRIES) return SA_ERR_HPI_INVALID_PARAMS;
  // Optional outputs go through locals; the call writes them only on success.
  SaHpiRdrT rdr;
  SaHpiRptEntryT rpt;
  // The reply has five parts whatever the caller wants, and each needs a target in its own
  // position. With Rdr null and RptEntry given, the record lands in the local and is dropped,
  // while the resource entry reaches the caller.
  return amb::ClientCall(17, {&SessionId, &ResourceId, &EntryId},
                         {PrevEntryId, NextEntryId, EventLogEntry, Rdr != nullptr ? Rdr : &rdr, RptEntry != nullptr ? RptEntry : &rpt});
}

// 18
SaErrorT saHpiEventLogEntryAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, const SaHpiEventT* EvtEntry) {
  // The order matters. The null test guards the later reads, and the EventType test must come
  // before UserEvent is read from the union, because that member has meaning just for user events.
  // An entry that names a resource as its source is refused too.
  if (EvtEntry == nullptr || EvtEntry->EventType != SAHPI_ET_USER || EvtEntry->Source != SAHPI_UNSPECIFIED_RESOURCE_ID ||
      !amb::IsSeverity(EvtEntry->Severity) || !IsValidTextBuffer(&EvtEntry->EventDataUnion.UserEvent.UserEventData)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return amb::ClientCall(18, {&SessionId, &ResourceId, EvtEntry}, {});
}

// 19
SaErrorT saHpiEventLogClear(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  return amb::ClientCall(19, {&SessionId, &ResourceId}, {});
}

// 20
SaErrorT saHpiEventLogTimeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiInt64T* Time) {
  return amb::ClientCall(20, {&SessionId, &ResourceId}, {Time});
}

// 21
SaErrorT saHpiEventLogTimeSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiInt64T Time) {
  // Time is a signed 64-bit value and is sent unchanged, with no range test on this side.
  return amb::ClientCall(21, {&SessionId, &ResourceId, &Time}, {});
}

// 22
SaErrorT saHpiEventLogStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint8T* EnableState) {
  return amb::ClientCall(22, {&SessionId, &ResourceId}, {EnableState});
}

// 23
SaErrorT saHpiEventLogStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint8T EnableState) {
  return amb::ClientCall(23, {&SessionId, &ResourceId, &EnableState}, {});
}

// 24
SaErrorT saHpiEventLogOverflowReset(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  return amb::ClientCall(24, {&SessionId, &ResourceId}, {});
}

// 25
SaErrorT saHpiSubscribe(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(25, {&SessionId}, {});
}

// 26
SaErrorT saHpiUnsubscribe(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(26, {&SessionId}, {});
}

// 27
SaErrorT saHpiEventGet(SaHpiSessionIdT SessionId, SaHpiTimeoutT Timeout, SaHpiEventT* Event, SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry, SaHpiUint32T* EventQueueStatus) {
  // In HPI, SAHPI_TIMEOUT_BLOCK is -1 and stands for a wait without limit, so 0 and positive
  // values are waits in nanoseconds and -2 is refused. Event is the one output that must be given.
  if (Event == nullptr || Timeout < SAHPI_TIMEOUT_BLOCK) return SA_ERR_HPI_INVALID_PARAMS;
  // These locals live outside the lambda so that repeated exchanges can reuse them. They take the
  // parts of the reply that the caller did not ask for.
  SaHpiRdrT rdr;
  SaHpiRptEntryT rpt;
  SaHpiUint32T status = 0;
  // Captures by reference, so each repeat uses the same session and the same targets, and just the
  // wait differs. Keeping one lambda for the short and the long path stops their argument lists
  // from drifting apart.
  const auto exchange = [&](SaHpiTimeoutT wait) {
    return amb::ClientCall(27, {&SessionId, &wait},
                           {Event, Rdr != nullptr ? Rdr : &rdr, RptEntry != nullptr ? RptEntry : &rpt,
                            EventQueueStatus != nullptr ? EventQueueStatus : &status});
  };
  // Each exchange ends within the client's reply time-out, so a longer wait
  // (or one without limit) is made of shorter ones that the controller ends
  // itself: a wait the client had given up would still take the next event
  // from the queue and lose it with its reply.
  using Clock = std::chrono::steady_clock;
  // Read once before the loop, so that the slice keeps one length for the whole wait.
  const std::chrono::nanoseconds slice = amb::ClientEventWaitSlice();
  const bool unlimited = Timeout == SAHPI_TIMEOUT_BLOCK;
  // A finite wait that fits in one slice needs no loop. This covers Timeout 0, which is a single
  // poll. The unlimited case must be excluded first, because -1 would also pass the comparison.
  if (!unlimited && Timeout <= slice.count()) return exchange(Timeout);
  // Beyond a century the wait is a century: the sum must not overflow the clock.
  constexpr SaHpiTimeoutT kCenturyNs = 100LL * 365 * 24 * 3600 * 1000000000LL;
  // The century is about 3.15e18 nanoseconds, while a signed 64-bit count ends near 9.22e18, which
  // leaves room for the clock's current value. In the unlimited case the deadline is simply now
  // and has no say in when the loop ends. The steady clock keeps changes of the wall time from
  // stretching or cutting the wait.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::nanoseconds(unlimited ? 0 : std::min(Timeout, kCenturyNs));
  for (;;) {
    // The deadline may pass between the test at the end of one round and this line. Clamping to
    // zero keeps the difference from turning negative, because -1 nanosecond would read as a wait
    // without limit. The template argument is spelled out so that the empty braces have a type.
    const std::chrono::nanoseconds left = std::max<std::chrono::nanoseconds>(deadline - Clock::now(), {});
    // A finite wait uses the smaller of a slice and the time left. With a slice of 20 seconds and
    // a Timeout of 50 seconds, the waits are about 20, 20 and 10 seconds. An unlimited wait uses a
    // full slice each time.
    const SaErrorT rv = exchange(unlimited ? slice.count() : std::min(left, slice).count());
    // A timed-out slice is passed on just when the caller's own deadline has been reached,
    // otherwise the loop goes on. Any other result, an event or an error, ends the wait at once.
    // For an unlimited wait that is the sole way out.
    if (rv != SA_ERR_HPI_TIMEOUT || (!unlimited && Clock::now() >= deadline)) return rv;
  }
}

// 29
SaErrorT saHpiAlarmGetNext(SaHpiSessionIdT SessionId, SaHpiSeverityT Severity, SaHpiBoolT UnacknowledgedOnly, SaHpiAlarmT* Alarm) {
  // Alarm is read on the next line, so the null test has to come first.
  if (Alarm == nullptr || !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  // Passing an alarm whose id is SAHPI_LAST_ENTRY gives the ordinary end-of-list result, not a
  // parameter error as in saHpiRptEntryGet. It is answered here without a request.
  if (Alarm->AlarmId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_NOT_PRESENT;
  // Alarm is both the position to search from and the place for the result. After success it holds
  // the alarm that was found, so passing it in again continues from there. Callers must keep a
  // copy if they still need the earlier one.
  return amb::ClientCall(29, {&SessionId, &Severity, &UnacknowledgedOnly, Alarm}, {Alarm});
}

// 30
SaErrorT saHpiAlarmGet(SaHpiSessionIdT SessionId, SaHpiUint32T AlarmId, SaHpiAlarmT* Alarm) {
  return amb::ClientCall(30, {&SessionId, &AlarmId}, {Alarm});
}

// 31
SaErrorT saHpiAlarmAcknowledge(SaHpiSessionIdT SessionId, SaHpiAlarmIdT AlarmId, SaHpiSeverityT Severity) {
  // Severity selects alarms just when AlarmId is unspecified, so it is tested in that case alone.
  // With a specific id a meaningless severity is accepted here, yet it is still sent because the
  // request has a place for it.
  if (AlarmId == SAHPI_ENTRY_UNSPECIFIED && !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(31, {&SessionId, &AlarmId, &Severity}, {});
}

// 33
SaErrorT saHpiAlarmDelete(SaHpiSessionIdT SessionId, SaHpiAlarmIdT AlarmId, SaHpiSeverityT Severity) {
  // Follows the same rule as saHpiAlarmAcknowledge: an unspecified id makes this a deletion by
  // severity, and then the severity must be valid. A mistake here can remove a whole group, so
  // keep the test ahead of the request.
  if (AlarmId == SAHPI_ENTRY_UNSPECIFIED && !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(33, {&SessionId, &AlarmId, &Severity}, {});
}

// 495
SaErrorT ambHpiAlarmGetName(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint16T EventState, SaHpiTextBufferT* Name) {
  // EventState is 16 bits wide, the same width as the event masks, and names the state whose alarm
  // name is wanted.
  return amb::ClientCall(495, {&SessionId, &ResourceId, &SensorNum, &EventState}, {Name});
}

// 34
SaErrorT saHpiRdrGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId, SaHpiRdrT* Rdr) {
  // Walks one resource's records as saHpiRptEntryGet walks the resource table, with the same ban
  // on SAHPI_LAST_ENTRY as a starting point.
  if (NextEntryId == nullptr || Rdr == nullptr || EntryId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(34, {&SessionId, &ResourceId, &EntryId}, {NextEntryId, Rdr});
}

// 35
SaErrorT saHpiRdrGetByInstrumentId(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId, SaHpiRdrT* Rdr) {
  // Accepts record types 1 to 7, so 0 and 8 are both refused. The type is needed beside the
  // instrument number because the request identifies a record by the two together.
  if (Rdr == nullptr || RdrType < 1 || RdrType > 7) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(35, {&SessionId, &ResourceId, &RdrType, &InstrumentId}, {Rdr});
}

// 117
SaErrorT saHpiRdrUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* UpdateCount) {
  return amb::ClientCall(117, {&SessionId, &ResourceId}, {UpdateCount});
}

// 36
SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState) {
  // Both outputs are optional. Even with both null the exchange takes place, so a caller can use
  // the return value alone to learn whether the sensor can be read.
  SaHpiSensorReadingT reading;
  SaHpiEventStateT state = 0;
  return amb::ClientCall(36, {&SessionId, &ResourceId, &SensorNum},
                         {Reading != nullptr ? Reading : &reading, EventState != nullptr ? EventState : &state});
}

// 37
SaErrorT saHpiSensorThresholdsGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiSensorThresholdsT* SensorThresholds) {
  return amb::ClientCall(37, {&SessionId, &ResourceId, &SensorNum}, {SensorThresholds});
}

// 38
SaErrorT saHpiSensorThresholdsSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, const SaHpiSensorThresholdsT* SensorThresholds) {
  // Must come before the arrays below, which take addresses inside this structure.
  if (SensorThresholds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Receives normalized copies. The caller's structure is const and stays as it was.
  SaHpiSensorThresholdsT clean;
  // Entry i here and entry i in the array below must name the same member. If the two orders
  // differed, one threshold would be stored as another without any error, so add or move members
  // in both arrays together.
  const SaHpiSensorReadingT* from[] = {&SensorThresholds->LowCritical, &SensorThresholds->LowMajor, &SensorThresholds->LowMinor,
                                      &SensorThresholds->UpCritical, &SensorThresholds->UpMajor, &SensorThresholds->UpMinor,
                                      &SensorThresholds->PosThdHysteresis, &SensorThresholds->NegThdHysteresis};
  SaHpiSensorReadingT* to[] = {&clean.LowCritical, &clean.LowMajor, &clean.LowMinor, &clean.UpCritical,
                               &clean.UpMajor, &clean.UpMinor, &clean.PosThdHysteresis, &clean.NegThdHysteresis};
  // The bound is the length of both arrays: six thresholds and two hysteresis values. It must
  // change with them.
  for (int i = 0; i < 8; ++i) {
    // The first reading that fails ends the function with the helper's own error code. Since the
    // request comes after the loop, no partial set of thresholds is sent.
    const SaErrorT rv = NormalizeSensorReading(from[i], to[i]);
    if (rv != SA_OK) return rv;
  }
  // Sends the normalized set, not the caller's pointer. Passing SensorThresholds here would undo
  // the work of the loop.
  return amb::ClientCall(38, {&SessionId, &ResourceId, &SensorNum, &clean}, {});
}

// 39
SaErrorT saHpiSensorTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T* Type, SaHpiUint8T* Category) {
  // Type is a 32-bit output and Category a one-byte output, so their order also decides how much
  // is written through each pointer.
  return amb::ClientCall(39, {&SessionId, &ResourceId, &SensorNum}, {Type, Category});
}

// 40
SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T* SensorEnabled) {
  return amb::ClientCall(40, {&SessionId, &ResourceId, &SensorNum}, {SensorEnabled});
}

// 41
SaErrorT saHpiSensorEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T SensorEnabled) {
  // Switches the sensor itself. Its events have a separate switch in call 43, which has the same
  // signature, so take care with the number when copying.
  return amb::ClientCall(41, {&SessionId, &ResourceId, &SensorNum, &SensorEnabled}, {});
}

// 42
SaErrorT saHpiSensorEventEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T* SensorEventsEnabled) {
  return amb::ClientCall(42, {&SessionId, &ResourceId, &SensorNum}, {SensorEventsEnabled});
}

// 43
SaErrorT saHpiSensorEventEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T SensorEventsEnabled) {
  return amb::ClientCall(43, {&SessionId, &ResourceId, &SensorNum, &SensorEventsEnabled}, {});
}

// 44
SaErrorT saHpiSensorEventMasksGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiEventStateT* AssertEventMask, SaHpiEventStateT* DeassertEventMask) {
  // Call 44 has places for two masks in its request as well as in its reply. Zeros fill them, and
  // one constant can serve both places because inputs are just read.
  const SaHpiEventStateT none = 0;
  SaHpiEventStateT assert_mask = 0;
  SaHpiEventStateT deassert_mask = 0;
  const SaErrorT rv = amb::ClientCall(44, {&SessionId, &ResourceId, &SensorNum, &none, &none}, {&assert_mask, &deassert_mask});
  // The caller's masks are written after success alone and each has its own null test, so a caller
  // may ask for one mask, and a failed call leaves both variables as they were.
  if (rv == SA_OK) {
    if (AssertEventMask != nullptr) *AssertEventMask = assert_mask;
    if (DeassertEventMask != nullptr) *DeassertEventMask = deassert_mask;
  }
  return rv;
}

// 45
SaErrorT saHpiSensorEventMasksSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T Action, SaHpiUint16T AssertEventMask, SaHpiUint16T DeassertEventMask) {
  // Action is 32 bits wide and the two masks are 16 bits each, with assertion before deassertion.
  // Swapping the masks would compile and enable the wrong edge.
  return amb::ClientCall(45, {&SessionId, &ResourceId, &SensorNum, &Action, &AssertEventMask, &DeassertEventMask}, {});
}

// 46
SaErrorT saHpiControlTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiUint32T* Type) {
  return amb::ClientCall(46, {&SessionId, &ResourceId, &CtrlNum}, {Type});
}

// 47
SaErrorT saHpiControlGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum, SaHpiCtrlModeT* CtrlMode, SaHpiCtrlStateT* CtrlState) {
  SaHpiCtrlStateT request;
  // Clears the request first, so that members not set below go out as zeros and not as leftover
  // stack content.
  std::memset(&request, 0, sizeof request);
  // CtrlState is an input too: its Type, and for text its line, tell what to read. The caller
  // should therefore set it before the call. A null pointer or a type that IsControlType refuses
  // leads to the default request below.
  if (CtrlState != nullptr && amb::IsControlType(CtrlState->Type)) {
    request = *CtrlState;
  } else {
    // The default asks for text with all lines. The line number matters just for text, so the
    // zeros elsewhere in the structure can stay.
    request.Type = SAHPI_CTRL_TYPE_TEXT;
    request.StateUnion.Text.Line = SAHPI_TLN_ALL_LINES;
  }
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state;
  // The request was copied above, so writing the reply into the caller's CtrlState does not
  // disturb the input. Each output that was null gets a local in its place.
  return amb::ClientCall(47, {&SessionId, &ResourceId, &CtrlNum, &request},
                         {CtrlMode != nullptr ? CtrlMode : &mode, CtrlState != nullptr ? CtrlState : &state});
}

// 432
SaErrorT ambHpiControlDiscreteStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiUint32T* StateCount, SaHpiTextBufferT* Names1, SaHpiTextBufferT* Names2) {
  // The names come back in two text buffers beside the count, and both must be supplied in this
  // order. Nothing here joins them.
  return amb::ClientCall(432, {&SessionId, &ResourceId, &CtrlNum}, {StateCount, Names1, Names2});
}

// 48
SaErrorT saHpiControlSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum, SaHpiCtrlModeT CtrlMode, const SaHpiCtrlStateT* CtrlState) {
  // Limits the mode to the two that can be requested, so the branches below need to tell just
  // manual from automatic.
  if (CtrlMode != SAHPI_CTRL_MODE_AUTO && CtrlMode != SAHPI_CTRL_MODE_MANUAL) return SA_ERR_HPI_INVALID_PARAMS;
  // Manual mode needs a state to apply. Automatic mode may come with null, and the code below
  // relies on this test when it dereferences CtrlState.
  if (CtrlMode == SAHPI_CTRL_MODE_MANUAL && CtrlState == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (CtrlState != nullptr) {
    // These two limits hold in automatic mode as well, even though the state is not sent then. A
    // digital state of 4 and a stream length of 5 are refused, while 3 and 4 are the last values
    // that pass.
    if (CtrlState->Type == SAHPI_CTRL_TYPE_DIGITAL && CtrlState->StateUnion.Digital > 3) return SA_ERR_HPI_INVALID_PARAMS;
    if (CtrlState->Type == SAHPI_CTRL_TYPE_STREAM && CtrlState->StateUnion.Stream.StreamLength > 4) return SA_ERR_HPI_INVALID_PARAMS;
  }
  SaHpiCtrlStateT state;
  // Automatic mode sends this zeroed structure whatever the caller supplied, because the request
  // has a place for a state in both modes.
  std::memset(&state, 0, sizeof state);
  if (CtrlMode == SAHPI_CTRL_MODE_MANUAL) {
    // An unknown type is reported as invalid data, not as an invalid parameter, so the two kinds
    // of mistake stay distinct for the caller. The type is not examined in automatic mode.
    if (!amb::IsControlType(CtrlState->Type)) return SA_ERR_HPI_INVALID_DATA;
    state = *CtrlState;
  }
  return amb::ClientCall(48, {&SessionId, &ResourceId, &CtrlNum, &CtrlMode, &state}, {});
}

// 49
SaErrorT saHpiIdrInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T IdrId, SaHpiIdrInfoT* IdrInfo) {
  return amb::ClientCall(49, {&SessionId, &ResourceId, &IdrId}, {IdrInfo});
}

// 50
SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId, SaHpiEntryIdT* NextAreaId, SaHpiIdrAreaHeaderT* Header) {
  // The position is given by AreaId and filtered by AreaType. NextAreaId becomes AreaId in the
  // next call of the walk, which stops at SAHPI_LAST_ENTRY.
  if (!amb::IsAreaType(AreaType) || AreaId == SAHPI_LAST_ENTRY || NextAreaId == nullptr || Header == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(50, {&SessionId, &ResourceId, &IdrId, &AreaType, &AreaId}, {NextAreaId, Header});
}

// 51
SaErrorT saHpiIdrAreaAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT* AreaId) {
  if (!amb::IsAreaType(AreaType) || AreaId == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Reading may leave the area type open, but a new area needs a definite one. The error differs
  // from the one above, so keep the tests in this order.
  if (AreaType == SAHPI_IDR_AREATYPE_UNSPECIFIED) return SA_ERR_HPI_INVALID_DATA;
  return amb::ClientCall(51, {&SessionId, &ResourceId, &IdrId, &AreaType}, {AreaId});
}

// 52
SaErrorT saHpiIdrAreaAddById(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId) {
  if (!amb::IsAreaType(AreaType)) return SA_ERR_HPI_INVALID_PARAMS;
  if (AreaType == SAHPI_IDR_AREATYPE_UNSPECIFIED) return SA_ERR_HPI_INVALID_DATA;
  // AreaId is an input here because the caller chooses it, whereas saHpiIdrAreaAdd gets the id
  // back as an output.
  return amb::ClientCall(52, {&SessionId, &ResourceId, &IdrId, &AreaType, &AreaId}, {});
}

// 53
SaErrorT saHpiIdrAreaDelete(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiEntryIdT AreaId) {
  // The end-of-walk marker names no area, so a loop that runs one step too far cannot send a
  // deletion with it.
  if (AreaId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(53, {&SessionId, &ResourceId, &IdrId, &AreaId}, {});
}

// 54
SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiEntryIdT AreaId, SaHpiIdrFieldTypeT FieldType, SaHpiEntryIdT FieldId, SaHpiEntryIdT* NextFieldId, SaHpiIdrFieldT* Field) {
  // Both ids are walk positions and neither may be the end marker. FieldType narrows the search
  // within the area named by AreaId.
  if (Field == nullptr || NextFieldId == nullptr || !amb::IsFieldType(FieldType) || AreaId == SAHPI_LAST_ENTRY || FieldId == SAHPI_LAST_ENTRY) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return amb::ClientCall(54, {&SessionId, &ResourceId, &IdrId, &AreaId, &FieldType, &FieldId}, {NextFieldId, Field});
}

// 55
SaErrorT saHpiIdrFieldAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrFieldT* Field) {
  // The null test protects the two reads that follow it. The text is checked before sending, so a
  // malformed buffer causes no exchange.
  if (Field == nullptr || Field->Type > SAHPI_IDR_FIELDTYPE_CUSTOM || !IsValidTextBuffer(&Field->Field)) return SA_ERR_HPI_INVALID_PARAMS;
  // Field appears in both lists, so on success the reply overwrites the caller's record. This is
  // why the parameter is not const, unlike the one in saHpiIdrFieldSet.
  return amb::ClientCall(55, {&SessionId, &ResourceId, &IdrId, Field}, {Field});
}

// 56
SaErrorT saHpiIdrFieldAddById(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrFieldT* Field) {
  // Applies the same checks as saHpiIdrFieldAdd and also takes the reply into Field. The call
  // number is the whole difference, so a change to one set of checks belongs in the other too.
  if (Field == nullptr || Field->Type > SAHPI_IDR_FIELDTYPE_CUSTOM || !IsValidTextBuffer(&Field->Field)) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(56, {&SessionId, &ResourceId, &IdrId, Field}, {Field});
}

// 57
SaErrorT saHpiIdrFieldSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, const SaHpiIdrFieldT* Field) {
  // The type is compared as a signed number. Values 0 to 9 pass and 10 is refused, while
  // 0xFFFFFFFF becomes -1 and also passes. An unsigned comparison would refuse it.
  if (Field == nullptr || static_cast<SaHpiInt32T>(Field->Type) > 9) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(57, {&SessionId, &ResourceId, &IdrId, Field}, {});
}

// 58
SaErrorT saHpiIdrFieldDelete(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiEntryIdT AreaId, SaHpiEntryIdT FieldId) {
  // Either id equal to the end marker would name nothing to delete, so both are tested before the
  // request.
  if (AreaId == SAHPI_LAST_ENTRY || FieldId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(58, {&SessionId, &ResourceId, &IdrId, &AreaId, &FieldId}, {});
}

// 105
SaErrorT saHpiResourcePowerStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* State) {
  return amb::ClientCall(105, {&SessionId, &ResourceId}, {State});
}

// 106
SaErrorT saHpiResourcePowerStateSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiPowerStateT State) {
  // Accepts 0, 1 and 2. State is unsigned in HPI, so no lower bound is needed.
  if (State > 2) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(106, {&SessionId, &ResourceId, &State}, {});
}

// 344
SaErrorT ambHpiSessionInfoGet(SaHpiUint32T SessionNumber, AmbHpiSessionInfoT* Info) {
  // The input is a session's number and not an open session's id. No session id goes into this
  // request at all.
  return amb::ClientCall(344, {&SessionNumber}, {Info});
}

// 5
SaErrorT saHpiDrtEntryGet(SaHpiSessionIdT SessionId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId, SaHpiDrtEntryT* DrtEntry) {
  // Steps through the domain table in the way that saHpiRptEntryGet steps through the resource
  // table.
  if (NextEntryId == nullptr || DrtEntry == nullptr || EntryId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(5, {&SessionId, &EntryId}, {NextEntryId, DrtEntry});
}

// 6
SaErrorT saHpiDomainTagSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* DomainTag) {
  // The null test must stand first because DataType is read through the pointer. Types 0 to 4 pass
  // and 5 is refused.
  if (DomainTag == nullptr || DomainTag->DataType > 4) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(6, {&SessionId, DomainTag}, {});
}

// 11
SaErrorT saHpiResourceIdGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT* ResourceId) {
  // The tests inside saHpiGetIdByEntityPath would catch a null too, but the first exchange would
  // already have been made by then.
  if (ResourceId == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiEntityPathT path;
  std::memset(&path, 0, sizeof path);
  // First finds out which entity the caller runs on. Any failure here becomes SA_ERR_HPI_UNKNOWN,
  // so the original code does not reach the caller.
  if (saHpiMyEntityPathGet(SessionId, &path) != SA_OK) return SA_ERR_HPI_UNKNOWN;
  // Starts the search at the first match. The advanced position that comes back is dropped, so if
  // several resources share the path, just the first one found is returned.
  SaHpiUint32T instance = SAHPI_FIRST_ENTRY;
  SaHpiUint32T update_count = 0;
  // The null InstrumentId is allowed because the type is SAHPI_NO_RECORD. The update count is not
  // wanted, but that function refuses a null pointer for it, so a local is passed.
  const SaErrorT rv = saHpiGetIdByEntityPath(SessionId, path, SAHPI_NO_RECORD, &instance, ResourceId, nullptr, &update_count);
  // Success and "not present" keep their meaning for the caller. Other errors fold into the
  // unknown result below, as with the first step.
  if (rv == SA_OK || rv == SA_ERR_HPI_NOT_PRESENT) return rv;
  return SA_ERR_HPI_UNKNOWN;
}

// 13
SaErrorT saHpiGetChildEntityPath(SaHpiSessionIdT SessionId, SaHpiEntityPathT ParentEntityPath, SaHpiUint32T* InstanceId, SaHpiEntityPathT* ChildEntityPath, SaHpiUint32T* RptUpdateCount) {
  // InstanceId must be tested for null before it is dereferenced at the end of the condition.
  if (InstanceId == nullptr || ChildEntityPath == nullptr || RptUpdateCount == nullptr || *InstanceId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  // InstanceId carries the position in and the next position out, as in saHpiGetIdByEntityPath.
  // ParentEntityPath stays the same from one step to the next.
  return amb::ClientCall(13, {&SessionId, &ParentEntityPath, InstanceId}, {InstanceId, ChildEntityPath, RptUpdateCount});
}

// 14
SaErrorT saHpiResourceFailedRemove(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  return amb::ClientCall(14, {&SessionId, &ResourceId}, {});
}

// 28
SaErrorT saHpiEventAdd(SaHpiSessionIdT SessionId, const SaHpiEventT* EvtEntry) {
  // Whatever code ValidateUserEvent returns, the caller sees an invalid-parameter error. The null
  // test comes first because the event is passed by reference.
  if (EvtEntry == nullptr || ValidateUserEvent(*EvtEntry) != SA_OK) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(28, {&SessionId, EvtEntry}, {});
}

// 32
SaErrorT saHpiAlarmAdd(SaHpiSessionIdT SessionId, SaHpiAlarmT* Alarm) {
  // Just alarms with a user-type condition may be added through this call. The severity test uses
  // the same helper as the alarm queries.
  if (Alarm == nullptr || !amb::IsSeverity(Alarm->Severity) || Alarm->AlarmCond.Type != SAHPI_STATUS_COND_TYPE_USER) return SA_ERR_HPI_INVALID_PARAMS;
  // The caller's alarm is sent and then replaced by the reply, so values assigned on the other
  // side are readable from the same structure afterwards.
  return amb::ClientCall(32, {&SessionId, Alarm}, {Alarm});
}

// 59
SaErrorT saHpiWatchdogTimerGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T WatchdogNum, SaHpiWatchdogT* Watchdog) {
  return amb::ClientCall(59, {&SessionId, &ResourceId, &WatchdogNum}, {Watchdog});
}

// 60
SaErrorT saHpiWatchdogTimerSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiWatchdogNumT WatchdogNum, const SaHpiWatchdogT* Watchdog) {
  if (Watchdog == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The permitted uses are 0 to 5 plus the separate value 15, so 6 to 14 are refused. The
  // pre-timer interrupt below has a similar gap, from 4 to 14.
  const bool use_ok = Watchdog->TimerUse <= 5 || Watchdog->TimerUse == 15;
  const bool action_ok = Watchdog->TimerAction <= 3;
  const bool pretimer_ok = Watchdog->PretimerInterrupt <= 3 || Watchdog->PretimerInterrupt == 15;
  // The three range results are combined into one error, so the caller is not told which member
  // was at fault.
  if (!use_ok || !action_ok || !pretimer_ok) return SA_ERR_HPI_INVALID_PARAMS;
  // The pre-timeout interval may equal the full count but not exceed it. With a count of 3000, an
  // interval of 3000 passes and 3001 is refused, with an invalid-data error because each value
  // alone may be in range.
  if (Watchdog->PreTimeoutInterval > Watchdog->InitialCount) return SA_ERR_HPI_INVALID_DATA;
  return amb::ClientCall(60, {&SessionId, &ResourceId, &WatchdogNum, Watchdog}, {});
}

// 61
SaErrorT saHpiWatchdogTimerReset(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T WatchdogNum) {
  return amb::ClientCall(61, {&SessionId, &ResourceId, &WatchdogNum}, {});
}

// 62
SaErrorT saHpiAnnunciatorGetNext(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiSeverityT Severity, SaHpiBoolT UnacknowledgedOnly, SaHpiAnnouncementT* Announcement) {
  if (Announcement == nullptr || !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  // Announcement gives the position to search from and receives the result, so repeated calls with
  // the same structure move forward. Unlike saHpiAlarmGetNext, this function has no local answer
  // for the end marker.
  return amb::ClientCall(62, {&SessionId, &ResourceId, &AnnunciatorNum, &Severity, &UnacknowledgedOnly, Announcement}, {Announcement});
}

// 63
SaErrorT saHpiAnnunciatorGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T AnnunciatorNum, SaHpiUint32T EntryId, SaHpiAnnouncementT* Announcement) {
  return amb::ClientCall(63, {&SessionId, &ResourceId, &AnnunciatorNum, &EntryId}, {Announcement});
}

// 64
SaErrorT saHpiAnnunciatorAcknowledge(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiEntryIdT EntryId, SaHpiSeverityT Severity) {
  // An unspecified entry turns this into an action on a severity group, so the severity is tested
  // just in that case, as for alarms.
  if (EntryId == SAHPI_ENTRY_UNSPECIFIED && !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(64, {&SessionId, &ResourceId, &AnnunciatorNum, &EntryId, &Severity}, {});
}

// 65
SaErrorT saHpiAnnunciatorAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiAnnouncementT* Announcement) {
  // SAHPI_ALL_SEVERITIES is a selector for queries and group actions, so it gets its own test
  // here: a new announcement needs one definite severity. The text buffer must be valid and the
  // condition type at most 3.
  if (Announcement == nullptr || Announcement->Severity == SAHPI_ALL_SEVERITIES || !amb::IsSeverity(Announcement->Severity) ||
      !IsValidTextBuffer(&Announcement->StatusCond.Data) || Announcement->StatusCond.Type > 3) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // The reply is written over the caller's announcement, so the caller can read from it what was
  // stored.
  return amb::ClientCall(65, {&SessionId, &ResourceId, &AnnunciatorNum, Announcement}, {Announcement});
}

// 66
SaErrorT saHpiAnnunciatorDelete(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiEntryIdT EntryId, SaHpiSeverityT Severity) {
  // Uses the same test as saHpiAnnunciatorAcknowledge. Here a passed severity with an unspecified
  // entry asks for the removal of a group of announcements.
  if (EntryId == SAHPI_ENTRY_UNSPECIFIED && !amb::IsSeverity(Severity)) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(66, {&SessionId, &ResourceId, &AnnunciatorNum, &EntryId, &Severity}, {});
}

// 67
SaErrorT saHpiAnnunciatorModeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T AnnunciatorNum, SaHpiUint32T* Mode) {
  return amb::ClientCall(67, {&SessionId, &ResourceId, &AnnunciatorNum}, {Mode});
}

// 68
SaErrorT saHpiAnnunciatorModeSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiAnnunciatorModeT Mode) {
  // Modes 0 to 2 pass. The test is made here because the request itself would carry any 32-bit
  // value.
  if (Mode > 2) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(68, {&SessionId, &ResourceId, &AnnunciatorNum, &Mode}, {});
}

// 69
SaErrorT saHpiDimiInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiDimiInfoT* DimiInfo) {
  return amb::ClientCall(69, {&SessionId, &ResourceId, &DimiNum}, {DimiInfo});
}

// 70
SaErrorT saHpiDimiTestInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum, SaHpiDimiTestT* DimiTest) {
  return amb::ClientCall(70, {&SessionId, &ResourceId, &DimiNum, &TestNum}, {DimiTest});
}

// 71
SaErrorT saHpiDimiTestReadinessGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum, SaHpiUint32T* DimiReady) {
  return amb::ClientCall(71, {&SessionId, &ResourceId, &DimiNum, &TestNum}, {DimiReady});
}

// 72
SaErrorT saHpiDimiTestStart(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiDimiNumT DimiNum, SaHpiDimiTestNumT TestNum, SaHpiUint8T NumberOfParams, const SaHpiDimiTestVariableParamsT* ParamsList) {
  // A test without parameters may pass null. Once the count is above zero, a list must be there,
  // because the encoder reads that many elements from it.
  if (NumberOfParams != 0 && ParamsList == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Bundles the count and the pointer so that a list of variable length fits into one input slot.
  // The structure and the caller's array both have to stay alive until ClientCall returns.
  AmbHpiDimiTestParamsListT list;
  list.NumberOfParams = NumberOfParams;
  list.ParamsList = const_cast<SaHpiDimiTestVariableParamsT*>(ParamsList);  // only read by the encoder
  return amb::ClientCall(72, {&SessionId, &ResourceId, &DimiNum, &TestNum, &list}, {});
}

// 73
SaErrorT saHpiDimiTestCancel(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum) {
  return amb::ClientCall(73, {&SessionId, &ResourceId, &DimiNum, &TestNum}, {});
}

// 74
SaErrorT saHpiDimiTestStatusGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiDimiNumT DimiNum, SaHpiDimiTestNumT TestNum, SaHpiUint32T* PercentCompleted, SaHpiDimiTestRunStatusT* RunStatus) {
  // RunStatus is required, but the percentage is optional and falls back to the local below.
  if (RunStatus == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiUint32T percent = 0;
  return amb::ClientCall(74, {&SessionId, &ResourceId, &DimiNum, &TestNum},
                         {PercentCompleted != nullptr ? PercentCompleted : &percent, RunStatus});
}

// 75
SaErrorT saHpiDimiTestResultsGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum, SaHpiDimiTestResultsT* TestResults) {
  return amb::ClientCall(75, {&SessionId, &ResourceId, &DimiNum, &TestNum}, {TestResults});
}

// 76
SaErrorT saHpiFumiSourceSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiBankNumT BankNum, const SaHpiTextBufferT* SourceUri) {
  // The source must be plain text, so a buffer of another data type is refused before it is sent.
  // The null test guards that read.
  if (SourceUri == nullptr || SourceUri->DataType != SAHPI_TL_TYPE_TEXT) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(76, {&SessionId, &ResourceId, &FumiNum, &BankNum, SourceUri}, {});
}

// 77
SaErrorT saHpiFumiSourceInfoValidateStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum) {
  // Success means that the request to start was accepted, not that the validation has finished.
  // The outcome is to be asked for separately.
  return amb::ClientCall(77, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {});
}

// 78
SaErrorT saHpiFumiSourceInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiFumiSourceInfoT* SourceInfo) {
  return amb::ClientCall(78, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {SourceInfo});
}

// 79
SaErrorT saHpiFumiTargetInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiFumiBankInfoT* BankInfo) {
  return amb::ClientCall(79, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {BankInfo});
}

// 80
SaErrorT saHpiFumiBackupStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum) {
  return amb::ClientCall(80, {&SessionId, &ResourceId, &FumiNum}, {});
}

// 81
SaErrorT saHpiFumiBankBootOrderSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiUint32T Position) {
  // BankNum is one byte and Position is four, so these two neighbours must keep both their order
  // and their types.
  return amb::ClientCall(81, {&SessionId, &ResourceId, &FumiNum, &BankNum, &Position}, {});
}

// 82
SaErrorT saHpiFumiBankCopyStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T SourceBankNum, SaHpiUint8T TargetBankNum) {
  // The source bank comes before the target. Both are one-byte numbers, so a swap would compile
  // and copy in the wrong direction, over the bank that was meant to be kept.
  return amb::ClientCall(82, {&SessionId, &ResourceId, &FumiNum, &SourceBankNum, &TargetBankNum}, {});
}

// 83
SaErrorT saHpiFumiInstallStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum) {
  return amb::ClientCall(83, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {});
}

// 84
SaErrorT saHpiFumiUpgradeStatusGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiUint32T* UpgradeStatus) {
  // Reports on the bank named by BankNum, so pass the same number that was used to start the
  // operation.
  return amb::ClientCall(84, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {UpgradeStatus});
}

// 85
SaErrorT saHpiFumiTargetVerifyStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum) {
  return amb::ClientCall(85, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {});
}

// 86
SaErrorT saHpiFumiUpgradeCancel(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum) {
  return amb::ClientCall(86, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {});
}

// 87
SaErrorT saHpiFumiRollbackStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum) {
  return amb::ClientCall(87, {&SessionId, &ResourceId, &FumiNum}, {});
}

// 88
SaErrorT saHpiFumiActivate(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum) {
  return amb::ClientCall(88, {&SessionId, &ResourceId, &FumiNum}, {});
}

// 89
SaErrorT saHpiHotSwapPolicyCancel(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  return amb::ClientCall(89, {&SessionId, &ResourceId}, {});
}

// 90
SaErrorT saHpiResourceActiveSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  return amb::ClientCall(90, {&SessionId, &ResourceId}, {});
}

// 91
SaErrorT saHpiResourceInactiveSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId) {
  return amb::ClientCall(91, {&SessionId, &ResourceId}, {});
}

// 92
SaErrorT saHpiAutoInsertTimeoutGet(SaHpiSessionIdT SessionId, SaHpiInt64T* Timeout) {
  return amb::ClientCall(92, {&SessionId}, {Timeout});
}

// 93
SaErrorT saHpiAutoInsertTimeoutSet(SaHpiSessionIdT SessionId, SaHpiTimeoutT Timeout) {
  // SAHPI_TIMEOUT_BLOCK is accepted as a setting, and anything below it is refused. A value of 0
  // passes as well.
  if (Timeout < SAHPI_TIMEOUT_BLOCK) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(93, {&SessionId, &Timeout}, {});
}

// 94
SaErrorT saHpiAutoExtractTimeoutGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiInt64T* Timeout) {
  return amb::ClientCall(94, {&SessionId, &ResourceId}, {Timeout});
}

// 95
SaErrorT saHpiAutoExtractTimeoutSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiTimeoutT Timeout) {
  // Applies the same limit as the insertion time-out, but the value is set for one resource,
  // whereas saHpiAutoInsertTimeoutSet takes no resource id.
  if (Timeout < SAHPI_TIMEOUT_BLOCK) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(95, {&SessionId, &ResourceId, &Timeout}, {});
}

// 96
SaErrorT saHpiHotSwapStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* State) {
  return amb::ClientCall(96, {&SessionId, &ResourceId}, {State});
}

// 97
SaErrorT saHpiHotSwapActionRequest(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiHsActionT Action) {
  // Just 0 and 1 are accepted as actions.
  if (Action > 1) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(97, {&SessionId, &ResourceId, &Action}, {});
}

// 98
SaErrorT saHpiHotSwapIndicatorStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* State) {
  return amb::ClientCall(98, {&SessionId, &ResourceId}, {State});
}

// 99
SaErrorT saHpiHotSwapIndicatorStateSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiHsIndicatorStateT State) {
  if (State > 1) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(99, {&SessionId, &ResourceId, &State}, {});
}

// 100
SaErrorT saHpiParmControl(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiParmActionT Action) {
  // Accepts actions 0 to 2 and sends the number unchanged.
  if (Action > 2) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(100, {&SessionId, &ResourceId, &Action}, {});
}

// 101
SaErrorT saHpiResourceLoadIdGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiLoadIdT* LoadId) {
  return amb::ClientCall(101, {&SessionId, &ResourceId}, {LoadId});
}

// 102
SaErrorT saHpiResourceLoadIdSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, const SaHpiLoadIdT* LoadId) {
  return amb::ClientCall(102, {&SessionId, &ResourceId, LoadId}, {});
}

// 103
SaErrorT saHpiResourceResetStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* ResetAction) {
  return amb::ClientCall(103, {&SessionId, &ResourceId}, {ResetAction});
}

// 104
SaErrorT saHpiResourceResetStateSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiResetActionT ResetAction) {
  // The highest reset action accepted is 3. Refusing larger numbers here keeps a wrong value from
  // reaching a call that acts on hardware.
  if (ResetAction > 3) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(104, {&SessionId, &ResourceId, &ResetAction}, {});
}

// 116
SaErrorT saHpiMyEntityPathGet(SaHpiSessionIdT SessionId, SaHpiEntityPathT* EntityPath) {
  // Also serves as the first step of saHpiResourceIdGet, which passes the path found here to
  // saHpiGetIdByEntityPath. A change in what this returns affects that function too.
  return amb::ClientCall(116, {&SessionId}, {EntityPath});
}

// 118
SaErrorT saHpiFumiSpecInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiFumiSpecInfoT* SpecInfo) {
  return amb::ClientCall(118, {&SessionId, &ResourceId, &FumiNum}, {SpecInfo});
}

// 119
SaErrorT saHpiFumiServiceImpactGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiFumiServiceImpactDataT* ServiceImpact) {
  return amb::ClientCall(119, {&SessionId, &ResourceId, &FumiNum}, {ServiceImpact});
}

// 120
SaErrorT saHpiFumiSourceComponentInfoGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiBankNumT BankNum, SaHpiEntryIdT ComponentEntryId, SaHpiEntryIdT* NextComponentEntryId, SaHpiFumiComponentInfoT* ComponentInfo) {
  // Components are walked by entry within one bank: NextComponentEntryId feeds the next call until
  // it equals SAHPI_LAST_ENTRY.
  if (NextComponentEntryId == nullptr || ComponentInfo == nullptr || ComponentEntryId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::ClientCall(120, {&SessionId, &ResourceId, &FumiNum, &BankNum, &ComponentEntryId}, {NextComponentEntryId, ComponentInfo});
}

// 121
SaErrorT saHpiFumiTargetComponentInfoGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiBankNumT BankNum, SaHpiEntryIdT ComponentEntryId, SaHpiEntryIdT* NextComponentEntryId, SaHpiFumiComponentInfoT* ComponentInfo) {
  if (NextComponentEntryId == nullptr || ComponentInfo == nullptr || ComponentEntryId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  // Has the same parameters as call 120, but the number selects the target bank's components
  // instead of those of the source.
  return amb::ClientCall(121, {&SessionId, &ResourceId, &FumiNum, &BankNum, &ComponentEntryId}, {NextComponentEntryId, ComponentInfo});
}

// 122
SaErrorT saHpiFumiLogicalTargetInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiFumiLogicalBankInfoT* BankInfo) {
  return amb::ClientCall(122, {&SessionId, &ResourceId, &FumiNum}, {BankInfo});
}

// 123
SaErrorT saHpiFumiLogicalTargetComponentInfoGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiEntryIdT ComponentEntryId, SaHpiEntryIdT* NextComponentEntryId, SaHpiFumiLogicalComponentInfoT* ComponentInfo) {
  if (NextComponentEntryId == nullptr || ComponentInfo == nullptr || ComponentEntryId == SAHPI_LAST_ENTRY) return SA_ERR_HPI_INVALID_PARAMS;
  // The logical target is not tied to a numbered bank, so this request leaves out the BankNum that
  // calls 120 and 121 carry.
  return amb::ClientCall(123, {&SessionId, &ResourceId, &FumiNum, &ComponentEntryId}, {NextComponentEntryId, ComponentInfo});
}

// 124
SaErrorT saHpiFumiTargetVerifyMainStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum) {
  return amb::ClientCall(124, {&SessionId, &ResourceId, &FumiNum}, {});
}

// 125
SaErrorT saHpiFumiAutoRollbackDisableGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T* Disable) {
  return amb::ClientCall(125, {&SessionId, &ResourceId, &FumiNum}, {Disable});
}

// 126
SaErrorT saHpiFumiAutoRollbackDisableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T Disable) {
  // The flag has a negative sense: a nonzero Disable turns automatic rollback off, and 0 leaves it
  // on.
  return amb::ClientCall(126, {&SessionId, &ResourceId, &FumiNum, &Disable}, {});
}

// 127
SaErrorT saHpiFumiActivateStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T Logical) {
  // Adds the Logical flag that call 88 lacks. The two are separate requests, and this one starts
  // the activation without waiting for its end.
  return amb::ClientCall(127, {&SessionId, &ResourceId, &FumiNum, &Logical}, {});
}

// 128
SaErrorT saHpiFumiCleanup(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum) {
  // Works on one bank, so clearing several takes one call for each.
  return amb::ClientCall(128, {&SessionId, &ResourceId, &FumiNum, &BankNum}, {});
}
