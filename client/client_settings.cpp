// Sensor extension, preference and per-user setting calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 140
SaErrorT ambHpiExtendedSensorRdrGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint32T RecordSize, AmbHpiExtendedSensorRdrT* Record, SaHpiUint32T* SizeReturned) {
  // RecordSize is a plain value in the request and does not change the type behind Record. The
  // caller must provide a whole AmbHpiExtendedSensorRdrT, and SizeReturned reports the size given
  // back.
  return amb::ClientCall(140, {&SessionId, &Resource, &Sensor, &RecordSize}, {Record, SizeReturned});
}

// 141
SaErrorT ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor) {
  // The empty second list means that nothing comes back besides the return value, so that is the
  // caller's sole sign of success.
  return amb::ClientCall(141, {&SessionId, &Resource, &Sensor}, {});
}

// 252
SaErrorT ambHpiCurrentPrivilegeMaskGet(SaHpiSessionIdT SessionId, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2) {
  // The privileges come as two separate 64-bit words. Keep their order, because both have the same
  // type and a swap would compile.
  return amb::ClientCall(252, {&SessionId}, {PrivilegeMask1, PrivilegeMask2});
}

// 253
SaErrorT ambHpiCurrentMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Units) {
  return amb::ClientCall(253, {&SessionId}, {Units});
}

// 254
SaErrorT ambHpiCurrentMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* Units) {
  // Sends the complete units structure. To alter one unit, fill the structure with
  // ambHpiCurrentMeasurementUnitsGet, change that member and send all of it back.
  return amb::ClientCall(254, {&SessionId, Units}, {});
}

// 255
SaErrorT ambHpiUserMeasurementUnitsGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, AmbHpiMeasurementUnitsT* Units) {
  // The units exist in three scopes with separate call numbers: 253 and 254 for the current one,
  // 255 and 256 for a named user, and 257 and 258 for the global one. Only the named-user pair
  // carries a user name.
  return amb::ClientCall(255, {&SessionId, UserName}, {Units});
}

// 256
SaErrorT ambHpiUserMeasurementUnitsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const AmbHpiMeasurementUnitsT* Units) {
  return amb::ClientCall(256, {&SessionId, UserName, Units}, {});
}

// 257
SaErrorT ambHpiGlobalMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Units) {
  return amb::ClientCall(257, {&SessionId}, {Units});
}

// 258
SaErrorT ambHpiGlobalMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* Units) {
  // Without a user name this has the same shape as call 254. The number alone decides whether the
  // global or the current units are written.
  return amb::ClientCall(258, {&SessionId, Units}, {});
}

// 259
SaErrorT ambHpiCurrentWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Parameters) {
  return amb::ClientCall(259, {&SessionId}, {Parameters});
}

// 260
SaErrorT ambHpiCurrentWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* Parameters) {
  return amb::ClientCall(260, {&SessionId, Parameters}, {});
}

// 261
SaErrorT ambHpiUserWebParametersGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, AmbHpiWebParametersT* Parameters) {
  // The web parameters follow the same three scopes as the measurement units, with numbers 259 to
  // 264. UserName is an input and therefore belongs in the first list, before the structure that
  // is returned.
  return amb::ClientCall(261, {&SessionId, UserName}, {Parameters});
}

// 262
SaErrorT ambHpiUserWebParametersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const AmbHpiWebParametersT* Parameters) {
  return amb::ClientCall(262, {&SessionId, UserName, Parameters}, {});
}

// 263
SaErrorT ambHpiGlobalWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Parameters) {
  return amb::ClientCall(263, {&SessionId}, {Parameters});
}

// 264
SaErrorT ambHpiGlobalWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* Parameters) {
  // Writes the global structure as a whole, so members the caller left unfilled are part of what
  // is sent.
  return amb::ClientCall(264, {&SessionId, Parameters}, {});
}

// 265
SaErrorT ambHpiCurrentLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* LanguageCode) {
  return amb::ClientCall(265, {&SessionId}, {LanguageCode});
}

// 266
SaErrorT ambHpiCurrentLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T LanguageCode) {
  return amb::ClientCall(266, {&SessionId, &LanguageCode}, {});
}

// 423
SaErrorT ambHpiCurrentUserLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* LanguageCode) {
  // Call 423 has the same signature as call 265 but is a separate request. Do not merge the two
  // functions because they look alike.
  return amb::ClientCall(423, {&SessionId}, {LanguageCode});
}

// 424
SaErrorT ambHpiCurrentUserLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T LanguageCode) {
  return amb::ClientCall(424, {&SessionId, &LanguageCode}, {});
}

// 425
SaErrorT ambHpiUserLanguageGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T* LanguageCode) {
  return amb::ClientCall(425, {&SessionId, UserName}, {LanguageCode});
}

// 426
SaErrorT ambHpiUserLanguageSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T LanguageCode) {
  // LanguageCode is passed by value and needs the ampersand, while UserName is already a pointer.
  // Mixing such arguments in one list is normal here.
  return amb::ClientCall(426, {&SessionId, UserName, &LanguageCode}, {});
}

// 267
SaErrorT ambHpiCurrentFENNICKFlagsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Flags) {
  return amb::ClientCall(267, {&SessionId}, {Flags});
}

// 268
SaErrorT ambHpiCurrentFENNICKFlagsSet(SaHpiSessionIdT SessionId, SaHpiUint32T Flags) {
  // The flags are sent as one whole word. To set one bit, read the word with call 267 first: if it
  // returns 5, adding the bit worth 2 means sending 7. Sending just 2 would pass zeros for the
  // bits that were set.
  return amb::ClientCall(268, {&SessionId, &Flags}, {});
}

// 363
SaErrorT ambHpiTransientAlarmSeverityGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Severity) {
  return amb::ClientCall(363, {&SessionId}, {Severity});
}

// 364
SaErrorT ambHpiTransientAlarmSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T Severity) {
  // No range test is made on Severity here, unlike saHpiResourceSeveritySet, which checks it with
  // IsSeverity before it sends anything.
  return amb::ClientCall(364, {&SessionId, &Severity}, {});
}

// 461
SaErrorT ambHpiIotUseWebSocketsGet(SaHpiSessionIdT SessionId, SaHpiUint8T* UseWebSockets) {
  return amb::ClientCall(461, {&SessionId}, {UseWebSockets});
}

// 462
SaErrorT ambHpiIotUseWebSocketsSet(SaHpiSessionIdT SessionId, SaHpiUint8T UseWebSockets) {
  // The flag is one byte wide in both directions, so the getter's storage and this parameter must
  // keep the same type.
  return amb::ClientCall(462, {&SessionId, &UseWebSockets}, {});
}

// 365
SaErrorT ambHpiExternalSensorZCoordGet(SaHpiSessionIdT SessionId, SaHpiUint32T* ZCoordinateSetting) {
  return amb::ClientCall(365, {&SessionId}, {ZCoordinateSetting});
}

// 366
SaErrorT ambHpiExternalSensorZCoordSet(SaHpiSessionIdT SessionId, SaHpiUint32T ZCoordinateSetting) {
  return amb::ClientCall(366, {&SessionId, &ZCoordinateSetting}, {});
}
