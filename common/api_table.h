// The API function table: one entry per API function id (1 to 495) with its
// request and reply parameter lists, and the marshalling descriptor of every
// record that crosses the API socket (kMarshal_<record>).
#pragma once

#include "common/AmbHpi.h"
#include "common/SaHpi.h"
#include "common/marshal.h"

// Every record descriptor, by record name.
extern const MarshalType kMarshal_SaHpiTextBufferT;
// An entity path is a fixed array of these type-and-location pairs, so a change to this layout
// reaches every record that embeds a path, the RPT entry among them. The extern on each
// declaration matters: a namespace-scope const in C++ has internal linkage by default, so a
// definition that neither sees this header nor says extern itself would stay private to its file
// and the references to it would not link.
extern const MarshalType kMarshal_SaHpiEntityT;
extern const MarshalType kMarshal_SaHpiEntityPathT;
// A reading holds a union tagged by its Type field, so the tag must be known before the value can
// be interpreted. The thresholds record below is built of such readings.
extern const MarshalType kMarshal_SaHpiSensorReadingT;
extern const MarshalType kMarshal_SaHpiSensorThresholdsT;
extern const MarshalType kMarshal_SaHpiResourceInfoT;
extern const MarshalType kMarshal_SaHpiRptEntryT;
extern const MarshalType kMarshal_SaHpiDomainInfoT;
extern const MarshalType kMarshal_SaHpiDrtEntryT;
extern const MarshalType kMarshal_SaHpiEventLogInfoT;
extern const MarshalType kMarshal_SaHpiEventLogEntryT;
// EventType selects which member of the event's data union is live, and the twelve event records
// that follow, down to the FUMI event, are those members. Both ends of the socket must agree on
// the type before they touch the union.
extern const MarshalType kMarshal_SaHpiEventT;
extern const MarshalType kMarshal_SaHpiResourceEventT;
extern const MarshalType kMarshal_SaHpiDomainEventT;
extern const MarshalType kMarshal_SaHpiSensorEventT;
extern const MarshalType kMarshal_SaHpiSensorEnableChangeEventT;
extern const MarshalType kMarshal_SaHpiHotSwapEventT;
extern const MarshalType kMarshal_SaHpiWatchdogEventT;
extern const MarshalType kMarshal_SaHpiHpiSwEventT;
extern const MarshalType kMarshal_SaHpiOemEventT;
extern const MarshalType kMarshal_SaHpiUserEventT;
extern const MarshalType kMarshal_SaHpiDimiEventT;
extern const MarshalType kMarshal_SaHpiDimiUpdateEventT;
extern const MarshalType kMarshal_SaHpiFumiEventT;
// RdrType tags this record's union in the same way. Its control member nests a second tagged
// union, so reaching the limits of an analog control takes two tags: RdrType first, then the
// control's own Type.
extern const MarshalType kMarshal_SaHpiRdrT;
extern const MarshalType kMarshal_SaHpiCtrlRecT;
extern const MarshalType kMarshal_SaHpiCtrlRecDigitalT;
extern const MarshalType kMarshal_SaHpiCtrlRecDiscreteT;
extern const MarshalType kMarshal_SaHpiCtrlRecAnalogT;
extern const MarshalType kMarshal_SaHpiCtrlRecStreamT;
extern const MarshalType kMarshal_SaHpiCtrlRecTextT;
extern const MarshalType kMarshal_SaHpiCtrlRecOemT;
extern const MarshalType kMarshal_SaHpiCtrlDefaultModeT;
// Digital, discrete and analog states are plain scalars in HPI, so just the stream, text and OEM
// states have records of their own, while the control records above cover all six types.
extern const MarshalType kMarshal_SaHpiCtrlStateStreamT;
extern const MarshalType kMarshal_SaHpiCtrlStateTextT;
extern const MarshalType kMarshal_SaHpiCtrlStateOemT;
extern const MarshalType kMarshal_SaHpiCtrlStateT;
extern const MarshalType kMarshal_SaHpiSensorRecT;
extern const MarshalType kMarshal_SaHpiSensorDataFormatT;
extern const MarshalType kMarshal_SaHpiSensorRangeT;
extern const MarshalType kMarshal_SaHpiSensorThdDefnT;
extern const MarshalType kMarshal_SaHpiInventoryRecT;
extern const MarshalType kMarshal_SaHpiWatchdogRecT;
extern const MarshalType kMarshal_SaHpiAnnunciatorRecT;
extern const MarshalType kMarshal_SaHpiDimiRecT;
extern const MarshalType kMarshal_SaHpiFumiRecT;
extern const MarshalType kMarshal_SaHpiIdrInfoT;
extern const MarshalType kMarshal_SaHpiIdrAreaHeaderT;
extern const MarshalType kMarshal_SaHpiIdrFieldT;
extern const MarshalType kMarshal_SaHpiWatchdogT;
extern const MarshalType kMarshal_SaHpiAlarmT;
extern const MarshalType kMarshal_SaHpiConditionT;
extern const MarshalType kMarshal_SaHpiNameT;
extern const MarshalType kMarshal_SaHpiAnnouncementT;
extern const MarshalType kMarshal_SaHpiDimiInfoT;
extern const MarshalType kMarshal_SaHpiDimiTestT;
extern const MarshalType kMarshal_SaHpiDimiTestAffectedEntityT;
extern const MarshalType kMarshal_SaHpiDimiTestParamsDefinitionT;
extern const MarshalType kMarshal_SaHpiDimiTestResultsT;
extern const MarshalType kMarshal_SaHpiDimiTestVariableParamsT;
extern const MarshalType kMarshal_SaHpiFumiSourceInfoT;
extern const MarshalType kMarshal_SaHpiFumiBankInfoT;
// SpecInfoType decides which of the next two records, SAF-defined or OEM-defined, the union inside
// this one holds.
extern const MarshalType kMarshal_SaHpiFumiSpecInfoT;
extern const MarshalType kMarshal_SaHpiFumiSafDefinedSpecInfoT;
extern const MarshalType kMarshal_SaHpiFumiOemDefinedSpecInfoT;
extern const MarshalType kMarshal_SaHpiFumiServiceImpactDataT;
extern const MarshalType kMarshal_SaHpiFumiImpactedEntityT;
extern const MarshalType kMarshal_SaHpiFumiComponentInfoT;
extern const MarshalType kMarshal_SaHpiFumiFirmwareInstanceInfoT;
extern const MarshalType kMarshal_SaHpiFumiLogicalBankInfoT;
extern const MarshalType kMarshal_SaHpiFumiLogicalComponentInfoT;
extern const MarshalType kMarshal_SaHpiLoadIdT;
// The AmbHpi records from here on are not types of the HPI standard, so their layouts cannot be
// looked up there.
extern const MarshalType kMarshal_AmbHpiLoginRestrictionsT;
extern const MarshalType kMarshal_AmbHpiWebParametersT;
extern const MarshalType kMarshal_AmbHpiMeasurementUnitsT;
extern const MarshalType kMarshal_AmbHpiIpduInstrumentsT;
extern const MarshalType kMarshal_AmbHpiOutletStartupEntryT;
extern const MarshalType kMarshal_AmbHpiSessionInfoT;
extern const MarshalType kMarshal_AmbHpiSensorStateSeveritiesT;
extern const MarshalType kMarshal_AmbHpiSensorLogEntryT;
extern const MarshalType kMarshal_AmbHpiExtendedSensorRdrT;
extern const MarshalType kMarshal_AmbHpiDimiTestParamsListT;
extern const MarshalType kMarshal_AmbHpiHandlerConfigT;
extern const MarshalType kMarshal_AmbHpiHandlerConfigParamT;
extern const MarshalType kMarshal_AmbHpiHandlerInfoT;
// A further record needs a declaration here and exactly one definition; a declaration alone still
// compiles, and a forgotten definition shows up at link time once something refers to it.
extern const MarshalType kMarshal_AmbHpiGlobalParamT;
