// Sensor, instrument, sensor-log and debug calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 129
SaErrorT ambApiDebug(SaHpiUint32T Level) {
  // No session is involved: the level is the sole input, so this can be called without a
  // SessionId.
  return amb::ClientCall(129, {&Level}, {});
}

// 420
SaErrorT ambDebugFlagsGet(SaHpiUint32T* Flags) {
  // The input list is empty on purpose, since neither a session nor a selector is needed.
  return amb::ClientCall(420, {}, {Flags});
}

// 421
SaErrorT ambDebugFlagsSet(SaHpiUint32T Flags) {
  // Sends the full flag word. To turn on one bit and keep the rest, read the flags first: 0x01
  // combined with 0x04 is sent as 0x05.
  return amb::ClientCall(421, {&Flags}, {});
}

// 130
SaErrorT ambApiExit(void) {
  // With both lists empty, the return code is all the caller gets back.
  return amb::ClientCall(130, {}, {});
}

// 345
SaErrorT ambHpiRestart(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(345, {&SessionId}, {});
}

// 373
SaErrorT ambHpiReboot(SaHpiSessionIdT SessionId) {
  // Restart, reboot and reset have identical signatures, so the call numbers 345, 373 and 346 are
  // all that keeps them apart. Take care when copying one of these lines.
  return amb::ClientCall(373, {&SessionId}, {});
}

// 346
SaErrorT ambHpiReset(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(346, {&SessionId}, {});
}

// 131
SaErrorT ambSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T DataNumber, SaHpiSensorReadingT* Reading, SaHpiUint16T* EventState) {
  // The sensor is chosen by a single DataNumber, not by the resource and sensor pair used by the
  // calls that follow.
  return amb::ClientCall(131, {&SessionId, &DataNumber}, {Reading, EventState});
}

// 132
SaErrorT ambHpiSensorStateReadingSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint16T EventState, const SaHpiSensorReadingT* Reading) {
  return amb::ClientCall(132, {&SessionId, &ResourceId, &SensorNum, &EventState, Reading}, {});
}

// 133
SaErrorT ambHpiSensorStateReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint16T EventState, SaHpiSensorReadingT* Reading) {
  // EventState is an input here and selects which state's reading is wanted; in
  // ambSensorReadingGet it is an output.
  return amb::ClientCall(133, {&SessionId, &ResourceId, &SensorNum, &EventState}, {Reading});
}

// 134
SaErrorT ambHpiSensorPollIntervalGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T* PollInterval) {
  return amb::ClientCall(134, {&SessionId, &ResourceId, &SensorNum}, {PollInterval});
}

// 135
SaErrorT ambHpiSensorPollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T PollInterval) {
  // A resource and sensor number together name the sensor, so both must precede the new interval.
  // The unit and limits of the interval are not checked here.
  return amb::ClientCall(135, {&SessionId, &ResourceId, &SensorNum, &PollInterval}, {});
}

// 136
SaErrorT ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T* DelayCount) {
  return amb::ClientCall(136, {&SessionId, &ResourceId, &SensorNum}, {DelayCount});
}

// 137
SaErrorT ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T DelayCount) {
  return amb::ClientCall(137, {&SessionId, &ResourceId, &SensorNum, &DelayCount}, {});
}

// 138
SaErrorT ambHpiSensorStateSeverityGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiEventStateT EventStateMask, SaHpiSeverityT* Severities) {
  // Severities is not part of the output list below, so ClientCall never sees this pointer and the
  // test has to be made here.
  if (Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Starts out as an empty result, zero and a null pointer, so that the structure is well defined
  // even if the call fails before filling it.
  AmbHpiSensorStateSeveritiesT received{0, nullptr};
  // The status is kept in a variable instead of being returned at once, because the received
  // structure still has to be handed to TakeSeverities.
  const SaErrorT rv = amb::ClientCall(138, {&SessionId, &ResourceId, &SensorNum, &EventStateMask}, {&received});
  // Runs whatever the status is, so it may be given the empty structure from above. The caller
  // should look at the return code before using Severities.
  amb::TakeSeverities(received, Severities);
  return rv;
}

// 139
SaErrorT ambHpiSensorStateSeveritySet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities) {
  // The array is read through MakeSeverities and not passed to ClientCall directly, so a null
  // pointer has to be stopped before that.
  if (Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The caller's bare array carries no length, so the mask goes along with it. Keeping the result
  // in a named local gives it an address for the input list.
  const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(EventStateMask, Severities);
  // The mask is sent as an input of its own as well. It must be the same one that was given to
  // MakeSeverities, or mask and severities would no longer belong together.
  return amb::ClientCall(139, {&SessionId, &ResourceId, &SensorNum, &EventStateMask, &sent}, {});
}

// 347
SaErrorT ambHpiInstrumentNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, const SaHpiTextBufferT* Name) {
  return amb::ClientCall(347, {&SessionId, &ResourceId, &RdrType, &InstrumentNum, Name}, {});
}

// 431
SaErrorT ambHpiInstrumentNameSetDefault(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, SaHpiTextBufferT* Name) {
  // Name is an output although this is a set call: no text is sent, and the buffer receives one.
  return amb::ClientCall(431, {&SessionId, &ResourceId, &RdrType, &InstrumentNum}, {Name});
}

// 475
SaErrorT ambHpiInstrumentDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, const SaHpiTextBufferT* Description) {
  // Four numbers identify the instrument before the text: session, resource, record type and
  // instrument number. For descriptions the set has the lower call number, 475, and the get has
  // 476.
  return amb::ClientCall(475, {&SessionId, &ResourceId, &RdrType, &InstrumentNum, Description}, {});
}

// 476
SaErrorT ambHpiInstrumentDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, SaHpiTextBufferT* Description) {
  return amb::ClientCall(476, {&SessionId, &ResourceId, &RdrType, &InstrumentNum}, {Description});
}

// 490
SaErrorT saHpiInstrumentUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, SaHpiUint32T* UpdateCount) {
  // Carries the saHpi prefix instead of ambHpi but takes the same path through ClientCall as its
  // neighbours.
  return amb::ClientCall(490, {&SessionId, &ResourceId, &RdrType, &InstrumentNum}, {UpdateCount});
}

// 142
SaErrorT ambHpiSensorLogEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled) {
  return amb::ClientCall(142, {&SessionId}, {Enabled});
}

// 143
SaErrorT ambHpiSensorLogEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled) {
  return amb::ClientCall(143, {&SessionId, &Enabled}, {});
}

// 144
SaErrorT ambHpiSensorLogAccumPeriodGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Period) {
  return amb::ClientCall(144, {&SessionId}, {Period});
}

// 145
SaErrorT ambHpiSensorLogAccumPeriodSet(SaHpiSessionIdT SessionId, SaHpiUint32T Period) {
  return amb::ClientCall(145, {&SessionId, &Period}, {});
}

// 146
SaErrorT ambHpiSensorLogSizeGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Size) {
  return amb::ClientCall(146, {&SessionId}, {Size});
}

// 147
SaErrorT ambHpiSensorLogFirstLastGet(SaHpiSessionIdT SessionId, SaHpiUint32T* First, SaHpiUint32T* Last) {
  // Both ends of the log come from one call, so they need not be pieced together from two separate
  // reads.
  return amb::ClientCall(147, {&SessionId}, {First, Last});
}

// 148
SaErrorT ambHpiSensorLogTimestampGet(SaHpiSessionIdT SessionId, SaHpiUint32T RecordIndex, SaHpiInt64T* Timestamp, SaHpiUint32T* NextIndex) {
  // Gives the time of one record and the index to go on with. The caller holds the position, as
  // this function stores nothing between calls.
  return amb::ClientCall(148, {&SessionId, &RecordIndex}, {Timestamp, NextIndex});
}

// 149
SaErrorT ambHpiSensorLogEntryGet(SaHpiSessionIdT SessionId, SaHpiUint32T RecordIndex, SaHpiUint32T SensorNum, AmbHpiSensorLogEntryT* Entry) {
  // One record is read for one sensor at a time: RecordIndex chooses the record, SensorNum the
  // sensor within it. The two share a type, so their order matters.
  return amb::ClientCall(149, {&SessionId, &RecordIndex, &SensorNum}, {Entry});
}
