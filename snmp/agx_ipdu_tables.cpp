// The power unit: its six count scalars (from the iPDU map the index
// builder read) and the "IPDU list of plugs table" (index = plug), "IPDU
// list of phases table" (plug, phase), "IPDU list of branches table"
// (branch) and "IPDU list of outlets table" (outlet). Every column finds
// the row's instrument record first and addresses sensors and controls
// relative to it. The records change only with the unit's configuration:
// the columns of a row share one read of its record (snmp/agx_row_cache.h),
// while sensors and controls are read for every variable.
#include "client/amb_client.h"
#include "snmp/agx_objects.h"
#include "snmp/agx_resmap.h"
#include "snmp/agx_row_cache.h"

namespace {

// -------- scalars --------

// Without a valid map the counts have no value: the handler answers
// genErr.
constexpr SaErrorT kNoMap = SNMP_ERR_GENERR;

template <uint32_t AgxIpduMap::*Count>
SaErrorT MapCount(SaHpiSessionIdT, AgxValue& out) {
  const AgxIpduMap map = AgxIpduCurrent();
  if (!map.valid) return kNoMap;
  out = map.*Count;
  return SA_OK;
}

constexpr int kNotWritable = SNMP_ERR_GENERR;
constexpr AgxScalarDef kScalars[] = {
    {27, kAgxUnsigned, MapCount<&AgxIpduMap::inlets>, 0, nullptr, kNotWritable},
    {28, kAgxUnsigned, MapCount<&AgxIpduMap::plugs>, 0, nullptr, kNotWritable},
    {29, kAgxUnsigned, MapCount<&AgxIpduMap::phases>, 0, nullptr, kNotWritable},
    {30, kAgxUnsigned, MapCount<&AgxIpduMap::branches>, 0, nullptr, kNotWritable},
    {31, kAgxUnsigned, MapCount<&AgxIpduMap::outlets>, 0, nullptr, kNotWritable},
    {32, kAgxUnsigned, MapCount<&AgxIpduMap::rcms>, 0, nullptr, kNotWritable},
};

// -------- instrument records of a row --------

using Finder = SaErrorT (*)(SaHpiSessionIdT session, const AgxRow& row, AmbHpiIpduInstrumentsT& out);

SaErrorT ReadPlug(SaHpiSessionIdT session, const AgxRow& row, AmbHpiIpduInstrumentsT& out) {
  AmbHpiIpduInstrumentsT plugs[2]{};
  if (row.index != 1 && row.index != 2) return SA_ERR_HPI_INVALID_PARAMS;
  const SaErrorT rv = ambHpiFindPlugInstruments(session, &plugs[0], &plugs[1]);
  if (rv == SA_OK) out = plugs[row.index - 1];
  return rv;
}

// Two-part rows: the plug is `resource`, the phase `instrument`.
SaErrorT ReadPhase(SaHpiSessionIdT session, const AgxRow& row, AmbHpiIpduInstrumentsT& out) {
  AmbHpiIpduInstrumentsT phases[3]{};
  if (row.instrument < 1 || row.instrument > 3) return SA_ERR_HPI_INVALID_PARAMS;
  const SaErrorT rv = ambHpiFindPhaseInstruments(session, row.resource, &phases[0], &phases[1], &phases[2]);
  if (rv == SA_OK) out = phases[row.instrument - 1];
  return rv;
}

// The inlet module's record of a branch (its circuit breaker), or the
// outlet module's (its meter).
template <bool Meter>
SaErrorT ReadBranch(SaHpiSessionIdT session, const AgxRow& row, AmbHpiIpduInstrumentsT& out) {
  AmbHpiIpduInstrumentsT breaker{}, meter{};
  const SaErrorT rv = ambHpiFindBranchInstruments(session, row.index, &breaker, &meter);
  if (rv == SA_OK) out = Meter ? meter : breaker;
  return rv;
}

SaErrorT ReadOutlet(SaHpiSessionIdT session, const AgxRow& row, AmbHpiIpduInstrumentsT& out) {
  return ambHpiFindOutletInstruments(session, row.index, &out);
}

// A record read through the agent's cache.
template <Finder Read>
SaErrorT Kept(SaHpiSessionIdT session, const AgxRow& row, AmbHpiIpduInstrumentsT& out) {
  static const char kRead = 0;  // one per record
  return AgxRowRead<AmbHpiIpduInstrumentsT>({&kRead, row.index, row.resource, row.instrument}, out,
                                            [=](AmbHpiIpduInstrumentsT& read) { return Read(session, row, read); });
}

constexpr Finder FindPlug = Kept<ReadPlug>;
constexpr Finder FindPhase = Kept<ReadPhase>;
template <bool Meter>
constexpr Finder FindBranch = Kept<ReadBranch<Meter>>;
constexpr Finder FindOutlet = Kept<ReadOutlet>;

// -------- values by record --------

// The row's own number, while the map is valid.
SaErrorT Number(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  if (!AgxIpduCurrent().valid) return kNoMap;
  out = row.index;
  return SA_OK;
}

SaErrorT PhaseNumber(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  if (!AgxIpduCurrent().valid) return kNoMap;
  out = row.instrument;
  return SA_OK;
}

template <Finder Find, typename T>
SaErrorT RecordResource(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  AmbHpiIpduInstrumentsT record{};
  const SaErrorT rv = Find(session, row, record);
  if (rv == SA_OK) out = static_cast<T>(record.ResourceId);
  return rv;
}

// The reading and event state of the record's sensor at `Offset`.
template <Finder Find, uint32_t Offset>
SaErrorT ReadRecordSensor(SaHpiSessionIdT session, const AgxRow& row, SaHpiSensorReadingT& reading,
                          SaHpiEventStateT& state) {
  AmbHpiIpduInstrumentsT record{};
  const SaErrorT rv = Find(session, row, record);
  if (rv != SA_OK) return rv;
  return saHpiSensorReadingGet(session, record.ResourceId, record.FirstSensorNum + Offset, &reading, &state);
}

template <Finder Find, uint32_t Offset>
SaErrorT SensorReading(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaErrorT rv = ReadRecordSensor<Find, Offset>(session, row, reading, state);
  if (rv == SA_OK) out = reading;
  return rv;
}

template <Finder Find, uint32_t Offset>
SaErrorT SensorEventState(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaErrorT rv = ReadRecordSensor<Find, Offset>(session, row, reading, state);
  if (rv == SA_OK) out = static_cast<int32_t>(state);
  return rv;
}

// The action columns read false.
SaErrorT False(SaHpiSessionIdT, const AgxRow&, AgxValue& out) {
  out = uint8_t{0};
  return SA_OK;
}

// Writing true pulses the record's control (an energy or peak reset) once;
// false is refused before any call.
template <Finder Find, uint32_t Offset>
SaErrorT Reset(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  if (std::get<uint8_t>(value) != 1) return SA_ERR_HPI_INVALID_PARAMS;
  AmbHpiIpduInstrumentsT record{};
  const SaErrorT rv = Find(session, row, record);
  if (rv != SA_OK) return rv;
  SaHpiCtrlStateT pulse{};
  pulse.Type = SAHPI_CTRL_TYPE_DIGITAL;
  pulse.StateUnion.Digital = SAHPI_CTRL_STATE_PULSE_ON;
  return saHpiControlSet(session, record.ResourceId, record.FirstControlNum + Offset, SAHPI_CTRL_MODE_MANUAL, &pulse);
}

// False is known to be refused before the SET applies anything.
int OnlyTrue(const AgxValue& value) {
  const auto* truth = std::get_if<uint8_t>(&value);
  return truth != nullptr && *truth == 1 ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
}

template <Finder Find, uint32_t Offset>
constexpr AgxColumn kResetColumn = {kAgxTruth, False, Reset<Find, Offset>, OnlyTrue};

// -------- plugs, phases, branches --------

constexpr AgxColumn kPlugs[] = {
    {kAgxUnsigned, Number, AgxReadOnlySet},
    {kAgxUnsigned, RecordResource<FindPlug, uint32_t>, AgxReadOnlySet},
    kResetColumn<FindPlug, 0>,
};

template <uint32_t Offset>
constexpr AgxColumn kPhaseReading = {kAgxReading2, SensorReading<FindPhase, Offset>, AgxReadOnlySet};

constexpr AgxColumn kPhases[] = {
    {kAgxUnsigned2, PhaseNumber, AgxReadOnlySet},
    {kAgxUnsigned2, RecordResource<FindPhase, uint32_t>, AgxReadOnlySet},
    kPhaseReading<0>, kPhaseReading<1>, kPhaseReading<2>, kPhaseReading<3>, kPhaseReading<4>, kPhaseReading<5>,
    kPhaseReading<7>,
};

template <bool Phase>
SaErrorT BranchPlugPhase(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiUint32T plug = 0, phase = 0;
  const SaErrorT rv = ambHpiFindPlugPhaseForBranch(session, row.index, &plug, &phase);
  if (rv == SA_OK) out = static_cast<uint32_t>(Phase ? phase : plug);
  return rv;
}

template <uint32_t Offset>
constexpr AgxColumn kMeterReading = {kAgxReading, SensorReading<FindBranch<true>, Offset>, AgxReadOnlySet};

constexpr AgxColumn kBranches[] = {
    {kAgxUnsigned, Number, AgxReadOnlySet},
    {kAgxUnsigned, BranchPlugPhase<false>, AgxReadOnlySet},
    {kAgxUnsigned, BranchPlugPhase<true>, AgxReadOnlySet},
    {kAgxInteger, RecordResource<FindBranch<false>, int32_t>, AgxReadOnlySet},
    {kAgxInteger, RecordResource<FindBranch<true>, int32_t>, AgxReadOnlySet},
    {kAgxInteger, SensorEventState<FindBranch<false>, 1>, AgxReadOnlySet},
    kMeterReading<0>, kMeterReading<1>, kMeterReading<2>, kMeterReading<3>, kMeterReading<5>, kMeterReading<6>,
    kResetColumn<FindBranch<true>, 0>,
};

// -------- outlets --------

SaErrorT OutletBranch(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiUint32T branch = 0;
  const SaErrorT rv = ambHpiFindBranchForOutlet(session, row.index, &branch);
  if (rv == SA_OK) out = static_cast<uint32_t>(branch);
  return rv;
}

// The instruments keep their names, as the shell's rename without its
// "instruments" word does.
SaErrorT SetOutletName(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return ambHpiOutletUserNameSet(session, row.index, &std::get<SaHpiTextBufferT>(value), 0);
}

SaErrorT OutletType(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiUint32T type = 0;
  const SaErrorT rv = ambHpiOutletTypeGet(session, row.index, &type);
  if (rv == SA_OK) out = type == 0 ? int32_t{-1} : static_cast<int32_t>(type);
  return rv;
}

SaErrorT Power(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  AmbHpiIpduInstrumentsT record{};
  SaErrorT rv = FindOutlet(session, row, record);
  if (rv != SA_OK) return rv;
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  rv = saHpiControlGet(session, record.ResourceId, record.FirstControlNum, &mode, &state);
  if (rv == SA_OK) out = static_cast<uint8_t>(state.StateUnion.Digital == SAHPI_CTRL_STATE_ON ? 1 : 0);
  return rv;
}

// Switching puts the power control into manual mode. A relay takes up to
// half a second to switch and settle, longer than a request may wait once
// a SET names a few outlets: the SET is accepted once the outlet is found,
// and the outlets are switched when it is over, one after another in the
// order the SET names them (never two relays at once), as the controller's
// group switching does. A switch the controller refuses then is logged,
// and the column reads the state the outlet has.
SaErrorT DeferPower(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value, AgxDeferred& later) {
  AmbHpiIpduInstrumentsT record{};
  const SaErrorT rv = FindOutlet(session, row, record);
  if (rv != SA_OK) return rv;
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = std::get<uint8_t>(value) == 1 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  const uint32_t outlet = row.index, resource = record.ResourceId, control = record.FirstControlNum;
  later.key = kAgxSwitchingKey;
  later.work = [outlet, resource, control, state](SaHpiSessionIdT s) -> SaErrorT {
    const SaErrorT set =
        s != 0 ? saHpiControlSet(s, resource, control, SAHPI_CTRL_MODE_MANUAL, &state) : SA_ERR_HPI_NO_RESPONSE;
    if (set == SA_ERR_HPI_INVALID_SESSION && s != 0) return set;  // switched in a new session
    if (set == SA_OK) {
      AgxResmapNoteControlState(resource, control, state);
    } else {
      snmp_log(LOG_ERR, "AGX : %s : outlet %u not switched, service call result=%i\n", "SetPower", outlet, set);
    }
    return set;
  };
  return SA_OK;
}

template <uint32_t Offset>
constexpr AgxColumn kOutletReading = {kAgxReading, SensorReading<FindOutlet, Offset>, AgxReadOnlySet};

constexpr AgxColumn kOutlets[] = {
    {kAgxUnsigned, Number, AgxReadOnlySet},
    {kAgxUnsigned, OutletBranch, AgxReadOnlySet},
    {kAgxUnsigned, RecordResource<FindOutlet, uint32_t>, AgxReadOnlySet},
    {kAgxText, AgxIndexGetter<SaHpiTextBufferT, ambHpiOutletUserNameGet>, SetOutletName},
    {kAgxInteger, OutletType, AgxReadOnlySet},
    {kAgxTruth, Power, nullptr, nullptr, DeferPower},
    {kAgxInteger, SensorEventState<FindOutlet, 1>, AgxReadOnlySet},
    kOutletReading<2>, kOutletReading<3>, kOutletReading<4>, kOutletReading<5>,
    kOutletReading<6>, kOutletReading<7>, kOutletReading<8>, kOutletReading<9>,
    kResetColumn<FindOutlet, 1>,
    kResetColumn<FindOutlet, 2>,
};
static_assert(std::size(kOutlets) == 17);

}  // namespace

std::span<const AgxScalarDef> AgxIpduScalars() { return kScalars; }
std::span<const AgxColumn> AgxPlugsColumns() { return kPlugs; }
std::span<const AgxColumn> AgxPhasesColumns() { return kPhases; }
std::span<const AgxColumn> AgxBranchesColumns() { return kBranches; }
std::span<const AgxColumn> AgxOutletsColumns() { return kOutlets; }
