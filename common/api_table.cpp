// The API function table and the descriptors of every record that crosses
// the API socket. The client stubs and the controller's dispatcher both work
// from this one table.
#include "common/api_table.h"

#include <cstddef>
#include <type_traits>

// Element offsets and strides are those of the records' natural layout in
// memory; the wire has neither alignment nor padding.

namespace {

// Fixed arrays used by records and parameters.
const MarshalType kMarshalArray_AmbHpiOutletStartupEntryT_64 = MarshalArrayType(64, sizeof(AmbHpiOutletStartupEntryT), &kMarshal_AmbHpiOutletStartupEntryT);
// The 5 here and the 5 in the assertion on EntitiesImpacted are separate literals. The assertion
// notices a changed record, not a changed count on this line, so the two have to be kept in step
// by hand.
const MarshalType kMarshalArray_SaHpiDimiTestAffectedEntityT_5 = MarshalArrayType(5, sizeof(SaHpiDimiTestAffectedEntityT), &kMarshal_SaHpiDimiTestAffectedEntityT);
// The ten definitions are described without a count beside them, so unused entries are part of the
// message too. Each one's ParamType still selects its union cases, and so has a say in the length
// of the record.
const MarshalType kMarshalArray_SaHpiDimiTestParamsDefinitionT_10 = MarshalArrayType(10, sizeof(SaHpiDimiTestParamsDefinitionT), &kMarshal_SaHpiDimiTestParamsDefinitionT);
// An entity path is described as 16 entries of 8 bytes, 128 in all, however short the path really
// is. No element gives its length, so the receiver gets the entries after the end of the path as
// well.
const MarshalType kMarshalArray_SaHpiEntityT_16 = MarshalArrayType(16, sizeof(SaHpiEntityT), &kMarshal_SaHpiEntityT);
// Looks like the array of affected entities above, but steps through another record type. Keeping
// them apart lets either record grow without changing the other's stride.
const MarshalType kMarshalArray_SaHpiFumiImpactedEntityT_5 = MarshalArrayType(5, sizeof(SaHpiFumiImpactedEntityT), &kMarshal_SaHpiFumiImpactedEntityT);
// Not a member of a record: kList188 and kList189 use it directly as a parameter, 16 * 4 = 64
// bytes. Its elements are converted one by one, so byte order is respected within each value.
const MarshalType kMarshalArray_uint32_16 = MarshalArrayType(16, sizeof(SaHpiUint32T), &kMarshalUint32);
// For the Stream member of a control state. It describes four bytes whatever StreamLength says.
const MarshalType kMarshalArray_uint8_4 = MarshalArrayType(4, sizeof(SaHpiUint8T), &kMarshalUint8);
// Holds the ConfigData of an OEM control record. Single bytes have no order to convert, so they
// arrive exactly as they were sent.
const MarshalType kMarshalArray_uint8_10 = MarshalArrayType(10, sizeof(SaHpiUint8T), &kMarshalUint8);
// Used for both Guid members, in the resource and the domain information. As an array of bytes a
// GUID keeps its byte sequence between machines of different byte order.
const MarshalType kMarshalArray_uint8_16 = MarshalArrayType(16, sizeof(SaHpiUint8T), &kMarshalUint8);
// For the ParamName of a test parameter, in its definition as well as in the value passed to a
// test; the two names have to stay equally long to be comparable.
const MarshalType kMarshalArray_uint8_20 = MarshalArrayType(20, sizeof(SaHpiUint8T), &kMarshalUint8);
// Serves two unrelated members: the buffer case of a sensor reading and the PluginName of a
// handler. If only one of them changes its size, it needs a descriptor of its own.
const MarshalType kMarshalArray_uint8_32 = MarshalArrayType(32, sizeof(SaHpiUint8T), &kMarshalUint8);
// 255 is the largest number a one-byte length can hold, which fits the text and OEM bodies that
// carry such a length. The name and value of a handler parameter use it too, without a length
// beside them.
const MarshalType kMarshalArray_uint8_255 = MarshalArrayType(255, sizeof(SaHpiUint8T), &kMarshalUint8);
// One byte longer than the text arrays, which is why the name record that uses it carries a
// two-byte length.
const MarshalType kMarshalArray_uint8_256 = MarshalArrayType(256, sizeof(SaHpiUint8T), &kMarshalUint8);
// Backs the three largest cases of the global parameter union. Such a parameter needs 2048 bytes
// in a message even for a short string, since the count is fixed.
const MarshalType kMarshalArray_uint8_2048 = MarshalArrayType(2048, sizeof(SaHpiUint8T), &kMarshalUint8);

}  // namespace

// ---------------------------------------------------------------------------
// Records

// Every member described below has the width its wire type needs.
static_assert(sizeof(SaHpiTextBufferT::DataType) == 4);
// These assertions compare a member's size with the number of bytes its descriptor moves. If
// Language were narrower than 4 bytes, the uint32 descriptor would take in bytes of a neighbour
// when sending and overwrite them when receiving.
static_assert(sizeof(SaHpiTextBufferT::Language) == 4);
// One byte suffices because Data ends at 255; a wider length would be cut to one of its bytes by
// the uint8 descriptor.
static_assert(sizeof(SaHpiTextBufferT::DataLength) == 1);
// Covers the whole array, so a resized Data stops the build. The count inside
// kMarshalArray_uint8_255 is a number of its own and has to follow.
static_assert(sizeof(SaHpiTextBufferT::Data) == 255 * sizeof(SaHpiUint8T));
// This member is an enumeration, whose width is the compiler's choice. An option that shrinks
// enums to one byte would be caught here and at the other enumerated members.
static_assert(sizeof(SaHpiEntityT::EntityType) == 4);
static_assert(sizeof(SaHpiEntityT::EntityLocation) == 4);
// The stride in the array descriptor is sizeof(SaHpiEntityT) as well, so this also holds if the
// element has padding inside.
static_assert(sizeof(SaHpiEntityPathT::Entry) == 16 * sizeof(SaHpiEntityT));
// Value is not checked, because its width on the wire depends on Type. The same goes for the union
// members of the records below: a changed union has to be compared with its case list by hand.
static_assert(sizeof(SaHpiSensorReadingT::IsSupported) == 1);
static_assert(sizeof(SaHpiSensorReadingT::Type) == 4);
// For a nested record an equal size would prove little: an entity and a domain event both consist
// of two 4-byte members. Asking for the very same type ties the member to the record whose
// descriptor it uses.
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::LowCritical), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::LowMajor), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::LowMinor), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::UpCritical), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::UpMajor), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::UpMinor), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::PosThdHysteresis), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorThresholdsT::NegThdHysteresis), SaHpiSensorReadingT>);
static_assert(sizeof(SaHpiResourceInfoT::ResourceRev) == 1);
static_assert(sizeof(SaHpiResourceInfoT::SpecificVer) == 1);
static_assert(sizeof(SaHpiResourceInfoT::DeviceSupport) == 1);
// In memory this value sits on a 4-byte boundary, on the wire it follows three single bytes at
// offset 3. That is why the descriptors take offsetof instead of adding up sizes.
static_assert(sizeof(SaHpiResourceInfoT::ManufacturerId) == 4);
// A two-byte member between wider and narrower ones; described as uint32 it would swallow the two
// revision bytes next to it.
static_assert(sizeof(SaHpiResourceInfoT::ProductId) == 2);
static_assert(sizeof(SaHpiResourceInfoT::FirmwareMajorRev) == 1);
static_assert(sizeof(SaHpiResourceInfoT::FirmwareMinorRev) == 1);
static_assert(sizeof(SaHpiResourceInfoT::AuxFirmwareRev) == 1);
static_assert(sizeof(SaHpiResourceInfoT::Guid) == 16 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiRptEntryT::EntryId) == 4);
static_assert(sizeof(SaHpiRptEntryT::ResourceId) == 4);
static_assert(std::is_same_v<decltype(SaHpiRptEntryT::ResourceInfo), SaHpiResourceInfoT>);
static_assert(std::is_same_v<decltype(SaHpiRptEntryT::ResourceEntity), SaHpiEntityPathT>);
// The capabilities are a set of bits, so a narrower member would lose the upper flags without any
// visible error.
static_assert(sizeof(SaHpiRptEntryT::ResourceCapabilities) == 4);
static_assert(sizeof(SaHpiRptEntryT::HotSwapCapabilities) == 4);
static_assert(sizeof(SaHpiRptEntryT::ResourceSeverity) == 4);
// HPI booleans are single bytes. If one became an int, the uint8 descriptor would move just its
// first byte, which on a big-endian machine is the zero one for the value 1.
static_assert(sizeof(SaHpiRptEntryT::ResourceFailed) == 1);
static_assert(std::is_same_v<decltype(SaHpiRptEntryT::ResourceTag), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiDomainInfoT::DomainId) == 4);
static_assert(sizeof(SaHpiDomainInfoT::DomainCapabilities) == 4);
static_assert(sizeof(SaHpiDomainInfoT::IsPeer) == 1);
static_assert(std::is_same_v<decltype(SaHpiDomainInfoT::DomainTag), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiDomainInfoT::DrtUpdateCount) == 4);
// Times are signed 64-bit nanoseconds and are described as Int64. The assertion sees the width
// only; a change from signed to unsigned would pass unnoticed.
static_assert(sizeof(SaHpiDomainInfoT::DrtUpdateTimestamp) == 8);
static_assert(sizeof(SaHpiDomainInfoT::RptUpdateCount) == 4);
static_assert(sizeof(SaHpiDomainInfoT::RptUpdateTimestamp) == 8);
static_assert(sizeof(SaHpiDomainInfoT::DatUpdateCount) == 4);
static_assert(sizeof(SaHpiDomainInfoT::DatUpdateTimestamp) == 8);
static_assert(sizeof(SaHpiDomainInfoT::ActiveAlarms) == 4);
static_assert(sizeof(SaHpiDomainInfoT::CriticalAlarms) == 4);
static_assert(sizeof(SaHpiDomainInfoT::MajorAlarms) == 4);
static_assert(sizeof(SaHpiDomainInfoT::MinorAlarms) == 4);
static_assert(sizeof(SaHpiDomainInfoT::DatUserAlarmLimit) == 4);
// A flag after a run of 32-bit counters: in memory it can be followed directly by the Guid, since
// bytes need no alignment.
static_assert(sizeof(SaHpiDomainInfoT::DatOverflow) == 1);
static_assert(sizeof(SaHpiDomainInfoT::Guid) == 16 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiDrtEntryT::EntryId) == 4);
static_assert(sizeof(SaHpiDrtEntryT::DomainId) == 4);
static_assert(sizeof(SaHpiDrtEntryT::IsPeer) == 1);
static_assert(sizeof(SaHpiEventLogInfoT::Entries) == 4);
static_assert(sizeof(SaHpiEventLogInfoT::Size) == 4);
static_assert(sizeof(SaHpiEventLogInfoT::UserEventMaxSize) == 4);
// Both times of the log are absolute values of 8 bytes; a 4-byte time type would fail here rather
// than shift the flags that follow.
static_assert(sizeof(SaHpiEventLogInfoT::UpdateTimestamp) == 8);
static_assert(sizeof(SaHpiEventLogInfoT::CurrentTime) == 8);
static_assert(sizeof(SaHpiEventLogInfoT::Enabled) == 1);
static_assert(sizeof(SaHpiEventLogInfoT::OverflowFlag) == 1);
static_assert(sizeof(SaHpiEventLogInfoT::OverflowResetable) == 1);
// Follows three single-byte flags. In memory a gap precedes it, on the wire it starts right after
// the third flag.
static_assert(sizeof(SaHpiEventLogInfoT::OverflowAction) == 4);
static_assert(sizeof(SaHpiEventLogEntryT::EntryId) == 4);
static_assert(sizeof(SaHpiEventLogEntryT::Timestamp) == 8);
// The event has one size in memory, enough for its largest kind, but different lengths on the
// wire. Only the type can be checked here, not a byte count.
static_assert(std::is_same_v<decltype(SaHpiEventLogEntryT::Event), SaHpiEventT>);
static_assert(sizeof(SaHpiEventT::Source) == 4);
static_assert(sizeof(SaHpiEventT::EventType) == 4);
static_assert(sizeof(SaHpiEventT::Timestamp) == 8);
static_assert(sizeof(SaHpiEventT::Severity) == 4);
static_assert(sizeof(SaHpiResourceEventT::ResourceEventType) == 4);
static_assert(sizeof(SaHpiDomainEventT::Type) == 4);
static_assert(sizeof(SaHpiDomainEventT::DomainId) == 4);
static_assert(sizeof(SaHpiSensorEventT::SensorNum) == 4);
static_assert(sizeof(SaHpiSensorEventT::SensorType) == 4);
// Category and assertion are one byte each, the state mask after them two. Mixing up the widths
// here would move every later member of the event on the wire.
static_assert(sizeof(SaHpiSensorEventT::EventCategory) == 1);
static_assert(sizeof(SaHpiSensorEventT::Assertion) == 1);
static_assert(sizeof(SaHpiSensorEventT::EventState) == 2);
static_assert(sizeof(SaHpiSensorEventT::OptionalDataPresent) == 1);
// The reading and the threshold share one record, so both carry their own Type and may differ in
// length within the same event.
static_assert(std::is_same_v<decltype(SaHpiSensorEventT::TriggerReading), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorEventT::TriggerThreshold), SaHpiSensorReadingT>);
static_assert(sizeof(SaHpiSensorEventT::PreviousState) == 2);
static_assert(sizeof(SaHpiSensorEventT::CurrentState) == 2);
static_assert(sizeof(SaHpiSensorEventT::Oem) == 4);
static_assert(sizeof(SaHpiSensorEventT::SensorSpecific) == 4);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::SensorNum) == 4);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::SensorType) == 4);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::EventCategory) == 1);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::SensorEnable) == 1);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::SensorEventEnable) == 1);
// The two masks have the width of EventState in the sensor event, since they select bits of that
// same state.
static_assert(sizeof(SaHpiSensorEnableChangeEventT::AssertEventMask) == 2);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::DeassertEventMask) == 2);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::OptionalDataPresent) == 1);
static_assert(sizeof(SaHpiSensorEnableChangeEventT::CurrentState) == 2);
static_assert(sizeof(SaHpiHotSwapEventT::HotSwapState) == 4);
static_assert(sizeof(SaHpiHotSwapEventT::PreviousHotSwapState) == 4);
static_assert(sizeof(SaHpiHotSwapEventT::CauseOfStateChange) == 4);
static_assert(sizeof(SaHpiWatchdogEventT::WatchdogNum) == 4);
// The watchdog event repeats three settings of the timer as 4-byte enumerations, the same width
// they have in the timer record.
static_assert(sizeof(SaHpiWatchdogEventT::WatchdogAction) == 4);
static_assert(sizeof(SaHpiWatchdogEventT::WatchdogPreTimerAction) == 4);
static_assert(sizeof(SaHpiWatchdogEventT::WatchdogUse) == 4);
// The manufacturer number takes 4 bytes wherever it occurs in these records, under the names MId,
// Mid or ManufacturerId.
static_assert(sizeof(SaHpiHpiSwEventT::MId) == 4);
static_assert(sizeof(SaHpiHpiSwEventT::Type) == 4);
static_assert(std::is_same_v<decltype(SaHpiHpiSwEventT::EventData), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiOemEventT::MId) == 4);
static_assert(std::is_same_v<decltype(SaHpiOemEventT::OemEventData), SaHpiTextBufferT>);
// The only member of its record, so the user event has exactly the wire form of a text buffer.
static_assert(std::is_same_v<decltype(SaHpiUserEventT::UserEventData), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiDimiEventT::DimiNum) == 4);
static_assert(sizeof(SaHpiDimiEventT::TestNum) == 4);
static_assert(sizeof(SaHpiDimiEventT::DimiTestRunStatus) == 4);
static_assert(sizeof(SaHpiDimiEventT::DimiTestPercentCompleted) == 4);
static_assert(sizeof(SaHpiDimiUpdateEventT::DimiNum) == 4);
static_assert(sizeof(SaHpiFumiEventT::FumiNum) == 4);
// Bank numbers are one byte in the FUMI records, and the parameter lists pass them as Uint8. A
// wider number would have to change in both places.
static_assert(sizeof(SaHpiFumiEventT::BankNum) == 1);
static_assert(sizeof(SaHpiFumiEventT::UpgradeStatus) == 4);
static_assert(sizeof(SaHpiRdrT::RecordId) == 4);
static_assert(sizeof(SaHpiRdrT::RdrType) == 4);
// The entity path is checked by type; its 16 entries were compared with the descriptor's count
// further up.
static_assert(std::is_same_v<decltype(SaHpiRdrT::Entity), SaHpiEntityPathT>);
static_assert(sizeof(SaHpiRdrT::IsFru) == 1);
static_assert(std::is_same_v<decltype(SaHpiRdrT::IdString), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiCtrlRecT::Num) == 4);
static_assert(sizeof(SaHpiCtrlRecT::OutputType) == 4);
static_assert(sizeof(SaHpiCtrlRecT::Type) == 4);
// Stands after the union in the record, so on the wire its position depends on the control type.
static_assert(std::is_same_v<decltype(SaHpiCtrlRecT::DefaultMode), SaHpiCtrlDefaultModeT>);
static_assert(sizeof(SaHpiCtrlRecT::WriteOnly) == 1);
static_assert(sizeof(SaHpiCtrlRecT::Oem) == 4);
static_assert(sizeof(SaHpiCtrlRecDigitalT::Default) == 4);
static_assert(sizeof(SaHpiCtrlRecDiscreteT::Default) == 4);
// Analog limits are signed and described as Int32. A width of 4 would also allow an unsigned type,
// so the sign is not guarded here.
static_assert(sizeof(SaHpiCtrlRecAnalogT::Min) == 4);
static_assert(sizeof(SaHpiCtrlRecAnalogT::Max) == 4);
static_assert(sizeof(SaHpiCtrlRecAnalogT::Default) == 4);
static_assert(std::is_same_v<decltype(SaHpiCtrlRecStreamT::Default), SaHpiCtrlStateStreamT>);
static_assert(sizeof(SaHpiCtrlRecTextT::MaxChars) == 1);
static_assert(sizeof(SaHpiCtrlRecTextT::MaxLines) == 1);
static_assert(sizeof(SaHpiCtrlRecTextT::Language) == 4);
static_assert(sizeof(SaHpiCtrlRecTextT::DataType) == 4);
static_assert(std::is_same_v<decltype(SaHpiCtrlRecTextT::Default), SaHpiCtrlStateTextT>);
static_assert(sizeof(SaHpiCtrlRecOemT::MId) == 4);
// Unlike the OEM body below, this array has no length beside it; its ten bytes count as a whole.
static_assert(sizeof(SaHpiCtrlRecOemT::ConfigData) == 10 * sizeof(SaHpiUint8T));
static_assert(std::is_same_v<decltype(SaHpiCtrlRecOemT::Default), SaHpiCtrlStateOemT>);
static_assert(sizeof(SaHpiCtrlDefaultModeT::Mode) == 4);
static_assert(sizeof(SaHpiCtrlDefaultModeT::ReadOnly) == 1);
static_assert(sizeof(SaHpiCtrlStateStreamT::Repeat) == 1);
static_assert(sizeof(SaHpiCtrlStateStreamT::StreamLength) == 4);
// Just four bytes of stream data fit into a state, although StreamLength is a 32-bit number.
static_assert(sizeof(SaHpiCtrlStateStreamT::Stream) == 4 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiCtrlStateTextT::Line) == 1);
static_assert(std::is_same_v<decltype(SaHpiCtrlStateTextT::Text), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiCtrlStateOemT::MId) == 4);
static_assert(sizeof(SaHpiCtrlStateOemT::BodyLength) == 1);
// Same size as the data of a text buffer, hence the shared array descriptor.
static_assert(sizeof(SaHpiCtrlStateOemT::Body) == 255 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiCtrlStateT::Type) == 4);
static_assert(sizeof(SaHpiSensorRecT::Num) == 4);
static_assert(sizeof(SaHpiSensorRecT::Type) == 4);
static_assert(sizeof(SaHpiSensorRecT::Category) == 1);
static_assert(sizeof(SaHpiSensorRecT::EnableCtrl) == 1);
static_assert(sizeof(SaHpiSensorRecT::EventCtrl) == 4);
// The set of supported events has the same 16 bits as the states and masks in the sensor events.
static_assert(sizeof(SaHpiSensorRecT::Events) == 2);
static_assert(std::is_same_v<decltype(SaHpiSensorRecT::DataFormat), SaHpiSensorDataFormatT>);
static_assert(std::is_same_v<decltype(SaHpiSensorRecT::ThresholdDefn), SaHpiSensorThdDefnT>);
static_assert(sizeof(SaHpiSensorRecT::Oem) == 4);
static_assert(sizeof(SaHpiSensorDataFormatT::IsSupported) == 1);
static_assert(sizeof(SaHpiSensorDataFormatT::ReadingType) == 4);
static_assert(sizeof(SaHpiSensorDataFormatT::BaseUnits) == 4);
static_assert(sizeof(SaHpiSensorDataFormatT::ModifierUnits) == 4);
static_assert(sizeof(SaHpiSensorDataFormatT::ModifierUse) == 4);
static_assert(sizeof(SaHpiSensorDataFormatT::Percentage) == 1);
static_assert(std::is_same_v<decltype(SaHpiSensorDataFormatT::Range), SaHpiSensorRangeT>);
// A double of 8 bytes. Int64 has the same width, so a wrong choice between the two would compile
// and garble the value.
static_assert(sizeof(SaHpiSensorDataFormatT::AccuracyFactor) == 8);
static_assert(sizeof(SaHpiSensorRangeT::Flags) == 1);
static_assert(std::is_same_v<decltype(SaHpiSensorRangeT::Max), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorRangeT::Min), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorRangeT::Nominal), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorRangeT::NormalMax), SaHpiSensorReadingT>);
static_assert(std::is_same_v<decltype(SaHpiSensorRangeT::NormalMin), SaHpiSensorReadingT>);
// Four adjoining bytes without padding: this record has the same length in memory and on the wire.
static_assert(sizeof(SaHpiSensorThdDefnT::IsAccessible) == 1);
static_assert(sizeof(SaHpiSensorThdDefnT::ReadThold) == 1);
static_assert(sizeof(SaHpiSensorThdDefnT::WriteThold) == 1);
static_assert(sizeof(SaHpiSensorThdDefnT::Nonlinear) == 1);
static_assert(sizeof(SaHpiInventoryRecT::IdrId) == 4);
static_assert(sizeof(SaHpiInventoryRecT::Persistent) == 1);
static_assert(sizeof(SaHpiInventoryRecT::Oem) == 4);
static_assert(sizeof(SaHpiWatchdogRecT::WatchdogNum) == 4);
static_assert(sizeof(SaHpiWatchdogRecT::Oem) == 4);
static_assert(sizeof(SaHpiAnnunciatorRecT::AnnunciatorNum) == 4);
static_assert(sizeof(SaHpiAnnunciatorRecT::AnnunciatorType) == 4);
static_assert(sizeof(SaHpiAnnunciatorRecT::ModeReadOnly) == 1);
static_assert(sizeof(SaHpiAnnunciatorRecT::MaxConditions) == 4);
static_assert(sizeof(SaHpiAnnunciatorRecT::Oem) == 4);
static_assert(sizeof(SaHpiDimiRecT::DimiNum) == 4);
static_assert(sizeof(SaHpiDimiRecT::Oem) == 4);
static_assert(sizeof(SaHpiFumiRecT::Num) == 4);
static_assert(sizeof(SaHpiFumiRecT::AccessProt) == 4);
static_assert(sizeof(SaHpiFumiRecT::Capability) == 4);
static_assert(sizeof(SaHpiFumiRecT::NumBanks) == 1);
static_assert(sizeof(SaHpiFumiRecT::Oem) == 4);
static_assert(sizeof(SaHpiIdrInfoT::IdrId) == 4);
static_assert(sizeof(SaHpiIdrInfoT::UpdateCount) == 4);
static_assert(sizeof(SaHpiIdrInfoT::ReadOnly) == 1);
// The number of areas is a 32-bit count placed after a one-byte flag, so it is aligned in memory
// and unaligned on the wire.
static_assert(sizeof(SaHpiIdrInfoT::NumAreas) == 4);
static_assert(sizeof(SaHpiIdrAreaHeaderT::AreaId) == 4);
static_assert(sizeof(SaHpiIdrAreaHeaderT::Type) == 4);
static_assert(sizeof(SaHpiIdrAreaHeaderT::ReadOnly) == 1);
static_assert(sizeof(SaHpiIdrAreaHeaderT::NumFields) == 4);
static_assert(sizeof(SaHpiIdrFieldT::AreaId) == 4);
static_assert(sizeof(SaHpiIdrFieldT::FieldId) == 4);
static_assert(sizeof(SaHpiIdrFieldT::Type) == 4);
static_assert(sizeof(SaHpiIdrFieldT::ReadOnly) == 1);
// Field values travel as text buffers, whatever the field type is.
static_assert(std::is_same_v<decltype(SaHpiIdrFieldT::Field), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiWatchdogT::Log) == 1);
static_assert(sizeof(SaHpiWatchdogT::Running) == 1);
static_assert(sizeof(SaHpiWatchdogT::TimerUse) == 4);
static_assert(sizeof(SaHpiWatchdogT::TimerAction) == 4);
static_assert(sizeof(SaHpiWatchdogT::PretimerInterrupt) == 4);
static_assert(sizeof(SaHpiWatchdogT::PreTimeoutInterval) == 4);
// A set of flag bits held in one byte, between two 32-bit intervals.
static_assert(sizeof(SaHpiWatchdogT::TimerUseExpFlags) == 1);
static_assert(sizeof(SaHpiWatchdogT::InitialCount) == 4);
static_assert(sizeof(SaHpiWatchdogT::PresentCount) == 4);
static_assert(sizeof(SaHpiAlarmT::AlarmId) == 4);
static_assert(sizeof(SaHpiAlarmT::Timestamp) == 8);
static_assert(sizeof(SaHpiAlarmT::Severity) == 4);
static_assert(sizeof(SaHpiAlarmT::Acknowledged) == 1);
static_assert(std::is_same_v<decltype(SaHpiAlarmT::AlarmCond), SaHpiConditionT>);
static_assert(sizeof(SaHpiConditionT::Type) == 4);
static_assert(std::is_same_v<decltype(SaHpiConditionT::Entity), SaHpiEntityPathT>);
static_assert(sizeof(SaHpiConditionT::DomainId) == 4);
static_assert(sizeof(SaHpiConditionT::ResourceId) == 4);
static_assert(sizeof(SaHpiConditionT::SensorNum) == 4);
// Two bytes among 4-byte members; the name record that follows starts with a two-byte length, so
// in memory no gap is needed between them.
static_assert(sizeof(SaHpiConditionT::EventState) == 2);
static_assert(std::is_same_v<decltype(SaHpiConditionT::Name), SaHpiNameT>);
static_assert(sizeof(SaHpiConditionT::Mid) == 4);
static_assert(std::is_same_v<decltype(SaHpiConditionT::Data), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiNameT::Length) == 2);
// With 256 bytes the length no longer fits into one byte, so Length is checked for two just above.
static_assert(sizeof(SaHpiNameT::Value) == 256 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiAnnouncementT::EntryId) == 4);
static_assert(sizeof(SaHpiAnnouncementT::Timestamp) == 8);
static_assert(sizeof(SaHpiAnnouncementT::AddedByUser) == 1);
static_assert(sizeof(SaHpiAnnouncementT::Severity) == 4);
static_assert(sizeof(SaHpiAnnouncementT::Acknowledged) == 1);
static_assert(std::is_same_v<decltype(SaHpiAnnouncementT::StatusCond), SaHpiConditionT>);
static_assert(sizeof(SaHpiDimiInfoT::NumberOfTests) == 4);
static_assert(sizeof(SaHpiDimiInfoT::TestNumUpdateCounter) == 4);
static_assert(std::is_same_v<decltype(SaHpiDimiTestT::TestName), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiDimiTestT::ServiceImpact) == 4);
static_assert(sizeof(SaHpiDimiTestT::EntitiesImpacted) == 5 * sizeof(SaHpiDimiTestAffectedEntityT));
static_assert(sizeof(SaHpiDimiTestT::NeedServiceOS) == 1);
static_assert(std::is_same_v<decltype(SaHpiDimiTestT::ServiceOS), SaHpiTextBufferT>);
// A duration uses the same signed 64-bit time as the time stamps.
static_assert(sizeof(SaHpiDimiTestT::ExpectedRunDuration) == 8);
static_assert(sizeof(SaHpiDimiTestT::TestCapabilities) == 4);
// The element size enters through sizeof, so this keeps holding when the definition record grows;
// only a changed number of entries breaks it.
static_assert(sizeof(SaHpiDimiTestT::TestParameters) == 10 * sizeof(SaHpiDimiTestParamsDefinitionT));
static_assert(std::is_same_v<decltype(SaHpiDimiTestAffectedEntityT::EntityImpacted), SaHpiEntityPathT>);
static_assert(sizeof(SaHpiDimiTestAffectedEntityT::ServiceImpact) == 4);
static_assert(sizeof(SaHpiDimiTestParamsDefinitionT::ParamName) == 20 * sizeof(SaHpiUint8T));
static_assert(std::is_same_v<decltype(SaHpiDimiTestParamsDefinitionT::ParamInfo), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiDimiTestParamsDefinitionT::ParamType) == 4);
static_assert(sizeof(SaHpiDimiTestResultsT::ResultTimeStamp) == 8);
static_assert(sizeof(SaHpiDimiTestResultsT::RunDuration) == 8);
static_assert(sizeof(SaHpiDimiTestResultsT::LastRunStatus) == 4);
static_assert(sizeof(SaHpiDimiTestResultsT::TestErrorCode) == 4);
static_assert(std::is_same_v<decltype(SaHpiDimiTestResultsT::TestResultString), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiDimiTestResultsT::TestResultStringIsURI) == 1);
// Must match ParamName in the definition record: both are described by the same 20-byte array.
static_assert(sizeof(SaHpiDimiTestVariableParamsT::ParamName) == 20 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiDimiTestVariableParamsT::ParamType) == 4);
static_assert(std::is_same_v<decltype(SaHpiFumiSourceInfoT::SourceUri), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiFumiSourceInfoT::SourceStatus) == 4);
static_assert(std::is_same_v<decltype(SaHpiFumiSourceInfoT::Identifier), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(SaHpiFumiSourceInfoT::Description), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(SaHpiFumiSourceInfoT::DateTime), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiFumiSourceInfoT::MajorVersion) == 4);
static_assert(sizeof(SaHpiFumiSourceInfoT::MinorVersion) == 4);
static_assert(sizeof(SaHpiFumiSourceInfoT::AuxVersion) == 4);
static_assert(sizeof(SaHpiFumiBankInfoT::BankId) == 1);
// Size and position are 32-bit, while the bank's own number before them is one byte.
static_assert(sizeof(SaHpiFumiBankInfoT::BankSize) == 4);
static_assert(sizeof(SaHpiFumiBankInfoT::Position) == 4);
static_assert(sizeof(SaHpiFumiBankInfoT::BankState) == 4);
static_assert(std::is_same_v<decltype(SaHpiFumiBankInfoT::Identifier), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(SaHpiFumiBankInfoT::Description), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(SaHpiFumiBankInfoT::DateTime), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiFumiBankInfoT::MajorVersion) == 4);
static_assert(sizeof(SaHpiFumiBankInfoT::MinorVersion) == 4);
static_assert(sizeof(SaHpiFumiBankInfoT::AuxVersion) == 4);
static_assert(sizeof(SaHpiFumiSpecInfoT::SpecInfoType) == 4);
static_assert(sizeof(SaHpiFumiSafDefinedSpecInfoT::SpecID) == 4);
static_assert(sizeof(SaHpiFumiSafDefinedSpecInfoT::RevisionID) == 4);
static_assert(sizeof(SaHpiFumiOemDefinedSpecInfoT::Mid) == 4);
static_assert(sizeof(SaHpiFumiOemDefinedSpecInfoT::BodyLength) == 1);
static_assert(sizeof(SaHpiFumiOemDefinedSpecInfoT::Body) == 255 * sizeof(SaHpiUint8T));
static_assert(sizeof(SaHpiFumiServiceImpactDataT::NumEntities) == 4);
// All five entries are stored in the record itself; NumEntities does not change its size.
static_assert(sizeof(SaHpiFumiServiceImpactDataT::ImpactedEntities) == 5 * sizeof(SaHpiFumiImpactedEntityT));
static_assert(std::is_same_v<decltype(SaHpiFumiImpactedEntityT::ImpactedEntity), SaHpiEntityPathT>);
static_assert(sizeof(SaHpiFumiImpactedEntityT::ServiceImpact) == 4);
static_assert(sizeof(SaHpiFumiComponentInfoT::EntryId) == 4);
static_assert(sizeof(SaHpiFumiComponentInfoT::ComponentId) == 4);
// Three FUMI records embed this instance record, so a change to it alters the wire form of all of
// them.
static_assert(std::is_same_v<decltype(SaHpiFumiComponentInfoT::MainFwInstance), SaHpiFumiFirmwareInstanceInfoT>);
static_assert(sizeof(SaHpiFumiComponentInfoT::ComponentFlags) == 4);
static_assert(sizeof(SaHpiFumiFirmwareInstanceInfoT::InstancePresent) == 1);
static_assert(std::is_same_v<decltype(SaHpiFumiFirmwareInstanceInfoT::Identifier), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(SaHpiFumiFirmwareInstanceInfoT::Description), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(SaHpiFumiFirmwareInstanceInfoT::DateTime), SaHpiTextBufferT>);
static_assert(sizeof(SaHpiFumiFirmwareInstanceInfoT::MajorVersion) == 4);
static_assert(sizeof(SaHpiFumiFirmwareInstanceInfoT::MinorVersion) == 4);
static_assert(sizeof(SaHpiFumiFirmwareInstanceInfoT::AuxVersion) == 4);
static_assert(sizeof(SaHpiFumiLogicalBankInfoT::FirmwarePersistentLocationCount) == 1);
static_assert(sizeof(SaHpiFumiLogicalBankInfoT::BankStateFlags) == 4);
// Pending and rollback instance have the same type and differ only in their order; swapping them
// would pass the checks and exchange their meaning.
static_assert(std::is_same_v<decltype(SaHpiFumiLogicalBankInfoT::PendingFwInstance), SaHpiFumiFirmwareInstanceInfoT>);
static_assert(std::is_same_v<decltype(SaHpiFumiLogicalBankInfoT::RollbackFwInstance), SaHpiFumiFirmwareInstanceInfoT>);
static_assert(sizeof(SaHpiFumiLogicalComponentInfoT::EntryId) == 4);
static_assert(sizeof(SaHpiFumiLogicalComponentInfoT::ComponentId) == 4);
static_assert(std::is_same_v<decltype(SaHpiFumiLogicalComponentInfoT::PendingFwInstance), SaHpiFumiFirmwareInstanceInfoT>);
static_assert(std::is_same_v<decltype(SaHpiFumiLogicalComponentInfoT::RollbackFwInstance), SaHpiFumiFirmwareInstanceInfoT>);
static_assert(sizeof(SaHpiFumiLogicalComponentInfoT::ComponentFlags) == 4);
static_assert(sizeof(SaHpiLoadIdT::LoadNumber) == 4);
static_assert(std::is_same_v<decltype(SaHpiLoadIdT::LoadName), SaHpiTextBufferT>);
static_assert(sizeof(AmbHpiLoginRestrictionsT::AllowMultipleLogons) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::PasswordAgingEnabled) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::PasswordAgingInterval) == 4);
static_assert(sizeof(AmbHpiLoginRestrictionsT::IdleTimeout) == 4);
static_assert(sizeof(AmbHpiLoginRestrictionsT::LockAfterFailedAttempts) == 4);
static_assert(sizeof(AmbHpiLoginRestrictionsT::LockTime) == 4);
// A one-byte switch between 32-bit limits. On the wire the lengths after it start at an odd
// offset.
static_assert(sizeof(AmbHpiLoginRestrictionsT::StrongPasswords) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::MinStrongPasswordLength) == 4);
static_assert(sizeof(AmbHpiLoginRestrictionsT::MaxStrongPasswordLength) == 4);
static_assert(sizeof(AmbHpiLoginRestrictionsT::AtLeastOneLcChar) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::AtLeastOneUcChar) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::AtLeastOneNumChar) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::AtLeastOneSpecChar) == 1);
static_assert(sizeof(AmbHpiLoginRestrictionsT::PasswordHistoryDepth) == 4);
static_assert(sizeof(AmbHpiWebParametersT::IdleDetectionEnabled) == 1);
static_assert(sizeof(AmbHpiWebParametersT::IdleTimeout) == 4);
static_assert(sizeof(AmbHpiWebParametersT::DelayBeforeDisconnect) == 4);
static_assert(sizeof(AmbHpiWebParametersT::EventLogQueryPollPeriod) == 4);
// Three single bytes and nothing else, so neither padding nor byte order plays a part in this
// record.
static_assert(sizeof(AmbHpiMeasurementUnitsT::TemperatureUnits) == 1);
static_assert(sizeof(AmbHpiMeasurementUnitsT::LengthUnits) == 1);
static_assert(sizeof(AmbHpiMeasurementUnitsT::PressureUnits) == 1);
static_assert(sizeof(AmbHpiIpduInstrumentsT::ResourceId) == 4);
static_assert(sizeof(AmbHpiIpduInstrumentsT::FirstControlNum) == 4);
static_assert(sizeof(AmbHpiIpduInstrumentsT::LastControlNum) == 4);
static_assert(sizeof(AmbHpiIpduInstrumentsT::FirstSensorNum) == 4);
static_assert(sizeof(AmbHpiIpduInstrumentsT::LastSensorNum) == 4);
// Its size is also the stride of the 64-entry array declared at the top, so the two 4-byte members
// decide where each next outlet is found.
static_assert(sizeof(AmbHpiOutletStartupEntryT::OutletNumber) == 4);
static_assert(sizeof(AmbHpiOutletStartupEntryT::DelayMs) == 4);
static_assert(sizeof(AmbHpiSessionInfoT::SessionId) == 4);
static_assert(sizeof(AmbHpiSessionInfoT::Pid) == 4);
static_assert(sizeof(AmbHpiSessionInfoT::Uid) == 4);
static_assert(sizeof(AmbHpiSessionInfoT::Gid) == 4);
// Two 64-bit masks together hold 128 privilege bits. The role functions pass them as two separate
// Uint64 parameters of the same width.
static_assert(sizeof(AmbHpiSessionInfoT::PrivilegeMask1) == 8);
static_assert(sizeof(AmbHpiSessionInfoT::PrivilegeMask2) == 8);
static_assert(std::is_same_v<decltype(AmbHpiSessionInfoT::UserName), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(AmbHpiSessionInfoT::PeerAddress), SaHpiTextBufferT>);
// Only the count can be checked. Severities has no fixed length, as the count decides how many
// values follow.
static_assert(sizeof(AmbHpiSensorStateSeveritiesT::NumberOfSeverities) == 1);
static_assert(sizeof(AmbHpiSensorLogEntryT::Timestamp) == 8);
static_assert(sizeof(AmbHpiSensorLogEntryT::ReadCount) == 4);
static_assert(sizeof(AmbHpiSensorLogEntryT::EventStateCount) == 4);
// The four statistics are doubles; their number of bytes equals that of the time stamp, which is
// an integer.
static_assert(sizeof(AmbHpiSensorLogEntryT::Average) == 8);
static_assert(sizeof(AmbHpiSensorLogEntryT::Min) == 8);
static_assert(sizeof(AmbHpiSensorLogEntryT::Max) == 8);
static_assert(sizeof(AmbHpiSensorLogEntryT::Dispersion) == 8);
static_assert(sizeof(AmbHpiSensorLogEntryT::AccumulatedEventState) == 2);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Length) == 4);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Field1) == 4);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Field2) == 8);
// Field3 and Field4 are described as signed bytes, unlike the flags elsewhere, which are unsigned.
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Field3) == 1);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Field4) == 1);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Value1) == 8);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Value2) == 8);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Value3) == 8);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Value4) == 8);
static_assert(sizeof(AmbHpiExtendedSensorRdrT::Value5) == 8);
static_assert(std::is_same_v<decltype(AmbHpiExtendedSensorRdrT::Text1), SaHpiTextBufferT>);
static_assert(std::is_same_v<decltype(AmbHpiExtendedSensorRdrT::Text2), SaHpiTextBufferT>);
// One byte limits a list to 255 parameters.
static_assert(sizeof(AmbHpiDimiTestParamsListT::NumberOfParams) == 1);
static_assert(sizeof(AmbHpiHandlerConfigT::NumberOfParams) == 1);
// Name and value fill their arrays without a length member, so their end has to be recognised from
// the contents.
static_assert(sizeof(AmbHpiHandlerConfigParamT::Name) == 255 * sizeof(SaHpiUint8T));
static_assert(sizeof(AmbHpiHandlerConfigParamT::Value) == 255 * sizeof(SaHpiUint8T));
static_assert(sizeof(AmbHpiHandlerInfoT::Id) == 4);
static_assert(sizeof(AmbHpiHandlerInfoT::PluginName) == 32 * sizeof(SaHpiUint8T));
static_assert(std::is_same_v<decltype(AmbHpiHandlerInfoT::EntityRoot), SaHpiEntityPathT>);
// Four bytes and signed, in contrast to the one-byte booleans of the HPI records; describing it as
// uint8 would lose three of them.
static_assert(sizeof(AmbHpiHandlerInfoT::LoadFailed) == 4);
// The selector of the union u. The union is not checked here, and its cases range from 1 to 2048
// bytes.
static_assert(sizeof(AmbHpiGlobalParamT::Type) == 4);

// SaHpiTextBufferT
const MarshalType kElems_SaHpiTextBufferT[] = {
    MarshalElement(offsetof(SaHpiTextBufferT, DataType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiTextBufferT, Language), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiTextBufferT, DataLength), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiTextBufferT, Data), &kMarshalArray_uint8_255),
    MarshalListEnd()};
// Always 4 + 4 + 1 + 255 = 264 bytes on the wire, even for an empty text: DataLength tells the
// reader how much of Data counts but does not shorten it. The sizeof passed here is the size in
// memory, not the wire length.
const MarshalType kMarshal_SaHpiTextBufferT = MarshalStructType(kElems_SaHpiTextBufferT, sizeof(SaHpiTextBufferT));

// SaHpiEntityT
const MarshalType kElems_SaHpiEntityT[] = {
    MarshalElement(offsetof(SaHpiEntityT, EntityType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEntityT, EntityLocation), &kMarshalUint32),
    MarshalListEnd()};
// Two 4-byte values, 8 bytes. As this record is repeated 16 times in an entity path, each byte
// added here costs 16 in every record that holds a path.
const MarshalType kMarshal_SaHpiEntityT = MarshalStructType(kElems_SaHpiEntityT, sizeof(SaHpiEntityT));

// SaHpiEntityPathT
const MarshalType kElems_SaHpiEntityPathT[] = {
    MarshalElement(offsetof(SaHpiEntityPathT, Entry), &kMarshalArray_SaHpiEntityT_16),
    MarshalListEnd()};
// The path is 16 * 8 = 128 bytes long and appears inside resource, instrument, alarm and FUMI
// records, so its fixed length is a large part of theirs.
const MarshalType kMarshal_SaHpiEntityPathT = MarshalStructType(kElems_SaHpiEntityPathT, sizeof(SaHpiEntityPathT));

// SaHpiSensorReadingT
const MarshalType kCases_SaHpiSensorReadingT_Value[] = {MarshalCase(0, &kMarshalInt64), MarshalCase(1, &kMarshalUint64), MarshalCase(2, &kMarshalFloat64), MarshalCase(3, &kMarshalArray_uint8_32), MarshalListEnd()};
// The 1 is the position of the selector among the elements below: element 0 is IsSupported,
// element 1 is Type. Type 2 thus picks the double. An element inserted in front of Type would have
// to raise this number.
const MarshalType kUnion_SaHpiSensorReadingT_Value = MarshalUnionType(1, kCases_SaHpiSensorReadingT_Value);
const MarshalType kElems_SaHpiSensorReadingT[] = {
    MarshalElement(offsetof(SaHpiSensorReadingT, IsSupported), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorReadingT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorReadingT, Value), &kUnion_SaHpiSensorReadingT_Value),
    MarshalListEnd()};
// The length depends on Type: 1 + 4 + 8 = 13 bytes for the three numeric kinds, 1 + 4 + 32 = 37
// for the buffer. Type precedes Value, so a reader knows the case before it reaches the value.
const MarshalType kMarshal_SaHpiSensorReadingT = MarshalStructType(kElems_SaHpiSensorReadingT, sizeof(SaHpiSensorReadingT));

// SaHpiSensorThresholdsT
const MarshalType kElems_SaHpiSensorThresholdsT[] = {
    MarshalElement(offsetof(SaHpiSensorThresholdsT, LowCritical), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, LowMajor), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, LowMinor), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, UpCritical), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, UpMajor), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, UpMinor), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, PosThdHysteresis), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorThresholdsT, NegThdHysteresis), &kMarshal_SaHpiSensorReadingT),
    MarshalListEnd()};
// Eight readings in a row, each with its own Type. With numeric values that is 8 * 13 = 104 bytes,
// with buffers up to 8 * 37 = 296. The order here is the wire order, so swapping two lines would
// exchange two thresholds.
const MarshalType kMarshal_SaHpiSensorThresholdsT = MarshalStructType(kElems_SaHpiSensorThresholdsT, sizeof(SaHpiSensorThresholdsT));

// SaHpiResourceInfoT
const MarshalType kElems_SaHpiResourceInfoT[] = {
    MarshalElement(offsetof(SaHpiResourceInfoT, ResourceRev), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiResourceInfoT, SpecificVer), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiResourceInfoT, DeviceSupport), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiResourceInfoT, ManufacturerId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiResourceInfoT, ProductId), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiResourceInfoT, FirmwareMajorRev), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiResourceInfoT, FirmwareMinorRev), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiResourceInfoT, AuxFirmwareRev), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiResourceInfoT, Guid), &kMarshalArray_uint8_16),
    MarshalListEnd()};
// Adds up to 1 + 1 + 1 + 4 + 2 + 1 + 1 + 1 + 16 = 28 bytes. In memory the record is larger,
// because the manufacturer number needs alignment; copying it as a block would not give the wire
// form.
const MarshalType kMarshal_SaHpiResourceInfoT = MarshalStructType(kElems_SaHpiResourceInfoT, sizeof(SaHpiResourceInfoT));

// SaHpiRptEntryT
const MarshalType kElems_SaHpiRptEntryT[] = {
    MarshalElement(offsetof(SaHpiRptEntryT, EntryId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceInfo), &kMarshal_SaHpiResourceInfoT),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceEntity), &kMarshal_SaHpiEntityPathT),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceCapabilities), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRptEntryT, HotSwapCapabilities), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceSeverity), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceFailed), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiRptEntryT, ResourceTag), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 4 + 4 + 28 + 128 + 3 * 4 + 1 + 264 = 441 bytes. The descriptor contains no union, so a resource
// entry has the same length for every resource.
const MarshalType kMarshal_SaHpiRptEntryT = MarshalStructType(kElems_SaHpiRptEntryT, sizeof(SaHpiRptEntryT));

// SaHpiDomainInfoT
const MarshalType kElems_SaHpiDomainInfoT[] = {
    MarshalElement(offsetof(SaHpiDomainInfoT, DomainId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, DomainCapabilities), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, IsPeer), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiDomainInfoT, DomainTag), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiDomainInfoT, DrtUpdateCount), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, DrtUpdateTimestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiDomainInfoT, RptUpdateCount), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, RptUpdateTimestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiDomainInfoT, DatUpdateCount), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, DatUpdateTimestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiDomainInfoT, ActiveAlarms), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, CriticalAlarms), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, MajorAlarms), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, MinorAlarms), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, DatUserAlarmLimit), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainInfoT, DatOverflow), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiDomainInfoT, Guid), &kMarshalArray_uint8_16),
    MarshalListEnd()};
// 346 bytes in all, 264 of them for the tag. Each update count stands before the time stamp of the
// same table, and the two must stay next to each other in this order for old and new peers to
// agree.
const MarshalType kMarshal_SaHpiDomainInfoT = MarshalStructType(kElems_SaHpiDomainInfoT, sizeof(SaHpiDomainInfoT));

// SaHpiDrtEntryT
const MarshalType kElems_SaHpiDrtEntryT[] = {
    MarshalElement(offsetof(SaHpiDrtEntryT, EntryId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDrtEntryT, DomainId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDrtEntryT, IsPeer), &kMarshalUint8),
    MarshalListEnd()};
// 9 bytes on the wire. In memory the trailing flag is padded up to the 4-byte alignment, at least
// 12 bytes, which is the value the sizeof supplies.
const MarshalType kMarshal_SaHpiDrtEntryT = MarshalStructType(kElems_SaHpiDrtEntryT, sizeof(SaHpiDrtEntryT));

// SaHpiEventLogInfoT
const MarshalType kElems_SaHpiEventLogInfoT[] = {
    MarshalElement(offsetof(SaHpiEventLogInfoT, Entries), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventLogInfoT, Size), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventLogInfoT, UserEventMaxSize), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventLogInfoT, UpdateTimestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiEventLogInfoT, CurrentTime), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiEventLogInfoT, Enabled), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiEventLogInfoT, OverflowFlag), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiEventLogInfoT, OverflowResetable), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiEventLogInfoT, OverflowAction), &kMarshalUint32),
    MarshalListEnd()};
// 3 * 4 + 2 * 8 + 3 * 1 + 4 = 35 bytes. Row 448 returns the same record followed by one more
// 32-bit value, so a change here affects both log queries.
const MarshalType kMarshal_SaHpiEventLogInfoT = MarshalStructType(kElems_SaHpiEventLogInfoT, sizeof(SaHpiEventLogInfoT));

// SaHpiEventLogEntryT
const MarshalType kElems_SaHpiEventLogEntryT[] = {
    MarshalElement(offsetof(SaHpiEventLogEntryT, EntryId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventLogEntryT, Timestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiEventLogEntryT, Event), &kMarshal_SaHpiEventT),
    MarshalListEnd()};
// Refers to the event descriptor before that is defined; only its address is needed here. The
// entry adds 4 + 8 = 12 bytes to the event, from 36 for a resource event to 304 for a software
// event.
const MarshalType kMarshal_SaHpiEventLogEntryT = MarshalStructType(kElems_SaHpiEventLogEntryT, sizeof(SaHpiEventLogEntryT));

// SaHpiEventT
const MarshalType kCases_SaHpiEventT_EventDataUnion[] = {MarshalCase(0, &kMarshal_SaHpiResourceEventT), MarshalCase(1, &kMarshal_SaHpiDomainEventT), MarshalCase(2, &kMarshal_SaHpiSensorEventT), MarshalCase(3, &kMarshal_SaHpiSensorEnableChangeEventT), MarshalCase(4, &kMarshal_SaHpiHotSwapEventT), MarshalCase(5, &kMarshal_SaHpiWatchdogEventT), MarshalCase(6, &kMarshal_SaHpiHpiSwEventT), MarshalCase(7, &kMarshal_SaHpiOemEventT), MarshalCase(8, &kMarshal_SaHpiUserEventT), MarshalCase(9, &kMarshal_SaHpiDimiEventT), MarshalCase(10, &kMarshal_SaHpiDimiUpdateEventT), MarshalCase(11, &kMarshal_SaHpiFumiEventT), MarshalListEnd()};
// EventType, element 1, selects the case. The twelve cases run from 0 to 11 without a gap; a new
// event kind needs a case here and a record descriptor. The union's offset in memory is the same
// for all cases.
const MarshalType kUnion_SaHpiEventT_EventDataUnion = MarshalUnionType(1, kCases_SaHpiEventT_EventDataUnion);
const MarshalType kElems_SaHpiEventT[] = {
    MarshalElement(offsetof(SaHpiEventT, Source), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventT, EventType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventT, Timestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiEventT, Severity), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiEventT, EventDataUnion), &kUnion_SaHpiEventT_EventDataUnion),
    MarshalListEnd()};
// The four leading members take 4 + 4 + 8 + 4 = 20 bytes, then the chosen case follows. A resource
// event gives 24 bytes, an HPI software event, the longest, 20 + 272 = 292.
const MarshalType kMarshal_SaHpiEventT = MarshalStructType(kElems_SaHpiEventT, sizeof(SaHpiEventT));

// SaHpiResourceEventT
const MarshalType kElems_SaHpiResourceEventT[] = {
    MarshalElement(offsetof(SaHpiResourceEventT, ResourceEventType), &kMarshalUint32),
    MarshalListEnd()};
// The shortest case of the event union besides the DIMI update: 4 bytes, so that only 24 bytes of
// the much larger event record in memory are sent.
const MarshalType kMarshal_SaHpiResourceEventT = MarshalStructType(kElems_SaHpiResourceEventT, sizeof(SaHpiResourceEventT));

// SaHpiDomainEventT
const MarshalType kElems_SaHpiDomainEventT[] = {
    MarshalElement(offsetof(SaHpiDomainEventT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDomainEventT, DomainId), &kMarshalUint32),
    MarshalListEnd()};
// 8 bytes: the kind of change and the domain it concerns.
const MarshalType kMarshal_SaHpiDomainEventT = MarshalStructType(kElems_SaHpiDomainEventT, sizeof(SaHpiDomainEventT));

// SaHpiSensorEventT
const MarshalType kElems_SaHpiSensorEventT[] = {
    MarshalElement(offsetof(SaHpiSensorEventT, SensorNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorEventT, SensorType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorEventT, EventCategory), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEventT, Assertion), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEventT, EventState), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiSensorEventT, OptionalDataPresent), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEventT, TriggerReading), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorEventT, TriggerThreshold), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorEventT, PreviousState), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiSensorEventT, CurrentState), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiSensorEventT, Oem), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorEventT, SensorSpecific), &kMarshalUint32),
    MarshalListEnd()};
// The plain members need 25 bytes and the two readings 13 each when numeric: 51 in total, or 99
// with two buffers. They are sent whether or not OptionalDataPresent marks them as valid, so their
// Type has to name a case even then.
const MarshalType kMarshal_SaHpiSensorEventT = MarshalStructType(kElems_SaHpiSensorEventT, sizeof(SaHpiSensorEventT));

// SaHpiSensorEnableChangeEventT
const MarshalType kElems_SaHpiSensorEnableChangeEventT[] = {
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, SensorNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, SensorType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, EventCategory), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, SensorEnable), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, SensorEventEnable), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, AssertEventMask), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, DeassertEventMask), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, OptionalDataPresent), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorEnableChangeEventT, CurrentState), &kMarshalUint16),
    MarshalListEnd()};
// 4 + 4 + 3 * 1 + 2 + 2 + 1 + 2 = 18 bytes, without a reading. The one-byte flags and two-byte
// masks alternate, so this record would shift at once if a descriptor had the wrong width.
const MarshalType kMarshal_SaHpiSensorEnableChangeEventT = MarshalStructType(kElems_SaHpiSensorEnableChangeEventT, sizeof(SaHpiSensorEnableChangeEventT));

// SaHpiHotSwapEventT
const MarshalType kElems_SaHpiHotSwapEventT[] = {
    MarshalElement(offsetof(SaHpiHotSwapEventT, HotSwapState), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiHotSwapEventT, PreviousHotSwapState), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiHotSwapEventT, CauseOfStateChange), &kMarshalUint32),
    MarshalListEnd()};
// 12 bytes. The new state comes first and the previous one second, both as plain uint32, so
// nothing but this order tells them apart.
const MarshalType kMarshal_SaHpiHotSwapEventT = MarshalStructType(kElems_SaHpiHotSwapEventT, sizeof(SaHpiHotSwapEventT));

// SaHpiWatchdogEventT
const MarshalType kElems_SaHpiWatchdogEventT[] = {
    MarshalElement(offsetof(SaHpiWatchdogEventT, WatchdogNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogEventT, WatchdogAction), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogEventT, WatchdogPreTimerAction), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogEventT, WatchdogUse), &kMarshalUint32),
    MarshalListEnd()};
// 16 bytes, four values of equal width. Exchanging two of them would pass the assertions above and
// show up only as wrong values at the other end.
const MarshalType kMarshal_SaHpiWatchdogEventT = MarshalStructType(kElems_SaHpiWatchdogEventT, sizeof(SaHpiWatchdogEventT));

// SaHpiHpiSwEventT
const MarshalType kElems_SaHpiHpiSwEventT[] = {
    MarshalElement(offsetof(SaHpiHpiSwEventT, MId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiHpiSwEventT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiHpiSwEventT, EventData), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// At 4 + 4 + 264 = 272 bytes this is the longest event case, and it sets the upper bound of every
// message that carries an event.
const MarshalType kMarshal_SaHpiHpiSwEventT = MarshalStructType(kElems_SaHpiHpiSwEventT, sizeof(SaHpiHpiSwEventT));

// SaHpiOemEventT
const MarshalType kElems_SaHpiOemEventT[] = {
    MarshalElement(offsetof(SaHpiOemEventT, MId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiOemEventT, OemEventData), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 268 bytes: the software event without its Type member. The two cannot share a descriptor, as the
// text would lie at another offset.
const MarshalType kMarshal_SaHpiOemEventT = MarshalStructType(kElems_SaHpiOemEventT, sizeof(SaHpiOemEventT));

// SaHpiUserEventT
const MarshalType kElems_SaHpiUserEventT[] = {
    MarshalElement(offsetof(SaHpiUserEventT, UserEventData), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 264 bytes, the text buffer alone. Wrapping it in a record of its own keeps the case list uniform
// and leaves room for further members.
const MarshalType kMarshal_SaHpiUserEventT = MarshalStructType(kElems_SaHpiUserEventT, sizeof(SaHpiUserEventT));

// SaHpiDimiEventT
const MarshalType kElems_SaHpiDimiEventT[] = {
    MarshalElement(offsetof(SaHpiDimiEventT, DimiNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiEventT, TestNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiEventT, DimiTestRunStatus), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiEventT, DimiTestPercentCompleted), &kMarshalUint32),
    MarshalListEnd()};
// 16 bytes. The percentage is a full uint32 here, and likewise in the reply of row 74.
const MarshalType kMarshal_SaHpiDimiEventT = MarshalStructType(kElems_SaHpiDimiEventT, sizeof(SaHpiDimiEventT));

// SaHpiDimiUpdateEventT
const MarshalType kElems_SaHpiDimiUpdateEventT[] = {
    MarshalElement(offsetof(SaHpiDimiUpdateEventT, DimiNum), &kMarshalUint32),
    MarshalListEnd()};
// Tells which DIMI changed and nothing more; a client has to ask for the new tests with a call of
// its own.
const MarshalType kMarshal_SaHpiDimiUpdateEventT = MarshalStructType(kElems_SaHpiDimiUpdateEventT, sizeof(SaHpiDimiUpdateEventT));

// SaHpiFumiEventT
const MarshalType kElems_SaHpiFumiEventT[] = {
    MarshalElement(offsetof(SaHpiFumiEventT, FumiNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiEventT, BankNum), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiFumiEventT, UpgradeStatus), &kMarshalUint32),
    MarshalListEnd()};
// 4 + 1 + 4 = 9 bytes. The one-byte bank number in the middle leaves the status unaligned on the
// wire, which the element-wise transfer copes with.
const MarshalType kMarshal_SaHpiFumiEventT = MarshalStructType(kElems_SaHpiFumiEventT, sizeof(SaHpiFumiEventT));

// SaHpiRdrT
const MarshalType kCases_SaHpiRdrT_RdrTypeUnion[] = {MarshalCase(0, &kMarshalUint8), MarshalCase(1, &kMarshal_SaHpiCtrlRecT), MarshalCase(2, &kMarshal_SaHpiSensorRecT), MarshalCase(3, &kMarshal_SaHpiInventoryRecT), MarshalCase(4, &kMarshal_SaHpiWatchdogRecT), MarshalCase(5, &kMarshal_SaHpiAnnunciatorRecT), MarshalCase(6, &kMarshal_SaHpiDimiRecT), MarshalCase(7, &kMarshal_SaHpiFumiRecT), MarshalListEnd()};
// RdrType is element 1. Case 0, a record without contents, still moves one byte, so the union is
// never empty on the wire. The selector is read ahead of the entity path and the flag that lie
// between it and the union.
const MarshalType kUnion_SaHpiRdrT_RdrTypeUnion = MarshalUnionType(1, kCases_SaHpiRdrT_RdrTypeUnion);
const MarshalType kElems_SaHpiRdrT[] = {
    MarshalElement(offsetof(SaHpiRdrT, RecordId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRdrT, RdrType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiRdrT, Entity), &kMarshal_SaHpiEntityPathT),
    MarshalElement(offsetof(SaHpiRdrT, IsFru), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiRdrT, RdrTypeUnion), &kUnion_SaHpiRdrT_RdrTypeUnion),
    MarshalElement(offsetof(SaHpiRdrT, IdString), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 4 + 4 + 128 + 1 + 264 = 401 bytes besides the union. An empty record takes 402, one for a text
// control 401 + 297 = 698, the longest. IdString comes after the union, so its place on the wire
// varies with RdrType.
const MarshalType kMarshal_SaHpiRdrT = MarshalStructType(kElems_SaHpiRdrT, sizeof(SaHpiRdrT));

// SaHpiCtrlRecT
const MarshalType kCases_SaHpiCtrlRecT_TypeUnion[] = {MarshalCase(0, &kMarshal_SaHpiCtrlRecDigitalT), MarshalCase(1, &kMarshal_SaHpiCtrlRecDiscreteT), MarshalCase(2, &kMarshal_SaHpiCtrlRecAnalogT), MarshalCase(3, &kMarshal_SaHpiCtrlRecStreamT), MarshalCase(4, &kMarshal_SaHpiCtrlRecTextT), MarshalCase(192, &kMarshal_SaHpiCtrlRecOemT), MarshalListEnd()};
// Here the selector is element 2, since Num and OutputType come before Type. Case 192 (0xC0) is
// the OEM control; the values between 4 and 192 have no case.
const MarshalType kUnion_SaHpiCtrlRecT_TypeUnion = MarshalUnionType(2, kCases_SaHpiCtrlRecT_TypeUnion);
const MarshalType kElems_SaHpiCtrlRecT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecT, Num), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlRecT, OutputType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlRecT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlRecT, TypeUnion), &kUnion_SaHpiCtrlRecT_TypeUnion),
    MarshalElement(offsetof(SaHpiCtrlRecT, DefaultMode), &kMarshal_SaHpiCtrlDefaultModeT),
    MarshalElement(offsetof(SaHpiCtrlRecT, WriteOnly), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiCtrlRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 22 bytes surround the union: 26 in total for a digital control, 34 for an analog one and 297 for
// a text one. DefaultMode, WriteOnly and Oem follow the union and move with its length.
const MarshalType kMarshal_SaHpiCtrlRecT = MarshalStructType(kElems_SaHpiCtrlRecT, sizeof(SaHpiCtrlRecT));

// SaHpiCtrlRecDigitalT
const MarshalType kElems_SaHpiCtrlRecDigitalT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecDigitalT, Default), &kMarshalUint32),
    MarshalListEnd()};
// One 4-byte state. The record exists apart from the discrete one because both are separate
// members of the union, though their wire forms agree.
const MarshalType kMarshal_SaHpiCtrlRecDigitalT = MarshalStructType(kElems_SaHpiCtrlRecDigitalT, sizeof(SaHpiCtrlRecDigitalT));

// SaHpiCtrlRecDiscreteT
const MarshalType kElems_SaHpiCtrlRecDiscreteT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecDiscreteT, Default), &kMarshalUint32),
    MarshalListEnd()};
// Same 4 bytes as the digital record, but the value is a number of the device's own choosing
// rather than one of a few fixed states.
const MarshalType kMarshal_SaHpiCtrlRecDiscreteT = MarshalStructType(kElems_SaHpiCtrlRecDiscreteT, sizeof(SaHpiCtrlRecDiscreteT));

// SaHpiCtrlRecAnalogT
const MarshalType kElems_SaHpiCtrlRecAnalogT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecAnalogT, Min), &kMarshalInt32),
    MarshalElement(offsetof(SaHpiCtrlRecAnalogT, Max), &kMarshalInt32),
    MarshalElement(offsetof(SaHpiCtrlRecAnalogT, Default), &kMarshalInt32),
    MarshalListEnd()};
// 12 bytes of signed values: limits and default may be negative, and Int32 keeps the sign when a
// wider type takes over the value.
const MarshalType kMarshal_SaHpiCtrlRecAnalogT = MarshalStructType(kElems_SaHpiCtrlRecAnalogT, sizeof(SaHpiCtrlRecAnalogT));

// SaHpiCtrlRecStreamT
const MarshalType kElems_SaHpiCtrlRecStreamT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecStreamT, Default), &kMarshal_SaHpiCtrlStateStreamT),
    MarshalListEnd()};
// Reuses the state record that also serves reading and setting a stream control, so the default
// and a live state always have the same form: 9 bytes.
const MarshalType kMarshal_SaHpiCtrlRecStreamT = MarshalStructType(kElems_SaHpiCtrlRecStreamT, sizeof(SaHpiCtrlRecStreamT));

// SaHpiCtrlRecTextT
const MarshalType kElems_SaHpiCtrlRecTextT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecTextT, MaxChars), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiCtrlRecTextT, MaxLines), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiCtrlRecTextT, Language), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlRecTextT, DataType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlRecTextT, Default), &kMarshal_SaHpiCtrlStateTextT),
    MarshalListEnd()};
// 1 + 1 + 4 + 4 + 265 = 275 bytes, the longest of the control cases. Language and DataType occur
// again inside the default text, and both copies are sent.
const MarshalType kMarshal_SaHpiCtrlRecTextT = MarshalStructType(kElems_SaHpiCtrlRecTextT, sizeof(SaHpiCtrlRecTextT));

// SaHpiCtrlRecOemT
const MarshalType kElems_SaHpiCtrlRecOemT[] = {
    MarshalElement(offsetof(SaHpiCtrlRecOemT, MId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlRecOemT, ConfigData), &kMarshalArray_uint8_10),
    MarshalElement(offsetof(SaHpiCtrlRecOemT, Default), &kMarshal_SaHpiCtrlStateOemT),
    MarshalListEnd()};
// 4 + 10 + 260 = 274 bytes, one less than the text case. MId stands here and again within the
// default state.
const MarshalType kMarshal_SaHpiCtrlRecOemT = MarshalStructType(kElems_SaHpiCtrlRecOemT, sizeof(SaHpiCtrlRecOemT));

// SaHpiCtrlDefaultModeT
const MarshalType kElems_SaHpiCtrlDefaultModeT[] = {
    MarshalElement(offsetof(SaHpiCtrlDefaultModeT, Mode), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlDefaultModeT, ReadOnly), &kMarshalUint8),
    MarshalListEnd()};
// 5 bytes: the mode as an enumeration and a flag that forbids changing it.
const MarshalType kMarshal_SaHpiCtrlDefaultModeT = MarshalStructType(kElems_SaHpiCtrlDefaultModeT, sizeof(SaHpiCtrlDefaultModeT));

// SaHpiCtrlStateStreamT
const MarshalType kElems_SaHpiCtrlStateStreamT[] = {
    MarshalElement(offsetof(SaHpiCtrlStateStreamT, Repeat), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiCtrlStateStreamT, StreamLength), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlStateStreamT, Stream), &kMarshalArray_uint8_4),
    MarshalListEnd()};
// 1 + 4 + 4 = 9 bytes. StreamLength describes the contents only; the four bytes of Stream follow
// regardless of it.
const MarshalType kMarshal_SaHpiCtrlStateStreamT = MarshalStructType(kElems_SaHpiCtrlStateStreamT, sizeof(SaHpiCtrlStateStreamT));

// SaHpiCtrlStateTextT
const MarshalType kElems_SaHpiCtrlStateTextT[] = {
    MarshalElement(offsetof(SaHpiCtrlStateTextT, Line), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiCtrlStateTextT, Text), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 1 + 264 = 265 bytes for one piece of text. The line number is a byte, like MaxLines in the
// control record.
const MarshalType kMarshal_SaHpiCtrlStateTextT = MarshalStructType(kElems_SaHpiCtrlStateTextT, sizeof(SaHpiCtrlStateTextT));

// SaHpiCtrlStateOemT
const MarshalType kElems_SaHpiCtrlStateOemT[] = {
    MarshalElement(offsetof(SaHpiCtrlStateOemT, MId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlStateOemT, BodyLength), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiCtrlStateOemT, Body), &kMarshalArray_uint8_255),
    MarshalListEnd()};
// 4 + 1 + 255 = 260 bytes. BodyLength has no influence on the length of the message, only on how
// much of Body the reader should use.
const MarshalType kMarshal_SaHpiCtrlStateOemT = MarshalStructType(kElems_SaHpiCtrlStateOemT, sizeof(SaHpiCtrlStateOemT));

// SaHpiCtrlStateT
const MarshalType kCases_SaHpiCtrlStateT_StateUnion[] = {MarshalCase(0, &kMarshalUint32), MarshalCase(1, &kMarshalUint32), MarshalCase(2, &kMarshalInt32), MarshalCase(3, &kMarshal_SaHpiCtrlStateStreamT), MarshalCase(4, &kMarshal_SaHpiCtrlStateTextT), MarshalCase(192, &kMarshal_SaHpiCtrlStateOemT), MarshalListEnd()};
// The state carries its own Type as element 0, so a state can be decoded without the control
// record. The case numbers are those of the control record's union, including 192, and the two
// lists have to grow together.
const MarshalType kUnion_SaHpiCtrlStateT_StateUnion = MarshalUnionType(0, kCases_SaHpiCtrlStateT_StateUnion);
const MarshalType kElems_SaHpiCtrlStateT[] = {
    MarshalElement(offsetof(SaHpiCtrlStateT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiCtrlStateT, StateUnion), &kUnion_SaHpiCtrlStateT_StateUnion),
    MarshalListEnd()};
// 4 bytes of Type and then the state: 8 for a digital, discrete or analog control, 13 for a
// stream, 269 for a text and 264 for an OEM state.
const MarshalType kMarshal_SaHpiCtrlStateT = MarshalStructType(kElems_SaHpiCtrlStateT, sizeof(SaHpiCtrlStateT));

// SaHpiSensorRecT
const MarshalType kElems_SaHpiSensorRecT[] = {
    MarshalElement(offsetof(SaHpiSensorRecT, Num), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorRecT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorRecT, Category), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorRecT, EnableCtrl), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorRecT, EventCtrl), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorRecT, Events), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiSensorRecT, DataFormat), &kMarshal_SaHpiSensorDataFormatT),
    MarshalElement(offsetof(SaHpiSensorRecT, ThresholdDefn), &kMarshal_SaHpiSensorThdDefnT),
    MarshalElement(offsetof(SaHpiSensorRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 24 bytes of its own, plus the data format of 92 to 212, give 116 to 236. An instrument record
// for a sensor is therefore at most 401 + 236 = 637 bytes long.
const MarshalType kMarshal_SaHpiSensorRecT = MarshalStructType(kElems_SaHpiSensorRecT, sizeof(SaHpiSensorRecT));

// SaHpiSensorDataFormatT
const MarshalType kElems_SaHpiSensorDataFormatT[] = {
    MarshalElement(offsetof(SaHpiSensorDataFormatT, IsSupported), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, ReadingType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, BaseUnits), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, ModifierUnits), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, ModifierUse), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, Percentage), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, Range), &kMarshal_SaHpiSensorRangeT),
    MarshalElement(offsetof(SaHpiSensorDataFormatT, AccuracyFactor), &kMarshalFloat64),
    MarshalListEnd()};
// 26 bytes and the range, so 92 with numeric readings and 212 with buffers. ReadingType describes
// the sensor, but it does not select the cases in Range: each reading there has its own Type.
const MarshalType kMarshal_SaHpiSensorDataFormatT = MarshalStructType(kElems_SaHpiSensorDataFormatT, sizeof(SaHpiSensorDataFormatT));

// SaHpiSensorRangeT
const MarshalType kElems_SaHpiSensorRangeT[] = {
    MarshalElement(offsetof(SaHpiSensorRangeT, Flags), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorRangeT, Max), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorRangeT, Min), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorRangeT, Nominal), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorRangeT, NormalMax), &kMarshal_SaHpiSensorReadingT),
    MarshalElement(offsetof(SaHpiSensorRangeT, NormalMin), &kMarshal_SaHpiSensorReadingT),
    MarshalListEnd()};
// 1 + 5 * 13 = 66 bytes with numeric readings, 1 + 5 * 37 = 186 with buffers. Flags says which
// limits are valid; the invalid ones are sent as well, and their Type must still lead to a case.
const MarshalType kMarshal_SaHpiSensorRangeT = MarshalStructType(kElems_SaHpiSensorRangeT, sizeof(SaHpiSensorRangeT));

// SaHpiSensorThdDefnT
const MarshalType kElems_SaHpiSensorThdDefnT[] = {
    MarshalElement(offsetof(SaHpiSensorThdDefnT, IsAccessible), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorThdDefnT, ReadThold), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorThdDefnT, WriteThold), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiSensorThdDefnT, Nonlinear), &kMarshalUint8),
    MarshalListEnd()};
// 4 bytes. ReadThold and WriteThold are bit sets with one bit per threshold, so they need no more
// than a byte each.
const MarshalType kMarshal_SaHpiSensorThdDefnT = MarshalStructType(kElems_SaHpiSensorThdDefnT, sizeof(SaHpiSensorThdDefnT));

// SaHpiInventoryRecT
const MarshalType kElems_SaHpiInventoryRecT[] = {
    MarshalElement(offsetof(SaHpiInventoryRecT, IdrId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiInventoryRecT, Persistent), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiInventoryRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 9 bytes on the wire, padded in memory. It only announces the inventory; the areas and fields are
// fetched through the calls in rows 49 to 58.
const MarshalType kMarshal_SaHpiInventoryRecT = MarshalStructType(kElems_SaHpiInventoryRecT, sizeof(SaHpiInventoryRecT));

// SaHpiWatchdogRecT
const MarshalType kElems_SaHpiWatchdogRecT[] = {
    MarshalElement(offsetof(SaHpiWatchdogRecT, WatchdogNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 8 bytes; the state of the timer itself is in SaHpiWatchdogT, which has its own descriptor
// further down.
const MarshalType kMarshal_SaHpiWatchdogRecT = MarshalStructType(kElems_SaHpiWatchdogRecT, sizeof(SaHpiWatchdogRecT));

// SaHpiAnnunciatorRecT
const MarshalType kElems_SaHpiAnnunciatorRecT[] = {
    MarshalElement(offsetof(SaHpiAnnunciatorRecT, AnnunciatorNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAnnunciatorRecT, AnnunciatorType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAnnunciatorRecT, ModeReadOnly), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiAnnunciatorRecT, MaxConditions), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAnnunciatorRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 4 + 4 + 1 + 4 + 4 = 17 bytes. The flag in the middle shifts MaxConditions to offset 9 on the
// wire.
const MarshalType kMarshal_SaHpiAnnunciatorRecT = MarshalStructType(kElems_SaHpiAnnunciatorRecT, sizeof(SaHpiAnnunciatorRecT));

// SaHpiDimiRecT
const MarshalType kElems_SaHpiDimiRecT[] = {
    MarshalElement(offsetof(SaHpiDimiRecT, DimiNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 8 bytes, the same form as the watchdog record. They stay separate because each belongs to its
// own union case.
const MarshalType kMarshal_SaHpiDimiRecT = MarshalStructType(kElems_SaHpiDimiRecT, sizeof(SaHpiDimiRecT));

// SaHpiFumiRecT
const MarshalType kElems_SaHpiFumiRecT[] = {
    MarshalElement(offsetof(SaHpiFumiRecT, Num), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiRecT, AccessProt), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiRecT, Capability), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiRecT, NumBanks), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiFumiRecT, Oem), &kMarshalUint32),
    MarshalListEnd()};
// 17 bytes. NumBanks is one byte, as are the bank numbers in the calls that address a bank.
const MarshalType kMarshal_SaHpiFumiRecT = MarshalStructType(kElems_SaHpiFumiRecT, sizeof(SaHpiFumiRecT));

// SaHpiIdrInfoT
const MarshalType kElems_SaHpiIdrInfoT[] = {
    MarshalElement(offsetof(SaHpiIdrInfoT, IdrId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrInfoT, UpdateCount), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrInfoT, ReadOnly), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiIdrInfoT, NumAreas), &kMarshalUint32),
    MarshalListEnd()};
// 4 + 4 + 1 + 4 = 13 bytes. UpdateCount lets a client notice that areas or fields changed while it
// was reading them one after another.
const MarshalType kMarshal_SaHpiIdrInfoT = MarshalStructType(kElems_SaHpiIdrInfoT, sizeof(SaHpiIdrInfoT));

// SaHpiIdrAreaHeaderT
const MarshalType kElems_SaHpiIdrAreaHeaderT[] = {
    MarshalElement(offsetof(SaHpiIdrAreaHeaderT, AreaId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrAreaHeaderT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrAreaHeaderT, ReadOnly), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiIdrAreaHeaderT, NumFields), &kMarshalUint32),
    MarshalListEnd()};
// 13 bytes like the inventory information, but with an enumeration in second place. The header
// only counts its fields; each field is a message of its own.
const MarshalType kMarshal_SaHpiIdrAreaHeaderT = MarshalStructType(kElems_SaHpiIdrAreaHeaderT, sizeof(SaHpiIdrAreaHeaderT));

// SaHpiIdrFieldT
const MarshalType kElems_SaHpiIdrFieldT[] = {
    MarshalElement(offsetof(SaHpiIdrFieldT, AreaId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrFieldT, FieldId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrFieldT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiIdrFieldT, ReadOnly), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiIdrFieldT, Field), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 3 * 4 + 1 + 264 = 277 bytes. The same record serves as input for adding or changing a field and
// as output of the query, so both directions depend on this one list.
const MarshalType kMarshal_SaHpiIdrFieldT = MarshalStructType(kElems_SaHpiIdrFieldT, sizeof(SaHpiIdrFieldT));

// SaHpiWatchdogT
const MarshalType kElems_SaHpiWatchdogT[] = {
    MarshalElement(offsetof(SaHpiWatchdogT, Log), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiWatchdogT, Running), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiWatchdogT, TimerUse), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogT, TimerAction), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogT, PretimerInterrupt), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogT, PreTimeoutInterval), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogT, TimerUseExpFlags), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiWatchdogT, InitialCount), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiWatchdogT, PresentCount), &kMarshalUint32),
    MarshalListEnd()};
// 1 + 1 + 4 * 4 + 1 + 2 * 4 = 27 bytes. Get and set share the record; PresentCount is thus part of
// a set request too, although it reports a running value.
const MarshalType kMarshal_SaHpiWatchdogT = MarshalStructType(kElems_SaHpiWatchdogT, sizeof(SaHpiWatchdogT));

// SaHpiAlarmT
const MarshalType kElems_SaHpiAlarmT[] = {
    MarshalElement(offsetof(SaHpiAlarmT, AlarmId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAlarmT, Timestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiAlarmT, Severity), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAlarmT, Acknowledged), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiAlarmT, AlarmCond), &kMarshal_SaHpiConditionT),
    MarshalListEnd()};
// 4 + 8 + 4 + 1 = 17 bytes in front of a condition of 672, 689 altogether. Changes to the
// condition record reach the announcements in the same way.
const MarshalType kMarshal_SaHpiAlarmT = MarshalStructType(kElems_SaHpiAlarmT, sizeof(SaHpiAlarmT));

// SaHpiConditionT
const MarshalType kElems_SaHpiConditionT[] = {
    MarshalElement(offsetof(SaHpiConditionT, Type), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiConditionT, Entity), &kMarshal_SaHpiEntityPathT),
    MarshalElement(offsetof(SaHpiConditionT, DomainId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiConditionT, ResourceId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiConditionT, SensorNum), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiConditionT, EventState), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiConditionT, Name), &kMarshal_SaHpiNameT),
    MarshalElement(offsetof(SaHpiConditionT, Mid), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiConditionT, Data), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 4 + 128 + 3 * 4 + 2 + 258 + 4 + 264 = 672 bytes. Every member is sent for every kind of
// condition, even SensorNum and EventState, which only mean something for sensors.
const MarshalType kMarshal_SaHpiConditionT = MarshalStructType(kElems_SaHpiConditionT, sizeof(SaHpiConditionT));

// SaHpiNameT
const MarshalType kElems_SaHpiNameT[] = {
    MarshalElement(offsetof(SaHpiNameT, Length), &kMarshalUint16),
    MarshalElement(offsetof(SaHpiNameT, Value), &kMarshalArray_uint8_256),
    MarshalListEnd()};
// 2 + 256 = 258 bytes. Length needs its own byte-order conversion, which the uint16 element
// provides; the characters after it do not.
const MarshalType kMarshal_SaHpiNameT = MarshalStructType(kElems_SaHpiNameT, sizeof(SaHpiNameT));

// SaHpiAnnouncementT
const MarshalType kElems_SaHpiAnnouncementT[] = {
    MarshalElement(offsetof(SaHpiAnnouncementT, EntryId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAnnouncementT, Timestamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiAnnouncementT, AddedByUser), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiAnnouncementT, Severity), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiAnnouncementT, Acknowledged), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiAnnouncementT, StatusCond), &kMarshal_SaHpiConditionT),
    MarshalListEnd()};
// 18 bytes plus the condition make 690. That is one byte more than an alarm, for AddedByUser,
// which stands between the time stamp and the severity.
const MarshalType kMarshal_SaHpiAnnouncementT = MarshalStructType(kElems_SaHpiAnnouncementT, sizeof(SaHpiAnnouncementT));

// SaHpiDimiInfoT
const MarshalType kElems_SaHpiDimiInfoT[] = {
    MarshalElement(offsetof(SaHpiDimiInfoT, NumberOfTests), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiInfoT, TestNumUpdateCounter), &kMarshalUint32),
    MarshalListEnd()};
// 8 bytes. The counter changes with the set of tests, so a client can tell that test numbers it
// remembers may be out of date.
const MarshalType kMarshal_SaHpiDimiInfoT = MarshalStructType(kElems_SaHpiDimiInfoT, sizeof(SaHpiDimiInfoT));

// SaHpiDimiTestT
const MarshalType kElems_SaHpiDimiTestT[] = {
    MarshalElement(offsetof(SaHpiDimiTestT, TestName), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiDimiTestT, ServiceImpact), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiTestT, EntitiesImpacted), &kMarshalArray_SaHpiDimiTestAffectedEntityT_5),
    MarshalElement(offsetof(SaHpiDimiTestT, NeedServiceOS), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiDimiTestT, ServiceOS), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiDimiTestT, ExpectedRunDuration), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiDimiTestT, TestCapabilities), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiTestT, TestParameters), &kMarshalArray_SaHpiDimiTestParamsDefinitionT_10),
    MarshalListEnd()};
// 1205 bytes plus ten parameter definitions: 1205 + 10 * 300 = 4205 if all are integers, 1205 + 10
// * 568 = 6885 if all are texts. That is the largest fixed-count record here, still well below the
// payload limit of 65523.
const MarshalType kMarshal_SaHpiDimiTestT = MarshalStructType(kElems_SaHpiDimiTestT, sizeof(SaHpiDimiTestT));

// SaHpiDimiTestAffectedEntityT
const MarshalType kElems_SaHpiDimiTestAffectedEntityT[] = {
    MarshalElement(offsetof(SaHpiDimiTestAffectedEntityT, EntityImpacted), &kMarshal_SaHpiEntityPathT),
    MarshalElement(offsetof(SaHpiDimiTestAffectedEntityT, ServiceImpact), &kMarshalUint32),
    MarshalListEnd()};
// 128 + 4 = 132 bytes, five times in each test: 660 bytes, of which 640 are entity paths.
const MarshalType kMarshal_SaHpiDimiTestAffectedEntityT = MarshalStructType(kElems_SaHpiDimiTestAffectedEntityT, sizeof(SaHpiDimiTestAffectedEntityT));

// SaHpiDimiTestParamsDefinitionT
const MarshalType kCases_SaHpiDimiTestParamsDefinitionT_MinValue[] = {MarshalCase(0, &kMarshalFloat64), MarshalCase(1, &kMarshalInt32), MarshalCase(2, &kMarshalFloat64), MarshalCase(3, &kMarshalFloat64), MarshalListEnd()};
// ParamType is element 2, after ParamName and ParamInfo. The minimum is an integer for type 1
// only; the three other types move 8 bytes as a double, even where a limit has no meaning, so each
// listed type has a defined length.
const MarshalType kUnion_SaHpiDimiTestParamsDefinitionT_MinValue = MarshalUnionType(2, kCases_SaHpiDimiTestParamsDefinitionT_MinValue);
const MarshalType kCases_SaHpiDimiTestParamsDefinitionT_MaxValue[] = {MarshalCase(0, &kMarshalFloat64), MarshalCase(1, &kMarshalInt32), MarshalCase(2, &kMarshalFloat64), MarshalCase(3, &kMarshalFloat64), MarshalListEnd()};
// A second descriptor with the same cases as for MinValue. Both refer to the same selector, so
// minimum and maximum are always sent in the same form.
const MarshalType kUnion_SaHpiDimiTestParamsDefinitionT_MaxValue = MarshalUnionType(2, kCases_SaHpiDimiTestParamsDefinitionT_MaxValue);
const MarshalType kCases_SaHpiDimiTestParamsDefinitionT_DefaultParam[] = {MarshalCase(0, &kMarshalUint8), MarshalCase(1, &kMarshalInt32), MarshalCase(2, &kMarshalFloat64), MarshalCase(3, &kMarshal_SaHpiTextBufferT), MarshalListEnd()};
// The default differs from the limits: type 0 is a single byte and type 3 a whole text buffer. Its
// cases are the same as those of the parameter values passed to a test.
const MarshalType kUnion_SaHpiDimiTestParamsDefinitionT_DefaultParam = MarshalUnionType(2, kCases_SaHpiDimiTestParamsDefinitionT_DefaultParam);
const MarshalType kElems_SaHpiDimiTestParamsDefinitionT[] = {
    MarshalElement(offsetof(SaHpiDimiTestParamsDefinitionT, ParamName), &kMarshalArray_uint8_20),
    MarshalElement(offsetof(SaHpiDimiTestParamsDefinitionT, ParamInfo), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiDimiTestParamsDefinitionT, ParamType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiTestParamsDefinitionT, MinValue), &kUnion_SaHpiDimiTestParamsDefinitionT_MinValue),
    MarshalElement(offsetof(SaHpiDimiTestParamsDefinitionT, MaxValue), &kUnion_SaHpiDimiTestParamsDefinitionT_MaxValue),
    MarshalElement(offsetof(SaHpiDimiTestParamsDefinitionT, DefaultParam), &kUnion_SaHpiDimiTestParamsDefinitionT_DefaultParam),
    MarshalListEnd()};
// 20 + 264 + 4 = 288 bytes plus three unions driven by one ParamType: 8 + 8 + 1 = 17 for type 0,
// 12 for type 1, 24 for type 2 and 280 for type 3, hence 300 to 568 bytes.
const MarshalType kMarshal_SaHpiDimiTestParamsDefinitionT = MarshalStructType(kElems_SaHpiDimiTestParamsDefinitionT, sizeof(SaHpiDimiTestParamsDefinitionT));

// SaHpiDimiTestResultsT
const MarshalType kElems_SaHpiDimiTestResultsT[] = {
    MarshalElement(offsetof(SaHpiDimiTestResultsT, ResultTimeStamp), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiDimiTestResultsT, RunDuration), &kMarshalInt64),
    MarshalElement(offsetof(SaHpiDimiTestResultsT, LastRunStatus), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiTestResultsT, TestErrorCode), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiTestResultsT, TestResultString), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiDimiTestResultsT, TestResultStringIsURI), &kMarshalUint8),
    MarshalListEnd()};
// 8 + 8 + 4 + 4 + 264 + 1 = 289 bytes. The flag at the end says how to read the text before it, so
// the two must not be separated when the record changes.
const MarshalType kMarshal_SaHpiDimiTestResultsT = MarshalStructType(kElems_SaHpiDimiTestResultsT, sizeof(SaHpiDimiTestResultsT));

// SaHpiDimiTestVariableParamsT
const MarshalType kCases_SaHpiDimiTestVariableParamsT_Value[] = {MarshalCase(0, &kMarshalUint8), MarshalCase(1, &kMarshalInt32), MarshalCase(2, &kMarshalFloat64), MarshalCase(3, &kMarshal_SaHpiTextBufferT), MarshalListEnd()};
// The selector is element 1 here, not 2 as in the definition, because this record has no
// ParamInfo. Copying the number from there would make Value its own selector.
const MarshalType kUnion_SaHpiDimiTestVariableParamsT_Value = MarshalUnionType(1, kCases_SaHpiDimiTestVariableParamsT_Value);
const MarshalType kElems_SaHpiDimiTestVariableParamsT[] = {
    MarshalElement(offsetof(SaHpiDimiTestVariableParamsT, ParamName), &kMarshalArray_uint8_20),
    MarshalElement(offsetof(SaHpiDimiTestVariableParamsT, ParamType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiDimiTestVariableParamsT, Value), &kUnion_SaHpiDimiTestVariableParamsT_Value),
    MarshalListEnd()};
// 24 bytes and the value: 25 for type 0, 28 for an integer, 32 for a double and 288 for a text. A
// list of such parameters can thus mix entries of different length, which only a front-to-back
// reader can separate.
const MarshalType kMarshal_SaHpiDimiTestVariableParamsT = MarshalStructType(kElems_SaHpiDimiTestVariableParamsT, sizeof(SaHpiDimiTestVariableParamsT));

// SaHpiFumiSourceInfoT
const MarshalType kElems_SaHpiFumiSourceInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, SourceUri), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, SourceStatus), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, Identifier), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, Description), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, DateTime), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, MajorVersion), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, MinorVersion), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiSourceInfoT, AuxVersion), &kMarshalUint32),
    MarshalListEnd()};
// Four text buffers and four 32-bit values: 4 * 264 + 4 * 4 = 1072 bytes. The fixed text length
// makes up almost all of it, even when the texts are empty.
const MarshalType kMarshal_SaHpiFumiSourceInfoT = MarshalStructType(kElems_SaHpiFumiSourceInfoT, sizeof(SaHpiFumiSourceInfoT));

// SaHpiFumiBankInfoT
const MarshalType kElems_SaHpiFumiBankInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiBankInfoT, BankId), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, BankSize), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, Position), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, BankState), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, Identifier), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, Description), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, DateTime), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, MajorVersion), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, MinorVersion), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiBankInfoT, AuxVersion), &kMarshalUint32),
    MarshalListEnd()};
// 1 + 3 * 4 + 3 * 264 + 3 * 4 = 817 bytes. From Identifier to AuxVersion the members repeat those
// of the source record, but they are listed again, since they are not a nested record.
const MarshalType kMarshal_SaHpiFumiBankInfoT = MarshalStructType(kElems_SaHpiFumiBankInfoT, sizeof(SaHpiFumiBankInfoT));

// SaHpiFumiSpecInfoT
const MarshalType kCases_SaHpiFumiSpecInfoT_SpecInfoTypeUnion[] = {MarshalCase(0, &kMarshalUint8), MarshalCase(1, &kMarshal_SaHpiFumiSafDefinedSpecInfoT), MarshalCase(2, &kMarshal_SaHpiFumiOemDefinedSpecInfoT), MarshalListEnd()};
// Element 0 selects the case. Case 0 moves one byte as a placeholder, as in the instrument record,
// so that a missing specification still has a valid form.
const MarshalType kUnion_SaHpiFumiSpecInfoT_SpecInfoTypeUnion = MarshalUnionType(0, kCases_SaHpiFumiSpecInfoT_SpecInfoTypeUnion);
const MarshalType kElems_SaHpiFumiSpecInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiSpecInfoT, SpecInfoType), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiSpecInfoT, SpecInfoTypeUnion), &kUnion_SaHpiFumiSpecInfoT_SpecInfoTypeUnion),
    MarshalListEnd()};
// 4 + 1 = 5 bytes without a specification, 4 + 8 = 12 for a SAF-defined and 4 + 260 = 264 for an
// OEM-defined one.
const MarshalType kMarshal_SaHpiFumiSpecInfoT = MarshalStructType(kElems_SaHpiFumiSpecInfoT, sizeof(SaHpiFumiSpecInfoT));

// SaHpiFumiSafDefinedSpecInfoT
const MarshalType kElems_SaHpiFumiSafDefinedSpecInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiSafDefinedSpecInfoT, SpecID), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiSafDefinedSpecInfoT, RevisionID), &kMarshalUint32),
    MarshalListEnd()};
// 8 bytes, two plain numbers.
const MarshalType kMarshal_SaHpiFumiSafDefinedSpecInfoT = MarshalStructType(kElems_SaHpiFumiSafDefinedSpecInfoT, sizeof(SaHpiFumiSafDefinedSpecInfoT));

// SaHpiFumiOemDefinedSpecInfoT
const MarshalType kElems_SaHpiFumiOemDefinedSpecInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiOemDefinedSpecInfoT, Mid), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiOemDefinedSpecInfoT, BodyLength), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiFumiOemDefinedSpecInfoT, Body), &kMarshalArray_uint8_255),
    MarshalListEnd()};
// 4 + 1 + 255 = 260 bytes, the same sequence as the OEM control state. Body is sent in full
// whatever BodyLength says.
const MarshalType kMarshal_SaHpiFumiOemDefinedSpecInfoT = MarshalStructType(kElems_SaHpiFumiOemDefinedSpecInfoT, sizeof(SaHpiFumiOemDefinedSpecInfoT));

// SaHpiFumiServiceImpactDataT
const MarshalType kElems_SaHpiFumiServiceImpactDataT[] = {
    MarshalElement(offsetof(SaHpiFumiServiceImpactDataT, NumEntities), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiServiceImpactDataT, ImpactedEntities), &kMarshalArray_SaHpiFumiImpactedEntityT_5),
    MarshalListEnd()};
// 4 + 5 * 132 = 664 bytes. NumEntities is an ordinary element and not the count of a variable
// array, so the unused entries are sent along.
const MarshalType kMarshal_SaHpiFumiServiceImpactDataT = MarshalStructType(kElems_SaHpiFumiServiceImpactDataT, sizeof(SaHpiFumiServiceImpactDataT));

// SaHpiFumiImpactedEntityT
const MarshalType kElems_SaHpiFumiImpactedEntityT[] = {
    MarshalElement(offsetof(SaHpiFumiImpactedEntityT, ImpactedEntity), &kMarshal_SaHpiEntityPathT),
    MarshalElement(offsetof(SaHpiFumiImpactedEntityT, ServiceImpact), &kMarshalUint32),
    MarshalListEnd()};
// 132 bytes, equal to the entity record of the DIMI tests in form, yet with a different type for
// ServiceImpact in the interface; hence two descriptors.
const MarshalType kMarshal_SaHpiFumiImpactedEntityT = MarshalStructType(kElems_SaHpiFumiImpactedEntityT, sizeof(SaHpiFumiImpactedEntityT));

// SaHpiFumiComponentInfoT
const MarshalType kElems_SaHpiFumiComponentInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiComponentInfoT, EntryId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiComponentInfoT, ComponentId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiComponentInfoT, MainFwInstance), &kMarshal_SaHpiFumiFirmwareInstanceInfoT),
    MarshalElement(offsetof(SaHpiFumiComponentInfoT, ComponentFlags), &kMarshalUint32),
    MarshalListEnd()};
// 4 + 4 + 805 + 4 = 817 bytes. By chance that is also the length of a bank record, so the length
// of a message does not reveal which of the two it holds.
const MarshalType kMarshal_SaHpiFumiComponentInfoT = MarshalStructType(kElems_SaHpiFumiComponentInfoT, sizeof(SaHpiFumiComponentInfoT));

// SaHpiFumiFirmwareInstanceInfoT
const MarshalType kElems_SaHpiFumiFirmwareInstanceInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, InstancePresent), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, Identifier), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, Description), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, DateTime), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, MajorVersion), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, MinorVersion), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiFirmwareInstanceInfoT, AuxVersion), &kMarshalUint32),
    MarshalListEnd()};
// 1 + 3 * 264 + 3 * 4 = 805 bytes. They are sent in full even if InstancePresent is false, so a
// missing instance does not shorten the records around it.
const MarshalType kMarshal_SaHpiFumiFirmwareInstanceInfoT = MarshalStructType(kElems_SaHpiFumiFirmwareInstanceInfoT, sizeof(SaHpiFumiFirmwareInstanceInfoT));

// SaHpiFumiLogicalBankInfoT
const MarshalType kElems_SaHpiFumiLogicalBankInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiLogicalBankInfoT, FirmwarePersistentLocationCount), &kMarshalUint8),
    MarshalElement(offsetof(SaHpiFumiLogicalBankInfoT, BankStateFlags), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiLogicalBankInfoT, PendingFwInstance), &kMarshal_SaHpiFumiFirmwareInstanceInfoT),
    MarshalElement(offsetof(SaHpiFumiLogicalBankInfoT, RollbackFwInstance), &kMarshal_SaHpiFumiFirmwareInstanceInfoT),
    MarshalListEnd()};
// 1 + 4 + 2 * 805 = 1615 bytes. The instance descriptor is used twice at different offsets; only
// the element entry, not the record descriptor, knows the position.
const MarshalType kMarshal_SaHpiFumiLogicalBankInfoT = MarshalStructType(kElems_SaHpiFumiLogicalBankInfoT, sizeof(SaHpiFumiLogicalBankInfoT));

// SaHpiFumiLogicalComponentInfoT
const MarshalType kElems_SaHpiFumiLogicalComponentInfoT[] = {
    MarshalElement(offsetof(SaHpiFumiLogicalComponentInfoT, EntryId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiLogicalComponentInfoT, ComponentId), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiFumiLogicalComponentInfoT, PendingFwInstance), &kMarshal_SaHpiFumiFirmwareInstanceInfoT),
    MarshalElement(offsetof(SaHpiFumiLogicalComponentInfoT, RollbackFwInstance), &kMarshal_SaHpiFumiFirmwareInstanceInfoT),
    MarshalElement(offsetof(SaHpiFumiLogicalComponentInfoT, ComponentFlags), &kMarshalUint32),
    MarshalListEnd()};
// 3 * 4 + 2 * 805 = 1622 bytes. The flags come last here, while the logical bank record has them
// in front of the instances.
const MarshalType kMarshal_SaHpiFumiLogicalComponentInfoT = MarshalStructType(kElems_SaHpiFumiLogicalComponentInfoT, sizeof(SaHpiFumiLogicalComponentInfoT));

// SaHpiLoadIdT
const MarshalType kElems_SaHpiLoadIdT[] = {
    MarshalElement(offsetof(SaHpiLoadIdT, LoadNumber), &kMarshalUint32),
    MarshalElement(offsetof(SaHpiLoadIdT, LoadName), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 4 + 264 = 268 bytes. Both parts are sent in either case, whether the load is chosen by number or
// by name.
const MarshalType kMarshal_SaHpiLoadIdT = MarshalStructType(kElems_SaHpiLoadIdT, sizeof(SaHpiLoadIdT));

// AmbHpiLoginRestrictionsT
const MarshalType kElems_AmbHpiLoginRestrictionsT[] = {
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, AllowMultipleLogons), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, PasswordAgingEnabled), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, PasswordAgingInterval), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, IdleTimeout), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, LockAfterFailedAttempts), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, LockTime), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, StrongPasswords), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, MinStrongPasswordLength), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, MaxStrongPasswordLength), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, AtLeastOneLcChar), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, AtLeastOneUcChar), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, AtLeastOneNumChar), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, AtLeastOneSpecChar), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiLoginRestrictionsT, PasswordHistoryDepth), &kMarshalUint32),
    MarshalListEnd()};
// Seven one-byte switches and seven 32-bit limits give 35 bytes. They alternate, so in memory
// there are gaps after the switches. Switch and limit are independent: PasswordAgingInterval is
// sent even if aging is off.
const MarshalType kMarshal_AmbHpiLoginRestrictionsT = MarshalStructType(kElems_AmbHpiLoginRestrictionsT, sizeof(AmbHpiLoginRestrictionsT));

// AmbHpiWebParametersT
const MarshalType kElems_AmbHpiWebParametersT[] = {
    MarshalElement(offsetof(AmbHpiWebParametersT, IdleDetectionEnabled), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiWebParametersT, IdleTimeout), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiWebParametersT, DelayBeforeDisconnect), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiWebParametersT, EventLogQueryPollPeriod), &kMarshalUint32),
    MarshalListEnd()};
// 1 + 3 * 4 = 13 bytes, at least 16 in memory. The same record serves the current, the per-user
// and the global settings.
const MarshalType kMarshal_AmbHpiWebParametersT = MarshalStructType(kElems_AmbHpiWebParametersT, sizeof(AmbHpiWebParametersT));

// AmbHpiMeasurementUnitsT
const MarshalType kElems_AmbHpiMeasurementUnitsT[] = {
    MarshalElement(offsetof(AmbHpiMeasurementUnitsT, TemperatureUnits), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiMeasurementUnitsT, LengthUnits), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiMeasurementUnitsT, PressureUnits), &kMarshalUint8),
    MarshalListEnd()};
// 3 bytes, the smallest record that is passed as a parameter. Each unit is chosen separately, so
// mixed systems can be expressed.
const MarshalType kMarshal_AmbHpiMeasurementUnitsT = MarshalStructType(kElems_AmbHpiMeasurementUnitsT, sizeof(AmbHpiMeasurementUnitsT));

// AmbHpiIpduInstrumentsT
const MarshalType kElems_AmbHpiIpduInstrumentsT[] = {
    MarshalElement(offsetof(AmbHpiIpduInstrumentsT, ResourceId), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiIpduInstrumentsT, FirstControlNum), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiIpduInstrumentsT, LastControlNum), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiIpduInstrumentsT, FirstSensorNum), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiIpduInstrumentsT, LastSensorNum), &kMarshalUint32),
    MarshalListEnd()};
// 5 * 4 = 20 bytes. The instruments are given as ranges by their first and last number, which
// keeps the record at one length however many sensors an outlet has.
const MarshalType kMarshal_AmbHpiIpduInstrumentsT = MarshalStructType(kElems_AmbHpiIpduInstrumentsT, sizeof(AmbHpiIpduInstrumentsT));

// AmbHpiOutletStartupEntryT
const MarshalType kElems_AmbHpiOutletStartupEntryT[] = {
    MarshalElement(offsetof(AmbHpiOutletStartupEntryT, OutletNumber), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiOutletStartupEntryT, DelayMs), &kMarshalUint32),
    MarshalListEnd()};
// 8 bytes, repeated 64 times in the startup sequence: 512 bytes per message, independent of the
// number of outlets.
const MarshalType kMarshal_AmbHpiOutletStartupEntryT = MarshalStructType(kElems_AmbHpiOutletStartupEntryT, sizeof(AmbHpiOutletStartupEntryT));

// AmbHpiSessionInfoT
const MarshalType kElems_AmbHpiSessionInfoT[] = {
    MarshalElement(offsetof(AmbHpiSessionInfoT, SessionId), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiSessionInfoT, Pid), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiSessionInfoT, Uid), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiSessionInfoT, Gid), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiSessionInfoT, PrivilegeMask1), &kMarshalUint64),
    MarshalElement(offsetof(AmbHpiSessionInfoT, PrivilegeMask2), &kMarshalUint64),
    MarshalElement(offsetof(AmbHpiSessionInfoT, UserName), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(AmbHpiSessionInfoT, PeerAddress), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 4 * 4 + 2 * 8 + 2 * 264 = 560 bytes. The privilege masks are unsigned 64-bit values, so the
// highest bit is an ordinary flag and no sign.
const MarshalType kMarshal_AmbHpiSessionInfoT = MarshalStructType(kElems_AmbHpiSessionInfoT, sizeof(AmbHpiSessionInfoT));

// AmbHpiSensorStateSeveritiesT
const MarshalType kVar_AmbHpiSensorStateSeveritiesT_Severities = MarshalVarArrayType(0, sizeof(SaHpiUint32T), &kMarshalUint32);
// The 0 names the element that holds the count, here NumberOfSeverities. Three severities need 1 +
// 3 * 4 = 13 bytes. The count has to come before the values, or a reader could not know where they
// end.
const MarshalType kElems_AmbHpiSensorStateSeveritiesT[] = {
    MarshalElement(offsetof(AmbHpiSensorStateSeveritiesT, NumberOfSeverities), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiSensorStateSeveritiesT, Severities), &kVar_AmbHpiSensorStateSeveritiesT_Severities),
    MarshalListEnd()};
// From 1 byte for an empty list up to 1 + 255 * 4 = 1021. The sizeof does not tell how much space
// the values need; that follows from the count.
const MarshalType kMarshal_AmbHpiSensorStateSeveritiesT = MarshalStructType(kElems_AmbHpiSensorStateSeveritiesT, sizeof(AmbHpiSensorStateSeveritiesT));

// AmbHpiSensorLogEntryT
const MarshalType kElems_AmbHpiSensorLogEntryT[] = {
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, Timestamp), &kMarshalInt64),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, ReadCount), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, EventStateCount), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, Average), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, Min), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, Max), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, Dispersion), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiSensorLogEntryT, AccumulatedEventState), &kMarshalUint16),
    MarshalListEnd()};
// 8 + 4 + 4 + 4 * 8 + 2 = 50 bytes on the wire. Where 64-bit values are aligned to 8, the record
// takes at least 56 in memory, so an array of entries could not be copied as it is.
const MarshalType kMarshal_AmbHpiSensorLogEntryT = MarshalStructType(kElems_AmbHpiSensorLogEntryT, sizeof(AmbHpiSensorLogEntryT));

// AmbHpiExtendedSensorRdrT
const MarshalType kElems_AmbHpiExtendedSensorRdrT[] = {
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Length), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Field1), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Field2), &kMarshalUint64),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Field3), &kMarshalInt8),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Field4), &kMarshalInt8),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Value1), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Value2), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Value3), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Value4), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Value5), &kMarshalFloat64),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Text1), &kMarshal_SaHpiTextBufferT),
    MarshalElement(offsetof(AmbHpiExtendedSensorRdrT, Text2), &kMarshal_SaHpiTextBufferT),
    MarshalListEnd()};
// 4 + 4 + 8 + 1 + 1 + 5 * 8 + 2 * 264 = 586 bytes. Length is sent like any other member; it does
// not act as a count for the elements after it.
const MarshalType kMarshal_AmbHpiExtendedSensorRdrT = MarshalStructType(kElems_AmbHpiExtendedSensorRdrT, sizeof(AmbHpiExtendedSensorRdrT));

// AmbHpiDimiTestParamsListT
const MarshalType kVar_AmbHpiDimiTestParamsListT_ParamsList = MarshalVarArrayType(0, sizeof(SaHpiDimiTestVariableParamsT), &kMarshal_SaHpiDimiTestVariableParamsT);
// Stride and element type differ in length: the stride is the fixed size in memory, while an
// element needs 25 to 288 bytes on the wire. Two integers and a text make 1 + 2 * 28 + 288 = 345
// bytes.
const MarshalType kElems_AmbHpiDimiTestParamsListT[] = {
    MarshalElement(offsetof(AmbHpiDimiTestParamsListT, NumberOfParams), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiDimiTestParamsListT, ParamsList), &kVar_AmbHpiDimiTestParamsListT_ParamsList),
    MarshalListEnd()};
// An empty list is the count byte alone. With 16 bytes of numbers before it in the start request,
// 227 text parameters still fit a payload of 65523 bytes: 16 + 1 + 227 * 288 = 65393.
const MarshalType kMarshal_AmbHpiDimiTestParamsListT = MarshalStructType(kElems_AmbHpiDimiTestParamsListT, sizeof(AmbHpiDimiTestParamsListT));

// AmbHpiHandlerConfigT
const MarshalType kVar_AmbHpiHandlerConfigT_Params = MarshalVarArrayType(0, sizeof(AmbHpiHandlerConfigParamT), &kMarshal_AmbHpiHandlerConfigParamT);
// The parameter record is described only after this point, so the variable array refers to it by
// address. As with the other counted lists, the count is element 0 and limits the list to 255
// entries.
const MarshalType kElems_AmbHpiHandlerConfigT[] = {
    MarshalElement(offsetof(AmbHpiHandlerConfigT, NumberOfParams), &kMarshalUint8),
    MarshalElement(offsetof(AmbHpiHandlerConfigT, Params), &kVar_AmbHpiHandlerConfigT_Params),
    MarshalListEnd()};
// 1 + 510 bytes per parameter: two parameters give 1021. The payload limit is reached before the
// count: in a create request 4 + 1 + 128 * 510 = 65285 bytes still fit, a further parameter does
// not.
const MarshalType kMarshal_AmbHpiHandlerConfigT = MarshalStructType(kElems_AmbHpiHandlerConfigT, sizeof(AmbHpiHandlerConfigT));

// AmbHpiHandlerConfigParamT
const MarshalType kElems_AmbHpiHandlerConfigParamT[] = {
    MarshalElement(offsetof(AmbHpiHandlerConfigParamT, Name), &kMarshalArray_uint8_255),
    MarshalElement(offsetof(AmbHpiHandlerConfigParamT, Value), &kMarshalArray_uint8_255),
    MarshalListEnd()};
// 255 + 255 = 510 bytes. No element tells the length of the strings, so both arrays are moved
// completely.
const MarshalType kMarshal_AmbHpiHandlerConfigParamT = MarshalStructType(kElems_AmbHpiHandlerConfigParamT, sizeof(AmbHpiHandlerConfigParamT));

// AmbHpiHandlerInfoT
const MarshalType kElems_AmbHpiHandlerInfoT[] = {
    MarshalElement(offsetof(AmbHpiHandlerInfoT, Id), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiHandlerInfoT, PluginName), &kMarshalArray_uint8_32),
    MarshalElement(offsetof(AmbHpiHandlerInfoT, EntityRoot), &kMarshal_SaHpiEntityPathT),
    MarshalElement(offsetof(AmbHpiHandlerInfoT, LoadFailed), &kMarshalInt32),
    MarshalListEnd()};
// 4 + 32 + 128 + 4 = 168 bytes. LoadFailed is signed like the C int it stands for, and keeps its
// sign on the way.
const MarshalType kMarshal_AmbHpiHandlerInfoT = MarshalStructType(kElems_AmbHpiHandlerInfoT, sizeof(AmbHpiHandlerInfoT));

// AmbHpiGlobalParamT
const MarshalType kCases_AmbHpiGlobalParamT_u[] = {MarshalCase(1, &kMarshal_SaHpiEntityPathT), MarshalCase(2, &kMarshalUint32), MarshalCase(3, &kMarshalUint32), MarshalCase(4, &kMarshalUint32), MarshalCase(5, &kMarshalUint8), MarshalCase(6, &kMarshalUint32), MarshalCase(7, &kMarshalUint32), MarshalCase(8, &kMarshalUint8), MarshalCase(9, &kMarshalArray_uint8_2048), MarshalCase(10, &kMarshalArray_uint8_2048), MarshalCase(11, &kMarshalArray_uint8_2048), MarshalListEnd()};
// Type is element 0. The cases start at 1, so a zeroed record has no matching case: even a query
// has to set Type, as it decides the form of the value in the request and in the reply.
const MarshalType kUnion_AmbHpiGlobalParamT_u = MarshalUnionType(0, kCases_AmbHpiGlobalParamT_u);
const MarshalType kElems_AmbHpiGlobalParamT[] = {
    MarshalElement(offsetof(AmbHpiGlobalParamT, Type), &kMarshalUint32),
    MarshalElement(offsetof(AmbHpiGlobalParamT, u), &kUnion_AmbHpiGlobalParamT_u),
    MarshalListEnd()};
// 4 + 128 = 132 bytes for the path, 8 for the 32-bit kinds, 5 for the one-byte kinds and 2052 for
// the three long strings. In memory the record always has room for the largest kind.
const MarshalType kMarshal_AmbHpiGlobalParamT = MarshalStructType(kElems_AmbHpiGlobalParamT, sizeof(AmbHpiGlobalParamT));

// ---------------------------------------------------------------------------
// Parameter lists (shared by every function with the same list)

namespace {

// A list names the parameters in wire order and ends with a null pointer, so no count is kept. As
// a request this one carries a single number, for most calls the session; functions with equal
// lists share it, and editing it changes them all.
const MarshalType* const kList0[] = {&kMarshalUint32, nullptr};
// A common reply: the status of the call, then one 32-bit result, 8 bytes. The status is signed
// because HPI errors are negative numbers.
const MarshalType* const kList1[] = {&kMarshalInt32, &kMarshalUint32, nullptr};
// The bare status, 4 bytes, for calls that return nothing else.
const MarshalType* const kList2[] = {&kMarshalInt32, nullptr};
// 4 + 346 = 350 bytes for the domain query in row 4.
const MarshalType* const kList3[] = {&kMarshalInt32, &kMarshal_SaHpiDomainInfoT, nullptr};
// Two numbers, 8 bytes. Their meaning depends on the row: session and resource in many calls,
// session and entry or index in others.
const MarshalType* const kList4[] = {&kMarshalUint32, &kMarshalUint32, nullptr};
// The status, the id of the next entry and the record itself. Returning the next id lets a client
// walk the table without the server keeping a position.
const MarshalType* const kList5[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiDrtEntryT, nullptr};
const MarshalType* const kList6[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
// Same pattern for the resource table: 4 + 4 + 441 = 449 bytes, with the id to ask for next in
// front of the entry.
const MarshalType* const kList7[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiRptEntryT, nullptr};
// The lookup by resource id needs no next id, so this is the former list without its second
// parameter.
const MarshalType* const kList8[] = {&kMarshalInt32, &kMarshal_SaHpiRptEntryT, nullptr};
const MarshalType* const kList9[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
const MarshalType* const kList10[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
// 4 + 128 + 4 + 4 = 140 bytes for the lookup by entity path. The path is passed in full length
// even if it has a single entry.
const MarshalType* const kList11[] = {&kMarshalUint32, &kMarshal_SaHpiEntityPathT, &kMarshalUint32, &kMarshalUint32, nullptr};
// Status and four numbers, 20 bytes. Rows 12, 244, 370 and 483 use it for unrelated results, so it
// must not be adapted to the needs of one of them.
const MarshalType* const kList12[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
const MarshalType* const kList13[] = {&kMarshalUint32, &kMarshal_SaHpiEntityPathT, &kMarshalUint32, nullptr};
// The reply repeats the instance number at the end, after the path it found, so that the client
// can continue from there. 4 + 4 + 128 + 4 = 140 bytes.
const MarshalType* const kList14[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiEntityPathT, &kMarshalUint32, nullptr};
const MarshalType* const kList15[] = {&kMarshalInt32, &kMarshal_SaHpiEventLogInfoT, nullptr};
// Up to 12 + 304 + 698 + 441 = 1455 bytes. The instrument record stands before the resource entry,
// and both are part of the list unconditionally, even if the log entry has no such data to offer.
const MarshalType* const kList16[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiEventLogEntryT, &kMarshal_SaHpiRdrT, &kMarshal_SaHpiRptEntryT, nullptr};
// Two numbers and an event, 8 + 24 to 8 + 292 bytes, depending on the kind of event.
const MarshalType* const kList17[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiEventT, nullptr};
// 4 + 8 = 12 bytes. The 64-bit time follows the status directly; a C struct of the two would
// usually take 16.
const MarshalType* const kList18[] = {&kMarshalInt32, &kMarshalInt64, nullptr};
// Two numbers and a time, for the log clock in row 21 and the extract timeout in row 95.
const MarshalType* const kList19[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalInt64, nullptr};
const MarshalType* const kList20[] = {&kMarshalInt32, &kMarshalUint8, nullptr};
const MarshalType* const kList21[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint8, nullptr};
// Session and a time. For the event query in row 27 this is the longest time to wait, while row 93
// sets the insert timeout with it.
const MarshalType* const kList22[] = {&kMarshalUint32, &kMarshalInt64, nullptr};
// Event, instrument record, resource entry and a final 32-bit value: at most 4 + 292 + 698 + 441 +
// 4 = 1439 bytes. Note the order, instrument before resource; the injected event in kList70 has it
// the other way round.
const MarshalType* const kList23[] = {&kMarshalInt32, &kMarshal_SaHpiEventT, &kMarshal_SaHpiRdrT, &kMarshal_SaHpiRptEntryT, &kMarshalUint32, nullptr};
const MarshalType* const kList24[] = {&kMarshalUint32, &kMarshal_SaHpiEventT, nullptr};
// The alarm record is passed in as well as returned, because the search continues from the alarm
// the client names. 4 + 4 + 1 + 689 = 698 bytes.
const MarshalType* const kList25[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiAlarmT, nullptr};
// 4 + 689 = 693 bytes. Adding an alarm returns it too, so that the client learns the values the
// server filled in.
const MarshalType* const kList26[] = {&kMarshalInt32, &kMarshal_SaHpiAlarmT, nullptr};
// As long as the reply above it, but led by the session instead of the status, so the two cannot
// be exchanged.
const MarshalType* const kList27[] = {&kMarshalUint32, &kMarshal_SaHpiAlarmT, nullptr};
// Next entry id before the instrument record, at most 8 + 698 = 706 bytes.
const MarshalType* const kList28[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiRdrT, nullptr};
const MarshalType* const kList29[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
// The access by instrument number goes straight to one record, so no next id is returned.
const MarshalType* const kList30[] = {&kMarshalInt32, &kMarshal_SaHpiRdrT, nullptr};
// A reading and the event state. With a numeric value 4 + 13 + 2 = 19 bytes, with a buffer 43. The
// state comes after a part of variable length and has no fixed offset.
const MarshalType* const kList31[] = {&kMarshalInt32, &kMarshal_SaHpiSensorReadingT, &kMarshalUint16, nullptr};
// 108 bytes with numeric thresholds, up to 300 with buffers.
const MarshalType* const kList32[] = {&kMarshalInt32, &kMarshal_SaHpiSensorThresholdsT, nullptr};
// The set request has three numbers in front of the thresholds. The eight readings are sent
// together, so a threshold that is to stay unchanged must be marked in its own IsSupported.
const MarshalType* const kList33[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiSensorThresholdsT, nullptr};
const MarshalType* const kList34[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint8, nullptr};
// Three numbers and a byte, 13 bytes. The byte is a switch in the sensor calls and a bank number
// in the FUMI calls of this table.
const MarshalType* const kList35[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, nullptr};
// The masks appear in the request of a query: row 44 passes them in although it only reads. 3 * 4
// + 2 * 2 = 16 bytes.
const MarshalType* const kList36[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint16, &kMarshalUint16, nullptr};
const MarshalType* const kList37[] = {&kMarshalInt32, &kMarshalUint16, &kMarshalUint16, nullptr};
// One number more than the query, as setting the masks also has to say what to do with them; 20
// bytes.
const MarshalType* const kList38[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint16, &kMarshalUint16, nullptr};
// A control state is part of the query, not only of its answer. The request therefore needs a
// valid Type in the state, since the union is sent according to it.
const MarshalType* const kList39[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiCtrlStateT, nullptr};
// Mode before state: 4 + 4 + 8 = 16 bytes for a digital control, up to 277 for a text one.
const MarshalType* const kList40[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiCtrlStateT, nullptr};
// Session, resource, control and mode, then the state: 24 to 285 bytes.
const MarshalType* const kList41[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiCtrlStateT, nullptr};
const MarshalType* const kList42[] = {&kMarshalInt32, &kMarshal_SaHpiIdrInfoT, nullptr};
// Five numbers, 20 bytes, shared by inventory, annunciator and other calls that address an object
// within an object.
const MarshalType* const kList43[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
// Next area id and the 13-byte header, 21 bytes.
const MarshalType* const kList44[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiIdrAreaHeaderT, nullptr};
// Six numbers are needed to find one inventory field: session, resource, inventory, area, field
// type and field id. With equal widths throughout, a mistaken order would go unnoticed by the
// descriptors.
const MarshalType* const kList45[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
// Next field id and the field, 4 + 4 + 277 = 285 bytes.
const MarshalType* const kList46[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiIdrFieldT, nullptr};
// Area and field numbers are not separate parameters here; they are taken from the field record
// itself.
const MarshalType* const kList47[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiIdrFieldT, nullptr};
// The field comes back after adding, so the client can read the id it was given.
const MarshalType* const kList48[] = {&kMarshalInt32, &kMarshal_SaHpiIdrFieldT, nullptr};
const MarshalType* const kList49[] = {&kMarshalInt32, &kMarshal_SaHpiWatchdogT, nullptr};
const MarshalType* const kList50[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiWatchdogT, nullptr};
// Carries an announcement into a query for the same reason as the alarm search: the last one seen
// marks where to go on. 4 * 4 + 1 + 690 = 707 bytes.
const MarshalType* const kList51[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiAnnouncementT, nullptr};
const MarshalType* const kList52[] = {&kMarshalInt32, &kMarshal_SaHpiAnnouncementT, nullptr};
const MarshalType* const kList53[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiAnnouncementT, nullptr};
const MarshalType* const kList54[] = {&kMarshalInt32, &kMarshal_SaHpiDimiInfoT, nullptr};
// The largest fixed reply of the table: up to 4 + 6885 = 6889 bytes.
const MarshalType* const kList55[] = {&kMarshalInt32, &kMarshal_SaHpiDimiTestT, nullptr};
// The number of parameters is not a parameter of its own; it is the first byte inside the list
// record.
const MarshalType* const kList56[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_AmbHpiDimiTestParamsListT, nullptr};
// Status and two numbers, 12 bytes. The three rows that use it return run state and percentage,
// first and last log entry, or plug and phase.
const MarshalType* const kList57[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, nullptr};
const MarshalType* const kList58[] = {&kMarshalInt32, &kMarshal_SaHpiDimiTestResultsT, nullptr};
// The one-byte bank stands before the text, so the source text begins at offset 13: 3 * 4 + 1 +
// 264 = 277 bytes.
const MarshalType* const kList59[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, nullptr};
// 4 + 1072 = 1076 bytes.
const MarshalType* const kList60[] = {&kMarshalInt32, &kMarshal_SaHpiFumiSourceInfoT, nullptr};
const MarshalType* const kList61[] = {&kMarshalInt32, &kMarshal_SaHpiFumiBankInfoT, nullptr};
// Bank and another 32-bit number, 17 bytes: a boot position in row 81, a component entry in rows
// 120 and 121.
const MarshalType* const kList62[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshalUint32, nullptr};
// Two bytes after three numbers, 14 bytes. For the copy in row 82 they are source and target bank
// in that order, and both are plain bytes, so an exchange would not be noticed.
const MarshalType* const kList63[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshalUint8, nullptr};
const MarshalType* const kList64[] = {&kMarshalInt32, &kMarshal_SaHpiLoadIdT, nullptr};
const MarshalType* const kList65[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiLoadIdT, nullptr};
// 4 + 1 + 510 bytes per parameter; the configuration comes directly after the session.
const MarshalType* const kList66[] = {&kMarshalUint32, &kMarshal_AmbHpiHandlerConfigT, nullptr};
// Information and configuration in one reply: 4 + 168 + 1 = 173 bytes and 510 per parameter, so
// 1193 with two.
const MarshalType* const kList67[] = {&kMarshalInt32, &kMarshal_AmbHpiHandlerInfoT, &kMarshal_AmbHpiHandlerConfigT, nullptr};
// Query and set both send the record. In the query it tells which parameter is wanted, and its
// value goes along with it, up to 2056 bytes for the long strings.
const MarshalType* const kList68[] = {&kMarshalUint32, &kMarshal_AmbHpiGlobalParamT, nullptr};
const MarshalType* const kList69[] = {&kMarshalInt32, &kMarshal_AmbHpiGlobalParamT, nullptr};
// Event, then resource, then instrument record: 8 + 292 + 441 + 698 = 1439 bytes at most. The last
// two are in the opposite order to the event query, so one list cannot stand in for the other.
const MarshalType* const kList70[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiEventT, &kMarshal_SaHpiRptEntryT, &kMarshal_SaHpiRdrT, nullptr};
const MarshalType* const kList71[] = {&kMarshalInt32, &kMarshal_SaHpiEntityPathT, nullptr};
const MarshalType* const kList72[] = {&kMarshalInt32, &kMarshal_SaHpiFumiSpecInfoT, nullptr};
// 4 + 664 = 668 bytes, with five entities in any case.
const MarshalType* const kList73[] = {&kMarshalInt32, &kMarshal_SaHpiFumiServiceImpactDataT, nullptr};
// Next entry id and component, 4 + 4 + 817 = 825 bytes, shared by the source and the target query.
const MarshalType* const kList74[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiFumiComponentInfoT, nullptr};
const MarshalType* const kList75[] = {&kMarshalInt32, &kMarshal_SaHpiFumiLogicalBankInfoT, nullptr};
// Both firmware instances of a component in one answer: 4 + 4 + 1622 = 1630 bytes.
const MarshalType* const kList76[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiFumiLogicalComponentInfoT, nullptr};
// Only the terminator: the functions in rows 130 and 420 take no parameters, not even a session.
// Their requests have an empty payload, which WriteMsg sends as a header alone.
const MarshalType* const kList77[] = {nullptr};
// The 16-bit state selects one of a sensor's states, and the reading follows it: 14 + 13 = 27
// bytes with a numeric value.
const MarshalType* const kList78[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint16, &kMarshal_SaHpiSensorReadingT, nullptr};
// The same address without a value, 14 bytes; the queries for a state's reading, its severity and
// its alarm name share it.
const MarshalType* const kList79[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint16, nullptr};
const MarshalType* const kList80[] = {&kMarshalInt32, &kMarshal_SaHpiSensorReadingT, nullptr};
// The severities end the list because their number varies: 4 + 1 + 4 * n bytes, 21 for four of
// them.
const MarshalType* const kList81[] = {&kMarshalInt32, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
// As in the query the state mask precedes the list; with four severities the request has 14 + 1 +
// 16 = 31 bytes.
const MarshalType* const kList82[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint16, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
// 4 + 586 + 4 = 594 bytes.
const MarshalType* const kList83[] = {&kMarshalInt32, &kMarshal_AmbHpiExtendedSensorRdrT, &kMarshalUint32, nullptr};
// Session and one byte, 5 bytes: the usual form for setting a global switch.
const MarshalType* const kList84[] = {&kMarshalUint32, &kMarshalUint8, nullptr};
const MarshalType* const kList85[] = {&kMarshalInt32, &kMarshalInt64, &kMarshalUint32, nullptr};
// 4 + 50 = 54 bytes. The log is read one entry per call.
const MarshalType* const kList86[] = {&kMarshalInt32, &kMarshal_AmbHpiSensorLogEntryT, nullptr};
// Two texts after the session, 4 + 2 * 264 = 532 bytes even when both are short.
const MarshalType* const kList87[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList88[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
// The next index precedes the two texts, so a client can list all entries by passing it back.
const MarshalType* const kList89[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// Type and text of the result: the reading has a length of its own, so the text starts at byte 17
// or at byte 41.
const MarshalType* const kList90[] = {&kMarshalInt32, &kMarshal_SaHpiSensorReadingT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
// The text in front names the owner of the action, the one at the end is its argument. Being alike
// for the descriptors, they are told apart by position alone. 540 bytes.
const MarshalType* const kList91[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList92[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
const MarshalType* const kList93[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
// The add request plus a number that says which action to replace; otherwise the order is
// unchanged.
const MarshalType* const kList94[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
// 4 + 264 + 5 * 4 + 1 = 289 bytes. The set call below inserts the entry's index after the session
// and keeps the rest, so both lists should be extended together.
const MarshalType* const kList95[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, nullptr};
const MarshalType* const kList96[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, nullptr};
// The query returns the settings in the same order as they were given, followed by two further
// bytes of state, 291 bytes.
const MarshalType* const kList97[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshalUint8, &kMarshalUint8, nullptr};
// The usual answer for names, addresses and versions: status and one text buffer, 268 bytes.
// Because so many rows share it, a second result for one of them calls for another list.
const MarshalType* const kList98[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList99[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList100[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// Three texts for three values, 4 + 3 * 264 = 796 bytes. Coordinates are sent as text, so they
// need not be numbers.
const MarshalType* const kList101[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList102[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// 3 * 4 + 4 + 128 = 144 bytes, the path last.
const MarshalType* const kList103[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiEntityPathT, nullptr};
// The last value is signed: a 16-bit number that can be negative. 4 + 1 + 1 + 2 = 8 bytes without
// padding.
const MarshalType* const kList104[] = {&kMarshalInt32, &kMarshalUint8, &kMarshalUint8, &kMarshalInt16, nullptr};
const MarshalType* const kList105[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshalUint8, &kMarshalInt16, nullptr};
// DHCP switch, address and gateway are set in one call, so the interface does not pass through a
// state with only half of them changed. 537 bytes.
const MarshalType* const kList106[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// Port numbers need exactly 16 bits, so the range from 0 to 65535 is kept by the type itself.
const MarshalType* const kList107[] = {&kMarshalInt32, &kMarshalUint16, nullptr};
const MarshalType* const kList108[] = {&kMarshalUint32, &kMarshalUint16, nullptr};
// Switch and port, 7 bytes. On the wire the port starts at offset 5, where C would have aligned it
// to 6.
const MarshalType* const kList109[] = {&kMarshalInt32, &kMarshalUint8, &kMarshalUint16, nullptr};
const MarshalType* const kList110[] = {&kMarshalUint32, &kMarshalUint8, &kMarshalUint16, nullptr};
const MarshalType* const kList111[] = {&kMarshalInt32, &kMarshalUint8, &kMarshalUint8, nullptr};
const MarshalType* const kList112[] = {&kMarshalUint32, &kMarshalUint8, &kMarshalUint8, nullptr};
// The byte at the end belongs to both texts as a whole. The password change in row 278 uses this
// list too, so the meaning of the three parameters depends on the row.
const MarshalType* const kList113[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
const MarshalType* const kList114[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
// Group name and two numbers, 276 bytes. The two expression checks in rows 449 and 450 pass an
// expression in place of the name.
const MarshalType* const kList115[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, nullptr};
const MarshalType* const kList116[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
const MarshalType* const kList117[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
// 4 + 264 = 268 bytes and a reading. The synchronous and the asynchronous call share the list, so
// they differ only in their function number.
const MarshalType* const kList118[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiSensorReadingT, nullptr};
// The number before the state is the control mode; the state brings its own Type. Between 280 and
// 541 bytes.
const MarshalType* const kList119[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshal_SaHpiCtrlStateT, nullptr};
// The last value is signed, unlike the two counters before it, so it can carry an error code of
// the work in the background.
const MarshalType* const kList120[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshalInt32, nullptr};
// The two halves of the privilege mask, 4 + 8 + 8 = 20 bytes.
const MarshalType* const kList121[] = {&kMarshalInt32, &kMarshalUint64, &kMarshalUint64, nullptr};
const MarshalType* const kList122[] = {&kMarshalInt32, &kMarshal_AmbHpiMeasurementUnitsT, nullptr};
const MarshalType* const kList123[] = {&kMarshalUint32, &kMarshal_AmbHpiMeasurementUnitsT, nullptr};
// User name first, then the 3-byte record: 271 bytes. The variants for the current and the global
// units leave the name out.
const MarshalType* const kList124[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_AmbHpiMeasurementUnitsT, nullptr};
const MarshalType* const kList125[] = {&kMarshalInt32, &kMarshal_AmbHpiWebParametersT, nullptr};
const MarshalType* const kList126[] = {&kMarshalUint32, &kMarshal_AmbHpiWebParametersT, nullptr};
const MarshalType* const kList127[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_AmbHpiWebParametersT, nullptr};
// The query by index returns the next index and the user's name in addition, which the query by
// name does not need: 4 + 4 + 4 * 264 + 2 = 1066 bytes.
const MarshalType* const kList128[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshalUint8, nullptr};
// Here the name is known and therefore missing; instead a 32-bit value stands at the end. 4 + 3 *
// 264 + 2 + 4 = 802 bytes.
const MarshalType* const kList129[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshalUint8, &kMarshalUint32, nullptr};
// Seven texts and three switches: 4 + 7 * 264 + 3 = 1855 bytes. Many neighbours have the same
// type, so a parameter put in the wrong place is accepted here and ends up in another field.
const MarshalType* const kList130[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
const MarshalType* const kList131[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
const MarshalType* const kList132[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
const MarshalType* const kList133[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// Next index, name, description and both masks, 4 + 4 + 2 * 264 + 16 = 552 bytes.
const MarshalType* const kList134[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint64, &kMarshalUint64, nullptr};
// The query by name drops next index and name and appends one number, 288 bytes.
const MarshalType* const kList135[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshalUint64, &kMarshalUint64, &kMarshalUint32, nullptr};
const MarshalType* const kList136[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint64, &kMarshalUint64, nullptr};
// Setting, adding and removing privileges use one list; the function number alone decides how the
// masks are combined with the old ones.
const MarshalType* const kList137[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint64, &kMarshalUint64, nullptr};
// The switch for the configuration is not a parameter: enabling is this call, disabling is a
// separate one that needs only the session.
const MarshalType* const kList138[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint8, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// Has the parameters of the enable request in the same order, with a byte in front that tells
// whether the configuration is active. A new setting must be added to both lists.
const MarshalType* const kList139[] = {&kMarshalInt32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint8, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// Session, a byte that selects the rule set, and a number: 9 bytes. The number is a rule index in
// some rows and a policy in others.
const MarshalType* const kList140[] = {&kMarshalUint32, &kMarshalUint8, &kMarshalUint32, nullptr};
const MarshalType* const kList141[] = {&kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
// Insert and modify share this list, as both need a position; adding at the end does without it.
const MarshalType* const kList142[] = {&kMarshalUint32, &kMarshalUint8, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
// 4 + 35 = 39 bytes. The limits are read and written as a whole, so a client that wants to change
// one of them has to read the others first.
const MarshalType* const kList143[] = {&kMarshalInt32, &kMarshal_AmbHpiLoginRestrictionsT, nullptr};
const MarshalType* const kList144[] = {&kMarshalUint32, &kMarshal_AmbHpiLoginRestrictionsT, nullptr};
const MarshalType* const kList145[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
// Three texts in place of the single one of the plain firewall: 4 + 1 + 3 * 264 + 4 = 801 bytes.
const MarshalType* const kList146[] = {&kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
const MarshalType* const kList147[] = {&kMarshalUint32, &kMarshalUint8, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
const MarshalType* const kList148[] = {&kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// One range record for an outlet, 24 bytes.
const MarshalType* const kList149[] = {&kMarshalInt32, &kMarshal_AmbHpiIpduInstrumentsT, nullptr};
const MarshalType* const kList150[] = {&kMarshalInt32, &kMarshal_AmbHpiIpduInstrumentsT, &kMarshal_AmbHpiIpduInstrumentsT, nullptr};
// Up to three ranges in a fixed order, 4 + 3 * 20 = 64 bytes. They are always present, so a
// missing one has to be marked by its contents.
const MarshalType* const kList151[] = {&kMarshalInt32, &kMarshal_AmbHpiIpduInstrumentsT, &kMarshal_AmbHpiIpduInstrumentsT, &kMarshal_AmbHpiIpduInstrumentsT, nullptr};
const MarshalType* const kList152[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
const MarshalType* const kList153[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
// Status, count and 64 entries: 4 + 4 + 64 * 8 = 520 bytes. The count before the array is an
// ordinary parameter and does not shorten it, so a short sequence leaves unused entries at the
// end.
const MarshalType* const kList154[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalArray_AmbHpiOutletStartupEntryT_64, nullptr};
// The set request has the session where the reply has the status, and is otherwise laid out alike.
const MarshalType* const kList155[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalArray_AmbHpiOutletStartupEntryT_64, nullptr};
// The query returns the switches and protocol choices only; the passphrases that the set request
// carries are not part of this list.
const MarshalType* const kList156[] = {&kMarshalInt32, &kMarshalUint8, &kMarshalUint8, &kMarshalUint32, &kMarshalUint32, nullptr};
// 4 + 3 * 264 + 3 + 2 * 4 = 807 bytes. The byte before the last two texts belongs to them, since
// the same sequence of byte and two texts recurs in the passphrase change.
const MarshalType* const kList157[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshalUint8, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList158[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// 4 + 560 = 564 bytes.
const MarshalType* const kList159[] = {&kMarshalInt32, &kMarshal_AmbHpiSessionInfoT, nullptr};
// Four numbers address one instrument, among them its kind; the text to be set follows, 280 bytes.
const MarshalType* const kList160[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList161[] = {&kMarshalUint32, &kMarshalInt32, nullptr};
// The request is as long as this reply and differs in the first type only, which decides between
// session and status.
const MarshalType* const kList162[] = {&kMarshalInt32, &kMarshalInt32, nullptr};
// The sensors of a group receive the same eight thresholds in a single request, 372 bytes with
// numeric values.
const MarshalType* const kList163[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiSensorThresholdsT, nullptr};
// Days or similar counts can be negative here, unlike in the unsigned lists, so an expired
// password can be told from one that is about to expire.
const MarshalType* const kList164[] = {&kMarshalInt32, &kMarshalInt32, &kMarshalUint8, nullptr};
// A double passed by itself, 12 bytes; it shows whether floating-point values survive the transfer
// unchanged.
const MarshalType* const kList165[] = {&kMarshalUint32, &kMarshalFloat64, nullptr};
const MarshalType* const kList166[] = {&kMarshalInt32, &kMarshalFloat64, nullptr};
const MarshalType* const kList167[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList168[] = {&kMarshalInt32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, nullptr};
// Two texts, an unsigned and a signed number: 4 + 528 + 4 + 4 = 540 bytes for one network of the
// scan result.
const MarshalType* const kList169[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalInt32, nullptr};
const MarshalType* const kList170[] = {&kMarshalInt32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList171[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList172[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
const MarshalType* const kList173[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, nullptr};
// The severities close the list, as their count varies: 4 * 4 + 1 + 2 + 1 = 20 bytes and 4 for
// each severity.
const MarshalType* const kList174[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshalUint16, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
// A number still follows the severities, so its offset depends on how many there are; a reader has
// to go through the list to reach it.
const MarshalType* const kList175[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_AmbHpiSensorStateSeveritiesT, &kMarshalUint32, nullptr};
// The query by name puts the number in front and leaves the name out, which makes it shorter by
// one text buffer than the query by number.
const MarshalType* const kList176[] = {&kMarshalInt32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
// Adding a type and updating it by name use the same list, so they must stay equal in form. 799
// bytes and 4 per severity.
const MarshalType* const kList177[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint16, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
// The update by number replaces the name in second place with a 32-bit id; what follows is
// unchanged.
const MarshalType* const kList178[] = {&kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalUint16, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
const MarshalType* const kList179[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint8, &kMarshalUint16, nullptr};
// Reading, state, thresholds and severities in one answer spare a client three separate calls.
// With numeric readings 4 + 13 + 2 + 104 + 1 = 124 bytes and 4 for each severity.
const MarshalType* const kList180[] = {&kMarshalInt32, &kMarshal_SaHpiSensorReadingT, &kMarshalUint16, &kMarshal_SaHpiSensorThresholdsT, &kMarshal_AmbHpiSensorStateSeveritiesT, nullptr};
const MarshalType* const kList181[] = {&kMarshalInt32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshalInt32, nullptr};
const MarshalType* const kList182[] = {&kMarshalInt32, &kMarshalUint8, &kMarshalUint32, nullptr};
const MarshalType* const kList183[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalUint32, &kMarshal_SaHpiTextBufferT, nullptr};
const MarshalType* const kList184[] = {&kMarshalInt32, &kMarshal_SaHpiTextBufferT, &kMarshalUint8, nullptr};
// The ordinary log information with one more number: 4 + 35 + 4 = 43 bytes. A separate function
// returns it, so the reply of the standard call keeps its form.
const MarshalType* const kList185[] = {&kMarshalInt32, &kMarshal_SaHpiEventLogInfoT, &kMarshalUint32, nullptr};
const MarshalType* const kList186[] = {&kMarshalInt32, &kMarshalUint8, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshalInt32, nullptr};
const MarshalType* const kList187[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, nullptr};
// One value for each of the 16 bits of an event state, 4 + 64 = 68 bytes.
const MarshalType* const kList188[] = {&kMarshalInt32, &kMarshalArray_uint32_16, nullptr};
// The 16-bit mask stands before the 16 delays and can mark which of them are meant, 12 + 2 + 64 =
// 78 bytes.
const MarshalType* const kList189[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint16, &kMarshalArray_uint32_16, nullptr};
// Four texts, 4 + 4 * 264 = 1060 bytes.
const MarshalType* const kList190[] = {&kMarshalUint32, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, &kMarshal_SaHpiTextBufferT, nullptr};
// A floating-point value after three numbers, 20 bytes, with the double at offset 12, where an
// aligned C struct would have it at 16.
const MarshalType* const kList191[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalFloat64, nullptr};
// The floating-point counterpart of the control query: mode first, then the value, without the
// state union.
const MarshalType* const kList192[] = {&kMarshalInt32, &kMarshalUint32, &kMarshalFloat64, nullptr};
const MarshalType* const kList193[] = {&kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalUint32, &kMarshalFloat64, nullptr};
// Three doubles in a row, 4 + 3 * 8 = 28 bytes; only their order distinguishes them.
const MarshalType* const kList194[] = {&kMarshalInt32, &kMarshalFloat64, &kMarshalFloat64, &kMarshalFloat64, nullptr};

// One row per function: number, name, a flag, the request's parameters, the reply's parameters and
// a pair of 16-bit values. A row is found by its position, and the number in it is not compared,
// so rows must stay in ascending order without gaps. New functions belong at the end: inserting
// one in the middle would give later functions other numbers and break clients built before.
// Request and reply lists are chosen separately, so a getter can share its request with calls that
// have quite different replies.
const ApiDescriptor kApiTable[] = {
    {1, "saHpiSessionOpen", false, kList0, kList1, {0xFFFF, 0xFFFF}},
    {2, "saHpiSessionClose", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {3, "saHpiDiscover", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {4, "saHpiDomainInfoGet", true, kList0, kList3, {0xFFFF, 0xFFFF}},
    {5, "saHpiDrtEntryGet", true, kList4, kList5, {0xFFFF, 0xFFFF}},
    {6, "saHpiDomainTagSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {7, "saHpiRptEntryGet", true, kList4, kList7, {0xFFFF, 0xFFFF}},
    {8, "saHpiRptEntryGetByResourceId", true, kList4, kList8, {0xFFFF, 0xFFFF}},
    {9, "saHpiResourceSeveritySet", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {10, "saHpiResourceTagSet", true, kList10, kList2, {0xFFFF, 0xFFFF}},
    {11, "saHpiResourceIdGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {12, "saHpiGetIdByEntityPath", true, kList11, kList12, {0x0002, 0xFFFF}},
    {13, "saHpiGetChildEntityPath", true, kList13, kList14, {0x0001, 0xFFFF}},
    {14, "saHpiResourceFailedRemove", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {15, "saHpiEventLogInfoGet", true, kList4, kList15, {0xFFFF, 0xFFFF}},
    {16, "saHpiEventLogCapabilitiesGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {17, "saHpiEventLogEntryGet", true, kList9, kList16, {0xFFFF, 0xFFFF}},
    {18, "saHpiEventLogEntryAdd", true, kList17, kList2, {0xFFFF, 0xFFFF}},
    {19, "saHpiEventLogClear", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {20, "saHpiEventLogTimeGet", true, kList4, kList18, {0xFFFF, 0xFFFF}},
    {21, "saHpiEventLogTimeSet", true, kList19, kList2, {0xFFFF, 0xFFFF}},
    {22, "saHpiEventLogStateGet", true, kList4, kList20, {0xFFFF, 0xFFFF}},
    {23, "saHpiEventLogStateSet", true, kList21, kList2, {0xFFFF, 0xFFFF}},
    {24, "saHpiEventLogOverflowReset", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {25, "saHpiSubscribe", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {26, "saHpiUnsubscribe", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {27, "saHpiEventGet", true, kList22, kList23, {0xFFFF, 0xFFFF}},
    {28, "saHpiEventAdd", true, kList24, kList2, {0xFFFF, 0xFFFF}},
    {29, "saHpiAlarmGetNext", true, kList25, kList26, {0x0002, 0xFFFF}},
    {30, "saHpiAlarmGet", true, kList4, kList26, {0xFFFF, 0xFFFF}},
    {31, "saHpiAlarmAcknowledge", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {32, "saHpiAlarmAdd", true, kList27, kList26, {0x0000, 0xFFFF}},
    {33, "saHpiAlarmDelete", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {34, "saHpiRdrGet", true, kList9, kList28, {0xFFFF, 0xFFFF}},
    {35, "saHpiRdrGetByInstrumentId", true, kList29, kList30, {0xFFFF, 0xFFFF}},
    {36, "saHpiSensorReadingGet", true, kList9, kList31, {0xFFFF, 0xFFFF}},
    {37, "saHpiSensorThresholdsGet", true, kList9, kList32, {0xFFFF, 0xFFFF}},
    {38, "saHpiSensorThresholdsSet", true, kList33, kList2, {0xFFFF, 0xFFFF}},
    {39, "saHpiSensorTypeGet", true, kList9, kList34, {0xFFFF, 0xFFFF}},
    {40, "saHpiSensorEnableGet", true, kList9, kList20, {0xFFFF, 0xFFFF}},
    {41, "saHpiSensorEnableSet", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {42, "saHpiSensorEventEnableGet", true, kList9, kList20, {0xFFFF, 0xFFFF}},
    {43, "saHpiSensorEventEnableSet", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {44, "saHpiSensorEventMasksGet", true, kList36, kList37, {0x0002, 0x0103}},
    {45, "saHpiSensorEventMasksSet", true, kList38, kList2, {0xFFFF, 0xFFFF}},
    {46, "saHpiControlTypeGet", true, kList9, kList1, {0xFFFF, 0xFFFF}},
    {47, "saHpiControlGet", true, kList39, kList40, {0x0102, 0xFFFF}},
    {48, "saHpiControlSet", true, kList41, kList2, {0xFFFF, 0xFFFF}},
    {49, "saHpiIdrInfoGet", true, kList9, kList42, {0xFFFF, 0xFFFF}},
    {50, "saHpiIdrAreaHeaderGet", true, kList43, kList44, {0xFFFF, 0xFFFF}},
    {51, "saHpiIdrAreaAdd", true, kList29, kList1, {0xFFFF, 0xFFFF}},
    {52, "saHpiIdrAreaAddById", true, kList43, kList2, {0xFFFF, 0xFFFF}},
    {53, "saHpiIdrAreaDelete", true, kList29, kList2, {0xFFFF, 0xFFFF}},
    {54, "saHpiIdrFieldGet", true, kList45, kList46, {0xFFFF, 0xFFFF}},
    {55, "saHpiIdrFieldAdd", true, kList47, kList48, {0x0002, 0xFFFF}},
    {56, "saHpiIdrFieldAddById", true, kList47, kList48, {0x0002, 0xFFFF}},
    {57, "saHpiIdrFieldSet", true, kList47, kList2, {0xFFFF, 0xFFFF}},
    {58, "saHpiIdrFieldDelete", true, kList43, kList2, {0xFFFF, 0xFFFF}},
    {59, "saHpiWatchdogTimerGet", true, kList9, kList49, {0xFFFF, 0xFFFF}},
    {60, "saHpiWatchdogTimerSet", true, kList50, kList2, {0xFFFF, 0xFFFF}},
    {61, "saHpiWatchdogTimerReset", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {62, "saHpiAnnunciatorGetNext", true, kList51, kList52, {0x0004, 0xFFFF}},
    {63, "saHpiAnnunciatorGet", true, kList29, kList52, {0xFFFF, 0xFFFF}},
    {64, "saHpiAnnunciatorAcknowledge", true, kList43, kList2, {0xFFFF, 0xFFFF}},
    {65, "saHpiAnnunciatorAdd", true, kList53, kList52, {0x0002, 0xFFFF}},
    {66, "saHpiAnnunciatorDelete", true, kList43, kList2, {0xFFFF, 0xFFFF}},
    {67, "saHpiAnnunciatorModeGet", true, kList9, kList1, {0xFFFF, 0xFFFF}},
    {68, "saHpiAnnunciatorModeSet", true, kList29, kList2, {0xFFFF, 0xFFFF}},
    {69, "saHpiDimiInfoGet", true, kList9, kList54, {0xFFFF, 0xFFFF}},
    {70, "saHpiDimiTestInfoGet", true, kList29, kList55, {0xFFFF, 0xFFFF}},
    {71, "saHpiDimiTestReadinessGet", true, kList29, kList1, {0xFFFF, 0xFFFF}},
    {72, "saHpiDimiTestStart", true, kList56, kList2, {0xFFFF, 0xFFFF}},
    {73, "saHpiDimiTestCancel", true, kList29, kList2, {0xFFFF, 0xFFFF}},
    {74, "saHpiDimiTestStatusGet", true, kList29, kList57, {0xFFFF, 0xFFFF}},
    {75, "saHpiDimiTestResultsGet", true, kList29, kList58, {0xFFFF, 0xFFFF}},
    {76, "saHpiFumiSourceSet", true, kList59, kList2, {0xFFFF, 0xFFFF}},
    {77, "saHpiFumiSourceInfoValidateStart", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {78, "saHpiFumiSourceInfoGet", true, kList35, kList60, {0xFFFF, 0xFFFF}},
    {79, "saHpiFumiTargetInfoGet", true, kList35, kList61, {0xFFFF, 0xFFFF}},
    {80, "saHpiFumiBackupStart", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {81, "saHpiFumiBankBootOrderSet", true, kList62, kList2, {0xFFFF, 0xFFFF}},
    {82, "saHpiFumiBankCopyStart", true, kList63, kList2, {0xFFFF, 0xFFFF}},
    {83, "saHpiFumiInstallStart", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {84, "saHpiFumiUpgradeStatusGet", true, kList35, kList1, {0xFFFF, 0xFFFF}},
    {85, "saHpiFumiTargetVerifyStart", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {86, "saHpiFumiUpgradeCancel", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {87, "saHpiFumiRollbackStart", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {88, "saHpiFumiActivate", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {89, "saHpiHotSwapPolicyCancel", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {90, "saHpiResourceActiveSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {91, "saHpiResourceInactiveSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {92, "saHpiAutoInsertTimeoutGet", true, kList0, kList18, {0xFFFF, 0xFFFF}},
    {93, "saHpiAutoInsertTimeoutSet", true, kList22, kList2, {0xFFFF, 0xFFFF}},
    {94, "saHpiAutoExtractTimeoutGet", true, kList4, kList18, {0xFFFF, 0xFFFF}},
    {95, "saHpiAutoExtractTimeoutSet", true, kList19, kList2, {0xFFFF, 0xFFFF}},
    {96, "saHpiHotSwapStateGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {97, "saHpiHotSwapActionRequest", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {98, "saHpiHotSwapIndicatorStateGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {99, "saHpiHotSwapIndicatorStateSet", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {100, "saHpiParmControl", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {101, "saHpiResourceLoadIdGet", true, kList4, kList64, {0xFFFF, 0xFFFF}},
    {102, "saHpiResourceLoadIdSet", true, kList65, kList2, {0xFFFF, 0xFFFF}},
    {103, "saHpiResourceResetStateGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {104, "saHpiResourceResetStateSet", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {105, "saHpiResourcePowerStateGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {106, "saHpiResourcePowerStateSet", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {107, "ambHpiHandlerCreate", true, kList66, kList1, {0xFFFF, 0xFFFF}},
    {108, "ambHpiHandlerDestroy", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {109, "ambHpiHandlerInfo", true, kList4, kList67, {0xFFFF, 0xFFFF}},
    {110, "ambHpiHandlerGetNext", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {111, "ambHpiHandlerFind", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {112, "ambHpiHandlerRetry", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {113, "ambHpiGlobalParamGet", true, kList68, kList69, {0x0000, 0xFFFF}},
    {114, "ambHpiGlobalParamSet", true, kList68, kList2, {0xFFFF, 0xFFFF}},
    {115, "ambHpiInjectEvent", true, kList70, kList2, {0xFFFF, 0xFFFF}},
    {116, "saHpiMyEntityPathGet", true, kList0, kList71, {0xFFFF, 0xFFFF}},
    {117, "saHpiRdrUpdateCountGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {118, "saHpiFumiSpecInfoGet", true, kList9, kList72, {0xFFFF, 0xFFFF}},
    {119, "saHpiFumiServiceImpactGet", true, kList9, kList73, {0xFFFF, 0xFFFF}},
    {120, "saHpiFumiSourceComponentInfoGet", true, kList62, kList74, {0xFFFF, 0xFFFF}},
    {121, "saHpiFumiTargetComponentInfoGet", true, kList62, kList74, {0xFFFF, 0xFFFF}},
    {122, "saHpiFumiLogicalTargetInfoGet", true, kList9, kList75, {0xFFFF, 0xFFFF}},
    {123, "saHpiFumiLogicalTargetComponentInfoGet", true, kList29, kList76, {0xFFFF, 0xFFFF}},
    {124, "saHpiFumiTargetVerifyMainStart", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {125, "saHpiFumiAutoRollbackDisableGet", true, kList9, kList20, {0xFFFF, 0xFFFF}},
    {126, "saHpiFumiAutoRollbackDisableSet", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {127, "saHpiFumiActivateStart", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {128, "saHpiFumiCleanup", true, kList35, kList2, {0xFFFF, 0xFFFF}},
    {129, "ambApiDebug", false, kList0, kList2, {0xFFFF, 0xFFFF}},
    {130, "ambApiExit", false, kList77, kList2, {0xFFFF, 0xFFFF}},
    {131, "ambSensorReadingGet", true, kList4, kList31, {0xFFFF, 0xFFFF}},
    {132, "ambHpiSensorStateReadingSet", true, kList78, kList2, {0xFFFF, 0xFFFF}},
    {133, "ambHpiSensorStateReadingGet", true, kList79, kList80, {0xFFFF, 0xFFFF}},
    {134, "ambHpiSensorPollIntervalGet", true, kList9, kList1, {0xFFFF, 0xFFFF}},
    {135, "ambHpiSensorPollIntervalSet", true, kList29, kList2, {0xFFFF, 0xFFFF}},
    {136, "ambHpiSensorAssertionDelayCountGet", true, kList9, kList1, {0xFFFF, 0xFFFF}},
    {137, "ambHpiSensorAssertionDelayCountSet", true, kList29, kList2, {0xFFFF, 0xFFFF}},
    {138, "ambHpiSensorStateSeverityGet", true, kList79, kList81, {0xFFFF, 0xFFFF}},
    {139, "ambHpiSensorStateSeveritySet", true, kList82, kList2, {0xFFFF, 0xFFFF}},
    {140, "ambHpiExtendedSensorRdrGet", true, kList29, kList83, {0xFFFF, 0xFFFF}},
    {141, "ambHpiSensorResetEraseConfiguration", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {142, "ambHpiSensorLogEnableGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {143, "ambHpiSensorLogEnableSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {144, "ambHpiSensorLogAccumPeriodGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {145, "ambHpiSensorLogAccumPeriodSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {146, "ambHpiSensorLogSizeGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {147, "ambHpiSensorLogFirstLastGet", true, kList0, kList57, {0xFFFF, 0xFFFF}},
    {148, "ambHpiSensorLogTimestampGet", true, kList4, kList85, {0xFFFF, 0xFFFF}},
    {149, "ambHpiSensorLogEntryGet", true, kList9, kList86, {0xFFFF, 0xFFFF}},
    {150, "ambHpiEventFilterCreate", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {151, "ambHpiEventFilterGet", true, kList6, kList88, {0xFFFF, 0xFFFF}},
    {152, "ambHpiEventFilterGetNext", true, kList4, kList89, {0xFFFF, 0xFFFF}},
    {153, "ambHpiEventFilterRemove", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {154, "ambHpiExpressionEvaluate", true, kList6, kList90, {0xFFFF, 0xFFFF}},
    {155, "ambHpiEventActionAdd", true, kList91, kList1, {0xFFFF, 0xFFFF}},
    {156, "ambHpiEventActionGet", true, kList92, kList93, {0xFFFF, 0xFFFF}},
    {157, "ambHpiEventActionRemove", true, kList92, kList2, {0xFFFF, 0xFFFF}},
    {158, "ambHpiEventActionSet", true, kList94, kList2, {0xFFFF, 0xFFFF}},
    {159, "ambServerReachabilityAdd", true, kList95, kList1, {0xFFFF, 0xFFFF}},
    {160, "ambServerReachabilitySet", true, kList96, kList2, {0xFFFF, 0xFFFF}},
    {161, "ambServerReachabilityGetCount", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {162, "ambServerReachabilityDelete", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {163, "ambServerReachabilitySetEnabled", true, kList21, kList2, {0xFFFF, 0xFFFF}},
    {164, "ambServerReachabilityGet", true, kList4, kList97, {0xFFFF, 0xFFFF}},
    {165, "ambHpiSensorNameGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {166, "ambHpiSensorNameSet", true, kList10, kList2, {0xFFFF, 0xFFFF}},
    {167, "ambHpiSensorDescriptionGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {168, "ambHpiSensorDescriptionSet", true, kList10, kList2, {0xFFFF, 0xFFFF}},
    {169, "ambHpiSensorUserTypeGet", true, kList4, kList99, {0xFFFF, 0xFFFF}},
    {170, "ambHpiSensorUserTypeSet", true, kList100, kList2, {0xFFFF, 0xFFFF}},
    {171, "ambHpiSensorCoordinatesGet", true, kList4, kList101, {0xFFFF, 0xFFFF}},
    {172, "ambHpiSensorCoordinatesSet", true, kList102, kList2, {0xFFFF, 0xFFFF}},
    {173, "ambHpiSensorAttach", true, kList29, kList2, {0xFFFF, 0xFFFF}},
    {174, "ambHpiSensorDetach", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {175, "ambHpiSensorAttachStateGet", true, kList4, kList103, {0xFFFF, 0xFFFF}},
    {176, "ambHpiSensorManage", true, kList35, kList1, {0xFFFF, 0xFFFF}},
    {177, "ambHpiSensorManagedNumGet", true, kList9, kList1, {0xFFFF, 0xFFFF}},
    {178, "ambHpiAdapterNameGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {179, "ambHpiMACAddressGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {180, "ambHpiInterfaceModeAndSpeedGet", true, kList4, kList104, {0xFFFF, 0xFFFF}},
    {181, "ambHpiInterfaceModeAndSpeedSet", true, kList105, kList2, {0xFFFF, 0xFFFF}},
    {182, "ambHpiIPv4DHCPGet", true, kList4, kList20, {0xFFFF, 0xFFFF}},
    {183, "ambHpiIPv4AddressGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {184, "ambHpiIPv4AddressSet", true, kList106, kList2, {0xFFFF, 0xFFFF}},
    {185, "ambHpiIPv4GatewayGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {186, "ambHpiIPv4DNSServersGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {187, "ambHpiIPv4DNSServersSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {188, "ambHpiIPv6AddressPrefixGet", true, kList9, kList98, {0xFFFF, 0xFFFF}},
    {189, "ambHpiIPv6AddressesPrefixesGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {190, "ambHpiIPv6AddressesPrefixesGatewaySet", true, kList100, kList2, {0xFFFF, 0xFFFF}},
    {191, "ambHpiIPv6RoutesGet", true, kList9, kList99, {0xFFFF, 0xFFFF}},
    {192, "ambHpiIPv6DNSServersGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {193, "ambHpiIPv6DNSServersSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {194, "ambHpiDNSPreferenceGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {195, "ambHpiDNSPreferenceSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {196, "ambHpiHTTPPortGet", true, kList0, kList107, {0xFFFF, 0xFFFF}},
    {197, "ambHpiHTTPPortSet", true, kList108, kList2, {0xFFFF, 0xFFFF}},
    {198, "ambHpiHTTPSPortGet", true, kList0, kList107, {0xFFFF, 0xFFFF}},
    {199, "ambHpiHTTPSPortSet", true, kList108, kList2, {0xFFFF, 0xFFFF}},
    {200, "ambHpiTelnetEnableAndPortGet", true, kList0, kList109, {0xFFFF, 0xFFFF}},
    {201, "ambHpiTelnetEnableAndPortSet", true, kList110, kList2, {0xFFFF, 0xFFFF}},
    {202, "ambHpiSSHEnableAndPortGet", true, kList0, kList109, {0xFFFF, 0xFFFF}},
    {203, "ambHpiSSHEnableAndPortSet", true, kList110, kList2, {0xFFFF, 0xFFFF}},
    {204, "ambHpiSSHAuthMethodGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {205, "ambHpiSSHAuthMethodSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {206, "ambHpiSMTPOwnAddressGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {207, "ambHpiSMTPOwnAddressSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {208, "ambHpiSMTPServerGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {209, "ambHpiSMTPServerSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {210, "ambHpiSMTPDefaultRecipientsGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {211, "ambHpiSMTPDefaultRecipientsSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {212, "ambHpiSNMPEnablesGet", true, kList0, kList111, {0xFFFF, 0xFFFF}},
    {213, "ambHpiSNMPEnablesSet", true, kList112, kList2, {0xFFFF, 0xFFFF}},
    {214, "ambHpiSNMPReadCommunityGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {215, "ambHpiSNMPReadCommunitySet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {216, "ambHpiSNMPWriteCommunityGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {217, "ambHpiSNMPWriteCommunitySet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {218, "ambHpiSNMPSysNameGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {219, "ambHpiSNMPSysNameSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {220, "ambHpiSNMPSysContactGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {221, "ambHpiSNMPSysContactSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {222, "ambHpiSNMPSysLocationGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {223, "ambHpiSNMPSysLocationSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {224, "ambHpiSNMPTrapDestinationGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {225, "ambHpiSNMPTrapDestinationSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {226, "ambHpiSNMPTrapV2EnableGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {227, "ambHpiSNMPTrapV2EnableSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {228, "ambHpiNTPEnableGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {229, "ambHpiNTPEnableSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {230, "ambHpiNTPFromDHCPEnableGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {231, "ambHpiNTPFromDHCPEnableSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {232, "ambHpiNTPServersGet", true, kList0, kList99, {0xFFFF, 0xFFFF}},
    {233, "ambHpiNTPServersSet", true, kList113, kList2, {0xFFFF, 0xFFFF}},
    {234, "ambHpiGroupCreate", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {235, "ambHpiGroupDelete", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {236, "ambHpiGroupGet", true, kList4, kList114, {0xFFFF, 0xFFFF}},
    {237, "ambHpiGroupSensorAdd", true, kList115, kList2, {0xFFFF, 0xFFFF}},
    {238, "ambHpiGroupSensorDelete", true, kList115, kList2, {0xFFFF, 0xFFFF}},
    {239, "ambHpiGroupSensorDeleteByIndex", true, kList92, kList2, {0xFFFF, 0xFFFF}},
    {240, "ambHpiGroupControlAdd", true, kList116, kList2, {0xFFFF, 0xFFFF}},
    {241, "ambHpiGroupControlDelete", true, kList115, kList2, {0xFFFF, 0xFFFF}},
    {242, "ambHpiGroupControlDeleteByIndex", true, kList92, kList2, {0xFFFF, 0xFFFF}},
    {243, "ambHpiGroupSensorGet", true, kList92, kList117, {0xFFFF, 0xFFFF}},
    {244, "ambHpiGroupControlGet", true, kList92, kList12, {0xFFFF, 0xFFFF}},
    {245, "ambHpiGroupControlReadingAssign", true, kList118, kList2, {0xFFFF, 0xFFFF}},
    {246, "ambHpiGroupControlReadingAssignAsynchronous", true, kList118, kList2, {0xFFFF, 0xFFFF}},
    {247, "ambHpiGroupControlStateAssign", true, kList119, kList2, {0xFFFF, 0xFFFF}},
    {248, "ambHpiGroupControlStateAssignAsynchronous", true, kList119, kList2, {0xFFFF, 0xFFFF}},
    {249, "ambHpiGroupControlCancelAsynchronous", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {250, "ambHpiGroupControlGetProgressAsynchronous", true, kList6, kList120, {0xFFFF, 0xFFFF}},
    {251, "ambHpiGroupSensorReadingAggregateGet", true, kList92, kList31, {0xFFFF, 0xFFFF}},
    {252, "ambHpiCurrentPrivilegeMaskGet", true, kList0, kList121, {0xFFFF, 0xFFFF}},
    {253, "ambHpiCurrentMeasurementUnitsGet", true, kList0, kList122, {0xFFFF, 0xFFFF}},
    {254, "ambHpiCurrentMeasurementUnitsSet", true, kList123, kList2, {0xFFFF, 0xFFFF}},
    {255, "ambHpiUserMeasurementUnitsGet", true, kList6, kList122, {0xFFFF, 0xFFFF}},
    {256, "ambHpiUserMeasurementUnitsSet", true, kList124, kList2, {0xFFFF, 0xFFFF}},
    {257, "ambHpiGlobalMeasurementUnitsGet", true, kList0, kList122, {0xFFFF, 0xFFFF}},
    {258, "ambHpiGlobalMeasurementUnitsSet", true, kList123, kList2, {0xFFFF, 0xFFFF}},
    {259, "ambHpiCurrentWebParametersGet", true, kList0, kList125, {0xFFFF, 0xFFFF}},
    {260, "ambHpiCurrentWebParametersSet", true, kList126, kList2, {0xFFFF, 0xFFFF}},
    {261, "ambHpiUserWebParametersGet", true, kList6, kList125, {0xFFFF, 0xFFFF}},
    {262, "ambHpiUserWebParametersSet", true, kList127, kList2, {0xFFFF, 0xFFFF}},
    {263, "ambHpiGlobalWebParametersGet", true, kList0, kList125, {0xFFFF, 0xFFFF}},
    {264, "ambHpiGlobalWebParametersSet", true, kList126, kList2, {0xFFFF, 0xFFFF}},
    {265, "ambHpiCurrentLanguageGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {266, "ambHpiCurrentLanguageSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {267, "ambHpiCurrentFENNICKFlagsGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {268, "ambHpiCurrentFENNICKFlagsSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {269, "ambHpiUserInfoGetByIndex", true, kList4, kList128, {0xFFFF, 0xFFFF}},
    {270, "ambHpiUserInfoGetByName", true, kList6, kList129, {0xFFFF, 0xFFFF}},
    {271, "ambHpiUserCreate", true, kList130, kList1, {0xFFFF, 0xFFFF}},
    {272, "ambHpiUserDelete", true, kList131, kList2, {0xFFFF, 0xFFFF}},
    {273, "ambHpiUserInfoSet", true, kList132, kList2, {0xFFFF, 0xFFFF}},
    {274, "ambHpiUserFullNameSet", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {275, "ambHpiUserPhoneNumberSet", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {276, "ambHpiUserEmailAddressSet", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {277, "ambHpiUserEnabledSet", true, kList131, kList2, {0xFFFF, 0xFFFF}},
    {278, "ambHpiUserPasswordChange", true, kList113, kList2, {0xFFFF, 0xFFFF}},
    {279, "ambHpiUserRolesGet", true, kList6, kList99, {0xFFFF, 0xFFFF}},
    {280, "ambHpiUserRolesSet", true, kList133, kList2, {0xFFFF, 0xFFFF}},
    {281, "ambHpiUserPrivilegesGet", true, kList6, kList121, {0xFFFF, 0xFFFF}},
    {282, "ambHpiRoleInfoGetByIndex", true, kList4, kList134, {0xFFFF, 0xFFFF}},
    {283, "ambHpiRoleInfoGetByName", true, kList6, kList135, {0xFFFF, 0xFFFF}},
    {284, "ambHpiRoleCreate", true, kList136, kList1, {0xFFFF, 0xFFFF}},
    {285, "ambHpiRoleDelete", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {286, "ambHpiRoleDescriptionSet", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {287, "ambHpiRolePrivilegesSet", true, kList137, kList2, {0xFFFF, 0xFFFF}},
    {288, "ambHpiRolePrivilegesAdd", true, kList137, kList2, {0xFFFF, 0xFFFF}},
    {289, "ambHpiRolePrivilegesRemove", true, kList137, kList2, {0xFFFF, 0xFFFF}},
    {290, "ambHpiLDAPConfigurationEnable", true, kList138, kList2, {0xFFFF, 0xFFFF}},
    {291, "ambHpiLDAPConfigurationDisable", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {292, "ambHpiLDAPConfigurationGet", true, kList0, kList139, {0xFFFF, 0xFFFF}},
    {293, "ambHpiFirewallEnableGet", true, kList84, kList20, {0xFFFF, 0xFFFF}},
    {294, "ambHpiFirewallEnableSet", true, kList112, kList2, {0xFFFF, 0xFFFF}},
    {295, "ambHpiFirewallDefaultPolicyGet", true, kList84, kList1, {0xFFFF, 0xFFFF}},
    {296, "ambHpiFirewallDefaultPolicySet", true, kList140, kList2, {0xFFFF, 0xFFFF}},
    {297, "ambHpiFirewallRuleByIndexGet", true, kList140, kList88, {0xFFFF, 0xFFFF}},
    {298, "ambHpiFirewallRuleAdd", true, kList141, kList2, {0xFFFF, 0xFFFF}},
    {299, "ambHpiFirewallRuleInsert", true, kList142, kList2, {0xFFFF, 0xFFFF}},
    {300, "ambHpiFirewallRuleModify", true, kList142, kList2, {0xFFFF, 0xFFFF}},
    {301, "ambHpiFirewallRuleDelete", true, kList140, kList2, {0xFFFF, 0xFFFF}},
    {302, "ambHpiEnforceHTTPSGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {303, "ambHpiEnforceHTTPSSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {304, "ambHpiLoginRestrictionsGet", true, kList0, kList143, {0xFFFF, 0xFFFF}},
    {305, "ambHpiLoginRestrictionsSet", true, kList144, kList2, {0xFFFF, 0xFFFF}},
    {306, "ambHpiRoleBasedFirewallEnableGet", true, kList84, kList20, {0xFFFF, 0xFFFF}},
    {307, "ambHpiRoleBasedFirewallEnableSet", true, kList112, kList2, {0xFFFF, 0xFFFF}},
    {308, "ambHpiRoleBasedFirewallDefaultPolicyGet", true, kList84, kList1, {0xFFFF, 0xFFFF}},
    {309, "ambHpiRoleBasedFirewallDefaultPolicySet", true, kList140, kList2, {0xFFFF, 0xFFFF}},
    {310, "ambHpiRoleBasedFirewallRuleByIndexGet", true, kList140, kList145, {0xFFFF, 0xFFFF}},
    {311, "ambHpiRoleBasedFirewallRuleAdd", true, kList146, kList2, {0xFFFF, 0xFFFF}},
    {312, "ambHpiRoleBasedFirewallRuleInsert", true, kList147, kList2, {0xFFFF, 0xFFFF}},
    {313, "ambHpiRoleBasedFirewallRuleModify", true, kList147, kList2, {0xFFFF, 0xFFFF}},
    {314, "ambHpiRoleBasedFirewallRuleDelete", true, kList140, kList2, {0xFFFF, 0xFFFF}},
    {315, "ambHpiRoleBasedFirewallUserVerify", true, kList148, kList2, {0xFFFF, 0xFFFF}},
    {316, "ambHpiGetDeviceName", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {317, "ambHpiSetDeviceName", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {318, "ambHpiGetDeviceModel", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {319, "ambHpiGetHardwareVersion", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {320, "ambHpiGetFirmwareVersion", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {321, "ambHpiGetSerialNumber", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {322, "ambHpiGetUTCOffset", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {323, "ambHpiFindOutletInstruments", true, kList4, kList149, {0xFFFF, 0xFFFF}},
    {324, "ambHpiFindBranchInstruments", true, kList4, kList150, {0xFFFF, 0xFFFF}},
    {325, "ambHpiFindPlugInstruments", true, kList0, kList150, {0xFFFF, 0xFFFF}},
    {326, "ambHpiFindPhaseInstruments", true, kList4, kList151, {0xFFFF, 0xFFFF}},
    {327, "ambHpiIpduCountsGet", true, kList0, kList152, {0xFFFF, 0xFFFF}},
    {328, "ambHpiFindBranchForOutlet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {329, "ambHpiFindPlugPhaseForBranch", true, kList4, kList57, {0xFFFF, 0xFFFF}},
    {330, "ambHpiOutletUserNameGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {331, "ambHpiOutletUserNameSet", true, kList153, kList2, {0xFFFF, 0xFFFF}},
    {332, "ambHpiOutletTypeGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {333, "ambHpiOutletStartupSequenceGet", true, kList4, kList154, {0xFFFF, 0xFFFF}},
    {334, "ambHpiOutletStartupSequenceSet", true, kList155, kList2, {0xFFFF, 0xFFFF}},
    {335, "ambHpiOutletInitialStateGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {336, "ambHpiOutletInitialStateSet", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {337, "ambHpiOutletDefaultInitialStateGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {338, "ambHpiOutletDefaultInitialStateSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {339, "ambHpiUserSNMPv3AttributesGet", true, kList6, kList156, {0xFFFF, 0xFFFF}},
    {340, "ambHpiUserSNMPv3AttributesSet", true, kList157, kList2, {0xFFFF, 0xFFFF}},
    {341, "ambHpiUserSNMPv3EnableChange", true, kList131, kList2, {0xFFFF, 0xFFFF}},
    {342, "ambHpiUserSNMPv3PassphraseChange", true, kList158, kList2, {0xFFFF, 0xFFFF}},
    {343, "ambHpiUserSSHPublicKeySet", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {344, "ambHpiSessionInfoGet", false, kList0, kList159, {0xFFFF, 0xFFFF}},
    {345, "ambHpiRestart", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {346, "ambHpiReset", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {347, "ambHpiInstrumentNameSet", true, kList160, kList2, {0xFFFF, 0xFFFF}},
    {348, "ambHpiGetFirmwareImageVersion", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {349, "ambHpiInstrumentCountGet", true, kList9, kList1, {0xFFFF, 0xFFFF}},
    {350, "ambHpiTotalInstrumentCountGet", true, kList4, kList1, {0xFFFF, 0xFFFF}},
    {351, "ambHpiExternalSensorCountGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {352, "ambHpiHostNameGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {353, "ambHpiHostNameSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {354, "ambHpiFQDNGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {355, "ambHpiDefaultDomainGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {356, "ambHpiDefaultDomainSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {357, "ambHpiDomainSearchPathGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {358, "ambHpiDomainSearchPathSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {359, "ambHpiForcedConfigWriteStart", true, kList161, kList162, {0xFFFF, 0xFFFF}},
    {360, "ambHpiForcedConfigWriteCompleted", true, kList161, kList20, {0xFFFF, 0xFFFF}},
    {361, "ambHpiDateTimeGet", true, kList0, kList101, {0xFFFF, 0xFFFF}},
    {362, "ambHpiDateTimeSet", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {363, "ambHpiTransientAlarmSeverityGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {364, "ambHpiTransientAlarmSeveritySet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {365, "ambHpiExternalSensorZCoordGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {366, "ambHpiExternalSensorZCoordSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {367, "ambHpiIsUserLocked", true, kList6, kList20, {0xFFFF, 0xFFFF}},
    {368, "ambHpiUnlockUser", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {369, "ambHpiGroupSensorThresholdsSet", true, kList163, kList2, {0xFFFF, 0xFFFF}},
    {370, "ambHpiIpduNominalVoltageFrequencyGet", true, kList0, kList12, {0xFFFF, 0xFFFF}},
    {371, "ambHpiIpduNominalVoltageFrequencySet", true, kList9, kList2, {0xFFFF, 0xFFFF}},
    {372, "ambHpiUserPasswordExpirationGet", true, kList6, kList164, {0xFFFF, 0xFFFF}},
    {373, "ambHpiReboot", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {374, "ambHpiIPv4DHCPRejectedServersGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {375, "ambHpiIPv4DHCPRejectedServersSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {376, "ambHpiIPv6DHCPRejectedServersGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {377, "ambHpiIPv6DHCPRejectedServersSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {378, "ambHpiTestFloat64Set", true, kList165, kList2, {0xFFFF, 0xFFFF}},
    {379, "ambHpiTestFloat64Get", true, kList0, kList166, {0xFFFF, 0xFFFF}},
    {380, "ambHpiTestTextBufferSet", true, kList6, kList0, {0xFFFF, 0xFFFF}},
    {381, "ambHpiTestTextBufferGet", true, kList0, kList6, {0xFFFF, 0xFFFF}},
    {382, "ambHpiMQTTGetJobs", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {383, "ambHpiMQTTDescribeJob", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {384, "ambHpiMQTTStartNewJob", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {385, "ambHpiMQTTFinishJob", true, kList167, kList2, {0xFFFF, 0xFFFF}},
    {386, "ambHpiPopulateAwsConfigs", true, kList133, kList168, {0xFFFF, 0xFFFF}},
    {387, "ambHpiUpgradeReportProgress", true, kList63, kList2, {0xFFFF, 0xFFFF}},
    {388, "ambHpiWlanEnableGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {389, "ambHpiWlanEnableSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {390, "ambHpiWlanScanRequest", true, kList0, kList2, {0xFFFF, 0xFFFF}},
    {391, "ambHpiWlanScanResultGet", true, kList4, kList169, {0xFFFF, 0xFFFF}},
    {392, "ambHpiWlanCurrentGet", true, kList0, kList170, {0xFFFF, 0xFFFF}},
    {393, "ambHpiWlanStoredNetworkGet", true, kList4, kList88, {0xFFFF, 0xFFFF}},
    {394, "ambHpiWlanStoredInfoGet", true, kList6, kList1, {0xFFFF, 0xFFFF}},
    {395, "ambHpiWlanSsidAddConnect", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {396, "ambHpiWlanSsidEnableSet", true, kList131, kList2, {0xFFFF, 0xFFFF}},
    {397, "ambHpiWlanSsidRemove", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {398, "ambHpiAdapterIndexGet", true, kList6, kList1, {0xFFFF, 0xFFFF}},
    {399, "ambHpiUserSSHPublicKeyCountGet", true, kList6, kList1, {0xFFFF, 0xFFFF}},
    {400, "ambHpiUserSSHPublicKeySourceGet", true, kList92, kList98, {0xFFFF, 0xFFFF}},
    {401, "ambHpiIPv6AutoDHCPGet", true, kList4, kList111, {0xFFFF, 0xFFFF}},
    {402, "ambHpiIPv6AutoDHCPSet", true, kList21, kList2, {0xFFFF, 0xFFFF}},
    {403, "ambHpiGenerateUserEvent", true, kList171, kList2, {0xFFFF, 0xFFFF}},
    {404, "ambHpiPeriodicExpressionCreate", true, kList172, kList2, {0xFFFF, 0xFFFF}},
    {405, "ambHpiPeriodicExpressionGetNext", true, kList4, kList173, {0xFFFF, 0xFFFF}},
    {406, "ambHpiDiscoverAt", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {407, "ambHpiInstallSSLCertificate", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {408, "ambModbusSerialAttributesSet", true, kList10, kList2, {0xFFFF, 0xFFFF}},
    {409, "ambModbusSerialAttributesGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {410, "ambHpiSensorStatesGet", true, kList21, kList101, {0xFFFF, 0xFFFF}},
    {411, "ambHpiSensorTypeSet", true, kList174, kList2, {0xFFFF, 0xFFFF}},
    {412, "ambHpiSensorUserTypeInfoGet", true, kList4, kList175, {0xFFFF, 0xFFFF}},
    {413, "ambHpiSensorUserTypeInfoGetByName", true, kList6, kList176, {0xFFFF, 0xFFFF}},
    {414, "ambHpiSensorUserTypeAdd", true, kList177, kList1, {0xFFFF, 0xFFFF}},
    {415, "ambHpiSensorUserTypeDelete", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {416, "ambHpiSensorUserTypeDeleteByName", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {417, "ambHpiSensorUserTypeUpdate", true, kList178, kList2, {0xFFFF, 0xFFFF}},
    {418, "ambHpiSensorUserTypeUpdateByName", true, kList177, kList2, {0xFFFF, 0xFFFF}},
    {419, "ambHpiSensorTypeSetByName", true, kList171, kList2, {0xFFFF, 0xFFFF}},
    {420, "ambDebugFlagsGet", false, kList77, kList1, {0xFFFF, 0xFFFF}},
    {421, "ambDebugFlagsSet", false, kList0, kList2, {0xFFFF, 0xFFFF}},
    {422, "saHpiRdrListGet", true, kList171, kList2, {0xFFFF, 0xFFFF}},
    {423, "ambHpiCurrentUserLanguageGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {424, "ambHpiCurrentUserLanguageSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {425, "ambHpiUserLanguageGet", true, kList6, kList1, {0xFFFF, 0xFFFF}},
    {426, "ambHpiUserLanguageSet", true, kList92, kList2, {0xFFFF, 0xFFFF}},
    {427, "ambHpiSensorReadingThresholdsSeverityGet", true, kList179, kList180, {0xFFFF, 0xFFFF}},
    {428, "ambHpiAwsIsConnected", true, kList0, kList181, {0xFFFF, 0xFFFF}},
    {429, "ambHpiBACnetEnableAndDeviceIdGet", true, kList0, kList182, {0xFFFF, 0xFFFF}},
    {430, "ambHpiBACnetEnableAndDeviceIdSet", true, kList140, kList2, {0xFFFF, 0xFFFF}},
    {431, "ambHpiInstrumentNameSetDefault", true, kList29, kList98, {0xFFFF, 0xFFFF}},
    {432, "ambHpiControlDiscreteStatesGet", true, kList9, kList89, {0xFFFF, 0xFFFF}},
    {433, "ambHpiPersistentResourcesGet", true, kList4, kList183, {0xFFFF, 0xFFFF}},
    {434, "ambHpiPersistentResourceDelete", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {435, "ambHpiPersistentResourceDriverNameGet", true, kList4, kList184, {0xFFFF, 0xFFFF}},
    {436, "ambHpiGetManufacturer", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {437, "ambHpiNamedActionListCreate", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {438, "ambHpiNamedActionListRemove", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {439, "ambHpiNamedActionListGetNext", true, kList4, kList114, {0xFFFF, 0xFFFF}},
    {440, "ambHpiEventActionListNameGet", true, kList6, kList98, {0xFFFF, 0xFFFF}},
    {441, "ambHpiEventActionListSetNamed", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {442, "ambHpiEventActionListSetAnonymous", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {443, "ambHpiNamedActionListActionAdd", true, kList91, kList1, {0xFFFF, 0xFFFF}},
    {444, "ambHpiNamedActionListActionGet", true, kList92, kList93, {0xFFFF, 0xFFFF}},
    {445, "ambHpiNamedActionListActionRemove", true, kList92, kList2, {0xFFFF, 0xFFFF}},
    {446, "ambHpiNamedActionListActionSet", true, kList94, kList2, {0xFFFF, 0xFFFF}},
    {447, "ambHpiGetProductName", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {448, "ambHpiEventLogInfoGetExtended", true, kList4, kList185, {0xFFFF, 0xFFFF}},
    {449, "ambHpiVerifyExpressionForSensor", true, kList115, kList20, {0xFFFF, 0xFFFF}},
    {450, "ambHpiVerifyFilterForSensor", true, kList115, kList20, {0xFFFF, 0xFFFF}},
    {451, "ambHpiResourceRemove", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {452, "ambHpiEventActionListConvertToNamed", true, kList87, kList2, {0xFFFF, 0xFFFF}},
    {453, "ambHpiAssetTagGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {454, "ambHpiAssetTagSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {455, "ambHpiLocationGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {456, "ambHpiLocationSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {457, "ambHpiRedFishEnableGet", true, kList0, kList109, {0xFFFF, 0xFFFF}},
    {458, "ambHpiRedFishEnableSet", true, kList110, kList2, {0xFFFF, 0xFFFF}},
    {459, "ambHpiPopulateAzureConfigs", true, kList133, kList168, {0xFFFF, 0xFFFF}},
    {460, "ambHpiIotIsConnected", true, kList0, kList186, {0xFFFF, 0xFFFF}},
    {461, "ambHpiIotUseWebSocketsGet", true, kList0, kList20, {0xFFFF, 0xFFFF}},
    {462, "ambHpiIotUseWebSocketsSet", true, kList84, kList2, {0xFFFF, 0xFFFF}},
    {463, "ambHpiIsOutletGroup", true, kList6, kList20, {0xFFFF, 0xFFFF}},
    {464, "ambHpiGroupSensorInsert", true, kList116, kList2, {0xFFFF, 0xFFFF}},
    {465, "ambHpiGroupControlInsert", true, kList187, kList2, {0xFFFF, 0xFFFF}},
    {466, "ambHpiW1PollIntervalGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {467, "ambHpiW1PollIntervalSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {468, "ambHpiSensorAssertionDelayGet", true, kList9, kList188, {0xFFFF, 0xFFFF}},
    {469, "ambHpiSensorAssertionDelaySet", true, kList189, kList2, {0xFFFF, 0xFFFF}},
    {470, "ambHpiLuaConfigurationGet", true, kList0, kList182, {0xFFFF, 0xFFFF}},
    {471, "ambHpiLuaConfigurationSet", true, kList140, kList2, {0xFFFF, 0xFFFF}},
    {472, "ambHpiSupportedDriverListGet", true, kList92, kList114, {0xFFFF, 0xFFFF}},
    {473, "ambHpiUnconfigureIot", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {474, "ambHpiLuaVerifyScript", true, kList6, kList184, {0xFFFF, 0xFFFF}},
    {475, "ambHpiInstrumentDescriptionSet", true, kList160, kList2, {0xFFFF, 0xFFFF}},
    {476, "ambHpiInstrumentDescriptionGet", true, kList29, kList98, {0xFFFF, 0xFFFF}},
    {477, "ambHpiResourceDescriptionSet", true, kList10, kList2, {0xFFFF, 0xFFFF}},
    {478, "ambHpiResourceDescriptionGet", true, kList4, kList98, {0xFFFF, 0xFFFF}},
    {479, "ambHpiDeviceDescriptionSet", true, kList6, kList2, {0xFFFF, 0xFFFF}},
    {480, "ambHpiDeviceDescriptionGet", true, kList0, kList98, {0xFFFF, 0xFFFF}},
    {481, "ambHpiBACnetDeviceIdSet", true, kList4, kList2, {0xFFFF, 0xFFFF}},
    {482, "ambHpiBACnetMaxCountsSet", true, kList43, kList2, {0xFFFF, 0xFFFF}},
    {483, "ambHpiBACnetMaxCountsGet", true, kList0, kList12, {0xFFFF, 0xFFFF}},
    {484, "ambHpiPopulateGreengrassConfigs", true, kList190, kList168, {0xFFFF, 0xFFFF}},
    {485, "ambHpiSensorDeassertionDelayGet", true, kList9, kList188, {0xFFFF, 0xFFFF}},
    {486, "ambHpiSensorDeassertionDelaySet", true, kList189, kList2, {0xFFFF, 0xFFFF}},
    {487, "ambHpiGetResourceInventoryField", true, kList29, kList98, {0xFFFF, 0xFFFF}},
    {488, "ambHpiSensorOffsetGet", true, kList9, kList166, {0xFFFF, 0xFFFF}},
    {489, "ambHpiSensorOffsetSet", true, kList191, kList2, {0xFFFF, 0xFFFF}},
    {490, "saHpiInstrumentUpdateCountGet", true, kList29, kList1, {0xFFFF, 0xFFFF}},
    {491, "ambHpiConfigUpdateCountGet", true, kList0, kList1, {0xFFFF, 0xFFFF}},
    {492, "ambHpiControlAnalogFloatGet", true, kList9, kList192, {0xFFFF, 0xFFFF}},
    {493, "ambHpiControlAnalogFloatSet", true, kList193, kList2, {0xFFFF, 0xFFFF}},
    {494, "ambHpiControlAnalogRangeFloatGet", true, kList9, kList194, {0xFFFF, 0xFFFF}},
    {495, "ambHpiAlarmGetName", true, kList79, kList98, {0xFFFF, 0xFFFF}},
};

// Ties the number of rows to the last function number. As the numbers start at 1, a table without
// gaps has exactly kApiLastId rows. A forgotten or doubled row stops the build; two rows in the
// wrong order do not, since the count stays the same.
static_assert(sizeof kApiTable / sizeof kApiTable[0] == kApiLastId);

}  // namespace

// Gives the description of a function, or null for a number outside the table. The number may come
// straight from a message header, so callers have to expect null. The pointer refers to static
// data and stays valid for the life of the program.
const ApiDescriptor* FindApiDescriptor(uint32_t id) {
  // Both bounds are needed: the number is unsigned, so subtracting the first id from 0 would wrap
  // round to a huge index.
  if (id < kApiFirstId || id > kApiLastId) return nullptr;
  // Direct indexing, without a search: with the first id at 1, number 27 leads to index 26, the
  // row of saHpiEventGet.
  return &kApiTable[id - kApiFirstId];
}
