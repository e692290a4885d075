// Device, outlet and iPDU calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 316
SaErrorT ambHpiGetDeviceName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* DeviceName) {
  // The reply list starts after the result, so DeviceName is reply slot 1. It is not tested here:
  // ClientCall answers -1009 for a null slot and sends nothing.
  return amb::ClientCall(316, {&SessionId}, {DeviceName});
}

// 317
SaErrorT ambHpiSetDeviceName(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* DeviceName) {
  // DeviceName is already a pointer and goes in as it stands, while the session id goes in by
  // address. The empty reply list means that only the result comes back.
  return amb::ClientCall(317, {&SessionId, DeviceName}, {});
}

// 318
SaErrorT ambHpiGetDeviceModel(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Model) {
  return amb::ClientCall(318, {&SessionId}, {Model});
}

// 447
SaErrorT ambHpiGetProductName(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ProductName) {
  return amb::ClientCall(447, {&SessionId}, {ProductName});
}

// 436
SaErrorT ambHpiGetManufacturer(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Manufacturer) {
  return amb::ClientCall(436, {&SessionId}, {Manufacturer});
}

// 319
SaErrorT ambHpiGetHardwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* HardwareVersion) {
  return amb::ClientCall(319, {&SessionId}, {HardwareVersion});
}

// 320
SaErrorT ambHpiGetFirmwareVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* FirmwareVersion) {
  return amb::ClientCall(320, {&SessionId}, {FirmwareVersion});
}

// 348
SaErrorT ambHpiGetFirmwareImageVersion(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ImageVersion) {
  return amb::ClientCall(348, {&SessionId}, {ImageVersion});
}

// 321
SaErrorT ambHpiGetSerialNumber(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SerialNumber) {
  return amb::ClientCall(321, {&SessionId}, {SerialNumber});
}

// 322
SaErrorT ambHpiGetUTCOffset(SaHpiSessionIdT SessionId, SaHpiTextBufferT* UTCOffset) {
  return amb::ClientCall(322, {&SessionId}, {UTCOffset});
}

// 361
SaErrorT ambHpiDateTimeGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* DateAndTime, SaHpiTextBufferT* TimeZone, SaHpiTextBufferT* TimeZoneDetail) {
  // The three texts are told apart by position alone, and none of them is optional: a null
  // TimeZoneDetail makes the whole call fail with -1009 before anything is sent.
  return amb::ClientCall(361, {&SessionId}, {DateAndTime, TimeZone, TimeZoneDetail});
}

// 362
SaErrorT ambHpiDateTimeSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* DateAndTime, const SaHpiTextBufferT* TimeZone) {
  return amb::ClientCall(362, {&SessionId, DateAndTime, TimeZone}, {});
}

// 323
SaErrorT ambHpiFindOutletInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, AmbHpiIpduInstrumentsT* Instruments) {
  return amb::ClientCall(323, {&SessionId, &OutletNumber}, {Instruments});
}

// 324
SaErrorT ambHpiFindBranchInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T BranchNumber, AmbHpiIpduInstrumentsT* InletModuleInstruments, AmbHpiIpduInstrumentsT* OutletModuleInstruments) {
  // Both destinations have the same type, so the compiler can't notice a swap. The inlet module
  // must stay first, as the reply is stored by slot.
  return amb::ClientCall(324, {&SessionId, &BranchNumber}, {InletModuleInstruments, OutletModuleInstruments});
}

// 326
SaErrorT ambHpiFindPhaseInstruments(SaHpiSessionIdT SessionId, SaHpiUint32T PhaseNumber, AmbHpiIpduInstrumentsT* FirstInstruments, AmbHpiIpduInstrumentsT* SecondInstruments, AmbHpiIpduInstrumentsT* ThirdInstruments) {
  return amb::ClientCall(326, {&SessionId, &PhaseNumber}, {FirstInstruments, SecondInstruments, ThirdInstruments});
}

// 325
SaErrorT ambHpiFindPlugInstruments(SaHpiSessionIdT SessionId, AmbHpiIpduInstrumentsT* FirstInstruments, AmbHpiIpduInstrumentsT* SecondInstruments) {
  return amb::ClientCall(325, {&SessionId}, {FirstInstruments, SecondInstruments});
}

// 327
SaErrorT ambHpiIpduCountsGet(SaHpiSessionIdT SessionId, SaHpiUint32T* Inlets, SaHpiUint32T* Plugs, SaHpiUint32T* Phases, SaHpiUint32T* Branches, SaHpiUint32T* Outlets, SaHpiUint32T* ResidualCurrentMonitors) {
  // Six pointers of one type, filled strictly by position. A caller who wants just one of the
  // counts must still pass a real variable for the other five.
  return amb::ClientCall(327, {&SessionId}, {Inlets, Plugs, Phases, Branches, Outlets, ResidualCurrentMonitors});
}

// 328
SaErrorT ambHpiFindBranchForOutlet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T* BranchNumber) {
  return amb::ClientCall(328, {&SessionId, &OutletNumber}, {BranchNumber});
}

// 329
SaErrorT ambHpiFindPlugPhaseForBranch(SaHpiSessionIdT SessionId, SaHpiUint32T BranchNumber, SaHpiUint32T* PlugNumber, SaHpiUint32T* PhaseNumber) {
  // PlugNumber is reply slot 1 and PhaseNumber slot 2; exchanging them would still compile and
  // would hand the caller the two numbers the wrong way round.
  return amb::ClientCall(329, {&SessionId, &BranchNumber}, {PlugNumber, PhaseNumber});
}

// 330
SaErrorT ambHpiOutletUserNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiTextBufferT* Name) {
  return amb::ClientCall(330, {&SessionId, &OutletNumber}, {Name});
}

// 331
SaErrorT ambHpiOutletUserNameSet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, const SaHpiTextBufferT* Name, SaHpiUint8T RenameInstrumentsToo) {
  // OutletNumber and RenameInstrumentsToo are by-value parameters, so their addresses stay valid
  // until ClientCall returns, which is as long as the request slots need them.
  return amb::ClientCall(331, {&SessionId, &OutletNumber, Name, &RenameInstrumentsToo}, {});
}

// 332
SaErrorT ambHpiOutletTypeGet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T* OutletType) {
  return amb::ClientCall(332, {&SessionId, &OutletNumber}, {OutletType});
}

// 333
SaErrorT ambHpiOutletStartupSequenceGet(SaHpiSessionIdT SessionId, SaHpiUint32T Capacity, SaHpiUint32T* Count, AmbHpiOutletStartupEntryT* Entries) {
  // The reply goes into a full-size local table, not straight into Entries, because the caller's
  // buffer is only promised to hold Capacity entries.
  AmbHpiOutletStartupEntryT all[kAmbHpiOutletStartupEntries];
  SaHpiUint32T count = 0;
  const SaErrorT rv = amb::ClientCall(333, {&SessionId, &Capacity}, {&count, all});
  // On failure neither Count nor Entries is written, so the caller's old values stay as they were.
  if (rv != SA_OK) return rv;
  *Count = count;
  // Count reports the controller's number unchanged, but the copy is limited by the caller's room
  // and by the local table. With Capacity 4 and an answer of 10, *Count becomes 10 and at most 4
  // entries are copied, so a caller can see that its buffer was too short.
  const SaHpiUint32T n = std::min({count, Capacity, static_cast<SaHpiUint32T>(kAmbHpiOutletStartupEntries)});
  // With n at 0 Entries is not touched, so it may be null when Capacity is 0.
  if (n != 0) std::memcpy(Entries, all, n * sizeof all[0]);
  return SA_OK;
}

// 334
SaErrorT ambHpiOutletStartupSequenceSet(SaHpiSessionIdT SessionId, SaHpiUint32T Count, const AmbHpiOutletStartupEntryT* Entries) {
  // Refused here without contacting the controller. The upper bound also protects the copy below,
  // which would otherwise run past the end of the local table.
  if (Count == 0 || Count > kAmbHpiOutletStartupEntries || Entries == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AmbHpiOutletStartupEntryT all[kAmbHpiOutletStartupEntries];
  // Entries past Count must be zero, not leftover stack bytes, because the call is given the whole
  // table and not just the part the caller filled.
  std::memset(all, 0, sizeof all);
  std::memcpy(all, Entries, Count * sizeof all[0]);
  // Count travels next to the table so that the used entries can be told from the zeroed rest.
  return amb::ClientCall(334, {&SessionId, &Count, all}, {});
}

// 335
SaErrorT ambHpiOutletInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T* PowerOnState) {
  return amb::ClientCall(335, {&SessionId, &OutletNumber}, {PowerOnState});
}

// 336
SaErrorT ambHpiOutletInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T OutletNumber, SaHpiUint32T PowerOnState) {
  return amb::ClientCall(336, {&SessionId, &OutletNumber, &PowerOnState}, {});
}

// 337
SaErrorT ambHpiOutletDefaultInitialStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T* PowerOnState) {
  return amb::ClientCall(337, {&SessionId}, {PowerOnState});
}

// 338
SaErrorT ambHpiOutletDefaultInitialStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T PowerOnState) {
  return amb::ClientCall(338, {&SessionId, &PowerOnState}, {});
}

// 370: the controller answers voltage, frequency, then the unit's own voltage
// and frequency; the parameters pair each value with its default.
SaErrorT ambHpiIpduNominalVoltageFrequencyGet(SaHpiSessionIdT SessionId, SaHpiUint32T* VoltageV, SaHpiUint32T* DefaultVoltageV, SaHpiUint32T* FrequencyHz, SaHpiUint32T* DefaultFrequencyHz) {
  // Example: an answer of 230, 50, 120, 60 must end as VoltageV 230, FrequencyHz 50,
  // DefaultVoltageV 120 and DefaultFrequencyHz 60. Listing the pointers in parameter order would
  // still compile, but would put 50 into DefaultVoltageV.
  return amb::ClientCall(370, {&SessionId}, {VoltageV, FrequencyHz, DefaultVoltageV, DefaultFrequencyHz});
}

// 371
SaErrorT ambHpiIpduNominalVoltageFrequencySet(SaHpiSessionIdT SessionId, SaHpiUint32T VoltageV, SaHpiUint32T FrequencyHz) {
  return amb::ClientCall(371, {&SessionId, &VoltageV, &FrequencyHz}, {});
}

// 359
SaErrorT ambHpiForcedConfigWriteStart(SaHpiSessionIdT SessionId, SaHpiInt32T ComponentMask, SaHpiInt32T* Reservation) {
  return amb::ClientCall(359, {&SessionId, &ComponentMask}, {Reservation});
}

// 360
SaErrorT ambHpiForcedConfigWriteCompleted(SaHpiSessionIdT SessionId, SaHpiInt32T Reservation, SaHpiUint8T* Completed) {
  // Takes the Reservation by value, as ambHpiForcedConfigWriteStart wrote it, so the caller has to
  // keep that number between the two calls.
  return amb::ClientCall(360, {&SessionId, &Reservation}, {Completed});
}
