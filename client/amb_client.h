// The API client library: one function per API call of the controller.
// Each function checks its arguments, sends one request over the
// controller's socket and returns the controller's result; reply variables
// are written only when the result is SA_OK. -1012 means that the controller
// could not be reached or did not answer properly.
#pragma once

#include "common/AmbHpi.h"
#include "common/SaHpi.h"

// Interface version (B.03.02); sends nothing.
SaHpiVersionT saHpiVersionGet(void);

// The cleaned copy of a reading that saHpiSensorThresholdsSet sends.
SaErrorT NormalizeSensorReading(const SaHpiSensorReadingT* source, SaHpiSensorReadingT* destination);


// ---------------------------------------------------------------------------
// Standard HPI calls

SaErrorT saHpiSessionOpen(SaHpiDomainIdT DomainId, SaHpiSessionIdT* SessionId, void* SecurityParams);
SaErrorT saHpiSessionClose(SaHpiSessionIdT SessionId);
SaErrorT saHpiDiscover(SaHpiSessionIdT SessionId);
SaErrorT saHpiDomainInfoGet(SaHpiSessionIdT SessionId, SaHpiDomainInfoT* DomainInfo);
SaErrorT saHpiRptEntryGet(SaHpiSessionIdT SessionId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId, SaHpiRptEntryT* RptEntry);
SaErrorT saHpiRptEntryGetByResourceId(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiRptEntryT* RptEntry);
SaErrorT saHpiResourceSeveritySet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSeverityT Severity);
SaErrorT saHpiResourceTagSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, const SaHpiTextBufferT* ResourceTag);
SaErrorT saHpiGetIdByEntityPath(SaHpiSessionIdT SessionId, SaHpiEntityPathT EntityPath, SaHpiRdrTypeT InstrumentType, SaHpiUint32T* InstanceId, SaHpiResourceIdT* ResourceId, SaHpiInstrumentIdT* InstrumentId, SaHpiUint32T* RptUpdateCount);
SaErrorT saHpiEventLogInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiEventLogInfoT* Info);
SaErrorT ambHpiEventLogInfoGetExtended(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiEventLogInfoT* Info, SaHpiUint32T* ChangeCounter);
SaErrorT saHpiEventLogCapabilitiesGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* EventLogCapabilities);
SaErrorT saHpiEventLogEntryGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* PrevEntryId, SaHpiEntryIdT* NextEntryId, SaHpiEventLogEntryT* EventLogEntry, SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry);
SaErrorT saHpiEventLogEntryAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, const SaHpiEventT* EvtEntry);
SaErrorT saHpiEventLogClear(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId);
SaErrorT saHpiEventLogTimeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiInt64T* Time);
SaErrorT saHpiEventLogTimeSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiInt64T Time);
SaErrorT saHpiEventLogStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint8T* EnableState);
SaErrorT saHpiEventLogStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint8T EnableState);
SaErrorT saHpiEventLogOverflowReset(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId);
SaErrorT saHpiSubscribe(SaHpiSessionIdT SessionId);
SaErrorT saHpiUnsubscribe(SaHpiSessionIdT SessionId);
SaErrorT saHpiEventGet(SaHpiSessionIdT SessionId, SaHpiTimeoutT Timeout, SaHpiEventT* Event, SaHpiRdrT* Rdr, SaHpiRptEntryT* RptEntry, SaHpiUint32T* EventQueueStatus);
SaErrorT saHpiAlarmGetNext(SaHpiSessionIdT SessionId, SaHpiSeverityT Severity, SaHpiBoolT UnacknowledgedOnly, SaHpiAlarmT* Alarm);
SaErrorT saHpiAlarmGet(SaHpiSessionIdT SessionId, SaHpiUint32T AlarmId, SaHpiAlarmT* Alarm);
SaErrorT saHpiAlarmAcknowledge(SaHpiSessionIdT SessionId, SaHpiAlarmIdT AlarmId, SaHpiSeverityT Severity);
SaErrorT saHpiAlarmDelete(SaHpiSessionIdT SessionId, SaHpiAlarmIdT AlarmId, SaHpiSeverityT Severity);
SaErrorT ambHpiAlarmGetName(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint16T EventState, SaHpiTextBufferT* Name);
SaErrorT saHpiRdrGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId, SaHpiRdrT* Rdr);
SaErrorT saHpiRdrGetByInstrumentId(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId, SaHpiRdrT* Rdr);
SaErrorT saHpiRdrUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* UpdateCount);
SaErrorT saHpiSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState);
SaErrorT saHpiSensorThresholdsGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiSensorThresholdsT* SensorThresholds);
SaErrorT saHpiSensorThresholdsSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, const SaHpiSensorThresholdsT* SensorThresholds);
SaErrorT saHpiSensorTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T* Type, SaHpiUint8T* Category);
SaErrorT saHpiSensorEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T* SensorEnabled);
SaErrorT saHpiSensorEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T SensorEnabled);
SaErrorT saHpiSensorEventEnableGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T* SensorEventsEnabled);
SaErrorT saHpiSensorEventEnableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint8T SensorEventsEnabled);
SaErrorT saHpiSensorEventMasksGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiEventStateT* AssertEventMask, SaHpiEventStateT* DeassertEventMask);
SaErrorT saHpiSensorEventMasksSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T Action, SaHpiUint16T AssertEventMask, SaHpiUint16T DeassertEventMask);
SaErrorT saHpiControlTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiUint32T* Type);
SaErrorT saHpiControlGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum, SaHpiCtrlModeT* CtrlMode, SaHpiCtrlStateT* CtrlState);
SaErrorT ambHpiControlDiscreteStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum, SaHpiUint32T* StateCount, SaHpiTextBufferT* Names1, SaHpiTextBufferT* Names2);
SaErrorT saHpiControlSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum, SaHpiCtrlModeT CtrlMode, const SaHpiCtrlStateT* CtrlState);
SaErrorT saHpiIdrInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T IdrId, SaHpiIdrInfoT* IdrInfo);
SaErrorT saHpiIdrAreaHeaderGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId, SaHpiEntryIdT* NextAreaId, SaHpiIdrAreaHeaderT* Header);
SaErrorT saHpiIdrAreaAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT* AreaId);
SaErrorT saHpiIdrAreaAddById(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId);
SaErrorT saHpiIdrAreaDelete(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiEntryIdT AreaId);
SaErrorT saHpiIdrFieldGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiEntryIdT AreaId, SaHpiIdrFieldTypeT FieldType, SaHpiEntryIdT FieldId, SaHpiEntryIdT* NextFieldId, SaHpiIdrFieldT* Field);
SaErrorT saHpiIdrFieldAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrFieldT* Field);
SaErrorT saHpiIdrFieldAddById(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiIdrFieldT* Field);
SaErrorT saHpiIdrFieldSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, const SaHpiIdrFieldT* Field);
SaErrorT saHpiIdrFieldDelete(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId, SaHpiEntryIdT AreaId, SaHpiEntryIdT FieldId);
SaErrorT saHpiResourcePowerStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* State);
SaErrorT saHpiResourcePowerStateSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiPowerStateT State);
SaErrorT ambHpiSessionInfoGet(SaHpiUint32T SessionNumber, AmbHpiSessionInfoT* Info);
SaErrorT saHpiDrtEntryGet(SaHpiSessionIdT SessionId, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId, SaHpiDrtEntryT* DrtEntry);
SaErrorT saHpiDomainTagSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* DomainTag);
SaErrorT saHpiResourceIdGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT* ResourceId);
SaErrorT saHpiGetChildEntityPath(SaHpiSessionIdT SessionId, SaHpiEntityPathT ParentEntityPath, SaHpiUint32T* InstanceId, SaHpiEntityPathT* ChildEntityPath, SaHpiUint32T* RptUpdateCount);
SaErrorT saHpiResourceFailedRemove(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId);
SaErrorT saHpiEventAdd(SaHpiSessionIdT SessionId, const SaHpiEventT* EvtEntry);
SaErrorT saHpiAlarmAdd(SaHpiSessionIdT SessionId, SaHpiAlarmT* Alarm);
SaErrorT saHpiWatchdogTimerGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T WatchdogNum, SaHpiWatchdogT* Watchdog);
SaErrorT saHpiWatchdogTimerSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiWatchdogNumT WatchdogNum, const SaHpiWatchdogT* Watchdog);
SaErrorT saHpiWatchdogTimerReset(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T WatchdogNum);
SaErrorT saHpiAnnunciatorGetNext(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiSeverityT Severity, SaHpiBoolT UnacknowledgedOnly, SaHpiAnnouncementT* Announcement);
SaErrorT saHpiAnnunciatorGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T AnnunciatorNum, SaHpiUint32T EntryId, SaHpiAnnouncementT* Announcement);
SaErrorT saHpiAnnunciatorAcknowledge(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiEntryIdT EntryId, SaHpiSeverityT Severity);
SaErrorT saHpiAnnunciatorAdd(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiAnnouncementT* Announcement);
SaErrorT saHpiAnnunciatorDelete(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiEntryIdT EntryId, SaHpiSeverityT Severity);
SaErrorT saHpiAnnunciatorModeGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T AnnunciatorNum, SaHpiUint32T* Mode);
SaErrorT saHpiAnnunciatorModeSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiAnnunciatorNumT AnnunciatorNum, SaHpiAnnunciatorModeT Mode);
SaErrorT saHpiDimiInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiDimiInfoT* DimiInfo);
SaErrorT saHpiDimiTestInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum, SaHpiDimiTestT* DimiTest);
SaErrorT saHpiDimiTestReadinessGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum, SaHpiUint32T* DimiReady);
SaErrorT saHpiDimiTestStart(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiDimiNumT DimiNum, SaHpiDimiTestNumT TestNum, SaHpiUint8T NumberOfParams, const SaHpiDimiTestVariableParamsT* ParamsList);
SaErrorT saHpiDimiTestCancel(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum);
SaErrorT saHpiDimiTestStatusGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiDimiNumT DimiNum, SaHpiDimiTestNumT TestNum, SaHpiUint32T* PercentCompleted, SaHpiDimiTestRunStatusT* RunStatus);
SaErrorT saHpiDimiTestResultsGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T DimiNum, SaHpiUint32T TestNum, SaHpiDimiTestResultsT* TestResults);
SaErrorT saHpiFumiSourceSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiBankNumT BankNum, const SaHpiTextBufferT* SourceUri);
SaErrorT saHpiFumiSourceInfoValidateStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum);
SaErrorT saHpiFumiSourceInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiFumiSourceInfoT* SourceInfo);
SaErrorT saHpiFumiTargetInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiFumiBankInfoT* BankInfo);
SaErrorT saHpiFumiBackupStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum);
SaErrorT saHpiFumiBankBootOrderSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiUint32T Position);
SaErrorT saHpiFumiBankCopyStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T SourceBankNum, SaHpiUint8T TargetBankNum);
SaErrorT saHpiFumiInstallStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum);
SaErrorT saHpiFumiUpgradeStatusGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum, SaHpiUint32T* UpgradeStatus);
SaErrorT saHpiFumiTargetVerifyStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum);
SaErrorT saHpiFumiUpgradeCancel(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum);
SaErrorT saHpiFumiRollbackStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum);
SaErrorT saHpiFumiActivate(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum);
SaErrorT saHpiHotSwapPolicyCancel(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId);
SaErrorT saHpiResourceActiveSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId);
SaErrorT saHpiResourceInactiveSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId);
SaErrorT saHpiAutoInsertTimeoutGet(SaHpiSessionIdT SessionId, SaHpiInt64T* Timeout);
SaErrorT saHpiAutoInsertTimeoutSet(SaHpiSessionIdT SessionId, SaHpiTimeoutT Timeout);
SaErrorT saHpiAutoExtractTimeoutGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiInt64T* Timeout);
SaErrorT saHpiAutoExtractTimeoutSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiTimeoutT Timeout);
SaErrorT saHpiHotSwapStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* State);
SaErrorT saHpiHotSwapActionRequest(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiHsActionT Action);
SaErrorT saHpiHotSwapIndicatorStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* State);
SaErrorT saHpiHotSwapIndicatorStateSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiHsIndicatorStateT State);
SaErrorT saHpiParmControl(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiParmActionT Action);
SaErrorT saHpiResourceLoadIdGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiLoadIdT* LoadId);
SaErrorT saHpiResourceLoadIdSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, const SaHpiLoadIdT* LoadId);
SaErrorT saHpiResourceResetStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T* ResetAction);
SaErrorT saHpiResourceResetStateSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiResetActionT ResetAction);
SaErrorT saHpiMyEntityPathGet(SaHpiSessionIdT SessionId, SaHpiEntityPathT* EntityPath);
SaErrorT saHpiFumiSpecInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiFumiSpecInfoT* SpecInfo);
SaErrorT saHpiFumiServiceImpactGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiFumiServiceImpactDataT* ServiceImpact);
SaErrorT saHpiFumiSourceComponentInfoGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiBankNumT BankNum, SaHpiEntryIdT ComponentEntryId, SaHpiEntryIdT* NextComponentEntryId, SaHpiFumiComponentInfoT* ComponentInfo);
SaErrorT saHpiFumiTargetComponentInfoGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiBankNumT BankNum, SaHpiEntryIdT ComponentEntryId, SaHpiEntryIdT* NextComponentEntryId, SaHpiFumiComponentInfoT* ComponentInfo);
SaErrorT saHpiFumiLogicalTargetInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiFumiLogicalBankInfoT* BankInfo);
SaErrorT saHpiFumiLogicalTargetComponentInfoGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiFumiNumT FumiNum, SaHpiEntryIdT ComponentEntryId, SaHpiEntryIdT* NextComponentEntryId, SaHpiFumiLogicalComponentInfoT* ComponentInfo);
SaErrorT saHpiFumiTargetVerifyMainStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum);
SaErrorT saHpiFumiAutoRollbackDisableGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T* Disable);
SaErrorT saHpiFumiAutoRollbackDisableSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T Disable);
SaErrorT saHpiFumiActivateStart(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T Logical);
SaErrorT saHpiFumiCleanup(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T FumiNum, SaHpiUint8T BankNum);

// ---------------------------------------------------------------------------
// Sensor, instrument, sensor-log and debug calls

SaErrorT ambApiDebug(SaHpiUint32T Level);
SaErrorT ambDebugFlagsGet(SaHpiUint32T* Flags);
SaErrorT ambDebugFlagsSet(SaHpiUint32T Flags);
SaErrorT ambApiExit(void);
SaErrorT ambHpiRestart(SaHpiSessionIdT SessionId);
SaErrorT ambHpiReboot(SaHpiSessionIdT SessionId);
SaErrorT ambHpiReset(SaHpiSessionIdT SessionId);
SaErrorT ambSensorReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T DataNumber, SaHpiSensorReadingT* Reading, SaHpiUint16T* EventState);
SaErrorT ambHpiSensorStateReadingSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint16T EventState, const SaHpiSensorReadingT* Reading);
SaErrorT ambHpiSensorStateReadingGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint16T EventState, SaHpiSensorReadingT* Reading);
SaErrorT ambHpiSensorPollIntervalGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T* PollInterval);
SaErrorT ambHpiSensorPollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T PollInterval);
SaErrorT ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T* DelayCount);
SaErrorT ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T SensorNum, SaHpiUint32T DelayCount);
SaErrorT ambHpiSensorStateSeverityGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiEventStateT EventStateMask, SaHpiSeverityT* Severities);
SaErrorT ambHpiSensorStateSeveritySet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities);
SaErrorT ambHpiInstrumentNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, const SaHpiTextBufferT* Name);
SaErrorT ambHpiInstrumentNameSetDefault(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, SaHpiTextBufferT* Name);
SaErrorT ambHpiInstrumentDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, const SaHpiTextBufferT* Description);
SaErrorT ambHpiInstrumentDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, SaHpiTextBufferT* Description);
SaErrorT saHpiInstrumentUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T InstrumentNum, SaHpiUint32T* UpdateCount);
SaErrorT ambHpiSensorLogEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled);
SaErrorT ambHpiSensorLogEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled);
SaErrorT ambHpiSensorLogAccumPeriodGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Period);
SaErrorT ambHpiSensorLogAccumPeriodSet(SaHpiSessionIdT SessionId, SaHpiUint32T Period);
SaErrorT ambHpiSensorLogSizeGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Size);
SaErrorT ambHpiSensorLogFirstLastGet(SaHpiSessionIdT SessionId, SaHpiUint32T* First, SaHpiUint32T* Last);
SaErrorT ambHpiSensorLogTimestampGet(SaHpiSessionIdT SessionId, SaHpiUint32T RecordIndex, SaHpiInt64T* Timestamp, SaHpiUint32T* NextIndex);
SaErrorT ambHpiSensorLogEntryGet(SaHpiSessionIdT SessionId, SaHpiUint32T RecordIndex, SaHpiUint32T SensorNum, AmbHpiSensorLogEntryT* Entry);

// ---------------------------------------------------------------------------
// Rule, action and expression calls

SaErrorT ambHpiEventFilterCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const SaHpiTextBufferT* Expression);
SaErrorT ambHpiPeriodicExpressionCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, const SaHpiTextBufferT* Expression, SaHpiUint32T Period);
SaErrorT ambHpiEventFilterRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name);
SaErrorT ambHpiEventFilterGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId, SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression);
SaErrorT ambHpiPeriodicExpressionGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId, SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression, SaHpiUint32T* Period);
SaErrorT ambHpiEventFilterGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression, SaHpiUint32T* Period);
SaErrorT ambHpiExpressionEvaluate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Expression, SaHpiSensorReadingT* Value, SaHpiTextBufferT* Text, SaHpiUint8T* IsText);
SaErrorT ambHpiEventActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T Disposition, SaHpiUint32T ActionType, const SaHpiTextBufferT* Parameters, SaHpiUint32T* ActionIndex);
SaErrorT ambHpiEventActionGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T ActionIndex, SaHpiUint32T* NextIndex, SaHpiUint32T* Disposition, SaHpiUint32T* ActionType, SaHpiTextBufferT* Parameters);
SaErrorT ambHpiEventActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T ActionIndex);
SaErrorT ambHpiEventActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiUint32T ActionIndex, SaHpiUint32T Disposition, SaHpiUint32T ActionType, const SaHpiTextBufferT* Parameters);

// ---------------------------------------------------------------------------
// Managed-sensor, reachability and instrument-count calls

SaErrorT ambHpiSensorNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiTextBufferT* Name);
SaErrorT ambHpiSensorNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, const SaHpiTextBufferT* Name);
SaErrorT ambHpiSensorDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiTextBufferT* Description);
SaErrorT ambHpiSensorDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, const SaHpiTextBufferT* Description);
SaErrorT ambHpiSensorUserTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiTextBufferT* UserType, SaHpiTextBufferT* UserSubType);
SaErrorT ambHpiSensorUserTypeSet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, const SaHpiTextBufferT* UserType, const SaHpiTextBufferT* UserSubType);
SaErrorT ambHpiSensorCoordinatesGet(SaHpiSessionIdT SessionId, SaHpiSensorNumT SensorNum, SaHpiTextBufferT* X, SaHpiTextBufferT* Y, SaHpiTextBufferT* Z, SaHpiUint8T* Flag);
SaErrorT ambHpiSensorCoordinatesSet(SaHpiSessionIdT SessionId, SaHpiSensorNumT SensorNum, const SaHpiTextBufferT* X, const SaHpiTextBufferT* Y, const SaHpiTextBufferT* Z, SaHpiUint8T Flag);
SaErrorT ambHpiSensorAttach(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiUint32T ResourceId, SaHpiUint32T PhysSensorNum);
SaErrorT ambHpiSensorDetach(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum);
SaErrorT ambHpiSensorAttachStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorNum, SaHpiUint32T* AttachState, SaHpiUint32T* ResourceId, SaHpiUint32T* PhysSensorNum, SaHpiEntityPathT* EntityPath);
SaErrorT ambHpiSensorManage(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T PhysSensorNum, SaHpiUint8T Create, SaHpiUint32T* SensorNum);
SaErrorT ambHpiSensorManagedNumGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T PhysSensorNum, SaHpiUint32T* SensorNum);
SaErrorT ambHpiInstrumentCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T RdrType, SaHpiUint32T* Count);
SaErrorT ambHpiTotalInstrumentCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T RdrType, SaHpiUint32T* Count);
SaErrorT ambHpiExternalSensorCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Count);
SaErrorT ambServerReachabilityAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Destination, SaHpiUint32T SuccessfulPingsCount, SaHpiUint32T UnsuccessfulPingsCount, SaHpiUint32T SecondsWaitAfterSuccessful, SaHpiUint32T SecondsWaitAfterUnsuccessful, SaHpiUint32T SecondsBeforeResuming, SaHpiUint8T Enabled, SaHpiUint32T* EntryNumber);
SaErrorT ambServerReachabilitySet(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber, const SaHpiTextBufferT* Destination, SaHpiUint32T SuccessfulPingsCount, SaHpiUint32T UnsuccessfulPingsCount, SaHpiUint32T SecondsWaitAfterSuccessful, SaHpiUint32T SecondsWaitAfterUnsuccessful, SaHpiUint32T SecondsBeforeResuming, SaHpiUint8T Enabled);
SaErrorT ambServerReachabilityGetCount(SaHpiSessionIdT SessionId, SaHpiUint32T* Count);
SaErrorT ambServerReachabilityDelete(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber);
SaErrorT ambServerReachabilitySetEnabled(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber, SaHpiUint8T Enabled);
SaErrorT ambServerReachabilityGet(SaHpiSessionIdT SessionId, SaHpiUint32T EntryNumber, SaHpiTextBufferT* Destination, SaHpiUint32T* SuccessfulPingsCount, SaHpiUint32T* UnsuccessfulPingsCount, SaHpiUint32T* SecondsWaitAfterSuccessful, SaHpiUint32T* SecondsWaitAfterUnsuccessful, SaHpiUint32T* SecondsBeforeResuming, SaHpiUint8T* Enabled, SaHpiUint8T* Reachable, SaHpiUint8T* Unreachable);

// ---------------------------------------------------------------------------
// Network and service settings calls

SaErrorT ambHpiHostNameGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* HostName);
SaErrorT ambHpiHostNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* HostName);
SaErrorT ambHpiFQDNGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* FullyQualifiedDomainName);
SaErrorT ambHpiAdapterNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* InterfaceName);
SaErrorT ambHpiAdapterIndexGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* InterfaceName, SaHpiUint32T* AdapterIndex);
SaErrorT ambHpiMACAddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* MACAddress);
SaErrorT ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T* AutoNegotiation, SaHpiUint8T* Duplex, SaHpiInt16T* Speed);
SaErrorT ambHpiInterfaceModeAndSpeedSet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T AutoNegotiation, SaHpiUint8T Duplex, SaHpiInt16T Speed);
SaErrorT ambHpiIPv4DHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T* DHCPOn);
SaErrorT ambHpiIPv4AddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* AddressWithPrefixLength);
SaErrorT ambHpiIPv4AddressSet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T DHCPOn, const SaHpiTextBufferT* AddressPrefix, const SaHpiTextBufferT* Gateway);
SaErrorT ambHpiIPv4GatewayGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* Gateway);
SaErrorT ambHpiIPv4DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList);
SaErrorT ambHpiIPv4DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList);
SaErrorT ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T* AutoconfigurationOn, SaHpiUint8T* DHCPv6On);
SaErrorT ambHpiIPv6AutoDHCPSet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T DHCPv6OrAutoconfiguration);
SaErrorT ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint32T AddressNumber, SaHpiTextBufferT* AddressWithPrefixLength);
SaErrorT ambHpiIPv6AddressesPrefixesGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* AddressList);
SaErrorT ambHpiIPv6AddressesPrefixesGatewaySet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, const SaHpiTextBufferT* AddressList, const SaHpiTextBufferT* Gateway);
SaErrorT ambHpiIPv6RoutesGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint32T RouteNumber, SaHpiTextBufferT* DestinationWithPrefixLength, SaHpiTextBufferT* Gateway);
SaErrorT ambHpiIPv6DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList);
SaErrorT ambHpiIPv6DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList);
SaErrorT ambHpiDNSPreferenceGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Preference);
SaErrorT ambHpiDNSPreferenceSet(SaHpiSessionIdT SessionId, SaHpiUint8T Preference);
SaErrorT ambHpiDefaultDomainGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Domain);
SaErrorT ambHpiDefaultDomainSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Domain);
SaErrorT ambHpiDomainSearchPathGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SearchPath);
SaErrorT ambHpiDomainSearchPathSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SearchPath);
SaErrorT ambHpiHTTPPortGet(SaHpiSessionIdT SessionId, SaHpiUint16T* Port);
SaErrorT ambHpiHTTPPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T Port);
SaErrorT ambHpiHTTPSPortGet(SaHpiSessionIdT SessionId, SaHpiUint16T* Port);
SaErrorT ambHpiHTTPSPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T Port);
SaErrorT ambHpiTelnetEnableAndPortGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint16T* Port);
SaErrorT ambHpiTelnetEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint16T Port);
SaErrorT ambHpiSSHEnableAndPortGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint16T* Port);
SaErrorT ambHpiSSHEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint16T Port);
SaErrorT ambHpiSSHAuthMethodGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Method);
SaErrorT ambHpiSSHAuthMethodSet(SaHpiSessionIdT SessionId, SaHpiUint8T Method);
SaErrorT ambHpiSMTPOwnAddressGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SenderAddress);
SaErrorT ambHpiSMTPOwnAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SenderAddress);
SaErrorT ambHpiSMTPServerGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Server);
SaErrorT ambHpiSMTPServerSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Server);
SaErrorT ambHpiSMTPDefaultRecipientsGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Recipients);
SaErrorT ambHpiSMTPDefaultRecipientsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Recipients);
SaErrorT ambHpiSNMPEnablesGet(SaHpiSessionIdT SessionId, SaHpiUint8T* SNMPServiceEnabled, SaHpiUint8T* SNMPv1V2cEnabled);
SaErrorT ambHpiSNMPEnablesSet(SaHpiSessionIdT SessionId, SaHpiUint8T SNMPServiceEnabled, SaHpiUint8T SNMPv1V2cEnabled);
SaErrorT ambHpiSNMPReadCommunityGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Community);
SaErrorT ambHpiSNMPReadCommunitySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Community);
SaErrorT ambHpiSNMPWriteCommunityGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Community);
SaErrorT ambHpiSNMPWriteCommunitySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Community);
SaErrorT ambHpiSNMPSysNameGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SysName);
SaErrorT ambHpiSNMPSysNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SysName);
SaErrorT ambHpiSNMPSysContactGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SysContact);
SaErrorT ambHpiSNMPSysContactSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SysContact);
SaErrorT ambHpiSNMPSysLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SysLocation);
SaErrorT ambHpiSNMPSysLocationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SysLocation);
SaErrorT ambHpiSNMPTrapDestinationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Destinations);
SaErrorT ambHpiSNMPTrapDestinationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Destinations);
SaErrorT ambHpiSNMPTrapV2EnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled);
SaErrorT ambHpiSNMPTrapV2EnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled);
SaErrorT ambHpiNTPEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled);
SaErrorT ambHpiNTPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled);
SaErrorT ambHpiNTPFromDHCPEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled);
SaErrorT ambHpiNTPFromDHCPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled);
SaErrorT ambHpiNTPServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* PrimaryServer, SaHpiTextBufferT* SecondaryServer);
SaErrorT ambHpiNTPServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* PrimaryServer, const SaHpiTextBufferT* SecondaryServer, SaHpiUint8T Override);
SaErrorT ambHpiIPv4DHCPRejectedServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList);
SaErrorT ambHpiIPv4DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList);
SaErrorT ambHpiIPv6DHCPRejectedServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList);
SaErrorT ambHpiIPv6DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList);

// ---------------------------------------------------------------------------
// Group calls

SaErrorT ambHpiGroupCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName);
SaErrorT ambHpiGroupDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName);
SaErrorT ambHpiGroupGet(SaHpiSessionIdT SessionId, SaHpiUint32T GroupIndex, SaHpiUint32T* NextIndex, SaHpiTextBufferT* GroupName);
SaErrorT ambHpiGroupSensorAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Sensor);
SaErrorT ambHpiGroupSensorInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T Resource, SaHpiUint32T Sensor);
SaErrorT ambHpiGroupSensorDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Sensor);
SaErrorT ambHpiGroupSensorDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position);
SaErrorT ambHpiGroupControlAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T DelayMs);
SaErrorT ambHpiGroupControlInsert(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T DelayMs);
SaErrorT ambHpiGroupControlDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Resource, SaHpiUint32T Control);
SaErrorT ambHpiGroupControlDeleteByIndex(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position);
SaErrorT ambHpiGroupSensorGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T* NextPosition, SaHpiUint32T* Resource, SaHpiUint32T* Sensor);
SaErrorT ambHpiGroupControlGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Position, SaHpiUint32T* NextPosition, SaHpiUint32T* Resource, SaHpiUint32T* Control, SaHpiUint32T* DelayMs);
SaErrorT ambHpiGroupControlReadingAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, const SaHpiSensorReadingT* Value);
SaErrorT ambHpiGroupControlReadingAssignAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, const SaHpiSensorReadingT* Value);
SaErrorT ambHpiGroupControlStateAssign(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Mode, const SaHpiCtrlStateT* State);
SaErrorT ambHpiGroupControlStateAssignAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Mode, const SaHpiCtrlStateT* State);
SaErrorT ambHpiGroupControlCancelAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName);
SaErrorT ambHpiGroupControlGetProgressAsynchronous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T* Done, SaHpiUint32T* Total, SaHpiInt32T* Result);
SaErrorT ambHpiGroupSensorReadingAggregateGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint32T Operation, SaHpiSensorReadingT* Aggregate, SaHpiUint16T* EventState);
SaErrorT ambHpiGroupSensorThresholdsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, const SaHpiSensorThresholdsT* Thresholds);
SaErrorT ambHpiIsOutletGroup(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* GroupName, SaHpiUint8T* OutletGroup);

// ---------------------------------------------------------------------------
// Sensor extension, preference and per-user setting calls

SaErrorT ambHpiExtendedSensorRdrGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint32T RecordSize, AmbHpiExtendedSensorRdrT* Record, SaHpiUint32T* SizeReturned);
SaErrorT ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor);
SaErrorT ambHpiCurrentPrivilegeMaskGet(SaHpiSessionIdT SessionId, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2);
SaErrorT ambHpiCurrentMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Units);
SaErrorT ambHpiCurrentMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* Units);
SaErrorT ambHpiUserMeasurementUnitsGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, AmbHpiMeasurementUnitsT* Units);
SaErrorT ambHpiUserMeasurementUnitsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const AmbHpiMeasurementUnitsT* Units);
SaErrorT ambHpiGlobalMeasurementUnitsGet(SaHpiSessionIdT SessionId, AmbHpiMeasurementUnitsT* Units);
SaErrorT ambHpiGlobalMeasurementUnitsSet(SaHpiSessionIdT SessionId, const AmbHpiMeasurementUnitsT* Units);
SaErrorT ambHpiCurrentWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Parameters);
SaErrorT ambHpiCurrentWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* Parameters);
SaErrorT ambHpiUserWebParametersGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, AmbHpiWebParametersT* Parameters);
SaErrorT ambHpiUserWebParametersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const AmbHpiWebParametersT* Parameters);
SaErrorT ambHpiGlobalWebParametersGet(SaHpiSessionIdT SessionId, AmbHpiWebParametersT* Parameters);
SaErrorT ambHpiGlobalWebParametersSet(SaHpiSessionIdT SessionId, const AmbHpiWebParametersT* Parameters);
SaErrorT ambHpiCurrentLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* LanguageCode);
SaErrorT ambHpiCurrentLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T LanguageCode);
SaErrorT ambHpiCurrentUserLanguageGet(SaHpiSessionIdT SessionId, SaHpiUint32T* LanguageCode);
SaErrorT ambHpiCurrentUserLanguageSet(SaHpiSessionIdT SessionId, SaHpiUint32T LanguageCode);
SaErrorT ambHpiUserLanguageGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T* LanguageCode);
SaErrorT ambHpiUserLanguageSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T LanguageCode);
SaErrorT ambHpiCurrentFENNICKFlagsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Flags);
SaErrorT ambHpiCurrentFENNICKFlagsSet(SaHpiSessionIdT SessionId, SaHpiUint32T Flags);
SaErrorT ambHpiTransientAlarmSeverityGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Severity);
SaErrorT ambHpiTransientAlarmSeveritySet(SaHpiSessionIdT SessionId, SaHpiUint32T Severity);
SaErrorT ambHpiIotUseWebSocketsGet(SaHpiSessionIdT SessionId, SaHpiUint8T* UseWebSockets);
SaErrorT ambHpiIotUseWebSocketsSet(SaHpiSessionIdT SessionId, SaHpiUint8T UseWebSockets);
SaErrorT ambHpiExternalSensorZCoordGet(SaHpiSessionIdT SessionId, SaHpiUint32T* ZCoordinateSetting);
SaErrorT ambHpiExternalSensorZCoordSet(SaHpiSessionIdT SessionId, SaHpiUint32T ZCoordinateSetting);

// ---------------------------------------------------------------------------
// Device, outlet and iPDU calls

SaErrorT ambHpiGetDeviceName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* DeviceName);
SaErrorT ambHpiSetDeviceName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* DeviceName);
SaErrorT ambHpiGetDeviceModel(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Model);
SaErrorT ambHpiGetProductName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ProductName);
SaErrorT ambHpiGetManufacturer(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Manufacturer);
SaErrorT ambHpiGetHardwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* HardwareVersion);
SaErrorT ambHpiGetFirmwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* FirmwareVersion);
SaErrorT ambHpiGetFirmwareImageVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ImageVersion);
SaErrorT ambHpiGetSerialNumber(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SerialNumber);
SaErrorT ambHpiGetUTCOffset(SaHpiSessionIdT SessionId, SaHpiTextBufferT* UTCOffset);
SaErrorT ambHpiDateTimeGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* DateAndTime, SaHpiTextBufferT* TimeZone, SaHpiTextBufferT* TimeZoneDetail);
SaErrorT ambHpiDateTimeSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* DateAndTime, const SaHpiTextBufferT* TimeZone);
SaErrorT ambHpiFindOutletInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, AmbHpiIpduInstrumentsT* Instruments);
SaErrorT ambHpiFindBranchInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T BranchNumber, AmbHpiIpduInstrumentsT* InletModuleInstruments, AmbHpiIpduInstrumentsT* OutletModuleInstruments);
SaErrorT ambHpiFindPhaseInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T PhaseNumber, AmbHpiIpduInstrumentsT* FirstInstruments, AmbHpiIpduInstrumentsT* SecondInstruments, AmbHpiIpduInstrumentsT* ThirdInstruments);
SaErrorT ambHpiFindPlugInstruments(SaHpiSessionIdT SessionId, AmbHpiIpduInstrumentsT* FirstInstruments, AmbHpiIpduInstrumentsT* SecondInstruments);
SaErrorT ambHpiIpduCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Inlets, SaHpiUint32T* Plugs, SaHpiUint32T* Phases, SaHpiUint32T* Branches, SaHpiUint32T* Outlets, SaHpiUint32T* ResidualCurrentMonitors);
SaErrorT ambHpiFindBranchForOutlet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T* BranchNumber);
SaErrorT ambHpiFindPlugPhaseForBranch(SaHpiSessionIdT SessionId, SaHpiUint32T BranchNumber, SaHpiUint32T* PlugNumber, SaHpiUint32T* PhaseNumber);
SaErrorT ambHpiOutletUserNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiTextBufferT* Name);
SaErrorT ambHpiOutletUserNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, const SaHpiTextBufferT* Name, SaHpiUint8T RenameInstrumentsToo);
SaErrorT ambHpiOutletTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T* OutletType);
SaErrorT ambHpiOutletStartupSequenceGet(SaHpiSessionIdT SessionId, SaHpiUint32T Capacity, SaHpiUint32T* Count, AmbHpiOutletStartupEntryT* Entries);
SaErrorT ambHpiOutletStartupSequenceSet(SaHpiSessionIdT SessionId, SaHpiUint32T Count, const AmbHpiOutletStartupEntryT* Entries);
SaErrorT ambHpiOutletInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T* PowerOnState);
SaErrorT ambHpiOutletInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T PowerOnState);
SaErrorT ambHpiOutletDefaultInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T* PowerOnState);
SaErrorT ambHpiOutletDefaultInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T PowerOnState);
SaErrorT ambHpiIpduNominalVoltageFrequencyGet(SaHpiSessionIdT SessionId, SaHpiUint32T* VoltageV, SaHpiUint32T* DefaultVoltageV, SaHpiUint32T* FrequencyHz, SaHpiUint32T* DefaultFrequencyHz);
SaErrorT ambHpiIpduNominalVoltageFrequencySet(SaHpiSessionIdT SessionId, SaHpiUint32T VoltageV, SaHpiUint32T FrequencyHz);
SaErrorT ambHpiForcedConfigWriteStart(SaHpiSessionIdT SessionId, SaHpiInt32T ComponentMask, SaHpiInt32T* Reservation);
SaErrorT ambHpiForcedConfigWriteCompleted(SaHpiSessionIdT SessionId, SaHpiInt32T Reservation, SaHpiUint8T* Completed);

// ---------------------------------------------------------------------------
// Cloud, wireless, sensor-type and other extension calls

SaErrorT ambHpiPopulateAwsConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Directory, const SaHpiTextBufferT* ThingName, const SaHpiTextBufferT* Extra, SaHpiUint8T* Configured, SaHpiTextBufferT* ErrorText);
SaErrorT ambHpiPopulateAzureConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Directory, const SaHpiTextBufferT* ThingName, const SaHpiTextBufferT* Extra, SaHpiUint8T* Configured, SaHpiTextBufferT* ErrorText);
SaErrorT ambHpiPopulateGreengrassConfigs(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Directory, const SaHpiTextBufferT* ThingName, const SaHpiTextBufferT* Extra, const SaHpiTextBufferT* Endpoint, SaHpiUint8T* Configured, SaHpiTextBufferT* ErrorText);
SaErrorT ambHpiUnconfigureIot(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Provider);
SaErrorT ambHpiUpgradeReportProgress(SaHpiSessionIdT SessionId, SaHpiUint32T FUMINumber, SaHpiUint32T UpgradeStatus, SaHpiUint8T SetInProgress, SaHpiUint8T ClearInProgress);
SaErrorT ambHpiWlanEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled);
SaErrorT ambHpiWlanEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled);
SaErrorT ambHpiWlanScanRequest(SaHpiSessionIdT SessionId);
SaErrorT ambHpiWlanScanResultGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResultIndex, SaHpiTextBufferT* SSID, SaHpiTextBufferT* BSSID, SaHpiUint32T* Flags, SaHpiInt32T* SignalLevel);
SaErrorT ambHpiWlanCurrentGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Connected, SaHpiTextBufferT* SSID, SaHpiTextBufferT* WPAState);
SaErrorT ambHpiWlanStoredNetworkGet(SaHpiSessionIdT SessionId, SaHpiUint32T NetworkIndex, SaHpiTextBufferT* SSID, SaHpiUint32T* Flags);
SaErrorT ambHpiWlanStoredInfoGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID, SaHpiUint32T* Flags);
SaErrorT ambHpiWlanSsidAddConnect(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID, const SaHpiTextBufferT* PassPhrase);
SaErrorT ambHpiWlanSsidEnableSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID, SaHpiUint8T Enabled);
SaErrorT ambHpiWlanSsidRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SSID);
SaErrorT ambHpiGenerateUserEvent(SaHpiSessionIdT SessionId, SaHpiUint32T EventCode, SaHpiUint32T Severity, const SaHpiTextBufferT* Text);
SaErrorT ambHpiDiscoverAt(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Bus, const SaHpiTextBufferT* InterfaceAddress);
SaErrorT ambHpiResourceRemove(SaHpiSessionIdT SessionId, SaHpiUint32T Resource);
SaErrorT ambHpiResourceDescriptionSet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, const SaHpiTextBufferT* Description);
SaErrorT ambHpiResourceDescriptionGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiTextBufferT* Description);
SaErrorT ambHpiInstallSSLCertificate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* CertificateFilePath);
SaErrorT ambModbusSerialAttributesSet(SaHpiSessionIdT SessionId, SaHpiUint32T Interface, const SaHpiTextBufferT* Attributes);
SaErrorT ambModbusSerialAttributesGet(SaHpiSessionIdT SessionId, SaHpiUint32T Interface, SaHpiTextBufferT* Attributes);
SaErrorT ambHpiSensorStatesGet(SaHpiSessionIdT SessionId, SaHpiUint32T SensorType, SaHpiUint8T EventCategory, SaHpiTextBufferT* StateNamesPart1, SaHpiTextBufferT* StateNamesPart2, SaHpiTextBufferT* StateNamesPart3);
SaErrorT ambHpiSensorTypeSet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiSensorTypeT SensorType, SaHpiEventCategoryT EventCategory, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities);
SaErrorT ambHpiSensorUserTypeInfoGet(SaHpiSessionIdT SessionId, SaHpiSensorTypeT SensorType, SaHpiTextBufferT* Name, SaHpiSensorTypeT* SensorTypeOut, SaHpiTextBufferT* StateNames1, SaHpiTextBufferT* StateNames2, SaHpiSeverityT* Severities, SaHpiSensorTypeT* NextSensorType);
SaErrorT ambHpiSensorUserTypeInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName, SaHpiSensorTypeT* SensorType, SaHpiTextBufferT* StateNames1, SaHpiTextBufferT* StateNames2, SaHpiSeverityT* Severities);
SaErrorT ambHpiSensorUserTypeAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName, const SaHpiTextBufferT* StateNames1, const SaHpiTextBufferT* StateNames2, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities, SaHpiSensorTypeT* SensorType);
SaErrorT ambHpiSensorUserTypeDelete(SaHpiSessionIdT SessionId, SaHpiUint32T SensorType);
SaErrorT ambHpiSensorUserTypeDeleteByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName);
SaErrorT ambHpiSensorUserTypeUpdate(SaHpiSessionIdT SessionId, SaHpiSensorTypeT SensorType, const SaHpiTextBufferT* StateNames1, const SaHpiTextBufferT* StateNames2, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities);
SaErrorT ambHpiSensorUserTypeUpdateByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* TypeName, const SaHpiTextBufferT* StateNames1, const SaHpiTextBufferT* StateNames2, SaHpiEventStateT EventStateMask, const SaHpiSeverityT* Severities);
SaErrorT ambHpiSensorTypeSetByName(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, const SaHpiTextBufferT* TypeName);
SaErrorT ambHpiSensorReadingThresholdsSeverityGet(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiUint8T ThresholdSensor, SaHpiEventStateT SensorEventStates, SaHpiSensorReadingT* Reading, SaHpiEventStateT* EventState, SaHpiSensorThresholdsT* Thresholds, SaHpiSeverityT* Severities);
SaErrorT ambHpiTestFloat64Set(SaHpiSessionIdT SessionId, SaHpiFloat64T Value);
SaErrorT ambHpiTestFloat64Get(SaHpiSessionIdT SessionId, SaHpiFloat64T* Value);
SaErrorT ambHpiTestTextBufferSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Text);
SaErrorT ambHpiTestTextBufferGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Text);
SaErrorT ambHpiMQTTGetJobs(SaHpiSessionIdT SessionId);
SaErrorT ambHpiMQTTDescribeJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* JobId);
SaErrorT ambHpiMQTTStartNewJob(SaHpiSessionIdT SessionId);
SaErrorT ambHpiMQTTFinishJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* JobId, SaHpiUint32T Status, const SaHpiTextBufferT* Details);
SaErrorT ambHpiAwsIsConnected(SaHpiSessionIdT SessionId, SaHpiUint8T* Connected, SaHpiTextBufferT* StatusText, SaHpiInt32T* LastConnectResult);
SaErrorT ambHpiIotIsConnected(SaHpiSessionIdT SessionId, SaHpiUint8T* Connected, SaHpiTextBufferT* Provider, SaHpiTextBufferT* Endpoint, SaHpiInt32T* LastConnectResult);
SaErrorT saHpiRdrListGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T InstrumentNumber, const SaHpiTextBufferT* FilePath);

// ---------------------------------------------------------------------------
// User, role and security calls

SaErrorT ambHpiUserInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T UserIndex, SaHpiUint32T* NextIndex, SaHpiTextBufferT* UserName, SaHpiTextBufferT* FullName, SaHpiTextBufferT* Phone, SaHpiTextBufferT* Email, SaHpiUint8T* Enabled, SaHpiUint8T* External);
SaErrorT ambHpiUserInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiTextBufferT* FullName, SaHpiTextBufferT* Phone, SaHpiTextBufferT* Email, SaHpiUint8T* Enabled, SaHpiUint8T* External, SaHpiUint32T* UserNumber);
SaErrorT ambHpiUserCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* Password, SaHpiUint8T ForcePasswordChange, const SaHpiTextBufferT* FullName, const SaHpiTextBufferT* Phone, const SaHpiTextBufferT* Email, SaHpiUint8T Enabled, const SaHpiTextBufferT* RolesFirstPart, const SaHpiTextBufferT* RolesSecondPart, SaHpiUint8T External, SaHpiUint32T* UserNumber);
SaErrorT ambHpiUserDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T RemoveHomeDirectory);
SaErrorT ambHpiUserInfoSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* FullName, const SaHpiTextBufferT* Phone, const SaHpiTextBufferT* Email, SaHpiUint8T Enabled);
SaErrorT ambHpiUserFullNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* FullName);
SaErrorT ambHpiUserPhoneNumberSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* PhoneNumber);
SaErrorT ambHpiUserEmailAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* EmailAddress);
SaErrorT ambHpiUserEnabledSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T Enabled);
SaErrorT ambHpiUserPasswordChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* NewPassword, SaHpiUint8T ForcePasswordChange);
SaErrorT ambHpiUserSSHPublicKeySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* KeyFilePath);
SaErrorT ambHpiUserSSHPublicKeyCountGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T* KeyCount);
SaErrorT ambHpiUserSSHPublicKeySourceGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint32T KeyIndex, SaHpiTextBufferT* KeyText);
SaErrorT ambHpiUserSNMPv3AttributesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T* SNMPv3Enabled, SaHpiUint8T* ReadWrite, SaHpiUint32T* AuthenticationProtocol, SaHpiUint32T* PrivacyProtocol);
SaErrorT ambHpiUserSNMPv3AttributesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T SNMPv3Enabled, SaHpiUint8T ReadWrite, SaHpiUint32T AuthenticationProtocol, SaHpiUint32T PrivacyProtocol, SaHpiUint8T AuthenticationPassPhraseAlsoForPrivacy, const SaHpiTextBufferT* AuthenticationPassPhrase, const SaHpiTextBufferT* PrivacyPassPhrase);
SaErrorT ambHpiUserSNMPv3EnableChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T Enabled);
SaErrorT ambHpiUserSNMPv3PassphraseChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T WhichPassPhrase, const SaHpiTextBufferT* AuthenticationPassPhrase, const SaHpiTextBufferT* PrivacyPassPhrase);
SaErrorT ambHpiUserRolesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiTextBufferT* RolesFirstPart, SaHpiTextBufferT* RolesSecondPart);
SaErrorT ambHpiUserRolesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* RolesFirstPart, const SaHpiTextBufferT* RolesSecondPart);
SaErrorT ambHpiUserPrivilegesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2);
SaErrorT ambHpiRoleInfoGetByIndex(SaHpiSessionIdT SessionId, SaHpiUint32T RoleIndex, SaHpiUint32T* NextIndex, SaHpiTextBufferT* RoleName, SaHpiTextBufferT* Description, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2);
SaErrorT ambHpiRoleInfoGetByName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiTextBufferT* Description, SaHpiUint64T* PrivilegeMask1, SaHpiUint64T* PrivilegeMask2, SaHpiUint32T* RoleId);
SaErrorT ambHpiRoleCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, const SaHpiTextBufferT* Description, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2, SaHpiUint32T* RoleId);
SaErrorT ambHpiRoleDelete(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName);
SaErrorT ambHpiRoleDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, const SaHpiTextBufferT* Description);
SaErrorT ambHpiRolePrivilegesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2);
SaErrorT ambHpiRolePrivilegesAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2);
SaErrorT ambHpiRolePrivilegesRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RoleName, SaHpiUint64T PrivilegeMask1, SaHpiUint64T PrivilegeMask2);
SaErrorT ambHpiLDAPConfigurationEnable(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* URI, SaHpiUint32T ServerType, SaHpiUint8T UseSSL, SaHpiUint32T Port, const SaHpiTextBufferT* CACertificate, SaHpiUint8T AnonymousBind, const SaHpiTextBufferT* BindDN, const SaHpiTextBufferT* BindPassword, const SaHpiTextBufferT* SearchBase, const SaHpiTextBufferT* LoginAttribute, const SaHpiTextBufferT* ObjectClass, const SaHpiTextBufferT* Subfilter, const SaHpiTextBufferT* Extra);
SaErrorT ambHpiLDAPConfigurationDisable(SaHpiSessionIdT SessionId);
SaErrorT ambHpiLDAPConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiTextBufferT* URI, SaHpiUint32T* ServerType, SaHpiUint8T* UseSSL, SaHpiUint32T* Port, SaHpiTextBufferT* CACertificate, SaHpiUint8T* AnonymousBind, SaHpiTextBufferT* BindDN, SaHpiTextBufferT* BindPassword, SaHpiTextBufferT* SearchBase, SaHpiTextBufferT* LoginAttribute, SaHpiTextBufferT* ObjectClass, SaHpiTextBufferT* Subfilter, SaHpiTextBufferT* Extra);
SaErrorT ambHpiFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T* Enabled);
SaErrorT ambHpiFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T Enabled);
SaErrorT ambHpiFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T* Policy);
SaErrorT ambHpiFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T Policy);
SaErrorT ambHpiFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, SaHpiTextBufferT* Destination, SaHpiUint32T* Policy);
SaErrorT ambHpiFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, const SaHpiTextBufferT* Destination, SaHpiUint32T Policy);
SaErrorT ambHpiFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* Destination, SaHpiUint32T Policy);
SaErrorT ambHpiFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* Destination, SaHpiUint32T Policy);
SaErrorT ambHpiFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber);
SaErrorT ambHpiEnforceHTTPSGet(SaHpiSessionIdT SessionId, SaHpiUint8T* HTTPSOnly);
SaErrorT ambHpiEnforceHTTPSSet(SaHpiSessionIdT SessionId, SaHpiUint8T HTTPSOnly);
SaErrorT ambHpiLoginRestrictionsGet(SaHpiSessionIdT SessionId, AmbHpiLoginRestrictionsT* Restrictions);
SaErrorT ambHpiLoginRestrictionsSet(SaHpiSessionIdT SessionId, const AmbHpiLoginRestrictionsT* Restrictions);
SaErrorT ambHpiIsUserLocked(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiUint8T* Locked);
SaErrorT ambHpiUnlockUser(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName);
SaErrorT ambHpiUserPasswordExpirationGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* UserName, SaHpiInt32T* DaysUntilExpiry, SaHpiUint8T* Warn);
SaErrorT ambHpiRoleBasedFirewallEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T* Enabled);
SaErrorT ambHpiRoleBasedFirewallEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint8T Enabled);
SaErrorT ambHpiRoleBasedFirewallDefaultPolicyGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T* Policy);
SaErrorT ambHpiRoleBasedFirewallDefaultPolicySet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T Policy);
SaErrorT ambHpiRoleBasedFirewallRuleByIndexGet(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, SaHpiTextBufferT* RoleList, SaHpiTextBufferT* StartAddress, SaHpiTextBufferT* EndAddress, SaHpiUint32T* Policy);
SaErrorT ambHpiRoleBasedFirewallRuleAdd(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, const SaHpiTextBufferT* RoleList, const SaHpiTextBufferT* StartAddress, const SaHpiTextBufferT* EndAddress, SaHpiUint32T Policy);
SaErrorT ambHpiRoleBasedFirewallRuleInsert(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* RoleList, const SaHpiTextBufferT* StartAddress, const SaHpiTextBufferT* EndAddress, SaHpiUint32T Policy);
SaErrorT ambHpiRoleBasedFirewallRuleModify(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber, const SaHpiTextBufferT* RoleList, const SaHpiTextBufferT* StartAddress, const SaHpiTextBufferT* EndAddress, SaHpiUint32T Policy);
SaErrorT ambHpiRoleBasedFirewallRuleDelete(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, SaHpiUint32T RuleNumber);
SaErrorT ambHpiRoleBasedFirewallUserVerify(SaHpiSessionIdT SessionId, SaHpiUint8T IPv6, const SaHpiTextBufferT* UserName, const SaHpiTextBufferT* PeerAddress);

// ---------------------------------------------------------------------------
// BACnet, Redfish, action-list and sensor-tuning calls

SaErrorT ambHpiBACnetEnableAndDeviceIdGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint32T* DeviceInstance);
SaErrorT ambHpiBACnetEnableAndDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint32T DeviceInstance);
SaErrorT ambHpiBACnetDeviceIdSet(SaHpiSessionIdT SessionId, SaHpiUint32T DeviceInstance);
SaErrorT ambHpiBACnetMaxCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Calendars, SaHpiUint32T* Schedules, SaHpiUint32T* NotificationClasses, SaHpiUint32T* TrendLogs);
SaErrorT ambHpiBACnetMaxCountsSet(SaHpiSessionIdT SessionId, SaHpiUint32T Calendars, SaHpiUint32T Schedules, SaHpiUint32T NotificationClasses, SaHpiUint32T TrendLogs);
SaErrorT ambHpiRedFishEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint16T* Port);
SaErrorT ambHpiRedFishEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint16T Port);
SaErrorT ambHpiPersistentResourcesGet(SaHpiSessionIdT SessionId, SaHpiUint32T Entry, SaHpiUint32T* NextEntry, SaHpiUint32T* Resource, SaHpiTextBufferT* Name);
SaErrorT ambHpiPersistentResourceDelete(SaHpiSessionIdT SessionId, SaHpiUint32T Resource);
SaErrorT ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiTextBufferT* DriverName, SaHpiUint8T* Forced);
SaErrorT ambHpiNamedActionListCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName);
SaErrorT ambHpiNamedActionListRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName);
SaErrorT ambHpiNamedActionListGetNext(SaHpiSessionIdT SessionId, SaHpiUint32T Entry, SaHpiUint32T* NextEntry, SaHpiTextBufferT* ListName);
SaErrorT ambHpiEventActionListNameGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, SaHpiTextBufferT* ListName);
SaErrorT ambHpiEventActionListSetNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, const SaHpiTextBufferT* ListName);
SaErrorT ambHpiEventActionListSetAnonymous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName);
SaErrorT ambHpiEventActionListConvertToNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* RuleName, const SaHpiTextBufferT* NewListName);
SaErrorT ambHpiNamedActionListActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionType, SaHpiUint32T Disposition, const SaHpiTextBufferT* Parameters, SaHpiUint32T* ActionNumber);
SaErrorT ambHpiNamedActionListActionGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionNumber, SaHpiUint32T* NextActionNumber, SaHpiUint32T* ActionType, SaHpiUint32T* Disposition, SaHpiTextBufferT* Parameters);
SaErrorT ambHpiNamedActionListActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionNumber);
SaErrorT ambHpiNamedActionListActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ListName, SaHpiUint32T ActionNumber, SaHpiUint32T ActionType, SaHpiUint32T Disposition, const SaHpiTextBufferT* Parameters);
SaErrorT ambHpiVerifyExpressionForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Expression, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint8T* Valid);
SaErrorT ambHpiVerifyFilterForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Filter, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint8T* Valid);
SaErrorT ambHpiAssetTagGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* AssetTag);
SaErrorT ambHpiAssetTagSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* AssetTag);
SaErrorT ambHpiLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Location);
SaErrorT ambHpiLocationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Location);
SaErrorT ambHpiDeviceDescriptionGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Description);
SaErrorT ambHpiDeviceDescriptionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Description);
SaErrorT ambHpiW1PollIntervalGet(SaHpiSessionIdT SessionId, SaHpiUint32T* IntervalMs);
SaErrorT ambHpiW1PollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T IntervalMs);
SaErrorT ambHpiLuaConfigurationGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint32T* ExecutionTimeoutMs);
SaErrorT ambHpiLuaConfigurationSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint32T ExecutionTimeoutMs);
SaErrorT ambHpiLuaVerifyScript(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ScriptPath, SaHpiTextBufferT* Message, SaHpiUint8T* Valid);
SaErrorT ambHpiSensorAssertionDelayGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint32T* DelaysMs);
SaErrorT ambHpiSensorAssertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint16T EventStateMask, const SaHpiUint32T* DelaysMs);
SaErrorT ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint32T* DelaysMs);
SaErrorT ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiUint16T EventStateMask, const SaHpiUint32T* DelaysMs);
SaErrorT ambHpiSupportedDriverListGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Bus, SaHpiUint32T Index, SaHpiUint32T* NextIndex, SaHpiTextBufferT* DriverName);
SaErrorT ambHpiGetResourceInventoryField(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T AreaType, SaHpiUint32T FieldType, SaHpiTextBufferT* FieldText);
SaErrorT ambHpiSensorOffsetGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiFloat64T* Offset);
SaErrorT ambHpiSensorOffsetSet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Sensor, SaHpiFloat64T Offset);
SaErrorT ambHpiConfigUpdateCountGet(SaHpiSessionIdT SessionId, SaHpiUint32T* UpdateCount);
SaErrorT ambHpiControlAnalogFloatSet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T Mode, SaHpiFloat64T Value);
SaErrorT ambHpiControlAnalogFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiUint32T* Mode, SaHpiFloat64T* Value);
SaErrorT ambHpiControlAnalogRangeFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T Resource, SaHpiUint32T Control, SaHpiFloat64T* Minimum, SaHpiFloat64T* Maximum, SaHpiFloat64T* Default);
