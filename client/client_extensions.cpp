// Cloud, wireless, sensor-type and other extension calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 386
SaErrorT ambHpiPopulateAwsConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Directory, const SaHpiTextBufferT* ThingName, const SaHpiTextBufferT* Extra, SaHpiUint8T* Configured, SaHpiTextBufferT* ErrorText) {
  // Configured and ErrorText are separate from the return value, so a caller should look at the
  // result first and at these two only after SA_OK. Extra has to be a real buffer even when there
  // is nothing to put in it, since a null request slot is refused with -1009.
  return amb::ClientCall(386, {&SessionId, Directory, ThingName, Extra}, {Configured, ErrorText});
}

// 459
SaErrorT ambHpiPopulateAzureConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Directory, const SaHpiTextBufferT* ThingName, const SaHpiTextBufferT* Extra, SaHpiUint8T* Configured, SaHpiTextBufferT* ErrorText) {
  return amb::ClientCall(459, {&SessionId, Directory, ThingName, Extra}, {Configured, ErrorText});
}

// 484
SaErrorT ambHpiPopulateGreengrassConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Directory, const SaHpiTextBufferT* ThingName, const SaHpiTextBufferT* Extra, const SaHpiTextBufferT* Endpoint, SaHpiUint8T* Configured, SaHpiTextBufferT* ErrorText) {
  // Takes one request value more than the AWS and Azure calls: Endpoint comes last, after Extra.
  // The reply slots are the same as theirs.
  return amb::ClientCall(484, {&SessionId, Directory, ThingName, Extra, Endpoint}, {Configured, ErrorText});
}

// 473
SaErrorT ambHpiUnconfigureIot(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Provider) {
  return amb::ClientCall(473, {&SessionId, Provider}, {});
}

// 387
SaErrorT ambHpiUpgradeReportProgress(SaHpiSessionIdT SessionId, SaHpiUint32T FUMINumber, SaHpiUint32T UpgradeStatus, SaHpiUint8T SetInProgress, SaHpiUint8T ClearInProgress) {
  // The two flags are independent bytes and are passed on as given; nothing here stops a caller
  // from setting both or neither.
  return amb::ClientCall(387, {&SessionId, &FUMINumber, &UpgradeStatus, &SetInProgress, &ClearInProgress}, {});
}

// 388
SaErrorT ambHpiWlanEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled) {
  return amb::ClientCall(388, {&SessionId}, {Enabled});
}

// 389
SaErrorT ambHpiWlanEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled) {
  return amb::ClientCall(389, {&SessionId, &Enabled}, {});
}

// 390
SaErrorT ambHpiWlanScanRequest(SaHpiSessionIdT SessionId) {
  // Returns just the result of the request. Networks are read separately, one index at a time,
  // through ambHpiWlanScanResultGet.
  return amb::ClientCall(390, {&SessionId}, {});
}

// 391
SaErrorT ambHpiWlanScanResultGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResultIndex, SaHpiTextBufferT* SSID, SaHpiTextBufferT* BSSID, SaHpiUint32T* Flags, SaHpiInt32T* SignalLevel) {
  // One exchange fetches one entry, so a list is read by calling again with another ResultIndex.
  // Each such call opens its own connection, and entries read in a row are not one snapshot.
  return amb::ClientCall(391, {&SessionId, &ResultIndex}, {SSID, BSSID, Flags, SignalLevel});
}

// 392
SaErrorT ambHpiWlanCurrentGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Connected, SaHpiTextBufferT* SSID, SaHpiTextBufferT* WPAState) {
  return amb::ClientCall(392, {&SessionId}, {Connected, SSID, WPAState});
}

// 393
SaErrorT ambHpiWlanStoredNetworkGet(SaHpiSessionIdT SessionId, SaHpiUint32T NetworkIndex, SaHpiTextBufferT* SSID, SaHpiUint32T* Flags) {
  return amb::ClientCall(393, {&SessionId, &NetworkIndex}, {SSID, Flags});
}

// 394
SaErrorT ambHpiWlanStoredInfoGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID, SaHpiUint32T* Flags) {
  // Looks a network up by SSID, where ambHpiWlanStoredNetworkGet uses an index; SSID is therefore
  // a request value here and a reply destination there.
  return amb::ClientCall(394, {&SessionId, SSID}, {Flags});
}

// 395
SaErrorT ambHpiWlanSsidAddConnect(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID, const SaHpiTextBufferT* PassPhrase) {
  // PassPhrase is a required slot: for a network without one the caller passes a buffer with no
  // text, not a null pointer, which would give -1009.
  return amb::ClientCall(395, {&SessionId, SSID, PassPhrase}, {});
}

// 396
SaErrorT ambHpiWlanSsidEnableSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID, SaHpiUint8T Enabled) {
  return amb::ClientCall(396, {&SessionId, SSID, &Enabled}, {});
}

// 397
SaErrorT ambHpiWlanSsidRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID) {
  return amb::ClientCall(397, {&SessionId, SSID}, {});
}

// 403
SaErrorT ambHpiGenerateUserEvent(SaHpiSessionIdT SessionId, SaHpiUint32T EventCode, SaHpiUint32T Severity, const SaHpiTextBufferT* Text) {
  return amb::ClientCall(403, {&SessionId, &EventCode, &Severity, Text}, {});
}

// 406
SaErrorT ambHpiDiscoverAt(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Bus, const SaHpiTextBufferT* InterfaceAddress) {
  return amb::ClientCall(406, {&SessionId, Bus, InterfaceAddress}, {});
}

// 451
SaErrorT ambHpiResourceRemove(SaHpiSessionIdT SessionId, SaHpiUint32T Resource) {
  return amb::ClientCall(451, {&SessionId, &Resource}, {});
}

// 477
SaErrorT ambHpiResourceDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, const SaHpiTextBufferT* Description) {
  return amb::ClientCall(477, {&SessionId, &Resource, Description}, {});
}

// 478
SaErrorT ambHpiResourceDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiTextBufferT* Description) {
  return amb::ClientCall(478, {&SessionId, &Resource}, {Description});
}

// 407
SaErrorT ambHpiInstallSSLCertificate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* CertificateFilePath) {
  // Sends the path, not the contents of the certificate, so the path must mean something to the
  // controller process and not only to the caller.
  return amb::ClientCall(407, {&SessionId, CertificateFilePath}, {});
}

// 408
SaErrorT ambModbusSerialAttributesSet(SaHpiSessionIdT SessionId, SaHpiUint32T Interface, const SaHpiTextBufferT* Attributes) {
  return amb::ClientCall(408, {&SessionId, &Interface, Attributes}, {});
}

// 409
SaErrorT ambModbusSerialAttributesGet(SaHpiSessionIdT SessionId, SaHpiUint32T Interface, SaHpiTextBufferT* Attributes) {
  return amb::ClientCall(409, {&SessionId, &Interface}, {Attributes});
}

// 410
SaErrorT ambHpiSensorStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorType, SaHpiUint8T EventCategory, SaHpiTextBufferT* StateNamesPart1, SaHpiTextBufferT* StateNamesPart2, SaHpiTextBufferT* StateNamesPart3) {
  // The state names come back in three buffers that are filled by position; a caller who needs
  // only the first part must still supply all three.
  return amb::ClientCall(410, {&SessionId, &SensorType, &EventCategory}, {StateNamesPart1, StateNamesPart2, StateNamesPart3});
}

// 411
SaErrorT ambHpiSensorTypeSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiSensorTypeT SensorType, SaHpiEventCategoryT EventCategory, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities) {
  // A null array is fine only with an empty mask. This must be tested before the call, because the
  // slot below holds the address of the local record, which is never null, and so ClientCall can't
  // notice the missing array.
  if (EventStateMask != 0 && Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The record points into the caller's array, which must stay unchanged until the call returns.
  // Mask 0x0003 sends its first two entries: they are packed, not indexed by bit number, so mask
  // 0x0024 also uses entries 0 and 1.
  const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(EventStateMask, Severities);
  // The mask is sent as well as the record, since the severities alone don't say which states they
  // belong to.
  return amb::ClientCall(411, {&SessionId, &ResourceId, &SensorNum, &SensorType, &EventCategory, &EventStateMask, &sent}, {});
}

// 412
SaErrorT ambHpiSensorUserTypeInfoGet(SaHpiSessionIdT SessionId, SaHpiSensorTypeT SensorType, SaHpiTextBufferT* Name, SaHpiSensorTypeT* SensorTypeOut, SaHpiTextBufferT* StateNames1, SaHpiTextBufferT* StateNames2, SaHpiSeverityT* Severities, SaHpiSensorTypeT* NextSensorType) {
  // Severities never reaches ClientCall, whose null test sees only the local record, so it is
  // refused here. The array needs room for 16 entries, because the caller can't limit how many
  // come back.
  if (Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Must start with a null pointer: if the call fails before a record is decoded, TakeSeverities
  // sees null and returns without copying or releasing.
  AmbHpiSensorStateSeveritiesT received{0, nullptr};
  // The record sits between StateNames2 and NextSensorType in the reply order, although the caller
  // knows it as a plain array. SensorTypeOut and NextSensorType share a type, so their places must
  // not be mixed up.
  const SaErrorT rv = amb::ClientCall(412, {&SessionId, &SensorType}, {Name, SensorTypeOut, StateNames1, StateNames2, &received, NextSensorType});
  // Runs before rv is looked at, so that an array the decoder allocated is released on failure
  // too. Returning early on an error would leak it. As a result Severities may have been written
  // even when the call reports an error.
  amb::TakeSeverities(received, Severities);
  return rv;
}

// 413
SaErrorT ambHpiSensorUserTypeInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName, SaHpiSensorTypeT* SensorType, SaHpiTextBufferT* StateNames1, SaHpiTextBufferT* StateNames2, SaHpiSeverityT* Severities) {
  // Same rule as in ambHpiSensorUserTypeInfoGet: an array with room for 16 severities is required.
  if (Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbHpiSensorStateSeveritiesT received{0, nullptr};
  const SaErrorT rv = amb::ClientCall(413, {&SessionId, TypeName}, {SensorType, StateNames1, StateNames2, &received});
  // Hands over and releases the decoded array whatever rv is. The number copied is not returned,
  // so the caller can't learn it from this call.
  amb::TakeSeverities(received, Severities);
  return rv;
}

// 414
SaErrorT ambHpiSensorUserTypeAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName, const SaHpiTextBufferT* StateNames1, const SaHpiTextBufferT* StateNames2, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities, SaHpiSensorTypeT* SensorType) {
  // With a mask of 0 the type is added without severities, and a null array is then accepted.
  if (EventStateMask != 0 && Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(EventStateMask, Severities);
  // SensorType is the only reply destination besides the result; read it only after SA_OK.
  return amb::ClientCall(414, {&SessionId, TypeName, StateNames1, StateNames2, &EventStateMask, &sent}, {SensorType});
}

// 415
SaErrorT ambHpiSensorUserTypeDelete(SaHpiSessionIdT SessionId, SaHpiUint32T SensorType) {
  return amb::ClientCall(415, {&SessionId, &SensorType}, {});
}

// 416
SaErrorT ambHpiSensorUserTypeDeleteByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName) {
  return amb::ClientCall(416, {&SessionId, TypeName}, {});
}

// 417
SaErrorT ambHpiSensorUserTypeUpdate(SaHpiSessionIdT SessionId, SaHpiSensorTypeT SensorType, const SaHpiTextBufferT* StateNames1, const SaHpiTextBufferT* StateNames2, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities) {
  if (EventStateMask != 0 && Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(EventStateMask, Severities);
  // Needs no clean-up afterwards, unlike the calls that receive severities: the record borrows the
  // caller's array and owns nothing.
  return amb::ClientCall(417, {&SessionId, &SensorType, StateNames1, StateNames2, &EventStateMask, &sent}, {});
}

// 418
SaErrorT ambHpiSensorUserTypeUpdateByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName, const SaHpiTextBufferT* StateNames1, const SaHpiTextBufferT* StateNames2, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities) {
  if (EventStateMask != 0 && Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(EventStateMask, Severities);
  // Differs from ambHpiSensorUserTypeUpdate only in the second request slot, a text buffer in
  // place of a number. The slots are untyped, so the call number and the kind of value must be
  // changed together.
  return amb::ClientCall(418, {&SessionId, TypeName, StateNames1, StateNames2, &EventStateMask, &sent}, {});
}

// 419
SaErrorT ambHpiSensorTypeSetByName(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, const SaHpiTextBufferT* TypeName) {
  return amb::ClientCall(419, {&SessionId, &Resource, &Sensor, TypeName}, {});
}

// 427
SaErrorT ambHpiSensorReadingThresholdsSeverityGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiUint8T ThresholdSensor, SaHpiEventStateT SensorEventStates, SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState, SaHpiSensorThresholdsT* Thresholds, SaHpiSeverityT* Severities) {
  if (Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbHpiSensorStateSeveritiesT received{0, nullptr};
  const SaErrorT rv = amb::ClientCall(427, {&SessionId, &ResourceId, &SensorNum, &ThresholdSensor, &SensorEventStates}, {Reading, EventState, Thresholds, &received});
  // Releases the decoded array on every path past the null test above, even if Reading, EventState
  // and Thresholds were not filled.
  amb::TakeSeverities(received, Severities);
  return rv;
}

// 378
SaErrorT ambHpiTestFloat64Set(SaHpiSessionIdT SessionId, SaHpiFloat64T Value) {
  return amb::ClientCall(378, {&SessionId, &Value}, {});
}

// 379
SaErrorT ambHpiTestFloat64Get(SaHpiSessionIdT SessionId, SaHpiFloat64T* Value) {
  return amb::ClientCall(379, {&SessionId}, {Value});
}

// 380
SaErrorT ambHpiTestTextBufferSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Text) {
  return amb::ClientCall(380, {&SessionId, Text}, {});
}

// 381
SaErrorT ambHpiTestTextBufferGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Text) {
  return amb::ClientCall(381, {&SessionId}, {Text});
}

// 382
SaErrorT ambHpiMQTTGetJobs(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(382, {&SessionId}, {});
}

// 383
SaErrorT ambHpiMQTTDescribeJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* JobId) {
  return amb::ClientCall(383, {&SessionId, JobId}, {});
}

// 384
SaErrorT ambHpiMQTTStartNewJob(SaHpiSessionIdT SessionId) {
  return amb::ClientCall(384, {&SessionId}, {});
}

// 385
SaErrorT ambHpiMQTTFinishJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* JobId, SaHpiUint32T Status, const SaHpiTextBufferT* Details) {
  // Status is a by-value number and needs its address taken; the two texts are pointers already.
  return amb::ClientCall(385, {&SessionId, JobId, &Status, Details}, {});
}

// 428
SaErrorT ambHpiAwsIsConnected(SaHpiSessionIdT SessionId, SaHpiUint8T* Connected, SaHpiTextBufferT* StatusText, SaHpiInt32T* LastConnectResult) {
  return amb::ClientCall(428, {&SessionId}, {Connected, StatusText, LastConnectResult});
}

// 460
SaErrorT ambHpiIotIsConnected(SaHpiSessionIdT SessionId, SaHpiUint8T* Connected, SaHpiTextBufferT* Provider, SaHpiTextBufferT* Endpoint, SaHpiInt32T* LastConnectResult) {
  // LastConnectResult is a value reported by the controller, while the return value tells whether
  // this exchange worked. SA_OK can therefore go together with Connected being 0.
  return amb::ClientCall(460, {&SessionId}, {Connected, Provider, Endpoint, LastConnectResult});
}

// 422
SaErrorT saHpiRdrListGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T InstrumentNumber, const SaHpiTextBufferT* FilePath) {
  // FilePath is a request value and the reply list is empty, so the list itself does not come back
  // through this call.
  return amb::ClientCall(422, {&SessionId, &Resource, &InstrumentNumber, FilePath}, {});
}
